// The read cursor's slow paths, the memory back ends and whole-file resource images.
#include "serialization/CachedReader.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

bool CacheReaderBase::ReadUncachedByBlocks(void* destination, size_t position, size_t size)
{
    if (size == 0)
        return true;
    size_t blockSize = GetBlockSize();
    uint8_t* out = static_cast<uint8_t*>(destination);
    bool complete = true;
    size_t done = 0;
    for (size_t b = position / blockSize; b <= (position + size - 1) / blockSize; ++b)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        LockBlock(b, &begin, &end);
        size_t from = b == position / blockSize ? position % blockSize : 0;
        size_t wanted = std::min(size - done, blockSize - from);
        size_t valid = static_cast<size_t>(end - begin);
        size_t have = valid > from ? std::min(wanted, valid - from) : 0;
        if (have > 0)
            std::memcpy(out + done, begin + from, have);
        if (have < wanted)
        {
            std::memset(out + done + have, 0, wanted - have);
            complete = false;
        }
        done += wanted;
        UnlockBlock(b);
    }
    return complete;
}

// ---- CachedReader ----

void CachedReader::LogCorruption(const char* detail)
{
    if (!m_ReportsCorruption)
        return;
    core::string message("The file '");
    message += m_Cacher != nullptr ? m_Cacher->GetSourceName() : core::string("");
    message += "' is corrupted! Remove it and launch vivov again!\n";
    message += detail;
    ErrorString(message.c_str());
}

bool CachedReader::CheckPosition(size_t position, size_t n)
{
    if (m_OutOfBounds)
        return false;
    const char* kDetail = "[Position out of bounds!]";
    size_t end = position + n;
    if (end < position || end > m_TotalLength)
    {
        LogCorruption(kDetail);
        m_OutOfBounds = true;
    }
    if (end < position || end > m_MaximumPosition)
    {
        LogCorruption(kDetail);
        m_OutOfBounds = true;
    }
    if (position < m_MinimumPosition)
    {
        LogCorruption(kDetail);
        m_OutOfBounds = true;
    }
    return !m_OutOfBounds;
}

void CachedReader::MarkCorrupted()
{
    if (m_OutOfBounds)
        return;
    LogCorruption("[Position out of bounds!]");
    m_OutOfBounds = true;
}

void CachedReader::LockBlock(size_t block)
{
    m_Cacher->LockBlock(block, &m_CacheStart, &m_CacheEnd);
    m_Block = block;
    // Never expose bytes past the permitted window: they belong to someone else's data.
    size_t blockStart = block * m_CacheSize;
    size_t valid = static_cast<size_t>(m_CacheEnd - m_CacheStart);
    if (blockStart + valid > m_MaximumPosition)
        m_CacheEnd = m_CacheStart + (m_MaximumPosition > blockStart ? m_MaximumPosition - blockStart : 0);
}

void CachedReader::BeginReading(CacheReaderBase* cacher, size_t position, size_t size)
{
    m_Cacher = cacher;
    m_CacheSize = cacher->GetBlockSize();
    m_TotalLength = cacher->GetTotalLength();
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    m_OutOfBounds = false;
    LockBlock(position / m_CacheSize);
    m_ActivePosition = m_CacheStart + (position - m_Block * m_CacheSize);
    SetPosition(position);
}

void CachedReader::SetPosition(size_t position)
{
    CheckPosition(position, 0);
    if (m_OutOfBounds)
        return;
    size_t block = position / m_CacheSize;
    if (block != m_Block)
    {
        if (m_Block != static_cast<size_t>(-1))
            m_Cacher->UnlockBlock(m_Block);
        LockBlock(block);
    }
    m_ActivePosition = m_CacheStart + (position - m_Block * m_CacheSize);
}

size_t CachedReader::FinishReading()
{
    size_t position = GetPosition();
    CheckPosition(position, 0);
    if (m_Block != static_cast<size_t>(-1))
        m_Cacher->UnlockBlock(m_Block);
    m_Block = static_cast<size_t>(-1);
    m_CacheStart = m_CacheEnd = m_ActivePosition = nullptr;
    return position;
}

void CachedReader::ReadSlow(void* destination, size_t n)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t p = GetPosition();
    if (!CheckPosition(p, n))
    {
        std::memset(out, 0, n);
        return;
    }
    SetPosition(p);
    size_t available = m_CacheEnd > m_ActivePosition ? static_cast<size_t>(m_CacheEnd - m_ActivePosition) : 0;
    size_t first = std::min(n, available);
    if (first > 0)
        std::memcpy(out, m_ActivePosition, first);
    if (first == n)
    {
        m_ActivePosition += n;
        return;
    }
    // The rest lies in the next block (n is at most one block).
    size_t blockEnd = (m_Block + 1) * m_CacheSize;
    SetPosition(p + n);
    size_t tail = p + n > blockEnd ? p + n - blockEnd : 0;
    tail = std::min(tail, n);
    size_t tailAvailable = std::min(tail, static_cast<size_t>(std::max(m_CacheEnd, m_CacheStart) - m_CacheStart));
    if (tailAvailable > 0)
        std::memcpy(out + n - tail, m_CacheStart, tailAvailable);
    if (first + tail < n || tailAvailable < tail)
    {
        // A block delivered fewer bytes than the data holds: a failed read, not data.
        std::memset(out + first, 0, n - first);
        MarkCorrupted();
    }
}

