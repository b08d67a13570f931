#pragma once
// VivovEngine.MonoBehaviour, the base of every script component: delayed and repeated calls by
// method name, coroutines and their handles, and the objects a coroutine yields to tell the
// engine how long to wait. The engine schedules and steps coroutines; it reaches back into the
// script side through SetupCoroutine.

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "scripting/engine/GameObject.h"

namespace VivovEngine
{
class Coroutine;

class YieldInstruction : public Managed::ManagedObject
{
};

class WaitForEndOfFrame : public YieldInstruction
{
public:
    using Super = YieldInstruction;
};

class WaitForFixedUpdate : public YieldInstruction
{
public:
    using Super = YieldInstruction;
};

// The engine reads the seconds when the object is yielded.
class WaitForSeconds : public YieldInstruction
{
public:
    using Super = YieldInstruction;
    float m_Seconds = 0.0f;
    static WaitForSeconds* Create(float seconds);
};

// The handle of a running coroutine; the collector's finalizer hands the native coroutine back
// to the engine.
class Coroutine : public YieldInstruction
{
public:
    using Super = YieldInstruction;
    void* m_Ptr = nullptr;
    static void Finalize(Coroutine* coroutine);
};

// A wait the engine runs as a nested coroutine: one step per frame while stillWaiting is true.
class PollingYieldInstruction : public Managed::ManagedObject
{
public:
    virtual bool stillWaiting() = 0;
    bool MoveNext() { return stillWaiting(); }
    Managed::ManagedObject* Current() { return nullptr; }
    void Reset() {}
};

// Waits on the real-time clock, ignoring the time scale; can be yielded again once finished.
class WaitForSecondsUnscaled : public PollingYieldInstruction
{
public:
    using Super = PollingYieldInstruction;
    float m_WaitTime = 0.0f;
    float m_WaitUntilTime = -1.0f;

    static WaitForSecondsUnscaled* Create(float seconds);
    float waitTime() const { return m_WaitTime; }
    void set_waitTime(float value) { m_WaitTime = value; }
    bool stillWaiting() override;
};

using ConditionPredicate = Managed::DelegateOf<bool()>;

// Waits until the predicate is true.
class WaitForCondition : public PollingYieldInstruction
{
public:
    using Super = PollingYieldInstruction;
    ConditionPredicate* m_Predicate = nullptr;
    static WaitForCondition* Create(ConditionPredicate* predicate);
    bool stillWaiting() override;
};

// Waits while the predicate is true.
class WaitWhileCondition : public PollingYieldInstruction
{
public:
    using Super = PollingYieldInstruction;
    ConditionPredicate* m_Predicate = nullptr;
    static WaitWhileCondition* Create(ConditionPredicate* predicate);
    bool stillWaiting() override;
};

class MonoBehaviour : public Behaviour
{
public:
    using Super = Behaviour;

    void Invoke(Managed::String* methodName, float time);
    // A rate of 0 calls once; a rate in (0, 0.00001] or below 0 raises VivovException.
    void InvokeRepeating(Managed::String* methodName, float time, float repeatRate);
    void CancelInvoke();
    void CancelInvoke(Managed::String* methodName);
    bool IsInvoking();
    bool IsInvoking(Managed::String* methodName);

    // The handle, or null when the engine refuses (inactive game object, logged).
    Coroutine* StartCoroutine(Managed::ManagedObject* routine);
    Coroutine* StartCoroutine_Auto(Managed::ManagedObject* routine) { return StartCoroutine(routine); }
    Coroutine* StartCoroutine(Managed::String* methodName) { return StartCoroutine(methodName, nullptr); }
    Coroutine* StartCoroutine(Managed::String* methodName, Managed::ManagedObject* value);
    void StopCoroutine(Managed::ManagedObject* routine);
    void StopCoroutine(Coroutine* routine);
    void StopCoroutine(Managed::String* methodName);
    void StopAllCoroutines();

    bool useGUILayout();
    void set_useGUILayout(bool value);
    Managed::String* GetScriptClassName();

    static bool IsObjectMonoBehaviour(Object* obj);
    static void print(Managed::ManagedObject* message);

private:
    // ArgumentException unless the engine object behind this is a script behaviour.
    void RequireScriptBehaviour();
};

// Releases the coroutine handles the collector finalized off the main thread; main thread only.
// Starting a coroutine does it as well; the player loop may call it once per frame.
void ReleasePendingCoroutineHandles();

// The two script methods the engine calls to step a coroutine and to start one by name.
namespace SetupCoroutine
{
// A zero address raises ArgumentException before the enumerator is touched.
void InvokeMoveNext(Managed::ManagedObject* enumerator, void* returnValueAddress);
// Calls the named instance method (public or not) with the argument, or with none when it is
// null, and returns its result.
Managed::ManagedObject* InvokeMember(Managed::ManagedObject* behaviour, Managed::String* name, Managed::ManagedObject* variable);
} // namespace SetupCoroutine

} // namespace VivovEngine
