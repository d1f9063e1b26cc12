// The field reader and the section bytes behind the table, entry and mode-section reads: fields
// never read past the section, a short field leaves the position where it was, and a section
// read from the file is given back however the reader ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/sectionbytes.h"

namespace {

const unsigned char kBytes[12] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};

TEST(FieldReader, ReadsLittleEndianFieldsAndAdvancesByWidthOrAlignment) {
    struct Case {
        uint32_t start, width;
        uint8_t alignment;
        bool fits;
        uint64_t value;
        uint32_t next;
    };
    const Case cases[] = {
        {0, 4, 1, true, 0x04030201u, 4},
        {0, 2, 4, true, 0x0201u, 4},            // narrow field, wide alignment
        {4, 8, 1, true, 0x0C0B0A0908070605ull, 12},  // ends exactly at the end
        {8, 4, 8, true, 0x0C0B0A09u, 16},       // the step may pass the end
        {9, 4, 1, false, 0, 9},                 // one byte short: position kept
        {12, 1, 1, false, 0, 12},
        {13, 1, 1, false, 0, 13},               // position already past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " width " << c.width);
        FieldReader fields(kBytes, c.start, sizeof kBytes, c.alignment);
        uint64_t value = 0;
        EXPECT_EQ(fields.Read(c.width, &value), c.fits);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(fields.Position(), c.next);
    }
}

TEST(FieldReader, ShortFieldsAreLoggedOnlyWhenAsked) {
    zubtest::LogCapture log;
    FieldReader quiet(kBytes, 10, sizeof kBytes, 1);
    uint32_t value = 0;
    EXPECT_FALSE(quiet.ReadU32(&value));
    EXPECT_FALSE(log.Contains("Failed to read"));

    FieldReader reported(kBytes, 10, sizeof kBytes, 1);
    reported.ReportTo(nullptr, "caller.cpp", 7);
    EXPECT_FALSE(reported.ReadU32(&value));
    EXPECT_TRUE(log.Contains("caller.cpp:7: Failed to read 4 bytes from binary file offset 10, length 12")) << log.Dump();
}

TEST(SectionBytes, ViewsPointIntoTheBufferAndReadsOwnTheirBlock) {
    const SectionBytes view = SectionBytes::View(kBytes, 4, 8);
    EXPECT_TRUE(view.Valid());
    EXPECT_EQ(view.Bytes(), kBytes);
    EXPECT_EQ(view.Start(), 4u);
    EXPECT_EQ(view.End(), 8u);
    EXPECT_FALSE(SectionBytes::View(nullptr, 0, 0).Valid());

    const std::string path = zubtest::ScratchPath("sectionbytes.bin");
    zubtest::TuningFileWriter::WriteBytes(path, std::vector<uint8_t>(kBytes, kBytes + sizeof kBytes));
    zubtest::AllocGuard guard;
    {
        ParameterBinaryFile* file = new ParameterBinaryFile(path.c_str(), nullptr, false);
        {
            const SectionBytes read = SectionBytes::Read(file, 4, 4);
            ASSERT_TRUE(read.Valid());
            EXPECT_EQ(read.Start(), 0u);
            EXPECT_EQ(read.End(), 4u);
            FieldReader fields(read, 1);
            uint32_t value = 0;
            EXPECT_TRUE(fields.ReadU32(&value));
            EXPECT_EQ(value, 0x08070605u);
            EXPECT_FALSE(fields.ReadU32(&value));  // bounded by the section, not the file

            // An empty section is valid and reads nothing; one beyond the file is not.
            const SectionBytes empty = SectionBytes::Read(file, 100, 0);
            EXPECT_TRUE(empty.Valid());
            EXPECT_EQ(empty.End(), 0u);
            zubtest::LogCapture log;
            EXPECT_FALSE(SectionBytes::Read(file, 8, 100).Valid());
        }
        delete file;
    }
    EXPECT_EQ(guard.Leaked(), 0);
    unlink(path.c_str());
}

}  // namespace
