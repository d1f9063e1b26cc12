// Loading and unloading of generated structures by their descriptors.
#include <cstdio>
#include <cstring>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parameterutils.h"
#include "tuning/parser/plist.h"
#include "tuning/records/recordcursor.h"
#include "tuning/records/recordengine.h"
#include "tuning/records/recordlists.h"

namespace zub {
namespace records {

namespace {

constexpr const char kReadFailed[] = "Failed to read symbol table entry\n";

// Nesting of structures is fixed by the schema; lists of structures may nest through shared
// entries, so kMaxDepth (recordlists.h) keeps a hostile file from recursing without end.

// A list block whose elements are being read; the chain of them leads back to the record.
struct Frame {
    const void* block;
    const Frame* outer;
};

struct Loader {
    unsigned char alignment;
    const char* source;
    int depth;
    const Frame* frames;  // blocks being read around this structure
};

bool BeingRead(const Frame* frames, const void* block) {
    for (const Frame* f = frames; f != nullptr; f = f->outer) {
        if (f->block == block) return true;
    }
    return false;
}

IParameterLoggingAPI* LoggerOf(ParameterFileSymbolTableEntry* entry) {
    return entry != nullptr ? cursor::Logger(entry) : nullptr;
}

void LogReadFailed(ParameterFileSymbolTableEntry* entry, const char* source, uint32_t site) {
    ParameterLogging::Write(LoggerOf(entry), ParameterLogging::LogError, source, static_cast<int>(site), kReadFailed);
}

// Whether an enumeration of `owner` logs the read failure when its own read fails.
bool EnumsLog(const StructDesc& owner) { return (owner.cascade & kEnumOwnFailure) != 0; }

// The read kind of a member as the cascade bits name it; 0 for members that never log for
// themselves (nested structures and arrays of them, hidden words, raw blocks).
uint8_t ReadKindBit(const MemberDesc& m) {
    switch (m.kind) {
        case Kind::Scalar:
            return kLogScalar;
        case Kind::Enum:
            return kLogEnum;
        case Kind::Array:
            if ((m.flags & kElemEnum) != 0) return kLogEnum;
            return m.sub == kNoLink ? kLogArray : 0;
        case Kind::List:
            return kLogCount;
        case Kind::String:
            return kLogLength;
        case Kind::Optional:
            return kLogPresence;
        case Kind::Struct:
        case Kind::Hidden:
        case Kind::Raw:
            return 0;
    }
    return 0;
}

// Members that log the read failure when a member before them failed: those whose read kind the
// structure's cascade names.
bool LogsAfterFailure(const MemberDesc& m, const StructDesc& owner) { return (ReadKindBit(m) & owner.cascade) != 0; }

// Bytes a value of width w takes in a file of `alignment`: the position moves by max(w, alignment).
uint32_t Slot(uint32_t width, unsigned char alignment) { return width > alignment ? width : alignment; }

// The entry's data when it has `bytes` left at its position; null otherwise (or without data).
const unsigned char* DataHolding(ParameterFileSymbolTableEntry* entry, uint64_t bytes) {
    if (entry == nullptr) return nullptr;
    const unsigned char* data = cursor::Data(entry);
    if (data == nullptr) return nullptr;
    const uint32_t size = cursor::Size(entry);
    const uint32_t pos = cursor::Position(entry);
    return pos <= size && bytes <= size - pos ? data : nullptr;
}

// The read rule of one value of width w: data present and w bytes left at the position;
// the position then moves by its slot.
bool ReadValue(ParameterFileSymbolTableEntry* entry, void* dst, uint32_t width, unsigned char alignment) {
    const unsigned char* data = DataHolding(entry, width);
    if (data == nullptr) return false;
    uint32_t& pos = cursor::Position(entry);
    std::memcpy(dst, data + pos, width);
    const uint32_t step = Slot(width, alignment);
    pos = (pos > UINT32_MAX - step) ? UINT32_MAX : pos + step;
    return true;
}

// A value read straight from the cursor (a scalar, or the count, length or presence word ahead
// of a pointer entry); a failed read logs the read failure at the member's site.
bool ReadOrLog(ParameterFileSymbolTableEntry* entry, void* dst, uint32_t width, const MemberDesc& m,
               const Loader& loader) {
    if (ReadValue(entry, dst, width, loader.alignment)) return true;
    LogReadFailed(entry, loader.source, m.site);
    return false;
}

bool IsAccepted(const EnumDesc& desc, uint32_t value) {
    for (uint32_t i = 0; i < desc.rangeCount; ++i) {
        if (value >= desc.ranges[i][0] && value <= desc.ranges[i][1]) return true;
    }
    return false;
}

bool LoadEnum(const EnumDesc& desc, const char* source, uint32_t site, ParameterFileSymbolTableEntry* entry,
              uint32_t* value, unsigned char alignment) {
    if (entry == nullptr) return false;
    if (desc.read != nullptr) return desc.read(entry, value, alignment);
    if (desc.source != nullptr) source = desc.source;
    if (desc.line != 0) site = desc.line;
    bool ok = false;
    const uint32_t read = cursor::ReadEnum(entry, ok, alignment);
    if (!ok) return false;
    if (IsAccepted(desc, read)) {
        *value = read;
    } else {
        char format[256];
        Vexo::OsUtils::SNPrintF(format, sizeof format, "Invalid value(%% u) converting UINT32 to %s", desc.name);
        ParameterLogging::Write(LoggerOf(entry), ParameterLogging::LogError, source, static_cast<int>(site), format,
                                read);
    }
    return true;
}

bool LoadStructAt(const StructDesc& desc, unsigned char* record, ParameterFileSymbolTableEntry* entry,
                  const Loader& loader, bool nested);

// Bytes of a fixed array of values or a raw block: one block in the file and in the record.
uint64_t BlockBytes(const MemberDesc& m) {
    return uint64_t{m.count} * (m.kind == Kind::Raw ? 1u : StoreWidth(m.store));
}

// Least bytes a structure takes in the file (its direct slots and blocks); saturates.
uint64_t MinStructBytes(const StructDesc& desc, unsigned char alignment, int depth) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < desc.memberCount && depth < kMaxDepth; ++i) {
        const MemberDesc& m = desc.members[i];
        switch (m.kind) {
            case Kind::Scalar:
            case Kind::Enum:
                total += Slot(StoreWidth(m.store), alignment);
                break;
            case Kind::Array:
            case Kind::Raw:
                if (m.sub != kNoLink) {
                    total += uint64_t{m.count} * MinStructBytes(*SubOf(desc, m), alignment, depth + 1);
                } else {
                    total += (m.flags & kElemEnum) != 0 ? uint64_t{m.count} * Slot(4, alignment) : BlockBytes(m);
                }
                break;
            case Kind::Struct:
                total += MinStructBytes(*SubOf(desc, m), alignment, depth + 1);
                break;
            case Kind::List:
            case Kind::String:
            case Kind::Optional:
                total += 2u * Slot(4, alignment);
                break;
            case Kind::Hidden:
                break;
        }
    }
    return total;
}

// Least data bytes one element of a list takes in the file (at least 1).
uint32_t MinElementBytes(const MemberDesc& m, const StructDesc& owner, unsigned char alignment) {
    uint64_t bytes = StoreWidth(m.store);                              // scalars: one packed block
    if ((m.flags & kElemEnum) != 0) bytes = Slot(4, alignment);        // one slot per value
    if (m.sub != kNoLink) bytes = MinStructBytes(*SubOf(owner, m), alignment, 0);
    if ((m.flags & kElemString) != 0) bytes = 2u * Slot(4, alignment);  // length and pointer entry
    if (bytes == 0) return 1;  // empty elements still count one byte each against the data
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// Whether a list of `count` elements is one no entry of the file could ever fill: its elements
// would need more bytes than the file's whole data section holds (elements read one by one need
// their own bytes only, the padding after the last may be absent; a block of values is one
// read). Such a block is treated as one the allocator cannot provide, so a hostile count costs
// no memory; any count the file could hold is allocated and read element by element.
bool BeyondFile(const MemberDesc& m, const StructDesc& owner, ParameterFileSymbolTableEntry* elems,
                unsigned char alignment, uint32_t count, bool structured, size_t elemSize) {
    const uint64_t minBytes = MinElementBytes(m, owner, alignment);
    const uint64_t needed = structured ? uint64_t{count - 1} * minBytes + 1 : uint64_t{count} * minBytes;
    return needed > cursor::DataSectionBytes(elems) || elemSize == 0 || count > SIZE_MAX / elemSize;
}

// The words of a counted list in the record, for writing (see LoadList).
struct ListFields {
    uint32_t* count;
    uint32_t* id;
    void** items;
};

ListFields ListOf(unsigned char* record, const MemberDesc& m) {
    unsigned char* base = record + m.offset;
    return {reinterpret_cast<uint32_t*>(base), reinterpret_cast<uint32_t*>(base + 4),
            reinterpret_cast<void**>(base + m.itemOffset)};
}

size_t ElementSize(const MemberDesc& m, const StructDesc& owner) {
    if ((m.flags & kElemString) != 0) return sizeof(char*);
    return m.sub != kNoLink ? SubOf(owner, m)->size : StoreWidth(m.store);
}

bool ReadText(char** text, const MemberDesc& m, ParameterFileSymbolTableEntry* entry, const Loader& loader);

void LogList(ParameterFileSymbolTableEntry* entry, const Loader& loader, const StructDesc& owner, const MemberDesc& m,
             const char* format,
             uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    ParameterLogging::Write(LoggerOf(entry), ParameterLogging::LogError, loader.source, static_cast<int>(m.site), format,
                            NameOf(owner, m), a, b, c);
}

// Counted list: u32 count, then a pointer entry whose data hold the elements back to back.
// Record layout: u32 count, u32 data-table ID, element pointer (aligned as a pointer).
// A block found shared is taken as it is. A new block is registered before its elements are
// read, so a list that leads back to a block still being read (a cycle in a crafted file) finds
// itself among the blocks around it and is refused, as are lists nested beyond kMaxDepth.
bool LoadList(const MemberDesc& m, const StructDesc& owner, unsigned char* record,
              ParameterFileSymbolTableEntry* entry, const Loader& loader) {
    ListFields f = ListOf(record, m);
    uint32_t count = 0;
    if (!ReadOrLog(entry, &count, 4, m, loader)) return false;
    ParameterFileSymbolTableEntry* elems = cursor::FollowPointer(entry, loader.alignment);
    if (elems == nullptr) {
        *f.count = 0;
        return false;
    }
    *f.id = cursor::Id(elems);
    const StructDesc* sub = SubOf(owner, m);
    // Lists of structures, enumerations and texts are shared blocks read element by element.
    const bool structured = sub != nullptr || (m.flags & (kElemEnum | kElemString)) != 0;
    bool ok = true;
    if (void* shared = cursor::GetDupObject(elems, count, loader.source, m.site)) {
        if (BeingRead(loader.frames, shared)) {
            LogList(entry, loader, owner, m, "%s: list refers back to a list that holds it\n");
            cursor::ReleaseDupObject(cursor::Table(elems), shared);
            ok = false;
        } else {
            *f.items = shared;
            *f.count = count;
        }
    } else if (count != 0) {
        const size_t elemSize = ElementSize(m, owner);
        void* block = nullptr;
        if (structured && sub != nullptr && loader.depth >= kMaxDepth) {
            LogList(entry, loader, owner, m, "%s: lists nested deeper than %u levels\n", static_cast<uint32_t>(kMaxDepth));
            ok = false;
        } else if (structured) {
            if (!BeyondFile(m, owner, elems, loader.alignment, count, true, elemSize)) {
                block = VexoCalloc(static_cast<size_t>(count) * elemSize, Vexo::Alloc::kBlock, loader.source, m.site);
            }
            // Families that register before testing the allocation offer a missing block too
            // (the registry refuses it with a line of its own).
            if (block != nullptr || (owner.lists & kListsRegisterFailed) != 0) {
                cursor::SetDupObject(elems, block, count, loader.source, m.site);
            }
            if (block == nullptr) {
                // The load goes on without the list.
                LogList(entry, loader, owner, m, "Failed to allocate %s\n");
                *f.count = 0;
            } else {
                // The count and the block stay when an element fails; Unload gives them back.
                *f.items = block;
                *f.count = count;
                const Frame frame{block, loader.frames};
                const Loader inner{loader.alignment, loader.source, loader.depth + 1, &frame};
                unsigned char* item = static_cast<unsigned char*>(block);
                for (uint32_t i = 0; i < count && ok; ++i, item += elemSize) {
                    if (sub != nullptr) {
                        ok = LoadStructAt(*sub, item, elems, inner, true);
                    } else if ((m.flags & kElemString) != 0) {
                        // An element that cannot be read stays null and fails the list.
                        ok = ReadText(reinterpret_cast<char**>(item), m, elems, loader);
                    } else {
                        ok = LoadEnum(*EnumOf(owner, m), loader.source, m.site, elems, reinterpret_cast<uint32_t*>(item),
                                      loader.alignment);
                    }
                }
            }
        } else {
            // A block of values is this holder's own, read in one piece; one that cannot be had or
            // filled fails the load.
            if (!BeyondFile(m, owner, elems, loader.alignment, count, false, elemSize)) {
                block = VexoCalloc(static_cast<size_t>(count) * elemSize, Vexo::Alloc::kBlock, loader.source, m.site);
            }
            const uint32_t bytes = static_cast<uint32_t>(count * elemSize);
            if (block == nullptr ||
                !ParameterUtils::ReadBuffer(block, cursor::Data(elems), cursor::Size(elems),
                                            &cursor::Position(elems), bytes, loader.alignment, LoggerOf(elems))) {
                VexoFree(block, Vexo::Alloc::kBlockFree, loader.source, m.site);
                LogList(entry, loader, owner, m, "Failed to allocate %s\n");
                *f.items = nullptr;
                *f.count = 0;
                ok = false;
            } else {
                *f.items = block;
                *f.count = count;
            }
        }
    }
    cursor::DeleteCursor(elems);
    return ok;
}

// A text at the cursor: u32 declared length, then the pointer entry of the characters; shared
// through the cursor's duplicate registry.
bool ReadText(char** text, const MemberDesc& m, ParameterFileSymbolTableEntry* entry, const Loader& loader) {
    *text = nullptr;
    uint32_t length = 0;
    if (!ReadOrLog(entry, &length, 4, m, loader)) return false;
    ParameterFileSymbolTableEntry* chars = cursor::FollowPointer(entry, loader.alignment);
    if (chars == nullptr) return false;
    const bool ok = cursor::ReadString(chars, text, length, loader.alignment) && *text != nullptr;
    cursor::DeleteCursor(chars);
    return ok;
}

bool LoadString(const MemberDesc& m, unsigned char* record, ParameterFileSymbolTableEntry* entry,
                const Loader& loader) {
    return ReadText(reinterpret_cast<char**>(record + m.offset), m, entry, loader);
}

// Optional single member: u32 presence count, the ID of the entry being read, then the member
// read from a pointer entry when present.
bool LoadOptional(const MemberDesc& m, const StructDesc& owner, unsigned char* record,
                  ParameterFileSymbolTableEntry* entry, const Loader& loader) {
    unsigned char* base = record + m.offset;
    uint32_t present = 0;
    if (!ReadOrLog(entry, &present, 4, m, loader)) return false;
    std::memcpy(base, &present, 4);
    const uint32_t id = cursor::Id(entry);
    std::memcpy(base + 4, &id, 4);
    ParameterFileSymbolTableEntry* inner = cursor::FollowPointer(entry, loader.alignment);
    if (inner == nullptr) return false;
    bool ok = true;
    if (present != 0) {
        unsigned char* item = base + m.itemOffset;
        if (m.sub != kNoLink) {
            ok = loader.depth < kMaxDepth &&
                 LoadStructAt(*SubOf(owner, m), item, inner,
                              Loader{loader.alignment, loader.source, loader.depth + 1, loader.frames}, true);
        } else if ((m.flags & kElemEnum) != 0) {
            // Read and checked as any enumeration; it logs the read failure only where the
            // structure's enumerations do.
            ok = LoadEnum(*EnumOf(owner, m), loader.source, m.site, inner, reinterpret_cast<uint32_t*>(item),
                          loader.alignment);
            if (!ok && EnumsLog(owner)) LogReadFailed(inner, loader.source, m.site);
        } else if ((m.flags & kElemString) != 0) {
            // The pointed entry holds a text member: the characters lie one entry further.
            ok = ReadText(reinterpret_cast<char**>(item), m, inner, loader);
        } else {
            ok = ReadOrLog(inner, item, StoreWidth(m.store), m, loader);
        }
    }
    cursor::DeleteCursor(inner);
    return ok;
}

bool LoadMember(const MemberDesc& m, const StructDesc& owner, unsigned char* record,
                ParameterFileSymbolTableEntry* entry, const Loader& loader) {
    unsigned char* field = record + m.offset;
    switch (m.kind) {
        case Kind::Scalar:
            return ReadOrLog(entry, field, StoreWidth(m.store), m, loader);
        case Kind::Enum:
            if (LoadEnum(*EnumOf(owner, m), loader.source, m.site, entry, reinterpret_cast<uint32_t*>(field),
                         loader.alignment)) {
                return true;
            }
            if (EnumsLog(owner)) LogReadFailed(entry, loader.source, m.site);
            return false;
        case Kind::Array:
        case Kind::Raw:
            if (m.sub != kNoLink) {
                // In place, in index order; the first element that fails ends the array. Each element
                // clears its own members as it loads; the elements after the failing one are not
                // loaded, so they are cleared here (this load has put nothing in them to give back).
                const StructDesc& sub = *SubOf(owner, m);
                for (uint32_t i = 0; i < m.count; ++i) {
                    unsigned char* element = field + size_t{i} * sub.size;
                    if (!LoadStructAt(sub, element, entry, loader, true)) {
                        std::memset(element + sub.size, 0, size_t{m.count - 1 - i} * sub.size);
                        return false;
                    }
                }
                return true;
            }
            if ((m.flags & kElemEnum) != 0) {
                for (uint32_t i = 0; i < m.count; ++i) {
                    if (!LoadEnum(*EnumOf(owner, m), loader.source, m.site, entry, reinterpret_cast<uint32_t*>(field) + i,
                                  loader.alignment)) {
                        if (EnumsLog(owner)) LogReadFailed(entry, loader.source, m.site);
                        return false;
                    }
                }
                return true;
            }
            // One block copy; without data the member fails without the short-read line.
            if (entry != nullptr && cursor::Data(entry) != nullptr &&
                ParameterUtils::ReadBuffer(field, cursor::Data(entry), cursor::Size(entry), &cursor::Position(entry),
                                           static_cast<uint32_t>(BlockBytes(m)), loader.alignment,
                                           cursor::Logger(entry))) {
                return true;
            }
            if (m.kind == Kind::Array && (owner.cascade & kArrayOwnFailure) != 0) {
                LogReadFailed(entry, loader.source, m.site);
            }
            return false;
        case Kind::Struct:
            return LoadStructAt(*SubOf(owner, m), field, entry, loader, true);
        case Kind::List:
            return LoadList(m, owner, record, entry, loader);
        case Kind::String:
            return LoadString(m, record, entry, loader);
        case Kind::Optional:
            return LoadOptional(m, owner, record, entry, loader);
        case Kind::Hidden:
            return true;
    }
    return false;
}

size_t MemberBytes(const MemberDesc& m, const StructDesc& owner, uint32_t index) {
    // Up to the next member, or the end of the structure: padding goes with the member.
    const uint32_t end = index + 1 < owner.memberCount ? owner.members[index + 1].offset : owner.size;
    return end - m.offset;
}

// A fixed block whose bytes are all present is overwritten whole, so it needs no clearing.
bool WholeBlockPresent(const MemberDesc& m, ParameterFileSymbolTableEntry* entry) {
    if ((m.kind != Kind::Array && m.kind != Kind::Raw) || (m.flags & kElemEnum) != 0 || m.sub != kNoLink) return false;
    return DataHolding(entry, BlockBytes(m)) != nullptr;
}

// Scalars from `first` on of one width, back to back in the record (no padding between them).
uint32_t ScalarRun(const StructDesc& desc, uint32_t first) {
    const MemberDesc& m = desc.members[first];
    const uint32_t width = StoreWidth(m.store);
    uint32_t n = 1;
    while (first + n < desc.memberCount) {
        const MemberDesc& next = desc.members[first + n];
        if (next.kind != Kind::Scalar || StoreWidth(next.store) != width ||
            next.offset != m.offset + uint64_t{n} * width) {
            break;
        }
        ++n;
    }
    return n;
}

// The `count` scalars of a run starting at member `first`, read in one pass when the entry holds
// every one of them: the same values, position and cleared padding as reading them one by one.
// False (nothing read or moved) when any of them is missing; they are then read one at a time.
bool ReadScalarRun(const StructDesc& desc, uint32_t first, uint32_t count, unsigned char* record,
                   ParameterFileSymbolTableEntry* entry, unsigned char alignment) {
    const MemberDesc& m = desc.members[first];
    const uint32_t width = StoreWidth(m.store);
    if (width == 0) return false;
    const uint32_t step = Slot(width, alignment);
    // From the first value to the end of the last.
    const unsigned char* data = DataHolding(entry, uint64_t{count - 1} * step + width);
    if (data == nullptr) return false;
    uint32_t& pos = cursor::Position(entry);
    unsigned char* field = record + m.offset;
    const unsigned char* from = data + pos;
    if (step == width) {
        std::memcpy(field, from, size_t{count} * width);
    } else {
        for (uint32_t k = 0; k < count; ++k) std::memcpy(field + size_t{k} * width, from + size_t{k} * step, width);
    }
    // Padding after the run's last member, as the one-by-one read clears it.
    const uint32_t end = first + count - 1;
    const size_t lastBytes = MemberBytes(desc.members[end], desc, end);
    if (lastBytes > width) std::memset(record + desc.members[end].offset + width, 0, lastBytes - width);
    const uint64_t next = uint64_t{pos} + uint64_t{count} * step;
    pos = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    return true;
}

// Bytes a structure takes in a file of `alignment` when its file image is its memory image:
// every member a value, a block of values or such a structure (or a fixed array of them), each
// read advancing by exactly its bytes in the record, with no padding or hidden word anywhere.
// 0 otherwise (or for a structure of no bytes).
uint32_t FlatBytes(const StructDesc& desc, unsigned char alignment, int depth) {
    if (depth >= kMaxDepth) return 0;
    const uint32_t a = alignment == 0 ? 1 : alignment;
    uint64_t total = 0;
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const MemberDesc& m = desc.members[i];
        if (m.offset != total) return 0;
        uint64_t bytes = 0;
        if (m.kind == Kind::Scalar) {
            bytes = StoreWidth(m.store);
            if (bytes == 0 || Slot(static_cast<uint32_t>(bytes), alignment) != bytes) return 0;
        } else if ((m.kind == Kind::Array || m.kind == Kind::Raw) && m.sub == kNoLink && (m.flags & kElemEnum) == 0) {
            bytes = BlockBytes(m);
            if (m.kind == Kind::Array && StoreWidth(m.store) == 0) return 0;
            if (bytes % a != 0) return 0;
        } else if (m.kind == Kind::Struct || (m.kind == Kind::Array && m.sub != kNoLink)) {
            const StructDesc& sub = *SubOf(desc, m);
            const uint32_t one = FlatBytes(sub, alignment, depth + 1);
            if (one == 0 || one != sub.size) return 0;
            bytes = uint64_t{m.kind == Kind::Struct ? 1u : m.count} * one;
        } else {
            return 0;
        }
        if (bytes != MemberBytes(m, desc, i)) return 0;
        total += bytes;
    }
    return total == desc.size && total <= UINT32_MAX ? static_cast<uint32_t>(total) : 0;
}

// FlatBytes, remembered per thread for the structures it has met (the descriptors are constant).
uint32_t CachedFlatBytes(const StructDesc& desc, unsigned char alignment) {
    struct Known {
        const StructDesc* desc;
        unsigned char alignment;
        uint32_t bytes;
    };
    static thread_local Known known[256];
    Known& slot = known[(reinterpret_cast<uintptr_t>(&desc) / alignof(StructDesc)) % 256];
    if (slot.desc != &desc || slot.alignment != alignment) slot = Known{&desc, alignment, FlatBytes(desc, alignment, 0)};
    return slot.bytes;
}

// A structure whose file image is its memory image, read with one check and one copy when the
// entry holds all of it: the same bytes and position as reading its members one by one, none of
// which can fail then. False (nothing read or moved) otherwise.
bool ReadFlatStruct(const StructDesc& desc, unsigned char* record, ParameterFileSymbolTableEntry* entry,
                    unsigned char alignment) {
    const uint32_t bytes = CachedFlatBytes(desc, alignment);
    if (bytes == 0) return false;
    const unsigned char* data = DataHolding(entry, bytes);
    if (data == nullptr) return false;
    uint32_t& pos = cursor::Position(entry);
    std::memcpy(record, data + pos, bytes);
    pos += bytes;
    return true;
}

// Every member ends cleared or read: members are cleared just before their read (a nested
// structure clears its own, an array of structures the elements after its failing one), and from
// the first failure on every later member is cleared.
// This gives the result of clearing the whole structure first without writing every block twice.
// `nested`: the structure is loaded as part of its holder, which clears its hidden words too.
bool LoadStructAt(const StructDesc& desc, unsigned char* record, ParameterFileSymbolTableEntry* entry,
                  const Loader& outer, bool nested) {
    if (ReadFlatStruct(desc, record, entry, outer.alignment)) return true;
    // Log lines and duplicate-registry sites name the unit that declares the structure.
    const Loader loader{outer.alignment, SourceOf(desc), outer.depth, outer.frames};
    bool failed = false;
    uint32_t singly = 0;  // members before this index are read one by one (their run did not fit)
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const MemberDesc& m = desc.members[i];
        unsigned char* field = record + m.offset;
        const size_t bytes = MemberBytes(m, desc, i);
        if (m.kind == Kind::Hidden) {
            if (nested) std::memset(field, 0, bytes);
            continue;
        }
        if (failed) {
            std::memset(field, 0, bytes);
            if (LogsAfterFailure(m, desc)) LogReadFailed(entry, loader.source, m.site);
            continue;
        }
        if (m.kind == Kind::Scalar && i >= singly) {
            const uint32_t run = ScalarRun(desc, i);
            if (run > 1) {
                if (ReadScalarRun(desc, i, run, record, entry, loader.alignment)) {
                    i += run - 1;
                    continue;
                }
                singly = i + run;
            }
        }
        if (m.kind != Kind::Struct && !(m.kind == Kind::Array && m.sub != kNoLink) && !WholeBlockPresent(m, entry)) {
            std::memset(field, 0, bytes);
        }
        if (!LoadMember(m, desc, record, entry, loader)) failed = true;
    }
    return !failed;
}

