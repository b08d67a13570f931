#include "Runtime/Mono/Coroutine.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Coroutine.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
int32_t g_LiveCoroutines = 0;

// Records whose script object was released off the main thread, waiting for the main thread.
std::mutex& FinalizedLock()
{
    static std::mutex* s_Lock = new std::mutex();
    return *s_Lock;
}
std::vector<Coroutine*>& FinalizedRecords()
{
    static std::vector<Coroutine*>* s_Records = new std::vector<Coroutine*>();
    return *s_Records;
}
// Set by a step whose MoveNext raised (read by the creator of the coroutine).
bool g_LastStepRaised = false;

ClassPtr EngineClass(const char* name)
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", name);
}

int32_t BehaviourID(const Coroutine* record)
{
    return record->behaviour != nullptr ? record->behaviour->GetInstanceID() : 0;
}

void Schedule(Coroutine* record, uint32_t mode, float delay)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr || record->behaviour == nullptr)
    {
        Coroutine::Release(record);
        return;
    }
    calls->ScheduleCall(&Coroutine::ContinueCoroutine, record->behaviour->GetInstanceID(), record, &Coroutine::ReleaseCleanup,
                        mode, delay, 0.0f);
}

constexpr uint32_t kNextFrame = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

// The completion callback of an operation a coroutine waits for (the operation runs it only while
// the behaviour exists).
void ContinueFromOperation(Object* behaviour, void* userData)
{
    Coroutine::ContinueCoroutine(behaviour, userData);
}

// The operation's clean-up, run once after its completion or when the wait is cancelled: the
// coroutine stops holding the operation and the wait's reference goes.
void ReleaseFromOperation(void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    if (AsyncOperation* op = static_cast<AsyncOperation*>(record->asyncOperation))
    {
        record->asyncOperation = nullptr;
        op->Release();
    }
    Coroutine::Release(record);
}

