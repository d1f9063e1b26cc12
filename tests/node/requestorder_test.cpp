// What the node keeps of the requests in flight, driven call by call as a framework of the test's
// own calls the node: one that keeps each request's records between its calls without clearing
// them, and calls the steps in the order each case names. The algorithm's runs in request order,
// a request's own transforms published once, refused calls, flushes and the end of stream.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

TEST(RequestOrder, AnAlgorithmStepAfterALaterOnesRunsNoAlgorithmAndPublishesItsDefaultsOnce) {
    // Request 2's algorithm step comes before request 1's (nothing ordered them): request 2
    // runs; request 1, whose run would go back in request order, runs no algorithm and publishes
    // the default transforms for itself, once, and still declares its look-ahead.
    Calls c;
    c.Call(1, 0);
    c.Call(2, 0);
    EXPECT_EQ(c.Call(2, 2).dependency.nextSequenceId, 3);
    zubtest::LogCapture log;
    const Calls::Request& r = c.Call(1, 2);
    EXPECT_EQ(r.dependency.nextSequenceId, 3);
    EXPECT_TRUE(log.Contains("Req 1 runs no algorithm after a later request's run")) << log.Dump();
    EXPECT_EQ(c.OwnPublications(1), 1u);
    EXPECT_EQ(c.OwnPublications(2), 1u);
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
    // Ids in flight that span more than the node's ring: request 5's slot is taken by request
    // 5 + 1024, and request 5's later calls are refused rather than overwriting its entry.
    Calls c;
    c.Call(5, 0);
    c.Call(5 + kEISV3MaxRequestQueueDepth, 0);
    zubtest::LogCapture log;
    uint32_t result = 0;
    EXPECT_EQ(c.Call(5, 2, &result).dependency.nextSequenceId, kNoStep);
    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(log.Contains("Req 5 called at seq 2 while a later request holds its slot, refused")) << log.Dump();
    EXPECT_EQ(c.OwnPublications(5), 0u);
    EXPECT_EQ(c.Call(5 + kEISV3MaxRequestQueueDepth, 2).dependency.nextSequenceId, 3);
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
    c.Call(4, 0);
    EXPECT_EQ(c.Call(4, 2).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.OwnPublications(4), 1u);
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

TEST(RequestOrder, ASequenceOneGoingOnBeforeTheRequestBeforeRanNamesTheAlgorithmStep) {
    // Without motion samples to wait for, sequence 1 goes on to the algorithm step in the same
    // call, unless the request before (which the framework orders this one's steps after) has
    // not begun its own: then the call names sequence 2 with the flag and nothing else, and the
    // request runs once that one did.
    Calls c;
    for (uint64_t r : {1, 2, 3}) c.Call(r, 0);
    EXPECT_EQ(c.Call(1, 1).dependency.nextSequenceId, 3);
    Calls::Request& three = c.Call(3, 1);
    EXPECT_EQ(three.dependency.nextSequenceId, 2);
    EXPECT_EQ(three.dependency.sequentialExecution, 1u);
    EXPECT_EQ(three.dependency.fenceCount, 0u);
    EXPECT_EQ(three.dependency.propertyCount, 0u);
    EXPECT_EQ(c.OwnPublications(3), 0u);
    EXPECT_EQ(c.Call(2, 1).dependency.nextSequenceId, 3);
    EXPECT_EQ(c.Call(3, 2).dependency.nextSequenceId, 3);
    for (uint64_t r : {1, 2, 3}) EXPECT_EQ(c.OwnPublications(r), 1u) << r;
}

TEST(RequestOrder, AFlushPublishesTheDefaultsOfTheRequestsItCloses) {
    // A framework may drop what it flushes, some requests before their first call: the flush of
    // request 11 publishes the default transforms of the requests up to it whose algorithm step
    // has not begun (10 and 11; 5 ran before), request 12 does not wait for them, and request 11,
    // called after all, runs no algorithm and publishes nothing more. A flush of all closes the
    // requests up to the last flushed one its flush information names, also one whose first call
    // comes while the flush runs.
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
}

TEST(RequestOrder, AWaitPastAnEndThatWasReleasedIsNotDeclared) {
    // The end-of-stream request 40 released the waits past it: a request before it that waits
    // for one past it is released once (the transforms of that request published on its
    // behalf, which then publishes none of its own), and one that has still to declare such a
    // wait does not.
    const auto order = std::make_unique<EISV3RequestOrder>();
    EXPECT_TRUE(order->DeclareWait(30, 45));
    EXPECT_TRUE(order->DeclareWait(31, 40));
    order->ReleasingPastTheEnd(40);
    EXPECT_TRUE(order->ReleasedPastTheEnd(40));
    EXPECT_EQ(order->WaitPastTheEnd(30, 40), 45u);
    EXPECT_EQ(order->WaitPastTheEnd(30, 40), 0u);
    EXPECT_EQ(order->WaitPastTheEnd(31, 40), 0u);
    EXPECT_FALSE(order->DeclareWait(32, 47));
    EXPECT_TRUE(order->DeclareWait(32, 40));
    EXPECT_TRUE(order->DeclareWait(41, 56));
    EXPECT_EQ(order->TakeAlgorithmStep(45), EISV3RequestOrder::Turn::RunUnpublished);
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
