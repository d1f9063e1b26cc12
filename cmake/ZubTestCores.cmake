# Tests share the machine's cores: each test holds one slot of the resource "cores" while it runs
# (test property RESOURCE_GROUPS; zub_test's tests take theirs when they are discovered), and
# ctest-resources.json in the build folder lists the slots. The test presets read that file, so
# they run as many tests at once as it has slots; their job count (1024) is only a ceiling, and -j N
# runs at most N. The presets' job count also outweighs CTEST_PARALLEL_LEVEL, which is why the file
# honours that variable instead: ctest writes it anew each time it runs (before it reads it), with
# one slot per core, or CTEST_PARALLEL_LEVEL slots where that asks for fewer.
#
# This file is also read by ctest itself (zub_write_cores_file), where no project is configured.

# zub_write_test_cores()
# Writes ctest-resources.json with one slot per core (nproc) and has ctest write it again each
# time it runs, for the cores and the CTEST_PARALLEL_LEVEL of that run.
function(zub_write_test_cores)
  set(file ${CMAKE_BINARY_DIR}/ctest-resources.json)
  zub_write_cores_file(${file} "")
  set(hook ${CMAKE_BINARY_DIR}/ctest-cores.cmake)
  file(CONFIGURE OUTPUT ${hook} @ONLY
       CONTENT "include(\"${CMAKE_CURRENT_FUNCTION_LIST_FILE}\")\nzub_write_cores_file(\"${file}\" \"\$ENV{CTEST_PARALLEL_LEVEL}\")\n")
  # The top folder's tests file is the one ctest reads first.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${hook})
endfunction()

# zub_write_cores_file(<file> <level>)
# Writes the resource file <file>: one slot per core, at most <level> (empty: no limit). A level
# that is not a whole number above 0 stops with a message. The file is replaced in one step, and
# only when its content changes, so that a ctest reading it never meets half a file.
function(zub_write_cores_file file level)
  include(ProcessorCount)
  ProcessorCount(cores)
  if(cores LESS 1)
    set(cores 1)
  endif()
  string(STRIP "${level}" level)
  if(NOT level STREQUAL "")
    if(NOT level MATCHES "^[0-9]+$" OR level LESS 1)
      message(FATAL_ERROR "CTEST_PARALLEL_LEVEL is '${level}', not a number of tests: it takes a whole number "
                          "of 1 or more, the most tests run at once (without it, one per core: ${cores})")
    endif()
    if(level LESS cores)
      set(cores ${level})
    endif()
  endif()
  set(content "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"cores\": [{\"id\": \"machine\", \"slots\": ${cores}}]}]}\n")
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  string(RANDOM LENGTH 12 suffix)
  file(WRITE ${file}.${suffix} "${content}")
  file(RENAME ${file}.${suffix} ${file})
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
