// Matrix products, warp composition under the three merge modes, the MFHDR composition that
// weakens the first warp's matrix until the output window stays inside the domain, and the
// dilution of a grid that pulls pixels from outside the domain.
#include <cmath>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurica.h"
#include "zerur/warp/zerurwarp.h"

// Builds a single warp that acts like S followed by F. ZeRurWarpComposition checks both inputs,
// clears the output's enable flags and lets Merger write into the output's own arrays as matrices,
// a grid or both. Parts act in the order S matrices, S grid, F matrices, F grid, and a merge may
// only fold neighbours of that order. The MFHDR entry point first looks for a blend weight on the
// border of the output window, then calls the ordinary composition with the weakened copy of F.
// The grid verification stands apart: it tries rising dilution levels, and its worker rewrites the
// grid only once a level succeeds.
ZERUR_LOG_UNIT("zerur/warp/warp_compose.cpp");

namespace {

// With one ring node outside the domain on each side, 35 columns leave 32 cells across 8192 units
// and 27 rows leave 24 cells across 6144, so a cell is 256 units both ways.
constexpr uint32_t kResampleColumns = 35u;
constexpr uint32_t kResampleRows = 27u;
// Must equal what the MFHDR border walk stores: 11 points on the top, 7 on the right, 10 on the
// bottom, the bottom left corner and 7 on the left.
constexpr uint32_t kBorderPoints = 36u;
constexpr uint32_t kVerifyPoints = 16u;
// M starts at 1 and drops by 0.02 a pass, so the last of the 51 passes runs at about 0, the
// strongest dilution a level offers.
constexpr int kVerifyPasses = 51;
// Highest dilution level the no-breach verification tries (at most 167 worker runs).
constexpr int kMaxDilutionLevel = 999;

bool On(const bool& flag) { return ZeRurFlagSet(flag); }

// Looks at the layout only, so callers test the enable flag first.
bool IsSingle(const ZeRurWarpMatrices_t& m) { return m.numRows == 1u && m.numColumns == 1u; }

// The limits themselves count as inside. A NaN coordinate fails the comparisons and so counts as
// outside.
bool Inside(const ZeRurWarpGridCoord_t& p) { return p.x >= -4096.0f && p.x <= 4096.0f && p.y >= -3072.0f && p.y <= 3072.0f; }

// Matrices of a composition input: enabled ones must be virtual and fit the nine-matrix arrays;
// either centre type is accepted.
bool CompositionMatricesValid(const ZeRurWarpMatrices_t& m) {
    return !On(m.enable) || WarpCommon::MatricesAreVirtual(m);
}

// A window of the full frame in virtual coordinates.
struct VirtualWindow {
    // Left and top are positions measured from the frame centre, while width and height are plain
    // lengths; that is why only the first two get the -4096 and -3072 shift in ToVirtual.
    float left;
    float top;
    float width;
    float height;
};

// Example: windowLeft 400 and windowWidth 3200 in a fullWidth of 4000 give left = 0.1 x 8192 -
// 4096 = -3276.8 and width = 6553.6, so the right edge is 3276.8. The full sizes are divisors and
// must not be zero.
VirtualWindow ToVirtual(const WindowRegionFl_s& fov) {
    return {std::fma(fov.windowLeft / fov.fullWidth, 8192.0f, -4096.0f),
            std::fma(fov.windowTop / fov.fullHeight, 6144.0f, -3072.0f),
            fov.windowWidth / fov.fullWidth * 8192.0f,
            fov.windowHeight / fov.fullHeight * 6144.0f};
}

// What failed in a merge; the composition logs it under its own name.
enum class MergeFailure { None, NoWindow, Corners, GridMapping };

// The merge of one composition: F acts last, S first.
class Merger {
public:
    // Stays None on success, but also where MapGrid is told not to record a failure, so the
    // returned status decides whether the merge worked.
    MergeFailure failure = MergeFailure::None;

    // Only references are kept, so the three warps must outlive the merger. The caller must have
    // cleared both enable flags of O, because a merge writes just the parts it produces and leaves
    // the other one as it finds it.
    Merger(const ZeRurWarp_t& f, const ZeRurWarp_t& s, ZeRurWarp_t& o) : F(f), S(s), O(o) {}