// One step of an unload walk: the members of a structure, or the elements of a list block
// whose last reference went (the block is freed once they are done).
struct UnloadFrame {
    const StructDesc* desc;  // the structure, or the element type of the block
    unsigned char* base;     // the structure, or the block
    uint32_t next;           // next member, or next element
    uint32_t count;          // elements of the block; 0 for a structure
    const MemberDesc* list;  // the list member that held the block (freed after its elements), or
                             // the fixed array of structures; null for a structure
};

constexpr uint32_t kUnloadGrowth = 64;

bool Push(PList<UnloadFrame>& stack, const UnloadFrame& frame) {
    const uint32_t before = stack.m_count;
    stack.Insert(stack.m_count, frame);
    return stack.m_count != before;
}

// A text goes back to the registry; it is freed on its last reference. Without a table it is
// only dropped: other holders may share it, and only the table knows.
void ReleaseText(char** text, const MemberDesc& m, const char* source, ParameterFileSymbolTable* table) {
    if (table != nullptr && *text != nullptr && cursor::ReleaseDupObject(table, *text)) {
        VexoFree(*text, Vexo::Alloc::kBlockFree, source, m.site);
    }
    *text = nullptr;
}

// One member of a structure being unloaded: strings and lists go back to the registry now; a
// list block freed by this holder has its elements walked (a frame) before the block is freed.
void UnloadMember(const MemberDesc& m, const StructDesc& owner, unsigned char* record, const char* source,
                  ParameterFileSymbolTable* table, PList<UnloadFrame>& stack) {
    const StructDesc* sub = SubOf(owner, m);
    unsigned char* field = record + m.offset;
    switch (m.kind) {
        case Kind::Struct:
            Push(stack, UnloadFrame{sub, field, 0, 0, nullptr});
            break;
        case Kind::Array:
            if (sub != nullptr && m.count != 0) Push(stack, UnloadFrame{sub, field, 0, m.count, &m});
            break;
        case Kind::Optional:
            if (sub != nullptr) Push(stack, UnloadFrame{sub, field + m.itemOffset, 0, 0, nullptr});
            if ((m.flags & kElemString) != 0) ReleaseText(reinterpret_cast<char**>(field + m.itemOffset), m, source, table);
            break;
        case Kind::String:
            ReleaseText(reinterpret_cast<char**>(field), m, source, table);
            break;
        case Kind::List: {
            ListFields f = ListOf(record, m);
            void* items = *f.items;
            const uint32_t count = *f.count;
            *f.items = nullptr;
            if ((owner.lists & kListsKeepCounts) == 0) *f.count = 0;
            if (table == nullptr || items == nullptr || !cursor::ReleaseDupObject(table, items)) break;
            if ((m.flags & kElemString) != 0) {
                // The last reference to the block: its texts go one by one, then the block.
                char** texts = static_cast<char**>(items);
                for (uint32_t i = 0; i < count; ++i) ReleaseText(&texts[i], m, source, table);
                VexoFree(items, Vexo::Alloc::kBlockFree, source, m.site);
                break;
            }
            // The last reference: the elements give back what they hold before the block goes.
            // Without room to note the block its elements are left as they are.
            if (sub == nullptr || count == 0 ||
                !Push(stack, UnloadFrame{sub, static_cast<unsigned char*>(items), 0, count, &m})) {
                VexoFree(items, Vexo::Alloc::kBlockFree, source, m.site);
            }
            break;
        }
        case Kind::Scalar:
        case Kind::Enum:
        case Kind::Hidden:
        case Kind::Raw:
            break;
    }
}

