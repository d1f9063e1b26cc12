#pragma once
// Records, constants and status codes shared by every ZeRur function and by the components that
// call ZeRur. Records use 4-byte packing: callers elsewhere lay them out byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Status codes
// ---------------------------------------------------------------------------------------------
constexpr uint32_t NC_LIB_SUCCESS = 0u;
// An unsupported case, or a step that failed (a transform not applied, an unsupported grid size).
constexpr uint32_t NC_LIB_GENERAL_ERROR = 0x4000001u;
// A missing pointer, an invalid record or inconsistent settings.
constexpr uint32_t NC_LIB_INVALID_INPUT = 0x4000002u;
// A perspective fit found fewer than five usable point pairs.
constexpr uint32_t NC_LIB_NOT_ENOUGH_POINTS = 0x4000100u;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------
// The virtual coordinate domain: centred, x in -4096..4096, y in -3072..3072.
constexpr uint32_t VIRTUAL_DOMAIN_WIDTH = 8192u;
constexpr uint32_t VIRTUAL_DOMAIN_HEIGHT = 6144u;

// ZeRurWarpMatrices_t::centerType
constexpr uint32_t CENTERED = 0u;
constexpr uint32_t NOT_CENTERED = 1u;

// ZeRurWarp_t::direction
constexpr uint32_t OUT_2_IN = 0u;
constexpr uint32_t IN_2_OUT = 1u;

// ZeRurWarpGrid_t::extrapolateType
constexpr uint32_t EXTRAPOLATION_TYPE_NONE = 0u;
constexpr uint32_t EXTRAPOLATION_TYPE_FOUR_CORNERS = 1u;
constexpr uint32_t EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER = 2u;
constexpr uint32_t EXTRAPOLATION_TYPE_MAX_VAL = 3u;  // exclusive bound

// Capacities of the caller-owned arrays of output records: nine matrices, the 51 x 67 grid,
// four corner points.
constexpr uint32_t ZERUR_MAX_MATRICES = 9u;
constexpr uint32_t ZERUR_MAX_MATRIX_ROWS = 9u;
constexpr uint32_t ZERUR_MAX_MATRIX_COLUMNS = 9u;
constexpr uint32_t ZERUR_MAX_GRID_POINTS = 3417u;
constexpr uint32_t ZERUR_NUM_CORNERS = 4u;

// Supported grid sizes (rows x columns).
constexpr uint32_t ZERUR_GRID_25X33_ROWS = 25u;
constexpr uint32_t ZERUR_GRID_25X33_COLUMNS = 33u;
constexpr uint32_t ZERUR_GRID_27X35_ROWS = 27u;
constexpr uint32_t ZERUR_GRID_27X35_COLUMNS = 35u;
constexpr uint32_t ZERUR_GRID_51X67_ROWS = 51u;
constexpr uint32_t ZERUR_GRID_51X67_COLUMNS = 67u;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 4)

struct ZeRurImageSize_t {
    uint32_t widthPixels;
    uint32_t heightLines;
};
static_assert(sizeof(ZeRurImageSize_t) == 8, "ZeRurImageSize_t layout");

struct ZeRurFloat2_t {
    float x;
    float y;
};
static_assert(sizeof(ZeRurFloat2_t) == 8, "ZeRurFloat2_t layout");

// A region as fractions of a 1 x 1 image.
struct ZeRurRoi1x1 {
    ZeRurFloat2_t offset;
    ZeRurFloat2_t size;
};
static_assert(sizeof(ZeRurRoi1x1) == 16, "ZeRurRoi1x1 layout");

// A region in pixels together with the image it lives in.
struct ZeRurROI_t {
    ZeRurImageSize_t imageSize;
    ZeRurFloat2_t offset;
    ZeRurFloat2_t size;
};
static_assert(sizeof(ZeRurROI_t) == 24, "ZeRurROI_t layout");

// An integer window inside a full frame.
struct ZeRurWindowRegion_t {
    uint32_t fullWidth;
    uint32_t fullHeight;
    int32_t windowLeft;
    int32_t windowTop;
    uint32_t windowWidth;
    uint32_t windowHeight;
};
static_assert(sizeof(ZeRurWindowRegion_t) == 24, "ZeRurWindowRegion_t layout");

struct ZeRurWarpGridCoord_t {
    float x;
    float y;
};
static_assert(sizeof(ZeRurWarpGridCoord_t) == 8, "ZeRurWarpGridCoord_t layout");

