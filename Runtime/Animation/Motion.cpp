#include "Runtime/Animation/Motion.h"

#include <algorithm>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"

void Motion::AddObjectUser(Object& user)
{
    const int32_t id = user.GetInstanceID();
    if (std::find(m_Users.begin(), m_Users.end(), id) == m_Users.end())
        m_Users.push_back(id);
}

void Motion::RemoveObjectUser(Object& user)
{
    m_Users.erase(std::remove(m_Users.begin(), m_Users.end(), user.GetInstanceID()), m_Users.end());
}

void Motion::NotifyObjectUsers(const MessageIdentifier& message)
{
    const std::vector<int32_t> users = m_Users;
    for (int32_t id : users)
    {
        Object* user = Object::IDToPointerMaybeThreaded(id, false);
        if (user == nullptr)
        {
            m_Users.erase(std::remove(m_Users.begin(), m_Users.end(), id), m_Users.end());
            continue;
        }
        MessageArgument argument(message.parameterType, this);
        SendMessageToObject(user, message, argument);
    }
}

void Motion::AddAnimationSetHolder(AnimationSetHolderCallback callback, void* userData)
{
    for (const auto& h : m_Holders)
        if (h->GetCallback() == callback && h->GetUserData() == userData)
            return;
    m_Holders.push_back(std::make_unique<MotionUserRecord>(&m_UserList, userData, callback));
}

void Motion::RemoveAnimationSetHolder(AnimationSetHolderCallback callback, void* userData)
{
    // The record's destructor takes it out of the list.
    m_Holders.erase(std::remove_if(m_Holders.begin(), m_Holders.end(),
                                   [&](const std::unique_ptr<MotionUserRecord>& h)
                                   { return h->GetCallback() == callback && h->GetUserData() == userData; }),
                    m_Holders.end());
}

void Motion::NotifyAnimationSetHolders(int32_t code)
{
    m_UserList.NotifyUsers(code);
}

void Motion::ReleaseBeforeDestroy()
{
    m_Users.clear();
    m_Holders.clear();
    m_UserList.ReleaseUsers();
}

void Motion::CleanupBeforeDestroy()
{
    ReleaseBeforeDestroy();
    Super::CleanupBeforeDestroy();
}
