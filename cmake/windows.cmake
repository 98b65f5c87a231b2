# What a Windows build adds beyond the programs and their unit tests.

if(MAILPAL_TESTS)
  # Holds the wine server up while the tests run (scripts/wine-tests.sh).
  add_executable(hold_wine ${PROJECT_SOURCE_DIR}/tests/wine/hold_wine.cc)
  set_target_properties(hold_wine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()
