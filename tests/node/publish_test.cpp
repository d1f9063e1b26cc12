// The node's transforms record built from algorithm outputs, the IFE crop picked per input
// path, the in-sensor-zoom state and the horizon-levelling decision.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "node/zubeisutils.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::CreateOptions;
using nodetest::NodeHarness;

// One pair of algorithm outputs with their arrays.
struct Outputs {
    // Both outputs start zeroed, so each grid and matrix is disabled until a test enables it.
    is_output_distortion_correction_s distortion = {};
    is_output_stabilize_s stabilize = {};
    // The buffers have the node's full capacity whatever size a test announces, so a grid
    // announced as larger than `kEISV3GridPoints` has no points behind its excess.
    std::vector<ZeRurWarpGridCoord_t> stabGrid = std::vector<ZeRurWarpGridCoord_t>(kEISV3GridPoints);
    std::vector<ZeRurWarpGridCoord_t> stabCorners = std::vector<ZeRurWarpGridCoord_t>(kEISV3GridCorners);
    std::vector<ZeRurWarpGridCoord_t> distGrid = std::vector<ZeRurWarpGridCoord_t>(kEISV3GridPoints);
    std::vector<ZeRurPerspTransformSingle_t> matrices = std::vector<ZeRurPerspTransformSingle_t>(kEISV3MaxMatrices);
    // An identity matrix with 5 and 7 in the translation places, so a copied matrix can be
    // recognised by element 2 being 5.
    ZeRurPerspTransformSingle_t gyro = {{1, 0, 5, 0, 1, 7, 0, 0, 1}};
    // These pointers refer to this object's own members, so an `Outputs` must not be copied or
    // moved: the copy would still point at the original.
    EISV3AlgoOutputs pair = {&distortion, &stabilize};

    Outputs() {
        // Output is announced and most buffers are attached, but the `enable` flags stay false.
        // Code under test therefore meets valid pointers behind disabled entries.
        stabilize.has_output = 1;
        stabilize.stabilization_grid.grid = stabGrid.data();
        stabilize.stabilization_grid.gridExtrapolate = stabCorners.data();
        stabilize.stabilization_matrix.perspMatrices = matrices.data();
        stabilize.distortion_grid.grid = distGrid.data();
        stabilize.gyro_alignment_matrix.perspMatrices = &gyro;
        // Each point encodes its own index: point 944 is (944, -944). Reading one back shows both
        // that it was copied and that it came from the right place. The corners use -9, an x value
        // no grid point has.
        for (size_t i = 0; i < stabGrid.size(); ++i) stabGrid[i] = {static_cast<float>(i), -static_cast<float>(i)};
        for (auto& c : stabCorners) c = {-9.0f, 9.0f};
    }
    // Only the header changes; the points were written by the constructor. The announced size is
    // not checked against the buffer, which lets a test announce too many points.
    void EnableStabGrid(uint32_t rows, uint32_t columns, uint32_t extrapolate) {
        ZeRurWarpGrid_t& g = stabilize.stabilization_grid;
        g.enable = true;
        g.numRows = rows;
        g.numColumns = columns;
        g.extrapolateType = extrapolate;
        g.transformDefinedOn = {1920, 1080};
    }
    void EnableGyro(uint32_t confidence) {
        ZeRurWarpMatrices_t& m = stabilize.gyro_alignment_matrix;
        m.enable = true;
        m.numRows = 1;
        m.numColumns = 1;
        m.confidence = confidence;
        m.transformDefinedOn = {1920, 1080};
    }
};

bool AllZero(const void* p, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < size; ++i) {
        if (b[i] != 0) return false;
    }
    return true;
}