void ProcessCurrent(Coroutine* record)
{
    const int32_t behaviourID = BehaviourID(record);
    ObjectPtr enumerator = record->GetEnumerator();
    ScriptingInvocation invocation(enumerator, record->current);
    invocation.logException = false;
    ObjectPtr exception = nullptr;
    ObjectPtr current = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, behaviourID);
        return;
    }
    if (current == nullptr)
    {
        ++record->refCount;
        Schedule(record, kNextFrame, 0.0f);
        return;
    }
    ClassPtr klass = current->GetClass();
    ClassPtr waitSeconds = GetWaitForSecondsClass();
    if (waitSeconds != nullptr && klass->IsSubclassOf(waitSeconds, false))
    {
        Scripting::FieldPtr field = waitSeconds->GetFieldByName("m_Seconds");
        float seconds = 0.0f;
        if (field != nullptr)
            std::memcpy(&seconds, reinterpret_cast<const char*>(current) + field->GetOffset(), sizeof seconds);
        if (std::isnan(seconds))
        {
            // Such a wait never ends; it is not entered in the time-ordered call list, whose
            // ordering a NaN due time would break.
            ErrorStringObject("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", behaviourID);
            return;
        }
        ++record->refCount;
        Schedule(record, kNextFrame, seconds);
        return;
    }
    ClassPtr waitFixed = GetWaitForFixedUpdateClass();
    if (waitFixed != nullptr && klass->IsSubclassOf(waitFixed, false))
    {
        ++record->refCount;
        Schedule(record, DelayedCallManager::kRunFixedFrameRate, 0.0f);
        return;
    }
    ClassPtr waitEnd = GetWaitForEndOfFrameClass();
    if (waitEnd != nullptr && klass->IsSubclassOf(waitEnd, false))
    {
        ++record->refCount;
        Schedule(record, DelayedCallManager::kEndOfFrame, -1.0f);
        return;
    }
    if (klass->IsSubclassOf(Managed::GetCorlibClasses().enumerator, true))
    {
        Coroutine* nested = nullptr;
        if (!record->behaviour->CreateCoroutine(current, nullptr, &nested))
            return;
        ++record->refCount;
        if (nested == nullptr)
        {
            Schedule(record, kNextFrame, 0.0f);
            return;
        }
        nested->isNested = 1;
        record->isNested = 1;
        nested->continueWhenFinished = record;
        record->waitingFor = nested;
        return;
    }
    ClassPtr coroutineClass = GetCoroutineScriptClass();
    if (coroutineClass != nullptr && klass->IsSubclassOf(coroutineClass, false))
    {
        Scripting::FieldPtr field = coroutineClass->GetFieldByName("m_Ptr");
        intptr_t address = 0;
        if (field != nullptr)
            std::memcpy(&address, reinterpret_cast<const char*>(current) + field->GetOffset(), sizeof address);
        Coroutine* other = reinterpret_cast<Coroutine*>(address);
        if (other == nullptr || other->doneRunning)
        {
            Coroutine::ContinueCoroutine(record->behaviour, record);
            return;
        }
        if (other->continueWhenFinished == nullptr)
        {
            ++record->refCount;
            other->continueWhenFinished = record;
            record->waitingFor = other;
            return;
        }
        DebugStringToFile("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                          "", __LINE__, kLog, behaviourID);
        return;
    }
    ClassPtr asyncClass = GetAsyncOperationScriptClass();
    AsyncOperation* operation = asyncClass != nullptr && klass->IsSubclassOf(asyncClass, false)
                                    ? static_cast<AsyncOperation*>(GetNativePtrFromScriptingWrapper(current))
                                    : nullptr;
    if (operation != nullptr)
    {
        ++record->refCount;
        if (operation->IsDone())
        {
            Schedule(record, kNextFrame, 0.0f);
            return;
        }
        if (operation->HasCompletionCallback())
        {
            ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                              behaviourID);
            Schedule(record, kNextFrame, 0.0f);
            return;
        }
        if (AsyncOperation* previous = static_cast<AsyncOperation*>(record->asyncOperation))
            previous->Release();
        operation->Retain();
        record->asyncOperation = operation;
        operation->SetCompletionCallback(&ContinueFromOperation, record->behaviour, record, &ReleaseFromOperation);
        return;
    }
    ++record->refCount;
    Schedule(record, kNextFrame, 0.0f);
}

// Matches a pending wake-up whose record is the argument or waits... for it (nested).
int MatchRecordOrWaiter(void* userData, void* argument)
{
    Coroutine* r = static_cast<Coroutine*>(userData);
    return (r == argument || r->continueWhenFinished == argument) ? 1 : 0;
}

int MatchMethodName(void* userData, void* argument)
{
    Coroutine* r = static_cast<Coroutine*>(userData);
    return (r->method != nullptr && r->method->GetName() == static_cast<const char*>(argument)) ? 1 : 0;
}

int MatchEnumerator(void* userData, void* argument)
{
    Coroutine* r = static_cast<Coroutine*>(userData);
    if (r->GetEnumerator() == argument)
        return 1;
    return (r->isNested && r->continueWhenFinished != nullptr && r->continueWhenFinished->GetEnumerator() == argument) ? 1 : 0;
}

// The collector's finalizer of the engine's own Coroutine class: the handle is gone, the record
// may go once the coroutine has ended.
void FinalizeCoroutineObject(CoroutineObject* object)
{
    const intptr_t address = object->m_Ptr;
    object->m_Ptr = 0;
    Coroutine::ReleaseFromScriptObject(reinterpret_cast<Coroutine*>(address));
}

