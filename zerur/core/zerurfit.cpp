// Least-squares fits of homography, affine and similarity transforms to point correspondences,
// their evaluations, and the robust driver findHomography.
#include "zerur/core/zerurfit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurworkarray.h"

namespace {

constexpr int kHomographyUnknowns = 8;
// The value ZeRurFitIterationLimit gives at its lowest ratio, 0.5: ln(1e-4) / ln(1 - 0.5^4) =
// 142.7, rounded up. Later limits can therefore only be equal or shorter.
constexpr uint32_t kInitialIterationLimit = 143u;
constexpr uint64_t kRandomMultiplier = 4164903690ull;
// A fixed seed makes the search repeatable: the same points, threshold and method draw the same
// samples.
constexpr uint64_t kRandomSeed = 0xFFFFFFFFull;
constexpr double kLogFailureProbability = -9.210340371976182;  // ln(1e-4)

// Allocator categories of the robust driver's work lists.
using IndexList = ZeRurWorkArray<uint16_t>;

inline bool Usable(const bcvCorrespondences* c) {
    return c != nullptr && c->srcPoints != nullptr && c->dstPoints != nullptr && c->indices != nullptr;
}

struct Pair {
    float x, y, u, v;
};

// Correspondence k of the index list; offsets in full width.
inline Pair At(const bcvCorrespondences* c, uint32_t k) {
    // Strides count floats, not bytes, and one index addresses both arrays: index 3 with a stride
    // of 2 reads floats 6 and 7.
    const size_t i = c->indices[k];
    const size_t s = i * c->srcStride;
    const size_t d = i * c->dstStride;
    return {c->srcPoints[s], c->srcPoints[s + 1], c->dstPoints[d], c->dstPoints[d + 1]};
}

// Common start of the fits: false when the arguments are unusable (M untouched) or, after M is
// zeroed, when there are 3 or fewer correspondences.
bool StartFit(const bcvCorrespondences* c, float M[9]) {
    if (!Usable(c) || M == nullptr) return false;
    std::memset(M, 0, 9 * sizeof(float));
    // Four pairs give eight equations, just enough for the eight unknowns of a homography. The
    // affine and similarity fits keep the same minimum although they have fewer unknowns.
    return c->numIndices > 3u;
}

// Normal equations of the homography with h8 = 1, accumulated in T precision over the upper
// triangle and mirrored into the lower one.
template <typename T>
void BuildHomographySystem(const bcvCorrespondences* c, T A[kHomographyUnknowns * kHomographyUnknowns],
                           T b[kHomographyUnknowns]) {
    std::fill(A, A + kHomographyUnknowns * kHomographyUnknowns, T(0));
    std::fill(b, b + kHomographyUnknowns, T(0));
    for (uint32_t k = 0; k < c->numIndices; ++k) {
        const Pair p = At(c, k);
        const T x = p.x, y = p.y, u = p.u, v = p.v;
        // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator makes it
        // linear in h, with u on the right-hand side. For x = 2, y = 3, u = 5 the row is {2, 3, 1,
        // 0, 0, 0, -10, -15}. The second row does the same for v.
        const T r1[kHomographyUnknowns] = {x, y, T(1), T(0), T(0), T(0), -u * x, -u * y};
        const T r2[kHomographyUnknowns] = {T(0), T(0), T(0), x, y, T(1), -v * x, -v * y};
        for (int i = 0; i < kHomographyUnknowns; ++i) {
            for (int j = i; j < kHomographyUnknowns; ++j) {
                T& a = A[i * kHomographyUnknowns + j];
                a = std::fma(r1[i], r1[j], a);
                a = std::fma(r2[i], r2[j], a);
            }
            b[i] = std::fma(r1[i], u, b[i]);
            b[i] = std::fma(r2[i], v, b[i]);
        }
    }
    for (int i = 0; i < kHomographyUnknowns; ++i)
        for (int j = 0; j < i; ++j) A[i * kHomographyUnknowns + j] = A[j * kHomographyUnknowns + i];
}

// Pivot rules of the two Cholesky solvers: the single-precision one refuses only pivots at or
// below zero and takes the root as a power; the double-precision one refuses anything that is
// not positive (NaN too).
inline bool PivotRefused(float p) { return p <= 0.0f; }
inline bool PivotRefused(double p) { return !(p > 0.0); }
inline float PivotRoot(float p) { return std::pow(p, 0.5f); }
inline double PivotRoot(double p) { return std::sqrt(p); }

// Cholesky solve of A x = b (upper triangle of A used and overwritten); false on a refused pivot.
template <typename T>
bool SolveCholesky(T* A, const T* b, T* diag, unsigned n, T* x) {
    // Factors A into U^T U one row at a time. The root of each pivot goes to diag, the rest of the
    // row is divided by it, and its products are subtracted from the rows below, so a later pivot
    // is right only after all earlier rows are done. For A = {4, 2; 2, 5}, diag becomes {2, 2} and
    // the off-diagonal entry 1.
    for (unsigned i = 0; i < n; ++i) {
        const T p = A[i * n + i];
        if (PivotRefused(p)) return false;
        diag[i] = PivotRoot(p);
        const T inv = T(1) / diag[i];
        for (unsigned j = i + 1; j < n; ++j) A[i * n + j] *= inv;
        for (unsigned k = i + 1; k < n; ++k)
            for (unsigned l = k; l < n; ++l) A[k * n + l] = std::fma(-A[i * n + k], A[i * n + l], A[k * n + l]);
    }
    // Forward substitution with U^T; x holds the intermediate vector. With the matrix above and b
    // = {8, 12} it becomes {4, 4}.
    for (unsigned j = 0; j < n; ++j) {
        T s = b[j];
        for (unsigned i = 0; i < j; ++i) s = std::fma(-A[i * n + j], x[i], s);
        x[j] = s / diag[j];
    }
    // Back substitution with U from the last unknown up, overwriting x in place: {4, 4} becomes
    // {1, 2}. The test decrements after comparing, so the unsigned index runs from n - 1 down to 0
    // without wrapping inside the body.
    for (unsigned jj = n; jj-- > 0;) {
        T s = x[jj];
        for (unsigned l = jj + 1; l < n; ++l) s = std::fma(-A[jj * n + l], x[l], s);
        x[jj] = s / diag[jj];
    }
    return true;
}

// Least-squares homography (H[8] = 1) in T precision; false, H untouched, when the normal
// equations cannot be solved.
template <typename T>
bool SolveHomography(const bcvCorrespondences* c, float H[9]) {
    T A[kHomographyUnknowns * kHomographyUnknowns];
    T b[kHomographyUnknowns];
    T diag[kHomographyUnknowns];
    T h[kHomographyUnknowns];
    BuildHomographySystem<T>(c, A, b);
    if (!SolveCholesky(A, b, diag, kHomographyUnknowns, h)) return false;
    // Results are narrowed to float only here, after a successful solve, so a refused pivot leaves
    // the zeros of StartFit in H.
    for (int k = 0; k < kHomographyUnknowns; ++k) H[k] = static_cast<float>(h[k]);
    H[8] = 1.0f;
    return true;
}

// Residual of a correspondence under H, scaled by the homogeneous coordinate w.
struct HomographyResidual {
    // ex and ey are the distances to the target point multiplied by w, which lets a caller compare
    // them with a limit scaled by w * w instead of dividing.
    float w;
    float ex;
    float ey;
};

inline HomographyResidual ResidualOf(const float H[9], const Pair& p) {
    const float w = H[6] * p.x + H[7] * p.y + H[8];
    return {w, H[0] * p.x + H[1] * p.y + H[2] - p.u * w, H[3] * p.x + H[4] * p.y + H[5] - p.v * w};
}

// Solves four equations in place; column 4 enters as the right-hand side and leaves as the
// solution. Rows are not exchanged, so each diagonal entry must be usable as a pivot in the given
// order; one smaller than 1e-7 in magnitude ends the solve with false and A partly reduced.
template <typename T>
bool GaussJordanImpl(T A[4][5]) {
    const T pivotMin = static_cast<T>(1e-7f);
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(A[i][i]) < pivotMin) return false;
        const T inv = T(1) / A[i][i];
        for (int j = i; j < 5; ++j) A[i][j] *= inv;
        for (int k = i + 1; k < 4; ++k) {
            const T f = A[k][i];
            // Starting at column i also clears A[k][i] itself, which leaves an upper triangle with
            // ones on the diagonal after the last row.
            for (int j = i; j < 5; ++j) A[k][j] = std::fma(-f, A[i][j], A[k][j]);
        }
    }
    for (int i = 3; i >= 0; --i) {
        if (std::fabs(A[i][i] - T(1)) > static_cast<T>(1e-5f)) {
            std::printf("A[%d][%d] should be 1 but it is %g", i, i, static_cast<double>(A[i][i]));
            return false;
        }
        // Going upwards, row i has by now nothing left but its 1 and its solution, so only column
        // i and column 4 of the rows above need to change.
        for (int k = 0; k < i; ++k) {
            A[k][4] = std::fma(-A[k][i], A[i][4], A[k][4]);
            A[k][i] = T(0);
        }
    }
    return true;
}

