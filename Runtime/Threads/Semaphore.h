#pragma once
// Counting semaphores. Signals given before a wait are remembered by the count; waits have no
// time-out. Reset drops the signals that were not consumed yet.

#include <semaphore.h>

class PlatformSemaphore
{
public:
    void Create();
    void Destroy();
    void Reset();
    void WaitForSignal();
    void Signal();
    bool IsCreated() const { return m_Created; }

private:
    sem_t m_Semaphore;
    bool m_Created = false;
};

class Semaphore
{
public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal() { m_Semaphore.WaitForSignal(); }
    void Signal() { m_Semaphore.Signal(); }
    void Reset() { m_Semaphore.Reset(); }

private:
    PlatformSemaphore m_Semaphore;
};
