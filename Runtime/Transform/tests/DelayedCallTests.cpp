// Delayed calls: due times on their clocks, pass masks, stamps, repetition, owners that disappear,
// cancellation during a pass, clean-ups and the final clear.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Transform/tests/BehaviourTestSupport.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
std::vector<std::string> g_Log;
DelayedCallManager* g_Manager = nullptr;
int g_Answer = 1;

// The user data is the entry's name.
int Record(Object*, void* userData)
{
    g_Log.push_back(static_cast<const char*>(userData));
    return g_Answer;
}

void Cleanup(void* userData)
{
    g_Log.push_back(std::string("cleanup:") + static_cast<const char*>(userData));
}

class DelayedCallTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        g_Log.clear();
        g_Answer = 1;
        g_Manager = &m_Fixture.Manager();
        m_Owner = MakeGameObject("Owner");
    }
    void TearDown() override
    {
        if (InstanceIDMap::Find(m_OwnerID()) != nullptr)
            DestroyWithoutChecks(m_Owner);
        g_Manager = nullptr;
    }
    int32_t m_OwnerID() const { return m_ID; }
    void Schedule(const char* name, uint32_t mode, float delay, float rate = 0.0f, int32_t owner = -1)
    {
        g_Manager->ScheduleCall(&Record, owner == -1 ? m_ID : owner, const_cast<char*>(name), &Cleanup, mode, delay, rate);
    }

    DelayedCallFixtureClock m_Fixture;
    GameObject* m_Owner = nullptr;
    int32_t m_ID = 0;

public:
    DelayedCallTest() {}
};

#define OWNER_ID (m_ID = m_Owner->GetInstanceID())

TEST_F(DelayedCallTest, PassMaskAndDueTime)
{
    OWNER_ID;
    Schedule("fixed", 1, 0.5f);
    Schedule("dynamic", 2, 0.5f);
    DelayedCallFixtureClock::Set(0.4, 1);
    g_Manager->Update(3);
    EXPECT_TRUE(g_Log.empty());
    DelayedCallFixtureClock::Set(0.5, 2);
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"dynamic", "cleanup:dynamic"}));
    g_Log.clear();
    g_Manager->Update(1);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"fixed", "cleanup:fixed"}));
    EXPECT_EQ(g_Manager->GetCallCount(), 0u);
}

// Entries run by due time, and entries due together in the order they were scheduled, however
// the scheduling order and the due times interleave; thousands of entries coming and going (more
// than fill one block of recycled entry storage) keep that order.
TEST_F(DelayedCallTest, DueTimeOrderThenSchedulingOrder)
{
    OWNER_ID;
    DelayedCallFixtureClock::Set(0.0, 0);
    struct Case
    {
        const char* name;
        float delay;
    };
    const Case cases[] = {{"c1", 0.3f}, {"a1", 0.1f}, {"c2", 0.3f}, {"b1", 0.2f}, {"a2", 0.1f}, {"d1", 0.4f}, {"a3", 0.1f}};
    for (const Case& c : cases)
        Schedule(c.name, 2, c.delay);
    static std::vector<std::string> s_Names;
    s_Names.clear();
    for (int i = 0; i < 3000; ++i)
        s_Names.push_back("n" + std::to_string(i));
    // Bulk entries at 0.25 (after b1, before c1), half of them cancelled again.
    auto numbered = [](Object*, void* userData) {
        g_Log.push_back(*static_cast<std::string*>(userData));
        return 1;
    };
    for (std::string& n : s_Names)
        g_Manager->ScheduleCall(numbered, m_ID, &n, nullptr, 2, 0.25f, 0.0f);
    g_Manager->CancelCalls(m_ID, numbered, [](void* userData, void*) { return static_cast<int>(static_cast<std::string*>(userData)->back() % 2); });
    EXPECT_EQ(g_Manager->GetCallCount(), 7u + 1500u);

    DelayedCallFixtureClock::Set(1.0, 1);
    g_Manager->Update(2);
    std::vector<std::string> expected = {"a1", "cleanup:a1", "a2", "cleanup:a2", "a3", "cleanup:a3", "b1", "cleanup:b1"};
    for (int i = 0; i < 3000; i += 2)
        expected.push_back(s_Names[static_cast<size_t>(i)]);
    for (const char* n : {"c1", "c2", "d1"})
    {
        expected.push_back(n);
        expected.push_back(std::string("cleanup:") + n);
    }
    EXPECT_EQ(g_Log, expected);
    EXPECT_EQ(g_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, CleanupRunsAlsoWhenTheCallbackAnswersZero)
{
    OWNER_ID;
    g_Answer = 0;
    Schedule("once", 2, 0.0f);
    DelayedCallFixtureClock::Set(1.0, 1);
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"once", "cleanup:once"}));
}

TEST_F(DelayedCallTest, ScheduledDuringAPassWaitsForTheNextPass)
{
    OWNER_ID;
    static DelayedCallTest* self;
    self = this;
    g_Manager->ScheduleCall(
        [](Object*, void*) {
            g_Log.push_back("outer");
            self->Schedule("inner", 2, 0.0f);
            return 1;
        },
        m_ID, nullptr, nullptr, 2, 0.0f, 0.0f);
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"outer"}));
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"outer", "inner", "cleanup:inner"}));
}

