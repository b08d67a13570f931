// The write cursor's slow path and the byte-array back end.
#include "serialization/CachedWriter.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

void CachedWriter::BeginWriting(CacheWriterBase* cacher)
{
    m_Cacher = cacher;
    m_BlockSize = cacher->GetBlockSize();
    m_Block = 0;
    cacher->LockBlock(0, &m_CacheStart, &m_CacheEnd);
    m_ActivePosition = m_CacheStart;
}

void CachedWriter::WriteChunks(const void* source, size_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (n > 0)
    {
        size_t piece = std::min(n, m_BlockSize);
        WriteSlow(in, piece);
        in += piece;
        n -= piece;
    }
}

void CachedWriter::WriteSlow(const void* source, size_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    size_t p = GetPosition();
    size_t room = static_cast<size_t>(m_CacheEnd - m_ActivePosition);
    size_t first = std::min(n, room);
    std::memcpy(m_ActivePosition, in, first);
    size_t target = p + n;
    size_t block = target / m_BlockSize;
    if (block != m_Block)
    {
        m_Cacher->UnlockBlock(m_Block);
        m_Cacher->LockBlock(block, &m_CacheStart, &m_CacheEnd);
        m_Block = block;
    }
    m_ActivePosition = m_CacheStart + (target - block * m_BlockSize);
    if (first < n)
        std::memcpy(m_CacheStart, in + first, n - first);
}

bool CachedWriter::FinishWriting()
{
    size_t position = GetPosition();
    m_Cacher->UnlockBlock(m_Block);
    return m_Cacher->FinishWriting(position);
}

bool MemoryCacheWriter::FinishWriting(size_t finalSize)
{
    m_Data.resize_uninitialized(finalSize);
    m_Data.shrink_to_fit();
    return true;
}

void MemoryCacheWriter::LockBlock(size_t index, uint8_t** begin, uint8_t** end)
{
    ++m_LockCount;
    size_t wanted = kBlockSize * (index + 1);
    constexpr size_t kLargeLimit = size_t(1) << 30;
    constexpr size_t kLargeStep = size_t(256) << 20;
    if (m_Data.size() >= kLargeLimit || wanted >= kLargeLimit)
    {
        // Past 1 GiB grow in 256 MiB steps instead of doubling.
        size_t size = (wanted / kLargeStep + 1) * kLargeStep;
        if (size > m_Data.capacity())
            m_Data.set_capacity(size);
        m_Data.resize_uninitialized(size);
    }
    else
        m_Data.resize_uninitialized(wanted);
    *begin = m_Data.data() + kBlockSize * index;
    *end = *begin + kBlockSize;
}
