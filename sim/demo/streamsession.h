#pragma once
// One stream through the node: the session sets up the framework simulator (whose get-data hands
// out the host's set manager) and the node, reads what the node negotiated, drives the requests
// and collects one record per frame. It prints nothing; the report does.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/zubnodeinterface.h"
#include "sim/demo/demooptions.h"
#include "sim/demo/framerecord.h"
#include "sim/demo/tuningmodules.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/streamdriver.h"

class TuningSetManager;

namespace zubdemo {

// The stream as a whole, as the simulator set it up and the node negotiated it: known after the
// set-up, but for the publication count, which the run gives.
struct StreamFacts {
    zubsim::StreamConfig used;  // the stream's configuration, the sensor timing filled in
    std::vector<FoundModule> modules;
    // The look-ahead (frames) and the margins (fractions of the output) the node negotiated from
    // the EIS record; both or neither.
    bool negotiated = false;
    uint32_t lookahead = 0;
    float margins[2] = {};
    uint32_t marginPixels[4] = {};  // the total margins x and y the input leaves, in pixels
    OutputGeometry output = {};
    float gyroRate = 0.0f;          // the gyroscope rate the node registered (0: none)
    bool lensGridKnown = false;     // the algorithm library tells the lens grid it received
    EisStandInLensGrid lensGrid = {};
    unsigned short livePort = 0;    // the set manager's live-tuning server (0: not listening)
    uint64_t perspectivePublications = 0;  // "PerspectiveGridTransform" publications of the run
};

class StreamSession {
public:
    StreamSession(const Options& options, const ZubNodeCallbacks& callbacks, TuningSetManager& manager);
    ~StreamSession();  // tears the node down
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

    // Sets the node up for the stream and reads what it negotiated; false when the set-up
    // failed (SetupResult and SetupErrors say why).
    bool Setup();
    uint32_t SetupResult() const { return m_setupResult; }
    const std::vector<std::string>& SetupErrors() const { return m_setupErrors; }
    const StreamFacts& Facts() const { return m_facts; }

    // Drives every request to its end and collects the frames. `onFrame` is handed each frame's
    // record as its request finishes, in request order (those left unfinished once the stream has
    // ended come last). A signal noted meanwhile (CaughtInterrupt) stops the stream between two
    // groups of requests: false, the frames of the requests finished by then handed out
    // (FramesHandedOut) but not collected.
    bool Run(const std::function<void(const FrameRecord&)>& onFrame);
    uint64_t FramesHandedOut() const { return m_handedOut; }
    const std::vector<FrameRecord>& Frames() const { return m_frames; }

    // Stream off and destroy.
    void Teardown() { m_driver.Teardown(); }

private:
    void ReadNegotiated();
    bool ReadLensGrid(EisStandInLensGrid* grid) const;
    // Reads the distortion grids of the requests before `upTo` not yet read.
    void ReadLensGrids(uint64_t upTo);
    // Drives the requests in groups, handing out the frames each group finished; false when a
    // signal interrupted it.
    bool Drive();
    // Hands out the frames of the finished requests not yet handed out (`unfinishedToo`: of every
    // request, once the stream has ended).
    void HandOutFrames(bool unfinishedToo);
    FrameRecord Frame(const zubsim::RequestResult& r) const;
    void CollectFrames();

    const Options& m_options;
    TuningSetManager& m_manager;
    zubsim::FrameworkSim m_sim;
    zubsim::StreamDriver m_driver;
    uint32_t m_setupResult = kZubSuccess;
    std::vector<std::string> m_setupErrors;
    StreamFacts m_facts;
    // The distortion grid published for the ports, per request, read once it has finished (the
    // simulator keeps the values of recent requests only).
    std::vector<std::pair<uint32_t, uint32_t>> m_lensGrids;
    uint64_t m_nextLensGrid = 0;
    uint32_t m_lensGridTag = 0;
    std::function<void(const FrameRecord&)> m_onFrame;
    uint64_t m_handedOut = 0;  // results whose frames went to m_onFrame
    std::vector<FrameRecord> m_frames;
};

}  // namespace zubdemo
