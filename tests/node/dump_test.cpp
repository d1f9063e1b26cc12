// The configuration dump written to a descriptor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;

std::vector<std::string> DumpLines(NodeHarness& h, uint32_t indent) {
    FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(h.Slot<PFN_ZubNodeDumpConfig>(kSlotDumpCoreNodeConfig)(fileno(file), indent, h.createInfo.hNodeSession),
              0u);
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t LeadingSpaces(const std::string& line) { return line.find_first_not_of(' '); }

TEST(Dump, IndentsSectionsAndPrintsFloatsAsFloats) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    ZubNodePortInfo ports = {};
    ports.numInputPorts = 1;
    ASSERT_EQ(h.Node()->StorePortInfo(&ports), 0u);
    ASSERT_EQ(h.Slot<PFN_ZubNodePostPipelineCreate>(kSlotPostPipelineCreate)(h.createInfo.hNodeSession, 24), 0u);

    const std::vector<std::string> lines = DumpLines(h, 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "================= Node EISv3 node_type info =======================");
    EXPECT_EQ(lines.back(), "+--------------------------------EISv3 Dump done---------------------------------+");
    size_t requestLines = 0;
    bool sensorLine = false;
    for (const std::string& line : lines) {
        if (line.find("Req Id ") != std::string::npos) {
            ++requestLines;
            EXPECT_EQ(LeadingSpaces(line), 4u) << line;
            EXPECT_NE(line.find("sequence start execution time 00:00:00:00"), std::string::npos) << line;
        }
        if (line.find("ife_input_frame_width") != std::string::npos) {
            sensorLine = true;
            EXPECT_NE(line.find("image_sensor_crop = [0.000000 0.000000"), std::string::npos) << line;
            EXPECT_NE(line.find("optical_center_x = 0.000000, optical_center_y = 0.000000"), std::string::npos) << line;
        }
        if (line.find("is_type = 5") != std::string::npos) {
            EXPECT_EQ(LeadingSpaces(line), 4u);
        }
        if (line.find("Stop recording Request 0") != std::string::npos) {
            EXPECT_EQ(LeadingSpaces(line), 2u);
        }
    }
    EXPECT_EQ(requestLines, 24u);
    EXPECT_TRUE(sensorLine);

    const std::vector<std::string> indented = DumpLines(h, 3);
    EXPECT_EQ(LeadingSpaces(indented.front()), 3u);
    EXPECT_EQ(LeadingSpaces(indented.back()), 3u);
}

TEST(Dump, BeforePostPipelineCreateHasNoRequestLines) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    for (const std::string& line : DumpLines(h, 0)) EXPECT_EQ(line.find("Req Id "), std::string::npos);
}

}  // namespace
