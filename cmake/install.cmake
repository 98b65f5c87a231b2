# Install rules: the two programs, their manual pages and the sysop's examples. `make install`
# runs them with the prefix and DESTDIR given on the make command line; CPack (package.cmake)
# runs the same rules into the Debian package.
include(GNUInstallDirs)

foreach(program mailpal palsetup)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/man/mailpal.1 ${PROJECT_SOURCE_DIR}/man/palsetup.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)

# Tests of what a sysop gets: the manual pages, the install tree, the Debian package, and the
# forwarder between a real tosser and a real mailer. They skip (exit 77) where the machine
# lacks what they need.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/interop ${PROJECT_BINARY_DIR}/tests/interop)
