// Header and section table of the tuning file: versions, tags, sizes, flags and sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testing/logcapture.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/parameterfileheader.h"

namespace {

using zubtest::TuningFileWriter;

// Builds tuning files in memory, damages some of them and checks what the header reader makes of
// them. Reading goes in two steps that must stay in order: ReadHeader yields the section table's
// offset and the alignment, and ReadSectionInfo needs both to record where the sections lie.
// Expected offsets come from the writer's layout, which describes the file built last. Failures
// show up in two places, the header's last error and the log, and the cases state which of the two
// applies.
struct Parsed {
    bool ok = false;
    uint32_t sectionTable = 0;
    uint8_t alignment = 1;
    uint32_t position = 0;
    std::string lastError;
    std::string binaryTag;
    uint64_t flags = 0;
};

// The length is separate from the vector so that a case can present a file cut short. The header
// is local, so its error and tag are copied into strings before it is destroyed. A null tag
// becomes "(null)", because a std::string cannot be built from a null pointer.
Parsed ParseHeader(const std::vector<uint8_t>& bytes, uint32_t length) {
    ParameterFileHeader header;
    Parsed p;
    p.ok = header.ReadHeader(bytes.data(), length, &p.position, &p.sectionTable, &p.alignment);
    p.lastError = header.m_lastError;
    p.binaryTag = header.m_binaryTag != nullptr ? header.m_binaryTag : "(null)";
    p.flags = header.m_binaryFlags;
    return p;
}

Parsed ParseHeader(const std::vector<uint8_t>& bytes) {
    return ParseHeader(bytes, static_cast<uint32_t>(bytes.size()));
}

TEST(TuningFileHeader, Versions) {
    const char* kOlder =
        "Warning: This is an older binary format, only Default mode data is supported.\nTo support multiple modes, "
        "please re-generate binary using the latest version of Veldarium";
    struct Case {
        zubtest::FileVersion version;
        bool ok;
        uint8_t alignment;
        uint32_t headerSize;
        const char* lastError;
        const char* binaryTag;
    };
    // Alignment is 8 from 1.1.0 up to 3.0.0 and 1 in the other versions. A 1.0.1 header ends after
    // 48 bytes and has no tag. The versions after 5.0.0 are refused only once the header has been
    // read: the position still reaches 168 and the tag is set.
    const Case cases[] = {
        {{1, 0, 1}, true, 1, 48, kOlder, "(null)"},
        {{1, 0, 2}, true, 1, 160, "", "tag-x"},
        {{1, 1, 0}, true, 8, 160, "", "tag-x"},
        {{2, 9, 9}, true, 8, 160, "", "tag-x"},
        {{3, 0, 0}, true, 8, 168, "", "tag-x"},
        {{3, 0, 1}, true, 1, 168, "", "tag-x"},
        {{4, 2, 0}, true, 1, 168, "", "tag-x"},
        {{5, 0, 0}, true, 1, 168, "", "tag-x"},
        {{5, 0, 1}, false, 1, 168,
         "Unsupported binary header version : 5.0.1. Please re-generate parser code using the latest version of "
         "ParameterParser",
         "tag-x"},
        {{5, 1, 0}, false, 1, 168,
         "Unsupported binary header version : 5.1.0. Please re-generate parser code using the latest version of "
         "ParameterParser",
         "tag-x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor) + "." +
                     std::to_string(c.version.patch));
        TuningFileWriter w(c.version);
        w.SetBinaryTag("tag-x");
        std::vector<uint8_t> bytes = w.Build();
        Parsed p = ParseHeader(bytes);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.alignment, c.alignment);
        EXPECT_EQ(p.position, c.headerSize);
        EXPECT_EQ(w.LastLayout().headerSize, c.headerSize);
        EXPECT_EQ(p.lastError, c.lastError);
        EXPECT_EQ(p.binaryTag, c.binaryTag);
        // The offset is compared for accepted versions alone; a refused file's section table is of
        // no use to a caller.
        if (c.ok) {
            EXPECT_EQ(p.sectionTable, w.LastLayout().sectionTableOffset);
        }
    }
}

