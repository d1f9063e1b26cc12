// Binding of the stabilisation algorithm library: each refusal with its result code, node error
// and message, and the library left unmapped.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;

struct BindingCase {
    const char* libName;
    uint32_t result;
    uint32_t nodeError;  // 0: none
    std::string message;
};

TEST(AlgoLibBinding, RefusalsCarryTheirCodeNodeErrorAndMessage) {
    const std::string longName(kEISV3MaxLibNameLength + 1, 'a');
    const BindingCase cases[] = {
        {"com.vyr.eisv3_badversion", 2, 2, "EIS algo and node version mismatch EIS algo 1.6.1 EIS node 1.6.0"},
        {"com.vyr.eisv3_noreqmargins", 6, 6, "m_eisGetReqMarginAndFrameDelay (nil)"},
        {"com.vyr.eisv3_noconverter", 6, 6, "m_eisVexoUtilityToIsVeldariumInfo (nil), m_eisUtilityCalcAlignmentMatrix 0x"},
        // The file named is the one tried, in the folder the harness gives the node.
        {"com.vyr.eisv3_absent", 15, 15, "Error loading lib " ZUB_EISALGO_DIR "/com.vyr.eisv3_absent.so"},
        {"../eisalgo/components/com.vyr.eisv3", 15, 15, "Refusing EIS lib name"},
        {"sub/com.vyr.eisv3", 15, 15, "Refusing EIS lib name"},
        {"", 15, 15, "Refusing EIS lib name"},
        {longName.c_str(), 15, 15, "Refusing EIS lib name"},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.libName);
        NodeHarness h;
        zubtest::AllocGuard guard;
        zubtest::LogCapture log;
        pEIS3LibName = c.libName;
        EXPECT_EQ(h.Create(), c.result);
        EXPECT_EQ(h.createInfo.hNodeSession, nullptr);
        ASSERT_EQ(h.sim.NodeErrors().size(), 1u);
        EXPECT_EQ(h.sim.NodeErrors()[0].code, c.nodeError);
        EXPECT_EQ(h.sim.NodeErrors()[0].arg1, 0u);
        EXPECT_EQ(h.sim.NodeErrors()[0].arg2, 1u);
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("Load EISv3 algo lib failed"));
        EXPECT_TRUE(h.sim.Publications().empty());
        EXPECT_EQ(guard.Leaked(), 0);
        if (std::string(c.libName).find('/') == std::string::npos && !std::string(c.libName).empty()) {
            EXPECT_FALSE(nodetest::LibraryMapped(c.libName));
        }
    }
}

TEST(AlgoLibBinding, MissingFunctionMessageListsAllTwentyOneValues) {
    NodeHarness h;
    zubtest::LogCapture log;
    pEIS3LibName = "com.vyr.eisv3_noreqmargins";
    ASSERT_EQ(h.Create(), 6u);
    std::string line;
    for (const zubtest::LogLine& l : log.Lines()) {
        if (l.text.find("Error Initializing one or more function pointers") != std::string::npos) line = l.text;
    }
    ASSERT_FALSE(line.empty()) << log.Dump();
    // The library is named by the file mapped, in the folder the harness gives the node.
    EXPECT_NE(line.find("Library: " ZUB_EISALGO_DIR "/com.vyr.eisv3_noreqmargins.som_eisGetEISAlgoVersion "),
              std::string::npos)
        << line;
    // Every one of the 21 values is printed, the missing one as null.
    size_t values = 0;
    size_t nulls = 0;
    for (size_t pos = line.find("0x"); pos != std::string::npos; pos = line.find("0x", pos + 1)) ++values;
    for (size_t pos = line.find("(nil)"); pos != std::string::npos; pos = line.find("(nil)", pos + 1)) ++nulls;
    EXPECT_EQ(nulls, 1u) << line;
    values += nulls;
    EXPECT_EQ(values, 21u) << line;
}

