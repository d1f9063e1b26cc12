/*
 * Prints the end of the report from figures that are already measured. PrintSummary goes from the
 * counts to their causes, then to latency, jitter, pan, margin use and node time, and leaves out a
 * part whose measure does not apply. The flags in StreamMeasures also guard access to the frames:
 * a part that reads the first or last frame runs only when its flag shows that there are frames.
 * PrintInterrupted is a separate entry point, for a run that a signal ended.
 */
#include "sim/demo/reportsummary.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "sim/demo/reporttext.h"

namespace zubdemo {

namespace {

// The requests, and what the published transforms are.
void PrintCounts(const StreamFacts& facts, const std::vector<FrameRecord>& frames, const StreamMeasures& m) {
    const TransformCounts& c = m.counts;
    std::printf("\nrequests               %zu (complete %u, through the end-of-stream step %u)\n", frames.size(),
                c.complete, c.endOfStream);
    std::string counts = Counted(c.published, "request", "requests") + ": " + std::to_string(c.corrections) +
                         (c.corrections == 1 ? " correction, " : " corrections, ");
    // Measure took this repeat out of the corrections under the same condition, so the two must
    // change together or a frame is counted twice or not at all: 30 published corrections whose
    // last is a repeat print as 29 corrections and 1 repeating. frames.back() is reached only
    // after the flag, which needs at least two frames.
    if (m.legacy.repeatsTheOneBefore && frames.back().transform == Transform::Correction) {
        counts += "1 repeating the one before, ";
    }
    counts += std::to_string(c.identity.size()) + " the identity";
    if (!c.none.empty()) counts += ", " + std::to_string(c.none.size()) + " without a transform (zero matrix)";
    std::printf("published transforms   %s; \"PerspectiveGridTransform\" published %s\n", counts.c_str(),
                Counted(facts.perspectivePublications, "time", "times").c_str());
}

// The identity at the end of a stream too short for the node to correct it to the end.
void PrintIdentityAtEnd(const Options& options, const StreamFacts& facts, const IdentityCauses& causes) {
    const std::string lookahead = std::to_string(facts.lookahead);
    // FindIdentityCauses starts at 0 and only raises the value, so 0 is read as no request
    // finished. Otherwise the value is at most the look-ahead, since atEnd is filled only for such
    // a stream.
    const std::string done = causes.finished == 0
                                 ? std::string("had not finished any request's correction")
                                 : "had finished the corrections of requests up to " + std::to_string(causes.finished) +
                                       " only, no more than the look-ahead (" + lookahead + ")";
    PrintWrapped("", RequestsAre(causes.atEnd) + " the identity: when the stream ended the node " + done +
                         ", and its end-of-stream step then publishes the identity for the requests still "
                         "waiting for their look-ahead; a stream of " +
                         std::to_string(RequestsCorrectedToTheEnd(facts.lookahead, options.legacy)) +
                         " requests or more is corrected to the end");
}

// Why the node published the identity for frames other than those at the end of a short stream.
std::string OtherIdentityCause(const Options& options, float gyroRate) {
    // The first cause that holds is returned, and the order matters: without a gyroscope the other
    // tests say nothing about the result, and a still camera explains the identity at any
    // gyroscope rate. The last text is for when none of the known causes applies.
    if (gyroRate <= 0.0f) return "the node registered no gyroscope, so it runs no algorithm";
    if (options.motion == zubsim::MotionKind::Still || options.amplitude == 0.0) {
        return "the camera does not move, so there is nothing to correct";
    }
    if (gyroRate < static_cast<float>(options.fps)) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "the gyroscope (%g Hz) is slower than the frame rate (%u fps), so most frames have no "
                      "gyroscope sample of their own: the node runs no algorithm for them (VEXO_LOG_STDERR=1 "
                      "shows its \"unable to get gyro data\" errors) and the algorithm has too few frames with "
                      "an orientation to fit a motion",
                      static_cast<double>(gyroRate), options.fps);
        return text;
    }
    return "the algorithm returned no correction for them (VEXO_LOG_STDERR=1 shows the node's log)";
}

