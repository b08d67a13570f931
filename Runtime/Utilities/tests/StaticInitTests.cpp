#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Utilities/StaticInit.h"

namespace
{
    std::vector<std::string> g_Calls;

    struct Named
    {
        const char* name;
    };
    void Init(void* p) { g_Calls.push_back(std::string("init ") + static_cast<Named*>(p)->name); }
    void Clean(void* p) { g_Calls.push_back(std::string("clean ") + static_cast<Named*>(p)->name); }

    class StaticInitTest : public ::testing::Test
    {
    protected:
        void SetUp() override { g_Calls.clear(); }
        void TearDown() override
        {
            for (StaticInitRecord* r : m_Added)
                StaticInitCallbacks::Remove(r);
        }
        // Records live in the fixture so that TearDown can still unlink them.
        StaticInitRecord* Add(Named* n, int32_t order, bool withInit = true)
        {
            StaticInitRecord* r = &m_Records[m_Added.size()];
            StaticInitCallbacks::Add(r, withInit ? &Init : nullptr, &Clean, order, n);
            m_Added.push_back(r);
            return r;
        }
        StaticInitRecord m_Records[8];
        std::vector<StaticInitRecord*> m_Added;
    };
}

TEST_F(StaticInitTest, RunsByOrderThenRegistrationAndCleansUpInReverse)
{
    Named a{"a0"}, b{"b-1000000"}, c{"c1"}, d{"d0"};
    Add(&a, 0);
    Add(&b, -1000000);
    Add(&c, 1);
    Add(&d, 0);

    StaticInitCallbacks::ExecuteInitializations();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"init b-1000000", "init a0", "init d0", "init c1"}));

    g_Calls.clear();
    StaticInitCallbacks::ExecuteCleanups();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"clean c1", "clean d0", "clean a0", "clean b-1000000"}));

    // The records stay listed: a new start-up initialises them again.
    g_Calls.clear();
    StaticInitCallbacks::ExecuteInitializations();
    EXPECT_EQ(g_Calls.size(), 4u);
    StaticInitCallbacks::ExecuteCleanups();
}

TEST_F(StaticInitTest, EachRecordIsInitialisedOnce)
{
    Named a{"a"}, b{"b"}, n{"noinit"};
    Add(&a, 0);
    StaticInitRecord* rn = Add(&n, 0, false);
    StaticInitCallbacks::ExecuteInitializations();
    Add(&b, -5);
    StaticInitCallbacks::ExecuteInitializations();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"init a", "init b"}));
    EXPECT_TRUE(rn->done);

    // A record without an initialiser is still cleaned up; a never-initialised one is not.
    Named late{"late"};
    Add(&late, 0);
    g_Calls.clear();
    StaticInitCallbacks::ExecuteCleanups();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"clean noinit", "clean a", "clean b"}));
}

TEST_F(StaticInitTest, RegisteringAgainKeepsPlaceAndState)
{
    Named a{"a"}, b{"b"};
    StaticInitRecord* ra = Add(&a, 0);
    Add(&b, 0);
    StaticInitCallbacks::ExecuteInitializations();
    StaticInitCallbacks::Add(ra, &Init, &Clean, 0, &a);
    StaticInitCallbacks::ExecuteInitializations();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"init a", "init b"}));
    g_Calls.clear();
    StaticInitCallbacks::ExecuteCleanups();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"clean b", "clean a"}));
}

TEST_F(StaticInitTest, RemoveUnlinksAnyPosition)
{
    Named a{"a"}, b{"b"}, c{"c"};
    Add(&a, 0);
    StaticInitRecord* rb = Add(&b, 0);
    StaticInitRecord* rc = Add(&c, 0);
    StaticInitCallbacks::Remove(rb);
    StaticInitCallbacks::Remove(rc); // the head
    StaticInitCallbacks::Remove(rc); // twice is harmless
    StaticInitCallbacks::ExecuteInitializations();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"init a"}));
    StaticInitCallbacks::ExecuteCleanups();
}

TEST(LazyStaticTest, NamesAreCutAndNullIsEmpty)
{
    LazyStatic holder;
    StaticInitCallbacks::SetNames(&holder, "Managers", "0123456789012345678901234567890123456789");
    EXPECT_STREQ(holder.areaName, "Managers");
    EXPECT_EQ(std::string(holder.objectName), std::string("0123456789012345678901234567890"));
    StaticInitCallbacks::SetNames(&holder, nullptr, nullptr);
    EXPECT_STREQ(holder.areaName, "");
    EXPECT_STREQ(holder.objectName, "");
}

namespace
{
    std::atomic<int> g_Constructed{0};
    std::atomic<int> g_Destroyed{0};
    struct Slow
    {
        Slow()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++g_Constructed;
        }
        ~Slow() { ++g_Destroyed; }
        int value = 7;
    };
}

TEST(LazyStaticTest, ConstructedOnceAcrossThreadsAndFreedByItsCleanup)
{
    static LazyStaticObject<Slow> holder(kMemUtility, 0, "Test", "Slow");
    EXPECT_EQ(holder.GetIfExists(), nullptr);
    std::vector<std::thread> threads;
    std::atomic<Slow*> seen[8];
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = holder.Get(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(g_Constructed.load(), 1);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(seen[i].load(), seen[0].load());
    EXPECT_EQ(holder->value, 7);

    // Built before the start-up run: the run leaves it; the clean-up destroys it.
    StaticInitCallbacks::ExecuteInitializations();
    EXPECT_EQ(g_Constructed.load(), 1);
    StaticInitCallbacks::ExecuteCleanups();
    EXPECT_EQ(g_Destroyed.load(), 1);
    EXPECT_EQ(holder.GetIfExists(), nullptr);

    // The next start-up builds it again.
    StaticInitCallbacks::ExecuteInitializations();
    EXPECT_EQ(g_Constructed.load(), 2);
    StaticInitCallbacks::ExecuteCleanups();
}
