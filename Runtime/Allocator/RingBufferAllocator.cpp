#include "Runtime/Allocator/RingBufferAllocator.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

RingBufferAllocator::RingBufferAllocator(uint32_t size, MemLabelId label) : m_Label(label)
{
    m_Capacity = (size + 3u) & ~3u;
    m_Buffer = static_cast<char*>(MallocWithLabel(m_Capacity != 0 ? m_Capacity : 4, label, 16, "", __LINE__));
}

RingBufferAllocator::~RingBufferAllocator()
{
    // Everything still handed out is treated as released.
    m_Newest = m_Oldest = nullptr;
    FreeWithLabel(m_Buffer, m_Label);
    m_Buffer = nullptr;
}

void RingBufferAllocator::Collect()
{
    while (m_Oldest != nullptr && m_Oldest->released != 0)
    {
        if (m_Oldest == m_Newest)
        {
            m_Oldest = m_Newest = nullptr;
            return;
        }
        m_Oldest = m_Oldest->wraps != 0 ? reinterpret_cast<Header*>(m_Buffer)
                                         : reinterpret_cast<Header*>(reinterpret_cast<char*>(m_Oldest) + m_Oldest->length);
    }
}

void* RingBufferAllocator::Allocate(uint32_t size)
{
    Collect();
    if (size > 0xFFFFFFFFu - 11u)
        return nullptr;
    const uint32_t needed = (size + 11u) & ~3u;

    uint32_t offset;
    if (m_Newest == nullptr)
    {
        if (m_Capacity < needed)
            return nullptr;
        offset = 0;
    }
    else
    {
        const uint32_t end = Offset(m_Newest) + m_Newest->length;
        const uint32_t start = Offset(m_Oldest);
        if (Offset(m_Newest) < start)
        {
            if (start - end < needed)
                return nullptr;
            offset = end;
        }
        else if (m_Capacity - end >= needed)
            offset = end;
        else if (start >= needed)
            offset = 0;
        else
            return nullptr;
    }

    Header* h = reinterpret_cast<Header*>(m_Buffer + offset);
    h->marker = kMarker;
    h->released = 0;
    h->wraps = 0;
    h->length = needed;
    if (m_Newest != nullptr)
        m_Newest->wraps = offset == 0 ? 1 : 0;
    else
        m_Oldest = h;
    m_Newest = h;
    return reinterpret_cast<char*>(h) + sizeof(Header);
}

void RingBufferAllocator::Release(void* piece)
{
    if (piece == nullptr)
        return;
    Header* h = HeaderOf(piece);
    if (reinterpret_cast<char*>(h) < m_Buffer || reinterpret_cast<char*>(h) >= m_Buffer + m_Capacity || h->marker != kMarker)
    {
        ErrorString("RingBufferAllocator: released a piece that it did not hand out");
        return;
    }
    h->released = 1;
}

bool RingBufferAllocator::IsEmpty()
{
    Collect();
    return m_Newest == nullptr;
}

uint32_t RingBufferAllocator::OffsetOf(const void* piece) const
{
    return Offset(reinterpret_cast<const Header*>(static_cast<const char*>(piece) - sizeof(Header)));
}
