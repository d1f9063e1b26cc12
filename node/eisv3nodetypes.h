#pragma once
// Records of the EIS v3 node: override settings, per-camera data, request timing, the published
// transforms record, port and exposure numbering, and the indexes of the resolved vendor tags.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "node/eisalgointerface.h"
#include "node/eisv3bytes.h"
#include "node/eisv3zerur.h"
#include "platform/zubnodeinterface.h"

// The 25 override settings (100 bytes), in row order.
struct EISV3OverrideSettings {
    float widthMargin;                   // 1
    float heightMargin;                  // 2
    uint32_t frameDelay;                 // 3
    uint32_t operationMode;              // 4
    uint32_t ldcGridEnabled;             // 5
    uint32_t defaultGridTransformEnabled;  // 6
    uint32_t gyroDumpToFile;             // 7
    uint32_t outputDumpToFile;           // 8
    uint32_t gyroDumpToLog;              // 9
    uint32_t outputDumpToLog;            // 10
    uint32_t outputDumpForceFlush;       // 11
    uint32_t oisModeOverride;            // 12
    uint32_t disDisabled;                // 13
    uint32_t mofAlignmentDisabled;       // 14
    uint32_t oisDisabled;                // 15
    uint32_t magDisabled;                // 16
    uint32_t accelDisabled;              // 17
    uint32_t gravityDisabled;            // 18
    uint32_t legacyStopRecording;        // 19
    uint32_t iFOVCEnabled;               // 20
    uint32_t fdInEISEnabled;             // 21
    uint32_t gyroConfiguration;          // 22
    uint32_t distortionCorrOptimization; // 23
    uint32_t horizonLevelEnabled;        // 24
    float horizonMaxDegree;              // 25
};
static_assert(sizeof(EISV3OverrideSettings) == 100, "override settings are 100 bytes");

// The record EISV3NodeCreate starts from.
constexpr EISV3OverrideSettings kEISV3DefaultOverrideSettings = {
    -1.0f, -1.0f, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0.0f};

enum EISV3NodeType : uint32_t { kEISV3NodeTypeNoSensorStep = 0, kEISV3NodeTypeSensorStep = 1 };

constexpr uint32_t kEISV3MaxLinkedCameras = 4;
constexpr uint32_t kEISV3MaxExposures = 3;
constexpr uint32_t kEISV3GridPoints = 3417;         // 51 x 67
constexpr uint32_t kEISV3GridCorners = 4;
constexpr uint32_t kEISV3MaxMatrices = 9;
constexpr uint32_t kEISV3DefaultFrameDelay = 15;
constexpr uint32_t kEISV3DefaultFps = 30;
// The framework's request queue must be deeper than the frame delay + 8 (post-pipeline-create).
constexpr uint32_t kEISV3QueueDepthMargin = 8;
// The deepest request queue the node takes from the framework (its request ring and the turns of
// its algorithm steps hold one entry per request in flight).
constexpr uint32_t kEISV3MaxRequestQueueDepth = 1024;

// The configuration entry of one camera in the "PhysicalCameraConfigs" tag (1032 bytes), and the
// fields the node takes from it (the sensor-mode information is the copy at byte 272).
constexpr size_t kCameraConfigEntrySize = 1032;
constexpr size_t kCameraConfigCountOffset = 0;
constexpr size_t kCameraConfigEntriesOffset = 8;
constexpr size_t kCameraConfigPrimaryIdOffset = 8264;
constexpr size_t kCameraConfigTagSize = 8268;
constexpr size_t kIFECropInfoSize = 128;  // the IFE crop record: eight rectangles
constexpr size_t kSensorModeInfoOffset = 272;
constexpr size_t kSensorModeInfoSize = 744;

// The deployment type (from use-case mode 7) in which the algorithm upscales the output itself.
constexpr uint32_t kEISV3DeploymentVirtualUpscale = 11;
// The use-case mode of that deployment.
constexpr uint32_t kEISV3UsecaseVirtualUpscale = 7;
// HDR feature modes: staggered exposures in one frame time, or several exposure frames per request.
constexpr uint32_t kEISV3HDRFeatureModeStaggered = 1;
constexpr uint32_t kEISV3HDRFeatureModeMultiFrame = 2;
// The current camera's index before any request named one.
constexpr uint32_t kEISV3CameraIndexUnset = 255;
// The face contour version when the session gives none (contours are then not read).
constexpr uint32_t kEISV3NoFaceContourVersion = 0xFFFFFFFF;
// Video widths from which the stream is 4K and 8K.
constexpr uint32_t kEISV3Width4K = 3840;
constexpr uint32_t kEISV3Width8K = 7680;