TEST(Publish, PartialOutputsFillOnlyWhatTheAlgorithmGave) {
    struct Case {
        uint32_t rows, columns, extrapolate;
        uint32_t frameId;
        uint32_t geometry;
        uint32_t corners;
        bool missingLogged;
    };
    const Case cases[] = {
        {27, 35, 1, 40, 1, 1, true},   // corners copied for extrapolation type 1
        {25, 33, 2, 40, 0, 0, true},   // no corner flag for type 2
        {51, 67, 0, 10, 2, 0, false},  // within the first frame delay: no error
    };
    // Only the stabilisation grid and the gyro matrix are enabled, so the perspective and the
    // distortion grid must come out untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        NodeHarness h;
        ASSERT_EQ(h.Create(), 0u);
        Outputs out;
        out.EnableStabGrid(c.rows, c.columns, c.extrapolate);
        out.EnableGyro(77);
        out.stabilize.frame_id = c.frameId;
        EISV3PerspectiveGridTransforms record;
        // Clearing with `memset` zeroes padding bytes too, which `AllZero` inspects along with the
        // fields.
        std::memset(&record, 0, sizeof record);
        zubtest::LogCapture log;
        h.Node()->FillPerspectiveAndGridTransform(c.frameId, &out.pair, &record, 0);

        EXPECT_TRUE(AllZero(&record.stabilizationPerspective, sizeof record.stabilizationPerspective));
        EXPECT_TRUE(AllZero(&record.distortionGrid, sizeof record.distortionGrid));
        const IPEICAGridTransform& grid = record.stabilizationGrid;
        EXPECT_EQ(grid.enable, 1u);
        EXPECT_EQ(static_cast<uint32_t>(grid.geometry), c.geometry);
        EXPECT_EQ(grid.extrapolatedCorners, c.corners);
        // -9 shows that the corners were copied; 0 shows that the zeroed record was left alone.
        EXPECT_EQ(grid.corners[0].x, c.corners == 1 ? -9.0f : 0.0f);
        // For 27 rows by 35 columns there are 945 points, so the last index is 944 and its x must
        // be 944.
        const uint32_t last = c.rows * c.columns - 1;
        EXPECT_EQ(grid.grid[last].x, static_cast<float>(last));
        // The next point must still be 0, or more than rows times columns were copied. The guard
        // skips this when the grid fills the whole array and there is no next point.
        if (last + 1 < kEISV3GridPoints) {
            EXPECT_EQ(grid.grid[last + 1].x, 0.0f);
        }
        // Gyro configuration 1 (the default) keeps the matrix's own confidence.
        EXPECT_EQ(record.alignmentPerspective.perspectiveConfidence, 77u);
        EXPECT_EQ(record.alignmentPerspective.perspectiveTransformArray[2], 5.0f);
        EXPECT_FALSE(ZeRurFlagSet(record.alignmentPerspective.byPassAlignmentMatrixAdjustement));
        // Requests with frame id 40 log the missing transform once, while frame id 10 stays quiet
        // because it lies within the initial delay.
        EXPECT_EQ(log.Count("Algo has no perspective or grid transform for req id"), c.missingLogged ? 1u : 0u);
        EXPECT_TRUE(log.Contains("Algo has perspective transform disabled for req id"));
    }
}

TEST(Publish, OversizedAlgorithmOutputsAreNotCopied) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    Outputs out;
    out.EnableStabGrid(60, 60, 0);  // 3600 points: more than the ICA record holds
    ZeRurWarpMatrices_t& m = out.stabilize.stabilization_matrix;
    m.enable = true;
    m.numRows = 12;  // more than nine matrices
    m.numColumns = 1;
    EISV3PerspectiveGridTransforms record;
    std::memset(&record, 0, sizeof record);
    h.Node()->FillPerspectiveAndGridTransform(40, &out.pair, &record, 0);
    // An output that is too large is dropped whole and its section stays disabled; it is not cut
    // down to the size that fits.
    EXPECT_EQ(record.stabilizationPerspective.perspectiveTransformEnable, 0u);
    EXPECT_EQ(record.stabilizationGrid.enable, 0u);
}

