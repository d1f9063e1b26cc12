// Conversion between ICA grid and matrix records and warp records, and the resampling of ICA
// grids for a zoom window or from a dense distortion map.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerursampling.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/warp/zerurwarp.h"

// Converts ICA grid and matrix records to and from warp records, and resamples ICA grids.
// ZeRurResampleGrid turns its pixel regions into unit windows and hands over to
// ZeRurResampleGridFloat, which lays a lattice over the undistorted zoom window, maps it through
// the input grid and rescales the result to the zoom window. That path keeps its points in
// out->grid from start to end and writes the record's header last. ZeRurResampleGridForIca is a
// separate path: it samples a dense map at the grid nodes the map covers, extends that block
// linearly to the other nodes and then scales everything to virtual units.
ZERUR_LOG_UNIT("zerur/warp/warp_resample.cpp");

namespace {

// The lines the resampling messages carry.
constexpr struct {
    int extrapolation = 41;
    int icaGeometry = 83;
    int icaCorners = 94;
    int warpGeometry = 112;
    int resampleNullIn = 154;
    int resampleNullOut = 158;
    int resampleNullZoom = 162;
    int resampleNullUndistortedZoom = 166;
    int undistortedZoomInvalid = 172;
    int undistortedZoomExceeds = 176;
    int zoomInvalid = 180;
    int zoomExceeds = 184;
    int notVirtual = 188;
    int inPlace = 192;
    int inView = 197;
    int resampleMapping = 234;
    int outputGrid = 245;
    int regionNullZoom = 254;
    int regionNullUndistortedZoom = 258;
    int nullRawX = 270;
    int nullRawY = 274;
    int nullIcaGrid = 278;
    int gridSize = 284;
    int gridArea = 290;
    int icaGridGeometry = 297;
    int icaExtrapolation = 334;
} kLines;

// The literals -4096 and -3072 used below are minus half of these sizes and put the origin at the
// centre, so they must change together with them.
constexpr float kVirtualW = static_cast<float>(VIRTUAL_DOMAIN_WIDTH);
constexpr float kVirtualH = static_cast<float>(VIRTUAL_DOMAIN_HEIGHT);

// Float to int for node indices: NaN becomes 0 and the range is clamped, so the conversion is
// always defined; the callers bound the result by the grid anyway.
int32_t ToIndex(float v) {
    // NaN is the one value unequal to itself. Without this exit it would fail both range tests and
    // reach the cast, which is undefined for it.
    if (!(v == v)) return 0;
    // The limit lies well inside the int32_t range, so the small offsets of 1 and 3 that callers
    // add afterwards cannot overflow.
    if (v > 1.0e9f) return 1000000000;
    if (v < -1.0e9f) return -1000000000;
    return static_cast<int32_t>(v);
}

bool RoiIsNegative(const ZeRurRoi1x1& w) {
    return w.offset.x < 0.0f || w.offset.y < 0.0f || w.size.x < 0.0f || w.size.y < 0.0f;
}

// Looks at the right and bottom edges only; RoiIsNegative covers the other two. A window ending
// exactly at 1 passes, such as offset 0.25 with size 0.75.
bool RoiExceedsUnit(const ZeRurRoi1x1& w) {
    return w.offset.x + w.size.x > 1.0f || w.offset.y + w.size.y > 1.0f;
}

// Continues the sampled block [colStart, colEnd) x [rowStart, rowEnd) linearly to the whole grid.
uint32_t extrapolateGrid(ZeRurWarpGridCoord_t* p, int32_t C, int32_t R, int32_t colStart, int32_t colEnd,
                         int32_t rowStart, int32_t rowEnd) {
    // The sampled block must be at least four nodes wide and high: colStart 1 with colEnd 5
    // passes, colEnd 4 fails. This also keeps the k + 2 and r + 2 reads below inside sampled data.
    if (!(colStart + 3 < C && rowStart + 3 < R && colStart + 3 < colEnd && rowStart + 3 < rowEnd)) {
        ZERUR_LOG_ERROR_AT(kLines.extrapolation, "too much extrapolation required: start %u, %u, end %u, %u",
                           static_cast<uint32_t>(colStart), static_cast<uint32_t>(rowStart),
                           static_cast<uint32_t>(colEnd), static_cast<uint32_t>(rowEnd));
        return NC_LIB_GENERAL_ERROR;
    }
    // Columns are filled first, and only in sampled rows. The row passes afterwards run over the
    // full width and read these filled columns, which is how the corner areas get their values.
    for (int32_t r = rowStart; r < rowEnd; ++r) {
        ZeRurWarpGridCoord_t* row = p + static_cast<size_t>(r) * C;
        // Runs outward from the block, so both neighbours it reads are already set. Neighbours at
        // 10 and 14 give 2 * 10 - 14 = 6, which keeps the step of 4.
        for (int32_t k = colStart - 1; k >= 0; --k) {
            row[k].x = 2.0f * row[k + 1].x - row[k + 2].x;
            row[k].y = 2.0f * row[k + 1].y - row[k + 2].y;
        }
        for (int32_t k = colEnd; k < C; ++k) {
            row[k].x = 2.0f * row[k - 1].x - row[k - 2].x;
            row[k].y = 2.0f * row[k - 1].y - row[k - 2].y;
        }
    }
    // Goes upwards for the same reason: row r needs rows r + 1 and r + 2 complete across all
    // columns.
    for (int32_t r = rowStart - 1; r >= 0; --r) {
        for (int32_t c = 0; c < C; ++c) {
            const ZeRurWarpGridCoord_t& b1 = p[static_cast<size_t>(r + 1) * C + c];
            const ZeRurWarpGridCoord_t& b2 = p[static_cast<size_t>(r + 2) * C + c];
            p[static_cast<size_t>(r) * C + c] = {2.0f * b1.x - b2.x, 2.0f * b1.y - b2.y};
        }
    }
    for (int32_t r = rowEnd; r < R; ++r) {
        for (int32_t c = 0; c < C; ++c) {
            const ZeRurWarpGridCoord_t& a1 = p[static_cast<size_t>(r - 1) * C + c];
            const ZeRurWarpGridCoord_t& a2 = p[static_cast<size_t>(r - 2) * C + c];
            p[static_cast<size_t>(r) * C + c] = {2.0f * a1.x - a2.x, 2.0f * a1.y - a2.y};
        }
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

// Makes a view, not a copy, so warpGrid must not outlive icaGrid. With ignoreErrors an unknown
// geometry leaves the shape and extrapolation type of warpGrid as they were, but the arrays are
// still attached and the result is true. On a false result the enable flag and size have already
// been overwritten.
bool ZeRurIcaGridToWarpGridRef(const ZeRurIcaGrid_t& icaGrid, ZeRurWarpGrid_t& warpGrid, bool ignoreErrors) {
    warpGrid.enable = icaGrid.enable != 0u;
    warpGrid.transformDefinedOn.widthPixels = icaGrid.transformDefinedOnWidth;
    warpGrid.transformDefinedOn.heightLines = icaGrid.transformDefinedOnHeight;
    uint32_t rows;
    uint32_t columns;
    if (!WarpCommon::IcaGeometryShape(icaGrid.geometry, &rows, &columns)) {
        if (!ignoreErrors) {
            ZERUR_LOG_ERROR_AT(kLines.icaGeometry, "Unsupported grid geometry, grid geometry = %d",
                               static_cast<int>(icaGrid.geometry));
            return false;
        }
    } else {
        warpGrid.numRows = rows;
        warpGrid.numColumns = columns;
        // The 25x33 geometry is the one that may carry four separate corner points. Each other
        // supported geometry keeps its extra points inside the grid, as a ring around the
        // perimeter.
        if (icaGrid.geometry == ZERUR_ICA_GRID_GEOMETRY_25X33) {
            warpGrid.extrapolateType =
                icaGrid.extrapolatedCorners != 0u ? EXTRAPOLATION_TYPE_FOUR_CORNERS : EXTRAPOLATION_TYPE_NONE;
        } else {
            // Since extrapolateType holds a single value, a ring geometry that also claims corners
            // has no matching warp grid and is refused in strict mode.
            if (icaGrid.extrapolatedCorners != 0u && !ignoreErrors) {
                ZERUR_LOG_ASSERTION_AT(kLines.icaCorners, "ignoreErrors || !icaGrid.extrapolatedCorners");
                return false;
            }
            warpGrid.extrapolateType = EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
        }
    }
    // The view shares the record's arrays; writers through it hold a non-const record.
    warpGrid.grid = const_cast<ZeRurWarpGridCoord_t*>(icaGrid.grid);
    warpGrid.gridExtrapolate = const_cast<ZeRurWarpGridCoord_t*>(icaGrid.corners);
    return true;
}

// Writes the header fields and no points; reuse is left alone. The enable flag and size are stored
// before the shape is checked, so a false result leaves icaGrid partly updated.
bool ZeRurWarpGridToIcaGridMeta(const ZeRurWarpGrid_t& warpGrid, ZeRurIcaGrid_t& icaGrid) {
    icaGrid.enable = ZeRurFlagSet(warpGrid.enable) ? 1u : 0u;
    icaGrid.transformDefinedOnWidth = warpGrid.transformDefinedOn.widthPixels;
    icaGrid.transformDefinedOnHeight = warpGrid.transformDefinedOn.heightLines;
    ZeRurIcaGridGeometry_t geometry;
    if (!WarpCommon::IcaGeometryOfShape(warpGrid.numRows, warpGrid.numColumns, &geometry)) {
        ZERUR_LOG_ERROR_AT(kLines.warpGeometry, "Unsupported grid geometry, numRows = %u, numColumns = %u",
                           warpGrid.numRows, warpGrid.numColumns);
        return false;
    }
    icaGrid.geometry = geometry;
    // Both no extrapolation and a perimeter ring become 0 here. The geometry tells them apart on
    // the way back: ZeRurIcaGridToWarpGridRef reads 0 as none for 25x33 and as a ring for the
    // others.
    icaGrid.extrapolatedCorners = warpGrid.extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS ? 1u : 0u;
    return true;
}

// The header step comes first so that an unsupported shape is refused before its row and column
// counts decide how much is copied.
bool ZeRurWarpGridToIcaGrid(const ZeRurWarpGrid_t& warpGrid, ZeRurIcaGrid_t& icaGrid) {
    if (!ZeRurWarpGridToIcaGridMeta(warpGrid, icaGrid)) return false;
    // A warp grid without points leaves the points of icaGrid unchanged. The copy is a memmove
    // because warpGrid may be a view of this same record, in which case source and target are the
    // same memory.
    if (warpGrid.grid != nullptr) {
        const size_t count = static_cast<size_t>(warpGrid.numRows) * warpGrid.numColumns;
        std::memmove(icaGrid.grid, warpGrid.grid, sizeof(ZeRurWarpGridCoord_t) * count);
    }
    if (warpGrid.gridExtrapolate != nullptr) {
        std::memmove(icaGrid.corners, warpGrid.gridExtrapolate, sizeof(ZeRurWarpGridCoord_t) * ZERUR_NUM_CORNERS);
    }
    return true;
}

// Unlike the grid view, this copies the matrices into an array the caller provides. All refusals
// come before the first write, so warpMatrices is unchanged on false; a layout of zero matrices
// needs no array.
bool ZeRurIcaMatricesToWarpMatrices(const ZeRurIcaMatrices_t& icaMatrices, ZeRurWarpMatrices_t& warpMatrices) {
    // Multiplied in 64 bits because a 32-bit product can wrap: 65536 x 65536 would become 0 and
    // slip past the limit.
    const uint64_t count =
        static_cast<uint64_t>(icaMatrices.perspetiveGeometryNumColumns) * icaMatrices.perspectiveGeometryNumRows;
    // The record holds nine matrices at most; a larger layout would read past it.
    if (count > ZERUR_MAX_MATRICES || (count > 0u && warpMatrices.perspMatrices == nullptr)) return false;
    warpMatrices.enable = icaMatrices.perspectiveTransformEnable != 0u;
    warpMatrices.numColumns = icaMatrices.perspetiveGeometryNumColumns;
    warpMatrices.numRows = icaMatrices.perspectiveGeometryNumRows;
    warpMatrices.transformDefinedOn.widthPixels = icaMatrices.transformDefinedOnWidth;
    warpMatrices.transformDefinedOn.heightLines = icaMatrices.transformDefinedOnHeight;
    warpMatrices.centerType = CENTERED;
    warpMatrices.confidence = icaMatrices.perspectiveConfidence;
    for (uint32_t k = 0; k < count; ++k) {
        // Matrices lie back to back, nine floats each, so matrix 2 takes floats 18 to 26.
        std::memcpy(warpMatrices.perspMatrices[k].T, &icaMatrices.perspectiveTransformArray[9u * k], sizeof(float) * 9u);
    }
    return true;
}

namespace {

// The resampling steps log under the name of the exported function.
constexpr char kResample[] = "ZeRurResampleGridFloat";

// Both windows inside the unit square, the input grid virtual and apart from the output.
uint32_t CheckResampleInputs(const ZeRurIcaGrid_t* in, const ZeRurRoi1x1& undistortedZoom, const ZeRurRoi1x1& zoom,
                             const ZeRurIcaGrid_t* out) {
    // Each failed test returns with its own message, and nothing has been written to the output
    // grid by then.
    if (RoiIsNegative(undistortedZoom)) {
        ZERUR_LOG_ERROR_IN_AT(kResample, kLines.undistortedZoomInvalid, "Invalid undistortedIfeZoomWindow zoom window");
        return NC_LIB_INVALID_INPUT;
    }
    if (RoiExceedsUnit(undistortedZoom)) {
        ZERUR_LOG_ERROR_IN_AT(kResample, kLines.undistortedZoomExceeds, "undistortedIfeZoomWindow exceeds the grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (RoiIsNegative(zoom)) {
        ZERUR_LOG_ERROR_IN_AT(kResample, kLines.zoomInvalid, "Invalid ifeZoomWindow zoom window");
        return NC_LIB_INVALID_INPUT;
    }
    if (RoiExceedsUnit(zoom)) {
        ZERUR_LOG_ERROR_IN_AT(kResample, kLines.zoomExceeds, "ifeZoomWindow exceeds the grid");
        return NC_LIB_INVALID_INPUT;
    }
    // The lattice and the zoom shift are computed in virtual units, so an input grid on another
    // size would be sampled at the wrong places.
    if (in->transformDefinedOnWidth != VIRTUAL_DOMAIN_WIDTH || in->transformDefinedOnHeight != VIRTUAL_DOMAIN_HEIGHT) {
        ZERUR_LOG_ERROR_IN_AT(kResample, kLines.notVirtual, "Grid is not in virtual domain");
        return NC_LIB_INVALID_INPUT;
    }
    // The lattice is written into the output's points before the input is read. With one record
    // for both, the map would be overwritten before it could be used.
    if (in == out) {
        ZERUR_LOG_ERROR_IN_AT(kResample, kLines.inPlace,
                              "The function cannot run inplace, in grid must be different from out grid");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The grid's lattice over the undistorted zoom window (with one ring outside it for a perimeter
// grid), in virtual units.
void SampleZoomLattice(const ZeRurWarpGrid_t& grid, const ZeRurRoi1x1& undistortedZoom, ZeRurWarpGridCoord_t* points) {
    const uint32_t R = grid.numRows;
    const uint32_t C = grid.numColumns;
    // Moves a unit offset to centred virtual units: 0 becomes -4096, 0.5 becomes 0 and 1 becomes
    // 4096.
    const float x0 = std::fma(undistortedZoom.offset.x, kVirtualW, -4096.0f);
    const float y0 = std::fma(undistortedZoom.offset.y, kVirtualH, -3072.0f);
    const float wx = undistortedZoom.size.x * kVirtualW;
    const float wy = undistortedZoom.size.y * kVirtualH;
    float sx;
    float sy;
    float startX = x0;
    float startY = y0;
    // With a ring, only the C - 2 inner columns span the window, which makes C - 3 steps, and the
    // start moves one step outside. For 67 columns over the full width the step is 8192 / 64 =
    // 128, and x runs from -4224 to 4224.
    if (grid.extrapolateType == EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER) {
        sx = wx / static_cast<float>(C - 3u);
        sy = wy / static_cast<float>(R - 3u);
        startX = x0 - sx;
        startY = y0 - sy;
    } else {
        // Without a ring the first and last points sit on the window's edges: 33 columns over the
        // full width give 32 steps of 256.
        sx = wx / static_cast<float>(C - 1u);
        sy = wy / static_cast<float>(R - 1u);
    }
    // Positions are built by repeated addition. x restarts at startX in each row, so a column has
    // the same x in all rows.
    float y = startY;
    for (uint32_t r = 0; r < R; ++r) {
        float x = startX;
        for (uint32_t c = 0; c < C; ++c) {
            points[r * C + c] = {x, y};
            x += sx;
        }
        y += sy;
    }
}

// Mapped points moved from the frame into the zoom window, which then spans the virtual domain.
void MoveIntoZoomWindow(const ZeRurRoi1x1& zoom, ZeRurWarpGridCoord_t* points, uint32_t count) {
    const float ax = 1.0f / zoom.size.x;
    const float ay = 1.0f / zoom.size.y;
    // bx is chosen so that the window's left edge lands on -4096. With offset 0.25 and size 0.5,
    // ax is 2, the edge is -2048 and bx is 0, so -2048 goes to -4096 and 2048 to 4096.
    const float bx = std::fma(ax, std::fma(zoom.offset.x, kVirtualW, -4096.0f), 4096.0f);
    const float by = std::fma(ay, std::fma(zoom.offset.y, kVirtualH, -3072.0f), 3072.0f);
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x = std::fma(points[i].x, ax, -bx);
        points[i].y = std::fma(points[i].y, ay, -by);
    }
}

}  // namespace

// Works without a scratch array. A failure in the mapping or later therefore leaves out->grid
// overwritten while the header of out still describes its former content, so callers must not use
// out after an error.
uint32_t ZeRurResampleGridFloat(const ZeRurIcaGrid_t* in, const ZeRurRoi1x1* undistortedIfeZoomWindow,
                                const ZeRurRoi1x1* ifeZoomWindow, ZeRurIcaGrid_t* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.resampleNullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.resampleNullOut, "out");
        return NC_LIB_INVALID_INPUT;
    }
    if (ifeZoomWindow == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.resampleNullZoom, "ifeZoomWindow");
        return NC_LIB_INVALID_INPUT;
    }
    if (undistortedIfeZoomWindow == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.resampleNullUndistortedZoom, "undistortedIfeZoomWindow");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_RETURN_ON_FAILURE(CheckResampleInputs(in, *undistortedIfeZoomWindow, *ifeZoomWindow, out));
    ZeRurWarpGrid_t inView{};
    if (!ZeRurIcaGridToWarpGridRef(*in, inView, false)) {
        ZERUR_LOG_ERROR_AT(kLines.inView, "ZeRurIcaGridToWarpGridRef failed");
        return NC_LIB_INVALID_INPUT;
    }
    ZeRurWarpGrid_t outView{};
    // Errors are ignored because out may not hold a valid geometry yet. The view is needed for its
    // pointers to the arrays of out; the header comes from the input on the next line.
    ZeRurIcaGridToWarpGridRef(*out, outView, true);
    WarpCommon::CopyGridHeader(inView, outView);

    const uint32_t count = inView.numRows * inView.numColumns;
    ZeRurWarpGridCoord_t* points = out->grid;
    SampleZoomLattice(inView, *undistortedIfeZoomWindow, points);
    ZeRurInternalWarpTopology_t step{&inView, nullptr, REGULAR};
    // points is both source and target, so the lattice is replaced by its mapped positions.
    ZERUR_CHECK_AT(kLines.resampleMapping, ZeRurInternalApplyTopologyOnPoints(&step, 1u, points, count, false, points),
                   "Grid warp points failed");
    MoveIntoZoomWindow(*ifeZoomWindow, points, count);
    // Must follow MoveIntoZoomWindow, since the corners have to match the final points and not the
    // positions before the zoom.
    if (outView.extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS) ZeRurCalcExtrapolationPointsInternal(&outView);
    // The points already lie in out->grid, so only the header is left to store. The shape comes
    // from the input, which gives out the same geometry as in.
    if (!ZeRurWarpGridToIcaGridMeta(outView, *out)) {
        ZERUR_LOG_ERROR_AT(kLines.outputGrid, "ZeRurInternalApplyTopologyOnPoints - Unsupported output grid");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// Checks just the two windows it dereferences itself; in and out are checked in
// ZeRurResampleGridFloat.
uint32_t ZeRurResampleGrid(const ZeRurIcaGrid_t* in, const ZeRurWindowRegion_t* undistortedIfeZoomWindow,
                           const ZeRurWindowRegion_t* ifeZoomWindow, ZeRurIcaGrid_t* out) {
    if (ifeZoomWindow == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.regionNullZoom, "ifeZoomWindow");
        return NC_LIB_INVALID_INPUT;
    }
    if (undistortedIfeZoomWindow == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.regionNullUndistortedZoom, "undistortedIfeZoomWindow");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurRoi1x1 z = WarpCommon::RoiFromRegion(*ifeZoomWindow);
    const ZeRurRoi1x1 u = WarpCommon::RoiFromRegion(*undistortedIfeZoomWindow);
    // The undistorted window goes first. Both arguments have the same type, so swapping them would
    // compile without a warning.
    return ZeRurResampleGridFloat(in, &u, &z, out);
}

// Bit 0 of flags says that the raw samples reach the edges of gridArea instead of lying at cell
// centres. Bit 1 keeps the origin at the top left instead of the centre.
uint32_t ZeRurResampleGridForIca(const double* rawGridX, const double* rawGridY, ZeRurImageSize_t gridSize,
                                 uint32_t flags, ZeRurROI_t gridArea, ZeRurIcaGridGeometry_t geometry,
                                 ZeRurIcaGrid_t* icaGrid) {
    if (rawGridX == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullRawX, "rawGridX");
        return NC_LIB_INVALID_INPUT;
    }
    if (rawGridY == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullRawY, "rawGridY");
        return NC_LIB_INVALID_INPUT;
    }
    if (icaGrid == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullIcaGrid, "icaGrid");
        return NC_LIB_INVALID_INPUT;
    }
    const uint32_t n = gridSize.widthPixels;
    const uint32_t m = gridSize.heightLines;
    if (n < 3u || m < 3u) {
        ZERUR_LOG_ERROR_AT(kLines.gridSize, "Invalid gridSize %u, %u", n, m);
        return NC_LIB_INVALID_INPUT;
    }
    const uint32_t W = gridArea.imageSize.widthPixels;
    const uint32_t H = gridArea.imageSize.heightLines;
    // Both sizes are divisors below, for the node spacing and for the virtual scale.
    if (W == 0u || H == 0u) {
        ZERUR_LOG_ERROR_AT(kLines.gridArea, "Invalid gridArea full size %u, %u", W, H);
        return NC_LIB_INVALID_INPUT;
    }
    // Only the geometries with the extra ring of points.
    uint32_t rows;
    uint32_t columns;
    // 25x33 is ruled out by name because it has no ring, and the C - 3 and c - 1 terms below rely
    // on one.
    if (geometry == ZERUR_ICA_GRID_GEOMETRY_25X33 || !WarpCommon::IcaGeometryShape(geometry, &rows, &columns)) {
        ZERUR_LOG_ERROR_AT(kLines.icaGridGeometry, "Unsupported grid geometry %d", static_cast<int>(geometry));
        return NC_LIB_INVALID_INPUT;
    }
    // Signed counts are needed because extrapolateGrid counts down until its index drops below 0.
    const int32_t R = static_cast<int32_t>(rows);
    const int32_t C = static_cast<int32_t>(columns);
    const float ox = gridArea.offset.x;
    const float oy = gridArea.offset.y;
    const float wx = gridArea.size.x;
    const float wy = gridArea.size.y;
    // Nodes per pixel, with the ring left out. For 67 columns and W = 2048 this is 64 / 2048, one
    // node every 32 pixels, and node c lies at pixel (c - 1) * 32.
    const float kx = static_cast<float>(C - 3) / static_cast<float>(W);
    const float ky = static_cast<float>(R - 3) / static_cast<float>(H);