    // The window is read only by the no-breach merge. That mode without enabled matrices on either
    // side falls through to KeepMatrices, as does a mode value that matches neither test.
    uint32_t Run(uint32_t mode, const WindowRegionFl_s* fov) {
        if (mode == MERGE_TO_GRID) return MergeToGrid();
        if (mode == MERGE_KEEP_MATRICES_NO_BREACH && (On(S.matrices.enable) || On(F.matrices.enable)))
            return MergeNoBreach(fov);
        return KeepMatrices();
    }

private:
    const ZeRurWarp_t& F;
    const ZeRurWarp_t& S;
    ZeRurWarp_t& O;

    void CopyMatrices(const ZeRurWarpMatrices_t& m) { memcpyMatrices(&O.matrices, &m); }
    void CopyGrid(const ZeRurWarpGrid_t& g) { memcpyGrid(&O.grid, &g); }

    // O.M = F.M[0] x S.M[0] as one centred virtual matrix.
    void Product() {
        // F stands on the left because S acts on a point first: F(S(p)) = (F x S)p. Both inputs
        // must be enabled single matrices, since only element 0 of each is read.
        ZeRurMatrixProduct(F.matrices.perspMatrices[0].T, S.matrices.perspMatrices[0].T, O.matrices.perspMatrices[0].T);
        O.matrices.enable = true;
        O.matrices.numRows = 1u;
        O.matrices.numColumns = 1u;
        O.matrices.centerType = CENTERED;
        O.matrices.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
        // The product takes the lower confidence of its factors: 200 and 256 give 200.
        O.matrices.confidence =
            F.matrices.confidence < S.matrices.confidence ? F.matrices.confidence : S.matrices.confidence;
    }

    // O.G = M sampled on the regular 27 x 35 lattice with the extra ring.
    void Resample(const ZeRurWarpMatrices_t& m) {
        ZeRurInternalResamplePerspectiveToGrid(&m, kResampleColumns, kResampleRows,
                                               EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, false, &O.grid);
    }

    // Maps the nodes of O.G through the listed parts (REGULAR, in order).
    uint32_t MapGrid(const ZeRurWarpGrid_t* g1, const ZeRurWarpMatrices_t* m2, const ZeRurWarpGrid_t* g3,
                     bool logFailure = true) {
        // One slot for each parameter; a null part takes no slot, so the remaining ones stay
        // packed and in order.
        ZeRurInternalWarpTopology_t steps[3];
        uint32_t n = 0u;
        if (g1 != nullptr) steps[n++] = {g1, nullptr, REGULAR};
        if (m2 != nullptr) steps[n++] = {nullptr, m2, REGULAR};
        if (g3 != nullptr) steps[n++] = {g3, nullptr, REGULAR};
        // O.grid must already hold its nodes, copied or resampled, because its own sizes set the
        // count and its nodes are replaced in place by their images.
        const uint32_t count = O.grid.numRows * O.grid.numColumns;
        const uint32_t status = ZeRurInternalApplyTopologyOnPoints(steps, n, O.grid.grid, count, false, O.grid.grid);
        if (status != NC_LIB_SUCCESS && logFailure) failure = MergeFailure::GridMapping;
        return status;
    }

    // S's matrices stay matrices in the output and what acts after them goes into the output's
    // grid. F's matrices cannot join S's matrices once S's grid lies between them, so they are
    // then applied to the grid nodes. Only when S has no grid and both sides are single matrices
    // do they become one product.
    uint32_t KeepMatrices() {
        const bool sm = On(S.matrices.enable), sg = On(S.grid.enable);
        const bool fm = On(F.matrices.enable), fg = On(F.grid.enable);
        // S changes nothing, so F is the whole result.
        if (!sm && !sg) {
            CopyMatrices(F.matrices);
            CopyGrid(F.grid);
            return NC_LIB_SUCCESS;
        }
        if (!sm) {  // S.G only
            CopyGrid(S.grid);
            if (!fm && !fg) return NC_LIB_SUCCESS;
            return MapGrid(nullptr, fm ? &F.matrices : nullptr, &F.grid);
        }
        if (!sg) {  // S.M only
            if (!fm) {
                CopyMatrices(S.matrices);
                CopyGrid(F.grid);
                return NC_LIB_SUCCESS;
            }
            // Two single matrices multiply without any sampling, and F's grid still acts after the
            // product, so its nodes can be copied unchanged.
            if (IsSingle(F.matrices) && IsSingle(S.matrices)) {
                Product();
                CopyGrid(F.grid);
                return NC_LIB_SUCCESS;
            }
            // With several regions on either side no single product matrix describes the result. S
            // keeps its matrices, and F's are sampled into the grid that runs after them.
            CopyMatrices(S.matrices);
            Resample(F.matrices);
            return MapGrid(nullptr, nullptr, &F.grid);
        }
        // S.M and S.G
        if (!fm && !fg) {
            CopyMatrices(S.matrices);
            CopyGrid(S.grid);
            return NC_LIB_SUCCESS;
        }
        // S's matrices act before its grid and remain untouched; only the grid nodes are carried
        // on through F.
        CopyMatrices(S.matrices);
        CopyGrid(S.grid);
        return MapGrid(nullptr, fm ? &F.matrices : nullptr, &F.grid);
    }

