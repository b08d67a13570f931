// vivov: own unit (its file-scope names clash with other files of a batch)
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

const Class* ResolveObjectArgumentType(VivovEventArgumentCache* arguments)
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

void VivovEventArgumentCache::TidyTypeName()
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

VivovEventPersistentCall* VivovEventPersistentCall::Create()
{
    auto* call = Managed::New<VivovEventPersistentCall>();
    call->m_Mode = VivovEventListenerMode::EventArguments;
    call->m_Arguments = Managed::New<VivovEventArgumentCache>();
    call->m_CallState = 2;
    return call;
}

bool VivovEventPersistentCall::IsUsable() const
{
    return VivovEngine::Object::op_Inequality(m_Target, nullptr) && m_MethodName != nullptr && m_MethodName->GetLength() > 0;
}

VivovEventListenerCall* VivovEventPersistentCall::BuildRuntimeCall(VivovEventBase* theEvent)
{
    if (theEvent == nullptr || m_CallState == 0)
        return nullptr;
    const Method* method = theEvent->ResolvePersistentMethod(this);
    if (method == nullptr)
        return nullptr;
    switch (m_Mode)
    {
    case VivovEventListenerMode::EventArguments:
        return theEvent->CreateListenerCall(m_Target, method);
    case VivovEventListenerMode::NoArgument:
        return VivovEventDelegateCall::Create(m_Target, method);
    case VivovEventListenerMode::ObjectArgument:
        return BuildObjectArgumentCall(m_Target, method, m_Arguments);
    case VivovEventListenerMode::IntArgument:
        return VivovEventFixedArgumentCall<int32_t>::Create(m_Target, method, m_Arguments->m_IntArgument);
    case VivovEventListenerMode::FloatArgument:
        return VivovEventFixedArgumentCall<float>::Create(m_Target, method, m_Arguments->m_FloatArgument);
    case VivovEventListenerMode::StringArgument:
        return VivovEventFixedArgumentCall<ManagedObject*>::Create(m_Target, method, m_Arguments->m_StringArgument);
    case VivovEventListenerMode::BoolArgument:
        return VivovEventFixedArgumentCall<bool>::Create(m_Target, method, m_Arguments->m_BoolArgument);
    }
    return nullptr;
}

VivovEventListenerCall* VivovEventPersistentCall::BuildObjectArgumentCall(VivovEngine::Object* target, const Method* method, VivovEventArgumentCache* arguments)
{
    // Every reference type shares one body; the stored object is checked against the resolved type.
    const Class* type = ResolveObjectArgumentType(arguments);
    VivovEngine::Object* value = arguments->m_ObjectArgument;
    if (VivovEngine::Object::op_Inequality(value, nullptr) && !value->GetClass()->IsSubclassOf(type))
        value = nullptr;
    return VivovEventFixedArgumentCall<ManagedObject*>::Create(target, method, value);
}

VivovEventPersistentCallGroup* VivovEventPersistentCallGroup::Create()
{
    auto* group = Managed::New<VivovEventPersistentCallGroup>();
    group->m_Calls = Managed::List<VivovEventPersistentCall*>::New();
    return group;
}

void VivovEventPersistentCallGroup::AddRuntimeCallsTo(VivovEventCallList* callList, VivovEventBase* theEvent)
{
    for (int32_t i = 0; i < m_Calls->GetCount(); ++i)
    {
        VivovEventPersistentCall* call = m_Calls->Get(i);
        if (call == nullptr || !call->IsUsable())
            continue;
        if (VivovEventListenerCall* runtime = call->BuildRuntimeCall(theEvent))
            callList->AddPersistentCall(runtime);
    }
}

// ---- listener calls ----------------------------------------------------------------------------

bool VivovEventListenerCall::TargetAllowsInvoke(Managed::Delegate* callback)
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

bool VivovEventListenerCall::SameMethod(Managed::Delegate* callback, Managed::Delegate* method)
{
    if (callback == nullptr || method == nullptr)
        return false;
    // Every delegate is a multicast one; a combined one holds more than one entry.
    auto single = [](Managed::Delegate* d) { return static_cast<Managed::MulticastDelegate*>(d)->GetInvocationCount() == 1; };
    if (single(callback) && single(method) && callback->GetMethod() != nullptr && method->GetMethod() != nullptr)
        return callback->GetMethod() == method->GetMethod();
    return callback->SameCallable(method);
}

