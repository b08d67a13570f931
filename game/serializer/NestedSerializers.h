#pragma once
// The generic routines of the save format for fields whose value is itself a run of fields: a
// nested object of a plain class type (NestedObjectSerializer, nullable, read into the owner's
// existing object) and a nested value of a saved value type (NestedValueSerializer, never null,
// always rebuilt), each single, as an array and as a list. The generated component serializers
// call them with the per-type writer and reader callbacks kept in the save type table.
//
// Wire layout (integers little-endian):
//   single:        tag, L (payload bytes; -1 for a null object), payload = the value's fields
//   array or list: tag, L (bytes from the count word to the end; -1 for null), int32 count N,
//                  then per element an int32 element length E and E bytes of fields; a null
//                  object element is the single word -1.
// L and E are measured: the header or length word is reserved, the callback writes, the word is
// patched with the bytes written after it.
//
// Reading trusts neither the data nor the callbacks: counts are bounded by the bytes left, every
// payload must lie inside the data, the position is put on the payload's end after its reader
// returns (a reader that read past it had corrupt lengths and the load fails), and nesting depth
// is bounded. Failures raise SaveDataError.
//
// The contexts are those of one save and one load: the routines need only `GetWriter()` of the
// save context and `GetReader()` of the load context, and pass the context on to the callbacks
// unchanged.

#include <cstdint>

#include "game/serializer/SaveContainers.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"

class SerializationContext;
class DeserializationContext;

namespace NestedSerializerDetail
{
// Writes the count and the elements of an array or list field; `writeElement(e)` writes one
// non-null element's fields. `nullableElements` writes -1 for null elements.
template <class R, class SaveContext, class WriteElement>
void WriteSequence(int32_t tag, const R& container, SaveContext& context, bool nullableElements, WriteElement&& writeElement)
{
    using C = SaveContainerOf<R>;
    TaggedBinaryWriter& writer = context.GetWriter();
    if (container == nullptr)
    {
        writer.WriteNull(tag);
        return;
    }
    TaggedBinaryWriter::NestingScope scope(writer);
    const int32_t mark = writer.BeginField();
    const int32_t count = SaveContainer<C>::Count(container);
    writer.WriteInt32(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const auto element = SaveContainer<C>::Get(container, i);
        if constexpr (requires { element == nullptr; })
        {
            if (nullableElements && element == nullptr)
            {
                writer.WriteInt32(-1);
                continue;
            }
        }
        const int32_t elementMark = writer.BeginLength();
        writeElement(element);
        writer.EndLength(elementMark);
    }
    writer.EndField(tag, mark);
}

// Reads an array or list field into a new container; `readElement(end)` reads one element's
// payload, which ends at `end`. `nullElement` is what an element length of -1 gives.
template <class C, class LoadContext, class ReadElement, class Element>
SaveRef<C> ReadSequence(LoadContext& context, const Element& nullElement, ReadElement&& readElement)
{
    TaggedBinaryReader& reader = context.GetReader();
    const int32_t length = reader.ReadInt32();
    if (length == -1)
        return nullptr;
    TaggedBinaryReader::NestingScope scope(reader);
    const int32_t count = reader.ReadInt32();
    // Every element takes at least its 4-byte length word.
    reader.CheckCount(count, 4);
    SaveRef<C> container = SaveContainer<C>::CreateForRead(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t elementLength = reader.ReadInt32();
        if (elementLength == -1)
        {
            SaveContainer<C>::Store(container, i, nullElement);
            continue;
        }
        const int32_t end = reader.PayloadEnd(elementLength);
        const Element element = readElement(end);
        reader.FinishPayload(end);
        SaveContainer<C>::Store(container, i, element);
    }
    return container;
}
} // namespace NestedSerializerDetail

// Nested objects of the class type T, handled through T* (null allowed).
template <class T, class SaveContext = SerializationContext, class LoadContext = DeserializationContext>
struct NestedObjectSerializer
{
    // Appends the fields of a non-null object to the context's writer; writes no header.
    using WriteDelegate = void (*)(T* value, SaveContext& context);
    // Reads fields while the position is below end into `existing` (a new T when null), skipping
    // the fields it does not know, and returns the object.
    using ReadDelegate = T* (*)(T* existing, LoadContext& context, int32_t end);

    // One field: null gives tag and -1, otherwise the header is reserved, the callback writes the
    // body and tag and length are patched.
    static void Write(int32_t tag, T* value, SaveContext& context, WriteDelegate write)
    {
        TaggedBinaryWriter& writer = context.GetWriter();
        if (value == nullptr)
        {
            writer.WriteNull(tag);
            return;
        }
        TaggedBinaryWriter::NestingScope scope(writer);
        const int32_t mark = writer.BeginField();
        write(value, context);
        writer.EndField(tag, mark);
    }

