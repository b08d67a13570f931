#include "game/serializer/objects/ObjectSerializers.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/ManagedObject.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Resources.h"

Transform* GameObjectSerializer::s_LoadRoot = nullptr;

namespace
{
// Largest hierarchy capacity a record may ask for; a larger one comes from a damaged save and would
// only make the engine allocate for nothing.
constexpr int32_t kMaxSavedHierarchyCapacity = 1 << 16;

std::u16string Utf16(const char* text)
{
    return Managed::UTF8ToUTF16(text != nullptr ? text : "");
}

std::string ReadName(TaggedBinaryReader& reader)
{
    const std::optional<std::u16string> name = reader.ReadStringField();
    return name ? Managed::UTF16ToUTF8(*name) : std::string();
}

// Reads the store index; a listed object comes back live (or none) with no body.
bool ReadStoreIndex(DeserializationContext& context, Object*& result)
{
    const int32_t index = context.GetReader().ReadInt32();
    if (index == 0)
        return false;
    AssetBlobStore* store = context.GetStore();
    result = store != nullptr ? store->GetObject(index) : nullptr;
    return true;
}

Object* ProduceNative(const TypeRecord* type)
{
    if (type == nullptr)
        return nullptr;
    Object* o = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (o != nullptr)
    {
        o->Reset();
        o->AwakeAfterLoad(4);
    }
    return o;
}

bool MatchesType(Vivov::Component* component, const SaveType& type)
{
    return SaveType::Of(component).IsAssignableTo(type);
}
} // namespace

// ---- game objects ----------------------------------------------------------------------------

const SaveTypeEntry* GameObjectSerializer::Entry()
{
    return SaveTypeRegistry::Get(SaveType::Native(&NativeType::GameObject));
}

bool GameObjectSerializer::WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full)
{
    TaggedBinaryWriter& writer = context.GetWriter();
    const int32_t index = context.GetStore().TryGetIndex(instanceId);
    writer.WriteInt32(index);
    if (index != 0)
        return false;
    if (!full)
    {
        writer.WriteByte(0);
        return false;
    }
    auto* go = static_cast<GameObject*>(object);
    Transform* t = go->QueryTransform();
    writer.WriteByte(1);
    writer.WriteInt32(t != nullptr ? static_cast<int32_t>(t->GetHierarchyCapacity()) : 0);
    writer.WriteRawString(Utf16(go->GetName()));
    return true;
}

Object* GameObjectSerializer::Create(DeserializationContext& context, const SaveType&, int32_t flags, bool& bodyFollows)
{
    bodyFollows = false;
    Object* listed = nullptr;
    if (ReadStoreIndex(context, listed))
        return listed;
    TaggedBinaryReader& reader = context.GetReader();
    if (reader.ReadByte() == 0)
        return nullptr;
    bodyFollows = true;
    const int32_t capacity = reader.ReadInt32();
    const std::string name = ReadName(reader);
    const char* classes[] = {"Transform", nullptr};
    const bool topLevel = (flags & kResolveTopLevel) != 0;
    GameObject* go = CreateNamedGameObjectWithFlags(name.c_str(), !topLevel, 0, classes);
    if (go == nullptr)
        return nullptr;
    context.NoteCreated(*go);
    if (topLevel)
    {
        Transform* t = go->QueryTransform();
        if (t != nullptr && s_LoadRoot != nullptr)
            t->SetParent(s_LoadRoot, Transform::kWorldPositionStays);
        const int32_t wanted = std::min(capacity, kMaxSavedHierarchyCapacity);
        if (t != nullptr && wanted > 0 && t->GetHierarchyCapacity() < static_cast<uint32_t>(wanted))
            t->SetHierarchyCapacity(static_cast<uint32_t>(wanted));
    }
    return go;
}

void GameObjectSerializer::Write(Object* target, SerializationContext& context)
{
    auto* go = dynamic_cast<GameObject*>(target);
    if (go == nullptr)
        throw std::logic_error("GameObjectSerializer: the target is not a game object");
    TaggedBinaryWriter& writer = context.GetWriter();
    const core::string& tag = TagToString(go->GetTag());
    if (tag != kDefaultTag)
        writer.WriteString(2, Utf16(tag.c_str()));
    if (!go->IsSelfActive())
        writer.WriteMarker(3);
    if (go->GetHideFlags() != 0)
        writer.WriteInt(4, static_cast<int32_t>(go->GetHideFlags()));
    if (go->GetLayer() != 0)
        writer.WriteByteField(5, static_cast<uint8_t>(go->GetLayer()));
    // The engine keeps no static flag (it always reads false), so tag 6 is never written.
    context.WriteObjectReference(7, go->QueryTransform());
}

void GameObjectSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    auto* go = dynamic_cast<GameObject*>(target);
    if (go == nullptr)
        throw std::logic_error("GameObjectSerializer: the target is not a game object");
    TaggedBinaryReader& reader = context.GetReader();
    bool wasInactive = !go->IsSelfActive();
    while (reader.HasMore(end))
    {
        const int32_t tag = reader.ReadInt32();
        switch (tag)
        {
            case 2:
            {
                const std::optional<std::u16string> text = reader.ReadStringField();
                if (text)
                    go->SetTag(static_cast<uint16_t>(StringToTag(core::string(Managed::UTF16ToUTF8(*text).c_str()))));
                break;
            }
            case 3:
                if (go->IsSelfActive())
                    go->SetActive(false);
                reader.Skip(4);
                wasInactive = false;
                break;
            case 4:
                go->SetHideFlags(static_cast<uint32_t>(reader.ReadIntField()));
                break;
            case 5:
                go->SetLayer(reader.ReadByteField());
                break;
            case 6:
                reader.ReadBoolField();
                break;
            case 7:
                context.ReadReference(kResolveField | kResolveMayCreateOwner);
                break;
            default:
                reader.SkipField();
                break;
        }
    }
    if (wasInactive)
        context.AddPendingActivation(std::make_unique<PendingActivation>(*go));
}

// ---- components ------------------------------------------------------------------------------

bool ComponentObjectSerializer::WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full)
{
    TaggedBinaryWriter& writer = context.GetWriter();
    const int32_t index = context.GetStore().TryGetIndex(instanceId);
    writer.WriteInt32(index);
    if (index != 0)
        return false;
    if (!full)
    {
        writer.WriteByte(0);
        return false;
    }
    auto* component = static_cast<Vivov::Component*>(object);
    writer.WriteByte(1);
    writer.WriteInt32(component->GetGameObjectInstanceID());
    return true;
}

Object* ComponentObjectSerializer::Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows)
{
    bodyFollows = false;
    Object* listed = nullptr;
    if (ReadStoreIndex(context, listed))
        return listed;
    TaggedBinaryReader& reader = context.GetReader();
    if (reader.ReadByte() == 0)
        return nullptr;
    bodyFollows = true;
    const int32_t ownerId = reader.ReadInt32();
    const int32_t ownerFlags = (flags & kResolveMayCreateOwner) != 0 ? kResolveMayCreateOwner : kResolveLookupOnly;
    Object* owner = context.ResolveById(ownerId, ownerFlags);
    auto* go = owner != nullptr && owner->GetType() == &NativeType::GameObject ? static_cast<GameObject*>(owner) : nullptr;
    if (go == nullptr)
        return nullptr;
    // Saved components meet the live ones of their kind in engine order, one record to one
    // component; the ones the game object lacks are added.
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Vivov::Component* c = go->GetComponentPtrAtIndex(i);
        if (c == nullptr || !MatchesType(c, type) || context.IsUsed(c->GetInstanceID()))
            continue;
        context.MarkUsed(c->GetInstanceID());
        return c;
    }
    core::string error;
    Vivov::Component* added = AddComponent(*go, type.GetNativeTypeOfObjects(), const_cast<Managed::Class*>(type.GetScript()), &error);
    if (added == nullptr)
    {
        ErrorStringObject(("Saved component " + type.GetName() + " could not be added to " + go->GetName() + ": " + error.c_str()).c_str(),
                          go->GetInstanceID());
        return nullptr;
    }
    context.MarkUsed(added->GetInstanceID());
    return added;
}

// ---- shaders ---------------------------------------------------------------------------------

bool ShaderSerializer::CanSerialize(const SaveType& type) const
{
    return type.GetScript() == nullptr && type.GetNative() == &NativeType::Shader;
}

bool ShaderSerializer::WriteHeader(Object* object, int32_t, SerializationContext& context, bool)
{
    context.GetWriter().WriteRawString(Utf16(object->GetName()));
    return false;
}

Object* ShaderSerializer::Create(DeserializationContext& context, const SaveType&, int32_t, bool& bodyFollows)
{
    bodyFollows = false;
    const std::string name = ReadName(context.GetReader());
    dynamic_array<Object*> shaders;
    Object::FindObjectsOfType(&NativeType::Shader, shaders);
    for (Object* s : shaders)
        if (name == s->GetName())
            return s;
    return nullptr;
}

void ShaderSerializer::RegisterShaderSerialization()
{
    SaveTypeRegistry::Register(SaveType::Native(&NativeType::Shader));
}

// ---- scriptable objects ----------------------------------------------------------------------

bool ScriptableObjectSerializer::CanSerialize(const SaveType& type) const
{
    return type.GetScript() != nullptr && type.GetScript()->IsSubclassOf(Managed::ManagedClassOf<VivovEngine::ScriptableObject>::Get(), false);
}

bool ScriptableObjectSerializer::WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool)
{
    TaggedBinaryWriter& writer = context.GetWriter();
    writer.WriteInt32(context.GetStore().TryGetIndex(instanceId));
    writer.WriteRawString(Utf16(object->GetName()));
    return true;
}

