// The request pipeline end to end: the node driven through simulated streams by the framework
// simulator (dependencies, look-ahead, sensor fences, end of stream) with the stand-in algorithm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/vexosettings.h"
#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;
using zubsim::StreamConfig;
using zubsim::StreamDriver;

constexpr uint32_t kDelay = 15;
constexpr uint64_t kLegacyBit = 1ull << 9;
constexpr uint64_t kGravityAndMagOff = (1ull << 16) | (1ull << 17);

struct Stream {
    NodeHarness h;
    StreamDriver driver{h.sim, h.callbacks};
    StreamConfig config;

    Stream() {
        h.sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake));
        config.keepAllMetadata = true;
    }
    ~Stream() { driver.Teardown(); }
    ZubEISV3Node* Node() const { return static_cast<ZubEISV3Node*>(driver.Node()); }
    uint32_t Tag(const char* name) const { return h.sim.TagId("org.pelk.camera2.ipeicaconfigs", name); }
    uint32_t OwnTag() const { return h.sim.TagId("com.vyr.node.eisv3", "PerspectiveGridTransform"); }
    const zubsim::RequestResult& Result(uint64_t id) const {
        return driver.Results()[static_cast<size_t>(id - config.firstRequest)];
    }
    // The ICA perspective published for the ports downstream, and the node's own record.
    const std::vector<uint8_t>* Published(uint64_t id) const {
        return h.sim.Stored(Tag("ICAInPerspectiveTransform"), id, kZubAnyCamera, 0);
    }
    const std::vector<uint8_t>* Own(uint64_t id) const { return h.sim.Stored(OwnTag(), id); }
    void Start() { ASSERT_EQ(driver.Setup(config), 0u); }
};

IPEICAPerspectiveTransform AsPerspective(const std::vector<uint8_t>* bytes) {
    IPEICAPerspectiveTransform p = {};
    if (bytes != nullptr && bytes->size() >= sizeof p) std::memcpy(&p, bytes->data(), sizeof p);
    return p;
}

TEST(Stream, LookAheadRequestPublishesWhatTheRequestOneDelayLaterStored) {
    Stream s;
    s.config.numRequests = 60;
    s.Start();
    s.driver.Run();
    for (uint64_t r = 16; r <= 40; ++r) {
        const auto* published = s.Published(r);
        const auto* stored = s.Own(r + kDelay);
        ASSERT_NE(published, nullptr) << r;
        ASSERT_NE(stored, nullptr) << r;
        ASSERT_EQ(stored->size(), sizeof(EISV3PerspectiveGridTransforms));
        EXPECT_EQ(0, std::memcmp(published->data(), stored->data(), sizeof(IPEICAPerspectiveTransform))) << r;
        EXPECT_EQ(s.Result(r).steps, (std::vector<int>{0, 1, 2, 3})) << r;
    }
    // Request r's own record holds the correction of request r - delay: its frame differs.
    EXPECT_NE(0, std::memcmp(s.Own(30)->data(), s.Own(31)->data(), sizeof(IPEICAPerspectiveTransform)));
    // The look-ahead wait: request 20's ICA publication comes after request 35's own record.
    uint32_t ownCall = 0, icaCall = 0;
    for (const auto& p : s.h.sim.Publications()) {
        if (p.tagId == s.OwnTag() && p.requestId == 35) ownCall = p.call;
        if (p.tagId == s.Tag("ICAInPerspectiveTransform") && p.requestId == 20) icaCall = p.call;
    }
    EXPECT_LT(ownCall, icaCall);
    EXPECT_EQ(s.h.sim.OutstandingDataHandles(), 0u);
}

