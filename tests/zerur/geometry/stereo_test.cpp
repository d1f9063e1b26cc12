// Stereo rectification warps: grid and matrix forms, the rectified camera, and the derectification.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/logcapture.h"
#include "zerur/geometry/zerurvbseutils.h"
#include "zerur/warp/zerurwarp.h"

namespace {

// Drives the two overloads of ZeRurStereoParams2IcaTransform, one writing sampled grids and one
// writing single matrices, and checks them against hand-worked maps, against each other and with
// input that must be refused. The tests start from the pair that MakePair builds, for which
// rectification is the identity, and change a few fields so that the effect can be worked out.
// GridOut and MatrixOut hold the results; Lattice gives the position of a grid point under the
// identity map, and Apply carries such a position through a matrix. A rectification maps an output
// position to the input position it reads, and the derectification goes the other way.
constexpr uint32_t kRows = 27u;
// Grids are stored row by row, so point (r, c) is at r * 35 + c. Columns 1 to 33 span the image in
// 32 cells of 256 units, 8192 in all, and rows 1 to 25 span 6144; the outer ring lies one cell
// outside.
constexpr uint32_t kColumns = 35u;

ZeRurPerspTransformSingle_t Identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

// A small rotation about the y and z axes.
ZeRurPerspTransformSingle_t Rotation(float ay, float az) {
    // The angles are in radians, as std::cos and std::sin take them.
    const float cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az), sz = std::sin(az);
    // Row-major product Rz(az) x Ry(ay), so the turn about y is applied first to a column vector.
    // With both angles zero it reduces to Identity().
    return {{cz * cy, -sz, cz * sy, sz * cy, cz, sz * sy, -sy, 0.0f, cy}};
}

// A pair whose calibration and inputs coincide: the main input is 4000 x 3000 frame units at
// a quarter scale (1000 x 750 pixels), the calibration image at half scale.
struct Pair {
    // The calibration side: camera matrices, distortion, and the region and scale that the
    // calibration images were taken at.
    ZerurStereoParams params;
    ZeRurStereoParams2IcaTransformIn in;
};

Pair MakePair() {
    Pair p;
    // Clears the distortion coefficients and focalLengthCompensation as well, so the baseline has
    // no lens distortion and does not use the focal lengths. It has to come before the assignments
    // below.
    std::memset(&p, 0, sizeof p);
    for (ZeRurStereoCameraParams* cam : {&p.params.mainCamera, &p.params.auxCamera}) {
        // Row-major: focal lengths at [0] and [4], principal point at [2] and [5]. The calibration
        // image is 4000 x 0.5 = 2000 by 1500 pixels, so (1000, 750) is its exact centre; tests
        // that expect the centre to stay put depend on this.
        cam->cameraMatrix = {{1600.0f, 0, 1000.0f, 0, 1600.0f, 750.0f, 0, 0, 1}};
        // An equal rectified camera together with an identity rotation makes the rectification the
        // identity.
        cam->newCameraMatrix = cam->cameraMatrix;
        cam->rectificationRotation = Identity();
        cam->calibFocalLength = 4.0f;
    }
    // Frame size, then offset, then size of the region, in frame units; here the region is the
    // full frame.
    p.params.mainCalibRoi = {{4000u, 3000u}, {0, 0}, {4000.0f, 3000.0f}};
    p.params.mainCalibScale = 0.5f;
    p.params.auxCalibRoi = p.params.mainCalibRoi;
    p.params.auxCalibScale = 0.5f;
    p.in.mainRoi = p.params.mainCalibRoi;
    // Half of the calibration scale: a calibration length of 1600 pixels becomes 1600 x 0.25 / 0.5
    // = 800 pixels in the input.
    p.in.mainScale = 0.25f;
    p.in.auxRoi = p.params.auxCalibRoi;
    p.in.auxScale = 0.25f;
    // Equal to calibFocalLength, so switching compensation on would scale by 4 / 4 = 1 until a
    // test changes one of them.
    p.in.mainFocalLength = 4.0f;
    p.in.auxFocalLength = 4.0f;
    return p;
}

struct GridOut {
    // The record is held on the heap, as it carries three grids of 945 points, and starts zeroed.
    // The object owns it through a plain pointer and must not be copied, or both copies would free
    // it.
    GridOut() : out(static_cast<ZeRurStereoParams2IcaTransformOut*>(std::calloc(1, sizeof *out))) {}
    ~GridOut() { std::free(out); }
    ZeRurStereoParams2IcaTransformOut* out;
};

