// The entry point's acceptance of the callback table and the wrappers' argument checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "node/eisv3log.h"
#include "platform/zublog.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;

// Checks which tables ZubNodeEntry accepts and fills, how the callbacks answer null, short and
// valid records, and what is logged meanwhile. The entry tests pass tables built by hand; the
// callback tests fetch functions by slot from a NodeHarness and call Create first where a session
// handle is needed. A LogCapture is set up before the calls whose messages a test looks for. This
// set lists the slots an accepted table must have filled; the others must stay as the caller left
// them.
const std::set<uint32_t> kFilledSlots = {0, 1, 2, 3, 4, 5, 7, 10, 11, 13, 14, 15, 16, 19, 20, 27, 28, 29, 31, 32, 33};

// The size and major version a table claims, and whether the entry point must then fill it.
struct TableCase {
    uint32_t size;
    uint32_t major;
    bool filled;
};

TEST(EntryPoint, AcceptsOnlyMajorZeroTablesOfAtLeast312Bytes) {
    // 312 is a minimum, since 400 passes too. 311 fails by a single byte, and {312, 1} fails on
    // the major version alone.
    const TableCase cases[] = {{312, 0, true}, {400, 0, true}, {311, 0, false}, {312, 1, false}, {0, 0, false}};
    // A non-null marker that is compared but never called, so an untouched slot differs from both
    // a filled and a cleared one.
    void* const sentinel = reinterpret_cast<void*>(0x5a5a);
    for (const TableCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " major " << c.major);
        // One capture per case, so a message from an earlier case cannot satisfy a later one.
        zubtest::LogCapture log;
        ZubNodeCallbacks table;
        table.size = c.size;
        table.majorVersion = c.major;
        // Acceptance overwrites the 9 with 0, and refusal leaves it, so it also shows up in the
        // logged version pair.
        table.minorVersion = 9;
        for (void*& slot : table.slots) slot = sentinel;
        ZubNodeEntry(&table);
        EXPECT_EQ(table.minorVersion, c.filled ? 0u : 9u);
        for (uint32_t k = 0; k < kZubNodeCallbackSlots; ++k) {
            // Slot 6, for example, is not in the set, so it must keep the marker even in an
            // accepted table rather than become null.
            const bool expectFilled = c.filled && kFilledSlots.count(k) != 0;
            if (expectFilled) {
                EXPECT_NE(table.slots[k], sentinel) << "slot " << k;
                EXPECT_NE(table.slots[k], nullptr) << "slot " << k;
            } else {
                EXPECT_EQ(table.slots[k], sentinel) << "slot " << k;
            }
        }
        if (!c.filled) {
            // A table that is too short gets the version message as well: size 311 with major 0
            // logs (0:9) vs (0:0).
            const std::string expected = "Zub API major version doesn't match (" + std::to_string(c.major) + ":9) vs (0:0)";
            EXPECT_TRUE(log.Contains(expected)) << log.Dump();
        }
    }
}

TEST(EntryPoint, NullTableIsLogged) {
    zubtest::LogCapture log;
    ZubNodeEntry(nullptr);
    EXPECT_TRUE(log.Contains("Invalid Argument: ")) << log.Dump();
}

TEST(Callbacks, GetCapsChecksItsRecord) {
    NodeHarness h;
    auto getCaps = h.Slot<PFN_ZubNodeGetCaps>(kSlotGetCaps);
    zubtest::LogCapture log;
    EXPECT_EQ(getCaps(nullptr), 5u);
    EXPECT_TRUE(log.Contains("Invalid argument: pCapsInfo is NULL"));
    ZubNodeCapsInfo caps = {7, 0};
    EXPECT_EQ(getCaps(&caps), 1u);
    // A refused record is not written to: the mask keeps the 0 it was given.
    EXPECT_EQ(caps.nodeCapsMask, 0u);
    EXPECT_TRUE(log.Contains("ZUBNODECAPSINFO is smaller than expected"));
    caps.size = sizeof caps;
    EXPECT_EQ(getCaps(&caps), 0u);
    EXPECT_EQ(caps.nodeCapsMask, 0x5000u);
}

