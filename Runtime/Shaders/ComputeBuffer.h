#pragma once
// A GPU buffer of `count` elements of `stride` bytes for compute kernels: the engine-side record
// that owns the device buffer, maps its type to device buffer target flags, and forwards data,
// counter and copy operations. Every live record is linked into one process-wide list.

#include <cstdint>

struct GfxBuffer;
class GfxDevice;

enum ComputeBufferType : uint32_t
{
    kComputeBufferRaw = 1u << 0,
    kComputeBufferAppend = 1u << 1,
    kComputeBufferCounter = 1u << 2,
    kComputeBufferIndirectArguments = 1u << 8,
};

// Device buffer target flags of a compute buffer type.
uint32_t ComputeBufferTargetFlags(uint32_t type);

class ComputeBuffer
{
public:
    ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    void CreateGfxBuffer();
    void Release();
    void SetData(GfxDevice& device, const void* data, uint64_t byteCount, uint64_t byteOffset);
    void SetCounterValue(uint32_t value);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    int32_t GetResourceID() const { return m_ResourceID; }
    GfxBuffer* GetBuffer() const { return m_Buffer; }

    // The live records, newest first.
    static ComputeBuffer* GetFirst();
    ComputeBuffer* GetNext() const { return m_Next; }

private:
    bool HasBuffer() const;
    void Link();
    void Unlink();

    uint64_t m_Count;
    uint64_t m_Stride;
    int32_t m_ResourceID = 0;
    uint32_t m_Type;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBuffer* m_Previous = nullptr;
    ComputeBuffer* m_Next = nullptr;
    bool m_Linked = false;
};