struct MatrixOut {
    // The matrix overload writes through pointers that the caller supplies, so each warp is given
    // one element of m: 0 for main, 1 for auxiliary, 2 for the derectification. The pointers refer
    // to this very object, so a copy would still write into the original.
    MatrixOut() {
        // Must precede the pointer assignments, which it would otherwise clear. It does not touch
        // m, whose values are undefined until a call succeeds.
        std::memset(&out, 0, sizeof out);
        out.rectificationTransformMain.perspMatrices = &m[0];
        out.rectificationTransformAux.perspMatrices = &m[1];
        out.derectificationTransformMain.perspMatrices = &m[2];
    }
    ZeRurStereoParams2IcaPerspTransformOut out;
    ZeRurPerspTransformSingle_t m[3];
};

// The lattice position of grid point (row, column) in the centred virtual domain.
ZeRurWarpGridCoord_t Lattice(uint32_t row, uint32_t column) {
    // Converting to float before subtracting matters: an unsigned 0 - 1 would wrap instead of
    // giving -1. Column 1 gives -4096, the left edge, column 17 gives 0 and column 33 gives 4096;
    // row 13 is the vertical middle.
    return {(static_cast<float>(column) - 1.0f) * 256.0f - 4096.0f, (static_cast<float>(row) - 1.0f) * 256.0f - 3072.0f};
}

ZeRurWarpGridCoord_t Apply(const ZeRurPerspTransformSingle_t& m, const ZeRurWarpGridCoord_t& p) {
    const float* t = m.T;
    // The homogeneous divisor. Dividing by it makes the result independent of the matrix's overall
    // scale; the points passed in must not make it zero.
    const float w = t[6] * p.x + t[7] * p.y + t[8];
    return {(t[0] * p.x + t[1] * p.y + t[2]) / w, (t[3] * p.x + t[4] * p.y + t[5]) / w};
}

TEST(Stereo, IdentityCalibrationGivesTheIdentityLattice) {
    Pair p = MakePair();
    GridOut g;
    MatrixOut m;
    zubtest::LogCapture log;
    // The type of the output pointer selects the overload: g.out asks for grids, &m.out for
    // matrices.
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, g.out)) << log.Dump();
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, &m.out)) << log.Dump();
    for (const ZeRurIcaGrid_t* grid :
         {&g.out->rectificationTransformMain, &g.out->rectificationTransformAux, &g.out->derectificationTransformMain}) {
        EXPECT_EQ(1u, grid->enable);
        EXPECT_EQ(ZERUR_ICA_GRID_GEOMETRY_27X35, grid->geometry);
        EXPECT_EQ(8192u, grid->transformDefinedOnWidth);
        EXPECT_EQ(6144u, grid->transformDefinedOnHeight);
        for (uint32_t r = 0; r < kRows; ++r) {
            for (uint32_t c = 0; c < kColumns; ++c) {
                const ZeRurWarpGridCoord_t want = Lattice(r, c);
                // The tolerance is in virtual units. At 8192 units for 1000 pixels one pixel is
                // 8.192 units, so 0.05 is about 0.006 of a pixel.
                ASSERT_NEAR(want.x, grid->grid[r * kColumns + c].x, 0.05f) << r << "," << c;
                ASSERT_NEAR(want.y, grid->grid[r * kColumns + c].y, 0.05f) << r << "," << c;
            }
        }
    }
    // The first point lies one cell outside the top-left corner: (0 - 1) x 256 - 4096 = -4352 and
    // (0 - 1) x 256 - 3072 = -3328. Compared exactly, as these values are whole numbers that a
    // float holds.
    EXPECT_EQ(-4352.0f, g.out->rectificationTransformMain.grid[0].x);
    EXPECT_EQ(-3328.0f, g.out->rectificationTransformMain.grid[0].y);
    for (const ZeRurWarpMatrices_t* w :
         {&m.out.rectificationTransformMain, &m.out.rectificationTransformAux, &m.out.derectificationTransformMain}) {
        EXPECT_TRUE(w->enable);
        EXPECT_EQ(1u, w->numRows);
        EXPECT_EQ(1u, w->numColumns);
        EXPECT_EQ(256u, w->confidence);
        EXPECT_EQ(8192u, w->transformDefinedOn.widthPixels);
        // Compared without dividing by the last element, so this also requires the matrices to
        // come out scaled to T[8] = 1.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(Identity().T[i], w->perspMatrices[0].T[i], 1e-3f) << i;
    }
}

