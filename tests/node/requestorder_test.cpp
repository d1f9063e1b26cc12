// What the node keeps of the requests in flight, driven call by call as a framework of the test's
// own calls the node: one that keeps each request's records between its calls without clearing
// them, and calls the steps in the order each case names. The algorithm's runs in request order,
// a request's own transforms published once, refused calls, flushes and the end of stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "node/eisv3endofstreamstore.h"
#include "node/eisv3requestorder.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;

constexpr int kNoStep = -100;  // what the framework's record holds before the node writes a step

struct Calls {
    struct Request {
        ZubDependencyInfo dependency = {};
        ZubNodeProcessRequestInfo info = {};
    };
    NodeHarness h;
    std::map<uint64_t, Request> requests;

    Calls() {
        EXPECT_EQ(h.Create(), 0u);
        EXPECT_EQ(h.StoreOneInputPort(), 0u);
        EXPECT_EQ(h.PostPipelineCreate(30), 0u);
    }
    // One call of the request at `sequence`; the record keeps what earlier calls left in it, but
    // for the step the framework calls and the next step, which it sets to kNoStep.
    Request& Call(uint64_t id, int sequence, uint32_t* pResult = nullptr) {
        Request& r = requests[id];
        r.dependency.size = sizeof r.dependency;
        r.dependency.processSequenceId = sequence;
        r.dependency.nextSequenceId = kNoStep;
        r.info.size = sizeof r.info;
        r.info.hNodeSession = h.Node();
        r.info.frameNum = id;
        r.info.pDependencyInfo = &r.dependency;
        const uint32_t result = h.Slot<PFN_ZubNodeProcRequest>(kSlotProcessRequest)(&r.info);
        if (pResult != nullptr) *pResult = result;
        return r;
    }
    uint32_t Flush(uint64_t id) {
        ZubNodeFlushRequestInfo info = {sizeof info, 0, h.Node(), id};
        return h.Slot<PFN_ZubNodeFlushRequest>(kSlotFlushRequest)(&info);
    }
    uint32_t FlushAll(uint64_t lastFlushed) {
        h.sim.SetLastFlushedRequest(lastFlushed);
        return h.Slot<PFN_ZubNodeFlushAll>(kSlotFlushAll)(h.Node());
    }
    uint32_t OwnTag() const { return h.sim.TagId(kEISV3NodeName, "PerspectiveGridTransform"); }
    // How often the node published a tag for the request (its own transforms by default).
    size_t OwnPublications(uint64_t id, uint32_t tag = 0) const {
        if (tag == 0) tag = OwnTag();
        size_t n = 0;
        for (const auto& p : h.sim.Publications()) n += p.tagId == tag && p.requestId == id ? 1 : 0;
        return n;
    }
    uint32_t IcaPerspectiveTag() const { return h.sim.TagId("org.pelk.camera2.ipeicaconfigs", "ICAInPerspectiveTransform"); }
};

TEST(RequestOrder, AStepOutOfRequestOrderRunsNoAlgorithmAndPublishesItsDefaultsOnce) {
    // Request 2's algorithm step comes before request 1's (nothing ordered them). Where request 1
    // was called before, request 2 yields to it: it runs no algorithm, publishes the default
    // transforms for itself and leaves the mark, and request 1 then runs. Where request 1's first
    // call comes after request 2's run, request 1's run would go back in request order: it runs
    // no algorithm instead. Each publishes its own transforms once and declares its look-ahead.
    const struct {
        bool earlierCalledFirst;
        const char* noRun;
    } rows[] = {{true, "Req 2 runs no algorithm before an earlier request's step"},
                {false, "Req 1 runs no algorithm after a later request's run"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.noRun);
        Calls c;
        if (row.earlierCalledFirst) c.Call(1, 0);
        c.Call(2, 0);
        zubtest::LogCapture log;
        EXPECT_EQ(c.Call(2, 2).dependency.nextSequenceId, 3);
        if (!row.earlierCalledFirst) c.Call(1, 0);
        EXPECT_EQ(c.Call(1, 2).dependency.nextSequenceId, 3);
        EXPECT_TRUE(log.Contains(row.noRun)) << log.Dump();
        EXPECT_EQ(log.Count("runs no algorithm"), 1u) << log.Dump();
        EXPECT_EQ(c.OwnPublications(1), 1u);
        EXPECT_EQ(c.OwnPublications(2), 1u);
    }
}

TEST(RequestOrder, AnAlgorithmStepRunsOnceAndNoCallIsTakenAfterTheRequestCompleted) {
    // A repeated algorithm step is refused; once the request completed (sequence 3, or a call
    // with -1), every call of it is refused, logged once, and publishes nothing more.
    for (int end : {3, -1}) {
        SCOPED_TRACE(end == 3 ? "completed by sequence 3" : "ended with -1");
        Calls c;
        c.Call(1, 0);
        c.Call(1, 2);
        ASSERT_EQ(c.OwnPublications(1), 1u);
        {
            zubtest::LogCapture log;
            uint32_t result = 0;
            EXPECT_EQ(c.Call(1, 2, &result).dependency.nextSequenceId, kNoStep);
            EXPECT_EQ(result, 1u);
            EXPECT_TRUE(log.Contains("Req 1 algorithm step called again after it ran or the request ended, refused"))
                << log.Dump();
        }
        c.Call(1, end);
        const size_t ica = c.OwnPublications(1, c.IcaPerspectiveTag());
        ASSERT_EQ(ica, 1u);
        zubtest::LogCapture log;
        for (int sequence : {3, -1, 2, 0, 3}) {
            uint32_t result = 0;
            const Calls::Request& r = c.Call(1, sequence, &result);
            EXPECT_EQ(result, 1u) << sequence;
            EXPECT_EQ(r.dependency.nextSequenceId, kNoStep) << sequence;
        }
        EXPECT_EQ(log.Count("Req 1 called at seq 3 after it completed, refused"), 1u) << log.Dump();
        EXPECT_FALSE(log.Contains("called at seq -1")) << log.Dump();
        EXPECT_EQ(c.OwnPublications(1, c.IcaPerspectiveTag()), 1u);
        EXPECT_EQ(c.OwnPublications(1), 1u);
    }
}

TEST(RequestOrder, ACallWhoseSlotALaterRequestHoldsIsRefused) {
    // Ids in flight that span more than a ring of the node: request 5's entry in the order ring
    // (four queue depths, the queue depth is 30) is taken by request 125, or its timing record by
    // request 35, a framework keeping more requests in flight than it declared. Request 5's later
    // calls are refused rather than overwriting or sharing the later request's.
    const struct {
        uint64_t later;
        const char* refusal;
    } rows[] = {
        {5 + 4 * 30, "Req 5 called at seq 2 while a later request holds its slot, refused"},
        {35, "Req 5 called at seq 2 while a later request holds its timing record, refused"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.later);
        Calls c;
        c.Call(5, 0);
        c.Call(row.later, 0);
        zubtest::LogCapture log;
        uint32_t result = 0;
        EXPECT_EQ(c.Call(5, 2, &result).dependency.nextSequenceId, kNoStep);
        EXPECT_EQ(result, 1u);
        EXPECT_TRUE(log.Contains(row.refusal)) << log.Dump();
        EXPECT_EQ(c.OwnPublications(5), 0u);
        EXPECT_EQ(c.Call(row.later, 2).dependency.nextSequenceId, 3);
        EXPECT_EQ(c.h.Node()->RequestState(row.later)->requestId, row.later);
    }
}

