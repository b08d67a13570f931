#include "Runtime/Threads/AtomicContainers.h"

#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"

static atomic_word2 LoadPairRelaxed(const atomic_word2* p)
{
    // May be torn; every use is validated by a double-width compare-and-swap.
    return atomic_word2{__atomic_load_n(&p->lo, __ATOMIC_ACQUIRE), __atomic_load_n(&p->hi, __ATOMIC_ACQUIRE)};
}

// ---- AtomicStack --------------------------------------------------------------------------------

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    atomic_word2 cur = LoadPairRelaxed(&m_Head);
    for (;;)
    {
        last->SetNext(reinterpret_cast<AtomicNode*>(cur.lo));
        atomic_word2 next{reinterpret_cast<uintptr_t>(first), cur.hi + 1};
        if (AtomicCompareExchange128(&m_Head, next, &cur))
            return;
    }
}

AtomicNode* AtomicStack::Pop()
{
    atomic_word2 cur = LoadPairRelaxed(&m_Head);
    for (;;)
    {
        AtomicNode* top = reinterpret_cast<AtomicNode*>(cur.lo);
        if (top == nullptr)
            return nullptr;
        atomic_word2 next{reinterpret_cast<uintptr_t>(top->Next()), cur.hi + 1};
        if (AtomicCompareExchange128(&m_Head, next, &cur))
            return top;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    atomic_word2 cur = LoadPairRelaxed(&m_Head);
    for (;;)
    {
        if (cur.lo == 0)
            return nullptr;
        atomic_word2 next{0, cur.hi + 1};
        if (AtomicCompareExchange128(&m_Head, next, &cur))
            return reinterpret_cast<AtomicNode*>(cur.lo);
    }
}

AtomicStack* CreateAtomicStack()
{
    void* mem = MallocWithLabel(sizeof(AtomicStack), kMemThread, 64, "", __LINE__);
    return new (mem) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    FreeWithLabel(stack, kMemThread);
}

// ---- AtomicQueue --------------------------------------------------------------------------------

AtomicQueue::AtomicQueue(AtomicNode* dummy)
{
    dummy->SetNext(nullptr);
    m_Head.lo = reinterpret_cast<uintptr_t>(dummy);
    m_Head.hi = 0;
    m_Tail = dummy;
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->SetNext(nullptr);
    AtomicNode* prev = __atomic_exchange_n(&m_Tail, last, __ATOMIC_SEQ_CST);
    prev->SetNext(first);
}

AtomicNode* AtomicQueue::Dequeue()
{
    atomic_word2 cur = LoadPairRelaxed(&m_Head);
    for (;;)
    {
        AtomicNode* dummy = reinterpret_cast<AtomicNode*>(cur.lo);
        AtomicNode* next = dummy->Next();
        if (next == nullptr)
        {
            // Empty, unless the head moved while we looked.
            atomic_word2 again = LoadPairRelaxed(&m_Head);
            if (again.lo == cur.lo && again.hi == cur.hi)
                return nullptr;
            cur = again;
            continue;
        }
        atomic_word payload[3];
        for (int i = 0; i < 3; ++i)
            payload[i] = __atomic_load_n(&next->data[i], __ATOMIC_RELAXED);
        atomic_word2 want{reinterpret_cast<uintptr_t>(next), cur.hi + 1};
        if (AtomicCompareExchange128(&m_Head, want, &cur))
        {
            for (int i = 0; i < 3; ++i)
                __atomic_store_n(&dummy->data[i], payload[i], __ATOMIC_RELAXED); // a stale consumer may still read it
            return dummy;
        }
    }
}

bool AtomicQueue::IsEmpty() const
{
    return GetDummy()->Next() == nullptr;
}

AtomicQueue* CreateAtomicQueue(MemLabelId label)
{
    void* mem = MallocWithLabel(sizeof(AtomicQueue), label, 64, "", __LINE__);
    AtomicNode* dummy = static_cast<AtomicNode*>(MallocWithLabel(sizeof(AtomicNode), label, 16, "", __LINE__));
    std::memset(dummy, 0, sizeof(AtomicNode));
    AtomicQueue* q = new (mem) AtomicQueue(dummy);
    q->m_Label = label;
    return q;
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    if (queue == nullptr)
        return;
    MemLabelId label = queue->GetLabel();
    FreeWithLabel(queue->GetDummy(), label);
    queue->~AtomicQueue();
    FreeWithLabel(queue, label);
}

// ---- TaggedList ---------------------------------------------------------------------------------

void TaggedList::Load(AtomicNode** outPointer, uint64_t* outTag)
{
    atomic_word2 v = AtomicLoad128(&m_Pair);
    *outPointer = reinterpret_cast<AtomicNode*>(v.lo);
    *outTag = v.hi;
}

bool TaggedList::PushIfTag(AtomicNode* first, AtomicNode* last, uint64_t expectedTag)
{
    atomic_word2 cur = AtomicLoad128(&m_Pair);
    if (cur.hi != expectedTag)
        return false;
    for (;;)
    {
        last->SetNext(reinterpret_cast<AtomicNode*>(cur.lo));
        atomic_word2 want{reinterpret_cast<uintptr_t>(first), expectedTag};
        if (AtomicCompareExchange128(&m_Pair, want, &cur))
            return true;
        if (cur.hi != expectedTag)
            return false;
    }
}

AtomicNode* TaggedList::Exchange(uint64_t newTag)
{
    atomic_word2 cur = LoadPairRelaxed(&m_Pair);
    atomic_word2 want{0, newTag};
    while (!AtomicCompareExchange128(&m_Pair, want, &cur))
    {
    }
    return reinterpret_cast<AtomicNode*>(cur.lo);
}

void TaggedList::Store(AtomicNode* pointer, uint64_t tag)
{
    AtomicStore128(&m_Pair, atomic_word2{reinterpret_cast<uintptr_t>(pointer), tag});
}

AtomicNode* TaggedList::CompareAndClear(AtomicNode* pointer, uint64_t tag)
{
    atomic_word2 expected{reinterpret_cast<uintptr_t>(pointer), tag};
    atomic_word2 want{0, tag + 1};
    if (AtomicCompareExchange128(&m_Pair, want, &expected))
        return pointer;
    return nullptr;
}

// ---- AtomicMessageRing --------------------------------------------------------------------------

AtomicMessageRing::AtomicMessageRing(uint32_t size)
{
    m_Size = size;
    m_Buffer = static_cast<char*>(MallocWithLabel(size, kMemThread, 16, "", __LINE__));
    m_BufferEnd = m_Buffer + size;
}

AtomicMessageRing::~AtomicMessageRing()
{
    FreeWithLabel(m_Buffer, kMemThread);
}

void AtomicMessageRing::SetPositions(uint32_t read, uint32_t write)
{
    AtomicStore(&m_Read, read);
    AtomicStore(&m_Commit, write);
    AtomicStore(&m_Write, static_cast<uint64_t>(write));
}

void* AtomicMessageRing::Reserve(uint32_t length)
{
    const uint32_t need = MessageSpan(length);
    const uint32_t size = m_Size;
    uint64_t wfull = AtomicLoad(&m_Write);
    for (;;)
    {
        const uint32_t w = static_cast<uint32_t>(wfull);
        const uint32_t r = AtomicLoad(&m_Read);
        if (r - w == 1 || (r == 0 && w == size - 1))
            return nullptr; // full
        if (r > w && static_cast<uint64_t>(w) + need >= r)
            return nullptr; // would run into unread data
        const uint64_t end = static_cast<uint64_t>(w) + need;
        const uint32_t wrapped = static_cast<uint32_t>(end & (size - 1));
        if (wrapped != end && r <= w && wrapped >= r)
            return nullptr; // wraps into unread data
        if (need >= size)
            return nullptr;
        const uint64_t next = ((wfull >> 32) + 1) << 32 | wrapped;
        if (AtomicCompareExchangeObserve(&m_Write, next, &wfull))
        {
            char* place = m_Buffer + w;
            std::memcpy(place, &length, sizeof(uint32_t));
            return place;
        }
    }
}

void AtomicMessageRing::Write(void* place, const void* data, uint32_t offset, uint32_t length)
{
    const char* src = static_cast<const char*>(data);
    char* dst = static_cast<char*>(place) + 4 + offset;
    if (dst < m_BufferEnd)
    {
        size_t fits = static_cast<size_t>(m_BufferEnd - dst);
        size_t first = length < fits ? length : fits;
        std::memcpy(dst, src, first);
        if (first < length)
            std::memcpy(m_Buffer, src + first, length - first);
    }
    else
    {
        std::memcpy(m_Buffer + (dst - m_BufferEnd), src, length);
    }
}

void AtomicMessageRing::Commit(void* place, const void* data, uint32_t offset, uint32_t length)
{
    if (data != nullptr && length > 0)
        Write(place, data, offset, length);
    uint32_t headerLength;
    std::memcpy(&headerLength, place, sizeof(uint32_t));
    const uint32_t mine = static_cast<uint32_t>(static_cast<char*>(place) - m_Buffer);
    for (;;)
    {
        uint32_t c = AtomicLoad(&m_Commit);
        while (c != mine)
        {
            Thread::Sleep(0.000001);
            c = AtomicLoad(&m_Commit);
        }
        if (AtomicCompareExchange(&m_Commit, (c + MessageSpan(headerLength)) & (m_Size - 1), c))
            return;
    }
}

void AtomicMessageRing::CopyOut(uint32_t from, void* dst, uint32_t n) const
{
    uint32_t first = m_Size - from;
    if (first > n)
        first = n;
    std::memcpy(dst, m_Buffer + from, first);
    if (first < n)
        std::memcpy(static_cast<char*>(dst) + first, m_Buffer, n - first);
}

int64_t AtomicMessageRing::ReadMessage(void* dst, uint32_t capacity)
{
    const uint32_t r = AtomicLoad(&m_Read);
    if (r == AtomicLoad(&m_Commit))
        return -1;
    uint32_t length;
    std::memcpy(&length, m_Buffer + r, sizeof(uint32_t));
    uint32_t n = length < capacity ? length : capacity;
    CopyOut((r + 4) & (m_Size - 1), dst, n);
    AtomicStore(&m_Read, (r + MessageSpan(length)) & (m_Size - 1));
    return length;
}
