#pragma once
// Transient GPU memory of the Metal device: frame numbers, scratch buffers carved into per-frame
// chunks that are recycled once the GPU has completed their frame, and the adapter that hands
// dynamic-geometry buffers pieces of the device's constant scratch memory.

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/metal/Metal.h"

// The frame number taken when the back buffer is acquired (starts at 1), and the frame number the
// last completed frame's command buffer carried. A stamp S is free once S < completed.
uint32_t GetMetalCurrentFrame();
uint32_t GetMetalCompletedFrame();
uint32_t AdvanceMetalCurrentFrame();
void SetMetalCompletedFrame(uint32_t frame);
inline bool IsMetalFrameFree(int32_t stamp) { return static_cast<int64_t>(stamp) < static_cast<int64_t>(GetMetalCompletedFrame()); }
void ResetMetalFrameNumbers();

// The process-wide Metal device every object is made from (set by device creation).
mtl::Device* GetMetalDevice();
void SetMetalDevice(mtl::Device* device);

struct MetalBufferAllocation
{
    mtl::Ref<mtl::Buffer> buffer;
    uint64_t storageMode = 0;
    uint8_t* contents = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t frame = 0;
    // Where the allocation's bytes start for the CPU (null for private storage).
    uint8_t* Data() const { return contents != nullptr ? contents + offset : nullptr; }
};

struct MetalScratchChunk
{
    uint32_t kind = 0;
    mtl::Ref<mtl::Buffer> buffer;
    int32_t frame = 0;
    uint32_t used = 0;
    uint32_t length = 0;
    uint8_t* contents = nullptr;
};

// Chunks still in flight when their scratch buffer was released; freed once their frame completes.
std::deque<MetalScratchChunk*>& GetMetalRetiredScratchChunks();
// Acts when `all` is set or the current frame is a multiple of 10.
void FreeRetiredScratchChunks(std::deque<MetalScratchChunk*>& chunks, bool all);

class MetalScratchBuffer
{
public:
    // kind: 0 constant scratch, 1 buffer storage, 4 compute-type buffer storage, 5 GPU-private
    // (heap when available), 6 write-combined buffer storage.
    MetalScratchBuffer(uint32_t kind, uint32_t blockSize, uint32_t maxChunks, uint32_t keepCount);
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    // Contents plus offset (the offset itself for private storage); null when no chunk can hold the
    // request. alignment 0 and 1 mean none.
    uint8_t* Allocate(uint32_t size, MetalBufferAllocation* out, uint32_t alignment);
    bool TrackHeapBuffer(const MetalBufferAllocation& allocation);
    void FrameUpdate();
    void ReleaseAll();
    void SetHeapSize(uint32_t size) { m_HeapSize = size; }

    uint32_t Kind() const { return m_Kind; }
    uint32_t BlockSize() const { return m_BlockSize; }
    uint32_t TargetChunkCount() const { return m_TargetChunks; }
    size_t QueuedChunkCount() const { return m_Queue.size(); }
    const MetalScratchChunk* CurrentChunk() const { return m_Current; }
    const std::deque<MetalScratchChunk*>& Queue() const { return m_Queue; }

private:
    void AcquireChunk(uint32_t minimumSize);
    MetalScratchChunk* PopFreeChunk();
    mtl::Ref<mtl::Buffer> NewMTLBuffer(uint32_t minimumSize);
    void TrimFreeChunks();
    static void AdoptBuffer(MetalScratchChunk& chunk, mtl::Ref<mtl::Buffer> buffer);

    uint32_t m_Kind;
    int32_t m_LabelSerial = -1;
    int32_t m_LastMaintainedFrame = -1;
    uint32_t m_BlockSize;
    uint32_t m_MaxChunks;
    uint32_t m_KeepCount;
    uint32_t m_TargetChunks = 0;
    uint32_t m_WindowFrames = 0, m_WindowAcquisitions = 0, m_FrameAcquisitions = 0, m_AverageAcquisitions = 0;
    double m_WindowStart = 0;
    uint32_t m_MinFreeCount = 0;
    uint32_t m_TrimCounter = 0;
    MetalScratchChunk* m_Current = nullptr;
    std::deque<MetalScratchChunk*> m_Queue;
    mtl::Ref<mtl::Heap> m_Heap;
    mtl::Ref<mtl::Fence> m_Fence;
    uint32_t m_HeapSize;
    std::deque<mtl::Ref<mtl::Buffer>> m_HeapBuffers;
    std::recursive_mutex m_Mutex;
};
