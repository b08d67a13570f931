#include "Runtime/Misc/UsageList.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"

void UsageNode::Clear()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveAt(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

void UsageList::AddNode(UsageNode& node)
{
    if (node.m_List != nullptr)
    {
        node.m_List->RemoveAt(node.m_Index);
        node.m_List = nullptr;
        node.m_Index = -1;
    }
    node.m_List = this;
    node.m_Index = static_cast<int32_t>(m_Entries.size());
    m_Entries.push_back(UsageEntry{&node, -1});
}

void UsageList::AddMutual(UsageList& other)
{
    int32_t i = static_cast<int32_t>(m_Entries.size());
    int32_t j = static_cast<int32_t>(other.m_Entries.size());
    m_Entries.push_back(UsageEntry{&other, j});
    other.m_Entries.push_back(UsageEntry{this, i});
}

void UsageList::RemoveAt(int32_t position)
{
    const int32_t last = static_cast<int32_t>(m_Entries.size()) - 1;
    if (position != last)
    {
        const UsageEntry moved = m_Entries[static_cast<size_t>(last)];
        m_Entries[static_cast<size_t>(position)] = moved;
        if (moved.backIndex == -1)
            static_cast<UsageNode*>(moved.counterpart)->m_Index = position;
        else
            static_cast<UsageList*>(moved.counterpart)->m_Entries[static_cast<size_t>(moved.backIndex)].backIndex = position;
    }
    m_Entries.resize_uninitialized(static_cast<size_t>(last));
}

void UsageList::Clear()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const UsageEntry entry = m_Entries[i];
        if (entry.backIndex == -1)
        {
            UsageNode* node = static_cast<UsageNode*>(entry.counterpart);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
        {
            static_cast<UsageList*>(entry.counterpart)->RemoveAt(entry.backIndex);
        }
    }
    dynamic_array<UsageEntry> released(kMemDynamicArray);
    m_Entries.swap(released);
}

void UsageList::Reserve(size_t count)
{
    if (m_Entries.capacity() < count)
        m_Entries.reserve(count);
}

Object* UsageList::GetCounterpartOwner(size_t position) const
{
    // Both records begin with their owner.
    return *static_cast<Object* const*>(m_Entries[position].counterpart);
}

void UsageList::SendMessage(const MessageIdentifier& message)
{
    MessageArgument none;
    SendMessage(message, none);
}

void UsageList::SendMessage(const MessageIdentifier& message, MessageArgument& argument)
{
    int32_t k = static_cast<int32_t>(m_Entries.size());
    while (k > 0)
    {
        int32_t i = k - 1;
        SendMessageToObject(GetCounterpartOwner(static_cast<size_t>(i)), message, argument);
        int32_t count = static_cast<int32_t>(m_Entries.size());
        k = count < i ? count : i;
    }
}