inline void SetIdentity(float M[9]) {
    for (int k = 0; k < 9; ++k) M[k] = (k % 4 == 0) ? 1.0f : 0.0f;
}

}  // namespace

// Returns 1 when solved and 0 for a null array or a refused pivot. A holds n * n values in row
// order and is overwritten; b, diag and x hold n values each.
extern "C" int bcvSolveCholeskyf32(float* A, const float* b, float* diag, unsigned n, float* x) {
    if (A == nullptr || b == nullptr || diag == nullptr || x == nullptr) return 0;
    return SolveCholesky(A, b, diag, n, x) ? 1 : 0;
}

extern "C" void bcvGeomHomographyFitDPf32C(const bcvCorrespondences* corrs, float H[9]) {
    if (!StartFit(corrs, H)) return;
    // Two failures look different to the caller: with too few pairs H stays all zero, with
    // unsolvable equations it becomes the identity.
    if (!SolveHomography<double>(corrs, H)) SetIdentity(H);
}

extern "C" void bcvGeomHomographyFitf32(const bcvCorrespondences* corrs, float H[9]) {
    if (!StartFit(corrs, H)) return;
    // The single-precision attempt has overwritten its equations, so the fallback rebuilds them in
    // double precision from the points. If that fails as well, H ends as the identity.
    if (!SolveHomography<float>(corrs, H)) bcvGeomHomographyFitDPf32C(corrs, H);
}

