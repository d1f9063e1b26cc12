// Homography, affine and similarity fits, their evaluations and the robust driver, against
// known transforms and double-precision linear algebra.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "zerur/core/zerurfit.h"

namespace {

// Generates point pairs from a known transform, hands them to a fitting routine, and checks that
// the transform comes back. Points owns the coordinates and an index list, and corrs() lends them
// to the single fits and evaluations as raw pointers; findHomography takes the coordinate arrays
// directly through a small wrapper. Most accuracy checks compare where two matrices send a square
// of points, not the coefficients, so the tolerances are distances in the destination. Other tests
// feed degenerate or refused input and look for a fixed result or an untouched buffer.
struct Points {
    std::vector<float> src;
    std::vector<float> dst;
    std::vector<uint16_t> indices;
    // Appends the correspondence (x, y) -> (u, v) and lists it.
    void Add(float x, float y, float u, float v) {
        // Must come before the inserts: size() / 2 is the new pair's index only while src still
        // lacks it.
        indices.push_back(static_cast<uint16_t>(src.size() / 2));
        src.insert(src.end(), {x, y});
        dst.insert(dst.end(), {u, v});
    }
    // Lends pointers into the three vectors without copying them. A later Add may reallocate and
    // leave them dangling, so the view is taken after the last Add and must not outlive the
    // object.
    bcvCorrespondences corrs() const {
        return {src.data(), dst.data(), 2u, 2u, static_cast<uint32_t>(src.size() / 2), indices.data(),
                static_cast<uint32_t>(indices.size())};
    }
};

// findHomography over the point lists; mask is first sized to the point count.
std::vector<double> FindHomography(const std::vector<float>& src, const std::vector<float>& dst, double threshold,
                                   std::vector<uint8_t>& mask, int method) {
    const uint32_t n = static_cast<uint32_t>(src.size() / 2u);
    mask.resize(n);
    std::vector<double> H(9);
    findHomography(src.data(), dst.data(), n, threshold, method, mask.data(), H.data());
    return H;
}

void Apply(const double H[9], double x, double y, double& u, double& v) {
    const double w = H[6] * x + H[7] * y + H[8];
    u = (H[0] * x + H[1] * y + H[2]) / w;
    v = (H[3] * x + H[4] * y + H[5]) / w;
}

// The mapped position is computed in double and only then rounded to float, so rounding is the
// only noise in the pairs. The fixed seed repeats the same points for each run.
Points MakePoints(const double H[9], int n, double range, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-range, range);
    Points p;
    for (int i = 0; i < n; ++i) {
        const double x = u(rng);
        const double y = u(rng);
        double a, b;
        Apply(H, x, y, a, b);
        p.Add(static_cast<float>(x), static_cast<float>(y), static_cast<float>(a), static_cast<float>(b));
    }
    return p;
}

// Largest reprojection difference of two transforms over a square.
double MaxMapDifference(const float M[9], const double H[9], double range) {
    double worst = 0.0;
    double Md[9];
    for (int k = 0; k < 9; ++k) Md[k] = M[k];
    // Steps of a quarter of the range visit 9 x 9 = 81 positions, both edges included; for a range
    // of 100 these are -100, -75 and so on up to 100.
    for (double x = -range; x <= range; x += range / 4) {
        for (double y = -range; y <= range; y += range / 4) {
            double a, b, c, d;
            Apply(Md, x, y, a, b);
            Apply(H, x, y, c, d);
            worst = std::fmax(worst, std::hypot(a - c, b - d));
        }
    }
    return worst;
}

const double kHomography[9] = {1.05, 0.02, 3.5, -0.03, 0.98, -2.25, 2e-4, -1e-4, 1.0};
const double kAffine[9] = {0.95, 0.1, 4.0, -0.08, 1.07, -6.0, 0.0, 0.0, 1.0};
// Similarity: a = s cos, b = s sin; u = a x + b y + tx, v = -b x + a y + ty.
const double kSimilarity[9] = {1.1 * std::cos(0.2), 1.1 * std::sin(0.2), 7.0, -1.1 * std::sin(0.2),
                               1.1 * std::cos(0.2), -3.0, 0.0, 0.0, 1.0};

