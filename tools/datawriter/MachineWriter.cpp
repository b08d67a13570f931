#include "tools/datawriter/MachineWriter.h"

#include <cstring>
#include <string>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "serialization/scripting/JsonUtility.h"
#include "statemachine/runtime/FsmActionShape.h"

namespace datawriter
{
namespace
{
using Managed::Class;
using Managed::ManagedObject;
using Managed::String;
using rapidjson::Value;
using Allocator = rapidjson::Document::AllocatorType;

[[noreturn]] void Problem(const std::string& where, const std::string& text)
{
    throw MachineError(where + ": " + text);
}

const Managed::Field* FieldNamed(const Class* type, const std::string& name)
{
    for (const Class* c = type; c != nullptr; c = c->GetParent())
        for (const Managed::Field* f : c->GetFields())
            if (!f->IsStatic() && f->GetName() == name)
                return f;
    return nullptr;
}

ManagedObject* NewInstance(const Class* type, const std::string& where)
{
    if (type->IsAbstract())
        Problem(where, "the abstract class " + type->GetFullName() + " cannot be made");
    ManagedObject* o = Managed::AllocateObject(type);
    if (o == nullptr || !Managed::RunDefaultConstructor(o, nullptr))
        Problem(where, "the class " + type->GetFullName() + " cannot be made");
    return o;
}

void StoreRef(void* slot, ManagedObject* value) { std::memcpy(slot, &value, sizeof value); }
ManagedObject* LoadRef(const void* slot)
{
    ManagedObject* v = nullptr;
    std::memcpy(&v, slot, sizeof v);
    return v;
}

void SetFromJson(const Class* type, void* slot, const Value& json, const std::string& where);

// Sets the named fields of an object from a JSON object.
void SetFields(ManagedObject* object, const Value& json, const std::string& where)
{
    for (auto m = json.MemberBegin(); m != json.MemberEnd(); ++m)
    {
        const std::string name = m->name.GetString();
        const Managed::Field* f = FieldNamed(object->GetClass(), name);
        if (f == nullptr)
            Problem(where, object->GetClass()->GetFullName() + " has no field '" + name + "'");
        SetFromJson(f->GetType().GetClass(), reinterpret_cast<uint8_t*>(object) + f->GetOffset(), m->value, where + "." + name);
    }
}

void SetFloats(void* slot, const Class* type, const Value& json, const std::string& where)
{
    const size_t count = type->GetValueSize() / sizeof(float);
    if (!json.IsArray() || json.Size() != count)
        Problem(where, "takes a list of " + std::to_string(count) + " numbers");
    for (rapidjson::SizeType i = 0; i < json.Size(); ++i)
    {
        if (!json[i].IsNumber())
            Problem(where, "takes numbers");
        const float f = static_cast<float>(json[i].GetDouble());
        std::memcpy(static_cast<uint8_t*>(slot) + i * sizeof(float), &f, sizeof f);
    }
}

void SetFromJson(const Class* type, void* slot, const Value& json, const std::string& where)
{
    using namespace StateKit;
    if (type == nullptr)
        Problem(where, "has no type");
    if (type == Managed::ClassOf<bool>())
    {
        if (!json.IsBool())
            Problem(where, "takes true or false");
        *static_cast<bool*>(slot) = json.GetBool();
        return;
    }
    if (type == Managed::ClassOf<int32_t>())
    {
        if (!json.IsInt())
            Problem(where, "takes a whole number");
        *static_cast<int32_t*>(slot) = json.GetInt();
        return;
    }
    if (type == Managed::ClassOf<float>())
    {
        if (!json.IsNumber())
            Problem(where, "takes a number");
        *static_cast<float*>(slot) = static_cast<float>(json.GetDouble());
        return;
    }
    if (type->IsEnum())
    {
        int32_t v = 0;
        if (json.IsInt())
            v = json.GetInt();
        else if (json.IsString())
        {
            bool found = false;
            for (const auto& e : type->GetEnumValues())
                if (e.name == json.GetString())
                {
                    v = static_cast<int32_t>(e.value);
                    found = true;
                }
            if (!found)
                Problem(where, std::string("'") + json.GetString() + "' is not a value of " + type->GetFullName());
        }
        else
            Problem(where, "takes a value name or number");
        std::memset(slot, 0, type->GetValueSize());
        std::memcpy(slot, &v, std::min<size_t>(sizeof v, type->GetValueSize()));
        return;
    }
    if (type->IsValueType())
    {
        if (type->GetValueSize() % sizeof(float) != 0 || type->GetValueSize() > 16)
            Problem(where, "a value of type " + type->GetFullName() + " cannot be written");
        SetFloats(slot, type, json, where);
        return;
    }
    if (json.IsNull())
    {
        StoreRef(slot, nullptr);
        return;
    }
    if (type == Managed::ClassOf<String*>())
    {
        if (!json.IsString())
            Problem(where, "takes a text");
        StoreRef(slot, String::New(json.GetString()));
        return;
    }
    if (type == Managed::ClassOf<FsmEvent*>())
    {
        if (!json.IsString())
            Problem(where, "takes an event name");
        StoreRef(slot, FsmEvent::GetFsmEvent(String::New(json.GetString())));
        return;
    }
    if (type->IsSubclassOf(Managed::ManagedClassOf<VivovEngine::Object>::Get()))
        Problem(where, "references to engine objects are not written inside actions");
    if (type->IsArray())
    {
        if (!json.IsArray())
            Problem(where, "takes a list");
        const Class* element = type->GetElementClass();
        Managed::Array* array = Managed::Array::New(element, static_cast<int32_t>(json.Size()));
        for (rapidjson::SizeType i = 0; i < json.Size(); ++i)
            SetFromJson(element, array->GetElementAddress(static_cast<int32_t>(i), element->GetStorageSize()), json[i],
                        where + "[" + std::to_string(i) + "]");
        StoreRef(slot, array);
        return;
    }
    if (type == Managed::ClassOf<FsmOwnerDefault*>() && json.IsString())
    {
        if (std::string(json.GetString()) != "owner")
            Problem(where, "takes \"owner\" or an object of fields");
        StoreRef(slot, Managed::New<FsmOwnerDefault>());
        return;
    }
    ManagedObject* current = LoadRef(slot);
    const bool variable = type->IsSubclassOf(Managed::ManagedClassOf<NamedVariable>::Get());
    if (variable && !json.IsObject())
    {
        // A literal: an unnamed variable holding it.
        ManagedObject* v = NewInstance(type, where);
        const Managed::Field* value = FieldNamed(type, "value");
        if (value == nullptr)
            Problem(where, "a " + type->GetFullName() + " takes an object of fields");
        SetFromJson(value->GetType().GetClass(), reinterpret_cast<uint8_t*>(v) + value->GetOffset(), json, where);
        StoreRef(slot, v);
        return;
    }
    if (!json.IsObject())
        Problem(where, "takes an object of fields");
    ManagedObject* object = current != nullptr && current->GetClass() == type ? current : NewInstance(type, where);
    if (variable)
    {
        auto* v = static_cast<NamedVariable*>(object);
        Value rest(rapidjson::kObjectType);
        for (auto m = json.MemberBegin(); m != json.MemberEnd(); ++m)
        {
            const std::string key = m->name.GetString();
            if (key == "none")
            {
                if (!m->value.IsBool())
                    Problem(where, "\"none\" takes true or false");
                if (m->value.GetBool())
                {
                    v->m_UseVariable = true;
                    v->m_Name = String::Empty();
                }
            }
            else if (key == "name")
            {
                if (!m->value.IsString())
                    Problem(where, "\"name\" takes a variable name");
                v->m_Name = String::New(m->value.GetString());
                v->m_UseVariable = m->value.GetStringLength() != 0;
            }
        }
        for (auto m = json.MemberBegin(); m != json.MemberEnd(); ++m)
        {
            const std::string key = m->name.GetString();
            if (key == "none" || key == "name")
                continue;
            const Managed::Field* f = FieldNamed(type, key);
            if (f == nullptr)
                Problem(where, type->GetFullName() + " has no field '" + key + "'");
            SetFromJson(f->GetType().GetClass(), reinterpret_cast<uint8_t*>(object) + f->GetOffset(), m->value, where + "." + key);
        }
    }
    else
        SetFields(object, json, where);
    StoreRef(slot, object);
}

// The engine's JSON of a script object, with references (written as instance IDs) turned into
// nulls, the only reference this writer puts into machines.
void NullReferences(Value& v)
{
    if (v.IsObject())
    {
        if (v.MemberCount() == 1 && v.HasMember("instanceID"))
        {
            v.SetNull();
            return;
        }
        for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m)
            NullReferences(m->value);
    }
    else if (v.IsArray())
        for (auto& e : v.GetArray())
            NullReferences(e);
}

Value StateActionData(Value& actions, int32_t dataVersion, Allocator& allocator, const std::string& where)
{
    using namespace StateKit;
    if (!actions.IsArray())
        Problem(where, "\"actions\" takes a list");
    Fsm* machine = Fsm::NewMachine();
    machine->m_DataVersion = dataVersion;
    FsmState* state = Managed::New<FsmState>(machine);
    auto list = Managed::ArrayOf<FsmAction*>::New(static_cast<int32_t>(actions.Size()));
    for (rapidjson::SizeType i = 0; i < actions.Size(); ++i)
    {
        const Value& a = actions[i];
        const std::string here = where + ".actions[" + std::to_string(i) + "]";
        if (!a.IsObject() || !a.HasMember("type") || !a["type"].IsString())
            Problem(here, "an action needs its \"type\"");
        const std::string typeName = a["type"].GetString();
        const Class* type = FsmReflection::FindType(String::New(typeName));
        if (type == nullptr || !type->IsSubclassOf(Managed::ManagedClassOf<FsmAction>::Get()))
            Problem(here, "no action class is called '" + typeName + "'");
        auto* action = static_cast<FsmAction*>(NewInstance(type, here));
        action->ResetParameters();
        for (auto m = a.MemberBegin(); m != a.MemberEnd(); ++m)
        {
            const std::string key = m->name.GetString();
            if (key == "type")
                continue;
            if (key == "name")
            {
                if (!m->value.IsString())
                    Problem(here, "\"name\" takes a text");
                action->m_Name = String::New(m->value.GetString());
            }
            else if (key == "enabled")
            {
                if (!m->value.IsBool())
                    Problem(here, "\"enabled\" takes true or false");
                action->m_Enabled = m->value.GetBool();
            }
            else if (key == "fields")
            {
                if (!m->value.IsObject())
                    Problem(here, "\"fields\" takes an object");
                const auto& fields = FsmActionData::GetFields(type);
                for (auto f = m->value.MemberBegin(); f != m->value.MemberEnd(); ++f)
                {
                    const std::string name = f->name.GetString();
                    const Managed::Field* field = nullptr;
                    for (const Managed::Field* candidate : fields)
                        if (candidate->GetName() == name)
                            field = candidate;
                    if (field == nullptr)
                        Problem(here, typeName + " has no parameter '" + name + "'");
                    SetFromJson(field->GetType().GetClass(), reinterpret_cast<uint8_t*>(action) + field->GetOffset(), f->value,
                                here + "." + name);
                }
            }
            else
                Problem(here, "an action has no '" + key + "'");
        }
        if (action->m_Name == nullptr)
            action->m_Name = String::Empty();
        list->GetUnchecked(static_cast<int32_t>(i)) = action;
    }
    auto* data = Managed::New<FsmActionData>();
    data->SaveActions(state, list);
    core::string text = ToJsonString(data, false);
    rapidjson::Document parsed(&allocator);
    parsed.Parse(text.c_str(), text.size());
    if (parsed.HasParseError() || !parsed.IsObject())
        Problem(where, "the stored action record could not be formed");
    NullReferences(parsed);
    Value result;
    result.CopyFrom(parsed, allocator);
    return result;
}
} // namespace

