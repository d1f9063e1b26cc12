#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/eisalgo/eisalgostandin.h"
#include "sim/framework/motion.h"
#include "testing/scratchdir.h"
#include "tests/sim/demorun.h"

// The plug-in loads with dlopen alone, as the framework loads it, and reports its version.
TEST(Plugin, LoadsWithDlopenAndReportsVersion) {
    void* lib = dlopen(ZUB_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using TextFn = const char* (*)();
    auto version = reinterpret_cast<TextFn>(dlsym(lib, "ZubPluginVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_GT(std::strlen(version()), 0u);
    dlclose(lib);
}

using demotest::DemoRun;
using demotest::ReadFile;
using demotest::RunDemo;
using zubtest::ScratchDir;
using demotest::WriteFile;

// The main job: the host loads the plug-in, runs a stream through the node and reports every
// request with a published transform, in both end-of-stream modes and in use cases that read
// lens-distortion grids, and writes the CSV. The node's tuning comes from the set manager the
// host loaded from its file: the host names the modules the set manager found, and the
// look-ahead and margins the node negotiated are those of the file's EIS record (15 frames,
// 15 %; the stand-in library's own defaults would give 20 %).
TEST(Demo, RunsAStreamFromTheSetManagerAndWritesTheTransforms) {
    const std::string csv = ScratchDir() + "zubdemo_test.csv";
    const std::string tuning = ScratchDir() + "zubdemo_test_tuning.bin";
    struct Case {
        const char* arguments;
        const char* endOfStream;
    };
    const Case cases[] = {{"--motion pan", "through the end-of-stream step 14"},
                          {"--motion shake --legacy", "through the end-of-stream step 16"},
                          {"--usecase 2", "through the end-of-stream step 14"},
                          {"--usecase 4", "through the end-of-stream step 14"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const DemoRun run = RunDemo(std::string("--requests 40 --quiet --overwrite --csv ") + csv + " --tuning " +
                                    tuning + " " + c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("tuning   " + tuning +
                                  " (written): eis16_sw 1.6.0, ica20_ipe_module1 2.0.0, ica30_ipe_module1 3.0.0, ldc11_sw_v2 1.1.1\n"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("node     from the set manager's record: look-ahead 15 frames, "
                                  "margins 15.0% x 15.0% of the input"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("requests               40"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.endOfStream), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("published transforms   40 requests"), std::string::npos) << run.output;
        FILE* file = fopen(csv.c_str(), "r");
        ASSERT_NE(file, nullptr);
        int lines = 0;
        for (int ch = fgetc(file); ch != EOF; ch = fgetc(file)) lines += ch == '\n' ? 1 : 0;
        fclose(file);
        EXPECT_EQ(lines, 41);
    }
}

// The host takes the library's code from the plug-in alone: it defines none of the set
// manager's or the tuning parser's functions itself.
TEST(Demo, HoldsNoCopyOfTheLibrary) {
    const std::string command = std::string("nm -C --defined-only ") + ZUB_DEMO_PATH + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) symbols.append(buffer, n);
    pclose(pipe);
    if (symbols.find("main") == std::string::npos) GTEST_SKIP() << "nm gives no symbols";
    for (const char* function : {" T TuningSetManager::TuningSetManager()", " T TuningSetManager::GetModule_eis16_sw(",
                                 " T ParameterSetManager::LoadBinaryParameters(char const*)",
                                 " T ParameterCrc32::Compute("}) {
        EXPECT_EQ(symbols.find(function), std::string::npos) << function;
    }
}

namespace {

// The demo's CSV as columns by name.
std::map<std::string, std::vector<double>> ReadCsv(const std::string& path) {
    std::map<std::string, std::vector<double>> columns;
    std::istringstream lines(ReadFile(path));
    std::string line;
    std::vector<std::string> names;
    if (std::getline(lines, line)) {
        std::istringstream fields(line);
        for (std::string name; std::getline(fields, name, ',');) names.push_back(name);
    }
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        for (size_t i = 0; i < names.size() && std::getline(fields, field, ','); ++i) {
            columns[names[i]].push_back(std::strtod(field.c_str(), nullptr));
        }
    }
    return columns;
}

// What the stabilised stream shows, computed from the simulator's truth at each frame's
// mid-exposure and the correction the demo reports as published.
struct Measured {
    double rawJitter = 0.0;         // RMS frame-to-frame image motion beyond the intended (px)
    double stabilisedJitter = 0.0;
    double panKept = 0.0;           // stabilised motion over intended motion, first to last frame
    size_t frames = 0;
};

Measured Measure(const std::map<std::string, std::vector<double>>& csv, zubsim::MotionKind kind, size_t first,
                 size_t last) {
    Measured m;
    const double focal = EisStandInFocalPixels(1920);
    const auto& mid = csv.at("mid_exposure_ns");
    const auto& dx = csv.at("correction_dx_px");
    const auto& dy = csv.at("correction_dy_px");
    m.frames = mid.size();
    // Image position (px) of the tremor before and after the correction, and of the intended motion.
    auto raw = [&](size_t i, double* x, double* y) {
        const zubsim::Orientation t = zubsim::TrueOrientation(kind, 1.0, mid[i] * 1e-9);
        const zubsim::Orientation w = zubsim::IntendedOrientation(kind, 1.0, mid[i] * 1e-9);
        *x = focal * (t.y - w.y);
        *y = -focal * (t.x - w.x);
    };
    double sumRaw = 0, sumStabilised = 0;
    for (size_t i = first + 1; i <= last && i < mid.size(); ++i) {
        double x0, y0, x1, y1;
        raw(i - 1, &x0, &y0);
        raw(i, &x1, &y1);
        sumRaw += (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
        const double sx = x1 + dx[i] - x0 - dx[i - 1], sy = y1 + dy[i] - y0 - dy[i - 1];
        sumStabilised += sx * sx + sy * sy;
    }
    const double n = static_cast<double>(last - first);
    m.rawJitter = std::sqrt(sumRaw / n);
    m.stabilisedJitter = std::sqrt(sumStabilised / n);
    const double intended = focal * (zubsim::IntendedOrientation(kind, 1.0, mid[last] * 1e-9).y -
                                     zubsim::IntendedOrientation(kind, 1.0, mid[first] * 1e-9).y);
    const double shown = focal * (zubsim::TrueOrientation(kind, 1.0, mid[last] * 1e-9).y -
                                  zubsim::TrueOrientation(kind, 1.0, mid[first] * 1e-9).y) +
                         dx[last] - dx[first];
    m.panKept = intended != 0.0 ? shown / intended : 0.0;
    return m;
}

}  // namespace

// What the node achieves, measured from the simulator's truth: a shake is mostly removed over
// the frames with a full look-ahead window and at the stream's ends, and a pan is kept whole
// while its tremor is removed.
TEST(Demo, StabilisesAShakeAndKeepsAPan) {
    const std::string csv = ScratchDir() + "zubdemo_measure.csv";
    for (zubsim::MotionKind kind : {zubsim::MotionKind::HandShake, zubsim::MotionKind::Pan}) {
        SCOPED_TRACE(zubsim::MotionKindName(kind));
        const DemoRun run = RunDemo(std::string("--quiet --overwrite --motion ") + zubsim::MotionKindName(kind) +
                                    " --csv " + csv);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto columns = ReadCsv(csv);
        ASSERT_EQ(columns.at("mid_exposure_ns").size(), 90u);
        // The middle row's exposure is centred 1 ms before the first row's readout starts (exposure
        // 10 ms, readout 8 ms: 4 ms - 5 ms).
        const auto& sof = columns.at("sof_ns");
        const auto& mid = columns.at("mid_exposure_ns");
        for (size_t i = 0; i < sof.size(); ++i) EXPECT_EQ(sof[i] - mid[i], 1e6) << i;
        const Measured window = Measure(columns, kind, 15, 74);  // frames 16-75
        const Measured all = Measure(columns, kind, 0, 89);
        EXPECT_GT(window.rawJitter, kind == zubsim::MotionKind::Pan ? 0.5 : 2.0);
        EXPECT_LT(window.stabilisedJitter, 0.25 * window.rawJitter);
        EXPECT_LT(all.stabilisedJitter, 0.25 * all.rawJitter);
        if (kind == zubsim::MotionKind::Pan) {
            EXPECT_NEAR(all.panKept, 1.0, 0.01);
        }
        // The CSV alone gives the raw jitter: true minus intended orientation, frame to frame.
        const auto& tx = columns.at("true_x_deg");
        const auto& ty = columns.at("true_y_deg");
        const auto& ix = columns.at("intended_x_deg");
        const auto& iy = columns.at("intended_y_deg");
        const double focal = EisStandInFocalPixels(1920) * 3.141592653589793 / 180.0;
        double sum = 0;
        for (size_t i = 16; i <= 74; ++i) {
            const double dx = focal * ((ty[i] - iy[i]) - (ty[i - 1] - iy[i - 1]));
            const double dy = focal * ((tx[i] - ix[i]) - (tx[i - 1] - ix[i - 1]));
            sum += dx * dx + dy * dy;
        }
        EXPECT_NEAR(std::sqrt(sum / 59.0), window.rawJitter, 0.01 * window.rawJitter);
        EXPECT_NE(run.output.find("jitter (RMS, frame to frame at mid-exposure"), std::string::npos) << run.output;
    }
}

// The help names the algorithm library's file and the folder it is taken from by default.
TEST(Demo, HelpNamesTheDefaultComponentsFolder) {
    const DemoRun run = RunDemo("--help");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find(std::string("DIR/com.vyr.eisv3.so (default ") + ZUB_EISALGO_DIR + ")"), std::string::npos)
        << run.output;
}

// What the demo cannot write fails it with the path and the reason: a usage that does not reach
// a full standard output, a temporary tuning file in a folder TMPDIR names that does not exist.
TEST(Demo, SaysWhatItCannotWriteAndWhy) {
    struct Case {
        std::string arguments;
        std::string tmpdir;
        std::string message;
    };
    const std::string missing = ScratchDir() + "no_such_folder";
    const Case cases[] = {
        {"--help >/dev/full", "", "zubdemo: cannot write the usage to standard output (No space left on device)\n"},
        {"--requests 20 --quiet", missing,
         "zubdemo: cannot create a temporary tuning file in " + missing + " (TMPDIR): No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const demotest::DemoStreams run = demotest::RunDemoApart(c.arguments, c.tmpdir);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        EXPECT_EQ(run.errors, c.message);
        EXPECT_EQ(run.output, "");
    }
}

// The command line refuses what makes no sense, naming the option and the value, before
// anything runs; doubtful values run with a warning. A node that cannot map its algorithm
// library is told apart from a bad command line, with the file it tried.
TEST(Demo, CommandLineRefusesNonsenseAndWarnsOnDoubtfulValues) {
    // A folder of this run's own: the CSV a case writes is not there yet when the test runs again.
    const std::string dir = zubtest::NewScratchFolder("commandline");
    ASSERT_FALSE(dir.empty());
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"--requests 12abc", 2, "--requests '12abc' is not a whole number"},
        {"--requests 4294967386", 2, "--requests '4294967386' is out of range (1 to 100000)"},
        {"--requests 0", 2, "--requests '0' is out of range"},
        {"--requests -5", 2, "--requests '-5' is negative: it must be positive (1 to 100000)"},
        {"--requests 5x", 2, "--requests '5x' is not a whole number"},
        {"--gyro-rate -5", 2, "--gyro-rate '-5' is negative: it must be 0 or positive (0 to 100000)"},
        {"--requests", 2, "--requests needs a value"},
        {"--requests --quiet", 2, "--requests needs a value"},
        {"--fps 0", 2, "--fps '0' is out of range (1 to 480)"},
        {"--usecase 7", 2, "--usecase '7' is out of range (0 to 6)"},
        {"--amplitude abc", 2, "--amplitude 'abc' is not a number"},
        {"--amplitude nan", 2, "--amplitude 'nan' is not a number"},
        {"--amplitude -1", 2, "--amplitude '-1' is out of range"},
        {"--motion sideways", 2, "--motion 'sideways' is not still, shake or pan"},
        {"--exposure-ms 0", 2, "--exposure-ms '0' is out of range (more than 0, up to 1000)"},
        {"--exposure-ms -1", 2, "--exposure-ms '-1' is out of range (more than 0, up to 1000)"},
        {"--exposure-ms 1001", 2, "--exposure-ms '1001' is out of range (more than 0, up to 1000)"},
        {"--readout-ms -1", 2, "--readout-ms '-1' is out of range (0 to 1000)"},
        {"--exposure-ms 1e-7", 2, "--exposure-ms '1e-7' rounds to 0 ns: the simulated sensor counts whole nanoseconds"},
        {"--readout-ms 0.0000004", 2, "--readout-ms '0.0000004' rounds to 0 ns"},
        {"--exposure-ms 0.0001", 0, "(exposure 0.0001 ms, readout 8.00 ms)"},
        {"--exposure-ms 0.000001 --readout-ms 0", 0, "(exposure 0.000001 ms, readout 0.00 ms)"},
        {"--fps 240 --exposure-ms 10", 2, "take longer than the frame time of 4.17 ms at 240 fps"},
        {"--exposure-ms 20 --readout-ms 20", 2, "exposure 20 ms and readout 20 ms take longer than the frame time"},
        {"--sideways", 2, "unknown option '--sideways'"},
        // A value joined to its option by "=".
        {"--requests=12 --motion=still", 0, "zubdemo: 12 requests, still motion x 1"},
        {"--requests=2 --csv=" + dir + "a=b.csv", 0, "frames written to      " + dir + "a=b.csv"},
        {"--requests=0", 2, "--requests '0' is out of range (1 to 100000)"},
        {"--requests=", 2, "--requests '' is not a whole number"},
        {"--requests= 12", 2, "--requests '' is not a whole number"},
        {"--csv=", 2, "--csv needs a value"},
        {"--quiet=yes", 2, "--quiet takes no value"},
        {"--sideways=1", 2, "unknown option '--sideways=1'"},
        {"--csv /proc/version", 2, "--csv /proc/version exists (--overwrite replaces it)"},
        {"--csv /proc/version --overwrite", 2, "--csv /proc/version: cannot create a file in /proc/"},
        {"--csv /dev/null --overwrite", 2, "--csv /dev/null: not a regular file"},
        {"--csv " + dir, 2, "not a"},
        {"--tuning /dev/zero", 2, "--tuning /dev/zero: not a regular file"},
        {"--csv " + dir + "same --tuning " + dir + "same", 2, "name the same file"},
        {"--csv " + dir + "same --tuning " + dir + "./same", 2, "name the same file"},
        {"--components /nonexistent", 1,
         "the node tried the algorithm library /nonexistent/com.vyr.eisv3.so: there is no folder /nonexistent, so "
         "it holds no algorithm library"},
        {"--components " + dir, 1, dir + " holds no algorithm library (no com.vyr.eisv3.so)"},
        {"--gyro-rate 0", 0, "warning: --gyro-rate 0: the node registers no gyroscope"},
        {"--gyro-rate 10", 0, "warning: --gyro-rate 10 is below the frame rate of 30 fps"},
        {"--requests 12", 0, "has no more requests than the look-ahead (15)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const DemoRun run = RunDemo(c.arguments + " --quiet");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // A refusal comes before the run.
        if (c.exitCode != 0) {
            EXPECT_EQ(run.output.find("requests  "), std::string::npos) << run.output;
        }
    }
}

// The summary says what the published transforms are and why: short streams end with the
// identity, which is not counted as a correction; the legacy end of stream's last request runs no
// algorithm step and repeats the transform before it; corrections beyond the margin are clamped to
// it; every correction is the identity when the gyroscope is too slow or the camera is still; a
// stream too short to measure jitter prints no jitter heading.
TEST(Demo, SummarySaysWhatWasCorrectedAndWhy) {
    struct Case {
        const char* arguments;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"--requests 20",
         {"published transforms   20 requests: 5 corrections, 15 the identity;",
          "requests 6-20 are the identity: when the stream ended the node had finished the corrections of requests "
          "up to 5 only, no more than the look-ahead (15), and its end-of-stream step then publishes the identity",
          "a stream of 31 requests or more is corrected to the end",
          "note     the stream is shorter than 31 requests"},
         {"every correction is the identity"}},
        {"--requests 31", {"published transforms   31 requests: 31 corrections, 0 the identity;"}, {"are the identity"}},
        {"--requests 1",
         {"published transforms   1 request: 0 corrections, 1 the identity;",
          "request 1 is the identity: when the stream ended the node had not finished any request's correction"},
         {"jitter (RMS"}},
        {"--legacy --requests 40",
         {"(complete 40, through the end-of-stream step 16)",
          "40 requests: 39 corrections, 1 repeating the one before, 0 the identity;",
          "request 40 ended the recording under the legacy option",
          "ran no algorithm step: its own \"PerspectiveGridTransform\" is the default one; its transform repeats "
          "request 39's"},
         {"not marked complete"}},
        {"--legacy --requests 20",
         {"requests 5-20 are the identity", "a stream of 32 requests or more is corrected to the end"}, {}},
        {"--gyro-rate 10 --fps 240",
         {"(complete 90,", "0 corrections, 75 the identity, 15 without a transform (zero matrix)",
          "every correction is the identity: the gyroscope (10 Hz) is slower than the frame rate (240 fps)"},
         {}},
        {"--motion still",
         {"every correction is the identity: the camera does not move", "(no jitter to remove)"},
         {"ratio 0.00"}},
        {"--amplitude 30",
         {"margin use             100.0% of the 192 x 108 px margin", "frames were clamped to the margin"},
         {"the correction exceeds the margin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const DemoRun run = RunDemo(std::string(c.arguments) + " --quiet");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& text : c.shown) EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
        for (const std::string& text : c.absent) EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    }
}

// The header states the simulated image and its margins in pixels, the lens-distortion record a
// use case reads with the grid the algorithm received from it, and where the live-tuning server
// listens; the use case's lens grid is what the node publishes as the distortion grid.
TEST(Demo, HeaderShowsImageLensAndLiveTuning) {
    const std::string csv = ScratchDir() + "zubdemo_lens.csv";
    struct Case {
        const char* usecase;
        const char* lens;
        double gridRows;
    };
    const Case cases[] = {
        {"0", "lens     use case 0 reads no lens-distortion record: the algorithm takes the lens as distortion-free", 25},
        {"1", "lens     use case 1 reads ica20_ipe_module1 2.0.0: the algorithm received its 27 x 35-point grid over "
              "65536 x 49152 and corrects the lens by up to 34.6 x 19.4 px of the 2304 x 1296 input", 27},
        {"2", "lens     use case 2 reads ica30_ipe_module1 3.0.0: the algorithm received its 27 x 35-point grid over "
              "131072 x 98304", 27},
        {"5", "lens     use case 5 reads ldc11_sw_v2 1.1.1: the algorithm received its 27 x 35-point grid over "
              "4000 x 3000", 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usecase);
        const DemoRun run = RunDemo(std::string("--requests 40 --quiet --overwrite --csv ") + csv + " --usecase " + c.usecase);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("image    input 2304 x 1296 px (simulated), output 1920 x 1080 px: margins of "
                                  "384 x 216 px, 192 x 108 px on each side (16.7% x 16.7% of the input)"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(c.lens), std::string::npos) << run.output;
        const std::string live = "live     tuning server of the set manager on 127.0.0.1 port ";
        const size_t at = run.output.find(live);
        ASSERT_NE(at, std::string::npos) << run.output;
        const long port = std::strtol(run.output.c_str() + at + live.size(), nullptr, 10);
        EXPECT_GE(port, 22105);
        EXPECT_LE(port, 22168);
        // The corrected frames carry the distortion grid of the use case: the lens grid, or the
        // algorithm's own converted to the 25 x 33 layout.
        const auto columns = ReadCsv(csv);
        ASSERT_EQ(columns.at("distortion_grid_rows").size(), 40u);
        EXPECT_EQ(columns.at("distortion_grid_rows")[0], c.gridRows);
    }
}

// No existing file is replaced unless asked; an existing tuning file is loaded as it is, and a
// corrupt one is refused with the loader's reason.
TEST(Demo, KeepsExistingFilesAndLoadsAnExistingTuningFile) {
    const std::string csv = ScratchDir() + "zubdemo_existing.csv";
    const std::string tuning = ScratchDir() + "zubdemo_existing_tuning.bin";
    std::remove(tuning.c_str());
    WriteFile(csv, "keep me\n");
    DemoRun run = RunDemo("--requests 20 --quiet --csv " + csv);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find(csv + " exists (--overwrite replaces it)"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(csv), "keep me\n");
    run = RunDemo("--requests 20 --quiet --overwrite --csv " + csv);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(csv).compare(0, 8, "request,"), 0);

    // Written where none exists, loaded the next time (the gyroscope rate is the file's).
    run = RunDemo("--requests 20 --quiet --gyro-rate 400 --tuning " + tuning);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(tuning + " (written)"), std::string::npos) << run.output;
    const std::string written = ReadFile(tuning);
    run = RunDemo("--requests 20 --quiet --gyro-rate 200 --tuning " + tuning);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(tuning + " (loaded)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("gyro 400 Hz"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("warning: --gyro-rate applies to a tuning file the demo writes"), std::string::npos);
    EXPECT_EQ(ReadFile(tuning), written);

    std::string corrupt = written;
    corrupt[corrupt.size() / 2] ^= 0x5a;
    WriteFile(tuning, corrupt);
    run = RunDemo("--requests 20 --quiet --tuning " + tuning);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("the set manager cannot load " + tuning + ": Binary file CRC validation failed"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(tuning), corrupt);
    std::remove(tuning.c_str());
    std::remove(csv.c_str());
}
