// Inverse grids and warps, point warping through a warp in either direction, and the reversal of
// a forward mesh into a regular output lattice.
#include <cmath>
#include <cstring>

#include "platform/vexoalloc.h"
#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerursampling.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurworkarray.h"
#include "zerur/warp/zerurwarp.h"

// Maps grids, warps and points backwards through a warp, and turns a scattered forward mesh into a
// regular lattice. A grid is inverted by sending a regular lattice through it in the inverse
// direction, and a lone matrix by a matrix inverse. Points are scaled into a domain centred on
// zero, sent through at most two steps and scaled out again. The mesh reversal shares one output
// array between its passes: mesh cells are rasterised into it, then the empty nodes are filled
// from the nearest mesh node or by extrapolation. Those passes must keep their order, because a
// NaN x is what marks a node as still empty.
ZERUR_LOG_UNIT("zerur/warp/warp_inverse.cpp");

namespace {

// Nodes along either side of the assist grid. It sizes both the stack array in ZeRurWarpPoints and
// the dimensions requested from the builder, so the two have to change together.
constexpr uint32_t kAssistGridSize = 16u;

// The lines the inverse and reversal messages carry.
constexpr struct {
    int extrapolationLists = 139;
    int inverseGridSize = 206;
    int inverseGridPointers = 210;
    int inverseGridMapping = 223;
    int inverseBothEnabled = 233;
    int inverseNoneEnabled = 241;
    int inverseMultipleMatrices = 245;
    int inverseMatrixPointers = 249;
    int pointsNullIn = 268;
    int pointsNullInSize = 272;
    int pointsNullOutSize = 276;
    int pointsNullOut = 280;
    int pointsNullWarp = 284;
    int pointsMatricesVirtual = 290;
    int pointsGridVirtual = 294;
    int pointsAssistGrid = 316;
    int pointsMapping = 329;
    int reverseNullIn = 343;
    int reverseNullDst = 347;
    int reverseNullRows = 351;
    int reverseNullColumns = 355;
    int reverseNullOut = 359;
    int reverseCoordinates = 364;
    int reverseGridSize = 372;
    int reverseOutline = 381;
    int reverseCornerCase = 451;
} kLines;

// Work lists of the grid reversal, from the framework allocator.
template <typename T>
using WorkArray = ZeRurWorkArray<T>;

// Work item of the extrapolating fill.
struct ExtrapPoint {
    int32_t col;
    int32_t row;
    // The predicted position waits here until the whole wave has been computed, and is copied to
    // the lattice only when ready is set.
    float x;
    float y;
    bool ready;
};

// State of one reversal: the mesh, the output lattice and the output array.
struct Reversal {
    // Held by reference, so the input structure must outlive the Reversal.
    const ZeRurWarpReverseGridDirectionIn_t& in;
    // The caller's array of invX * invY nodes, stored row by row. It is also the working state of
    // the passes.
    ZeRurWarpGridCoord_t* out;
    int32_t invX;
    int32_t invY;
    float dx;
    float dy;

    // Position of column j. The fused multiply-add rounds once, and j = invX - 1 lands on
    // BottomRightX up to that rounding.
    float LatticeX(int32_t j) const { return std::fma(static_cast<float>(j), dx, in.TopLeftX); }
    float LatticeY(int32_t i) const { return std::fma(static_cast<float>(i), dy, in.TopLeftY); }
    // Returns a writable node even from a const Reversal, because constness covers the pointer and
    // not the array behind it. The factors are widened before the multiplication so that the index
    // is not formed in 32 bits.
    ZeRurWarpGridCoord_t& Node(int32_t i, int32_t j) const {
        return out[static_cast<size_t>(i) * static_cast<size_t>(invX) + static_cast<size_t>(j)];
    }
    // Looks at x alone. That leaves y of an empty node free to serve as the queued mark in
    // ExtrapolateInWaves.
    bool Filled(int32_t i, int32_t j) const { return !std::isnan(Node(i, j).x); }

