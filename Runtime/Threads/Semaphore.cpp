#include "Runtime/Threads/Semaphore.h"

#include <cerrno>

void PlatformSemaphore::Create()
{
    sem_init(&m_Semaphore, 0, 0);
    m_Created = true;
}

void PlatformSemaphore::Destroy()
{
    if (m_Created)
        sem_destroy(&m_Semaphore);
    m_Created = false;
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}

void PlatformSemaphore::WaitForSignal()
{
    // A signal handler may interrupt the wait; that is not a signal of ours.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void PlatformSemaphore::Signal() { sem_post(&m_Semaphore); }