// Without lens distortion both forms describe one map; the derectification undoes the
// rectification.
TEST(Stereo, GridFormMatchesMatrixFormAndInverts) {
    Pair p = MakePair();
    // Different rotations and camera matrices for the two cameras, so that a mix-up between main
    // and auxiliary values would show.
    p.params.mainCamera.rectificationRotation = Rotation(0.02f, 0.01f);
    p.params.auxCamera.rectificationRotation = Rotation(-0.03f, 0.005f);
    p.params.mainCamera.newCameraMatrix = {{1500.0f, 0, 980.0f, 0, 1500.0f, 760.0f, 0, 0, 1}};
    p.params.auxCamera.cameraMatrix = {{1650.0f, 0, 1020.0f, 0, 1640.0f, 740.0f, 0, 0, 1}};
    // The auxiliary input is now a 3200 x 2400 crop at 0.3, or 960 x 720 pixels, while its
    // calibration still covers the full frame at 0.5. Offset and scale conversion therefore both
    // take part in the result.
    p.in.auxRoi = {{4000u, 3000u}, {200.0f, 100.0f}, {3200.0f, 2400.0f}};
    p.in.auxScale = 0.3f;
    GridOut g;
    MatrixOut m;
    zubtest::LogCapture log;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, g.out)) << log.Dump();
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, &m.out)) << log.Dump();
    // Pairs each rectification grid with the matrix that should describe the same map. The
    // derectification is checked further down by inversion.
    const std::pair<const ZeRurIcaGrid_t*, const ZeRurPerspTransformSingle_t*> forms[] = {
        {&g.out->rectificationTransformMain, &m.m[0]},
        {&g.out->rectificationTransformAux, &m.m[1]},
    };
    for (const auto& form : forms) {
        for (uint32_t r = 0; r < kRows; ++r) {
            for (uint32_t c = 0; c < kColumns; ++c) {
                const ZeRurWarpGridCoord_t want = Apply(*form.second, Lattice(r, c));
                ASSERT_NEAR(want.x, form.first->grid[r * kColumns + c].x, 0.05f) << r << "," << c;
                ASSERT_NEAR(want.y, form.first->grid[r * kColumns + c].y, 0.05f) << r << "," << c;
            }
        }
    }
    // Matrix form: derectification x rectification is the identity up to scale.
    float product[9];
    // The order of the two factors would not matter for exact inverses; each order gives a
    // multiple of the identity.
    ZeRurMatrixProduct(m.m[2].T, m.m[0].T, product);
    // A homogeneous matrix means the same map at any scale, so the product is brought to a last
    // element of 1 before comparing.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(Identity().T[i], product[i] / product[8], 1e-4f) << i;
    // Grid form: the rectification carried through the derectification's points returns to the
    // lattice the derectification was sampled on (inner points; the border ones extrapolate).
    const ZeRurIcaGrid_t& derect = g.out->derectificationTransformMain;
    EXPECT_EQ(ZERUR_ICA_GRID_GEOMETRY_27X35, derect.geometry);
    EXPECT_EQ(8192u, derect.transformDefinedOnWidth);
    std::vector<ZeRurWarpGridCoord_t> in;
    std::vector<ZeRurWarpGridCoord_t> want;
    // Rows 3 to 23 and columns 3 to 31, two cells in from the image edges, which makes 21 x 29 =
    // 609 points. Writing r + 3 < kRows keeps the unsigned arithmetic from going below zero.
    for (uint32_t r = 3; r + 3 < kRows; ++r) {
        for (uint32_t c = 3; c + 3 < kColumns; ++c) {
            in.push_back(derect.grid[r * kColumns + c]);
            // Pushed in step with in, so that index i refers to the same grid point in in, want
            // and back.
            want.push_back(Lattice(r, c));
        }
    }
    // Sized before the call, since the results are written through a bare pointer.
    std::vector<ZeRurWarpGridCoord_t> back(in.size());
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurInternalApplyGridOnPoints(&g.out->rectificationTransformMain, in.data(),
                                                             static_cast<uint32_t>(in.size()), true, back.data()));
    for (size_t i = 0; i < in.size(); ++i) {
        // One unit is 1/256 of a cell, about an eighth of a pixel. The bound is wider than the
        // 0.05 above because two sampled grids are chained here, with values taken between their
        // points.
        ASSERT_NEAR(want[i].x, back[i].x, 1.0f) << i;
        ASSERT_NEAR(want[i].y, back[i].y, 1.0f) << i;
    }
}

