// ICA register packing: mantissa/exponent words, grid-size checks, geometry values, matrix and
// grid packing, ZIR words.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/core/zerurica.h"

namespace {

// Checks how warp data becomes ICA register values, from single floats up to whole grids and
// matrix sets. The mantissa/exponent conversion comes first because later tests use it twice over:
// MeValue turns packed pairs back into numbers, and ICA_ConvertToMERegister supplies expected
// words for the geometry and matrix checks. Most calls take the ICA version as an argument, while
// the current-hardware size check reads static chip state that the test must set beforehand.
// Output buffers are often prefilled with odd values, so that an entry left alone can be told from
// one written as zero.
class ZeRurCoreIca : public ::testing::Test {
private:
    warptest::ChipInfoGuard m_chipInfo;
};

// Value of a mantissa/exponent pair: m * 2^(e - B).
double MeValue(int32_t m, int32_t e, uint32_t icaVersion) {
    // The bias follows the mantissa width, so the same number has a different m per version: 1.0
    // is 16384 * 2^(1 - 15) below ICA 30 and 65536 * 2^(1 - 17) from 30 on.
    return std::ldexp(static_cast<double>(m), e - (icaVersion >= 30 ? 17 : 15));
}

// One value with its expected pair and register word. The exponent sits above a two's complement
// mantissa of 16 bits below ICA 30 and 18 bits from 30 on: -1.0 at ICA 20 has m = -16384 = 0xC000
// and e = 1, giving 0x1C000, while at ICA 30 it gives 0x40000 + 0x30000 = 0x70000.
struct MeCase {
    float value;
    uint32_t ica;
    int32_t m;
    int32_t e;
    uint32_t word;
};

TEST_F(ZeRurCoreIca, MantissaExponentTable) {
    // 0.99999994 covers the carry: scaled by 32768 it rounds to 32768, which a signed 16-bit
    // mantissa cannot hold, so the result is 16384 with the exponent raised to 1. 1e-12 is too
    // small to represent and becomes the pair 0, 0, the same as zero itself.
    const MeCase cases[] = {
        {1.0f, 20, 16384, 1, 0x14000},       {1.0f, 30, 65536, 1, 0x50000},
        {-1.0f, 20, -16384, 1, 0x1C000},     {-1.0f, 30, -65536, 1, 0x70000},
        {0.75f, 20, 24576, 0, 0x6000},       {0.0f, 20, 0, 0, 0},
        {0.0f, 43, 0, 0, 0},                 {0.99999994f, 20, 16384, 1, 0x14000},
        {1e-12f, 20, 0, 0, 0},               {-2.0f, 10, -16384, 2, 0x2C000},
    };
    for (const MeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " ICA " << c.ica);
        // 99 is no expected result, so the rows that expect 0, 0 prove that both outputs are
        // written for zero and for underflow.
        int32_t m = 99;
        int32_t e = 99;
        ICA_CalcMantissaExp(c.value, c.ica, &m, &e);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(e, c.e);
        EXPECT_EQ(ICA_ConvertToMERegister(c.value, c.ica), c.word);
    }
}

TEST_F(ZeRurCoreIca, MantissaExponentSaturatesLargeValues) {
    zubtest::LogCapture log;
    int32_t m = 0;
    int32_t e = 0;
    // 2^40 is 0.5 * 2^41, hence the exponent 41 in the message. Saturation takes the largest
    // magnitude on either side, so the negative case ends at -131071 and not at -131072, and each
    // of the two calls logs once.
    ICA_CalcMantissaExp(std::ldexp(1.0f, 40), 20, &m, &e);
    EXPECT_EQ(m, 32767);
    EXPECT_EQ(e, 31);
    ICA_CalcMantissaExp(-std::ldexp(1.0f, 40), 30, &m, &e);
    EXPECT_EQ(m, -131071);
    EXPECT_EQ(e, 31);
    EXPECT_EQ(log.Count(":89 ICA_CalcMantissaExp() ZeRur Exponent 41 is greater than 31, value "), 2u) << log.Dump();
}

