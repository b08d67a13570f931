#pragma once
// A non-recursive lock that only sleeps under contention: m_Count is the number of threads
// that hold or want the lock, and the semaphore is touched only when that number exceeds one.

#include <cstdint>
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"

class SimpleLock
{
public:
    void Lock()
    {
        if (__atomic_fetch_add(&m_Count, 1, __ATOMIC_ACQUIRE) > 0)
            m_Semaphore.WaitForSignal();
    }
    void Unlock()
    {
        if (__atomic_fetch_sub(&m_Count, 1, __ATOMIC_RELEASE) > 1)
            m_Semaphore.Signal();
    }

    class AutoLock
    {
    public:
        explicit AutoLock(SimpleLock& l) : m_Lock(l) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
    private:
        SimpleLock& m_Lock;
    };

    int32_t GetCount() const { return AtomicLoad(&m_Count); }

private:
    int32_t m_Count = 0;
    Semaphore m_Semaphore;
};
