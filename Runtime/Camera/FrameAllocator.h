#pragma once
// FrameAllocator: linear memory for the per-frame data of render nodes (material arrays, property
// sheet arrays, kind data). Blocks grow by at least 32 KiB and keep their addresses until Reset, so
// nodes may point into them for the whole frame. Node-building jobs allocate concurrently.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class FrameAllocator
{
public:
    static constexpr size_t kMinBlockSize = 32 * 1024;

    FrameAllocator() = default;
    ~FrameAllocator();
    FrameAllocator(const FrameAllocator&) = delete;
    FrameAllocator& operator=(const FrameAllocator&) = delete;

    // Zero-filled memory; null only for a size of 0.
    void* Allocate(size_t size, size_t alignment = 16);
    template<class T>
    T* AllocateArray(size_t count)
    {
        return static_cast<T*>(Allocate(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T)));
    }
    // Forgets every allocation; the first block is kept for the next frame.
    void Reset();

    size_t GetUsed() const { return m_Used; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct Block
    {
        uint8_t* base = nullptr;
        size_t used = 0;
        size_t capacity = 0;
    };
    std::mutex m_Mutex;
    std::vector<Block> m_Blocks;
    size_t m_Used = 0;
    size_t m_Capacity = 0;
};