    // Value for (X, Y) from mesh node (r, c): the source position for fill mode 0, else the
    // node's offset added to (X, Y).
    ZeRurWarpGridCoord_t FromMeshNode(uint32_t r, uint32_t c, float X, float Y) const {
        const ZeRurWarpGridCoord_t& land = in.dstCoords[static_cast<size_t>(r) * in.numColumns + c];
        const float sx = in.srcGridColumnCoords[c];
        const float sy = in.srcGridRowCoords[r];
        if (in.fillMode == 0u) return {sx, sy};
        // Example for one axis: a node with source 10 that lands at 14 has offset -4, so a lattice
        // position of 15 becomes 11. Fill mode 0 would have given 10.
        return {X + (sx - land.x), Y + (sy - land.y)};
    }

    double Distance(uint32_t r, uint32_t c, float X, float Y) const {
        const ZeRurWarpGridCoord_t& land = in.dstCoords[static_cast<size_t>(r) * in.numColumns + c];
        const float ex = land.x - X;
        const float ey = land.y - Y;
        // The squared distance is enough, since callers only compare distances with one another.
        return static_cast<double>(ex * ex + ey * ey);
    }

    // Nearest node over the two outermost rings of the mesh.
    ZeRurWarpGridCoord_t NearestOuter(float X, float Y) const {
        const uint32_t R = in.numRows;
        const uint32_t C = in.numColumns;
        uint32_t bestR = 0u, bestC = 0u;
        double best = Distance(0u, 0u, X, Y);
        auto consider = [&](uint32_t r, uint32_t c) {
            const double d = Distance(r, c, X, Y);
            if (d < best) {
                best = d;
                bestR = r;
                bestC = c;
            }
        };
        // These indices need at least four rows and columns, which CheckReversalInputs enforces;
        // with fewer, R - 2u could wrap or name a row twice.
        const uint32_t rows[4] = {0u, 1u, R - 2u, R - 1u};
        for (uint32_t c = 0; c < C; ++c)
            for (uint32_t r : rows) consider(r, c);
        const uint32_t cols[4] = {0u, 1u, C - 2u, C - 1u};
        // Rows 0 and R - 1 were scanned in full above, so they are left out here. Rows 1 and R - 2
        // are partly visited again, which changes nothing because a tie keeps the earlier node.
        for (uint32_t r = 1u; r + 1u < R; ++r)
            for (uint32_t c : cols) consider(r, c);
        return FromMeshNode(bestR, bestC, X, Y);
    }

    // Nearest node over the whole mesh.
    ZeRurWarpGridCoord_t NearestAll(float X, float Y) const {
        uint32_t bestR = 0u, bestC = 0u;
        double best = Distance(0u, 0u, X, Y);
        for (uint32_t r = 0; r < in.numRows; ++r) {
            for (uint32_t c = 0; c < in.numColumns; ++c) {
                const double d = Distance(r, c, X, Y);
                if (d < best) {
                    best = d;
                    bestR = r;
                    bestC = c;
                }
            }
        }
        return FromMeshNode(bestR, bestC, X, Y);
    }

    // Sum over the directions (left, right, up, down) whose two nodes in line are filled.
    int Predict(int32_t i, int32_t j, float* sx, float* sy) const {
        // Counts the contributing directions. The sums are not averaged here, so the caller must
        // divide by the result and treat 0 as no prediction.
        int k = 0;
        *sx = 0.0f;
        *sy = 0.0f;
        // Continues the line through the far and near node by one step, which is 2 * near - far.
        // With near x = 10 and far x = 8 the prediction is 12.
        auto use = [&](int32_t ni, int32_t nj, int32_t fi, int32_t fj) {
            if (!Filled(ni, nj) || !Filled(fi, fj)) return;
            *sx += 2.0f * Node(ni, nj).x - Node(fi, fj).x;
            *sy += 2.0f * Node(ni, nj).y - Node(fi, fj).y;
            ++k;
        };
        if (j >= 2) use(i, j - 1, i, j - 2);
        // The bound keeps j + 2 inside the row: with invX = 6 the last column allowed is 3, which
        // reads columns 4 and 5.
        if (j <= invX - 3) use(i, j + 1, i, j + 2);
        if (i >= 2) use(i - 1, j, i - 2, j);
        if (i <= invY - 3) use(i + 1, j, i + 2, j);
        return k;
    }

