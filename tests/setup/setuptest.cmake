# The set-up a new user meets (cmake -P, from the test setup_without_test_libraries): on a machine
# without GoogleTest and Google Benchmark (hidden from find_package here) the release configuration
# still configures the main job, leaving out the tests and benchmarks; a configuration that asks
# for the tests stops and names the packages to install.
#   -DSOURCE     the project's source tree           -DWORK   a scratch folder (emptied)
#   -DGENERATOR, -DMAKE_PROGRAM                      as the build tree has them
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/configure.cmake)

file(REMOVE_RECURSE ${WORK})

# As the release preset configures (tests and benchmarks follow what is found).
configure(release)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the release configuration fails without the test libraries:\n${output}")
endif()
expect_text("release" "GTest not found: the tests are not built (Debian packages libgtest-dev libgmock-dev)" "${output}")
expect_text("release" "benchmark not found: the benchmarks are not built (Debian packages libbenchmark-dev)" "${output}")
# The build holds the main job (every command of every target, as a build from scratch runs them)
# and no test or benchmark. Ninja lists them (every preset uses Ninja).
if(GENERATOR MATCHES "Ninja")
  execute_process(COMMAND ${MAKE_PROGRAM} -C ${WORK}/release -t commands all RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the release build cannot be planned:\n${out}\n${err}")
  endif()
  expect_text("release build" "sim/zubdemo" "${out}")
  foreach(left_out "tests/test_" "bench/" "gtest" "libbenchmark")
    string(FIND "${out}" "${left_out}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the release build without the test libraries still builds ${left_out}...:\n${out}")
    endif()
  endforeach()
endif()

# As the asan and tsan presets configure (they ask for the tests, and asan for the benchmarks).
foreach(ask "-DZUB_BUILD_TESTS=ON|libgtest-dev libgmock-dev" "-DZUB_BUILD_BENCH=ON|libbenchmark-dev")
  string(REPLACE "|" ";" ask "${ask}")
  list(GET ask 0 option)
  list(GET ask 1 packages)
  configure(asked ${option})
  if(result EQUAL 0)
    message(FATAL_ERROR "${option} configures without its library")
  endif()
  expect_text("${option}" "install the Debian packages ${packages}" "${output}")
  file(REMOVE_RECURSE ${WORK}/asked)
endforeach()
