#pragma once
// The save format over the managed runtime's strings and arrays: string fields and string arrays
// as script code holds them, and SaveContainer for managed arrays, so that the block-copied and
// nested array routines read and write them directly. Header-only; a unit that includes it links
// vivov_managed.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "game/serializer/BlittableSerializers.h"
#include "game/serializer/SaveContainers.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "platform/managed/Collections.h"
#include "platform/managed/ManagedObject.h"
#include "platform/managed/TypeTraits.h"

// A managed array of E: elements contiguous from the array's data, a new array holds defaults.
template <class E>
struct SaveContainer<Managed::ArrayOf<E>>
{
    using Element = E;
    using Ref = Managed::ArrayOf<E>; // the typed array is itself the handle
    static int32_t Count(const Managed::ArrayOf<E> a) { return a->GetLength(); }
    static E Get(const Managed::ArrayOf<E> a, int32_t i) { return Data(a)[i]; }
    static const E* Data(const Managed::ArrayOf<E> a) { return reinterpret_cast<const E*>(a->GetData()); }
    static Managed::ArrayOf<E> CreateForRead(int32_t n) { return Managed::ArrayOf<E>::New(n); }
    static void Store(Managed::ArrayOf<E> a, int32_t i, const E& v) { a->GetUnchecked(i) = v; }
    static Managed::ArrayOf<E> CreateFilled(int32_t n, E** data)
    {
        Managed::ArrayOf<E> a = Managed::ArrayOf<E>::New(n);
        *data = a->begin();
        return a;
    }
};

// A managed list of E. A list made by a reader has a capacity equal to its count.
template <class E>
struct SaveContainer<Managed::List<E>>
{
    using Element = E;
    static int32_t Count(const Managed::List<E>* l) { return l->GetCount(); }
    static E Get(const Managed::List<E>* l, int32_t i) { return l->begin()[i]; }
    static const E* Data(const Managed::List<E>* l) { return l->begin(); }
    static Managed::List<E>* CreateForRead(int32_t n) { return Managed::List<E>::New(n); }
    static void Store(Managed::List<E>* l, int32_t, const E& v) { l->Add(v); }
    static Managed::List<E>* CreateFilled(int32_t n, E** data)
    {
        Managed::List<E>* l = Managed::List<E>::New(n);
        for (int32_t i = 0; i < n; ++i)
            l->Add(E());
        *data = l->begin();
        return l;
    }
};

namespace SaveStrings
{
inline std::optional<std::u16string_view> ViewOf(const Managed::String* s)
{
    if (s == nullptr)
        return std::nullopt;
    return s->View();
}

// A string from `units` UTF-16 units stored at `bytes` (possibly unaligned).
inline Managed::String* FromBytes(const uint8_t* bytes, int32_t units)
{
    if (units <= 0)
        return Managed::String::Empty();
    Managed::String* s = Managed::String::Allocate(units);
    std::memcpy(s->GetCharsForWriting(), bytes, static_cast<size_t>(units) * 2);
    return s;
}
} // namespace SaveStrings

// Tag, 2 x units and the units; null gives tag and -1.
inline void WriteString(TaggedBinaryWriter& writer, int32_t tag, const Managed::String* s)
{
    writer.WriteString(tag, SaveStrings::ViewOf(s));
}

// The untagged string of record headers: 2 x units (-1 for null), then the units.
inline void WriteRawString(TaggedBinaryWriter& writer, const Managed::String* s)
{
    writer.WriteRawString(SaveStrings::ViewOf(s));
}

// Starts on the length word: -1 gives null, 0 the empty string. Also reads the untagged string.
inline Managed::String* ReadStringField(TaggedBinaryReader& reader)
{
    int32_t units = 0;
    const uint8_t* bytes = reader.ReadStringBytes(units);
    if (bytes == nullptr)
        return nullptr;
    return SaveStrings::FromBytes(bytes, units);
}

// A string array or list: count, then per element its units (a null element is written as 0 units).
inline void WriteStringArray(TaggedBinaryWriter& writer, int32_t tag, const Managed::ArrayOf<Managed::String*> items)
{
    const int32_t count = items == nullptr ? -1 : items->GetLength();
    const Managed::String* const* data = items == nullptr ? nullptr : reinterpret_cast<Managed::String* const*>(items->GetData());
    writer.WriteStringCollection(tag, count, [&](int32_t i) { return SaveStrings::ViewOf(data[i]); });
}

// Starts on the length word: null, or a new array whose elements are never null (a null element
// comes back as the empty string).
inline Managed::ArrayOf<Managed::String*> ReadStringArray(TaggedBinaryReader& reader)
{
    Managed::ArrayOf<Managed::String*> items = nullptr;
    int32_t next = 0;
    const bool present = reader.ReadStringCollection(
        [&](int32_t count) { items = Managed::ArrayOf<Managed::String*>::New(count); },
        [&](const uint8_t* bytes, int32_t units) { items->GetUnchecked(next++) = SaveStrings::FromBytes(bytes, units); });
    return present ? items : nullptr;
}

