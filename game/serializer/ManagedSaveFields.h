#pragma once
// The save format over the managed runtime's strings and arrays: string fields and string arrays
// as script code holds them, and SaveContainer for managed arrays, so that the block-copied and
// nested array routines read and write them directly. Header-only; a unit that includes it links
// vivov_managed.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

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
    static int32_t Count(const Managed::ArrayOf<E>* a) { return a->GetLength(); }
    static E Get(const Managed::ArrayOf<E>* a, int32_t i) { return Data(a)[i]; }
    static const E* Data(const Managed::ArrayOf<E>* a) { return reinterpret_cast<const E*>(a->GetData()); }
    static Managed::ArrayOf<E>* CreateForRead(int32_t n) { return Managed::ArrayOf<E>::New(n); }
    static void Store(Managed::ArrayOf<E>* a, int32_t i, const E& v) { a->GetUnchecked(i) = v; }
    static Managed::ArrayOf<E>* CreateFilled(int32_t n, E** data)
    {
        Managed::ArrayOf<E>* a = Managed::ArrayOf<E>::New(n);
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
inline void WriteStringArray(TaggedBinaryWriter& writer, int32_t tag, const Managed::ArrayOf<Managed::String*>* items)
{
    const int32_t count = items == nullptr ? -1 : items->GetLength();
    const Managed::String* const* data = items == nullptr ? nullptr : reinterpret_cast<Managed::String* const*>(items->GetData());
    writer.WriteStringCollection(tag, count, [&](int32_t i) { return SaveStrings::ViewOf(data[i]); });
}

// Starts on the length word: null, or a new array whose elements are never null (a null element
// comes back as the empty string).
inline Managed::ArrayOf<Managed::String*>* ReadStringArray(TaggedBinaryReader& reader)
{
    Managed::ArrayOf<Managed::String*>* items = nullptr;
    int32_t next = 0;
    const bool present = reader.ReadStringCollection(
        [&](int32_t count) { items = Managed::ArrayOf<Managed::String*>::New(count); },
        [&](const uint8_t* bytes, int32_t units) { items->GetUnchecked(next++) = SaveStrings::FromBytes(bytes, units); });
    return present ? items : nullptr;
}