// Script-side helpers the engine calls.
class SetupCoroutineStatics : public Managed::ManagedObject
{
public:
    static bool InvokeMoveNext(Managed::ManagedObject* enumerator, intptr_t resultAddress)
    {
        const bool result = Managed::EnumeratorMoveNext(enumerator);
        if (resultAddress != 0)
            *reinterpret_cast<bool*>(resultAddress) = result;
        return result;
    }
    // Lets the runtime convert an argument the engine could not pass directly.
    static Managed::ManagedObject* InvokeMember(Managed::ManagedObject* target, Managed::String* name, Managed::ManagedObject* argument)
    {
        if (target == nullptr)
            Managed::RaiseNullReference();
        const Managed::Method* m = target->GetClass()->FindMethod(Managed::ToUTF8(name), 1);
        if (m == nullptr)
            Managed::RaiseMissingMethod(Managed::ToUTF8(name).c_str());
        Managed::ManagedObject* exception = nullptr;
        Managed::ManagedObject* args[1] = {argument};
        Managed::ManagedObject* result = Managed::InvokeWithConversion(m, target, args, 1, &exception);
        if (exception != nullptr)
            RaiseScriptingException(exception);
        return result;
    }
};
} // namespace

// ---- record -------------------------------------------------------------------------------------------

ObjectPtr Coroutine::GetEnumerator() const
{
    return ScriptingGCHandleTarget(enumerator);
}

int32_t Coroutine::GetLiveCount()
{
    return g_LiveCoroutines;
}

bool Coroutine::Run(Coroutine* record)
{
    ++record->refCount;
    const int32_t behaviourID = BehaviourID(record);
    ScriptingInvocation invocation(record->GetEnumerator(), record->moveNext);
    invocation.logException = false;
    ObjectPtr exception = nullptr;
    const bool more = invocation.InvokeBoolean(&exception);
    g_LastStepRaised = exception != nullptr;
    if (exception != nullptr)
        LogScriptingException(exception, behaviourID);

    const int32_t count = record->refCount;
    Release(record);
    if (count == 1)
        return false;
    if (exception != nullptr)
        return true;
    if (more)
    {
        if (record->behaviour != nullptr)
            ProcessCurrent(record);
        return true;
    }
    // Finished: resume the coroutine that waits for this one inside this very step.
    ++record->refCount;
    if (Coroutine* waiting = record->continueWhenFinished)
    {
        record->continueWhenFinished = nullptr;
        waiting->waitingFor = nullptr;
        if (waiting->behaviour != nullptr)
        {
            record->doneRunning = 1;
            Run(waiting);
        }
        Release(waiting);
    }
    const int32_t after = record->refCount;
    Release(record);
    return after != 1;
}

bool Coroutine::Release(Coroutine* record)
{
    if (--record->refCount > 0)
        return true;
    record->doneRunning = 1;
    if (Coroutine* waiting = record->continueWhenFinished)
    {
        record->continueWhenFinished = nullptr;
        waiting->waitingFor = nullptr;
        Release(waiting);
    }
    if (Coroutine* waited = record->waitingFor)
    {
        waited->continueWhenFinished = nullptr;
        record->waitingFor = nullptr;
    }
    if (record->behaviour != nullptr)
        record->behaviour->UnlinkCoroutine(record);
    // A pending wait on an operation holds a reference, so none is registered any more here.
    if (AsyncOperation* op = static_cast<AsyncOperation*>(record->asyncOperation))
    {
        record->asyncOperation = nullptr;
        op->Release();
    }
    ScriptingGCHandleRelease(record->enumerator);
    if (record->heldByScriptObject)
        return true;
    --g_LiveCoroutines;
    delete record;
    return false;
}

void Coroutine::ReleaseCleanup(void* userData)
{
    Release(static_cast<Coroutine*>(userData));
}

int Coroutine::ContinueCoroutine(Object* behaviour, void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    if (record->behaviour != nullptr && static_cast<Object*>(record->behaviour) == behaviour)
        return Run(record) ? 1 : 0;
    ErrorString("Coroutine continue failure");
    return 1;
}

ObjectPtr Coroutine::CreateManagedObject(Coroutine* record)
{
    ReleaseFinalizedRecords();
    if (record == nullptr)
        return nullptr;
    ClassPtr klass = GetCoroutineScriptClass();
    Scripting::FieldPtr field = klass != nullptr ? klass->GetFieldByName("m_Ptr") : nullptr;
    if (field == nullptr)
        return nullptr;
    ObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    const intptr_t address = reinterpret_cast<intptr_t>(record);
    std::memcpy(reinterpret_cast<char*>(object) + field->GetOffset(), &address, sizeof address);
    record->heldByScriptObject = 1;
    return object;
}

