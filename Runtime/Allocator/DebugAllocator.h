#pragma once
// Guard-page allocator used when the boot option "debugallocator" is set: every allocation gets
// its own mapping and ends right at a protected page, so writing past the end faults at once.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerSet.h"
#include "Runtime/Threads/Mutex.h"

class DebugAllocator : public BaseAllocator
{
public:
    enum GuardMode
    {
        kGuardNone = 0,
        kGuardReadOnly = 1,
        kGuardNoAccess = 2,
    };
    static constexpr uint32_t kTag = 0xD09F00D;

    explicit DebugAllocator(const char* name);

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    void SetGuardMode(GuardMode mode) { m_GuardMode = mode; }
    GuardMode GetGuardMode() const { return m_GuardMode; }
    size_t GetPageSize() const { return m_PageSize; }

private:
    struct Header
    {
        uint64_t size;
        uint16_t offset;        // user pointer - mapping start
        uint16_t lengthMinusSize;
        uint32_t tag;
    };
    size_t m_PageSize;
    GuardMode m_GuardMode = kGuardNoAccess;
    mutable Mutex m_Mutex;
    PointerSet m_Owned;
};
