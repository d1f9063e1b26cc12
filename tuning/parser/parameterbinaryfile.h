#pragma once
// ParameterBinaryFile: the reference-counted handle on a tuning file read lazily from disk. The
// handle is open while the count is above 0; reads go straight to the file at an offset. What
// identifies the file's content (its device and inode, modification and change times and size)
// is taken when it is first opened; a file found changed when it is opened again (another file
// renamed over it included), or after a read while it stays open (rewritten in place under a
// reader), is marked modified, and that read and every later one fail: what a read returns is
// always of the file as first opened.
#include <cstdint>
#include <cstdio>

#include "tuning/parser/parametermutex.h"

class IParameterLoggingAPI;

class ParameterBinaryFile {
public:
    static constexpr uint32_t kMaxFileNameLength = 1022;

    // Copies the name, takes the first reference (which opens the file) and, when asked and
    // the file opened, checks the CRC-32 of the whole file.
    ParameterBinaryFile(const char* fileName, IParameterLoggingAPI* logger, bool checkCrc);
    // Drops every outstanding reference, closing the handle.
    ~ParameterBinaryFile();
    ParameterBinaryFile(const ParameterBinaryFile&) = delete;
    ParameterBinaryFile& operator=(const ParameterBinaryFile&) = delete;

    // Objects of the framework allocator (Vexo::Alloc::kObject, given back as kObjectFree).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Opens the file if it is not open and records what identifies its content; when that has
    // changed since the first open, the file is marked modified, which makes every later read
    // fail. Its one status query is the check before the reads that follow it.
    void Open(bool logFailure);
    void Close();
    // Adds `adjustment` to the reference count: opens a closed file on a positive adjustment,
    // closes it when the count falls to 0. Returns the count afterwards.
    uint32_t Reference(int adjustment);
    // Reads `count` bytes at offset + *position into `block`; the position then advances by
    // count rounded up to a multiple of `alignment`. Retries up to four times. Fails when the
    // file changed since it was first opened, also when it changed during the read; a caller
    // that reads several times in a row may pass `checkAfter` false for all but the last of
    // them, or call Unchanged after the last: a check after a read covers the reads before it.
    bool Read(void* block, uint32_t offset, uint32_t* position, uint64_t count, uint8_t alignment,
              bool checkAfter = true);
    // Reads `count` bytes at `offset` into a new block (Vexo::Alloc::kBlock) that the caller
    // releases with VexoFree under kBlockFree; null on failure. `checkAfter` as above.
    unsigned char* Read(uint32_t offset, uint64_t count, bool checkAfter = true);
    // Whether the open file is still the one first opened, as it was then (and was not found
    // modified before); marks it modified when not, and when the file is not open. A writer
    // changes the times before its bytes land, so every read made before a check that holds
    // read the file as it was first opened.
    bool Unchanged();

    // CRC-32 check of a buffer whose last four bytes hold the CRC of the bytes before them.
    static bool ValidateCRC(const unsigned char* data, uint32_t length, IParameterLoggingAPI* logger);
    // Reads the whole file and records the result of the check in m_crcValid.
    void ValidateCRC();
    // Forgets the file's state, reopens it and checks it again. Returns m_crcValid.
    bool Reload();

    bool IsOpen() const { return m_file != nullptr; }
    bool Opened() const { return m_opened; }
    bool CrcValid() const { return m_crcValid; }
    bool Modified() const { return m_modified; }
    uint32_t FileSize() const { return m_fileSize; }
    uint32_t RefCount() const { return m_refCount; }
    const char* FileName() const { return m_fileName; }

    // The standard 256-entry CRC-32 byte table.
    static const uint32_t* const m_crcLookupTable;

private:
    // What identifies a file's content: a file renamed over this one has another device or
    // inode; a rewrite moves the change time, which a writer cannot set back, and mostly the
    // modification time and size too.
    struct Identity {
        uint64_t device = 0, inode = 0;
        uint64_t modified = 0, changed = 0;  // nanoseconds
        uint64_t size = 0;
        bool operator==(const Identity& other) const {
            return device == other.device && inode == other.inode && modified == other.modified &&
                   changed == other.changed && size == other.size;
        }
    };
    // Whether `now` (a status of the open file, or null when none could be had) is what was
    // first recorded; marks the file modified (and says so once, naming `where`) when not.
    bool SameAsOpened(const Identity* now, const char* where);
    // The same for the open file's status at this moment.
    bool StillAsOpened(const char* where);
    // The status of the open file; false when there is none.
    bool Status(Identity* identity) const;

    FILE* m_file = nullptr;
    // The open stream's buffer: the C library would otherwise ask for the file's status once
    // more at the first read, to size a buffer of its own.
    char m_streamBuffer[4096];
    uint32_t m_fileSize = 0;
    uint32_t m_refCount = 0;
    char m_fileName[1024] = {};
    bool m_opened = false;
    bool m_crcValid = false;
    bool m_modified = false;
    bool m_identified = false;  // m_identity holds the file as first opened
    Identity m_identity;
    ParameterMutex m_mutex;
    IParameterLoggingAPI* m_logger = nullptr;
};