// Depth first, members and elements in order, a block freed after its elements. The walk keeps
// its own stack: blocks shared across a crafted file can chain deeper than any fixed limit, and
// each must still be given back by its last holder.
void UnloadAt(const StructDesc& desc, const char* source, unsigned char* record, ParameterFileSymbolTable* table) {
    PList<UnloadFrame> stack(kUnloadGrowth);
    Push(stack, UnloadFrame{&desc, record, 0, 0, nullptr});
    while (stack.m_count != 0) {
        const uint32_t at = stack.m_count - 1;
        UnloadFrame& top = stack.m_items[at];
        if (top.list != nullptr) {
            if (top.next < top.count) {
                unsigned char* item = top.base + size_t{top.next++} * top.desc->size;
                Push(stack, UnloadFrame{top.desc, item, 0, 0, nullptr});
            } else {
                // A list block goes after its elements; a fixed array is part of its structure.
                if (top.list->kind == Kind::List) VexoFree(top.base, Vexo::Alloc::kBlockFree, source, top.list->site);
                stack.RemoveAt(at);
            }
            continue;
        }
        if (top.next >= top.desc->memberCount) {
            stack.RemoveAt(at);
            continue;
        }
        unsigned char* base = top.base;
        const StructDesc& owner = *top.desc;
        const MemberDesc& m = owner.members[top.next++];
        UnloadMember(m, owner, base, source, table, stack);  // may grow the stack: `top` is not used after
    }
}

}  // namespace

bool LoadStruct(const StructDesc& desc, const char* source, void* record, ParameterFileSymbolTableEntry* entry,
                unsigned char alignment) {
    return LoadStructAt(desc, static_cast<unsigned char*>(record), entry, Loader{alignment, source, 0, nullptr}, false);
}

void UnloadStruct(const StructDesc& desc, const char* source, void* record, ParameterFileSymbolTable* table) {
    UnloadAt(desc, source, static_cast<unsigned char*>(record), table);
}

bool ReadEnumValue(const EnumDesc& desc, const char* source, ParameterFileSymbolTableEntry* entry, uint32_t* value,
                   unsigned char alignment) {
    return LoadEnum(desc, source, 0, entry, value, alignment);
}

}  // namespace records
}  // namespace zub