TEST(AlgoLibBinding, StandInBindsAndStaysMappedUntilDestroy) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    EXPECT_TRUE(h.sim.NodeErrors().empty());
    EXPECT_TRUE(nodetest::LibraryMapped("com.vyr.eisv3"));
    EXPECT_EQ(h.Destroy(), 0u);
    EXPECT_FALSE(nodetest::LibraryMapped("com.vyr.eisv3"));
}

TEST(AlgoLibBinding, FailedInstanceInitialisationNotifiesCodeFour) {
    NodeHarness h;
    pEIS3LibName = "com.vyr.eisv3_initfail";
    ASSERT_EQ(h.Create(), 0u);
    ASSERT_EQ(h.StoreOneInputPort(), 0u);
    zubtest::LogCapture log;
    EXPECT_EQ(h.PostPipelineCreate(30), 1u);
    ASSERT_EQ(h.sim.NodeErrors().size(), 1u);
    EXPECT_EQ(h.sim.NodeErrors()[0].code, 4u);
    EXPECT_TRUE(log.Contains("Algorithm Init Failed for exposure type: 0")) << log.Dump();
    EXPECT_TRUE(log.Contains("Failed in PostPipelineCreate, result=1"));
    EXPECT_EQ(h.Node()->AlgoInstances().m_phEIS3Handles[0], nullptr);
}

TEST(AlgoLibBinding, InitialisationRecordsFollowSettingsAndCameras) {
    NodeHarness h;
    h.Settings().featureFlagsA |= 1ull << 18;  // OIS off
    h.sim.SetValue(h.Tag("org.pelk.camera.cvpMetaData", "CVPDISMVDomain") | kZubSessionMetadataFlag, 0, 1u);
    ASSERT_EQ(h.Create({7, 0x80800, 0, 3, {}}), 0u);
    ASSERT_EQ(h.StoreOneInputPort(), 0u);
    zubtest::LogCapture log;
    ASSERT_EQ(h.PostPipelineCreate(30), 0u);
    EXPECT_NE(h.Node()->AlgoInstances().m_phEIS3Handles[0], nullptr);
    const is_init_data_common_s& c = h.Node()->AlgoInstances().m_isInitDataCommon;
    EXPECT_EQ(c.version[0], 1u);
    EXPECT_EQ(c.version[1], 6u);
    EXPECT_EQ(c.is_type, 5u);
    EXPECT_EQ(c.deployment_type, 11u);
    EXPECT_EQ(c.virtual_upscale_in_algo, 1u);
    EXPECT_EQ(c.is_sat_enabled, 0u);
    EXPECT_EQ(c.is_ois_enabled, 0u);
    EXPECT_EQ(c.is_mag_enabled, 0u);
    EXPECT_EQ(c.is_acc_enabled, 1u);
    EXPECT_EQ(c.buffer_delay, 16u);
    // The motion-vector domain of the ZIR differs from the node property: reported, property kept.
    EXPECT_EQ(c.dis_mv_domain, 0u);
    ASSERT_EQ(h.sim.NodeErrors().size(), 1u);
    EXPECT_EQ(h.sim.NodeErrors()[0].code, 3u);
    EXPECT_TRUE(log.Contains("FATAL!!! ZIR MV Domain is 1 but node property is 0")) << log.Dump();
    EXPECT_EQ(h.Node()->AlgoInstances().m_isInitDataSensor[0].tuning.ois_sampling_rate, 0u);
    EXPECT_EQ(h.Node()->AlgoInstances().m_isInitDataSensor[0].tuning.gyro_sampling_rate, 500u);
}


struct LogFileCase {
    const char* name;
    uint64_t flagsA;         // bits set in word A of the static settings
    bool logFolder;          // the stand-in has a folder to write its files into
    uint32_t postPipeline;   // result of post-pipeline-create
    bool expectLogObject;
    bool expectFile;
    const char* expectError;  // error text and its group, or null
    uint32_t errorGroup;
};

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