    auto maxZero = [](int32_t v) { return v < 0 ? 0 : v; };
    // First node at or after the area's left edge. With a node every 32 pixels and ox = 100, 3.125
    // rounds up to 4 and gives column 5, at pixel 128.
    const int32_t colStart = maxZero(ToIndex(std::ceil(kx * ox)) + 1);
    // The end is exclusive and capped at C. In the same layout an area ending at pixel 2048 gives
    // 64 + 3 = 67, which is all columns.
    const int32_t colEnd = maxZero(std::min(ToIndex(std::trunc(kx * (wx + ox))) + 3, C));
    const int32_t rowStart = maxZero(ToIndex(std::ceil(ky * oy)) + 1);
    const int32_t rowEnd = maxZero(std::min(ToIndex(std::trunc(ky * (wy + oy))) + 3, R));

    const bool onEdges = (flags & 1u) != 0u;
    // n samples that reach both edges enclose n - 1 intervals; samples at cell centres stand for n
    // cells.
    const float nn = static_cast<float>(onEdges ? n - 1u : n);
    const float mm = static_cast<float>(onEdges ? m - 1u : m);
    // ax and bx turn a node column into a position in the raw map. With 129 edge samples over the
    // full 2048 pixels, ax is 128 / 64 = 2 and bx is 0, so column 33 reads sample 64, the middle
    // one.
    const float ax = nn / (kx * wx);
    const float bx = nn * ox / wx;
    const float ay = mm / (ky * wy);
    const float by = mm * oy / wy;
    // The half cell is used twice: subtracted from the sampling position and added to the sampled
    // value. Changing one without the other shifts the grid.
    const float h = onEdges ? 0.0f : 0.5f;