TEST(Stream, StabilisationOffPublishesDefaultsPerUsecase) {
    struct Case {
        uint32_t usecase;
        uint32_t gridEnable;
        uint32_t geometry;
        float firstX, firstY, lastX;
        uint32_t points;
    };
    const Case cases[] = {
        {0, 1, 0, -32760.0f, -24576.0f, 32760.0f, 825},
        {3, 0, 0, 0.0f, 0.0f, 0.0f, 0},
        {5, 1, 2, -33792.0f, -25600.0f, 33792.0f, 3417},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usecase);
        Stream s;
        s.config.numRequests = 30;
        s.config.usecaseMode = c.usecase;
        s.config.stabilizationOff = {20};
        s.config.previewOnly = {22};
        s.Start();
        s.driver.Run();
        // Off for the request itself: the algorithm runs, and sequence 3 follows in the same call
        // without waiting for a look-ahead request. A preview-only request is off for itself and
        // its predecessor: it asks for no motion samples, its sequence 1 names the algorithm step
        // after that of the request before, and that step goes on to sequence 3 in the same call.
        EXPECT_EQ(s.Result(20).steps, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(s.Result(22).steps, (std::vector<int>{0, 1, 2}));
        for (uint64_t r : {20u, 22u}) {
            const IPEICAPerspectiveTransform p = AsPerspective(s.Published(r));
            EXPECT_EQ(p.perspectiveTransformEnable, 1u);
            EXPECT_EQ(p.perspectiveConfidence, 256u);
            EXPECT_TRUE(ZeRurFlagSet(p.byPassAlignmentMatrixAdjustement));
            EXPECT_EQ(p.perspectiveTransformArray[0], 1.0f);
            EXPECT_EQ(p.perspectiveTransformArray[2], 0.0f);
            EXPECT_EQ(p.transformDefinedOnWidth, s.config.inputSize.width);
            const auto* alignment = s.h.sim.Stored(s.Tag("ICAReferenceParams"), r, kZubAnyCamera, 0);
            EXPECT_EQ(AsPerspective(alignment).perspectiveConfidence, 256u);
            const auto* gridBytes = s.h.sim.Stored(s.Tag("ICAInGridOut2InTransform"), r);
            ASSERT_NE(gridBytes, nullptr);
            IPEICAGridTransform grid;
            std::memcpy(&grid, gridBytes->data(), sizeof grid);
            EXPECT_EQ(grid.enable, c.gridEnable);
            if (c.points == 0) continue;
            EXPECT_EQ(static_cast<uint32_t>(grid.geometry), c.geometry);
            EXPECT_EQ(grid.transformDefinedOnWidth, 65536u);
            EXPECT_EQ(grid.grid[0].x, c.firstX);
            EXPECT_EQ(grid.grid[0].y, c.firstY);
            const uint32_t columns = c.geometry == 0 ? 33 : 67;
            EXPECT_EQ(grid.grid[columns - 1].x, c.lastX);
        }
    }
}