TEST(Callbacks, RefuseMissingAndShortRecords) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    ZubNodeHandle node = h.createInfo.hNodeSession;
    zubtest::LogCapture log;

    // The handle is valid here, so the size alone decides: 279 is refused with tagCount untouched,
    // 280 is accepted and reports three tags.
    ZubNodeMetadataList list = {};
    list.hNodeSession = node;
    list.size = 279;
    EXPECT_EQ(h.Slot<PFN_ZubNodeQueryMetadataPublishList>(kSlotQueryMetadataPublishList)(&list), 1u);
    EXPECT_EQ(list.tagCount, 0u);
    list.size = 280;
    EXPECT_EQ(h.Slot<PFN_ZubNodeQueryMetadataPublishList>(kSlotQueryMetadataPublishList)(&list), 0u);
    EXPECT_EQ(list.tagCount, 3u);
    EXPECT_EQ(h.Slot<PFN_ZubNodeQueryMetadataPublishList>(kSlotQueryMetadataPublishList)(nullptr), 5u);

    ZubNodeQueryBufferInfo query = {};
    query.size = 55;
    query.hNodeSession = node;
    EXPECT_EQ(h.Slot<PFN_ZubNodeQueryBufferInfo>(kSlotQueryBufferInfo)(&query), 1u);
    EXPECT_TRUE(log.Contains("ZUBNODEQUERYBUFFERINFO is smaller than expected"));
    // The size is now right, which leaves the null handle as the only reason for the 5.
    query.hNodeSession = nullptr;
    query.size = sizeof query;
    EXPECT_EQ(h.Slot<PFN_ZubNodeQueryBufferInfo>(kSlotQueryBufferInfo)(&query), 5u);

    // A port whose path the node does not size is answered without touching the node.
    ZubBufferSize size = {1920, 1080};
    ZubNodeSetBufferPropertiesInfo setInfo = {};
    setInfo.size = sizeof setInfo;
    setInfo.hNodeSession = node;
    setInfo.portId = 1;
    setInfo.pFormat = &size;
    EXPECT_EQ(h.Slot<PFN_ZubNodeSetBufferInfo>(kSlotSetBufferInfo)(&setInfo), 0u);
    // The finalize slot is called with the same function type and record as the set slot; neither
    // call may register anything in h.sim.
    EXPECT_EQ(h.Slot<PFN_ZubNodeSetBufferInfo>(kSlotFinalizeBufferDimensions)(&setInfo), 0u);
    EXPECT_TRUE(h.sim.Registrations().empty());
    setInfo.size = 55;
    EXPECT_EQ(h.Slot<PFN_ZubNodeSetBufferInfo>(kSlotSetBufferInfo)(&setInfo), 1u);
    EXPECT_TRUE(log.Contains("ZUBNODESETBUFFERPROPERTIESINFO is smaller than expected"));

    ZubNodeProcessRequestInfo request = {};
    request.size = 103;
    request.hNodeSession = node;
    EXPECT_EQ(h.Slot<PFN_ZubNodeProcRequest>(kSlotProcessRequest)(&request), 1u);
    EXPECT_TRUE(log.Contains("ZUBNODEPROCESSREQUESTINFO is smaller than expected"));

    ZubNodePrepareStreamOnInfo prepare = {};
    prepare.size = 487;
    prepare.hNodeSession = node;
    EXPECT_EQ(h.Slot<PFN_ZubNodePrepareStreamOn>(kSlotPrepareStreamOn)(&prepare), 1u);
    EXPECT_EQ(h.Slot<PFN_ZubNodePrepareStreamOn>(kSlotPrepareStreamOn)(nullptr), 5u);

    ZubNodeFlushRequestInfo flush = {23, 0, node, 5};
    EXPECT_EQ(h.Slot<PFN_ZubNodeFlushRequest>(kSlotFlushRequest)(&flush), 1u);
    EXPECT_TRUE(log.Contains("ZUBNODEFLUSHREQUESTINFO is smaller than expected"));

    ZubNodePSMetaPortGroup group = {};
    group.size = 4375;
    group.hNodeSession = node;
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetPSMetaGroup>(kSlotGetPSMetaGroup)(&group), 1u);

    // A bad descriptor gives the same 1 as a short record, so the message is what tells the two
    // apart.
    EXPECT_EQ(h.Slot<PFN_ZubNodeDumpConfig>(kSlotDumpCoreNodeConfig)(-1, 0, node), 1u);
    EXPECT_TRUE(log.Contains("fd is invalid"));

    ZubNodeSetupRequestOutput out = {};
    // The node and the output are both valid, so the 4 comes from the null second argument; the
    // null records above give 5 instead.
    EXPECT_EQ(h.Slot<PFN_ZubNodeOnSetupRequestInBackwardWalk>(kSlotOnSetupRequestInBackwardWalk)(node, nullptr, &out),
              4u);
    EXPECT_EQ(h.Slot<PFN_ZubNodePostPipelineCreate>(kSlotPostPipelineCreate)(nullptr, 30), 5u);
    EXPECT_TRUE(log.Contains("Invalid Zub Handle. Cannot get NCS Data Source"));
    // This callback returns a delay, not a status: 0 for a null handle, 15 for the node.
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetLookAheadFrameDelay>(kSlotGetLookAheadFrameDelay)(nullptr), 0u);
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetLookAheadFrameDelay>(kSlotGetLookAheadFrameDelay)(node), 15u);
    // Unlike PostPipelineCreate, these three take a null handle and report success.
    EXPECT_EQ(h.Slot<PFN_ZubNodeFlushAll>(kSlotFlushAll)(nullptr), 0u);
    EXPECT_EQ(h.Slot<PFN_ZubNodeOnStreamOn>(kSlotOnStreamOn)(nullptr), 0u);
    EXPECT_EQ(h.Slot<PFN_ZubNodeOnStreamOff>(kSlotOnStreamOff)(nullptr), 0u);
}

