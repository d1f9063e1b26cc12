// The mode section of a tuning file and the mode table and tree built from it.
#include <cstring>
#include <vector>

#include "platform/vexoalloc.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parametersetmanager.h"
#include "tuning/parser/parametersetmanagerlog.h"
#include "tuning/parser/sectionbytes.h"

namespace {

constexpr uint32_t kNoLink = 0xFFFFFFFFu;
constexpr uint32_t kModeHeaderSize = 32;

}  // namespace

ModeEntry* ParameterSetManager::GetModeEntry(unsigned int modeId) {
    // Also reached from module loads inside lookups, which hold the tree gate (see TreeReadMutex).
    ParameterMutexLock lock(TreeReadMutex(), true);
    return modeId < m_modeCount && m_modeTable != nullptr ? m_modeTable[modeId] : nullptr;
}

ModeEntry* ParameterSetManager::GetModeEntry(const TuningMode* branch, unsigned int count) {
    ParameterMutexLock lock(TreeReadMutex(), true);
    if (m_rootMode == nullptr) return nullptr;
    if (IsLazyFileMode()) LoadMode(branch, count, "Lirvak->GetModeEntry");
    ModeEntry* current = m_rootMode;
    unsigned int i = 1;
    while (current != nullptr && branch != nullptr && i < count) {
        unsigned int group = 1;
        while (i + group < count && branch[i + group].mode == branch[i].mode) ++group;
        current = current->FindMode(&branch[i], group, 0);
        i += group;
    }
    return current;
}

// The shape of the mode section: an optional head, then entries of one size.
struct ParameterSetManager::ModeSectionLayout {
    uint32_t headerSize = 0;
    uint32_t entrySize = 0;
    uint32_t count = 0;
    bool hasLink = false;    // 2.0.0 on: each entry names a linked mode
    bool hasAlways = false;  // 5.0.0 on: each entry says whether it is always loaded
};

// One entry of the mode section as the file gives it.
struct ParameterSetManager::ModeRecord {
    uint64_t modeId = 0;
    uint64_t mode = 0;
    uint64_t parentId = 0;
    uint64_t linkId = kNoLink;
    uint64_t always = 0;
};

bool ParameterSetManager::ReadModeSection(const unsigned char* data, uint32_t length, ParameterBinaryFile* file,
                                          uint8_t alignment) {
    if (m_modeOffset == 0 || m_modeSize == 0) return CreateDefaultModeTree();

    ModeSectionLayout layout;
    if (!MeasureModeSection(alignment, &layout)) return false;
    // Locate the section's bytes before anything is sized by its count.
    SectionBytes section;
    if (!LocateModeSection(data, length, file, &section)) return false;
    if (!AllocateModeTable(layout.count)) return false;

    FieldReader fields(section, alignment);
    fields.Position() += layout.headerSize;  // the head text is not used
    for (uint32_t n = 0; n < layout.count; ++n) {
        ModeRecord record;
        if (!ReadModeRecord(fields, layout, &record)) return false;
        if (!CheckModeRecord(record, layout.count)) return false;
        if (!PlaceModeEntry(record)) return false;
    }
    return CheckModeLinks();
}

bool ParameterSetManager::CreateDefaultModeTree() {
    PSM_LOG(LogDebug, "ReadModeSection: No mode table in binary, ModeOffset(%d) ModeSize(%d), creating default\n",
            m_modeOffset, m_modeSize);
    m_modeTable = static_cast<ModeEntry**>(VexoCalloc(sizeof(ModeEntry*), Vexo::Alloc::kBlock, __FILE__, __LINE__));
    ModeEntry* root = new ModeEntry(true, true);
    if (m_modeTable == nullptr || root == nullptr) {
        delete root;
        SetError("ReadModeSection: Failed to allocate the mode table");
        return false;
    }
    root->Initialize(0, ModeUnion(), nullptr);
    m_modeCount = 1;
    m_modeTable[0] = root;
    m_rootMode = root;
    return true;
}

bool ParameterSetManager::MeasureModeSection(uint8_t alignment, ModeSectionLayout* layout) {
    layout->headerSize = m_binaryVersion >= VersionUnion(4, 0, 0) ? kModeHeaderSize : 0;
    layout->entrySize = m_symbolTable->GetModeEntrySize(alignment);
    layout->count = m_modeSize >= layout->headerSize ? (m_modeSize - layout->headerSize) / layout->entrySize : 0;
    layout->hasLink = m_binaryVersion >= VersionUnion(2, 0, 0);
    layout->hasAlways = m_binaryVersion >= VersionUnion(5, 0, 0);
    // The section holds whole entries only.
    const uint64_t expected = uint64_t{layout->headerSize} + uint64_t{layout->count} * layout->entrySize;
    if (expected != m_modeSize) {
        PSM_LOG(LogError, "ReadModeSection: ModeSize %d does not match expected size %d\n", m_modeSize,
                static_cast<int>(expected));
        return false;
    }
    return true;
}