TEST(RequestOrder, AnEndOfStreamCallCompletesItsRequestWhateverCameBefore) {
    // Request 3 ends before its algorithm step, request 2 before it still waiting for its own: the
    // call names no step after it; its own transforms (the defaults) wait until request 2 took its
    // step, so that they come in request order, and it is marked complete once they exist. Request
    // 4's step, which comes before 2's, yields: its defaults wait as well. Request 2's step then
    // publishes 2's own, 3's and 4's defaults.
    Calls c;
    c.Call(2, 0);
    c.Call(3, 0);
    const Calls::Request& r = c.Call(3, -1);
    EXPECT_EQ(r.dependency.nextSequenceId, kNoStep);
    EXPECT_EQ(r.info.requestComplete, 0u);
    EXPECT_EQ(c.OwnPublications(3), 0u);
    c.Call(4, 0);
    EXPECT_EQ(c.Call(4, 2).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(4), 0u);
    EXPECT_EQ(c.Call(2, 2).dependency.nextSequenceId, 3);
    for (uint64_t id : {2, 3, 4}) EXPECT_EQ(c.OwnPublications(id), 1u) << id;
    // Once the requests before it took theirs, a -1 publishes its own at once.
    c.Call(5, 0);
    EXPECT_EQ(c.Call(5, -1).info.requestComplete, 1u);
    EXPECT_EQ(c.OwnPublications(5), 1u);
}

TEST(RequestOrder, AnEndOfStreamCallOfARequestWhoseLookAheadIsThereTakesItsTransforms) {
    // Request 3 waits for request 18's transforms, which are there, and is called with -1 (the
    // framework's removal reached it while it waited for the request before): it publishes for
    // the ports downstream what its sequence 3 would, request 18's transforms, not the identity.
    Calls c;
    c.Call(3, 0);
    c.Call(3, 2);
    EISV3PerspectiveGridTransforms lookAhead = {};
    lookAhead.stabilizationPerspective.perspectiveTransformArray[0] = 0.75f;
    lookAhead.stabilizationPerspective.perspectiveTransformArray[2] = 12.5f;
    c.h.sim.SetMetadata(c.OwnTag(), 18, &lookAhead, sizeof lookAhead);
    const Calls::Request& r = c.Call(3, -1);
    EXPECT_EQ(r.info.requestComplete, 1u);
    const std::vector<uint8_t>* published = c.h.sim.Stored(c.IcaPerspectiveTag(), 3, kZubAnyCamera, 0);
    ASSERT_NE(published, nullptr);
    IPEICAPerspectiveTransform perspective;
    ASSERT_GE(published->size(), sizeof perspective);
    std::memcpy(&perspective, published->data(), sizeof perspective);
    EXPECT_EQ(perspective.perspectiveTransformArray[0], 0.75f);
    EXPECT_EQ(perspective.perspectiveTransformArray[2], 12.5f);
}

TEST(RequestOrder, TheRequestAfterTheLastFlushedOneDeclaresNoOrderAfterIt) {
    // The last flushed request is 19: request 20 declares no sequential-execution flag, in its
    // sequence 0 nor in its sequence 1; request 21 declares it in its sequence 0.
    Calls c;
    c.h.sim.SetLastFlushedRequest(19);
    EXPECT_EQ(c.Call(20, 0).dependency.sequentialExecution, 0u);
    EXPECT_EQ(c.Call(20, 1).dependency.sequentialExecution, 0u);
    EXPECT_EQ(c.Call(21, 0).dependency.sequentialExecution, 1u);
}

TEST(RequestOrder, ASequenceOneWithoutSamplesToWaitForNamesTheAlgorithmStepAfterTheRequestBefore) {
    // Without motion samples to wait for, sequence 1 would go on to the algorithm step in the same
    // call, before the request before (which may still wait for its samples, or not yet have
    // its wait taken in) took its own: the call names sequence 2 with the flag and nothing else, so
    // that the framework orders it after that one. Only the request right after the last flushed
    // one, which waits for nothing, goes on at once.
    Calls c;
    for (uint64_t r : {1, 2, 3}) c.Call(r, 0);
    EXPECT_EQ(c.Call(1, 1).dependency.nextSequenceId, 3);
    for (uint64_t r : {3, 2}) {
        Calls::Request& named = c.Call(r, 1);
        EXPECT_EQ(named.dependency.nextSequenceId, 2) << r;
        EXPECT_EQ(named.dependency.sequentialExecution, 1u) << r;
        EXPECT_EQ(named.dependency.fenceCount, 0u) << r;
        EXPECT_EQ(named.dependency.propertyCount, 0u) << r;
        EXPECT_EQ(c.OwnPublications(r), 0u) << r;
    }
    for (uint64_t r : {2, 3}) EXPECT_EQ(c.Call(r, 2).dependency.nextSequenceId, 3) << r;
    for (uint64_t r : {1, 2, 3}) EXPECT_EQ(c.OwnPublications(r), 1u) << r;
    c.h.sim.SetLastFlushedRequest(3);
    c.Call(4, 0);
    EXPECT_EQ(c.Call(4, 1).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(4), 1u);
}

TEST(RequestOrder, AFlushPublishesTheDefaultsOfTheRequestsItCloses) {
    // A framework may drop what it flushes, some requests before their first call: the flush of
    // request 11 publishes the default transforms of the requests up to it that have not published
    // their own (10 and 11; 5 ran before), request 12 does not wait for them, and request 11,
    // called after all, runs no algorithm and publishes nothing more. A flush of all closes the
    // requests up to the last flushed one its flush information names, also one whose first call
    // comes while the flush runs; and a flush closes a request a later one's run overtook.
    Calls c;
    c.Call(5, 0);
    c.Call(5, 2);
    for (uint64_t r : {10, 11, 12}) c.Call(r, 0);
    c.Flush(11);
    for (uint64_t r : {5, 10, 11}) EXPECT_EQ(c.OwnPublications(r), 1u) << r;
    EXPECT_EQ(c.OwnPublications(12), 0u);
    EXPECT_EQ(c.Call(12, 2).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(12), 1u);
    EXPECT_EQ(c.Call(11, 2).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(11), 1u);
    c.h.sim.SetRemoveDependenciesHook([&c](uint64_t) { c.Call(14, 0); });
    EXPECT_EQ(c.FlushAll(14), 0u);
    c.h.sim.SetRemoveDependenciesHook(nullptr);
    for (uint64_t r : {13, 14}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(c.OwnPublications(r), 1u);
        EXPECT_EQ(c.Call(r, 2).dependency.nextSequenceId, 3);
        EXPECT_EQ(c.OwnPublications(r), 1u);
    }
    EXPECT_EQ(c.OwnPublications(15), 0u);
    // Below the mark too: request 17's run overtook request 16's algorithm step, and 16 is flushed
    // before it takes it.
    for (uint64_t r : {16, 17}) c.Call(r, 0);
    EXPECT_EQ(c.Call(17, 2).dependency.nextSequenceId, 3);
    c.Flush(16);
    EXPECT_EQ(c.OwnPublications(16), 1u);
    EXPECT_EQ(c.Call(16, 2).dependency.nextSequenceId, 3);
    for (uint64_t r : {16, 17}) EXPECT_EQ(c.OwnPublications(r), 1u) << r;
}