TEST(TuningFileHeader, TagSizeAndCrcFailures) {
    // A case with an empty error and an empty log text must parse; a text in either one means it
    // must fail.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t length;
        const char* error;  // recorded last error; "" for none
        const char* log;    // a logged fragment
    };
    // The edits are made before Build, so the CRC covers them and the parser gets as far as the
    // field under test. The parameter is a plain function pointer, so the lambdas passed in cannot
    // capture anything.
    auto build = [](void (*edit)(TuningFileWriter&)) {
        TuningFileWriter w;
        edit(w);
        return w.Build();
    };
    std::vector<uint8_t> good = build([](TuningFileWriter&) {});
    std::vector<uint8_t> badTag = build([](TuningFileWriter& w) { w.SetHeaderTag("VYR Other Header"); });
    std::vector<uint8_t> small = build([](TuningFileWriter& w) { w.SetFileSizeField(100000); });
    // With flag 2 set the size field may exceed the buffer: the same 100000 that fails in the case
    // before it is accepted here.
    std::vector<uint8_t> compressed = build([](TuningFileWriter& w) { w.SetFileSizeField(100000).SetFlags(2); });
    // A size field of 0 lets a buffer of any length past the size check, so that the two cut cases
    // reach the reads further on. A cut at 36 breaks the 8 bytes at offset 32, and one at 166 the
    // 4 bytes at offset 164.
    std::vector<uint8_t> sizeZero = build([](TuningFileWriter& w) { w.SetFileSizeField(0); });
    std::vector<uint8_t> badCrc = good;
    // Changed after Build without renewing the CRC. Byte 40 lies just behind the 8 bytes read at
    // offset 32, so the version is still intact.
    badCrc[40] ^= 1;
    std::vector<uint8_t> longer = good;
    // A buffer longer than the file size is accepted, its CRC taken from its last four bytes.
    longer.insert(longer.end() - 4, {1, 2, 3});
    TuningFileWriter::FixCrc(longer);

    const Case cases[] = {
        {"good", good, uint32_t(good.size()), "", ""},
        {"longer", longer, uint32_t(longer.size()), "", ""},
        {"bad tag", badTag, uint32_t(badTag.size()), "Invalid binary header tag: VYR Other Header", ""},
        {"too small", small, uint32_t(small.size()),
         "Binary header data too small: Expected: 100000 bytes, Actual: ", ""},
        {"compressed passes the size check", compressed, uint32_t(compressed.size()), "", ""},
        {"bad crc", badCrc, uint32_t(badCrc.size()), "", "Binary file CRC validation failed. Expected: "},
        {"cut in the version", sizeZero, 36, "General error parsing binary header data header",
         "Failed to read 8 bytes from binary file offset 32, length 36"},
        {"cut in the section count", sizeZero, 166, "General error parsing binary header data header",
         "Failed to read 4 bytes from binary file offset 164, length 166"},
        {"only part of the tag", good, 18, "Invalid binary header tag: VYR Veldarium Head", ""},
        {"cut below the file size", good, 100, "Binary header data too small: Expected: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        Parsed p = ParseHeader(c.bytes, c.length);
        const bool expectOk = std::string(c.error).empty() && std::string(c.log).empty();
        EXPECT_EQ(p.ok, expectOk) << log.Dump();
        // Compares the start of the message, since the size messages go on with a byte count that
        // depends on the built file. An empty expected text matches any message.
        EXPECT_EQ(p.lastError.rfind(c.error, 0), 0u) << p.lastError;
        if (std::strlen(c.log) > 0) {
            EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
        }
    }
    ParameterFileHeader header;
    uint32_t position = 0, table = 0;
    uint8_t alignment = 1;
    // Null data are refused at the first read, the tag, whatever length is claimed.
    EXPECT_FALSE(header.ReadHeader(nullptr, 100, &position, &table, &alignment));
    EXPECT_STREQ(header.m_lastError, "Failed to read binary header tag");
}

TEST(TuningFileHeader, CrcCheckCanBeSkippedForDataCheckedBefore) {
    TuningFileWriter w;
    std::vector<uint8_t> bytes = w.Build();
    // The last byte belongs to the stored CRC, so the content itself is still what the writer
    // produced and can be parsed.
    bytes.back() ^= 0xFF;
    ParameterFileHeader header;
    uint32_t position = 0, table = 0;
    uint8_t alignment = 1;
    EXPECT_FALSE(header.ReadHeader(bytes.data(), uint32_t(bytes.size()), &position, &table, &alignment, true));
    // The first call has moved the position, and the header must be read from offset 0 again.
    position = 0;
    EXPECT_TRUE(header.ReadHeader(bytes.data(), uint32_t(bytes.size()), &position, &table, &alignment, false));
}

struct SectionResult {
    bool ok;
    ParameterFileHeader header;
};