    // Puts the result into a grid whenever a grid takes part. Matrices survive only where no grid
    // is enabled and they need no sampling: one side's matrices alone, or two single matrices that
    // become a product. Sampling always starts with the part that acts first, and the later parts
    // then move the sampled nodes.
    uint32_t MergeToGrid() {
        const bool sm = On(S.matrices.enable), sg = On(S.grid.enable);
        const bool fm = On(F.matrices.enable), fg = On(F.grid.enable);
        if (!sm && !sg) {
            // This also covers an F without enabled parts: its disabled grid is copied as a header
            // only, so the output stays disabled.
            if (!fm) {
                CopyGrid(F.grid);
                return NC_LIB_SUCCESS;
            }
            if (!fg) {
                CopyMatrices(F.matrices);
                return NC_LIB_SUCCESS;
            }
            // F's matrices act before F's grid, so they supply the nodes and the grid then maps
            // them.
            Resample(F.matrices);
            return MapGrid(nullptr, nullptr, &F.grid);
        }
        if (!sm) {  // S.G only
            CopyGrid(S.grid);
            return MapGrid(nullptr, fm ? &F.matrices : nullptr, &F.grid);
        }
        if (!sg) {  // S.M only
            if (!fm) {
                if (!fg) {
                    CopyMatrices(S.matrices);
                    return NC_LIB_SUCCESS;
                }
                Resample(S.matrices);
                return MapGrid(nullptr, nullptr, &F.grid);
            }
            if (IsSingle(F.matrices) && IsSingle(S.matrices)) {
                if (!fg) {
                    Product();
                    return NC_LIB_SUCCESS;
                }
                // The product, sampled on F's own grid shape, then through F's grid.
                ZeRurPerspTransformSingle_t product;
                // Multiplying first means a single sampling carries both matrices.
                ZeRurMatrixProduct(F.matrices.perspMatrices[0].T, S.matrices.perspMatrices[0].T, product.T);
                // The copy brings along S's transformDefinedOn and confidence; layout, centre type
                // and matrix pointer are then replaced. The pointer refers to the local product,
                // so this header must not be used beyond this block.
                ZeRurWarpMatrices_t single = S.matrices;
                single.enable = true;
                single.numRows = 1u;
                single.numColumns = 1u;
                single.centerType = CENTERED;
                single.perspMatrices = &product;
                // Both dimensions must match the larger grid shape before the high resolution
                // sampling is requested.
                const bool highRes =
                    F.grid.numRows == ZERUR_GRID_51X67_ROWS && F.grid.numColumns == ZERUR_GRID_51X67_COLUMNS;
                ZeRurInternalResamplePerspectiveToGrid(&single, F.grid.numColumns, F.grid.numRows,
                                                       EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, highRes, &O.grid);
                // The last argument leaves the failure field at None, so the composition returns
                // the status without its grid mapping message.
                return MapGrid(nullptr, nullptr, &F.grid, false);
            }
            Resample(S.matrices);
            return MapGrid(nullptr, &F.matrices, &F.grid);
        }
        // The sampled nodes already contain S's matrices; S's grid, F's matrices and F's grid
        // follow in their acting order.
        Resample(S.matrices);
        return MapGrid(&S.grid, fm ? &F.matrices : nullptr, &F.grid);
    }

