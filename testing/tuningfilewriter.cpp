/*
 * Builds tuning files in memory, byte by byte, for any format version. RecordBuilder lays out a
 * record's fields and hands whatever they point to over to the writer, which stores it as a
 * separate entry and returns the ID that goes into the record. The writer collects modes and
 * entries, and Build then places the data, writes the tables that refer to it, and puts header and
 * section table in front and a CRC behind. Set version and alignment before making records or
 * adding entries, because both shape what is stored from then on.
 */
#include "testing/tuningfilewriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tuning/parser/crc32.h"

namespace zubtest {
namespace {

// Compares major, then minor, then patch, and a later part counts only when the earlier ones are
// equal: 4.0.0 is at least 3.0.2, but 3.0.1 is not.
bool VersionAtLeast(FileVersion v, uint16_t major, uint16_t minor, uint32_t patch) {
    if (v.major != major) return v.major > major;
    if (v.minor != minor) return v.minor > minor;
    return v.patch >= patch;
}

void PadTo(std::vector<uint8_t>& out, size_t multiple) {
    while (multiple > 1 && out.size() % multiple != 0) out.push_back(0);
}

void AppendBytes(std::vector<uint8_t>& out, const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + n);
}

// Writes low byte first. A width of 8 adds four zero bytes, which reads back as the same number in
// 64 bits; a width below 4 still writes 4.
void AppendU32(std::vector<uint8_t>& out, uint32_t v, size_t width = 4) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    AppendBytes(out, b, 4);
    for (size_t i = 4; i < width; ++i) out.push_back(0);
}

