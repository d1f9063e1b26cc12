#pragma once
// Writes tuning files for tests and benchmarks: header, section table, mode table, module table,
// data table, module data and the CRC-32 trailer, for any file version and field alignment.
//
// Example: a 5.0.0 file with two modes and one module whose record holds a u32, a string and an
// array of three u16 (the string and array data become data-table entries with IDs assigned
// automatically). Arrays of structures take a record of their elements: `Array(n, elements)`.
//
//     zubtest::TuningFileWriter w;                       // version 5.0.0, alignment 1
//     w.AddMode(0, 0, 0, 0);                             // root: id 0, Default 0, its own parent
//     w.AddMode(1, 2, 2, 0);                             // id 1: Usecase 2 below the root
//     auto rec = w.Record();
//     rec.U32(7).String("hello").ScalarArray(std::vector<uint16_t>{1, 2, 3});
//     uint32_t id = w.AddModule("eis_1_0_0", {1, 0, 0}, /*modeId*/ 1, rec);
//     std::vector<uint8_t> bytes = w.Build();           // CRC appended
//     w.WriteToFile("/tmp/x.bin");
//
// Shared (duplicate) data: `uint32_t a = w.AddData(elements); uint32_t b = w.DuplicateData(a);`
// makes two data entries of one duplicate group (both carry DuplicateID a); point record fields
// at them with `ArrayAt(count, a)` and `ArrayAt(count, b)`.
//
// Set the version and alignment before making records: a record lays its fields out with the
// writer's alignment at the time it is made. Files below 4.0.0 have no data table; their data
// entries go into the module table with mode ID 0xFFFFFFFF, sharing the module IDs.
#include <cstdint>
#include <string>
#include <vector>

namespace zubtest {

class TuningFileWriter;

struct FileVersion {
    uint16_t major = 5;
    uint16_t minor = 0;
    uint32_t patch = 0;
};

// Lays out the fields of one record by the reading rules: a value of width w takes max(w, A)
// bytes, a block of n bytes takes n rounded up to a multiple of A. Pointer fields (arrays,
// strings, optional members) add their target data to the writer that made the record.
class RecordBuilder {
public:
    // A builder without writer lays out plain fields only (no pointer fields).
    explicit RecordBuilder(uint8_t alignment = 1, TuningFileWriter* writer = nullptr);

    RecordBuilder& U8(uint8_t v) { return Value(&v, 1); }
    RecordBuilder& Bool(bool v) { return U8(v ? 1 : 0); }
    RecordBuilder& U16(uint16_t v) { return Value(&v, 2); }
    RecordBuilder& I16(int16_t v) { return Value(&v, 2); }
    RecordBuilder& U32(uint32_t v) { return Value(&v, 4); }
    RecordBuilder& I32(int32_t v) { return Value(&v, 4); }
    RecordBuilder& F32(float v) { return Value(&v, 4); }
    RecordBuilder& U64(uint64_t v) { return Value(&v, 8); }
    RecordBuilder& I64(int64_t v) { return Value(&v, 8); }
    RecordBuilder& F64(double v) { return Value(&v, 8); }
    RecordBuilder& Enum(uint32_t v) { return U32(v); }
    // A single value of `width` bytes (little-endian), padded to max(width, alignment).
    RecordBuilder& Value(const void* bytes, uint32_t width);
    // A block of n bytes (fixed array), padded to a multiple of the alignment.
    RecordBuilder& Block(const void* bytes, uint32_t n);
    template <typename T>
    RecordBuilder& FixedArray(const std::vector<T>& values) {
        return Block(values.data(), static_cast<uint32_t>(values.size() * sizeof(T)));
    }
    // Nested structure: its bytes inline (made with the same alignment).
    RecordBuilder& Struct(const RecordBuilder& nested);
    // Bytes exactly as given, no padding (for malformed data).
    RecordBuilder& Raw(const void* bytes, uint32_t n);

