#include "Runtime/PreloadManager/PreloadManager.h"

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
PreloadManager* g_PreloadManager = nullptr;
PreloadThreadScriptingHooks g_ThreadHooks;

constexpr size_t kLoadingThreadTempAllocatorSize = 262144;
constexpr int kUnlimitedBudget = 2147483647;

uint64_t ElapsedWholeMilliseconds(uint64_t start)
{
    return (GetPreloadTicks() - start) / 1000000u;
}

float TicksToMs(uint64_t ticks)
{
    return static_cast<float>(PreloadTicksToMilliseconds(ticks));
}
} // namespace

void SetPreloadThreadScriptingHooks(const PreloadThreadScriptingHooks& hooks)
{
    g_ThreadHooks = hooks;
}

PreloadManager& GetPreloadManager()
{
    if (g_PreloadManager == nullptr)
        g_PreloadManager = VIVOV_NEW(PreloadManager, kMemManager);
    return *g_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return g_PreloadManager;
}

void DestroyPreloadManager()
{
    PreloadManager* manager = g_PreloadManager;
    g_PreloadManager = nullptr;
    VIVOV_DELETE(manager, kMemManager);
}

PreloadManager::PreloadManager() : m_Waiting(kMemManager), m_Integration(kMemManager)
{
    m_Thread.SetName("VivovPreload");
    m_Thread.SetPriority(1);
    m_ThreadPriority = 1;
}

PreloadManager::~PreloadManager()
{
    Stop();
    for (PreloadManagerOperation* op : m_Integration)
        op->Release();
    m_Integration.clear();
}

int PreloadManager::GetIntegrationBudget(int priority)
{
    switch (priority)
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 4: return 50;
        default: return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    operation->Retain();
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Waiting.push_back(operation);
    }
    m_WorkSemaphore.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_Waiting.empty() || !m_Integration.empty();
}

void PreloadManager::StartThreadIfNeeded(uint32_t flags)
{
    if (m_Thread.IsRunning() || (flags & kSynchronous) != 0)
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Waiting.empty())
            return;
    }
    m_ScriptDomain = g_ThreadHooks.getCurrentDomain != nullptr ? g_ThreadHooks.getCurrentDomain() : nullptr;
    int32_t stackSize = BootConfigParameter<int32_t>("preload-manager-thread-stack-size", 0).Get();
    m_Thread.SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    __atomic_store_n(&m_QuitRequested, false, __ATOMIC_SEQ_CST);
    m_Thread.Run(&LoadingThreadMain, this, stackSize > 0 ? static_cast<size_t>(stackSize) : 0);
}

void* PreloadManager::LoadingThreadMain(void* self)
{
    static_cast<PreloadManager*>(self)->LoadingThreadLoop();
    return nullptr;
}

void PreloadManager::LoadingThreadLoop()
{
    void* domain = m_ScriptDomain;
    m_ScriptDomain = nullptr;
    if (domain != nullptr && g_ThreadHooks.attachThread != nullptr)
        g_ThreadHooks.attachThread(domain);
    for (;;)
    {
        m_WorkSemaphore.WaitForSignal();
        ManagedTempMemScopeGuard scope;
        GetGlobalCallbacks().preloadThreadTick.Invoke();
        if (__atomic_load_n(&m_QuitRequested, __ATOMIC_SEQ_CST))
            break;
        PerformNextOperation();
        GetMemoryManager().ThreadTempFrameMaintenance();
    }
    if (domain != nullptr && g_ThreadHooks.detachThread != nullptr)
        g_ThreadHooks.detachThread();
}

void PreloadManager::PerformNextOperation()
{
    PreloadManagerOperation* op = nullptr;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Waiting.empty())
            return;
        // Highest priority first; the first queued wins among equals.
        size_t best = 0;
        for (size_t i = 1; i < m_Waiting.size(); ++i)
        {
            if (m_Waiting[i]->GetPriority() > m_Waiting[best]->GetPriority())
                best = i;
        }
        op = m_Waiting[best];
        m_Waiting.erase(m_Waiting.begin() + best);
        m_Integration.push_back(op);
    }
    op->m_PerformStart = GetPreloadTicks();
    op->Perform();
    op->m_PerformDuration = GetPreloadTicks() - op->m_PerformStart;
    bool parallel = op->GetAllowParallelExecution();
    op->SetState(PreloadManagerOperation::kPerformed);
    NotePerformed();
    if (!parallel)
        m_IntegratedSemaphore.WaitForSignal();
}

