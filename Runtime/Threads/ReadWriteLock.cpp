#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
constexpr uint64_t kOneReader = 1;
constexpr uint64_t kOneWaitingReader = uint64_t(1) << ReadWriteLock::kWaitingReadersShift;
constexpr uint64_t kOneWriter = uint64_t(1) << ReadWriteLock::kWritersShift;
} // namespace

void ReadWriteLock::ReadLock()
{
    uint64_t old = __atomic_load_n(&m_Status, __ATOMIC_RELAXED);
    uint64_t next;
    do
    {
        next = Writers(old) == 0 ? old + kOneReader : old + kOneWaitingReader;
    } while (!__atomic_compare_exchange_n(&m_Status, &old, next, true, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED));
    if (Writers(old) != 0)
        m_ReadSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    uint64_t old = __atomic_load_n(&m_Status, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&m_Status, &old, old - kOneReader, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED))
    {
    }
    if (ActiveReaders(old) == 1 && Writers(old) != 0)
        m_WriteSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t old = __atomic_fetch_add(&m_Status, kOneWriter, __ATOMIC_ACQUIRE);
    if (ActiveReaders(old) != 0 || Writers(old) != 0)
        m_WriteSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t old = __atomic_load_n(&m_Status, __ATOMIC_RELAXED);
    uint64_t next;
    uint64_t released;
    do
    {
        next = old - kOneWriter;
        released = WaitingReaders(old);
        if (released != 0)
        {
            // Every waiting reader becomes an active one.
            next &= ~(kFieldMask << kWaitingReadersShift);
            next = (next & ~kFieldMask) | released;
        }
    } while (!__atomic_compare_exchange_n(&m_Status, &old, next, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED));
    if (released != 0)
    {
        for (uint64_t i = 0; i < released; ++i)
            m_ReadSemaphore.Signal();
    }
    else if (Writers(old) > 1)
    {
        m_WriteSemaphore.Signal();
    }
}
