#pragma once
// Small, stateless helpers of the EIS node: zoom-window checks, ICA grid conversions and
// geometry names, horizon-levelling control, sensor-mode refresh and HDR exposure counts.
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "platform/zubnodeinterface.h"

class EisShortValueLog;

// Horizon-levelling override exchanged with the node's tuning step.
struct EISHorizonLevelControl {
    uint32_t enabled;
    float maxDegree;
};

// A framework rectangle (left, top, width, height).
struct ZUBRectangle {
    uint32_t left;
    uint32_t top;
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(ZUBRectangle) == 16, "rectangle is 16 bytes");

enum ICAGridGeometry : uint32_t { ICAGeometry25x33 = 0, ICAGeometry27x35 = 1, ICAGeometry51x67 = 2 };

class ZubEISUtils {
public:
    // Logs a crop that lost its centring and clips the adjusted crop to the adjusted input.
    static void ValidateZoomWindow(ZUBRectangle* unadjustedCrop, ZUBRectangle* adjustedCrop, uint32_t fullInputWidth,
                                   uint32_t fullInputHeight, uint32_t adjustedInputWidth,
                                   uint32_t adjustedInputHeight);
    // Cuts an enabled 27 x 35 ICA 2.0 grid to the 25 x 33 ICA 1.0 grid. 0, 4 (invalid input) or
    // 5 (missing record); on failure the output is disabled.
    static uint32_t ConvertICA20GridToICA10Grid(const ZeRurWarpGrid_t* in, ZeRurWarpGrid_t* out);
    // Geometry of a rows x columns grid; other sizes leave `out` unchanged.
    static void GetICAGridGeometryVersion(uint32_t rows, uint32_t columns, ICAGridGeometry* out);
    // The helpers below read framework values by a fixed size: a value the framework reports
    // shorter is taken as absent, and logged (once per tag when the node hands its `shortValues`
    // log, every time without).
    //
    // Decide the horizon-levelling control: the session tag when present, else the setting
    // (-1 = leave it to tuning). The maximum degree is limited to 70. Returns 1.
    static int GetHorizonLevelingOverride(ZubHandle session, uint32_t tagId, const ZubNodeInterface* iface,
                                          EISHorizonLevelControl* control, int settingEnabled, float settingMaxDegree,
                                          EisShortValueLog* shortValues = nullptr);
    // Reload a camera's sensor-mode information from the request's metadata. 0 or 1 (absent).
    static int UpdateSensorModeData(ZubHandle session, const ZubNodeInterface* iface, uint64_t requestId,
                                    uint32_t tagId, uint32_t cameraIndex, ZubEISSensorData* records,
                                    int sameRequestPool, EisShortValueLog* shortValues = nullptr);
    static uint32_t GetHDRFeatureMode(ZubHandle session, const ZubNodeInterface* iface, uint64_t requestId,
                                      uint32_t tagId, EisShortValueLog* shortValues = nullptr);
    static uint32_t GetHDRFeatureNumberOfExpFrames(ZubHandle session, const ZubNodeInterface* iface, uint64_t requestId,
                                                   uint32_t tagId, EisShortValueLog* shortValues = nullptr);
    // How many exposures the request processes; returns the dynamic HDR mode.
    static uint32_t SetNumberOfExpToProcess(ZubHandle session, const ZubNodeInterface* iface, uint64_t requestId,
                                            uint32_t modeTagId, uint32_t framesTagId, uint32_t zorvaVersion,
                                            uint32_t staticMode, uint32_t* outMode, uint32_t* outCount,
                                            EisShortValueLog* shortValues = nullptr);

    // Conversions between the framework's ICA records and ZeRur's warp records (exported for
    // other components; arrays belong to the caller and are sized for the largest result).
    static void ConvertICAGridToZerur(const IPEICAGridTransform* in, ZeRurWarpGrid_t* out);
    static void ConvertICAMatrixToZerur(const IPEICAPerspectiveTransform* in, ZeRurWarpMatrices_t* out);
    static void ConvertZerurMatrixToICA(const ZeRurWarpMatrices_t* in, IPEICAPerspectiveTransform* out);
    static void CopyZerurGrid(const ZeRurWarpGrid_t* source, ZeRurWarpGrid_t* destination);
};
