#include "Runtime/File/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

void MemoryFileData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId label = m_Label;
        VIVOV_DELETE(this, label);
    }
}

// ---- single block -------------------------------------------------------------------------------

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t size)
    : MemoryFileData(label)
{
    if (buffer != nullptr)
    {
        m_Borrowed = static_cast<uint8_t*>(buffer);
        m_BorrowedCapacity = size;
        m_Size = size;
    }
    else
    {
        m_Owned.reserve(static_cast<size_t>(size));
    }
}

bool SingleBlockMemoryFileData::LockData(const uint8_t** outData)
{
    m_Mutex.Lock();
    const uint8_t* base = m_Borrowed != nullptr ? m_Borrowed : m_Owned.data();
    *outData = m_Size != 0 ? base : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(const uint8_t*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position > m_Size)
        return 0;
    uint64_t n = std::min(size, m_Size - position);
    const uint8_t* base = m_Borrowed != nullptr ? m_Borrowed : m_Owned.data();
    if (n != 0)
        std::memcpy(destination, base + position, static_cast<size_t>(n));
    return n;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    if (m_Borrowed != nullptr)
    {
        if (position >= m_BorrowedCapacity)
            return 0;
        uint64_t n = std::min(size, m_BorrowedCapacity - position);
        std::memcpy(m_Borrowed + position, source, static_cast<size_t>(n));
        m_Size = std::max(m_Size, position + n);
        return n;
    }
    if (position + size > m_Owned.size())
        m_Owned.resize(static_cast<size_t>(position + size));
    std::memcpy(m_Owned.data() + position, source, static_cast<size_t>(size));
    m_Size = std::max(m_Size, position + size);
    return size;
}

void SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Borrowed != nullptr)
    {
        m_Size = std::min(size, m_BorrowedCapacity);
        return;
    }
    m_Owned.resize(static_cast<size_t>(size));
    m_Size = size;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    SingleBlockMemoryFileData* copy = VIVOV_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, nullptr, m_Size);
    const uint8_t* base = m_Borrowed != nullptr ? m_Borrowed : m_Owned.data();
    if (m_Size != 0)
        copy->Write(0, m_Size, base);
    return copy;
}

// ---- fixed-size blocks --------------------------------------------------------------------------

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize == 0 ? kDefaultBlockSize : blockSize)
{
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* b : m_Blocks)
        if (b != nullptr)
            VIVOV_FREE(m_Label, b);
    if (m_LockCopy != nullptr)
        VIVOV_FREE(m_Label, m_LockCopy);
}

bool MultiBlocksMemoryFileData::LockData(const uint8_t** outData)
{
    m_Mutex.Lock();
    *outData = nullptr;
    if (m_Size == 0)
        return true;
    if (m_Size <= m_BlockSize && !m_Blocks.empty() && m_Blocks[0] != nullptr)
    {
        *outData = m_Blocks[0];
        return true;
    }
    m_LockCopy = static_cast<uint8_t*>(VIVOV_MALLOC_ALIGNED(m_Label, static_cast<size_t>(m_Size), 16));
    Read(0, m_Size, m_LockCopy);
    *outData = m_LockCopy;
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(const uint8_t* data)
{
    if (data != nullptr && data == m_LockCopy)
    {
        VIVOV_FREE(m_Label, m_LockCopy);
        m_LockCopy = nullptr;
    }
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    uint64_t n = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < n)
    {
        uint64_t at = position + done;
        size_t index = static_cast<size_t>(at / m_BlockSize);
        uint64_t offset = at % m_BlockSize;
        uint64_t piece = std::min(n - done, m_BlockSize - offset);
        if (index < m_Blocks.size() && m_Blocks[index] != nullptr)
            std::memcpy(out + done, m_Blocks[index] + offset, static_cast<size_t>(piece));
        else
            std::memset(out + done, 0, static_cast<size_t>(piece));
        done += piece;
    }
    return n;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    size_t needed = static_cast<size_t>((position + size) / m_BlockSize + 1);
    if (m_Blocks.size() < needed)
        m_Blocks.resize(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t at = position + done;
        size_t index = static_cast<size_t>(at / m_BlockSize);
        uint64_t offset = at % m_BlockSize;
        uint64_t piece = std::min(size - done, m_BlockSize - offset);
        if (m_Blocks[index] == nullptr)
        {
            m_Blocks[index] = static_cast<uint8_t*>(VIVOV_MALLOC_ALIGNED(m_Label, static_cast<size_t>(m_BlockSize), 16));
            std::memset(m_Blocks[index], 0, static_cast<size_t>(m_BlockSize));
        }
        std::memcpy(m_Blocks[index] + offset, in + done, static_cast<size_t>(piece));
        done += piece;
    }
    m_Size = std::max(m_Size, position + done);
    return done;
}

void MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = static_cast<size_t>(size / m_BlockSize + 1);
    for (size_t i = count; i < m_Blocks.size(); ++i)
        if (m_Blocks[i] != nullptr)
            VIVOV_FREE(m_Label, m_Blocks[i]);
    m_Blocks.resize(count, nullptr);
    // Bytes past the new end in the last kept block must read as zeros if the file grows again.
    if (size < m_Size && m_Blocks[count - 1] != nullptr)
    {
        uint64_t offset = size % m_BlockSize;
        std::memset(m_Blocks[count - 1] + offset, 0, static_cast<size_t>(m_BlockSize - offset));
    }
    m_Size = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = VIVOV_NEW(MultiBlocksMemoryFileData, m_Label, m_Label, m_BlockSize);
    copy->m_Size = m_Size;
    copy->m_Blocks.resize(m_Blocks.size(), nullptr);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = static_cast<uint8_t*>(VIVOV_MALLOC_ALIGNED(m_Label, static_cast<size_t>(m_BlockSize), 16));
        std::memcpy(copy->m_Blocks[i], m_Blocks[i], static_cast<size_t>(m_BlockSize));
    }
    return copy;
}

size_t MultiBlocksMemoryFileData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_Mutex);
    size_t n = 0;
    for (uint8_t* b : m_Blocks)
        n += b != nullptr;
    return n;
}

// ---- ring ---------------------------------------------------------------------------------------

RingBufferMemoryFileData::RingBufferMemoryFileData(MemLabelId label) : MemoryFileData(label) {}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    SetWaitMode(false);
    if (m_WriteBlock != nullptr)
        VIVOV_FREE(m_Label, m_WriteBlock);
    for (uint8_t* b : m_Committed)
        VIVOV_FREE(m_Label, b);
    for (uint8_t* b : m_Free)
        VIVOV_FREE(m_Label, b);
}

uint8_t* RingBufferMemoryFileData::AcquireFreeBlock()
{
    m_FreeMutex.Lock();
    for (;;)
    {
        if (!m_Free.empty())
        {
            uint8_t* b = m_Free.back();
            m_Free.pop_back();
            m_FreeMutex.Unlock();
            return b;
        }
        if (m_Unbounded.load() || m_Allocated.load() < m_BlockLimit.load())
        {
            m_Allocated.fetch_add(1);
            m_FreeMutex.Unlock();
            return static_cast<uint8_t*>(VIVOV_MALLOC_ALIGNED(m_Label, kBlockSize, 16));
        }
        if (!m_WaitMode.load())
        {
            m_FreeMutex.Unlock();
            return nullptr;
        }
        m_FreeMutex.Unlock();
        m_FreeSignal.WaitForSignal();
        m_FreeMutex.Lock();
        if (!m_WaitMode.load() && m_Free.empty() && !(m_Unbounded.load() || m_Allocated.load() < m_BlockLimit.load()))
        {
            m_FreeMutex.Unlock();
            return nullptr;
        }
    }
}

uint64_t RingBufferMemoryFileData::Write(uint64_t, uint64_t size, const void* source)
{
    if (m_InputEnded.load() || size == 0)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        if (m_WriteBlock == nullptr)
        {
            m_WriteBlock = AcquireFreeBlock();
            m_WriteFill = 0;
            if (m_WriteBlock == nullptr)
                break;
        }
        uint64_t piece = std::min(size - done, kBlockSize - m_WriteFill);
        std::memcpy(m_WriteBlock + m_WriteFill, in + done, static_cast<size_t>(piece));
        m_WriteFill += piece;
        done += piece;
        if (m_WriteFill == kBlockSize)
        {
            {
                Mutex::AutoLock lock(m_CommittedMutex);
                m_Committed.push_back(m_WriteBlock);
                m_CommittedLength += kBlockSize;
            }
            m_WriteBlock = nullptr;
            m_WriteFill = 0;
            m_DataSignal.Signal();
        }
    }
    return done;
}

uint64_t RingBufferMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < size)
    {
        bool copied = false;
        {
            Mutex::AutoLock lock(m_CommittedMutex);
            uint64_t at = position + done;
            if (at < m_StartOffset)
                return done;
            uint64_t end = m_StartOffset + m_CommittedLength;
            if (at < end)
            {
                size_t index = static_cast<size_t>((at - m_StartOffset) / kBlockSize);
                uint64_t offset = (at - m_StartOffset) % kBlockSize;
                uint64_t blockBytes = std::min<uint64_t>(kBlockSize, end - (m_StartOffset + index * kBlockSize));
                uint64_t piece = std::min(size - done, blockBytes - offset);
                std::memcpy(out + done, m_Committed[index] + offset, static_cast<size_t>(piece));
                done += piece;
                copied = true;
            }
        }
        if (copied)
            continue;
        if (!m_WaitMode.load() || m_InputEnded.load())
            break;
        m_DataSignal.WaitForSignal();
        if (!m_WaitMode.load())
        {
            // Woken by the wait mode ending: take what arrived meanwhile, then give up.
            Mutex::AutoLock lock(m_CommittedMutex);
            if (position + done >= m_StartOffset + m_CommittedLength)
                break;
        }
    }
    return done;
}

