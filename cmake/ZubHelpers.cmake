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

# zub_test(<name> DIRS <dir>... LIBS <lib>...)
# One GoogleTest executable from every .cpp in the given folders, registered with CTest
# case by case so that ctest -j runs them in parallel. A parameterized case keeps its GoogleTest
# name (its suite's name generator says what the case is): no printed parameter, whose bytes
# (pointers among them) would change the name from one build to the next.
function(zub_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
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
                       PROPERTIES TIMEOUT 300 RESOURCE_GROUPS cores:1)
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

# Tests share the machine's cores: each test holds one slot of the resource "cores" while it runs
# (test property RESOURCE_GROUPS; zub_test's tests take theirs when they are discovered), and
# ctest-resources.json in the build folder lists one slot per core of the machine that configures
# it. The test presets read that file, so they run as many tests at once as the machine has cores;
# their job count (1024) is only a ceiling, and -j N runs at most N.

# zub_write_test_cores()
# Writes ctest-resources.json with the machine's cores (nproc).
function(zub_write_test_cores)
  include(ProcessorCount)
  ProcessorCount(cores)
  if(cores LESS 1)
    set(cores 1)
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/ctest-resources.json @ONLY
       CONTENT "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"cores\": [{\"id\": \"machine\", \"slots\": ${cores}}]}]}\n")
endfunction()

# zub_tests_take_cores()
# Gives every test the calling folder adds with add_test a core slot, once the folder's
# CMakeLists.txt has run to its end (so the call may stand anywhere in it).
function(zub_tests_take_cores)
  cmake_language(DEFER CALL zub_tests_take_cores_now)
endfunction()
function(zub_tests_take_cores_now)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES RESOURCE_GROUPS cores:1)
  endif()
  set_property(DIRECTORY PROPERTY ZUB_TESTS_WITH_CORES "${tests}")
endfunction()

# zub_check_test_cores(<dir>)
# Stops the configuration when a test added with add_test in <dir> or a folder below it takes no
# core slot: it would run beside as many other tests as the machine has cores.
function(zub_check_test_cores dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(taken DIRECTORY ${dir} PROPERTY ZUB_TESTS_WITH_CORES)
  foreach(test IN LISTS tests)
    if(NOT test IN_LIST taken)
      message(FATAL_ERROR "test ${test} (${dir}) takes no core slot: call zub_tests_take_cores() in that "
                          "folder's CMakeLists.txt")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zub_check_test_cores(${sub})
  endforeach()
endfunction()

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
