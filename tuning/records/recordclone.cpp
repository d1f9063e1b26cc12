// Deep copies of generated structures by their descriptors (Clone, CloneFrom).
#include <cstring>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/records/recordengine.h"
#include "tuning/records/recordlists.h"

namespace zub {
namespace records {

namespace {

// Blocks shared over and over in a loaded tree are copied once per place that holds them, so a
// crafted file could make a copy grow without end; past this many copied elements, and past
// kMaxDepth levels of lists, further lists are copied empty.
constexpr uint32_t kMaxCloneElements = 1u << 20;

struct Copier {
    uint32_t budget;
};

void FixUp(const StructDesc& desc, unsigned char* dst, const unsigned char* src, int depth, Copier& copier);

// A string of its own: the source's length + 1 bytes, the text copied bounded by that size.
void CopyString(const MemberDesc& m, unsigned char* dst, const unsigned char* src) {
    const char* text = nullptr;
    std::memcpy(&text, src + m.offset, sizeof text);
    char* own = nullptr;
    if (text != nullptr) {
        const size_t size = std::strlen(text) + 1;
        own = static_cast<char*>(VexoCalloc(size, Vexo::Alloc::kBlock, __FILE__, __LINE__));
        if (own != nullptr) Vexo::OsUtils::StrLCpy(own, text, size);
    }
    std::memcpy(dst + m.offset, &own, sizeof own);
}

// A list of its own: a new block of the source's elements (structures copied deep, in index
// order, each subtree before the next element); none, with count 0, for a source without
// elements, when the block cannot be had, or past the depth and element bounds.
void CopyList(const MemberDesc& m, const StructDesc* sub, unsigned char* dst, const unsigned char* src, int depth,
              Copier& copier) {
    const ListView from = ListAt(src, m.offset, m.itemOffset);
    const size_t width = sub != nullptr ? sub->size : StoreWidth(m.store);
    unsigned char* block = nullptr;
    uint32_t count = 0;
    if (from.count != 0 && width != 0 && depth < kMaxDepth && from.count <= copier.budget) {
        block = static_cast<unsigned char*>(
            VexoCalloc(size_t{from.count} * width, Vexo::Alloc::kBlock, __FILE__, __LINE__));
    }
    if (block != nullptr) {
        count = from.count;
        copier.budget -= count;
        std::memcpy(block, from.items, size_t{count} * width);
        if (sub != nullptr) {
            for (uint32_t i = 0; i < count; ++i) {
                FixUp(*sub, block + size_t{i} * width, from.items + size_t{i} * width, depth + 1, copier);
            }
        }
    }
    std::memcpy(dst + m.offset, &count, 4);
    std::memcpy(dst + m.offset + m.itemOffset, &block, sizeof block);
}

// `dst` holds `src` byte for byte; every string and list it holds is replaced by a copy of its own.
void FixUp(const StructDesc& desc, unsigned char* dst, const unsigned char* src, int depth, Copier& copier) {
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const MemberDesc& m = desc.members[i];
        const StructDesc* sub = SubOf(desc, m);
        switch (m.kind) {
            case Kind::String:
                CopyString(m, dst, src);
                break;
            case Kind::List:
                CopyList(m, sub, dst, src, depth, copier);
                break;
            case Kind::Struct:
                FixUp(*sub, dst + m.offset, src + m.offset, depth, copier);
                break;
            case Kind::Array:
                if (sub == nullptr) break;
                for (uint32_t k = 0; k < m.count; ++k) {
                    const size_t at = m.offset + size_t{k} * sub->size;
                    FixUp(*sub, dst + at, src + at, depth, copier);
                }
                break;
            case Kind::Optional:
                if (sub != nullptr) {
                    FixUp(*sub, dst + m.offset + m.itemOffset, src + m.offset + m.itemOffset, depth, copier);
                }
                break;
            case Kind::Scalar:
            case Kind::Enum:
            case Kind::Hidden:
            case Kind::Raw:
                break;
        }
    }
}

}  // namespace

void CloneStructFrom(const StructDesc& desc, void* dst, const void* src) {
    if (dst == nullptr || src == nullptr || dst == src) return;
    std::memcpy(dst, src, desc.size);
    Copier copier{kMaxCloneElements};
    FixUp(desc, static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), 0, copier);
}

void* CloneStruct(const StructDesc& desc, const void* src) {
    void* copy = VexoCalloc(desc.size, Vexo::Alloc::kObject, __FILE__, __LINE__);
    if (copy != nullptr) CloneStructFrom(desc, copy, src);
    return copy;
}

}  // namespace records
}  // namespace zub