    // Variable array: u32 count, then a pointer to a new data entry holding `elements` (for
    // structures or enumerations, laid out one after the other by the field rules).
    RecordBuilder& Array(uint32_t count, const RecordBuilder& elements);
    // Variable array of scalars: their data entry holds them as one packed block.
    template <typename T>
    RecordBuilder& ScalarArray(const std::vector<T>& values) {
        RecordBuilder block(m_alignment, m_writer);
        block.Raw(values.data(), static_cast<uint32_t>(values.size() * sizeof(T)));
        return Array(static_cast<uint32_t>(values.size()), block);
    }
    // Variable array pointing at an existing data entry (for shared data, or a bad ID).
    RecordBuilder& ArrayAt(uint32_t count, uint32_t dataId);
    // String: u32 length (the text's length), then a pointer to a new data entry holding the
    // characters and a NUL.
    RecordBuilder& String(const std::string& text);
    // String pointing at an existing data entry, with any length.
    RecordBuilder& StringAt(uint32_t length, uint32_t dataId);
    // Optional member: u32 presence count, then a pointer to a new data entry holding `member`
    // (an empty entry when absent).
    RecordBuilder& Optional(bool present, const RecordBuilder& member);
    // A bare pointer field: the u32 data-table ID, padded to max(4, alignment).
    RecordBuilder& Pointer(uint32_t dataId) { return U32(dataId); }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    uint8_t Alignment() const { return m_alignment; }

private:
    TuningFileWriter& Writer() const;
    std::vector<uint8_t> m_bytes;
    uint8_t m_alignment;
    TuningFileWriter* m_writer;
};

class TuningFileWriter {
public:
    static constexpr uint32_t kNoMode = 0xFFFFFFFFu;  // mode ID of a module-table data entry
    static constexpr uint32_t kNoLink = 0xFFFFFFFFu;  // mode entry without link
    static constexpr uint32_t kSameAsId = 0xFFFFFFFEu;  // DuplicateID: the entry's own ID

    // Section types of the section table.
    enum SectionType : uint32_t { kSymbols = 0, kData = 1, kModes = 2, kDataTable = 3 };

    explicit TuningFileWriter(FileVersion version = {});

    // Version of the file; also sets the alignment the version implies (1 below 1.1.0, 8 from
    // 1.1.0 to 3.0.0, 1 from 3.0.1).
    TuningFileWriter& SetVersion(uint16_t major, uint16_t minor, uint32_t patch);
    // Field alignment override (1 or 8) for tables and records.
    TuningFileWriter& SetAlignment(uint8_t alignment);
    TuningFileWriter& SetBinaryTag(const std::string& tag);
    TuningFileWriter& SetTool(const std::string& tool);
    TuningFileWriter& SetFlags(uint64_t flags);
    // Header tag text (default "VYR Veldarium Header").
    TuningFileWriter& SetHeaderTag(const std::string& tag);
    // Header file-size field override (default: the real size).
    TuningFileWriter& SetFileSizeField(uint32_t size);
    // Section count written in the header, whatever the table holds.
    TuningFileWriter& SetSectionCountField(uint32_t count);
    // Text of the 32-byte head of the mode section (4.0.0 and later).
    TuningFileWriter& SetModeHeaderText(const std::string& text);
    // Extra section-table entry with its own bytes placed in the file.
    TuningFileWriter& AddRawSection(uint32_t type, const std::vector<uint8_t>& bytes);
    // Leave a standard section out of the section table.
    TuningFileWriter& OmitSection(SectionType type);
    // Write the data-table section also when it has no entries (4.0.0 and later).
    TuningFileWriter& ForceDataTable(bool force = true);

    FileVersion Version() const { return m_version; }
    uint8_t Alignment() const { return m_alignment; }
    bool HasDataTable() const;

    // A record builder for this file's alignment.
    RecordBuilder Record() { return RecordBuilder(m_alignment, this); }

    // Mode-table entry; linkId and alwaysLoaded are written only where the version has them.
    TuningFileWriter& AddMode(uint32_t modeId, uint16_t modeType, uint16_t subMode, uint32_t parentId,
                              uint32_t linkId = kNoLink, uint32_t alwaysLoaded = 0);