TEST(ZeRurFit, CholeskyMatchesDoubleSolve) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (unsigned n : {1u, 3u, 8u}) {
        // A = B^T B + n I is symmetric positive definite.
        std::vector<double> B(n * n), A(n * n, 0.0), b(n), x(n);
        for (double& v : B) v = u(rng);
        for (unsigned i = 0; i < n; ++i)
            for (unsigned j = 0; j < n; ++j) {
                // Entry (i, j) of B^T B is the product of columns i and j of B, hence k as the row
                // index in both factors. Adding n on the diagonal lifts the eigenvalues to at
                // least n, which keeps the system well conditioned for a float solve.
                for (unsigned k = 0; k < n; ++k) A[i * n + j] += B[k * n + i] * B[k * n + j];
                if (i == j) A[i * n + j] += n;
            }
        for (double& v : x) v = u(rng);
        for (unsigned i = 0; i < n; ++i) {
            b[i] = 0.0;
            for (unsigned j = 0; j < n; ++j) b[i] += A[i * n + j] * x[j];
        }
        std::vector<float> Af(A.begin(), A.end()), bf(b.begin(), b.end()), diag(n), xf(n);
        ASSERT_EQ(bcvSolveCholeskyf32(Af.data(), bf.data(), diag.data(), n, xf.data()), 1);
        for (unsigned i = 0; i < n; ++i) EXPECT_NEAR(xf[i], x[i], 1e-4) << n << " " << i;
    }
    // The first pivot is 0, so the matrix is not positive definite and the solver returns 0. A
    // null matrix gives the same status, while a system with no unknowns counts as solved and
    // returns 1.
    float A[4] = {0.0f, 1.0f, 1.0f, 2.0f};
    float b[2] = {1.0f, 1.0f};
    float diag[2], x[2];
    EXPECT_EQ(bcvSolveCholeskyf32(A, b, diag, 2, x), 0);
    EXPECT_EQ(bcvSolveCholeskyf32(nullptr, b, diag, 2, x), 0);
    EXPECT_EQ(bcvSolveCholeskyf32(A, b, diag, 0, x), 1);
}

TEST(ZeRurFit, HomographyFitsRecoverKnownTransform) {
    const Points p = MakePoints(kHomography, 30, 100.0, 2);
    const bcvCorrespondences c = p.corrs();
    float H[9];
    bcvGeomHomographyFitf32(&c, H);
    EXPECT_EQ(H[8], 1.0f);
    EXPECT_LT(MaxMapDifference(H, kHomography, 100.0), 0.05);
    bcvGeomHomographyFitDPf32C(&c, H);
    EXPECT_LT(MaxMapDifference(H, kHomography, 100.0), 1e-3);
}

TEST(ZeRurFit, TranslationFromFourPoints) {
    const double T[9] = {1, 0, 12.5, 0, 1, -4.25, 0, 0, 1};
    const float src[8] = {0, 0, 10, 0, 0, 10, 10, 10};
    Points p;
    // Four pairs are the fewest that determine a homography: each gives two equations, for eight
    // unknowns once the last entry is fixed at 1. No three of these corners are collinear.
    for (int i = 0; i < 4; ++i) p.Add(src[2 * i], src[2 * i + 1], src[2 * i] + 12.5f, src[2 * i + 1] - 4.25f);
    const bcvCorrespondences c = p.corrs();
    float H[9];
    for (auto fit : {bcvGeomHomographyFitf32, bcvGeomHomographyFitDPf32C}) {
        fit(&c, H);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(H[k], T[k], 1e-4) << k;
    }
    // A translation is also a similarity, an affine map and a homography, so each method must
    // arrive at the same matrix and mark all four points as inliers.
    for (int method : {0, 1, 2, 3}) {
        std::vector<uint8_t> mask;
        const std::vector<double> R = FindHomography(p.src, p.dst, 1.0, mask, method);
        ASSERT_EQ(R.size(), 9u);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(R[k], T[k], 1e-4) << method << " " << k;
        EXPECT_EQ(mask, std::vector<uint8_t>(4, 1)) << method;
    }
}

