#include "Runtime/Threads/Mutex.h"

// Defined once here, so that every caller sees the same per-thread byte.
uintptr_t Mutex::CurrentThreadTag()
{
    static thread_local char s_Tag;
    return reinterpret_cast<uintptr_t>(&s_Tag);
}

Mutex::Mutex()
{
    pthread_mutex_init(&m_Mutex, nullptr);
}

Mutex::~Mutex() { pthread_mutex_destroy(&m_Mutex); }

bool Mutex::TryLock()
{
    const uintptr_t self = CurrentThreadTag();
    if (__atomic_load_n(&m_Owner, __ATOMIC_RELAXED) == self)
    {
        ++m_Depth;
        return true;
    }
    if (pthread_mutex_trylock(&m_Mutex) != 0)
        return false;
    __atomic_store_n(&m_Owner, self, __ATOMIC_RELAXED);
    m_Depth = 1;
    return true;
}

void Mutex::BlockUntilUnlocked()
{
    Lock();
    Unlock();
}
