#include "Runtime/Shaders/ComputeBuffer.h"

#include <mutex>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
ComputeBuffer* s_FirstComputeBuffer = nullptr;
std::mutex s_ComputeBufferListMutex;
} // namespace

uint32_t ComputeBufferTargetFlags(uint32_t type)
{
    uint32_t flags = (type & kComputeBufferIndirectArguments) | ((type & kComputeBufferRaw) << 5) | ((type & kComputeBufferAppend) << 5) |
                     ((type & kComputeBufferCounter) << 5);
    if ((type & (kComputeBufferRaw | kComputeBufferIndirectArguments)) == 0)
        flags |= 0x10;
    return flags;
}

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type) : m_Count(count), m_Stride(stride), m_Type(type)
{
    Link();
    CreateGfxBuffer();
}

ComputeBuffer::~ComputeBuffer()
{
    Release();
}

ComputeBuffer* ComputeBuffer::GetFirst()
{
    return s_FirstComputeBuffer;
}

void ComputeBuffer::Link()
{
    std::lock_guard<std::mutex> lock(s_ComputeBufferListMutex);
    m_Next = s_FirstComputeBuffer;
    m_Previous = nullptr;
    if (m_Next != nullptr)
        m_Next->m_Previous = this;
    s_FirstComputeBuffer = this;
    m_Linked = true;
}

void ComputeBuffer::Unlink()
{
    std::lock_guard<std::mutex> lock(s_ComputeBufferListMutex);
    if (!m_Linked)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_FirstComputeBuffer = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_Linked = false;
}

void ComputeBuffer::CreateGfxBuffer()
{
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0 || !IsGfxDevice())
        return;
    const uint64_t size = m_Count * m_Stride;
    // The device describes buffers with 32-bit sizes: a larger (or overflowing) request is refused
    // instead of being truncated.
    if ((m_Stride != 0 && size / m_Stride != m_Count) || size > 0xFFFFFFFFull || m_Stride > 0x7FFFFFFFull)
    {
        ErrorString("ComputeBuffer: the requested size is too large");
        return;
    }
    if (m_ResourceID == 0)
        m_ResourceID = static_cast<int32_t>(GetRealGfxDevice().NextResourceID());
    GfxBufferDesc desc;
    desc.size = static_cast<uint32_t>(size);
    desc.target = ComputeBufferTargetFlags(m_Type);
    desc.usage = 0;
    desc.stride = static_cast<uint32_t>(m_Stride);
    desc.flags = 0;
    desc.label = static_cast<uint32_t>(m_ResourceID);
    GfxDevice& device = GetGfxDevice();
    m_Buffer = device.CreateBuffer(desc);
    if (m_Buffer != nullptr)
        device.UpdateBuffer(m_Buffer, nullptr, 0);
}

void ComputeBuffer::Release()
{
    if (m_Buffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(m_Buffer);
    m_Buffer = nullptr;
    if (m_ResourceID != 0 && GetRealGfxDevicePtr() != nullptr)
    {
        GetRealGfxDevice().ReleaseResourceID(static_cast<uint32_t>(m_ResourceID));
        m_ResourceID = 0;
    }
    Unlink();
}

bool ComputeBuffer::HasBuffer() const
{
    return m_Buffer != nullptr && m_Buffer->size != 0;
}

void ComputeBuffer::SetData(GfxDevice& device, const void* data, uint64_t byteCount, uint64_t byteOffset)
{
    if (data == nullptr || byteCount == 0 || !HasBuffer())
        return;
    device.SetComputeBufferData(m_Buffer, data, static_cast<size_t>(byteCount), static_cast<size_t>(byteOffset));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (HasBuffer() && (m_Type & (kComputeBufferAppend | kComputeBufferCounter)) != 0)
        GetGfxDevice().SetComputeBufferCounterValue(m_Buffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || !source->HasBuffer() || !destination->HasBuffer())
        return;
    if ((destinationOffset & 3u) != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    if ((source->m_Type & (kComputeBufferAppend | kComputeBufferCounter)) != 0)
        GetGfxDevice().CopyComputeBufferCount(source->m_Buffer, destination->m_Buffer, destinationOffset);
}