TEST(Stream, AlgorithmFailureRepublishesThePreviousResult) {
    struct Case {
        uint32_t frame;
        int32_t code;
        bool failure;
    };
    // 0x8000001 is tolerated while the request lies within the first frame delay.
    const Case cases[] = {{30, 5, true}, {30, 0x8000001, true}, {10, 0x8000001, false}, {10, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SCOPED_TRACE(c.code);
        Stream s;
        s.h.tuning.eis.failStabilizeFrame = c.frame;
        s.h.tuning.eis.failStabilizeCode = c.code;
        s.config.numRequests = 50;
        zubtest::LogCapture log;
        s.Start();
        s.driver.Run();
        const std::string failed = "EISv3 algo execution failed for request " + std::to_string(c.frame);
        EXPECT_EQ(log.Count(failed), c.failure ? 1u : 0u);
        EXPECT_EQ(log.Count("EISv3 algo execution failed"), c.failure ? 1u : 0u);
        if (c.failure && c.frame > kDelay) {
            // The other output set still held the previous request's outputs.
            ASSERT_NE(s.Own(c.frame), nullptr);
            EXPECT_EQ(0, std::memcmp(s.Own(c.frame)->data(), s.Own(c.frame - 1)->data(),
                                     sizeof(EISV3PerspectiveGridTransforms)));
            EXPECT_NE(0, std::memcmp(s.Own(c.frame + 1)->data(), s.Own(c.frame - 1)->data(),
                                     sizeof(IPEICAPerspectiveTransform)));
        }
        EXPECT_TRUE(s.Result(c.frame).complete);
    }
}

TEST(Stream, SensorWindowsAndFencesUseEachTimeBase) {
    Stream s;
    s.h.Settings().featureFlagsA &= ~kGravityAndMagOff;
    s.h.tuning.eis.oisRate = 200;
    s.config.numRequests = 20;
    s.Start();
    ASSERT_EQ(s.Node()->OisServiceAvailable(0), 1u);
    s.driver.RunUntil(5);
    // Request 5: frame start 1 s + 5 frames; the stand-in's window runs from the end of the
    // previous frame's readout to a gyroscope sample period (500 Hz) past this frame's:
    // [sof + skew - frame duration, sof + skew + 2 ms].
    const uint64_t sofUs = (1000000000ull + 5 * (1000000000ull / 30)) / 1000;
    const uint64_t startUs = sofUs + 8000 - 33333, endUs = sofUs + 8000 + 2000;
    auto ticks = [](uint64_t us) { return static_cast<uint64_t>(static_cast<double>(us * 1000) * 0.0192); };
    bool sawGyro = false, sawOis = false, sawAccel = false;
    for (const auto& w : s.h.sim.WindowRequests()) {
        if (w.requestType != kZubDataRequestFenced) continue;
        if (w.sourceType == kZubDataSourceGyro && w.start == ticks(startUs)) {
            sawGyro = true;
            EXPECT_EQ(w.end, ticks(endUs));
        }
        if (w.sourceType == kZubDataSourceOis && w.start == startUs * 1000) {
            sawOis = true;
            EXPECT_EQ(w.end, endUs * 1000);
        }
        if (w.sourceType == kZubDataSourceAccel && w.start == ticks(startUs)) sawAccel = true;
    }
    EXPECT_TRUE(sawGyro && sawOis && sawAccel);
    EXPECT_GT(s.h.sim.FencesCreatedByNode(), 0u);

    // Sample conversion: magnetometer values less their bias, timestamps back in microseconds.
    std::vector<sample_data_s> buffer(kEisMaxSamples);
    _samples_data_s samples = {buffer.data(), 0, 0};
    samples_times_s window = {1000000, 1100000};
    ASSERT_EQ(s.Node()->FillMagData(1, &samples, &window), 0u);
    ASSERT_EQ(samples.num_elements, 5u);  // 50 Hz over 100 ms
    EXPECT_EQ(buffer[0].data[0], 20.0);
    EXPECT_EQ(buffer[0].data[1], 5.0);
    EXPECT_EQ(buffer[0].data[2], -40.0);
    EXPECT_EQ(buffer[0].data[3], 0.0);
    for (uint32_t i = 0; i < samples.num_elements; ++i) {
        EXPECT_GE(buffer[i].ts, window.start - 1);
        EXPECT_LE(buffer[i].ts, window.end);
    }
    EXPECT_NEAR(static_cast<double>(buffer[1].ts - buffer[0].ts), 20000.0, 1.0);
    // A window of 600 gyroscope samples delivers 512; an empty one fails for the gyroscope and
    // succeeds with no samples for OIS.
    window = {1000000, 2200000};
    ASSERT_EQ(s.Node()->FillGyroData(1, &samples, &window), 0u);
    EXPECT_EQ(samples.num_elements, kEisMaxSamples);
    window = {1000001, 1000002};
    EXPECT_EQ(s.Node()->FillGyroData(1, &samples, &window), 1u);
    samples.num_elements = 7;
    EXPECT_EQ(s.Node()->FillOisData(1, &samples, &window, 0), 0u);
    EXPECT_EQ(samples.num_elements, 0u);
    EXPECT_EQ(s.h.sim.OutstandingDataHandles(), 0u);
}

TEST(Stream, EndOfStreamInBothModes) {
    struct Case {
        bool legacy;
        uint32_t requests;
        bool defaults;  // the stream ended before a frame delay of results existed
    };
    const Case cases[] = {{false, 40, false}, {true, 40, false}, {true, 10, true}, {false, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legacy);
        SCOPED_TRACE(c.requests);
        Stream s;
        if (c.legacy) s.h.Settings().featureFlagsC |= kLegacyBit;
        s.config.numRequests = c.requests;
        s.config.legacyStopRecording = c.legacy;
        zubtest::LogCapture log;
        s.Start();
        s.driver.Run();
        const uint64_t eos = c.requests;
        for (const auto& r : s.driver.Results()) EXPECT_TRUE(r.published) << r.requestId;
        EXPECT_GT(s.driver.EndOfStreamSteps(), 0u);
        if (!c.legacy) {
            EXPECT_TRUE(log.Contains("Triggering DRQ to RemoveAllDependencies  " + std::to_string(eos)));
            ASSERT_FALSE(s.h.sim.RemovedDependencies().empty());
            EXPECT_EQ(s.h.sim.RemovedDependencies().front(), eos);
            // The requests whose look-ahead request never comes finish through the store.
            const uint64_t firstForced = eos > kDelay ? eos - kDelay + 1 : 1;
            if (firstForced > 1) {
                EXPECT_EQ(s.Result(firstForced - 1).steps, (std::vector<int>{0, 1, 2, 3}));
            }
            for (uint64_t r = firstForced; r < eos; ++r) EXPECT_EQ(s.Result(r).steps.back(), -1) << r;
            EXPECT_EQ(s.Result(eos).steps, (std::vector<int>{0, 1, 2, 3}));
        } else {
            EXPECT_EQ(s.Result(eos).steps, (std::vector<int>{0, -1}));
            EXPECT_TRUE(s.h.sim.RemovedDependencies().empty());
        }
        // The store is filled only where a frame delay of results existed.
        EXPECT_EQ(log.Count("Fill EOS requests") != 0, !c.defaults);
        for (uint64_t r = eos > 14 ? eos - 14 : 1; r <= eos; ++r) {
            const IPEICAPerspectiveTransform p = AsPerspective(s.Published(r));
            if (c.defaults) {
                EXPECT_TRUE(ZeRurFlagSet(p.byPassAlignmentMatrixAdjustement)) << r;
                continue;
            }
            const EISV3PerspectiveGridTransforms* entry = s.Node()->EndOfStreamEntry(r);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(0, std::memcmp(&p, &entry->stabilizationPerspective, sizeof p)) << r;
        }
        // The legacy option's fill begins after the last processed request, which the fill moves on.
        if (!c.defaults && c.legacy) {
            EXPECT_GE(s.Node()->LastProcessedRequestId(), eos);
        }
    }
}

TEST(Stream, EndOfStreamStoreIsFilledOnlyForAnEndOfStreamAndPublishedAsFilled) {
    // The store holds the end of a recording only once an end-of-stream request has filled it.
    // 1. A flush of everything in flight before the end is known: the requests it ends take
    //    their end-of-stream step, which has no end to fill the store for; they publish the
    //    default transform, and the store is not filled.
    {
        Stream s;
        s.config.numRequests = 50;
        s.Start();
        s.driver.RunUntil(35);
        s.h.sim.SetLastFlushedRequest(35);
        zubtest::LogCapture log;
        s.driver.FlushAll();
        EXPECT_EQ(log.Count("Fill EOS requests"), 0u);
        uint32_t ended = 0;
        for (const auto& r : s.driver.Results()) {
            if (!r.endOfStream) continue;
            ++ended;
            EXPECT_TRUE(ZeRurFlagSet(AsPerspective(s.Published(r.requestId)).byPassAlignmentMatrixAdjustement))
                << r.requestId;
        }
        EXPECT_GT(ended, 0u);
    }
    // 2. The session's end-of-stream value reads short once the end-of-stream request asks for
    //    the removal: the requests it ends still publish the store filled for the end that the
    //    end-of-stream request decided, as a stream whose value stays readable does.
    constexpr uint32_t kRequests = 40;
    Stream reference;
    reference.config.numRequests = kRequests;
    reference.Start();
    ASSERT_TRUE(reference.driver.Run());
    Stream s;
    s.config.numRequests = kRequests;
    s.Start();
    const uint32_t endTag = s.h.sim.TagId("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag;
    s.driver.onRemoveDependencies = [&](uint64_t) {
        const uint64_t end = kRequests;
        s.h.sim.SetMetadata(endTag, 0, &end, 4);
    };
    zubtest::LogCapture log;
    ASSERT_TRUE(s.driver.Run());
    EXPECT_EQ(log.Count("Fill EOS requests"), 15u);
    for (uint64_t r = 1; r <= kRequests; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(s.Result(r).endOfStream, reference.Result(r).endOfStream);
        const IPEICAPerspectiveTransform p = AsPerspective(s.Published(r));
        const IPEICAPerspectiveTransform q = AsPerspective(reference.Published(r));
        EXPECT_EQ(0, std::memcmp(&p, &q, sizeof p));
    }
}

TEST(Stream, FlushStopsAtTheFirstFailingSourceAndAlwaysRemovesDependencies) {
    Stream s;
    s.h.Settings().featureFlagsA &= ~kGravityAndMagOff;
    s.config.numRequests = 12;
    s.Start();
    s.driver.RunUntil(6);
    s.h.sim.SetFlushResult(kZubDataSourceGyro, 7);
    zubtest::LogCapture log;
    EXPECT_EQ(s.driver.FlushRequest(4), 7u);
    EXPECT_EQ(s.h.sim.FlushedSources(), (std::vector<uint32_t>{kZubDataSourceGyro}));
    EXPECT_TRUE(log.Contains("Gyro NCS Flush failed for req Id 4 with error 7"));
    ASSERT_EQ(s.h.sim.RemovedDependencies().size(), 1u);
    EXPECT_EQ(s.h.sim.RemovedDependencies()[0], 4u);

    s.h.sim.SetFlushResult(kZubDataSourceGyro, 0);
    EXPECT_EQ(s.driver.FlushAll(), 0u);
    const std::vector<uint32_t> all = {kZubDataSourceGyro, kZubDataSourceGyro, kZubDataSourceAccel,
                                       kZubDataSourceMag, kZubDataSourceGravity};
    EXPECT_EQ(s.h.sim.FlushedSources(), all);
    EXPECT_EQ(s.h.sim.RemovedDependencies().back(), 0u);
}

TEST(Stream, FlushFailureNamesItsSourceAndStopsThere) {
    const struct {
        uint32_t type;
        const char* request;
        const char* all;
    } cases[] = {
        {kZubDataSourceGyro, "Gyro NCS Flush failed for req Id 4 with error 7", "Gyro NCS Flush failed with error 7"},
        {kZubDataSourceAccel, "Accel NCS Flush failed for req Id 4 with error 7", "Accel NCS Flush failed with error 7"},
        {kZubDataSourceMag, "Mag NCS Flush failed for req Id 4 with error 7", "Mag NCS Flush failed with error 7"},
        {kZubDataSourceGravity, "Gravity NCS Flush failed for req Id 4 with error 7",
         "Gravity NCS Flush failed with error 7"},
    };
    const std::vector<uint32_t> order = {kZubDataSourceGyro, kZubDataSourceAccel, kZubDataSourceMag,
                                         kZubDataSourceGravity};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        Stream s;
        s.h.Settings().featureFlagsA &= ~kGravityAndMagOff;
        s.config.numRequests = 12;
        s.Start();
        s.driver.RunUntil(6);
        s.h.sim.SetFlushResult(c.type, 7);
        zubtest::LogCapture log;
        EXPECT_EQ(s.driver.FlushRequest(4), 7u);
        EXPECT_TRUE(log.Contains(c.request)) << log.Dump();
        std::vector<uint32_t> flushed;
        for (uint32_t type : order) {
            flushed.push_back(type);
            if (type == c.type) break;
        }
        EXPECT_EQ(s.h.sim.FlushedSources(), flushed);
        // Flush-all reports the same source and still removes every dependency.
        EXPECT_EQ(s.driver.FlushAll(), 0u);
        EXPECT_TRUE(log.Contains(c.all)) << log.Dump();
        EXPECT_EQ(s.h.sim.RemovedDependencies().back(), 0u);
    }
}

TEST(Stream, RotationIsCorrectedWithTheRightSignAndSize) {
    // A roll of about 0.02 rad inside frame 30's sample window, the camera still otherwise.
    constexpr uint64_t kStep = 30;
    constexpr double kRate = 2.0;  // rad/s for 10 ms
    const double frame = 1.0 / 30.0;
    const double rollStart = 1.0 + kStep * frame - 0.004;
    Stream s;
    s.h.sim.SetMotion([rollStart](uint32_t type, double t, float v[6]) {
        for (int i = 0; i < 6; ++i) v[i] = 0.0f;
        if (type == kZubDataSourceGyro && t >= rollStart && t < rollStart + 0.010) v[2] = static_cast<float>(kRate);
    });
    s.config.numRequests = 70;
    s.Start();
    s.driver.Run();
    const double theta = kRate * 0.010;
    // After the step the frame is rotated by theta and is pulled back toward the smoothed path
    // (10 of the 31 frames around it lie before the step); before it, the reverse (11 of 31 after).
    const double after = AsPerspective(s.Published(kStep + 5)).perspectiveTransformArray[3];
    const double before = AsPerspective(s.Published(kStep - 5)).perspectiveTransformArray[3];
    EXPECT_LT(after, 0.0);
    EXPECT_NEAR(after, -theta * 10.0 / 31.0, 0.3 * theta * 10.0 / 31.0);
    EXPECT_GT(before, 0.0);
    EXPECT_NEAR(before, theta * 11.0 / 31.0, 0.3 * theta * 11.0 / 31.0);
    // Far from the step the correction is nil.
    EXPECT_NEAR(AsPerspective(s.Published(5)).perspectiveTransformArray[3], 0.0, 1e-6);
}

// Everything a short stream publishes, in order and byte for byte, and every message it logs,
// folded into one FNV-1a digest per configuration: any change to a published value, to the
// order of publications or to a message shows here.
class Digest {
public:
    void Add(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) m_value = (m_value ^ p[i]) * 0x100000001b3ull;
    }
    template <typename T>
    void AddValue(T v) { Add(&v, sizeof v); }
    uint64_t Value() const { return m_value; }

private:
    uint64_t m_value = 0xcbf29ce484222325ull;
};