// An order of its own, configured as post-pipeline-create does: queue depth 32, frame delay 15.
std::unique_ptr<EISV3RequestOrder> Order(bool legacy = false, uint32_t frameDelay = 15) {
    auto order = std::make_unique<EISV3RequestOrder>();
    EXPECT_TRUE(order->Configure(32, frameDelay, legacy));
    return order;
}

// The run lock as the node holds it: the order is told when it is taken and let go.
class RunLock {
public:
    explicit RunLock(EISV3RequestOrder& order) : m_order(order) { m_order.RunLockTaken(); }
    ~RunLock() { m_order.RunLockReleasing(); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    EISV3RequestOrder& m_order;
};

// What `move` returns, made under the run lock.
template <typename Move>
auto UnderRunLock(EISV3RequestOrder& order, Move&& move) {
    const RunLock lock(order);
    return move();
}

// Takes the algorithm steps of the requests from `first` to `last` as a framework calls them (each
// called, its sequence 0 ordering it after the request before) and returns the passes that follow.
std::vector<EISV3RequestOrder::Pass> Steps(EISV3RequestOrder& order, uint64_t first, uint64_t last) {
    std::vector<EISV3RequestOrder::Pass> passes;
    for (uint64_t r = first; r <= last; ++r) {
        order.Admit(r);
        order.NoteOrdered(r);
        const RunLock lock(order);
        order.TakeAlgorithmStep(r, true);
        EISV3RequestOrder::Pass pass;
        while (order.NextPass(&pass, r)) passes.push_back(pass);
    }
    return passes;
}

std::vector<uint64_t> Ids(const std::vector<EISV3RequestOrder::Pass>& passes, bool ends = false) {
    std::vector<uint64_t> ids;
    for (const EISV3RequestOrder::Pass& p : passes) {
        if (!ends || p.end) ids.push_back(p.requestId);
    }
    return ids;
}

TEST(RequestOrder, TheCursorStartsBeforeTheSessionsFirstRequestWhicheverFirstCallComesFirst) {
    // A pool makes the first calls newest first: request 31's comes first, the end 25 is read by
    // it, 20 is ended by -1 right after its first call, then the calls of 19 to 1 come. Nothing is
    // passed before the first algorithm step; then the cursor passes 1 to 19 with their steps, 20
    // with its held defaults, and 25 as an end. A flushed request never called publishes its
    // defaults at its pass, so that its -1 after it publishes nothing: nothing is held behind the
    // cursor, and nothing waits on a request the cursor passed.
    const auto order = Order();
    order->Admit(31);
    EXPECT_EQ(UnderRunLock(*order, [&] { return order->NoteEnd(25, 31); }), EISV3RequestOrder::Noted::Ahead);
    for (uint64_t r = 30; r >= 20; --r) order->Admit(r);
    EXPECT_FALSE(UnderRunLock(*order, [&] { return order->EndCallPublishesDefaults(20); }));
    for (uint64_t r = 19; r >= 1; --r) order->Admit(r);
    EISV3RequestOrder::Pass pass;
    EXPECT_FALSE(UnderRunLock(*order, [&] { return order->NextPass(&pass, 0); }));
    std::vector<EISV3RequestOrder::Pass> passes = Steps(*order, 1, 19);
    std::vector<uint64_t> expected(20);
    for (uint64_t r = 1; r <= 20; ++r) expected[r - 1] = r;
    EXPECT_EQ(Ids(passes), expected);
    EXPECT_TRUE(passes.back().publishDefaults);
    passes = Steps(*order, 21, 25);
    EXPECT_EQ(Ids(passes, true), std::vector<uint64_t>{25});
    EXPECT_EQ(order->InvariantFault(), nullptr);
    {
        const RunLock lock(*order);
        order->NoteFlush(35);
        while (order->NextPass(&pass, 0)) {
            EXPECT_TRUE(pass.publishDefaults) << pass.requestId;
        }
    }
    order->Admit(33);
    EXPECT_FALSE(UnderRunLock(*order, [&] { return order->EndCallPublishesDefaults(33); }));
    EXPECT_EQ(order->InvariantFault(), nullptr);
}

TEST(RequestOrder, EachRequestDecidesItsEndAndItsWaitAgainstTheEndsKept) {
    // The ends 40 and 50 noted (in either order): a request's end is the lowest not below it (as far
    // as its store range could reach, a frame delay); the store ranges are recorded as the ends are
    // noted (after the end before, within a frame delay);
    // a request's algorithm step decides in one step with its turn what its sequence 3 waits for:
    // its look-ahead request, or the end that cuts it off; an end waits for none.
    const auto order = Order();
    EXPECT_EQ(order->NoteEnd(50, 24), EISV3RequestOrder::Noted::Ahead);
    EXPECT_EQ(order->NoteEnd(40, 24), EISV3RequestOrder::Noted::Ahead);
    EXPECT_EQ(order->NoteEnd(40, 24), EISV3RequestOrder::Noted::Known);
    EXPECT_EQ(order->NoteEnd(0, 24), EISV3RequestOrder::Noted::Known);
    const struct {
        uint64_t request, end, waitsFor;
    } rows[] = {{26, 40, 40}, {24, 0, 39}, {40, 40, 0}, {41, 50, 50}, {34, 40, 40}, {51, 0, 66}};
    order->Admit(24);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(order->EndOf(row.request, 15).end, row.end);
        order->Admit(row.request);
        const EISV3RequestOrder::Step step = order->TakeAlgorithmStep(row.request, true);
        EXPECT_EQ(step.end, row.request == row.end);
        EXPECT_EQ(step.waitsFor, row.waitsFor);
    }
    EXPECT_EQ(order->EndOf(40, 0).rangeStart, 25u);
    EXPECT_EQ(order->EndOf(50, 0).rangeStart, 40u);
    // A step taken before is refused.
    EXPECT_EQ(order->TakeAlgorithmStep(26, true).turn, EISV3RequestOrder::Turn::Refuse);
}