    // Uses O's matrices as scratch space for the combined matrices and sends the four corners of
    // the output window through them. If one corner leaves the domain, everything is merged into a
    // grid; otherwise the matrices are kept. Grids take no part in this test.
    uint32_t MergeNoBreach(const WindowRegionFl_s* fov) {
        if (fov == nullptr) {
            failure = MergeFailure::NoWindow;
            return NC_LIB_INVALID_INPUT;
        }
        const bool sm = On(S.matrices.enable), fm = On(F.matrices.enable);
        // The layout comes from S when it has matrices, else from F. Run calls this only when at
        // least one of them does.
        const ZeRurWarpMatrices_t& header = sm ? S.matrices : F.matrices;
        O.matrices.enable = true;
        WarpCommon::CopyMatricesHeader(header, O.matrices);
        const uint32_t count = header.numRows * header.numColumns;
        for (uint32_t k = 0; k < count; ++k) {
            // Both present: F's matrix before each region of S.
            if (sm && fm) {
                ZeRurMatrixProduct(F.matrices.perspMatrices[0].T, S.matrices.perspMatrices[k].T,
                                   O.matrices.perspMatrices[k].T);
            } else {
                O.matrices.perspMatrices[k] = header.perspMatrices[k];
            }
        }
        const VirtualWindow v = ToVirtual(*fov);
        const float right = v.left + v.width;
        const float bottom = v.top + v.height;
        ZeRurWarpGridCoord_t corners[4] = {{v.left, v.top}, {right, v.top}, {v.left, bottom}, {right, bottom}};
        const ZeRurInternalWarpTopology_t step{nullptr, &O.matrices, REGULAR};
        const uint32_t status = ZeRurInternalApplyTopologyOnPoints(&step, 1u, corners, 4u, false, corners);
        if (status != NC_LIB_SUCCESS) {
            failure = MergeFailure::Corners;
            return status;
        }
        // The matrices were needed only for the corner test. If the flag stayed set, a merge that
        // writes just a grid would hand out these scratch matrices as part of its result.
        O.matrices.enable = false;
        for (const ZeRurWarpGridCoord_t& c : corners) {
            if (!Inside(c)) return MergeToGrid();
        }
        return KeepMatrices();
    }
};

// Band weight of index i of n for one breached pair of sides.
float BandWeight(bool nearBreached, bool farBreached, float i, float n, float m, float level) {
    // Example with n = 35, m = 0.1 and level = 3: inner is 3.5 and outer is 10.5. On the near side
    // indices 0 to 3 weigh 1, index 7 weighs (10.5 - 7) / 7 = 0.5 and index 11 weighs 0. On the
    // far side index 28 weighs (28 - 24.5) / 7 = 0.5 and indices from 32 up weigh 1.
    const float inner = n * m;
    const float outer = level * n * m;
    // Equals (level - 1) x n x m, so the ramps below need a level above 1 and a positive margin to
    // avoid dividing by zero.
    const float span = outer - inner;
    // The near side wins where both bands reach an index. The caller keeps (level + 1) x m below
    // 1, which puts outer below n - inner, so the near ramp ends before the far side's full weight
    // begins.
    if (nearBreached && i < outer) {
        if (i <= inner) return 1.0f;
        return (outer - i) / span;
    }
    if (farBreached) {
        if (i >= n - inner) return 1.0f;
        if (i > n - outer) return (i - (n - outer)) / span;
    }
    return 0.0f;
}

}  // namespace

// Row-major 3 x 3 product. Both factors are copied first, so C may be the same array as A or B.
void ZeRurMatrixProduct(const float A[9], const float B[9], float C[9]) {
    float a[9];
    float b[9];
    for (int k = 0; k < 9; ++k) {
        a[k] = A[k];
        b[k] = B[k];
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // For i = 1 and j = 2 this is a[3] x b[2] + a[4] x b[5] + a[5] x b[8]. Regrouping the
            // fused operations can change the last bits of the result.
            C[3 * i + j] = std::fma(a[3 * i + 2], b[6 + j], std::fma(a[3 * i], b[j], a[3 * i + 1] * b[3 + j]));
        }
    }
}