TEST(Stream, PublishedBytesAndMessagesOfShortStreamsStayTheSame) {
    struct Case {
        uint32_t usecase;
        uint32_t nodeType;
        uint32_t gridRows, gridColumns;
        bool legacyStopRecording;
        uint64_t published, logged;
    };
    const Case cases[] = {
        {0, 1, 27, 35, false, 0x4426bcb38345742eull, 0x70407d1c8c05d524ull},
        {5, 1, 51, 67, true, 0x0d2ffb802ea70157ull, 0x0df5a30e62c176ceull},
        {1, 0, 25, 33, false, 0xb8ac48c55ed843a2ull, 0x0a21437f4e6ee80eull},
        {7, 1, 27, 35, false, 0x498de0f3192c34e2ull, 0xcc30dbf5cdbb381dull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usecase);
        zubtest::LogCapture log;
        Stream s;
        s.h.tuning.eis.gridRows = c.gridRows;
        s.h.tuning.eis.gridColumns = c.gridColumns;
        s.config.numRequests = 45;
        s.config.usecaseMode = c.usecase;
        s.config.nodeType = c.nodeType;
        if (c.legacyStopRecording) s.h.Settings().featureFlagsC |= kLegacyBit;
        s.config.legacyStopRecording = c.legacyStopRecording;
        s.config.stabilizationOff = {20};
        s.config.previewOnly = {24};
        s.Start();
        s.driver.Run();
        Digest published;
        for (const auto& p : s.h.sim.Publications()) {
            published.AddValue(p.call);
            published.AddValue(p.tagId);
            published.AddValue(p.requestId);
            published.AddValue(p.portId);
            published.AddValue(p.data.size());
            published.Add(p.data.data(), p.data.size());
        }
        // A message without its source line number, which moves with every edit, and with the
        // addresses and clock times that differ from run to run masked.
        const std::regex varying("0x[0-9a-f]{6,}|[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]+");
        Digest logged;
        for (const zubtest::LogLine& line : log.Lines()) {
            const size_t text = line.text.find("() ");
            const std::string message =
                std::regex_replace(text == std::string::npos ? line.text : line.text.substr(text), varying, "*");
            logged.Add(line.level.data(), line.level.size());
            logged.Add(message.data(), message.size());

        }
        EXPECT_GT(s.h.sim.Publications().size(), 2u * 45u);
        EXPECT_EQ(published.Value(), c.published);
        EXPECT_EQ(logged.Value(), c.logged);
    }
}

