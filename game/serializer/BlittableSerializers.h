#pragma once
// Arrays and lists of fixed-size plain elements (booleans, integers, characters, floats, 32-bit
// enumerations, the engine's vector, rectangle, rotation and colour values) saved as one block of
// element images: tag, byte length = count x element size (-1 null, 0 empty), the images. An
// array and a list of the same elements give the same bytes, and either reads back as the other.
// Containers are reached through SaveContainer (SaveContainers.h).

#include <cstdint>
#include <type_traits>

#include "game/serializer/SaveContainers.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"

template <class R>
void WriteBlittableArray(TaggedBinaryWriter& writer, int32_t tag, const R& values)
{
    using C = SaveContainerOf<R>;
    using E = typename SaveContainer<C>::Element;
    static_assert(std::is_trivially_copyable_v<E>);
    if (values == nullptr)
    {
        writer.WriteNull(tag);
        return;
    }
    writer.WriteBlittable<E>(tag, SaveContainer<C>::Data(values), SaveContainer<C>::Count(values));
}

// Writes the list's first Count elements; items beyond the count are never written.
template <class R>
void WriteBlittableList(TaggedBinaryWriter& writer, int32_t tag, const R& values)
{
    WriteBlittableArray(writer, tag, values);
}

// The untagged forms used inside records framed by their own serializer: byte length, images.
template <class R>
void WriteBlittableArrayUntagged(TaggedBinaryWriter& writer, const R& values)
{
    using C = SaveContainerOf<R>;
    using E = typename SaveContainer<C>::Element;
    if (values == nullptr)
    {
        writer.WriteInt32(-1);
        return;
    }
    writer.WriteBlittableUntagged<E>(SaveContainer<C>::Data(values), SaveContainer<C>::Count(values));
}

template <class R>
void WriteBlittableListUntagged(TaggedBinaryWriter& writer, const R& values)
{
    WriteBlittableArrayUntagged(writer, values);
}

// A null container of the type C named by the caller (`WriteBlittableArray<C>(writer, tag, nullptr)`).
template <class C>
void WriteBlittableArray(TaggedBinaryWriter& writer, int32_t tag, std::nullptr_t)
{
    WriteBlittableArray(writer, tag, SaveRef<C>(nullptr));
}
template <class C>
void WriteBlittableList(TaggedBinaryWriter& writer, int32_t tag, std::nullptr_t)
{
    WriteBlittableArray(writer, tag, SaveRef<C>(nullptr));
}
template <class C>
void WriteBlittableArrayUntagged(TaggedBinaryWriter& writer, std::nullptr_t)
{
    WriteBlittableArrayUntagged(writer, SaveRef<C>(nullptr));
}
template <class C>
void WriteBlittableListUntagged(TaggedBinaryWriter& writer, std::nullptr_t)
{
    WriteBlittableArrayUntagged(writer, SaveRef<C>(nullptr));
}

// Starts on the byte length: -1 gives null, 0 a new empty container, otherwise a new container of
// length / element size elements copied in one block (a list's capacity equals its count). A
// length that is not a whole number of elements keeps the whole ones and steps over the rest.
template <class C>
SaveRef<C> ReadBlittableArray(TaggedBinaryReader& reader)
{
    using E = typename SaveContainer<C>::Element;
    static_assert(std::is_trivially_copyable_v<E>);
    const TaggedBinaryReader::Block block = reader.ReadBlock(sizeof(E));
    if (block.isNull)
        return nullptr;
    E* data = nullptr;
    SaveRef<C> container = SaveContainer<C>::CreateFilled(block.count, &data);
    TaggedBinaryReader::CopyBlock(block, data);
    return container;
}

template <class C>
SaveRef<C> ReadBlittableList(TaggedBinaryReader& reader)
{
    return ReadBlittableArray<C>(reader);
}

// Lists of 32-bit enumerations are stored exactly like lists of their int32 values.
template <class R>
void WriteEnumList(TaggedBinaryWriter& writer, int32_t tag, const R& values)
{
    using C = SaveContainerOf<R>;
    using E = typename SaveContainer<C>::Element;
    static_assert(std::is_enum_v<E> && sizeof(E) == 4, "enumeration lists hold 32-bit enumerations");
    WriteBlittableList(writer, tag, values);
}

template <class C>
SaveRef<C> ReadEnumList(TaggedBinaryReader& reader)
{
    using E = typename SaveContainer<C>::Element;
    static_assert(std::is_enum_v<E> && sizeof(E) == 4, "enumeration lists hold 32-bit enumerations");
    return ReadBlittableList<C>(reader);
}