bool ParameterSetManager::LocateModeSection(const unsigned char* data, uint32_t length, ParameterBinaryFile* file,
                                            SectionBytes* section) {
    if (file != nullptr) {
        *section = SectionBytes::Read(file, m_modeOffset, m_modeSize);
        if (!section->Valid()) {
            PSM_LOG(LogError, "ReadModeSection: Failed to read %d bytes for mode table from binary file\n", m_modeSize);
            SetError("ReadModeSection: Failed, buffer is nullptr");
            return false;
        }
        return true;
    }
    if (data == nullptr) {
        SetError("ReadModeSection: Failed, buffer is nullptr");
        return false;
    }
    if (length == 0) {
        SetError("ReadModeSection: Failed, buffer length is 0");
        return false;
    }
    // The entries are read within the section, and the section must lie within the buffer.
    if (size_t{m_modeOffset} > length || size_t{length} - m_modeOffset < m_modeSize) {
        PSM_LOG(LogError, "Failed to read %lld bytes from binary file offset %d, length %d\n",
                static_cast<long long>(m_modeSize), m_modeOffset, length);
        SetError("ReadModeSection: Mode section exceeds the binary data");
        return false;
    }
    *section = SectionBytes::View(data, m_modeOffset, m_modeOffset + m_modeSize);
    return true;
}

bool ParameterSetManager::AllocateModeTable(uint32_t count) {
    m_modeCount = count;
    if (count == 0) return true;
    m_modeTable = static_cast<ModeEntry**>(
        VexoCalloc(sizeof(ModeEntry*) * size_t{count}, Vexo::Alloc::kBlock, __FILE__, __LINE__));
    if (m_modeTable == nullptr) {
        m_modeCount = 0;
        SetError("ReadModeSection: Failed to allocate the mode table");
        return false;
    }
    return true;
}

bool ParameterSetManager::ReadModeRecord(FieldReader& fields, const ModeSectionLayout& layout, ModeRecord* record) {
    const uint32_t fieldStart = fields.Position();
    const bool whole = fields.Read(4, &record->modeId) && fields.Read(8, &record->mode) &&
                       fields.Read(4, &record->parentId) && (!layout.hasLink || fields.Read(4, &record->linkId)) &&
                       (!layout.hasAlways || fields.Read(4, &record->always));
    if (!whole) {
        // A section cut short is a failed load, not a tree of the entries that fitted.
        PSM_LOG(LogError, "Failed to read %lld bytes from binary file offset %d, length %d\n",
                static_cast<long long>(layout.entrySize), fieldStart, static_cast<int>(fields.End()));
        SetError("ReadModeSection: Mode table data cut short");
        return false;
    }
    return true;
}

bool ParameterSetManager::CheckModeRecord(const ModeRecord& record, uint32_t count) {
    if (record.modeId >= count) {
        SetError("ReadModeSection: Mode ID exceeds mode count");
        return false;
    }
    if (record.parentId >= count) {
        SetError("ReadModeSection: Parent Mode ID exceeds mode count");
        return false;
    }
    if (record.linkId != kNoLink && record.linkId >= count) {
        SetError("ReadModeSection: Link Mode ID exceeds mode count");
        return false;
    }
    return true;
}

bool ParameterSetManager::PlaceModeEntry(const ModeRecord& record) {
    ModeEntry** link = record.linkId != kNoLink ? &m_modeTable[record.linkId] : nullptr;
    const ModeUnion modeWord(record.mode);
    ModeEntry* placed = nullptr;
    ModeEntry* parent = record.parentId != record.modeId ? m_modeTable[record.parentId] : nullptr;
    if (parent != nullptr && parent->m_mode.Mode == modeWord.Mode && parent->m_mode.SubMode == modeWord.SubMode) {
        placed = parent;  // same mode as its parent: the id shares the parent's entry
    } else {
        placed = new ModeEntry(!IsLazyFileMode(), (record.always & 1) != 0);
        if (placed == nullptr) {
            SetError("ReadModeSection: Failed to allocate a mode entry");
            return false;
        }
        placed->Initialize(static_cast<uint32_t>(record.modeId), modeWord, link);
        if (parent != nullptr) {
            parent->AddMode(placed);
        } else if (m_rootMode != nullptr && !KeepDetachedMode(placed)) {
            return false;
        }
    }
    m_modeTable[record.modeId] = placed;
    if (m_rootMode == nullptr) {
        m_rootMode = placed;
        placed->m_loaded = placed->m_alwaysLoaded = true;
    } else if (placed->m_mode.Mode == 0 || placed->m_mode.Mode == 1) {
        placed->m_loaded = placed->m_alwaysLoaded = true;
    }
    return true;
}

bool ParameterSetManager::KeepDetachedMode(ModeEntry* entry) {
    // Not part of the tree (listed before its parent, or a second root): kept here so that it is
    // released with the tree.
    const uint32_t before = m_detachedModes.m_count;
    m_detachedModes.Insert(before, entry);
    if (m_detachedModes.m_count != before) return true;
    delete entry;
    SetError("ReadModeSection: Failed to allocate a mode entry");
    return false;
}

bool ParameterSetManager::CheckModeLinks() {
    // Each slot leads to at most one other slot (the link of the entry it holds), so the links
    // form chains that either end or run into a cycle. Walk each chain once, marking slots.
    enum : uint8_t { kUnvisited = 0, kOnPath = 1, kDone = 2 };
    std::vector<uint8_t> state(m_modeCount, kUnvisited);
    std::vector<uint32_t> path;
    for (uint32_t start = 0; start < m_modeCount; ++start) {
        uint32_t slot = start;
        path.clear();
        while (true) {
            if (state[slot] == kDone) break;
            if (state[slot] == kOnPath) {
                SetError("ReadModeSection: Mode link cycle");
                return false;
            }
            state[slot] = kOnPath;
            path.push_back(slot);
            ModeEntry* entry = m_modeTable[slot];
            if (entry == nullptr || entry->m_link == nullptr) break;
            slot = static_cast<uint32_t>(entry->m_link - m_modeTable);
        }
        for (uint32_t visited : path) state[visited] = kDone;
    }
    // Entries outside the slots (a slot id listed twice) link into the slots checked above.
    return true;
}
