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
    // is taken by request 5 + 1024, or its timing record (the queue depth is 30) by request 35, a
    // framework keeping more requests in flight than it declared. Request 5's later calls are
    // refused rather than overwriting or sharing the later request's.
    const struct {
        uint64_t later;
        const char* refusal;
    } rows[] = {
        {5 + kEISV3MaxRequestQueueDepth, "Req 5 called at seq 2 while a later request holds its slot, refused"},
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

TEST(RequestOrder, EachRequestDecidesItsEndAgainstTheEndsSeen) {
    // The ends 40 and 50 were seen, in either order: a request's end is the lowest not below it,
    // whichever the session names now; a wait whose look-ahead an end cuts off is for that end's
    // transforms. A wait past an end is released once (the transforms of the request past the end
    // claimed, which then publishes none of its own), and not for a request that completed.
    const auto order = std::make_unique<EISV3RequestOrder>();
    EXPECT_EQ(order->DeclareWait(30, 45), 45u);
    EXPECT_EQ(order->DeclareWait(31, 46), 46u);
    order->NoteEnd(50);
    order->NoteEnd(40);
    order->NoteEnd(0);
    EXPECT_EQ(order->EndOf(26), 40u);
    EXPECT_EQ(order->EndOf(40), 40u);
    EXPECT_EQ(order->EndOf(41), 50u);
    EXPECT_EQ(order->EndOf(51), 0u);
    EXPECT_EQ(order->DeclareWait(32, 47), 40u);
    EXPECT_EQ(order->DeclareWait(42, 57), 50u);
    EXPECT_EQ(order->DeclareWait(20, 35), 35u);
    order->Complete(31);
    EXPECT_EQ(order->ClaimLookAheadPastTheEnd(30, 40), 45u);
    EXPECT_EQ(order->ClaimLookAheadPastTheEnd(30, 40), 0u);
    EXPECT_EQ(order->ClaimLookAheadPastTheEnd(31, 40), 0u);
    EXPECT_EQ(order->ClaimLookAheadPastTheEnd(32, 40), 0u);
    EXPECT_EQ(order->TakeAlgorithmStep(45), EISV3RequestOrder::Turn::RunUnpublished);
    // The requests that completed without their algorithm step, and the ends before theirs.
    EXPECT_EQ(order->LastEndedWithoutItsStep(26, 40), 31u);
    EXPECT_EQ(order->LastEndedWithoutItsStep(32, 40), 0u);
    EXPECT_EQ(order->NextEndBeforeItsStep(1, 50), 40u);
    EXPECT_EQ(order->NextEndBeforeItsStep(41, 50), 50u);
    EXPECT_EQ(order->TakeAlgorithmStep(40), EISV3RequestOrder::Turn::NoRun);
    EXPECT_EQ(order->NextEndBeforeItsStep(1, 50), 50u);
    EXPECT_EQ(order->NextEndBeforeItsStep(1, 45), 0u);
}

TEST(RequestOrder, EveryEndARequestInFlightMayDecideAgainstIsKept) {
    // Twenty ends two requests apart: each request decides against the lowest end not below it,
    // and each end knows the end before it. Once the requests called lie a whole ring past the
    // first ends, those go (nothing in flight decides against them), but for the end before the
    // ones that stay.
    const auto order = std::make_unique<EISV3RequestOrder>();
    for (uint64_t k = 0; k < 20; ++k) order->NoteEnd(40 + 2 * k);
    for (uint64_t r = 30; r <= 78; ++r) {
        EXPECT_EQ(order->EndOf(r), r <= 40 ? 40 : r + r % 2) << r;
        EXPECT_EQ(order->IsEnd(r), r >= 40 && r % 2 == 0) << r;
    }
    EXPECT_EQ(order->EndOf(79), 0u);
    EXPECT_EQ(order->EndBefore(40), 0u);
    EXPECT_EQ(order->EndBefore(41), 40u);
    EXPECT_EQ(order->EndBefore(78), 76u);
    EXPECT_EQ(order->Admit(60 + kEISV3MaxRequestQueueDepth), EISV3RequestOrder::Admission::Go);
    order->NoteEnd(2000);
    EXPECT_EQ(order->EndOf(41), 60u);
    EXPECT_EQ(order->EndBefore(62), 60u);
    EXPECT_EQ(order->EndBefore(60), 0u);
    EXPECT_EQ(order->EndOf(79), 2000u);
}

TEST(RequestOrder, EachEndTakesItsWorkAtTheEndOnceAndInRequestOrder) {
    // An end's -1 that comes before the end before it took its work gives its own up; an
    // algorithm step of an end takes its own, giving up those of the ends before it still to
    // take theirs; no end takes it twice, and a request that is no end has none.
    using Work = EISV3RequestOrder::EndWork;
    const auto order = std::make_unique<EISV3RequestOrder>();
    for (uint64_t end : {40, 45, 50, 55, 60}) order->NoteEnd(end);
    EXPECT_EQ(order->TakeEndWork(45, false), Work::GiveUp);
    EXPECT_EQ(order->TakeEndWork(45, false), Work::Taken);
    EXPECT_EQ(order->TakeEndWork(40, true), Work::Take);
    EXPECT_EQ(order->TakeEndWork(50, false), Work::Take);
    EXPECT_EQ(order->TakeEndWork(60, true), Work::Take);
    EXPECT_EQ(order->TakeEndWork(55, false), Work::Taken);
    EXPECT_EQ(order->TakeEndWork(55, true), Work::Taken);
    EXPECT_EQ(order->TakeEndWork(52, true), Work::Taken);
}

TEST(RequestOrder, AnEndKnownOnlyAfterItsAlgorithmStepReleasesTheWaitsPastItAtItsEndOfStreamCall) {
    // Requests 26 to 40 take their algorithm steps while no end is known: 26 to 39 wait for the
    // requests 41 to 54 past request 40. The session then names 40 as its end, and the framework
    // calls 40 with -1: though 40's own step ran as another request's, the waits are released
    // (the transforms of 41 to 54 published on their behalf) and the dependencies removed.
    Calls c;
    for (uint64_t r = 26; r <= 40; ++r) {
        c.Call(r, 0);
        EXPECT_EQ(c.Call(r, 2).dependency.nextSequenceId, 3) << r;
    }
    const uint64_t end = 40;
    c.h.sim.SetValue(c.h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag, 0, end);
    EXPECT_EQ(c.Call(40, -1).info.requestComplete, 1u);
    for (uint64_t r = 41; r <= 54; ++r) EXPECT_EQ(c.OwnPublications(r), 1u) << r;
    EXPECT_EQ(c.OwnPublications(55), 0u);
    EXPECT_EQ(c.h.sim.RemovedDependencies(), std::vector<uint64_t>{40});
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
