#include "Runtime/Scripting/ProfilerThreadRegistry.h"

void ProfilerThreadRegistry::RegisterThread(uint64_t threadID, const char* groupName, const char* threadName)
{
    std::unique_lock<std::shared_mutex> lock(m_ThreadsLock);
    m_Threads.push_back(Thread{threadID, groupName != nullptr ? groupName : "", threadName != nullptr ? threadName : ""});
}

void ProfilerThreadRegistry::RegisterCreateThreadCallback(ProfilerCreateThreadCallback callback, void* userData)
{
    {
        std::lock_guard<std::mutex> lock(m_CallbacksMutex);
        m_Callbacks.push_back(Callback{callback, userData});
    }
    if (callback == nullptr)
        return;
    std::shared_lock<std::shared_mutex> lock(m_ThreadsLock);
    for (const Thread& t : m_Threads)
        callback(ProfilerThreadRecord{t.id, t.group.c_str(), t.name.c_str()}, userData);
}

void ProfilerThreadRegistry::UnregisterCreateThreadCallback(ProfilerCreateThreadCallback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(m_CallbacksMutex);
    for (auto it = m_Callbacks.begin(); it != m_Callbacks.end(); ++it)
    {
        if (it->callback == callback && it->userData == userData)
        {
            m_Callbacks.erase(it);
            return;
        }
    }
}

size_t ProfilerThreadRegistry::GetCreateThreadCallbackCount() const
{
    std::lock_guard<std::mutex> lock(m_CallbacksMutex);
    return m_Callbacks.size();
}

ProfilerThreadRegistry* GetProfilerThreadRegistry()
{
    return nullptr;
}
