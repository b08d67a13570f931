#pragma once
// OffsetBlobWriter: builds a blob, one contiguous block in which nested structures are reached
// through relative offsets instead of pointers, so that the whole block can be copied or moved with
// one memory copy. A structure's transfer routine visits its fields as usual; the writer lays them
// out, reserving each structure's space, writing each offset pointer as the distance from its own
// slot to its target and appending the target behind.

#include <deque>

#include "serialization/OffsetPtr.h"
#include "serialization/TransferBase.h"

namespace TransferDetail
{
template<class T>
struct IsOffsetPtr : std::false_type
{
};
template<class T>
struct IsOffsetPtr<OffsetPtr<T> > : std::true_type
{
    typedef T Target;
};
} // namespace TransferDetail

inline size_t RoundUpTo(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The layout size of a blob structure: the same walk as the writer, without writing.
class BlobSizeTransfer
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsConvertingRead = false;
    static constexpr bool kIsTypeTreeBuild = false;
    static constexpr bool kIsRemap = false;

    uint32_t GetOptions() const { return 0; }
    uint32_t GetFlags() const { return 0; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    void SetVersion(int) {}
    bool IsVersionAtMost(int) const { return false; }
    void AddMetaFlag(uint32_t) {}
    void Align() {}
    size_t GetSize() const { return m_Size; }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        if constexpr (TransferDetail::IsOffsetPtr<T>::value)
            m_Size = RoundUpTo(m_Size, 8) + 8;
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            m_Size = RoundUpTo(m_Size, alignof(T)) + sizeof(T);
        else
        {
            m_Size = RoundUpTo(m_Size, 8);
            SerializeTraits<T>::Transfer(data, *this);
        }
    }

private:
    size_t m_Size = 0;
};

template<class T>
size_t BlobLayoutSize(T& data)
{
    BlobSizeTransfer size;
    SerializeTraits<T>::Transfer(data, size);
    return size.GetSize();
}

class OffsetBlobWriter
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsConvertingRead = false;
    static constexpr bool kIsTypeTreeBuild = false;
    static constexpr bool kIsRemap = false;

    // targetPlatform -2: the running platform (64-bit offsets).
    OffsetBlobWriter(dynamic_array<uint8_t>& blob, uint32_t options = 0, int targetPlatform = -2)
        : m_Blob(blob), m_Options(options), m_TargetPlatform(targetPlatform)
    {
    }

    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFlags() const { return m_Options; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    void SetVersion(int) {}
    bool IsVersionAtMost(int) const { return false; }
    void AddMetaFlag(uint32_t) {}
    void Align() {}

    // A new region at the blob's end (rounded up to the alignment), zero-filled.
    void ReserveRegion(size_t size, size_t alignment);
    void PopRegion() { m_Regions.pop_back(); }
    // Writes a plain value into the top region at its alignment.
    void WritePlain(const void* data, size_t size, size_t alignment);
    // Writes the slot of an offset pointer whose target (if any) is transferred next.
    void WriteOffsetPointer(bool targetIsNonNull, size_t alignment);
    bool IsReserveNext() const { return m_ReserveNext; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

private:
    struct Region
    {
        size_t start;
        size_t written;
    };
    void AlignTop(size_t alignment)
    {
        Region& top = m_Regions.back();
        top.written = RoundUpTo(top.start + top.written, alignment) - top.start;
    }

    dynamic_array<uint8_t>& m_Blob;
    uint32_t m_Options;
    int m_TargetPlatform;
    bool m_ReserveNext = true;
    std::deque<Region> m_Regions;
};

template<class T>
void OffsetBlobWriter::Transfer(T& data, const char*, uint32_t)
{
    bool reserved = m_ReserveNext;
    if constexpr (TransferDetail::IsOffsetPtr<T>::value)
    {
        typedef typename TransferDetail::IsOffsetPtr<T>::Target Target;
        if (reserved)
            ReserveRegion(8, 8);
        AlignTop(8);
        Target* target = data.Get();
        constexpr size_t targetAlignment = (std::is_arithmetic_v<Target> || std::is_enum_v<Target>) ? alignof(Target) : 8;
        WriteOffsetPointer(target != nullptr, targetAlignment);
        if (target != nullptr)
            Transfer(*target, "data");
    }
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
    {
        if (reserved)
            ReserveRegion(sizeof(T), alignof(T));
        WritePlain(&data, sizeof(T), alignof(T));
    }
    else
    {
        if (reserved)
            ReserveRegion(BlobLayoutSize(data), 8);
        AlignTop(8);
        SerializeTraits<T>::Transfer(data, *this);
    }
    if (reserved)
        PopRegion();
}

// The finished blob in one block of its own (16-byte aligned, under the label); the byte array is
// released.
void* CopyBlobToMemory(dynamic_array<uint8_t>& blob, MemLabelId label, size_t* outSize);