TEST_F(ZeRurCoreIca, MantissaExponentRepresentsValues) {
    // Independent check: the pair reproduces the value to the mantissa's precision, and the
    // mantissa is normalised.
    for (uint32_t ica : {20u, 30u}) {
        const int32_t limit = ica >= 30 ? 131072 : 32768;
        for (float v = -3000.0f; v < 3000.0f; v += 13.37f) {
            for (float scale : {1.0f, 1e-3f, 1e-6f}) {
                const float value = v * scale;
                int32_t m = 0;
                int32_t e = 0;
                ICA_CalcMantissaExp(value, ica, &m, &e);
                // Zero has no normalised mantissa and would fail the lower bound below.
                if (value == 0.0f) continue;
                EXPECT_LT(std::abs(m), limit);
                EXPECT_GE(std::abs(m), limit / 4) << value;
                // The tolerance matches the smallest mantissa accepted above: at |m| = limit / 4
                // one mantissa unit is 4 / limit of the value, so an error of one unit passes for
                // every accepted m.
                EXPECT_NEAR(MeValue(m, e, ica), value, std::fabs(value) * 4.0 / limit) << value;
            }
        }
    }
}

TEST_F(ZeRurCoreIca, GridSizeForIcaVersion) {
    struct Case {
        uint32_t rows, columns, ica;
        // Rows come first, so 33 x 25 fails where 25 x 33 passes. Sizes belong to particular
        // versions and do not accumulate: ICA 20 takes 27 x 35 but not 25 x 33, and an in-between
        // version such as 25 does not inherit the size of ICA 20.
        bool ok;
    } cases[] = {
        {25, 33, 10, true},  {33, 25, 10, false}, {27, 35, 10, false}, {27, 35, 20, true},  {25, 33, 20, false},
        {27, 35, 43, true},  {51, 67, 30, true},  {51, 67, 20, false}, {27, 35, 25, false}, {25, 33, 40, false},
        {51, 67, 15, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZeRurIsGridSizeMatchesIcaHw(c.rows, c.columns, c.ica), c.ok) << c.rows << "x" << c.columns << " " << c.ica;
    }
}

TEST_F(ZeRurCoreIca, GridSizeForCurrentHardware) {
    ZeRurChipInfo::Set(0x10500, 0);
    ZeRurChipInfo::s_capabilities = 0;  // the version alone decides for this hardware
    EXPECT_TRUE(ZeRurIsGridSizeWarpSupported(25, 33));
    EXPECT_TRUE(ZeRurIsGridSizeWarpSupported(27, 35));
    EXPECT_FALSE(ZeRurIsGridSizeWarpSupported(51, 67));

    // Support is not cumulative here either: 25 x 33 is dropped while 51 x 67 is gained. 27 x 35
    // is accepted under all three chip settings of this test.
    ZeRurChipInfo::Set(0x60800, 0);
    EXPECT_FALSE(ZeRurIsGridSizeWarpSupported(25, 33));
    EXPECT_TRUE(ZeRurIsGridSizeWarpSupported(27, 35));
    EXPECT_TRUE(ZeRurIsGridSizeWarpSupported(51, 67));

    ZeRurChipInfo::Set(0x10605, 0);
    EXPECT_TRUE(ZeRurIsGridSizeWarpSupported(27, 35));
    EXPECT_FALSE(ZeRurIsGridSizeWarpSupported(25, 33));
}

