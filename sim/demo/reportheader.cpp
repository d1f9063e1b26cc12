/*
 * Prints the report's header to standard output, one labelled part after another, from the options
 * and the facts of the stream. PrintHeader sets the order, and the helpers change nothing they are
 * given. Short lines go straight to printf; longer texts are composed first and passed to
 * PrintWrapped with the header's indent. What the node did not provide is either said to be
 * missing or left out, so the header can be printed for a node that negotiated nothing.
 */
#include "sim/demo/reportheader.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "sim/demo/measurements.h"
#include "sim/demo/reporttext.h"
#include "tuning/livetuning/lirvakprotocol.h"
#include "tuning/livetuning/parameterlirvakcom.h"

namespace zubdemo {

namespace {

// The stream as the options ask for it, with the sensor timing and the gyroscope rate it runs with.
void PrintStreamLine(const Options& options, const StreamFacts& facts) {
    // The strings made in the argument list live until the end of this statement, so their c_str
    // pointers stay valid for printf.
    std::printf("zubdemo: %s, %s motion x %g, %u fps (exposure %s ms, readout %s ms), gyro %g Hz, "
                "use case %u, end of stream by %s\n",
                Counted(options.requests, "request", "requests").c_str(), zubsim::MotionKindName(options.motion),
                options.amplitude, options.fps,
                MillisecondsText(facts.used.exposureNs).c_str(), MillisecondsText(facts.used.skewNs).c_str(),
                static_cast<double>(facts.gyroRate), options.usecase,
                options.legacy ? "the legacy option" : "removing dependencies");
}

// What the node negotiated, its margins stated as fractions of the input.
void PrintNegotiated(const StreamFacts& facts) {
    if (facts.negotiated) {
        // The margins come as fractions of the output, and m / (1 + m) restates them against the
        // input: a margin of 0.25 makes the input 1.25 outputs wide, of which 0.25 / 1.25 = 20% is
        // margin.
        std::printf("node     from the set manager's record: look-ahead %u frames, "
                    "margins %.1f%% x %.1f%% of the input\n",
                    facts.lookahead, 100.0 * facts.margins[0] / (1.0 + facts.margins[0]),
                    100.0 * facts.margins[1] / (1.0 + facts.margins[1]));
    } else {
        std::printf("node     published no look-ahead or margins\n");
    }
}

// The simulated image and its margins, and which margin is which: the record's request (null
// when the node published none) and what the simulated input gives.
void PrintImage(const StreamFacts& facts) {
    const zubsim::StreamConfig& used = facts.used;
    const uint32_t* marginPixels = facts.marginPixels;
    char text[512];
    // marginPixels holds both sides together: 480 px of a 2400 px wide input are 240 px on each
    // side and 20.0%. The tests for a zero size avoid a division by zero. snprintf returns the
    // length the full text would have, even when it had to cut it.
    int n = std::snprintf(text, sizeof text,
                          "input %u x %u px (simulated), output %u x %u px: margins of %u x %u px, %u x %u px on "
                          "each side (%.1f%% x %.1f%% of the input)",
                          used.inputSize.width, used.inputSize.height, used.outputSize.width, used.outputSize.height,
                          marginPixels[0], marginPixels[1], marginPixels[0] / 2, marginPixels[1] / 2,
                          used.inputSize.width != 0 ? 100.0 * marginPixels[0] / used.inputSize.width : 0.0,
                          used.inputSize.height != 0 ? 100.0 * marginPixels[1] / used.inputSize.height : 0.0);
    // Appends only when the first part fitted whole; otherwise n would point past the buffer and
    // the remaining size would wrap around.
    if (facts.negotiated && n > 0 && static_cast<size_t>(n) < sizeof text) {
        const float* requested = facts.margins;
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                      ". The node line's %.1f%% x %.1f%% is what the record requests; the simulated framework gives "
                      "every stream this input, and the crop moves within the margins it leaves",
                      100.0 * requested[0] / (1.0 + requested[0]), 100.0 * requested[1] / (1.0 + requested[1]));
    }
    PrintWrapped("image", text, kHeaderIndent);
}

// The record the use case reads for the lens, and the grid the algorithm got from it.
void PrintLens(const Options& options, const StreamFacts& facts) {
    const char* record = LensRecordName(options.usecase);
    // Without a record there is no version or grid to look up, so the line ends with that
    // statement.
    if (record == nullptr) {
        PrintWrapped("lens", "use case " + std::to_string(options.usecase) +
                                 " reads no lens-distortion record: the algorithm takes the lens as distortion-free",
                     kHeaderIndent);
        return;
    }
    // This text stays when no module of the file has the record's name. If several have it, the
    // last one's version is printed.
    std::string version = "(not in the file)";
    for (const FoundModule& m : facts.modules) {
        if (std::strcmp(m.name, record) == 0) version = m.version;
    }
    std::string text = "use case " + std::to_string(options.usecase) + " reads " + record + " " + version;
    const EisStandInLensGrid& grid = facts.lensGrid;
    const ZubBufferSize& input = facts.used.inputSize;
    // There are three cases: a known grid with no rows means that none was received, a known grid
    // with rows is described, and an unknown one adds nothing, leaving only the record and its
    // version.
    if (facts.lensGridKnown && grid.rows == 0) {
        text += ": the algorithm received no lens grid from it and takes the lens as distortion-free";
    } else if (facts.lensGridKnown) {
        // The largest shifts are fractions of the input size, so 0.01 across a 4000 px wide input
        // prints as 40.0 px.
        char detail[256];
        std::snprintf(detail, sizeof detail,
                      ": the algorithm received its %u x %u-point grid over %u x %u and corrects the lens by up "
                      "to %.1f x %.1f px of the %u x %u input",
                      grid.rows, grid.columns, grid.domainWidth, grid.domainHeight,
                      static_cast<double>(grid.largestShiftX) * input.width,
                      static_cast<double>(grid.largestShiftY) * input.height, input.width, input.height);
        text += detail;
    }
    PrintWrapped("lens", text, kHeaderIndent);
}

// The live-tuning server of the set manager: where a tuning client reaches it.
void PrintLiveTuning(unsigned short port) {
    const unsigned int base = ParameterLirvakCom::UseInternalPort ? Lirvak::kInternalBasePort : Lirvak::kStartTag;
    // The range includes both ends, hence the 1 taken off: 10 ports tried from 5000 end at 5009.
    const unsigned int last = base + Lirvak::kPortsTried - 1;
    char text[200];
    // Port 0 stands for a server that is not listening; the range is still printed to show which
    // ports were tried.
    if (port == 0) {
        std::snprintf(text, sizeof text, "tuning server of the set manager: not listening (no port from %u to %u)",
                      base, last);
    } else {
        // in_addr holds its address in network byte order, so the host-order constant is converted
        // first. INET_ADDRSTRLEN has room for the longest dotted IPv4 address and its terminator.
        const in_addr address = {htonl(ParameterLirvakCom::ListenAddress)};
        char name[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &address, name, sizeof name);
        std::snprintf(text, sizeof text,
                      "tuning server of the set manager on %s port %u (the first free port from %u to %u)",
                      name, port, base, last);
    }
    PrintWrapped("live", text, kHeaderIndent);
}

// What the gyroscope and the stream's length mean for the corrections.
void PrintNotes(const Options& options, const StreamFacts& facts, uint32_t writtenGyroRate) {
    const float gyroRate = facts.gyroRate;
    const uint32_t lookahead = facts.lookahead;
    // A written rate of 0 means the tuning file was loaded, so there is nothing to compare with.
    // The cast drops the fraction: a registered 200.7 Hz agrees with a written 200 Hz.
    if (gyroRate > 0.0f && writtenGyroRate != 0 && static_cast<uint32_t>(gyroRate) != writtenGyroRate) {
        std::printf("note     the node registered the gyroscope at %g Hz; the tuning file asks for %u Hz\n",
                    static_cast<double>(gyroRate), writtenGyroRate);
    }
    const uint64_t fullyCorrected = RequestsCorrectedToTheEnd(lookahead, options.legacy);
    // The first case that holds is the only one printed, so they run from the widest effect to the
    // narrowest. With a gyroscope, a look-ahead of 10 and no legacy option, up to 10 requests give
    // the second note, 11 to 20 the third, and 21 or more none. The last two need a negotiated
    // look-ahead.
    if (gyroRate <= 0.0f) {
        std::printf("note     the node registered no gyroscope: it publishes the identity for every request\n");
    } else if (facts.negotiated && options.requests <= lookahead) {
        std::printf("note     the stream has no more requests than the look-ahead (%u): it ends before the node\n"
                    "         has seen a frame's look-ahead, and the node then publishes the identity for every\n"
                    "         request\n",
                    lookahead);
    } else if (facts.negotiated && options.requests < fullyCorrected) {
        PrintWrapped("note", "the stream is shorter than " + std::to_string(fullyCorrected) +
                                 " requests: it ends before the node has finished more than the look-ahead (" +
                                 std::to_string(lookahead) +
                                 ") requests' corrections, and the node then publishes the identity for the "
                                 "requests still waiting for their look-ahead",
                     kHeaderIndent);
    }
}

}  // namespace

void PrintHeader(const Options& options, const StreamFacts& facts, const std::string& tuningText,
                 uint32_t writtenGyroRate) {
    PrintStreamLine(options, facts);
    std::printf("plug-in  %s\n", ZUB_PLUGIN_PATH);
    std::printf("tuning   %s: %s\n", tuningText.c_str(), ModuleList(facts.modules).c_str());
    // Must come before PrintImage, whose text refers back to the percentages of this node line.
    PrintNegotiated(facts);
    PrintImage(facts);
    PrintLens(options, facts);
    PrintLiveTuning(facts.livePort);
    PrintNotes(options, facts, writtenGyroRate);
    // Quiet drops only this blank line; the header itself is printed either way.
    if (!options.quiet) std::printf("\n");
}

}  // namespace zubdemo
