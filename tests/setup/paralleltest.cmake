# The test command at a limit set from the environment (cmake -P, from the test
# setup_parallel_level): a project without code, configured with this tree's presets and its
# resource file for the tests. Each build preset hands the build tool CMAKE_BUILD_PARALLEL_LEVEL,
# and each test preset runs at most CTEST_PARALLEL_LEVEL tests at once (ctest refuses a test that
# needs more core slots than that), as the variable is when ctest runs, whatever it was when the
# folder was configured; without them, the build tool's own job count and one test per core.
#   -DSOURCE     the project's source tree           -DWORK   a scratch folder (emptied, then removed)
#   -DMAKE_PROGRAM                                   Ninja, as the build tree has it
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/configure.cmake)
include(ProcessorCount)
ProcessorCount(cores)

file(REMOVE_RECURSE ${WORK})
set(project ${WORK}/project)
file(MAKE_DIRECTORY ${project})
file(COPY_FILE ${SOURCE}/CMakePresets.json ${project}/CMakePresets.json)
# Tests "one" and "two" take one and two core slots.
file(WRITE ${project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(parallel NONE)
include(${SOURCE}/cmake/ZubTestCores.cmake)
zub_write_test_cores()
enable_testing()
add_test(NAME one COMMAND \${CMAKE_COMMAND} -E true)
add_test(NAME two COMMAND \${CMAKE_COMMAND} -E true)
set_tests_properties(one PROPERTIES RESOURCE_GROUPS cores:1)
set_tests_properties(two PROPERTIES RESOURCE_GROUPS cores:2)
")
# The build tool the presets' builds call: it writes down its arguments (CMake's own queries of
# Ninja go to Ninja).
set(tool_log ${WORK}/build-tool.log)
file(WRITE ${WORK}/build-tool "#!/bin/sh
case \" $* \" in *' -t '*|*' --version '*) exec '${MAKE_PROGRAM}' \"$@\" ;; esac
echo \"$*\" >> '${tool_log}'
")
file(CHMOD ${WORK}/build-tool PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# run(<variable=value or variable=unset> <command>...): runs the command in the project's folder with
# the variable set or unset; sets `result` and `output`.
function(run setting)
  string(REGEX REPLACE "=.*" "" variable "${setting}")
  string(REGEX REPLACE "^[^=]*=" "" value "${setting}")
  if(value STREQUAL "unset")
    set(environment --unset=${variable})
  else()
    set(environment "${variable}=${value}")
  endif()
  # The limits the test itself runs under are not the cases'.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_BUILD_PARALLEL_LEVEL --unset=CTEST_PARALLEL_LEVEL
                          "${environment}" ${ARGN}
                  WORKING_DIRECTORY ${project} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

foreach(preset release asan tsan ci-release)
  run(CTEST_PARALLEL_LEVEL=unset ${CMAKE_COMMAND} --preset ${preset} -DCMAKE_MAKE_PROGRAM=${WORK}/build-tool)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "preset ${preset} does not configure:\n${output}")
  endif()
endforeach()

# The builds: the variable's value goes to the build tool as its job count; unset or empty, none.
foreach(case "3|-j 3" "unset|" "|")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 level)
  list(GET case 1 expected)
  foreach(preset release asan tsan ci-release)
    file(REMOVE ${tool_log})
    run(CMAKE_BUILD_PARALLEL_LEVEL=${level} ${CMAKE_COMMAND} --build --preset ${preset})
    file(STRINGS ${tool_log} calls)
    string(REGEX MATCH "(^| )-j ?[0-9]+" jobs "${calls}")
    string(STRIP "${jobs}" jobs)
    if(NOT result EQUAL 0 OR NOT jobs STREQUAL "${expected}")
      message(FATAL_ERROR "CMAKE_BUILD_PARALLEL_LEVEL=${level}: the build preset ${preset} called the build tool "
                          "with '${calls}' (jobs '${jobs}', expected '${expected}'):\n${output}")
    endif()
  endforeach()
endforeach()

# The tests, each case after one whose file held another count: the slots the resource file holds
# after ctest ran, and whether the test that takes two slots ran.
math(EXPR more "${cores} + 1")
set(cases "unset|${cores}" "1|1" "${more}|${cores}" "|${cores}")
if(cores GREATER 2)
  list(APPEND cases "2|2")
endif()
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 level)
  list(GET case 1 slots)
  set(presets release)
  if(level STREQUAL "1")
    set(presets release asan tsan)  # every test preset, at the limit that differs most from the file before
  endif()
  foreach(preset IN LISTS presets)
    # -R: the tsan preset's filter names the threaded tests of this tree.
    run(CTEST_PARALLEL_LEVEL=${level} ${CMAKE_CTEST_COMMAND} --preset ${preset} -R "^(one|two)$")
    file(READ ${project}/build/${preset}/ctest-resources.json json)
    string(JSON written GET "${json}" local 0 cores 0 slots)
    set(what "CTEST_PARALLEL_LEVEL=${level}, preset ${preset}")
    if(NOT written EQUAL slots)
      message(FATAL_ERROR "${what}: the resource file holds ${written} slots, not ${slots}:\n${json}")
    endif()
    if(slots LESS 2)
      expect_text("${what}" "Insufficient resources for test two" "${output}")
    elseif(NOT result EQUAL 0)
      message(FATAL_ERROR "${what}: the tests did not run:\n${output}")
    endif()
  endforeach()
endforeach()

# A value that is no number of tests stops ctest before any test runs, naming it.
foreach(level 0 four)
  run(CTEST_PARALLEL_LEVEL=${level} ${CMAKE_CTEST_COMMAND} --preset release)
  if(result EQUAL 0)
    message(FATAL_ERROR "CTEST_PARALLEL_LEVEL=${level}: the tests ran:\n${output}")
  endif()
  expect_text("CTEST_PARALLEL_LEVEL=${level}" "CTEST_PARALLEL_LEVEL is '${level}', not a number of tests" "${output}")
  string(FIND "${output}" "Test #" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "CTEST_PARALLEL_LEVEL=${level}: a test ran:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
