// The reader's bounds checks, field skipping, strings and collection blocks.

#include "game/serializer/TaggedBinaryReader.h"

#include <string>

#include "Runtime/Logging/LogAssert.h"

void TaggedBinaryReader::SetBuffer(const uint8_t* data, int32_t length)
{
    if (length < 0 || (length > 0 && data == nullptr))
        Fail("chunk length outside the data");
    m_Data = data;
    m_Length = length;
    m_Capacity = length;
    m_Position = 0;
    m_Depth = 0;
}

void TaggedBinaryReader::SetBuffer(const uint8_t* data, size_t dataSize, int32_t length)
{
    if (length < 0 || static_cast<uint64_t>(length) > dataSize)
        Fail("chunk length outside the data");
    SetBuffer(data, length);
}

void TaggedBinaryReader::SetPosition(int32_t p)
{
    if (p < 0 || p > m_Length)
        Fail("position outside the save data");
    m_Position = p;
}

void TaggedBinaryReader::SetLength(int32_t length)
{
    if (length < 0 || length > m_Capacity)
        Fail("length outside the save data");
    m_Length = length;
    if (m_Position > m_Length)
        m_Position = m_Length;
}

void TaggedBinaryReader::Skip(int32_t n)
{
    if (n < 0)
        Fail("negative skip");
    Require(n);
    m_Position += n;
}

void TaggedBinaryReader::SkipField()
{
    const int32_t length = ReadInt32();
    if (length < 0)
    {
        // A null field (strings, collections and nested objects written as null carry -1 and no
        // payload): only its length word is stepped over, so the next field is read in step.
        LogString(std::to_string(length).c_str());
        return;
    }
    Require(length);
    m_Position += length;
}

SaveColor TaggedBinaryReader::ReadColorField()
{
    SkipLengthWord();
    const Vector4f argb = Load<Vector4f>();
    SaveColor c;
    c.a = argb.x;
    c.r = argb.y;
    c.g = argb.z;
    c.b = argb.w;
    return c;
}

SaveDecimal TaggedBinaryReader::LoadDecimal()
{
    const SaveDecimal d = Load<SaveDecimal>();
    if (!d.HasValidFlags())
        Fail("decimal with an invalid flags word");
    return d;
}

const uint8_t* TaggedBinaryReader::ReadStringBytes(int32_t& unitCount)
{
    const int32_t length = ReadInt32();
    unitCount = 0;
    if (length == -1)
        return nullptr;
    if (length < 0)
        Fail("string with a negative length");
    Require(length);
    const uint8_t* bytes = m_Data + m_Position;
    unitCount = length / 2;
    m_Position += length;
    return bytes;
}

std::optional<std::u16string> TaggedBinaryReader::ReadStringField()
{
    int32_t units = 0;
    const uint8_t* bytes = ReadStringBytes(units);
    if (bytes == nullptr)
        return std::nullopt;
    std::u16string text(static_cast<size_t>(units), u'\0');
    if (units > 0)
        std::memcpy(text.data(), bytes, static_cast<size_t>(units) * 2);
    return text;
}

TaggedBinaryReader::Block TaggedBinaryReader::ReadBlock(size_t elementSize)
{
    Block block;
    const int32_t length = ReadInt32();
    if (length == -1)
        return block;
    if (length < 0)
        Fail("collection with a negative length");
    Require(length);
    block.isNull = false;
    // A length that is not a whole number of elements keeps only the whole ones; the position
    // still moves past all of it.
    block.count = static_cast<int32_t>(static_cast<size_t>(length) / elementSize);
    block.bytes = m_Data + m_Position;
    m_Position += length;
    return block;
}

TaggedBinaryReader::Block TaggedBinaryReader::ReadDecimalBlock()
{
    const Block block = ReadBlock(sizeof(SaveDecimal));
    for (int32_t i = 0; i < block.count; ++i)
    {
        SaveDecimal d;
        std::memcpy(&d, block.bytes + static_cast<size_t>(i) * sizeof(SaveDecimal), sizeof(d));
        if (!d.HasValidFlags())
            Fail("decimal with an invalid flags word");
    }
    return block;
}

int32_t TaggedBinaryReader::PayloadEnd(int32_t length) const
{
    if (length < 0)
        Fail("nested payload with a negative length");
    Require(length);
    return m_Position + length;
}

void TaggedBinaryReader::CheckCount(int32_t count, int32_t minSize) const
{
    if (count < 0)
        Fail("negative element count");
    Require(static_cast<int64_t>(count) * minSize);
}

void TaggedBinaryReader::FinishPayload(int32_t end)
{
    if (m_Position > end)
        Fail("nested payload read past its own length");
    m_Position = end;
}

TaggedBinaryReader::NestingScope::NestingScope(TaggedBinaryReader& reader) : m_Reader(reader)
{
    if (m_Reader.m_Depth >= kMaxSaveNestingDepth)
        m_Reader.Fail("nested values nest too deep");
    ++m_Reader.m_Depth;
}

void TaggedBinaryReader::Fail(const char* what) const
{
    throw SaveDataError(std::string("Corrupt save data: ") + what + " (position " + std::to_string(m_Position) +
                        " of " + std::to_string(m_Length) + ")");
}
