#pragma once
// The constant buffers of the bound Metal programs: laid out in blocks of transient scratch memory
// per buffer kind, written in place until a draw may read them, then copied on write.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/metal/MetalScratch.h"

class GfxDeviceMetalBase;

class MetalConstantBufferManager
{
public:
    // 0 program buffers, 1 per-draw buffers, 2 batched per-draw data, 3 supplied buffers, 4 the
    // small per-draw buffers "VivovDrawCallInfo" and "VivovStereoEyeIndex".
    enum { kKindCount = 5 };
    // 0 no bindings, 1 layout needed, 2 writable, 3 bound (copy before changing), 4 valid, unbound.
    enum State : uint32_t
    {
        kEmpty = 0,
        kNeedsLayout = 1,
        kWritable = 2,
        kBound = 3,
        kUnbound = 4,
    };
    struct Block
    {
        MetalBufferAllocation allocation;
        uint32_t start = 0;
        uint32_t size = 0;
        uint32_t highWater = 0;
        uint32_t state = kEmpty;
    };
    struct Binding
    {
        uint64_t key = 0;
        uint32_t kind = 0;
        uint32_t size = 0;
        uint32_t offset = 0;
        int32_t slots[6] = {-1, -1, -1, -1, -1, -1};
    };

    explicit MetalConstantBufferManager(MetalScratchBuffer* scratch = nullptr) : m_Scratch(scratch) {}
    void SetScratch(MetalScratchBuffer* scratch) { m_Scratch = scratch; }

    void ResetBindings();
    void AddBinding(uint64_t key, uint32_t size, bool perDraw, int stage, int slotIndex);
    int FindBinding(uint64_t key) const;
    bool SetData(int binding, uint32_t byteOffset, const void* data, uint32_t length);
    void SetBindingSize(uint64_t key, uint32_t size);
    void BindExternal(int stage, int slotIndex, uint32_t kind, uint32_t size, const MetalBufferAllocation& allocation, uint32_t offset);
    void BindAll(GfxDeviceMetalBase& device);
    void BindPerDraw(GfxDeviceMetalBase& device);
    void BindForTessellation(GfxDeviceMetalBase& device, int stage);
    struct SavedBlocks
    {
        std::vector<uint8_t> bytes[kKindCount];
        bool present[kKindCount] = {};
    };
    void Snapshot(SavedBlocks& out) const;
    void Restore(const SavedBlocks& saved);
    void NewFrame();
    void EndCommandBuffer();
    void Unbind();

    const Block& GetBlock(int kind) const { return m_Blocks[kind]; }
    const std::vector<Binding>& Bindings() const { return m_Bindings; }
    // The bytes of a binding in its current block (null without one).
    const uint8_t* BindingData(int binding) const;
    int DrawCallInfoBinding() const { return m_DrawCallInfo; }

private:
    void Layout(uint32_t kind);
    void Fit(uint32_t kind);
    void BindBinding(GfxDeviceMetalBase& device, const Binding& b);

    Block m_Blocks[kKindCount];
    std::vector<Binding> m_Bindings;
    int m_DrawCallInfo = -1;
    int m_StereoEyeIndex = -1;
    MetalScratchBuffer* m_Scratch;
};

// The keys of the two small per-draw buffers (16 bytes each).
uint64_t MetalDrawCallInfoKey();
uint64_t MetalStereoEyeIndexKey();