// One 3 x 3 perspective matrix, row-major.
struct ZeRurPerspTransformSingle_t {
    float T[9];
};
static_assert(sizeof(ZeRurPerspTransformSingle_t) == 36, "ZeRurPerspTransformSingle_t layout");

// The perspective part of a warp: numRows x numColumns matrices, each governing one region.
struct ZeRurWarpMatrices_t {
    bool enable;
    ZeRurImageSize_t transformDefinedOn;
    uint32_t centerType;  // CENTERED or NOT_CENTERED; above 1 invalid
    uint32_t confidence;  // 0 to 256
    uint32_t numRows;     // 1 to 9
    uint32_t numColumns;  // 1 to 9, numRows x numColumns at most 9
    ZeRurPerspTransformSingle_t* perspMatrices;
};
static_assert(sizeof(ZeRurWarpMatrices_t) == 36, "ZeRurWarpMatrices_t layout");
static_assert(offsetof(ZeRurWarpMatrices_t, transformDefinedOn) == 4, "ZeRurWarpMatrices_t layout");
static_assert(offsetof(ZeRurWarpMatrices_t, perspMatrices) == 28, "ZeRurWarpMatrices_t layout");

// The grid part of a warp: numRows x numColumns points, row-major.
struct ZeRurWarpGrid_t {
    bool enable;
    ZeRurImageSize_t transformDefinedOn;
    uint32_t numRows;
    uint32_t numColumns;
    ZeRurWarpGridCoord_t* grid;
    uint32_t extrapolateType;                // EXTRAPOLATION_TYPE_*
    ZeRurWarpGridCoord_t* gridExtrapolate;   // four corners TL, TR, BL, BR (type 1)
};
static_assert(sizeof(ZeRurWarpGrid_t) == 40, "ZeRurWarpGrid_t layout");
static_assert(offsetof(ZeRurWarpGrid_t, grid) == 20, "ZeRurWarpGrid_t layout");
static_assert(offsetof(ZeRurWarpGrid_t, extrapolateType) == 28, "ZeRurWarpGrid_t layout");
static_assert(offsetof(ZeRurWarpGrid_t, gridExtrapolate) == 32, "ZeRurWarpGrid_t layout");

struct ZeRurWarp_t {
    ZeRurWarpMatrices_t matrices;
    ZeRurWarpGrid_t grid;
    uint32_t direction;  // OUT_2_IN or IN_2_OUT
};
static_assert(sizeof(ZeRurWarp_t) == 80, "ZeRurWarp_t layout");
static_assert(offsetof(ZeRurWarp_t, grid) == 36, "ZeRurWarp_t layout");
static_assert(offsetof(ZeRurWarp_t, direction) == 76, "ZeRurWarp_t layout");

// Point layout of the ICA hardware grid.
enum ZeRurIcaGridGeometry_t : uint32_t {
    ZERUR_ICA_GRID_GEOMETRY_25X33 = 0,  // 825 points
    ZERUR_ICA_GRID_GEOMETRY_27X35 = 1,  // 945 points
    ZERUR_ICA_GRID_GEOMETRY_51X67 = 2,  // 3417 points
};
static_assert(sizeof(ZeRurIcaGridGeometry_t) == 4, "ZeRurIcaGridGeometry_t layout");

// The ICA warp block's grid record (the framework's ICA grid transform record).
struct ZeRurIcaGrid_t {
    uint32_t enable;
    uint32_t reuse;
    ZeRurWarpGridCoord_t grid[ZERUR_MAX_GRID_POINTS];
    uint32_t extrapolatedCorners;
    ZeRurWarpGridCoord_t corners[ZERUR_NUM_CORNERS];
    uint32_t transformDefinedOnWidth;
    uint32_t transformDefinedOnHeight;
    ZeRurIcaGridGeometry_t geometry;
};
static_assert(sizeof(ZeRurIcaGrid_t) == 27392, "ZeRurIcaGrid_t layout");
static_assert(offsetof(ZeRurIcaGrid_t, grid) == 8, "ZeRurIcaGrid_t layout");
static_assert(offsetof(ZeRurIcaGrid_t, extrapolatedCorners) == 27344, "ZeRurIcaGrid_t layout");
static_assert(offsetof(ZeRurIcaGrid_t, corners) == 27348, "ZeRurIcaGrid_t layout");
static_assert(offsetof(ZeRurIcaGrid_t, transformDefinedOnWidth) == 27380, "ZeRurIcaGrid_t layout");
static_assert(offsetof(ZeRurIcaGrid_t, transformDefinedOnHeight) == 27384, "ZeRurIcaGrid_t layout");
static_assert(offsetof(ZeRurIcaGrid_t, geometry) == 27388, "ZeRurIcaGrid_t layout");