    // Uses the same four directions and bounds as Predict, so a node accepted here gets at least
    // one prediction in the first wave. The two must be kept in step.
    bool HasLineBeside(int32_t i, int32_t j) const {
        if (j >= 2 && Filled(i, j - 1) && Filled(i, j - 2)) return true;
        if (j <= invX - 3 && Filled(i, j + 1) && Filled(i, j + 2)) return true;
        if (i >= 2 && Filled(i - 1, j) && Filled(i - 2, j)) return true;
        if (i <= invY - 3 && Filled(i + 1, j) && Filled(i + 2, j)) return true;
        return false;
    }
};

// Extrapolates the empty nodes in waves from lines of two filled nodes. Returns false when the
// work lists cannot be allocated.
bool ExtrapolateInWaves(const Reversal& rv, size_t emptyCount) {
    // Both lists are sized for all empty nodes at once, so the waves never need to grow them.
    WorkArray<ExtrapPoint> listA(emptyCount);
    WorkArray<ExtrapPoint> listB(emptyCount);
    if (listA.data() == nullptr || listB.data() == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.extrapolationLists, "extrapPoints");
        return false;
    }
    ExtrapPoint* current = listA.data();
    ExtrapPoint* next = listB.data();
    size_t currentCount = 0u;
    // A node is queued at most once (its y is set to 0 while its x stays NaN), so no list ever
    // holds more than the empty nodes.
    auto queue = [&](ExtrapPoint* list, size_t& count, int32_t i, int32_t j) {
        // Keeps a write from running past the allocated list, whatever the marks in the lattice
        // say.
        if (count >= emptyCount) return;
        // Marks the node as queued while x stays NaN, so Filled still reports it as empty and
        // Predict does not read it as a value.
        rv.Node(i, j).y = 0.0f;
        list[count++] = {j, i, 0.0f, 0.0f, false};
    };
    // Seeds the first wave. If the mesh left no two filled nodes in line, the list stays empty,
    // the loop below is skipped and the nodes are left to FillLeftovers.
    for (int32_t i = 0; i < rv.invY; ++i)
        for (int32_t j = 0; j < rv.invX; ++j)
            if (!rv.Filled(i, j) && rv.HasLineBeside(i, j)) queue(current, currentCount, i, j);

    size_t remaining = emptyCount;
    while (remaining > 0u && currentCount > 0u) {
        size_t nextCount = 0u;
        for (size_t n = 0; n < currentCount; ++n) {
            ExtrapPoint& item = current[n];
            float sx, sy;
            const int k = rv.Predict(item.row, item.col, &sx, &sy);
            if (k == 0) {
                // A neighbour is queued as soon as one node beside it is being filled, but a
                // prediction needs two in line. Without them the item is carried unchanged into
                // the next wave, where more nodes may be filled.
                if (nextCount < emptyCount) next[nextCount++] = item;
                continue;
            }
            // Averages the directions: predictions of 12 and 14 give 13.
            item.x = sx / static_cast<float>(k);
            item.y = sy / static_cast<float>(k);
            item.ready = true;
            const int32_t di[4] = {-1, 0, 0, 1};
            const int32_t dj[4] = {0, -1, 1, 0};
            for (int d = 0; d < 4; ++d) {
                const int32_t ni = item.row + di[d];
                const int32_t nj = item.col + dj[d];
                if (ni < 0 || nj < 0 || ni >= rv.invY || nj >= rv.invX) continue;
                const ZeRurWarpGridCoord_t& p = rv.Node(ni, nj);
                // Both components are NaN only on a node that is neither filled nor queued.
                // Testing x alone would queue a waiting node again from another neighbour.
                if (std::isnan(p.x) && std::isnan(p.y)) queue(next, nextCount, ni, nj);
            }
        }
        // Results are stored after the whole wave is computed, so Predict sees only nodes from
        // before this wave and the result does not depend on the order of the list.
        size_t written = 0u;
        for (size_t n = 0; n < currentCount; ++n) {
            const ExtrapPoint& item = current[n];
            if (!item.ready) continue;
            rv.Node(item.row, item.col) = {item.x, item.y};
            ++written;
        }
        // When no item could be predicted the lattice did not change, so another pass would repeat
        // the same result forever. The nodes left over keep their NaN x.
        if (written == 0u) break;
        // Clamped so that the unsigned counter cannot wrap below zero.
        remaining -= written < remaining ? written : remaining;
        // The lists trade places, and the old one is overwritten from its start in the next wave.
        ExtrapPoint* swap = current;
        current = next;
        next = swap;
        currentCount = nextCount;
    }
    return true;
}

}  // namespace