void Coroutine::ReleaseFromScriptObject(Coroutine* record)
{
    if (record == nullptr)
        return;
    if (Managed::IsMainThread())
    {
        CleanupCoroutineGC(record);
        return;
    }
    std::lock_guard<std::mutex> guard(FinalizedLock());
    FinalizedRecords().push_back(record);
}

void Coroutine::ReleaseFinalizedRecords()
{
    std::vector<Coroutine*> pending;
    {
        std::lock_guard<std::mutex> guard(FinalizedLock());
        if (FinalizedRecords().empty())
            return;
        pending.swap(FinalizedRecords());
    }
    for (Coroutine* record : pending)
        CleanupCoroutineGC(record);
}

size_t Coroutine::GetQueuedReleaseCount()
{
    std::lock_guard<std::mutex> guard(FinalizedLock());
    return FinalizedRecords().size();
}

void Coroutine::CleanupCoroutineGC(Coroutine* record)
{
    if (record == nullptr || !record->heldByScriptObject)
        return;
    if (record->refCount > 0)
    {
        record->heldByScriptObject = 0;
        return;
    }
    if (record->IsInList())
        ErrorString("coroutine->IsInList()");
    --g_LiveCoroutines;
    delete record;
}

// ---- behaviour side -------------------------------------------------------------------------------------

void MonoBehaviour::LinkCoroutine(Coroutine* record)
{
    record->previous = m_CoroutineTail;
    record->next = nullptr;
    if (m_CoroutineTail != nullptr)
        m_CoroutineTail->next = record;
    else
        m_CoroutineHead = record;
    m_CoroutineTail = record;
    record->inList = true;
}

void MonoBehaviour::UnlinkCoroutine(Coroutine* record)
{
    if (!record->inList)
        return;
    if (record->previous != nullptr)
        record->previous->next = record->next;
    else
        m_CoroutineHead = record->next;
    if (record->next != nullptr)
        record->next->previous = record->previous;
    else
        m_CoroutineTail = record->previous;
    record->previous = record->next = nullptr;
    record->inList = false;
}

size_t MonoBehaviour::GetCoroutineCount() const
{
    size_t n = 0;
    for (Coroutine* c = m_CoroutineHead; c != nullptr; c = c->next)
        ++n;
    return n;
}

bool MonoBehaviour::CreateCoroutine(ObjectPtr enumerator, MethodPtr method, Coroutine** out)
{
    *out = nullptr;
    MethodPtr moveNext = nullptr;
    MethodPtr current = nullptr;
    if (enumerator != nullptr)
    {
        ClassPtr iEnumerator = Managed::GetCorlibClasses().enumerator;
        moveNext = Managed::GetVirtualMethod(enumerator, iEnumerator->FindMethod("MoveNext", 0));
        current = Managed::GetVirtualMethod(enumerator, iEnumerator->FindMethod("get_Current", 0));
        if (moveNext != nullptr && moveNext->IsAbstract())
            moveNext = nullptr;
        if (current != nullptr && current->IsAbstract())
            current = nullptr;
    }
    if (moveNext == nullptr || current == nullptr)
    {
        core::string text = method != nullptr ? FormatString("Coroutine '%s' couldn't be started!", method->GetName().c_str())
                                              : core::string("Coroutine couldn't be started!");
        DebugStringToFile(text.c_str(), "", __LINE__, kLog, GetInstanceID());
        return false;
    }
    GameObject* go = GetGameObject();
    if (go != nullptr && (go->GetActivationState() & (GameObject::kDeactivating | GameObject::kDeactivatingComponents)) != 0)
    {
        core::string text = method != nullptr
                                ? FormatString("Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!",
                                               method->GetName().c_str(), go->GetName())
                                : FormatString("Coroutine couldn't be started because the game object '%s' is being deactivated!", go->GetName());
        ErrorStringObject(text.c_str(), GetInstanceID());
        return false;
    }
    Coroutine* record = new Coroutine();
    ++g_LiveCoroutines;
    ScriptingGCHandleAcquireStrong(record->enumerator, enumerator);
    record->method = method;
    record->moveNext = moveNext;
    record->current = current;
    record->behaviour = this;
    record->refCount = 1;
    LinkCoroutine(record);

    Coroutine* tail = m_CoroutineTail;
    Coroutine::Run(tail);
    const bool raised = g_LastStepRaised;
    const int32_t count = record->refCount;
    Coroutine::Release(record);
    if (count > 1)
    {
        *out = record;
        return true;
    }
    return !raised;
}