Object* ScriptableObjectSerializer::Create(DeserializationContext& context, const SaveType& type, int32_t, bool& bodyFollows)
{
    TaggedBinaryReader& reader = context.GetReader();
    const int32_t index = reader.ReadInt32();
    const std::string name = ReadName(reader);
    bodyFollows = true;
    AssetBlobStore* store = context.GetStore();
    if (index != 0 && store != nullptr)
    {
        if (Object* live = store->GetObject(index))
        {
            bodyFollows = false;
            return live;
        }
    }
    auto* instance = VivovEngine::ScriptableObject::CreateInstance(type.GetScript()->GetTypeObject());
    Object* native = SerializationContext::NativeOf(instance);
    if (native == nullptr)
        return nullptr;
    native->SetName(name.c_str());
    if (index != 0 && store != nullptr)
        store->SetInstance(index, native->GetInstanceID());
    return native;
}

// ---- reference-only assets -------------------------------------------------------------------

namespace
{
const TypeRecord* const kReferenceOnlyTypes[] = {&NativeType::Mesh, &NativeType::Font, &NativeType::RuntimeAnimatorController};
}

bool AssetReferenceSerializer::CanSerialize(const SaveType& type) const
{
    if (type.GetScript() != nullptr)
        return false;
    return std::find(std::begin(kReferenceOnlyTypes), std::end(kReferenceOnlyTypes), type.GetNative()) != std::end(kReferenceOnlyTypes);
}

bool AssetReferenceSerializer::WriteHeader(Object*, int32_t instanceId, SerializationContext& context, bool)
{
    context.GetWriter().WriteInt32(context.GetStore().TryGetIndex(instanceId));
    return false;
}

Object* AssetReferenceSerializer::Create(DeserializationContext& context, const SaveType&, int32_t, bool& bodyFollows)
{
    bodyFollows = false;
    const int32_t index = context.GetReader().ReadInt32();
    AssetBlobStore* store = context.GetStore();
    return index != 0 && store != nullptr ? store->GetObject(index) : nullptr;
}

void AssetReferenceSerializer::Register()
{
    for (const TypeRecord* type : kReferenceOnlyTypes)
        SaveTypeRegistry::Register(SaveType::Native(type));
}

// ---- any other object ------------------------------------------------------------------------

bool DefaultObjectSerializer::WriteHeader(Object*, int32_t instanceId, SerializationContext& context, bool)
{
    context.GetWriter().WriteInt32(context.GetStore().TryGetIndex(instanceId));
    return true;
}

Object* DefaultObjectSerializer::Create(DeserializationContext& context, const SaveType& type, int32_t, bool& bodyFollows)
{
    const int32_t index = context.GetReader().ReadInt32();
    AssetBlobStore* store = context.GetStore();
    bodyFollows = true;
    if (index != 0 && store != nullptr)
    {
        if (Object* live = store->GetObject(index))
        {
            bodyFollows = false;
            return live;
        }
    }
    // Only engine types have a constructor here; a script class reaching this serializer has none.
    Object* created = type.GetScript() == nullptr ? ProduceNative(type.GetNative()) : nullptr;
    if (created != nullptr && index != 0 && store != nullptr)
        store->SetInstance(index, created->GetInstanceID());
    return created;
}

// ---- refused types ---------------------------------------------------------------------------

namespace SerializerNotSupported
{
constexpr const char* kMessage = "This object cannot be saved: its type is refused by the save format";

void Write(Object* target, SerializationContext&)
{
    ErrorStringObject((std::string(kMessage) + " (" + SaveType::Of(target).GetName() + ")").c_str(), target->GetInstanceID());
    throw std::logic_error(kMessage);
}

void Read(Object*, DeserializationContext&, int32_t)
{
    throw std::logic_error(kMessage);
}
} // namespace SerializerNotSupported

// ---- registration ----------------------------------------------------------------------------

namespace
{
const SaveTypeRegistration kObjectRows[] = {
    {"VivovEngine.CoreModule", "VivovEngine.GameObject", &GameObjectSerializer::Write, &GameObjectSerializer::Read},
    {"VivovEngine.ParticleSystemModule", "VivovEngine.ParticleSystem", &SerializerNotSupported::Write, &SerializerNotSupported::Read},
    {"VivovEngine.ParticleSystemModule", "VivovEngine.ParticleSystemRenderer", &SerializerNotSupported::Write, &SerializerNotSupported::Read},
};

void RegisterAssetSerialization()
{
    ShaderSerializer::RegisterShaderSerialization();
    AssetReferenceSerializer::Register();
}
} // namespace

void RegisterObjectSerializers()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<AssetReferenceSerializer>());
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<GameObjectSerializer>());
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<ShaderSerializer>());
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<ScriptableObjectSerializer>());
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<ComponentObjectSerializer>());
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<DefaultObjectSerializer>());
    SaveTypeRegistry::AddRoutines(&RegisterAssetSerialization, nullptr);
    SaveTypeRegistry::AddTable(kObjectRows, std::size(kObjectRows));
}