// Builds the inverse in out.grid by laying down a regular lattice one row at a time and mapping
// that row in place through the input grid in the inverse direction. A disabled grid succeeds with
// nothing but its header copied, before sizes and pointers are checked.
uint32_t ZeRurCalcInverseGrid(const ZeRurWarpGrid_t& in, ZeRurWarpGrid_t& out) {
    WarpCommon::CopyGridHeader(in, out);
    if (!ZeRurFlagSet(in.enable)) return NC_LIB_SUCCESS;

    const uint32_t R = in.numRows;
    const uint32_t C = in.numColumns;
    // At least four nodes a side are needed because the spacing below divides by C - 3 and R - 3.
    if (R < 4u || R > ZERUR_GRID_51X67_ROWS || C < 4u || C > ZERUR_GRID_51X67_COLUMNS) {
        ZERUR_LOG_ERROR_AT(kLines.inverseGridSize, "Invalid grid size, rows = %u, cols = %u", R, C);
        return NC_LIB_INVALID_INPUT;
    }
    if (in.grid == nullptr || out.grid == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.inverseGridPointers, in.grid == nullptr ? "in.grid" : "out.grid");
        return NC_LIB_INVALID_INPUT;
    }
    // Half the lattice extent, chosen so that nodes 1 to C - 2 span the domain and one ring lies
    // outside it. For a width of 8192 and C = 5, hx is 8192 and sx is 4096, giving x = -8192,
    // -4096, 0, 4096 and 8192.
    const float hx = static_cast<float>((C - 1u) * VIRTUAL_DOMAIN_WIDTH / (C - 3u)) * 0.5f;
    const float sx = 2.0f * hx / static_cast<float>(C - 1u);
    const float hy = static_cast<float>((R - 1u) * VIRTUAL_DOMAIN_HEIGHT / (R - 3u)) * 0.5f;
    const float sy = 2.0f * hy / static_cast<float>(R - 1u);

    const ZeRurInternalWarpTopology_t step{&in, nullptr, INVERSE};
    for (uint32_t r = 0; r < R; ++r) {
        ZeRurWarpGridCoord_t* row = out.grid + static_cast<size_t>(r) * C;
        const float y = std::fma(static_cast<float>(r), sy, -hy);
        for (uint32_t c = 0; c < C; ++c) row[c] = {std::fma(static_cast<float>(c), sx, -hx), y};
        // The row is both source and destination: its regular positions are replaced by their
        // mapped ones.
        ZERUR_CHECK_AT(kLines.inverseGridMapping, ZeRurInternalApplyTopologyOnPoints(&step, 1u, row, C, true, row),
                       "ZeRurInternalApplyTopologyOnPoints failed");
    }
    return NC_LIB_SUCCESS;
}

// Inverts a warp that has exactly one of grid and matrices enabled; both or neither is refused.
// The matrix path takes a single matrix only.
uint32_t ZeRurCalcInverseWarp(const ZeRurWarp_t& in, ZeRurWarp_t& out) {
    const bool gridOn = ZeRurFlagSet(in.grid.enable);
    const bool matricesOn = ZeRurFlagSet(in.matrices.enable);
    if (gridOn && matricesOn) {
        ZERUR_LOG_ERROR_AT(kLines.inverseBothEnabled, "Both grid and matrix are enabled.");
        return NC_LIB_INVALID_INPUT;
    }
    uint32_t status = NC_LIB_SUCCESS;
    if (gridOn) {
        status = ZeRurCalcInverseGrid(in.grid, out.grid);
    } else {
        if (!matricesOn) {
            ZERUR_LOG_ERROR_AT(kLines.inverseNoneEnabled, "Neither grid nor matrices are enabled.");
            return NC_LIB_INVALID_INPUT;
        }
        // The product is formed in 64 bits because a 32-bit one could wrap to 1, as 3 * 2863311531
        // does, and pass for a single matrix.
        if (static_cast<uint64_t>(in.matrices.numRows) * in.matrices.numColumns != 1u) {
            ZERUR_LOG_ERROR_AT(kLines.inverseMultipleMatrices, "Inverse matrix undefined for multiple matrices");
            return NC_LIB_INVALID_INPUT;
        }
        if (in.matrices.perspMatrices == nullptr || out.matrices.perspMatrices == nullptr) {
            ZERUR_LOG_NULL_POINTER_AT(kLines.inverseMatrixPointers, in.matrices.perspMatrices == nullptr
                                                                        ? "in.matrices.perspMatrices"
                                                                        : "out.matrices.perspMatrices");
            return NC_LIB_INVALID_INPUT;
        }
        ZeRurInternalMatrixInverse(&in.matrices.perspMatrices[0], &out.matrices.perspMatrices[0]);
        // The grid path gets this header copy inside ZeRurCalcInverseGrid, so the matrix path has
        // to do it here.
        WarpCommon::CopyGridHeader(in.grid, out.grid);
    }
    // With in and out the same object the matrix header is already in place.
    if (&out != &in) {
        out.matrices.enable = matricesOn;
        WarpCommon::CopyMatricesHeader(in.matrices, out.matrices);
    }
    // Swaps directions 0 and 1, so the inverse warp is labelled as running the opposite way. It is
    // set after the headers, whichever path was taken.
    out.direction = 1u - in.direction;
    return status;
}

