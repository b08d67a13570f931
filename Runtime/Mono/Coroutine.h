#pragma once
// The native record of a running script coroutine. A coroutine is an enumerator driven step by
// step on behalf of one MonoBehaviour; the value each step yields decides when the next step runs
// (next frame, after some seconds, next fixed step, end of frame, when another coroutine ends).
// Wake-ups go through the delayed-call manager; every pending wake-up holds one reference.

#include <cstdint>

#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/managed/ManagedObject.h"

class MonoBehaviour;
class Object;

struct Coroutine
{
    Coroutine* previous = nullptr;
    Coroutine* next = nullptr;
    ScriptingGCHandle enumerator;
    Scripting::MethodPtr method = nullptr;
    Scripting::MethodPtr moveNext = nullptr;
    Scripting::MethodPtr current = nullptr;
    MonoBehaviour* behaviour = nullptr;
    int32_t refCount = 0;
    int32_t heldByScriptObject = 0;
    uint8_t doneRunning = 0;
    Coroutine* continueWhenFinished = nullptr;
    Coroutine* waitingFor = nullptr;
    void* asyncOperation = nullptr;
    uint8_t isNested = 0;
    bool inList = false;

    bool IsInList() const { return inList; }
    Scripting::ObjectPtr GetEnumerator() const;

    // One step; false when the step ended the coroutine (the caller must not release it).
    static bool Run(Coroutine* record);
    // Drops one reference; false when the record was freed.
    static bool Release(Coroutine* record);
    static void ReleaseCleanup(void* userData);
    // The delayed-call wake-up: (behaviour, record).
    static int ContinueCoroutine(Object* behaviour, void* record);
    static Scripting::ObjectPtr CreateManagedObject(Coroutine* record);
    // Main thread: the script object no longer points at the record.
    static void CleanupCoroutineGC(Coroutine* record);
    // Any thread: the release of a script object's record. The collector finalizes script objects
    // on its own thread while the main thread may be stepping the same coroutine, so a release from
    // another thread is queued and done by ReleaseFinalizedRecords on the main thread.
    static void ReleaseFromScriptObject(Coroutine* record);
    // Main thread: the queued releases. Starting a coroutine and the once-per-frame delivery of
    // native messages run it, so a dropped handle is freed within a frame.
    static void ReleaseFinalizedRecords();
    // Releases waiting in the queue (tests).
    static size_t GetQueuedReleaseCount();
    // Records alive in this process (tests).
    static int32_t GetLiveCount();
};

// ---- the engine's wait objects ----------------------------------------------------------------------

// "VivovEngine.WaitForSeconds": the seconds are the first field.
class WaitForSecondsObject : public Managed::ManagedObject
{
public:
    float m_Seconds = 0.0f;
};
class WaitForFixedUpdateObject : public Managed::ManagedObject
{
};
class WaitForEndOfFrameObject : public Managed::ManagedObject
{
};
// "VivovEngine.Coroutine": the record's address.
class CoroutineObject : public Managed::ManagedObject
{
public:
    intptr_t m_Ptr = 0;
};

// The script classes (null when not registered).
Scripting::ClassPtr GetWaitForSecondsClass();
Scripting::ClassPtr GetWaitForFixedUpdateClass();
Scripting::ClassPtr GetWaitForEndOfFrameClass();
Scripting::ClassPtr GetCoroutineScriptClass();
Scripting::ClassPtr GetAsyncOperationScriptClass();

// Makes a wait object of the registered class (null when the class has no field to hold it).
Scripting::ObjectPtr NewWaitForSeconds(float seconds);
Scripting::ObjectPtr NewWaitForFixedUpdate();
Scripting::ObjectPtr NewWaitForEndOfFrame();
