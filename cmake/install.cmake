# Install rules: the two programs, their manual pages and the sysop's examples. `make install`
# runs them with the prefix and DESTDIR given on the make command line; CPack (package.cmake)
# runs the same rules into the Debian package.
include(GNUInstallDirs)

foreach(program mailpal palsetup)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# Manual pages are installed compressed (gzip -9n, as Debian wants them) where gzip is there.
find_program(MAILPAL_GZIP gzip)
set(mailpal_man_pages "")
foreach(page mailpal.1 palsetup.1)
  if(MAILPAL_GZIP)
    set(gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${gz}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND sh -c "'${MAILPAL_GZIP}' -9n -c '${PROJECT_SOURCE_DIR}/man/${page}' > '${gz}'"
                       DEPENDS ${PROJECT_SOURCE_DIR}/man/${page} VERBATIM)
    list(APPEND mailpal_man_pages ${gz})
  else()
    list(APPEND mailpal_man_pages ${PROJECT_SOURCE_DIR}/man/${page})
  endif()
endforeach()
if(MAILPAL_GZIP)
  add_custom_target(mailpal_man_pages ALL DEPENDS ${mailpal_man_pages})
endif()
install(FILES ${mailpal_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README's pictures and pages lie beside it, so that its links hold where it is installed;
# copyright is the licence in the form Debian reads (/usr/share/doc/mailpal/copyright).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/cmake/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)
