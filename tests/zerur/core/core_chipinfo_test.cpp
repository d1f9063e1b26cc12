// Chip information, library version, the error-log form and the record dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/vexoosutils.h"
#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/core/zerurutils.h"

// Each test puts the library into a known state, runs one call and compares the text or numbers
// that come out. A chip version passed to ZeRurChipInfo::Set ends up in static members, from which
// the capability fields and the ICA version are then read, so Set has to come before those reads.
// Log output is collected by a LogCapture object, standard output by GoogleTest's capture, and the
// dump functions write to a FILE that CaptureText turns into a string. The chip information and
// the stdout flag are global, which is why the tests share a fixture that restores them.
ZERUR_LOG_UNIT("tests/zerur/core/core_chipinfo_test.cpp");

namespace {

// Keeps the process-wide chip information and the stdout flag as they were before the test.
class ZeRurCoreChipInfo : public ::testing::Test {
protected:
    // GoogleTest runs TearDown even when a failed ASSERT has left the test body early, so the
    // value 2 that the stdout test ends with cannot reach the next test.
    void TearDown() override { glo_ZeRurLogToStdout = 0; }

private:
    // GoogleTest builds a new fixture object for each test, so this guard exists before the body
    // starts and is destroyed after TearDown.
    warptest::ChipInfoGuard m_chipInfo;
};

using warptest::CaptureText;

// One row of the table: the version handed to Set, the whole capability word expected from it, and
// the ICA version as major times ten plus minor. Version 0x80800 has major 4 and minor 3, hence
// 43.
struct CapabilityCase {
    uint32_t version;
    uint32_t word;
    uint32_t icaVersion;
};

TEST_F(ZeRurCoreChipInfo, CapabilityTableAndIcaVersion) {
    // The low digits of a version matter: 0x10700 gives ICA 10 while 0x10705 gives 20, so a lookup
    // by the leading digits would fail here. Different versions may also share one word.
    const CapabilityCase cases[] = {
        {0x10500, 0x4021, 10},     {0x10605, 0x4002, 20},   {0x10700, 0x4021, 10},   {0x10705, 0x4002, 20},
        {0x40800, 0x48a043, 30},   {0x40907, 0x4002, 20},   {0x40908, 0x4002, 20},   {0x50700, 0x48a543, 30},
        {0x50800, 0x48a543, 30},   {0x60400, 0x4043, 30},   {0x60600, 0x48a543, 30}, {0x60605, 0x48043, 30},
        {0x60800, 0x5aa744, 40},   {0x60900, 0x80044, 40},  {0x60902, 0x80044, 40},  {0x70700, 0x48043, 30},
        {0x70800, 0x1cafcc, 41},   {0x80600, 0x3ebfdc, 43}, {0x80800, 0x3ebfdc, 43},
    };
    for (const CapabilityCase& c : cases) {
        // The trace prints the version in decimal, so a failure for 0x10500 is reported as 66816.
        SCOPED_TRACE(c.version);
        ZeRurChipInfo::Set(c.version, 12345);
        EXPECT_EQ(ZeRurChipInfo::s_zorvaVersion, c.version);
        EXPECT_EQ(ZeRurChipInfo::s_capabilities, c.word);
        EXPECT_EQ(ZeRurGetIpeIcaVersion(), c.icaVersion);
    }
}

TEST_F(ZeRurCoreChipInfo, CapabilityBitFields) {
    ZeRurChipInfo::Set(0x60800, 0);
    // This is a local object, so it has to be fetched again after each Set to show the new chip.
    ZeRurCapabilities caps = ZeRurChipInfo::GetCapabilities();
    EXPECT_EQ(caps.IcaMajorVersion, 4u);
    EXPECT_EQ(caps.IcaMinorVersion, 0u);
    EXPECT_TRUE(caps.IcaHighResGrid);
    EXPECT_FALSE(caps.IcaGridExtrapolationCorners);
    EXPECT_TRUE(caps.DsxStripingStage);
    EXPECT_TRUE(caps.TfAlgmSupported);
    EXPECT_TRUE(caps.VideoHdr);
    EXPECT_FALSE(caps.AiCamera);
    EXPECT_FALSE(caps.ApplicationStream);

    ZeRurChipInfo::Set(0x10500, 0);
    caps = ZeRurChipInfo::GetCapabilities();
    // These two flags are the reverse of what 0x60800 gives, so fields swapped in the bit layout
    // would be noticed.
    EXPECT_TRUE(caps.IcaGridExtrapolationCorners);
    EXPECT_FALSE(caps.IcaHighResGrid);

    ZeRurChipInfo::Set(0x80800, 0);
    caps = ZeRurChipInfo::GetCapabilities();
    EXPECT_TRUE(caps.AiCamera);
    EXPECT_TRUE(caps.ApplicationStream);
    EXPECT_EQ(caps.IcaMinorVersion, 3u);
}

TEST_F(ZeRurCoreChipInfo, UnknownOrUnsetVersionHasNoIcaAndLogsMajorVer) {
    // A version without a table entry is still stored as given; it just gets an empty capability
    // word.
    ZeRurChipInfo::Set(0x12345, 0);
    EXPECT_EQ(ZeRurChipInfo::s_zorvaVersion, 0x12345u);
    EXPECT_EQ(ZeRurChipInfo::s_capabilities, 0u);

    // Writing both members directly recreates the state in which no version has been set.
    ZeRurChipInfo::s_zorvaVersion = 0;
    ZeRurChipInfo::s_capabilities = 0;
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurGetIpeIcaVersion(), 0u);
    // The searched text stops after "file ", so the path of the asserting source is not compared.
    // The ASSERT form also keeps the next lines from indexing an empty list.
    ASSERT_EQ(log.Count("Assertion failed: majorVer, file "), 1u) << log.Dump();
    EXPECT_EQ(log.Lines()[0].group, 0x200000u);
    EXPECT_EQ(log.Lines()[0].level, "E");
}

