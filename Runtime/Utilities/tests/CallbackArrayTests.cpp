// CallbackArray registration limits, invocation order and removal during invocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
std::vector<std::string> g_Calls;

void PlainA(int v) { g_Calls.push_back("A" + std::to_string(v)); }
void PlainB(int v) { g_Calls.push_back("B" + std::to_string(v)); }
void WithData(const void* data, int v) { g_Calls.push_back(std::string(static_cast<const char*>(data)) + std::to_string(v)); }

CallbackArray<int>* g_Array = nullptr;
void RemovesItself(int v)
{
    g_Calls.push_back("R" + std::to_string(v));
    g_Array->Unregister(RemovesItself);
}

TEST(CallbackArray, InvokesInOrderWithUserDataFirst)
{
    g_Calls.clear();
    CallbackArray<int> a;
    a.Register(PlainA);
    a.Register(WithData, "D");
    a.Register(PlainB);
    a.Invoke(1);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"A1", "D1", "B1"}));

    a.Unregister(WithData, "other"); // different user data: no match
    EXPECT_EQ(a.GetNumRegistered(), 3u);
    a.Unregister(WithData, "D");
    EXPECT_EQ(a.GetNumRegistered(), 2u);
    g_Calls.clear();
    a.Invoke(2);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"A2", "B2"}));
}

TEST(CallbackArray, SelfRemovalDuringInvokeIsDeferred)
{
    g_Calls.clear();
    CallbackArray<int> a;
    g_Array = &a;
    a.Register(PlainA);
    a.Register(RemovesItself);
    a.Register(PlainB);
    a.Invoke(1);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"A1", "R1", "B1"}));
    EXPECT_EQ(a.GetNumRegistered(), 2u);
    EXPECT_FALSE(a.IsInvoking());
    g_Calls.clear();
    a.Invoke(2);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"A2", "B2"}));
    g_Array = nullptr;
}

void Noop() {}
// Death tests only see standard error: echo each log record there.
void EchoToStderr(const LogEntryData& e)
{
    std::fprintf(stderr, "%s\n", e.message);
}

TEST(CallbackArrayDeathTest, The129thRegistrationIsFatal)
{
    auto fill = [] {
        SetLogEntryHook(EchoToStderr);
        CallbackArray<> a;
        for (uint32_t i = 0; i < kMaxCallback; ++i)
            a.Register(Noop);
        if (a.GetNumRegistered() != kMaxCallback)
            return;
        a.Register(Noop);
    };
    EXPECT_DEATH(fill(), "Callback registration failed. Increase kMaxCallback.");
}

int g_Milestones = 0;
void CountMilestone() { ++g_Milestones; }
TEST(GlobalCallbacks, OneProcessWideRecord)
{
    EXPECT_EQ(&GetGlobalCallbacks(), &GetGlobalCallbacks());
    GetGlobalCallbacks().afterPlayerQuit.Register(CountMilestone);
    GetGlobalCallbacks().afterPlayerQuit.Invoke();
    GetGlobalCallbacks().afterPlayerQuit.Unregister(CountMilestone);
    GetGlobalCallbacks().afterPlayerQuit.Invoke();
    EXPECT_EQ(g_Milestones, 1);
}
} // namespace