TEST(Stereo, LensDistortionMovesTheGridOutward) {
    // The baseline has zero coefficients, so the plain grid taken first is the undistorted
    // reference.
    Pair p = MakePair();
    GridOut plain;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, plain.out));
    // The radial-only and the full ratio form agree when the extra terms are zero-valued in effect.
    const float radial[8] = {0.1f, 0.01f, 0, 0, 0, 0, 0, 0};
    // The value at index 5 is not zero, which distinguishes the array from the radial one, yet
    // adding a term of that size to 1 leaves a float unchanged. The two grids should therefore
    // match.
    const float ratio[8] = {0.1f, 0.01f, 0, 0, 0, 1e-30f, 0, 0};
    GridOut a;
    GridOut b;
    std::memcpy(p.params.mainCamera.distortionCoeffs, radial, sizeof radial);
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, a.out));
    std::memcpy(p.params.mainCamera.distortionCoeffs, ratio, sizeof ratio);
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, b.out));
    // Index 1 x 35 + 1 = 36, at (-4096, -3072) when undistorted.
    const uint32_t corner = 1u * kColumns + 1u;  // the output's top-left pixel
    // With positive coefficients the input position read for this corner moves away from the
    // centre, which here means further left and further up, so both coordinates become smaller.
    EXPECT_LT(a.out->rectificationTransformMain.grid[corner].x, plain.out->rectificationTransformMain.grid[corner].x);
    EXPECT_LT(a.out->rectificationTransformMain.grid[corner].y, plain.out->rectificationTransformMain.grid[corner].y);
    for (uint32_t i = 0; i < kRows * kColumns; ++i) {
        ASSERT_NEAR(a.out->rectificationTransformMain.grid[i].x, b.out->rectificationTransformMain.grid[i].x, 0.01f);
    }
    // The centre of the image does not move.
    const uint32_t centre = 13u * kColumns + 17u;
    EXPECT_NEAR(0.0f, a.out->rectificationTransformMain.grid[centre].x, 1e-3f);
}