Coroutine* MonoBehaviour::StartCoroutineIfEnumerator(MethodPtr method, ObjectPtr returned)
{
    if (!ReturnsEnumerator(method) || returned == nullptr)
        return nullptr;
    Coroutine* record = nullptr;
    CreateCoroutine(returned, method, &record);
    return record;
}

ObjectPtr MonoBehaviour::StartCoroutineByName(const char* name, ObjectPtr argument)
{
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive())
    {
        core::string text = FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name,
                                         go != nullptr ? go->GetName() : GetName());
        ErrorStringObject(text.c_str(), GetInstanceID());
        return nullptr;
    }
    if (GetInstance() == nullptr)
        return nullptr;
    MethodPtr method = FindMethodInClassHierarchy(GetClass(), name, kScriptingMethodInstanceOnly);
    if (method == nullptr)
    {
        ErrorStringObject(FormatString("Coroutine '%s' couldn't be started!", name).c_str(), GetInstanceID());
        return nullptr;
    }
    return Coroutine::CreateManagedObject(CallMethodAndStartCoroutine(method, argument));
}

ObjectPtr MonoBehaviour::StartCoroutineFromEnumerator(ObjectPtr enumerator)
{
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive())
    {
        core::string text = FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!",
                                         go != nullptr ? go->GetName() : GetName());
        ErrorStringObject(text.c_str(), GetInstanceID());
        return nullptr;
    }
    Coroutine* record = nullptr;
    CreateCoroutine(enumerator, nullptr, &record);
    return Coroutine::CreateManagedObject(record);
}