uint32_t ZeRurWarpPoints(const ZeRurWarpGridCoord_t* inPoints, uint32_t numPoints, const ZeRurWarp_t* warp,
                         const ZeRurFloat2_t* inSize, const ZeRurFloat2_t* outSize, ZeRurWarpGridCoord_t* outPoints) {
    // Tested before the pointers, so a call with no points succeeds even when they are null.
    if (numPoints == 0u) return NC_LIB_SUCCESS;
    if (inPoints == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.pointsNullIn, "inPoints");
        return NC_LIB_INVALID_INPUT;
    }
    if (inSize == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.pointsNullInSize, "inSize");
        return NC_LIB_INVALID_INPUT;
    }
    if (outSize == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.pointsNullOutSize, "outSize");
        return NC_LIB_INVALID_INPUT;
    }
    if (outPoints == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.pointsNullOut, "outPoints");
        return NC_LIB_INVALID_INPUT;
    }
    if (warp == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.pointsNullWarp, "warp");
        return NC_LIB_INVALID_INPUT;
    }
    const bool matricesOn = ZeRurFlagSet(warp->matrices.enable);
    const bool gridOn = ZeRurFlagSet(warp->grid.enable);
    if (matricesOn && !WarpCommon::MatricesAreVirtual(warp->matrices)) {
        ZERUR_LOG_ERROR_AT(kLines.pointsMatricesVirtual, "warp.matrices should be virtual");
        return NC_LIB_INVALID_INPUT;
    }
    if (gridOn) {
        ZERUR_CHECK_AT(kLines.pointsGridVirtual, checkInputVirtualZeRurWarpGrid(&warp->grid),
                       "warp.grid should be virtual");
    }
    if (!matricesOn && !gridOn) {
        // With nothing enabled the points pass through unscaled. A move is used instead of a copy
        // because the two ranges may overlap.
        if (outPoints != inPoints) std::memmove(outPoints, inPoints, sizeof(ZeRurWarpGridCoord_t) * numPoints);
        return NC_LIB_SUCCESS;
    }

    ZeRurInternalWarpTopology_t steps[2];
    uint32_t numSteps = 0u;
    // Declared at function level because a step may point to assistGrid, which in turn points
    // here, and both must live until the steps have been applied.
    ZeRurWarpGridCoord_t assistPoints[kAssistGridSize * kAssistGridSize];
    ZeRurWarpGrid_t assistGrid{};
    assistGrid.grid = assistPoints;
    // The regular order is grid first, then matrices. Going back undoes the last step first, so
    // the OUT_2_IN branch queues the matrices before the grid, both as INVERSE.
    if (warp->direction != OUT_2_IN) {
        if (gridOn) steps[numSteps++] = {&warp->grid, nullptr, REGULAR};
        if (matricesOn) steps[numSteps++] = {nullptr, &warp->matrices, REGULAR};
    } else {
        if (matricesOn) {
            if (static_cast<uint64_t>(warp->matrices.numRows) * warp->matrices.numColumns == 1u) {
                steps[numSteps++] = {nullptr, &warp->matrices, INVERSE};
            } else {
                // Several matrices have no single inverse, so the warp is sampled into a 16 by 16
                // grid and that grid is applied in the inverse direction instead.
                const ZeRurWarpBuildAssistGridIn_t assistIn{warp, kAssistGridSize, kAssistGridSize};
                ZeRurWarpBuildAssistGridOut_t assistOut{&assistGrid, nullptr};
                ZERUR_CHECK_AT(kLines.pointsAssistGrid, ZeRurWarpBuildAssistGrid(&assistIn, &assistOut),
                               "BuildAssistGrid failed");
                steps[numSteps++] = {&assistGrid, nullptr, INVERSE};
            }
        }
        if (gridOn) steps[numSteps++] = {&warp->grid, nullptr, INVERSE};
    }

    // Scales pixel positions to the domain, whose origin is the image centre. With inSize->x =
    // 1920, x = 480 becomes 2048 - 4096 = -2048. The components of inSize must not be zero, since
    // they divide here.
    const float kx = static_cast<float>(VIRTUAL_DOMAIN_WIDTH) / inSize->x;
    const float ky = static_cast<float>(VIRTUAL_DOMAIN_HEIGHT) / inSize->y;
    for (uint32_t i = 0; i < numPoints; ++i) {
        // The point is read whole before its slot is written, so inPoints and outPoints may be the
        // same array.
        const ZeRurWarpGridCoord_t p = inPoints[i];
        outPoints[i] = {std::fma(kx, p.x, -4096.0f), std::fma(ky, p.y, -3072.0f)};
    }
    ZERUR_CHECK_AT(kLines.pointsMapping,
                   ZeRurInternalApplyTopologyOnPoints(steps, numSteps, outPoints, numPoints, true, outPoints),
                   "ZeRurInternalApplyTopologyOnPoints failed as part of ZeRurWarpPoints");
    // Undoes the centring at the output scale: with outSize->x = 1280, a mapped x of -2048 becomes
    // 2048 * 1280 / 8192 = 320.
    const float ox = outSize->x * (1.0f / 8192.0f);
    const float oy = outSize->y / 6144.0f;
    for (uint32_t i = 0; i < numPoints; ++i) {
        outPoints[i].x = (outPoints[i].x + 4096.0f) * ox;
        outPoints[i].y = (outPoints[i].y + 3072.0f) * oy;
    }
    return NC_LIB_SUCCESS;
}

