// The order of the requests' algorithm steps, driven call by call as a framework of the test's
// own calls the node: one that keeps each request's records between its calls without clearing
// them, and calls the steps in the order each case names.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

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
    uint32_t OwnTag() const { return h.sim.TagId(kEISV3NodeName, "PerspectiveGridTransform"); }
    // How often the node published its own transforms for the request.
    size_t OwnPublications(uint64_t id) const {
        size_t n = 0;
        for (const auto& p : h.sim.Publications()) n += p.tagId == OwnTag() && p.requestId == id ? 1 : 0;
        return n;
    }
};

TEST(RequestOrder, AStepCalledAgainNamesTheFlagAndTheStepAndNothingElse) {
    // Request 2's algorithm step comes before request 1's: the call names sequence 2 again after
    // request 1, and none of the fences, properties or look-ahead flags an earlier call (or
    // anything else) left in the record.
    Calls c;
    c.Call(1, 0);
    c.Call(2, 0);
    ZubDependencyInfo& d = c.requests[2].dependency;
    d.fenceCount = 3;
    d.propertyCount = 5;
    d.lookAheadFlags[0] = d.lookAheadFlags[1] = 1;
    d.sequentialExecution = 0;
    c.Call(2, 2);
    EXPECT_EQ(d.nextSequenceId, 2);
    EXPECT_EQ(d.sequentialExecution, 1u);
    EXPECT_EQ(d.fenceCount, 0u);
    EXPECT_EQ(d.propertyCount, 0u);
    EXPECT_EQ(d.lookAheadFlags[0], 0u);
    EXPECT_EQ(d.lookAheadFlags[1], 0u);
    EXPECT_EQ(c.OwnPublications(2), 0u);
}

TEST(RequestOrder, AnAlgorithmStepRunsOnceAndNotAfterTheRequestEnded) {
    Calls c;
    c.Call(1, 0);
    c.Call(1, 2);
    ASSERT_EQ(c.OwnPublications(1), 1u);
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again == 0 ? "after its step ran" : "after it ended");
        if (again == 1) c.Call(1, -1);
        zubtest::LogCapture log;
        uint32_t result = 0;
        const Calls::Request& r = c.Call(1, 2, &result);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(r.dependency.nextSequenceId, kNoStep);
        EXPECT_EQ(c.OwnPublications(1), 1u);
        EXPECT_TRUE(log.Contains("Req 1 algorithm step called again after it ran or the request ended, refused"))
            << log.Dump();
    }
}

TEST(RequestOrder, AnEndOfStreamCallCompletesItsRequestWhateverCameBefore) {
    // Request 3 ends before its algorithm step, request 2 before it still waiting for its own:
    // the call names no step after it, publishes the request's own transforms (the defaults),
    // and marks it complete, its transforms being there.
    Calls c;
    c.Call(2, 0);
    c.Call(3, 0);
    const Calls::Request& r = c.Call(3, -1);
    EXPECT_EQ(r.dependency.nextSequenceId, kNoStep);
    EXPECT_EQ(r.info.requestComplete, 1u);
    EXPECT_EQ(c.OwnPublications(3), 1u);
    // Request 4 does not wait for request 3, which will never run its algorithm step.
    c.Call(4, 0);
    EXPECT_EQ(c.Call(4, 2).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(4), 1u);
}

TEST(RequestOrder, ALateSequenceZeroIsNotTakenForARequestThatNeverCame) {
    // Sequence 0 of request 3 comes before that of request 2, as a framework whose threads take
    // the first calls of two requests in either order may make them: request 2 is still to come,
    // so nothing is published for it until its own algorithm step runs, once.
    Calls c;
    c.Call(1, 0);
    {
        zubtest::LogCapture log;
        c.Call(3, 0);
        EXPECT_FALSE(log.Contains("never came")) << log.Dump();
    }
    c.Call(2, 0);
    EXPECT_EQ(c.OwnPublications(2), 0u);
    for (uint64_t r : {1, 2, 3}) EXPECT_EQ(c.Call(r, 2).dependency.nextSequenceId, 3) << r;
    EXPECT_EQ(c.OwnPublications(2), 1u);
}

