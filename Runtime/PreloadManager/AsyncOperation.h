#pragma once
// Handles on work that finishes later (scene loads and unloads, resource loads, unused-asset
// unloads). AsyncOperation is reference counted across the main thread and the loading thread;
// PreloadManagerOperation adds the state, timings, priority and progress of operations run by the
// preload manager.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"

class Object;

// A handle on the operation's script wrapper (handle -1: none). The scripting layer fills it.
struct AsyncOperationWrapperHandle
{
    int64_t handle = -1;
    int32_t weakness = 0;
    void* cachedObject = nullptr;
    bool IsEmpty() const { return handle == -1 && cachedObject == nullptr; }
};

// What completion needs of the script layer: resolve a wrapper handle, invoke the wrapper's
// "InvokeCompletionEvent", release the handle. Null entries do nothing.
struct AsyncOperationScriptingHooks
{
    void* (*resolve)(const AsyncOperationWrapperHandle& handle) = nullptr;
    void (*invokeCompletionEvent)(void* wrapper) = nullptr;
    void (*release)(AsyncOperationWrapperHandle& handle) = nullptr;
};
void SetAsyncOperationScriptingHooks(const AsyncOperationScriptingHooks& hooks);

class AsyncOperation
{
public:
    typedef void (*CompletionCallback)(Object* context, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    explicit AsyncOperation(MemLabelId label);
    virtual ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t priority) { (void)priority; }
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool allow) { (void)allow; }
    // Runs the completion callback (when its context object still exists), its clean-up, then the
    // script wrapper's completion event; a second call does nothing.
    virtual void InvokeCompletionEvent();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder whose release reaches zero destroys the operation.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void SetCompletionCallback(CompletionCallback callback, Object* context, void* userData, CleanupCallback cleanup);
    // Releases the user data through the clean-up without calling the completion callback.
    void CancelCompletionCallback();
    bool HasCompletionCallback() const { return m_Completion != nullptr; }

    AsyncOperationWrapperHandle& GetWrapperHandle() { return m_Wrapper; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
    CompletionCallback m_Completion = nullptr;
    CleanupCallback m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int32_t m_ContextInstanceID = 0;
    AsyncOperationWrapperHandle m_Wrapper;
};

// Monotonic ticks (nanoseconds) of the loading timings.
uint64_t GetPreloadTicks();
inline double PreloadTicksToMilliseconds(uint64_t ticks) { return static_cast<double>(ticks) / 1.0e6; }

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State : int32_t
    {
        kQueued = 0,
        kPerformed = 1,
        kDone = 2,
    };

    explicit PreloadManagerOperation(MemLabelId label) : AsyncOperation(label) {}

    bool IsDone() const override { return GetState() == kDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    virtual void ReportLoadTimes(float performMs, float mainThreadMs, float timeSlicedMs, float totalMs)
    {
        (void)performMs, (void)mainThreadMs, (void)timeSlicedMs, (void)totalMs;
    }
    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, in slices of the budget; true when finished.
    virtual bool IntegrateTimeSliced(int budgetMs) { (void)budgetMs; return true; }
    virtual void IntegrateMainThread() {}
    virtual bool GetMustCompleteNextFrame() const { return false; }
    virtual bool GetAllowParallelExecution() const { return true; }
    virtual core::string GetDebugName() const { return core::string(); }

    State GetState() const { return static_cast<State>(m_State.load(std::memory_order_seq_cst)); }
    // Written after a full barrier.
    void SetState(State state)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_State.store(state, std::memory_order_seq_cst);
    }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    std::atomic<float>& GetProgressField() { return m_Progress; }

    uint64_t m_PerformStart = 0;
    uint64_t m_TimeSlicedIntegration = 0;
    uint64_t m_PerformDuration = 0;

private:
    std::atomic<int32_t> m_State{kQueued};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};
