# What the set-up tests share (included by their cmake -P scripts, which set SOURCE, WORK,
# GENERATOR and MAKE_PROGRAM): a configuration of the project in a folder below WORK, on a
# machine without GoogleTest and Google Benchmark (hidden from find_package).

set(hidden -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# configure(<dir> <cmake arguments>...): sets `result` to cmake's exit code and `output` to what it printed.
function(configure dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${dir} -G ${GENERATOR}
                          -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_BUILD_TYPE=Release ${hidden} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()
# expect_text(<what> <text> <output>): stops with <what> unless <output> holds <text>. CMake wraps
# long messages: any run of spaces and line breaks matches any other.
function(expect_text what text output)
  string(REGEX REPLACE "[ \n]+" " " flat_text "${text}")
  string(REGEX REPLACE "[ \n]+" " " flat_output "${output}")
  string(FIND "${flat_output}" "${flat_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: no \"${text}\" in\n${output}")
  endif()
endfunction()