void VivovEventListenerCall::CheckTargetAndMethod(ManagedObject* target, const Method* method)
{
    if (target == nullptr)
        Managed::RaiseArgumentNull("target");
    if (method == nullptr)
        Managed::RaiseArgumentNull("function");
}

VivovEventDelegateCall* VivovEventDelegateCall::Create(ManagedObject* target, const Method* method)
{
    CheckTargetAndMethod(target, method);
    auto* call = Managed::New<VivovEventDelegateCall>();
    Managed::EventAdd(call->m_Delegate, VivovEventCallback::CreateForMethod(target, method));
    return call;
}

VivovEventDelegateCall* VivovEventDelegateCall::Create(VivovEventCallback* callback)
{
    auto* call = Managed::New<VivovEventDelegateCall>();
    if (callback != nullptr)
        Managed::EventAdd(call->m_Delegate, callback);
    return call;
}

void VivovEventDelegateCall::Invoke()
{
    if (TargetAllowsInvoke(m_Delegate))
        m_Delegate->Invoke();
}

bool VivovEventDelegateCall::Matches(ManagedObject* target, Managed::Delegate* method)
{
    return m_Delegate != nullptr && m_Delegate->GetTarget() == target && SameMethod(m_Delegate, method);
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

void VivovEventCallList::AddPersistentCall(VivovEventListenerCall* call)
{
    m_PersistentCalls->Add(call);
    m_NeedsUpdate = true;
}

void VivovEventCallList::AddRuntimeCall(VivovEventListenerCall* call)
{
    m_RuntimeCalls->Add(call);
    m_NeedsUpdate = true;
}

void VivovEventCallList::RemoveMatching(ManagedObject* targetObj, Managed::Delegate* method)
{
    auto* toRemove = Managed::List<VivovEventListenerCall*>::New();
    for (int32_t i = 0; i < m_RuntimeCalls->GetCount(); ++i)
        if (m_RuntimeCalls->Get(i)->Matches(targetObj, method))
            toRemove->Add(m_RuntimeCalls->Get(i));
    m_RuntimeCalls->RemoveAll([toRemove](VivovEventListenerCall* c) { return toRemove->Contains(c); });
    m_NeedsUpdate = true;
}

void VivovEventCallList::ClearRuntimeCalls()
{
    m_RuntimeCalls->Clear();
    m_NeedsUpdate = true;
}

void VivovEventCallList::ClearPersistentCalls()
{
    m_PersistentCalls->Clear();
    m_NeedsUpdate = true;
}

Managed::List<VivovEventListenerCall*>* VivovEventCallList::PrepareExecutionList()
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
    m_PersistentCalls = VivovEventPersistentCallGroup::Create();
}

void VivovEventBase::AddRuntimeCall(VivovEventListenerCall* call)
{
    m_Calls->AddRuntimeCall(call);
}

void VivovEventBase::RemoveListener(ManagedObject* targetObj, Managed::Delegate* method)
{
    m_Calls->RemoveMatching(targetObj, method);
}

void VivovEventBase::RemoveAllListeners()
{
    m_Calls->ClearRuntimeCalls();
}

Managed::List<VivovEventListenerCall*>* VivovEventBase::PrepareCallList()
{
    RebuildPersistentCallsIfDirty();
    return m_Calls->PrepareExecutionList();
}

void VivovEventBase::RebuildPersistentCallsIfDirty()
{
    if (m_CallsDirty)
    {
        m_PersistentCalls->AddRuntimeCallsTo(m_Calls, this);
        m_CallsDirty = false;
    }
}

void VivovEventBase::MarkPersistentCallsDirty()
{
    m_Calls->ClearPersistentCalls();
    m_CallsDirty = true;
}

void VivovEventBase::AddPersistentListener(VivovEventPersistentCall* call)
{
    m_PersistentCalls->AddListener(call);
    MarkPersistentCallsDirty();
}

const Method* VivovEventBase::ResolvePersistentMethod(VivovEventPersistentCall* call)
{
    if (call->m_Arguments == nullptr)
        Managed::RaiseNullReference();
    const Class* argumentType = ResolveObjectArgumentType(call->m_Arguments);
    return ResolveMethod(call->m_MethodName, call->m_Target, call->m_Mode, argumentType);
}

