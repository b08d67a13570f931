#pragma once
// TaggedBinaryReader: a cursor over the bytes of one saved chunk, reading back what
// TaggedBinaryWriter wrote. Record readers loop `while (HasMore(end)) { tag = ReadInt32(); ... }`
// and step over tags they do not know with SkipField.
//
// A save is outside input: it may be truncated, corrupted, or written by another app of the series.
// Every read is checked against Length (never against the size of the array behind it, which may
// hold stale bytes of an earlier chunk), every count is bounded by the bytes left, lengths are
// computed in 64 bits, and nesting is bounded. Anything that does not fit raises SaveDataError, so
// the load stops and the caller keeps the previous good save.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "game/serializer/SaveDataError.h"
#include "game/serializer/SaveValueKinds.h"

class TaggedBinaryReader
{
public:
    // The typed field reader of a value type, by the same schema names as
    // TaggedBinaryWriter::GetWriteMethod: the name of the member that reads one tagged field of that
    // type (from its length word), or null.
    static const char* GetReadMethod(std::string_view typeName);

    TaggedBinaryReader() = default;
    // Reads `length` bytes at `data`; the caller guarantees that many bytes exist there.
    TaggedBinaryReader(const uint8_t* data, int32_t length) { SetBuffer(data, length); }

    // Points the reader at `length` bytes of `data` (not copied, not owned); Position = 0.
    void SetBuffer(const uint8_t* data, int32_t length);
    // As above for a reused transfer array of `dataSize` bytes of which the first `length` belong to
    // the chunk; a length outside 0..dataSize raises SaveDataError.
    void SetBuffer(const uint8_t* data, size_t dataSize, int32_t length);

    int32_t GetPosition() const { return m_Position; }
    // Moves the cursor to p (0..Length); used to visit a record and come back.
    void SetPosition(int32_t p);
    const uint8_t* GetData() const { return m_Data; }
    int32_t GetLength() const { return m_Length; }
    // Narrows the readable bytes; Length can never grow past the bytes given to SetBuffer.
    void SetLength(int32_t length);
    // Bytes between Position and Length.
    int32_t GetBytesLeft() const { return m_Length - m_Position; }

    // Position += n; n must keep the position inside 0..Length.
    void Skip(int32_t n);
    // True while Position < end (signed).
    bool HasMore(int32_t end) const { return m_Position < end; }

    // ---- loop primitives -----------------------------------------------------------------------

    // The little-endian int32 at Position (tags, length words, counts, untagged ints).
    int32_t ReadInt32() { return Load<int32_t>(); }
    // After an unknown tag: steps over the length word and its payload. A negative length word is a
    // null field: the length is logged and only the length word is stepped over.
    void SkipField();

    // ---- typed field readers: called after the tag, they pass over the length word ------------

    bool ReadBoolField() { SkipLengthWord(); return Load<uint8_t>() == 1; }
    uint8_t ReadByteField() { SkipLengthWord(); return Load<uint8_t>(); }
    int8_t ReadSByteField() { SkipLengthWord(); return Load<int8_t>(); }
    char16_t ReadCharField() { SkipLengthWord(); return Load<char16_t>(); }
    int16_t ReadShortField() { SkipLengthWord(); return Load<int16_t>(); }
    uint16_t ReadUShortField() { SkipLengthWord(); return Load<uint16_t>(); }
    int32_t ReadIntField() { SkipLengthWord(); return Load<int32_t>(); }
    uint32_t ReadUIntField() { SkipLengthWord(); return Load<uint32_t>(); }
    int64_t ReadLongField() { SkipLengthWord(); return Load<int64_t>(); }
    uint64_t ReadULongField() { SkipLengthWord(); return Load<uint64_t>(); }
    float ReadFloatField() { SkipLengthWord(); return Load<float>(); }
    double ReadDoubleField() { SkipLengthWord(); return Load<double>(); }
    // Raises SaveDataError for a flags word no decimal carries.
    SaveDecimal ReadDecimalField() { SkipLengthWord(); return LoadDecimal(); }
    Vector2f ReadVector2Field() { SkipLengthWord(); return Load<Vector2f>(); }
    SaveVector2Int ReadVector2IntField() { SkipLengthWord(); return Load<SaveVector2Int>(); }
    Vector3f ReadVector3Field() { SkipLengthWord(); return Load<Vector3f>(); }
    SaveVector3Int ReadVector3IntField() { SkipLengthWord(); return Load<SaveVector3Int>(); }
    Vector4f ReadVector4Field() { SkipLengthWord(); return Load<Vector4f>(); }
    Quaternionf ReadQuaternionField() { SkipLengthWord(); return Load<Quaternionf>(); }
    // The stored order is a, r, g, b.
    SaveColor ReadColorField();
    SaveColor32 ReadColor32Field() { SkipLengthWord(); return Load<SaveColor32>(); }
    SaveRect ReadRectField() { SkipLengthWord(); return Load<SaveRect>(); }
    SaveRectInt ReadRectIntField() { SkipLengthWord(); return Load<SaveRectInt>(); }

    // Reads the length word itself: -1 gives nullopt, 0 the empty string, otherwise length / 2
    // code units, and Position moves past the whole length (also when it is odd). Also reads the
    // untagged string of WriteRawString.
    std::optional<std::u16string> ReadStringField();
    // The same without building a string: the units' bytes inside the data (possibly unaligned), or
    // nullptr for the null string; `unitCount` receives the number of units.
    const uint8_t* ReadStringBytes(int32_t& unitCount);

