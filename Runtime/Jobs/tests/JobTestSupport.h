#pragma once
// Shared helpers of the job-system tests: a fixture that owns the main queue and a log capture.

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

class MainQueueFixture : public ::testing::Test
{
protected:
    static constexpr int kWorkers = 3;
    void SetUp() override
    {
        Thread::SetMainThread();
        CreateJobQueue("Job", "Worker", kWorkers);
    }
    void TearDown() override { DestroyJobQueue(); }
};

// Records the messages written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().clear();
        SetLogEntryHook(&Hook);
    }
    ~LogCapture() { SetLogEntryHook(nullptr); }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Messages();
    }
    int Count(const std::string& text)
    {
        int n = 0;
        for (const std::string& m : Get())
            n += m == text ? 1 : 0;
        return n;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> v;
        return v;
    }
    static void Hook(const LogEntryData& entry)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().push_back(entry.message != nullptr ? entry.message : "");
    }
};

// A job that blocks until released.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<int> entered{0};
    static void Run(void* p)
    {
        Gate* g = static_cast<Gate*>(p);
        g->entered.fetch_add(1);
        while (!g->open.load())
            std::this_thread::yield();
    }
    void WaitEntered(int n = 1)
    {
        while (entered.load() < n)
            std::this_thread::yield();
    }
};

inline void Increment(void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); }