// The record published per request is exactly what the fill writes into a zeroed record, for
// whole, partial, pointer-less, oversized and missing outputs: on a node without run buffers,
// and in turn on a running node, whose record is kept from one request to the next.
TEST(Publish, PublishedRecordIsTheFillOfAZeroedRecord) {
    struct Case {
        const char* name;
        uint32_t usecase;
        uint32_t stabRows, stabColumns;  // 0: stabilisation grid off
        uint32_t distRows, distColumns;  // 0: distortion grid off
        bool stabGridPointer;
        bool hasOutput;
    };
    // The order matters for the running node, which goes through the rows in turn. Small or
    // missing outputs come after large ones, so points left over from an earlier request would
    // show: the 3 by 4 grid writes 12 points where much larger grids came before.
    const Case cases[] = {
        {"whole", 0, 27, 35, 25, 33, true, true},
        {"fewer points than logged", 0, 2, 2, 1, 3, true, true},
        {"no output, 25x33 defaults", 0, 0, 0, 0, 0, true, false},
        {"whole again", 0, 27, 35, 25, 33, true, true},
        {"grid without points", 1, 27, 35, 0, 0, false, true},
        {"oversized", 5, 60, 60, 51, 67, true, true},
        {"no output, 51x67 defaults", 5, 0, 0, 0, 0, true, false},
        {"small after large", 5, 3, 4, 0, 0, true, true},
        {"no output, no default grid", 3, 0, 0, 0, 0, true, false},
    };
    // Builds the outputs for a case, fills a zeroed record directly, publishes the same outputs
    // through the node, and compares the two byte for byte. The direct fill is thus the reference
    // for both the fresh and the running node.
    const auto check = [](NodeHarness& h, const Case& c, uint64_t requestId) {
        Outputs out;
        // The x values end in .5, so a distortion point cannot be mistaken for a stabilisation
        // point, whose x is a whole number.
        for (size_t i = 0; i < out.distGrid.size(); ++i) out.distGrid[i] = {0.5f + static_cast<float>(i), 3.0f};
        if (c.stabRows != 0) out.EnableStabGrid(c.stabRows, c.stabColumns, 1);
        if (!c.stabGridPointer) out.stabilize.stabilization_grid.grid = nullptr;
        // Both outputs carry a distortion grid. They get the same points and size, so the expected
        // record does not depend on which one the node reads.
        for (ZeRurWarpGrid_t* g : {&out.stabilize.distortion_grid, &out.distortion.distortion_correction_grid}) {
            g->grid = out.distGrid.data();
            g->enable = c.distRows != 0;
            g->numRows = c.distRows;
            g->numColumns = c.distColumns;
        }
        out.EnableGyro(90);
        out.distortion.has_output = c.hasOutput ? 1 : 0;
        out.stabilize.has_output = c.hasOutput ? 1 : 0;
        out.stabilize.frame_id = static_cast<uint32_t>(requestId);

        EISV3PerspectiveGridTransforms expected;
        // `memcmp` below also compares padding, so the reference must start with all its bytes at
        // zero.
        std::memset(&expected, 0, sizeof expected);
        h.Node()->FillPerspectiveAndGridTransform(requestId, &out.pair, &expected, 0);
        h.Node()->UpdatePerspectiveAndGridTransform(requestId, 0, &out.pair);
        const std::vector<uint8_t>* published =
            h.sim.Stored(h.Tag("com.vyr.node.eisv3", "PerspectiveGridTransform"), requestId);
        // A failed `ASSERT` returns only from this lambda; it prevents the null dereference below,
        // but the calling loop goes on to its next case.
        ASSERT_NE(published, nullptr);
        ASSERT_EQ(published->size(), sizeof expected);
        EXPECT_EQ(0, std::memcmp(published->data(), &expected, sizeof expected));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither a port list nor the post-pipeline callback is given here, so this node publishes
        // without run buffers.
        NodeHarness h;
        CreateOptions options;
        options.usecaseMode = c.usecase;
        ASSERT_EQ(h.Create(options), 0u);
        check(h, c, 40);
    }
    std::unique_ptr<NodeHarness> running;
    uint64_t requestId = 40;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("running node: ") + c.name);
        // The use case is fixed when the node is created, so a new node is needed whenever it
        // changes. With use cases 0, 0, 0, 0, 1, 5, 5, 5, 3 that happens at rows 0, 4, 5 and 8.
        // Testing `i == 0` first avoids reading before the array.
        if (i == 0 || cases[i - 1].usecase != c.usecase) {
            // The old harness must be gone before the new one is built. Assigning directly would
            // construct the new one first, and the old destructor would then detach its tuning
            // source and reset the shared settings.
            running.reset();
            running = std::make_unique<NodeHarness>();
            CreateOptions options;
            options.usecaseMode = c.usecase;
            ASSERT_EQ(running->Create(options), 0u);
            ASSERT_EQ(running->StoreOneInputPort(), 0u);
            ASSERT_EQ(running->PostPipelineCreate(30), 0u);
        }
        // Ids run from 41 to 49 without repeating, also across a change of node.
        check(*running, c, ++requestId);
    }
}

