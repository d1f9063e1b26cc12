# Small helpers so that a new component, test or benchmark takes a few lines of CMake.

# zub_component(<target> DIRS <dir>... [LIBS <lib>...])
# A static, position-independent library from every .cpp below the given folders
# (relative to the calling CMakeLists.txt). New files are picked up at the next build.
function(zub_component target)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC vexoplatform ${ARG_LIBS})
endfunction()

# zub_test(<name> DIRS <dir>... LIBS <lib>... [TIMEOUT <seconds>])
# One GoogleTest executable from every .cpp in the given folders, registered with CTest
# case by case so that ctest -j runs them in parallel. A parameterized case keeps its GoogleTest
# name (its suite's name generator says what the case is): no printed parameter, whose bytes
# (pointers among them) would change the name from one build to the next. Each case may take
# TIMEOUT seconds (300).
function(zub_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DIRS;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(srcs)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zub_testing GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} RESOURCE_GROUPS cores:1)
endfunction()

# zub_test_program(<test> <program> <source> <define> [LIBS <lib>...])
# A program a test executable starts (from one source, relative to the calling CMakeLists.txt):
# built before the test, which gets its path as the macro <define>. Nothing when <test> is not built.
function(zub_test_program test program source define)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT TARGET ${test})
    return()
  endif()
  add_executable(${program} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  target_link_libraries(${program} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${test} PRIVATE ${define}="$<TARGET_FILE:${program}>")
  add_dependencies(${test} ${program})
endfunction()

# The cores the tests share: zub_write_test_cores, zub_tests_take_cores, zub_check_test_cores.
include(${CMAKE_CURRENT_LIST_DIR}/ZubTestCores.cmake)

# zub_bench(<name> SOURCES <file>... LIBS <lib>...)
# Each benchmark names the project's build in its context (bench/buildcontext.cpp).
function(zub_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zub_bench_context benchmark::benchmark benchmark::benchmark_main)
endfunction()

# zub_check_switch(<option> [AUTO])
# Stops the configuration when the switch <option> holds a value it does not take. It takes ON or
# OFF, also in CMake's other spellings of true and false (TRUE and FALSE, YES and NO, Y and N, 1 and
# 0), in any case; with AUTO it takes AUTO too. Any other value (a typing error, a number, an empty
# value) would otherwise turn the switch on or off without a word.
function(zub_check_switch option)
  cmake_parse_arguments(ARG "AUTO" "" "" ${ARGN})
  set(takes ON OFF TRUE FALSE YES NO Y N 1 0)
  set(named "ON or OFF")
  if(ARG_AUTO)
    list(APPEND takes AUTO)
    set(named "AUTO, ON or OFF")
  endif()
  string(TOUPPER "${${option}}" value)
  if(NOT value IN_LIST takes)
    message(FATAL_ERROR "${option} is '${${option}}', a value it does not take: it takes ${named} (ON and OFF "
                        "also as TRUE and FALSE, YES and NO, Y and N, or 1 and 0, in any case)")
  endif()
endfunction()

# zub_find_optional(<result> <option> <package> <what> <debian packages>)
# Finds <package> as the option's switch (AUTO, ON or OFF, checked by zub_check_switch) asks and
# sets <result> to whether <what> is built: AUTO builds it when the package is found, ON requires
# the package (a missing one stops the configuration, naming the Debian packages to install), OFF
# skips it. The configuration says which in every case.
function(zub_find_optional result option package what debs)
  set(${result} OFF PARENT_SCOPE)
  zub_check_switch(${option} AUTO)
  set(switch "${${option}}")
  string(TOUPPER "${switch}" upper)
  if(upper STREQUAL "AUTO")
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      message(STATUS "${package} not found: ${what} are not built (Debian packages ${debs})")
      return()
    endif()
  elseif(switch)
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      message(FATAL_ERROR "This configuration builds ${what}, which need ${package}, and it was not found: "
                          "install the Debian packages ${debs} (.ci/install-packages lists them all)")
    endif()
  else()
    message(STATUS "${what} are not built (${option}=${switch})")
    return()
  endif()
  message(STATUS "${package} found: ${what} are built (${option}=${switch})")
  set(${result} ON PARENT_SCOPE)
endfunction()

find_package(Threads REQUIRED)
