#pragma once
// KVATUNameIndex finds objects by a name they carry themselves, for tables
// that keep their own order (a KVHash) and need a lookup that does not walk
// a bucket. It holds pointers only, never owns what they point to, and keeps
// no copy of a name: `NameOf` reads the name from the object.
//
// One flat array of slots, each the name's full hash and the pointer, probed
// linearly; a lookup reads one slot (more only where hashes meet) and then
// the object it finds, which the caller reads anyway. The array doubles when
// half full.
//
// Not synchronised: the owner guards it with the lock of its table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

// The hash of a name: the standard library's, 64 bits wide on this platform.
struct KVATUNameHash {
    uint64_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

template <class T, class NameOf, class Hash = KVATUNameHash>
class KVATUNameIndex {
public:
    KVATUNameIndex() = default;
    KVATUNameIndex(const KVATUNameIndex&) = delete;
    KVATUNameIndex& operator=(const KVATUNameIndex&) = delete;

    size_t size() const { return m_count; }

    // The object named `name`; null when none is indexed.
    T* find(std::string_view name) const
    {
        if (m_count == 0)
            return nullptr;
        const uint64_t hash = Hash()(name);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.value == nullptr)
                return nullptr;
            if (slot.hash == hash && NameOf()(*slot.value) == name)
                return slot.value;
        }
    }

    // Makes room for one more object, so that the next insert cannot fail.
    // Throws std::bad_alloc with the index unchanged.
    void reserveOne()
    {
        if ((m_count + 1) * 2 > capacity())
            grow();
    }

    // Indexes `value` under the name it carries.
    // REQUIRES: value is not null, no indexed object has the same name, and
    // reserveOne() was called since the last insert.
    void insert(T* value) noexcept { place(Hash()(NameOf()(*value)), value); }

    // Forgets every object; the array is freed.
    void clear() noexcept
    {
        m_slots.reset();
        m_mask = 0;
        m_count = 0;
    }

private:
    struct Slot {
        uint64_t hash;
        T* value;  // null: the slot is free
    };

    size_t capacity() const { return m_slots ? m_mask + 1 : 0; }

    void place(uint64_t hash, T* value) noexcept
    {
        size_t i = hash & m_mask;
        while (m_slots[i].value != nullptr)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{hash, value};
        ++m_count;
    }

    // Doubles the array (16 slots at first) and places every object again
    // by its stored hash, without reading the objects.
    void grow()
    {
        const size_t slots = m_slots ? (m_mask + 1) * 2 : 16;
        std::unique_ptr<Slot[]> fresh(new Slot[slots]());
        std::unique_ptr<Slot[]> old = std::move(m_slots);
        const size_t oldSlots = old ? m_mask + 1 : 0;
        m_slots = std::move(fresh);
        m_mask = slots - 1;
        m_count = 0;
        for (size_t i = 0; i < oldSlots; ++i)
            if (old[i].value != nullptr)
                place(old[i].hash, old[i].value);
    }

    std::unique_ptr<Slot[]> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};