TEST(CropZoom, IfeCropRectangleFollowsTheInputPath) {
    struct Case {
        const char* pathType;
        int32_t left;  // the rectangle at byte 16 k carries left = k; -1: left unchanged
    };
    const Case cases[] = {{"0", 0}, {"8", 0}, {"9", 3}, {"1", 3}, {"2", 4}, {"3", 2}, {"4", 5},
                          {"5", 6}, {"6", 7}, {"11", -1}};
    // Eight rectangles of 16 bytes fill the 128 bytes. Rectangle 3 starts at byte 48 and holds {3,
    // 30, 300, 3000}, so its first and last values both identify it.
    uint8_t info[128] = {};
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t rect[4] = {k, 10 * k, 100 * k, 1000 * k};
        std::memcpy(info + 16 * k, rect, sizeof rect);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathType);
        NodeHarness h;
        CreateOptions options;
        // The input path reaches the node as the text of property 1023, so every case needs a node
        // created with its own value.
        options.properties = {{1023, c.pathType}};
        ASSERT_EQ(h.Create(options), 0u);
        // 99 appears in none of the rectangles, so it shows that path "11" wrote nothing.
        ZUBRectangle out = {99, 99, 99, 99};
        h.Node()->GetCropRectfromCropInfo(info, &out);
        if (c.left < 0) {
            EXPECT_EQ(out.left, 99u);
            EXPECT_EQ(out.height, 99u);
        } else {
            EXPECT_EQ(out.left, static_cast<uint32_t>(c.left));
            // Checking the last field as well shows that the rectangle was taken whole: path "2"
            // gives left 4 and height 4000.
            EXPECT_EQ(out.height, 1000u * static_cast<uint32_t>(c.left));
        }
    }
}

TEST(CropZoom, InSensorZoomStateReloadsTheSensorMode) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    ZubEISV3Node* node = h.Node();
    // Values are stored with the pool flag combined into the tag id; here that is the pool of
    // per-request input metadata.
    const uint32_t stateTag = h.Tag("org.pelk.camera.inSensorZoom", "InSensorZoomState") | kZubInputMetadataFlag;
    const uint32_t switchedTag = h.Tag("org.pelk.camera.inSensorZoom", "SensorSwitched") | kZubInputMetadataFlag;
    const uint32_t modeTag =
        h.Tag("org.vindermoss.trevium3.sensor_meta_data", "sensor_mode_info") | kZubInputMetadataFlag;
    struct Step {
        int state;     // -1: tag absent
        int switched;  // -1: tag absent
        uint32_t result;
        bool reloaded;
    };
    // State 2 always reloads; 1 after 2 reloads only when the sensor switched.
    const Step steps[] = {{-1, -1, 0, false}, {2, 0, 0, true}, {1, 0, 0, false}, {1, 1, 1, true},
                          {1, 1, 1, false}, {2, -1, 0, true}};
    uint64_t request = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(request);
        // Each step uses its own request id, so a tag left out here is really absent and no value
        // from an earlier step is found.
        if (s.state >= 0) h.sim.SetValue(stateTag, request, static_cast<uint32_t>(s.state));
        if (s.switched >= 0) h.sim.SetValue(switchedTag, request, static_cast<uint32_t>(s.switched));
        uint8_t mode[744] = {};
        // The crop's left edge, at byte 632 of the record, differs for each request: request 2
        // carries 102 and request 4 carries 104. A new value therefore proves a reload.
        const uint32_t left = static_cast<uint32_t>(100 + request);
        std::memcpy(mode + 632, &left, sizeof left);
        h.sim.SetMetadata(modeTag, request, mode, sizeof mode);
        // Read before the call, because the expected value without a reload is whatever an earlier
        // step left, not a constant.
        const int32_t before = node->PerCameraData(0).SensorModeCrop(0);
        EXPECT_EQ(node->GetInSensorZoomTags(request, kZubAnyCamera, 0), s.result);
        const int32_t after = node->PerCameraData(0).SensorModeCrop(0);
        if (s.reloaded) {
            EXPECT_EQ(after, static_cast<int32_t>(left));
        } else {
            EXPECT_EQ(after, before);
        }
        ++request;
    }
}