void ExpandMachines(Value& value, Allocator& allocator)
{
    if (value.IsArray())
    {
        for (auto& e : value.GetArray())
            ExpandMachines(e, allocator);
        return;
    }
    if (!value.IsObject())
        return;
    auto states = value.FindMember("states");
    if (states != value.MemberEnd() && states->value.IsArray())
    {
        int32_t version = 2;
        auto v = value.FindMember("dataVersion");
        if (v != value.MemberEnd() && v->value.IsInt())
            version = v->value.GetInt();
        rapidjson::SizeType index = 0;
        for (auto& state : states->value.GetArray())
        {
            const std::string where = "states[" + std::to_string(index++) + "]";
            if (!state.IsObject())
                continue;
            auto actions = state.FindMember("actions");
            if (actions == state.MemberEnd())
                continue;
            if (state.HasMember("actionData"))
                Problem(where, "a state gives either \"actions\" or \"actionData\"");
            Value data;
            try
            {
                data = StateActionData(actions->value, version, allocator, where);
            }
            catch (const Managed::ManagedThrow& t)
            {
                String* message = t.GetException() != nullptr ? t.GetException()->GetMessage() : nullptr;
                Problem(where, "an action failed while it was made: " + Managed::ToUTF8(message));
            }
            state.RemoveMember("actions");
            state.AddMember("actionData", data, allocator);
        }
    }
    for (auto m = value.MemberBegin(); m != value.MemberEnd(); ++m)
        if (std::strcmp(m->name.GetString(), "states") != 0)
            ExpandMachines(m->value, allocator);
}
} // namespace datawriter
