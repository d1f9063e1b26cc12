// MCTF and MFNR transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/motion/zerurmctf.h"

namespace {

using motiontest::ChipScope;
using motiontest::ExpectMatrixNear;
using motiontest::kIdentity;
using motiontest::OwnedWarp;

// The warps around two frames, each with its own storage.
struct Frames {
    // Has to equal the full size at the front of eisFOV, or the call is refused; the "input size"
    // case below changes this field alone to show it.
    ZeRurImageSize_t inputSize = {4096, 3072};
    // The constructor fills the alignment and nothing else here, so each test sets just the warps
    // whose effect it wants to see in the chain.
    OwnedWarp alignment, currDc, prevDc, currStab, prevStab, out;
    OwnedWarp currAssist, prevAssist;
    ZeRurWarpBuildAssistGridOut_t currRecord{}, prevRecord{};
    // Holds addresses of the other members, which is why tests build a Frames in place and pass it
    // by reference: a copy would still point into the object it was copied from.
    ZeRurCalcMctfIn_t in{};

    Frames(uint32_t alignmentDomain, uint32_t outDomain) {
        // The shift of 10 is in units of the 8192 x 6144 domain, not input pixels. The confidence
        // of 200 is a marker that tests look for in the output.
        alignment.SetMatrix(motiontest::Translation(10, 0), 8192, 6144, 200);
        // Each record pairs a frame's assist grid with its stabilisation warp. Both are pointers,
        // so a test can change the warps, or clear a pointer in the record, after construction.
        currRecord = {&currAssist.warp.grid, &currStab.warp};
        prevRecord = {&prevAssist.warp.grid, &prevStab.warp};
        in.inputSize = &inputSize;
        // Full frame size first, then the window's offset and size. The window covers the whole
        // frame here, so the window scale is 1 unless a test sets another.
        in.eisFOV = {4096, 3072, 0, 0, 4096, 3072};
        in.frameWarps.alignmentDomain = alignmentDomain;
        in.frameWarps.alignment = &alignment.warp;
        in.frameWarps.currStabilization = &currRecord;
        in.frameWarps.prevStabilization = &prevRecord;
        in.frameWarps.currDistCorrection = &currDc.warp;
        in.frameWarps.prevDistCorrection = &prevDc.warp;
        in.outDomain = outDomain;
    }
    // Reads the inputs afresh on each call, so a test may change them and run again. The output is
    // partly an input too: its arrays must be present, and for a grid result its row and column
    // counts choose the lattice.
    uint32_t Run() { return ZeRurCalcMctfTransform(&in, &out.warp); }
};

// With equal alignment and output domains there is no chain to build: matrix, confidence and grid
// pass through unchanged, which is why the comparisons below are exact.
TEST(MotionMctf, SameDomainsCopyTheAlignment) {
    Frames f(DISTORTED_IMAGE_DOMAIN, DISTORTED_IMAGE_DOMAIN);
    f.in.frameWarps.currStabilization = nullptr;  // not needed when no domain is stabilised
    f.in.frameWarps.prevStabilization = nullptr;
    // Gives the alignment a grid beside its matrix, with a different shift, so that each part of
    // the copy can be told from the other.
    f.alignment.SetGrid(27, 35, 2, motiontest::Translation(5, 5));
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    ExpectMatrixNear(f.out.matrices[0].T, motiontest::Translation(10, 0), 0.0f);
    EXPECT_EQ(f.out.warp.matrices.confidence, 200u);
    EXPECT_TRUE(f.out.warp.grid.enable);
    // One point out of the 27 x 35 = 945 is compared, exactly, since a copy involves no
    // arithmetic.
    EXPECT_EQ(f.out.points[100].x, f.alignment.points[100].x);
}

// No distortion step lies between the undistorted and stabilised domains, so when both
// stabilisations are single matrices the result is a plain matrix product that can be written down
// by hand.
TEST(MotionMctf, PlainStabilisationInClosedForm) {
    struct Case {
        ZeRurPerspTransformSingle_t curr, prev;
        ZeRurPerspTransformSingle_t expected;
    };
    // The identity case isolates the alignment; the second gives the two frames different shifts
    // in both axes, so that a missing inverse or swapped frames would change the result.
    const Case cases[] = {
        {kIdentity, kIdentity, motiontest::Translation(10, 0)},
        // Current stabilisation, then the alignment, then the inverse previous one: 5 + 10 - 3.
        {motiontest::Translation(5, 0), motiontest::Translation(3, 2), motiontest::Translation(12, -2)},
    };
    for (const Case& c : cases) {
        Frames f(UNDISTORTED_IMAGE_DOMAIN, STABILIZED_IMAGE_DOMAIN);
        f.currStab.SetMatrix(c.curr);
        f.prevStab.SetMatrix(c.prev);
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        // For the second case y is 0 + 0 - 2 = -2, from the inverse of the previous frame alone.
        // The small tolerance allows for rounding in the product and the inversion.
        ExpectMatrixNear(f.out.matrices[0].T, c.expected, 1e-5f);
        // Marks a computed matrix; a result that is merely copied from the alignment keeps
        // CENTERED, as the trivial chain below shows.
        EXPECT_EQ(f.out.warp.matrices.centerType, NOT_CENTERED);
        EXPECT_EQ(f.out.warp.matrices.confidence, 200u);
        EXPECT_EQ(f.out.warp.matrices.numRows, 1u);
        EXPECT_FALSE(f.out.warp.grid.enable);
        EXPECT_EQ(f.out.warp.direction, OUT_2_IN);
    }
}

// An alignment in the distorted domain brings both distortion grids into the chain. A grid has no
// matrix form, so the single output matrix is fitted to points sent through the whole chain.
TEST(MotionMctf, ChainFitThroughDistortionGrids) {
    Frames f(DISTORTED_IMAGE_DOMAIN, STABILIZED_IMAGE_DOMAIN);
    f.currStab.SetMatrix(motiontest::Translation(5, 0));
    f.prevStab.SetMatrix(motiontest::Translation(3, 2));
    // Both grids are built without a transform, so they add no motion and the fit has to arrive at
    // the closed form result for the same shifts, (12, -2).
    f.currDc.SetGrid(27, 35, 2);
    f.prevDc.SetGrid(27, 35, 2);
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    // Looser than the 1e-5 of the closed form because a fit through grids replaces the exact
    // product.
    ExpectMatrixNear(f.out.matrices[0].T, motiontest::Translation(12, -2), 2e-3f);
    EXPECT_EQ(f.out.warp.matrices.confidence, 200u);

    // An alignment without confidence gives the identity with confidence 0.
    f.alignment.warp.matrices.confidence = 0;
    // The output still holds (12, -2) and confidence 200 from the first run, so the checks below
    // also prove that the old result is overwritten.
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    ExpectMatrixNear(f.out.matrices[0].T, kIdentity, 0.0f);
    EXPECT_EQ(f.out.warp.matrices.confidence, 0u);
}

// A stabilisation with nothing enabled counts as no motion, but its record must still point to an
// assist grid: a disabled grid is accepted, a null pointer is not.
TEST(MotionMctf, TrivialChainAndMissingAssistGrid) {
    Frames f(UNDISTORTED_IMAGE_DOMAIN, STABILIZED_IMAGE_DOMAIN);
    // Turns the grid off while leaving the record's pointer to it in place, which is the accepted
    // form of "no assist grid".
    f.prevAssist.warp.grid.enable = false;
    // Stabilisations without matrices or grids: only the alignment is enabled.
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    ExpectMatrixNear(f.out.matrices[0].T, motiontest::Translation(10, 0), 0.0f);
    EXPECT_EQ(f.out.warp.matrices.centerType, CENTERED);  // a copy, not a fitted result

    // The message names two conditions together: the grid is missing and the stabilisation is not
    // a single matrix that could stand in for it. Here its matrices are off, so both hold.
    f.prevRecord.assistGrid = nullptr;
    zubtest::LogCapture log;
    EXPECT_EQ(f.Run(), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL assist grid and non-single matrix input"));
}

// With a distorted output domain the result is a grid: each node of the window's lattice goes
// through the distortion and the alignment, and is stored in the virtual domain. Node 0 is checked
// because it lies outside the window, one spacing beyond its corner.
TEST(MotionMctf, GridResultMapsTheWindowLattice) {
    ChipScope chip(0x60800);  // high-resolution grid available
    struct Case {
        // Each shape is the number of cells plus 3: one to close the lattice and one extra node on
        // either side. So 35 columns are 32 cells and 67 are 64, and node 0 is 16 + 1 = 17 or 32 +
        // 1 = 33 spacings left of the centre.
        uint32_t rows, columns;
        ZeRurWindowRegion_t fov;
        ZeRurWarpGridCoord_t first;  // node 0 in the virtual domain of the window
    };
    // In the third case the offset of 1024 centres the 2048 wide window in 4096, so it adds no
    // shift. The alignment's 10 is added before the scale and therefore counts as 20: (-2176 + 10)
    // x 2 = -4332.
    const Case cases[] = {
        // (-17 x 8192 / 32, -13 x 6144 / 24) moved by the alignment's +10.
        {27, 35, {4096, 3072, 0, 0, 4096, 3072}, {-4352.0f + 10.0f, -3328.0f}},
        {51, 67, {4096, 3072, 0, 0, 4096, 3072}, {-33.0f * 128.0f + 10.0f, -25.0f * 128.0f}},
        // Half the width: spacing 128, node 0 at -2176 + 10, then scaled by 2 into the domain.
        {27, 35, {4096, 3072, 1024, 0, 2048, 3072}, {(-2176.0f + 10.0f) * 2.0f, -3328.0f}},
    };
    for (const Case& c : cases) {
        Frames f(UNDISTORTED_IMAGE_DOMAIN, DISTORTED_IMAGE_DOMAIN);
        f.in.frameWarps.currStabilization = nullptr;
        f.in.frameWarps.prevStabilization = nullptr;
        f.in.eisFOV = c.fov;
        f.currDc.SetGrid(27, 35, 2);
        f.prevDc.SetGrid(27, 35, 2);
        // The caller picks the lattice through these two fields, so they must be set before the
        // call.
        f.out.warp.grid.numRows = c.rows;
        f.out.warp.grid.numColumns = c.columns;
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS) << c.columns;
        // The node has passed through two distortion grids and the alignment, so some error is
        // allowed: 0.05 on a value near 4300 is about one part in 87000.
        EXPECT_NEAR(f.out.points[0].x, c.first.x, 0.05f) << c.columns;
        EXPECT_NEAR(f.out.points[0].y, c.first.y, 0.05f) << c.columns;
        EXPECT_TRUE(f.out.warp.grid.enable);
        // All the motion is in the grid, so the matrices must be off, or a consumer would apply
        // the motion of both.
        EXPECT_FALSE(f.out.warp.matrices.enable);
        EXPECT_EQ(f.out.warp.grid.extrapolateType, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        // The same domain applies to every window, which is why the half width case needs its
        // factor of 2.
        EXPECT_EQ(f.out.warp.grid.transformDefinedOn.widthPixels, VIRTUAL_DOMAIN_WIDTH);
        EXPECT_EQ(f.out.warp.direction, OUT_2_IN);
    }
}

// Each case starts from a set-up whose grid result is valid, breaks one condition and expects a
// refusal with the matching message and no enabled output grid.
TEST(MotionMctf, RefusedCombinations) {
    struct Case {
        const char* name;
        uint32_t chip;
        // A plain function pointer, so the lambdas in the table cannot capture anything; all they
        // may change is reached through the Frames argument.
        void (*change)(Frames&);
        const char* message;
    };
    // The first case keeps the 27 x 35 shape, so even the low resolution lattice is refused on
    // that chip. "undistorted output" makes both domains equal, yet it is refused, so the output
    // domain is checked before the shortcut that copies the alignment.
    const Case cases[] = {
        {"no high-resolution grid", 0x10500, [](Frames&) {}, "ZeRurChipInfo::GetCapabilities().IcaHighResGrid && "},
        {"33 columns", 0x60800, [](Frames& f) { f.out.warp.grid.numColumns = 33; },
         "(out->grid.numColumns == ICA_V30_GRID_TRANSFORM_LOW_RES_WIDTH"},
        {"undistorted output", 0x60800, [](Frames& f) { f.in.outDomain = UNDISTORTED_IMAGE_DOMAIN; },
         "(DISTORTED_IMAGE_DOMAIN == in->outDomain) || (STABILIZED_IMAGE_DOMAIN == in->outDomain)"},
        {"alignment direction", 0x60800, [](Frames& f) { f.alignment.warp.direction = IN_2_OUT; },
         "OUT_2_IN == in->frameWarps.alignment->direction"},
        {"input size", 0x60800, [](Frames& f) { f.inputSize = {1920, 1080}; },
         "(in->inputSize->heightLines == in->eisFOV.fullHeight)"},
        {"distortion matrices", 0x60800, [](Frames& f) { f.prevDc.SetMatrix(kIdentity); },
         "false == in->frameWarps.prevDistCorrection->matrices.enable"},
        {"no output matrix", 0x60800, [](Frames& f) { f.out.warp.matrices.perspMatrices = nullptr; },
         "NULL pointer: out->matrices.perspMatrices"},
        // Mended: the window scale divides by the full frame.
        {"empty frame", 0x60800,
         [](Frames& f) {
             // Both sizes go to zero together: changing eisFOV alone would trip the size
             // comparison first and the zero size check would not be reached.
             f.inputSize = {0, 0};
             f.in.eisFOV = {0, 0, 0, 0, 0, 0};
         },
         "Invalid eisFOV full size 0x0"},
    };
    for (const Case& c : cases) {
        ChipScope chip(c.chip);
        Frames f(UNDISTORTED_IMAGE_DOMAIN, DISTORTED_IMAGE_DOMAIN);
        f.currDc.SetGrid(27, 35, 2);
        f.prevDc.SetGrid(27, 35, 2);
        f.out.warp.grid.numRows = 27;
        f.out.warp.grid.numColumns = 35;
        // Comes after the valid set-up, since setting the shape later would undo the "33 columns"
        // case.
        c.change(f);
        zubtest::LogCapture log;
        EXPECT_EQ(f.Run(), NC_LIB_INVALID_INPUT) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << "\n" << log.Dump();
        // The prefix ties the message to this entry point rather than to a helper or another call.
        EXPECT_TRUE(log.Contains("ZeRurCalcMctfTransform() ZeRur ")) << c.name << "\n" << log.Dump();
        EXPECT_FALSE(f.out.warp.grid.enable) << c.name;
    }
}

// The output is the frame's transform with its matrices replaced by the inverse of the alignment's
// single matrix; confidence and domain size come along with that matrix, while the grid stays the
// frame's.
TEST(MotionMfnr, InverseAlignmentReplacesTheMatrices) {
    OwnedWarp transform;
    // Size, confidence and matrix all differ from the alignment's, so each output field reveals
    // which input it came from.
    transform.SetMatrix(motiontest::Rotation(3.0f), 1920, 1080, 90);
    transform.SetGrid(27, 35, 2);
    OwnedWarp alignment;
    // Scales and shifts that invert by hand: x' = 2x + 10 gives x = 0.5x' - 5, and y' = 4y - 8
    // gives y = 0.25y' + 2. These are the entries expected below.
    alignment.SetMatrix({{2, 0, 10, 0, 4, -8, 0, 0, 1}}, 8192, 6144, 150, CENTERED);
    OwnedWarp out;
    ASSERT_EQ(ZeRurCalcMfnrTransform(&transform.warp, &alignment.warp, &out.warp), NC_LIB_SUCCESS);
    ExpectMatrixNear(out.matrices[0].T, {{0.5f, 0, -5, 0, 0.25f, 2, 0, 0, 1}}, 1e-6f);
    EXPECT_EQ(out.warp.matrices.confidence, 150u);
    EXPECT_EQ(out.warp.matrices.transformDefinedOn.widthPixels, 8192u);
    EXPECT_TRUE(out.warp.grid.enable);  // the frame's own grid stays
    EXPECT_EQ(out.points[7].x, transform.points[7].x);

    // Disabled alignment matrices: a copy of the frame's transform.
    alignment.warp.matrices.enable = false;
    // Writes into the same output as before, so the inverse left by the first call has to be
    // replaced by the transform's own matrix.
    ASSERT_EQ(ZeRurCalcMfnrTransform(&transform.warp, &alignment.warp, &out.warp), NC_LIB_SUCCESS);
    ExpectMatrixNear(out.matrices[0].T, transform.matrices[0], 0.0f);

}

// Where the output of an MFNR transform is: another record with its own arrays, the transform
// itself, another record that points to the transform's arrays, or the alignment itself.
enum class Target { Separate, InPlace, SharedArrays, AlignmentAsOutput };

// One set of arguments for a call, with the output placed as Target says. The target pointer
// refers to a member, so an object must not be copied and then run.
struct MfnrCall {
    OwnedWarp transform;
    OwnedWarp alignment;
    OwnedWarp out;
    ZeRurWarp_t* target;

    explicit MfnrCall(Target where) {
        transform.SetMatrix(motiontest::Rotation(3.0f), 1920, 1080, 90);
        transform.SetGrid(27, 35, 2);
        alignment.SetMatrix(kIdentity);
        // The record stays separate while its three arrays become the transform's, so a check that
        // compares record addresses alone would take this for an ordinary copy.
        if (where == Target::SharedArrays) {
            out.warp.matrices.perspMatrices = transform.matrices;
            out.warp.grid.grid = transform.points.data();
            out.warp.grid.gridExtrapolate = transform.corners;
        }
        target = (where == Target::InPlace)             ? &transform.warp
                 : (where == Target::AlignmentAsOutput) ? &alignment.warp
                                                        : &out.warp;
    }
    uint32_t Run() { return ZeRurCalcMfnrTransform(&transform.warp, &alignment.warp, target); }
};

// A warp's record and the bytes of its arrays, to show that a refused call wrote nothing.
struct WarpBytes {
    std::vector<unsigned char> bytes;
    explicit WarpBytes(const OwnedWarp& w) {
        // The record's bytes include its array pointers, sizes and flags, so a redirected pointer
        // counts as a write too. Padding does no harm, because both snapshots are taken of the
        // same object.
        Add(&w.warp, sizeof w.warp);
        Add(w.matrices, sizeof w.matrices);
        // Uses the vector's current size, so a grid enlarged by a case is covered to its end.
        Add(w.points.data(), w.points.size() * sizeof w.points[0]);
        Add(w.corners, sizeof w.corners);
    }
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    bool operator==(const WarpBytes& other) const { return bytes == other.bytes; }
};

// A transform matrix set of any shape; matrix 0 has T[1] = 0.5.
void SetMatrixShape(OwnedWarp& w, uint32_t rows, uint32_t columns) {
    // Changes what the record claims, not the nine element array behind it. With 4 x 4 the record
    // therefore describes more matrices than exist, and the call has to refuse before it reads
    // them.
    w.warp.matrices.numRows = rows;
    w.warp.matrices.numColumns = columns;
    w.matrices[0].T[1] = 0.5f;
}

// Alignment matrices that are on but not single: 3 x 3.
void SetRegionAlignment(OwnedWarp& alignment) {
    // Nine matrices would fit the output, so a refusal comes from their not being a single matrix
    // rather than from capacity.
    alignment.warp.matrices.numRows = 3;
    alignment.warp.matrices.numColumns = 3;
}

// A transform grid of any shape whose points all differ.
void SetGridShape(OwnedWarp& w, uint32_t rows, uint32_t columns) {
    w.warp.grid.enable = true;
    w.warp.grid.numRows = rows;
    w.warp.grid.numColumns = columns;
    // Fills the whole array whatever the shape, so the caller must choose rows x columns no larger
    // than it. Point 5 becomes (5, -5): a shifted index or swapped coordinates would show up.
    for (size_t k = 0; k < w.points.size(); ++k) w.points[k] = {static_cast<float>(k), -static_cast<float>(k)};
}

// A transform grid of 59 x 59 = 3481 points, more than the 3417 of a grid array, in an array that
// holds them.
void SetLargeGrid(OwnedWarp& w) {
    // Resizing may move the storage, so the record's pointer is renewed before the grid is set. A
    // record sharing the old array would keep a stale pointer, which is why this helper is used
    // with separate and in place outputs and not with shared arrays.
    w.points.resize(59u * 59u);
    w.warp.grid.grid = w.points.data();
    w.SetGrid(59, 59, 0);
}

// Refusals: the status, the message, and whether the output already holds the copy of the
// transform (region matrices are refused after it; what the output cannot hold before it, in every
// place the output may be, and then neither the transform nor the output is written; in place
// there is no copy, and region matrices are refused with nothing written).
TEST(MotionMfnr, RefusesWhatItCannotCopyOrInvert) {
    struct Case {
        const char* name;
        void (*change)(OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t& out);
        const char* message;
        // True where the refusal comes after the copy: the target then carries the transform's
        // confidence and grid rows. False demands that all three warps stay the same byte for
        // byte.
        bool copied;
        Target target;
    };
    const auto largeGrid = [](OwnedWarp& transform, OwnedWarp&, ZeRurWarp_t&) { SetLargeGrid(transform); };
    const char* const largeGridMessage =
        "transform grid of 59 x 59 = 3481 points is bigger than the 3417 points of the output grid";
    // The transform's own matrices stay in the output unless a single alignment matrix replaces
    // them: when the alignment's are off, and when they are not single (refused after the copy).
    const auto matrices4x4 = [](OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t&) {
        alignment.warp.matrices.enable = false;
        SetMatrixShape(transform, 4, 4);
    };
    const char* const matrices4x4Message = "transform matrices of 4 x 4 = 16 are more than the 9 matrices of the output";
    // In place, out is the transform's own record, so this clears the one grid pointer both sides
    // use; the expected message names the output's side.
    const auto noOutputGrid = [](OwnedWarp&, OwnedWarp&, ZeRurWarp_t& out) { out.grid.grid = nullptr; };
    const char* const noOutputGridMessage = "wrong settings, transform->grid.enable = true, but out->grid.grid is NULL";
    const auto noOutputMatrices = [](OwnedWarp&, OwnedWarp& alignment, ZeRurWarp_t& out) {
        alignment.warp.matrices.enable = false;
        out.matrices.perspMatrices = nullptr;
    };
    const char* const noOutputMatricesMessage =
        "wrong settings, transform->matrices.enable = true, but out->matrices.perspMatrices is NULL";
    // With the alignment's matrix single and on, its inverse is written through both arrays.
    const auto noAlignmentArray = [](OwnedWarp&, OwnedWarp& alignment, ZeRurWarp_t&) {
        alignment.warp.matrices.perspMatrices = nullptr;
    };
    const auto noOutputArray = [](OwnedWarp&, OwnedWarp&, ZeRurWarp_t& out) { out.matrices.perspMatrices = nullptr; };
    const Case cases[] = {
        {"region alignment matrices",
         [](OwnedWarp&, OwnedWarp& alignment, ZeRurWarp_t&) { SetRegionAlignment(alignment); },
         "isSingleMatrix(alignment->matrices)", true, Target::Separate},
        {"transform IN_2_OUT",
         [](OwnedWarp& transform, OwnedWarp&, ZeRurWarp_t&) { transform.warp.direction = IN_2_OUT; },
         "(OUT_2_IN == transform->direction)", false, Target::Separate},
        {"transform grid above the output's capacity", largeGrid, largeGridMessage, false, Target::Separate},
        {"transform grid above the output's capacity, in place", largeGrid, largeGridMessage, false,
         Target::InPlace},
        {"4 x 4 transform matrices", matrices4x4, matrices4x4Message, false, Target::Separate},
        {"4 x 4 transform matrices, in place", matrices4x4, matrices4x4Message, false, Target::InPlace},
        {"4 x 4 transform matrices, shared arrays", matrices4x4, matrices4x4Message, false, Target::SharedArrays},
        {"4 x 4 transform matrices under region alignment matrices",
         [](OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t&) {
             // Two reasons to refuse meet here. The capacity message shows that the copy's limits
             // are checked before the alignment's shape, so nothing has been written yet.
             SetMatrixShape(transform, 4, 4);
             SetRegionAlignment(alignment);
         },
         matrices4x4Message, false, Target::Separate},
        // As the output, the alignment then holds the transform's 16 matrices.
        {"4 x 4 transform matrices, alignment as output",
         [](OwnedWarp& transform, OwnedWarp&, ZeRurWarp_t&) { SetMatrixShape(transform, 4, 4); }, matrices4x4Message,
         false, Target::AlignmentAsOutput},
        {"1 x 10 transform matrices",
         [](OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t&) {
             // Ten is the first count above the limit, and one row of ten shows that the product
             // is tested rather than each side.
             alignment.warp.matrices.enable = false;
             SetMatrixShape(transform, 1, 10);
         },
         "transform matrices of 1 x 10 = 10 are more than the 9 matrices of the output", false, Target::Separate},
        // The count wraps to 0 in 32 bits.
        {"65536 x 65536 transform matrices, in place",
         [](OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t&) {
             alignment.warp.matrices.enable = false;
             // A wrapped count of 0 would pass a comparison with 9. The full 4294967296 in the
             // message shows that the product is formed in more than 32 bits.
             SetMatrixShape(transform, 65536, 65536);
         },
         "transform matrices of 65536 x 65536 = 4294967296 are more than the 9 matrices of the output", false,
         Target::InPlace},
        {"no output grid array", noOutputGrid, noOutputGridMessage, false, Target::Separate},
        {"no output grid array, in place", noOutputGrid, noOutputGridMessage, false, Target::InPlace},
        {"no output grid array, shared arrays", noOutputGrid, noOutputGridMessage, false, Target::SharedArrays},
        {"no output matrix array", noOutputMatrices, noOutputMatricesMessage, false, Target::Separate},
        {"no output matrix array, in place", noOutputMatrices, noOutputMatricesMessage, false, Target::InPlace},
        {"no output matrix array, shared arrays", noOutputMatrices, noOutputMatricesMessage, false,
         Target::SharedArrays},
        {"no output matrix array under region alignment matrices",
         [](OwnedWarp&, OwnedWarp& alignment, ZeRurWarp_t& out) {
             SetRegionAlignment(alignment);
             out.matrices.perspMatrices = nullptr;
         },
         noOutputMatricesMessage, false, Target::Separate},
        // In place nothing is copied: what stops the call is the alignment's matrices, not single,
        // whatever the transform holds.
        {"4 x 4 transform matrices under region alignment matrices, in place",
         [](OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t&) {
             SetMatrixShape(transform, 4, 4);
             SetRegionAlignment(alignment);
         },
         "isSingleMatrix(alignment->matrices)", false, Target::InPlace},
        {"no transform matrix array under region alignment matrices, in place",
         [](OwnedWarp&, OwnedWarp& alignment, ZeRurWarp_t& out) {
             SetRegionAlignment(alignment);
             out.matrices.perspMatrices = nullptr;
         },
         "isSingleMatrix(alignment->matrices)", false, Target::InPlace},
        {"transform grid above the output's capacity under region alignment matrices, in place",
         [](OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t&) {
             SetLargeGrid(transform);
             SetRegionAlignment(alignment);
         },
         "isSingleMatrix(alignment->matrices)", false, Target::InPlace},
        {"no transform grid array under region alignment matrices, in place",
         [](OwnedWarp&, OwnedWarp& alignment, ZeRurWarp_t& out) {
             SetRegionAlignment(alignment);
             out.grid.grid = nullptr;
         },
         "isSingleMatrix(alignment->matrices)", false, Target::InPlace},
        {"no transform grid array",
         [](OwnedWarp& transform, OwnedWarp&, ZeRurWarp_t&) { transform.warp.grid.grid = nullptr; },
         "wrong settings, transform->grid.enable = true, but transform->grid.grid is NULL", false, Target::Separate},
        {"no transform matrix array",
         [](OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t&) {
             alignment.warp.matrices.enable = false;
             transform.warp.matrices.perspMatrices = nullptr;
         },
         "wrong settings, transform->matrices.enable = true, but transform->matrices.perspMatrices is NULL", false,
         Target::Separate},
        {"no alignment matrix array", noAlignmentArray, "NULL pointer: alignment->matrices.perspMatrices", false,
         Target::Separate},
        {"no alignment matrix array, shared arrays", noAlignmentArray,
         "NULL pointer: alignment->matrices.perspMatrices", false, Target::SharedArrays},
        {"no output matrix array under the alignment's", noOutputArray, "NULL pointer: out->matrices.perspMatrices",
         false, Target::Separate},
        {"no output matrix array under the alignment's, shared arrays", noOutputArray,
         "NULL pointer: out->matrices.perspMatrices", false, Target::SharedArrays},
        // As the output, the alignment is read after the copy: it then holds the transform's matrices,
        // a single one to invert, or region matrices that stay and need the array to be copied into.
        {"no alignment matrix array, alignment as output", noAlignmentArray,
         "NULL pointer: alignment->matrices.perspMatrices", false, Target::AlignmentAsOutput},
        {"region transform matrices, alignment as output without its array",
         [](OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t&) {
             alignment.warp.matrices.perspMatrices = nullptr;
             // Four matrices are within the limit of nine, so the missing array is the sole reason
             // to refuse.
             SetMatrixShape(transform, 2, 2);
         },
         noOutputMatricesMessage, false, Target::AlignmentAsOutput},
        {"region transform matrices, alignment as output",
         [](OwnedWarp& transform, OwnedWarp&, ZeRurWarp_t&) { SetMatrixShape(transform, 2, 2); },
         "isSingleMatrix(alignment->matrices)", true, Target::AlignmentAsOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MfnrCall call(c.target);
        // The third argument is the target's record, so for an in place case it is the same object
        // as the first argument's warp.
        c.change(call.transform, call.alignment, *call.target);
        // Taken after the change, so that a difference can come only from the call itself.
        const WarpBytes transformBefore(call.transform);
        const WarpBytes alignmentBefore(call.alignment);
        // The spare record is compared even when the target is another warp, which also catches a
        // write to the wrong place.
        const WarpBytes outBefore(call.out);
        zubtest::LogCapture log;
        EXPECT_EQ(call.Run(), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("ZeRurCalcMfnrTransform() ZeRur ")) << log.Dump();
        // Holds in every case, copied or not: the transform is an input and keeps its confidence
        // of 90.
        EXPECT_EQ(call.transform.warp.matrices.confidence, 90u);
        if (c.copied) {
            EXPECT_EQ(call.target->matrices.confidence, 90u);
            EXPECT_EQ(call.target->grid.numRows, call.transform.warp.grid.numRows);
        } else {
            EXPECT_TRUE(WarpBytes(call.transform) == transformBefore);
            EXPECT_TRUE(WarpBytes(call.alignment) == alignmentBefore);
            EXPECT_TRUE(WarpBytes(call.out) == outBefore);
        }
    }
    zubtest::LogCapture log;
    OwnedWarp alignment, out;
    EXPECT_EQ(ZeRurCalcMfnrTransform(nullptr, &alignment.warp, &out.warp), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("(NULL != transform) && (NULL != alignment) && (NULL != out)"));
}

// What the output can hold is copied, wherever the output is: grids up to 3417 points in any
// shape, up to nine matrices, the alignment's own single matrix in place of more than nine, and a
// missing corner array or a matrix array no part needs passed over.
TEST(MotionMfnr, CopiesWhatTheOutputHolds) {
    struct Case {
        const char* name;
        void (*change)(OwnedWarp& transform, OwnedWarp& alignment, ZeRurWarp_t& out);
        bool alignmentMatrix;  // the output's matrix is the inverse of the alignment's
    };
    // 51 x 67 = 3417 meets the grid limit exactly. The turned and single line shapes have the same
    // product, so they show that the limit applies to the number of points and not to rows or
    // columns.
    const Case cases[] = {
        {"51 x 67 grid", [](OwnedWarp& t, OwnedWarp&, ZeRurWarp_t&) { t.SetGrid(51, 67, 2); }, true},
        {"67 x 51 grid", [](OwnedWarp& t, OwnedWarp&, ZeRurWarp_t&) { t.SetGrid(67, 51, 2); }, true},
        {"1 x 3417 grid", [](OwnedWarp& t, OwnedWarp&, ZeRurWarp_t&) { SetGridShape(t, 1, 3417); }, true},
        {"3417 x 1 grid", [](OwnedWarp& t, OwnedWarp&, ZeRurWarp_t&) { SetGridShape(t, 3417, 1); }, true},
        {"nine transform matrices",
         [](OwnedWarp& t, OwnedWarp& a, ZeRurWarp_t&) {
             a.warp.matrices.enable = false;
             SetMatrixShape(t, 3, 3);
         },
         false},
        {"1 x 9 transform matrices",
         [](OwnedWarp& t, OwnedWarp& a, ZeRurWarp_t&) {
             a.warp.matrices.enable = false;
             SetMatrixShape(t, 1, 9);
         },
         false},
        {"4 x 4 transform matrices under the alignment's",
         [](OwnedWarp& t, OwnedWarp&, ZeRurWarp_t&) { SetMatrixShape(t, 4, 4); }, true},
        {"no output corner array",
         [](OwnedWarp& t, OwnedWarp&, ZeRurWarp_t& out) {
             t.SetGrid(27, 35, EXTRAPOLATION_TYPE_FOUR_CORNERS);
             out.grid.gridExtrapolate = nullptr;
         },
         true},
        {"no output matrix array, transform matrices off",
         [](OwnedWarp& t, OwnedWarp& a, ZeRurWarp_t& out) {
             a.warp.matrices.enable = false;
             // With both sets of matrices off nothing has to be stored, so the null array is
             // acceptable and the output's matrices are expected to be off.
             t.warp.matrices.enable = false;
             out.matrices.perspMatrices = nullptr;
         },
         false},
        {"no output grid array, transform grid off",
         [](OwnedWarp& t, OwnedWarp&, ZeRurWarp_t& out) {
             t.warp.grid.enable = false;
             out.grid.grid = nullptr;
         },
         true},
    };
    // The alignment as output is left out: there the matrix to invert is the transform's, so the
    // expected values differ, and the next test covers it.
    for (const Target where : {Target::Separate, Target::InPlace, Target::SharedArrays}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", target " << static_cast<int>(where));
            MfnrCall call(where);
            // Set before the change, because some cases turn these matrices off again.
            call.alignment.SetMatrix({{2, 0, 10, 0, 4, -8, 0, 0, 1}});
            c.change(call.transform, call.alignment, *call.target);
            // In place and with shared arrays the call may overwrite its own input. This copy of
            // the record still points to the live arrays, so points and matrices are saved
            // separately below.
            const ZeRurWarp_t transform = call.transform.warp;
            const std::vector<ZeRurWarpGridCoord_t> points = call.transform.points;
            ZeRurPerspTransformSingle_t matrices[9];
            std::copy(std::begin(call.transform.matrices), std::end(call.transform.matrices), matrices);
            ASSERT_EQ(call.Run(), NC_LIB_SUCCESS);
            const ZeRurWarp_t& out = *call.target;
            EXPECT_EQ(out.grid.enable, transform.grid.enable);
            EXPECT_EQ(out.grid.numRows, transform.grid.numRows);
            EXPECT_EQ(out.grid.numColumns, transform.grid.numColumns);
            if (transform.grid.enable) {
                const uint32_t count = transform.grid.numRows * transform.grid.numColumns;
                for (uint32_t k = 0; k < count; ++k) {
                    // Stops at the first wrong point instead of reporting up to 3417 of them.
                    ASSERT_EQ(out.grid.grid[k].x, points[k].x) << "point " << k;
                    ASSERT_EQ(out.grid.grid[k].y, points[k].y) << "point " << k;
                }
            }
            // Matrices are on if either source provides them: the alignment's inverse where the
            // case expects it, otherwise whatever the transform had.
            EXPECT_EQ(out.matrices.enable, c.alignmentMatrix || transform.matrices.enable);
            if (c.alignmentMatrix) {
                // Holds for the 4 x 4 case as well: the shape must come from the alignment, or the
                // output would claim 16 matrices while holding one.
                EXPECT_EQ(out.matrices.numRows * out.matrices.numColumns, 1u);
                ExpectMatrixNear(out.matrices.perspMatrices[0].T, {{0.5f, 0, -5, 0, 0.25f, 2, 0, 0, 1}}, 1e-6f);
            } else if (transform.matrices.enable) {
                EXPECT_EQ(out.matrices.numRows, transform.matrices.numRows);
                EXPECT_EQ(out.matrices.numColumns, transform.matrices.numColumns);
                for (uint32_t k = 0; k < transform.matrices.numRows * transform.matrices.numColumns; ++k) {
                    // When input and output share an array this also proves that copying it onto
                    // itself left every matrix intact.
                    ExpectMatrixNear(out.matrices.perspMatrices[k].T, matrices[k], 0.0f, "matrix");
                }
            }
        }
    }
}

// Into the alignment itself, the call reads the alignment after the copy: the transform's single
// matrix is inverted in place, and transform matrices that are off leave nothing to invert, so the
// alignment needs no array of its own.
TEST(MotionMfnr, AlignmentAsOutputReadsTheCopy) {
    {
        MfnrCall call(Target::AlignmentAsOutput);
        // Replaces the constructor's rotation with a matrix whose inverse is easy to check. The
        // alignment holds the identity, so reading it before the copy would give the identity
        // instead.
        call.transform.SetMatrix({{2, 0, 10, 0, 4, -8, 0, 0, 1}}, 1920, 1080, 90);
        ASSERT_EQ(call.Run(), NC_LIB_SUCCESS);
        // The confidence of 90 and the width of 1920 are the transform's; both show that the
        // alignment's own values were overwritten before the inversion.
        EXPECT_EQ(call.alignment.warp.matrices.confidence, 90u);
        EXPECT_EQ(call.alignment.warp.matrices.transformDefinedOn.widthPixels, 1920u);
        ExpectMatrixNear(call.alignment.matrices[0].T, {{0.5f, 0, -5, 0, 0.25f, 2, 0, 0, 1}}, 1e-6f);
        EXPECT_EQ(call.alignment.points[7].x, call.transform.points[7].x);
    }
    {
        MfnrCall call(Target::AlignmentAsOutput);
        call.transform.warp.matrices.enable = false;
        // The alignment's matrices are still on at this point, with no array behind them. The call
        // succeeds because the copy turns them off first, so a check of the alignment as passed in
        // would wrongly refuse it.
        call.alignment.warp.matrices.perspMatrices = nullptr;
        ASSERT_EQ(call.Run(), NC_LIB_SUCCESS);
        EXPECT_FALSE(call.alignment.warp.matrices.enable);
        EXPECT_TRUE(call.alignment.warp.grid.enable);
        EXPECT_EQ(call.alignment.points[7].x, call.transform.points[7].x);
    }
}

}  // namespace