uint64_t RingBufferMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_CommittedMutex);
    return m_StartOffset + m_CommittedLength;
}

void RingBufferMemoryFileData::FinishWriting()
{
    if (m_InputEnded.load())
        return;
    if (m_WriteBlock != nullptr)
    {
        Mutex::AutoLock lock(m_CommittedMutex);
        if (m_WriteFill != 0)
        {
            m_Committed.push_back(m_WriteBlock);
            m_CommittedLength += m_WriteFill;
            m_WriteBlock = nullptr;
            m_WriteFill = 0;
        }
    }
    m_InputEnded.store(true);
    m_DataSignal.Signal();
}

void RingBufferMemoryFileData::ReleaseUpTo(uint64_t position)
{
    {
        Mutex::AutoLock lock(m_CommittedMutex);
        if (position < m_StartOffset + kBlockSize)
            return;
        while (!m_Committed.empty() && m_StartOffset + kBlockSize <= position && m_CommittedLength >= kBlockSize)
        {
            uint8_t* b = m_Committed.front();
            m_Committed.erase(m_Committed.begin());
            m_StartOffset += kBlockSize;
            m_CommittedLength -= kBlockSize;
            Mutex::AutoLock freeLock(m_FreeMutex);
            m_Free.push_back(b);
        }
    }
    m_FreeSignal.Signal();
}

void RingBufferMemoryFileData::SetWaitMode(bool wait)
{
    m_WaitMode.store(wait);
    if (!wait)
    {
        m_FreeSignal.Signal();
        m_DataSignal.Signal();
    }
}

void RingBufferMemoryFileData::SetUnbounded(bool unbounded)
{
    m_Unbounded.store(unbounded);
    if (unbounded)
        m_FreeSignal.Signal();
}

void RingBufferMemoryFileData::RaiseBlockLimit(uint32_t count)
{
    uint32_t current = m_BlockLimit.load();
    while (count > current && !m_BlockLimit.compare_exchange_weak(current, count))
    {
    }
    m_FreeSignal.Signal();
}

uint32_t RingBufferMemoryFileData::GetBlockLimit()
{
    return m_BlockLimit.load();
}

uint32_t RingBufferMemoryFileData::GetAllocatedBlockCount()
{
    return m_Allocated.load();
}

// ---- memory file --------------------------------------------------------------------------------

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, int mode) : m_Data(data), m_Mode(mode), m_Label(label)
{
    if (m_Data != nullptr)
        m_Data->AddReference();
    else
        m_Data = VIVOV_NEW(MultiBlocksMemoryFileData, label, label, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    if (outRead != nullptr)
        *outRead = 0;
    if (m_Data == nullptr || (m_Mode != kFileModeRead && m_Mode != kFileModeReadWrite))
        return false;
    uint64_t n = m_Data->Read(position, size, buffer);
    if (outRead != nullptr)
        *outRead = n;
    if (n > 0)
    {
        m_Position = position + n;
        return true;
    }
    return position <= m_Data->GetSize();
}

bool MemoryFile::Write(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten)
{
    if (outWritten != nullptr)
        *outWritten = 0;
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    uint64_t n = m_Data->Write(position, size, data);
    if (outWritten != nullptr)
        *outWritten = n;
    m_Position = position + n;
    return true;
}

bool MemoryFile::Seek(int64_t offset, int origin)
{
    if (m_Data == nullptr)
        return false;
    const int64_t size = static_cast<int64_t>(m_Data->GetSize());
    int64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = offset; break;
        case kFileSeekCurrent: target = static_cast<int64_t>(m_Position) + offset; break;
        case kFileSeekEnd: target = size + offset; break;
        default: return false;
    }
    if (target < 0 || target > size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    m_Data->SetSize(length);
    return true;
}

FileSystemEntry MakeMemoryFileEntry(MemLabelId label, int mode, void* buffer, uint64_t size)
{
    SingleBlockMemoryFileData* data = VIVOV_NEW(SingleBlockMemoryFileData, label, label, buffer, size);
    MemoryFile* file = VIVOV_NEW(MemoryFile, label, label, data, mode);
    data->Release();
    return MakeFileEntryForFile(label, file, true);
}
