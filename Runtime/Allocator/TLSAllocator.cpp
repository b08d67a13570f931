#include "Runtime/Allocator/TLSAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <new>

static thread_local StackAllocator* tCurrentStackAllocator = nullptr;
// Never destroyed: threads may end after static destruction has begun.
static Mutex& TableMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* m = new (storage) Mutex();
    return *m;
}
static int gTLSAllocatorInstances = 0;

template<class U>
U* TLSAllocator<U>::GetCurrentAllocator() { return tCurrentStackAllocator; }

template<class U>
TLSAllocator<U>::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    if (gTLSAllocatorInstances > 0)
        DebugStringToFile("Only one instance of the TLS allocator is allowed because of TLS implementation", "", 22, kError);
    ++gTLSAllocatorInstances;
}

template<class U>
TLSAllocator<U>::~TLSAllocator()
{
    Mutex::AutoLock lock(TableMutex());
    for (int i = 0; i < kMaxThreads; ++i)
    {
        if (m_ThreadTempAllocators[i] != nullptr)
        {
            U* a = m_ThreadTempAllocators[i];
            m_ThreadTempAllocators[i] = nullptr;
            if (a == tCurrentStackAllocator)
                tCurrentStackAllocator = nullptr;
            a->~U();
            FreeWithLabel(a, kMemManager);
        }
    }
    --gTLSAllocatorInstances;
}

template<class U>
void* TLSAllocator<U>::Allocate(size_t size, int align)
{
    U* a = tCurrentStackAllocator;
    return a != nullptr ? a->Allocate(size, align) : nullptr;
}

template<class U>
void* TLSAllocator<U>::Reallocate(void* p, size_t size, int align)
{
    U* a = tCurrentStackAllocator;
    return a != nullptr ? a->Reallocate(p, size, align) : nullptr;
}

template<class U>
void TLSAllocator<U>::Deallocate(void* p) { TryDeallocate(p); }

template<class U>
bool TLSAllocator<U>::TryDeallocate(void* p)
{
    U* a = tCurrentStackAllocator;
    return a != nullptr && a->TryDeallocate(p);
}

template<class U>
bool TLSAllocator<U>::Contains(const void* p) const
{
    U* a = tCurrentStackAllocator;
    return a != nullptr && a->Contains(p);
}

template<class U>
size_t TLSAllocator<U>::GetPtrSize(const void* p) const
{
    uint32_t word = *reinterpret_cast<const uint32_t*>(static_cast<const char*>(p) - 8);
    return word >> 1;
}

template<class U>
size_t TLSAllocator<U>::GetAllocatedMemorySize() const
{
    size_t sum = 0;
    for (int i = 0; i < kMaxThreads; ++i)
        if (U* a = __atomic_load_n(&m_ThreadTempAllocators[i], __ATOMIC_ACQUIRE))
            sum += a->GetAllocatedMemorySize();
    return sum;
}

template<class U>
size_t TLSAllocator<U>::GetReservedMemorySize() const
{
    size_t sum = 0;
    for (int i = 0; i < kMaxThreads; ++i)
        if (U* a = __atomic_load_n(&m_ThreadTempAllocators[i], __ATOMIC_ACQUIRE))
            sum += a->GetReservedMemorySize();
    return sum;
}

template<class U>
size_t TLSAllocator<U>::GetOverheadMemorySize() const
{
    size_t sum = 0;
    for (int i = 0; i < kMaxThreads; ++i)
        if (U* a = __atomic_load_n(&m_ThreadTempAllocators[i], __ATOMIC_ACQUIRE))
            sum += a->GetOverheadMemorySize();
    return sum;
}

template<class U>
void TLSAllocator<U>::ThreadInitialize(BaseAllocator* stackAllocator)
{
    U* a = static_cast<U*>(stackAllocator);
    tCurrentStackAllocator = a;
    Mutex::AutoLock lock(TableMutex());
    for (int i = 0; i < kMaxThreads; ++i)
    {
        if (m_ThreadTempAllocators[i] == nullptr)
        {
            __atomic_store_n(&m_ThreadTempAllocators[i], a, __ATOMIC_RELEASE);
            return;
        }
    }
    // A thread beyond the table is served but not counted in the sums.
}

template<class U>
void TLSAllocator<U>::ThreadCleanup()
{
    U* a = tCurrentStackAllocator;
    if (a == nullptr)
        return;
    tCurrentStackAllocator = nullptr;
    {
        Mutex::AutoLock lock(TableMutex());
        for (int i = 0; i < kMaxThreads; ++i)
            if (m_ThreadTempAllocators[i] == a)
                __atomic_store_n(&m_ThreadTempAllocators[i], static_cast<U*>(nullptr), __ATOMIC_RELEASE);
    }
    a->~U();
    FreeWithLabel(a, kMemManager);
}

template<class U>
void TLSAllocator<U>::FrameMaintenance(bool cleanup)
{
    if (U* a = tCurrentStackAllocator)
        a->FrameMaintenance(cleanup);
}

template<class U>
bool TLSAllocator<U>::IsInAnotherThreadsBlock(const void* p) const
{
    Mutex::AutoLock lock(TableMutex());
    for (int i = 0; i < kMaxThreads; ++i)
    {
        U* a = m_ThreadTempAllocators[i];
        if (a != nullptr && a != tCurrentStackAllocator && a->InBlock(p))
            return true;
    }
    return false;
}

template class TLSAllocator<StackAllocator>;
