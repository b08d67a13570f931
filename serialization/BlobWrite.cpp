// Regions and offset slots of the blob writer.
#include "serialization/BlobWrite.h"

#include "Runtime/Allocator/MemoryMacros.h"

void OffsetBlobWriter::ReserveRegion(size_t size, size_t alignment)
{
    size_t start = RoundUpTo(m_Blob.size(), alignment);
    m_Regions.push_back(Region{start, 0});
    m_Blob.resize_initialized(start + size, 0);
    m_ReserveNext = false;
}

void OffsetBlobWriter::WritePlain(const void* data, size_t size, size_t alignment)
{
    AlignTop(alignment);
    Region& top = m_Regions.back();
    size_t at = top.start + top.written;
    if (at + size > m_Blob.size())
        m_Blob.resize_initialized(at + size, 0);
    std::memcpy(m_Blob.data() + at, data, size);
    top.written += size;
}

void OffsetBlobWriter::WriteOffsetPointer(bool targetIsNonNull, size_t alignment)
{
    m_ReserveNext = targetIsNonNull;
    Region& top = m_Regions.back();
    size_t target = RoundUpTo(m_Blob.size(), alignment);
    size_t slot = top.start + top.written;
    int64_t offset = targetIsNonNull ? static_cast<int64_t>(target) - static_cast<int64_t>(slot) : 0;
    if (slot + 8 > m_Blob.size())
        m_Blob.resize_initialized(slot + 8, 0);
    std::memcpy(m_Blob.data() + slot, &offset, 8);
    top.written += 8;
}

void* CopyBlobToMemory(dynamic_array<uint8_t>& blob, MemLabelId label, size_t* outSize)
{
    size_t size = blob.size();
    void* memory = VIVOV_MALLOC_ALIGNED(label, size > 0 ? size : 1, 16);
    if (size > 0)
        std::memcpy(memory, blob.data(), size);
    if (outSize != nullptr)
        *outSize = size;
    blob.clear_dealloc();
    return memory;
}
