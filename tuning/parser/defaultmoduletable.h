#pragma once
// DefaultModuleTable: a set manager's registry, from module type key to the registry entry of
// that type. Keys are short (at most ModuleData::kTypeKeySize - 1 characters) and live in the
// entries themselves, so the table is one flat array of slots: no node or key copy per entry,
// and a power-of-two size instead of a division per probe. Entries are added or replaced, never
// removed one by one; the table never owns them.
#include <atomic>
#include <cstddef>
#include <cstdint>

class DefaultModule;

class DefaultModuleTable {
public:
    DefaultModuleTable() = default;
    ~DefaultModuleTable();
    DefaultModuleTable(const DefaultModuleTable&) = delete;
    DefaultModuleTable& operator=(const DefaultModuleTable&) = delete;

    // Makes room for `count` entries without regrowing.
    void reserve(size_t count);
    // The count may be read without the lock that guards the table (a lookup asks whether any
    // prototype is registered while AddModule files another); nothing else may.
    size_t size() const { return m_count.load(std::memory_order_relaxed); }
    bool empty() const { return size() == 0; }
    // Forgets every entry (the entries themselves are the caller's to destroy first).
    void clear();
    // Destroys every entry (prototype and instances), then forgets them.
    void DeleteEntries();

    // The entry whose key is `key`, or null.
    DefaultModule* find(const char* key) const;

    // Files `entry` under its own key (DefaultModule::Key). When the key is free, the entry is
    // added and `added` is true; when it is taken, nothing changes, `added` is false and the
    // slot holds the entry already there (the caller may put another in it). A null slot means
    // no memory for the table to grow.
    struct Placed {
        DefaultModule** slot;
        bool added;
    };
    Placed insert(DefaultModule* entry);

    // Slots hold the entry and the hash and length of its key; an empty slot holds no entry.
    struct Slot {
        DefaultModule* entry;
        uint32_t hash;
        uint32_t length;
    };

    // Copies `key` (null: none), cut to ModuleData::kTypeKeySize - 1 characters, into `out`,
    // which must hold that many zero bytes and a terminator. Returns the length copied.
    static size_t CopyKey(char* out, const char* key);

    // Every entry, in slot order.
    class iterator {
    public:
        DefaultModule* operator*() const { return m_slot->entry; }
        iterator& operator++() {
            ++m_slot;
            Skip();
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_slot != other.m_slot; }

    private:
        friend class DefaultModuleTable;
        iterator(const Slot* slot, const Slot* end) : m_slot(slot), m_end(end) { Skip(); }
        void Skip() {
            while (m_slot != m_end && m_slot->entry == nullptr) ++m_slot;
        }
        const Slot* m_slot;
        const Slot* m_end;
    };
    iterator begin() const { return iterator(m_slots, m_slots + SlotCount()); }
    iterator end() const { return iterator(m_slots + SlotCount(), m_slots + SlotCount()); }

private:
    // The hash of a key of `length` characters held zero-filled to the next multiple of 8.
    static uint32_t Hash(const char* padded, size_t length);
    // The slot of `key`: the one holding it, else the empty one where it would go.
    Slot* Probe(const char* key, size_t length, uint32_t hash) const;
    bool Grow(size_t slots);
    size_t SlotCount() const { return m_slots != nullptr ? m_mask + 1 : 0; }

    Slot* m_slots = nullptr;
    size_t m_mask = 0;  // slot count - 1 (slot count a power of two), 0 before the first grow
    std::atomic<size_t> m_count{0};
};
