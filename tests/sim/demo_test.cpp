#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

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

namespace {

struct DemoRun {
    int exitCode = -1;
    std::string output;
};

DemoRun RunDemo(const std::string& arguments) {
    DemoRun run;
    const std::string command = std::string(ZUB_DEMO_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

// The main job: the host loads the plug-in, runs a stream through the node and reports every
// request with a published transform, in both end-of-stream modes and in use cases that read
// lens-distortion grids, and writes the CSV. The node's tuning comes from the set manager the
// host loaded from its file: the host names the modules the set manager found, and the
// look-ahead and margins the node negotiated are those of the file's EIS record (15 frames,
// 15 %; the stand-in library's own defaults would give 20 %).
TEST(Demo, RunsAStreamFromTheSetManagerAndWritesTheTransforms) {
    const std::string csv = ::testing::TempDir() + "zubdemo_test.csv";
    const std::string tuning = ::testing::TempDir() + "zubdemo_test_tuning.bin";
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
        const DemoRun run = RunDemo(std::string("--requests 40 --quiet --csv ") + csv + " --tuning " + tuning + " " +
                                    c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("tuning   " + tuning +
                                  ": eis16_sw 1.6.0, ica20_ipe_module1 2.0.0, ica30_ipe_module1 3.0.0, ldc11_sw_v2 1.1.1\n"),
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
    EXPECT_EQ(RunDemo("--motion sideways").exitCode, 2);
    EXPECT_EQ(RunDemo("--usecase 7").exitCode, 2);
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