TEST(ZeRurFit, DegenerateInputsLeaveDocumentedResults) {
    // Three correspondences: every fit leaves zero.
    Points p = MakePoints(kAffine, 3, 50.0, 3);
    bcvCorrespondences c = p.corrs();
    float M[9];
    for (auto fit : {bcvGeomHomographyFitf32, bcvGeomHomographyFitDPf32C, bcvGeomAffineTransformFitf32,
                     bcvGeomRigidTransformFitf32, bcvGeomRigidTransformFitDP}) {
        // The fill with 5 separates a routine that writes zeros from one that writes nothing.
        // Three pairs would give an affine map its six equations, yet the affine fit refuses them
        // like the others.
        std::fill(M, M + 9, 5.0f);
        fit(&c, M);
        for (float v : M) EXPECT_EQ(v, 0.0f);
        // Null correspondences leave the output untouched.
        std::fill(M, M + 9, 5.0f);
        fit(nullptr, M);
        EXPECT_EQ(M[0], 5.0f);
    }
    // Four identical points: the single-precision solve fails, the double one too: identity.
    Points same;
    for (int i = 0; i < 4; ++i) same.Add(3.0f, 3.0f, 4.0f, 4.0f);
    c = same.corrs();
    bcvGeomHomographyFitf32(&c, M);
    EXPECT_EQ(M[0], 1.0f);
    EXPECT_EQ(M[4], 1.0f);
    EXPECT_EQ(M[8], 1.0f);
    EXPECT_EQ(M[2], 0.0f);
    // Collinear points: the affine determinant is 0, zero result.
    Points line;
    // The sources lie on the line y = 2x, so nothing fixes the map away from that line. The
    // coordinates are small integers, for which the sums stay exact in float.
    for (int i = 0; i < 5; ++i) line.Add(static_cast<float>(i), 2.0f * i, static_cast<float>(i) + 1.0f, 2.0f * i);
    c = line.corrs();
    bcvGeomAffineTransformFitf32(&c, M);
    for (float v : M) EXPECT_EQ(v, 0.0f);
    // All source points at the origin: zero pivot, the similarity stays zero.
    Points origin;
    for (int i = 0; i < 4; ++i) origin.Add(0.0f, 0.0f, 1.0f, 1.0f);
    c = origin.corrs();
    bcvGeomRigidTransformFitf32(&c, M);
    for (float v : M) EXPECT_EQ(v, 0.0f);
}

TEST(ZeRurFit, AffineAndSimilarityRecoverKnownTransforms) {
    const Points a = MakePoints(kAffine, 25, 200.0, 4);
    const bcvCorrespondences ca = a.corrs();
    float M[9];
    bcvGeomAffineTransformFitf32(&ca, M);
    EXPECT_EQ(M[6], 0.0f);
    EXPECT_EQ(M[8], 1.0f);
    EXPECT_LT(MaxMapDifference(M, kAffine, 200.0), 0.02);

    const Points s = MakePoints(kSimilarity, 25, 200.0, 5);
    const bcvCorrespondences cs = s.corrs();
    bcvGeomRigidTransformFitf32(&cs, M);
    EXPECT_LT(MaxMapDifference(M, kSimilarity, 200.0), 0.02);
    // Exact equality, since a similarity has only two free values in its upper-left block: a on
    // the diagonal, and b with its negative off it.
    EXPECT_EQ(M[0], M[4]);
    EXPECT_EQ(M[1], -M[3]);
    bcvGeomRigidTransformFitDP(&cs, M);
    EXPECT_LT(MaxMapDifference(M, kSimilarity, 200.0), 1e-3);
}

