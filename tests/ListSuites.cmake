# Read by ctest for each test program (see tests/CMakeLists.txt): one ctest test per test suite,
# named <area>:<suite>, that runs the suite's tests in one process. A process per test cost more
# than most tests themselves: a sanitized program with Qt takes about half a second to start and end.
# Expects qv_area, qv_program, qv_workdir, qv_environment, qv_jobs (the run's job count), qv_wide_suites
# (suites that keep qv_jobs processes busy) and qv_split_suites (suites given a ctest test per test).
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
# A suite that fans out is told to ctest as taking the run's job count.
function(qv_add_suite_test name filter suite)
  add_test("${name}" "${qv_program}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES
    ENVIRONMENT "${qv_environment}" WORKING_DIRECTORY "${qv_workdir}" TIMEOUT 1800)
  # ctest reads this file under old policies, where if() has no IN_LIST.
  list(FIND qv_wide_suites "${qv_area}:${suite}" qv_wide)
  if(qv_wide GREATER -1)
    set_tests_properties("${name}" PROPERTIES PROCESSORS ${qv_jobs})
  endif()
  # Opt-in suites (named ...Live) skip unless asked for: the skip shows as a skip. Elsewhere a
  # skip would hide what else the suite ran, and the tests fail instead of skipping.
  if(suite MATCHES "Live$")
    set_tests_properties("${name}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endfunction()

set(qv_suite "")
set(qv_split -1)
foreach(qv_line IN LISTS qv_lines)
  # A suite line: the name and a dot, then perhaps "  # TypeParam = ..."; test lines are indented.
  if(qv_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(qv_suite "${CMAKE_MATCH_1}")
    list(FIND qv_split_suites "${qv_area}:${qv_suite}" qv_split)
    if(qv_split EQUAL -1)
      qv_add_suite_test("${qv_area}:${qv_suite}" "${qv_suite}.*" "${qv_suite}")
    endif()
  elseif(qv_split GREATER -1 AND qv_line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)( .*)?$")
    set(qv_test "${qv_suite}.${CMAKE_MATCH_1}")
    qv_add_suite_test("${qv_area}:${qv_test}" "${qv_test}" "${qv_suite}")
  endif()
endforeach()
