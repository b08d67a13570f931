#pragma once
// A recursive mutex: the owning thread may lock it again and must unlock it as often.
//
// The owner and the depth are kept here, over a plain system mutex: locking again from the owning
// thread (the loading code does so on every object it reads) is a compare and an increment, with
// no call into the system and no atomic read-modify-write.

#include <cstdint>
#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock()
    {
        const uintptr_t self = CurrentThreadTag();
        if (__atomic_load_n(&m_Owner, __ATOMIC_RELAXED) == self)
        {
            ++m_Depth;
            return;
        }
        pthread_mutex_lock(&m_Mutex);
        __atomic_store_n(&m_Owner, self, __ATOMIC_RELAXED);
        m_Depth = 1;
    }
    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        __atomic_store_n(&m_Owner, uintptr_t(0), __ATOMIC_RELAXED);
        pthread_mutex_unlock(&m_Mutex);
    }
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
    // A value no other live thread shares (the address of a per-thread byte), never 0. Only the
    // owning thread ever stores its own tag, so a thread reads its tag back only while it owns
    // the mutex.
    static uintptr_t CurrentThreadTag();

    pthread_mutex_t m_Mutex;
    uintptr_t m_Owner = 0;
    // Changed by the owner only.
    uint32_t m_Depth = 0;
};
