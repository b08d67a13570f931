#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/SimpleLock.h"

TEST(Mutex, RecursiveTryLockAndBlockUntilUnlocked)
{
    Mutex m;
    m.Lock();
    m.Lock();
    bool other = true;
    std::thread([&] { other = m.TryLock(); }).join();
    EXPECT_FALSE(other);
    m.Unlock();
    m.Unlock();
    std::thread([&] {
        other = m.TryLock();
        if (other)
            m.Unlock();
    }).join();
    EXPECT_TRUE(other);
    m.BlockUntilUnlocked(); // free: returns at once and leaves it free
    EXPECT_TRUE(m.TryLock());
    m.Unlock();

    // BlockUntilUnlocked waits for the holder.
    std::atomic<bool> released{false};
    m.Lock();
    std::thread waiter([&] {
        m.BlockUntilUnlocked();
        EXPECT_TRUE(released.load());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    released = true;
    m.Unlock();
    waiter.join();
}

TEST(Semaphore, SignalsAreCountedAndResetDropsThem)
{
    PlatformSemaphore s;
    s.Create();
    s.Signal();
    s.Signal();
    s.WaitForSignal();
    s.WaitForSignal();
    s.Signal();
    s.Signal();
    s.Reset();
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        s.WaitForSignal();
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(woke.load()); // the two earlier signals were dropped
    s.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
    s.Destroy();
}

TEST(SimpleLock, ContendedThreadsExcludeEachOther)
{
    SimpleLock lock;
    lock.Lock();
    EXPECT_EQ(lock.GetCount(), 1);
    lock.Unlock();
    EXPECT_EQ(lock.GetCount(), 0);

    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                SimpleLock::AutoLock l(lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(lock.GetCount(), 0);
}

TEST(ReadWriteSpinLock, CounterValuesAndWriterExclusion)
{
    ReadWriteSpinLock l;
    l.ReadLock();
    l.ReadLock();
    l.ReadLock();
    EXPECT_EQ(l.GetCounter(), 3u);
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        l.WriteLock();
        wrote = true;
        EXPECT_EQ(l.GetCounter(), 0xFFFFFFF1u);
        l.WriteUnlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(wrote.load());
    l.ReadUnlock();
    l.ReadUnlock();
    l.ReadUnlock();
    writer.join();
    EXPECT_TRUE(wrote.load());
    EXPECT_EQ(l.GetCounter(), 0u);

    long long value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10000; ++i)
            {
                if ((i + t) % 4 == 0)
                {
                    ReadWriteSpinLock::AutoWriteLock w(l);
                    value += 2;
                }
                else
                {
                    ReadWriteSpinLock::AutoReadLock r(l);
                    EXPECT_EQ(value % 2, 0);
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(value, 4 * 2500 * 2);
}
