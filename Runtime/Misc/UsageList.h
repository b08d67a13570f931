#pragma once
// Mutual ties between engine objects that use one another (animation controllers, their motions and
// animators): a UsageList holds any number of ties of one kind, a UsageNode is one tie of an object
// into another object's list. Every tie is back-indexed on both sides, so adding or removing one costs
// constant time and no list is ever searched.

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class Object;
class MessageIdentifier;
struct MessageArgument;
class UsageNode;
class UsageList;

struct UsageEntry
{
    void* counterpart = nullptr; // a UsageNode (backIndex -1) or a UsageList
    int32_t backIndex = -1;
};

class UsageNode
{
public:
    explicit UsageNode(Object* owner) : m_Owner(owner) {}
    ~UsageNode() { Clear(); }
    UsageNode(const UsageNode&) = delete;
    UsageNode& operator=(const UsageNode&) = delete;

    // Unties the node from its list.
    void Clear();
    Object* GetOwner() const { return m_Owner; }
    UsageList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }

private:
    friend class UsageList;
    // The owner comes first in both records, so an entry's counterpart gives the object at the other
    // end without knowing which record it is.
    Object* m_Owner;
    UsageList* m_List = nullptr;
    int32_t m_Index = -1;
};

class UsageList
{
public:
    explicit UsageList(Object* owner) : m_Owner(owner) {}
    ~UsageList() { Clear(); }
    UsageList(const UsageList&) = delete;
    UsageList& operator=(const UsageList&) = delete;

    // Ties the node into this list, untying it from any list first.
    void AddNode(UsageNode& node);
    // Ties two lists to each other (the same two lists may be tied more than once).
    void AddMutual(UsageList& other);
    // Removes the entry at a position, keeping every back reference right.
    void RemoveAt(int32_t position);
    // Cuts every tie and releases the storage.
    void Clear();
    void Reserve(size_t count);
    // Delivers the message to the owner of every counterpart, last entry first; handlers may tie or
    // untie while it runs.
    void SendMessage(const MessageIdentifier& message);
    void SendMessage(const MessageIdentifier& message, MessageArgument& argument);

    Object* GetOwner() const { return m_Owner; }
    size_t GetEntryCount() const { return m_Entries.size(); }
    size_t GetCapacity() const { return m_Entries.capacity(); }
    const UsageEntry& GetEntry(size_t position) const { return m_Entries[position]; }
    // The object at the other end of an entry.
    Object* GetCounterpartOwner(size_t position) const;

private:
    Object* m_Owner;
    dynamic_array<UsageEntry> m_Entries{kMemDynamicArray};
};