TEST(RequestOrder, TheCursorPassesEachRequestOnceInRequestOrderAndEachEndsWorkWithIt) {
    // Ends 20 and 25; request 25 is ended with -1 before 21 to 24 take their steps, and 23's step
    // comes after 24's (24 yields: it runs no algorithm, its defaults wait for the cursor). The
    // cursor passes every request once, in order: 20 at its own step (no fill: its store range
    // begins within a frame delay of the stream's start), 21 and 22, then at 23's step 23, 24 (its
    // defaults published now) and 25 (its defaults, after its fill), whatever came first.
    using Turn = EISV3RequestOrder::Turn;
    const auto order = Order();
    order->NoteEnd(20, 1);
    std::vector<EISV3RequestOrder::Pass> passes = Steps(*order, 1, 22);
    EXPECT_EQ(Ids(passes, true), std::vector<uint64_t>{20});
    EXPECT_FALSE(passes[19].fill);
    order->NoteEnd(25, 22);
    for (uint64_t r : {23, 24, 25}) order->Admit(r);
    order->EndCallPublishesDefaults(25);
    EISV3RequestOrder::Pass pass;
    EXPECT_FALSE(order->NextPass(&pass, 0));
    EXPECT_EQ(order->TakeAlgorithmStep(24, true).turn, Turn::Yield);
    EXPECT_FALSE(order->NextPass(&pass, 0));
    EXPECT_EQ(order->TakeAlgorithmStep(23, true).turn, Turn::Run);
    passes.clear();
    while (order->NextPass(&pass, 23)) passes.push_back(pass);
    ASSERT_EQ(Ids(passes), (std::vector<uint64_t>{23, 24, 25}));
    EXPECT_FALSE(passes[0].publishDefaults);
    EXPECT_TRUE(passes[1].publishDefaults);
    EXPECT_TRUE(passes[2].publishDefaults && passes[2].end && passes[2].fill);
    EXPECT_EQ(passes[2].fillAfter, 20u);
    // Each request's own transforms go out once: 23's run took its claim, and the pass itself
    // claimed the defaults of 24 and 25 it published.
    for (uint64_t r : {23, 24, 25}) EXPECT_FALSE(order->ClaimOwnTransforms(r)) << r;
}

TEST(RequestOrder, AnEndNeverCalledThatTheCursorPassesFillsNothingAndPublishesItsDefaults) {
    // End 25 is never called: request 26's step comes first (nothing ordered it after 25's: a -1 before
    // a step, or a drop), so that 25's outcome is known, never called. The cursor passes it in 26's
    // drain, before 26's run goes out: the end's work without a fill (no step or -1 of it came, so
    // its store range, 21 to 25 after end 20, publishes the defaults from the store it does not
    // hold), and its own defaults at the pass, so that a request waiting for them waits for nothing
    // else. Its first call afterwards runs no algorithm and publishes nothing more.
    using Turn = EISV3RequestOrder::Turn;
    const auto order = Order();
    UnderRunLock(*order, [&] { return order->NoteEnd(20, 1); });
    Steps(*order, 1, 24);
    UnderRunLock(*order, [&] { return order->NoteEnd(25, 24); });
    order->Admit(26);
    std::vector<EISV3RequestOrder::Pass> passes;
    {
        const RunLock lock(*order);
        EXPECT_EQ(order->TakeAlgorithmStep(26, true).turn, Turn::Run);
        EISV3RequestOrder::Pass pass;
        while (order->NextPass(&pass, 26)) passes.push_back(pass);
    }
    ASSERT_EQ(Ids(passes), (std::vector<uint64_t>{25, 26}));
    EXPECT_TRUE(passes[0].end);
    EXPECT_FALSE(passes[0].fill);
    EXPECT_TRUE(passes[0].publishDefaults);
    EXPECT_TRUE(passes[1].publishRun && !passes[1].publishDefaults);
    for (uint64_t r = 21; r <= 25; ++r) {
        const EISV3RequestOrder::EndRange range = order->EndOf(r, 15);
        EXPECT_EQ(range.end, 25u) << r;
        EXPECT_EQ(range.rangeStart, 20u) << r;
    }
    order->Admit(25);
    const EISV3RequestOrder::Step late = UnderRunLock(*order, [&] { return order->TakeAlgorithmStep(25, true); });
    EXPECT_EQ(late.turn, Turn::NoRun);
    EXPECT_FALSE(UnderRunLock(*order, [&] { return order->ClaimOwnTransforms(25); }));
    EXPECT_STREQ(order->InvariantFault(), nullptr);
}

TEST(RequestOrder, AnEndLearntBehindTheCursorGetsTheWorkThatCanStillBeDone) {
    // End 40 is learnt once the cursor passed it: its pass comes at the next drain, with its fill
    // while no later request ran; end 50, learnt after request 51 ran, fills nothing. Neither is
    // pending for the ends after it.
    const auto order = Order();
    Steps(*order, 1, 40);
    EISV3RequestOrder::Pass pass;
    {
        const RunLock lock(*order);
        EXPECT_EQ(order->NoteEnd(40, 40), EISV3RequestOrder::Noted::Behind);
        ASSERT_TRUE(order->NextPass(&pass, 0));
        EXPECT_TRUE(pass.requestId == 40 && pass.end && pass.fill);
        EXPECT_EQ(pass.fillAfter, 25u);
        EXPECT_FALSE(order->NextPass(&pass, 0));
    }
    Steps(*order, 41, 51);
    {
        const RunLock lock(*order);
        EXPECT_EQ(order->NoteEnd(50, 51), EISV3RequestOrder::Noted::Behind);
        ASSERT_TRUE(order->NextPass(&pass, 0));
        EXPECT_TRUE(pass.requestId == 50 && pass.end && !pass.fill);
    }
    UnderRunLock(*order, [&] { return order->NoteEnd(55, 51); });
    const std::vector<EISV3RequestOrder::Pass> passes = Steps(*order, 52, 55);
    EXPECT_EQ(Ids(passes, true), std::vector<uint64_t>{55});
    EXPECT_TRUE(passes.back().fill);
    EXPECT_EQ(passes.back().fillAfter, 50u);
    EXPECT_EQ(order->InvariantFault(), nullptr);
}

