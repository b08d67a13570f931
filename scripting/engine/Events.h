#pragma once
// Serializable events: listeners stored with scene or asset data (persistent calls: a target
// engine object, a method name, an argument mode and a stored argument) and listeners added by
// scripts at run time. Firing runs the persistent listeners in stored order, then the runtime
// listeners in the order of addition. Persistent listeners are resolved to callable forms once
// after each deserialization.
//
// Stored data chooses which method runs, so a persistent call may only name a public instance
// method of the target's class (or a base class); non-public methods are never found.

#include <cstdint>
#include <type_traits>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/Object.h"

namespace VivovEngine
{
namespace Events
{
// The parameterless listener delegate.
using VivovEventCallback = Managed::DelegateOf<void()>;

enum class VivovEventListenerMode : int32_t
{
    EventArguments = 0,
    NoArgument = 1,
    ObjectArgument = 2,
    IntArgument = 3,
    FloatArgument = 4,
    StringArgument = 5,
    BoolArgument = 6,
};

// The stored argument of one persistent listener.
class VivovEventArgumentCache : public Managed::ManagedObject
{
public:
    VivovEngine::Object* m_ObjectArgument = nullptr;
    Managed::String* m_ObjectArgumentAssemblyTypeName = nullptr;
    int32_t m_IntArgument = 0;
    float m_FloatArgument = 0.0f;
    Managed::String* m_StringArgument = nullptr;
    bool m_BoolArgument = false;

    // Keeps stored type names free of assembly versions and of the engine module that defines
    // the type.
    void TidyTypeName();
    void OnBeforeSerialize() { TidyTypeName(); }
    void OnAfterDeserialize() { TidyTypeName(); }
};

class VivovEventBase;
class VivovEventCallList;
class VivovEventListenerCall;

// One stored listener.
class VivovEventPersistentCall : public Managed::ManagedObject
{
public:
    VivovEngine::Object* m_Target = nullptr;
    Managed::String* m_MethodName = nullptr;
    VivovEventListenerMode m_Mode = VivovEventListenerMode::EventArguments;
    VivovEventArgumentCache* m_Arguments = nullptr;
    int32_t m_CallState = 2; // 0 off, anything else on

    static VivovEventPersistentCall* Create();
    // The target exists (a destroyed one counts as missing) and the method name is not empty.
    bool IsUsable() const;
    VivovEventListenerCall* BuildRuntimeCall(VivovEventBase* theEvent);
    static VivovEventListenerCall* BuildObjectArgumentCall(VivovEngine::Object* target, const Managed::Method* method,
                                                           VivovEventArgumentCache* arguments);
};

class VivovEventPersistentCallGroup : public Managed::ManagedObject
{
public:
    Managed::List<VivovEventPersistentCall*>* m_Calls = nullptr;
    static VivovEventPersistentCallGroup* Create();
    void AddListener(VivovEventPersistentCall* call) { m_Calls->Add(call); }
    void AddRuntimeCallsTo(VivovEventCallList* callList, VivovEventBase* theEvent);
};

// The callable form of one listener.
class VivovEventListenerCall : public Managed::ManagedObject
{
public:
    virtual void Invoke(Managed::ArrayOf<Managed::ManagedObject*> args) = 0;
    // Same target reference and the same method as the given delegate's.
    virtual bool Matches(Managed::ManagedObject* target, Managed::Delegate* method) = 0;

    // False for a delegate whose target is a destroyed engine object; a null delegate raises.
    static bool TargetAllowsInvoke(Managed::Delegate* callback);
    // Whether the two delegates call the same method: delegates made from a method description
    // compare by that method, whichever way they were made; others by their callable.
    static bool SameMethod(Managed::Delegate* callback, Managed::Delegate* method);

protected:
    // ArgumentNullException for a null target, then for a null method.
    static void CheckTargetAndMethod(Managed::ManagedObject* target, const Managed::Method* method);
};

class VivovEventDelegateCall : public VivovEventListenerCall
{
public:
    using Super = VivovEventListenerCall;
    VivovEventCallback* m_Delegate = nullptr;

    static VivovEventDelegateCall* Create(Managed::ManagedObject* target, const Managed::Method* method);
    static VivovEventDelegateCall* Create(VivovEventCallback* callback);
    // The arguments are ignored.
    void Invoke(Managed::ArrayOf<Managed::ManagedObject*>) override { Invoke(); }
    void Invoke();
    bool Matches(Managed::ManagedObject* target, Managed::Delegate* method) override;
};

namespace Detail
{
[[noreturn]] void RaiseWrongArgumentCount();
[[noreturn]] void RaiseWrongArgumentType(Managed::ManagedObject* argument, const Managed::Class* expected);
bool IsPrimitive(const Managed::Class* c);
// The element unboxed or cast to T; ArgumentException for another class, NullReferenceException
// for a null value-type element.
template<class T>
void CheckArgumentType(Managed::ManagedObject* argument)
{
    if (argument == nullptr)
        return;
    const Managed::Class* expected = Managed::TypeClass<T>::Get();
    if (!argument->GetClass()->IsSubclassOf(expected))
        RaiseWrongArgumentType(argument, expected);
}
template<class T>
T ConvertArgument(Managed::ManagedObject* argument)
{
    if constexpr (Managed::IsManagedPointer<T>::value)
        return static_cast<T>(Managed::CastTo(argument, Managed::TypeClass<T>::Get()));
    else
        return Managed::UnboxAs<T>(argument);
}
} // namespace Detail

// A listener with typed arguments.
template<class... Ts>
class VivovEventDelegateCallOf : public VivovEventListenerCall
{
public:
    using Super = VivovEventListenerCall;
    using Callback = Managed::DelegateOf<void(Ts...)>;
    Callback* m_Delegate = nullptr;

