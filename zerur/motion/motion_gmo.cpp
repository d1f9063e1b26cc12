// GMO matrix of the zoom windows and GMO statistics of an alignment warp.
#include <cmath>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurfit.h"
#include "zerur/motion/zerurgmo.h"

// Turns an alignment between two frames into a GMO matrix in two ways. ZeRurGenerateGMO works in
// closed form on one matrix, recentring it if needed and then moving it into the coordinates of
// the current and previous zoom windows. ZeRurGenerateGMOStatistics checks its request, maps a
// lattice of points through the alignment, sums their shifts and writes a matrix scaled to the
// statistics image. Its steps share one context on the stack and must run in that order, since the
// matrix fit uses the list of valid points which the summing step leaves behind.
ZERUR_LOG_UNIT("zerur/motion/motion_gmo.cpp");

namespace {

// The lines the GMO messages carry.
constexpr struct {
    // These numbers are passed explicitly to the log macros ending in _AT, so moving code within
    // this file does not change what the messages carry.
    int nullAlignmentMatrix = 37;
    int nullCurrZoomWindow = 41;
    int nullPrevZoomWindow = 45;
    int nullGmoMatrix = 49;
    int alignmentScale = 53;
    int fullSizes = 60;
    int prevWindowSize = 65;
    int uncentredDenominator = 78;
    int denominator = 98;
    int statisticsNullIn = 116;
    int statisticsNullOut = 120;
    int nullMatrices = 126;
    int nullGrid = 130;
    int matricesVirtual = 135;
    int gridVirtual = 143;
    int singleMatrix = 150;
    int gridPoints = 157;
    int sampleWindow = 164;
    int statsImageSize = 169;
    int mapping = 197;
} kLines;

// Lower limit for the magnitude of the homogeneous denominators in ZeRurGenerateGMO. Every matrix
// entry is divided by them, so a value close to zero would blow up the whole result.
constexpr double kMinDenominator = 1e-5;

// Centre offset of a window from its frame's centre, and its size relative to the frame.
struct WindowGeometry {
    // The offsets are in frame pixels and negative to the left of and above the centre; the sizes
    // are fractions, 1 for a window that covers the full frame.
    double ox, oy, sx, sy;
};

// For a 4000 x 3000 frame and a 2000 x 1500 window at left 1000, top 500, ox is 1000 + 1000 - 2000
// = 0, oy is 500 + 750 - 1500 = -250, and sx and sy are 0.5. Working in double keeps the sign and
// the half pixels of odd sizes. The full sizes divide, so callers must rule out zero first.
WindowGeometry Geometry(const ZeRurWindowRegion_t& w) {
    const double fullWidth = w.fullWidth;
    const double fullHeight = w.fullHeight;
    const double width = w.windowWidth;
    const double height = w.windowHeight;
    return WindowGeometry{static_cast<double>(w.windowLeft) + width / 2.0 - fullWidth / 2.0,
                          static_cast<double>(w.windowTop) + height / 2.0 - fullHeight / 2.0, width / fullWidth,
                          height / fullHeight};
}

}  // namespace

