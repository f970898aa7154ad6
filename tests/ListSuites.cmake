# Read by ctest for each test program (see tests/CMakeLists.txt): one ctest test per test suite,
# named <area>:<suite>, that runs the suite's tests in one process. A process per test cost more
# than most tests themselves: a sanitized program with Qt takes about half a second to start and end.
# Expects qv_area, qv_program, qv_workdir and qv_environment.
if(NOT EXISTS "${qv_program}")
  # Not built: a test that fails and names it.
  add_test("${qv_area}:NOT_BUILT" "${qv_program}")
  return()
endif()
execute_process(COMMAND "${qv_program}" --gtest_list_tests
  WORKING_DIRECTORY "${qv_workdir}"
  OUTPUT_VARIABLE qv_listing ERROR_VARIABLE qv_listing_error RESULT_VARIABLE qv_listing_result
  TIMEOUT 60)
if(NOT qv_listing_result EQUAL 0)
  add_test("${qv_area}:LIST_FAILED" "${qv_program}" --gtest_list_tests)
  set_tests_properties("${qv_area}:LIST_FAILED" PROPERTIES ENVIRONMENT "${qv_environment}")
  return()
endif()
# Brackets and semicolons would split or join lines in a CMake list; suite names have neither.
string(REGEX REPLACE "[][;]" "_" qv_listing "${qv_listing}")
string(REPLACE "\n" ";" qv_lines "${qv_listing}")
foreach(qv_line IN LISTS qv_lines)
  # A suite line: the name and a dot, then perhaps "  # TypeParam = ..."; test lines are indented.
  if(qv_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(qv_suite "${CMAKE_MATCH_1}")
    set(qv_name "${qv_area}:${qv_suite}")
    add_test("${qv_name}" "${qv_program}" "--gtest_filter=${qv_suite}.*")
    set_tests_properties("${qv_name}" PROPERTIES
      ENVIRONMENT "${qv_environment}" WORKING_DIRECTORY "${qv_workdir}" TIMEOUT 1800)
    # Opt-in suites (named ...Live) skip unless asked for: the skip shows as a skip. Elsewhere a
    # skip would hide what else the suite ran, and the tests fail instead of skipping.
    if(qv_suite MATCHES "Live$")
      set_tests_properties("${qv_name}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endif()
  endif()
endforeach()
