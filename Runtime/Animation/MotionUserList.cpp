#include "Runtime/Animation/MotionUserList.h"

#include <algorithm>

MotionUserRecord::MotionUserRecord(MotionUserList* list, void* userData, Callback callback)
    : m_List(list), m_UserData(userData), m_Callback(callback)
{
    if (m_List != nullptr)
        m_List->AddUser(*this);
}

MotionUserRecord::MotionUserRecord(const MotionUserRecord& other)
{
    *this = other;
}

MotionUserRecord& MotionUserRecord::operator=(const MotionUserRecord& other)
{
    if (this == &other || (m_List == other.m_List && m_UserData == other.m_UserData))
        return *this;
    Detach();
    m_List = other.m_List;
    m_UserData = other.m_UserData;
    m_Callback = other.m_Callback;
    if (m_List != nullptr)
        m_List->AddUser(*this);
    return *this;
}

void MotionUserRecord::Clear()
{
    m_List = nullptr;
    m_UserData = nullptr;
    m_Callback = nullptr;
}

void MotionUserRecord::Detach()
{
    if (m_List != nullptr)
    {
        m_List->RemoveUser(*this);
        m_List = nullptr;
    }
}

void MotionUserRecord::Call(int32_t code) const
{
    if (m_Callback != nullptr)
        m_Callback(m_UserData, code);
}

MotionUserList::MotionUserList() : m_Users(kMemAnimation)
{
}

MotionUserList::~MotionUserList()
{
    for (MotionUserRecord* record : m_Users)
        record->m_List = nullptr;
}

void MotionUserList::AddUser(MotionUserRecord& record)
{
    record.m_List = this;
    m_Users.push_back(&record);
}

void MotionUserList::RemoveUser(MotionUserRecord& record)
{
    auto it = std::find(m_Users.begin(), m_Users.end(), &record);
    if (it != m_Users.end())
        m_Users.erase(it);
}

bool MotionUserList::Contains(const MotionUserRecord& record) const
{
    return std::find(m_Users.begin(), m_Users.end(), &record) != m_Users.end();
}

void MotionUserList::NotifyUsers(int32_t code)
{
    const dynamic_array<MotionUserRecord*> users(m_Users, kMemTempAlloc);
    for (MotionUserRecord* record : users)
    {
        // A user that left during an earlier call may have destroyed its record with it.
        if (Contains(*record))
            record->Call(code);
    }
}

void MotionUserList::ReleaseUsers()
{
    // One user at a time, each taken out before its call: a call that destroys another user's record
    // (its destructor leaves this list) then never leaves a stale entry to be called.
    while (!m_Users.empty())
    {
        MotionUserRecord* record = m_Users.front();
        m_Users.erase(m_Users.begin());
        const MotionUserRecord::Callback callback = record->m_Callback;
        void* userData = record->m_UserData;
        record->Clear();
        if (callback != nullptr)
            callback(userData, MotionUserRecord::kOwnerGone);
    }
    m_Users.clear_dealloc();
}