namespace {

// The grid reversal steps log under the name of the exported function.
constexpr char kReverse[] = "ZeRurWarpReverseGridDirection";

// The mesh must be named in full, span a lattice and have at least four nodes along each side.
uint32_t CheckReversalInputs(const ZeRurWarpReverseGridDirectionIn_t* in, const ZeRurWarpGridCoord_t* outputGrid) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kReverse, kLines.reverseNullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->dstCoords == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kReverse, kLines.reverseNullDst, "in->dstCoords");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->srcGridRowCoords == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kReverse, kLines.reverseNullRows, "in->srcGridRowCoords");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->srcGridColumnCoords == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kReverse, kLines.reverseNullColumns, "in->srcGridColumnCoords");
        return NC_LIB_INVALID_INPUT;
    }
    if (outputGrid == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kReverse, kLines.reverseNullOut, "outputGrid");
        return NC_LIB_INVALID_INPUT;
    }
    const float minSpan = 1.0f / 8388608.0f;  // 2^-23
    // The comparisons are negated so that a NaN corner fails them too. Swapped corners and spans
    // below 2^-23 are refused as well, which keeps the lattice spacing positive.
    if (!(in->BottomRightX - in->TopLeftX >= minSpan) || !(in->BottomRightY - in->TopLeftY >= minSpan)) {
        ZERUR_LOG_ERROR_IN_AT(kReverse, kLines.reverseCoordinates,
                              "Coordinates are invalid: TopLeftX = %f, BottomRightX = %f, TopLeftY = %f, "
                              "BottomRightY = %f",
                              static_cast<double>(in->TopLeftX), static_cast<double>(in->BottomRightX),
                              static_cast<double>(in->TopLeftY), static_cast<double>(in->BottomRightY));
        return NC_LIB_INVALID_INPUT;
    }
    // Negative output sizes are refused along with small ones: compared unsigned they would pass
    // and then drive the output loops with a negative count.
    if (in->numColumns <= 3u || in->numRows <= 3u || in->invX <= 3 || in->invY <= 3) {
        ZERUR_LOG_ERROR_IN_AT(kReverse, kLines.reverseGridSize,
                              "grid size is invalid, cols = %u, rows = %u, invX = %d, invY = %d", in->numColumns,
                              in->numRows, in->invX, in->invY);
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// Every mesh cell, split in two triangles along the diagonal the split mode chooses, writes the
// lattice nodes it covers; the rest stay NaN.
void RasteriseMesh(const Reversal& rv) {
    const ZeRurWarpReverseGridDirectionIn_t& in = rv.in;
    const uint32_t rows = in.numRows;
    const uint32_t columns = in.numColumns;
    const float invDx = 1.0f / rv.dx;
    const float invDy = 1.0f / rv.dy;
    const size_t total = static_cast<size_t>(in.invX) * static_cast<size_t>(in.invY);
    // Clears both components, as x marks the node as empty and y marks it as not yet queued for
    // extrapolation.
    for (size_t k = 0; k < total; ++k) rv.out[k] = {NAN, NAN};

    auto triangle = [&](uint32_t c1, uint32_t r1, uint32_t c2, uint32_t r2, uint32_t c3, uint32_t r3) {
        handleTriangle(static_cast<int>(c1), static_cast<int>(r1), static_cast<int>(c2), static_cast<int>(r2),
                       static_cast<int>(c3), static_cast<int>(r3), in.dstCoords, static_cast<int>(columns),
                       in.srcGridRowCoords, in.srcGridColumnCoords, in.TopLeftX, rv.dx, in.invX, in.TopLeftY, rv.dy,
                       in.invY, invDx, invDy, rv.out);
    };
    for (uint32_t r = 0; r + 1u < rows; ++r) {
        for (uint32_t c = 0; c + 1u < columns; ++c) {
            // Split mode 1 cuts along the diagonal from (c, r) to (c + 1, r + 1), and mode 2
            // alternates like a chessboard: cell r = 0, c = 1 takes that diagonal while r = 1, c =
            // 1 takes the other. Remaining modes use the other diagonal throughout.
            const bool mainDiagonal = in.triangleSplit == 1u || (in.triangleSplit == 2u && ((r ^ c) & 1u) != 0u);
            if (mainDiagonal) {
                triangle(c, r, c + 1u, r + 1u, c, r + 1u);
                triangle(c, r, c + 1u, r, c + 1u, r + 1u);
            } else {
                triangle(c, r, c + 1u, r, c, r + 1u);
                triangle(c, r + 1u, c + 1u, r, c + 1u, r + 1u);
            }
        }
    }
}

// Covered nodes become positions; with a nearest fill, each empty node outside the mesh outline
// takes its nearest outer mesh node. Returns whether a node inside the outline was held back.
bool FillFromMesh(const Reversal& rv, const ZeRurWarpGridCoord_t* outline, uint32_t outlineCount) {
    const ZeRurWarpReverseGridDirectionIn_t& in = rv.in;
    // Becomes the largest landing x of the mesh, or stays 0 if none is positive, and is handed to
    // the outline test below.
    float rayMaxX = 0.0f;
    for (size_t k = 0; k < static_cast<size_t>(in.numRows) * in.numColumns; ++k)
        if (in.dstCoords[k].x > rayMaxX) rayMaxX = in.dstCoords[k].x;

    const bool nearestFill = in.fillMode <= 1u;
    bool heldBack = false;
    for (int32_t i = 0; i < rv.invY; ++i) {
        const float Y = rv.LatticeY(i);
        for (int32_t j = 0; j < rv.invX; ++j) {
            const float X = rv.LatticeX(j);
            ZeRurWarpGridCoord_t& node = rv.Node(i, j);
            if (!std::isnan(node.x)) {
                // Rasterised nodes hold offsets, so the lattice position is added to them. This
                // must happen once, and before extrapolation, whose results are already positions.
                node.x += X;
                node.y += Y;
            } else if (nearestFill) {
                if (ZeRurFlagSet(in.polygonCheck) &&
                    !ZeRurInternalIsPointCertainlyOnOrOutsideBoundaryOfPolygon(outline, outlineCount, X, Y, rayMaxX)) {
                    // A hole inside the outline may lie far from the outer rings, so it stays
                    // empty here and FillLeftovers searches the whole mesh for it.
                    heldBack = true;
                    continue;
                }
                node = rv.NearestOuter(X, Y);
            }
        }
    }
    return heldBack;
}

// The nodes still empty take the nearest node of the whole mesh.
void FillLeftovers(const Reversal& rv) {
    bool logged = false;
    for (int32_t i = 0; i < rv.invY; ++i) {
        for (int32_t j = 0; j < rv.invX; ++j) {
            if (rv.Filled(i, j)) continue;
            // The message is logged for the first such node only, however many follow.
            if (!logged) {
                ZERUR_LOG_ERROR_IN_AT(kReverse, kLines.reverseCornerCase, "Corner case in reverse grid calc");
                logged = true;
            }
            rv.Node(i, j) = rv.NearestAll(rv.LatticeX(j), rv.LatticeY(i));
        }
    }
}

}  // namespace