// Adds the sums of x, y and 1 multiplied with each other into the upper triangle, then mirrors it.
// The sums are added to what A already holds, so the caller must pass it zeroed; the same goes for
// bx and by in buildAffineB.
void buildAffineA(const bcvCorrespondences* corrs, float A[3][3]) {
    for (uint32_t k = 0; k < corrs->numIndices; ++k) {
        const Pair p = At(corrs, k);
        A[0][0] = std::fma(p.x, p.x, A[0][0]);
        A[0][1] = std::fma(p.x, p.y, A[0][1]);
        A[0][2] += p.x;
        A[1][1] = std::fma(p.y, p.y, A[1][1]);
        A[1][2] += p.y;
        A[2][2] += 1.0f;
    }
    A[1][0] = A[0][1];
    A[2][0] = A[0][2];
    A[2][1] = A[1][2];
}

void buildAffineB(const bcvCorrespondences* corrs, float bx[3], float by[3]) {
    for (uint32_t k = 0; k < corrs->numIndices; ++k) {
        const Pair p = At(corrs, k);
        // The right-hand side uses the displacement, not the target itself, so the solution is the
        // transform minus the identity. The caller has to add the ones back on the diagonal.
        const float du = p.u - p.x;
        const float dv = p.v - p.y;
        bx[0] = std::fma(du, p.x, bx[0]);
        bx[1] = std::fma(du, p.y, bx[1]);
        bx[2] += du;
        by[0] = std::fma(dv, p.x, by[0]);
        by[1] = std::fma(dv, p.y, by[1]);
        by[2] += dv;
    }
}