TEST_F(ZeRurCoreChipInfo, VersionText) {
    char buffer[300];
    // The filler makes untouched bytes recognisable, which the size checks below rely on.
    std::memset(buffer, 'x', sizeof buffer);
    ZeRurChipInfo::GetZeRurVersion(buffer, 256);
    EXPECT_STREQ(buffer, "ZeRur_5.9.5");

    std::memset(buffer, 'x', sizeof buffer);
    // The buffer has 300 bytes, so 257 would fit; the call is refused on the size argument alone,
    // and 256 is the largest size accepted.
    ZeRurChipInfo::GetZeRurVersion(buffer, 257);
    EXPECT_EQ(buffer[0], 'x');

    // Size 4 leaves room for three characters and the terminator. Index 4 still holds the filler,
    // so the write stayed within the given size.
    ZeRurChipInfo::GetZeRurVersion(buffer, 4);
    EXPECT_STREQ(buffer, "ZeR");
    EXPECT_EQ(buffer[4], 'x');

    ZeRurChipInfo::GetZeRurVersion(nullptr, 16);  // nothing to write, nothing happens

    testing::internal::CaptureStdout();
    PrintZeRurVersion();
    // The printed form has no line break at its end and separates the name from the number
    // differently than the buffer form does.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZeRur version: 5.9.5");
}