// Rewrites a matrix for coordinates p' = scale x (p - centre): it undoes scale and centre, applies
// the original matrix, then applies centre and scale again. The scales are divisors and must not
// be zero.
uint32_t ZeRurCenterAndScaleMatrix(float centerX, float centerY, float scaleX, float scaleY, const float in[9],
                                   float out[9]) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER("in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("out");
        return NC_LIB_INVALID_INPUT;
    }
    // Working on a copy lets in and out be the same array, since entries are read after others
    // have been written.
    float m[9];
    for (int k = 0; k < 9; ++k) m[k] = in[k];
    const float a = centerX;
    const float b = centerY;
    const float rc = 1.0f / scaleX;
    const float rd = 1.0f / scaleY;
    // This is the new bottom right entry. The two translation entries below subtract the centre
    // times this value, so it is computed first.
    const float t = std::fma(a, m[6], b * m[7]) + m[8];
    out[8] = t;
    out[6] = rc * m[6];
    out[7] = rd * m[7];
    out[0] = std::fma(-a, m[6], m[0]);
    out[4] = m[4] - b * m[7];
    out[1] = (rd / rc) * std::fma(-a, m[7], m[1]);
    out[3] = (rc / rd) * std::fma(-b, m[6], m[3]);
    // Example: a pure shift of 10 in x with scaleX = 2 has t = 1, the centre terms cancel, and the
    // result is 10 / 0.5 = 20, the same shift in scaled units.
    out[2] = (m[2] + std::fma(-a, t, std::fma(a, m[0], b * m[1]))) / rc;
    out[5] = (m[5] + std::fma(-b, t, std::fma(a, m[3], b * m[4]))) / rd;
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurWarpComposition(const ZeRurWarp_t* firstWarp, const ZeRurWarp_t* secondWarp,
                              ZeRurWarpMergeMode mergeMode, const WindowRegionFl_s* output_crop_fov,
                              ZeRurWarp_t* output) {
    if (firstWarp == nullptr) {
        ZERUR_LOG_NULL_POINTER("firstWarp");
        return NC_LIB_INVALID_INPUT;
    }
    if (secondWarp == nullptr) {
        ZERUR_LOG_NULL_POINTER("secondWarp");
        return NC_LIB_INVALID_INPUT;
    }
    if (output == nullptr) {
        ZERUR_LOG_NULL_POINTER("output");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&firstWarp->grid), "Invalid firstWarp grid");
    if (!CompositionMatricesValid(firstWarp->matrices)) {
        ZERUR_LOG_ERROR("Invalid firstWarp matrices");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&secondWarp->grid), "Invalid secondWarp grid");
    if (!CompositionMatricesValid(secondWarp->matrices)) {
        ZERUR_LOG_ERROR("Invalid secondWarp matrices");
        return NC_LIB_INVALID_INPUT;
    }
    // The output's arrays receive up to nine matrices and a full grid.
    if (output->matrices.perspMatrices == nullptr) {
        ZERUR_LOG_NULL_POINTER("output->matrices.perspMatrices");
        return NC_LIB_INVALID_INPUT;
    }
    if (output->grid.grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("output->grid.grid");
        return NC_LIB_INVALID_INPUT;
    }
    // Merger relies on cleared flags. They are cleared before the merge reads its inputs, so the
    // output must be a separate warp from both of them.
    output->matrices.enable = false;
    output->grid.enable = false;
    Merger merger(*firstWarp, *secondWarp, *output);
    const uint32_t status = merger.Run(static_cast<uint32_t>(mergeMode), output_crop_fov);
    switch (merger.failure) {
        case MergeFailure::NoWindow: ZERUR_LOG_NULL_POINTER("output_crop_fov"); break;
        case MergeFailure::Corners: ZERUR_LOG_ERROR("Apply Topology failed on outmost matrices"); break;
        case MergeFailure::GridMapping:
            ZERUR_LOG_ERROR("ZeRurInternalApplyTopologyOnPoints failed as part of ZeRurWarpComposition");
            break;
        case MergeFailure::None: break;
    }
    return status;
}

