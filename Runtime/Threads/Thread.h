#pragma once
// The record of every engine thread other than the main thread: starting and joining it, its
// name and priority, and the size of its temporary stack allocator.

#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CoreString.h"

class Thread;

class PlatformThread
{
public:
    // Returns false when the system could not create the thread.
    bool Create(Thread* thread, size_t stackSize, int processorMask);
    // Joins the thread; returns the join's result (0 when there was nothing to join).
    int Join(const Thread* thread);
    void ApplyPriority(Thread* thread);
    bool IsStarted() const { return m_HasHandle; }

    pthread_t m_Thread{};
    bool m_HasHandle = false;
    int32_t m_DefaultPriority = 0;
    int32_t m_ProcessorMask = -1;
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    static constexpr int kDefaultPriority = 2;
    static constexpr size_t kDefaultTempAllocatorSize = 0x10000;
    // The longest name the system accepts for a thread (bytes, without the terminating zero).
    static constexpr size_t kMaxPlatformNameLength = 15;

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread. Returns false (and the thread is not running) when it could not be created.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processorMask = -1);
    void SignalQuit();
    void WaitForExit(bool signalQuit = true);
    void SetPriority(int level);
    int GetPriority() const { return m_Priority; }

    bool IsRunning() const { return __atomic_load_n(&m_Running, __ATOMIC_SEQ_CST); }
    bool IsQuitSignaled() const { return __atomic_load_n(&m_QuitRequested, __ATOMIC_SEQ_CST); }
    void* GetUserData() const { return m_UserData; }

    void SetName(const char* name);
    const char* GetName() const { return m_Name.c_str(); }
    void SetTempAllocatorSize(size_t size) { m_TempAllocatorSize = size; }
    size_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    ThreadId GetThreadId() const { return m_Platform.m_Thread; }
    int32_t GetDefaultSchedulingPriority() const { return m_Platform.m_DefaultPriority; }

    static void Sleep(double seconds);
    static void Yield();
    static ThreadId GetCurrentThreadId() { return CurrentThread::GetID(); }
    static void SetMainThread() { CurrentThread::SetMainThread(); }
    static bool IsMainThread() { return CurrentThread::IsMainThread(); }
    // Names the calling thread; names longer than the system allows are cut at a character boundary.
    static void SetCurrentThreadName(const char* name);

    // How Sleep splits its argument: whole seconds and nanoseconds (whole microseconds x 1000).
    static void SplitSleepTime(double seconds, int64_t* outSeconds, int64_t* outNanoseconds);
    // The scheduling priority that a level asks for, given the policy's limits and the default.
    static int ComputeSchedulingPriority(int level, int minPriority, int maxPriority, int defaultPriority);

private:
    friend class PlatformThread;
    static void* ThreadMain(void* arg);

    PlatformThread m_Platform;
    void* m_UserData = nullptr;
    EntryFunction m_Entry = nullptr;
    bool m_Running = false;
    bool m_QuitRequested = false;
    int m_Priority = kDefaultPriority;
    size_t m_TempAllocatorSize = kDefaultTempAllocatorSize;
    core::string m_Name{kMemThread};
};

// Spin-loop pause hint.
inline void ThreadPause() {}