bool PreloadManager::UpdatePreloadingSingleStep(uint32_t flags, int budgetMs)
{
    StartThreadIfNeeded(flags);
    PreloadManagerOperation* op = nullptr;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Integration.empty())
            return false;
        op = m_Integration.front();
    }
    PreloadManagerOperation::State state = op->GetState();
    uint64_t sliceStart = GetPreloadTicks();
    bool finished = op->IntegrateTimeSliced(budgetMs);
    op->m_TimeSlicedIntegration += GetPreloadTicks() - sliceStart;
    if (!finished)
        return false;
    if (state != PreloadManagerOperation::kPerformed)
        return false;
    if ((flags & (kSynchronous | kForced)) == 0 && !op->GetAllowSceneActivation())
        return false;

    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Integration.erase(m_Integration.begin());
    }
    uint64_t mainStart = GetPreloadTicks();
    op->IntegrateMainThread();
    uint64_t mainTicks = GetPreloadTicks() - mainStart;
    if (!op->GetAllowParallelExecution())
        m_IntegratedSemaphore.Signal();
    op->ReportLoadTimes(TicksToMs(op->m_PerformDuration), TicksToMs(mainTicks), TicksToMs(op->m_TimeSlicedIntegration),
                        TicksToMs(GetPreloadTicks() - op->m_PerformStart));
    op->SetState(PreloadManagerOperation::kDone);
    op->InvokeCompletionEvent();
    op->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* op : m_Waiting)
            mustComplete = mustComplete || op->GetMustCompleteNextFrame();
        for (PreloadManagerOperation* op : m_Integration)
            mustComplete = mustComplete || op->GetMustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }
    int budget = GetIntegrationBudget(m_ThreadPriority);
    uint64_t start = GetPreloadTicks();
    int remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        remaining = budget - static_cast<int>(ElapsedWholeMilliseconds(start));
        if (remaining <= 0)
            break;
    }
    GetGlobalCallbacks().loadingActivity.Invoke(false);
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    if (!HasPendingOperations())
        return;
    int previous = m_ThreadPriority;
    m_ThreadPriority = 4;
    m_Thread.SetPriority(4);
    uint64_t seen = GetPerformedCount();
    while (HasPendingOperations())
    {
        const bool completed = UpdatePreloadingSingleStep(kForced, 16);
        // The main thread has nothing else to do while the loading thread reads, so it sleeps
        // between passes, for at most 1 ms (objects handed over meanwhile are integrated at that
        // pace). It does not sleep after a pass that completed an operation or that follows an
        // operation newly performed (the next pass may take it further at once), and a sleep
        // ends as soon as an operation has been performed.
        const uint64_t performed = GetPerformedCount();
        if (!completed && performed == seen)
            WaitForPerformed(seen, 0.001);
        seen = performed;
        GetGlobalCallbacks().loadingActivity.Invoke(HasPendingOperations());
    }
    m_ThreadPriority = previous;
    m_Thread.SetPriority(previous);
}

void PreloadManager::NotePerformed()
{
    {
        std::lock_guard<std::mutex> lock(m_PerformedMutex);
        ++m_PerformedCount;
    }
    m_PerformedCondition.notify_all();
}

uint64_t PreloadManager::GetPerformedCount()
{
    std::lock_guard<std::mutex> lock(m_PerformedMutex);
    return m_PerformedCount;
}

void PreloadManager::WaitForPerformed(uint64_t seen, double seconds)
{
    std::unique_lock<std::mutex> lock(m_PerformedMutex);
    m_PerformedCondition.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_PerformedCount != seen; });
}

void PreloadManager::Stop()
{
    __atomic_store_n(&m_QuitRequested, true, __ATOMIC_SEQ_CST);
    m_WorkSemaphore.Signal();
    for (;;)
    {
        bool integrating;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            integrating = !m_Integration.empty();
        }
        if (!m_Thread.IsRunning() && !integrating)
            break;
        UpdatePreloadingSingleStep(kSynchronous, kUnlimitedBudget);
        if (m_Thread.IsRunning())
            Thread::Sleep(0.01);
        else if (integrating)
        {
            // Taken by the thread but no longer performed: without a thread it can never finish.
            Mutex::AutoLock lock(m_QueueMutex);
            if (!m_Integration.empty() && m_Integration.front()->GetState() == PreloadManagerOperation::kQueued)
            {
                m_Integration.front()->CancelCompletionCallback();
                m_Integration.front()->Release();
                m_Integration.erase(m_Integration.begin());
            }
        }
    }
    m_Thread.WaitForExit(false);
    m_WorkSemaphore.Reset();
    Mutex::AutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* op : m_Waiting)
    {
        op->CancelCompletionCallback();
        op->Release();
    }
    m_Waiting.clear();
    m_ScriptDomain = nullptr;
}
