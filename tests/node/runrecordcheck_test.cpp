// The check of the library's record (RunsPublishedFault) over made-up streams: for each of its
// rules a stream it refuses, the fault naming that rule, and the sound streams it passes, the
// streams where the node may run nothing among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/node/threadedstream.h"

namespace {

using nodetest::RunRecord;
using zubsim::RequestResult;

constexpr uint32_t kFrameDelay = 3;

// The node's default stabilisation, and the same with another matrix.
IPEICAPerspectiveTransform Defaults() {
    IPEICAPerspectiveTransform p = {};
    p.perspectiveTransformEnable = 1;
    p.perspectiveGeometryNumRows = 1;
    p.perspetiveGeometryNumColumns = 1;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, p.perspectiveTransformArray);
    p.perspectiveConfidence = 256;
    p.byPassAlignmentMatrixAdjustement = true;
    return p;
}

// What the stand-in library returns for a frame: a shift of its own.
std::vector<float> CorrectionOf(uint32_t frame) { return {1, 0, static_cast<float>(frame), 0, 1, 0, 0, 0, 1}; }

IPEICAPerspectiveTransform Carrying(const std::vector<float>& matrix) {
    IPEICAPerspectiveTransform p = Defaults();
    std::copy(matrix.begin(), matrix.end(), p.perspectiveTransformArray);
    return p;
}

// A finished stream as the check reads it: the calls the library received and the requests' own
// transforms in the order they came, each publication stamped with the calls made by then.
struct Stream {
    RunRecord record;

    Stream() {
        record.readable = true;
        record.frameDelay = kFrameDelay;
    }
    // Requests `first` to `last`, each called with `steps` and finished.
    Stream& Requests(uint64_t first, uint64_t last, const std::vector<int>& steps = {0, 1, 2, 3}) {
        for (uint64_t id = first; id <= last; ++id) {
            RequestResult r;
            r.requestId = id;
            r.finished = true;
            r.complete = true;
            r.published = true;
            r.steps = steps;
            record.results.push_back(r);
        }
        return *this;
    }
    // A run of the request (a call with frame times) that returned its correction, or failed.
    Stream& Run(uint32_t id, bool failed = false) {
        EisStandInStabilizeCall c = {};
        c.frameId = id;
        c.withFrameTimes = 1;
        c.returned = 1;
        c.result = failed ? 5 : 0;
        c.hasCorrection = failed ? 0 : 1;
        const std::vector<float> correction = CorrectionOf(id);
        if (!failed) std::copy(correction.begin(), correction.end(), c.correction);
        record.calls.push_back(c);
        return *this;
    }
    // A run of an end's fill, for a look-ahead frame (no frame times).
    Stream& Fill(uint32_t frame) {
        Run(frame);
        record.calls.back().withFrameTimes = 0;
        return *this;
    }
    Stream& Publish(uint64_t id, const IPEICAPerspectiveTransform& p) {
        RunRecord::Own o;
        o.requestId = id;
        o.stamp = record.calls.size();
        o.stabilization = p;
        record.own.push_back(o);
        record.highestStamp = std::max(record.highestStamp, o.stamp);
        return *this;
    }
    Stream& RunAndPublish(uint32_t id) { return Run(id).Publish(id, Carrying(CorrectionOf(id))); }
    Stream& PublishDefaults(uint64_t id) { return Publish(id, Defaults()); }

    RequestResult& Result(uint64_t id) {
        return *std::find_if(record.results.begin(), record.results.end(),
                             [id](const RequestResult& r) { return r.requestId == id; });
    }
    // The request's first publication of its own transforms.
    IPEICAPerspectiveTransform& Own(uint64_t id) {
        return std::find_if(record.own.begin(), record.own.end(),
                            [id](const RunRecord::Own& o) { return o.requestId == id; })
            ->stabilization;
    }
    Stream& Unpublish(uint64_t id) {
        record.own.erase(std::remove_if(record.own.begin(), record.own.end(),
                                        [id](const RunRecord::Own& o) { return o.requestId == id; }),
                         record.own.end());
        return *this;
    }
    EisStandInStabilizeCall& Call(uint32_t id) {
        return *std::find_if(record.calls.begin(), record.calls.end(), [id](const EisStandInStabilizeCall& c) {
            return c.frameId == id && c.withFrameTimes != 0;
        });
    }
};

// Five requests, the third preview-only: the others run in request order and publish their
// corrections, the third the defaults; an end's fill runs for a frame past the last.
Stream Sound() {
    Stream s;
    s.Requests(1, 5);
    s.record.previewOnly = {3};
    s.RunAndPublish(1).RunAndPublish(2).PublishDefaults(3).RunAndPublish(4).RunAndPublish(5).Fill(8);
    return s;
}