TEST_F(ZeRurCoreIca, MappingConversionAndGeoParams) {
    ZurUdiIcaMapping in = {};
    // The region is given as offset, then size, in fractions of the image. The conversion yields
    // the full extent whose fraction the image covers: 4000 / 0.5 = 8000 wide and 3000 / 0.25 =
    // 12000 high, with the origin moved back by the fractional offset, -0.25 * 8000 = -2000 and
    // -0.5 * 12000 = -6000.
    in.inputImageRoi = {{0.25f, 0.5f}, {0.5f, 0.25f}};
    in.inputImageSize = {4000, 3000};
    in.inputValidSize = {4001, 3001};
    in.outputImageRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    in.outputImageSize = {1920, 1080};
    VorEzu2IcaMapping out = {};
    ZurUdiMappingConvert(in, out);
    EXPECT_EQ(out.inputImageRoi.imageSize.widthPixels, 4000u);
    EXPECT_EQ(out.inputValidSize.heightLines, 3001u);
    EXPECT_EQ(out.outputImageRoi.imageSize.widthPixels, 1920u);
    EXPECT_FLOAT_EQ(out.inputImageRoi.size.x, 8000.0f);
    EXPECT_FLOAT_EQ(out.inputImageRoi.size.y, 12000.0f);
    EXPECT_FLOAT_EQ(out.inputImageRoi.offset.x, -2000.0f);
    EXPECT_FLOAT_EQ(out.inputImageRoi.offset.y, -6000.0f);
    EXPECT_FLOAT_EQ(out.outputImageRoi.size.x, 1920.0f);

    IcaGeoParams p = {};
    ZeRurFillIcaGeoParams(in, 20, false, p);
    // The limit is the last valid coordinate, one less than the valid size, in 1/32 pixel steps:
    // (4001 - 1) * 32.
    EXPECT_EQ(p.inputValidMaxX, 4000u * 32u);
    EXPECT_EQ(p.inputValidMaxY, 3000u * 32u);
    EXPECT_EQ(p.interpolationShift, 1);  // ceil(log2 4000) = 12
    EXPECT_EQ(p.outScaleX, ICA_ConvertToMERegister(8192.0f / 1920.0f, 20));
    EXPECT_EQ(p.outScaleY, ICA_ConvertToMERegister(6144.0f / 1080.0f, 20));
    EXPECT_EQ(p.inScaleX, ICA_ConvertToMERegister(8000.0f / 8192.0f, 20));
    // Offsets: (W + 1 - 2 offset - size) * half the scale.
    EXPECT_EQ(p.outOffsetX, ICA_ConvertToMERegister((1921.0f - 1920.0f) * (0.5f * 8192.0f / 1920.0f), 20));
    EXPECT_EQ(p.inOffsetY,
              ICA_ConvertToMERegister((3001.0f + 12000.0f - 12000.0f) * 0.5f / (12000.0f / 6144.0f), 20));

    // With the flag set the same mapping gives shift 0 in place of 1.
    ZeRurFillIcaGeoParams(in, 20, true, p);
    EXPECT_EQ(p.interpolationShift, 0);

    // Below ICA 30 the shift is 13 - ceil(log2(longer side)), from 30 on it starts at 14, and it
    // is capped at 7. So 100 x 8193 gives 13 - 14 = -1, a 1 x 1 image gives 7 instead of 13, and
    // an empty image also ends at the cap instead of taking the logarithm of zero.
    struct ShiftCase {
        uint32_t w, h, ica;
        int32_t shift;
    } shifts[] = {{64, 10, 20, 7},    {1, 1, 20, 7},         {8192, 6144, 20, 0}, {16384, 100, 20, -1},
                  {8192, 6144, 30, 1}, {16384, 100, 43, 0}, {0, 0, 20, 7},       {100, 8193, 20, -1}};
    for (const ShiftCase& s : shifts) {
        VorEzu2IcaMapping m = out;
        m.inputImageRoi.imageSize = {s.w, s.h};
        ZeRurFillIcaGeoParams(m, s.ica, false, p);
        EXPECT_EQ(p.interpolationShift, s.shift) << s.w << "x" << s.h << " ICA " << s.ica;
    }
}