TEST(RequestOrder, AnIdThatNeverCameIsClaimedOnceByTheNextRun) {
    // Request 21 does not come before request 22's algorithm run: request 6, whose look-ahead it
    // is, would wait for it, so the run publishes the default transforms for it, once; request
    // 22 does not wait for it. Request 20, whose algorithm step comes after request 22's, and
    // request 21, when it comes after all, run no algorithm, which would go back in request
    // order: request 20 publishes the defaults for itself, request 21 nothing more.
    Calls c;
    for (uint64_t r = 1; r <= 19; ++r) {
        c.Call(r, 0);
        c.Call(r, 2);
    }
    c.Call(20, 0);
    {
        zubtest::LogCapture log;
        c.Call(22, 0);
        EXPECT_FALSE(log.Contains("never came")) << log.Dump();
        EXPECT_EQ(c.Call(22, 2).dependency.nextSequenceId, 3);
        EXPECT_TRUE(log.Contains("Req 21 never came, default transforms published for it")) << log.Dump();
    }
    EXPECT_EQ(c.OwnPublications(21), 1u);
    c.Call(23, 0);
    c.Call(23, 2);
    c.Call(21, 0);
    EXPECT_EQ(c.Call(21, 2).dependency.nextSequenceId, 2);
    for (uint64_t late : {20, 21}) {
        SCOPED_TRACE(late);
        zubtest::LogCapture log;
        EXPECT_EQ(c.Call(late, 2).dependency.nextSequenceId, 3);
        EXPECT_TRUE(log.Contains("Req " + std::to_string(late) + " runs no algorithm after a later request's run"))
            << log.Dump();
    }
    EXPECT_EQ(c.OwnPublications(20), 1u);
    EXPECT_EQ(c.OwnPublications(21), 1u);
}

TEST(RequestOrder, AWaiterForAnIdThatNeverCameGetsItsDefaults) {
    // Request 4 takes its algorithm step only after request 22's run, when request 19, its
    // look-ahead, has not come: request 4 waits for it, and it gets the default transforms as
    // request 4 declares that.
    Calls c;
    for (uint64_t r : {5, 20, 21, 22}) c.Call(r, 0);
    for (uint64_t r : {20, 21, 22}) c.Call(r, 2);
    EXPECT_EQ(c.OwnPublications(19), 0u);
    c.Call(4, 0);
    zubtest::LogCapture log;
    const Calls::Request& r = c.Call(4, 2);
    ASSERT_EQ(r.dependency.propertyCount, 1u);
    EXPECT_EQ(r.dependency.offsets[0], 15);
    EXPECT_TRUE(log.Contains("Req 19 never came, default transforms published for it")) << log.Dump();
    EXPECT_EQ(c.OwnPublications(19), 1u);
}

TEST(RequestOrder, AFlushClaimsTheIdsItCoversThatNeverCame) {
    // Request 20 has not come when a flush of request 21, and later a flush of all, end the turns
    // of the requests before their algorithm steps: no run may follow for a long while (the
    // framework may drop every request in flight), so the flush claims it for request 5, whose
    // look-ahead it is; and request 24 for request 9 when the flush of all ends. Request 20,
    // should it come after all, is a flushed request and publishes nothing more.
    Calls c;
    for (uint64_t r = 1; r <= 19; ++r) c.Call(r, 0);
    for (uint64_t r = 1; r <= 8; ++r) c.Call(r, 2);
    c.Call(21, 0);
    {
        zubtest::LogCapture log;
        c.Flush(21);
        EXPECT_TRUE(log.Contains("Req 20 never came, default transforms published for it")) << log.Dump();
    }
    EXPECT_EQ(c.OwnPublications(20), 1u);
    c.Call(22, 0);
    c.Call(23, 0);
    c.Call(25, 0);
    EXPECT_EQ(c.h.Slot<PFN_ZubNodeFlushAll>(kSlotFlushAll)(c.h.Node()), 0u);
    EXPECT_EQ(c.OwnPublications(24), 1u);
    c.Call(20, 0);
    EXPECT_EQ(c.Call(20, 2).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(20), 1u);
}

