#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"

#include <cstring>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }
constexpr uint32_t kAllocationStep = 262144;
} // namespace

uint64_t MetalDrawCallInfoKey()
{
    return (uint64_t(16) << 32) | static_cast<uint32_t>(GpuProgramPropertyID("VivovDrawCallInfo"));
}

uint64_t MetalStereoEyeIndexKey()
{
    return (uint64_t(16) << 32) | static_cast<uint32_t>(GpuProgramPropertyID("VivovStereoEyeIndex"));
}

void MetalConstantBufferManager::ResetBindings()
{
    m_Bindings.clear();
    for (Block& b : m_Blocks)
        b.state = kEmpty;
    m_DrawCallInfo = -1;
    m_StereoEyeIndex = -1;
}

void MetalConstantBufferManager::AddBinding(uint64_t key, uint32_t size, bool perDraw, int stage, int slotIndex)
{
    const int existing = FindBinding(key);
    if (existing >= 0)
    {
        if (stage >= 0 && stage < 6)
            m_Bindings[existing].slots[stage] = slotIndex;
        return;
    }
    Binding b;
    b.key = key;
    b.size = size;
    b.kind = perDraw ? 1 : 0;
    const int index = static_cast<int>(m_Bindings.size());
    if (!perDraw && key == MetalDrawCallInfoKey())
    {
        b.kind = 4;
        m_DrawCallInfo = index;
    }
    else if (!perDraw && key == MetalStereoEyeIndexKey())
    {
        b.kind = 4;
        m_StereoEyeIndex = index;
    }
    if (stage >= 0 && stage < 6)
        b.slots[stage] = slotIndex;
    m_Bindings.push_back(b);
    m_Blocks[b.kind].state = kNeedsLayout;
}

int MetalConstantBufferManager::FindBinding(uint64_t key) const
{
    for (size_t i = 0; i < m_Bindings.size(); ++i)
        if (m_Bindings[i].key == key)
            return static_cast<int>(i);
    return -1;
}

void MetalConstantBufferManager::Fit(uint32_t kind)
{
    Block& block = m_Blocks[kind];
    if (!block.allocation.buffer || block.allocation.size < block.start + block.size)
    {
        if (block.allocation.buffer)
            block.highWater = std::min(block.start + block.size, block.allocation.size);
        MetalBufferAllocation fresh;
        // A failed allocation leaves the kind without memory: writes are then refused.
        if (m_Scratch == nullptr || m_Scratch->Allocate(RoundUp(std::max(block.size, 1u), kAllocationStep), &fresh, 64) == nullptr)
            fresh = MetalBufferAllocation();
        block.allocation = fresh;
        block.start = 0;
    }
}

void MetalConstantBufferManager::Layout(uint32_t kind)
{
    Block& block = m_Blocks[kind];
    block.start += block.size;
    block.size = 0;
    for (Binding& b : m_Bindings)
        if (b.kind == kind)
        {
            b.offset = block.size;
            block.size = RoundUp(b.offset + b.size, 64);
        }
    Fit(kind);
    block.state = kWritable;
}

const uint8_t* MetalConstantBufferManager::BindingData(int binding) const
{
    if (binding < 0 || static_cast<size_t>(binding) >= m_Bindings.size())
        return nullptr;
    const Binding& b = m_Bindings[binding];
    const Block& block = m_Blocks[b.kind];
    if (block.allocation.contents == nullptr)
        return nullptr;
    return block.allocation.contents + block.allocation.offset + block.start + b.offset;
}

bool MetalConstantBufferManager::SetData(int binding, uint32_t byteOffset, const void* data, uint32_t length)
{
    if (binding < 0 || static_cast<size_t>(binding) >= m_Bindings.size() || data == nullptr)
        return false;
    const Binding& b = m_Bindings[binding];
    Block& block = m_Blocks[b.kind];
    if (block.state == kEmpty)
        return false;
    if (block.state == kNeedsLayout)
        Layout(b.kind);
    // Writes past the binding would land in its neighbour.
    if (static_cast<uint64_t>(byteOffset) + length > b.size || block.allocation.contents == nullptr)
        return false;
    uint8_t* destination = block.allocation.contents + block.allocation.offset + block.start + b.offset + byteOffset;
    if (block.state == kBound || block.state == kUnbound)
    {
        if (length <= 64 && std::memcmp(destination, data, length) == 0)
            return false;
        const uint8_t* old = block.allocation.contents + block.allocation.offset + block.start;
        std::vector<uint8_t> copy(old, old + block.size);
        block.start += block.size;
        Fit(b.kind);
        if (block.allocation.contents == nullptr)
            return false;
        uint8_t* fresh = block.allocation.contents + block.allocation.offset + block.start;
        std::memcpy(fresh, copy.data(), copy.size());
        block.state = kWritable;
        destination = fresh + b.offset + byteOffset;
    }
    std::memcpy(destination, data, length);
    return true;
}

void MetalConstantBufferManager::SetBindingSize(uint64_t key, uint32_t size)
{
    const int i = FindBinding(key);
    if (i < 0)
        return;
    Binding& b = m_Bindings[i];
    b.key = (uint64_t(size) << 32) | (b.key & 0xFFFFFFFFull);
    b.size = size;
    m_Blocks[b.kind].state = kNeedsLayout;
}