// Computes P^-1 T C, where C takes current window coordinates to the frame and P does the same for
// the previous window. gmoMatrix must not be the same object as alignmentMatrix, because it is
// overwritten with the identity before the alignment is read. Failures after that point leave the
// identity in it; earlier ones leave it untouched.
uint32_t ZeRurGenerateGMO(const ZeRurPerspTransformSingle_t* alignmentMatrix, bool isAlignmentCentralized,
                          const ZeRurWindowRegion_t* currZoomWindow, const ZeRurWindowRegion_t* prevZoomWindow,
                          ZeRurPerspTransformSingle_t* gmoMatrix) {
    if (alignmentMatrix == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullAlignmentMatrix, "alignmentMatrix");
        return NC_LIB_INVALID_INPUT;
    }
    if (currZoomWindow == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullCurrZoomWindow, "currZoomWindow");
        return NC_LIB_INVALID_INPUT;
    }
    if (prevZoomWindow == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullPrevZoomWindow, "prevZoomWindow");
        return NC_LIB_INVALID_INPUT;
    }
    if (gmoMatrix == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullGmoMatrix, "gmoMatrix");
        return NC_LIB_INVALID_INPUT;
    }
    // The formulas below write 1.0 where T[8] belongs, so any other scale has to be rejected. A
    // NaN fails the comparison and is rejected as well.
    if (!(alignmentMatrix->T[8] == 1.0f)) {
        ZERUR_LOG_ERROR_AT(kLines.alignmentScale, "invalid alignmentMatrix.T[8]: value %f, should be 1.0",
                           static_cast<double>(alignmentMatrix->T[8]));
        return NC_LIB_INVALID_INPUT;
    }
    *gmoMatrix = WarpCommon::kIdentity;
    // The full sizes divide in Geometry, for both windows.
    if (currZoomWindow->fullWidth == 0u || currZoomWindow->fullHeight == 0u || prevZoomWindow->fullWidth == 0u ||
        prevZoomWindow->fullHeight == 0u) {
        ZERUR_LOG_ERROR_AT(kLines.fullSizes, "previous/current fullWidth/fullHeight are set to 0");
        return NC_LIB_INVALID_INPUT;
    }
    // The previous window's size divides the result.
    if (prevZoomWindow->windowWidth == 0u || prevZoomWindow->windowHeight == 0u) {
        ZERUR_LOG_ERROR_AT(kLines.prevWindowSize, "previous windowWidth/windowHeight are set to 0");
        return NC_LIB_INVALID_INPUT;
    }
    double T[9];
    for (int i = 0; i < 9; ++i) {
        T[i] = alignmentMatrix->T[i];
    }
    if (!isAlignmentCentralized) {
        // Move the origin from the top-left pixel to the centre of the current frame.
        const double cx = (static_cast<double>(currZoomWindow->fullWidth) - 1.0) / 2.0;
        // Pixel indices run from 0 to size - 1, so the centre of 4000 columns lies at 1999.5.
        // Geometry can use plain halves because it takes the difference of two centres, in which
        // the half pixels cancel.
        const double cy = (static_cast<double>(currZoomWindow->fullHeight) - 1.0) / 2.0;
        // The third row of the matrix evaluated at the frame centre, which is what T[8] becomes
        // after the move. With T[6] = 0.0001, T[7] = 0 and cx = 1999.5 it is 1.19995; for an
        // affine alignment it is 1.
        const double den = T[6] * cx + 1.0 + T[7] * cy;
        if (std::fabs(den) < kMinDenominator) {
            ZERUR_LOG_ERROR_AT(kLines.uncentredDenominator,
                               "denominator when alignment is not centralized is too small %f, failed to calc GMO",
                               den);
            return NC_LIB_GENERAL_ERROR;
        }
        // The matrix with its origin shifted to the centre on both sides, divided by den so that
        // its last entry is 1 again. A pure zoom of 1.1 about the top-left pixel with cx = 1999.5
        // gets a horizontal shift of 0.1 * 1999.5 = 199.95, while a pure translation comes out
        // unchanged.
        const double c[9] = {(T[0] - T[6] * cx) / den,
                             (T[1] - T[7] * cx) / den,
                             (T[0] * cx + T[1] * cy - den * cx + T[2]) / den,
                             (T[3] - T[6] * cy) / den,
                             (T[4] - T[7] * cy) / den,
                             (T[3] * cx + T[4] * cy - den * cy + T[5]) / den,
                             T[6] / den,
                             T[7] / den,
                             1.0};
        // Copied back only when all entries are ready, as most of them read several of the old
        // values.
        for (int i = 0; i < 9; ++i) {
            T[i] = c[i];
        }
    }
    const WindowGeometry cur = Geometry(*currZoomWindow);
    const WindowGeometry prev = Geometry(*prevZoomWindow);
    // The third row evaluated at the centre of the current window. The literal 1.0 stands for
    // T[8], which is 1 on both paths by now.
    const double den2 = T[6] * cur.ox + 1.0 + T[7] * cur.oy;
    if (std::fabs(den2) < kMinDenominator) {
        ZERUR_LOG_ERROR_AT(kLines.denominator, "denominator is too small %f, failed to calc GMO", den2);
        return NC_LIB_GENERAL_ERROR;
    }
    float* G = gmoMatrix->T;
    // Current window coordinates are scaled by cur.sx and cur.sy and shifted by the current
    // offset, aligned, then shifted back by the previous offset and divided by the previous scale.
    // With two centred windows of half size, a shift of 20 frame pixels gives G[2] = 20 / 0.5 =
    // 40, and G[0] stays T[0] because the equal scales cancel.
    G[0] = static_cast<float>((T[0] * cur.sx - T[6] * prev.ox * cur.sx) / den2 / prev.sx);
    G[1] = static_cast<float>((T[1] * cur.sy - T[7] * prev.ox * cur.sy) / den2 / prev.sx);
    G[2] = static_cast<float>((T[0] * cur.ox + T[1] * cur.oy + T[2] - den2 * prev.ox) / den2 / prev.sx);
    G[3] = static_cast<float>((T[3] * cur.sx - T[6] * prev.oy * cur.sx) / den2 / prev.sy);
    G[4] = static_cast<float>((T[4] * cur.sy - T[7] * prev.oy * cur.sy) / den2 / prev.sy);
    G[5] = static_cast<float>((T[3] * cur.ox + T[4] * cur.oy + T[5] - den2 * prev.oy) / den2 / prev.sy);
    // The previous window does not enter the last row: undoing its shift and scale changes only
    // the first two rows.
    G[6] = static_cast<float>(T[6] * cur.sx / den2);
    G[7] = static_cast<float>(T[7] * cur.sy / den2);
    G[8] = 1.0f;
    return NC_LIB_SUCCESS;
}

