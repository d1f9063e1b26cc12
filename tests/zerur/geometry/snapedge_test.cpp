// The 1/16-pixel snap of a region snaps each of its parts on its own, also at its domain's edge;
// and the single-frame MFHDR exposures of generations 780 and 680 at the sensor's far edge: a
// super-resolution window pushed against it, whose size snaps while its offset stays just off the
// grid, or one that ends less than a pixel short of it, must leave the same residual zoom as its
// multi-frame exposure and keep every crop of its final stage inside the sensor image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "testing/zerur/snapshotedge.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudistill2.h"

namespace {

using namespace geomtest;
using ZurUdi::Clamp16;
using ZurUdi::ROI_AUTO;
using ZurUdi::ROI_INSIDE;
using ZurUdi::YUVD;

// Offset, size and domain snap one by one (a value within 0.00101 of a sixteenth becomes it), then
// the inside fix clips what passes the domain by up to 0.00404. Nothing moves the offset for the
// size's sake, so a region ending on its domain's edge may end a hair short of it after the snap.
TEST(ZurUdiClamp16, SnapsEachPartOnItsOwn) {
    struct Case {
        const char* name;
        ROID in, expected;
    };
    const Case cases[] = {
        // 919.999 is 0.016 sixteenths off 920 and snaps; 1000.0018 is 0.029 off 1000 and stays.
        // The region then passes 1920 by 0.0018, which the fix clips off the size: it ends on 1920.
        {"offset off the grid, size on it", Roid(1000.0018f, 0, 919.999f, 100, 1920, 100),
         Roid(1000.0018f, 0, 1920.0f - 1000.0018f, 100, 1920, 100)},
        // 2116.000977 snaps to 2116, 883.998901 (0.018 sixteenths off 884) stays: the region ends
        // 0.0011 short of 3000.
        {"size snaps down at the far edge", Roid(100, 883.998901f, 200, 2116.000977f, 4000, 3000),
         Roid(100, 883.998901f, 200, 2116, 4000, 3000)},
        // 311.9991 snaps to 312, 3688.0011 stays; the 0.0011 past 4000 is clipped off the size.
        {"size snaps up at the far edge", Roid(3688.0011f, 0, 311.9991f, 100, 4000, 3000),
         Roid(3688.0011f, 0, 4000.0f - 3688.0011f, 100, 4000, 3000)},
        {"size snaps inside the domain", Roid(100.0011f, 50, 2116.0009f, 100, 4000, 3000),
         Roid(100.0011f, 50, 2116, 100, 4000, 3000)},
        {"size off the grid at the edge", Roid(883.99f, 0, 2116.01f, 100, 3000, 3000),
         Roid(883.99f, 0, 2116.01f, 100, 3000, 3000)},
        {"both on the grid", Roid(884, 0, 2116, 100, 3000, 3000), Roid(884, 0, 2116, 100, 3000, 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoid(c.expected, Clamp16(c.in, ROI_INSIDE), 1e-4f);
    }
    // What builds on the snap does the same: the even domain of an inside region, and a product.
    const ROID expected = Roid(1000.0018f, 0, 1920.0f - 1000.0018f, 100, 1920, 100);
    ExpectRoid(expected, YUVD(Roid(1000.0018f, 0, 919.999f, 100, 1920, 100), ROI_AUTO), 1e-4f);
    ExpectRoid(expected, Roid(500.0009f, 0, 459.9995f, 100, 960, 100) * FLOAT2{2.0f, 1.0f}, 1e-4f);
}

// Zoom windows whose super-resolution window reaches the sensor's far edge, or ends less than a
// pixel short of it. In most, maxSR puts the window's size (the sensor divided by maxSR) just off
// a sixteenth, so that the snap moves the size and leaves the offset; in the others the window's
// offset is fractional and its whole-pixel crop reaches the sensor-size window's last pixel, which
// the single-frame shift carries past the image.
struct EdgeWindow {
    uint32_t sw, sh;  // the sensor
    float x, y, w, h;
    float fovc;
    float maxSR;
};
constexpr EdgeWindow kEdgeWindows[] = {
    {4000u, 3000u, 892.0f, 1430.0f, 1617.0f, 1213.0f, 0.0f, 1.41776848f},  // the reported request
    {4000u, 3000u, 892.0f, 1430.0f, 1617.0f, 1213.0f, 0.0f, 1.5f},
    {4000u, 3000u, 2383.0f, 1787.0f, 1617.0f, 1213.0f, 0.0f, 1.41776848f},  // the bottom-right corner
    {4000u, 3000u, 2383.0f, 100.0f, 1617.0f, 1213.0f, 0.0f, 1.3f},
    {4000u, 3000u, 0.0f, 1787.0f, 1617.0f, 1213.0f, 0.0f, 1.7f},
    {4000u, 3000u, 1000.0f, 1999.0f, 1333.0f, 1000.0f, 0.0f, 1.41776848f},
    {4000u, 3000u, 2667.0f, 2000.0f, 1333.0f, 1000.0f, 0.0f, 1.9f},
    {4000u, 3000u, 2001.0f, 1500.0f, 1999.0f, 1500.0f, 0.0f, 1.2f},
    {4000u, 3000u, 1888.5f, 1416.0f, 2110.5f, 1583.0f, 0.0f, 1.444043f},
    {4000u, 3000u, 1092.5f, 269.0f, 2905.5f, 2179.0f, 0.0f, 1.222493f},
    {4000u, 3000u, 2050.0f, 2.0f, 1948.0f, 1461.0f, 0.0112f, 1.84162f},
    {4000u, 3000u, 1098.0f, 1.0f, 2821.5f, 2116.0f, 0.0136f, 1.277139f},
    // Ends 0.0028 short of the far edge on x: the shift 0.9973 carried the crop 3000 to 9248 of
    // the sensor-size window to 3000.997 to 9248.997 of the image.
    {9248u, 6944u, 3003.9972f, 2255.99878f, 6244.0f, 4688.0f, 0.0f, 1.6289f},
};

testing::Message Describe(const EdgeWindow& z) {
    return testing::Message() << "sensor " << z.sw << "x" << z.sh << " window " << z.w << "x" << z.h << " at " << z.x
                              << "," << z.y << " fovc " << z.fovc << " maxSR " << z.maxSR;
}

// A whole-pixel window does not have exactly the sensor's aspect ratio and one exposure may cut
// its residual to that ratio where the other keeps it: the residuals may differ by that departure
// on each axis, but not by a pixel of the super-resolution window.
void ExpectSameResidual(const ZeRurROI_t& mmf, const ZeRurROI_t& snapshot, const EdgeWindow& z) {
    const float aspect = static_cast<float>(z.sw) / static_cast<float>(z.sh);
    auto departure = [aspect](const ZeRurROI_t& r) {
        return FLOAT2{std::fabs(r.size.x - r.size.y * aspect), std::fabs(r.size.y - r.size.x / aspect)};
    };
    const float tx = 0.05f + std::fmax(departure(snapshot).x, departure(mmf).x);
    const float ty = 0.05f + std::fmax(departure(snapshot).y, departure(mmf).y);
    EXPECT_NEAR(mmf.offset.x, snapshot.offset.x, tx);
    EXPECT_NEAR(mmf.offset.y, snapshot.offset.y, ty);
    EXPECT_NEAR(mmf.size.x, snapshot.size.x, tx);
    EXPECT_NEAR(mmf.size.y, snapshot.size.y, ty);
}

// Every crop of the single-frame final stage (the temporal filter's, the PPS outputs', the DSX
// input) lies inside the sensor image that its DC4 pass shows in the main input.
void ExpectCropsInsideTheSensor(const VorEzu2IpeFrameCfg& final) {
    const zubtest::SnapshotCropReach reach = zubtest::MeasureSnapshotCrops(final);
    ASSERT_TRUE(reach.known);
    EXPECT_LE(reach.cropPast, zubtest::kSnapshotCropTolerance) << "a crop passes the sensor image";
}

class SnapshotAtTheSensorEdge : public ::testing::Test {
protected:
    warptest::ChipInfoGuard m_chip;
};

VorEzu2StillFrameIn EdgeRequest(ZurUdiStillFlowMode flow, const EdgeWindow& z) {
    VorEzu2StillFrameIn in;
    std::memset(&in, 0, sizeof in);
    in.flowMode = flow;
    in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    in.zoomWindow = {{z.sw, z.sh}, {z.x, z.y}, {z.w, z.h}};
    in.ipeParams = {{z.sw, z.sh}, {1920u, 1440u}, {0u, 0u}};
    in.regOutSize = {1000u, 750u};
    in.fovcRatio = z.fovc;
    in.maxSR = z.maxSR;
    return in;
}

// Generation 780: the snapshot plan's shift t, which places the sensor-size window, and its crop.
TEST_F(SnapshotAtTheSensorEdge, PlansTheSameResidualZoomAsTheMmfExposure) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    for (const EdgeWindow& z : kEdgeWindows) {
        SCOPED_TRACE(Describe(z));
        const VorEzu2StillFrameIn mmfIn = EdgeRequest(ZURUDI_STILL_MMF, z);
        const VorEzu2StillFrameIn snapshotIn = EdgeRequest(ZURUDI_STILL_SNAPSHOT, z);
        VorEzu2StillFrameConfig mmf, snapshot;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&mmfIn, &mmf)) << log.Dump();
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&snapshotIn, &snapshot)) << log.Dump();
        ExpectSameResidual(mmf.residualFovs.vidResFov, snapshot.residualFovs.vidResFov, z);
        ExpectCropsInsideTheSensor(snapshot.mfFinal);
    }
}