TEST(EisUtils, HorizonLevellingOverride) {
    NodeHarness h;
    const uint32_t tag = h.Tag("org.vindermoss.trevium3.sessionParameters", "HorizonLevelControl");
    struct Case {
        int tagValue;  // -1: no tag
        int setting;
        float settingMax;
        uint32_t enabled;
        float maxDegree;  // the record starts at 5
    };
    // In the first row 90 is cut to 70. In the second, a setting of -1 gives 0 and leaves the 5.
    // In the third, the tag's 0 beats the setting's 1, yet the maximum still comes from the
    // setting: 30, below the limit.
    const Case cases[] = {
        {-1, 1, 90.0f, 1, 70.0f},  // limited to 70
        {-1, -1, 90.0f, 0, 5.0f},  // left to tuning: maximum untouched
        {0, 1, 30.0f, 0, 30.0f},   // the application's value wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // All the cases share one harness, so the tag stored by an earlier case has to be removed
        // for "no tag" to hold.
        h.sim.ClearMetadata(tag | kZubSessionMetadataFlag, 0);
        if (c.tagValue >= 0) h.sim.SetValue(tag | kZubSessionMetadataFlag, 0, static_cast<uint32_t>(c.tagValue));
        // 7 is neither 0 nor 1, so the check on `enabled` proves that the function wrote it.
        EISHorizonLevelControl control = {7, 5.0f};
        EXPECT_EQ(ZubEISUtils::GetHorizonLevelingOverride(h.sim.Session(), tag, h.sim.Interface(), &control,
                                                          c.setting, c.settingMax),
                  1);
        EXPECT_EQ(control.enabled, c.enabled);
        EXPECT_EQ(control.maxDegree, c.maxDegree);
    }
}

TEST(EisUtils, MatrixConversionClearsTheReservedWords) {
    ZeRurPerspTransformSingle_t matrices[kEISV3MaxMatrices] = {};
    matrices[0] = {{2, 0, 0, 0, 2, 0, 0, 0, 1}};
    ZeRurWarpMatrices_t in = {};
    in.enable = true;
    in.numRows = 1;
    in.numColumns = 1;
    in.confidence = 200;
    in.transformDefinedOn = {640, 480};
    in.perspMatrices = matrices;
    IPEICAPerspectiveTransform out;
    // Filling with a non-zero pattern exposes a word the conversion leaves unwritten; in a zeroed
    // record it would look cleared.
    std::memset(&out, 0xAB, sizeof out);
    ZubEISUtils::ConvertZerurMatrixToICA(&in, &out);
    // The two words are read by byte offset. They start at 1 so that a 0 can only come from the
    // record.
    uint32_t word4 = 1, word344 = 1;
    std::memcpy(&word4, reinterpret_cast<const uint8_t*>(&out) + 4, sizeof word4);
    std::memcpy(&word344, reinterpret_cast<const uint8_t*>(&out) + 344, sizeof word344);
    EXPECT_EQ(word4, 0u);
    EXPECT_EQ(word344, 0u);
    EXPECT_EQ(out.perspectiveConfidence, 200u);
    EXPECT_EQ(out.perspectiveTransformArray[0], 2.0f);
    EXPECT_EQ(out.transformDefinedOnHeight, 480u);
}

// A node set up as the framework does before requests come.
void SetUpNode(NodeHarness& h, const CreateOptions& options = CreateOptions()) {
    // A failed `ASSERT` leaves only this helper, so the calling test records the failure but still
    // runs on. The steps keep the framework's order: create, store the ports, then finish pipeline
    // set-up with a queue depth of 30.
    ASSERT_EQ(h.Create(options), 0u);
    ASSERT_EQ(h.StoreOneInputPort(), 0u);
    ASSERT_EQ(h.PostPipelineCreate(30), 0u);
}

