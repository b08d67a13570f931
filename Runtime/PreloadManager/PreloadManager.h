#pragma once
// Runs every PreloadManagerOperation in two halves: Perform on the loading thread "VivovPreload",
// then IntegrateTimeSliced and IntegrateMainThread on the main thread, a few milliseconds per frame
// inside "EarlyUpdate/UpdatePreloading". Operations complete strictly in the order the loading
// thread took them.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadManager
{
public:
    enum StepFlags : uint32_t
    {
        kSynchronous = 1, // neither starts the thread nor waits for scene activation
        kForced = 2,      // does not wait for scene activation
    };

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference on the operation; callers keep their own.
    void AddToQueue(PreloadManagerOperation* operation);
    void UpdatePreloading();
    bool UpdatePreloadingSingleStep(uint32_t flags, int budgetMs);
    void WaitForAllAsyncOperationsToComplete();
    bool HasPendingOperations();
    // Ends the loading thread: taken operations are integrated to completion, waiting ones are
    // discarded (their completion callbacks cancelled).
    void Stop();

    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    // True from the moment Stop begins.
    bool IsQuitRequested() const { return __atomic_load_n(&m_QuitRequested, __ATOMIC_SEQ_CST); }
    int GetThreadPriority() const { return m_ThreadPriority; }
    // Integration budget in milliseconds for a thread priority.
    static int GetIntegrationBudget(int priority);

private:
    static void* LoadingThreadMain(void* self);
    void LoadingThreadLoop();
    void PerformNextOperation();
    void StartThreadIfNeeded(uint32_t flags);
    // Loading thread: counts an operation as performed and wakes a main thread waiting for it.
    void NotePerformed();
    uint64_t GetPerformedCount();
    // Main thread: waits until the performed count differs from `seen`, at most `seconds`.
    void WaitForPerformed(uint64_t seen, double seconds);

    Thread m_Thread;
    int m_ThreadPriority = 1;
    Semaphore m_WorkSemaphore;
    Semaphore m_IntegratedSemaphore;
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_Waiting;
    dynamic_array<PreloadManagerOperation*> m_Integration;
    void* m_ScriptDomain = nullptr;
    bool m_QuitRequested = false;
    // Operations performed so far; the main thread's wait for all operations sleeps on it instead
    // of a fixed time, so that it carries on as soon as the loading thread has finished one.
    std::mutex m_PerformedMutex;
    std::condition_variable m_PerformedCondition;
    uint64_t m_PerformedCount = 0;
};

// The single instance, constructed on first call (thread not yet started).
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
// Destroys the instance (its destructor stops the thread); player shutdown.
void DestroyPreloadManager();

// Domain attachment of the loading thread (installed by the scripting layer).
struct PreloadThreadScriptingHooks
{
    void* (*getCurrentDomain)() = nullptr;
    void (*attachThread)(void* domain) = nullptr;
    void (*detachThread)() = nullptr;
};
void SetPreloadThreadScriptingHooks(const PreloadThreadScriptingHooks& hooks);