// The header is read from the whole buffer with the CRC check off, as its results are needed to
// find the section table. The length limits the second step alone, so a cut reaches the table
// without disturbing the header; 0 stands for the full size.
bool ReadSections(const std::vector<uint8_t>& bytes, ParameterFileHeader& header, uint32_t length = 0) {
    uint32_t position = 0, table = 0;
    uint8_t alignment = 1;
    if (length == 0) length = static_cast<uint32_t>(bytes.size());
    header.ReadHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), &position, &table, &alignment, false);
    position = table;
    return header.ReadSectionInfo(bytes.data(), length, &position, alignment);
}

TEST(TuningFileHeader, SectionTable) {
    // Four standard sections at alignment 1 and 8; every section recorded where the writer put it.
    for (zubtest::FileVersion v : {zubtest::FileVersion{5, 0, 0}, zubtest::FileVersion{3, 0, 0}}) {
        TuningFileWriter w(v);
        w.AddMode(0, 0, 0, 0);
        w.AddModule("m", {1, 0, 0}, 0, w.Record().U32(1).String("s"));
        if (v.major == 5) w.ForceDataTable();
        std::vector<uint8_t> bytes = w.Build();
        ParameterFileHeader h;
        ASSERT_TRUE(ReadSections(bytes, h));
        const auto& l = w.LastLayout();
        EXPECT_EQ(h.m_symbolOffset, l.symbolOffset);
        EXPECT_EQ(h.m_symbolSize, l.symbolSize);
        EXPECT_EQ(h.m_dataOffset, l.dataOffset);
        EXPECT_EQ(h.m_dataSize, l.dataSize);
        EXPECT_EQ(h.m_modeOffset, l.modeOffset);
        EXPECT_EQ(h.m_modeSize, l.modeSize);
        EXPECT_EQ(h.m_dataTableOffset, l.dataTableOffset);
        EXPECT_EQ(h.m_dataTableSize, l.dataTableSize);
        // A section's entry has three fields. They are 4 bytes wide at alignment 1, which makes 12
        // bytes, and 8 bytes wide at alignment 8, which makes 24.
        EXPECT_LE(l.sectionTableOffset + l.sectionCount * 3 * std::max<uint32_t>(4, w.Alignment()), 316u);
    }
}

TEST(TuningFileHeader, SectionTableFailures) {
    struct Case {
        const char* name;
        void (*edit)(TuningFileWriter&);
        uint32_t cut;  // bytes to read the section table from (0 = all)
        const char* log;
        const char* error;
    };
    // In the last case the table starts at 168 and its second entry at 192. That entry's third
    // field lies at 208 and needs bytes up to 212, but the data end at 168 + 43 = 211.
    const Case cases[] = {
        {"count 1", [](TuningFileWriter& w) { w.SetSectionCountField(1); }, 0,
         "ReadSectionInfo: Section count 1 is less than Min sections 2", ""},
        {"count 5", [](TuningFileWriter& w) { w.SetSectionCountField(5); }, 0,
         "ReadSectionInfo: Section count 5 is greater than Max sections 4", ""},
        {"type 4", [](TuningFileWriter& w) { w.AddRawSection(4, {1, 2, 3}); }, 0, "Invalid binary section type 4", ""},
        // Alignment 8, two sections: a 48-byte table; cut it short.
        {"table beyond the data", [](TuningFileWriter& w) { w.SetVersion(3, 0, 0); }, 168 + 43,
         "Failed to read 4 bytes from binary file offset 208, length 211", "Error reading data from header sections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningFileWriter w;
        c.edit(w);
        std::vector<uint8_t> bytes = w.Build();
        ParameterFileHeader h;
        h.m_loadResult = true;
        zubtest::LogCapture log;
        EXPECT_FALSE(ReadSections(bytes, h, c.cut));
        EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
        // A wrong count or type is logged and leaves the last error empty; running out of data
        // also sets it.
        EXPECT_STREQ(h.m_lastError, c.error);
    }
    // A type that occurs twice is recorded from its later entry.
    TuningFileWriter w;
    // The two sections added here bring the count to 4, which is still within the maximum.
    w.AddRawSection(TuningFileWriter::kModes, std::vector<uint8_t>(20, 0));
    w.AddRawSection(TuningFileWriter::kModes, std::vector<uint8_t>(40, 0));
    std::vector<uint8_t> bytes = w.Build();
    ParameterFileHeader h;
    ASSERT_TRUE(ReadSections(bytes, h));
    EXPECT_EQ(h.m_modeSize, 40u);
    EXPECT_EQ(h.m_sectionCount, 4u);
}

}  // namespace