TEST(RequestOrder, AnEndLeftBehindOutsideTheRunLockIsReported) {
    // An end learnt behind the cursor (40, once the cursor passed it) has its pass at the drain of
    // the same critical section. The check reports it left behind where the run lock is let go
    // before that pass, or where it was noted without the lock; and a second end noted behind
    // before the first one's pass (the single pending pass overwritten: the first end's work, and
    // the requests waiting for its removal, would be lost).
    using Noted = EISV3RequestOrder::Noted;
    const struct {
        const char* name;
        bool underLock;
        uint64_t second;  // another end noted behind before the first's pass (0: none)
        const char* fault;
    } rows[] = {
        {"noted without the run lock", false, 0, "an order change by a thread that does not hold the run lock"},
        {"the run lock let go before its pass", true, 0, "an end left behind the cursor outside the run lock"},
        {"a second end noted behind before its pass", true, 38, "an end behind the cursor whose pass was lost"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto order = Order();
        Steps(*order, 1, 41);
        EXPECT_EQ(order->InvariantFault(), nullptr);
        const char* fault = nullptr;
        {
            std::unique_ptr<RunLock> lock(row.underLock ? new RunLock(*order) : nullptr);
            EXPECT_EQ(order->NoteEnd(40, 41), Noted::Behind);
            if (row.second != 0) {
                EXPECT_EQ(order->NoteEnd(row.second, 41), Noted::Behind);
                // Asked while the state shows it: without assertions the check is of the state now,
                // and once the lock is let go the end left behind is reported first.
                fault = order->InvariantFault();
            }
        }
        if (row.second == 0) fault = order->InvariantFault();
        EXPECT_STREQ(fault != nullptr ? fault : "none", row.fault);
#ifndef NDEBUG
        // With assertions every change is checked and the first fault is kept.
        fault = order->InvariantFault();
        EXPECT_STREQ(fault != nullptr ? fault : "none", row.fault);
#endif
    }
}

TEST(RequestOrder, AChangeByAThreadWithoutTheRunLockOrARunHeldPastItIsReported) {
    // The order checks that the thread making a change that needs the run lock holds it itself,
    // whoever else holds it meanwhile, that the lock is let go by its holder, and that no run's
    // transforms are still held once it is let go. Each fault is kept in every build; a lock
    // never let go shows once no call is in the node.
    using Turn = EISV3RequestOrder::Turn;
    const struct {
        const char* name;
        std::function<void(EISV3RequestOrder&)> make;
        const char* fault;      // InvariantFault
        const char* atRest;     // InvariantFaultAtRest
    } rows[] = {
        {"an end noted by a thread without the run lock while another holds it",
         [](EISV3RequestOrder& o) {
             const RunLock lock(o);
             std::thread other([&o] { o.NoteEnd(50, 41); });
             other.join();
         },
         "an order change by a thread that does not hold the run lock",
         "an order change by a thread that does not hold the run lock"},
        {"a step taken by a thread without the run lock while another holds it",
         [](EISV3RequestOrder& o) {
             o.Admit(42);
             const RunLock lock(o);
             std::thread other([&o] { o.TakeAlgorithmStep(42, true); });
             other.join();
             EISV3RequestOrder::Pass pass;
             while (o.NextPass(&pass, 42)) {
             }
         },
         "an order change by a thread that does not hold the run lock",
         "an order change by a thread that does not hold the run lock"},
        {"the run lock never let go", [](EISV3RequestOrder& o) { o.RunLockTaken(); }, "none",
         "the run lock held while no call is in the node"},
        {"the run lock taken by another thread while recorded as held",
         [](EISV3RequestOrder& o) {
             o.RunLockTaken();
             std::thread other([&o] {
                 o.RunLockTaken();
                 o.RunLockReleasing();
             });
             other.join();
         },
         "the run lock taken while another thread holds it", "the run lock taken while another thread holds it"},
        {"a run held past the run lock",
         [](EISV3RequestOrder& o) {
             o.Admit(42);
             const RunLock lock(o);
             EXPECT_EQ(o.TakeAlgorithmStep(42, true).turn, Turn::Run);
         },
         "a run held past the run lock", "a run held past the run lock"},
        // Without assertions the run held past the lock shows only while it is held: once a later
        // critical section passed it, the lost run is the fault kept (flagged for its log once).
        {"runs passed in a later critical section than their turns', without their transforms",
         [](EISV3RequestOrder& o) {
             for (uint64_t r : {42, 43}) {
                 o.Admit(r);
                 EXPECT_EQ(UnderRunLock(o, [&] { return o.TakeAlgorithmStep(r, true).turn; }), Turn::Run);
                 const RunLock lock(o);
                 EISV3RequestOrder::Pass pass;
                 ASSERT_TRUE(o.NextPass(&pass, 0));
                 EXPECT_TRUE(pass.requestId == r && !pass.publishRun);
                 EXPECT_EQ(pass.lostRun, r == 42);
             }
         },
#ifdef NDEBUG
         "a run reached its pass without its transforms", "a run reached its pass without its transforms"},
#else
         "a run held past the run lock", "a run held past the run lock"},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto order = Order();
        Steps(*order, 1, 41);
        ASSERT_EQ(order->InvariantFault(), nullptr);
        row.make(*order);
        const char* fault = order->InvariantFault();
        EXPECT_STREQ(fault != nullptr ? fault : "none", row.fault);
        fault = order->InvariantFaultAtRest();
        EXPECT_STREQ(fault != nullptr ? fault : "none", row.atRest);
    }
}

TEST(RequestOrder, AFirstCallBelowTheCursorsStartAfterALaterStepRunsNoAlgorithm) {
    // Request 1's first call comes only after request 4's step (3 ended by -1 before its step
    // leaves the steps unordered): the cursor's start, certain at 4's step, lies past request 1,
    // whose outcome was fixed then (never called). Its step runs no algorithm and publishes its
    // defaults at once; 2's step then runs and the drain passes 2 to 4.
    using Turn = EISV3RequestOrder::Turn;
    const auto order = Order();
    order->Admit(2);
    order->Admit(3);
    UnderRunLock(*order, [&] { return order->EndCallPublishesDefaults(3); });
    order->Admit(4);
    EXPECT_EQ(UnderRunLock(*order, [&] { return order->TakeAlgorithmStep(4, true).turn; }), Turn::Yield);
    order->Admit(1);
    const EISV3RequestOrder::Step step = UnderRunLock(*order, [&] { return order->TakeAlgorithmStep(1, true); });
    EXPECT_EQ(step.turn, Turn::NoRun);
    EXPECT_TRUE(step.defaultsNow);
    std::vector<EISV3RequestOrder::Pass> passes;
    {
        const RunLock lock(*order);
        EXPECT_EQ(order->TakeAlgorithmStep(2, true).turn, Turn::Run);
        EISV3RequestOrder::Pass pass;
        while (order->NextPass(&pass, 2)) passes.push_back(pass);
    }
    ASSERT_EQ(Ids(passes), (std::vector<uint64_t>{2, 3, 4}));
    EXPECT_TRUE(passes[0].publishRun);
    const char* fault = order->InvariantFault();
    EXPECT_EQ(fault, nullptr) << fault;
}

TEST(RequestOrder, AFirstCallBetweenALaterRequestsTurnAndItsDrainLeavesTheRunToItsPass) {
    // Request 43 is ended by -1 right after its first call, so 42's first call is unordered: it
    // comes only once 44's algorithm step took its turn (42 never called counts as known then),
    // before that step's drain. The drain still passes 42, 43 (its held defaults) and 44, whose
    // run goes out; 42's own step then runs no algorithm.
    using Turn = EISV3RequestOrder::Turn;
    const auto order = Order();
    Steps(*order, 1, 41);
    order->Admit(43);
    UnderRunLock(*order, [&] { return order->EndCallPublishesDefaults(43); });
    order->Admit(44);
    std::vector<EISV3RequestOrder::Pass> passes;
    {
        const RunLock lock(*order);
        EXPECT_EQ(order->TakeAlgorithmStep(44, true).turn, Turn::Run);
        order->Admit(42);
        EISV3RequestOrder::Pass pass;
        while (order->NextPass(&pass, 44)) passes.push_back(pass);
    }
    EXPECT_EQ(Ids(passes), (std::vector<uint64_t>{42, 43, 44}));
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_TRUE(passes[1].publishDefaults);
    EXPECT_TRUE(passes[2].publishRun);
    const char* fault = order->InvariantFault();
    EXPECT_EQ(fault, nullptr) << fault;
    const EISV3RequestOrder::Step step = UnderRunLock(*order, [&] { return order->TakeAlgorithmStep(42, true); });
    EXPECT_TRUE(step.turn == Turn::NoRun && step.defaultsNow);
}