TEST(Stereo, RectifiedCameraAndFocalCompensation) {
    Pair p = MakePair();
    // A centred crop: 400 on the left and 4000 - 3200 - 400 = 400 on the right, likewise 300 above
    // and below.
    p.in.mainRoi = {{4000u, 3000u}, {400.0f, 300.0f}, {3200.0f, 2400.0f}};
    struct Case {
        NcLbVbseRotation rotation;
        float cx;
        float cy;
    };
    // a = 0.25, b = 0.5: principal point a x (P / b - offset); dx = 400, dy = 300, Wc - Wi = 800,
    // Hc - Hi = 600.
    const Case cases[] = {
        {NC_LB_VBSE_ROTATION_NONE, 0.25f * (2000.0f - 400.0f), 0.25f * (1500.0f - 300.0f)},
        {NC_LB_VBSE_ROTATION_90, 0.25f * (2000.0f - 300.0f), 0.25f * (1500.0f - (800.0f - 400.0f))},
        {NC_LB_VBSE_ROTATION_270, 0.25f * (2000.0f - (600.0f - 300.0f)), 0.25f * (1500.0f - 400.0f)},
    };
    for (const Case& c : cases) {
        p.params.mainCamera.rotation = c.rotation;
        // In the unrotated case the two cameras then disagree, so taking the rotation from the
        // auxiliary one would give 425 instead of 400.
        p.params.auxCamera.rotation = NC_LB_VBSE_ROTATION_90;  // never read
        ZeRurPerspTransformSingle_t k;
        getNewCameraMatrix(p.params, &p.in, &k);
        // The focal length follows the scales only, 1600 x 0.25 / 0.5 = 800, and is the same for
        // every rotation.
        EXPECT_FLOAT_EQ(800.0f, k.T[0]);
        EXPECT_FLOAT_EQ(800.0f, k.T[4]);
        EXPECT_FLOAT_EQ(c.cx, k.T[2]) << c.rotation;
        EXPECT_FLOAT_EQ(c.cy, k.T[5]) << c.rotation;
        EXPECT_EQ(0.0f, k.T[1]);
        EXPECT_EQ(1.0f, k.T[8]);
    }
    // Compensation scales the input cameras, never the rectified one: with twice the focal
    // length every rectified point maps twice as far from the principal point.
    Pair q = MakePair();
    MatrixOut plain;
    MatrixOut zoomed;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&q.params, &q.in, &plain.out));
    q.in.focalLengthCompensation = true;
    // Twice the calibration's 4.0, for a factor of 8 / 4 = 2.
    q.in.mainFocalLength = 8.0f;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&q.params, &q.in, &zoomed.out));
    const ZeRurWarpGridCoord_t pt = {1000.0f, -500.0f};
    // The principal point is the origin of the centred domain here, so a doubled distance from it
    // is simply a doubled coordinate.
    EXPECT_NEAR(2.0f * Apply(plain.m[0], pt).x, Apply(zoomed.m[0], pt).x, 0.01f);
    EXPECT_NEAR(Apply(plain.m[1], pt).x, Apply(zoomed.m[1], pt).x, 0.01f);  // aux focal unchanged
    // The matrix form swaps the output sides for a quarter turn (the offsets are zero here, so
    // the principal point stays); the grid form ignores the rotation.
    q = MakePair();
    q.params.mainCamera.rotation = NC_LB_VBSE_ROTATION_90;
    MatrixOut turned;
    GridOut grid;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&q.params, &q.in, &turned.out));
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&q.params, &q.in, grid.out));
    // The output is 750 pixels wide and 1000 high after the turn, but still spans the full virtual
    // domain. Its half width of 375 pixels covers 375 / 500 of the input's half width, giving
    // 0.75, and its half height 500 / 375.
    EXPECT_FLOAT_EQ(750.0f / 1000.0f, turned.m[0].T[0]);
    EXPECT_FLOAT_EQ(1000.0f / 750.0f, turned.m[0].T[4]);
    // This point is at 6 x 256 - 4096 = -2560; had the grid form applied the swap, it would be at
    // 0.75 x -2560 = -1920.
    EXPECT_FLOAT_EQ(Lattice(5u, 7u).x, grid.out->rectificationTransformMain.grid[5u * kColumns + 7u].x);
}