TEST_F(ZeRurCoreChipInfo, ErrorLineFormAndStdoutMirror) {
    zubtest::LogCapture log;
    // The macro logs its own source line, so it must stay directly below this one; a line inserted
    // between them breaks the expected text.
    const int line = __LINE__ + 1;
    ZERUR_LOG_NULL_POINTER("firstWarp");
    ASSERT_EQ(log.Lines().size(), 1u);
    char expected[512];
    // The expected line is built at run time because the process and thread numbers change. The
    // file appears by its base name, and the function is TestBody because GoogleTest compiles a
    // test's body as a method of that name.
    Vexo::OsUtils::SNPrintF(expected, sizeof expected, "[ERROR]%d %d %s %s:%d %s() ZeRur NULL pointer: firstWarp",
                            static_cast<int>(Vexo::OsUtils::GetProcessID()),
                            static_cast<int>(Vexo::OsUtils::GetThreadID()), "ZeRur", "core_chipinfo_test.cpp",
                            line, "TestBody");
    EXPECT_EQ(log.Lines()[0].text, expected);
    EXPECT_EQ(log.Lines()[0].group, 0x200000u);
    EXPECT_EQ(log.Lines()[0].level, "E");

    // Without the flag nothing goes to standard output.
    testing::internal::CaptureStdout();
    // The line number 858 is passed in by the caller, so it does not follow the position in the
    // source.
    ZERUR_LOG_ERROR_AT(858, "value %d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    glo_ZeRurLogToStdout = 1;
    testing::internal::CaptureStdout();
    ZERUR_LOG_ERROR_AT(858, "value %d", 7);
    // The mirrored form leaves out the process number, thread number and tag, and ends with a line
    // break.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR]   core_chipinfo_test.cpp:858 TestBody() value 7\n");
    // Mirroring adds to the log and does not replace it.
    EXPECT_TRUE(log.Contains("core_chipinfo_test.cpp:858 TestBody() ZeRur value 7"));

    // Bit 0 alone decides.
    glo_ZeRurLogToStdout = 2;
    // Reading the captured text ends the capture, so each check starts a new one. The value 2 has
    // bit 0 clear, so nothing is printed although the flag is nonzero.
    testing::internal::CaptureStdout();
    ZERUR_LOG_ERROR("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ZeRurCoreChipInfo, AssertionForm) {
    zubtest::LogCapture log;
    ZERUR_ASSERT_AT(81, 1 == 2);
    // A condition that holds logs nothing, which the count of one line below confirms.
    ZERUR_ASSERT(2 == 2);
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string text = log.Lines()[0].text;
    EXPECT_NE(text.find(":81 TestBody() ZeRur Assertion failed: 1 == 2, file "), std::string::npos) << text;
    EXPECT_NE(text.find("core_chipinfo_test.cpp, line 81"), std::string::npos) << text;
}

TEST_F(ZeRurCoreChipInfo, SharedCodeLogsAsTheSiteItIsGiven) {
    // One implementation logging as two units: the base name of each site's path, the run-time
    // line, and the whole path in an assertion.
    zubtest::LogCapture log;
    // The second path has no directory part, which covers taking the base name when there is no
    // slash.
    const ZeRurLogSite sites[] = {{"zerur/regcalc/v1/tf_calc.cpp"}, {"tf_calc_v2.cpp"}};
    const int lines[] = {120, 7};
    for (int i = 0; i < 2; ++i) {
        ZERUR_LOG_ERROR_FROM(sites[i], lines[i], "Calc", "value %d", i);
        ZERUR_LOG_ASSERTION_FROM(sites[i], lines[i], "Calc", "a < b");
    }
    ASSERT_EQ(log.Lines().size(), 4u) << log.Dump();
    EXPECT_NE(log.Lines()[0].text.find(" tf_calc.cpp:120 Calc() ZeRur value 0"), std::string::npos);
    EXPECT_NE(log.Lines()[1].text.find(
                  " tf_calc.cpp:120 Calc() ZeRur Assertion failed: a < b, file zerur/regcalc/v1/tf_calc.cpp, line 120"),
              std::string::npos);
    EXPECT_NE(log.Lines()[2].text.find(" tf_calc_v2.cpp:7 Calc() ZeRur value 1"), std::string::npos);
    EXPECT_NE(log.Lines()[3].text.find("file tf_calc_v2.cpp, line 7"), std::string::npos);
}

TEST_F(ZeRurCoreChipInfo, DumpWindowRegionAndDsxContext) {
    // The members are filled as full size, left, top, then window size, whereas the dump prints
    // the window size before its position.
    const ZeRurWindowRegion_t region = {1920, 1080, -4, 6, 1600, 900};
    EXPECT_EQ(CaptureText([&](FILE* f) { Dump_ZeRurWindowRegion(&region, "> ", f); }),
              "> fullWidth = 1920\n> fullHeight = 1080\n> windowWidth = 1600\n> windowHeight = 900\n"
              "> windowLeft = -4\n> windowTop = 6\n");

    // The host is the last member but the first line printed; 7 is outside the named hosts 0 to 2
    // and so prints as Undefined.
    ZERUR_CONTEXT_DSX_TAG dsx = {4000, 3000, 1920, 1080, 2.0f, 2.5f, 0.5f, 1.25f, 7};
    EXPECT_EQ(CaptureText([&](FILE* f) { Dump_ZeRurContextDsx(&dsx, "", f); }),
              "host = 7 ; Undefined\ninW = 4000\ninH = 3000\noutW = 1920\noutH = 1080\ndownscaleX = 2.000000\n"
              "downscaleY = 2.500000\noffsetX = 0.500000\noffsetY = 1.250000\n");
    const char* names[] = {"IFE", "IPE", "GCE"};
    for (uint32_t host = 0; host < 3; ++host) {
        dsx.host = host;
        const std::string text = CaptureText([&](FILE* f) { Dump_ZeRurContextDsx(&dsx, "", f); });
        EXPECT_EQ(text.substr(0, text.find('\n')), "host = " + std::to_string(host) + " ; " + names[host]);
    }
}

TEST_F(ZeRurCoreChipInfo, DumpIcaMatrices) {
    ZeRurIcaMatrices_t m = {};
    // With the enable flag at 0 the dump ends after that line, and the other fields are not
    // printed.
    EXPECT_EQ(CaptureText([&](FILE* f) { Dump_ZeRurIcaMatrices(&m, "p.", f); }), "p.perspectiveTransformEnable = 0\n");

    m.perspectiveTransformEnable = 1;
    m.perspetiveGeometryNumColumns = 1;
    m.perspectiveGeometryNumRows = 1;
    // Multiples of one half are exact in a float, so the six printed decimals are predictable: 0.0
    // up to 4.0 for the nine coefficients of a single matrix.
    for (int k = 0; k < 9; ++k) m.perspectiveTransformArray[k] = static_cast<float>(k) * 0.5f;
    m.perspectiveConfidence = 256;
    m.transformDefinedOnWidth = 8192;
    m.transformDefinedOnHeight = 6144;
    EXPECT_EQ(CaptureText([&](FILE* f) { Dump_ZeRurIcaMatrices(&m, "", f); }),
              "perspectiveTransformEnable = 1\nReusePerspectiveTransform = 0\nperspetiveGeometryNumColumns = 1\n"
              "perspectiveGeometryNumRows = 1\nperspectiveTransformArray = 0.000000, 0.500000, 1.000000, 1.500000, "
              "2.000000, 2.500000, 3.000000, 3.500000, 4.000000\nperspectiveConfidence = 256\n"
              "byPassAlignmentMatrixAdjustement = 0\ntransformDefinedOnWidth = 8192\ntransformDefinedOnHeight = 6144\n");

    // The one-byte flag comes from another component: bit 0 decides, whatever else the byte holds.
    const uint8_t flagByte = 3;
    // Copying the raw byte keeps the value 3 in memory; assigning it to a bool would turn it into
    // 1 first.
    std::memcpy(&m.byPassAlignmentMatrixAdjustement, &flagByte, 1);
    EXPECT_NE(CaptureText([&](FILE* f) { Dump_ZeRurIcaMatrices(&m, "", f); }).find(
                  "byPassAlignmentMatrixAdjustement = 1\n"),
              std::string::npos);
    const uint8_t clearByte = 0;
    std::memcpy(&m.byPassAlignmentMatrixAdjustement, &clearByte, 1);

    // More than nine matrices: only the enable line, and a log line; a huge column count must not
    // wrap into the accepted range.
    for (uint32_t columns : {4u, 0x40000000u}) {
        zubtest::LogCapture log;
        // Four columns by four rows make 16 matrices, above the limit of nine. For 0x40000000
        // columns the product is 2^32, which wraps to 0 in 32 bits and would pass a plain
        // comparison with nine.
        m.perspetiveGeometryNumColumns = columns;
        m.perspectiveGeometryNumRows = 4;
        EXPECT_EQ(CaptureText([&](FILE* f) { Dump_ZeRurIcaMatrices(&m, "", f); }), "perspectiveTransformEnable = 1\n");
        EXPECT_TRUE(log.Contains("Wrong num of matrices cols:" + std::to_string(columns) + ", rows:4")) << log.Dump();
    }
}

}  // namespace