TEST(Stream, RequestBeforePostPipelineCreateIsRefused) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    ZubDependencyInfo dependency = {};
    ZubNodeProcessRequestInfo info = {};
    info.size = sizeof info;
    info.hNodeSession = h.Node();
    info.frameNum = 3;
    info.pDependencyInfo = &dependency;
    zubtest::LogCapture log;
    EXPECT_EQ(h.Slot<PFN_ZubNodeProcRequest>(kSlotProcessRequest)(&info), 1u);
    EXPECT_TRUE(log.Contains("Req id 3 arrived before post pipeline create"));
}

bool PerspectiveFinite(const zubsim::RequestResult& r) {
    for (float v : r.perspective) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

TEST(Stream, NonFiniteGyroSamplesAreLeftOutAndTheStreamRecovers) {
    // Not-a-number rates for the frames of requests 31 to 40: those samples are left out, so the
    // correction stays finite throughout and, once the look-ahead window has passed the gap,
    // equals that of the same stream without it (the lost rotation is an offset the smoothing
    // does not see).
    constexpr uint32_t kRequests = 130;
    Stream clean;
    clean.config.numRequests = kRequests;
    clean.Start();
    clean.driver.Run();

    Stream s;
    s.config.numRequests = kRequests;
    s.Start();
    const double from = static_cast<double>(s.driver.FrameStartNs(31)) * 1e-9;
    const double to = static_cast<double>(s.driver.FrameStartNs(41)) * 1e-9;
    const zubsim::FrameworkSim::MotionFunction shake = zubsim::MakeMotion(zubsim::MotionKind::HandShake);
    s.h.sim.SetMotion([=](uint32_t type, double seconds, float values[6]) {
        shake(type, seconds, values);
        if (type == kZubDataSourceGyro && seconds >= from && seconds < to) values[1] = std::nanf("");
    });
    zubtest::LogCapture log;
    s.driver.Run();

    EXPECT_EQ(s.Node()->NonFiniteCorrections(), 0u);
    for (uint64_t r = 1; r <= kRequests; ++r) {
        SCOPED_TRACE(r);
        ASSERT_TRUE(s.Result(r).published);
        EXPECT_TRUE(PerspectiveFinite(s.Result(r)));
        if (r < 41 + 2 * kDelay || r > kRequests - kDelay) continue;
        for (size_t k = 0; k < 9; ++k) {
            EXPECT_NEAR(s.Result(r).perspective[k], clean.Result(r).perspective[k], 1e-4) << k;
        }
    }
    // One message per request whose window held such samples, none once they are finite again.
    auto leftOut = [&](uint64_t r) {
        const std::string request = "Req " + std::to_string(r) + " ";
        size_t lines = 0;
        for (const zubtest::LogLine& line : log.Lines()) {
            if (line.text.find(request) != std::string::npos && line.text.find("gyro samples left out") != std::string::npos) {
                ++lines;
            }
        }
        return lines;
    };
    for (uint64_t r : {31u, 35u, 40u}) EXPECT_EQ(leftOut(r), 1u) << r;
    EXPECT_EQ(leftOut(60), 0u);
}

// A data service handing out five crafted framework samples (gyroscope layout, or OIS layout
// with a fourth value at 12 and the time at 16).
struct CraftedSamples {
    static uint8_t bytes[5][24];
    static uint32_t handedOut;
    static void* GetData(ZubHandle, ZubDataSource*, ZubDataRequest* request, uint64_t* count) {
        if (request->requestType == kZubDataRequestWindow) {
            *count = 5;
            ++handedOut;
            return bytes;
        }
        return request->requestType == kZubDataRequestItem && request->itemIndex < 5 ? bytes[request->itemIndex]
                                                                                      : nullptr;
    }
    static int ReturnData(ZubHandle, ZubDataSource*, ZubDataHandle) {
        --handedOut;
        return 0;
    }
    static void Set(uint32_t k, const float (&values)[4], uint64_t stamp) {
        std::memcpy(bytes[k], values, sizeof values);
        std::memcpy(bytes[k] + 16, &stamp, sizeof stamp);
    }
};
uint8_t CraftedSamples::bytes[5][24];
uint32_t CraftedSamples::handedOut;

TEST(Stream, SamplesWithANonFiniteValueOrAnUnconvertibleTimeAreLeftOut) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        bool ois;
        float third[4];     // the values of sample 2 (x, y, z, w)
        uint64_t fourthStamp;  // the time of sample 3
    };
    // Samples 0 and 4 are sound; 1 has a NaN; 2 and 3 as the case says.
    const Case cases[] = {
        {false, {0.5f, inf, 0.5f, 0.0f}, UINT64_MAX},  // a tick count past 2^64 ns is no time
        {true, {0.5f, 0.5f, 0.5f, -inf}, UINT64_MAX},  // nanoseconds always convert
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ois ? "OIS" : "gyroscope");
        Stream s;
        s.config.numRequests = 1;
        s.Start();
        CraftedSamples::Set(0, {0.25f, 0.5f, 0.75f, 1.0f}, 19200000);
        CraftedSamples::Set(1, {nan, 0.5f, 0.5f, 0.0f}, 19200192);
        CraftedSamples::Set(2, c.third, 19200384);
        CraftedSamples::Set(3, {0.5f, 0.5f, 0.5f, 0.0f}, c.fourthStamp);
        CraftedSamples::Set(4, {1.5f, 2.5f, 3.5f, 4.5f}, 38400000);
        const ZubNodeInterface saved = g_ZubNodeInterface;
        g_ZubNodeInterface.pGetData = &CraftedSamples::GetData;
        g_ZubNodeInterface.pReturnData = &CraftedSamples::ReturnData;
        std::vector<sample_data_s> buffer(kEisMaxSamples);
        _samples_data_s samples = {buffer.data(), 0, 0};
        const samples_times_s window = {1000000, 2000000};
        zubtest::LogCapture log;
        const uint32_t result = c.ois ? s.Node()->FillOisData(9, &samples, &window, 0)
                                      : s.Node()->FillGyroData(9, &samples, &window);
        g_ZubNodeInterface = saved;
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(CraftedSamples::handedOut, 0u);
        const uint32_t kept = c.ois ? 3 : 2;
        ASSERT_EQ(samples.num_elements, kept);
        EXPECT_EQ(log.Count("Req 9 " + std::to_string(5 - kept) + " of 5 " + (c.ois ? "ois" : "gyro") +
                            " samples left out, value or time not finite"),
                  1u);
        // The kept samples close up, in their order.
        EXPECT_EQ(buffer[0].data[0], 0.25);
        EXPECT_EQ(buffer[0].ts, c.ois ? 19200u : 1000000u);
        if (c.ois) { EXPECT_EQ(buffer[1].ts, UINT64_MAX / 1000); }
        EXPECT_EQ(buffer[kept - 1].data[2], 3.5);
        EXPECT_EQ(buffer[kept - 1].ts, c.ois ? 38400u : 2000000u);
    }
}

