// ParameterBinaryFile: the reference-counted handle of a tuning file read lazily.
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/vexoalloc.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/parameterbinaryfile.h"

namespace {

using zubtest::TuningFileWriter;

class TuningBinaryFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = zubtest::ScratchPath(std::string("tuningbinaryfile_") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin");
        TuningFileWriter w;
        w.AddModule("m", {1, 0, 0}, 0, w.Record().U32(0x11223344).U32(5));
        m_bytes = w.Build();
        ASSERT_TRUE(TuningFileWriter::WriteBytes(m_path, m_bytes));
        SetTime(1000000);
    }
    void TearDown() override { unlink(m_path.c_str()); }
    void SetTime(time_t t) {
        struct utimbuf times = {t, t};
        ASSERT_EQ(utime(m_path.c_str(), &times), 0);
    }
    std::string m_path;
    std::vector<uint8_t> m_bytes;
    zubtest::AllocGuard m_guard;
};

TEST_F(TuningBinaryFile, OpensWithOneReferenceAndChecksCrc) {
    {
        ParameterBinaryFile file(m_path.c_str(), nullptr, true);
        EXPECT_TRUE(file.Opened());
        EXPECT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.CrcValid());
        EXPECT_EQ(file.RefCount(), 1u);
        EXPECT_EQ(file.FileSize(), m_bytes.size());
        EXPECT_EQ(file.Reference(2), 3u);
        EXPECT_EQ(file.Reference(-3), 0u);
        EXPECT_FALSE(file.IsOpen());
    }
    std::vector<uint8_t> bad = m_bytes;
    bad[50] ^= 1;
    ASSERT_TRUE(TuningFileWriter::WriteBytes(m_path, bad));
    zubtest::LogCapture log;
    ParameterBinaryFile file(m_path.c_str(), nullptr, true);
    EXPECT_TRUE(file.Opened());
    EXPECT_FALSE(file.CrcValid());
    EXPECT_TRUE(log.Contains("Binary file CRC validation failed. Expected: ")) << log.Dump();
    EXPECT_EQ(m_guard.Leaked(), 0);
}