// Framework values the node reads by a fixed size: a value whose count of bytes the framework
// reports shorter is taken as absent (and logged), and never read past; one it gives no count
// for is read as it stands. A count of 1 is one byte, also for the 64-bit end-of-stream id and
// the 55,504-byte look-ahead record: the values below are as long as their counts, so a read
// past one is an overflow that AddressSanitizer reports.
TEST(HostileValues, ShortFrameworkValuesAreTakenAsAbsent) {
    const uint64_t end = 77;
    // `size` is the number of bytes stored and `count` what the framework reports. The row {8, 1}
    // shows that the reported count decides: all eight bytes are there, yet the value is taken as
    // absent.
    const struct {
        size_t size;
        uint64_t count;
        uint64_t expected;
    } cases[] = {{4, zubsim::FrameworkSim::kCountIsSize, 0},
                 {7, zubsim::FrameworkSim::kCountIsSize, 0},
                 {1, 1, 0},
                 {8, 1, 0},
                 {8, zubsim::FrameworkSim::kCountIsSize, end},
                 {8, 0, end}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, count " + std::to_string(c.count));
        NodeHarness h;
        SetUpNode(h);
        const uint32_t endTag = h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag;
        h.sim.SetMetadata(endTag, 0, &end, c.size, kZubAnyCamera, kZubNoPort, c.count);
        zubtest::LogCapture log;
        EXPECT_EQ(h.Node()->GetEndOfStreamRequestId(), c.expected);
        // The stored id is 77, so a result of 0 can only mean "absent". The message must appear in
        // exactly those cases.
        EXPECT_EQ(log.Contains("is shorter than 8 bytes, taken as absent"), c.expected == 0) << log.Dump();
    }

    // A short look-ahead record: the request publishes the default transforms.
    const std::vector<uint8_t> shortRecord(16, 0xFF);
    const struct {
        size_t size;
        uint64_t count;
    } records[] = {{16, zubsim::FrameworkSim::kCountIsSize}, {1, 1}};
    for (const auto& r : records) {
        SCOPED_TRACE(std::to_string(r.size) + " bytes, count " + std::to_string(r.count));
        NodeHarness h;
        SetUpNode(h);
        const uint32_t recordTag = h.Tag(kEISV3NodeName, "PerspectiveGridTransform");
        h.sim.SetMetadata(recordTag, 20, shortRecord.data(), r.size, kZubAnyCamera, kZubNoPort, r.count);
        zubtest::LogCapture log;
        h.Node()->PublishICAMatrixAndGrid(5, 0, 0, 0);
        EXPECT_TRUE(log.Contains("is shorter than 55504 bytes, taken as absent")) << log.Dump();
        EXPECT_TRUE(log.Contains("Matrix from future request is not found for 5")) << log.Dump();
    }
}

// Two linked cameras (ids 4 and 9, the primary 4) whose requests name their camera through
// "OutputMetadataOpticalZoom".
void TwoCamerasNamedByOpticalZoom(NodeHarness& h) {
    // Has to run before the node is created, so the table below passes it as a `before` step.
    h.StoreTwoCameras(4, 9, 4);
    h.sim.SetPublishedByOtherNode(h.Tag("com.vyr.zub.multicameraoutputmetadata", "OutputMetadataOpticalZoom"), true);
}

// One framework value read by a fixed size, given as a single byte with a count of 1: the read
// that takes it as absent, and how the node goes on without it.
struct OneByteCase {
    const char* name;
    const char* section;
    const char* tag;
    // The pool flag added to the tag id when storing: session, per-request input or use case; 0
    // stores under the plain tag.
    uint32_t marker;
    // 0 for values of the session and use case pools, 5 for those that belong to a request.
    uint64_t requestId;
    // Must match the node's own read size, because the test looks for this number in the logged
    // message.
    size_t size;  // the bytes the node reads
    uint32_t usecaseMode;
    void (*before)(NodeHarness&);  // set-up before the node is created (or null)
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // gets what it needs from the harness.
    void (*read)(NodeHarness&);    // the read, with its expectations
};

// Shared by the two alignment rows. Without a usable alignment value the call returns 1 and leaves
// the input's margin pointer null. The matrix array gives the call real storage to write to.
void ExpectNoAlignment(NodeHarness& h) {
    ZeRurPerspTransformSingle_t matrices[kEISV3MaxMatrices] = {};
    ZeRurWarp_t warp = {};
    warp.matrices.perspMatrices = matrices;
    is_input_distortion_correction_s input = {};
    EXPECT_EQ(h.Node()->getPreEISAlignmentTransform(5, warp, input), 1u);
    EXPECT_EQ(input.pre_eis_transform_margins_reduction, nullptr);
}