TEST(Stream, NonFiniteCorrectionIsPublishedAsTheIdentityAndCounted) {
    struct Case {
        const char* name;
        void (*spoil)(is_output_stabilize_s&, is_output_distortion_correction_s&);
        bool replaced;
    };
    const Case cases[] = {
        {"finite", nullptr, false},
        {"stabilisation matrix", [](is_output_stabilize_s& o, is_output_distortion_correction_s&) {
             o.stabilization_matrix.perspMatrices[0].T[4] = std::nanf("");
         }, true},
        {"stabilisation grid", [](is_output_stabilize_s& o, is_output_distortion_correction_s&) {
             o.stabilization_grid.grid[300].y = INFINITY;
         }, true},
        {"distortion grid", [](is_output_stabilize_s&, is_output_distortion_correction_s& d) {
             d.distortion_correction_grid.grid[824].x = -INFINITY;
         }, true},
        {"alignment matrix", [](is_output_stabilize_s& o, is_output_distortion_correction_s&) {
             o.gyro_alignment_matrix.perspMatrices[0].T[0] = std::nanf("");
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s;
        s.config.numRequests = 1;
        s.Start();
        ZeRurPerspTransformSingle_t matrix = {{1, 0, 5, 0, 1, 0, 0, 0, 1}};
        ZeRurPerspTransformSingle_t alignment = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        std::vector<ZeRurWarpGridCoord_t> stabGrid(825), distGrid(825);
        for (size_t k = 0; k < 825; ++k) stabGrid[k] = distGrid[k] = {static_cast<float>(k % 33), static_cast<float>(k / 33)};
        is_output_stabilize_s stab = {};
        stab.has_output = 1;
        stab.frame_id = 40;
        stab.stabilization_matrix = {true, {1920, 1080}, 0, 256, 1, 1, &matrix};
        stab.gyro_alignment_matrix = {true, {1920, 1080}, 0, 256, 1, 1, &alignment};
        stab.stabilization_grid = {true, {1920, 1080}, 25, 33, stabGrid.data(), 0, nullptr};
        is_output_distortion_correction_s dist = {};
        dist.has_output = 1;
        dist.distortion_correction_grid = {true, {2304, 1296}, 25, 33, distGrid.data(), 0, nullptr};
        if (c.spoil != nullptr) c.spoil(stab, dist);
        EISV3AlgoOutputs outputs = {&dist, &stab};
        zubtest::LogCapture log;
        s.Node()->UpdatePerspectiveAndGridTransform(55, 0, &outputs);

        ASSERT_NE(s.Own(55), nullptr);
        EISV3PerspectiveGridTransforms record;
        std::memcpy(&record, s.Own(55)->data(), sizeof record);
        const bool spoiled = c.replaced;
        EXPECT_EQ(s.Node()->NonFiniteCorrections(), spoiled ? 1u : 0u);
        EXPECT_EQ(log.Contains("Req 55 correction not finite, identity published (1 so far)"), spoiled);
        // The identity of the default transforms, or the algorithm's translation by 5.
        EXPECT_EQ(record.stabilizationPerspective.perspectiveTransformArray[2], spoiled ? 0.0f : 5.0f);
        EXPECT_EQ(record.stabilizationPerspective.perspectiveTransformArray[4], 1.0f);
        EXPECT_EQ(record.alignmentPerspective.perspectiveTransformArray[0], 1.0f);
        EXPECT_EQ(record.distortionGrid.grid[0].x, spoiled ? -32760.0f : 0.0f);
        EXPECT_TRUE(std::isfinite(record.stabilizationGrid.grid[300].y));
        EXPECT_TRUE(std::isfinite(record.distortionGrid.grid[824].x));
    }
}

}  // namespace
