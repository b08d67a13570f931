// The writer's buffer growth, back-patching and the variable-length field writers.

#include "game/serializer/TaggedBinaryWriter.h"

#include <algorithm>
#include <stdexcept>

#include "game/serializer/SaveDataError.h"
#include "game/serializer/TaggedBinaryReader.h"

TaggedBinaryWriter::TaggedBinaryWriter(int32_t capacity)
{
    if (capacity < 0)
        throw std::out_of_range("TaggedBinaryWriter: negative capacity");
    if (capacity > kMaxCapacity)
        throw std::length_error("TaggedBinaryWriter: capacity above the largest save buffer");
    m_Owned.reset(new uint8_t[static_cast<size_t>(capacity)]);
    m_Buffer = m_Owned.get();
    m_Capacity = capacity;
}

void TaggedBinaryWriter::SetBuffer(uint8_t* data, int32_t size)
{
    if (size < 0 || (size > 0 && data == nullptr))
        throw std::invalid_argument("TaggedBinaryWriter::SetBuffer: no array of that size");
    m_Owned.reset();
    m_Buffer = data;
    m_Capacity = size;
    m_Position = 0;
    m_Length = 0;
}

void TaggedBinaryWriter::SetLength(int32_t length)
{
    if (length < 0)
        throw std::out_of_range("TaggedBinaryWriter::SetLength: negative length");
    if (length > m_Length)
        EnsureCapacity(length);
    else
        m_Length = length;
    if (m_Position > m_Length)
        m_Position = m_Length;
}

void TaggedBinaryWriter::SetPosition(int32_t p)
{
    if (p < 0)
        throw std::out_of_range("TaggedBinaryWriter::SetPosition: negative position");
    EnsureCapacity(p);
    m_Position = p;
}

void TaggedBinaryWriter::Advance(int32_t n)
{
    if (n < 0)
        throw std::out_of_range("TaggedBinaryWriter::Advance: negative count");
    Reserve(n);
}

void TaggedBinaryWriter::EnsureCapacity(int64_t required)
{
    if (required < 0)
        throw std::out_of_range("TaggedBinaryWriter::EnsureCapacity: negative extent");
    if (required > m_Capacity)
    {
        if (required > kMaxCapacity)
            throw std::length_error("TaggedBinaryWriter: save data would exceed 1 GiB");
        const int32_t newCapacity = GrownCapacity(m_Capacity, required);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[static_cast<size_t>(newCapacity)]);
        if (m_Length > 0)
            std::memcpy(grown.get(), m_Buffer, static_cast<size_t>(m_Length));
        m_Owned = std::move(grown);
        m_Buffer = m_Owned.get();
        m_Capacity = newCapacity;
    }
    if (required > m_Length)
    {
        // Reserved bytes read as zero until written: a reused buffer never leaks an earlier record.
        std::memset(m_Buffer + m_Length, 0, static_cast<size_t>(required - m_Length));
        m_Length = static_cast<int32_t>(required);
    }
}

int32_t TaggedBinaryWriter::GrownCapacity(int32_t capacity, int64_t required)
{
    // Once the capacity has reached 0x20000000 doubling would overflow 32 bits: jump to the cap.
    int64_t grown;
    if ((capacity & 0x60000000) != 0)
        grown = std::max<int64_t>(required, kMaxCapacity);
    else
        grown = std::max<int64_t>(2 * static_cast<int64_t>(capacity), required);
    return static_cast<int32_t>(std::min<int64_t>(grown, kMaxCapacity));
}

bool TaggedBinaryWriter::WriteTo(std::FILE* stream) const
{
    if (m_Length == 0)
        return true;
    return stream != nullptr && std::fwrite(m_Buffer, 1, static_cast<size_t>(m_Length), stream) == static_cast<size_t>(m_Length);
}

TaggedBinaryReader TaggedBinaryWriter::CreateReader() const
{
    return TaggedBinaryReader(m_Buffer, m_Length);
}

void TaggedBinaryWriter::PatchInt32(int32_t at, int32_t value)
{
    if (at < 0 || static_cast<int64_t>(at) + 4 > m_Length)
        throw std::out_of_range("TaggedBinaryWriter::PatchInt32: outside the written bytes");
    Store(m_Buffer + at, value);
}

void TaggedBinaryWriter::EndField(int32_t tag, int32_t start)
{
    PatchInt32(start - 8, tag);
    PatchInt32(start - 4, m_Position - start);
}

void TaggedBinaryWriter::EndLength(int32_t start)
{
    PatchInt32(start - 4, m_Position - start);
}

int32_t TaggedBinaryWriter::ByteSize(int64_t count, size_t elementSize)
{
    const int64_t bytes = count * static_cast<int64_t>(elementSize);
    if (count < 0 || bytes > kMaxCapacity)
        throw std::length_error("TaggedBinaryWriter: collection too large for a save field");
    return static_cast<int32_t>(bytes);
}

void TaggedBinaryWriter::WriteUnits(std::u16string_view text)
{
    if (text.empty())
        return;
    const int32_t bytes = ByteSize(static_cast<int64_t>(text.size()), 2);
    std::memcpy(Reserve(bytes), text.data(), static_cast<size_t>(bytes));
}

void TaggedBinaryWriter::WriteString(int32_t tag, std::optional<std::u16string_view> text)
{
    if (!text)
    {
        WriteNull(tag);
        return;
    }
    const int32_t bytes = ByteSize(static_cast<int64_t>(text->size()), 2);
    uint8_t* p = Reserve(8 + static_cast<int64_t>(bytes));
    Store(p, tag);
    Store(p + 4, bytes);
    if (bytes > 0)
        std::memcpy(p + 8, text->data(), static_cast<size_t>(bytes));
}

void TaggedBinaryWriter::WriteRawString(std::optional<std::u16string_view> text)
{
    if (!text)
    {
        WriteInt32(-1);
        return;
    }
    const int32_t bytes = ByteSize(static_cast<int64_t>(text->size()), 2);
    uint8_t* p = Reserve(4 + static_cast<int64_t>(bytes));
    Store(p, bytes);
    if (bytes > 0)
        std::memcpy(p + 4, text->data(), static_cast<size_t>(bytes));
}

void TaggedBinaryWriter::WriteRawByteArray(const uint8_t* bytes, int32_t count, bool isNull)
{
    if (isNull)
    {
        WriteInt32(-1);
        return;
    }
    WriteBlittableUntagged(bytes, count);
}

void TaggedBinaryWriter::WriteDecimalCollection(int32_t tag, const SaveDecimal* items, int32_t count)
{
    if (count < 0)
    {
        WriteNull(tag);
        return;
    }
    WriteBlittable(tag, items, count);
}

TaggedBinaryWriter::NestingScope::NestingScope(TaggedBinaryWriter& writer) : m_Writer(writer)
{
    if (m_Writer.m_Depth >= kMaxSaveNestingDepth)
        throw std::length_error("TaggedBinaryWriter: nested values nest too deep (a cycle among saved objects?)");
    ++m_Writer.m_Depth;
}
