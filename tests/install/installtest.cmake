# The install as a camera component meets it (cmake -P, from the test install_consumer): installs the
# build into a fresh prefix, checks its files and that every public header compiles from it alone,
# then builds the consumer against that prefix twice, with its CMake package and with its
# pkg-config file, and runs both over a tuning file (the first also over files it cannot load,
# which it refuses with a reason). Then the install split as a device has it:
# the component zubcam alone in a prefix of its own, the framework's platform library (here a copy
# of the stand-in, which the component platform-standin installs alone) in a folder of its own,
# and the consumer built both ways against the two and run. Every consumer runs without
# LD_LIBRARY_PATH and is linked with --as-needed, as distributions link by default: what it needs
# to start comes from the package.
#   -DBUILD_DIR  the configured, built tree to install      -DWORK     a scratch folder (emptied)
#   -DCONSUMER   the consumer's sources                      -DWRITER   the tuning-file writer
#   -DGENERATOR, -DMAKE_PROGRAM, -DCXX, -DBUILD_TYPE         as the build tree has them
#   -DFLAGS      compile and link flags the build's objects need in a program (sanitizers)
#   -DPKG_CONFIG the pkg-config program (none: the pkg-config file is not tried)
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# What the consumer prints for the writer's file.
function(expect_consumer_output what output)
  foreach(line "eis16_sw 1.6.0 gyro_frequency 417" "ZurUdiStillCalcFrame status 0x0, quarter-size output 1000 x 750")
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what} did not print \"${line}\":\n${output}")
    endif()
  endforeach()
endfunction()

# The files PRESENT names are in `prefix`, and those ABSENT names are not.
function(expect_files what prefix)
  cmake_parse_arguments(ARG "" "" "PRESENT;ABSENT" ${ARGN})
  foreach(file IN LISTS ARG_PRESENT)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "${what} lacks ${file}")
    endif()
  endforeach()
  foreach(file IN LISTS ARG_ABSENT)
    if(EXISTS ${prefix}/${file})
      message(FATAL_ERROR "${what} holds ${file}")
    endif()
  endforeach()
endfunction()

# Runs the consumer `program` over the writer's file as a host starts: without LD_LIBRARY_PATH.
function(run_consumer what program)
  run("${what}" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program} ${WORK}/tuning.bin)
  expect_consumer_output("${what}" "${output}")
endfunction()

# Runs the consumer `program` over `file`, which it cannot load (missing or cut short): it fails
# with a line that names the file and a reason. Such a file leaves the set manager's last error
# empty; the consumer's reason then points at the log, which names the file.
function(expect_load_refused what program file)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH VEXO_LOG_STDERR=1 ${program} ${file}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(prefix "cannot load ${file}: ")
  string(FIND "${err}" "${prefix}" at)
  set(reason "")
  if(NOT at EQUAL -1)
    string(LENGTH "${prefix}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${err}" ${at} -1 reason)
    string(REGEX REPLACE "\n.*" "" reason "${reason}")
    string(STRIP "${reason}" reason)
  endif()
  string(FIND "${err}" "Failed to load binary file ${file}" logged)
  if(NOT result EQUAL 1 OR reason STREQUAL "" OR logged EQUAL -1)
    message(FATAL_ERROR "${what} over ${file} did not fail with a reason (${result}):\n${out}\n${err}")
  endif()
endfunction()

# Builds the consumer in `dir` with the CMake package found through `prefixes` (joined by ":", as
# the environment's CMAKE_PREFIX_PATH has them), and runs it.
function(consumer_with_package what dir prefixes)
  set(ENV{CMAKE_PREFIX_PATH} "${prefixes}")
  run("configuring ${what}" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${dir} -G ${GENERATOR}
      -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
      "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS} -Wl,--as-needed")
  unset(ENV{CMAKE_PREFIX_PATH})
  run("building ${what}" ${CMAKE_COMMAND} --build ${dir})
  run_consumer("${what}" ${dir}/consumer)
  foreach(file IN LISTS refused_files)
    expect_load_refused("${what}" ${dir}/consumer ${file})
  endforeach()
  # Installed with its own install(TARGETS), it still starts without LD_LIBRARY_PATH.
  run("installing ${what}" ${CMAKE_COMMAND} --install ${dir} --prefix ${dir}-installed)
  run_consumer("${what}, installed" ${dir}-installed/bin/consumer)
endfunction()

# Builds the consumer as `program` with the pkg-config file of `prefix`, asked with the options
# after it, and runs it.
function(consumer_with_pkg_config what prefix program)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run("pkg-config" ${PKG_CONFIG} ${ARGN} --cflags --libs zubcam)
  separate_arguments(pc_flags UNIX_COMMAND "${output}")
  run("pkg-config's C++ standard" ${PKG_CONFIG} --variable=cxx_standard zubcam)
  string(STRIP "${output}" standard)
  separate_arguments(flags UNIX_COMMAND "${FLAGS}")
  run("compiling ${what}" ${CXX} ${standard} -Wall -Wextra -Werror ${flags} -Wl,--as-needed ${CONSUMER}/consumer.cpp
      ${pc_flags} -o ${program})
  run_consumer("${what}" ${program})
