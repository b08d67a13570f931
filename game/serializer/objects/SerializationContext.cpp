#include "game/serializer/objects/SerializationContext.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "game/serializer/objects/ObjectSerializers.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "scripting/engine/Object.h"

SerializationContext::SerializationContext(TaggedBinaryWriter& writer, AssetBlobStore* store) : m_Writer(writer), m_Store(store)
{
    if (store == nullptr)
        throw std::invalid_argument("store");
    // References written outside a chunk (a nested value on its own) still need a written set.
    m_Written.Init(64);
}

SerializationContext::~SerializationContext() = default;

Object* SerializationContext::NativeOf(VivovEngine::Object* object)
{
    return object != nullptr ? static_cast<Object*>(object->GetNativePointer()) : nullptr;
}

bool SerializationContext::IsSaveable(const Object* object)
{
    return object != nullptr && !IsDontSave(object);
}

bool SerializationContext::MarkWritten(int32_t instanceId)
{
    return m_Written.Add(instanceId);
}

void SerializationContext::Enqueue(Object* object, const SaveTypeEntry* entry, int32_t instanceId)
{
    m_Pending.push_back(Pending{object, entry, instanceId});
}

void SerializationContext::WriteObjectReference(int32_t tag, Object* object, const SaveTypeEntry* hint)
{
    if (!IsSaveable(object))
    {
        m_Writer.WriteNullReference(tag);
        return;
    }
    const int32_t id = object->GetInstanceID();
    m_Writer.WriteInt(tag, id);
    if (!m_Written.Add(id))
        return;
    if (hint != nullptr)
        Enqueue(object, hint, id);
    else
        EnqueueObject(object, id, false);
}

void SerializationContext::WriteObjectReference(int32_t tag, VivovEngine::Object* object, const SaveTypeEntry* hint)
{
    WriteObjectReference(tag, NativeOf(object), hint);
}

int32_t SerializationContext::Track(Object* object)
{
    if (IsDontSave(object))
        return 0;
    const int32_t id = object->GetInstanceID();
    if (m_Written.Add(id))
        EnqueueObject(object, id, false);
    return id;
}

void SerializationContext::EnqueueObject(Object* object, int32_t instanceId, bool scanMode)
{
    const SaveType type = SaveType::Of(object);
    if (const SaveTypeEntry* entry = SaveTypeRegistry::Get(type))
    {
        Enqueue(object, entry, instanceId);
        return;
    }
    if (!scanMode && (type.IsComponent() || type.IsGameObject()))
        return;
    ErrorStringObject(("Object " + std::string(object->GetName()) + " is not saved: its type " + type.GetName() +
                       " has no save serializer")
                          .c_str(),
                      instanceId);
}

void SerializationContext::AddHierarchy(Transform& transform)
{
    GameObject* go = transform.GetGameObject();
    if (go == nullptr || IsDontSave(go))
        return;
    const int32_t id = go->GetInstanceID();
    m_Written.Add(id);
    Enqueue(go, GameObjectSerializer::Entry(), id);
    for (int i = 0; i < transform.GetChildCount(); ++i)
        AddHierarchy(*transform.GetChild(i));
    // Components after all descendants, in the engine's order.
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Vivov::Component* component = go->GetComponentPtrAtIndex(i);
        if (component == nullptr || IsDontSave(component))
            continue;
        const int32_t componentId = component->GetInstanceID();
        m_Written.Add(componentId);
        EnqueueObject(component, componentId, true);
    }
}

void SerializationContext::WriteRecords(int32_t scanned, bool writeCount, int32_t countAt)
{
    int32_t written = 0;
    while (!m_Pending.empty())
    {
        const Pending item = m_Pending.front();
        m_Pending.pop_front();
        m_Writer.WriteInt32(item.id);
        m_Writer.WriteInt32(item.entry != nullptr ? item.entry->typeId : 0);
        const int32_t start = m_Writer.BeginLength();
        ObjectSerializer* serializer = item.entry != nullptr ? item.entry->serializer : nullptr;
        if (serializer != nullptr && serializer->WriteHeader(item.object, item.id, *this, written < scanned))
        {
            if (item.entry->writer != nullptr)
                item.entry->writer(item.object, *this);
            else
                ErrorStringObject(("Object " + std::string(item.object->GetName()) + " has no body writer; its record is saved without body").c_str(),
                                  item.id);
        }
        m_Writer.EndLength(start);
        ++written;
    }
    if (writeCount)
        m_Writer.PatchInt32(countAt, written);
}

void SerializationContext::WriteObject(GameObject& root, int32_t capacity, bool writeCount)
{
    std::vector<GameObject*> roots{&root};
    WriteObjects(roots, 1, capacity, writeCount);
}

void SerializationContext::WriteObjects(const std::vector<GameObject*>& roots, int32_t n, int32_t capacity, bool writeCount)
{
    m_Written.Init(capacity);
    m_Pending.clear();
    const int32_t count = std::min<int32_t>(n, static_cast<int32_t>(roots.size()));
    for (int32_t i = 0; i < count; ++i)
        if (Transform* t = roots[static_cast<size_t>(i)]->QueryTransform())
            AddHierarchy(*t);
    const int32_t scanned = static_cast<int32_t>(m_Pending.size());
    int32_t countAt = 0;
    if (writeCount)
    {
        countAt = m_Writer.GetPosition();
        m_Writer.Advance(4);
    }
    WriteRecords(scanned, writeCount, countAt);
    m_Written.Dispose();
}

void SerializationContext::WriteGameObject(GameObject& root)
{
    m_Writer.WriteInt32(root.GetInstanceID());
    Transform* t = root.QueryTransform();
    WriteObject(root, t != nullptr ? t->GetHierarchyCount() : 2, true);
}