    static VivovEventDelegateCallOf* Create(Managed::ManagedObject* target, const Managed::Method* method)
    {
        CheckTargetAndMethod(target, method);
        auto* call = Managed::New<VivovEventDelegateCallOf>();
        call->Bind(target, method);
        return call;
    }
    static VivovEventDelegateCallOf* Create(Callback* callback)
    {
        auto* call = Managed::New<VivovEventDelegateCallOf>();
        if (callback != nullptr)
            Managed::EventAdd(call->m_Delegate, callback);
        return call;
    }

    void Invoke(Managed::ArrayOf<Managed::ManagedObject*> args) override
    {
        if (args == nullptr)
            Managed::RaiseNullReference();
        if (args->GetLength() != static_cast<int32_t>(sizeof...(Ts)))
            Detail::RaiseWrongArgumentCount();
        CheckAll(args, std::index_sequence_for<Ts...>{});
        if (!TargetAllowsInvoke(m_Delegate))
            return;
        InvokeConverted(args, std::index_sequence_for<Ts...>{});
    }
    virtual void InvokeTyped(Ts... args)
    {
        if (TargetAllowsInvoke(m_Delegate))
            m_Delegate->Invoke(args...);
    }
    bool Matches(Managed::ManagedObject* target, Managed::Delegate* method) override
    {
        return m_Delegate != nullptr && m_Delegate->GetTarget() == target && SameMethod(m_Delegate, method);
    }

protected:
    void Bind(Managed::ManagedObject* target, const Managed::Method* method)
    {
        Managed::EventAdd(m_Delegate, Callback::CreateForMethod(target, method));
    }

private:
    template<size_t... I>
    void CheckAll(Managed::ArrayOf<Managed::ManagedObject*> args, std::index_sequence<I...>)
    {
        (Detail::CheckArgumentType<Ts>(args->GetUnchecked(static_cast<int32_t>(I))), ...);
    }
    template<size_t... I>
    void InvokeConverted(Managed::ArrayOf<Managed::ManagedObject*> args, std::index_sequence<I...>)
    {
        m_Delegate->Invoke(Detail::ConvertArgument<Ts>(args->GetUnchecked(static_cast<int32_t>(I)))...);
    }
};

// A persistent listener with a stored argument: called with that argument whatever the event
// passes.
template<class T>
class VivovEventFixedArgumentCall : public VivovEventDelegateCallOf<T>
{
public:
    using Super = VivovEventDelegateCallOf<T>;
    T m_Arg1{};

    static VivovEventFixedArgumentCall* Create(Managed::ManagedObject* target, const Managed::Method* method, T argument)
    {
        VivovEventListenerCall::CheckTargetAndMethod(target, method);
        auto* call = Managed::New<VivovEventFixedArgumentCall>();
        call->Bind(target, method);
        call->m_Arg1 = argument;
        return call;
    }
    void Invoke(Managed::ArrayOf<Managed::ManagedObject*>) override { Super::InvokeTyped(m_Arg1); }
    void InvokeTyped(T) override { Super::InvokeTyped(m_Arg1); }
};

// Execution order: persistent calls, then runtime calls. The execution list is one list object
// rebuilt in place when stale.
class VivovEventCallList : public Managed::ManagedObject
{
public:
    Managed::List<VivovEventListenerCall*>* m_PersistentCalls = nullptr;
    Managed::List<VivovEventListenerCall*>* m_RuntimeCalls = nullptr;
    Managed::List<VivovEventListenerCall*>* m_ExecutingCalls = nullptr;
    bool m_NeedsUpdate = true;

    static VivovEventCallList* Create();
    void AddPersistentCall(VivovEventListenerCall* call);
    void AddRuntimeCall(VivovEventListenerCall* call);
    void RemoveMatching(Managed::ManagedObject* targetObj, Managed::Delegate* method);
    void ClearRuntimeCalls();
    void ClearPersistentCalls();
    Managed::List<VivovEventListenerCall*>* PrepareExecutionList();
};

class VivovEventBase : public Managed::ManagedObject
{
public:
    VivovEventCallList* m_Calls = nullptr;
    VivovEventPersistentCallGroup* m_PersistentCalls = nullptr;
    bool m_CallsDirty = true;

