#include "tuning/parser/sectionbytes.h"

#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterlogging.h"

namespace {

// What an empty section read from the file points at: a valid address with nothing in it.
const unsigned char kNone[1] = {0};

}  // namespace

SectionBytes SectionBytes::View(const unsigned char* buffer, uint32_t start, uint32_t end) {
    SectionBytes section;
    section.m_bytes = buffer;
    section.m_start = start;
    section.m_end = end;
    return section;
}

SectionBytes SectionBytes::Read(ParameterBinaryFile* file, uint32_t offset, uint32_t size, bool checkAfter) {
    SectionBytes section;
    if (size == 0) {
        section.m_bytes = kNone;
        return section;
    }
    if (file == nullptr) return section;
    section.m_block = Vexo::Alloc::Block::Own(file->Read(offset, size, checkAfter));
    section.m_bytes = section.m_block.get();
    section.m_end = size;
    return section;
}

bool FieldReader::Read(uint32_t width, uint64_t* value) {
    const uint32_t p = m_position;
    if (m_bytes == nullptr || p > m_end || width > m_end - p) {
        if (m_report) {
            ParameterLogging::Write(m_logger, ParameterLogging::LogError, m_file, m_line,
                                    "Failed to read %lld bytes from binary file offset %d, length %d\n",
                                    static_cast<long long>(width), p, m_end);
        }
        return false;
    }
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint64_t{m_bytes[p + i]} << (8 * i);
    *value = v;
    const uint64_t next = uint64_t{p} + (width > m_alignment ? width : m_alignment);
    m_position = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    return true;
}

bool FieldReader::ReadU32(uint32_t* value) {
    uint64_t v = 0;
    if (!Read(4, &v)) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}
