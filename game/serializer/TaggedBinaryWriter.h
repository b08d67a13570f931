#pragma once
// TaggedBinaryWriter: the growable byte buffer every save is written into. A record body is a run
// of fields (int32 tag, int32 payload length with -1 for null and 0 for empty, payload), all
// little-endian; headers that frame records are untagged values written with the same writer.
// The save driver makes one writer per save and resets it between objects; the blob codecs keep one
// of capacity 0 pointed at their own arrays.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "game/serializer/SaveValueKinds.h"

static_assert(std::endian::native == std::endian::little, "the save format stores memory images and needs a little-endian host");

class TaggedBinaryReader;

class TaggedBinaryWriter
{
public:
    // Capacity the save driver starts every save with.
    static constexpr int32_t kSaveCapacity = 20480;
    // Largest buffer the writer grows to; a save that would need more is refused.
    static constexpr int32_t kMaxCapacity = 0x3FFFFFFF;

    // The typed field writer of a value type, by the type's name in the saved-type schemas ("int",
    // "Vector3", "Color32", ...): the name of the member that writes one tagged field of that type,
    // or null when no typed writer takes it. The serializer generator emits its calls from this.
    static const char* GetWriteMethod(std::string_view typeName);

    explicit TaggedBinaryWriter(int32_t capacity = kSaveCapacity);
    TaggedBinaryWriter(const TaggedBinaryWriter&) = delete;
    TaggedBinaryWriter& operator=(const TaggedBinaryWriter&) = delete;

    // ---- buffer management -------------------------------------------------------------------

    // Points the writer at the caller's array of `size` bytes (not owned; replaced by a buffer of
    // the writer's own when it has to grow). Position and Length become 0.
    void SetBuffer(uint8_t* data, int32_t size);
    // Position = Length = 0; the buffer and its capacity are kept.
    void Reset() { m_Position = 0; m_Length = 0; }

    int32_t GetPosition() const { return m_Position; }
    // Number of valid bytes: the furthest position ever reserved since the last reset.
    int32_t GetLength() const { return m_Length; }
    // Sets Length; raising it reserves (and clears) the bytes up to the new Length.
    void SetLength(int32_t length);
    int32_t GetCapacity() const { return m_Capacity; }
    uint8_t* GetBuffer() { return m_Buffer; }
    const uint8_t* GetBuffer() const { return m_Buffer; }

    // Position = p, reserving everything up to p.
    void SetPosition(int32_t p);
    // Position += n, reserving the n bytes for the caller to fill or back-patch.
    void Advance(int32_t n);
    // Makes room for `required` bytes from the start of the buffer and raises Length to it. Bytes
    // newly covered by Length read as zero until written, so a reused buffer never shows bytes of
    // an earlier record. Throws std::length_error beyond kMaxCapacity and std::out_of_range for a
    // negative extent; std::bad_alloc propagates with the writer unchanged.
    void EnsureCapacity(int64_t required);

    // The capacity a buffer of `capacity` bytes grows to when `required` bytes are asked for:
    // doubling, or the request when larger; from 0x20000000 on straight to kMaxCapacity.
    static int32_t GrownCapacity(int32_t capacity, int64_t required);

    // Writes bytes 0 to Length-1 to the stream; false when the stream took fewer bytes.
    bool WriteTo(std::FILE* stream) const;
    // A reader over the first Length bytes of the buffer; the bytes are shared, not copied, and
    // stay valid until the writer next grows or is destroyed.
    TaggedBinaryReader CreateReader() const;

    // ---- back-patching -----------------------------------------------------------------------

    // Stores four bytes at `at` without moving Position; std::out_of_range when at + 4 > Length
    // or at < 0.
    void PatchInt32(int32_t at, int32_t value);
    void PatchUInt32(int32_t at, uint32_t value) { PatchInt32(at, static_cast<int32_t>(value)); }

    // Reserves a field header whose tag and length are not known yet; returns the payload start.
    int32_t BeginField() { Reserve(8); return m_Position; }
    // Writes the tag at start-8 and the bytes written since start at start-4.
    void EndField(int32_t tag, int32_t start);
    // Reserves a length word; returns the position after it.
    int32_t BeginLength() { Reserve(4); return m_Position; }
    // Writes the bytes written since start at start-4.
    void EndLength(int32_t start);

    // ---- fields ------------------------------------------------------------------------------