// The head of a camera's configuration entry, as far as the node reads it (byte layout).
#pragma pack(push, 1)
struct EISV3CameraConfigHead {
    uint32_t cameraId;          // 0
    uint8_t reserved4[20];
    uint32_t orientation;       // 24
    uint32_t position;          // 28
    uint8_t reserved32[4];
    uint32_t activeArray[4];    // 36: left, top, width, height
    uint8_t reserved52[36];
    uint32_t fullArray[4];      // 88: left, top, width, height
};
#pragma pack(pop)
static_assert(offsetof(EISV3CameraConfigHead, orientation) == 24, "camera config layout");
static_assert(offsetof(EISV3CameraConfigHead, position) == 28, "camera config layout");
static_assert(offsetof(EISV3CameraConfigHead, activeArray) == 36, "camera config layout");
static_assert(offsetof(EISV3CameraConfigHead, fullArray) == 88, "camera config layout");
static_assert(sizeof(EISV3CameraConfigHead) == 104, "camera config head is 104 bytes");

// The head of the framework's "sensorCaps" vendor tag, as far as the node reads it (byte layout).
#pragma pack(push, 1)
struct EISV3SensorCaps {
    uint8_t reserved0[8];
    uint32_t orientation;       // 8
    uint32_t position;          // 12
    uint8_t reserved16[12];
    uint32_t activeArraySize[2];  // 28: width, height
    uint8_t reserved36[44];
    uint32_t fullArraySize[2];  // 80: width, height
    uint32_t crop[4];           // 88: crop from the full sensor size
};
#pragma pack(pop)
static_assert(offsetof(EISV3SensorCaps, orientation) == 8, "sensor caps layout");
static_assert(offsetof(EISV3SensorCaps, position) == 12, "sensor caps layout");
static_assert(offsetof(EISV3SensorCaps, activeArraySize) == 28, "sensor caps layout");
static_assert(offsetof(EISV3SensorCaps, fullArraySize) == 80, "sensor caps layout");
static_assert(offsetof(EISV3SensorCaps, crop) == 88, "sensor caps layout");
static_assert(sizeof(EISV3SensorCaps) == 104, "sensor caps head is 104 bytes");

struct ZubEISSensorData {
    uint8_t config[kCameraConfigEntrySize];  // the camera's configuration entry
    void* pTuningSetManager;
    const void* pEISVeldarium;
    const void* pICAVeldarium;
    const void* pLDCVeldarium;
    uint32_t mountAngle;
    uint32_t orientation;
    uint32_t position;
    uint32_t fps;
    ZubBufferSize activeArraySize;
    ZubBufferSize fullArraySize;
    ZubBufferSize sensorDimension;
    ZubBufferSize inputSize;    // IS input size (the node's input buffer)
    ZubBufferSize outputSize;   // stabilised output
    float focalLength;
    uint32_t reserved;

    uint32_t U32(size_t offset) const { return EisBytes::U32At(config, offset); }
    int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
    float F32(size_t offset) const { return EisBytes::F32At(config, offset); }
    uint32_t CameraId() const { return U32(0); }
    void SetCameraId(uint32_t id) { std::memcpy(config, &id, sizeof id); }
    uint32_t SensorMode() const { return U32(276); }
    uint32_t SensorWidth() const { return U32(292); }
    uint32_t SensorHeight() const { return U32(296); }
    uint32_t BinningH() const { return U32(352); }
    uint32_t BinningV() const { return U32(356); }
    float FocalLengthConfig() const { return F32(260); }
    // Sensor-mode crop (left, top, width, height) inside the full-size array.
    int32_t SensorModeCrop(uint32_t i) const { return I32(904 + 4 * i); }
    int32_t ActiveArrayCrop(uint32_t i) const { return I32(876 + 4 * i); }
    int32_t ActiveArray(uint32_t i) const { return I32(offsetof(EISV3CameraConfigHead, activeArray) + 4 * i); }
    int32_t SensorFullArray(uint32_t i) const { return I32(offsetof(EISV3CameraConfigHead, fullArray) + 4 * i); }
    EISV3CameraConfigHead Head() const { return EisBytes::ValueAt<EISV3CameraConfigHead>(config); }
};

// The sequence id of the end-of-stream step, and its entry in a request's timing record.
constexpr int kEISV3SequenceEndOfStream = -1;
constexpr uint32_t kEISV3StepEndOfStream = 4;

// Per-request timing record kept in a ring (536 bytes).
struct EISV3StepEntry {
    int32_t sequenceId;
    uint32_t reserved;
    ZUBDateTime startTime;
    ZUBDateTime endTime;
};
struct EISV3RequestState {
    uint64_t requestId;
    EISV3StepEntry steps[5];  // sequences 0, 1, 2, 3 and the end-of-stream step
    int32_t currentDisabled;
    int32_t dependentDisabled;
};
static_assert(sizeof(ZUBDateTime) == 48, "date-time record is 48 bytes");
static_assert(sizeof(EISV3RequestState) == 536, "request state is 536 bytes");

