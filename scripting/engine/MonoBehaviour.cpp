// Script behaviours: delayed calls, coroutines, yield objects and the coroutine entry points.

#include "scripting/engine/MonoBehaviour.h"

#include <mutex>
#include <vector>

#include "platform/managed/Coroutine.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/EngineExceptions.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
namespace
{
constexpr float kMinimumRepeatRate = 0.00001f;

float RealtimeSinceStartup()
{
    return Bound<"VivovEngine.Time::get_realtimeSinceStartup()", float (*)()>()();
}

void InvokeDelayed(MonoBehaviour* self, String* methodName, float time, float repeatRate)
{
    Bound<"VivovEngine.MonoBehaviour::InvokeDelayed(VivovEngine.MonoBehaviour,System.String,System.Single,System.Single)",
          void (*)(ManagedObject*, String*, float, float)>()(self, methodName, time, repeatRate);
}
} // namespace

WaitForSeconds* WaitForSeconds::Create(float seconds)
{
    auto* w = Managed::New<WaitForSeconds>();
    w->m_Seconds = seconds;
    return w;
}

namespace
{
// Handles are finalized on the collector's thread, while the engine's coroutine records belong to
// the main thread: releases wait here until the main thread next drains the list.
std::mutex g_PendingReleaseLock;
std::vector<void*> g_PendingReleases;

void ReleaseNow(void* record)
{
    Bound<"VivovEngine.Coroutine::ReleaseCoroutine(System.IntPtr)", void (*)(void*)>()(record);
}
} // namespace

void Coroutine::Finalize(Coroutine* coroutine)
{
    void* record = coroutine->m_Ptr;
    coroutine->m_Ptr = nullptr;
    if (record == nullptr)
        return;
    if (Managed::IsMainThread())
    {
        ReleaseNow(record);
        return;
    }
    std::lock_guard<std::mutex> guard(g_PendingReleaseLock);
    g_PendingReleases.push_back(record);
}

void ReleasePendingCoroutineHandles()
{
    std::vector<void*> pending;
    {
        std::lock_guard<std::mutex> guard(g_PendingReleaseLock);
        pending.swap(g_PendingReleases);
    }
    for (void* record : pending)
        ReleaseNow(record);
}

WaitForSecondsUnscaled* WaitForSecondsUnscaled::Create(float seconds)
{
    auto* w = Managed::New<WaitForSecondsUnscaled>();
    w->m_WaitUntilTime = -1.0f;
    w->m_WaitTime = seconds;
    return w;
}

bool WaitForSecondsUnscaled::stillWaiting()
{
    if (m_WaitUntilTime < 0.0f)
        m_WaitUntilTime = RealtimeSinceStartup() + m_WaitTime;
    bool waiting = RealtimeSinceStartup() < m_WaitUntilTime;
    // Finished waits start over when yielded again.
    if (!waiting)
        m_WaitUntilTime = -1.0f;
    return waiting;
}

WaitForCondition* WaitForCondition::Create(ConditionPredicate* predicate)
{
    auto* w = Managed::New<WaitForCondition>();
    w->m_Predicate = predicate;
    return w;
}

bool WaitForCondition::stillWaiting()
{
    if (m_Predicate == nullptr)
        Managed::RaiseNullReference();
    return !m_Predicate->Invoke();
}

WaitWhileCondition* WaitWhileCondition::Create(ConditionPredicate* predicate)
{
    auto* w = Managed::New<WaitWhileCondition>();
    w->m_Predicate = predicate;
    return w;
}

bool WaitWhileCondition::stillWaiting()
{
    if (m_Predicate == nullptr)
        Managed::RaiseNullReference();
    return m_Predicate->Invoke();
}

// ---- MonoBehaviour -----------------------------------------------------------------------------

void MonoBehaviour::Invoke(String* methodName, float time)
{
    InvokeDelayed(this, methodName, time, 0.0f);
}

void MonoBehaviour::InvokeRepeating(String* methodName, float time, float repeatRate)
{
    if (!(repeatRate == 0.0f || repeatRate > kMinimumRepeatRate))
        VivovException::Raise("Invoke repeat rate has to be larger than 0.00001F.");
    InvokeDelayed(this, methodName, time, repeatRate);
}

void MonoBehaviour::CancelInvoke()
{
    Bound<"VivovEngine.MonoBehaviour::Internal_CancelInvokeAll(VivovEngine.MonoBehaviour)", void (*)(ManagedObject*)>()(this);
}

void MonoBehaviour::CancelInvoke(String* methodName)
{
    Bound<"VivovEngine.MonoBehaviour::CancelInvoke(VivovEngine.MonoBehaviour,System.String)", void (*)(ManagedObject*, String*)>()(
        this, methodName);
}

bool MonoBehaviour::IsInvoking()
{
    return Bound<"VivovEngine.MonoBehaviour::Internal_IsInvokingAll(VivovEngine.MonoBehaviour)", bool (*)(ManagedObject*)>()(this);
}

bool MonoBehaviour::IsInvoking(String* methodName)
{
    return Bound<"VivovEngine.MonoBehaviour::IsInvoking(VivovEngine.MonoBehaviour,System.String)", bool (*)(ManagedObject*, String*)>()(
        this, methodName);
}

