#pragma once
// Lock-free containers of the job system and the input threads: an intrusive stack, a
// multi-producer queue, a tagged list head and a ring of variable-size messages.
//
// Every head that is popped from is a {pointer, tag} pair changed with a double-width
// compare-and-swap, and every successful update changes the tag. A plain pointer
// compare-and-swap would accept a head that went A -> B -> A meanwhile (ABA) and link a node
// that was already taken. Nodes must stay valid memory (pooled, never freed) while any thread
// may still read them: a consumer may read a node's next link after another thread took it.

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/AtomicOps.h"

// Intrusive node: the first word links to the next node; queue nodes carry three payload words.
struct AtomicNode
{
    AtomicNode* _next;
    atomic_word data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* n) { __atomic_store_n(&_next, n, __ATOMIC_RELEASE); }
};

class alignas(64) AtomicStack
{
public:
    AtomicStack() { m_Head.lo = 0; m_Head.hi = 0; }

    void Push(AtomicNode* node) { PushAll(node, node); }
    // Pushes a chain already linked first .. last.
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    // Takes the whole chain (or null) and leaves the stack empty.
    AtomicNode* PopAll();
    bool IsEmpty() const { return __atomic_load_n(&m_Head.lo, __ATOMIC_ACQUIRE) == 0; }

private:
    atomic_word2 m_Head; // {top node, tag}
};

// The stack on its own cache line, allocated with label Thread; destroying frees the block only.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);

// Many producers; consumers take nodes one at a time. The queue always holds one dummy node.
// Dequeue hands back the former dummy carrying the payload of the first element, so payloads
// move one node backwards: owners that keep a back-pointer to their node refresh it.
class alignas(64) AtomicQueue
{
public:
    explicit AtomicQueue(AtomicNode* dummy);

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Dequeue();
    bool IsEmpty() const;

    AtomicNode* GetDummy() const { return reinterpret_cast<AtomicNode*>(__atomic_load_n(&m_Head.lo, __ATOMIC_ACQUIRE)); }
    MemLabelId GetLabel() const { return m_Label; }

private:
    friend AtomicQueue* CreateAtomicQueue(MemLabelId label);
    atomic_word2 m_Head; // {dummy node, tag}
    AtomicNode* m_Tail;
    MemLabelId m_Label;
};

AtomicQueue* CreateAtomicQueue(MemLabelId label);
// The owner empties the queue first; the remaining dummy node and the block are freed.
void DestroyAtomicQueue(AtomicQueue* queue);

// A {pointer, tag} pair read and written only as one unit. The pointer heads an intrusive list.
class alignas(16) TaggedList
{
public:
    TaggedList() { Clear(); }

    void Clear() { Store(nullptr, 0); }
    uint64_t LoadTag() { return AtomicLoad128(&m_Pair).hi; }
    AtomicNode* LoadPointer() { return reinterpret_cast<AtomicNode*>(AtomicLoad128(&m_Pair).lo); }
    void Load(AtomicNode** outPointer, uint64_t* outTag);
    // Pushes first .. last while the tag still equals expectedTag.
    bool PushIfTag(AtomicNode* first, AtomicNode* last, uint64_t expectedTag);
    // Stores {null, newTag} and returns the old pointer.
    AtomicNode* Exchange(uint64_t newTag);
    void Store(AtomicNode* pointer, uint64_t tag);
    // When the pair is {pointer, tag}: stores {null, tag + 1} and returns pointer; else null.
    AtomicNode* CompareAndClear(AtomicNode* pointer, uint64_t tag);

private:
    atomic_word2 m_Pair;
};

// Many writers, one reader. Each message is a 32-bit length header and its payload, taking
// (length + 7) & ~3 bytes; messages may wrap around the end of the buffer. Writers reserve
// concurrently and become visible to the reader strictly in reservation order.
class AtomicMessageRing
{
public:
    // size: a power of two.
    explicit AtomicMessageRing(uint32_t size);
    ~AtomicMessageRing();
    AtomicMessageRing(const AtomicMessageRing&) = delete;
    AtomicMessageRing& operator=(const AtomicMessageRing&) = delete;

    void* Reserve(uint32_t length);
    void Write(void* place, const void* data, uint32_t offset, uint32_t length);
    void Commit(void* place, const void* data, uint32_t offset, uint32_t length);

    // Reader side: copies the next committed message (at most capacity bytes) and advances the
    // read position. Returns the message length, or -1 when no committed message is waiting.
    int64_t ReadMessage(void* dst, uint32_t capacity);

    uint32_t GetSize() const { return m_Size; }
    uint32_t GetReadPosition() const { return AtomicLoad(&m_Read); }
    uint32_t GetWritePosition() const { return static_cast<uint32_t>(AtomicLoad(&m_Write)); }
    uint32_t GetCommitPosition() const { return AtomicLoad(&m_Commit); }
    char* GetBuffer() const { return m_Buffer; }
    // For tests and recovery: moves all three positions.
    void SetPositions(uint32_t read, uint32_t write);

private:
    static uint32_t MessageSpan(uint32_t length) { return (length + 7) & ~3u; }
    void CopyOut(uint32_t from, void* dst, uint32_t n) const;

    char* m_Buffer;
    char* m_BufferEnd;
    uint32_t m_Size;
    uint32_t m_Read = 0;
    uint32_t m_Commit = 0;
    // Write offset in the low half; the high half counts reservations, so a writer that read
    // the positions before a full turn of the ring cannot succeed with stale room checks.
    uint64_t m_Write = 0;
};