void MetalConstantBufferManager::BindExternal(int stage, int slotIndex, uint32_t kind, uint32_t size, const MetalBufferAllocation& allocation, uint32_t offset)
{
    Binding* found = nullptr;
    for (Binding& b : m_Bindings)
        if (b.slots[stage] == slotIndex)
        {
            if (b.kind == kind)
                found = &b;
            else
                b.slots[stage] = -1;
            break;
        }
    if (found == nullptr)
    {
        Binding b;
        b.key = uint64_t(size) << 32;
        b.kind = kind;
        b.size = size;
        b.slots[stage] = slotIndex;
        m_Bindings.push_back(b);
        found = &m_Bindings.back();
    }
    Block& block = m_Blocks[kind];
    block.allocation = allocation;
    block.start = 0;
    block.size = 0;
    block.state = kWritable;
    found->slots[stage] = slotIndex;
    found->offset = offset;
}

void MetalConstantBufferManager::BindBinding(GfxDeviceMetalBase& device, const Binding& b)
{
    const Block& block = m_Blocks[b.kind];
    for (int stage = 0; stage <= 2; ++stage)
        if (b.slots[stage] >= 0 && block.allocation.buffer)
            device.SetBuffer(stage, b.slots[stage], block.allocation.buffer.Get(), block.allocation.offset + block.start + b.offset, false);
}

void MetalConstantBufferManager::BindAll(GfxDeviceMetalBase& device)
{
    // A kind whose bindings were added but never written is laid out first, so the draw reads
    // laid-out memory instead of whatever the slot held before.
    for (uint32_t kind = 0; kind < 4; ++kind)
        if (m_Blocks[kind].state == kNeedsLayout)
            Layout(kind);
    for (const Binding& b : m_Bindings)
        if (b.kind < 4 && (m_Blocks[b.kind].state == kWritable || m_Blocks[b.kind].state == kUnbound))
            BindBinding(device, b);
    for (uint32_t kind = 0; kind < 4; ++kind)
        if (m_Blocks[kind].state != kEmpty)
            m_Blocks[kind].state = kBound;
}

void MetalConstantBufferManager::BindPerDraw(GfxDeviceMetalBase& device)
{
    Block& block = m_Blocks[4];
    if (block.state == kEmpty || block.state == kBound)
        return;
    if (block.state == kNeedsLayout)
        Layout(4);
    if (m_DrawCallInfo >= 0)
        BindBinding(device, m_Bindings[m_DrawCallInfo]);
    if (m_StereoEyeIndex >= 0)
        BindBinding(device, m_Bindings[m_StereoEyeIndex]);
    block.state = kBound;
}

void MetalConstantBufferManager::BindForTessellation(GfxDeviceMetalBase& device, int stage)
{
    for (const Binding& b : m_Bindings)
    {
        const Block& block = m_Blocks[b.kind];
        if (block.state == kNeedsLayout || b.slots[stage] < 0 || !block.allocation.buffer)
            continue;
        device.SetBuffer(0, b.slots[stage], block.allocation.buffer.Get(), block.allocation.offset + block.start + b.offset, false);
    }
}

void MetalConstantBufferManager::Snapshot(SavedBlocks& out) const
{
    for (int k = 0; k < kKindCount; ++k)
    {
        const Block& b = m_Blocks[k];
        out.present[k] = (b.state == kWritable || b.state == kBound || b.state == kUnbound) && b.allocation.contents != nullptr;
        out.bytes[k].clear();
        if (out.present[k])
        {
            const uint8_t* p = b.allocation.contents + b.allocation.offset + b.start;
            out.bytes[k].assign(p, p + b.size);
        }
    }
}

void MetalConstantBufferManager::Restore(const SavedBlocks& saved)
{
    for (uint32_t k = 0; k < kKindCount; ++k)
    {
        if (!saved.present[k])
            continue;
        Block& b = m_Blocks[k];
        if (b.state == kNeedsLayout)
            Layout(k);
        if (saved.bytes[k].size() == b.size && b.allocation.contents != nullptr && b.size != 0)
        {
            if (b.state == kBound || b.state == kUnbound)
            {
                // The restored values must not change what an earlier draw reads.
                b.start += b.size;
                Fit(k);
                if (b.allocation.contents == nullptr)
                    continue;
                b.state = kWritable;
            }
            std::memcpy(b.allocation.contents + b.allocation.offset + b.start, saved.bytes[k].data(), b.size);
        }
    }
}

void MetalConstantBufferManager::NewFrame()
{
    Block& k0 = m_Blocks[0];
    MetalBufferAllocation fresh;
    if (m_Scratch != nullptr && m_Scratch->Allocate(RoundUp(512, kAllocationStep), &fresh, 64) != nullptr)
        k0.allocation = fresh;
    else
        k0.allocation = MetalBufferAllocation();
    k0.start = 0;
    k0.size = 0;
    for (int k : {1, 4})
    {
        m_Blocks[k].start += m_Blocks[k].size;
        m_Blocks[k].size = 0;
    }
    for (int k : {2, 3})
        m_Blocks[k] = Block();
    m_Bindings.clear();
    for (Block& b : m_Blocks)
        b.state = kEmpty;
    m_DrawCallInfo = -1;
    m_StereoEyeIndex = -1;
}

void MetalConstantBufferManager::EndCommandBuffer()
{
    for (Block& b : m_Blocks)
    {
        if (b.allocation.buffer)
            b.highWater = std::min(b.start + b.size, b.allocation.size);
        b.allocation.size = 0;
        // The committed command buffer reads the block as it is now: the next write copies it
        // into a new allocation instead of writing under the GPU.
        if (b.state == kWritable || b.state == kBound)
            b.state = kUnbound;
    }
}

void MetalConstantBufferManager::Unbind()
{
    for (Block& b : m_Blocks)
        if (b.state == kWritable || b.state == kBound)
            b.state = kUnbound;
}
