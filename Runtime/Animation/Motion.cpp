#include "Runtime/Animation/Motion.h"

#include <algorithm>

#include "Runtime/BaseClasses/MessageHandler.h"

void Motion::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageArgument argument(message.parameterType, this);
    m_DependencyLinks.SendMessage(message, argument);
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
    m_DependencyLinks.Clear();
    m_Holders.clear();
    m_UserList.ReleaseUsers();
}

void Motion::CleanupBeforeDestroy()
{
    ReleaseBeforeDestroy();
    Super::CleanupBeforeDestroy();
}
