#include "statemachine/actions/FsmVariableSerializers.h"

#include <vector>

#include "game/serializer/ManagedSaveFields.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Runtime.h"
#include "statemachine/runtime/FsmVariables.h"

using StateKit::FsmGameObjectVariable;
using StateKit::FsmObjectVariable;
using StateKit::NamedVariable;

namespace
{
constexpr int32_t kFlagTag = static_cast<int32_t>(0x8D59C9DCu);
constexpr int32_t kNameTag = static_cast<int32_t>(0x33F881D3u);
constexpr int32_t kTypeNameTag = static_cast<int32_t>(0x8D55292Du);
constexpr int32_t kGameObjectValueTag = static_cast<int32_t>(0xBA60A12Bu);
constexpr int32_t kObjectValueTag = static_cast<int32_t>(0x54376399u);

// Variables waiting for their object: the ids beside a list the collector sees.
class PendingList
{
public:
    void Add(int32_t id, NamedVariable* variable)
    {
        if (m_Variables.IsEmpty())
            m_Variables = Managed::GCHandle(Managed::List<NamedVariable*>::New(), Managed::GCHandle::kStrong);
        m_Variables.GetAs<Managed::List<NamedVariable*>>()->Add(variable);
        m_Ids.push_back(id);
    }
    int32_t Count() const { return static_cast<int32_t>(m_Ids.size()); }
    template <class F>
    void Drain(F&& f)
    {
        auto* list = m_Variables.GetAs<Managed::List<NamedVariable*>>();
        for (size_t i = 0; i < m_Ids.size(); ++i)
            f(m_Ids[i], list->begin()[i]);
        m_Ids.clear();
        if (list != nullptr)
            list->Clear();
    }

private:
    std::vector<int32_t> m_Ids;
    Managed::GCHandle m_Variables;
};

PendingList& GameObjectPending()
{
    static PendingList s_List;
    return s_List;
}

PendingList& ObjectPending()
{
    static PendingList s_List;
    return s_List;
}

bool HasReferencePrefix(const Managed::String* name)
{
    return name != nullptr && name->GetLength() >= 2 && name->GetChars()[0] == u'R' && name->GetChars()[1] == u'_';
}

int32_t RegistryIdOf(VivovEngine::GameObject* go)
{
    if (!VivovEngine::Object::op_Implicit(go))
        return 0;
    auto* id = go->GetComponent<GameFramework::RegisteredObject>();
    return VivovEngine::Object::op_Implicit(id) ? id->Id : 0;
}

// The fields both variable kinds share; false for a tag the caller handles itself.
bool ReadCommonField(NamedVariable* variable, TaggedBinaryReader& reader, int32_t tag)
{
    if (tag == kFlagTag)
        variable->m_UseVariable = reader.ReadBoolField();
    else if (tag == kNameTag)
        variable->m_Name = ReadStringField(reader);
    else
        return false;
    return true;
}
} // namespace

namespace FsmGameObjectVariableSerializer
{
void Write(FsmGameObjectVariable* variable, SerializationContext& context)
{
    if (variable == nullptr)
        Managed::RaiseNullReference();
    TaggedBinaryWriter& writer = context.GetWriter();
    VivovEngine::GameObject* value = variable->m_Value;
    writer.WriteInt32(HasReferencePrefix(variable->m_Name) ? RegistryIdOf(value) : 0);
    context.WriteObjectReference(kGameObjectValueTag, value);
    writer.WriteBool(kFlagTag, variable->m_UseVariable);
    WriteString(writer, kNameTag, variable->m_Name);
}

FsmGameObjectVariable* Read(FsmGameObjectVariable* variable, DeserializationContext& context, int32_t end)
{
    if (variable == nullptr)
        variable = Managed::New<FsmGameObjectVariable>();
    TaggedBinaryReader& reader = context.GetReader();
    const int32_t registryId = reader.ReadInt32();
    while (reader.HasMore(end))
    {
        const int32_t tag = reader.ReadInt32();
        if (tag == kGameObjectValueTag)
            variable->m_Value = ReadObjectReference<VivovEngine::GameObject>(context);
        else if (!ReadCommonField(variable, reader, tag))
            reader.SkipField();
    }
    if (registryId != 0 && !VivovEngine::Object::op_Implicit(variable->get_Value()))
        GameObjectPending().Add(registryId, variable);
    return variable;
}

void ResolvePending(const GameFramework::IntKeyMap<GameFramework::RegisteredObject>& ids)
{
    GameObjectPending().Drain([&](int32_t id, NamedVariable* v) {
        GameFramework::RegisteredObject* found = nullptr;
        if (ids.TryGetValue(id, found) && found != nullptr)
            static_cast<FsmGameObjectVariable*>(v)->m_Value = found->gameObject();
    });
}

int32_t PendingCount()
{
    return GameObjectPending().Count();
}
} // namespace FsmGameObjectVariableSerializer

namespace FsmObjectVariableSerializer
{
void Write(FsmObjectVariable* variable, SerializationContext& context)
{
    if (variable == nullptr)
        Managed::RaiseNullReference();
    TaggedBinaryWriter& writer = context.GetWriter();
    VivovEngine::Object* value = variable->m_Value;
    int32_t registryId = 0;
    // Only a component leads to its object's id; a game object or an asset in the variable gives 0.
    auto* component = static_cast<VivovEngine::Component*>(
        Managed::IsInstanceOf(value, Managed::ManagedClassOf<VivovEngine::Component>::Get()));
    if (HasReferencePrefix(variable->m_Name) && VivovEngine::Object::op_Implicit(component))
    {
        auto* id = component->GetComponent<GameFramework::RegisteredObject>();
        registryId = VivovEngine::Object::op_Implicit(id) ? id->Id : 0;
    }
    writer.WriteInt32(registryId);
    WriteString(writer, kTypeNameTag, variable->m_TypeName);
    context.WriteObjectReference(kObjectValueTag, value);
    writer.WriteBool(kFlagTag, variable->m_UseVariable);
    WriteString(writer, kNameTag, variable->m_Name);
}

FsmObjectVariable* Read(FsmObjectVariable* variable, DeserializationContext& context, int32_t end)
{
    if (variable == nullptr)
        variable = Managed::New<FsmObjectVariable>();
    TaggedBinaryReader& reader = context.GetReader();
    const int32_t registryId = reader.ReadInt32();
    while (reader.HasMore(end))
    {
        const int32_t tag = reader.ReadInt32();
        if (tag == kObjectValueTag)
            variable->m_Value = ReadObjectReference<VivovEngine::Object>(context);
        else if (tag == kTypeNameTag)
            variable->m_TypeName = ReadStringField(reader);
        else if (!ReadCommonField(variable, reader, tag))
            reader.SkipField();
    }
    if (registryId != 0 && !VivovEngine::Object::op_Implicit(variable->get_Value()))
        ObjectPending().Add(registryId, variable);
    return variable;
}

void ResolvePending(const GameFramework::IntKeyMap<GameFramework::RegisteredObject>& ids)
{
    ObjectPending().Drain([&](int32_t id, NamedVariable* v) {
        GameFramework::RegisteredObject* found = nullptr;
        if (!ids.TryGetValue(id, found) || found == nullptr)
            return;
        auto* variable = static_cast<FsmObjectVariable*>(v);
        const Managed::Class* type = variable->get_ObjectType();
        variable->m_Value = type != nullptr ? found->GetComponent(type->GetTypeObject()) : nullptr;
    });
}

int32_t PendingCount()
{
    return ObjectPending().Count();
}
} // namespace FsmObjectVariableSerializer
