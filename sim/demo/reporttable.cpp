/*
 * Prints the report's table to standard output: a heading with a wrapped legend, then one row for
 * each call with a frame. The heading and the rows share nothing but their column widths and the
 * focal length in pixels, so the caller passes both the same focal length. The small helpers turn
 * grid settings into the short texts of the last columns.
 */
#include "sim/demo/reporttable.h"

#include <cstdio>
#include <string>

#include "sim/demo/reporttext.h"

namespace zubdemo {

namespace {

// Any geometry other than 0 and 1 reads as 51x67, the same choice GridSize makes in
// streamsession.cpp for the lens grid.
const char* GridName(bool enabled, uint32_t geometry) {
    if (!enabled) return "off";
    return geometry == 0 ? "25x33" : geometry == 1 ? "27x35" : "51x67";
}

// Zero rows stand for a grid that is missing or disabled, as GridSize leaves it, so the columns
// are not looked at then.
std::string GridText(uint32_t rows, uint32_t columns) {
    return rows == 0 ? std::string("off") : std::to_string(rows) + "x" + std::to_string(columns);
}

}  // namespace

void PrintTableHeading(uint32_t lookahead, double focal) {
    // The widths here repeat those of the row format in PrintTableRow; a column changed in one
    // must change in the other, or the headings drift off their values.
    std::printf("%6s  %-12s %9s %9s %10s %9s %9s %6s %8s %9s %9s\n", "req", "steps", "dx px", "dy px", "roll deg",
                "resid x", "resid y", "conf", "grid", "lens grid", "node us");
    // Wider than the longest label, since PrintWrapped cuts a label that exceeds the indent.
    constexpr size_t kIndent = 22;
    const std::string later = lookahead != 0 ? "the request " + std::to_string(lookahead) + " later"
                                             : std::string("its look-ahead request");
    char focalText[64];
    std::snprintf(focalText, sizeof focalText, "%.0f px", focal);
    // The step strings quoted here (0123, 012E, 0E) are spelled the way PrintTableRow builds them.
    PrintWrapped("        steps", "the node's steps for the request: 0 states its dependencies, 1 waits for its motion samples, 2 runs the "
                 "algorithm, 3 publishes its correction once " + later + " has arrived (0123); where that request "
                 "cannot come, the correction comes from the end-of-stream store, filled once the stream ends: "
                 "in 3 for the last request itself and for requests that reach 2 once the end is known (0123), in "
                 "E, the end-of-stream step, for those waiting when the stream ends (012E) or, under --legacy, "
                 "right after 0 for the last request, the one that ends the recording (0E)", kIndent);
    PrintWrapped("        dx, dy, roll", "the published correction: the crop's shift in output pixels (focal length " +
                 std::string(focalText) + ") and its roll", kIndent);
    PrintWrapped("        resid x, y", "the corrected frame's offset from the intended path, in pixels. A constant "
                 "part is a fixed offset of the crop, not jitter: the stabilised path follows the camera's mean "
                 "orientation, and the simulated shake's mean lies about 3 px from the intended path (at "
                 "--amplitude 1); the summary's jitter is the change from frame to frame", kIndent);
    PrintWrapped("        conf", "the transform's confidence (256: full)", kIndent);
    PrintWrapped("        grid", "the stabilisation grid published (rows x columns; off: none)", kIndent);
    PrintWrapped("        lens grid", "the distortion grid published for the ports: the use case's lens grid, or "
                 "the algorithm's own (25x33)", kIndent);
    PrintWrapped("        node us", "the node's time for the request, all its steps: the algorithm library's calls "
                 "included, the framework's excluded", kIndent);
}

void PrintTableRow(const FrameRecord& f, double focal) {
    // The record only points to its result, so the result must still exist when the row is
    // printed.
    const zubsim::RequestResult& r = *f.result;
    std::string steps;
    // Steps run together without separators and a negative one becomes E: 0, 1, 2, -1 gives 012E.
    for (int s : r.steps) steps += (s < 0 ? std::string("E") : std::to_string(s));
    double rx = 0, ry = 0;
    ImageShift(Residual(f), focal, &rx, &ry);
    // Nanoseconds are divided by 1000 for the last column, so 12345 ns prints as 12.3.
    std::printf("%6llu  %-12s %9.2f %9.2f %10.4f %9.2f %9.2f %6u %8s %9s %9.1f\n",
                static_cast<unsigned long long>(r.requestId), steps.c_str(), f.dx, f.dy, f.roll, rx, ry, r.confidence,
                GridName(r.gridEnabled, r.gridGeometry), GridText(f.lensRows, f.lensColumns).c_str(),
                static_cast<double>(r.nodeNs) / 1000.0);
}

}  // namespace zubdemo