bool buildAffineDeterminantAndMinors(float* det, const float A[3][3], float adj[3][3]) {
    // Valid only for a symmetric matrix: the two equal products a1 a5 a6 and a2 a3 a7 of the full
    // expansion are merged into the term with factor 2. adj receives the transposed cofactors, so
    // the inverse is adj / det; it is filled even when the result is false.
    const float* a = &A[0][0];
    *det = 2.0f * a[1] * a[6] * a[5] + a[0] * a[8] * a[4] - a[4] * a[6] * a[2] - a[0] * a[5] * a[7] -
           a[1] * a[3] * a[8];
    adj[0][0] = a[4] * a[8] - a[5] * a[7];
    adj[0][1] = a[2] * a[7] - a[1] * a[8];
    adj[0][2] = a[1] * a[5] - a[2] * a[4];
    adj[1][0] = a[5] * a[6] - a[3] * a[8];
    adj[1][1] = a[0] * a[8] - a[2] * a[6];
    adj[1][2] = a[2] * a[3] - a[0] * a[5];
    adj[2][0] = a[3] * a[7] - a[4] * a[6];
    adj[2][1] = a[1] * a[6] - a[0] * a[7];
    adj[2][2] = a[0] * a[4] - a[1] * a[3];
    return *det != 0.0f;
}

extern "C" void bcvGeomAffineTransformFitf32(const bcvCorrespondences* corrs, float M[9]) {
    if (!StartFit(corrs, M)) return;
    float A[3][3] = {};
    float adj[3][3];
    float det = 0.0f;
    buildAffineA(corrs, A);
    // Points on one line make the matrix singular; a determinant of exactly zero leaves M all
    // zero.
    if (!buildAffineDeterminantAndMinors(&det, A, adj)) return;
    float bx[3] = {};
    float by[3] = {};
    buildAffineB(corrs, bx, by);
    for (int r = 0; r < 3; ++r) {
        M[r] = (adj[r][0] * bx[0] + adj[r][1] * bx[1] + adj[r][2] * bx[2]) / det;
        M[3 + r] = (adj[r][0] * by[0] + adj[r][1] * by[1] + adj[r][2] * by[2]) / det;
    }
    // Restores the identity taken out by buildAffineB. For a pure shift of 3 in x the solved first
    // row is {0, 0, 3}, and M gets {1, 0, 3}.
    M[0] += 1.0f;
    M[4] += 1.0f;
    M[6] = 0.0f;
    M[7] = 0.0f;
    M[8] = 1.0f;
}

bool GaussJordan(float A[4][5]) { return GaussJordanImpl(A); }
bool GaussJordan(double A[4][5]) { return GaussJordanImpl(A); }

// Fits u = a x + b y + tx and v = -b x + a y + ty, a rotation with one common scale and a shift.
// The sums are taken in T, so the double version also multiplies in double. M stays all zero when
// there are too few pairs or GaussJordan refuses a pivot.
template <typename T>
void bcvGeomRigidTransformFit(const bcvCorrespondences* corrs, float M[9]) {
    if (!StartFit(corrs, M)) return;
    T S = 0, sx = 0, sy = 0, su = 0, sv = 0, suxvy = 0, suyvx = 0;
    for (uint32_t k = 0; k < corrs->numIndices; ++k) {
        const Pair p = At(corrs, k);
        const T x = p.x, y = p.y, u = p.u, v = p.v;
        S += x * x + y * y;
        sx += x;
        sy += y;
        su += u;
        sv += v;
        suxvy += u * x + v * y;
        suyvx += u * y - v * x;
    }
    const T n = static_cast<T>(corrs->numIndices);
    // Unknowns in the order a, b, tx, ty; the zeros are where the cross terms of the two equations
    // cancel. A quarter turn that sends (x, y) to (y, -x) solves to a = 0, b = 1.
    T A[4][5] = {{S, 0, sx, sy, suxvy}, {0, S, sy, -sx, suyvx}, {sx, sy, n, 0, su}, {sy, -sx, 0, n, sv}};
    if (!GaussJordan(A)) return;
    const float a = static_cast<float>(A[0][4]);
    const float b = static_cast<float>(A[1][4]);
    M[0] = a;
    M[1] = b;
    M[2] = static_cast<float>(A[2][4]);
    M[3] = -b;
    M[4] = a;
    M[5] = static_cast<float>(A[3][4]);
    M[8] = 1.0f;
}

// The template body lives in this source file, so these two instantiations are what other units
// can link against.
template void bcvGeomRigidTransformFit<float>(const bcvCorrespondences*, float*);
template void bcvGeomRigidTransformFit<double>(const bcvCorrespondences*, float*);

extern "C" void bcvGeomRigidTransformFitf32(const bcvCorrespondences* corrs, float M[9]) {
    bcvGeomRigidTransformFit<float>(corrs, M);
}

