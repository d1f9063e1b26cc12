/*
 * Reads byte ranges of a tuning file through one shared stream and refuses data once the file is
 * seen to differ from what was first opened. A positive Reference opens the stream, Open records
 * or compares the file's identity, and Read checks the range, seeks, reads and may compare the
 * identity again. A mismatch sets m_modified, which stays set until Reload clears the state and
 * records a new identity. Reference, Read and Unchanged run under m_mutex, because they share the
 * stream, its position and the count.
 */
#include "tuning/parser/parameterbinaryfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/crc32.h"
#include "tuning/parser/parameterlogging.h"

namespace {

// Counts the first try too, so a read reopens the file at most three times.
constexpr int kReadAttempts = 4;

// Uses m_logger, so it works only inside non-static members; the static ValidateCRC calls Write
// directly with the logger it is given.
#define PBF_LOG(level, ...) \
    ParameterLogging::Write(m_logger, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

// Assembles the value byte by byte, whatever the host's byte order or the alignment of `p`: 78 56
// 34 12 gives 0x12345678. Widening each byte before the shift keeps the top one out of the sign
// bit of an int.
uint32_t ReadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A time of a file's status in nanoseconds: a rewrite within the same second still shows.
uint64_t Nanoseconds(const struct timespec& time) {
    return static_cast<uint64_t>(time.tv_sec) * 1000000000ull + static_cast<uint64_t>(time.tv_nsec);
}

}  // namespace

const uint32_t* const ParameterBinaryFile::m_crcLookupTable = ParameterCrc32::kTable;

// Being noexcept, it may return null; the new expression then skips the constructor and yields
// null, so callers have to test the result.
void* ParameterBinaryFile::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ParameterBinaryFile::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ParameterBinaryFile::ParameterBinaryFile(const char* fileName, IParameterLoggingAPI* logger, bool checkCrc)
    : m_logger(logger) {
    if (fileName == nullptr) {
        PBF_LOG(LogError, "ParameterBinaryFile constructor called with null file name\n");
        return;
    }
    const size_t length = strlen(fileName);
    // A name that is too long is refused, not cut, as a cut name could open a different file. The
    // object then stays unopened with a count of 0.
    if (length > kMaxFileNameLength) {
        PBF_LOG(LogError, "ParameterBinaryFile constructor file name length (%lld) exceeds max length: %d\n",
                static_cast<long long>(length), 1023);
        return;
    }
    Vexo::OsUtils::StrLCpy(m_fileName, fileName, sizeof(m_fileName));
    Reference(1);
    // Has to be set before ValidateCRC, which does nothing while m_opened is false.
    m_opened = m_file != nullptr;
    if (m_opened && checkCrc) ValidateCRC();
}

ParameterBinaryFile::~ParameterBinaryFile() {
    // Reference locks the same mutex again below, so this relies on the mutex letting its holder
    // lock it twice.
    ParameterMutexLock lock(&m_mutex, false);
    if (m_refCount > 0) {
        if (m_refCount != 1) {
            PBF_LOG(LogError, "ParameterBinaryFile deleted with outstanding references: %d\n", m_refCount);
        }
        Reference(-static_cast<int>(m_refCount));
    }
    // Also covers a handle opened by calling Open directly, without a reference.
    Close();
}

void ParameterBinaryFile::Open(bool logFailure) {
    if (m_file != nullptr) return;
    m_file = fopen(m_fileName, "rb");
    if (m_file == nullptr) {
        if (logFailure) {
            PBF_LOG(LogError, "ParameterBinaryFile::Open failed to open file, errno: %d, file name: %s\n", errno,
                    m_fileName);
        }
        return;
    }
    // Must come before the first operation on the stream. The buffer is a member, so it outlives
    // the stream, which the destructor closes.
    setvbuf(m_file, m_streamBuffer, _IOFBF, sizeof(m_streamBuffer));
    Identity now;
    // If the status fails on the first open, m_fileSize stays 0 and Read refuses the file as
    // empty.
    if (!Status(&now)) return;
    if (!m_identified) {
        m_fileSize = static_cast<uint32_t>(now.size);
        m_identity = now;
        m_identified = true;
    } else if (!SameAsOpened(&now, "Open")) {
        m_fileSize = static_cast<uint32_t>(now.size);
    }
}

bool ParameterBinaryFile::Status(Identity* identity) const {
    struct stat status;
    if (m_file == nullptr || fstat(fileno(m_file), &status) != 0) return false;
    identity->device = static_cast<uint64_t>(status.st_dev);
    identity->inode = static_cast<uint64_t>(status.st_ino);
    identity->modified = Nanoseconds(status.st_mtim);
    identity->changed = Nanoseconds(status.st_ctim);
    identity->size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool ParameterBinaryFile::SameAsOpened(const Identity* now, const char* where) {
    // Once modified, stays modified, even if a later status matches again; returning here also
    // keeps the warning from repeating.
    if (m_modified) return false;
    if (now != nullptr && *now == m_identity) return true;
    m_modified = true;
    PBF_LOG(LogWarning, "ParameterBinaryFile::%s, file modified, must reload\n", where);
    return false;
}

bool ParameterBinaryFile::StillAsOpened(const char* where) {
    Identity now;
    // A status that can't be had is passed as null and counts as a change.
    return SameAsOpened(Status(&now) ? &now : nullptr, where);
}

void ParameterBinaryFile::Close() {
    if (m_file != nullptr) {
        fclose(m_file);
        m_file = nullptr;
    }
}

// An adjustment of 0 changes nothing and returns the current count.
uint32_t ParameterBinaryFile::Reference(int adjustment) {
    ParameterMutexLock lock(&m_mutex, false);
    if (adjustment > 0) {
        if (m_file == nullptr) {
            // This state can follow a reopen that failed inside Read: the count is kept while the
            // file is null. It is logged, and the file is then opened as for a first reference.
            if (m_refCount != 0) {
                PBF_LOG(LogError,
                        "FileReference Adjust: %d, RefCount: %d, Binary File was null when file reference was %u\n",
                        adjustment, m_refCount, m_refCount);
            }
            PBF_LOG(LogDebug, "FileReference Adjust: %d, RefCount: %u, opening the file\n", adjustment, m_refCount);
            // Open stays silent here because the message below reports the failure with the count.
            Open(false);
            if (m_file == nullptr) {
                PBF_LOG(LogError, "FileReference Adjust: %d, RefCount: %d, Failed to open binary file '%s' errno: %d\n",
                        adjustment, m_refCount, m_fileName, errno);
            }
        }
        m_refCount += static_cast<uint32_t>(adjustment);
    } else if (adjustment < 0) {
        if (m_file == nullptr) {
            PBF_LOG(LogError, "FileReference Remove: %d, Ref Cnt: %d, Called when file was already closed\n",
                    adjustment, m_refCount);
        } else {
            // Signed and wide, so that releasing too much shows as a negative number instead of
            // wrapping: a count of 3 with -5 gives -2, which is logged, closes the file and leaves
            // 0.
            const int64_t count = static_cast<int64_t>(m_refCount) + adjustment;
            if (count < 0) {
                PBF_LOG(LogError, "FileReference Adjust: %d, RefCount: %d, File Reference is less than adjust amount\n",
                        adjustment, m_refCount);
            }
            if (count <= 0) {
                PBF_LOG(LogDebug, "FileReference Adjust: %d, RefCount: %u, closing the file\n", adjustment,
                        static_cast<uint32_t>(count < 0 ? 0 : count));
                Close();
                m_refCount = 0;
            } else {
                m_refCount = static_cast<uint32_t>(count);
            }
        }
    }
    return m_refCount;
}

bool ParameterBinaryFile::Unchanged() {
    ParameterMutexLock lock(&m_mutex, false);
    // Testing m_opened first means a file that never opened is reported as false without being
    // marked modified.
    return m_opened && StillAsOpened("Read");
}

// The lock is held from the checks to the end, so no other Read can move the stream between the
// seek and the fread. `*position` changes only on success; after a failure `block` may hold
// partial data.
bool ParameterBinaryFile::Read(void* block, uint32_t offset, uint32_t* position, uint64_t count, uint8_t alignment,
                               bool checkAfter) {
    ParameterMutexLock lock(&m_mutex, false);
    if (m_file == nullptr) {
        PBF_LOG(LogError, "ParameterBinaryFile::Read called with null file\n");
        return false;
    }
    if (block == nullptr) {
        PBF_LOG(LogError, "ParameterBinaryFile::Read called with null value\n");
        return false;
    }
    if (position == nullptr) {
        PBF_LOG(LogError, "ParameterBinaryFile::Read called with null pos\n");
        return false;
    }
    if (m_fileSize == 0) {
        PBF_LOG(LogError, "ParameterBinaryFile::Read called with a zero length file\n");
        return false;
    }
    // Computed wide: offset + position + count must not wrap past the end of the file.
    const uint64_t start = uint64_t{offset} + *position;
    // The first test keeps the subtraction from wrapping. In a file of 100 bytes, a start of 90
    // allows a count of 10 but not 11.
    if (start > m_fileSize || count > m_fileSize - start) {
        PBF_LOG(LogError,
                "ParameterBinaryFile::Read attempted to read past the end of the file, offset: %u, pos: %u, count: "
                "%u, length: %u\n",
                offset, *position, static_cast<uint32_t>(count), m_fileSize);
        return false;
    }
    if (!m_opened || m_modified) return false;

    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        // Seeks to the absolute start on each attempt, since a failed read or a reopen leaves the
        // stream elsewhere.
        const int seek = fseek(m_file, static_cast<long>(start), SEEK_SET);
        if (seek != 0) {
            PBF_LOG(LogError, "ParameterBinaryFile::Read fseek failed, ferror: %d, return value %d, offset: %d\n",
                    ferror(m_file), seek, static_cast<int>(start));
        } else {
            const size_t got = fread(block, 1, static_cast<size_t>(count), m_file);
            // A writer changes the time before its bytes land: when it reads the same after the
            // read, no byte of it came from a rewrite (nor did one the stream had buffered).
            if (got == count && checkAfter && !StillAsOpened("Read")) return false;
            if (got == count) {
                // With an alignment of 4, a count of 10 advances the position by 12; alignments 0
                // and 1 advance it by the count itself.
                const uint64_t step = alignment > 1 ? (count + alignment - 1) / alignment * alignment : count;
                // Summed in 64 bits and capped, because a wrapped position would point back to the
                // start of the file.
                const uint64_t advanced = uint64_t{*position} + step;
                *position = advanced > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(advanced);
                return true;
            }
            PBF_LOG(LogError,
                    "Read failed to read from file, ferror: %d, offset: %u, pos: %u, requested: %lld, actual: %lld\n",
                    ferror(m_file), offset, *position, static_cast<long long>(count), static_cast<long long>(got));
        }
        if (attempt == kReadAttempts) break;
        PBF_LOG(LogError, "ParameterBinaryFile::Read failed, retrying\n");
        Close();
        Open(true);
        // Open compares the identity again, so a retry can't continue in a file that replaced the
        // first one.
        if (m_file == nullptr || m_modified) return false;
    }
    return false;
}

// The range check against `offset` is left to the other Read; a failure there releases the block,
// so the caller owns one only on success.
unsigned char* ParameterBinaryFile::Read(uint32_t offset, uint64_t count, bool checkAfter) {
    if (count == 0) {
        PBF_LOG(LogError, "ParameterBinaryFile::Read called with 0 count\n");
        return nullptr;
    }
    if (!m_opened || m_modified) return nullptr;
    // A count beyond the file cannot be read: refuse it before allocating a block for it.
    if (count > m_fileSize) {
        PBF_LOG(LogError,
                "ParameterBinaryFile::Read attempted to read past the end of the file, offset: %u, pos: %u, count: "
                "%u, length: %u\n",
                offset, 0u, static_cast<uint32_t>(count), m_fileSize);
        return nullptr;
    }
    unsigned char* block =
        static_cast<unsigned char*>(VexoCalloc(static_cast<size_t>(count), Vexo::Alloc::kBlock, __FILE__, __LINE__));
    if (block == nullptr) {
        PBF_LOG(LogError, "ParameterBinaryFile::Read failed, out of memory, errno: %d\n", errno);
        return nullptr;
    }
    uint32_t position = 0;
    if (!Read(block, offset, &position, count, 1, checkAfter)) {
        VexoFree(block, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
        return nullptr;
    }
    return block;
}

bool ParameterBinaryFile::ValidateCRC(const unsigned char* data, uint32_t length, IParameterLoggingAPI* logger) {
    // Four bytes or fewer leave no data in front of the stored checksum. With a length of 10, the
    // CRC covers bytes 0 to 5 and is compared with bytes 6 to 9.
    if (data == nullptr || length <= 4) {
        ParameterLogging::Write(logger, ParameterLogging::LogError, __FILE__, __LINE__,
                                "Binary file CRC validation failed. Buffer too small\n");
        return false;
    }
    const uint32_t computed = ParameterCrc32::Compute(data, length - 4);
    const uint32_t stored = ReadLe32(data + length - 4);
    if (computed != stored) {
        ParameterLogging::Write(logger, ParameterLogging::LogError, __FILE__, __LINE__,
                                "Binary file CRC validation failed. Expected: %8x, Actual: %8x\n", computed, stored);
        return false;
    }
    return true;
}

void ParameterBinaryFile::ValidateCRC() {
    if (!m_opened) return;
    // Cleared first, so that a failed read below leaves the result false.
    m_crcValid = false;
    if (m_fileSize == 0) {
        // The null buffer makes the static check log the failure and return false for an empty
        // file.
        m_crcValid = ValidateCRC(nullptr, 0, m_logger);
        return;
    }
    // The checksum over the bytes read is the check: another file renamed over this one while
    // they are read leaves them whole (the old file's change time moves as it goes), and a
    // rewrite in place fails the checksum.
    unsigned char* block = Read(0, m_fileSize, false);
    if (block == nullptr) return;
    m_crcValid = ValidateCRC(block, m_fileSize, m_logger);
    VexoFree(block, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
}

// Earlier references are forgotten and the file ends up closed with a count of 0, so a caller
// needs a new positive Reference before reading. That open is compared with the identity recorded
// here.
bool ParameterBinaryFile::Reload() {
    Close();
    m_fileSize = 0;
    m_refCount = 0;
    m_opened = false;
    m_crcValid = false;
    m_modified = false;
    // Must be cleared before Open, which would otherwise compare the new content with the old
    // identity and mark the file modified.
    m_identified = false;
    m_identity = Identity();
    Open(true);
    m_opened = m_file != nullptr;
    if (m_opened) {
        ValidateCRC();
        if (fseek(m_file, 0, SEEK_END) == 0) {
            const long end = ftell(m_file);
            // If the seek or ftell fails, the size taken by Open stays in place.
            if (end >= 0) m_fileSize = static_cast<uint32_t>(end);
        }
        fseek(m_file, 0, SEEK_SET);
        Close();
    }
    return m_crcValid;
}
