#pragma once
// A counting semaphore whose count never rises above a maximum. The job queues wake their sleeping
// workers through it: however often work is announced, no more wake-ups pile up than there are
// workers to take them.

#include <cstdint>
#include "Runtime/Threads/Semaphore.h"

class CappedSemaphore
{
public:
    // The count starts at 0; maximum is the largest value it may reach.
    explicit CappedSemaphore(int32_t maximum = 0);
    ~CappedSemaphore();
    CappedSemaphore(const CappedSemaphore&) = delete;
    CappedSemaphore& operator=(const CappedSemaphore&) = delete;

    void SetMaximum(int32_t maximum) { m_Maximum = maximum; }
    int32_t GetMaximum() const { return m_Maximum; }
    // Signed count: negative values are the number of sleeping waiters.
    int32_t GetCount() const;

    // Raises the count by n, never above the maximum, and wakes as many sleepers as the rise covers.
    void Release(int32_t n = 1);
    // Lowers the count by one; sleeps when there was nothing to take.
    void Wait();

private:
    volatile int32_t m_Count = 0;
    int32_t m_Maximum;
    PlatformSemaphore m_Semaphore;
};
