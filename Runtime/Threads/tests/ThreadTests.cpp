#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <thread>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Allocator/tests/MemoryTestSupport.h"

namespace
{
class ThreadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeMainThread(); }
};

struct Observed
{
    char name[32] = {};
    size_t stackBlockSize = 0;
    bool isMain = true;
    bool sawQuit = false;
};

void* Observe(void* userData)
{
    Observed* o = static_cast<Observed*>(userData);
    pthread_getname_np(pthread_self(), o->name, sizeof(o->name));
    StackAllocator* s = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    o->stackBlockSize = s != nullptr ? s->GetBlockSize() : 0;
    o->isMain = Thread::IsMainThread();
    return nullptr;
}

void* WaitForQuit(void* userData)
{
    Thread* self = static_cast<Thread*>(userData);
    while (!self->IsQuitSignaled())
        Thread::Sleep(0.0001);
    return nullptr;
}
}

TEST_F(ThreadTest, RunsWithNameTemporaryStackAndStopsRunning)
{
    Observed o;
    Thread t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetPriority(), 2);
    EXPECT_EQ(t.GetTempAllocatorSize(), 0x10000u);
    t.SetName("Worker");
    t.SetTempAllocatorSize(128 * 1024);
    ASSERT_TRUE(t.Run(&Observe, &o));
    t.WaitForExit(false);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.IsQuitSignaled()); // WaitForExit(false) joins without raising quit
    EXPECT_STREQ(o.name, "Worker");
    EXPECT_EQ(o.stackBlockSize, 128u * 1024u);
    EXPECT_FALSE(o.isMain);
    EXPECT_TRUE(Thread::IsMainThread());
    // A record may be started again after it was joined.
    ASSERT_TRUE(t.Run(&Observe, &o));
    t.WaitForExit();
}

TEST_F(ThreadTest, LongNamesAreCutToWhatTheSystemAccepts)
{
    struct Case
    {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"Background Job.Worker 12", "Background Job."}, // 15 bytes kept
        {"exactly15chars!", "exactly15chars!"},
        {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"}, // never splits a UTF-8 sequence
    };
    for (const Case& c : cases)
    {
        Observed o;
        Thread t;
        t.SetName(c.given);
        ASSERT_TRUE(t.Run(&Observe, &o));
        t.WaitForExit();
        EXPECT_STREQ(o.name, c.expected);
    }
}

TEST_F(ThreadTest, WaitForExitSignalsQuit)
{
    Thread t;
    ASSERT_TRUE(t.Run(&WaitForQuit, &t));
    EXPECT_TRUE(t.IsRunning());
    t.WaitForExit(true);
    EXPECT_TRUE(t.IsQuitSignaled());
    EXPECT_FALSE(t.IsRunning());
}

TEST_F(ThreadTest, AThreadThatCouldNotStartIsNotRunning)
{
    Thread t;
    t.SetName("Impossible");
    // No system can give a thread a stack this large.
    EXPECT_FALSE(t.Run(&Observe, nullptr, size_t(1) << 60));
    EXPECT_FALSE(t.IsRunning());
    t.WaitForExit(); // nothing to join
    EXPECT_FALSE(t.IsRunning());
}

TEST_F(ThreadTest, IsMainThreadIsFalseElsewhere)
{
    bool other = true;
    std::thread([&] { other = Thread::IsMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(ThreadSleep, SplitsSecondsAndWholeMicroseconds)
{
    struct Case
    {
        double seconds;
        int64_t s;
        int64_t ns;
    };
    const Case cases[] = {{0.0000015, 0, 1000}, {2.5, 2, 500000000}, {0.0, 0, 0}, {1.0, 1, 0}, {0.25, 0, 250000000}};
    for (const Case& c : cases)
    {
        int64_t s, ns;
        Thread::SplitSleepTime(c.seconds, &s, &ns);
        EXPECT_EQ(s, c.s) << c.seconds;
        EXPECT_EQ(ns, c.ns) << c.seconds;
    }
    Thread::Sleep(0); // gives up the processor and returns
    Thread::Sleep(-1.0);
}

TEST(ThreadPriority, LevelsMapToSchedulingPriorities)
{
    // min 10, max 50, default 31
    EXPECT_EQ(Thread::ComputeSchedulingPriority(0, 10, 50, 31), 10);
    EXPECT_EQ(Thread::ComputeSchedulingPriority(1, 10, 50, 31), 20);
    EXPECT_EQ(Thread::ComputeSchedulingPriority(2, 10, 50, 31), 31);
    EXPECT_EQ(Thread::ComputeSchedulingPriority(3, 10, 50, 31), 10);
    EXPECT_EQ(Thread::ComputeSchedulingPriority(4, 10, 50, 31), 50);
    EXPECT_EQ(Thread::ComputeSchedulingPriority(5, 10, 50, 31), 50);
    EXPECT_EQ(Thread::ComputeSchedulingPriority(9, 10, 50, 31), 10);
}

TEST_F(ThreadTest, PriorityIsStoredAndKeptWhileRunning)
{
    Thread t;
    t.SetPriority(0);
    ASSERT_TRUE(t.Run(&WaitForQuit, &t));
    t.SetPriority(4);
    // Under the default time-sharing policy every level maps to the same priority: the level stays.
    EXPECT_EQ(t.GetPriority(), 4);
    t.WaitForExit();
}

namespace
{
struct SelfJoin
{
    Thread thread;
    Semaphore started; // the record holds the handle once Run has returned
};

void* JoinSelf(void* userData)
{
    SelfJoin* s = static_cast<SelfJoin*>(userData);
    s->started.WaitForSignal();
    s->thread.WaitForExit(false);
    return nullptr;
}
}

TEST_F(ThreadTest, JoiningItselfIsReportedAndTheOwnerCanStillJoin)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's join interceptor cannot take a thread joining itself";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the thread sanitizer's join interceptor cannot take a thread joining itself";
#endif
#endif
    LogCapture log;
    SelfJoin s;
    Thread& t = s.thread;
    t.SetName("Selfish");
    ASSERT_TRUE(t.Run(&JoinSelf, &s));
    s.started.Signal();
    while (t.IsRunning())
        Thread::Sleep(0.0001);
    t.WaitForExit(false);
    EXPECT_EQ(log.Count("***Thread 'Selfish' tried to join itself!***"), 1);
    EXPECT_EQ(log.Count("Error joining threads: "), 1);
}