    // Tag and a given length, no payload.
    void WriteHeader(int32_t tag, int32_t length) { uint8_t* p = Reserve(8); Store(p, tag); Store(p + 4, length); }
    // Tag and -1: the null value of a string, collection or nested object.
    void WriteNull(int32_t tag) { WriteHeader(tag, -1); }
    // Tag and 0: a marker, whose presence is the value.
    void WriteMarker(int32_t tag) { WriteHeader(tag, 0); }
    // Tag and 0 (the same bytes as a marker; used for empty reference arrays).
    void WriteEmptyField(int32_t tag) { WriteHeader(tag, 0); }
    // Tag, 4 and the instance id 0.
    void WriteNullReference(int32_t tag) { WriteScalarField<int32_t>(tag, 0); }

    void WriteBool(int32_t tag, bool value) { WriteScalarField<uint8_t>(tag, value ? 1 : 0); }
    void WriteByteField(int32_t tag, uint8_t value) { WriteScalarField(tag, value); }
    void WriteSByte(int32_t tag, int8_t value) { WriteScalarField(tag, value); }
    void WriteChar(int32_t tag, char16_t value) { WriteScalarField(tag, value); }
    void WriteShort(int32_t tag, int16_t value) { WriteScalarField(tag, value); }
    void WriteUShort(int32_t tag, uint16_t value) { WriteScalarField(tag, value); }
    void WriteInt(int32_t tag, int32_t value) { WriteScalarField(tag, value); }
    void WriteUInt(int32_t tag, uint32_t value) { WriteScalarField(tag, value); }
    void WriteLong(int32_t tag, int64_t value) { WriteScalarField(tag, value); }
    void WriteULong(int32_t tag, uint64_t value) { WriteScalarField(tag, value); }
    void WriteFloat(int32_t tag, float value) { WriteScalarField(tag, value); }
    void WriteDouble(int32_t tag, double value) { WriteScalarField(tag, value); }
    void WriteDecimal(int32_t tag, const SaveDecimal& value) { WriteScalarField(tag, value); }
    void WriteVector2(int32_t tag, const Vector2f& value) { WriteScalarField(tag, value); }
    void WriteVector2Int(int32_t tag, const SaveVector2Int& value) { WriteScalarField(tag, value); }
    void WriteVector3(int32_t tag, const Vector3f& value) { WriteScalarField(tag, value); }
    void WriteVector3Int(int32_t tag, const SaveVector3Int& value) { WriteScalarField(tag, value); }
    void WriteVector4(int32_t tag, const Vector4f& value) { WriteScalarField(tag, value); }
    void WriteQuaternion(int32_t tag, const Quaternionf& value) { WriteScalarField(tag, value); }
    // A single colour field stores alpha first: a, r, g, b.
    void WriteColor(int32_t tag, const SaveColor& value)
    {
        const float argb[4] = { value.a, value.r, value.g, value.b };
        WriteScalarField(tag, argb);
    }
    void WriteColor32(int32_t tag, const SaveColor32& value) { WriteScalarField(tag, value); }
    void WriteRect(int32_t tag, const SaveRect& value) { WriteScalarField(tag, value); }
    void WriteRectInt(int32_t tag, const SaveRectInt& value) { WriteScalarField(tag, value); }

    // Tag, 2 x code units and the units; nullopt gives tag and -1, the empty string tag and 0.
    void WriteString(int32_t tag, std::optional<std::u16string_view> text);

    // String array or list: tag, back-patched length, count, then per element its unit count and
    // units (a null element is 0 units). `count` < 0 writes the null collection (tag, -1); an
    // empty collection is tag and 0 with no count word. `getItem(i)` gives element i as an
    // std::optional<std::u16string_view>.
    template <class GetItem>
    void WriteStringCollection(int32_t tag, int32_t count, GetItem&& getItem);

    // Decimal array or list: tag, 16 x count, the four words of every element. `count` < 0 writes
    // the null collection.
    void WriteDecimalCollection(int32_t tag, const SaveDecimal* items, int32_t count);

    // ---- block-copied arrays and lists ---------------------------------------------------------
    // One field holding the elements' memory images back to back: tag, count x sizeof(T), images.
    // A null array or list is written with WriteNull. Arrays and lists give the same bytes.
    template <class T>
    void WriteBlittable(int32_t tag, const T* items, int32_t count);
    // The same without the tag: the byte length, then the images (null: WriteInt32(-1)).
    template <class T>
    void WriteBlittableUntagged(const T* items, int32_t count);

    // ---- untagged values ---------------------------------------------------------------------

