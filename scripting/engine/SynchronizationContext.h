#pragma once
// VivovEngine.VivovSynchronizationContext: the synchronization context of the engine's main
// thread. Work posted from any thread is queued and run on the main thread when the engine calls
// ExecuteTasks (or drains it with a time limit in ExecutePendingTasks); a send from another
// thread waits until the main thread has run it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"

namespace VivovEngine
{
// The callback of posted and sent work: one object argument.
using SendOrPostCallback = Managed::DelegateOf<void(Managed::ManagedObject*)>;

// The signal a waiting sender blocks on; set once the work has run.
class WorkDoneSignal : public Managed::ManagedObject
{
public:
    void Set();
    void Wait();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Set = false;
};

struct QueuedWork
{
    SendOrPostCallback* callback;
    Managed::ManagedObject* state;
    WorkDoneSignal* doneSignal;
    // Runs the callback; a managed exception is logged, and a waiting sender is released either way.
    void Invoke() const;
};

// The queue shared by a context and its copies, guarded by its own lock.
class WorkQueue : public Managed::ManagedObject
{
public:
    Managed::List<QueuedWork>* items = nullptr;
    std::mutex lock;
};

class VivovSynchronizationContext : public Managed::ManagedObject
{
public:
    static constexpr int32_t kAwqInitialCapacity = 20;

    WorkQueue* m_AsyncWorkQueue = nullptr;
    Managed::List<QueuedWork>* m_CurrentFrameWork = nullptr;
    int32_t m_MainThreadID = 0;
    int32_t m_TrackedCount = 0;

    static VivovSynchronizationContext* Create(int32_t mainThreadID);
    static VivovSynchronizationContext* Create(WorkQueue* queue, int32_t mainThreadID);

    // Runs at once on the main thread; elsewhere queues the work and waits until it has run.
    void Send(SendOrPostCallback* callback, Managed::ManagedObject* state);
    void Post(SendOrPostCallback* callback, Managed::ManagedObject* state);
    void OperationStarted();
    void OperationCompleted();
    VivovSynchronizationContext* CreateCopy();
    // Moves the queue aside under the lock and runs it outside; work posted meanwhile waits for
    // the next call.
    void Exec();
    bool HasPendingTasks();

    // The engine's entry points.
    static void InitializeSynchronizationContext();
    static void ExecuteTasks();
    static bool ExecutePendingTasks(int64_t millisecondsTimeout);

    // The calling thread's current context (null when none); a thread's managed ID.
    static VivovSynchronizationContext* Current();
    static void SetCurrent(VivovSynchronizationContext* context);
    static int32_t CurrentManagedThreadId();
};

void RegisterSynchronizationContextClasses(Managed::Image* image);

} // namespace VivovEngine