    ZeRurWarpGridCoord_t* p = icaGrid->grid;
    for (int32_t r = rowStart; r < rowEnd; ++r) {
        const float sy = (static_cast<float>(r - 1) * ay - by) - h;
        for (int32_t c = colStart; c < colEnd; ++c) {
            const float sx = (static_cast<float>(c - 1) * ax - bx) - h;
            ZeRurWarpGridCoord_t& point = p[static_cast<size_t>(r) * C + c];
            point.x = h + sampleGrid(rawGridX, gridSize, sx, sy);
            point.y = h + sampleGrid(rawGridY, gridSize, sx, sy);
        }
    }
    // Has to run before the scaling loop, which reads every node, including those not sampled
    // above. On failure the points are already changed but the header of icaGrid is not.
    ZERUR_CHECK_AT_OR(kLines.icaExtrapolation, NC_LIB_GENERAL_ERROR,
                      extrapolateGrid(p, C, R, colStart, colEnd, rowStart, rowEnd), "extrapolation failed");
    const bool uncentred = (flags & 2u) != 0u;
    const float scaleX = kVirtualW / static_cast<float>(W);
    const float scaleY = kVirtualH / static_cast<float>(H);
    const float addX = uncentred ? 0.0f : -4096.0f;
    const float addY = uncentred ? 0.0f : -3072.0f;
    for (int32_t i = 0; i < R * C; ++i) {
        // With W = 2048 the scale is 4, so pixel 1024 becomes 4096 - 4096 = 0, the centre of the
        // domain.
        p[i].x = std::fma(p[i].x, scaleX, addX);
        p[i].y = std::fma(p[i].y, scaleY, addY);
    }
    // The header is written after the last possible failure, so these fields change only when the
    // points are complete.
    icaGrid->enable = 1u;
    icaGrid->reuse = 0u;
    icaGrid->extrapolatedCorners = 0u;
    icaGrid->geometry = geometry;
    icaGrid->transformDefinedOnWidth = VIRTUAL_DOMAIN_WIDTH;
    icaGrid->transformDefinedOnHeight = VIRTUAL_DOMAIN_HEIGHT;
    return NC_LIB_SUCCESS;
}