TEST(RequestOrder, AStepStillRunningWhenTheEndReleasesItsWaitsIsOwedItsLookAhead) {
    // Request 295's algorithm step declares its look-ahead, 310, past the end at 300 that it did
    // not know yet; before that step returns, the end-of-stream request (whose algorithm step a
    // gap at 299 leaves unordered) releases the waits past the end, which request 295 is not
    // among yet: it is owed those transforms when its step is done. Request 293, done before
    // the release and not yet taken in, is released with the others.
    const auto order = std::make_unique<EISV3RequestOrder>();
    EISV3RequestOrder::Claimed claimed;
    for (uint64_t r : {293, 295, 300}) order->Expect(r);
    ASSERT_EQ(order->TakeAlgorithmStep(293, 2, 15, &claimed), EISV3RequestOrder::Turn::Run);
    EXPECT_EQ(order->AlgorithmStepDone(293, 2, true, 308), EISV3RequestOrder::Owed::Nothing);
    ASSERT_EQ(order->TakeAlgorithmStep(295, 2, 15, &claimed), EISV3RequestOrder::Turn::Run);
    ASSERT_EQ(order->TakeAlgorithmStep(300, 2, 15, &claimed), EISV3RequestOrder::Turn::Run);
    EISV3RequestOrder::Claimed unsettled;
    order->UnsettledPastTheEnd(300, 15, &unsettled);
    ASSERT_EQ(unsettled.count, 1u);
    EXPECT_EQ(unsettled.ids[0], 293u);
    EXPECT_EQ(order->AlgorithmStepDone(295, 2, true, 310), EISV3RequestOrder::Owed::PastTheEnd);
}

TEST(RequestOrder, AFlushEndsTheTurnsOfTheRequestsBeforeTheirAlgorithmStep) {
    // A framework may drop what it flushes: requests 10 and 11, flushed before their algorithm
    // steps, publish the default transforms at the flush, request 12 does not wait for them, and
    // request 11, called after all, gives up its run without publishing again.
    Calls c;
    for (uint64_t r : {10, 11, 12}) c.Call(r, 0);
    c.Flush(11);
    EXPECT_EQ(c.OwnPublications(10), 1u);
    EXPECT_EQ(c.OwnPublications(11), 1u);
    EXPECT_EQ(c.OwnPublications(12), 0u);
    EXPECT_EQ(c.Call(12, 2).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(12), 1u);
    EXPECT_EQ(c.Call(11, 2).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(11), 1u);
}

TEST(RequestOrder, ARequestWhoseFirstCallComesAfterAFlushThatCoversItIsFlushed) {
    // The framework may take the first call of a request submitted before a flush only after it
    // (or while it runs) and drop the request when that call returns: request 11, flushed before
    // its first call, and request 13, whose first call comes while a flush of all runs, publish
    // the default transforms in that call; request 12 does not wait for 11, and neither runs its
    // algorithm when called again.
    Calls c;
    c.Call(10, 0);
    c.Flush(11);
    c.Call(11, 0);
    EXPECT_EQ(c.OwnPublications(11), 1u);
    c.Call(12, 0);
    EXPECT_EQ(c.Call(12, 2).dependency.nextSequenceId, 3);
    c.h.sim.SetRemoveDependenciesHook([&c](uint64_t) { c.Call(13, 0); });
    EXPECT_EQ(c.h.Slot<PFN_ZubNodeFlushAll>(kSlotFlushAll)(c.h.Node()), 0u);
    c.h.sim.SetRemoveDependenciesHook(nullptr);
    EXPECT_EQ(c.OwnPublications(13), 1u);
    for (uint64_t r : {11, 13}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(c.Call(r, 2).dependency.nextSequenceId, 3);
        EXPECT_EQ(c.OwnPublications(r), 1u);
    }
}

}  // namespace
