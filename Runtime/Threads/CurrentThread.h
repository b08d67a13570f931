#pragma once
// Queries about the calling thread: its identity and whether it is the main thread.

#include <pthread.h>

typedef pthread_t ThreadId;

namespace CurrentThread
{
    ThreadId GetID();
    // False on every thread until the main thread has been recorded.
    bool IsMainThread();
    // Records the calling thread as the main thread (once, at engine start).
    void SetMainThread();
    bool HasMainThread();
}