// Four requests with stabilisation that took their algorithm step in order, none of them run,
// each publishing the defaults.
Stream NoRuns() {
    Stream s;
    s.Requests(1, 4);
    for (uint64_t id = 1; id <= 4; ++id) s.PublishDefaults(id);
    return s;
}

// No request yet.
Stream Bare() { return Stream(); }

// A stream, and a change to it.
struct Case {
    const char* what;
    Stream (*base)();
    void (*change)(Stream&);
    const char* fault;  // a part of the fault's text that names the rule
};

std::string FaultOf(const Case& c) {
    Stream s = c.base();
    c.change(s);
    return nodetest::RunsPublishedFault(s.record);
}

// Request 5, a frame delay past the end 2, publishes the defaults on its behalf before its run (the
// end's pass does so for the look-ahead of a request up to it waiting past it).
void PublishedBeforeItsRun(Stream& s) {
    s.Requests(1, 6).RunAndPublish(1).RunAndPublish(2).PublishDefaults(5).RunAndPublish(3).RunAndPublish(4);
    s.Run(5).RunAndPublish(6);
    s.record.namedEnds = {2};
}

// Run 4 of the sound stream failed (no correction returned).
void FailRun4(Stream& s) {
    s.Call(4).result = 5;
    s.Call(4).hasCorrection = 0;
}

