#pragma once
// An exact set of live block addresses. Heap allocators use it to answer "is this mine?"
// without touching memory they may not own. Its table comes straight from the system heap,
// so it can serve the allocator that sits under everything else. Not thread-safe: the owner
// locks around it.

#include <cstddef>
#include <cstdint>

class PointerSet
{
public:
    PointerSet() = default;
    ~PointerSet();
    PointerSet(const PointerSet&) = delete;
    PointerSet& operator=(const PointerSet&) = delete;

    // False when the table could not grow (the pointer is then not tracked).
    bool Insert(const void* p);
    // False when p was not in the set.
    bool Erase(const void* p);
    bool Contains(const void* p) const;
    size_t Count() const { return m_Count; }
    size_t TableBytes() const { return m_Capacity * sizeof(uintptr_t); }

private:
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kDeleted = 1;
    size_t Slot(uintptr_t key) const;
    bool Rehash(size_t newCapacity);

    uintptr_t* m_Table = nullptr;
    size_t m_Capacity = 0; // a power of two
    size_t m_Count = 0;
    size_t m_Deleted = 0;
};