// Looks for the largest weight, in steps of 0.05 down from 1, at which the window's border stays
// inside the domain after S and the weakened F. The weight is reported through matrixWeight, and
// the weakened F then goes through the normal no-breach composition.
uint32_t ZeRurWarpComposition_MFHDR_NoBreach(const ZeRurWarp_t* firstWarp, const ZeRurWarp_t* secondWarp,
                                             WindowRegionFl_s output_crop_fov, ZeRurWarp_t* output,
                                             float* matrixWeight) {
    if (firstWarp == nullptr) {
        ZERUR_LOG_NULL_POINTER("firstWarp");
        return NC_LIB_INVALID_INPUT;
    }
    if (secondWarp == nullptr) {
        ZERUR_LOG_NULL_POINTER("secondWarp");
        return NC_LIB_INVALID_INPUT;
    }
    if (output == nullptr) {
        ZERUR_LOG_NULL_POINTER("output");
        return NC_LIB_INVALID_INPUT;
    }
    if (matrixWeight == nullptr) {
        ZERUR_LOG_NULL_POINTER("matrixWeight");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurWarp_t& F = *firstWarp;
    const ZeRurWarp_t& S = *secondWarp;
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&F.grid), "Invalid firstWarp grid");
    uint32_t status = checkInputVirtualCenteredZeRurWarpMatrices(&F.matrices);
    // Only one matrix is blended toward the identity: several regions are refused.
    if (status == NC_LIB_SUCCESS && On(F.matrices.enable) && !IsSingle(F.matrices)) status = NC_LIB_INVALID_INPUT;
    ZERUR_CHECK(status, "Invalid firstWarp matrices");
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&S.grid), "Invalid secondWarp grid");
    ZERUR_CHECK(checkInputVirtualCenteredZeRurWarpMatrices(&S.matrices), "Invalid secondWarp matrices");
    const bool sm = On(S.matrices.enable), sg = On(S.grid.enable);
    const bool fm = On(F.matrices.enable), fg = On(F.grid.enable);
    // Nothing is enabled, so there is nothing to weaken: the output takes F's direction and its
    // disabled parts, with full weight.
    if (!sm && !sg && !fm && !fg) {
        memcpyWarp(output, firstWarp);
        *matrixWeight = 1.0f;
        return NC_LIB_SUCCESS;
    }

    ZeRurPerspTransformSingle_t blended;
    ZeRurWarpMatrices_t B = F.matrices;
    // The chain below holds a pointer to B, and B points at blended. Each call of blend therefore
    // changes what the next mapping applies without rebuilding the chain.
    B.perspMatrices = &blended;
    // Entries 0, 4 and 8 are the identity's ones. With w = 0.75 a diagonal entry of 1.2 becomes
    // 0.9 + 0.25 = 1.15 and a shift of 40 becomes 30. It reads F's matrix array, so it is called
    // only when F's matrices are enabled.
    auto blend = [&](float w) {
        for (int k = 0; k < 9; ++k) {
            const float identity = (k % 4 == 0) ? 1.0f : 0.0f;
            blended.T[k] = w * F.matrices.perspMatrices[0].T[k] + (1.0f - w) * identity;
        }
    };
    ZeRurInternalWarpTopology_t steps[4];
    uint32_t n = 0u;
    if (sm) steps[n++] = {nullptr, &S.matrices, REGULAR};
    if (sg) steps[n++] = {&S.grid, nullptr, REGULAR};
    if (fm) steps[n++] = {nullptr, &B, REGULAR};
    if (fg) steps[n++] = {&F.grid, nullptr, REGULAR};

    const auto [left, top, w, h] = ToVirtual(output_crop_fov);
    const float right = left + w;
    const float bottom = top + h;
    ZeRurWarpGridCoord_t border[kBorderPoints];
    uint32_t k = 0u;
    // The walk starts at the top left and goes along the top, down the right, back along the
    // bottom and up the left. Each loop skips the corner already stored, so no point occurs twice.
    for (int i = 0; i <= 10; ++i) border[k++] = {left + (static_cast<float>(i) / 10.0f) * w, top};
    for (int i = 1; i <= 7; ++i) border[k++] = {right, top + (static_cast<float>(i) / 8.0f) * h};
    for (int i = 0; i <= 9; ++i) border[k++] = {right - (static_cast<float>(i) / 10.0f) * w, bottom};
    border[k++] = {left, bottom};
    for (int i = 1; i <= 7; ++i) border[k++] = {left, bottom - (static_cast<float>(i) / 8.0f) * h};

    float weight = 1.0f;
    // Without matrices in F the mapping is the same on every turn, so the weight ends at 1 or runs
    // down to 0.
    for (;;) {
        if (fm) blend(weight);
        ZeRurWarpGridCoord_t mapped[kBorderPoints];
        ZERUR_CHECK(ZeRurInternalApplyTopologyOnPoints(steps, n, border, kBorderPoints, false, mapped),
                    "ZeRurInternalApplyTopologyOnPoints failed");
        bool inside = true;
        for (const ZeRurWarpGridCoord_t& p : mapped) inside = inside && Inside(p);
        if (inside) break;
        weight -= 0.05f;
        // Repeated subtraction need not hit 0 exactly; the clamp makes the test below end the
        // loop. Weight 0 is accepted without mapping the border again.
        if (weight < 0.0f) weight = 0.0f;
        if (weight == 0.0f) break;
    }
    *matrixWeight = weight;

    // A shallow copy: it shares F's grid array, and its matrix pointer is redirected to the local
    // blend for the call below.
    ZeRurWarp_t first = F;
    if (fm && weight != 0.0f) {
        blend(weight);
        first.matrices = B;
    } else {
        // Weight 0 would make the matrix the identity, so it is left out altogether.
        first.matrices.enable = false;
    }
    return ZeRurWarpComposition(&first, secondWarp, MERGE_KEEP_MATRICES_NO_BREACH, &output_crop_fov, output);
}