// The framework's ICA records as the node publishes them: ZeRur's ICA matrix and grid records.
using IPEICAPerspectiveTransform = ZeRurIcaMatrices_t;
using IPEICAGridTransform = ZeRurIcaGrid_t;

struct EISV3PerspectiveGridTransforms {
    IPEICAPerspectiveTransform stabilizationPerspective;  // 0
    IPEICAGridTransform distortionGrid;                   // 360
    IPEICAPerspectiveTransform alignmentPerspective;      // 27752
    IPEICAGridTransform stabilizationGrid;                // 28112
};
static_assert(offsetof(EISV3PerspectiveGridTransforms, alignmentPerspective) == 27752, "transforms layout");
static_assert(offsetof(EISV3PerspectiveGridTransforms, stabilizationGrid) == 28112, "transforms layout");
static_assert(sizeof(EISV3PerspectiveGridTransforms) == 55504, "transforms record is 55504 bytes");

// How many leading points of each grid of a record a fill wrote (or may be non-zero).
struct EISV3GridPointsWritten {
    uint32_t distortion;
    uint32_t stabilization;
};

// Buffers of one algorithm run: sample arrays of each source, the face-results copy and the
// storage of the alignment and spatial-alignment warps and of the DIS matrix.
constexpr uint32_t kEISV3FaceResultsSize = 1784;
constexpr uint32_t kEISV3FaceContourSize = 12072;
// Output records (with their arrays) of the algorithm runs of the end-of-stream fill.
struct EISV3EndOfStreamOutputs {
    is_output_distortion_correction_s distortion;
    is_output_stabilize_s stabilize;
    ZeRurWarpGridCoord_t distortionGrid[kEISV3GridPoints];
    ZeRurWarpGridCoord_t distortionCorners[kEISV3GridCorners];
    ZeRurWarpGridCoord_t stabilizationGrid[kEISV3GridPoints];
    ZeRurWarpGridCoord_t stabilizationCorners[kEISV3GridCorners];
    ZeRurPerspTransformSingle_t stabilizationMatrices[kEISV3MaxMatrices];
    ZeRurPerspTransformSingle_t undistortedAlignment;
    ZeRurPerspTransformSingle_t gyroAlignment;

    // Clear both records and attach the arrays (the distortion output shares its grid with the
    // stabilisation output's distortion grid, as the algorithm expects).
    void ResetForRun() {
        std::memset(&distortion, 0, sizeof distortion);
        std::memset(&stabilize, 0, sizeof stabilize);
        stabilize.distortion_grid.grid = distortionGrid;
        stabilize.distortion_grid.gridExtrapolate = distortionCorners;
        stabilize.stabilization_matrix.perspMatrices = stabilizationMatrices;
        stabilize.stabilization_grid.grid = stabilizationGrid;
        stabilize.stabilization_grid.gridExtrapolate = stabilizationCorners;
        stabilize.gyro_alignment_matrix.perspMatrices = &gyroAlignment;
        distortion.distortion_correction_grid.grid = distortionGrid;
        distortion.distortion_correction_grid.gridExtrapolate = distortionCorners;
        distortion.alignment_matrix_domain_undistorted.perspMatrices = &undistortedAlignment;
    }
};

struct EISV3RunBuffers {
    sample_data_s gyro[kEisMaxSamples];
    sample_data_s ois[kEisMaxSamples];
    sample_data_s mag[kEisMaxSamples];
    sample_data_s accel[kEisMaxSamples];
    sample_data_s gravity[kEisMaxSamples];
    sample_data_s fovc[kEisMaxSamples];
    uint8_t faceResults[kEISV3FaceResultsSize];
    ZeRurPerspTransformSingle_t alignmentMatrices[kEISV3MaxMatrices];
    ZeRurWarpGridCoord_t alignmentGrid[kEISV3GridPoints];
    ZeRurWarpGridCoord_t alignmentCorners[kEISV3GridCorners];
    ZeRurPerspTransformSingle_t spatialMatrices[kEISV3MaxMatrices];
    ZeRurPerspTransformSingle_t disMatrix;
    ZeRurWarp_t alignmentWarp;
    ZeRurWarp_t spatialWarp;
    dis_motion_vectors_s disMotionVectors;
    is_input_distortion_correction_s distortionInput;
    is_input_stabilize_s stabilizeInput;
    is_time_intervals_s intervals;
    // The ready-made distortion grid handed to the algorithm: grid pointer and meta block.
    const void* distortionGridPair[2];
    EISV3EndOfStreamOutputs endOfStream;
    // The transforms record published per request, kept from one request to the next with the
    // number of leading points of each grid that may be non-zero (all further ones are zero).
    EISV3PerspectiveGridTransforms transforms;
    EISV3GridPointsWritten transformsPoints;
};