TEST(Stereo, ArgumentsRefused) {
    Pair p = MakePair();
    GridOut g;
    MatrixOut m;
    {
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurStereoParams2IcaTransform(nullptr, &p.in, g.out));
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurStereoParams2IcaTransform(&p.params, nullptr, g.out));
        // The cast picks the overload, as a bare nullptr would fit both output types.
        EXPECT_EQ(NC_LIB_INVALID_INPUT,
                  ZeRurStereoParams2IcaTransform(&p.params, &p.in, static_cast<ZeRurStereoParams2IcaTransformOut*>(nullptr)));
        // The other two pointers stay valid, so the refusal and its message must come from this
        // one.
        m.out.rectificationTransformAux.perspMatrices = nullptr;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurStereoParams2IcaTransform(&p.params, &p.in, &m.out));
        EXPECT_TRUE(log.Contains("NULL pointer: stereoParams")) << log.Dump();
        EXPECT_TRUE(log.Contains("NULL pointer: in")) << log.Dump();
        EXPECT_TRUE(log.Contains("NULL pointer: out")) << log.Dump();
        EXPECT_TRUE(log.Contains("NULL pointer: out->rectificationTransformAux.perspMatrices")) << log.Dump();
        // Put back because m is used again below, where a null here would be reported in place of
        // the parameter under test.
        m.out.rectificationTransformAux.perspMatrices = &m.m[1];
    }
    // Values the warps divide by: a zero would give infinite points and success.
    struct Case {
        // The text that must follow "Invalid stereo parameter " in the log, so it has to match the
        // library's spelling of the field.
        const char* name;
        void (*change)(Pair&);
    };
    const Case cases[] = {
        {"in->mainScale", [](Pair& q) { q.in.mainScale = 0.0f; }},
        {"in->auxRoi.size.x", [](Pair& q) { q.in.auxRoi.size.x = 0.0f; }},
        {"in->mainRoi.size.y", [](Pair& q) { q.in.mainRoi.size.y = std::nanf(""); }},
        {"stereoParams->auxCalibScale", [](Pair& q) { q.params.auxCalibScale = 0.0f; }},
        {"stereoParams->mainCamera.newCameraMatrix[4]", [](Pair& q) { q.params.mainCamera.newCameraMatrix.T[4] = 0.0f; }},
        {"stereoParams->auxCamera.calibFocalLength", [](Pair& q) {
             // Needed for the zero below to be looked at; the end of the test shows the same value
             // accepted with compensation off.
             q.in.focalLengthCompensation = true;
             q.params.auxCamera.calibFocalLength = 0.0f;
         }},
        {"in->mainFocalLength", [](Pair& q) {
             q.in.focalLengthCompensation = true;
             q.in.mainFocalLength = -1.0f;
         }},
        // A camera's focal lengths scale every point: zero collapses the warp, and the inversion of
        // the collapsed main grid succeeded with NaN points.
        {"stereoParams->mainCamera.cameraMatrix[0]", [](Pair& q) { q.params.mainCamera.cameraMatrix.T[0] = 0.0f; }},
        {"stereoParams->auxCamera.cameraMatrix[0]", [](Pair& q) { q.params.auxCamera.cameraMatrix.T[0] = 0.0f; }},
        {"stereoParams->auxCamera.cameraMatrix[4]", [](Pair& q) { q.params.auxCamera.cameraMatrix.T[4] = -1600.0f; }},
        // Every other value read must be finite.
        {"stereoParams->mainCamera.newCameraMatrix[2]", [](Pair& q) { q.params.mainCamera.newCameraMatrix.T[2] = std::nanf(""); }},
        {"stereoParams->auxCamera.cameraMatrix[5]", [](Pair& q) { q.params.auxCamera.cameraMatrix.T[5] = INFINITY; }},
        {"stereoParams->auxCamera.rectificationRotation[3]", [](Pair& q) { q.params.auxCamera.rectificationRotation.T[3] = std::nanf(""); }},
        {"in->auxRoi.offset.x", [](Pair& q) { q.in.auxRoi.offset.x = INFINITY; }},
        {"stereoParams->mainCalibRoi.size.x", [](Pair& q) { q.params.mainCalibRoi.size.x = std::nanf(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own pair, so exactly one change is in force and p stays at the
        // baseline for the last check.
        Pair q = MakePair();
        c.change(q);
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurStereoParams2IcaTransform(&q.params, &q.in, g.out));
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurStereoParams2IcaTransform(&q.params, &q.in, &m.out));
        // One message from each form: both must run the same check, and report the value once per
        // call.
        EXPECT_EQ(2u, log.Count(std::string("Invalid stereo parameter ") + c.name)) << log.Dump();
    }
    // Without compensation the focal lengths are not read.
    p.params.auxCamera.calibFocalLength = 0.0f;
    // The success expected below also shows that m's pointers were restored.
    p.in.mainFocalLength = 0.0f;
    EXPECT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, &m.out));
}

// Looks at all 27 x 35 = 945 points, the ring outside the image included.
bool GridFinite(const ZeRurIcaGrid_t& g) {
    for (uint32_t i = 0; i < kRows * kColumns; ++i) {
        if (!std::isfinite(g.grid[i].x) || !std::isfinite(g.grid[i].y)) return false;
    }
    return true;
}

// Needed next to the status, as NaN or infinity could otherwise pass for a result.
bool MatrixFinite(const ZeRurPerspTransformSingle_t& m) {
    for (float v : m.T) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// A NaN distortion coefficient made every point of its grid NaN with status 0: the grid form, the
// only one that reads the coefficients, refuses it before writing.
TEST(Stereo, NaNDistortionIsRefusedByTheGridForm) {
    // One camera at a time, so that each must be checked and named by itself.
    for (bool aux : {false, true}) {
        SCOPED_TRACE(aux ? "aux" : "main");
        Pair p = MakePair();
        (aux ? p.params.auxCamera : p.params.mainCamera).distortionCoeffs[1] = std::nanf("");
        GridOut g;
        // A recognisable fill, so that a grid form that started writing before its checks would be
        // noticed.
        std::memset(g.out, 0x5A, sizeof *g.out);
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurStereoParams2IcaTransform(&p.params, &p.in, g.out));
        const std::string name = aux ? "auxCamera" : "mainCamera";
        EXPECT_TRUE(log.Contains("ZeRurStereoParams2IcaTransform() ZeRur Invalid stereo parameter stereoParams->" +
                                 name + ".distortionCoeffs[1]: nan"))
            << log.Dump();
        // Four bytes of the fill read as one 32-bit value: the flag still holds what was there
        // before the call.
        EXPECT_EQ(0x5A5A5A5Au, g.out->rectificationTransformMain.enable);
        MatrixOut m;
        // The same parameters succeed here, since a single matrix has no place for lens distortion
        // and the coefficient is not read.
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurStereoParams2IcaTransform(&p.params, &p.in, &m.out)) << log.Dump();
        for (const ZeRurPerspTransformSingle_t& matrix : m.m) EXPECT_TRUE(MatrixFinite(matrix));
    }
}

