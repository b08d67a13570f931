#pragma once
// IntrusiveList: a circular doubly linked list whose nodes live inside their owners, so linking and
// unlinking never allocate. The behaviour managers keep their per-frame lists in it; a behaviour
// embeds one node per list it can join.

#include <cstddef>

class Behaviour;

struct IntrusiveListNode
{
    IntrusiveListNode* previous = nullptr;
    IntrusiveListNode* next = nullptr;
    // The behaviour that holds the node.
    Behaviour* owner = nullptr;

    IntrusiveListNode() = default;
    explicit IntrusiveListNode(Behaviour* o) : owner(o) {}
    IntrusiveListNode(const IntrusiveListNode&) = delete;
    IntrusiveListNode& operator=(const IntrusiveListNode&) = delete;
    ~IntrusiveListNode() { Unlink(); }

    // A node is linked exactly when its previous pointer is set.
    bool IsLinked() const { return previous != nullptr; }

    // Takes the node out of whatever list holds it; nothing when it is not linked.
    void Unlink()
    {
        if (previous == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }

    // Links `node` (unlinked first) just before this node.
    void InsertBefore(IntrusiveListNode& node)
    {
        node.Unlink();
        node.previous = previous;
        node.next = this;
        previous->next = &node;
        previous = &node;
    }
};

class IntrusiveList
{
public:
    IntrusiveList() { m_Head.previous = m_Head.next = &m_Head; }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;
    // Leaves the nodes unlinked (they belong to their owners).
    ~IntrusiveList() { Clear(); }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    IntrusiveListNode& Front() { return *m_Head.next; }
    IntrusiveListNode& Back() { return *m_Head.previous; }
    IntrusiveListNode* End() { return &m_Head; }
    const IntrusiveListNode* End() const { return &m_Head; }
    IntrusiveListNode* First() { return m_Head.next; }

    // Appends at the tail (inserting before the head).
    void PushBack(IntrusiveListNode& node) { m_Head.InsertBefore(node); }

    // Moves every node of `other`, in order, to the tail of this list; `other` ends empty.
    void SpliceBack(IntrusiveList& other)
    {
        if (other.IsEmpty())
            return;
        IntrusiveListNode* first = other.m_Head.next;
        IntrusiveListNode* last = other.m_Head.previous;
        first->previous = m_Head.previous;
        m_Head.previous->next = first;
        last->next = &m_Head;
        m_Head.previous = last;
        other.m_Head.previous = other.m_Head.next = &other.m_Head;
    }

    // Exchanges the contents of two lists, repairing the self-links of an empty side.
    void Swap(IntrusiveList& other)
    {
        IntrusiveListNode* aNext = m_Head.next;
        IntrusiveListNode* aPrev = m_Head.previous;
        IntrusiveListNode* bNext = other.m_Head.next;
        IntrusiveListNode* bPrev = other.m_Head.previous;
        const bool aEmpty = aNext == &m_Head;
        const bool bEmpty = bNext == &other.m_Head;
        if (bEmpty)
            m_Head.next = m_Head.previous = &m_Head;
        else
        {
            m_Head.next = bNext;
            m_Head.previous = bPrev;
            bNext->previous = &m_Head;
            bPrev->next = &m_Head;
        }
        if (aEmpty)
            other.m_Head.next = other.m_Head.previous = &other.m_Head;
        else
        {
            other.m_Head.next = aNext;
            other.m_Head.previous = aPrev;
            aNext->previous = &other.m_Head;
            aPrev->next = &other.m_Head;
        }
    }

    // Unlinks every node.
    void Clear()
    {
        while (!IsEmpty())
            m_Head.next->Unlink();
    }

    size_t Size() const
    {
        size_t n = 0;
        for (const IntrusiveListNode* p = m_Head.next; p != &m_Head; p = p->next)
            ++n;
        return n;
    }

private:
    IntrusiveListNode m_Head;
};
