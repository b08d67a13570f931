#pragma once
// A recursive mutex: the owning thread may lock it again and must unlock it as often.

#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken; never blocks.
    bool TryLock();
    // Returns as soon as no other thread holds the mutex (lock, then unlock at once).
    void BlockUntilUnlocked();

    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& m) : m_Mutex(&m) { m_Mutex->Lock(); }
        ~AutoLock() { m_Mutex->Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;
    private:
        Mutex* m_Mutex;
    };

private:
    pthread_mutex_t m_Mutex;
};