extern "C" void bcvGeomRigidTransformFitDP(const bcvCorrespondences* corrs, float M[9]) {
    bcvGeomRigidTransformFit<double>(corrs, M);
}

// Returns 0 when all pairs are inliers, otherwise -1. The threshold is a squared distance, and an
// outlier costs exactly the threshold: with 9, an error of (1, 2) adds 5 and one of (3, 1) adds 9,
// not 10. inliers needs room for numIndices entries.
extern "C" int bcvGeomAffineTransformEvaluatef32(const bcvCorrespondences* corrs, const float M[9], float threshold,
                                                 uint16_t* inliers, int* numInliers, float* cost) {
    *numInliers = 0;
    *cost = 0.0f;
    int result = 0;
    for (uint32_t k = 0; k < corrs->numIndices; ++k) {
        const Pair p = At(corrs, k);
        const float ex = M[0] * p.x + M[1] * p.y + M[2] - p.u;
        const float ey = M[3] * p.x + M[4] * p.y + M[5] - p.v;
        const float d = ex * ex + ey * ey;
        if (d < threshold) {
            // Stores the point's own index, not its position k, so the list can serve as the index
            // list of a later fit.
            inliers[(*numInliers)++] = corrs->indices[k];
            *cost += d;
        } else {
            *cost += threshold;
            result = -1;
        }
    }
    return result;
}

extern "C" int bcvGeomHomographyEvaluatef32(const bcvCorrespondences* corrs, const float H[9], float threshold,
                                            int minInliers, uint16_t* inliers, int* numInliers) {
    *numInliers = 0;
    int result = 0;
    const uint32_t n = corrs->numIndices;
    // The early return leaves a partial count that is below minInliers. With 10 pairs and 8
    // wanted, 2 inliers after the fifth pair can reach 7 at most, so the loop stops there. A
    // minInliers of zero or less turns this off.
    for (uint32_t k = 0; k < n; ++k) {
        const HomographyResidual r = ResidualOf(H, At(corrs, k));
        // With w = 2, ex = 2, ey = 0 and threshold 4 this compares 4 with 16, the same as a
        // squared distance of 1 against 4. The strict comparison makes a point with w = 0 an
        // outlier.
        if (r.ex * r.ex + r.ey * r.ey < threshold * r.w * r.w) {
            inliers[(*numInliers)++] = corrs->indices[k];
        } else {
            result = -1;
        }
        // Stop as soon as the best possible count falls below what is asked for.
        if (static_cast<int64_t>(*numInliers) + (n - 1u - k) < minInliers) return -1;
    }
    return result;
}

extern "C" int bcvGeomHomographyEvaluateMSACf32(const bcvCorrespondences* corrs, const float H[9], float threshold,
                                                uint16_t* inliers, int* numInliers, float* cost) {
    *numInliers = 0;
    *cost = 0.0f;
    int result = 0;
    for (uint32_t k = 0; k < corrs->numIndices; ++k) {
        const HomographyResidual r = ResidualOf(H, At(corrs, k));
        const float w2 = r.w * r.w;
        // The cost needs the real squared distance, so this version divides by w * w; a point with
        // w = 0 has no finite image and is charged the full threshold.
        const float q = w2 != 0.0f ? (r.ex * r.ex + r.ey * r.ey) / w2 : 0.0f;
        if (w2 != 0.0f && q < threshold) {
            inliers[(*numInliers)++] = corrs->indices[k];
            *cost += q;
        } else {
            *cost += threshold;
            result = -1;
        }
    }
    return result;
}

// Number of samples after which the chance of not having drawn four inliers together falls to
// 1e-4. With 75 of 100 points the ratio is 0.75, ln(1e-4) / ln(1 - 0.75^4) is 24.2, and the limit
// is 25. Ratios below 0.5 are treated as 0.5, which caps the result at 143.
uint32_t ZeRurFitIterationLimit(int count, uint32_t numPoints) {
    const double ratio = std::max(0.5, static_cast<double>(count) / static_cast<double>(numPoints));
    // Every point an inlier (a count above the points included, where the logarithm is NaN).
    if (ratio >= 1.0) return 0u;
    const double denominator = std::log(1.0 - std::pow(ratio, 4.0));
    return ZeRurSaturateToUint32(std::ceil(kLogFailureProbability / denominator));
}

