# The install as a camera component meets it (cmake -P, from the test install_consumer): installs the
# build into a fresh prefix, checks its files and that every public header compiles from it alone,
# then builds the consumer against that prefix twice, with its CMake package and with its
# pkg-config file, and runs both over a tuning file.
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

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The public headers are installed in their folders, the private ones are not.
foreach(file lib/com.vyr.node.eisv3.so lib/libvexoplatform.so lib/cmake/zubcam/zubcamConfig.cmake
        lib/pkgconfig/zubcam.pc include/zubcam/tuning/registry/tuningsetmanager.h
        include/zubcam/tuning/generated/tuningaccessors.inc include/zubcam/zerur/geometry/zurudistill.h
        include/zubcam/zerur/regcalc/generated/ANR_Registers.h include/zubcam/platform/vexoalloc.h)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
foreach(file zerur/core/internal/zerurwarpinternal.h zerur/regcalc/anrfields.h zerur/regcalc/processtfcalc.h
        node/eistuningaccess.h testing/tuningfilewriter.h)
  if(EXISTS ${prefix}/include/zubcam/${file})
    message(FATAL_ERROR "the install holds the private header ${file}")
  endif()
endforeach()

# Every public header compiles from the prefix alone, without a warning.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/zubcam ${prefix}/include/zubcam/*.h)
list(SORT headers)
list(TRANSFORM headers REPLACE "(.+)" "#include \"\\1\"\n")
string(JOIN "" includes ${headers})
file(WRITE ${WORK}/allheaders.cpp "${includes}")
run("compiling every public header" ${CXX} -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I${prefix}/include/zubcam
    ${WORK}/allheaders.cpp)

run("the tuning-file writer" ${WRITER} ${WORK}/tuning.bin)

# With the CMake package.
run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}" -DCMAKE_PREFIX_PATH=${prefix})
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK}/consumer)
run("the consumer" ${WORK}/consumer/consumer ${WORK}/tuning.bin)
expect_consumer_output("the consumer built with the CMake package" "${output}")

# With the pkg-config file.
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not found: the pkg-config file is not tried")
  return()
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config" ${PKG_CONFIG} --cflags --libs zubcam)
separate_arguments(pc_flags UNIX_COMMAND "${output}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
run("compiling the consumer with pkg-config" ${CXX} -std=c++17 -Wall -Wextra -Werror ${flags} ${CONSUMER}/consumer.cpp
    ${pc_flags} -Wl,-rpath,${prefix}/lib -o ${WORK}/pc-consumer)
run("the pkg-config consumer" ${WORK}/pc-consumer ${WORK}/tuning.bin)
expect_consumer_output("the consumer built with pkg-config" "${output}")
