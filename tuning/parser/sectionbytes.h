#pragma once
// SectionBytes: the bytes of one section of a tuning file, wherever they come from: a view into
// the caller's buffer (buffer mode), or a block read from the file that this object owns and
// gives back when it goes (lazy file mode).
//
// FieldReader: reads the little-endian fields of such bytes in order. Every field must end
// within the bytes; the position then advances by max(width, alignment).
#include <cstdint>

#include "platform/vexoalloc.h"

class IParameterLoggingAPI;
class ParameterBinaryFile;

class SectionBytes {
public:
    // The bytes [start, end) of `buffer`; nothing is owned. Positions count from the buffer's
    // start.
    static SectionBytes View(const unsigned char* buffer, uint32_t start, uint32_t end);
    // `size` bytes at `offset` of `file`, read into a block of their own. Positions count from
    // the block's start; an empty section reads nothing and is valid. `checkAfter` as for the
    // file's reads.
    static SectionBytes Read(ParameterBinaryFile* file, uint32_t offset, uint32_t size, bool checkAfter = true);

    // False when the buffer was null or the read failed.
    bool Valid() const { return m_bytes != nullptr; }
    const unsigned char* Bytes() const { return m_bytes; }
    uint32_t Start() const { return m_start; }
    uint32_t End() const { return m_end; }

private:
    Vexo::Alloc::Block m_block;
    const unsigned char* m_bytes = nullptr;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
};

class FieldReader {
public:
    FieldReader(const unsigned char* bytes, uint32_t position, uint32_t end, uint8_t alignment)
        : m_bytes(bytes), m_position(position), m_end(end), m_alignment(alignment) {}
    FieldReader(const SectionBytes& section, uint8_t alignment)
        : FieldReader(section.Bytes(), section.Start(), section.End(), alignment) {}

    // Short fields are logged ("Failed to read N bytes ...") through `logger` from now on, as
    // from the caller's source site `file`:`line`.
    void ReportTo(IParameterLoggingAPI* logger, const char* file, int line) {
        m_logger = logger;
        m_file = file;
        m_line = line;
        m_report = true;
    }
    // A field of `width` bytes (1 to 8); false, the position unchanged, when it does not fit.
    bool Read(uint32_t width, uint64_t* value);
    bool ReadU32(uint32_t* value);

    // The read position; callers that read a field of another shape advance it themselves.
    uint32_t& Position() { return m_position; }
    uint32_t End() const { return m_end; }
    const unsigned char* Bytes() const { return m_bytes; }

private:
    const unsigned char* m_bytes;
    uint32_t m_position;
    uint32_t m_end;
    uint8_t m_alignment;
    IParameterLoggingAPI* m_logger = nullptr;
    const char* m_file = nullptr;
    int m_line = 0;
    bool m_report = false;
};
