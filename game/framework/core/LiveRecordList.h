#pragma once
// LiveRecordList<T>: the class-wide list of every live record of one kind, for the rebinding
// passes that must reach records no owner registered. The list holds its records weakly: a record
// that nobody references any more drops out when the collector frees it, and Remove takes one out
// at once when its owner disposes of it. A walk only ever sees records that are still alive, and
// every change happens on the main thread, never from the collector. Main thread only.

#include <cstdint>
#include <vector>

#include "platform/managed/GCHandle.h"

namespace GameFramework
{
template<class T>
class LiveRecordList
{
public:
    void Add(T* record)
    {
        if (record != nullptr)
            m_Handles.push_back(Managed::NewWeakHandle(record));
    }
    // Takes the record out; false when it was not listed.
    bool Remove(T* record)
    {
        for (size_t i = 0; i < m_Handles.size(); ++i)
        {
            if (Managed::GetHandleTarget(m_Handles[i]) == record)
            {
                Managed::FreeHandle(m_Handles[i]);
                m_Handles.erase(m_Handles.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }
    bool Contains(T* record) const
    {
        for (uint32_t h : m_Handles)
            if (Managed::GetHandleTarget(h) == record)
                return true;
        return false;
    }
    // The live records in the order they were made; collected ones are dropped on the way. A
    // record added by the visitor is visited too; one removed by it is not.
    template<class F>
    void ForEach(F visit)
    {
        for (size_t i = 0; i < m_Handles.size();)
        {
            auto* record = static_cast<T*>(Managed::GetHandleTarget(m_Handles[i]));
            if (record == nullptr)
            {
                Managed::FreeHandle(m_Handles[i]);
                m_Handles.erase(m_Handles.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
            visit(record);
        }
    }
    int32_t Count()
    {
        int32_t n = 0;
        ForEach([&n](T*) { ++n; });
        return n;
    }

private:
    std::vector<uint32_t> m_Handles;
};
} // namespace GameFramework
