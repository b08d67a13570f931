#pragma once
// CachedWriter: a write cursor over one block of a block-structured back end at a time. Invariant:
// after every write the cursor lies strictly before the end of the locked block, so a full block is
// left at once. MemoryCacheWriter grows an engine byte array block by block.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    // The data is complete at finalSize bytes.
    virtual bool FinishWriting(size_t finalSize) = 0;
    virtual bool IsSpecialWriter() const { return false; }
    virtual void LockBlock(size_t index, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockBlock(size_t index) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual core::string GetSourceName() const = 0;
    // The base logs an error and returns null.
    virtual void* GetAddressOfMemory();
};

class CachedWriter
{
public:
    CachedWriter() = default;
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    void BeginWriting(CacheWriterBase* cacher);
    void Write(const void* source, size_t n)
    {
        if (n < static_cast<size_t>(m_CacheEnd - m_ActivePosition))
        {
            std::memcpy(m_ActivePosition, source, n);
            m_ActivePosition += n;
        }
        else
            WriteChunks(source, n);
    }
    template<class T>
    void Write(const T& value)
    {
        Write(&value, sizeof(T));
    }
    // Zero bytes up to the next multiple of 4 counted from the block start.
    void Align()
    {
        static const uint8_t kZero = 0;
        while (((m_ActivePosition - m_CacheStart) & 3) != 0)
            Write(&kZero, 1);
    }
    size_t GetPosition() const { return static_cast<size_t>(m_ActivePosition - m_CacheStart) + m_Block * m_BlockSize; }
    // Unlocks the current block and completes the back end at the current position.
    bool FinishWriting();

    CacheWriterBase* GetCacher() const { return m_Cacher; }

private:
    void WriteChunks(const void* source, size_t n);
    void WriteSlow(const void* source, size_t n);

    uint8_t* m_ActivePosition = nullptr;
    uint8_t* m_CacheStart = nullptr;
    uint8_t* m_CacheEnd = nullptr;
    size_t m_Block = 0;
    size_t m_BlockSize = 0;
    CacheWriterBase* m_Cacher = nullptr;
};

// Writer into an engine byte array owned by the caller; 256-byte blocks.
class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;
    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data) {}

    bool FinishWriting(size_t finalSize) override;
    void LockBlock(size_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockBlock(size_t) override { --m_LockCount; }
    size_t GetBlockSize() const override { return kBlockSize; }
    core::string GetSourceName() const override { return core::string("MemoryStream"); }
    int GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Data;
    int m_LockCount = 0;
};
