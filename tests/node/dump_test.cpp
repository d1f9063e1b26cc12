// The configuration dump written to a descriptor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;

// Sends the node's configuration dump through its callback slot into a temporary file, then checks
// the text line by line. DumpLines needs a harness whose Create has succeeded, because it passes
// on the session handle held in createInfo. The tests that expect request lines first run Create,
// StoreOneInputPort and PostPipelineCreate(24) in that order. They check markers and indentation,
// then whole lines; the last test stops after Create and expects no request lines.
std::vector<std::string> DumpLines(NodeHarness& h, uint32_t indent) {
    FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    // ASSERT_ macros need a function returning void, so a nonzero status is only recorded here and
    // whatever was written is still returned.
    EXPECT_EQ(h.Slot<PFN_ZubNodeDumpConfig>(kSlotDumpCoreNodeConfig)(fileno(file), indent, h.createInfo.hNodeSession),
              0u);
    std::fflush(file);
    // The dump leaves the file offset behind its last byte; without the rewind, fread would meet
    // the end of the file at once.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A newline at the end of the text adds no empty line, so back() is the last line printed.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The index of the first other character equals the number of spaces before it. An empty or blank
// line gives npos, which matches no expected indentation.
size_t LeadingSpaces(const std::string& line) { return line.find_first_not_of(' '); }

TEST(Dump, IndentsSectionsAndPrintsFloatsAsFloats) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    ASSERT_EQ(h.StoreOneInputPort(), 0u);
    ASSERT_EQ(h.PostPipelineCreate(24), 0u);

    const std::vector<std::string> lines = DumpLines(h, 0);
    // front() and back() need a non-empty vector, so the test stops here if the dump is too short.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "================= Node EISv3 node_type info =======================");
    EXPECT_EQ(lines.back(), "+--------------------------------EISv3 Dump done---------------------------------+");
    // The checks on request and sensor lines run only where such a line is found; this count and
    // the flag make the test fail when there are none.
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
            // Zero printed as a float is 0.000000, while an integer format would give 0 and miss
            // the match. The pattern ends after the second number and leaves the rest of the list
            // open.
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

    // A second dump of the same node: indent 3 moves the first and last lines from column 0 to
    // column 3.
    const std::vector<std::string> indented = DumpLines(h, 3);
    EXPECT_EQ(LeadingSpaces(indented.front()), 3u);
    EXPECT_EQ(LeadingSpaces(indented.back()), 3u);
}

TEST(Dump, LinesMatchTheDumpFormatLetterForLetter) {
    NodeHarness h;
    const uint32_t mountAngle = 90;
    // Set before Create, so the value is there whichever later call reads it; it must come back as
    // sensor_mount_angle = 90.
    h.sim.SetMetadata(kSensorOrientationTag, 0, &mountAngle, sizeof mountAngle);
    uint8_t caps[104] = {};
    const uint32_t orientation = 1;
    // The record is zero except for a 32-bit 1 at byte 8, and the sensor line must then show
    // camera_position = 1.
    std::memcpy(caps + 8, &orientation, sizeof orientation);
    h.sim.SetMetadata(h.Tag("org.vindermoss.trevium3.sensor_meta_data", "sensorCaps"), 0, caps, sizeof caps);
    ASSERT_EQ(h.Create(), 0u);
    ASSERT_EQ(h.StoreOneInputPort(), 0u);
    ASSERT_EQ(h.PostPipelineCreate(24), 0u);

    // Indent 1: headings at 1, sections at 3, records at 5 (the sensor record adds a space).
    const std::vector<std::string> lines = DumpLines(h, 1);
    // Seven lines come before the requests (0 to 6), then 24 request lines (7 to 30) and the
    // closing line (31), 32 in all. The indexing below relies on this.
    ASSERT_EQ(lines.size(), 8u + 24u);
    EXPECT_EQ(lines[0], " ================= Node EISv3 node_type info =======================");
    EXPECT_EQ(lines[1], "   ============== EIS Init data for MFHDRExposure 0 =====================");
    EXPECT_EQ(lines[2],
              "     is_type = 5, Operation Mode = 0, deployment_type = 0, fps = 30, Output_width = 0, output_height = 0,  "
              "virtual_upscale_in_algo = 0, split_grid_matrix = 0, unify_undistortion_grid = 0, is_sat_enabled = 0, "
              "is_mag_enabled = 0, is_acc_enabled = 1, is_ois_enabled = 1, is_linear_acc_enabled = 0, "
              "is_abs_orientation_enabled = 0, is_rel_orientation_enabled = 0, buffer_delay = 16, is_dis_enabled = 1");
    EXPECT_EQ(lines[3], "   =======================Sensor Init data for 0 =======================");
    const std::string& sensor = lines[4];
    const std::string head =
        "      ife_input_frame_width = 0, ife_input_frame_height = 0, ife_input_frame_undistorted_width = 0, "
        "ife_input_frame_undistorted_height = 0, image_sensor_crop = [";
    const std::string tail =
        "], is_input_frame_width = 0, is_input_frame_height = 0, sensor_mount_angle = 90, camera_position = 1, "
        "optical_center_x = 0.000000, optical_center_y = 0.000000";
    EXPECT_EQ(sensor.compare(0, head.size(), head), 0) << sensor;
    // With a shorter line the subtraction below would wrap around and compare would throw. Head
    // and tail are matched separately, which leaves the crop numbers between them open.
    ASSERT_GE(sensor.size(), tail.size());
    EXPECT_EQ(sensor.compare(sensor.size() - tail.size(), tail.size(), tail), 0) << sensor;
    EXPECT_EQ(lines[5], "   ==================== Stop recording Request 0 =======================");
    EXPECT_EQ(lines[6], "   ============================ Request info ============================");
    // The text ends in a space and is joined with another, so two spaces separate the five steps
    // and one ends the line.
    const std::string step = "Seq executed 0 sequence start execution time 00:00:00:00 execution end time 00:00:00:00 ";
    EXPECT_EQ(lines[7], "     Req Id 0 Current frame EIS disablement status 0 Dependent frame EIS disablement status 0 " +
                            step + " " + step + " " + step + " " + step + " " + step);
    EXPECT_EQ(lines.back(), " +--------------------------------EISv3 Dump done---------------------------------+");
}

TEST(Dump, BeforePostPipelineCreateHasNoRequestLines) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    for (const std::string& line : DumpLines(h, 0)) EXPECT_EQ(line.find("Req Id "), std::string::npos);
}

}  // namespace