// Samples the grid at 16 points on the border of a window shrunk by the margin. The first pass
// finds which sides of the domain are breached; later passes pull the nodes near those sides
// harder towards their undistorted positions until all samples fit. On false the nodes are
// unchanged, so the caller can retry the same grid at another level.
bool ZeRurWarpVerifyGrid_NoBreachInternal(ZeRurWarpGrid_t* grid, float alignmentMargin, int level,
                                          float* gridWeight) {
    // Exported on its own: the grid is walked by its sizes, which must name points of its array.
    if (grid == nullptr || grid->grid == nullptr || gridWeight == nullptr || WarpCommon::GridPointCount(*grid) == 0u) {
        return false;
    }
    const float m = alignmentMargin;
    const float R = static_cast<float>(grid->numRows);
    const float C = static_cast<float>(grid->numColumns);
    const float W = static_cast<float>(grid->transformDefinedOn.widthPixels);
    const float H = static_cast<float>(grid->transformDefinedOn.heightLines);
    const float L = static_cast<float>(level);

    // With m = 0.1 the window runs from -3686.4 to 3686.4 in x, half the margin taken from each
    // side.
    const float x0 = 4096.0f * m - 4096.0f;
    const float y0 = 3072.0f * m - 3072.0f;
    const float width = 8192.0f * (1.0f - m);
    const float height = 6144.0f * (1.0f - m);
    const float x1 = x0 + width;
    const float y1 = y0 + height;
    ZeRurWarpGridCoord_t samples[kVerifyPoints];
    // Each side starts at its own corner and stops one step before the next, which gives 16
    // different points.
    for (int k = 0; k < 4; ++k) {
        const float fk = static_cast<float>(k);
        samples[k] = {x0 + fk * width / 4.0f, y0};
        samples[4 + k] = {x1, y0 + fk * height / 4.0f};
        samples[8 + k] = {x1 - fk * width / 4.0f, y1};
        samples[12 + k] = {x0, y1 - fk * height / 4.0f};
    }
    if (!ZeRurIsGridSizeWarpSupported(grid->numRows, grid->numColumns)) {
        ZERUR_LOG_ASSERTION("ZeRurIsGridSizeWarpSupported(grid->numRows, grid->numColumns)");
    }
    const ZeRurIcaFixedPoint& setup = ZeRurInternalIcaFixedPoint(grid->numRows == ZERUR_GRID_51X67_ROWS);
    const int32_t lastRow = static_cast<int32_t>(grid->numRows) - 1;
    const int32_t lastColumn = static_cast<int32_t>(grid->numColumns) - 1;
    // Set on pass 0 and fixed afterwards. The lambda below captures them by reference, so later
    // passes see what pass 0 found.
    bool left = false, right = false, top = false, bottom = false;

    // Computes a node's diluted position without storing it, so every pass starts from the
    // original nodes instead of adding to the previous pass. At M = 1 the share a is 0 and the
    // node comes back unchanged.
    auto diluted = [&](int32_t r, int32_t c, float M) {
        const ZeRurWarpGridCoord_t p = grid->grid[static_cast<size_t>(r) * grid->numColumns + c];
        const float fr = static_cast<float>(r);
        const float fc = static_cast<float>(c);
        const float rowWeight = BandWeight(top, bottom, fr, R, m, L);
        const float columnWeight = BandWeight(left, right, fc, C, m, L);
        // Taking the larger weight instead of the sum keeps the share within 1 in the corners. A
        // band weight of 0.5 at M = 0.9 moves a node 5 percent of the way.
        const float a = (rowWeight > columnWeight ? rowWeight : columnWeight) * (1.0f - M);
        // The node's undistorted place, with the ring one cell outside the domain. For 35 columns
        // and W = 8192, column 0 lies at -4352, column 1 at -4096 and column 17 at 0.
        const float ix = -W / 2.0f + (fc - 1.0f) * W / (C - 3.0f);
        const float iy = -H / 2.0f + (fr - 1.0f) * H / (R - 3.0f);
        return ZeRurWarpGridCoord_t{p.x * (1.0f - a) + ix * a, p.y * (1.0f - a) + iy * a};
    };
    auto clampIndex = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };

    float M = 1.0f;
    for (int pass = 0; pass < kVerifyPasses; ++pass) {
        *gridWeight = M;
        ZeRurWarpGridCoord_t mapped[kVerifyPoints];
        for (uint32_t s = 0; s < kVerifyPoints; ++s) {
            const int32_t X = ZeRurInternalQuantise(samples[s].x, setup.scale);
            const int32_t Y = ZeRurInternalQuantise(samples[s].y, setup.scale);
            const int32_t rowBase = (Y >> setup.shift) + setup.rowOfZero;
            const int32_t columnBase = (X >> setup.shift) + setup.columnOfZero;
            ZeRurWarpGridCoord_t taps[4][4];
            for (int32_t i = 0; i < 4; ++i) {
                // Taps beyond the lattice repeat the edge node, which keeps the reads inside the
                // array.
                const int32_t r = clampIndex(rowBase + i, lastRow);
                for (int32_t j = 0; j < 4; ++j) taps[i][j] = diluted(r, clampIndex(columnBase + j, lastColumn), M);
            }
            ZeRurBicubicInterpolation(taps, static_cast<uint32_t>(X & setup.mask), static_cast<uint32_t>(Y & setup.mask),
                                      setup.shift, &mapped[s]);
        }
        if (pass == 0) {
            for (const ZeRurWarpGridCoord_t& p : mapped) {
                left = left || p.x < -4096.0f;
                right = right || p.x > 4096.0f;
                top = top || p.y < -3072.0f;
                bottom = bottom || p.y > 3072.0f;
            }
            // No sample breaches, so the grid stays as it is and the reported weight is 1.
            if (!left && !right && !top && !bottom) return true;
        } else {
            bool inside = true;
            for (const ZeRurWarpGridCoord_t& p : mapped) inside = inside && Inside(p);
            if (inside) {
                // Dilute every node in place; each node reads only itself.
                for (int32_t r = 0; r <= lastRow; ++r)
                    for (int32_t c = 0; c <= lastColumn; ++c)
                        grid->grid[static_cast<size_t>(r) * grid->numColumns + c] = diluted(r, c, M);
                return true;
            }
        }
        M -= 0.02f;
    }
    return false;
}