std::string YearMonthDay(time_t when) {
    struct tm local = {};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

TEST(AlgoLogFiles, CreatedOnlyWithDumpFlagsAndNamedByDateNodeAndExposure) {
    const LogFileCase cases[] = {
        {"no dump flags", 0, true, 0, false, false, nullptr, 0},
        {"output dump to file", 1ull << 22, true, 0, true, true, nullptr, 0},
        {"gyro dump to log, forced flush", (1ull << 21) | (1ull << 19), true, 0, true, true, nullptr, 0},
        // The re-open at post-pipeline-create is only logged (other group); the node goes on.
        {"output dump, no folder", 1ull << 22, false, 0, true, false, "EISV3 Algorithm re-open log utility Failed",
         0x40000},
        // With forced flush the open is part of the algorithm set-up, whose failure is the result.
        {"forced flush, no folder", (1ull << 22) | (1ull << 19), false, 1, true, false,
         "EISV3 Algorithm re-open log utility Failed", 0x800},
    };
    for (const LogFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folderTemplate = zubtest::ScratchPath("eisalgologXXXXXX");
        ASSERT_NE(mkdtemp(folderTemplate.data()), nullptr);
        const std::string folder = folderTemplate;
        if (c.logFolder) {
            setenv("ZUB_EISALGO_LOG_DIR", folder.c_str(), 1);
        } else {
            unsetenv("ZUB_EISALGO_LOG_DIR");
        }
        {
            NodeHarness h;
            h.Settings().featureFlagsA |= c.flagsA;
            ASSERT_EQ(h.Create(), 0u);
            ASSERT_EQ(h.StoreOneInputPort(), 0u);
            zubtest::LogCapture log;
            const time_t before = time(nullptr);
            EXPECT_EQ(h.PostPipelineCreate(30), c.postPipeline);
            const time_t after = time(nullptr);
            EXPECT_EQ(h.Node()->AlgoInstances().m_algoLogHandles[0] != nullptr, c.expectLogObject);

            const std::vector<std::string> files = FilesIn(folder);
            if (c.expectFile) {
                ASSERT_EQ(files.size(), 1u);
                // "VID_" date "_" time "_" node name "_Exp_" exposure "_" output size, as the
                // stand-in stores it (".txt" is its own).
                const std::regex name("VID_[0-9]{8}_[0-9]{6}_EISv3_3_Exp_0_[0-9]+x[0-9]+\\.txt");
                EXPECT_TRUE(std::regex_match(files[0], name)) << files[0];
                const std::string day = files[0].substr(4, 8);
                EXPECT_TRUE(day == YearMonthDay(before) || day == YearMonthDay(after)) << files[0];
            } else {
                EXPECT_TRUE(files.empty());
            }
            bool errorSeen = false;
            for (const zubtest::LogLine& line : log.Lines()) {
                if (c.expectError != nullptr && line.text.find(c.expectError) != std::string::npos) {
                    errorSeen = line.level == "E" && line.group == c.errorGroup &&
                                line.text.find("EISv3Test EISV3") != std::string::npos;
                }
            }
            EXPECT_EQ(errorSeen, c.expectError != nullptr) << log.Dump();

            // A write goes to the open log object; without one it does nothing.
            h.Node()->AlgoLogWrite(static_cast<const is_input_stabilize_s*>(nullptr), nullptr, nullptr, 0, 1);
            EXPECT_FALSE(log.Contains("m_eisUtilsLogWrite() failed"));
            EXPECT_FALSE(log.Contains("m_eisUtilsLogFlush() failed"));
            EXPECT_EQ(h.Destroy(), 0u);
        }
        unsetenv("ZUB_EISALGO_LOG_DIR");
        for (const std::string& name : FilesIn(folder)) std::remove((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
}

}  // namespace