const OneByteCase kOneByteCases[] = {
    {"end-of-stream id", "org.pelk.camera.recording", "endOfStreamRequestId", kZubSessionMetadataFlag, 0, 8, 0, nullptr,
     [](NodeHarness& h) { EXPECT_EQ(h.Node()->GetEndOfStreamRequestId(), 0u); }},
    {"camera of a request", "com.vyr.zub.multicameraoutputmetadata", "OutputMetadataOpticalZoom", 0, 5, 4, 0,
     TwoCamerasNamedByOpticalZoom, [](NodeHarness& h) { EXPECT_EQ(h.Node()->GetCurrentCameraIdIndex(5), 0u); }},
    {"session HDR feature mode", "org.pelk.camera.hdrfeaturemode", "HDRFeatureMode", kZubSessionMetadataFlag, 0, 4, 0,
     nullptr, [](NodeHarness& h) { EXPECT_EQ(h.Node()->GetHDRFeatureMode(), 0u); }},
    {"request HDR feature mode", "org.pelk.camera.hdrfeaturemode", "HDRFeatureMode", kZubInputMetadataFlag, 5, 4, 0,
     nullptr,
     [](NodeHarness& h) {
         // This read goes through the utility function with the plain tag id; the table's marker
         // is used only when the value is stored.
         const uint32_t tag = h.Tag("org.pelk.camera.hdrfeaturemode", "HDRFeatureMode");
         EXPECT_EQ(ZubEISUtils::GetHDRFeatureMode(h.sim.Session(), h.sim.Interface(), 5, tag), 0u);
     }},
    {"alignment matrices", "org.pelk.camera.eislookahead", "MOFAlignment", 0, 5, 64, 0, nullptr, ExpectNoAlignment},
    {"alignment grid of the other exposure", "org.pelk.camera2.ipeicaconfigs", "AltExpToAnchorExpAlignmentTransform", 0,
     5, sizeof(IPEICAGridTransform), kEISV3UsecaseVirtualUpscale, nullptr, ExpectNoAlignment},
    {"in-sensor zoom state", "org.pelk.camera.inSensorZoom", "InSensorZoomState", kZubInputMetadataFlag, 5, 4, 0,
     nullptr, [](NodeHarness& h) { EXPECT_EQ(h.Node()->GetInSensorZoomTags(5, kZubAnyCamera, 0), 0u); }},
    {"frame start", "org.pelk.camera.vtempo", "timestamp", kZubInputMetadataFlag, 5, 8, 0, nullptr,
     [](NodeHarness& h) {
         // With the frame's start absent, the call reports 1 and no interval is expected.
         frame_times_s times = {};
         EXPECT_EQ(h.Node()->GetTimeInterval(5, 0, nullptr, &times, 0), 1u);
     }},
    {"sensor mode of a request", "org.vindermoss.trevium3.sensor_meta_data", "sensor_mode_info", kZubInputMetadataFlag,
     5, kSensorModeInfoSize, 0, nullptr,
     [](NodeHarness& h) {
         // The array has room for the maximum number of linked cameras, although only index 0 is
         // asked for.
         ZubEISSensorData records[kEISV3MaxLinkedCameras] = {};
         const uint32_t tag = h.Tag("org.vindermoss.trevium3.sensor_meta_data", "sensor_mode_info");
         EXPECT_EQ(ZubEISUtils::UpdateSensorModeData(h.sim.Session(), h.sim.Interface(), 5, tag, 0, records, 0), 1);
     }},
    {"horizon levelling control", "org.vindermoss.trevium3.sessionParameters", "HorizonLevelControl",
     kZubSessionMetadataFlag, 0, 4, 0, nullptr,
     [](NodeHarness& h) {
         // Starts at 7, so the 0 expected below must have been written, here from the setting of 0
         // passed in the call.
         EISHorizonLevelControl control = {7, 5.0f};
         const uint32_t tag = h.Tag("org.vindermoss.trevium3.sessionParameters", "HorizonLevelControl");
         ZubEISUtils::GetHorizonLevelingOverride(h.sim.Session(), tag, h.sim.Interface(), &control, 0, 30.0f);
         EXPECT_EQ(control.enabled, 0u) << "the setting decides";
     }},
    {"stream crop switch", "com.vyr.camera.streamCropInfo", "EnableStreamCrop", kZubUsecasePoolFlag, 0, 4, 0, nullptr,
     [](NodeHarness& h) { EXPECT_EQ(h.Node()->IsStreamCropEnabled(), 0u); }},
};