    // Module entry; returns its ID. `dupId` is written where the version has the field.
    uint32_t AddModule(const std::string& name, FileVersion moduleVersion, uint32_t modeId,
                       const RecordBuilder& record, uint32_t dupId = 0);
    uint32_t AddModule(const std::string& name, FileVersion moduleVersion, uint32_t modeId,
                       const std::vector<uint8_t>& data, uint32_t dupId = 0);
    // Data entry (data table from 4.0.0, else a module-table entry with mode ID 0xFFFFFFFF);
    // returns its ID.
    uint32_t AddData(const RecordBuilder& record, uint32_t dupId = 0);
    uint32_t AddData(const std::vector<uint8_t>& data, uint32_t dupId = 0);
    // A new entry in the same table as `id`, with the same data (the same bytes in the data
    // section) and DuplicateID `id`; entry `id` also gets DuplicateID `id`. Returns the new ID.
    uint32_t DuplicateData(uint32_t id);
    uint32_t DuplicateModule(uint32_t id, uint32_t modeId);
    // Change the DuplicateID of an entry (kSameAsId: its own ID).
    void SetDuplicateId(bool moduleTable, uint32_t id, uint32_t dupId);
    // Order in which the entries of a table are laid out (IDs); default ascending.
    void SetEntryOrder(bool moduleTable, const std::vector<uint32_t>& ids);
    // ID written into the entry stored for `id` (to test bad IDs); the entry keeps its slot.
    void SetWrittenId(bool moduleTable, uint32_t id, uint32_t writtenId);

    uint32_t ModuleTableCount() const { return static_cast<uint32_t>(m_modules.size()); }
    uint32_t DataTableCount() const { return static_cast<uint32_t>(m_data.size()); }

    // Where things went in the last Build().
    struct Layout {
        uint32_t headerSize = 0;
        uint32_t sectionTableOffset = 0;
        uint32_t sectionCount = 0;
        uint32_t modeOffset = 0, modeSize = 0;
        uint32_t symbolOffset = 0, symbolSize = 0, symbolEntrySize = 0;
        uint32_t dataTableOffset = 0, dataTableSize = 0;
        uint32_t dataOffset = 0, dataSize = 0;
        uint32_t fileSize = 0;  // CRC included
    };
    // The whole file with the CRC-32 in its last four bytes.
    std::vector<uint8_t> Build();
    const Layout& LastLayout() const { return m_layout; }
    // Build and write to `path`; false when the file cannot be written.
    bool WriteToFile(const std::string& path);

    // Byte helpers for tests that patch a built file.
    static void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
    static uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset);
    // Recompute the CRC-32 trailer after a patch.
    static void FixCrc(std::vector<uint8_t>& bytes);
    static bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

    // The alignment a version implies.
    static uint8_t AlignmentFor(FileVersion v);

private:
    struct Entry {
        uint32_t id = 0;
        uint32_t writtenId = 0;
        std::string name;
        FileVersion version;
        uint32_t modeId = kNoMode;
        uint32_t dupId = 0;
        int32_t sharesWith = -1;  // index in the same table whose data bytes this entry reuses
        std::vector<uint8_t> data;
    };
    struct Mode {
        uint32_t id, parent, link, always;
        uint16_t type, sub;
    };
    struct RawSection {
        uint32_t type;
        std::vector<uint8_t> bytes;
    };

    std::vector<Entry>& Table(bool moduleTable);
    uint32_t AddEntry(bool moduleTable, Entry e);
    void WriteModes(std::vector<uint8_t>& out) const;
    void WriteTable(std::vector<uint8_t>& out, bool moduleTable, const std::vector<uint32_t>& dataOffsets) const;

    FileVersion m_version;
    uint8_t m_alignment;
    std::string m_headerTag = "VYR Veldarium Header";
    std::string m_binaryTag = "zubtest";
    std::string m_tool = "zubtest writer";
    std::string m_modeHeader = "zubtest modes";
    uint64_t m_flags = 0;
    bool m_fileSizeSet = false;
    uint32_t m_fileSizeField = 0;
    bool m_sectionCountSet = false;
    uint32_t m_sectionCountField = 0;
    bool m_forceDataTable = false;
    bool m_omit[4] = {false, false, false, false};
    std::vector<Mode> m_modes;
    std::vector<Entry> m_modules;
    std::vector<Entry> m_data;  // data-table entries (4.0.0 and later)
    std::vector<uint32_t> m_moduleOrder, m_dataOrder;
    std::vector<RawSection> m_rawSections;
    Layout m_layout;
};

}  // namespace zubtest