bool MonoBehaviour::IsObjectMonoBehaviour(Object* obj)
{
    return Bound<"VivovEngine.MonoBehaviour::IsObjectMonoBehaviour(VivovEngine.Object)", bool (*)(ManagedObject*)>()(obj);
}

void MonoBehaviour::RequireScriptBehaviour()
{
    if (!IsObjectMonoBehaviour(this))
        Managed::RaiseArgument("Coroutines can only be started and stopped on a script behaviour.");
}

Coroutine* MonoBehaviour::StartCoroutine(ManagedObject* routine)
{
    if (routine == nullptr)
        Managed::RaiseNullReference("The coroutine routine is null.");
    RequireScriptBehaviour();
    ReleasePendingCoroutineHandles();
    return static_cast<Coroutine*>(Bound<"VivovEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)",
                                         ManagedObject* (*)(ManagedObject*, ManagedObject*)>()(this, routine));
}

Coroutine* MonoBehaviour::StartCoroutine(String* methodName, ManagedObject* value)
{
    if (methodName == nullptr || methodName->GetLength() == 0)
        Managed::RaiseNullReference("The coroutine method name is null or empty.");
    RequireScriptBehaviour();
    ReleasePendingCoroutineHandles();
    return static_cast<Coroutine*>(Bound<"VivovEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)",
                                         ManagedObject* (*)(ManagedObject*, String*, ManagedObject*)>()(this, methodName, value));
}

void MonoBehaviour::StopCoroutine(ManagedObject* routine)
{
    if (routine == nullptr)
        Managed::RaiseNullReference("The coroutine routine to stop is null.");
    RequireScriptBehaviour();
    Bound<"VivovEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)",
          void (*)(ManagedObject*, ManagedObject*)>()(this, routine);
}

void MonoBehaviour::StopCoroutine(Coroutine* routine)
{
    if (routine == nullptr)
        Managed::RaiseNullReference("The coroutine to stop is null.");
    RequireScriptBehaviour();
    Bound<"VivovEngine.MonoBehaviour::StopCoroutineManaged(VivovEngine.Coroutine)", void (*)(ManagedObject*, ManagedObject*)>()(
        this, routine);
}

void MonoBehaviour::StopCoroutine(String* methodName)
{
    Bound<"VivovEngine.MonoBehaviour::StopCoroutine(System.String)", void (*)(ManagedObject*, String*)>()(this, methodName);
}

void MonoBehaviour::StopAllCoroutines()
{
    Bound<"VivovEngine.MonoBehaviour::StopAllCoroutines()", void (*)(ManagedObject*)>()(this);
}

bool MonoBehaviour::useGUILayout()
{
    return Bound<"VivovEngine.MonoBehaviour::get_useGUILayout()", bool (*)(ManagedObject*)>()(this);
}

void MonoBehaviour::set_useGUILayout(bool value)
{
    Bound<"VivovEngine.MonoBehaviour::set_useGUILayout(System.Boolean)", void (*)(ManagedObject*, bool)>()(this, value);
}

String* MonoBehaviour::GetScriptClassName()
{
    return Bound<"VivovEngine.MonoBehaviour::GetScriptClassName()", String* (*)(ManagedObject*)>()(this);
}

void MonoBehaviour::print(ManagedObject* message)
{
    Debug::Log(message);
}

// ---- SetupCoroutine ----------------------------------------------------------------------------

void SetupCoroutine::InvokeMoveNext(ManagedObject* enumerator, void* returnValueAddress)
{
    if (returnValueAddress == nullptr)
        Managed::RaiseArgument("The result address must not be zero.", "returnValueAddress");
    if (enumerator == nullptr)
        Managed::RaiseNullReference();
    *static_cast<uint8_t*>(returnValueAddress) = Managed::EnumeratorMoveNext(enumerator) ? 1 : 0;
}

ManagedObject* SetupCoroutine::InvokeMember(ManagedObject* behaviour, String* name, ManagedObject* variable)
{
    if (behaviour == nullptr)
        Managed::RaiseNullReference();
    std::string methodName = Managed::ToUTF8(name);
    int32_t count = variable != nullptr ? 1 : 0;
    const Managed::Method* method = nullptr;
    for (const Managed::Class* c = behaviour->GetClass(); c != nullptr && method == nullptr; c = c->GetParent())
        for (const Managed::Method* m : c->GetMethods())
            if (m->IsInstance() && m->GetName() == methodName && m->GetParamCount() == count)
            {
                method = m;
                break;
            }
    if (method == nullptr)
        Managed::RaiseCorlib("System", "MissingMethodException", "Method '%s.%s' not found.",
                             behaviour->GetClass()->GetFullName().c_str(), methodName.c_str());
    ManagedObject* args[1] = {variable};
    ManagedObject* exception = nullptr;
    ManagedObject* result =
        Managed::InvokeWithConversion(Managed::GetVirtualMethod(behaviour, method), behaviour, args, count, &exception);
    if (exception != nullptr)
        Managed::Raise(exception);
    return result;
}

} // namespace VivovEngine