namespace {

// State of one robust fit: the work lists, the best consensus so far and the model under test.
struct RobustFit {
    RobustFit(uint32_t count, double threshold, int method)
        : numPoints(count),
          indices(count),
          current(count),
          best(count),
          threshold(static_cast<float>(threshold)),
          affine(method == ZERUR_FIT_AFFINE),
          similarity(method == ZERUR_FIT_SIMILARITY),
          msac(method == ZERUR_FIT_HOMOGRAPHY_MSAC),
          costBased(affine || similarity || msac) {}

    uint32_t numPoints;
    IndexList indices;  // a permutation of the points; its first four are the sample
    IndexList current;  // inliers of the model under test
    IndexList best;     // inliers of the best model
    // In the cost-based methods these two can differ: bestCount belongs to the model of least
    // cost, largestCount is the largest consensus of any scored model and drives the iteration
    // limit.
    int bestCount = 0;
    int largestCount = 0;
    float bestCost = FLT_MAX;
    uint32_t limit = kInitialIterationLimit;
    float threshold;
    float model[9];
    bool affine;
    bool similarity;
    bool msac;
    // Must stay declared after the three flags above, because members are initialised in
    // declaration order and this one is computed from them.
    bool costBased;  // the best model is the one of least cost, not of most inliers
};

void FitModel(const RobustFit& fit, const bcvCorrespondences* corrs, float M[9]) {
    if (fit.affine) {
        bcvGeomAffineTransformFitf32(corrs, M);
    } else if (fit.similarity) {
        bcvGeomRigidTransformFitf32(corrs, M);
    } else {
        bcvGeomHomographyFitf32(corrs, M);
    }
}

int EvaluateModel(const RobustFit& fit, const bcvCorrespondences* corrs, int minInliers, uint16_t* inliers, int* count,
                  float* cost) {
    *cost = 0.0f;
    // A similarity has the same matrix layout as an affine transform, so both share one
    // evaluation. minInliers takes effect only for the plain homography, which in turn leaves the
    // cost at zero.
    if (fit.affine || fit.similarity) {
        return bcvGeomAffineTransformEvaluatef32(corrs, fit.model, fit.threshold, inliers, count, cost);
    }
    if (fit.msac) return bcvGeomHomographyEvaluateMSACf32(corrs, fit.model, fit.threshold, inliers, count, cost);
    return bcvGeomHomographyEvaluatef32(corrs, fit.model, fit.threshold, minInliers, inliers, count);
}

// Moves four pseudo-random points to the front of the permutation.
void DrawSample(RobustFit& fit, uint64_t* state) {
    // A multiply-with-carry step: the low 32 bits are the random number, the high 32 bits the
    // carry. Slot j is swapped with a slot from j to the end, so the four points differ and the
    // list remains a permutation. With 10 points, j = 1 and r = 23, the partner is 1 + 23 % 9 = 6.
    // Fewer than four points would make the divisor zero.
    for (uint32_t j = 0; j < 4u; ++j) {
        *state = (*state & 0xFFFFFFFFull) * kRandomMultiplier + (*state >> 32);
        const uint32_t r = static_cast<uint32_t>(*state);
        std::swap(fit.indices[j], fit.indices[j + r % (fit.numPoints - j)]);
    }
}

// Scores the model of a consistent sample on the other points and keeps it when it is the best so
// far, shortening the iteration limit as the consensus grows.
void ScoreModel(RobustFit& fit, bcvCorrespondences* corrs, float sampleCost) {
    // The four sample points are known inliers, already written to the first four entries of
    // current by the caller. The remaining inliers are appended from entry 4 on, which makes
    // current one continuous list of count entries.
    corrs->indices = fit.indices.data() + 4;
    corrs->numIndices = fit.numPoints - 4u;
    int restCount = 0;
    float restCost = 0.0f;
    // Asking for bestCount - 4 among the rest lets the plain homography give up early; the partial
    // count plus 4 is then below bestCount and cannot replace the best model.
    EvaluateModel(fit, corrs, fit.bestCount - 4, fit.current.data() + 4, &restCount, &restCost);
    const int count = restCount + 4;
    if (!fit.costBased) {
        if (count > fit.bestCount) {
            std::copy(fit.current.begin(), fit.current.begin() + count, fit.best.begin());
            fit.bestCount = count;
            fit.limit = ZeRurFitIterationLimit(count, fit.numPoints);
        }
        return;
    }
    const float cost = restCost + sampleCost;
    // The limit follows the size of the consensus even if this model then loses on cost.
    if (count > fit.largestCount) {
        fit.largestCount = count;
        fit.limit = ZeRurFitIterationLimit(count, fit.numPoints);
    }
    if (cost < fit.bestCost) {
        std::copy(fit.current.begin(), fit.current.begin() + count, fit.best.begin());
        fit.bestCount = count;
        fit.bestCost = cost;
    }
}

// Samples until the iteration limit; with four points the one sample decides.
void SearchConsensus(RobustFit& fit, bcvCorrespondences* corrs) {
    uint64_t state = kRandomSeed;
    uint32_t iteration = 0;
    do {
        DrawSample(fit, &state);
        corrs->indices = fit.indices.data();
        corrs->numIndices = 4u;
        FitModel(fit, corrs, fit.model);
        int sampleCount = 0;
        float sampleCost = 0.0f;
        // A minimum of 0 keeps the evaluation from stopping early, so a result of 0 means that all
        // four sample points fit their own model.
        const int sampleResult = EvaluateModel(fit, corrs, 0, fit.current.data(), &sampleCount, &sampleCost);
        // No points remain to score the model on. If the sample does not fit, bestCount stays 0
        // and the caller's H remains the identity.
        if (fit.numPoints == 4u) {
            if (sampleResult == 0) {
                std::copy(fit.current.begin(), fit.current.begin() + 4, fit.best.begin());
                fit.bestCount = 4;
            }
            break;
        }
        // In a do-while loop, continue goes to the condition, so a rejected sample still uses up
        // an iteration and the loop ends even if no sample ever fits.
        if (sampleResult != 0) continue;
        ScoreModel(fit, corrs, sampleCost);
    } while (++iteration < fit.limit);
}

// Marks the best consensus in the mask and fits the final model to it (a similarity in double
// precision).
void RefitConsensus(RobustFit& fit, bcvCorrespondences* corrs, uint8_t* mask, double H[9]) {
    std::fill(mask, mask + fit.numPoints, uint8_t{0});
    // The mask shows the inliers of the winning sample model; they are not evaluated again under
    // the refitted one. Without a consensus the mask is all zero and H is left alone.
    for (int k = 0; k < fit.bestCount; ++k) mask[fit.best[k]] = 1u;
    if (fit.bestCount <= 0) return;
    corrs->indices = fit.best.data();
    corrs->numIndices = static_cast<uint32_t>(fit.bestCount);
    if (fit.affine) {
        bcvGeomAffineTransformFitf32(corrs, fit.model);
    } else if (fit.similarity) {
        bcvGeomRigidTransformFitDP(corrs, fit.model);
    } else {
        bcvGeomHomographyFitf32(corrs, fit.model);
    }
    for (int k = 0; k < 9; ++k) H[k] = static_cast<double>(fit.model[k]);
}

}  // namespace