    void OnBeforeSerialize() {}
    void OnAfterDeserialize() { MarkPersistentCallsDirty(); }
    void AddRuntimeCall(VivovEventListenerCall* call);
    void RemoveListener(Managed::ManagedObject* targetObj, Managed::Delegate* method);
    void RemoveAllListeners();
    Managed::List<VivovEventListenerCall*>* PrepareCallList();
    void RebuildPersistentCallsIfDirty();
    void MarkPersistentCallsDirty();

    // Persistent listeners stored with the event (what deserialization fills in).
    void AddPersistentListener(VivovEventPersistentCall* call);

    virtual const Managed::Method* FindListenerMethod(Managed::String* name, Managed::ManagedObject* targetObj) = 0;
    virtual VivovEventListenerCall* CreateListenerCall(Managed::ManagedObject* target, const Managed::Method* method) = 0;

    const Managed::Method* ResolvePersistentMethod(VivovEventPersistentCall* call);
    const Managed::Method* ResolveMethod(Managed::String* name, Managed::ManagedObject* listener, VivovEventListenerMode mode,
                                      const Managed::Class* argumentType);
    // The public instance method of that name whose parameters take exactly these types,
    // searched from the target's class up to (not including) the root object class.
    static const Managed::Method* FindValidMethod(Managed::ManagedObject* obj, Managed::String* functionName,
                                                     const Managed::Class* const* argumentTypes, int32_t count);
    Managed::String* ToString() override;

protected:
    void InitializeBase();
};

// The parameterless event.
class VivovEvent : public VivovEventBase
{
public:
    using Super = VivovEventBase;
    Managed::ArrayOf<Managed::ManagedObject*> m_InvokeArray = nullptr;

    static VivovEvent* Create();
    // A null callback is accepted; it raises when its turn comes.
    void AddListener(VivovEventCallback* call);
    // A null callback raises NullReferenceException.
    void RemoveListener(VivovEventCallback* call);
    void Invoke();
    const Managed::Method* FindListenerMethod(Managed::String* name, Managed::ManagedObject* targetObj) override;
    VivovEventListenerCall* CreateListenerCall(Managed::ManagedObject* target, const Managed::Method* method) override;
};

// Events with one to four typed arguments.
template<class... Ts>
class VivovEventOf : public VivovEventBase
{
public:
    using Super = VivovEventBase;
    using Callback = Managed::DelegateOf<void(Ts...)>;
    Managed::ArrayOf<Managed::ManagedObject*> m_InvokeArray = nullptr;

    static VivovEventOf* Create()
    {
        auto* e = Managed::New<VivovEventOf>();
        e->InitializeBase();
        return e;
    }
    void AddListener(Callback* call) { AddRuntimeCall(VivovEventDelegateCallOf<Ts...>::Create(call)); }
    void RemoveListener(Callback* call)
    {
        if (call == nullptr)
            Managed::RaiseNullReference();
        VivovEventBase::RemoveListener(call->GetTarget(), call);
    }
    const Managed::Method* FindListenerMethod(Managed::String* name, Managed::ManagedObject* targetObj) override
    {
        const Managed::Class* types[] = {Managed::TypeClass<Ts>::Get()...};
        return FindValidMethod(targetObj, name, types, static_cast<int32_t>(sizeof...(Ts)));
    }
    VivovEventListenerCall* CreateListenerCall(Managed::ManagedObject* target, const Managed::Method* method) override
    {
        return VivovEventDelegateCallOf<Ts...>::Create(target, method);
    }
    void Invoke(Ts... args)
    {
        Managed::List<VivovEventListenerCall*>* calls = PrepareCallList();
        // By index, reading the count on every pass: listeners may change the list meanwhile.
        for (int32_t i = 0; i < calls->GetCount(); ++i)
        {
            VivovEventListenerCall* call = calls->Get(i);
            if (auto* typed = dynamic_cast<VivovEventDelegateCallOf<Ts...>*>(call))
                typed->InvokeTyped(args...);
            else if (auto* plain = dynamic_cast<VivovEventDelegateCall*>(call))
                plain->Invoke();
            else
            {
                if (m_InvokeArray == nullptr)
                    m_InvokeArray = Managed::ArrayOf<Managed::ManagedObject*>::New(static_cast<int32_t>(sizeof...(Ts)));
                int32_t k = 0;
                ((m_InvokeArray->GetUnchecked(k++) = ToObject(args)), ...);
                call->Invoke(m_InvokeArray);
            }
        }
    }

private:
    template<class A>
    static Managed::ManagedObject* ToObject(A value)
    {
        if constexpr (Managed::IsManagedPointer<A>::value)
            return value;
        else
            return Managed::Box(value);
    }
};

} // namespace Events

namespace EventsRegistration
{
// The event classes and the instances of the typed templates that the engine and its packages use.
void RegisterEventClasses(Managed::Image* image);
} // namespace EventsRegistration

} // namespace VivovEngine
