#pragma once
// CachedReader: a read cursor over one block of a block-structured back end at a time. The fast path
// is a bounds check and a copy inside the locked block; block crossings, reads outside the permitted
// window and reads past the end take the slow path, which checks the position and, on the first
// violation, logs the corruption message and yields zeros from then on.
//
// Back ends (CacheReaderBase): an engine byte array (MemoryCacheReader), memory already split into
// blocks (MemoryCacherReadBlocks) and a file (FileCacherRead, FileCacherRead.h).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class ResourceImage;

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    // Copies size bytes at the absolute position, bypassing any cache. False when they could not all
    // be read (the destination is then zero-filled where nothing was read).
    virtual bool ReadUncached(void* destination, size_t position, size_t size) = 0;
    // Makes block `index` available: [begin, end) are its valid bytes (empty past the data's end).
    virtual void LockBlock(size_t index, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockBlock(size_t index) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual core::string GetSourceName() const = 0;
    virtual size_t GetTotalLength() const = 0;
    // The whole data when it is contiguous in memory; the base logs an error and returns null.
    virtual void* GetAddressOfMemory();

protected:
    // Block-wise uncached read for back ends whose blocks are all in memory.
    bool ReadUncachedByBlocks(void* destination, size_t position, size_t size);
};

class CachedReader
{
public:
    CachedReader() = default;
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Locks the block of `position`; reads are permitted in [position, position + size).
    void BeginReading(CacheReaderBase* cacher, size_t position, size_t size);
    void SetPosition(size_t position);
    size_t GetPosition() const
    {
        return static_cast<size_t>(m_ActivePosition - m_CacheStart) + m_Block * m_CacheSize;
    }
    // Checks the final position, unlocks the block and returns the position.
    size_t FinishReading();

    void Read(void* destination, size_t n)
    {
        if (n <= static_cast<size_t>(m_CacheEnd - m_ActivePosition) && m_ActivePosition <= m_CacheEnd)
        {
            std::memcpy(destination, m_ActivePosition, n);
            m_ActivePosition += n;
        }
        else
            ReadSlow(destination, n);
    }
    template<class T>
    void Read(T& value)
    {
        Read(&value, sizeof(T));
    }
    // Reads n bytes (at most one block) at an absolute position.
    void ReadAt(void* destination, size_t n, size_t position);
    // Any size; whole blocks bypass the cache.
    void ReadLarge(void* destination, size_t n);
    void Skip(size_t n);
    // Next multiple of 4 (absolute: blocks start at multiples of 4). No bounds check.
    void Align()
    {
        size_t offset = static_cast<size_t>(m_ActivePosition - m_CacheStart);
        m_ActivePosition = m_CacheStart + ((offset + 3) & ~static_cast<size_t>(3));
    }

    // Bytes left between the position and the end of the permitted window (0 once out of bounds).
    size_t GetRemainingBytes() const;
    // True once any access fell outside the window or the data, or a block could not be read.
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Logs the corruption message (once) and enters the failed state, as a position check would.
    void MarkCorrupted();

    // Off: failures still end the read, but the corruption message is not logged (a reader of a
    // file whose damage was already reported).
    void SetReportsCorruption(bool reports) { m_ReportsCorruption = reports; }

    CacheReaderBase* GetCacher() const { return m_Cacher; }
    size_t GetMinimumPosition() const { return m_MinimumPosition; }
    size_t GetMaximumPosition() const { return m_MaximumPosition; }

    // Side-file images attached by the persistent manager while it reads a file.
    ResourceImage* m_ResourceImages[3] = {nullptr, nullptr, nullptr};

private:
    void ReadSlow(void* destination, size_t n);
    // False (with the message logged and the flag set) when [position, position + n) is not allowed.
    bool CheckPosition(size_t position, size_t n);
    void LockBlock(size_t block);
    void LogCorruption(const char* detail);

    uint8_t* m_ActivePosition = nullptr;
    uint8_t* m_CacheStart = nullptr;
    uint8_t* m_CacheEnd = nullptr;
    CacheReaderBase* m_Cacher = nullptr;
    size_t m_Block = static_cast<size_t>(-1);
    size_t m_CacheSize = 0;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    size_t m_TotalLength = 0; // the back end's length, read once at BeginReading
    bool m_OutOfBounds = false;
    bool m_ReportsCorruption = true;
};

// Reader over an engine byte array owned by the caller; 256-byte blocks.
class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kBlockSize = 256;
    explicit MemoryCacheReader(const dynamic_array<uint8_t>& data) : m_Data(data.data()), m_Size(data.size()) {}
    MemoryCacheReader(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}

    bool ReadUncached(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockBlock(size_t) override { --m_LockCount; }
    size_t GetBlockSize() const override { return kBlockSize; }
    core::string GetSourceName() const override { return core::string("MemoryStream"); }
    size_t GetTotalLength() const override { return m_Size; }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Data); }
    int GetLockCount() const { return m_LockCount; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    int m_LockCount = 0;
};

// Reader over memory already split into equal blocks.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, int32_t totalLength, size_t blockSize)
        : m_Blocks(blocks), m_Length(totalLength < 0 ? 0 : static_cast<size_t>(totalLength)), m_BlockSize(blockSize)
    {
    }

    bool ReadUncached(void* destination, size_t position, size_t size) override
    {
        return ReadUncachedByBlocks(destination, position, size);
    }
    void LockBlock(size_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetSourceName() const override { return core::string("none"); }
    size_t GetTotalLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};

// A whole side file in memory (Resource label, 16-byte aligned).
class ResourceImage
{
public:
    explicit ResourceImage(const core::string& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    // False when the file could not be read completely.
    bool IsComplete() const { return m_Complete; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    bool m_Complete = false;
};