// Finite values that overflow (a huge focal length, coefficient or scale) gave infinite or NaN
// points and matrices with status 0. A warp that is not finite everywhere is refused with 0x4000001
// naming it; a form whose warps stay finite still succeeds.
TEST(Stereo, WarpsThatAreNotFiniteAreRefused) {
    struct Case {
        const char* name;
        void (*change)(Pair&);
        const char* grid;    // the grid form's non-finite warp, or null when it succeeds
        const char* matrix;  // likewise for the matrix form
    };
    const Case cases[] = {
        {"auxiliary fx 1e38", [](Pair& q) { q.params.auxCamera.cameraMatrix.T[0] = 1e38f; },
         "ZeRurStereoParams2IcaTransform() ZeRur out->rectificationTransformAux is not finite", nullptr},
        {"main k1 1e30", [](Pair& q) { q.params.mainCamera.distortionCoeffs[0] = 1e30f; },
         "out->derectificationTransformMain is not finite", nullptr},
        {"rectified fx 1e30", [](Pair& q) { q.params.mainCamera.newCameraMatrix.T[0] = 1e30f; },
         "out->derectificationTransformMain is not finite", nullptr},
        {"rectified fx 1e-30", [](Pair& q) { q.params.mainCamera.newCameraMatrix.T[0] = 1e-30f; },
         "out->rectificationTransformMain is not finite", nullptr},
        {"main scale 1e30", [](Pair& q) { q.in.mainScale = 1e30f; }, nullptr,
         "out->rectificationTransformMain is not finite"},
        {"main calibration scale 1e-30", [](Pair& q) { q.params.mainCalibScale = 1e-30f; },
         "out->derectificationTransformMain is not finite", "out->rectificationTransformMain is not finite"},
    };
    // The rectified focal length shows how the failing warp depends on the value. At 1e-30 the
    // rectification divides by it and overflows. At 1e30 the points collapse towards one column
    // and stay finite, so it is the inverse that fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p = MakePair();
        c.change(p);
        GridOut g;
        MatrixOut m;
        zubtest::LogCapture log;
        const uint32_t grid = ZeRurStereoParams2IcaTransform(&p.params, &p.in, g.out);
        if (c.grid != nullptr) {
            EXPECT_EQ(NC_LIB_GENERAL_ERROR, grid);
            // The message has to name the right warp, not just report a failure: several cases
            // differ only in which warp breaks.
            EXPECT_TRUE(log.Contains(c.grid)) << log.Dump();
        } else {
            ASSERT_EQ(NC_LIB_SUCCESS, grid) << log.Dump();
            // Success alone is not enough; the three grids are scanned for values that slipped
            // through.
            EXPECT_TRUE(GridFinite(g.out->rectificationTransformMain));
            EXPECT_TRUE(GridFinite(g.out->rectificationTransformAux));
            EXPECT_TRUE(GridFinite(g.out->derectificationTransformMain));
        }
        // Drops the grid form's messages, so that the check below can be met only by what the
        // matrix form logs.
        log.Clear();
        const uint32_t matrix = ZeRurStereoParams2IcaTransform(&p.params, &p.in, &m.out);
        if (c.matrix != nullptr) {
            EXPECT_EQ(NC_LIB_GENERAL_ERROR, matrix);
            EXPECT_TRUE(log.Contains(c.matrix)) << log.Dump();
        } else {
            ASSERT_EQ(NC_LIB_SUCCESS, matrix) << log.Dump();
            for (const ZeRurPerspTransformSingle_t& each : m.m) EXPECT_TRUE(MatrixFinite(each));
        }
    }
}

}  // namespace
