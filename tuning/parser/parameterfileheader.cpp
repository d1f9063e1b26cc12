#include "tuning/parser/parameterfileheader.h"

#include <cstring>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parameterutils.h"

namespace {

constexpr uint32_t kTagSize = 28;
constexpr uint32_t kToolSize = 48;
constexpr uint32_t kBinaryTagSize = 64;
constexpr const char* kHeaderTag = "VYR Veldarium Header";

#define PFH_LOG(level, ...) \
    ParameterLogging::Write(m_headerLogger, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

void FreeText(char*& text) {
    VexoFree(text, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    text = nullptr;
}

// True when `width` bytes at `position` lie within `length` (computed without wrapping).
bool Fits(uint32_t position, uint64_t width, uint32_t length) {
    return position <= length && width <= uint64_t{length} - position;
}

uint32_t LoadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t LoadLe64(const unsigned char* p) { return uint64_t{LoadLe32(p)} | uint64_t{LoadLe32(p + 4)} << 32; }

}  // namespace

const VersionUnion ParameterFileHeader::kModeTreeMinVersion(1, 0, 2);
const VersionUnion ParameterFileHeader::kMaxVersion(5, 0, 0);

ParameterFileHeader::ParameterFileHeader(IParameterLoggingAPI* logger) : m_headerLogger(logger) {}

ParameterFileHeader::~ParameterFileHeader() { FreeText(m_binaryTag); }

uint8_t ParameterFileHeader::AlignmentFor(const VersionUnion& version) {
    if (version < VersionUnion(1, 1, 0)) return 1;
    if (version <= VersionUnion(3, 0, 0)) return 8;
    return 1;
}

uint32_t ParameterFileHeader::HeaderSizeFor(const VersionUnion& version) {
    if (version < kModeTreeMinVersion) return 48;
    if (version < VersionUnion(3, 0, 0)) return 160;
    return 168;
}

void ParameterFileHeader::SetError(const char* message) {
    Vexo::OsUtils::StrLCpy(m_lastError, message != nullptr ? message : "", sizeof(m_lastError));
    PFH_LOG(LogError, "%s\n", m_lastError);
}

// The fields of a header in file order, as far as they could be read.
struct ParameterFileHeader::HeaderFields {
    char* tag = nullptr;   // owned
    char* tool = nullptr;  // owned
    uint32_t fileSize = 0;
    uint32_t tableOffset = 0;
    uint32_t sectionCount = 0;
    bool sizeRead = false;
    bool versionRead = false;
    bool readOk = false;  // every field was read
    HeaderFields() = default;
    HeaderFields(const HeaderFields&) = delete;
    HeaderFields& operator=(const HeaderFields&) = delete;
    ~HeaderFields() {
        FreeText(tag);
        FreeText(tool);
    }
};

bool ParameterFileHeader::HasBytes(uint32_t length, uint32_t position, uint32_t width) {
    if (Fits(position, width, length)) return true;
    PFH_LOG(LogError, "Failed to read %lld bytes from binary file offset %d, length %d\n",
            static_cast<long long>(width), position, length);
    return false;
}

bool ParameterFileHeader::ReadU32(const unsigned char* data, uint32_t length, uint32_t* position, uint32_t* value) {
    if (!HasBytes(length, *position, 4)) return false;
    *value = LoadLe32(data + *position);
    *position += 4;
    return true;
}

bool ParameterFileHeader::ReadU64(const unsigned char* data, uint32_t length, uint32_t* position, uint64_t* value) {
    if (!HasBytes(length, *position, 8)) return false;
    *value = LoadLe64(data + *position);
    *position += 8;
    return true;
}

bool ParameterFileHeader::ReadHeader(const unsigned char* data, uint32_t length, uint32_t* position,
                                     uint32_t* sectionTableOffset, uint8_t* alignment, bool checkCrc) {
    uint32_t localPosition = 0;
    if (position == nullptr) position = &localPosition;
    if (data == nullptr) {
        SetError("Failed to read binary header tag");
        return false;
    }

    // Reads first (each bounded by `length`), then the checks in their fixed order.
    HeaderFields fields;
    ReadHeaderFields(data, length, position, &fields);
    if (fields.readOk) {
        if (sectionTableOffset != nullptr) *sectionTableOffset = fields.tableOffset;
        m_sectionCount = fields.sectionCount;
    }
    if (fields.versionRead && alignment != nullptr) *alignment = AlignmentFor(m_binaryVersion);
    if (!CheckHeader(fields, length)) return false;
    return checkCrc ? ParameterBinaryFile::ValidateCRC(data, length, m_headerLogger) : true;
}

void ParameterFileHeader::ReadHeaderFields(const unsigned char* data, uint32_t length, uint32_t* position,
                                           HeaderFields* fields) {
    // A tag cut short is read as far as it goes; the checks judge it.
    fields->tag = ParameterUtils::ReadString(data, length, position, kTagSize, 1);
    fields->sizeRead = ReadU32(data, length, position, &fields->fileSize);
    uint64_t versionWord = 0;
    fields->versionRead = fields->sizeRead && ReadU64(data, length, position, &versionWord);
    if (fields->versionRead) m_binaryVersion = VersionUnion(versionWord);
    fields->readOk = fields->versionRead;
    if (fields->readOk) ReadToolAndBinaryTag(data, length, position, &fields->tool);
    // Files before 3.0.0 have no flags word; flags left from an earlier file do not apply.
    if (fields->versionRead && m_binaryVersion < VersionUnion(3, 0, 0)) m_binaryFlags = 0;
    if (fields->readOk && m_binaryVersion >= VersionUnion(3, 0, 0)) {
        fields->readOk = ReadU64(data, length, position, &m_binaryFlags);
    }
    if (fields->readOk) fields->readOk = ReadU32(data, length, position, &fields->tableOffset);
    if (fields->readOk) fields->readOk = ReadU32(data, length, position, &fields->sectionCount);
}

void ParameterFileHeader::ReadToolAndBinaryTag(const unsigned char* data, uint32_t length, uint32_t* position,
                                               char** tool) {
    if (m_binaryVersion < kModeTreeMinVersion) {
        // No binary tag in this format: a tag left from an earlier file must not name this one.
        FreeText(m_binaryTag);
        PFH_LOG(LogDebug, "ReadHeader: Version %d.%d.%d < ModeTreeMinVersion, BinaryTag not set\n",
                m_binaryVersion.Major, m_binaryVersion.Minor, m_binaryVersion.Patch);
        return;
    }
    *tool = ParameterUtils::ReadString(data, length, position, kToolSize, 1);
    char* binaryTag = ParameterUtils::ReadString(data, length, position, kBinaryTagSize, 1);
    FreeText(m_binaryTag);
    m_binaryTag = binaryTag;
    PFH_LOG(LogDebug, "ReadHeader: Version %d.%d.%d BinaryTag: %s, Tool: %s\n", m_binaryVersion.Major,
            m_binaryVersion.Minor, m_binaryVersion.Patch, m_binaryTag != nullptr ? m_binaryTag : "",
            *tool != nullptr ? *tool : "");
}

bool ParameterFileHeader::CheckHeader(const HeaderFields& fields, uint32_t length) {
    // The first finding in this order is the one recorded; an older format is only a warning.
    char message[kLastErrorSize];
    if (fields.tag == nullptr) {
        SetError("Failed to read binary header tag");
        return false;
    }
    if (strcmp(fields.tag, kHeaderTag) != 0) {
        Vexo::OsUtils::SNPrintF(message, sizeof(message), "Invalid binary header tag: %s", fields.tag);
        SetError(message);
        return false;
    }
    if (fields.sizeRead && length < fields.fileSize && (m_binaryFlags & kCompressedFlag) == 0) {
        Vexo::OsUtils::SNPrintF(message, sizeof(message),
                                "Binary header data too small: Expected: %d bytes, Actual: %u bytes", fields.fileSize,
                                length);
        SetError(message);
        return false;
    }
    if (fields.versionRead && m_binaryVersion < kModeTreeMinVersion) {
        SetError(
            "Warning: This is an older binary format, only Default mode data is supported.\nTo support multiple "
            "modes, please re-generate binary using the latest version of Veldarium");
    } else if (fields.versionRead && m_binaryVersion > kMaxVersion) {
        Vexo::OsUtils::SNPrintF(message, sizeof(message),
                                "Unsupported binary header version : %u.%u.%u. Please re-generate parser code using "
                                "the latest version of ParameterParser",
                                m_binaryVersion.Major, m_binaryVersion.Minor, m_binaryVersion.Patch);
        SetError(message);
        return false;
    }
    if (!fields.readOk) {
        SetError("General error parsing binary header data header");
        return false;
    }
    return true;
}

bool ParameterFileHeader::ReadSectionInfo(const unsigned char* data, uint32_t length, uint32_t* position,
                                          uint8_t alignment) {
    if (m_sectionCount < kMinSections) {
        PFH_LOG(LogError, "ReadSectionInfo: Section count %d is less than Min sections %d\n", m_sectionCount,
                kMinSections);
        return false;
    }
    if (m_sectionCount > kMaxSections) {
        PFH_LOG(LogError, "ReadSectionInfo: Section count %d is greater than Max sections %d\n", m_sectionCount,
                kMaxSections);
        return false;
    }
    if (data == nullptr || position == nullptr) {
        SetError("ReadSectionInfo: buffer is nullptr");
        return false;
    }
    // Only the sections this table lists count: a section of an earlier file is forgotten.
    m_symbolOffset = m_symbolSize = 0;
    m_dataTableOffset = m_dataTableSize = 0;
    m_modeOffset = m_modeSize = 0;
    m_dataSize = m_dataOffset = 0;
    const uint32_t width = alignment > 4 ? alignment : 4;
    for (uint32_t i = 0; i < m_sectionCount; ++i) {
        uint32_t fields[3];
        for (uint32_t& field : fields) {
            if (!HasBytes(length, *position, 4)) {
                SetError("Error reading data from header sections");
                m_loadResult = false;
                return false;
            }
            field = LoadLe32(data + *position);
            // The next field starts W bytes on; the wide sum cannot wrap.
            const uint64_t next = uint64_t{*position} + width;
            *position = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
        }
        const uint32_t type = fields[0];
        switch (type) {
            case Symbols:
                m_symbolOffset = fields[1];
                m_symbolSize = fields[2];
                break;
            case Data:
                m_dataOffset = fields[1];
                m_dataSize = fields[2];
                break;
            case Modes:
                m_modeOffset = fields[1];
                m_modeSize = fields[2];
                break;
            case DataTable:
                m_dataTableOffset = fields[1];
                m_dataTableSize = fields[2];
                break;
            default:
                PFH_LOG(LogError, "Invalid binary section type %d\n", type);
                m_loadResult = false;
                return false;
        }
    }
    return true;
}
