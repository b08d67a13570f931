#pragma once
// Bytes held in memory behind the ordinary file interface, so that archives loaded from memory,
// arriving downloads and directories being assembled can be read and written like files. The bytes
// live in a reference-counted storage object: one contiguous block, fixed-size blocks, or a ring of
// blocks for data streaming through from one producer to one consumer.

#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/File/FileAdapter.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelId label) : m_Label(label) {}
    virtual ~MemoryFileData() = default;

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that reaches 0 destroys the object.
    void Release();
    int GetReferenceCount() const { return m_RefCount.load(); }

    // All bytes as one run; holds the storage's lock until UnlockData. False when there is nothing.
    virtual bool LockData(const uint8_t** outData) = 0;
    virtual void UnlockData(const uint8_t* data) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // A new storage object with a copy of the bytes, or none.
    virtual MemoryFileData* Clone() = 0;

    MemLabelId GetLabel() const { return m_Label; }

protected:
    MemLabelId m_Label;

private:
    std::atomic<int> m_RefCount{1};
};

// One contiguous block, which may borrow memory it does not own (it then never grows past it).
class SingleBlockMemoryFileData final : public MemoryFileData
{
public:
    // With a buffer, borrows `size` bytes of it (all of them count as stored); without one,
    // reserves `size` bytes and stores nothing.
    SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t size);

    bool LockData(const uint8_t** outData) override;
    void UnlockData(const uint8_t* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

private:
    Mutex m_Mutex;
    std::vector<uint8_t> m_Owned;
    uint8_t* m_Borrowed = nullptr;
    uint64_t m_BorrowedCapacity = 0;
    uint64_t m_Size = 0;
};

// Fixed-size blocks that never move; a block never written is absent and reads as zeros.
class MultiBlocksMemoryFileData final : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;
    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize = kDefaultBlockSize);
    ~MultiBlocksMemoryFileData() override;

    bool LockData(const uint8_t** outData) override;
    void UnlockData(const uint8_t* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    size_t GetAllocatedBlockCount();

private:
    Mutex m_Mutex;
    uint64_t m_BlockSize;
    std::vector<uint8_t*> m_Blocks;
    uint64_t m_Size = 0;
    uint8_t* m_LockCopy = nullptr;
};

// A one-producer, one-consumer channel: writes append, reads wait for data (in wait mode) and the
// consumer releases what it no longer needs so that the blocks are reused.
class RingBufferMemoryFileData final : public MemoryFileData
{
public:
    static constexpr uint64_t kBlockSize = 32768;
    explicit RingBufferMemoryFileData(MemLabelId label);
    ~RingBufferMemoryFileData() override;

    bool LockData(const uint8_t**) override { return false; }
    void UnlockData(const uint8_t*) override {}
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    // The position is ignored: data is always appended.
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetSize(uint64_t) override {}
    uint64_t GetSize() override;
    MemoryFileData* Clone() override { return nullptr; }

    void FinishWriting();
    void ReleaseUpTo(uint64_t position);
    void SetWaitMode(bool wait);
    void SetUnbounded(bool unbounded);
    void RaiseBlockLimit(uint32_t count);
    uint32_t GetBlockLimit();
    uint32_t GetAllocatedBlockCount();

private:
    uint8_t* AcquireFreeBlock();

    std::atomic<uint32_t> m_Allocated{0};
    std::atomic<uint32_t> m_BlockLimit{4};
    uint8_t* m_WriteBlock = nullptr;
    uint64_t m_WriteFill = 0;
    uint64_t m_StartOffset = 0;
    uint64_t m_CommittedLength = 0;
    std::vector<uint8_t*> m_Committed;
    Mutex m_CommittedMutex;
    std::vector<uint8_t*> m_Free;
    Mutex m_FreeMutex;
    std::atomic<bool> m_Unbounded{true};
    std::atomic<bool> m_InputEnded{false};
    Semaphore m_FreeSignal;
    Semaphore m_DataSignal;
    std::atomic<bool> m_WaitMode{false};
};

// Open modes of a memory file follow FileOpenMode: read only, write, read and write, append.
class MemoryFile final : public IFile
{
public:
    // Adds a reference to the storage; without one, makes new 8192-byte-block storage.
    MemoryFile(MemLabelId label, MemoryFileData* data, int mode);
    ~MemoryFile() override { Close(); }

    bool IsValid() override { return m_Data != nullptr; }
    bool Close() override;
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool ReadNext(uint64_t size, void* buffer, uint64_t* outRead) override { return Read(m_Position, size, buffer, outRead); }
    bool Write(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool WriteNext(uint64_t size, const void* data, uint64_t* outWritten) override { return Write(m_Position, size, data, outWritten); }
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override { return m_Data != nullptr ? m_Data->GetSize() : 0; }

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    int m_Mode;
    MemLabelId m_Label;
    uint64_t m_Position = 0;
};

// An entry over single-block storage that borrows the buffer (or reserves size bytes without one);
// the caller keeps the buffer alive while the entry is in use.
FileSystemEntry MakeMemoryFileEntry(MemLabelId label, int mode, void* buffer, uint64_t size);
