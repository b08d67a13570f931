#include "Runtime/Jobs/CappedSemaphore.h"

#include <algorithm>
#include "Runtime/Threads/AtomicOps.h"

static const int32_t kLowestCount = -2147483647;

CappedSemaphore::CappedSemaphore(int32_t maximum) : m_Maximum(maximum)
{
    m_Semaphore.Create();
}

CappedSemaphore::~CappedSemaphore()
{
    m_Semaphore.Destroy();
}

int32_t CappedSemaphore::GetCount() const
{
    return AtomicLoad(&m_Count);
}

void CappedSemaphore::Release(int32_t n)
{
    if (n <= 0)
        return;
    int32_t oldCount = AtomicLoad(&m_Count);
    int32_t newCount;
    for (;;)
    {
        int64_t raised = static_cast<int64_t>(oldCount) + n;
        newCount = static_cast<int32_t>(std::min<int64_t>(raised, m_Maximum));
        if (newCount <= oldCount)
            return; // already at the cap: nothing changes, nobody to wake
        if (AtomicCompareExchangeObserve(&m_Count, newCount, &oldCount))
            break;
    }
    int32_t wake = std::min(newCount, 0) - std::min(oldCount, 0);
    for (int32_t i = 0; i < wake; ++i)
        m_Semaphore.Signal();
}

void CappedSemaphore::Wait()
{
    int32_t oldCount = AtomicLoad(&m_Count);
    for (;;)
    {
        if (oldCount == kLowestCount)
        {
            oldCount = AtomicLoad(&m_Count);
            continue;
        }
        if (AtomicCompareExchangeObserve(&m_Count, oldCount - 1, &oldCount))
            break;
    }
    if (oldCount <= 0)
        m_Semaphore.WaitForSignal();
    AtomicMemoryBarrier();
}
