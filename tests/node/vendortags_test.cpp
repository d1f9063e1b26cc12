// Resolution of the node's vendor tags, its own section and its publish list.
#include <gtest/gtest.h>

#include <cstring>

#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::CreateOptions;
using nodetest::NodeHarness;

TEST(VendorTags, AllResolvedAndDuplicatesShareIds) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    // Creation fills this global table, which outlives the harness, so the tests in this program
    // share its entries.
    for (uint32_t i = 0; i < NumEISV3VendorTags; ++i) EXPECT_NE(g_vendorTagId[i], 0u) << i;
    // These index pairs name one tag under two entries. Each entry has to be filled, and both must
    // hold the same id.
    EXPECT_EQ(g_vendorTagId[ICAInPerspectiveTransformTagIndex], g_vendorTagId[ICAInPerspectiveTransformInputTagIndex]);
    EXPECT_EQ(g_vendorTagId[MOFAlignmentEnableTagIndex], g_vendorTagId[MOFAlignmentTagIndex]);
    EXPECT_EQ(g_vendorTagId[EISV3PerspectiveGridTransformTagIndex], h.Tag(kEISV3NodeName, "PerspectiveGridTransform"));
    EXPECT_EQ(g_vendorTagId[RealtimeStabilizedOutputDimsTagIndex],
              h.Tag("org.pelk.camera.eisrealtime", "StabilizedOutputDims"));
}

TEST(VendorTags, OwnSectionDefinitions) {
    NodeHarness h;
    ZubQueryVendorTag query = {sizeof query, 0, nullptr};
    // The query is made without creating a node first, so the section's definitions must not
    // depend on one.
    ASSERT_EQ(h.Slot<PFN_ZubNodeQueryVendorTag>(kSlotQueryVendorTag)(&query), 0u);
    ASSERT_NE(query.pVendorTagInfo, nullptr);
    ASSERT_EQ(query.pVendorTagInfo->numSections, 1u);
    const ZubVendorTagSectionData& section = query.pVendorTagInfo->pVendorTagDataArray[0];
    EXPECT_STREQ(section.pVendorTagSectionName, "com.vyr.node.eisv3");
    EXPECT_EQ(section.firstVendorTag, 0u);
    EXPECT_EQ(section.visibility, 1u);
    // This has to stop the test on a mismatch, because the loop below indexes three entries.
    ASSERT_EQ(section.numTags, 3u);
    const struct {
        const char* name;
        uint64_t units;
        // Compared with each tag's visibility field, which counts up from 120 in table order,
        // while the section's own visibility is 1.
        uint64_t fourth;
    } expected[] = {{"PerspectiveGridTransform", 55504, 120}, {"EIS3Handle", 8, 121}, {"EISv3TimeIntervalSync", 32, 122}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(section.pVendorTagaData[i].pVendorTagName, expected[i].name);
        EXPECT_EQ(section.pVendorTagaData[i].vendorTagType, 0u);
        EXPECT_EQ(section.pVendorTagaData[i].numUnits, expected[i].units);
        EXPECT_EQ(section.pVendorTagaData[i].visibility, expected[i].fourth);
    }
}

TEST(VendorTags, MissingRealtimeSectionStopsWithAWarning) {
    NodeHarness h;
    h.sim.RemoveSection("org.pelk.camera.eisrealtime");
    // A value that creation must overwrite: reading 0 afterwards shows that the failed lookup
    // cleared the entry, not that it was never set. It is set after the harness is built, so only
    // later steps can change it.
    g_vendorTagId[RealtimeStabilizedOutputDimsTagIndex] = 77;
    zubtest::LogCapture log;
    const uint32_t before = h.sim.LookupCount();
    EXPECT_NE(h.Create(), 0u);
    // The failing lookup is itself counted, as the 20th; with the 37 not made, a full creation
    // does 57.
    EXPECT_EQ(h.sim.LookupCount() - before, 20u) << "the remaining 37 lookups are not made";
    EXPECT_EQ(g_vendorTagId[RealtimeStabilizedOutputDimsTagIndex], 0u);
    bool warned = false;
    // Contains would find the text but not its level, so the lines are searched by hand: the
    // message must be present and logged as a warning.
    for (const zubtest::LogLine& line : log.Lines()) {
        if (line.text.find("EISv3Test Unable to get EISRealtime Stabilized Output Dimensions Vendor Tag Id") !=
            std::string::npos) {
            warned = line.level == "W";
        }
    }
    EXPECT_TRUE(warned) << log.Dump();
    EXPECT_TRUE(log.Contains("Unable to query required vendor tag locations"));
    // This tag's lookup comes after the one that failed, so its entry must read 0 and not an id
    // left by an earlier test.
    EXPECT_EQ(g_vendorTagId[PhysicalCameraConfigsTagIndex], 0u);
}