TEST(HostileValues, EveryFixedSizeReadTakesAOneByteValueAsAbsent) {
    for (const OneByteCase& c : kOneByteCases) {
        SCOPED_TRACE(c.name);
        NodeHarness h;
        // Runs before `SetUpNode`, since camera configurations must be stored before the node
        // exists.
        if (c.before != nullptr) c.before(h);
        CreateOptions options;
        options.usecaseMode = c.usecaseMode;
        SetUpNode(h, options);
        const uint32_t tag = h.Tag(c.section, c.tag);
        // Guards against a misspelt name in the table: a tag that was not found would otherwise
        // store the value where the node never looks.
        ASSERT_NE(tag, 0u) << c.section << " " << c.tag;
        const uint8_t one = 1;
        // The source is a single byte and the reported count is 1 as well, so a fixed-size read
        // would run past the value.
        h.sim.SetMetadata(tag | c.marker, c.requestId, &one, 1, kZubAnyCamera, kZubNoPort, 1);
        // Capturing starts after set-up, so the message checked below comes from the read itself.
        zubtest::LogCapture log;
        c.read(h);
        EXPECT_TRUE(log.Contains("value of 1 bytes is shorter than " + std::to_string(c.size) + " bytes"))
            << log.Dump();
    }
}

TEST(HostileValues, AShortValueIsLoggedOncePerTagAndNode) {
    // Read for every request, a short value would fill the log: each tag's is logged once by a
    // node, whichever thread reads it.
    const uint8_t one = 1;
    NodeHarness h;
    SetUpNode(h);
    const uint32_t endTag = h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag;
    const uint32_t cropTag = h.Tag("com.vyr.camera.streamCropInfo", "EnableStreamCrop") | kZubUsecasePoolFlag;
    h.sim.SetMetadata(endTag, 0, &one, 1, kZubAnyCamera, kZubNoPort, 1);
    h.sim.SetMetadata(cropTag, 0, &one, 1, kZubAnyCamera, kZubNoPort, 1);
    zubtest::LogCapture log;
    std::vector<std::thread> readers;
    // Four threads make 200 reads of the same short value between them, and a single log line must
    // result.
    for (int k = 0; k < 4; ++k) {
        readers.emplace_back([&h] {
            for (int n = 0; n < 50; ++n) EXPECT_EQ(h.Node()->GetEndOfStreamRequestId(), 0u);
        });
    }
    // The threads use `h` by reference and add to the log, so they must finish before the lines
    // are counted.
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(log.Count("is shorter than 8 bytes"), 1u) << log.Dump();
    EXPECT_EQ(h.Node()->IsStreamCropEnabled(), 0u);
    EXPECT_EQ(h.Node()->IsStreamCropEnabled(), 0u);
    // The crop switch is 4 bytes and the end-of-stream id 8, so the size in the message tells the
    // two tags apart. Each is logged once although both belong to the same node.
    EXPECT_EQ(log.Count("is shorter than 4 bytes"), 1u) << log.Dump();
    // Another node logs its own.
    NodeHarness other;
    SetUpNode(other);
    // The tag id was looked up in the first simulator; using it here relies on both simulators
    // numbering their tags alike.
    other.sim.SetMetadata(endTag, 0, &one, 1, kZubAnyCamera, kZubNoPort, 1);
    EXPECT_EQ(other.Node()->GetEndOfStreamRequestId(), 0u);
    // The capture covers both nodes: one line from the first and one from this node make two.
    EXPECT_EQ(log.Count("is shorter than 8 bytes"), 2u) << log.Dump();
}

// The request a frame delay before the highest request ids is read without overflow.
TEST(HostileValues, DisablementOfAnyRequestIdReadsTheRequestItNames) {
    // Each case stores the disabling value only at the request expected to be read, so a hit
    // proves which id was computed.
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    const uint32_t modeTag = 0x08010011;
    const uint8_t off = 0;
    const struct {
        uint64_t requestId;
        int64_t offset;
        uint64_t read;
    } cases[] = {{1ull << 63, -15, (1ull << 63) - 15}, {~0ull, 0, ~0ull}, {5, -15, 1}, {16, -15, 1}, {17, -15, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestId);
        h.sim.SetMetadata(modeTag, c.read, &off, 1);
        EXPECT_EQ(h.Node()->IsEISv3Disabled(c.requestId, c.offset), 1);
        // Removing the value must turn the answer back to 0, which shows that it came from that
        // request. It also keeps the cases apart, as two of them read request 1.
        h.sim.ClearMetadata(modeTag, c.read);
        EXPECT_EQ(h.Node()->IsEISv3Disabled(c.requestId, c.offset), 0);
    }
}

}  // namespace