TEST_F(TuningBinaryFile, ConstructionFailures) {
    struct Case {
        const char* name;
        std::string path;
        bool nullName;
        const char* log;
    };
    const Case cases[] = {
        {"null name", "", true, "ParameterBinaryFile constructor called with null file name"},
        {"long name", std::string(1023, 'x'), false,
         "ParameterBinaryFile constructor file name length (1023) exceeds max length: 1023"},
        {"missing file", "/nonexistent/zub/file.bin", false, "Failed to open binary file '/nonexistent/zub/file.bin'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        ParameterBinaryFile file(c.nullName ? nullptr : c.path.c_str(), nullptr, true);
        EXPECT_FALSE(file.Opened());
        EXPECT_FALSE(file.CrcValid());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
        uint32_t pos = 0;
        uint8_t block[4];
        EXPECT_FALSE(file.Read(block, 0, &pos, 4, 1));
    }
}

TEST_F(TuningBinaryFile, ReferenceOnClosedFile) {
    ParameterBinaryFile file(m_path.c_str(), nullptr, false);
    EXPECT_EQ(file.Reference(-1), 0u);
    zubtest::LogCapture log;
    EXPECT_EQ(file.Reference(-1), 0u);
    EXPECT_TRUE(log.Contains("FileReference Remove: -1, Ref Cnt: 0, Called when file was already closed")) << log.Dump();
    EXPECT_EQ(file.Reference(0), 0u);
    EXPECT_EQ(file.Reference(1), 1u);
    EXPECT_TRUE(file.IsOpen());
    // Dropping more than is held closes the file and logs it.
    EXPECT_EQ(file.Reference(-2), 0u);
    EXPECT_TRUE(log.Contains("FileReference Adjust: -2, RefCount: 1, File Reference is less than adjust amount"));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(TuningBinaryFile, Reads) {
    ParameterBinaryFile file(m_path.c_str(), nullptr, false);
    uint8_t block[16] = {};
    // A read of 5 bytes at alignment 8 advances the position by 8.
    uint32_t pos = 0;
    ASSERT_TRUE(file.Read(block, 0, &pos, 5, 8));
    EXPECT_EQ(pos, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 5), "VYR V");
    ASSERT_TRUE(file.Read(block, 20, &pos, 4, 1));  // offset + position = 28: the file size field
    EXPECT_EQ(pos, 12u);
    EXPECT_EQ(TuningFileWriter::GetU32(std::vector<uint8_t>(block, block + 4), 0), m_bytes.size());

    struct Case {
        const char* name;
        uint32_t offset, pos;
        uint64_t count;
        const char* log;
    };
    const uint32_t size = static_cast<uint32_t>(m_bytes.size());
    const Case cases[] = {
        {"one past the end", size - 3, 0, 4, "ParameterBinaryFile::Read attempted to read past the end of the file"},
        {"offset plus position past", size, 1, 0, "attempted to read past the end"},
        {"wrapping offset", 0xFFFFFFF0u, 0x20, 4, "attempted to read past the end"},
        {"huge count", 0, 0, 0x100000000ull, "attempted to read past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        uint32_t p = c.pos;
        EXPECT_FALSE(file.Read(block, c.offset, &p, c.count, 1));
        EXPECT_EQ(p, c.pos);
        EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
    }
    zubtest::LogCapture log;
    EXPECT_FALSE(file.Read(nullptr, 0, &pos, 1, 1));
    EXPECT_FALSE(file.Read(block, 0, nullptr, 1, 1));
    EXPECT_TRUE(log.Contains("ParameterBinaryFile::Read called with null value"));
    EXPECT_TRUE(log.Contains("ParameterBinaryFile::Read called with null pos"));

    unsigned char* whole = file.Read(0, size);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(whole, whole + size), m_bytes);
    VexoFree(whole, 20);
    EXPECT_EQ(file.Read(0, 0), nullptr);
    EXPECT_TRUE(log.Contains("ParameterBinaryFile::Read called with 0 count"));
    EXPECT_EQ(file.Read(0, uint64_t{size} + 1), nullptr);
}

TEST_F(TuningBinaryFile, ChangedFileMakesEveryReadFail) {
    ParameterBinaryFile file(m_path.c_str(), nullptr, true);
    ASSERT_TRUE(file.CrcValid());
    EXPECT_EQ(file.Reference(-1), 0u);  // closed, as between module loads
    SetTime(2000000);
    zubtest::LogCapture log;
    EXPECT_EQ(file.Reference(1), 1u);
    EXPECT_TRUE(file.Modified());
    EXPECT_TRUE(log.Contains("ParameterBinaryFile::Open, file modified, must reload")) << log.Dump();
    uint8_t block[4];
    uint32_t pos = 0;
    EXPECT_FALSE(file.Read(block, 0, &pos, 4, 1));
    EXPECT_EQ(file.Read(0, 4), nullptr);
    // Reload forgets the old state and checks the file again.
    EXPECT_TRUE(file.Reload());
    EXPECT_FALSE(file.Modified());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.FileSize(), m_bytes.size());
}

// A file rewritten in place while the handle stays open, with bytes of the same length: the
// read after the rewrite fails, and so does every later one, as for a file changed while closed.
// Changed by its content and modification time, or by its size alone.
TEST_F(TuningBinaryFile, FileChangedWhileOpenFailsTheReadAfterIt) {
    for (const bool sizeOnly : {false, true}) {
        SCOPED_TRACE(sizeOnly ? "size" : "content and time");
        ASSERT_TRUE(TuningFileWriter::WriteBytes(m_path, m_bytes));
        SetTime(1000000);
        ParameterBinaryFile file(m_path.c_str(), nullptr, true);
        ASSERT_TRUE(file.CrcValid());
        uint8_t block[4];
        uint32_t pos = 0;
        ASSERT_TRUE(file.Read(block, 0, &pos, 4, 1));
        std::vector<uint8_t> changed = m_bytes;
        if (sizeOnly) {
            changed.push_back(0);
        } else {
            changed[changed.size() - 5] ^= 0xFF;
        }
        ASSERT_TRUE(TuningFileWriter::WriteBytes(m_path, changed));
        SetTime(sizeOnly ? 1000000 : 2000000);
        zubtest::LogCapture log;
        pos = 0;
        EXPECT_FALSE(file.Read(block, 0, &pos, 4, 1));
        EXPECT_TRUE(file.Modified());
        EXPECT_TRUE(log.Contains("ParameterBinaryFile::Read, file modified, must reload")) << log.Dump();
        EXPECT_EQ(file.Read(0, 4), nullptr);
    }
}