TEST(VendorTags, MissingIcaTagsAreLoggedAndTheLookupsGoOn) {
    NodeHarness h;
    const char* ica = "org.pelk.camera2.ipeicaconfigs";
    for (const char* tag : {"ICAInPerspectiveTransform", "ICAInGridOut2InTransform", "ICAInGridTransformLookahead"}) {
        h.sim.RemoveTag(ica, tag);
    }
    zubtest::LogCapture log;
    const uint32_t before = h.sim.LookupCount();
    // The duplicate lookup of ICAInPerspectiveTransform (input) stops creation later on.
    EXPECT_NE(h.Create(), 0u);
    // The three failed lookups count as made. The 35th is the second lookup of
    // ICAInPerspectiveTransform, whose failure ends creation, while the first one was only logged.
    EXPECT_EQ(h.sim.LookupCount() - before, 35u);
    EXPECT_TRUE(log.Contains("EISv3Test Unable to get ICA In Perspective Transform Vendor Tag Id"));
    EXPECT_TRUE(log.Contains("EISv3Test Unable to get ICA In Grid out2in Transform Vendor Tag Id"));
    EXPECT_TRUE(log.Contains("EISv3Test Unable to get ICA In Grid Transform lookahead Vendor Tag Id"));
    EXPECT_EQ(g_vendorTagId[ICAInPerspectiveTransformTagIndex], 0u);
    EXPECT_EQ(g_vendorTagId[ICAInGridOut2InTransformTagIndex], 0u);
    // A tag of the same section that was not removed still gets its id, so one missing neighbour
    // does not spoil the others.
    EXPECT_NE(g_vendorTagId[ICAInGridIn2OutTransformTagIndex], 0u);
}

TEST(VendorTags, BareMessagesCarryNoIdentifier) {
    NodeHarness h;
    h.sim.RemoveTag("org.vindermoss.trevium3.sessionParameters", "HorizonLevelControl");
    zubtest::LogCapture log;
    EXPECT_NE(h.Create(), 0u);
    // The function name is part of the searched text, so the match fails if an identifier such as
    // EISv3Test stands between it and the message.
    EXPECT_TRUE(log.Contains("FillVendorTagIds() Unable to get HorizonLevelControl Tag Id")) << log.Dump();
}

TEST(VendorTags, PublishListByUsecase) {
    for (uint32_t usecase : {0u, 7u}) {
        // The use case is given at creation, so each pass needs a harness and node of its own.
        NodeHarness h;
        CreateOptions options;
        options.usecaseMode = usecase;
        ASSERT_EQ(h.Create(options), 0u);
        ZubNodeMetadataList list = {};
        list.size = sizeof list;
        list.hNodeSession = h.createInfo.hNodeSession;
        // Starts at a nonzero value so that the 0 expected below proves the query writes the
        // field.
        list.partialTagCount = 9;
        ASSERT_EQ(h.Slot<PFN_ZubNodeQueryMetadataPublishList>(kSlotQueryMetadataPublishList)(&list), 0u);
        EXPECT_EQ(list.partialTagCount, 0u);
        const char* ica = "org.pelk.camera2.ipeicaconfigs";
        // Use case 7 publishes only the lookahead grid tag, and use case 0 publishes three others.
        // The count is asserted before the entries are read, and the order of the entries is part
        // of what is checked.
        if (usecase == 7) {
            ASSERT_EQ(list.tagCount, 1u);
            EXPECT_EQ(list.tagArray[0], h.Tag(ica, "ICAInGridTransformLookahead"));
        } else {
            ASSERT_EQ(list.tagCount, 3u);
            EXPECT_EQ(list.tagArray[0], h.Tag(ica, "ICAInPerspectiveTransform"));
            EXPECT_EQ(list.tagArray[1], h.Tag(ica, "ICAInGridOut2InTransform"));
            EXPECT_EQ(list.tagArray[2], h.Tag(ica, "ICAReferenceParams"));
        }
    }
}

}  // namespace
