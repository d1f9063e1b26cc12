# The build options a user sets by hand (cmake -P, from the test setup_option_values): a value an
# option does not take stops the configuration, naming the option, the value and the values it
# takes; CMake's other spellings of ON and OFF, and AUTO in any case, configure as they say.
#   -DSOURCE     the project's source tree           -DWORK   a scratch folder (emptied, then removed)
#   -DGENERATOR, -DMAKE_PROGRAM                      as the build tree has them
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/configure.cmake)

file(REMOVE_RECURSE ${WORK})
set(defaults ZUB_BUILD_TESTS=AUTO ZUB_BUILD_BENCH=AUTO ZUB_BUILD_FUZZ=OFF ZUB_SANITIZE=OFF ZUB_WERROR=OFF)
# configure_with(<option=value>...): configures with the defaults, these values in their place.
# Every option is given, so that a value refused before does not stay in the cache.
function(configure_with)
  set(arguments)
  foreach(setting IN LISTS defaults)
    string(REGEX REPLACE "=.*" "" option "${setting}")
    foreach(given IN LISTS ARGN)
      if(given MATCHES "^${option}=")
        set(setting "${given}")
      endif()
    endforeach()
    list(APPEND arguments "-D${setting}")
  endforeach()
  configure(options ${arguments})
  set(result ${result} PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(both "ON and OFF also as TRUE and FALSE, YES and NO, Y and N, or 1 and 0, in any case")
foreach(bad "ZUB_BUILD_TESTS|maybe|AUTO, ON or OFF" "ZUB_BUILD_BENCH|2|AUTO, ON or OFF"
            "ZUB_BUILD_TESTS||AUTO, ON or OFF" "ZUB_BUILD_FUZZ|bogus|ON or OFF" "ZUB_SANITIZE|bogus|ON or OFF"
            "ZUB_WERROR|bogus|ON or OFF" "ZUB_WERROR|AUTO|ON or OFF")
  string(REPLACE "|" ";" bad "${bad}")
  list(GET bad 0 option)
  list(GET bad 1 value)
  list(GET bad 2 takes)
  configure_with("${option}=${value}")
  if(result EQUAL 0)
    message(FATAL_ERROR "${option}=${value} configures:\n${output}")
  endif()
  expect_text("${option}=${value}" "${option} is '${value}', a value it does not take: it takes ${takes} (${both})"
              "${output}")
endforeach()

# CMake's spellings of ON and OFF in other cases and words, and AUTO in lower case.
configure_with(ZUB_BUILD_TESTS=auto ZUB_BUILD_BENCH=Off ZUB_BUILD_FUZZ=n ZUB_SANITIZE=No ZUB_WERROR=true)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the accepted spellings do not configure:\n${output}")
endif()
expect_text("ZUB_BUILD_TESTS=auto" "GTest not found: the tests are not built" "${output}")
expect_text("ZUB_BUILD_BENCH=Off" "the benchmarks are not built (ZUB_BUILD_BENCH=Off)" "${output}")
file(REMOVE_RECURSE ${WORK})