// Runs the reversal in a fixed order: check, outline, rasterise, count the empty nodes, convert
// and fill, extrapolate, then fill what is left. Fill modes 0 and 1 take the nearest node, while
// higher modes extrapolate.
uint32_t ZeRurWarpReverseGridDirection(const ZeRurWarpReverseGridDirectionIn_t* in, ZeRurWarpGridCoord_t* outputGrid,
                                       ZeRurWarpReverseGridStatistics_t* statistics) {
    ZERUR_RETURN_ON_FAILURE(CheckReversalInputs(in, outputGrid));
    // Number of nodes on the mesh border with corners counted once: 4 rows by 5 columns give 2 *
    // (4 + 5 - 2) = 14.
    const size_t outlineCount = 2u * (static_cast<size_t>(in->numRows) + in->numColumns - 2u);
    WorkArray<ZeRurWarpGridCoord_t> outline(outlineCount);
    if (outline.data() == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.reverseOutline, "gridExternalPoints");
        return NC_LIB_INVALID_INPUT;
    }
    CreatePolygonFromExternalPointsOfGrid(in->dstCoords, in->numColumns, in->numRows,
                                          static_cast<uint32_t>(outlineCount), outline.data());

    Reversal rv{*in, outputGrid, in->invX, in->invY, 0.0f, 0.0f};
    // Divides by the number of intervals, not nodes: a span of 100 with invX = 5 gives dx = 25.
    // Both spacings must be set before RasteriseMesh, which takes their reciprocals.
    rv.dx = (in->BottomRightX - in->TopLeftX) / static_cast<float>(in->invX - 1);
    rv.dy = (in->BottomRightY - in->TopLeftY) / static_cast<float>(in->invY - 1);
    RasteriseMesh(rv);

    const size_t total = static_cast<size_t>(in->invX) * static_cast<size_t>(in->invY);
    // Counted before any filling, since FillFromMesh may remove the NaN marks. The count sizes the
    // extrapolation lists and feeds the statistics.
    size_t emptyCount = 0u;
    for (size_t k = 0; k < total; ++k)
        if (std::isnan(outputGrid[k].x)) ++emptyCount;

    const bool nearestFill = in->fillMode <= 1u;
    // Needed in every fill mode, because it also turns the rasterised offsets into positions.
    const bool heldBack = FillFromMesh(rv, outline.data(), static_cast<uint32_t>(outlineCount));
    if (!nearestFill && emptyCount > 0u) {
        if (!ExtrapolateInWaves(rv, emptyCount)) return NC_LIB_INVALID_INPUT;
    }
    // Catches holes held back inside the outline as well as nodes the waves could not reach.
    if (heldBack || !nearestFill) {
        FillLeftovers(rv);
    }
    if (statistics != nullptr) {
        // Share of lattice nodes the mesh did not cover, however they were filled later: 30 of 240
        // gives 12.5.
        statistics->extrapolatedPercent = static_cast<float>(emptyCount * 100u) / static_cast<float>(total);
    }
    return NC_LIB_SUCCESS;
}
