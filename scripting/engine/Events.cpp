// Serializable events: persistent calls resolved by name, runtime listeners, the call list.

#include "scripting/engine/Events.h"

#include <string>

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/Vector.h"

using Managed::Class;
using Managed::ManagedObject;
using Managed::Method;
using Managed::String;

namespace VivovEngine
{
namespace Events
{
namespace
{
constexpr const char* kCoreModuleQualifier = ", VivovEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

const Class* EngineObjectClass()
{
    return Managed::ManagedClassOf<VivovEngine::Object>::Get();
}

// "Namespace.Name" or "Namespace.Name, Assembly": the class, or null without raising.
const Class* FindTypeByName(const std::string& qualified)
{
    std::string typeName = qualified;
    std::string assembly;
    size_t comma = qualified.find(',');
    if (comma != std::string::npos)
    {
        typeName = qualified.substr(0, comma);
        size_t start = qualified.find_first_not_of(' ', comma + 1);
        size_t end = qualified.find(',', comma + 1);
        if (start != std::string::npos)
            assembly = qualified.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    while (!typeName.empty() && typeName.back() == ' ')
        typeName.pop_back();
    size_t dot = typeName.rfind('.');
    std::string ns = dot == std::string::npos ? std::string() : typeName.substr(0, dot);
    std::string name = dot == std::string::npos ? typeName : typeName.substr(dot + 1);
    if (!assembly.empty())
    {
        const Managed::Image* image = Managed::OpenAssembly(assembly);
        return image != nullptr ? image->FindClass(ns, name) : nullptr;
    }
    for (const Managed::Image* image : Managed::GetImages())
        if (const Class* c = image->FindClass(ns, name))
            return c;
    return nullptr;
}

const Class* ResolveObjectArgumentType(ArgumentCache* arguments)
{
    String* stored = arguments->m_ObjectArgumentAssemblyTypeName;
    if (stored == nullptr || stored->GetLength() == 0)
        return EngineObjectClass();
    std::string name = Managed::ToUTF8(stored);
    const Class* found = nullptr;
    if (name.find(',') == std::string::npos)
        found = FindTypeByName(name + kCoreModuleQualifier);
    if (found == nullptr)
        found = FindTypeByName(name);
    return found != nullptr ? found : EngineObjectClass();
}

bool IsPublicInstance(const Method* m)
{
    return m->IsInstance() && (m->GetFlags() & 0x7u) == Managed::kMethodPublic;
}
} // namespace

namespace Detail
{
void RaiseWrongArgumentCount()
{
    Managed::RaiseArgument("Passed argument 'args' is invalid size. Expected size is 1");
}

void RaiseWrongArgumentType(ManagedObject* argument, const Class* expected)
{
    String* text = FormatHelper::Format("Passed argument 'args[0]' is of the wrong type. Type:{0} Expected:{1}",
                                        {argument->GetClass()->GetTypeObject(), expected->GetTypeObject()});
    Managed::RaiseArgument(Managed::ToUTF8(text).c_str());
}

bool IsPrimitive(const Class* c)
{
    if (c == nullptr)
        return false;
    switch (c->GetTypeCode())
    {
    case Managed::kTypeBoolean:
    case Managed::kTypeChar:
    case Managed::kTypeI1:
    case Managed::kTypeU1:
    case Managed::kTypeI2:
    case Managed::kTypeU2:
    case Managed::kTypeI4:
    case Managed::kTypeU4:
    case Managed::kTypeI8:
    case Managed::kTypeU8:
    case Managed::kTypeR4:
    case Managed::kTypeR8:
    case Managed::kTypeI:
    case Managed::kTypeU:
        return !c->IsEnum();
    default:
        return false;
    }
}
} // namespace Detail

// ---- argument cache ----------------------------------------------------------------------------

void ArgumentCache::TidyTypeName()
{
    if (m_ObjectArgumentAssemblyTypeName == nullptr || m_ObjectArgumentAssemblyTypeName->GetLength() == 0)
        return;
    std::string name = Managed::ToUTF8(m_ObjectArgumentAssemblyTypeName);
    size_t cut = std::string::npos;
    for (const char* marker : {", Version=", ", Culture=", ", PublicKeyToken="})
    {
        size_t p = name.find(marker);
        if (p != std::string::npos && (cut == std::string::npos || p < cut))
            cut = p;
    }
    if (cut != std::string::npos)
        name.resize(cut);
    const std::string moduleMarker = ", VivovEngine.";
    const std::string moduleSuffix = "Module";
    size_t p = name.find(moduleMarker);
    if (p != std::string::npos && name.size() >= moduleSuffix.size() &&
        name.compare(name.size() - moduleSuffix.size(), moduleSuffix.size(), moduleSuffix) == 0)
        name = name.substr(0, p) + ", VivovEngine";
    m_ObjectArgumentAssemblyTypeName = String::New(name);
}

// ---- persistent calls --------------------------------------------------------------------------

PersistentCall* PersistentCall::Create()
{
    auto* call = Managed::New<PersistentCall>();
    call->m_Mode = PersistentListenerMode::EventDefined;
    call->m_Arguments = Managed::New<ArgumentCache>();
    call->m_CallState = 2;
    return call;
}

bool PersistentCall::IsUsable() const
{
    return VivovEngine::Object::op_Inequality(m_Target, nullptr) && m_MethodName != nullptr && m_MethodName->GetLength() > 0;
}

VivovEventListenerCall* PersistentCall::BuildRuntimeCall(VivovEventBase* theEvent)
{
    if (theEvent == nullptr || m_CallState == 0)
        return nullptr;
    const Method* method = theEvent->FindMethod(this);
    if (method == nullptr)
        return nullptr;
    switch (m_Mode)
    {
    case PersistentListenerMode::EventDefined:
        return theEvent->GetDelegate(m_Target, method);
    case PersistentListenerMode::Void:
        return InvokableCall::Create(m_Target, method);
    case PersistentListenerMode::Object:
        return BuildObjectArgumentCall(m_Target, method, m_Arguments);
    case PersistentListenerMode::Int:
        return CachedInvokableCall<int32_t>::Create(m_Target, method, m_Arguments->m_IntArgument);
    case PersistentListenerMode::Float:
        return CachedInvokableCall<float>::Create(m_Target, method, m_Arguments->m_FloatArgument);
    case PersistentListenerMode::String:
        return CachedInvokableCall<ManagedObject*>::Create(m_Target, method, m_Arguments->m_StringArgument);
    case PersistentListenerMode::Bool:
        return CachedInvokableCall<bool>::Create(m_Target, method, m_Arguments->m_BoolArgument);
    }
    return nullptr;
}

VivovEventListenerCall* PersistentCall::BuildObjectArgumentCall(VivovEngine::Object* target, const Method* method, ArgumentCache* arguments)
{
    // Every reference type shares one body; the stored object is checked against the resolved type.
    const Class* type = ResolveObjectArgumentType(arguments);
    VivovEngine::Object* value = arguments->m_ObjectArgument;
    if (VivovEngine::Object::op_Inequality(value, nullptr) && !value->GetClass()->IsSubclassOf(type))
        value = nullptr;
    return CachedInvokableCall<ManagedObject*>::Create(target, method, value);
}

PersistentCallGroup* PersistentCallGroup::Create()
{
    auto* group = Managed::New<PersistentCallGroup>();
    group->m_Calls = Managed::List<PersistentCall*>::New();
    return group;
}

void PersistentCallGroup::Initialize(VivovEventCallList* callList, VivovEventBase* theEvent)
{
    for (int32_t i = 0; i < m_Calls->GetCount(); ++i)
    {
        PersistentCall* call = m_Calls->Get(i);
        if (call == nullptr || !call->IsUsable())
            continue;
        if (VivovEventListenerCall* runtime = call->BuildRuntimeCall(theEvent))
            callList->AddPersistentInvokableCall(runtime);
    }
}

// ---- listener calls ----------------------------------------------------------------------------

bool VivovEventListenerCall::AllowInvoke(Managed::Delegate* callback)
{
    if (callback == nullptr)
        Managed::RaiseNullReference();
    ManagedObject* target = callback->GetTarget();
    if (target == nullptr)
        return true;
    const Class* objectClass = EngineObjectClass();
    if (objectClass != nullptr && target->GetClass()->IsSubclassOf(objectClass, false))
        return VivovEngine::Object::op_Inequality(static_cast<VivovEngine::Object*>(target), nullptr);
    return true;
}

void VivovEventListenerCall::CheckTargetAndMethod(ManagedObject* target, const Method* method)
{
    if (target == nullptr)
        Managed::RaiseArgumentNull("target");
    if (method == nullptr)
        Managed::RaiseArgumentNull("function");
}

InvokableCall* InvokableCall::Create(ManagedObject* target, const Method* method)
{
    CheckTargetAndMethod(target, method);
    auto* call = Managed::New<InvokableCall>();
    Managed::EventAdd(call->m_Delegate, VivovEventCallback::CreateForMethod(target, method));
    return call;
}

InvokableCall* InvokableCall::Create(VivovEventCallback* callback)
{
    auto* call = Managed::New<InvokableCall>();
    if (callback != nullptr)
        Managed::EventAdd(call->m_Delegate, callback);
    return call;
}

void InvokableCall::Invoke()
{
    if (AllowInvoke(m_Delegate))
        m_Delegate->Invoke();
}

bool InvokableCall::Find(ManagedObject* target, Managed::Delegate* method)
{
    return m_Delegate != nullptr && m_Delegate->GetTarget() == target && m_Delegate->SameCallable(method);
}

// ---- call list ---------------------------------------------------------------------------------

VivovEventCallList* VivovEventCallList::Create()
{
    auto* list = Managed::New<VivovEventCallList>();
    list->m_PersistentCalls = Managed::List<VivovEventListenerCall*>::New();
    list->m_RuntimeCalls = Managed::List<VivovEventListenerCall*>::New();
    list->m_ExecutingCalls = Managed::List<VivovEventListenerCall*>::New();
    list->m_NeedsUpdate = true;
    return list;
}

void VivovEventCallList::AddPersistentInvokableCall(VivovEventListenerCall* call)
{
    m_PersistentCalls->Add(call);
    m_NeedsUpdate = true;
}

void VivovEventCallList::AddListener(VivovEventListenerCall* call)
{
    m_RuntimeCalls->Add(call);
    m_NeedsUpdate = true;
}

void VivovEventCallList::RemoveListener(ManagedObject* targetObj, Managed::Delegate* method)
{
    auto* toRemove = Managed::List<VivovEventListenerCall*>::New();
    for (int32_t i = 0; i < m_RuntimeCalls->GetCount(); ++i)
        if (m_RuntimeCalls->Get(i)->Find(targetObj, method))
            toRemove->Add(m_RuntimeCalls->Get(i));
    m_RuntimeCalls->RemoveAll([toRemove](VivovEventListenerCall* c) { return toRemove->Contains(c); });
    m_NeedsUpdate = true;
}

void VivovEventCallList::Clear()
{
    m_RuntimeCalls->Clear();
    m_NeedsUpdate = true;
}

void VivovEventCallList::ClearPersistent()
{
    m_PersistentCalls->Clear();
    m_NeedsUpdate = true;
}

Managed::List<VivovEventListenerCall*>* VivovEventCallList::PrepareInvoke()
{
    if (m_NeedsUpdate)
    {
        m_ExecutingCalls->Clear();
        for (int32_t i = 0; i < m_PersistentCalls->GetCount(); ++i)
            m_ExecutingCalls->Add(m_PersistentCalls->Get(i));
        for (int32_t i = 0; i < m_RuntimeCalls->GetCount(); ++i)
            m_ExecutingCalls->Add(m_RuntimeCalls->Get(i));
        m_NeedsUpdate = false;
    }
    return m_ExecutingCalls;
}

// ---- event base --------------------------------------------------------------------------------

void VivovEventBase::InitializeBase()
{
    m_CallsDirty = true;
    m_Calls = VivovEventCallList::Create();
    m_PersistentCalls = PersistentCallGroup::Create();
}

void VivovEventBase::AddCall(VivovEventListenerCall* call)
{
    m_Calls->AddListener(call);
}

void VivovEventBase::RemoveListener(ManagedObject* targetObj, Managed::Delegate* method)
{
    m_Calls->RemoveListener(targetObj, method);
}

void VivovEventBase::RemoveAllListeners()
{
    m_Calls->Clear();
}

Managed::List<VivovEventListenerCall*>* VivovEventBase::PrepareInvoke()
{
    RebuildPersistentCallsIfNeeded();
    return m_Calls->PrepareInvoke();
}

void VivovEventBase::RebuildPersistentCallsIfNeeded()
{
    if (m_CallsDirty)
    {
        m_PersistentCalls->Initialize(m_Calls, this);
        m_CallsDirty = false;
    }
}

void VivovEventBase::DirtyPersistentCalls()
{
    m_Calls->ClearPersistent();
    m_CallsDirty = true;
}

void VivovEventBase::AddPersistentListener(PersistentCall* call)
{
    m_PersistentCalls->AddListener(call);
    DirtyPersistentCalls();
}

const Method* VivovEventBase::FindMethod(PersistentCall* call)
{
    if (call->m_Arguments == nullptr)
        Managed::RaiseNullReference();
    const Class* argumentType = ResolveObjectArgumentType(call->m_Arguments);
    return FindMethod(call->m_MethodName, call->m_Target, call->m_Mode, argumentType);
}

const Method* VivovEventBase::FindMethod(String* name, ManagedObject* listener, PersistentListenerMode mode, const Class* argumentType)
{
    const Managed::CorlibClasses& corlib = Managed::GetCorlibClasses();
    const Class* one[1] = {nullptr};
    switch (mode)
    {
    case PersistentListenerMode::EventDefined:
        return FindMethod_Impl(name, listener);
    case PersistentListenerMode::Void:
        return GetValidMethodInfo(listener, name, one, 0);
    case PersistentListenerMode::Object:
        one[0] = argumentType != nullptr ? argumentType : EngineObjectClass();
        break;
    case PersistentListenerMode::Int:
        one[0] = corlib.int32;
        break;
    case PersistentListenerMode::Float:
        one[0] = corlib.single;
        break;
    case PersistentListenerMode::String:
        one[0] = corlib.string;
        break;
    case PersistentListenerMode::Bool:
        one[0] = corlib.boolean;
        break;
    default:
        return nullptr;
    }
    return GetValidMethodInfo(listener, name, one, 1);
}

const Method* VivovEventBase::GetValidMethodInfo(ManagedObject* obj, String* functionName, const Class* const* argumentTypes, int32_t count)
{
    if (obj == nullptr)
        Managed::RaiseNullReference();
    std::string name = Managed::ToUTF8(functionName);
    const Class* root = Managed::GetCorlibClasses().object;
    for (const Class* type = obj->GetClass(); type != nullptr && type != root; type = type->GetParent())
    {
        const Method* found = nullptr;
        for (const Method* m : type->GetMethods())
        {
            if (!IsPublicInstance(m) || m->GetName() != name || m->GetParamCount() != count)
                continue;
            bool accepts = true;
            for (int32_t i = 0; i < count && accepts; ++i)
            {
                const Managed::TypeDesc& p = m->GetParamType(i);
                const Class* declared = p.GetClass();
                accepts = !p.IsByRef() && declared != nullptr && argumentTypes[i] != nullptr &&
                          argumentTypes[i]->IsSubclassOf(declared);
            }
            if (accepts)
            {
                found = m;
                break;
            }
        }
        if (found != nullptr)
        {
            bool primitivesMatch = true;
            for (int32_t i = 0; i < count && primitivesMatch; ++i)
                primitivesMatch = Detail::IsPrimitive(argumentTypes[i]) == Detail::IsPrimitive(found->GetParamType(i).GetClass());
            if (primitivesMatch)
                return found;
        }
    }
    return nullptr;
}

String* VivovEventBase::ToString()
{
    std::string text = Managed::ToUTF8(ManagedObject::ToString()) + " " + GetClass()->GetFullName();
    return String::New(text);
}

// ---- parameterless event -----------------------------------------------------------------------

VivovEvent* VivovEvent::Create()
{
    auto* e = Managed::New<VivovEvent>();
    e->m_InvokeArray = nullptr;
    e->InitializeBase();
    return e;
}

void VivovEvent::AddListener(VivovEventCallback* call)
{
    AddCall(InvokableCall::Create(call));
}

void VivovEvent::RemoveListener(VivovEventCallback* call)
{
    if (call == nullptr)
        Managed::RaiseNullReference();
    VivovEventBase::RemoveListener(call->GetTarget(), call);
}

void VivovEvent::Invoke()
{
    Managed::List<VivovEventListenerCall*>* calls = PrepareInvoke();
    // By index, reading the count on every pass: a listener may rebuild the list in place.
    for (int32_t i = 0; i < calls->GetCount(); ++i)
    {
        VivovEventListenerCall* call = calls->Get(i);
        if (auto* plain = dynamic_cast<InvokableCall*>(call))
            plain->Invoke();
        else
        {
            if (m_InvokeArray == nullptr)
                m_InvokeArray = Managed::ArrayOf<ManagedObject*>::New(0);
            call->Invoke(m_InvokeArray);
        }
    }
}

const Method* VivovEvent::FindMethod_Impl(String* name, ManagedObject* targetObj)
{
    return GetValidMethodInfo(targetObj, name, nullptr, 0);
}

VivovEventListenerCall* VivovEvent::GetDelegate(ManagedObject* target, const Method* method)
{
    return InvokableCall::Create(target, method);
}

} // namespace Events

namespace EventsRegistration
{
using namespace Managed;
using namespace Events;

namespace
{
template<class... Ts>
void RegisterTypedCall(Image* image, const char* name)
{
    if (ManagedClassOf<InvokableCallT<Ts...>>::Get() == nullptr)
        DefineClass<InvokableCallT<Ts...>>(image, "VivovEngine.Events", name).Field("Delegate", &InvokableCallT<Ts...>::m_Delegate, kFieldPrivate);
}
template<class T>
void RegisterCachedCall(Image* image, const char* name)
{
    DefineClass<CachedInvokableCall<T>>(image, "VivovEngine.Events", name).Field("m_Arg1", &CachedInvokableCall<T>::m_Arg1, kFieldPrivate);
}
template<class... Ts>
void RegisterTypedEvent(Image* image, const char* name)
{
    DefineClass<VivovEventT<Ts...>>(image, "VivovEngine.Events", name)
        .Field("m_InvokeArray", &VivovEventT<Ts...>::m_InvokeArray, kFieldPrivate);
}
} // namespace

void RegisterEventClasses(Image* image)
{
    DefineEnum<PersistentListenerMode>(image, "VivovEngine.Events", "PersistentListenerMode")
        .Value("EventDefined", PersistentListenerMode::EventDefined)
        .Value("Void", PersistentListenerMode::Void)
        .Value("Object", PersistentListenerMode::Object)
        .Value("Int", PersistentListenerMode::Int)
        .Value("Float", PersistentListenerMode::Float)
        .Value("String", PersistentListenerMode::String)
        .Value("Bool", PersistentListenerMode::Bool);
    DefineClass<ArgumentCache>(image, "VivovEngine.Events", "ArgumentCache")
        .Serializable()
        .Field("m_ObjectArgument", &ArgumentCache::m_ObjectArgument, kFieldPrivate)
        .Field("m_ObjectArgumentAssemblyTypeName", &ArgumentCache::m_ObjectArgumentAssemblyTypeName, kFieldPrivate)
        .Field("m_IntArgument", &ArgumentCache::m_IntArgument, kFieldPrivate)
        .Field("m_FloatArgument", &ArgumentCache::m_FloatArgument, kFieldPrivate)
        .Field("m_StringArgument", &ArgumentCache::m_StringArgument, kFieldPrivate)
        .Field("m_BoolArgument", &ArgumentCache::m_BoolArgument, kFieldPrivate)
        .Method("OnBeforeSerialize", &ArgumentCache::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &ArgumentCache::OnAfterDeserialize);
    DefineClass<PersistentCall>(image, "VivovEngine.Events", "PersistentCall")
        .Serializable()
        .Field("m_Target", &PersistentCall::m_Target, kFieldPrivate)
        .Field("m_MethodName", &PersistentCall::m_MethodName, kFieldPrivate)
        .Field("m_Mode", &PersistentCall::m_Mode, kFieldPrivate)
        .Field("m_Arguments", &PersistentCall::m_Arguments, kFieldPrivate)
        .Field("m_CallState", &PersistentCall::m_CallState, kFieldPrivate);
    DefineClass<PersistentCallGroup>(image, "VivovEngine.Events", "PersistentCallGroup")
        .Serializable()
        .Field("m_Calls", &PersistentCallGroup::m_Calls, kFieldPrivate);
    DefineClass<VivovEventListenerCall>(image, "VivovEngine.Events", "BaseInvokableCall").Abstract();
    DefineClass<InvokableCall>(image, "VivovEngine.Events", "InvokableCall").Field("Delegate", &InvokableCall::m_Delegate, kFieldPrivate);
    DefineClass<VivovEventCallList>(image, "VivovEngine.Events", "InvokableCallList")
        .Field("m_PersistentCalls", &VivovEventCallList::m_PersistentCalls, kFieldPrivate)
        .Field("m_RuntimeCalls", &VivovEventCallList::m_RuntimeCalls, kFieldPrivate)
        .Field("m_ExecutingCalls", &VivovEventCallList::m_ExecutingCalls, kFieldPrivate)
        .Field("m_NeedsUpdate", &VivovEventCallList::m_NeedsUpdate, kFieldPrivate);
    DefineClass<VivovEventBase>(image, "VivovEngine.Events", "VivovEventBase")
        .Abstract()
        .Serializable()
        .Field("m_Calls", &VivovEventBase::m_Calls, kFieldPrivate)
        .Field("m_PersistentCalls", &VivovEventBase::m_PersistentCalls, kFieldPrivate)
        .Field("m_CallsDirty", &VivovEventBase::m_CallsDirty, kFieldPrivate)
        .Method("OnBeforeSerialize", &VivovEventBase::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &VivovEventBase::OnAfterDeserialize);
    DefineClass<VivovEvent>(image, "VivovEngine.Events", "VivovEvent")
        .Serializable()
        .Field("m_InvokeArray", &VivovEvent::m_InvokeArray, kFieldPrivate)
        .Method("Invoke", &VivovEvent::Invoke);

    // The typed instances: value types each have their own body, every reference type shares one.
    RegisterTypedCall<bool>(image, "InvokableCall`1[System.Boolean]");
    RegisterTypedCall<int32_t>(image, "InvokableCall`1[System.Int32]");
    RegisterTypedCall<float>(image, "InvokableCall`1[System.Single]");
    RegisterTypedCall<ManagedObject*>(image, "InvokableCall`1[System.Object]");
    RegisterTypedCall<Color>(image, "InvokableCall`1[VivovEngine.Color]");
    RegisterTypedCall<Vector2>(image, "InvokableCall`1[VivovEngine.Vector2]");
    RegisterTypedCall<ManagedObject*, ManagedObject*>(image, "InvokableCall`2[System.Object,System.Object]");
    RegisterTypedCall<ManagedObject*, int32_t, int32_t>(image, "InvokableCall`3[System.Object,System.Int32,System.Int32]");
    RegisterTypedCall<ManagedObject*, ManagedObject*, ManagedObject*>(image, "InvokableCall`3[System.Object,System.Object,System.Object]");
    RegisterTypedCall<ManagedObject*, ManagedObject*, ManagedObject*, ManagedObject*>(
        image, "InvokableCall`4[System.Object,System.Object,System.Object,System.Object]");
    RegisterCachedCall<bool>(image, "CachedInvokableCall`1[System.Boolean]");
    RegisterCachedCall<int32_t>(image, "CachedInvokableCall`1[System.Int32]");
    RegisterCachedCall<float>(image, "CachedInvokableCall`1[System.Single]");
    RegisterCachedCall<ManagedObject*>(image, "CachedInvokableCall`1[System.Object]");
    RegisterTypedEvent<bool>(image, "VivovEvent`1[System.Boolean]");
    RegisterTypedEvent<int32_t>(image, "VivovEvent`1[System.Int32]");
    RegisterTypedEvent<float>(image, "VivovEvent`1[System.Single]");
    RegisterTypedEvent<ManagedObject*>(image, "VivovEvent`1[System.Object]");
    RegisterTypedEvent<Color>(image, "VivovEvent`1[VivovEngine.Color]");
    RegisterTypedEvent<Vector2>(image, "VivovEvent`1[VivovEngine.Vector2]");
    RegisterTypedEvent<ManagedObject*, ManagedObject*>(image, "VivovEvent`2[System.Object,System.Object]");
    RegisterTypedEvent<ManagedObject*, int32_t, int32_t>(image, "VivovEvent`3[System.Object,System.Int32,System.Int32]");
    RegisterTypedEvent<ManagedObject*, ManagedObject*, ManagedObject*>(image, "VivovEvent`3[System.Object,System.Object,System.Object]");
    RegisterTypedEvent<ManagedObject*, ManagedObject*, ManagedObject*, ManagedObject*>(
        image, "VivovEvent`4[System.Object,System.Object,System.Object,System.Object]");
}
} // namespace EventsRegistration

} // namespace VivovEngine
