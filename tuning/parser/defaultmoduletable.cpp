/*
 * Implements an open-addressing hash table with linear probing over one zeroed array. find and
 * insert both hash the key and walk from its home slot in Probe, which ends at the key or at the
 * first empty slot. That walk needs an allocated array with an empty slot left in it, so insert
 * grows the table before more than half of it would be in use.
 */
#include "tuning/parser/defaultmoduletable.h"

#include <cstdlib>
#include <cstring>

#include "tuning/parser/parametermodule.h"

namespace {

constexpr size_t kMaxKeyLength = ModuleData::kTypeKeySize - 1;
constexpr size_t kFirstSlotCount = 16;

}  // namespace

DefaultModuleTable::~DefaultModuleTable() {
    std::free(m_slots);
}

size_t DefaultModuleTable::CopyKey(char* out, const char* key) {
    size_t length = 0;
    if (key != nullptr) {
        while (length < kMaxKeyLength && key[length] != '\0') {
            out[length] = key[length];
            ++length;
        }
    }
    return length;
}

uint32_t DefaultModuleTable::Hash(const char* padded, size_t length) {
    // Eight bytes at a time, each folded in with a multiply and a shift: a key of at most 32
    // bytes is four multiplies.
    uint64_t h = (length + 1) * 0x9E3779B97F4A7C15ull;
    // Whole words are read, so the bytes after the key up to the next multiple of 8 must be
    // readable and zero: a 9-character key reads bytes 0 to 15.
    for (size_t i = 0; i < length; i += 8) {
        uint64_t word;
        std::memcpy(&word, padded + i, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return static_cast<uint32_t>(h >> 32);
}

DefaultModuleTable::Slot* DefaultModuleTable::Probe(const char* key, size_t length, uint32_t hash) const {
    for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        Slot* slot = m_slots + i;
        if (slot->entry == nullptr) return slot;
        if (slot->hash == hash && slot->length == length && std::memcmp(slot->entry->Key, key, length) == 0) {
            return slot;
        }
    }
}

bool DefaultModuleTable::Grow(size_t slots) {
    Slot* grown = static_cast<Slot*>(std::calloc(slots, sizeof(Slot)));
    // The old array is still in place here, so a failed allocation loses no entry.
    if (grown == nullptr) return false;
    const size_t mask = slots - 1;
    for (size_t s = 0; s < SlotCount(); ++s) {
        const Slot& old = m_slots[s];
        if (old.entry == nullptr) continue;
        // The stored hash gives the new place without reading a key: hash 21 starts at slot 5 of
        // 16, but at slot 21 of 32.
        size_t i = old.hash & mask;
        while (grown[i].entry != nullptr) i = (i + 1) & mask;
        grown[i] = old;
    }
    std::free(m_slots);
    m_slots = grown;
    m_mask = mask;
    return true;
}

void DefaultModuleTable::reserve(size_t count) {
    // At most half the slots are used, so a probe ends quickly.
    size_t slots = kFirstSlotCount;
    while (slots < 2 * count) slots *= 2;
    if (slots > SlotCount()) Grow(slots);
}

void DefaultModuleTable::clear() {
    std::free(m_slots);
    m_slots = nullptr;
    m_mask = 0;
    m_count.store(0, std::memory_order_relaxed);
}

void DefaultModuleTable::DeleteEntries() {
    for (size_t i = 0; i < SlotCount(); ++i) delete m_slots[i].entry;
    clear();
}

DefaultModule* DefaultModuleTable::find(const char* key) const {
    if (key == nullptr || size() == 0) return nullptr;
    char padded[ModuleData::kTypeKeySize + 7] = {};
    const size_t length = CopyKey(padded, key);
    if (key[length] != '\0') return nullptr;  // longer than any key
    return Probe(padded, length, Hash(padded, length))->entry;
}

DefaultModuleTable::Placed DefaultModuleTable::insert(DefaultModule* entry) {
    const size_t length = entry->KeyLength;
    const uint32_t hash = Hash(entry->Key, length);
    Slot* slot = m_slots != nullptr ? Probe(entry->Key, length, hash) : nullptr;
    // Tested before growing, so a taken key never allocates. The slot keeps its hash and length,
    // so an entry the caller puts there must have an equal key.
    if (slot != nullptr && slot->entry != nullptr) return {&slot->entry, false};
    // With 16 slots the eighth entry still fits (2 * 8 = 16) and the ninth doubles the array. The
    // slot found earlier lies in the freed array, so the key is probed again.
    if (2 * (size() + 1) > SlotCount()) {
        if (!Grow(SlotCount() != 0 ? 2 * SlotCount() : kFirstSlotCount)) return {nullptr, false};
        slot = Probe(entry->Key, length, hash);
    }
    *slot = {entry, hash, static_cast<uint32_t>(length)};
    m_count.store(size() + 1, std::memory_order_relaxed);
    return {&slot->entry, true};
}