TEST_F(ZeRurCoreIca, MatrixMetadataChecks) {
    zubtest::LogCapture log;
    EXPECT_EQ(VerifyMatrixMetadata(3, 3, 1, 1), NC_LIB_SUCCESS);
    // Columns are passed before rows, as the logged text shows. The product must lie between 1 and
    // 9: 3 x 3 passes, while 12 here and 10 below are refused.
    EXPECT_EQ(VerifyMatrixMetadata(3, 4, 8192, 6144), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains(
        ":295 VerifyMatrixMetadata() ZeRur Invalid ICA matrices: numRows 4, numColumns 3, definedOnWidth 8192, "
        "definedOnHeight 6144"))
        << log.Dump();
    EXPECT_EQ(VerifyMatrixMetadata(0, 1, 1, 1), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(VerifyMatrixMetadata(1, 10, 1, 1), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(VerifyMatrixMetadata(1, 1, 0, 1), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(VerifyMatrixMetadata(1, 1, 1, 0), NC_LIB_INVALID_INPUT);
    // A product that wraps in 32 bits is still refused.
    EXPECT_EQ(VerifyMatrixMetadata(0x80000001u, 2, 1, 1), NC_LIB_INVALID_INPUT);
}

TEST_F(ZeRurCoreIca, PackWarpMatricesIsScaledConjugate) {
    // A translation and shear on a 1920 x 1080 domain; the packed coefficients are those of
    // S T S^-1 with S = diag(8192 / 1920, 6144 / 1080, 1), normalised by T[8].
    ZeRurPerspTransformSingle_t T[4] = {};
    const float base[9] = {1.1f, 0.05f, 12.0f, -0.02f, 0.9f, -7.5f, 1e-5f, -2e-5f, 2.0f};
    for (auto& t : T) std::copy(base, base + 9, t.T);
    ZeRurWarpMatrices_t w = {};
    w.enable = true;
    w.transformDefinedOn = {1920, 1080};
    // With more than one matrix this centre type trips the logged assertion, but it is a report
    // and not a refusal: packing still succeeds and all four matrices are written.
    w.centerType = 1;
    w.numRows = 2;
    w.numColumns = 2;
    w.perspMatrices = T;
    // Room for nine matrices of eight coefficients. The ninth coefficient is 1 after the division
    // by T[8] and is not stored.
    int32_t m[72];
    int32_t e[72];
    std::fill(m, m + 72, 12345);
    zubtest::LogCapture log;
    ASSERT_EQ(ZeRurIcaPackMatrices(&w, m, e, 30), NC_LIB_SUCCESS);
    EXPECT_EQ(log.Count("((persp->numRows * persp->numColumns) == 1) || (CENTERED == persp->centerType)"), 1u);
    const double sx = 8192.0 / 1920.0;
    const double sy = 6144.0 / 1080.0;
    const double d = base[8];
    // Entry (i, j) is scaled by S[i] / S[j] and divided by T[8]. For entry 1 that is 0.05 * (sx /
    // sy) / 2 = 0.05 * 0.75 / 2 = 0.01875.
    const double expected[8] = {base[0] / d,        sx * base[1] / (sy * d), sx * base[2] / d, sy * base[3] / (sx * d),
                                base[4] / d,        sy * base[5] / d,        base[6] / (sx * d), base[7] / (sy * d)};
    for (int k = 0; k < 32; ++k) {
        // The bound needs the wider ICA 30 mantissa: rounding costs up to 0.5 / 65536, about 8e-6,
        // whereas a 16-bit mantissa could lose 0.5 / 16384, about 3e-5.
        EXPECT_NEAR(MeValue(m[k], e[k], 30), expected[k % 8], std::fabs(expected[k % 8]) * 2e-5) << k;
    }
    EXPECT_EQ(m[32], 12345);  // nothing beyond the four matrices

    // T[8] = 0 packs zeros, in both packers.
    T[0].T[8] = 0.0f;
    // Shrinking to one matrix leaves just T[0], whose divisor is zero. m and e still hold the
    // earlier results, so the zeros must come from this call.
    w.numRows = 1;
    w.numColumns = 1;
    ASSERT_EQ(ZeRurIcaPackMatrices(&w, m, e, 20), NC_LIB_SUCCESS);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(m[k], 0);
        EXPECT_EQ(e[k], 0);
    }
    uint32_t words[8];
    std::fill(words, words + 8, 7u);
    PackMatrix(1.0f, 1.0f, T[0].T, 30, words);
    for (uint32_t word : words) EXPECT_EQ(word, 0u);
}

TEST_F(ZeRurCoreIca, PackIcaMatricesRecord) {
    ZeRurIcaMatrices_t r = {};
    r.perspectiveTransformEnable = 1;
    r.perspetiveGeometryNumColumns = 3;
    r.perspectiveGeometryNumRows = 3;
    r.transformDefinedOnWidth = 8192;
    r.transformDefinedOnHeight = 6144;
    for (int k = 0; k < 9; ++k) {
        // The record stores nine floats per matrix while the packed arrays use eight per matrix.
        // Giving each matrix its own translation k shows that the two strides stay in step, and a
        // domain of 8192 x 6144 keeps the scale at 1, so k comes back exactly.
        float* t = &r.perspectiveTransformArray[9 * k];
        t[0] = 1.0f;
        t[4] = 1.0f;
        t[8] = 1.0f;
        t[2] = static_cast<float>(k);
    }
    int32_t m[72];
    int32_t e[72];
    ASSERT_EQ(ZeRurIcaPackMatrices(&r, m, e, 20), NC_LIB_SUCCESS);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(m[8 * k], 16384);
        EXPECT_EQ(e[8 * k], 1);
        EXPECT_DOUBLE_EQ(MeValue(m[8 * k + 2], e[8 * k + 2], 20), k);
    }

    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurIcaPackMatrices(static_cast<const ZeRurIcaMatrices_t*>(nullptr), m, e, 20), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains(":302 ZeRurIcaPackMatrices() ZeRur NULL pointer: persp")) << log.Dump();
    EXPECT_EQ(ZeRurIcaPackMatrices(&r, nullptr, e, 20), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: CTC_PERSPECTIVE_PARAMS_M"));
    EXPECT_EQ(ZeRurIcaPackMatrices(&r, m, nullptr, 20), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: CTC_PERSPECTIVE_PARAMS_E"));
    r.perspectiveGeometryNumRows = 4;
    EXPECT_EQ(ZeRurIcaPackMatrices(&r, m, e, 20), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains(":313 ZeRurIcaPackMatrices() ZeRur Matrices validation failed"));
    // The enable flag is tested before anything else: null outputs and the bad row count of 4 no
    // longer matter once it is clear.
    r.perspectiveTransformEnable = 0;
    EXPECT_EQ(ZeRurIcaPackMatrices(&r, nullptr, nullptr, 20), NC_LIB_SUCCESS);
}

// A grid record over caller arrays.
using GridFixture = warptest::OwnedGrid;

TEST_F(ZeRurCoreIca, PackGridRoundsHalfAwayAndClamps) {
    GridFixture f(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    // The scale is 8 at ICA 20 and 16 at ICA 30. -1.3125 * 8 = -10.5 goes to -11, away from zero,
    // while -1.3 * 8 = -10.4 goes to -10.
    const float xs[] = {1.25f, -1.3f, -1.3125f, 10000.0f, -10000.0f, 0.0f};
    const int32_t packed20[] = {10, -10, -11, 65535, -65536, 0};
    const int32_t packed30[] = {20, -21, -21, 131071, -131072, 0};
    for (size_t k = 0; k < 6; ++k) f.points[k] = {xs[k], -xs[k]};
    // 3417 is 51 * 67, the largest grid used.
    std::vector<int32_t> x(3417, 777);
    std::vector<int32_t> y(3417, 777);
    uint32_t hr = 5;
    ASSERT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), &hr, 20), NC_LIB_SUCCESS);
    EXPECT_EQ(hr, 0u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(x[k], packed20[k]) << xs[k];
        // y is the negated x, but the clamp range reaches one further on the negative side, so the
        // two limits swap instead of changing sign.
        EXPECT_EQ(y[k], packed20[k] == 65535 ? -65536 : (packed20[k] == -65536 ? 65535 : -packed20[k])) << xs[k];
    }
    EXPECT_EQ(x[945], 777);  // nothing written beyond the grid
    ASSERT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), &hr, 30), NC_LIB_SUCCESS);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(x[k], packed30[k]) << xs[k];

    // On a 1920 x 1080 domain the points are rescaled to the virtual domain first.
    GridFixture g(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 1920, 1080);
    // 960 * 8192 / 1920 = 4096 and -540 * 6144 / 1080 = -3072, then times 16 for this version. The
    // null flag pointer in the call is accepted.
    g.points[0] = {960.0f, -540.0f};
    ASSERT_EQ(ZeRurIcaPackGrid(&g.grid, x.data(), y.data(), nullptr, 43), NC_LIB_SUCCESS);
    EXPECT_EQ(x[0], 4096 * 16);
    EXPECT_EQ(y[0], -3072 * 16);
}