TEST(Callbacks, DestroyRefusesShortRecordAndClearsHandle) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    zubtest::LogCapture log;
    // A separate record holding a copy of the handle, with a size of 15 that is too small. The
    // refusal must leave both the handle and the node intact.
    ZubNodeDestroyInfo info = {15, 0, h.createInfo.hNodeSession};
    EXPECT_EQ(h.Slot<PFN_ZubNodeDestroy>(kSlotDestroy)(&info), 1u);
    EXPECT_EQ(info.hNodeSession, h.createInfo.hNodeSession);
    EXPECT_TRUE(log.Contains("EISv3 node destroy 1"));
    // The node is alive: it still answers.
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetLookAheadFrameDelay>(kSlotGetLookAheadFrameDelay)(info.hNodeSession), 15u);
    // Success clears the handle in createInfo, while info keeps the old value, so calls through
    // info must come before this.
    EXPECT_EQ(h.Destroy(), 0u);
    EXPECT_EQ(h.createInfo.hNodeSession, nullptr);
    EXPECT_TRUE(log.Contains("EISv3 node destroy 0"));
    EXPECT_EQ(h.Slot<PFN_ZubNodeDestroy>(kSlotDestroy)(nullptr), 5u);
}

TEST(Callbacks, CompositeFenceGroupIsTheConstantRecord) {
    NodeHarness h;
    const ZubNodeCompositeFenceGroup* group = nullptr;
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetCompositeFenceGroup>(kSlotGetCompositeFenceGroup)(&group), 0u);
    ASSERT_NE(group, nullptr);
    const uint32_t expected[] = {1, 0, 6, 7, 4, 1, 8, 9, 10, 11, 2};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(group->words[i], expected[i]) << i;
    // The first eleven words hold ten nonzero values, as the second is 0. With the 2 at word 1025
    // (4100 / 4) that makes 11, so the remaining words must be zero.
    uint32_t nonZero = 0;
    for (uint32_t w : group->words) nonZero += w != 0 ? 1 : 0;
    EXPECT_EQ(nonZero, 11u);
    EXPECT_EQ(group->words[4100 / 4], 2u);
}