// Why frames carry the identity or no transform.
void PrintIdentityCauses(const Options& options, const StreamFacts& facts, const StreamMeasures& m) {
    const IdentityCauses& causes = m.identity;
    // Both lists can be filled in one run, for instance when a short stream also has identities
    // before its tail, so each gets its own text.
    if (!causes.atEnd.empty()) PrintIdentityAtEnd(options, facts, causes);
    if (!causes.other.empty()) {
        // The general wording is used only if no correction was counted and no identity belongs to
        // the end of the stream; otherwise the requests concerned are named.
        const bool every = m.counts.corrections == 0 && causes.atEnd.empty();
        PrintWrapped("", (every ? std::string("every correction is the identity")
                                : RequestsAre(causes.other) + " the identity") +
                             ": " + OtherIdentityCause(options, facts.gyroRate));
    }
    if (!m.counts.none.empty()) {
        PrintWrapped("", RequestsAre(m.counts.none) +
                             " without a transform (a zero matrix): the algorithm gave the node none for them "
                             "(VEXO_LOG_STDERR=1 shows the node's log)");
    }
}

// The request that ended the recording under the legacy option.
void PrintLegacyEnd(const std::vector<FrameRecord>& frames, const LegacyEnd& legacy) {
    // Needs at least one frame. The caller checks lastRanNoAlgorithm, which is set only from an
    // existing last frame.
    const zubsim::RequestResult& last = *frames.back().result;
    const std::string id = std::to_string(last.requestId);
    std::string text = "request " + id +
                       " ended the recording under the legacy option: the node takes every call of a request "
                       "up to that one whose input is ready through its end-of-stream step, so request " +
                       id + " ran no algorithm step: its own \"PerspectiveGridTransform\" is the default one";
    if (!last.complete) text += ", and is not marked complete";
    if (legacy.repeatsTheOneBefore) {
        // The flag comes from comparing the last two records, so a request before this one exists,
        // and with consecutive ids it is the one numbered one lower.
        text += "; its transform repeats request " + std::to_string(last.requestId - 1) +
                "'s, as the end-of-stream step gives each request past the last look-ahead result the "
                "transform before it";
    }
    PrintWrapped("", text);
}

void PrintJitter(const char* frames, const Jitter& j) {
    // This text stays when the raw jitter is 0, where a ratio would divide by zero. Otherwise raw
    // 4.00 px and stabilised 1.00 px print as ratio 0.25; a value above 1 means the correction
    // added motion.
    char ratio[32] = "no jitter to remove";
    if (j.raw > 0.0) std::snprintf(ratio, sizeof ratio, "ratio %.2f", j.stabilised / j.raw);
    std::printf("  %s  raw %.2f px, stabilised %.2f px (%s)\n", frames, j.raw, j.stabilised, ratio);
}

// Jitter: frame-to-frame image motion beyond the intended motion, at mid-exposure; over the
// frames whose look-ahead window lies within the stream, and over all frames.
void PrintStreamJitter(const std::vector<FrameRecord>& frames, const JitterMeasures& jitter) {
    std::printf("jitter (RMS, frame to frame at mid-exposure, intended motion removed)\n");
    char range[96];
    // For 60 frames numbered from 1 and a look-ahead of 10 this range is 11-50: ten frames at each
    // end lack part of their window. The same buffer is used again below for the range of all
    // frames, once this line has been printed.
    if (jitter.window) {
        std::snprintf(range, sizeof range, "frames %llu-%llu (full look-ahead window)",
                      static_cast<unsigned long long>(jitter.windowFirst),
                      static_cast<unsigned long long>(jitter.windowLast));
        PrintJitter(range, jitter.inWindow);
    }
    std::snprintf(range, sizeof range, "all frames %llu-%llu",
                  static_cast<unsigned long long>(frames.front().result->requestId),
                  static_cast<unsigned long long>(frames.back().result->requestId));
    PrintJitter(range, jitter.all);
}

