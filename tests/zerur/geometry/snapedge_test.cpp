// A region that ends on its domain's edge keeps that end when the 1/16-pixel snap moves its size,
// and the generation-780 super-resolution snapshot that depends on it: an SR window pushed
// against the sensor edge must leave the same residual zoom as its MMF exposure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudistill2.h"

namespace {

using namespace geomtest;
using ZurUdi::Clamp16;
using ZurUdi::ROI_INSIDE;

TEST(ZurUdiClamp16, ARegionEndingOnItsDomainEdgeKeepsThatEnd) {
    struct Case {
        const char* name;
        ROID in, expected;
    };
    const Case cases[] = {
        // The size is within the snap tolerance of 2116, the offset 0.0011 off 884: snapping the
        // size alone would end the region 0.0011 short of the edge.
        {"size snaps down at the far edge", Roid(100, 883.998901f, 200, 2116.000977f, 4000, 3000),
         Roid(100, 884, 200, 2116, 4000, 3000)},
        {"size snaps up at the far edge", Roid(3688.0011f, 0, 311.9991f, 100, 4000, 3000),
         Roid(3688, 0, 312, 100, 4000, 3000)},
        // Away from the edge each part snaps on its own.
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
}

class SnapshotAtTheSensorEdge : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x70800u, 0u); }
    warptest::ChipInfoGuard m_chip;
};

VorEzu2StillFrameIn EdgeRequest(ZurUdiStillFlowMode flow, const ZeRurROI_t& zoom, float maxSR) {
    VorEzu2StillFrameIn in;
    std::memset(&in, 0, sizeof in);
    in.flowMode = flow;
    in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    in.zoomWindow = zoom;
    in.ipeParams = {{4000u, 3000u}, {1920u, 1440u}, {0u, 0u}};
    in.regOutSize = {1000u, 750u};
    in.fovcRatio = 0.0f;
    in.maxSR = maxSR;
    return in;
}

TEST_F(SnapshotAtTheSensorEdge, PlansTheSameResidualZoomAsTheMmfExposure) {
    struct Window {
        float x, y, w, h;
        float maxSR;
    };
    const Window windows[] = {
        {892.0f, 1430.0f, 1617.0f, 1213.0f, 1.41776848f},  // the reported request
        {892.0f, 1430.0f, 1617.0f, 1213.0f, 1.5f},
        {2383.0f, 1787.0f, 1617.0f, 1213.0f, 1.41776848f},  // the bottom-right corner
        {2383.0f, 100.0f, 1617.0f, 1213.0f, 1.3f},
        {0.0f, 1787.0f, 1617.0f, 1213.0f, 1.7f},
        {1000.0f, 1999.0f, 1333.0f, 1000.0f, 1.41776848f},
        {2667.0f, 2000.0f, 1333.0f, 1000.0f, 1.9f},
        {2001.0f, 1500.0f, 1999.0f, 1500.0f, 1.2f},
    };
    for (const Window& z : windows) {
        SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " at " << z.x << "," << z.y << " maxSR " << z.maxSR);
        const ZeRurROI_t zoom = {{4000u, 3000u}, {z.x, z.y}, {z.w, z.h}};
        const VorEzu2StillFrameIn mmfIn = EdgeRequest(ZURUDI_STILL_MMF, zoom, z.maxSR);
        const VorEzu2StillFrameIn snapshotIn = EdgeRequest(ZURUDI_STILL_SNAPSHOT, zoom, z.maxSR);
        VorEzu2StillFrameConfig mmf, snapshot;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&mmfIn, &mmf)) << log.Dump();
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&snapshotIn, &snapshot)) << log.Dump();
        // A whole-pixel window is not exactly 4:3 and one exposure may cut its residual to 4:3
        // where the other keeps it: they may differ by that departure from 4:3 on each axis, but
        // not by a pixel of the super-resolution window.
        const ZeRurROI_t& a = snapshot.residualFovs.vidResFov;
        const ZeRurROI_t& b = mmf.residualFovs.vidResFov;
        auto departure = [](const ZeRurROI_t& r) {
            return FLOAT2{std::fabs(r.size.x - r.size.y * 4.0f / 3.0f), std::fabs(r.size.y - r.size.x * 3.0f / 4.0f)};
        };
        const float tx = 0.05f + std::fmax(departure(a).x, departure(b).x);
        const float ty = 0.05f + std::fmax(departure(a).y, departure(b).y);
        EXPECT_NEAR(b.offset.x, a.offset.x, tx);
        EXPECT_NEAR(b.offset.y, a.offset.y, ty);
        EXPECT_NEAR(b.size.x, a.size.x, tx);
        EXPECT_NEAR(b.size.y, a.size.y, ty);
    }
}

}  // namespace
