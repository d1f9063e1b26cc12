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
// request with a published transform, in both end-of-stream modes, and writes the CSV.
TEST(Demo, RunsAStreamAndWritesTheTransforms) {
    const std::string csv = ::testing::TempDir() + "zubdemo_test.csv";
    const std::string tuning = ::testing::TempDir() + "zubdemo_test_tuning.bin";
    struct Case {
        const char* arguments;
        const char* endOfStream;
    };
    const Case cases[] = {{"--motion pan", "through the end-of-stream step 14"},
                          {"--motion shake --legacy", "through the end-of-stream step 16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const DemoRun run = RunDemo(std::string("--requests 40 --quiet --csv ") + csv + " --tuning " + tuning + " " +
                                    c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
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
}