TEST(RequestOrder, AFirstCallAfterTheCursorPassedItsRequestRunsNoAlgorithmSoNoRunFollowsALaterEndsFill) {
    // Frame delay 1: requests 1 to 40 run; 41 is called; the end 44 is noted; 43 is ended by -1
    // right after its first call, which leaves the first calls around it unordered; 44's step
    // yields to 41. 41's step runs, and its drain passes 42 (never called while a later request
    // took its step), 43 (its defaults) and 44, whose store it fills. 42's first call comes only
    // then: its outcome was fixed when the cursor passed it, so it runs no algorithm (its defaults
    // go out at once) and no run comes after the fill of an end past it.
    using Turn = EISV3RequestOrder::Turn;
    const auto order = Order(false, 1);
    Steps(*order, 1, 40);
    order->Admit(41);
    EXPECT_EQ(UnderRunLock(*order, [&] { return order->NoteEnd(44, 41); }), EISV3RequestOrder::Noted::Ahead);
    order->Admit(43);
    EXPECT_FALSE(UnderRunLock(*order, [&] { return order->EndCallPublishesDefaults(43); }));
    order->Admit(44);
    EXPECT_EQ(UnderRunLock(*order, [&] { return order->TakeAlgorithmStep(44, true).turn; }), Turn::Yield);
    std::vector<EISV3RequestOrder::Pass> passes;
    {
        const RunLock lock(*order);
        EXPECT_EQ(order->TakeAlgorithmStep(41, true).turn, Turn::Run);
        EISV3RequestOrder::Pass pass;
        while (order->NextPass(&pass, 41)) passes.push_back(pass);
    }
    ASSERT_EQ(Ids(passes), (std::vector<uint64_t>{41, 42, 43, 44}));
    EXPECT_TRUE(passes[3].end && passes[3].fill);
    order->Admit(42);
    const EISV3RequestOrder::Step step = UnderRunLock(*order, [&] { return order->TakeAlgorithmStep(42, true); });
    EXPECT_EQ(step.turn, Turn::NoRun);
    EXPECT_TRUE(step.defaultsNow);
    const char* fault = order->InvariantFault();
    EXPECT_EQ(fault, nullptr) << fault;
}

TEST(RequestOrder, ACallCountsForTheReachOfTheEndIdsFromItsEntry) {
    // Queue depth 32: request 10's call has entered the node but not been admitted yet (it is
    // held inside its read of the end id). An older request's call reads an id two queue depths
    // past 10: it is noted.
    const auto order = Order();
    order->Admit(3);
    order->Enter(10);
    const RunLock lock(*order);
    EXPECT_EQ(order->NoteEnd(75, 3), EISV3RequestOrder::Noted::OutOfReach);
    EXPECT_EQ(order->NoteEnd(74, 3), EISV3RequestOrder::Noted::Ahead);
}

TEST(RequestOrder, AnEndIdIsNotedWithinTwoQueueDepthsOfTheHighestRequestCalled) {
    // Queue depth 32: with request 10 the highest called, an id up to 74 is noted, one further
    // ahead is read again at later calls (a call of 11 reaches 75). A pool whose calls lag its
    // submissions by up to a queue depth names its ids within that reach.
    using Noted = EISV3RequestOrder::Noted;
    const auto order = Order();
    order->Admit(10);
    const RunLock lock(*order);
    EXPECT_EQ(order->NoteEnd(75, 10), Noted::OutOfReach);
    EXPECT_EQ(order->NoteEnd(74, 10), Noted::Ahead);
    EXPECT_EQ(order->NoteEnd(75, 11), Noted::Ahead);
    EXPECT_EQ(order->EndOf(60, 15).end, 74u);
    EXPECT_EQ(order->EndOf(74, 0).rangeStart, 59u);
    EXPECT_EQ(order->EndOf(75, 0).rangeStart, 74u);
    EXPECT_EQ(order->InvariantFault(), nullptr);
}

TEST(RequestOrder, ASkipOfTheCursorOverRequestsTheQueueDepthShowsFinishedIsLoggedAndReported) {
    // A framework keeping more requests in flight than its queue depth (30): request 200 takes its
    // algorithm step while the cursor is still before request 1, more than the order's ring (four
    // queue depths) behind what the queue depth shows finished. The cursor skips over them; what
    // they held (request 2's defaults, held while 1 had still to take its step, or the end 5) is
    // dropped, logged and reported by the invariant check.
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end ? "an end" : "held defaults");
        Calls c;
        if (end) {
            c.h.sim.SetValue(c.h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag,
                             0, uint64_t{5});
        }
        c.Call(1, 0);
        c.Call(2, 0);
        c.Call(2, 2);
        EXPECT_EQ(c.h.Node()->RequestOrderFault(), nullptr);
        zubtest::LogCapture log;
        c.Call(200, 0);
        c.Call(200, 2);
        EXPECT_TRUE(log.Contains(std::string("Reqs 1 to 50 left more requests in flight than the queue depth 30: "
                                             "passed unseen, ") +
                                 (end ? "1 held transforms and 1 ends' work dropped"
                                      : "1 held transforms and 0 ends' work dropped")))
            << log.Dump();
        const char* fault = c.h.Node()->RequestOrderFault();
        EXPECT_STREQ(fault != nullptr ? fault : "none", "a skip of the cursor dropped held transforms or an end's work");
    }
}

TEST(RequestOrder, AWaitPastAnEndIsReleasedOnBehalfOfItsLookAheadWhereTheRemovalMayNotReachIt) {
    // Requests 26 to 40 took their steps before the end 40 was known: each waits for the request
    // a frame delay later. The flag tells that the framework took in the waits of 26 to 39 (the
    // step after each came): the end's removal reaches them. 40's own wait, which nothing shows
    // taken in, is met on behalf of 55; a wait whose request completed, or one for a later end
    // whose work is still to come, is left.
    const auto order = Order();
    Steps(*order, 26, 40);
    const RunLock lock(*order);
    order->NoteEnd(40, 40);
    uint64_t scan = 0;
    uint64_t waiting = 0;
    EXPECT_EQ(order->NextReleasePast(40, &scan, &waiting), 55u);
    EXPECT_EQ(waiting, 40u);
    EXPECT_TRUE(order->ClaimOwnTransforms(55));
    EXPECT_EQ(order->NextReleasePast(40, &scan, &waiting), 0u);
    // Requests 41 to 44 take their steps without the flag (after a flush each): 41 and 43 wait for
    // 56 and 58, past 45; 42 completes; 44 waits for the end 47, known.
    for (uint64_t r = 41; r <= 44; ++r) {
        order->Admit(r);
        if (r == 44) order->NoteEnd(47, 44);
        order->TakeAlgorithmStep(r, true);
    }
    order->Complete(42);
    scan = 0;
    EXPECT_EQ(order->NextReleasePast(45, &scan, &waiting), 56u);
    EXPECT_EQ(order->NextReleasePast(45, &scan, &waiting), 58u);
    EXPECT_EQ(waiting, 43u);
    EXPECT_EQ(order->NextReleasePast(45, &scan, &waiting), 0u);
}

