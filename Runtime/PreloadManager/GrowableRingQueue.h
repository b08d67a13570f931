#pragma once
// A single-producer single-consumer queue of linked ring blocks. The producer only advances write
// counts and links new blocks (each twice the size of the last, up to a maximum total); the consumer
// only advances read counts and unlinks blocks it has emptied. The two counts sit on separate cache
// lines. No lock is taken.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

template<typename T>
class GrowableRingQueue
{
public:
    static constexpr uint64_t kUnlimited = ~0ull;

    GrowableRingQueue(size_t firstBlockCapacity, uint64_t maximumTotal, MemLabelId label)
        : m_Maximum(maximumTotal), m_Label(label)
    {
        Block* block = NewBlock(firstBlockCapacity);
        m_Read.store(block);
        m_Write.store(block);
        m_Total.store(firstBlockCapacity);
    }
    ~GrowableRingQueue()
    {
        Block* block = m_Read.load();
        while (block != nullptr)
        {
            Block* next = block->next.load();
            FreeBlock(block);
            block = next;
        }
    }
    GrowableRingQueue(const GrowableRingQueue&) = delete;
    GrowableRingQueue& operator=(const GrowableRingQueue&) = delete;

    // Producer: room for up to `requested` elements in the write block (0 when the maximum is reached).
    T* WritePointer(size_t requested, size_t& available)
    {
        Block* block = m_Write.load(std::memory_order_relaxed);
        size_t count = Writable(block);
        if (count == 0 && requested != 0 && m_Total.load() < m_Maximum)
        {
            uint64_t room = m_Maximum - m_Total.load();
            size_t capacity = static_cast<size_t>(std::min<uint64_t>(room, 2ull * block->capacity));
            Block* grown = NewBlock(capacity);
            block->next.store(grown, std::memory_order_release);
            m_Total.fetch_add(capacity);
            m_Write.store(grown, std::memory_order_release);
            block = grown;
            count = Writable(block);
        }
        available = std::min(count, requested);
        uint64_t write = block->write.value.load(std::memory_order_relaxed);
        return block->storage + write % block->capacity;
    }
    void WriteCommit(size_t count)
    {
        m_Write.load(std::memory_order_relaxed)->write.value.fetch_add(count, std::memory_order_release);
    }
    bool Push(const T& value)
    {
        size_t available = 0;
        T* p = WritePointer(1, available);
        if (available == 0)
            return false;
        *p = value;
        WriteCommit(1);
        return true;
    }

    // Consumer: up to `requested` readable elements in the read block.
    T* ReadPointer(size_t requested, size_t& available)
    {
        Block* block = m_Read.load(std::memory_order_relaxed);
        size_t count = Readable(block);
        if (count == 0 && requested != 0)
        {
            Block* next = block->next.load(std::memory_order_acquire);
            if (next != nullptr)
            {
                // The producer moved on; what it wrote before linking is visible now.
                count = Readable(block);
                if (count == 0)
                {
                    m_Read.store(next, std::memory_order_release);
                    m_Total.fetch_sub(block->capacity);
                    FreeBlock(block);
                    block = next;
                    count = Readable(block);
                }
            }
        }
        available = std::min(count, requested);
        uint64_t read = block->read.value.load(std::memory_order_relaxed);
        return block->storage + read % block->capacity;
    }
    void ReadCommit(size_t count)
    {
        m_Read.load(std::memory_order_relaxed)->read.value.fetch_add(count, std::memory_order_release);
    }
    bool IsEmpty()
    {
        size_t available = 0;
        ReadPointer(1, available);
        return available == 0;
    }
    uint64_t GetTotalCapacity() const { return m_Total.load(); }

private:
    struct alignas(64) Counter
    {
        std::atomic<uint64_t> value{0};
        char pad[64 - sizeof(std::atomic<uint64_t>)];
    };
    struct alignas(64) Block
    {
        Counter read;
        Counter write;
        std::atomic<Block*> next{nullptr};
        size_t capacity = 0;
        T* storage = nullptr;
    };

    Block* NewBlock(size_t capacity)
    {
        void* memory = MallocWithLabel(sizeof(Block) + capacity * sizeof(T), m_Label, 64, "", __LINE__);
        Block* block = new (memory) Block();
        block->capacity = capacity;
        block->storage = reinterpret_cast<T*>(reinterpret_cast<char*>(memory) + sizeof(Block));
        return block;
    }
    void FreeBlock(Block* block)
    {
        block->~Block();
        FreeWithLabel(block, m_Label);
    }
    static size_t Writable(Block* block)
    {
        uint64_t write = block->write.value.load(std::memory_order_relaxed);
        uint64_t read = block->read.value.load(std::memory_order_acquire);
        uint64_t toEnd = block->capacity - write % block->capacity;
        return static_cast<size_t>(std::min<uint64_t>(toEnd, block->capacity + read - write));
    }
    static size_t Readable(Block* block)
    {
        uint64_t read = block->read.value.load(std::memory_order_relaxed);
        uint64_t write = block->write.value.load(std::memory_order_acquire);
        uint64_t toEnd = block->capacity - read % block->capacity;
        return static_cast<size_t>(std::min<uint64_t>(toEnd, write - read));
    }

    std::atomic<Block*> m_Read{nullptr};
    std::atomic<Block*> m_Write{nullptr};
    std::atomic<uint64_t> m_Total{0};
    uint64_t m_Maximum;
    MemLabelId m_Label;
};
