#pragma once
// Shared by the allocator tests: records log entries while a capture is alive.

#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"

class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        uint32_t mode;
        int line;
    };

    LogCapture()
    {
        Entries().clear();
        SetLogEntryHook(&Record);
    }
    ~LogCapture() { SetLogEntryHook(nullptr); }

    const std::vector<Entry>& entries() const { return Entries(); }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const Entry& e : Entries())
            if (e.message.find(text) != std::string::npos)
                ++n;
        return n;
    }
    const Entry* Find(const std::string& text) const
    {
        for (const Entry& e : Entries())
            if (e.message.find(text) != std::string::npos)
                return &e;
        return nullptr;
    }

private:
    static std::vector<Entry>& Entries()
    {
        static std::vector<Entry> e;
        return e;
    }
    static void Record(const LogEntryData& entry) { Entries().push_back(Entry{entry.message, entry.mode, entry.line}); }
};