// The ICA warp block's perspective record (the framework's ICA perspective transform record).
struct ZeRurIcaMatrices_t {
    uint32_t perspectiveTransformEnable;
    uint32_t ReusePerspectiveTransform;
    uint32_t perspetiveGeometryNumColumns;
    uint8_t perspectiveGeometryNumRows;
    float perspectiveTransformArray[81];
    uint32_t perspectiveConfidence;
    bool byPassAlignmentMatrixAdjustement;
    uint32_t transformDefinedOnWidth;
    uint32_t transformDefinedOnHeight;
    uint8_t reserved[4];  // completes the framework record; not read or written by ZeRur
};
static_assert(sizeof(ZeRurIcaMatrices_t) == 360, "ZeRurIcaMatrices_t layout");
static_assert(offsetof(ZeRurIcaMatrices_t, perspectiveGeometryNumRows) == 12, "ZeRurIcaMatrices_t layout");
static_assert(offsetof(ZeRurIcaMatrices_t, perspectiveTransformArray) == 16, "ZeRurIcaMatrices_t layout");
static_assert(offsetof(ZeRurIcaMatrices_t, perspectiveConfidence) == 340, "ZeRurIcaMatrices_t layout");
static_assert(offsetof(ZeRurIcaMatrices_t, byPassAlignmentMatrixAdjustement) == 344, "ZeRurIcaMatrices_t layout");
static_assert(offsetof(ZeRurIcaMatrices_t, transformDefinedOnWidth) == 348, "ZeRurIcaMatrices_t layout");
static_assert(offsetof(ZeRurIcaMatrices_t, transformDefinedOnHeight) == 352, "ZeRurIcaMatrices_t layout");

#pragma pack(pop)

// Bit 0 of a one-byte record flag. Records come from other components that may store any byte
// in a bool member, so the byte is read as a number, never as a bool.
inline bool ZeRurFlagSet(const bool& flag) {
    uint8_t byte;
    std::memcpy(&byte, &flag, 1);
    return (byte & 1u) != 0u;
}

// ---------------------------------------------------------------------------------------------
// Chip information: the hardware generation ZeRur serves and the features it has.
// ---------------------------------------------------------------------------------------------
// The capability word as bit fields (bit 0 first).
struct ZeRurCapabilities {
    uint32_t IcaMajorVersion : 3;
    uint32_t IcaMinorVersion : 2;
    uint32_t IcaGridExtrapolationCorners : 1;
    uint32_t IcaHighResGrid : 1;
    uint32_t AiCamera : 1;
    uint32_t DsxStripingStage : 1;
    uint32_t TfAlgmSupported : 1;
    uint32_t VideoHdr : 1;
    uint32_t ApplicationStream : 1;
    uint32_t Reserved : 20;  // set by the capability table, read by nothing in ZeRur
};
static_assert(sizeof(ZeRurCapabilities) == 4, "ZeRurCapabilities layout");

class ZeRurChipInfo {
public:
    ZeRurChipInfo() = delete;

    // Hardware version 0xMMmmss (0x60800 is 6.8.0); 0 until Set is called.
    static uint32_t s_zorvaVersion;
    // Capability word derived from s_zorvaVersion; 0 until Set is called.
    static uint32_t s_capabilities;

    // Stores the version and its capability word (0 for a version not in the table).
    // The second argument is accepted and ignored.
    static void Set(uint32_t zorvaVersion, uint32_t reserved);
    static ZeRurCapabilities GetCapabilities();
    // Writes "ZeRur_5.9.5" (bounded by size) when buffer is set and size is at most 256.
    static void GetZeRurVersion(char* buffer, uint32_t size);
};

// Prints "ZeRur version: 5.9.5" to standard output, without a line end.
void PrintZeRurVersion();

extern "C" {
// ICA block version 10 x major + minor (10, 20, 30, 40, 41, 43); logs "majorVer" when unset.
uint32_t ZeRurGetIpeIcaVersion();

// Bit 0 set: every ZeRur error line is mirrored to standard output. 0 at load.
extern uint8_t glo_ZeRurLogToStdout;
}