const Method* VivovEventBase::ResolveMethod(String* name, ManagedObject* listener, VivovEventListenerMode mode, const Class* argumentType)
{
    const Managed::CorlibClasses& corlib = Managed::GetCorlibClasses();
    const Class* one[1] = {nullptr};
    switch (mode)
    {
    case VivovEventListenerMode::EventArguments:
        return FindListenerMethod(name, listener);
    case VivovEventListenerMode::NoArgument:
        return FindValidMethod(listener, name, one, 0);
    case VivovEventListenerMode::ObjectArgument:
        one[0] = argumentType != nullptr ? argumentType : EngineObjectClass();
        break;
    case VivovEventListenerMode::IntArgument:
        one[0] = corlib.int32;
        break;
    case VivovEventListenerMode::FloatArgument:
        one[0] = corlib.single;
        break;
    case VivovEventListenerMode::StringArgument:
        one[0] = corlib.string;
        break;
    case VivovEventListenerMode::BoolArgument:
        one[0] = corlib.boolean;
        break;
    default:
        return nullptr;
    }
    return FindValidMethod(listener, name, one, 1);
}

const Method* VivovEventBase::FindValidMethod(ManagedObject* obj, String* functionName, const Class* const* argumentTypes, int32_t count)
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
            if (!accepts)
                continue;
            if (found == nullptr)
            {
                found = m;
                continue;
            }
            // Like the default binder, an overload whose parameters are all at least as specific
            // as those of the one found so far wins: Set(int) over Set(object) for an integer.
            bool moreSpecific = count > 0;
            for (int32_t i = 0; i < count && moreSpecific; ++i)
                moreSpecific = m->GetParamType(i).GetClass()->IsSubclassOf(found->GetParamType(i).GetClass());
            if (moreSpecific)
                found = m;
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
    AddRuntimeCall(VivovEventDelegateCall::Create(call));
}

void VivovEvent::RemoveListener(VivovEventCallback* call)
{
    if (call == nullptr)
        Managed::RaiseNullReference();
    VivovEventBase::RemoveListener(call->GetTarget(), call);
}

void VivovEvent::Invoke()
{
    Managed::List<VivovEventListenerCall*>* calls = PrepareCallList();
    // By index, reading the count on every pass: a listener may rebuild the list in place.
    for (int32_t i = 0; i < calls->GetCount(); ++i)
    {
        VivovEventListenerCall* call = calls->Get(i);
        if (auto* plain = dynamic_cast<VivovEventDelegateCall*>(call))
            plain->Invoke();
        else
        {
            if (m_InvokeArray == nullptr)
                m_InvokeArray = Managed::ArrayOf<ManagedObject*>::New(0);
            call->Invoke(m_InvokeArray);
        }
    }
}

const Method* VivovEvent::FindListenerMethod(String* name, ManagedObject* targetObj)
{
    return FindValidMethod(targetObj, name, nullptr, 0);
}

VivovEventListenerCall* VivovEvent::CreateListenerCall(ManagedObject* target, const Method* method)
{
    return VivovEventDelegateCall::Create(target, method);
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
    if (ManagedClassOf<VivovEventDelegateCallOf<Ts...>>::Get() == nullptr)
        DefineClass<VivovEventDelegateCallOf<Ts...>>(image, "VivovEngine.Events", name).Field("Delegate", &VivovEventDelegateCallOf<Ts...>::m_Delegate, kFieldPrivate);
}
template<class T>
void RegisterCachedCall(Image* image, const char* name)
{
    DefineClass<VivovEventFixedArgumentCall<T>>(image, "VivovEngine.Events", name).Field("m_Arg1", &VivovEventFixedArgumentCall<T>::m_Arg1, kFieldPrivate);
}
template<class... Ts>
void RegisterTypedEvent(Image* image, const char* name)
{
    DefineClass<VivovEventOf<Ts...>>(image, "VivovEngine.Events", name)
        .Field("m_InvokeArray", &VivovEventOf<Ts...>::m_InvokeArray, kFieldPrivate);
}
} // namespace