TEST(RequestOrder, EveryEndOfManyShortRecordingsIsKeptWhileARequestDecidesAgainstIt) {
    // A first recording up to request 19, then recordings of one request each up to 1100, every
    // id named twelve requests early; each request completes five requests after it took its
    // step. However many ends came before, each request decides against its own end, and each end
    // is passed once, with its fill (but the first, whose store range begins within a frame delay
    // of the stream's start).
    const auto order = Order();
    std::vector<uint64_t> filled;
    for (uint64_t r = 1; r <= 1100; ++r) {
        const RunLock lock(*order);
        if (r + 12 >= 19 && r + 12 <= 1100) {
            EXPECT_EQ(order->NoteEnd(r + 12, r), EISV3RequestOrder::Noted::Ahead);
        }
        order->Admit(r);
        EXPECT_EQ(order->EndOf(r, 15).end, r < 7 ? 0 : r < 19 ? 19 : r);
        EXPECT_EQ(order->TakeAlgorithmStep(r, true).end, r >= 19);
        EISV3RequestOrder::Pass pass;
        while (order->NextPass(&pass, r)) {
            if (pass.fill) filled.push_back(pass.requestId);
        }
        if (r > 5) order->Complete(r - 5);
    }
    EXPECT_EQ(filled.size(), 1100u - 20 + 1);
    EXPECT_EQ(order->InvariantFault(), nullptr);
    // An id whose requests all completed is none of the requests in flight.
    EXPECT_EQ(UnderRunLock(*order, [&] { return order->NoteEnd(30, 1100); }), EISV3RequestOrder::Noted::Known);
}

TEST(RequestOrder, AnEndKnownOnlyAfterItsAlgorithmStepStillFillsItsStoreAndRemovesTheDependencies) {
    // Requests 26 to 40 take their algorithm steps while no end is known: 26 to 39 wait for the
    // requests 41 to 54 past request 40, 40 for 55. The session then names 40 as its end, read by
    // the next call (40's -1, or a first call of 41): no later request ran, so its store is filled
    // still; the dependencies are removed, which reaches 26 to 39, whose waits the framework took
    // in; 40's own wait, which nothing shows taken in, is met on behalf of 55 (where 40 itself ends
    // with that call, it publishes from the store anyway).
    for (const bool minusOne : {true, false}) {
        SCOPED_TRACE(minusOne ? "40 ended with -1" : "41's first call");
        Calls c;
        for (uint64_t r = 26; r <= 40; ++r) {
            c.Call(r, 0);
            EXPECT_EQ(c.Call(r, 2).dependency.nextSequenceId, 3) << r;
        }
        const uint64_t end = 40;
        c.h.sim.SetValue(c.h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag, 0,
                         end);
        zubtest::LogCapture log;
        if (minusOne) {
            EXPECT_EQ(c.Call(40, -1).info.requestComplete, 1u);
        } else {
            c.Call(41, 0);
        }
        EXPECT_EQ(log.Count("Fill EOS requests"), 15u) << log.Dump();
        for (uint64_t r = 41; r <= 54; ++r) EXPECT_EQ(c.OwnPublications(r), 0u) << r;
        EXPECT_EQ(c.OwnPublications(55), 1u);
        EXPECT_EQ(c.h.sim.RemovedDependencies(), std::vector<uint64_t>{40});
    }
}

TEST(RequestOrder, ALegacyEndOfStreamStepMarksTheRunsUpToItsEndAndHoldsTheDefaultsOfARequestThatNeverStepped) {
    // The legacy option, requests 1 to 39 took their steps. The end 40's algorithm step read the
    // id before the session named it; meanwhile 24's call read it, so it is 24's end-of-stream
    // step: it marks the requests up to 40 as run and, no later request having run, its fill may
    // run. 40's step then runs no algorithm (a run now would come after its own store's fill), and
    // its defaults go out at once. Where 40 is itself ended by its end-of-stream step before its
    // algorithm step, its defaults wait for the cursor, which passes it in that critical section: a
    // request before it may wait for them. Where a later request ran first, the end's fill is
    // past; a later end's fill never walks into an earlier end's recording.
    using Turn = EISV3RequestOrder::Turn;
    for (const bool endStepped : {true, false}) {
        SCOPED_TRACE(endStepped ? "the end's algorithm step after 24's end-of-stream step"
                                : "the end ended by its end-of-stream step");
        const auto order = Order(true);
        Steps(*order, 1, 39);
        order->Admit(40);
        EISV3RequestOrder::Pass pass;
        {
            const RunLock lock(*order);
            const uint64_t endOfStream = endStepped ? 24 : 40;
            EXPECT_EQ(order->NoteEnd(40, endOfStream), EISV3RequestOrder::Noted::Ahead);
            EXPECT_FALSE(order->EndCallPublishesDefaults(endOfStream));
            EXPECT_EQ(order->EndOf(endOfStream, 64).end, 40u);
            EXPECT_TRUE(order->LegacyStepFills(40));
            while (order->NextPass(&pass, 0)) {
                EXPECT_FALSE(pass.end);
                EXPECT_EQ(pass.publishDefaults, pass.requestId == 40) << pass.requestId;
            }
        }
        if (endStepped) {
            const RunLock lock(*order);
            const EISV3RequestOrder::Step step = order->TakeAlgorithmStep(40, true);
            EXPECT_EQ(step.turn, Turn::NoRun);
            EXPECT_TRUE(step.defaultsNow);
            EXPECT_TRUE(order->ClaimOwnTransforms(40));
            ASSERT_TRUE(order->NextPass(&pass, 40));
            EXPECT_TRUE(pass.requestId == 40 && !pass.publishRun && !pass.publishDefaults);
        }
        EXPECT_FALSE(UnderRunLock(*order, [&] { return order->ClaimOwnTransforms(40); }));
        EXPECT_EQ(order->InvariantFault(), nullptr);
    }
    const auto order = Order(true);
    Steps(*order, 1, 41);
    UnderRunLock(*order, [&] { return order->NoteEnd(40, 41); });
    EXPECT_FALSE(UnderRunLock(*order, [&] { return order->LegacyStepFills(40); }));
    UnderRunLock(*order, [&] { return order->NoteEnd(50, 41); });
    EXPECT_EQ(order->LastEndBefore(50, 35), 40u);
    EXPECT_EQ(order->LastEndBefore(50, 45), 45u);
    EXPECT_EQ(order->LastEndBefore(40, 30), 30u);
}