// A file replaced without a change of its size or modification time: by another file renamed
// over it (as `cp -p`, `rsync -t` or `install -p` and a fixed build stamp leave it) while the
// handle is closed, seen when it is opened again; or rewritten in place with its time set back
// while the handle is open, seen after the next read. The device and inode tell the first, the
// change time, which a writer cannot set back, the second.
TEST_F(TuningBinaryFile, FileReplacedWithTheSameSizeAndTimeIsSeen) {
    std::vector<uint8_t> other = m_bytes;
    other[other.size() - 5] ^= 0xFF;  // the same length, other bytes
    struct Case {
        const char* how;
        bool renamed;
    };
    for (const Case& c : {Case{"renamed over the closed file", true}, Case{"rewritten in place, time set back", false}}) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(TuningFileWriter::WriteBytes(m_path, m_bytes));
        SetTime(1000000);
        ParameterBinaryFile file(m_path.c_str(), nullptr, false);
        ASSERT_TRUE(file.IsOpen());
        // The change time moves in ticks of the file system's clock: let one pass.
        usleep(50000);
        zubtest::LogCapture log;
        uint8_t block[4];
        uint32_t pos = 0;
        if (c.renamed) {
            file.Reference(-1);  // closed, as between module loads
            const std::string replacement = m_path + ".new";
            ASSERT_TRUE(TuningFileWriter::WriteBytes(replacement, other));
            struct utimbuf times = {1000000, 1000000};
            ASSERT_EQ(utime(replacement.c_str(), &times), 0);
            ASSERT_EQ(rename(replacement.c_str(), m_path.c_str()), 0);
            file.Reference(1);
            EXPECT_TRUE(log.Contains("ParameterBinaryFile::Open, file modified, must reload")) << log.Dump();
        } else {
            ASSERT_TRUE(TuningFileWriter::WriteBytes(m_path, other));
            SetTime(1000000);
            EXPECT_FALSE(file.Read(block, 0, &pos, 4, 1));
            EXPECT_TRUE(log.Contains("ParameterBinaryFile::Read, file modified, must reload")) << log.Dump();
        }
        EXPECT_TRUE(file.Modified());
        pos = 0;
        EXPECT_FALSE(file.Read(block, 0, &pos, 4, 1));
    }
}

TEST_F(TuningBinaryFile, VanishedFileFailsTheReopen) {
    ParameterBinaryFile file(m_path.c_str(), nullptr, false);
    file.Reference(-1);
    unlink(m_path.c_str());
    zubtest::LogCapture log;
    file.Reference(1);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(log.Contains("Failed to open binary file")) << log.Dump();
    uint8_t block[4];
    uint32_t pos = 0;
    EXPECT_FALSE(file.Read(block, 0, &pos, 4, 1));
    EXPECT_TRUE(log.Contains("ParameterBinaryFile::Read called with null file"));
}

TEST_F(TuningBinaryFile, DestroyedWithOutstandingReferences) {
    zubtest::LogCapture log;
    {
        ParameterBinaryFile* file = new ParameterBinaryFile(m_path.c_str(), nullptr, false);
        file->Reference(2);
        delete file;
    }
    EXPECT_TRUE(log.Contains("ParameterBinaryFile deleted with outstanding references: 3")) << log.Dump();
    EXPECT_EQ(m_guard.Leaked(), 0);
}

TEST_F(TuningBinaryFile, TinyFilesFailTheCrc) {
    for (size_t n : {0u, 3u, 4u}) {
        ASSERT_TRUE(TuningFileWriter::WriteBytes(m_path, std::vector<uint8_t>(n, 7)));
        zubtest::LogCapture log;
        ParameterBinaryFile file(m_path.c_str(), nullptr, true);
        EXPECT_FALSE(file.CrcValid()) << n;
        EXPECT_TRUE(log.Contains("Binary file CRC validation failed. Buffer too small")) << log.Dump();
    }
}

}  // namespace