TEST_F(ZeRurCoreIca, PackGridHighResolutionFlag) {
    std::vector<int32_t> x(3417);
    std::vector<int32_t> y(3417);
    GridFixture hi(51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    GridFixture lo(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    uint32_t hr = 7;
    ASSERT_EQ(ZeRurIcaPackGrid(&hi.grid, x.data(), y.data(), &hr, 43), NC_LIB_SUCCESS);
    EXPECT_EQ(hr, 1u);
    ASSERT_EQ(ZeRurIcaPackGrid(&lo.grid, x.data(), y.data(), &hr, 43), NC_LIB_SUCCESS);
    EXPECT_EQ(hr, 0u);
    // A disabled grid returns success early: the null arrays are not rejected and the flag keeps
    // its old value, so a caller cannot rely on it being reset.
    hr = 7;
    hi.grid.enable = false;
    ASSERT_EQ(ZeRurIcaPackGrid(&hi.grid, nullptr, nullptr, &hr, 43), NC_LIB_SUCCESS);
    EXPECT_EQ(hr, 7u);
}

TEST_F(ZeRurCoreIca, PackGridIca10Corners) {
    // Points whose packed x steps by 8 per column from 0: the top-left extra x is -8.
    GridFixture f(25, 33, EXTRAPOLATION_TYPE_NONE);
    // y grows by 2 per row, so packed y steps by 16. The four extra points follow the 25 * 33 =
    // 825 grid points in the order top left, top right, bottom left, bottom right, each one step
    // outside: x[826] is 32 * 8 + 8 and y[827] is 24 * 16 + 16.
    for (uint32_t r = 0; r < 25; ++r)
        for (uint32_t c = 0; c < 33; ++c) f.points[r * 33 + c] = {static_cast<float>(c), static_cast<float>(r) * 2.0f};
    std::vector<int32_t> x(3417, 777);
    std::vector<int32_t> y(3417, 777);
    uint32_t hr = 9;
    ASSERT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), &hr, 10), NC_LIB_SUCCESS);
    EXPECT_EQ(hr, 0u);
    EXPECT_EQ(x[825], -8);
    EXPECT_EQ(x[826], 33 * 8);
    EXPECT_EQ(x[827], -8);
    EXPECT_EQ(y[825], -16);
    EXPECT_EQ(y[827], 25 * 16);
    EXPECT_EQ(y[828], 25 * 16);
    EXPECT_EQ(x[829], 777);

    // With four corner points given, they are packed (rounding half upwards).
    f.grid.extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
    // -1.0625 * 8 = -8.5 becomes -8 here, where the rounding used for grid points would give -9.
    // The clamp is the same for both.
    f.corners[0] = {-1.0625f, -1.0f};
    f.corners[1] = {100000.0f, 0.0f};
    ASSERT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), nullptr, 10), NC_LIB_SUCCESS);
    EXPECT_EQ(x[825], -8);  // floor(-8.5 + 0.5)
    EXPECT_EQ(y[825], -8);
    EXPECT_EQ(x[826], 65535);

    zubtest::LogCapture log;
    f.grid.gridExtrapolate = nullptr;
    EXPECT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), nullptr, 10), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains(":441 ZeRurIcaPackGrid() ZeRur Assertion failed: NULL != inGrid->gridExtrapolate"))
        << log.Dump();
}