// The frame `f` whose correction comes nearest the margin, and the frames clamped to it.
void PrintMarginUse(const FrameRecord& f, const OutputGeometry& output, uint32_t clamped) {
    // marginUse is a share of the margin, so 1.0 prints as 100.0% and means that a corner of the
    // output has reached the edge of the input.
    std::printf("margin use             %.1f%% of the %.0f x %.0f px margin on each side (largest, request %llu: "
                "%.2f px, %.2f px, %.3f deg)\n",
                100.0 * f.marginUse, output.marginX, output.marginY,
                static_cast<unsigned long long>(f.result->requestId), f.dx, f.dy, f.roll);
    PrintWrapped("", "the share is the largest move of an output corner under the published homography, over the "
                     "margin on that side: the rotation's perspective and its roll move the corners further than the "
                     "shift, so it cannot be checked from the shift and roll beside it");
    // The count comes from AtMargin, which takes a correction from 99.95% of the margin upwards as
    // clamped.
    if (clamped != 0) {
        PrintWrapped("", std::to_string(clamped) + (clamped == 1 ? " frame was" : " frames were") +
                             " clamped to the margin: the algorithm scaled their corrections back so that the "
                             "crop stays within the input, and the stabilised jitter above includes what they "
                             "leave");
    }
    // The small allowance keeps rounding from raising the warning for a correction scaled back
    // exactly to the margin: 1.0000005 passes, 1.001 does not.
    if (f.marginUse > 1.0 + 1e-6) {
        std::printf("warning                the correction exceeds the margin: the stabilised frame would reach "
                    "outside the input\n");
    }
}

}  // namespace

void PrintSummary(const Options& options, const StreamFacts& facts, const std::vector<FrameRecord>& frames,
                  const StreamMeasures& m) {
    // Comes first because the explanations that follow refer to the numbers of requests it prints.
    PrintCounts(facts, frames, m);
    PrintIdentityCauses(options, facts, m);
    if (m.legacy.lastRanNoAlgorithm) PrintLegacyEnd(frames, m.legacy);
    if (facts.negotiated) {
        // At 30 fps a frame lasts 33.33 ms, so a look-ahead of 10 frames prints as 333.3 ms.
        // Without negotiation the look-ahead is not known and the line is left out.
        const double frameMs = 1000.0 / options.fps;
        std::printf("look-ahead latency     %s = %.1f ms: a frame's correction is published when the frame\n"
                    "                       %s later has arrived\n",
                    Counted(facts.lookahead, "frame", "frames").c_str(), facts.lookahead * frameMs,
                    Counted(facts.lookahead, "request", "requests").c_str());
    }
    // measured is set from two frames upwards, which PrintStreamJitter relies on when it reads the
    // first and last frame.
    if (m.jitter.measured) PrintStreamJitter(frames, m.jitter);
    if (m.panMeasured) {
        std::printf("pan kept               %.1f%% of the intended %.1f px\n", m.panKeptPercent, m.panIntendedPx);
    }
    // For an empty list counts.largest is 0 and would index past the end, hence the test.
    if (!frames.empty()) PrintMarginUse(frames[m.counts.largest], facts.output, m.counts.clamped);
    std::printf("node time per request  mean %.1f us, median %.1f us, p99 %.1f us (framework calls excluded)\n",
                m.nodeTimes.mean, m.nodeTimes.median, m.nodeTimes.p99);
}

void PrintInterrupted(int signal, Interrupted when, uint64_t done, uint32_t requests, const std::string& csvPath,
                      bool csvWritten) {
    // A signal other than these four is printed by its number.
    const std::string name = signal == SIGINT    ? "SIGINT"
                             : signal == SIGTERM ? "SIGTERM"
                             : signal == SIGHUP  ? "SIGHUP"
                             : signal == SIGQUIT ? "SIGQUIT"
                                                 : "signal " + std::to_string(signal);
    std::string text = "by " + name + " after ";
    // After a completed run the number of requests done adds nothing, so done and requests are
    // used only in the other cases.
    if (when == Interrupted::AfterRun) {
        text += "the run completed";
    } else {
        text += std::to_string(done) + " of " + Counted(requests, "request", "requests");
        if (when == Interrupted::BeforeSummary) text += ", before the summary";
    }
    // Three outcomes: the file was written, a path was given but nothing was written to it, or no
    // path was given, in which case the CSV is not mentioned.
    if (csvWritten) {
        text += "; frames written to " + csvPath;
    } else if (!csvPath.empty()) {
        text += "; the CSV is not written";
    }
    std::printf("\n");
    PrintWrapped("interrupted", text);
}

}  // namespace zubdemo
