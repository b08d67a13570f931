// The main-thread synchronization context.

#include "scripting/engine/SynchronizationContext.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/managed/Exceptions.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"

using Managed::ManagedObject;

namespace VivovEngine
{
namespace
{
std::atomic<int32_t> g_NextManagedThreadId{1};
thread_local int32_t t_ManagedThreadId = 0;
// The thread's context; the strong handle keeps it alive, since thread storage is not scanned.
thread_local VivovSynchronizationContext* t_Current = nullptr;
thread_local uint32_t t_CurrentHandle = 0xFFFFFFFFu;
} // namespace

void WorkDoneSignal::Set()
{
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Set = true;
    }
    m_Condition.notify_all();
}

void WorkDoneSignal::Wait()
{
    std::unique_lock<std::mutex> guard(m_Mutex);
    m_Condition.wait(guard, [this] { return m_Set; });
}

void QueuedWork::Invoke() const
{
    try
    {
        callback->Invoke(state);
    }
    catch (const Managed::ManagedThrow& t)
    {
        if (doneSignal != nullptr)
            doneSignal->Set();
        Debug::LogException(t.GetException());
        return;
    }
    catch (...)
    {
        if (doneSignal != nullptr)
            doneSignal->Set();
        throw;
    }
    if (doneSignal != nullptr)
        doneSignal->Set();
}

VivovSynchronizationContext* VivovSynchronizationContext::Create(int32_t mainThreadID)
{
    auto* queue = Managed::New<WorkQueue>();
    queue->items = Managed::List<QueuedWork>::New(kAwqInitialCapacity);
    return Create(queue, mainThreadID);
}

VivovSynchronizationContext* VivovSynchronizationContext::Create(WorkQueue* queue, int32_t mainThreadID)
{
    auto* context = Managed::New<VivovSynchronizationContext>();
    context->m_AsyncWorkQueue = queue;
    context->m_CurrentFrameWork = Managed::List<QueuedWork>::New(kAwqInitialCapacity);
    context->m_TrackedCount = 0;
    context->m_MainThreadID = mainThreadID;
    return context;
}

void VivovSynchronizationContext::Send(SendOrPostCallback* callback, ManagedObject* state)
{
    if (CurrentManagedThreadId() == m_MainThreadID)
    {
        callback->Invoke(state);
        return;
    }
    auto* signal = Managed::New<WorkDoneSignal>();
    {
        std::lock_guard<std::mutex> guard(m_AsyncWorkQueue->lock);
        m_AsyncWorkQueue->items->Add(QueuedWork{callback, state, signal});
    }
    signal->Wait();
}

void VivovSynchronizationContext::Post(SendOrPostCallback* callback, ManagedObject* state)
{
    std::lock_guard<std::mutex> guard(m_AsyncWorkQueue->lock);
    m_AsyncWorkQueue->items->Add(QueuedWork{callback, state, nullptr});
}

void VivovSynchronizationContext::OperationStarted()
{
    std::atomic_ref<int32_t>(m_TrackedCount).fetch_add(1);
}

void VivovSynchronizationContext::OperationCompleted()
{
    std::atomic_ref<int32_t>(m_TrackedCount).fetch_sub(1);
}

VivovSynchronizationContext* VivovSynchronizationContext::CreateCopy()
{
    return Create(m_AsyncWorkQueue, m_MainThreadID);
}

void VivovSynchronizationContext::Exec()
{
    {
        std::lock_guard<std::mutex> guard(m_AsyncWorkQueue->lock);
        Managed::List<QueuedWork>* queued = m_AsyncWorkQueue->items;
        for (int32_t i = 0; i < queued->GetCount(); ++i)
            m_CurrentFrameWork->Add(queued->Get(i));
        queued->Clear();
    }
    struct ClearOnExit
    {
        Managed::List<QueuedWork>* list;
        ~ClearOnExit() { list->Clear(); }
    } clear{m_CurrentFrameWork};
    for (int32_t i = 0; i < m_CurrentFrameWork->GetCount(); ++i)
        m_CurrentFrameWork->Get(i).Invoke();
}