    void WriteInt32(int32_t value) { Store(Reserve(4), value); }
    void WriteByte(uint8_t value) { Store(Reserve(1), value); }
    void WriteInt16(int16_t value) { Store(Reserve(2), value); }
    void WriteInt64(int64_t value) { Store(Reserve(8), value); }
    void WriteFloat32(float value) { Store(Reserve(4), value); }
    void WriteRawVector2(const Vector2f& value) { Store(Reserve(8), value); }
    void WriteRawVector3(const Vector3f& value) { Store(Reserve(12), value); }
    void WriteRawVector4(const Vector4f& value) { Store(Reserve(16), value); }
    void WriteRawQuaternion(const Quaternionf& value) { Store(Reserve(16), value); }
    void WriteRawRect(const SaveRect& value) { Store(Reserve(16), value); }
    // int32 2 x code units (-1 for null), then the units.
    void WriteRawString(std::optional<std::u16string_view> text);
    // int32 count (-1 for null), then the bytes.
    void WriteRawByteArray(const uint8_t* bytes, int32_t count, bool isNull = false);

    // Tracks the nesting depth of nested values written through this writer; a cycle in the
    // objects being saved would otherwise recurse without end. Throws std::length_error past
    // kMaxSaveNestingDepth.
    class NestingScope
    {
    public:
        explicit NestingScope(TaggedBinaryWriter& writer);
        ~NestingScope() { --m_Writer.m_Depth; }
        NestingScope(const NestingScope&) = delete;
        NestingScope& operator=(const NestingScope&) = delete;
    private:
        TaggedBinaryWriter& m_Writer;
    };

private:
    // Ensures room for n bytes at Position, moves Position past them and returns where they start.
    uint8_t* Reserve(int64_t n)
    {
        const int64_t end = static_cast<int64_t>(m_Position) + n;
        if (end > m_Length)
            EnsureCapacity(end);
        uint8_t* p = m_Buffer + m_Position;
        m_Position = static_cast<int32_t>(end);
        return p;
    }
    template <class V>
    static void Store(uint8_t* p, const V& v)
    {
        static_assert(std::is_trivially_copyable_v<V>);
        std::memcpy(p, &v, sizeof(V));
    }
    template <class V>
    void WriteScalarField(int32_t tag, const V& v)
    {
        uint8_t* p = Reserve(8 + static_cast<int64_t>(sizeof(V)));
        Store(p, tag);
        Store(p + 4, static_cast<int32_t>(sizeof(V)));
        Store(p + 8, v);
    }
    void WriteUnits(std::u16string_view text);
    static int32_t ByteSize(int64_t count, size_t elementSize);

    std::unique_ptr<uint8_t[]> m_Owned;
    uint8_t* m_Buffer = nullptr;
    int32_t m_Position = 0;
    int32_t m_Length = 0;
    int32_t m_Capacity = 0;
    int32_t m_Depth = 0;
};

// ---- template bodies ---------------------------------------------------------------------------

template <class GetItem>
void TaggedBinaryWriter::WriteStringCollection(int32_t tag, int32_t count, GetItem&& getItem)
{
    if (count < 0)
    {
        WriteNull(tag);
        return;
    }
    const int32_t start = BeginField();
    if (count > 0)
    {
        WriteInt32(count);
        for (int32_t i = 0; i < count; ++i)
        {
            const std::optional<std::u16string_view> item = getItem(i);
            if (!item)
                WriteInt32(0);
            else
            {
                WriteInt32(ByteSize(static_cast<int64_t>(item->size()), 1));
                WriteUnits(*item);
            }
        }
    }
    EndField(tag, start);
}

template <class T>
void TaggedBinaryWriter::WriteBlittable(int32_t tag, const T* items, int32_t count)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const int32_t length = ByteSize(count, sizeof(T));
    uint8_t* p = Reserve(8 + static_cast<int64_t>(length));
    Store(p, tag);
    Store(p + 4, length);
    if (length > 0 && items != nullptr)
        std::memcpy(p + 8, items, static_cast<size_t>(length));
}

template <class T>
void TaggedBinaryWriter::WriteBlittableUntagged(const T* items, int32_t count)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const int32_t length = ByteSize(count, sizeof(T));
    uint8_t* p = Reserve(4 + static_cast<int64_t>(length));
    Store(p, length);
    if (length > 0 && items != nullptr)
        std::memcpy(p + 4, items, static_cast<size_t>(length));
}
