# The install: `cmake --install <build> --prefix <prefix>` puts into the prefix, as two components:
#   component zubcam (`--component zubcam`: what a camera component builds against)
#     lib/com.vyr.node.eisv3.so      the plug-in
#     include/zubcam/...             the public headers, in their folders
#     lib/cmake/zubcam/              the CMake package: find_package(zubcam), target zubcam::zubcam
#     lib/pkgconfig/zubcam.pc        the pkg-config file
#   component platform-standin
#     lib/libvexoplatform.so         the stand-in of the camera framework's platform library, which
#                                    the plug-in links against, with its CMake targets. On a device
#                                    the framework's own library takes its place: the stand-in is not
#                                    deployed there, and the CMake package then finds the framework's.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZUB_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zubcam)
set(ZUB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zubcam)

# The headers the exported API is declared in. Every header they include is public too and is
# installed with them (cmake/publicheaders.py follows the includes); the rest stay private.
set(ZUB_PUBLIC_ENTRIES
    # Tuning framework: the set managers (with the parser and mode types they are built on) and
    # the live-tuning settings a host may change before a load.
    tuning/registry/tuningsetmanager.h tuning/registry/bitmlsetmanager.h
    tuning/registry/facedetectionsetmanager.h tuning/registry/globalelements.h
    tuning/registry/ispglobalelements.h tuning/sensor/imagesensormodulesetmanager.h
    tuning/livetuning/parameterlirvakcom.h
    # The generated module classes and their records, every one exported.
    tuning/generated/*.h
    # ZeRur core, warps and motion.
    zerur/core/zerurtypes.h zerur/core/zerurlog.h zerur/core/zerurfit.h zerur/core/zerurica.h
    zerur/core/zerurmapping.h zerur/core/zerurdsxcontext.h zerur/core/zerurutils.h zerur/warp/zerurwarp.h
    zerur/motion/zerurmotion.h
    # ZeRur geometry: value types, checks, crops, grids, stage planning, IPE fillers, planners.
    zerur/geometry/zurudiutils.h zerur/geometry/zurudichecks.h zerur/geometry/zurudigrid.h
    zerur/geometry/zurudistage.h zerur/geometry/zurudiipe.h zerur/geometry/zurudistill.h
    zerur/geometry/zurudistill2.h zerur/geometry/zurudivideo580.h zerur/geometry/zurudivideo680.h
    zerur/geometry/zurudiai.h zerur/geometry/zerurvbseutils.h
    # ZeRur register calculators and their generated register and tuning records.
    zerur/regcalc/processanr.h zerur/regcalc/anrregisters.h zerur/regcalc/processblur.h
    zerur/regcalc/processcmus.h zerur/regcalc/processdsx.h zerur/regcalc/processica.h
    zerur/regcalc/icaveldarium.h zerur/regcalc/processjbu.h zerur/regcalc/processlcac.h
    zerur/regcalc/processlrme.h zerur/regcalc/processppm.h zerur/regcalc/processsblur.h
    zerur/regcalc/processvse.h zerur/regcalc/processtfversions.h zerur/regcalc/tfregisters.h
    zerur/regcalc/generated/*.h)

# The roots includes are written from: the source tree and the folders of generated headers.
set(zub_header_roots ${PROJECT_SOURCE_DIR})
foreach(target zub_tuning zub_zerur_regcalc)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  list(APPEND zub_header_roots ${dirs})
endforeach()
list(REMOVE_DUPLICATES zub_header_roots)

install(TARGETS zubcam EXPORT zubcamTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zubcam
        INCLUDES DESTINATION ${ZUB_INSTALL_INCLUDEDIR})
install(TARGETS vexoplatform EXPORT zubcamPlatformStandIn
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT platform-standin)
# The installed plug-in finds the stand-in beside it; a device's loader finds the framework's own.
set_target_properties(zubcam PROPERTIES INSTALL_RPATH "$ORIGIN")
# The headers are known once the build has generated them: found at install time.
install(CODE "set(ZUB_PYTHON \"${Python3_EXECUTABLE}\")
set(ZUB_HEADER_SCRIPT \"${PROJECT_SOURCE_DIR}/cmake/publicheaders.py\")
set(ZUB_HEADER_ROOTS \"${zub_header_roots}\")
set(ZUB_HEADER_ENTRIES \"${ZUB_PUBLIC_ENTRIES}\")
set(ZUB_HEADER_MANIFEST \"${PROJECT_BINARY_DIR}/public-headers.txt\")
set(ZUB_HEADER_DESTINATION \"${ZUB_INSTALL_INCLUDEDIR}\")" COMPONENT zubcam)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/ZubInstallHeaders.cmake COMPONENT zubcam)

install(EXPORT zubcamTargets NAMESPACE zubcam:: DESTINATION ${ZUB_INSTALL_CMAKEDIR} COMPONENT zubcam)
install(EXPORT zubcamPlatformStandIn NAMESPACE zubcam:: DESTINATION ${ZUB_INSTALL_CMAKEDIR}
        COMPONENT platform-standin)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zubcamConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zubcamConfig.cmake INSTALL_DESTINATION ${ZUB_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zubcamConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zubcamConfig.cmake ${PROJECT_BINARY_DIR}/zubcamConfigVersion.cmake
        DESTINATION ${ZUB_INSTALL_CMAKEDIR} COMPONENT zubcam)

# pkg-config: the prefix is found from the file's own place, so the prefix may move. The libraries
# the plug-in needs besides the platform library (`pkg-config --static` adds them) are those its
# target links.
file(RELATIVE_PATH ZUB_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZUB_PC_TO_PREFIX "${ZUB_PC_TO_PREFIX}")
get_target_property(ZUB_PLUGIN_FILE zubcam OUTPUT_NAME)
string(APPEND ZUB_PLUGIN_FILE ${CMAKE_SHARED_LIBRARY_SUFFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/zubcam.pc.in ${PROJECT_BINARY_DIR}/zubcam.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zubcam.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT zubcam)
