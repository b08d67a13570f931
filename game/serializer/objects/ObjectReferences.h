#pragma once
// Object-reference fields of the save format: a reference is the referenced object's instance id
// (12 bytes: tag, 4, id); arrays and lists of references are tag, 4 x N and the N ids (tag and -1
// for null, tag and 0 for empty; arrays and lists give the same bytes). An object met for the first
// time is queued for a record of its own; on loading each id is resolved through the load's table
// and kept only when it is of the expected type.
//
// T is either an engine type (derived from ::Object) or a script-side handle type (derived from
// VivovEngine::Object, as script fields hold them); both forms resolve through the same records.

#include <cstdint>
#include <type_traits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/Collections.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Object.h"

namespace ObjectReferenceDetail
{
template <class T>
T* Convert(Object* native)
{
    if (native == nullptr)
        return nullptr;
    if constexpr (std::is_base_of_v<Object, T>)
    {
        return dynamic_cast<T*>(native);
    }
    else
    {
        Managed::ManagedObject* wrapper = Scripting::ScriptingWrapperFor(native);
        return static_cast<T*>(Managed::IsInstanceOf(wrapper, Managed::ManagedClassOf<T>::Get()));
    }
}

template <class T>
Object* NativeOf(T* object)
{
    if constexpr (std::is_base_of_v<Object, T>)
        return object;
    else
        return SerializationContext::NativeOf(object);
}

template <class T>
T* ResolveAs(DeserializationContext& context, int32_t id, int32_t flags)
{
    return Convert<T>(context.ResolveById(id, flags));
}

// Writes the ids of `count` elements given by `get(i)`; newly seen saveable elements are queued.
template <class Get>
void WriteIds(SerializationContext& context, int32_t tag, int32_t count, const SaveTypeEntry* hint, Get&& get)
{
    TaggedBinaryWriter& writer = context.GetWriter();
    if (count < 0)
    {
        writer.WriteNull(tag);
        return;
    }
    if (count == 0)
    {
        writer.WriteEmptyField(tag);
        return;
    }
    writer.WriteHeader(tag, count * 4);
    for (int32_t i = 0; i < count; ++i)
    {
        Object* element = get(i);
        int32_t id = 0;
        if (SerializationContext::IsSaveable(element))
        {
            id = element->GetInstanceID();
            if (context.MarkWritten(id))
            {
                if (hint != nullptr)
                    context.Enqueue(element, hint, id);
                else
                    context.EnqueueObject(element, id, false);
            }
        }
        writer.WriteInt32(id);
    }
}

// Reads the byte length of a reference array; -1 gives false (null). The id count is bounded by
// the bytes left; bytes of a length that is not a multiple of 4 are stepped over.
inline bool ReadIdCount(TaggedBinaryReader& reader, int32_t& count, int32_t& end)
{
    const int32_t length = reader.ReadInt32();
    if (length == -1)
        return false;
    end = reader.PayloadEnd(length);
    count = length / 4;
    return true;
}
} // namespace ObjectReferenceDetail

// A reference field (tag already read): the object as T, or null (no record, id 0, other type).
template <class T>
T* ReadObjectReference(DeserializationContext& context, int32_t flags = kResolveField)
{
    return ObjectReferenceDetail::ResolveAs<T>(context, context.GetReader().ReadIntField(), flags);
}

template <class T>
void WriteObjectReferenceArray(SerializationContext& context, int32_t tag, const Managed::ArrayOf<T*> array, const SaveTypeEntry* hint)
{
    ObjectReferenceDetail::WriteIds(context, tag, array != nullptr ? array->GetLength() : -1, hint,
                                    [&](int32_t i) { return ObjectReferenceDetail::NativeOf<T>(array->GetUnchecked(i)); });
}

template <class T>
void WriteObjectReferenceList(SerializationContext& context, int32_t tag, const Managed::List<T*>* list, const SaveTypeEntry* hint)
{
    ObjectReferenceDetail::WriteIds(context, tag, list != nullptr ? list->GetCount() : -1, hint,
                                    [&](int32_t i) { return ObjectReferenceDetail::NativeOf<T>(list->begin()[i]); });
}

// A new array of T (unresolvable elements null), or null.
template <class T>
Managed::ArrayOf<T*> ReadObjectReferenceArray(DeserializationContext& context, int32_t flags = kResolveField)
{
    TaggedBinaryReader& reader = context.GetReader();
    int32_t count = 0;
    int32_t end = 0;
    if (!ObjectReferenceDetail::ReadIdCount(reader, count, end))
        return nullptr;
    auto array = Managed::ArrayOf<T*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        array->GetUnchecked(i) = ObjectReferenceDetail::ResolveAs<T>(context, reader.ReadInt32(), flags);
    reader.SetPosition(end);
    return array;
}

// A new list of N items (unresolvable ones null), or null.
template <class T>
Managed::List<T*>* ReadObjectReferenceList(DeserializationContext& context, int32_t flags = kResolveField)
{
    TaggedBinaryReader& reader = context.GetReader();
    int32_t count = 0;
    int32_t end = 0;
    if (!ObjectReferenceDetail::ReadIdCount(reader, count, end))
        return nullptr;
    auto* list = Managed::List<T*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        list->Add(ObjectReferenceDetail::ResolveAs<T>(context, reader.ReadInt32(), flags));
    reader.SetPosition(end);
    return list;
}

// Queues every saveable element not yet written, without writing a field.
template <class T>
void AddObjects(SerializationContext& context, const Managed::ArrayOf<T*> array)
{
    if (array == nullptr)
        return;
    for (int32_t i = 0; i < array->GetLength(); ++i)
    {
        Object* element = ObjectReferenceDetail::NativeOf<T>(array->GetUnchecked(i));
        if (SerializationContext::IsSaveable(element) && context.MarkWritten(element->GetInstanceID()))
            context.EnqueueObject(element, element->GetInstanceID(), false);
    }
}

template <class T>
void AddObjectList(SerializationContext& context, const Managed::List<T*>* list)
{
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < list->GetCount(); ++i)
    {
        Object* element = ObjectReferenceDetail::NativeOf<T>(list->begin()[i]);
        if (SerializationContext::IsSaveable(element) && context.MarkWritten(element->GetInstanceID()))
            context.EnqueueObject(element, element->GetInstanceID(), false);
    }
}
