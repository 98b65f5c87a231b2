# Install rules: the two programs, their manual pages and the sysop's examples. `make install`
# runs them with the prefix and DESTDIR given on the make command line; CPack (package.cmake)
# runs the same rules into the Debian package.
include(GNUInstallDirs)

foreach(program mailpal palsetup)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(NOT WIN32 AND CMAKE_OBJCOPY)
      # The compiler's notes of its version, which a strip leaves and Debian's packages drop.
      install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
          COMMAND_ERROR_IS_FATAL ANY)")
    endif()
  endif()
endforeach()
# Manual pages and Debian's changelog are installed compressed (gzip -9n, as Debian wants them)
# where gzip is there.
find_program(MAILPAL_GZIP gzip)
function(mailpal_gzipped out source name)
  if(MAILPAL_GZIP)
    set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND sh -c "'${MAILPAL_GZIP}' -9n -c '${source}' > '${gz}'"
                       DEPENDS ${source} VERBATIM)
    set(${out} ${gz} PARENT_SCOPE)
  else()
    set(${out} ${source} PARENT_SCOPE)
  endif()
endfunction()
set(mailpal_man_pages "")
foreach(page mailpal.1 palsetup.1)
  mailpal_gzipped(file ${PROJECT_SOURCE_DIR}/man/${page} ${page})
  list(APPEND mailpal_man_pages ${file})
endforeach()
mailpal_gzipped(mailpal_changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog changelog.Debian)
set(mailpal_changelog_name changelog.Debian)
if(MAILPAL_GZIP)
  add_custom_target(mailpal_man_pages ALL DEPENDS ${mailpal_man_pages} ${mailpal_changelog})
  set(mailpal_changelog_name changelog.Debian.gz)
endif()
install(FILES ${mailpal_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README's pictures and pages lie beside it, so that its links hold where it is installed;
# copyright is the licence in the form Debian reads (/usr/share/doc/mailpal/copyright), beside
# Debian's changelog; the lintian overrides name what lintian takes for faults and is not.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${mailpal_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME ${mailpal_changelog_name})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME mailpal)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)