// The pair of algorithm outputs of one exposure that a run fills and the publication reads.
struct EISV3AlgoOutputs {
    is_output_distortion_correction_s* distortion;
    is_output_stabilize_s* stabilize;
};

// The node's port numbering.
enum EISV3PathType : uint32_t {
    FullPath = 0,
    DS4Path = 1,
    DS16Path = 2,
    FDPath = 3,
    DisplayFullPath = 4,
    DisplayDS4Path = 5,
    DisplayDS16Path = 6,
    FullPathShort = 7,
    FullPathLong = 8,
    DS4PathShort = 9,
    DS4PathLong = 10,
    MaxEISV3PathType = 11,
};

enum MFHDRExposureType : uint32_t { ExposureNormal = 0, ExposureLong = 1, ExposureShort = 2 };

// Port list kept by the node (392 bytes).
struct ZubNodePortInfo {
    uint32_t numInputPorts;
    uint32_t inputPortIds[32];
    uint32_t numOutputPorts;
    uint32_t outputPortIds[64];
};
static_assert(sizeof(ZubNodePortInfo) == 392, "port info is 392 bytes");

// Indexes of g_vendorTagId.
enum EISV3VendorTagIndex : uint32_t {
    ICAInPerspectiveTransformTagIndex = 0,
    IFEResidualCropTagIndex = 1,
    IFEAppliedCropTagIndex = 2,
    SensorMountAngleTagIndex = 3,
    SensorCapsTagIndex = 4,
    VtempoTimestampTagIndex = 5,
    SensorModeInfoTagIndex = 6,
    PreviewStreamDimensionsTagIndex = 7,
    VideoStreamDimensionsTagIndex = 8,
    EISLookaheadEnabledTagIndex = 9,
    EISLookaheadFrameDelayTagIndex = 10,
    EISRequestedMarginTagIndex = 11,
    EISStabilizationMarginsTagIndex = 12,
    EISAdditionalCropOffsetTagIndex = 13,
    EISV3PerspectiveGridTransformTagIndex = 14,
    CurrentSensorModeTagIndex = 15,
    TargetFPSTagIndex = 16,
    EndOfStreamRequestTagIndex = 17,
    RecordingHasVideoBufferTagIndex = 18,
    LookaheadStabilizedOutputDimsTagIndex = 19,
    RealtimeStabilizedOutputDimsTagIndex = 20,
    ICAInGridOut2InTransformTagIndex = 21,
    ICAInGridIn2OutTransformTagIndex = 22,
    ICAInGridTransformLookaheadTagIndex = 23,
    PhysicalCameraConfigsTagIndex = 24,
    MultiCameraIdTagIndex = 25,
    BokehOutputTagIndex = 26,
    ZubNodeResidualCropTagIndex = 27,
    ICAInPerspectiveTransformInputTagIndex = 28,
    ICAReferenceParamsTagIndex = 29,
    FOVCFrameControlTagIndex = 30,
    EISMinimalTotalMarginsTagIndex = 31,
    EISV3AlgoHandleTagIndex = 32,
    StreamCropInfoTagIndex = 33,
    EnableStreamCropTagIndex = 34,
    EISV3TimeIntervalSyncTagIndex = 35,
    DISMVStatsTagIndex = 36,
    ExtraHALBuffersTagIndex = 37,
    HDRFeatureModeTagIndex = 38,
    NumberOfExpFramesTagIndex = 39,
    MOFAlignmentEnableTagIndex = 40,
    IFOVCFrameControlTagIndex = 41,
    CVPAlignmentModeTagIndex = 42,
    FOVCMarginTagIndex = 43,
    OEMFDResultsTagIndex = 44,
    OEMFDContourResultsTagIndex = 45,
    ContourVersionTagIndex = 46,
    EISv3OutputCropFOVTagIndex = 47,
    EnableInsensorZoomTagIndex = 48,
    InSensorZoomStateTagIndex = 49,
    SensorSwitchedTagIndex = 50,
    DistortionCorrectionGridMetaTagIndex = 51,
    HorizonLevelControlTagIndex = 52,
    CVPDISMVDomainTagIndex = 53,
    AltExpToAnchorExpAlignmentTagIndex = 54,
    MOFAlignmentTagIndex = 55,
    StabilizationInputDimsTagIndex = 56,
    NumEISV3VendorTags = 57,
};

// Standard camera tags the node reads.
constexpr uint32_t kSensorOrientationTag = 0x000E000E;
constexpr uint32_t kSensorExposureTimeTag = 0x000E0000;
constexpr uint32_t kSensorFrameDurationTag = 0x000E0001;
constexpr uint32_t kSensorRollingShutterSkewTag = 0x000E001A;
constexpr uint32_t kControlVideoStabilizationModeTag = 0x00010011;