void RegisterEventClasses(Image* image)
{
    DefineEnum<VivovEventListenerMode>(image, "VivovEngine.Events", "VivovEventListenerMode")
        .Value("EventArguments", VivovEventListenerMode::EventArguments)
        .Value("NoArgument", VivovEventListenerMode::NoArgument)
        .Value("ObjectArgument", VivovEventListenerMode::ObjectArgument)
        .Value("IntArgument", VivovEventListenerMode::IntArgument)
        .Value("FloatArgument", VivovEventListenerMode::FloatArgument)
        .Value("StringArgument", VivovEventListenerMode::StringArgument)
        .Value("BoolArgument", VivovEventListenerMode::BoolArgument);
    DefineClass<VivovEventArgumentCache>(image, "VivovEngine.Events", "VivovEventArgumentCache")
        .Serializable()
        .Field("m_ObjectArgument", &VivovEventArgumentCache::m_ObjectArgument, kFieldPrivate)
        .Field("m_ObjectArgumentAssemblyTypeName", &VivovEventArgumentCache::m_ObjectArgumentAssemblyTypeName, kFieldPrivate)
        .Field("m_IntArgument", &VivovEventArgumentCache::m_IntArgument, kFieldPrivate)
        .Field("m_FloatArgument", &VivovEventArgumentCache::m_FloatArgument, kFieldPrivate)
        .Field("m_StringArgument", &VivovEventArgumentCache::m_StringArgument, kFieldPrivate)
        .Field("m_BoolArgument", &VivovEventArgumentCache::m_BoolArgument, kFieldPrivate)
        .Method("OnBeforeSerialize", &VivovEventArgumentCache::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &VivovEventArgumentCache::OnAfterDeserialize);
    DefineClass<VivovEventPersistentCall>(image, "VivovEngine.Events", "VivovEventPersistentCall")
        .Serializable()
        .Field("m_Target", &VivovEventPersistentCall::m_Target, kFieldPrivate)
        .Field("m_MethodName", &VivovEventPersistentCall::m_MethodName, kFieldPrivate)
        .Field("m_Mode", &VivovEventPersistentCall::m_Mode, kFieldPrivate)
        .Field("m_Arguments", &VivovEventPersistentCall::m_Arguments, kFieldPrivate)
        .Field("m_CallState", &VivovEventPersistentCall::m_CallState, kFieldPrivate);
    DefineClass<VivovEventPersistentCallGroup>(image, "VivovEngine.Events", "VivovEventPersistentCallGroup")
        .Serializable()
        .Field("m_Calls", &VivovEventPersistentCallGroup::m_Calls, kFieldPrivate);
    DefineClass<VivovEventListenerCall>(image, "VivovEngine.Events", "VivovEventListenerCall").Abstract();
    DefineClass<VivovEventDelegateCall>(image, "VivovEngine.Events", "VivovEventDelegateCall").Field("Delegate", &VivovEventDelegateCall::m_Delegate, kFieldPrivate);
    DefineClass<VivovEventCallList>(image, "VivovEngine.Events", "VivovEventCallList")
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

    // The generic definitions the engine finds by name, then the typed instances: value types each
    // have their own body, every reference type shares one.
    const Class* eventBase = ManagedClassOf<VivovEventBase>::Get();
    for (const char* name : {"VivovEvent`1", "VivovEvent`2", "VivovEvent`3", "VivovEvent`4"})
        ClassAccess::SetFlags(DefineStubClass(image, "VivovEngine.Events", name, eventBase),
                              kTypeAttrPublic | kTypeAttrAbstract | kTypeAttrSerializable);
    RegisterTypedCall<bool>(image, "VivovEventDelegateCall`1[System.Boolean]");
    RegisterTypedCall<int32_t>(image, "VivovEventDelegateCall`1[System.Int32]");
    RegisterTypedCall<float>(image, "VivovEventDelegateCall`1[System.Single]");
    RegisterTypedCall<ManagedObject*>(image, "VivovEventDelegateCall`1[System.Object]");
    RegisterTypedCall<Color>(image, "VivovEventDelegateCall`1[VivovEngine.Color]");
    RegisterTypedCall<Vector2>(image, "VivovEventDelegateCall`1[VivovEngine.Vector2]");
    RegisterTypedCall<ManagedObject*, ManagedObject*>(image, "VivovEventDelegateCall`2[System.Object,System.Object]");
    RegisterTypedCall<ManagedObject*, int32_t, int32_t>(image, "VivovEventDelegateCall`3[System.Object,System.Int32,System.Int32]");
    RegisterTypedCall<ManagedObject*, ManagedObject*, ManagedObject*>(image, "VivovEventDelegateCall`3[System.Object,System.Object,System.Object]");
    RegisterTypedCall<ManagedObject*, ManagedObject*, ManagedObject*, ManagedObject*>(
        image, "VivovEventDelegateCall`4[System.Object,System.Object,System.Object,System.Object]");
    RegisterCachedCall<bool>(image, "VivovEventFixedArgumentCall`1[System.Boolean]");
    RegisterCachedCall<int32_t>(image, "VivovEventFixedArgumentCall`1[System.Int32]");
    RegisterCachedCall<float>(image, "VivovEventFixedArgumentCall`1[System.Single]");
    RegisterCachedCall<ManagedObject*>(image, "VivovEventFixedArgumentCall`1[System.Object]");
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