TEST_F(ZeRurCoreIca, PackGridChecks) {
    // The eight spare entries let a write past the 3417th be seen.
    std::vector<int32_t> x(3417 + 8, 777);
    std::vector<int32_t> y(3417 + 8, 777);
    {
        // A wrong size for the version is only reported.
        zubtest::LogCapture log;
        GridFixture f(25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS);
        EXPECT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), nullptr, 20), NC_LIB_SUCCESS);
        EXPECT_TRUE(log.Contains(":386 ZeRurIcaPackGrid() ZeRur Assertion failed: "
                                 "ZeRurIsGridSizeMatchesIcaHw(inGrid->numRows, inGrid->numColumns, icaVersion)"));
        EXPECT_TRUE(log.Contains(":389 "));
    }
    {
        // A grid larger than the caller's 3417-entry arrays is refused before anything is written.
        zubtest::LogCapture log;
        // 52 * 67 = 3484 exceeds 3417. The refill after it is needed because the block above has
        // already written to x.
        GridFixture f(52, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        std::fill(x.begin(), x.end(), 777);
        EXPECT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), nullptr, 43), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(x[0], 777);
        EXPECT_EQ(x[3417], 777);
        GridFixture wrap(0x10000u, 1, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        wrap.grid.numColumns = 0x10001u;  // 32-bit product would wrap to a small count
        EXPECT_EQ(ZeRurIcaPackGrid(&wrap.grid, x.data(), y.data(), nullptr, 43), NC_LIB_INVALID_INPUT);
    }
    {
        zubtest::LogCapture log;
        GridFixture f(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        f.grid.grid = nullptr;
        EXPECT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), nullptr, 43), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains(":384 ZeRurIcaPackGrid() ZeRur NULL pointer: inGrid->grid"));
        EXPECT_EQ(ZeRurIcaPackGrid(nullptr, x.data(), y.data(), nullptr, 43), NC_LIB_INVALID_INPUT);
        // Restores the points so that the next refusal can only come from the null x array.
        f.grid.grid = f.points.data();
        EXPECT_EQ(ZeRurIcaPackGrid(&f.grid, nullptr, y.data(), nullptr, 43), NC_LIB_INVALID_INPUT);
        // A zero domain is reported; the values are defined (not meaningful) and in range.
        f.grid.transformDefinedOn = {0, 0};
        EXPECT_EQ(ZeRurIcaPackGrid(&f.grid, x.data(), y.data(), nullptr, 43), NC_LIB_SUCCESS);
        EXPECT_TRUE(log.Contains(":392 "));
        EXPECT_TRUE(log.Contains(":393 "));
    }
}