// The first level that succeeds wins. Lower levels have narrower bands, so they are tried first to
// leave more of the grid alone.
uint32_t ZeRurWarpVerifyGrid_NoBreach(ZeRurWarpGrid_t* grid, float alignmentMargin, float* gridWeight) {
    if (grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (grid->grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid->grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (gridWeight == nullptr) {
        ZERUR_LOG_NULL_POINTER("gridWeight");
        return NC_LIB_INVALID_INPUT;
    }
    uint32_t status = checkInputVirtualZeRurWarpGrid(grid);
    // The dilution walks the grid by its sizes also when it is disabled: bound them by the
    // capacity of a grid array.
    if (status == NC_LIB_SUCCESS && WarpCommon::GridPointCount(*grid) == 0u) status = NC_LIB_INVALID_INPUT;
    ZERUR_CHECK(status, "Invalid grid");
    // A margin of 0 would leave the bands without width, and 1 would shrink the sampled window to
    // a point. From 0.25 upwards no level qualifies, as (3 + 1) x 0.25 is already 1, and the call
    // ends in the general error.
    if (alignmentMargin <= 0.0f || alignmentMargin >= 1.0f) {
        ZERUR_LOG_ERROR("Alignment margins not within (0, 1): %g", static_cast<double>(alignmentMargin));
        return NC_LIB_INVALID_INPUT;
    }
    // Levels 3, 9, 15, ... while (level + 1) x margin < 1, up to kMaxDilutionLevel: every margin of
    // at least 0.001 gets all its levels; a smaller one stops there (bounded work, no overflow).
    for (int level = 3; level <= kMaxDilutionLevel && static_cast<float>(level + 1) * alignmentMargin < 1.0f;
         level += 6) {
        if (ZeRurWarpVerifyGrid_NoBreachInternal(grid, alignmentMargin, level, gridWeight)) return NC_LIB_SUCCESS;
    }
    ZERUR_LOG_ERROR("Could not prevent breach by diluting grid");
    return NC_LIB_GENERAL_ERROR;
}