endfunction()

# A tree whose tests are not built yet (the release preset builds the main job alone) lacks the
# writer: said before anything is installed.
if(NOT EXISTS "${WRITER}")
  message(FATAL_ERROR "the tuning-file writer is not built: ${WRITER} is missing "
                      "(cmake --build ${BUILD_DIR} --target zub_consumer_tuningfile builds it)")
endif()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Every component; the public headers are installed in their folders, the private ones are not.
set(package_files lib/com.vyr.node.eisv3.so lib/cmake/zubcam/zubcamConfig.cmake lib/cmake/zubcam/zubcamTargets.cmake
    lib/pkgconfig/zubcam.pc include/zubcam/tuning/registry/tuningsetmanager.h
    include/zubcam/tuning/generated/tuningaccessors.inc include/zubcam/zerur/geometry/zurudistill.h
    include/zubcam/zerur/regcalc/generated/ANR_Registers.h include/zubcam/platform/vexoalloc.h)
set(standin_files lib/libvexoplatform.so lib/cmake/zubcam/zubcamPlatformStandIn.cmake)
set(private_headers)
foreach(file zerur/core/internal/zerurwarpinternal.h zerur/regcalc/anrfields.h zerur/regcalc/processtfcalc.h
        node/eistuningaccess.h testing/tuningfilewriter.h)
  list(APPEND private_headers include/zubcam/${file})
endforeach()
expect_files("the install" ${prefix} PRESENT ${package_files} ${standin_files} ABSENT ${private_headers})

# Every public header compiles from the prefix alone, without a warning.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/zubcam ${prefix}/include/zubcam/*.h)
list(SORT headers)
list(TRANSFORM headers REPLACE "(.+)" "#include \"\\1\"\n")
string(JOIN "" includes ${headers})
file(WRITE ${WORK}/allheaders.cpp "${includes}")
run("compiling every public header" ${CXX} -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I${prefix}/include/zubcam
    ${WORK}/allheaders.cpp)

run("the tuning-file writer" ${WRITER} ${WORK}/tuning.bin)
# Files the consumer cannot load: none there, empty, and cut to half.
file(SIZE ${WORK}/tuning.bin size)
math(EXPR half "${size} / 2")
run("the tuning-file writer, empty" ${WRITER} ${WORK}/empty.bin 0)
run("the tuning-file writer, cut to half" ${WRITER} ${WORK}/half.bin ${half})
set(refused_files ${WORK}/missing.bin ${WORK}/empty.bin ${WORK}/half.bin)

# The install split: the component zubcam without the stand-in, the stand-in alone.
set(device ${WORK}/device)
set(standin ${WORK}/standin)
run("cmake --install --component zubcam" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${device} --component zubcam)
expect_files("the component zubcam" ${device} PRESENT ${package_files} ABSENT ${standin_files} ${private_headers})
run("cmake --install --component platform-standin" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${standin}
    --component platform-standin)
file(GLOB_RECURSE standin_installed RELATIVE ${standin} ${standin}/*)
foreach(file IN LISTS standin_installed)
  if(NOT file MATCHES "^lib/(libvexoplatform\\.so|cmake/zubcam/zubcamPlatformStandIn(-[a-z]+)?\\.cmake)$")
    message(FATAL_ERROR "the component platform-standin holds ${file}")
  endif()
endforeach()
expect_files("the component platform-standin" ${standin} PRESENT ${standin_files})
# The framework's library (here the stand-in's copy) in a folder of its own, outside the loader's
# default search path.
set(framework ${WORK}/framework)
file(COPY ${standin}/lib/libvexoplatform.so DESTINATION ${framework}/lib)
# Without the framework's library the package is not found, and says what it lacks.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/no-framework -G ${GENERATOR}
                        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${device}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}${err}" "the camera framework's platform library (libvexoplatform) was not found" at)
if(result EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "the component zubcam without a platform library configured a consumer (${result}):\n${out}\n${err}")
endif()

# With the CMake package.
consumer_with_package("the consumer built with the CMake package" ${WORK}/consumer ${prefix})
consumer_with_package("the consumer built with the CMake package on the device" ${WORK}/device-consumer
                      "${device}:${framework}")

# With the pkg-config file.
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not found: the pkg-config file is not tried")
  return()
endif()
consumer_with_pkg_config("the consumer built with pkg-config" ${prefix} ${WORK}/pc-consumer)
consumer_with_pkg_config("the consumer built with pkg-config on the device" ${device} ${WORK}/pc-device-consumer
                         --define-variable=platformlibdir=${framework}/lib)
