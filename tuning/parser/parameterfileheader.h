#pragma once
// ParameterFileHeader: the header facts of a loaded tuning file (version, flags, binary tag,
// section table) and their two readers, ReadHeader and ReadSectionInfo. A set manager holds
// these facts; errors go through SetError, which a set manager overrides to record its own
// last error.
#include <cstdint>

#include "tuning/parser/parametertypes.h"

class IParameterLoggingAPI;

class ParameterFileHeader {
public:
    enum BinarySectionType : uint32_t { Symbols = 0, Data = 1, Modes = 2, DataTable = 3 };

    static constexpr uint32_t kMinSections = 2;
    static constexpr uint32_t kMaxSections = 4;
    static constexpr uint64_t kCompressedFlag = 2;
    static constexpr uint32_t kLastErrorSize = 2048;

    explicit ParameterFileHeader(IParameterLoggingAPI* logger = nullptr);
    virtual ~ParameterFileHeader();
    ParameterFileHeader(const ParameterFileHeader&) = delete;
    ParameterFileHeader& operator=(const ParameterFileHeader&) = delete;

    // Reads and checks the header at data + *position, records it and checks the CRC-32 of the
    // whole buffer (unless `checkCrc` is false because the caller has checked this very data
    // already). Returns the section-table offset and the field alignment the version implies.
    bool ReadHeader(const unsigned char* data, uint32_t length, uint32_t* position, uint32_t* sectionTableOffset,
                    uint8_t* alignment, bool checkCrc = true);
    // Reads the section table at *position into the section facts.
    bool ReadSectionInfo(const unsigned char* data, uint32_t length, uint32_t* position, uint8_t alignment);

    // Records an error: keeps it as the last error (cut to 2047 characters) and logs it.
    virtual void SetError(const char* message);

    // Field alignment of a file version: 1 below 1.1.0, 8 up to and including 3.0.0, 1 after.
    static uint8_t AlignmentFor(const VersionUnion& version);
    // Size of the header of a file version: 48 below 1.0.2, 160 below 3.0.0, else 168.
    static uint32_t HeaderSizeFor(const VersionUnion& version);

    static const VersionUnion kModeTreeMinVersion;  // 1.0.2
    static const VersionUnion kMaxVersion;          // 5.0.0

    IParameterLoggingAPI* m_headerLogger;
    char* m_binaryTag = nullptr;  // owned (Vexo::Alloc::kBlock)
    bool m_loadResult = false;
    char m_lastError[kLastErrorSize] = {};
    uint64_t m_binaryFlags = 0;
    VersionUnion m_binaryVersion;
    uint32_t m_sectionCount = 0;
    uint32_t m_symbolOffset = 0, m_symbolSize = 0;
    uint32_t m_dataTableOffset = 0, m_dataTableSize = 0;
    uint32_t m_modeOffset = 0, m_modeSize = 0;
    uint32_t m_dataSize = 0, m_dataOffset = 0;

private:
    struct HeaderFields;
    // True when `width` bytes at `position` lie within `length`; else logs the short read.
    bool HasBytes(uint32_t length, uint32_t position, uint32_t width);
    bool ReadU32(const unsigned char* data, uint32_t length, uint32_t* position, uint32_t* value);
    bool ReadU64(const unsigned char* data, uint32_t length, uint32_t* position, uint64_t* value);
    // The steps of ReadHeader. Reads every field it can, in file order, recording version and
    // flags as they come; the first field that does not fit ends the reading.
    void ReadHeaderFields(const unsigned char* data, uint32_t length, uint32_t* position, HeaderFields* fields);
    // From 1.0.2 on the tool text and the binary tag follow the version; before, no binary tag.
    void ReadToolAndBinaryTag(const unsigned char* data, uint32_t length, uint32_t* position, char** tool);
    // Judges what was read: tag, file size, version, then whether every field was there.
    bool CheckHeader(const HeaderFields& fields, uint32_t length);
};