TEST(Logging, NothingIsLoggedWhenEveryMaskIsClear) {
    NodeHarness h;
    // Cleared once the harness exists, so nothing its construction does to the masks can outlast
    // this.
    for (uint32_t& mask : g_enableZbxLogs) mask = 0;
    zubtest::LogCapture log;
    ZubNodeCapsInfo caps = {1, 0};
    // GetCapsChecksItsRecord shows that these two refusals log a message when logging is on, so
    // silence here is due to the masks.
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetCaps>(kSlotGetCaps)(&caps), 1u);
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetCaps>(kSlotGetCaps)(nullptr), 5u);
    ASSERT_EQ(h.Create(), 0u);
    EXPECT_TRUE(log.Lines().empty()) << log.Dump();
}

TEST(Logging, MessagesCarryLevelGroupAndIdentifier) {
    NodeHarness h;
    zubtest::LogCapture log;
    ASSERT_EQ(h.Create(), 0u);
    // The checks below run only on the matching line; without this flag the test would pass if
    // that line were never logged.
    bool found = false;
    for (const zubtest::LogLine& line : log.Lines()) {
        if (line.text.find("Loaded EIS 1_6_0 veldarium handle") == std::string::npos) continue;
        found = true;
        EXPECT_EQ(line.level, "I");
        EXPECT_EQ(line.group, 0x800u);
        EXPECT_NE(line.text.find("[ INFO][ZubNode]"), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("EISv3Test Loaded EIS"), std::string::npos) << line.text;
    }
    EXPECT_TRUE(found) << log.Dump();
}

}  // namespace

namespace {

// The arguments of one formatted line, the priority its level maps to and the exact text, newline
// included.
struct SystemLineCase {
    EisLog::Level level;
    EisLog::Group group;
    EisLog::Prefix prefix;
    int priority;
    const char* expected;
};

TEST(Logging, SystemLogLinesCarryPrefixIdsLevelGroupAndPlace) {
    // Level names are right-aligned to five characters, with VERBOSE running over, and group names
    // are padded to seven. Info and Verbose share priority 6, so only the text tells them apart.
    const SystemLineCase cases[] = {
        {EisLog::Error, EisLog::Node, EisLog::PrefixNode, 3,
         "EISV3 12 34 [ERROR][ZubNode] eisv3algolib.cpp:57 LoadLib() EISv3Test Error loading lib x\n"},
        {EisLog::Warning, EisLog::Other, EisLog::PrefixNode, 4,
         "EISV3 12 34 [ WARN][UNKNOWN] eisv3algolib.cpp:57 LoadLib() EISv3Test Error loading lib x\n"},
        {EisLog::Info, EisLog::Utils, EisLog::PrefixHeader, 6,
         "ZubX 12 34 [ INFO][UTILS  ] eisv3algolib.cpp:57 LoadLib() EISv3Test Error loading lib x\n"},
        {EisLog::Verbose, EisLog::Node, EisLog::PrefixHeader, 6,
         "ZubX 12 34 [VERBOSE][ZubNode] eisv3algolib.cpp:57 LoadLib() EISv3Test Error loading lib x\n"},
    };
    for (const SystemLineCase& c : cases) {
        SCOPED_TRACE(c.expected);
        char line[512];
        // Fixed ids, file, line and function make the whole line predictable; 12 and 34 come right
        // after the prefix.
        EisLog::FormatSystemLogLine(line, sizeof line, c.level, c.group, c.prefix, 12, 34, "eisv3algolib.cpp", 57,
                                    "LoadLib", "EISv3Test Error loading lib x");
        EXPECT_STREQ(line, c.expected);
        EXPECT_EQ(EisLog::SystemLogPriority(c.level), c.priority);
    }
}

}  // namespace
