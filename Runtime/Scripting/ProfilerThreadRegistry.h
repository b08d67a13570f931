#pragma once
// The profiler's registry of named threads and of the thread-creation callbacks of native
// plug-ins. It exists only when a profiler is built into the player; this player has none, so
// GetProfilerThreadRegistry answers null and plug-ins are told so. The registry itself is kept
// whole so that a player with a profiler creates one and nothing else changes.

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

struct ProfilerThreadRecord
{
    uint64_t threadID;
    const char* groupName;
    const char* threadName;
};

typedef void (*ProfilerCreateThreadCallback)(const ProfilerThreadRecord& thread, void* userData);

class ProfilerThreadRegistry
{
public:
    // Adds a named thread (the profiler's side; read by the callbacks below).
    void RegisterThread(uint64_t threadID, const char* groupName, const char* threadName);

    // Appends (callback, user data), then calls the callback once for every registered thread
    // while holding the thread list's read lock.
    void RegisterCreateThreadCallback(ProfilerCreateThreadCallback callback, void* userData);

    // Removes the first entry whose callback and user data are both equal; later entries move down.
    void UnregisterCreateThreadCallback(ProfilerCreateThreadCallback callback, void* userData);

    size_t GetCreateThreadCallbackCount() const;

private:
    struct Thread
    {
        uint64_t id;
        std::string group;
        std::string name;
    };
    struct Callback
    {
        ProfilerCreateThreadCallback callback;
        void* userData;
    };

    mutable std::mutex m_CallbacksMutex;
    std::vector<Callback> m_Callbacks;
    mutable std::shared_mutex m_ThreadsLock;
    std::vector<Thread> m_Threads;
};

// Null in this player (no profiler is built in).
ProfilerThreadRegistry* GetProfilerThreadRegistry();