TEST(ZeRurFit, GaussJordanSolvesAndRejects) {
    // Solution (1, -2, 3, 0.5) of a well-conditioned system.
    const double sol[4] = {1, -2, 3, 0.5};
    // Each diagonal entry exceeds the sum of the others in its row (4 > 2, 5 > 3, 6 > 3, 3 > 2),
    // so elimination meets no zero pivot. The fifth column added below holds A0 times sol and is
    // replaced by the solution in place; its first entry is 4 - 2 + 0.5 = 2.5.
    const double A0[4][4] = {{4, 1, 0, 1}, {1, 5, 2, 0}, {0, 2, 6, 1}, {1, 0, 1, 3}};
    double Ad[4][5];
    float Af[4][5];
    for (int i = 0; i < 4; ++i) {
        double b = 0.0;
        for (int j = 0; j < 4; ++j) {
            Ad[i][j] = A0[i][j];
            Af[i][j] = static_cast<float>(A0[i][j]);
            b += A0[i][j] * sol[j];
        }
        Ad[i][4] = b;
        Af[i][4] = static_cast<float>(b);
    }
    ASSERT_TRUE(GaussJordan(Ad));
    ASSERT_TRUE(GaussJordan(Af));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(Ad[i][4], sol[i], 1e-12);
        EXPECT_NEAR(Af[i][4], sol[i], 1e-5);
    }
    // Swapping the first two rows would make the left block the identity, so a solution exists.
    // The routine still returns false for the zero in the first pivot position.
    double Z[4][5] = {{0, 1, 0, 0, 1}, {1, 0, 0, 0, 1}, {0, 0, 1, 0, 1}, {0, 0, 0, 1, 1}};
    EXPECT_FALSE(GaussJordan(Z));
}