    // Starts on the length word: -1 gives null (whatever the owner's field held); otherwise the
    // callback fills the owner's current object (or a new one) from the payload.
    static T* Read(T* existing, LoadContext& context, ReadDelegate read)
    {
        TaggedBinaryReader& reader = context.GetReader();
        const int32_t length = reader.ReadInt32();
        if (length == -1)
            return nullptr;
        const int32_t end = reader.PayloadEnd(length);
        TaggedBinaryReader::NestingScope scope(reader);
        T* result = read(existing, context, end);
        reader.FinishPayload(end);
        return result;
    }

    template <class Array>
    static void WriteArray(int32_t tag, const Array& array, SaveContext& context, WriteDelegate write)
    {
        NestedSerializerDetail::WriteSequence(tag, array, context, true, [&](T* e) { write(e, context); });
    }
    // A new array (elements read into new objects), or null.
    template <class Array>
    static SaveRef<Array> ReadArray(LoadContext& context, ReadDelegate read)
    {
        return NestedSerializerDetail::ReadSequence<Array>(context, static_cast<T*>(nullptr),
                                                           [&](int32_t end) { return read(nullptr, context, end); });
    }
    template <class List>
    static void WriteList(int32_t tag, const List& list, SaveContext& context, WriteDelegate write)
    {
        WriteArray(tag, list, context, write);
    }
    // A null container of the type named by the caller (`WriteArray<C>(tag, nullptr, ...)`).
    template <class Array>
    static void WriteArray(int32_t tag, std::nullptr_t, SaveContext& context, WriteDelegate write)
    {
        WriteArray(tag, SaveRef<Array>(nullptr), context, write);
    }
    template <class List>
    static void WriteList(int32_t tag, std::nullptr_t, SaveContext& context, WriteDelegate write)
    {
        WriteArray(tag, SaveRef<List>(nullptr), context, write);
    }
    // A new list created with capacity N holding N elements (null elements included), or null.
    template <class List>
    static SaveRef<List> ReadList(LoadContext& context, ReadDelegate read)
    {
        return ReadArray<List>(context, read);
    }
};

// Nested values of the saved value type T, passed by value and never null.
template <class T, class SaveContext = SerializationContext, class LoadContext = DeserializationContext>
struct NestedValueSerializer
{
    // Appends the fields of the value to the context's writer; writes no header.
    using WriteDelegate = void (*)(T value, SaveContext& context);
    // Starts from the all-zero value, reads fields while the position is below end, skipping the
    // fields it does not know, and returns the value.
    using ReadDelegate = T (*)(LoadContext& context, int32_t end);

    // One field: the header is reserved, the callback writes the body, tag and length are patched.
    static void Write(int32_t tag, T value, SaveContext& context, WriteDelegate write)
    {
        TaggedBinaryWriter& writer = context.GetWriter();
        TaggedBinaryWriter::NestingScope scope(writer);
        const int32_t mark = writer.BeginField();
        write(value, context);
        writer.EndField(tag, mark);
    }

    // Starts on the length word. A value is always rebuilt from its payload; a length of -1 (the
    // null of an object field) is an empty payload: the reader reads nothing and gives the
    // all-zero value, and the owner's loop goes on after the length word.
    static T Read(LoadContext& context, ReadDelegate read)
    {
        TaggedBinaryReader& reader = context.GetReader();
        const int32_t length = reader.ReadInt32();
        return ReadPayload(reader, context, read, length);
    }

    template <class Array>
    static void WriteArray(int32_t tag, const Array& array, SaveContext& context, WriteDelegate write)
    {
        NestedSerializerDetail::WriteSequence(tag, array, context, false, [&](const T& e) { write(e, context); });
    }
    // A new array of N values, or null.
    template <class Array>
    static SaveRef<Array> ReadArray(LoadContext& context, ReadDelegate read)
    {
        return NestedSerializerDetail::ReadSequence<Array>(context, T(), [&](int32_t end) { return read(context, end); });
    }
    template <class List>
    static void WriteList(int32_t tag, const List& list, SaveContext& context, WriteDelegate write)
    {
        WriteArray(tag, list, context, write);
    }
    // A null container of the type named by the caller (`WriteArray<C>(tag, nullptr, ...)`).
    template <class Array>
    static void WriteArray(int32_t tag, std::nullptr_t, SaveContext& context, WriteDelegate write)
    {
        WriteArray(tag, SaveRef<Array>(nullptr), context, write);
    }
    template <class List>
    static void WriteList(int32_t tag, std::nullptr_t, SaveContext& context, WriteDelegate write)
    {
        WriteArray(tag, SaveRef<List>(nullptr), context, write);
    }
    // A new list created with capacity N holding the N values, or null.
    template <class List>
    static SaveRef<List> ReadList(LoadContext& context, ReadDelegate read)
    {
        return ReadArray<List>(context, read);
    }

private:
    static T ReadPayload(TaggedBinaryReader& reader, LoadContext& context, ReadDelegate read, int32_t length)
    {
        const int32_t end = length == -1 ? reader.GetPosition() : reader.PayloadEnd(length);
        TaggedBinaryReader::NestingScope scope(reader);
        T value = read(context, end);
        reader.FinishPayload(end);
        return value;
    }
};
