#pragma once
// A fixed-capacity list of callbacks that subsystems register into and that the owner of an event
// invokes as a whole. Filled on the main thread during start-up; removing entries while the array
// is being invoked is allowed on the invoking thread (the slot is cleared and compacted afterwards).

#include <cstdint>

#include "Runtime/Logging/LogAssert.h"

inline constexpr uint32_t kMaxCallback = 128;

template<typename... Args>
class CallbackArray
{
public:
    typedef void (*FunctionType)(Args...);
    typedef void (*FunctionWithUserDataType)(const void* userData, Args...);

    // Adds {plain, userData} when `plain` is given, else {withUserData, userData}. The 129th
    // registration is fatal.
    void Register(FunctionType plain, FunctionWithUserDataType withUserData, const void* userData)
    {
        if (m_Count >= kMaxCallback)
        {
            DebugStringToFile("Callback registration failed. Increase kMaxCallback.", "", 191, kError | kFatal);
            return;
        }
        Entry& e = m_Entries[m_Count++];
        if (plain != nullptr)
        {
            e.function = reinterpret_cast<void*>(plain);
            e.userData = userData;
            e.hasUserData = false;
        }
        else
        {
            e.function = reinterpret_cast<void*>(withUserData);
            e.userData = userData;
            e.hasUserData = true;
        }
    }
    void Register(FunctionType plain) { Register(plain, nullptr, nullptr); }
    void Register(FunctionWithUserDataType withUserData, const void* userData) { Register(nullptr, withUserData, userData); }

    // Removes the first entry with this function and user data.
    void Unregister(FunctionType plain, const void* userData = nullptr) { UnregisterImpl(reinterpret_cast<void*>(plain), userData); }
    void Unregister(FunctionWithUserDataType withUserData, const void* userData) { UnregisterImpl(reinterpret_cast<void*>(withUserData), userData); }

    bool IsRegistered(FunctionType plain, const void* userData = nullptr) const { return Find(reinterpret_cast<void*>(plain), userData) >= 0; }
    bool IsRegistered(FunctionWithUserDataType withUserData, const void* userData) const { return Find(reinterpret_cast<void*>(withUserData), userData) >= 0; }

    // Calls every entry in order. Entries cleared during the call are skipped; the count is re-read
    // every step so entries added during the call run too.
    void Invoke(Args... args)
    {
        m_Invoking = this;
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& e = m_Entries[i];
            if (e.function == nullptr)
                continue;
            if (e.hasUserData)
                reinterpret_cast<FunctionWithUserDataType>(e.function)(e.userData, args...);
            else
                reinterpret_cast<FunctionType>(e.function)(args...);
        }
        if (m_NeedsCompaction)
        {
            uint32_t kept = 0;
            for (uint32_t i = 0; i < m_Count; ++i)
            {
                if (m_Entries[i].function != nullptr)
                    m_Entries[kept++] = m_Entries[i];
            }
            for (uint32_t i = kept; i < m_Count; ++i)
                m_Entries[i] = Entry();
            m_Count = kept;
            m_NeedsCompaction = false;
        }
        m_Invoking = nullptr;
    }

    uint32_t GetNumRegistered() const { return m_Count; }
    bool IsInvoking() const { return m_Invoking != nullptr; }
    void Clear()
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            m_Entries[i] = Entry();
        m_Count = 0;
    }

private:
    struct Entry
    {
        void* function = nullptr;
        const void* userData = nullptr;
        bool hasUserData = false;
    };

    int Find(void* function, const void* userData) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].function == function && m_Entries[i].userData == userData)
                return static_cast<int>(i);
        }
        return -1;
    }

    void UnregisterImpl(void* function, const void* userData)
    {
        if (function == nullptr)
            return;
        int index = Find(function, userData);
        if (index < 0)
            return;
        m_Entries[index] = Entry();
        if (m_Invoking != nullptr)
        {
            // The running loop keeps its indices; the hole is closed when it finishes.
            m_NeedsCompaction = true;
            return;
        }
        --m_Count;
        for (uint32_t i = static_cast<uint32_t>(index); i < m_Count; ++i)
            m_Entries[i] = m_Entries[i + 1];
        m_Entries[m_Count] = Entry();
    }

    Entry m_Entries[kMaxCallback];
    uint32_t m_Count = 0;
    const void* m_Invoking = nullptr;
    bool m_NeedsCompaction = false;
};
