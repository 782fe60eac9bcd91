# One CTest entry per QtTest function, so that CTest's summary counts what each function did: a
# function whose output has QtTest's "SKIP" line is listed as skipped, not as passed.
#
#   pairfold_discover_qtests(TARGET [TIMEOUT SECONDS] [ENVIRONMENT VAR=VALUE...])
#
# The functions are listed when CTest starts (the program's -functions), as GoogleTest's discovery
# does before each run, so a new test function needs no change here. The entries are TARGET.FUNCTION.
function(pairfold_discover_qtests target)
  cmake_parse_arguments(arg "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_functions.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(qtest_target [==[${target}]==])
set(qtest_program [==[$<TARGET_FILE:${target}>]==])
set(qtest_environment [==[${arg_ENVIRONMENT}]==])
set(qtest_timeout [==[${arg_TIMEOUT}]==])
set(qtest_cmake [==[${CMAKE_COMMAND}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/QtTestFunctions.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