// src and dst are packed x, y pairs, mask has one byte per point, and threshold is a squared
// distance. H gets the identity before the other arguments are checked, so each early return
// leaves a defined matrix; the mask is not written in those cases.
void findHomography(const float* src, const float* dst, uint32_t numPoints, double threshold, int method, uint8_t* mask,
                    double H[9]) {
    static constexpr double kIdentityModel[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    if (H == nullptr) return;
    std::copy(kIdentityModel, kIdentityModel + 9, H);
    // Indices are 16-bit.
    if (src == nullptr || dst == nullptr || mask == nullptr || numPoints < 4u || numPoints > 65535u) return;

    RobustFit fit(numPoints, threshold, method);
    // At least four entries were asked for, so an empty list means that its storage was not
    // obtained.
    if (fit.indices.empty() || fit.current.empty() || fit.best.empty()) return;
    for (uint32_t i = 0; i < numPoints; ++i) fit.indices[i] = static_cast<uint16_t>(i);
    // One descriptor serves the whole run: the search and the refit redirect its index list and
    // count to the sample, the remaining points or the consensus, while the point arrays stay the
    // same.
    bcvCorrespondences corrs = {src, dst, 2u, 2u, numPoints, fit.indices.data(), 4u};
    SearchConsensus(fit, &corrs);
    RefitConsensus(fit, &corrs, mask, H);
}