bool VivovSynchronizationContext::HasPendingTasks()
{
    // A momentary answer: the count is read without the lock.
    return std::atomic_ref<int32_t>(m_TrackedCount).load() != 0 || m_AsyncWorkQueue->items->GetCount() != 0;
}

int32_t VivovSynchronizationContext::CurrentManagedThreadId()
{
    if (t_ManagedThreadId == 0)
        t_ManagedThreadId = g_NextManagedThreadId.fetch_add(1);
    return t_ManagedThreadId;
}

VivovSynchronizationContext* VivovSynchronizationContext::Current()
{
    return t_Current;
}

void VivovSynchronizationContext::SetCurrent(VivovSynchronizationContext* context)
{
    if (t_CurrentHandle != 0xFFFFFFFFu)
        Managed::FreeHandle(t_CurrentHandle);
    t_CurrentHandle = context != nullptr ? Managed::NewStrongHandle(context) : 0xFFFFFFFFu;
    t_Current = context;
}

void VivovSynchronizationContext::InitializeSynchronizationContext()
{
    if (Current() == nullptr)
        SetCurrent(Create(CurrentManagedThreadId()));
}

void VivovSynchronizationContext::ExecuteTasks()
{
    if (VivovSynchronizationContext* context = Current())
        context->Exec();
}

bool VivovSynchronizationContext::ExecutePendingTasks(int64_t millisecondsTimeout)
{
    VivovSynchronizationContext* context = Current();
    if (context == nullptr)
        return true;
    auto start = std::chrono::steady_clock::now();
    while (context->HasPendingTasks())
    {
        int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > millisecondsTimeout)
            break;
        context->Exec();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !context->HasPendingTasks();
}

void RegisterSynchronizationContextClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<WorkDoneSignal>(image, "VivovEngine", "WorkRequestDoneSignal").Sealed();
    DefineValueType<QueuedWork>(image, "VivovEngine", "WorkRequest", true)
        .Field("m_DelagateCallback", &QueuedWork::callback, kFieldPrivate)
        .Field("m_DelagateState", &QueuedWork::state, kFieldPrivate)
        .Field("m_WaitHandle", &QueuedWork::doneSignal, kFieldPrivate);
    DefineClass<WorkQueue>(image, "VivovEngine", "WorkRequestQueue").Sealed().Field("items", &WorkQueue::items, kFieldPrivate);
    DefineClass<VivovSynchronizationContext>(image, "VivovEngine", "VivovSynchronizationContext")
        .Sealed()
        .Field("m_AsyncWorkQueue", &VivovSynchronizationContext::m_AsyncWorkQueue, kFieldPrivate)
        .Field("m_CurrentFrameWork", &VivovSynchronizationContext::m_CurrentFrameWork, kFieldPrivate)
        .Field("m_MainThreadID", &VivovSynchronizationContext::m_MainThreadID, kFieldPrivate)
        .Field("m_TrackedCount", &VivovSynchronizationContext::m_TrackedCount, kFieldPrivate)
        .Method("Send", &VivovSynchronizationContext::Send, kMethodPublic | kMethodVirtual)
        .Method("Post", &VivovSynchronizationContext::Post, kMethodPublic | kMethodVirtual)
        .Method("OperationStarted", &VivovSynchronizationContext::OperationStarted, kMethodPublic | kMethodVirtual)
        .Method("OperationCompleted", &VivovSynchronizationContext::OperationCompleted, kMethodPublic | kMethodVirtual)
        .Method("CreateCopy", &VivovSynchronizationContext::CreateCopy, kMethodPublic | kMethodVirtual)
        .StaticMethod("InitializeSynchronizationContext", &VivovSynchronizationContext::InitializeSynchronizationContext)
        .StaticMethod("ExecuteTasks", &VivovSynchronizationContext::ExecuteTasks)
        .StaticMethod("ExecutePendingTasks", &VivovSynchronizationContext::ExecutePendingTasks);
}

} // namespace VivovEngine