// Decimal arrays and lists: 16 bytes per element (lo, mid, hi, flags); every flags word is checked
// on reading.
inline void WriteDecimalArray(TaggedBinaryWriter& writer, int32_t tag, const Managed::ArrayOf<SaveDecimal> items)
{
    writer.WriteDecimalCollection(tag, items ? reinterpret_cast<const SaveDecimal*>(items->GetData()) : nullptr, items ? items->GetLength() : -1);
}
inline void WriteDecimalList(TaggedBinaryWriter& writer, int32_t tag, const Managed::List<SaveDecimal>* items)
{
    writer.WriteDecimalCollection(tag, items ? items->begin() : nullptr, items ? items->GetCount() : -1);
}
template <class C>
SaveRef<C> ReadDecimalCollection(TaggedBinaryReader& reader)
{
    const TaggedBinaryReader::Block block = reader.ReadDecimalBlock();
    if (block.isNull)
        return nullptr;
    SaveDecimal* data = nullptr;
    SaveRef<C> items = SaveContainer<C>::CreateFilled(block.count, &data);
    TaggedBinaryReader::CopyBlock(block, data);
    return items;
}
inline Managed::ArrayOf<SaveDecimal> ReadDecimalArray(TaggedBinaryReader& reader) { return ReadDecimalCollection<Managed::ArrayOf<SaveDecimal>>(reader); }
inline Managed::List<SaveDecimal>* ReadDecimalList(TaggedBinaryReader& reader) { return ReadDecimalCollection<Managed::List<SaveDecimal>>(reader); }

// String lists: the same bytes as string arrays.
inline void WriteStringList(TaggedBinaryWriter& writer, int32_t tag, const Managed::List<Managed::String*>* items)
{
    const int32_t count = items == nullptr ? -1 : items->GetCount();
    writer.WriteStringCollection(tag, count, [&](int32_t i) { return SaveStrings::ViewOf(items->begin()[i]); });
}
inline Managed::List<Managed::String*>* ReadStringList(TaggedBinaryReader& reader)
{
    Managed::List<Managed::String*>* items = nullptr;
    const bool present = reader.ReadStringCollection(
        [&](int32_t count) { items = Managed::List<Managed::String*>::New(count); },
        [&](const uint8_t* bytes, int32_t units) { items->Add(SaveStrings::FromBytes(bytes, units)); });
    return present ? items : nullptr;
}

// Untagged block forms of the records that frame themselves.
inline void WriteRawByteArray(TaggedBinaryWriter& writer, const Managed::ArrayOf<uint8_t> bytes) { WriteBlittableArrayUntagged(writer, bytes); }
inline void WriteRawInt32Array(TaggedBinaryWriter& writer, const Managed::ArrayOf<int32_t> values) { WriteBlittableArrayUntagged(writer, values); }
inline void WriteRawInt32List(TaggedBinaryWriter& writer, const Managed::List<int32_t>* values) { WriteBlittableListUntagged(writer, values); }

// The typed array and list entry points of every plain element kind, one pair of writers and one
// pair of readers per kind, each handing over to the block-copied routines.
#define VIVOV_SAVE_BLOCK_KINDS(X) \
    X(Bool, bool) \
    X(Byte, uint8_t) \
    X(SByte, int8_t) \
    X(Char, char16_t) \
    X(Short, int16_t) \
    X(UShort, uint16_t) \
    X(Int, int32_t) \
    X(UInt, uint32_t) \
    X(Float, float) \
    X(Color32, SaveColor32) \
    X(Long, int64_t) \
    X(ULong, uint64_t) \
    X(Double, double) \
    X(Vector2, Vector2f) \
    X(Vector2Int, SaveVector2Int) \
    X(Vector3, Vector3f) \
    X(Vector3Int, SaveVector3Int) \
    X(Vector4, Vector4f) \
    X(Quaternion, Quaternionf) \
    X(Color, SaveColor) \
    X(Rect, SaveRect) \
    X(RectInt, SaveRectInt)

#define VIVOV_SAVE_BLOCK_ENTRY_POINTS(Name, Type) \
    inline void Write##Name##Array(TaggedBinaryWriter& writer, int32_t tag, const Managed::ArrayOf<Type> values) { WriteBlittableArray(writer, tag, values); } \
    inline void Write##Name##List(TaggedBinaryWriter& writer, int32_t tag, const Managed::List<Type>* values) { WriteBlittableList(writer, tag, values); } \
    inline Managed::ArrayOf<Type> Read##Name##Array(TaggedBinaryReader& reader) { return ReadBlittableArray<Managed::ArrayOf<Type>>(reader); } \
    inline Managed::List<Type>* Read##Name##List(TaggedBinaryReader& reader) { return ReadBlittableList<Managed::List<Type>>(reader); }

VIVOV_SAVE_BLOCK_KINDS(VIVOV_SAVE_BLOCK_ENTRY_POINTS)

#undef VIVOV_SAVE_BLOCK_ENTRY_POINTS
#undef VIVOV_SAVE_BLOCK_KINDS
