# What a Windows build adds beyond the programs and their unit tests.

if(MAILPAL_TESTS)
  # Holds the wine server up while the tests run (scripts/wine-tests.sh).
  add_executable(hold_wine ${PROJECT_SOURCE_DIR}/tests/wine/hold_wine.cc)
  set_target_properties(hold_wine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()

# The zip of `make windows`: the programs, the manual pages as text, the licence and the
# Windows examples with their readme (windows_zip.cmake); the project's README, whose links lead
# to pictures and Linux examples the zip does not hold, stays out. Built with the programs, so
# that the Windows tests check it.
find_program(MAILPAL_GROFF groff)
set(mailpal_zip_programs "$<TARGET_FILE:mailpal>")
set(mailpal_zip_depends mailpal)
if(TARGET palsetup)
  string(APPEND mailpal_zip_programs "|$<TARGET_FILE:palsetup>")
  list(APPEND mailpal_zip_depends palsetup)
endif()
file(GLOB mailpal_zip_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/windows/*
     ${PROJECT_SOURCE_DIR}/man/*.1)
set(mailpal_zip ${PROJECT_BINARY_DIR}/mailpal-${PROJECT_VERSION}-windows-x64.zip)
add_custom_command(
  OUTPUT ${mailpal_zip}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${mailpal_zip}
          -DSTAGE=${PROJECT_BINARY_DIR}/zip/mailpal-${PROJECT_VERSION}
          -DPROGRAMS=${mailpal_zip_programs} -DSTRIP=${CMAKE_STRIP} -DGROFF=${MAILPAL_GROFF}
          -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
  DEPENDS ${mailpal_zip_depends} ${mailpal_zip_sources} ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${mailpal_zip})
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME WindowsZip.StandsAlone
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/wine/windows_zip_test.py
                   ${mailpal_zip})
endif()