TEST_F(ZeRurCoreIca, ZirGridWordsAndMatrixWords) {
    const ZeRurWarpGridCoord_t points[5] = {{1.0f, -1.0f}, {-4096.0f, 3072.0f}, {0.03125f, 0.0f}, {9000.0f, -9000.0f},
                                            {0.0f, 0.0f}};
    // Points alternate between the banks, so five points fill three words of bank0 and two of
    // bank1, whose last word must keep its ones. The set bits also show that a written word has
    // everything above bit 35 cleared.
    uint64_t bank0[3] = {~0ull, ~0ull, ~0ull};
    uint64_t bank1[3] = {~0ull, ~0ull, ~0ull};
    uint64_t* banks[2] = {bank0, bank1};
    ZeRurPackGrid(5, 8192, 6144, points, banks);
    // x takes bits 18 to 35 and y bits 0 to 17, both as 18-bit two's complement. Without the masks
    // the sign bits of a negative y would spill into x.
    auto word = [](int32_t x, int32_t y) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(x) & 0x3FFFFu) << 18) |
               (static_cast<uint32_t>(y) & 0x3FFFFu);
    };
    EXPECT_EQ(bank0[0], word(16, -16));
    EXPECT_EQ(bank1[0], word(-65536, 49152));
    EXPECT_EQ(bank0[1], word(1, 0));  // 0.5 rounds away from zero
    EXPECT_EQ(bank1[1], word(131071, -131072));
    EXPECT_EQ(bank0[2], 0u);
    EXPECT_EQ(bank1[2], ~0ull);
    EXPECT_EQ(bank0[0] >> 36, 0u);

    // Unequal scales and T[8] = 2 make each factor visible: word 1 is 2 * 0.5 / (2 * 4) = 0.125,
    // word 3 is 4 * 0.25 / (2 * 2) = 0.25 and word 5 is 4 * -4 / 2 = -8.
    const float T[9] = {2.0f, 0.5f, 8.0f, 0.25f, 2.0f, -4.0f, 0.0f, 0.0f, 2.0f};
    uint32_t words[8];
    PackMatrix(2.0f, 4.0f, T, 30, words);
    EXPECT_EQ(words[0], ICA_ConvertToMERegister(1.0f, 30));
    EXPECT_EQ(words[1], ICA_ConvertToMERegister(2.0f * 0.5f / (2.0f * 4.0f), 30));
    EXPECT_EQ(words[2], ICA_ConvertToMERegister(8.0f, 30));
    EXPECT_EQ(words[3], ICA_ConvertToMERegister(4.0f * 0.25f / (2.0f * 2.0f), 30));
    EXPECT_EQ(words[5], ICA_ConvertToMERegister(-8.0f, 30));
    EXPECT_EQ(words[6], 0u);
}

}  // namespace
