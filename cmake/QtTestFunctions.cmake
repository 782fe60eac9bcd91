# Run by CTest when it starts (cmake/QtTestDiscovery.cmake): adds one test per function of a QtTest
# program, from the program's own list of them.
if(NOT EXISTS "${qtest_program}")
  add_test("${qtest_target}_NOT_BUILT" "${qtest_target}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${qtest_cmake}" -E env ${qtest_environment} "${qtest_program}" -functions
                OUTPUT_VARIABLE listed ERROR_VARIABLE complaints RESULT_VARIABLE status TIMEOUT 60)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listed}")
if(NOT status EQUAL 0 OR NOT functions)
  # An entry that fails and says why, rather than no tests at all.
  add_test("${qtest_target}_cannot_list_its_functions" "${qtest_cmake}" -E echo
           "${qtest_program} -functions failed (${status}): ${complaints}")
  set_tests_properties("${qtest_target}_cannot_list_its_functions" PROPERTIES WILL_FAIL ON)
  return()
endif()
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  set(name "${qtest_target}.${function}")
  add_test("${name}" "${qtest_program}" "${function}")
  # Skipped: a function that skipped at least once and failed nowhere (QtTest's closing count).
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${qtest_environment}"
                       SKIP_REGULAR_EXPRESSION "Totals: [0-9]+ passed, 0 failed, [1-9][0-9]* skipped")
  if(qtest_timeout)
    set_tests_properties("${name}" PROPERTIES TIMEOUT "${qtest_timeout}")
  endif()
endforeach()
