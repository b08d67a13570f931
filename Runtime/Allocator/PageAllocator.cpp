#include "Runtime/Allocator/PageAllocator.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

PageAllocator::PageAllocator(const char* name, MemLabelId label) : m_Label(label), m_Name(name != nullptr ? name : "")
{
}

void* PageAllocator::AllocatePage(uint32_t size)
{
    const int32_t index = __atomic_fetch_add(&m_PageCount, 1, __ATOMIC_ACQ_REL);
    if (index < kMaxPages)
    {
        void* page = MallocWithLabelOptions(size, kPageAlignment, m_Label, kAllocateOptionNone, "", 36);
        m_Pages[index] = page;
        return page;
    }
    // Keep the count at the limit so FreeAll never walks past the table.
    __atomic_fetch_sub(&m_PageCount, 1, __ATOMIC_ACQ_REL);
    const core::string limit = FormatByteSize(static_cast<int64_t>(kMaxPages) * kDefaultPageSize);
    const core::string message = FormatString("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
    DebugStringToFile(message.c_str(), "", 30, kError | kFatal);
    return nullptr;
}

void PageAllocator::FreeAll()
{
    const int32_t count = GetPageCount();
    for (int32_t i = 0; i < count && i < kMaxPages; ++i)
    {
        FreeWithLabel(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    __atomic_store_n(&m_PageCount, 0, __ATOMIC_RELEASE);
}

void PageAllocatorCursor::Init(PageAllocator& allocator)
{
    owner = &allocator;
    NewPage(PageAllocator::kDefaultPageSize);
}

void PageAllocatorCursor::NewPage(uint32_t size)
{
    page = static_cast<char*>(owner->AllocatePage(size));
    used = 0;
    capacity = page != nullptr ? size : 0;
}

void PageAllocatorCursor::Clear()
{
    page = nullptr;
    used = 0;
    owner = nullptr;
}

void* PageAllocatorCursor::Allocate(uint32_t size, uint32_t alignment)
{
    uint32_t start = (used + alignment - 1) & ~(alignment - 1);
    if (page == nullptr || start + size > capacity)
    {
        NewPage(size > PageAllocator::kDefaultPageSize ? size : PageAllocator::kDefaultPageSize);
        if (page == nullptr)
            return nullptr;
        start = 0;
    }
    used = start + size;
    return page + start;
}