void CachedReader::ReadAt(void* destination, size_t n, size_t position)
{
    size_t blockStart = m_Block * m_CacheSize;
    size_t valid = static_cast<size_t>(m_CacheEnd - m_CacheStart);
    if (position >= blockStart && position >= m_MinimumPosition && position - blockStart <= valid &&
        n <= valid - (position - blockStart))
    {
        m_ActivePosition = m_CacheStart + (position - blockStart);
        std::memcpy(destination, m_ActivePosition, n);
        m_ActivePosition += n;
        return;
    }
    SetPosition(position);
    if (m_OutOfBounds)
    {
        std::memset(destination, 0, n);
        return;
    }
    ReadSlow(destination, n);
}

void CachedReader::ReadLarge(void* destination, size_t n)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_ActivePosition <= m_CacheEnd && n <= static_cast<size_t>(m_CacheEnd - m_ActivePosition))
    {
        std::memcpy(out, m_ActivePosition, n);
        m_ActivePosition += n;
        return;
    }
    size_t p = GetPosition();
    if (!CheckPosition(p, n))
    {
        std::memset(out, 0, n);
        return;
    }
    if (p % m_CacheSize != 0)
    {
        SetPosition(p);
        size_t wanted = std::min(n, m_CacheSize - p % m_CacheSize);
        size_t available = m_CacheEnd > m_ActivePosition ? static_cast<size_t>(m_CacheEnd - m_ActivePosition) : 0;
        size_t have = std::min(wanted, available);
        std::memcpy(out, m_ActivePosition, have);
        if (have < wanted)
        {
            std::memset(out + have, 0, n - have);
            MarkCorrupted();
            return;
        }
        m_ActivePosition += wanted;
        out += wanted;
        p += wanted;
        n -= wanted;
    }
    size_t wholeBlocks = (std::min(m_TotalLength, p + n) - p) / m_CacheSize;
    if (wholeBlocks > 0)
    {
        size_t bytes = wholeBlocks * m_CacheSize;
        if (!m_Cacher->ReadUncached(out, p, bytes))
            MarkCorrupted();
        m_ActivePosition += bytes;
        out += bytes;
        p += bytes;
        n -= bytes;
    }
    while (n > 0)
    {
        size_t piece = std::min(n, m_CacheSize);
        ReadSlow(out, piece);
        out += piece;
        n -= piece;
    }
}

void CachedReader::Skip(size_t n)
{
    size_t target = GetPosition() + n;
    m_ActivePosition += n;
    if (m_ActivePosition > m_CacheEnd || m_ActivePosition < m_CacheStart)
        SetPosition(target);
}

size_t CachedReader::GetRemainingBytes() const
{
    if (m_OutOfBounds || m_Cacher == nullptr)
        return 0;
    size_t p = GetPosition();
    size_t end = std::min(m_MaximumPosition, m_TotalLength);
    return p < end ? end - p : 0;
}

// ---- memory back ends ----

bool MemoryCacheReader::ReadUncached(void* destination, size_t position, size_t size)
{
    if (position > m_Size || size > m_Size - position)
    {
        size_t have = position < m_Size ? m_Size - position : 0;
        if (have > 0)
            std::memcpy(destination, m_Data + position, have);
        std::memset(static_cast<uint8_t*>(destination) + have, 0, size - have);
        return false;
    }
    if (size > 0)
        std::memcpy(destination, m_Data + position, size);
    return true;
}

void MemoryCacheReader::LockBlock(size_t index, uint8_t** begin, uint8_t** end)
{
    ++m_LockCount;
    uint8_t* data = const_cast<uint8_t*>(m_Data);
    size_t start = index * kBlockSize;
    if (start >= m_Size)
    {
        // Past the data: an empty range that still starts where the block would.
        *begin = *end = data + start;
        return;
    }
    *begin = data + start;
    *end = *begin + std::min(kBlockSize, m_Size - start);
}

void MemoryCacherReadBlocks::LockBlock(size_t index, uint8_t** begin, uint8_t** end)
{
    size_t start = index * m_BlockSize;
    if (start >= m_Length)
    {
        static uint8_t s_Empty[1];
        *begin = *end = s_Empty;
        return;
    }
    *begin = m_Blocks[index];
    *end = *begin + std::min(m_BlockSize, m_Length - start);
}

// ---- ResourceImage ----

ResourceImage::ResourceImage(const core::string& path)
{
    m_Size = static_cast<size_t>(GetFileLength(path));
    m_Data = static_cast<uint8_t*>(VIVOV_MALLOC_ALIGNED(kMemResource, m_Size > 0 ? m_Size : 1, 16));
    m_Complete = m_Size == 0 || ReadFromFile(path, m_Data, 0, m_Size);
    if (!m_Complete)
        ErrorString("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    VIVOV_FREE(kMemResource, m_Data);
}