TEST(RunRecordCheck, EachRuleRefusesAStreamThatBreaksIt) {
    const Case cases[] = {
        {"no run, though requests with stabilisation took their step in request order", NoRuns, [](Stream&) {},
         "no run in the library's record"},
        {"no run, a -1 after a request's step (the steps stayed in order)", NoRuns,
         [](Stream& s) { s.Result(4).steps = {0, 1, 2, -1}; }, "no run in the library's record"},
        {"no run, a request publishing a run's correction", NoRuns,
         [](Stream& s) { s.Own(4) = Carrying(CorrectionOf(4)); },
         "ran no algorithm and published other transforms than the defaults"},
        {"the same under the legacy option", NoRuns,
         [](Stream& s) {
             s.record.legacy = true;
             s.Own(4) = Carrying(CorrectionOf(4));
         },
         "ran no algorithm and published other transforms than the defaults"},
        {"a request without a run publishing its own transforms a second time", Sound,
         [](Stream& s) { s.PublishDefaults(3); }, "ran no algorithm and published its own transforms 2 times"},
        {"a request without a run publishing an all-zero matrix", Sound,
         [](Stream& s) { s.Own(3) = Carrying(std::vector<float>(9, 0.0f)); },
         "ran no algorithm and published other transforms than the defaults"},
        {"a request without a run publishing the identity with another confidence", Sound,
         [](Stream& s) { s.Own(3).perspectiveConfidence = 0; },
         "ran no algorithm and published other transforms than the defaults"},
        {"a request without a run publishing the identity, the alignment adjustment not bypassed", Sound,
         [](Stream& s) { s.Own(3).byPassAlignmentMatrixAdjustement = false; },
         "ran no algorithm and published other transforms than the defaults"},
        {"a request ended by -1 before its step publishing nothing while another took its step", Sound,
         [](Stream& s) {
             s.Result(3).steps = {0, -1};
             s.Unpublish(3);
         },
         "req 3 ran no algorithm and published its own transforms 0 times"},
        {"a request up to its end publishing nothing without the legacy option", Bare,
         [](Stream& s) {
             s.Requests(1, 4).Requests(5, 5, {-1});
             s.RunAndPublish(1).RunAndPublish(2).RunAndPublish(3).RunAndPublish(4);
         },
         "req 5 ran no algorithm and published its own transforms 0 times"},
        {"a run published twice", Sound, [](Stream& s) { s.Publish(2, Carrying(CorrectionOf(2))); },
         "req 2 ran its algorithm and published its own transforms 2 times"},
        {"a run not published", Sound, [](Stream& s) { s.Unpublish(4); },
         "req 4 ran its algorithm and published its own transforms 0 times"},
        {"a run published before it came, more than a frame delay past the end", Bare,
         [](Stream& s) {
             PublishedBeforeItsRun(s);
             s.record.namedEnds = {1};
         },
         "req 5 published its own transforms before its run"},
        {"a run published before it came, no end named", Bare,
         [](Stream& s) {
             PublishedBeforeItsRun(s);
             s.record.namedEnds.clear();
         },
         "req 5 published its own transforms before its run"},
        {"a run publishing another run's correction", Sound, [](Stream& s) { s.Own(2) = Carrying(CorrectionOf(1)); },
         "req 2 published other transforms than its run's"},
        {"a failed run publishing what no earlier run returned", Sound, FailRun4,
         "req 4 published after its failed run neither an earlier run's output nor the defaults"},
        {"a run of a preview-only request", Sound, [](Stream& s) { s.record.previewOnly.insert(4); },
         "req 4 ran its algorithm, preview-only or with stabilisation off"},
        {"a record that cannot be read", Sound, [](Stream& s) { s.record.readable = false; }, "cannot be read"},
        {"a full record", Sound,
         [](Stream& s) { s.record.calls.resize(nodetest::kStabilizeCallCapacity, s.record.calls.back()); },
         "the library's record is full"},
        {"a record cut short: its last run and the fill lost", Sound,
         [](Stream& s) { s.record.calls.resize(s.record.calls.size() - 2); },
         "a publication came after 4 stabilisation calls, the library's record holds 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fault = FaultOf(c);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

TEST(RunRecordCheck, ASoundStreamPasses) {
    const Case cases[] = {
        {"runs published once with their corrections, the defaults for a request without a run", Sound,
         [](Stream&) {}, ""},
        {"a run published on its behalf before it came, a frame delay past an end", Bare, PublishedBeforeItsRun, ""},
        // After a failed run the output set that holds an earlier request's results goes out.
        {"a failed run publishing an earlier run's correction", Sound,
         [](Stream& s) {
             FailRun4(s);
             s.Own(4) = Carrying(CorrectionOf(2));
         },
         ""},
        {"a failed run publishing the defaults", Sound,
         [](Stream& s) {
             FailRun4(s);
             s.Own(4) = Defaults();
         },
         ""},
        {"a failed run publishing no matrix", Sound,
         [](Stream& s) {
             FailRun4(s);
             s.Own(4) = Carrying(std::vector<float>(9, 0.0f));
         },
         ""},
        {"the legacy option, a request up to its end publishing nothing", Bare,
         [](Stream& s) {
             s.record.legacy = true;
             s.Requests(1, 4).Requests(5, 5, {-1});
             s.RunAndPublish(1).RunAndPublish(2).RunAndPublish(3).RunAndPublish(4);
         },
         ""},
        {"a flushed request dropped, publishing nothing", Sound,
         [](Stream& s) {
             s.record.lastFlushed = 3;
             s.Result(3).steps = {0, 1};
             s.Result(3).dropped = true;
             s.Unpublish(3);
         },
         ""},
        {"a request ended by -1 publishing nothing where no request took its step", Bare,
         [](Stream& s) {
             s.Requests(1, 2, {0, 1, -1}).Requests(3, 3, {0, -1}).Requests(4, 5, {0, 1, -1});
             s.PublishDefaults(1).PublishDefaults(2).PublishDefaults(4).PublishDefaults(5);
         },
         ""},
        // Streams where the node may run nothing though requests with stabilisation took their
        // step.
        {"no run under the legacy option", NoRuns, [](Stream& s) { s.record.legacy = true; }, ""},
        {"no run, every request flushed before its step", NoRuns, [](Stream& s) { s.record.lastFlushed = 4; }, ""},
        {"no run, a -1 before a request's step: the later requests' steps came before the first's", NoRuns,
         [](Stream& s) {
             s.Result(1).steps = {0, 1, -1};
             s.Result(2).steps = {0, -1};
         },
         ""},
        {"no run, only requests without stabilisation took their step", NoRuns,
         [](Stream& s) { s.record.previewOnly = {1, 2, 3, 4}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FaultOf(c), "");
    }
}

// Request 5 ran with stabilisation off for itself: at a frame delay of 3 the request it depends on
// (2) has it off too, so it runs nothing and its run is a fault; at a frame delay of 2 it depends
// on request 3, whose stabilisation is on, and may run. The check reads the delay it is given.
TEST(RunRecordCheck, AStreamIsReadWithTheNodesFrameDelay) {
    Stream s;
    s.Requests(1, 6);
    s.record.stabilizationOff = {2, 5};
    for (uint32_t id = 1; id <= 6; ++id) s.RunAndPublish(id);
    EXPECT_NE(nodetest::RunsPublishedFault(s.record).find("req 5 ran its algorithm, preview-only or with stabilisation "
                                                          "off for it and a frame delay before"),
              std::string::npos)
        << nodetest::RunsPublishedFault(s.record);
    s.record.frameDelay = 2;
    EXPECT_EQ(nodetest::RunsPublishedFault(s.record), "");
}

}  // namespace