TEST(ZeRurFit, Evaluations) {
    // Five correspondences of a translation by (1, 0); the third and fifth are off by 3 and 0.5.
    Points p;
    const float xs[5] = {0, 1, 2, 3, 4};
    const float err[5] = {0, 0, 3, 0, 0.5f};
    for (int i = 0; i < 5; ++i) p.Add(xs[i], 0.0f, xs[i] + 1.0f, err[i]);
    const bcvCorrespondences c = p.corrs();
    // Maps (x, 0) to (x + 1, 0), which makes err the residuals, with squares 0, 0, 9, 0 and 0.25.
    // At threshold 1 the third pair is out, so the inlier list is 0, 1, 3, 4 and its third entry
    // is 3. The cost caps the outlier at the threshold: 1 + 0.25 = 1.25. In these calls -1
    // accompanies an outlier and 0 a list without one.
    const float T[9] = {1, 0, 1, 0, 1, 0, 0, 0, 1};
    uint16_t inliers[5];
    int n = -1;
    float cost = -1.0f;
    EXPECT_EQ(bcvGeomAffineTransformEvaluatef32(&c, T, 1.0f, inliers, &n, &cost), -1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(inliers[2], 3);
    EXPECT_FLOAT_EQ(cost, 1.0f + 0.25f);
    EXPECT_EQ(bcvGeomHomographyEvaluatef32(&c, T, 1.0f, 0, inliers, &n), -1);
    EXPECT_EQ(n, 4);
    // Asking for five inliers stops at the first outlier.
    EXPECT_EQ(bcvGeomHomographyEvaluatef32(&c, T, 1.0f, 5, inliers, &n), -1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(bcvGeomHomographyEvaluateMSACf32(&c, T, 1.0f, inliers, &n, &cost), -1);
    EXPECT_EQ(n, 4);
    EXPECT_FLOAT_EQ(cost, 1.25f);
    EXPECT_EQ(bcvGeomHomographyEvaluatef32(&c, T, 10.0f, 5, inliers, &n), 0);
    // w = 0 everywhere: every correspondence is an MSAC outlier costing the threshold.
    const float Z[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    // The last row is zero, so no pair can be projected; the cost is 5 pairs times the threshold
    // of 2.
    EXPECT_EQ(bcvGeomHomographyEvaluateMSACf32(&c, Z, 2.0f, inliers, &n, &cost), -1);
    EXPECT_EQ(n, 0);
    EXPECT_FLOAT_EQ(cost, 10.0f);
}

TEST(ZeRurFit, IterationLimit) {
    // The expected counts agree with the usual sampling rule for four-point samples, ln(0.0001) /
    // ln(1 - r^4) rounded up. For r = 0.5 that is 9.2103 / 0.0645 = 142.7, so 143; for r = 0.8 it
    // is 17.5, so 18.
    EXPECT_EQ(ZeRurFitIterationLimit(50, 100), 143u);
    // The rule alone would ask for over a thousand rounds at 30 percent, so the ratio is held at
    // one half or above. At 100 percent no further round is needed.
    EXPECT_EQ(ZeRurFitIterationLimit(30, 100), 143u);
    EXPECT_EQ(ZeRurFitIterationLimit(60, 100), 67u);
    EXPECT_EQ(ZeRurFitIterationLimit(80, 100), 18u);
    EXPECT_EQ(ZeRurFitIterationLimit(90, 100), 9u);
    EXPECT_EQ(ZeRurFitIterationLimit(100, 100), 0u);
}

// 200 correspondences of a known transform; every fifth (and a few more) is moved far away.
struct RobustCase {
    const double* truth;
    int method;
    double tolerance;
};

TEST(ZeRurFit, FindHomographySeparatesKnownInliers) {
    // Each method is paired with a transform that it can represent: the full homography for 0 and
    // 3, an affine map for 2, a similarity for 1.
    const RobustCase cases[] = {{kHomography, 0, 0.05}, {kHomography, 3, 0.05}, {kAffine, 2, 0.05},
                                {kSimilarity, 1, 0.05}};
    for (const RobustCase& rc : cases) {
        SCOPED_TRACE(rc.method);
        Points p = MakePoints(rc.truth, 200, 300.0, 9);
        std::set<int> outliers;
        for (int i = 0; i < 200; i += 5) outliers.insert(i);
        // None of these is a multiple of 5, so the set grows from 40 to 43 and leaves 157 true
        // pairs. Each outlier moves by at least 40 along both axes, some 56 in length against a
        // threshold of 4, so the expected mask is unambiguous.
        outliers.insert({7, 33, 91});
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> shift(40.0f, 90.0f);
        for (int i : outliers) {
            p.dst[2 * i] += (i % 2 ? 1.0f : -1.0f) * shift(rng);
            p.dst[2 * i + 1] += shift(rng);
        }
        std::vector<uint8_t> mask;
        const std::vector<double> H = FindHomography(p.src, p.dst, 4.0, mask, rc.method);
        ASSERT_EQ(mask.size(), 200u);
        for (int i = 0; i < 200; ++i) EXPECT_EQ(mask[i], outliers.count(i) ? 0 : 1) << i;
        float Hf[9];
        for (int k = 0; k < 9; ++k) Hf[k] = static_cast<float>(H[k]);
        EXPECT_LT(MaxMapDifference(Hf, rc.truth, 300.0), rc.tolerance);

        // The generator starts from a fixed state: the same input gives the same answer.
        std::vector<uint8_t> mask2;
        EXPECT_EQ(FindHomography(p.src, p.dst, 4.0, mask2, rc.method), H);
        EXPECT_EQ(mask2, mask);
    }
}

TEST(ZeRurFit, FindHomographyRefusesTooFewOrTooManyPoints) {
    // Fewer than four points, more than 16-bit indices reach, or a missing array: the identity,
    // the mask untouched.
    const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<float> many(2u * 65536u, 1.0f);
    const Points p = MakePoints(kHomography, 10, 50.0, 1);
    struct Case {
        const char* what;
        const float* src;
        const float* dst;
        uint32_t count;
        bool withMask;
    };
    const Case cases[] = {
        {"three points", p.src.data(), p.dst.data(), 3u, true},
        {"65536 points", many.data(), many.data(), 65536u, true},
        {"no source", nullptr, p.dst.data(), 10u, true},
        {"no destination", p.src.data(), nullptr, 10u, true},
        {"no mask", p.src.data(), p.dst.data(), 10u, false},
    };
    for (const Case& c : cases) {
        // The markers 9 and 5 show what a refused call writes: H must change to the identity,
        // while the mask keeps its 9s. The vector is sized by count, so the 65536-point case has a
        // full-length mask.
        std::vector<uint8_t> mask(c.count, 9u);
        std::vector<double> H(9, 5.0);
        findHomography(c.src, c.dst, c.count, 1.0, 0, c.withMask ? mask.data() : nullptr, H.data());
        EXPECT_EQ(H, identity) << c.what;
        EXPECT_EQ(mask, std::vector<uint8_t>(c.count, 9u)) << c.what;
    }
}

}  // namespace
