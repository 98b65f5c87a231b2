# The Debian package, built by CPack from the install rules of install.cmake:
# `make package` leaves build/mailpal_3.40-1_<arch>.deb. Its run-time dependencies are found by
# dpkg-shlibdeps (package dpkg-dev) from the libraries the binaries really link.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "mailpal")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Mail-Pal")
# The project's own address, as in cmake/debian/copyright and changelog.
set(MAILPAL_MAINTAINER "Mail-Pal developers <maintainers@mail-pal.org>" CACHE STRING
    "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${MAILPAL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet netmail forwarder for *.MSG folders, with its setup program")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "mailpal runs unattended from cron or a mailer's after-session hook and\n"
    "copies every new netmail for the watched names in an FTS-0001 *.MSG netmail\n"
    "folder to a deputy's FidoNet address, inside a configured time slot, holding\n"
    "the mailer off with semaphore files. palsetup is the full-screen 80x25\n"
    "editor of its binary configuration file MAILPAL.CFG, byte-compatible with\n"
    "the DOS program's file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)

if(CMAKE_CROSSCOMPILING AND MAILPAL_CROSS_ARCH)
  # The target's libraries are not the machine's packages: dpkg-shlibdeps finds them, and what
  # they promise (the Debian symbols and shlibs files), in the run-time root of the build.
  set(mailpal_deb_arch "${MAILPAL_CROSS_ARCH}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${MAILPAL_CROSS_LIBDIRS})
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE mailpal_deb_arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT mailpal_deb_arch)
  set(mailpal_deb_arch "amd64")
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${mailpal_deb_arch}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "1")
set(CPACK_DEBIAN_FILE_NAME "mailpal_${PROJECT_VERSION}-1_${mailpal_deb_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_SECTION "comm")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd, crashmail")

include(CPack)
