#pragma once
// Whole pages for per-frame producers (render-node queues and the like): pages are handed out
// from the memory manager, remembered, and freed all at once. Each producer fills its pages with
// its own bump pointer through a PageAllocatorCursor.

#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

class PageAllocator
{
public:
    static constexpr int32_t kMaxPages = 8192;
    static constexpr uint32_t kDefaultPageSize = 32768;
    static constexpr uint32_t kPageAlignment = 64;

    PageAllocator(const char* name, MemLabelId label);
    ~PageAllocator() { FreeAll(); }
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // Any thread may ask for pages at the same time. The 8,193rd request is fatal.
    void* AllocatePage(uint32_t size);
    // Frees every page handed out; only while no producer is active.
    void FreeAll();

    int32_t GetPageCount() const { return __atomic_load_n(&m_PageCount, __ATOMIC_ACQUIRE); }
    const char* GetName() const { return m_Name; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    int32_t m_PageCount = 0;
};

// What one producer holds while it fills pages.
struct PageAllocatorCursor
{
    char* page = nullptr;
    uint32_t used = 0;
    uint32_t capacity = 0;
    PageAllocator* owner = nullptr;

    // Takes a first page of the default size.
    void Init(PageAllocator& allocator);
    void NewPage(uint32_t size);
    void Clear();
    // Room for `size` bytes on the current page (at a multiple of `alignment`), or on a new page
    // of at least the default size when it does not fit.
    void* Allocate(uint32_t size, uint32_t alignment = 16);
};
