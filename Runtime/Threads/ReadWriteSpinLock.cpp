#include "Runtime/Threads/ReadWriteSpinLock.h"

#include <sched.h>

void ReadWriteSpinLock::ReadLock()
{
    uint64_t expected = 0;
    int spins = 0;
    for (;;)
    {
        if (__atomic_compare_exchange_n(&m_Counter, &expected, expected + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return;
        if (expected == kWriter)
        {
            if (++spins >= 100)
            {
                sched_yield();
                spins = 0;
            }
            expected = 0;
        }
        // Otherwise readers came or went: retry at once with the value seen.
    }
}

void ReadWriteSpinLock::WriteLock()
{
    uint64_t expected = 0;
    if (__atomic_compare_exchange_n(&m_Counter, &expected, kWriter, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return;
    int spins = 0;
    for (;;)
    {
        if (++spins > 99)
        {
            sched_yield();
            spins = 0;
        }
        if (__atomic_load_n(&m_Counter, __ATOMIC_RELAXED) == 0)
        {
            expected = 0;
            if (__atomic_compare_exchange_n(&m_Counter, &expected, kWriter, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
                return;
        }
    }
}