void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void AppendU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A NUL-padded text field of exactly n bytes (longer texts are cut to n characters).
void AppendText(std::vector<uint8_t>& out, const std::string& text, size_t n) {
    // A text of n or more characters fills the field and leaves no terminating NUL.
    for (size_t i = 0; i < n; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

void AppendVersion(std::vector<uint8_t>& out, FileVersion v) {
    AppendU16(out, v.major);
    AppendU16(out, v.minor);
    AppendU32(out, v.patch);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RecordBuilder

RecordBuilder::RecordBuilder(uint8_t alignment, TuningFileWriter* writer)
    : m_alignment(alignment == 0 ? 1 : alignment), m_writer(writer) {}

// Pointer fields need a place to store their target, so a record made without a writer stops the
// program here instead of producing a bad ID.
TuningFileWriter& RecordBuilder::Writer() const {
    if (m_writer == nullptr) {
        std::fprintf(stderr, "RecordBuilder: pointer field needs a record made by a TuningFileWriter\n");
        std::abort();
    }
    return *m_writer;
}

// Pads up to the alignment, not to a multiple of it: at alignment 8 a one-byte value takes 8
// bytes, while a value as wide as the alignment or wider gets no padding.
RecordBuilder& RecordBuilder::Value(const void* bytes, uint32_t width) {
    AppendBytes(m_bytes, bytes, width);
    for (uint32_t i = width; i < m_alignment; ++i) m_bytes.push_back(0);
    return *this;
}

// Rounds the whole block up once, with no padding between its elements: three floats are 12 bytes,
// and at alignment 8 become (12 + 7) / 8 * 8 = 16.
RecordBuilder& RecordBuilder::Block(const void* bytes, uint32_t n) {
    AppendBytes(m_bytes, bytes, n);
    uint32_t rounded = (n + m_alignment - 1) / m_alignment * m_alignment;
    for (uint32_t i = n; i < rounded; ++i) m_bytes.push_back(0);
    return *this;
}

// The nested fields were padded by their own builder, so it must have used the same alignment as
// this one.
RecordBuilder& RecordBuilder::Struct(const RecordBuilder& nested) {
    AppendBytes(m_bytes, nested.m_bytes.data(), nested.m_bytes.size());
    return *this;
}

// Adds no padding, so at alignment 8 the next field starts off its boundary unless n is a multiple
// of 8.
RecordBuilder& RecordBuilder::Raw(const void* bytes, uint32_t n) {
    AppendBytes(m_bytes, bytes, n);
    return *this;
}

// The count is written as given and not checked against the element bytes, which lets a test make
// the two disagree.
RecordBuilder& RecordBuilder::Array(uint32_t count, const RecordBuilder& elements) {
    uint32_t id = Writer().AddData(elements);
    return ArrayAt(count, id);
}

RecordBuilder& RecordBuilder::ArrayAt(uint32_t count, uint32_t dataId) {
    return U32(count).Pointer(dataId);
}

// The terminator is stored but not counted: "first" has length 5 and a data entry of 6 bytes.
RecordBuilder& RecordBuilder::String(const std::string& text) {
    std::vector<uint8_t> chars(text.begin(), text.end());
    chars.push_back(0);
    uint32_t id = Writer().AddData(chars);
    return StringAt(static_cast<uint32_t>(text.size()), id);
}

RecordBuilder& RecordBuilder::StringAt(uint32_t length, uint32_t dataId) {
    return U32(length).Pointer(dataId);
}

// An absent member still gets an entry, an empty one, so the ID written after the 0 refers to
// something that exists.
RecordBuilder& RecordBuilder::Optional(bool present, const RecordBuilder& member) {
    uint32_t id = Writer().AddData(present ? member.Bytes() : std::vector<uint8_t>());
    return U32(present ? 1 : 0).Pointer(id);
}

// ---------------------------------------------------------------------------------------------
// TuningFileWriter

TuningFileWriter::TuningFileWriter(FileVersion version)
    : m_version(version), m_alignment(AlignmentFor(version)) {}

// Versions below 1.1.0 are packed, those from 1.1.0 up to 3.0.0 use 8, and from 3.0.1 on files are
// packed again. The order of the two tests matters.
uint8_t TuningFileWriter::AlignmentFor(FileVersion v) {
    if (!VersionAtLeast(v, 1, 1, 0)) return 1;
    if (!VersionAtLeast(v, 3, 0, 1)) return 8;
    return 1;
}

// Replaces an alignment set earlier, so SetAlignment must come after this call to have an effect.
TuningFileWriter& TuningFileWriter::SetVersion(uint16_t major, uint16_t minor, uint32_t patch) {
    m_version = FileVersion{major, minor, patch};
    m_alignment = AlignmentFor(m_version);
    return *this;
}

TuningFileWriter& TuningFileWriter::SetAlignment(uint8_t alignment) {
    // Build divides by the alignment, so zero is turned into 1.
    m_alignment = alignment == 0 ? 1 : alignment;
    return *this;
}

TuningFileWriter& TuningFileWriter::SetBinaryTag(const std::string& tag) { m_binaryTag = tag; return *this; }
TuningFileWriter& TuningFileWriter::SetTool(const std::string& tool) { m_tool = tool; return *this; }
TuningFileWriter& TuningFileWriter::SetFlags(uint64_t flags) { m_flags = flags; return *this; }
TuningFileWriter& TuningFileWriter::SetHeaderTag(const std::string& tag) { m_headerTag = tag; return *this; }
TuningFileWriter& TuningFileWriter::SetModeHeaderText(const std::string& text) { m_modeHeader = text; return *this; }
TuningFileWriter& TuningFileWriter::ForceDataTable(bool force) { m_forceDataTable = force; return *this; }

// Changes the header field only; the layout and the real length of the file stay as computed.
TuningFileWriter& TuningFileWriter::SetFileSizeField(uint32_t size) {
    m_fileSizeSet = true;
    m_fileSizeField = size;
    return *this;
}

TuningFileWriter& TuningFileWriter::SetSectionCountField(uint32_t count) {
    m_sectionCountSet = true;
    m_sectionCountField = count;
    return *this;
}

TuningFileWriter& TuningFileWriter::AddRawSection(uint32_t type, const std::vector<uint8_t>& bytes) {
    m_rawSections.push_back(RawSection{type, bytes});
    return *this;
}

TuningFileWriter& TuningFileWriter::OmitSection(SectionType type) {
    // Types of 4 and above are ignored, which keeps the index inside the flags.
    if (type < 4) m_omit[type] = true;
    return *this;
}

bool TuningFileWriter::HasDataTable() const { return VersionAtLeast(m_version, 4, 0, 0); }

TuningFileWriter& TuningFileWriter::AddMode(uint32_t modeId, uint16_t modeType, uint16_t subMode,
                                            uint32_t parentId, uint32_t linkId, uint32_t alwaysLoaded) {
    m_modes.push_back(Mode{modeId, parentId, linkId, alwaysLoaded, modeType, subMode});
    return *this;
}

std::vector<TuningFileWriter::Entry>& TuningFileWriter::Table(bool moduleTable) {
    return (moduleTable || !HasDataTable()) ? m_modules : m_data;
}

uint32_t TuningFileWriter::AddEntry(bool moduleTable, Entry e) {
    std::vector<Entry>& table = Table(moduleTable);
    // IDs start at 1 and are the position plus one, which is why lookups elsewhere use table[id -
    // 1] and reject 0.
    e.id = static_cast<uint32_t>(table.size()) + 1;
    e.writtenId = e.id;
    // The caller can't know the new ID in advance, so the placeholder is resolved here.
    if (e.dupId == kSameAsId) e.dupId = e.id;
    table.push_back(std::move(e));
    return table.back().id;
}

uint32_t TuningFileWriter::AddModule(const std::string& name, FileVersion moduleVersion, uint32_t modeId,
                                     const RecordBuilder& record, uint32_t dupId) {
    return AddModule(name, moduleVersion, modeId, record.Bytes(), dupId);
}

uint32_t TuningFileWriter::AddModule(const std::string& name, FileVersion moduleVersion, uint32_t modeId,
                                     const std::vector<uint8_t>& data, uint32_t dupId) {
    Entry e;
    e.name = name;
    e.version = moduleVersion;
    e.modeId = modeId;
    e.dupId = dupId;
    e.data = data;
    return AddEntry(true, std::move(e));
}

uint32_t TuningFileWriter::AddData(const RecordBuilder& record, uint32_t dupId) {
    return AddData(record.Bytes(), dupId);
}

uint32_t TuningFileWriter::AddData(const std::vector<uint8_t>& data, uint32_t dupId) {
    Entry e;
    // Matters before version 4.0.0, where this entry is written as a module row with a mode
    // column.
    e.modeId = kNoMode;
    e.dupId = dupId;
    e.data = data;
    return AddEntry(false, std::move(e));
}

uint32_t TuningFileWriter::DuplicateData(uint32_t id) {
    std::vector<Entry>& table = Table(false);
    if (id == 0 || id > table.size()) {
        std::fprintf(stderr, "DuplicateData: no entry %u\n", id);
        std::abort();
    }
    // The original gets the group ID too, so that both rows name the same group. Because the group
    // is always the ID passed in, duplicate the original each time to keep several copies in one
    // group.
    table[id - 1].dupId = id;
    // A copy, not a reference, since adding an entry can move the vector's storage. It keeps the
    // bytes because the size column is taken from them, although Build stores them once.
    Entry e = table[id - 1];
    e.sharesWith = static_cast<int32_t>(id - 1);
    e.dupId = id;
    return AddEntry(false, std::move(e));
}

// Works like DuplicateData, but the copy can belong to another mode; name, version and bytes stay
// those of the original.
uint32_t TuningFileWriter::DuplicateModule(uint32_t id, uint32_t modeId) {
    if (id == 0 || id > m_modules.size()) {
        std::fprintf(stderr, "DuplicateModule: no entry %u\n", id);
        std::abort();
    }
    m_modules[id - 1].dupId = id;
    Entry e = m_modules[id - 1];
    e.sharesWith = static_cast<int32_t>(id - 1);
    e.dupId = id;
    e.modeId = modeId;
    return AddEntry(true, std::move(e));
}

// Sets only the duplicate ID of a row. Unlike the Duplicate methods it shares no bytes, and an
// unknown ID is ignored rather than fatal.
void TuningFileWriter::SetDuplicateId(bool moduleTable, uint32_t id, uint32_t dupId) {
    std::vector<Entry>& table = Table(moduleTable);
    if (id == 0 || id > table.size()) return;
    table[id - 1].dupId = dupId == kSameAsId ? id : dupId;
}

// Reorders table rows only; IDs and the placement of data keep the order in which entries were
// added.
void TuningFileWriter::SetEntryOrder(bool moduleTable, const std::vector<uint32_t>& ids) {
    ((moduleTable || !HasDataTable()) ? m_moduleOrder : m_dataOrder) = ids;
}

// Affects the number in the file only. Later calls on this writer still find the entry under its
// real ID.
void TuningFileWriter::SetWrittenId(bool moduleTable, uint32_t id, uint32_t writtenId) {
    std::vector<Entry>& table = Table(moduleTable);
    if (id == 0 || id > table.size()) return;
    table[id - 1].writtenId = writtenId;
}

void TuningFileWriter::WriteModes(std::vector<uint8_t>& out) const {
    const size_t w = std::max<size_t>(4, m_alignment);
    if (VersionAtLeast(m_version, 4, 0, 0)) AppendText(out, m_modeHeader, 32);
    // Type, submode and the zero word fill 8 bytes at any alignment; the other columns are w wide.
    // A row is 16 bytes in version 1.0.1, 32 in 2.0.0 and 24 in 5.0.0.
    for (const Mode& m : m_modes) {
        AppendU32(out, m.id, w);
        AppendU16(out, m.type);
        AppendU16(out, m.sub);
        AppendU32(out, 0);
        AppendU32(out, m.parent, w);
        if (VersionAtLeast(m_version, 2, 0, 0)) AppendU32(out, m.link, w);
        if (VersionAtLeast(m_version, 5, 0, 0)) AppendU32(out, m.always, w);
    }
}

void TuningFileWriter::WriteTable(std::vector<uint8_t>& out, bool moduleTable,
                                  const std::vector<uint32_t>& dataOffsets) const {
    const std::vector<Entry>& table = moduleTable ? m_modules : m_data;
    const std::vector<uint32_t>& order = moduleTable ? m_moduleOrder : m_dataOrder;
    std::vector<uint32_t> ids = order;
    // Without an order set by the caller, rows follow the IDs 1 to n.
    if (ids.empty()) {
        for (uint32_t i = 1; i <= table.size(); ++i) ids.push_back(i);
    }
    const size_t w = std::max<size_t>(4, m_alignment);
    for (uint32_t id : ids) {
        if (id == 0 || id > table.size()) continue;
        const Entry& e = table[id - 1];
        uint32_t size = static_cast<uint32_t>(e.data.size());
        if (moduleTable) {
            AppendU32(out, e.writtenId, w);
            AppendText(out, e.name, 32);
            AppendVersion(out, e.version);
            // This filler makes a 1.0.2 row 4 + 32 + 8 + 8 + 12 = 64 bytes. A 2.0.0 row has wider
            // columns instead and takes 72.
            if (m_alignment == 1 && !VersionAtLeast(m_version, 3, 0, 1)) AppendU64(out, 0);
            AppendU32(out, e.modeId, w);
            AppendU32(out, dataOffsets[id - 1], w);
            AppendU32(out, size, w);
            // Older versions have no such column, so there duplicates show only by their equal
            // data offsets.
            if (VersionAtLeast(m_version, 3, 0, 2)) AppendU32(out, e.dupId, w);
        } else {
            // Data table rows are 16 bytes whatever the alignment, unlike module rows.
            AppendU32(out, e.writtenId);
            AppendU32(out, dataOffsets[id - 1]);
            AppendU32(out, size);
            AppendU32(out, e.dupId);
        }
    }
}

// Leaves the entries as they are, so more can be added and the file built again.
std::vector<uint8_t> TuningFileWriter::Build() {
    Layout layout;
    std::vector<uint8_t> out;
    const bool tagged = VersionAtLeast(m_version, 1, 0, 2);
    const bool flagged = VersionAtLeast(m_version, 3, 0, 0);
    // The fixed fields take 28 + 4 + 8 + 4 + 4 = 48 bytes; the two texts add 48 + 64 for 160, and
    // the flags 8 more for 168.
    layout.headerSize = flagged ? 168 : tagged ? 160 : 48;

    // Section contents first, then the header and section table in front of them.
    const bool withDataTable = HasDataTable() && (!m_data.empty() || m_forceDataTable);
    std::vector<uint8_t> modes, symbols, dataTable, data;
    if (!m_modes.empty()) WriteModes(modes);

    // Data section: every entry's bytes once (duplicates reuse their original's bytes).
    std::vector<uint32_t> moduleOffsets(m_modules.size()), dataOffsets(m_data.size());
    auto place = [&](std::vector<Entry>& table, std::vector<uint32_t>& offsets) {
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].sharesWith >= 0) {
                // A duplicate is always added after its original, so the original's offset is
                // already known here.
                offsets[i] = offsets[table[i].sharesWith];
                continue;
            }
            PadTo(data, m_alignment);
            // Offsets count from the start of the data section, not of the file.
            offsets[i] = static_cast<uint32_t>(data.size());
            AppendBytes(data, table[i].data.data(), table[i].data.size());
        }
    };
    place(m_modules, moduleOffsets);
    place(m_data, dataOffsets);
    PadTo(data, m_alignment);
    // Table rows contain data offsets, so both tables can be written only after placing.
    WriteTable(symbols, true, moduleOffsets);
    if (withDataTable) WriteTable(dataTable, false, dataOffsets);
    layout.symbolEntrySize = m_modules.empty() ? 0 : static_cast<uint32_t>(symbols.size() / m_modules.size());
    // With no modules there is no row to measure, so a sample with the same columns as
    // WriteTable's module rows is built. Change the two together.
    if (layout.symbolEntrySize == 0) {
        std::vector<uint8_t> probe;
        Entry e;
        const size_t w = std::max<size_t>(4, m_alignment);
        AppendU32(probe, 0, w);
        AppendText(probe, "", 32);
        AppendVersion(probe, e.version);
        if (m_alignment == 1 && !VersionAtLeast(m_version, 3, 0, 1)) AppendU64(probe, 0);
        for (int i = 0; i < 3; ++i) AppendU32(probe, 0, w);
        if (VersionAtLeast(m_version, 3, 0, 2)) AppendU32(probe, 0, w);
        layout.symbolEntrySize = static_cast<uint32_t>(probe.size());
    }

    struct Section {
        uint32_t type;
        const std::vector<uint8_t>* bytes;
        uint32_t* offset;
        uint32_t* size;
    };
    uint32_t rawOffset = 0, rawSize = 0;
    std::vector<Section> sections;
    // The order of these pushes is the order in the file. Symbols and data are listed even when
    // empty, modes only when there are some.
    if (!m_omit[kSymbols]) sections.push_back({kSymbols, &symbols, &layout.symbolOffset, &layout.symbolSize});
    if (!m_omit[kData]) sections.push_back({kData, &data, &layout.dataOffset, &layout.dataSize});
    if (!modes.empty() && !m_omit[kModes]) sections.push_back({kModes, &modes, &layout.modeOffset, &layout.modeSize});
    if (withDataTable && !m_omit[kDataTable]) {
        sections.push_back({kDataTable, &dataTable, &layout.dataTableOffset, &layout.dataTableSize});
    }
    for (const RawSection& raw : m_rawSections) sections.push_back({raw.type, &raw.bytes, &rawOffset, &rawSize});

    const size_t w = std::max<size_t>(4, m_alignment);
    layout.sectionTableOffset = layout.headerSize;
    layout.sectionCount = static_cast<uint32_t>(sections.size());
    // Each section table row has three fields: version 2.0.0 with three sections starts its
    // contents at 160 + 3 * 3 * 8 = 232.
    size_t pos = layout.headerSize + sections.size() * 3 * w;
    std::vector<uint32_t> offsets;
    for (const Section& s : sections) {
        pos = (pos + m_alignment - 1) / m_alignment * m_alignment;
        offsets.push_back(static_cast<uint32_t>(pos));
        *s.offset = static_cast<uint32_t>(pos);
        *s.size = static_cast<uint32_t>(s.bytes->size());
        pos += s.bytes->size();
    }
    // The 4 extra bytes are the CRC at the end.
    layout.fileSize = static_cast<uint32_t>(pos + 4);

    // Header.
    AppendText(out, m_headerTag, 28);
    AppendU32(out, m_fileSizeSet ? m_fileSizeField : layout.fileSize);
    AppendVersion(out, m_version);
    if (tagged) {
        AppendText(out, m_tool, 48);
        AppendText(out, m_binaryTag, 64);
    }
    if (flagged) AppendU64(out, m_flags);
    AppendU32(out, layout.sectionTableOffset);
    AppendU32(out, m_sectionCountSet ? m_sectionCountField : layout.sectionCount);

    for (const Section& s : sections) {
        AppendU32(out, s.type, w);
        AppendU32(out, *s.offset, w);
        AppendU32(out, *s.size, w);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        // Fills the gap up to the aligned offset with zeros. It relies on headerSize matching the
        // header written above: if that were longer, resize would cut bytes off.
        out.resize(offsets[i], 0);
        AppendBytes(out, sections[i].bytes->data(), sections[i].bytes->size());
    }
    out.resize(layout.fileSize - 4, 0);
    // Covers everything before it, including overridden header fields, so a file with a false size
    // field still has a matching CRC.
    AppendU32(out, ParameterCrc32::Compute(out.data(), out.size()));
    // Kept for callers to look up offsets, and describes the latest Build only.
    m_layout = layout;
    return out;
}

bool TuningFileWriter::WriteToFile(const std::string& path) { return WriteBytes(path, Build()); }

bool TuningFileWriter::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing can be what writes the last buffered bytes, so its failure counts too. It comes
    // first in the expression so that the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

// Grows the buffer with zeros when the field reaches past its end.
void TuningFileWriter::PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    if (offset + 4 > bytes.size()) bytes.resize(offset + 4, 0);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

uint32_t TuningFileWriter::GetU32(const std::vector<uint8_t>& bytes, size_t offset) {
    // Zero is also the answer past the end, so it doesn't prove that the field exists.
    if (offset + 4 > bytes.size()) return 0;
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// Call after the last edit to a built file. The final four bytes are taken as the old CRC and left
// out of the sum; shorter buffers stay unchanged.
void TuningFileWriter::FixCrc(std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) return;
    PutU32(bytes, bytes.size() - 4, ParameterCrc32::Compute(bytes.data(), bytes.size() - 4));
}

}  // namespace zubtest