TEST_F(DelayedCallTest, NextFrameModeSkipsTheSecondPassOfTheSameFrame)
{
    OWNER_ID;
    DelayedCallFixtureClock::Set(1.0, 7);
    Schedule("routine", 10, 0.0f);
    g_Manager->Update(2);
    g_Manager->Update(2);
    EXPECT_TRUE(g_Log.empty());
    DelayedCallFixtureClock::Set(1.02, 8);
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"routine", "cleanup:routine"}));
}

TEST_F(DelayedCallTest, RepeatingCallInterleavesWithALaterOneShot)
{
    OWNER_ID;
    DelayedCallFixtureClock::Set(0.0, 0);
    Schedule("repeat", 3, 1.0f, 0.1f);
    Schedule("once", 3, 1.05f);
    DelayedCallFixtureClock::Set(1.35, 1);
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"repeat", "once", "cleanup:once", "repeat"}));
    g_Log.clear();
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"repeat"})) << "a lone late repeating call runs once per pass";
    g_Manager->Update(2);
    EXPECT_EQ(g_Log.size(), 2u) << "the copy due at 1.3";
    g_Manager->Update(2);
    EXPECT_EQ(g_Log.size(), 2u) << "due at 1.4 now: no longer due at 1.35";
    g_Manager->CancelCalls(m_ID, &Record);
    EXPECT_EQ(g_Log.back(), "cleanup:repeat");
}

TEST_F(DelayedCallTest, MissingOwnerDropsTheCallWithItsCleanup)
{
    OWNER_ID;
    Schedule("orphan", 2, 0.5f);
    Schedule("nobody", 2, 0.5f, 0.0f, 0);
    DestroyWithoutChecks(m_Owner);
    DelayedCallFixtureClock::Set(1.0, 1);
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"cleanup:orphan", "cleanup:nobody"}));
}

TEST_F(DelayedCallTest, CancellingTheNextEntryDuringAPass)
{
    OWNER_ID;
    static int32_t id;
    id = m_ID;
    g_Manager->ScheduleCall(
        [](Object*, void*) {
            g_Log.push_back("first");
            g_Manager->CancelCalls(id, &Record, [](void* data, void* arg) { return std::string(static_cast<char*>(data)) == static_cast<char*>(arg) ? 1 : 0; },
                                   const_cast<char*>("second"));
            return 1;
        },
        m_ID, nullptr, nullptr, 2, 0.1f, 0.0f);
    Schedule("second", 2, 0.2f);
    Schedule("third", 2, 0.3f);
    EXPECT_TRUE(g_Manager->HasCall(m_ID, &Record));
    DelayedCallFixtureClock::Set(1.0, 1);
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"first", "cleanup:second", "third", "cleanup:third"}));
    EXPECT_FALSE(g_Manager->HasCall(m_ID, &Record));
}

TEST_F(DelayedCallTest, ClearRunsRunOnClearEntriesOfLiveObjects)
{
    OWNER_ID;
    Schedule("keep", 2 | 64, 100.0f);
    Schedule("plain", 2, 100.0f);
    g_Manager->ClearAll();
    EXPECT_EQ(g_Log, (std::vector<std::string>{"keep", "cleanup:keep", "cleanup:plain"}));
}

TEST_F(DelayedCallTest, DelayedDestructionRunsInTheFirstMatchingPassOrAtClear)
{
    OWNER_ID;
    DestroyAfterDelay(m_Owner, 0.5f);
    DelayedCallFixtureClock::Set(0.6, 1);
    g_Manager->Update(4);
    EXPECT_NE(InstanceIDMap::Find(m_ID), nullptr) << "the start-up pass does not carry it";
    g_Manager->Update(1);
    EXPECT_EQ(InstanceIDMap::Find(m_ID), nullptr);

    GameObject* other = MakeGameObject("Other");
    const int32_t otherID = other->GetInstanceID();
    DestroyAfterDelay(other, 50.0f);
    g_Manager->ClearAll();
    EXPECT_EQ(InstanceIDMap::Find(otherID), nullptr);
}
} // namespace

namespace
{
TEST_F(DelayedCallTest, APassStartedFromACallbackLeavesTheOuterPassConsistent)
{
    OWNER_ID;
    g_Manager->ScheduleCall(
        [](Object*, void*) {
            g_Log.push_back("outer");
            g_Manager->Update(2);
            return 1;
        },
        m_ID, nullptr, nullptr, 2, 0.1f, 0.0f);
    Schedule("second", 2, 0.2f);
    Schedule("third", 2, 0.3f);
    Schedule("later", 2, 5.0f);
    DelayedCallFixtureClock::Set(1.0, 1);
    g_Manager->Update(2);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"outer", "second", "cleanup:second", "third", "cleanup:third"}));
    EXPECT_EQ(g_Manager->GetCallCount(), 1u);
}
} // namespace
