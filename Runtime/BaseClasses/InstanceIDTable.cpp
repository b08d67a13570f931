#include "Runtime/BaseClasses/InstanceIDTable.h"

#include <cstring>

namespace
{
// Pages may take this much whatever the object count (the two middles the counters use and their
// first pages), and 64 bytes per registered object beyond it: a page of 256 IDs pays for itself
// once 33 of them are taken, about what the map would spend on the same objects.
constexpr size_t kFreePageBytes = 256 * 1024;
constexpr size_t kPageBytesPerObject = 64;
} // namespace

InstanceIDTable::InstanceIDTable(MemLabelId label) : m_Spilled(label), m_Label(label)
{
}

InstanceIDTable::~InstanceIDTable()
{
    for (Middle*& middle : m_Root)
    {
        if (middle == nullptr)
            continue;
        for (Page* page : middle->pages)
            if (page != nullptr)
                FreeWithLabel(page, m_Label);
        FreeWithLabel(middle, m_Label);
        middle = nullptr;
    }
}

Object* InstanceIDTable::FindSpilled(int32_t instanceID) const
{
    auto it = m_Spilled.find(instanceID);
    return it != m_Spilled.end() ? it->second : nullptr;
}

bool InstanceIDTable::MayAllocate(size_t bytes) const
{
    return m_PageBytes + bytes <= kFreePageBytes + kPageBytesPerObject * (m_Count + 1);
}

InstanceIDTable::Page* InstanceIDTable::PageOf(uint32_t key, bool create)
{
    Middle*& middle = m_Root[key >> kRootShift];
    if (middle == nullptr)
    {
        if (!create || !MayAllocate(sizeof(Middle) + sizeof(Page)))
            return nullptr;
        middle = static_cast<Middle*>(MallocWithLabel(sizeof(Middle), m_Label, alignof(Middle), "", __LINE__));
        std::memset(middle, 0, sizeof(Middle));
        m_PageBytes += sizeof(Middle);
    }
    Page*& page = middle->pages[(key >> kPageBits) & kMiddleMask];
    if (page == nullptr)
    {
        if (!create || !MayAllocate(sizeof(Page)))
            return nullptr;
        page = static_cast<Page*>(MallocWithLabel(sizeof(Page), m_Label, alignof(Page), "", __LINE__));
        std::memset(page, 0, sizeof(Page));
        m_PageBytes += sizeof(Page);
        ++m_PageCount;
        ++middle->count;
    }
    return page;
}

void InstanceIDTable::ReleaseEmptyPage(uint32_t key, Page* page)
{
    Middle*& middle = m_Root[key >> kRootShift];
    middle->pages[(key >> kPageBits) & kMiddleMask] = nullptr;
    FreeWithLabel(page, m_Label);
    m_PageBytes -= sizeof(Page);
    --m_PageCount;
    if (--middle->count == 0)
    {
        FreeWithLabel(middle, m_Label);
        m_PageBytes -= sizeof(Middle);
        middle = nullptr;
    }
}

Object* InstanceIDTable::Insert(int32_t instanceID, Object* object)
{
    const uint32_t key = Key(instanceID);
    Page* page = PageOf(key, false);
    Object** slot = page != nullptr ? &page->slots[key & kPageMask] : nullptr;
    if (slot != nullptr && *slot != nullptr)
        return *slot;
    // The ID may have gone to the map while its page did not exist.
    if (!m_Spilled.empty())
        if (Object* holder = FindSpilled(instanceID))
            return holder;
    if (page == nullptr && (page = PageOf(key, true)) != nullptr)
        slot = &page->slots[key & kPageMask];
    if (slot != nullptr)
    {
        *slot = object;
        ++page->count;
    }
    else
        m_Spilled.insert(instanceID, object);
    ++m_Count;
    return nullptr;
}

bool InstanceIDTable::Erase(int32_t instanceID, const Object* object)
{
    const uint32_t key = Key(instanceID);
    if (Page* page = PageOf(key, false))
    {
        Object*& slot = page->slots[key & kPageMask];
        if (slot != nullptr)
        {
            // An ID is in a page or in the map, never in both.
            if (slot != object)
                return false;
            slot = nullptr;
            --m_Count;
            if (--page->count == 0)
                ReleaseEmptyPage(key, page);
            return true;
        }
    }
    if (m_Spilled.empty())
        return false;
    auto it = m_Spilled.find(instanceID);
    if (it == m_Spilled.end() || it->second != object)
        return false;
    m_Spilled.erase_and_compact(instanceID);
    --m_Count;
    return true;
}