// Whether end 40's store is filled (frame delay 15: its store range, 26 to 40, begins past the
// stream's first frame delay), at its pass or at its legacy end-of-stream step, with either option:
// the requests up to `ranUpTo` took their steps (40 noted before its own, or learnt behind the cursor
// after a later request's), or, with `flushed`, those up to 38 did, and 40 was ended by -1 while 39
// had still to take its step, the flush passing both (with the legacy option the flush comes first).
bool EndFills(bool legacy, uint64_t ranUpTo, uint64_t flushed) {
    constexpr uint64_t kEnd = 40;
    const auto order = Order(legacy);
    std::vector<EISV3RequestOrder::Pass> passes;
    const auto add = [&](const std::vector<EISV3RequestOrder::Pass>& more) {
        passes.insert(passes.end(), more.begin(), more.end());
    };
    const auto drain = [&] {
        EISV3RequestOrder::Pass pass;
        while (order->NextPass(&pass, 0)) passes.push_back(pass);
        return true;
    };
    bool legacyFills = false;
    if (flushed == 0) {
        add(Steps(*order, 1, kEnd - 1));
        if (!legacy && ranUpTo == kEnd) UnderRunLock(*order, [&] { return order->NoteEnd(kEnd, kEnd - 1); });
        add(Steps(*order, kEnd, ranUpTo));
        UnderRunLock(*order, [&] {
            if (legacy) legacyFills = order->LegacyStepFills(kEnd);
            if (!legacy && ranUpTo > kEnd) order->NoteEnd(kEnd, ranUpTo);
            return drain();
        });
    } else {
        add(Steps(*order, 1, kEnd - 2));
        for (uint64_t r : {kEnd - 1, kEnd}) order->Admit(r);
        if (!legacy) UnderRunLock(*order, [&] { return order->NoteEnd(kEnd, kEnd); });
        const auto endCall = [&] {
            order->EndCallPublishesDefaults(kEnd);
            if (legacy) legacyFills = order->LegacyStepFills(kEnd);
            return drain();
        };
        const auto flush = [&] {
            order->NoteFlush(flushed);
            return drain();
        };
        if (legacy) UnderRunLock(*order, flush);
        UnderRunLock(*order, endCall);
        if (!legacy) UnderRunLock(*order, flush);
    }
    EXPECT_EQ(order->InvariantFault(), nullptr);
    const auto end = std::find_if(passes.begin(), passes.end(),
                                  [](const EISV3RequestOrder::Pass& p) { return p.requestId == kEnd && p.end; });
    EXPECT_EQ(end != passes.end(), !legacy);
    return legacy ? legacyFills : end != passes.end() && end->fill;
}

TEST(RequestOrder, AnEndsStoreIsFilledAtTheMarkAndPastTheLastFlushOnlyWithEitherOption) {
    // One decision for both options: the store fills while no later request ran (the mark at the
    // end, where its own step put it, fills; one past it, a later request's run, fills nothing: the
    // fill would run the algorithm for frames before that run's) and no flush closed the end (a
    // flush of the request before it leaves it to fill, one of the end itself does not: the
    // framework may drop it).
    const struct {
        const char* name;
        uint64_t ranUpTo;
        uint64_t flushed;
        bool fills;
    } cases[] = {
        {"the mark at the end", 40, 0, true},
        {"the mark one past the end, learnt after that request's run", 41, 0, false},
        {"the request before the end flushed", 38, 39, true},
        {"the end flushed", 38, 40, false},
    };
    for (const bool legacy : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? ", the legacy option" : ""));
            EXPECT_EQ(EndFills(legacy, c.ranUpTo, c.flushed), c.fills);
        }
    }
}

TEST(RequestOrder, AStepPublishesTheDefaultsOfTheRequestItWaitsForOnlyAtOrBelowTheCursor) {
    // Frame delay 1. The pool's first call is 10's (the cursor sits before it, at 9) and 12's step
    // makes the start certain (it yields: 10 and 11 are still to take theirs). A step of a request
    // called late that waits for one below the cursor's start (8) or at the cursor (9), never called,
    // has the caller publish its defaults: no pass reaches it, and the framework may drop it. One
    // that waits for the request after the cursor (10, called, its step still to come) does not:
    // its own run, or the cursor's pass, publishes its transforms.
    using Turn = EISV3RequestOrder::Turn;
    const struct {
        const char* name;
        uint64_t request;
        uint64_t defaultsFor;
    } cases[] = {
        {"below the cursor's start", 7, 8},
        {"at the cursor", 8, 9},
        {"one past the cursor", 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto order = Order(false, 1);
        for (uint64_t r : {10, 11, 12}) order->Admit(r);
        EXPECT_EQ(UnderRunLock(*order, [&] { return order->TakeAlgorithmStep(12, true); }).turn, Turn::Yield);
        order->Admit(c.request);
        const EISV3RequestOrder::Step step =
            UnderRunLock(*order, [&] { return order->TakeAlgorithmStep(c.request, true); });
        EXPECT_EQ(step.turn, Turn::NoRun);
        EXPECT_EQ(step.waitsFor, c.request + 1);
        EXPECT_EQ(step.defaultsFor, c.defaultsFor);
        EXPECT_EQ(order->InvariantFault(), nullptr);
    }
}

TEST(EndOfStreamStore, EachRequestOfTheQueueDepthKeepsItsEntryForItsEnd) {
    // A queue of 32: the entries of three short recordings' ends (26 to 40, 41 to 45, 46 to 50)
    // stay side by side, each for its own end. A later request in a slot takes it over, and an
    // earlier one never overwrites it; a store of the same depth stays, another depth starts empty.
    const auto store = std::make_unique<EISV3EndOfStreamStore>();
    ASSERT_TRUE(store->Allocate(32));
    const auto fill = [&](uint64_t first, uint64_t end) {
        for (uint64_t r = first; r <= end; ++r) {
            EISV3PerspectiveGridTransforms* entry = store->FillSlot(r);
            ASSERT_NE(entry, nullptr) << r;
            entry->stabilizationPerspective.perspectiveTransformArray[0] = static_cast<float>(r);
            store->MarkHeld(r, end);
        }
    };
    fill(26, 40);
    fill(41, 45);
    fill(46, 50);
    for (uint64_t r = 26; r <= 50; ++r) {
        const uint64_t end = r <= 40 ? 40 : r <= 45 ? 45 : 50;
        EXPECT_TRUE(store->Holds(r, end)) << r;
        EXPECT_FALSE(store->Holds(r, end == 50 ? 45 : 50)) << r;
        EXPECT_EQ(store->Slot(r)->stabilizationPerspective.perspectiveTransformArray[0], static_cast<float>(r));
    }
    fill(58, 58);
    EXPECT_FALSE(store->Holds(26, 40));
    EXPECT_EQ(store->FillSlot(26), nullptr);
    ASSERT_TRUE(store->Allocate(32));
    EXPECT_TRUE(store->Holds(58, 58));
    ASSERT_TRUE(store->Allocate(64));
    EXPECT_FALSE(store->Holds(58, 58));
    EXPECT_NE(store->FillSlot(26), nullptr);
}

TEST(RequestOrder, ALateSequenceZeroLosesNothing) {
    // Sequence 0 of request 3 comes before that of request 2, as a framework whose threads take
    // the first calls of two requests in either order may make them: each request runs its
    // algorithm step and publishes its transforms once.
    Calls c;
    c.Call(1, 0);
    c.Call(3, 0);
    c.Call(2, 0);
    EXPECT_EQ(c.OwnPublications(2), 0u);
    for (uint64_t r : {1, 2, 3}) EXPECT_EQ(c.Call(r, 2).dependency.nextSequenceId, 3) << r;
    for (uint64_t r : {1, 2, 3}) EXPECT_EQ(c.OwnPublications(r), 1u) << r;
}

}  // namespace