    // ---- untagged readers ----------------------------------------------------------------------

    uint8_t ReadByte() { return Load<uint8_t>(); }
    bool ReadBool() { return Load<uint8_t>() == 1; }
    uint16_t ReadUInt16() { return Load<uint16_t>(); }
    int64_t ReadInt64() { return Load<int64_t>(); }
    float ReadFloat32() { return Load<float>(); }
    Vector2f ReadRawVector2() { return Load<Vector2f>(); }
    Vector3f ReadRawVector3() { return Load<Vector3f>(); }
    Vector4f ReadRawVector4() { return Load<Vector4f>(); }
    Quaternionf ReadRawQuaternion() { return Load<Quaternionf>(); }
    SaveRect ReadRawRect() { return Load<SaveRect>(); }

    // ---- collections (each starts on the length word) ----------------------------------------

    // A string array or list. Returns false for the null collection. Otherwise calls
    // `begin(count)` once, then `add(units, unitCount)` for each element (units points at
    // unitCount x 2 possibly unaligned bytes; an element with fewer than one unit comes as 0 units).
    // The count is bounded by the bytes left before anything is allocated.
    template <class Begin, class Add>
    bool ReadStringCollection(Begin&& begin, Add&& add);

    // The element block of a block-copied array or list of T, or of a decimal collection.
    struct Block
    {
        bool isNull = true;
        int32_t count = 0;                // whole elements in the payload
        const uint8_t* bytes = nullptr;   // count x element size bytes inside the data
    };
    // Reads the byte length L: -1 gives a null block, 0 an empty one; otherwise count = L / size
    // and Position moves past all L bytes. Other negative lengths and lengths past the data raise
    // SaveDataError.
    Block ReadBlock(size_t elementSize);
    // Copies a block's elements to `out` (room for block.count elements). Bool elements come out
    // as true for any non-zero byte.
    template <class T>
    static void CopyBlock(const Block& block, T* out);
    // Reads a decimal array or list block; every element's flags are validated.
    Block ReadDecimalBlock();

    // ---- nested payloads -------------------------------------------------------------------------

    // End position of a payload of `length` bytes that starts at Position; SaveDataError when it
    // is negative or runs past Length.
    int32_t PayloadEnd(int32_t length) const;
    // Raises SaveDataError unless `count` elements of at least `minSize` bytes each can still follow.
    void CheckCount(int32_t count, int32_t minSize) const;
    // After a nested payload's reader returns: a reader that stopped early leaves the rest of the
    // payload behind (Position moves to end); one that read past end had corrupt lengths.
    void FinishPayload(int32_t end);

    // Bounds the nesting of nested values read through this reader (see kMaxSaveNestingDepth).
    class NestingScope
    {
    public:
        explicit NestingScope(TaggedBinaryReader& reader);
        ~NestingScope() { --m_Reader.m_Depth; }
        NestingScope(const NestingScope&) = delete;
        NestingScope& operator=(const NestingScope&) = delete;
    private:
        TaggedBinaryReader& m_Reader;
    };

    // Raises SaveDataError with `what` and the reader's position.
    [[noreturn]] void Fail(const char* what) const;

private:
    void Require(int64_t n) const
    {
        if (n > static_cast<int64_t>(m_Length) - m_Position)
            Fail("read past the end of the save data");
    }
    template <class V>
    V Load()
    {
        static_assert(std::is_trivially_copyable_v<V>);
        Require(sizeof(V));
        V v;
        std::memcpy(&v, m_Data + m_Position, sizeof(V));
        m_Position += static_cast<int32_t>(sizeof(V));
        return v;
    }
    void SkipLengthWord() { Require(4); m_Position += 4; }
    SaveDecimal LoadDecimal();

    const uint8_t* m_Data = nullptr;
    int32_t m_Position = 0;
    int32_t m_Length = 0;
    int32_t m_Capacity = 0;   // bytes given to SetBuffer; Length never exceeds it
    int32_t m_Depth = 0;
};

// ---- template bodies ---------------------------------------------------------------------------

template <class Begin, class Add>
bool TaggedBinaryReader::ReadStringCollection(Begin&& begin, Add&& add)
{
    const int32_t length = ReadInt32();
    if (length == -1)
        return false;
    if (length == 0)
    {
        begin(0);
        return true;
    }
    const int32_t count = ReadInt32();
    // Every element takes at least its 4-byte unit count.
    CheckCount(count, 4);
    begin(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t units = ReadInt32();
        if (units < 1)
        {
            add(static_cast<const uint8_t*>(nullptr), 0);
            continue;
        }
        const int64_t bytes = static_cast<int64_t>(units) * 2;
        Require(bytes);
        add(m_Data + m_Position, units);
        m_Position += static_cast<int32_t>(bytes);
    }
    return true;
}

template <class T>
void TaggedBinaryReader::CopyBlock(const Block& block, T* out)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (block.count <= 0)
        return;
    if constexpr (std::is_same_v<T, bool>)
    {
        // Any non-zero byte is true; a bool never receives another bit pattern.
        for (int32_t i = 0; i < block.count; ++i)
            out[i] = block.bytes[i] != 0;
    }
    else
    {
        std::memcpy(out, block.bytes, static_cast<size_t>(block.count) * sizeof(T));
    }
}
