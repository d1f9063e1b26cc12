#pragma once
// Plane-to-plane fits from point correspondences: Cholesky solve, homography (single precision
// with a double-precision fallback), affine and similarity fits, their evaluations, and the
// robust driver findHomography (RANSAC / MSAC with a fixed random start).
#include <cstdint>

// The point-correspondence view of the fits. Point i is (points[i * stride], points[i * stride + 1]);
// the fits and evaluations read only the points listed in indices.
struct bcvCorrespondences {
    const float* srcPoints;
    const float* dstPoints;
    uint32_t srcStride;
    uint32_t dstStride;
    uint32_t numPoints;
    const uint16_t* indices;
    uint32_t numIndices;
};

// findHomography methods; any other value is homography with RANSAC.
constexpr int ZERUR_FIT_HOMOGRAPHY_RANSAC = 0;
constexpr int ZERUR_FIT_SIMILARITY = 1;
constexpr int ZERUR_FIT_AFFINE = 2;
constexpr int ZERUR_FIT_HOMOGRAPHY_MSAC = 3;

extern "C" {
// Solves A x = b for a symmetric positive definite n x n A (row-major; its upper triangle is used
// and overwritten). 1 solved, 0 for a null argument or a non-positive pivot.
int bcvSolveCholeskyf32(float* A, const float* b, float* diag, unsigned n, float* x);

// Least-squares homography with H[8] = 1; zero with 3 or fewer correspondences.
void bcvGeomHomographyFitf32(const bcvCorrespondences* corrs, float H[9]);
// The same in double precision; identity when the system cannot be solved.
void bcvGeomHomographyFitDPf32C(const bcvCorrespondences* corrs, float H[9]);
// Least-squares affine transform (last row 0, 0, 1); zero when degenerate.
void bcvGeomAffineTransformFitf32(const bcvCorrespondences* corrs, float M[9]);
// Least-squares similarity (rotation, uniform scale, translation) in float / double arithmetic.
void bcvGeomRigidTransformFitf32(const bcvCorrespondences* corrs, float M[9]);
void bcvGeomRigidTransformFitDP(const bcvCorrespondences* corrs, float M[9]);

// Evaluations: append inlier indices to inliers (after zeroing *numInliers and *cost);
// 0 when every correspondence is an inlier, -1 otherwise. Thresholds apply to squared distances.
int bcvGeomAffineTransformEvaluatef32(const bcvCorrespondences* corrs, const float M[9], float threshold,
                                      uint16_t* inliers, int* numInliers, float* cost);
int bcvGeomHomographyEvaluatef32(const bcvCorrespondences* corrs, const float H[9], float threshold,
                                 int minInliers, uint16_t* inliers, int* numInliers);
int bcvGeomHomographyEvaluateMSACf32(const bcvCorrespondences* corrs, const float H[9], float threshold,
                                     uint16_t* inliers, int* numInliers, float* cost);
}

// Pieces of the affine fit.
void buildAffineA(const bcvCorrespondences* corrs, float A[3][3]);
void buildAffineB(const bcvCorrespondences* corrs, float bx[3], float by[3]);
bool buildAffineDeterminantAndMinors(float* det, const float A[3][3], float adj[3][3]);

// Similarity fit with float or double accumulators.
template <typename T>
void bcvGeomRigidTransformFit(const bcvCorrespondences* corrs, float M[9]);

// Gauss-Jordan elimination of a 4 x 5 augmented matrix; the solution is left in column 4.
bool GaussJordan(float A[4][5]);
bool GaussJordan(double A[4][5]);

// Robust fit of numPoints points src (x, y pairs) to as many points dst. Writes nine doubles
// (row-major 3 x 3) to H; mask (numPoints entries) gets 1 for the inliers of the best model and 0
// for the rest. Fewer than 4 points, more than 65535 (indices are 16-bit), or work lists that
// cannot be obtained: the identity, mask untouched.
void findHomography(const float* src, const float* dst, uint32_t numPoints, double threshold, int method,
                    uint8_t* mask, double H[9]);

// Iteration limit of the robust driver for count inliers out of numPoints.
uint32_t ZeRurFitIterationLimit(int count, uint32_t numPoints);