void MonoBehaviour::StopCoroutineInternal(Coroutine* record)
{
    const int32_t id = GetInstanceID();
    UnlinkCoroutine(record);
    record->behaviour = nullptr;
    if (Coroutine* other = record->waitingFor)
    {
        const bool bothNested = other->isNested && record->isNested;
        other->continueWhenFinished = nullptr;
        record->waitingFor = nullptr;
        if (bothNested)
            if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
                calls->CancelCalls(id, &Coroutine::ContinueCoroutine, &MatchRecordOrWaiter, other);
        Coroutine::Release(record);
    }
    else if (AsyncOperation* op = static_cast<AsyncOperation*>(record->asyncOperation))
    {
        // The wait's reference goes through the operation's clean-up, exactly once: cancelled here
        // while pending, or run by the operation after a completion that is in progress.
        if (op->HasCompletionCallback())
            op->CancelCompletionCallback();
    }
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (name == nullptr)
        return;
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine, &MatchMethodName, const_cast<char*>(name));
    for (Coroutine* c = m_CoroutineHead; c != nullptr; c = c->next)
    {
        if (c->method != nullptr && c->method->GetName() == name)
        {
            StopCoroutineInternal(c);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByEnumerator(ObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine, &MatchEnumerator, enumerator);
    for (Coroutine* c = m_CoroutineHead; c != nullptr; c = c->next)
    {
        if (c->GetEnumerator() == enumerator)
        {
            StopCoroutineInternal(c);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutine(Coroutine* record)
{
    if (record == nullptr)
        return;
    // Keep the record while its wake-ups are cancelled (their clean-up may drop the last reference).
    ++record->refCount;
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine, &MatchRecordOrWaiter, record);
    if (record->behaviour == this)
        StopCoroutineInternal(record);
    Coroutine::Release(record);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_CoroutineHead == nullptr)
        return;
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine);
    while (m_CoroutineHead != nullptr)
        StopCoroutineInternal(m_CoroutineHead);
}

// ---- script classes -----------------------------------------------------------------------------------

ClassPtr GetWaitForSecondsClass()
{
    return EngineClass("WaitForSeconds");
}
ClassPtr GetWaitForFixedUpdateClass()
{
    return EngineClass("WaitForFixedUpdate");
}
ClassPtr GetWaitForEndOfFrameClass()
{
    return EngineClass("WaitForEndOfFrame");
}
ClassPtr GetCoroutineScriptClass()
{
    return EngineClass("Coroutine");
}
ClassPtr GetAsyncOperationScriptClass()
{
    return EngineClass("AsyncOperation");
}

ObjectPtr NewWaitForSeconds(float seconds)
{
    ClassPtr klass = GetWaitForSecondsClass();
    Scripting::FieldPtr field = klass != nullptr ? klass->GetFieldByName("m_Seconds") : nullptr;
    if (field == nullptr)
        return nullptr;
    ObjectPtr o = ScriptingObjectNew(klass);
    if (o != nullptr)
        std::memcpy(reinterpret_cast<char*>(o) + field->GetOffset(), &seconds, sizeof seconds);
    return o;
}

ObjectPtr NewWaitForFixedUpdate()
{
    ClassPtr klass = GetWaitForFixedUpdateClass();
    return klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
}

ObjectPtr NewWaitForEndOfFrame()
{
    ClassPtr klass = GetWaitForEndOfFrameClass();
    return klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
}

void RegisterMonoScriptClasses()
{
    using namespace Managed;
    InitializeRuntime();
    Image* image = CreateImage(kCoreModuleAssembly);
    const Class* object = image->FindClass("VivovEngine", "Object");
    if (object == nullptr)
        object = DefineClass<EngineObjectWrapper>(image, "VivovEngine", "Object")
                     .Field("m_CachedPtr", &EngineObjectWrapper::m_CachedPtr, kFieldPrivate)
                     .Get();
    auto ensure = [&](const char* name, const Class* parent) {
        const Class* c = image->FindClass("VivovEngine", name);
        return c != nullptr ? c : DefineStubClass(image, "VivovEngine", name, parent);
    };
    const Class* component = ensure("Component", object);
    const Class* behaviour = ensure("Behaviour", component);
    ensure("MonoBehaviour", behaviour);
    ensure("ScriptableObject", object);
    if (image->FindClass("VivovEngine", "WaitForSeconds") == nullptr)
        DefineClass<WaitForSecondsObject>(image, "VivovEngine", "WaitForSeconds").Field("m_Seconds", &WaitForSecondsObject::m_Seconds);
    if (image->FindClass("VivovEngine", "WaitForFixedUpdate") == nullptr)
        DefineClass<WaitForFixedUpdateObject>(image, "VivovEngine", "WaitForFixedUpdate");
    if (image->FindClass("VivovEngine", "WaitForEndOfFrame") == nullptr)
        DefineClass<WaitForEndOfFrameObject>(image, "VivovEngine", "WaitForEndOfFrame");
    if (image->FindClass("VivovEngine", "Coroutine") == nullptr)
        DefineClass<CoroutineObject>(image, "VivovEngine", "Coroutine")
            .Field("m_Ptr", &CoroutineObject::m_Ptr, kFieldPrivate)
            .Finalizer(&FinalizeCoroutineObject);
    if (image->FindClass("VivovEngine", "SetupCoroutine") == nullptr)
        DefineClass<SetupCoroutineStatics>(image, "VivovEngine", "SetupCoroutine")
            .StaticMethod("InvokeMoveNext", &SetupCoroutineStatics::InvokeMoveNext)
            .StaticMethod("InvokeMember", &SetupCoroutineStatics::InvokeMember);
    if (OpenAssembly("VivovEngine.dll") == nullptr)
        CreateAliasImage("VivovEngine.dll", {image});
}
