// A camera component built against an installed zubcam: it reads the EIS record of a tuning file
// through the tuning set manager and plans one still capture with ZeRur.
#include <cstdio>

#include "tuning/generated/eis_1_6_0.h"
#include "tuning/registry/tuningsetmanager.h"
#include "zerur/geometry/zurudistill.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TUNING-FILE\n", argv[0]);
        return 2;
    }
    TuningSetManager manager;
    if (!manager.LoadBinaryParameters(argv[1])) {
        // A file that does not open or fails its CRC check leaves the last error empty: the
        // loader only logs why (the platform stand-in prints its log when VEXO_LOG_STDERR=1).
        const char* reason = manager.GetLastError();
        if (reason[0] == '\0') reason = "the reason is in the log (VEXO_LOG_STDERR=1 prints it)";
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], reason);
        return 1;
    }
    const TuningMode root[] = {{0, 0, 0}};  // the default mode
    eis_1_6_0::veldarium_eis16Type* eis = manager.GetModule_eis16_sw(root, 1, nullptr);
    if (eis == nullptr) return 1;
    std::printf("eis16_sw %d.%d.%d gyro_frequency %u\n", eis->module_version.major_revision,
                eis->module_version.minor_revision, eis->module_version.incr_revision,
                eis->veldarium_eis16_reserve.top.gyro_frequency);
    eis->Release();  // the record goes back to the set manager

    // A snapshot of a 4000 x 3000 sensor at full field of view, without lens-distortion grid.
    const ZeRurImageSize_t sensor = {4000, 3000};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillFrameConfig plan = {};
    const uint32_t status = ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, &sensor, nullptr, nullptr,
                                                 nullptr, &sensor, nullptr, nullptr, &zoom, &plan);
    std::printf("ZurUdiStillCalcFrame status 0x%x, quarter-size output %u x %u\n", status,
                plan.bpsOutSizeDS4.widthPixels, plan.bpsOutSizeDS4.heightLines);
    return status == 0u ? 0 : 1;
}