namespace {

// The GMO statistics steps log under the name of the exported function.
constexpr char kGmoStatistics[] = "ZeRurGenerateGMOStatistics";

// What the GMO statistics steps compute: the alignment as a chain, the sample lattice in virtual
// units, its image under the alignment, and which of those points are numbers.
struct GmoStatisticsContext {
    // Stores references into the request, which must therefore outlive the context. The arrays get
    // no initial values; MapSampleLattice and SumShifts fill them.
    explicit GmoStatisticsContext(const ZeRurGenerateGMOStatisticsIn_t& request)
        : in(request), matrices(request.alignmentTransform.matrices), grid(request.alignmentTransform.grid) {}

    const ZeRurGenerateGMOStatisticsIn_t& in;
    const ZeRurWarpMatrices_t& matrices;
    const ZeRurWarpGrid_t& grid;
    ZeRurInternalWarpTopology_t chain[2];
    // Number of chain entries in use, 0 to 2, depending on which parts of the alignment are
    // enabled.
    uint32_t numSteps = 0u;
    // Aligned as the lattice's own arrays would be, so that it is written and read in whole vectors.
    alignas(16) ZeRurWarpGridCoord_t points[ZERUR_GMO_LATTICE_POINTS];
    alignas(16) ZeRurWarpGridCoord_t mapped[ZERUR_GMO_LATTICE_POINTS];
    // Positions in points and mapped, packed to the front. Only the first numValid entries are
    // meaningful.
    uint16_t validIndices[ZERUR_GMO_LATTICE_POINTS];
    uint32_t numValid = 0u;
};

// The alignment must be a virtual single matrix or grid, the sample window and the statistics image
// must have sizes.
uint32_t CheckStatisticsInputs(const GmoStatisticsContext& ctx) {
    const ZeRurWarpMatrices_t& matrices = ctx.matrices;
    const ZeRurWarpGrid_t& grid = ctx.grid;
    // Both pointers are required even if the part they belong to is disabled, so a request with
    // only a matrix must still supply a grid array, and the other way round.
    if (matrices.perspMatrices == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGmoStatistics, kLines.nullMatrices,
                                     "in->alignmentTransform.matrices.perspMatrices");
        return NC_LIB_INVALID_INPUT;
    }
    if (grid.grid == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGmoStatistics, kLines.nullGrid, "in->alignmentTransform.grid.grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (ZeRurFlagSet(matrices.enable) && !((matrices.transformDefinedOn.heightLines == VIRTUAL_DOMAIN_HEIGHT) &&
                                           (matrices.transformDefinedOn.widthPixels == VIRTUAL_DOMAIN_WIDTH))) {
        ZERUR_LOG_ASSERTION_IN_AT(
            kGmoStatistics, kLines.matricesVirtual,
            "(false == in->alignmentTransform.matrices.enable) || "
            "((in->alignmentTransform.matrices.transformDefinedOn.heightLines == VIRTUAL_DOMAIN_HEIGHT) && "
            "(in->alignmentTransform.matrices.transformDefinedOn.widthPixels == VIRTUAL_DOMAIN_WIDTH))");
        return NC_LIB_INVALID_INPUT;
    }
    if (ZeRurFlagSet(grid.enable) && !((grid.transformDefinedOn.heightLines == VIRTUAL_DOMAIN_HEIGHT) &&
                                       (grid.transformDefinedOn.widthPixels == VIRTUAL_DOMAIN_WIDTH))) {
        ZERUR_LOG_ASSERTION_IN_AT(
            kGmoStatistics, kLines.gridVirtual,
            "(false == in->alignmentTransform.grid.enable) || "
            "((in->alignmentTransform.grid.transformDefinedOn.heightLines == VIRTUAL_DOMAIN_HEIGHT) && "
            "(in->alignmentTransform.grid.transformDefinedOn.widthPixels == VIRTUAL_DOMAIN_WIDTH))");
        return NC_LIB_INVALID_INPUT;
    }
    // WriteGmoMatrix reads only the first matrix, so a field of several matrices cannot be
    // represented.
    if (ZeRurFlagSet(matrices.enable) && !((1u == matrices.numRows) && (1u == matrices.numColumns))) {
        ZERUR_LOG_ASSERTION_IN_AT(
            kGmoStatistics, kLines.singleMatrix,
            "(false == in->alignmentTransform.matrices.enable) || "
            "((1 == in->alignmentTransform.matrices.numRows) && (1 == in->alignmentTransform.matrices.numColumns))");
        return NC_LIB_INVALID_INPUT;
    }
    // The grid's points are read by its sizes: at most what a grid array holds.
    if (ZeRurFlagSet(grid.enable) && WarpCommon::GridPointCount(grid) == 0u) {
        ZERUR_LOG_ASSERTION_IN_AT(
            kGmoStatistics, kLines.gridPoints,
            "in->alignmentTransform.grid.numRows * in->alignmentTransform.grid.numColumns <= ZERUR_MAX_GRID_POINTS");
        return NC_LIB_INVALID_INPUT;
    }
    // The lattice spans the sample window's share of the frame.
    if (ctx.in.sampleWindow.fullWidth == 0u || ctx.in.sampleWindow.fullHeight == 0u) {
        // A zero here would divide the window size when the lattice is laid out.
        ZERUR_LOG_ERROR_IN_AT(kGmoStatistics, kLines.sampleWindow, "sampleWindow fullWidth/fullHeight are set to 0");
        return NC_LIB_INVALID_INPUT;
    }
    // The GMO matrix is divided by the pixel scale of the statistics image.
    if (ctx.in.statsImageSize.widthPixels == 0u || ctx.in.statsImageSize.heightLines == 0u) {
        ZERUR_LOG_ERROR_IN_AT(kGmoStatistics, kLines.statsImageSize,
                              "statsImageSize widthPixels/heightLines are set to 0");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The sample window's lattice in virtual units, mapped through the enabled parts of the alignment.
uint32_t MapSampleLattice(GmoStatisticsContext& ctx) {
    // The matrix comes before the grid when both are enabled, so the mapped points then contain
    // the effect of both.
    if (ZeRurFlagSet(ctx.matrices.enable)) {
        ctx.chain[ctx.numSteps++] = ZeRurInternalWarpTopology_t{nullptr, &ctx.matrices, REGULAR};
    }
    if (ZeRurFlagSet(ctx.grid.enable)) {
        ctx.chain[ctx.numSteps++] = ZeRurInternalWarpTopology_t{&ctx.grid, nullptr, REGULAR};
    }
    const ZeRurWindowRegion_t& window = ctx.in.sampleWindow;
    // The window's share of the frame, independent of pixel size. Only the size of the window is
    // used: the lattice is centred on the frame, and windowLeft and windowTop are not read.
    const float rx = static_cast<float>(window.windowWidth) / static_cast<float>(window.fullWidth);
    const float ry = static_cast<float>(window.windowHeight) / static_cast<float>(window.fullHeight);
    // Six steps span the window's width, so the lattice side has to be 7 for the points to reach
    // both edges. With half the frame width rx is 0.5, the first x is -2048 and the step is about
    // 682.67, which ends at 2048.
    const float stepX = rx * 8192.0f / 6.0f;
    const float stepY = ry * 6144.0f / 6.0f;
    float y = (1.0f - ry) * 0.5f * 6144.0f - 3072.0f;
    for (uint32_t i = 0; i < ZERUR_GMO_LATTICE_SIDE; ++i) {
        // Restarted for each row, so that every row gets the same x values, including the rounding
        // of the repeated additions.
        float x = (1.0f - rx) * 0.5f * 8192.0f - 4096.0f;
        for (uint32_t j = 0; j < ZERUR_GMO_LATTICE_SIDE; ++j) {
            ctx.points[i * ZERUR_GMO_LATTICE_SIDE + j] = ZeRurWarpGridCoord_t{x, y};
            x += stepX;
        }
        y += stepY;
    }
    ZERUR_CHECK_IN_AT(kGmoStatistics, kLines.mapping,
                      ZeRurInternalApplyTopologyOnPoints(ctx.chain, ctx.numSteps, ctx.points, ZERUR_GMO_LATTICE_POINTS,
                                                         false, ctx.mapped),
                      "ZeRurInternalApplyTopologyOnPoints warp points failed");
    return NC_LIB_SUCCESS;
}

// The summed absolute shifts of the points that map to numbers, in statistics-image pixels.
void SumShifts(GmoStatisticsContext& ctx, ZeRurGenerateGMOStatisticsOut_t* out) {
    float sumX = 0.0f;
    float sumY = 0.0f;
    uint32_t numValid = 0u;  // counted here, not in the context, so that it stays in a register
    const ZeRurWarpGridCoord_t* points = ctx.points;
    const ZeRurWarpGridCoord_t* mapped = ctx.mapped;
    for (uint32_t n = 0; n < ZERUR_GMO_LATTICE_POINTS; ++n) {
        // One coordinate that is not a number drops the whole point, from the sums as well as from
        // the index list. If no point is left, both sums and the count are 0.
        if (std::isnan(mapped[n].x) || std::isnan(mapped[n].y)) {
            continue;
        }
        // The sums are totals, not means, and opposite shifts do not cancel. A reader who wants a
        // mean has to divide by numValidPoints after checking it for zero.
        sumX += std::fabs(mapped[n].x - points[n].x);
        sumY += std::fabs(mapped[n].y - points[n].y);
        ctx.validIndices[numValid++] = static_cast<uint16_t>(n);
    }
    // WriteGmoMatrix takes the count from the context, so the local value must be stored back.
    ctx.numValid = numValid;
    const float width = static_cast<float>(ctx.in.statsImageSize.widthPixels);
    const float height = static_cast<float>(ctx.in.statsImageSize.heightLines);
    // Virtual units to image pixels: a sum of 784 with an image 1024 pixels wide gives 784 * 1024
    // / 8192 = 98.
    out->absShiftSumX = width * sumX * (1.0f / 8192.0f);
    out->absShiftSumY = height * sumY / 6144.0f;
    out->numValidPoints = ctx.numValid;
}

// The GMO matrix: a homography fitted to the mapped lattice for a grid, the alignment's matrix
// otherwise, scaled from its domain to statistics-image pixels.
void WriteGmoMatrix(const GmoStatisticsContext& ctx, ZeRurGenerateGMOStatisticsOut_t* out) {
    const float width = static_cast<float>(ctx.in.statsImageSize.widthPixels);
    const float height = static_cast<float>(ctx.in.statsImageSize.heightLines);
    // Stays the identity, with scales of 1, if neither the grid nor the matrix is enabled.
    double M[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double sx = 1.0;
    double sy = 1.0;
    // The grid is asked first. When the matrix is enabled too, its effect is already in the mapped
    // points, so the fit covers the whole alignment; a matrix alone is taken over directly and
    // needs no fit.
    if (ZeRurFlagSet(ctx.grid.enable)) {
        bcvCorrespondences corrs{};
        // The coordinates are passed as plain floats, x and y in turn, two per point. This relies
        // on ZeRurWarpGridCoord_t holding exactly these two floats.
        corrs.srcPoints = &ctx.points[0].x;
        corrs.dstPoints = &ctx.mapped[0].x;
        corrs.srcStride = 2u;
        corrs.dstStride = 2u;
        corrs.numPoints = ZERUR_GMO_LATTICE_POINTS;
        // Limits the fit to the points SumShifts accepted, so no coordinate that is not a number
        // gets into it. SumShifts must have run before.
        corrs.indices = ctx.validIndices;
        corrs.numIndices = ctx.numValid;
        float H[9] = {};
        bcvGeomHomographyFitf32(&corrs, H);
        for (int i = 0; i < 9; ++i) {
            M[i] = H[i];
        }
        // Image pixels per virtual unit, for example 1024 / 8192 = 0.125.
        sx = static_cast<double>(width) / 8192.0;
        sy = static_cast<double>(height) / 6144.0;
    } else if (ZeRurFlagSet(ctx.matrices.enable)) {
        for (int i = 0; i < 9; ++i) {
            M[i] = ctx.matrices.perspMatrices[0].T[i];
        }
        sx = static_cast<double>(width) / static_cast<double>(ctx.matrices.transformDefinedOn.widthPixels);
        sy = static_cast<double>(height) / static_cast<double>(ctx.matrices.transformDefinedOn.heightLines);
    }
    // Computes S M S^-1 with S = diag(sx, sy, 1). With sx = 0.125 a shift of 80 virtual units
    // becomes 10 pixels and M[6] grows eightfold. The diagonal is unaffected, and M[8] is passed
    // on without being normalised to 1.
    float* G = out->gmoMatrix.T;
    G[0] = static_cast<float>(M[0]);
    G[1] = static_cast<float>(M[1] * sx / sy);
    G[2] = static_cast<float>(M[2] * sx);
    G[3] = static_cast<float>(M[3] * sy / sx);
    G[4] = static_cast<float>(M[4]);
    G[5] = static_cast<float>(M[5] * sy);
    G[6] = static_cast<float>(M[6] / sx);
    G[7] = static_cast<float>(M[7] / sy);
    G[8] = static_cast<float>(M[8]);
}

}  // namespace

// The request is only read, although its pointer is not const. The output is first written after
// the checks and the mapping have succeeded, so on failure it keeps its previous contents.
uint32_t ZeRurGenerateGMOStatistics(ZeRurGenerateGMOStatisticsIn_t* in, ZeRurGenerateGMOStatisticsOut_t* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.statisticsNullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.statisticsNullOut, "out");
        return NC_LIB_INVALID_INPUT;
    }
    GmoStatisticsContext ctx(*in);
    ZERUR_RETURN_ON_FAILURE(CheckStatisticsInputs(ctx));
    ZERUR_RETURN_ON_FAILURE(MapSampleLattice(ctx));
    SumShifts(ctx, out);
    WriteGmoMatrix(ctx, out);
    return NC_LIB_SUCCESS;
}