// Generation 680: the single-frame MFHDR final stage's shift d, which places the image-size window,
// and its crop.
TEST_F(SnapshotAtTheSensorEdge, Still680MfhdrSnapshotPlansTheSameResidualZoomAsTheMmfExposure) {
    ZeRurChipInfo::Set(0x60800u, 0u);
    const ZeRurImageSize_t reg = {1000u, 750u};
    for (const EdgeWindow& z : kEdgeWindows) {
        SCOPED_TRACE(Describe(z));
        const ZurUdiSensorData sensor = {{z.sw, z.sh}};
        const ZeRurImageSize_t ld = {z.sw, z.sh};
        const VorEzu2IpeParams ipe = {{z.sw, z.sh}, {1920u, 1440u}, {0u, 0u}};
        const ZeRurROI_t zoom = {{z.sw, z.sh}, {z.x, z.y}, {z.w, z.h}};
        VorEzu2StillMFFrameConfig mmf, snapshot;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZurUdiStillCalcFrame680(ZURUDI_STILL_MMF, ZURUDI_HDR_MULTI_EXPOSURE, &sensor, nullptr, &ld, &ipe,
                                              &reg, &zoom, z.fovc, z.maxSR, 0u, 0.0f, &mmf))
            << log.Dump();
        ASSERT_EQ(0u, ZurUdiStillCalcFrame680(ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_MULTI_EXPOSURE, &sensor, nullptr, &ld,
                                              &ipe, &reg, &zoom, z.fovc, z.maxSR, 0u, 0.0f, &snapshot))
            << log.Dump();
        ExpectSameResidual(mmf.residualFovs.vidResFov, snapshot.residualFovs.vidResFov, z);
        ExpectCropsInsideTheSensor(snapshot.mfFinal);
    }
}

}  // namespace
