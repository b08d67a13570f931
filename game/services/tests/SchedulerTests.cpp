// The coroutine scheduler driven message by message on a scripted clock: passes, clocks, growth,
// compaction, tags, kills, errors and pause; then waits on routines and instructions, and the
// timed calls.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Modules/VivovWebRequest/Scripting/WebRequestScripting.h"
#include "Modules/VivovWebRequest/tests/ScriptedConnection.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "game/services/ServicesRegistration.h"
#include "game/services/scheduler/CoroutineScheduler.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"

using namespace GameServices;
using Managed::String;
using Seg = CoroutineSegment;

namespace
{
float g_Delta = 0.5f;
float g_Real = 0.0f;
float FakeDelta()
{
    return g_Delta;
}
float FakeReal()
{
    return g_Real;
}
const SchedulerClock kFakeClock = {&FakeDelta, &FakeReal};

std::vector<std::string> g_Log;
std::vector<double> g_CallTimes;

void Note(const std::string& s)
{
    g_Log.push_back(s);
}

String* Tag(const char* t)
{
    return String::New(t);
}

// Logs its name at every step and yields the given values one after the other.
FloatRoutine Steps(std::string name, std::vector<float> yields)
{
    for (float y : yields)
    {
        Note(name);
        co_yield y;
    }
    Note(name + " end");
}

// Sleeps the given seconds (on the segment clock) each time, logging every step.
FloatRoutine Sleeper(std::string name, int count, float seconds)
{
    for (int i = 0; i < count; ++i)
    {
        Note(name);
        co_yield CoroutineScheduler::WaitForSeconds(seconds);
    }
    Note(name + " end");
}

// Logs, then waits for the other routine, then logs again.
FloatRoutine Waiter(std::string name, FloatCoroutine* other)
{
    Note(name + " waits");
    co_yield CoroutineScheduler::WaitForCoroutine(other);
    Note(name + " resumed");
}

FloatRoutine Thrower(std::string message)
{
    co_yield 0.0f;
    Managed::RaiseInvalidOperation(message.c_str());
}

class Scheduler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::once_flag s_Once;
        std::call_once(s_Once, [] {
            VivovEngine::RegisterEngineApiClasses();
            RegisterServicesClasses();
        });
        CoroutineScheduler::ResetClassState();
        CoroutineScheduler::SetClock(&kFakeClock);
        g_Delta = 0.5f;
        g_Real = 0.0f;
        g_Log.clear();
        g_CallTimes.clear();
        s = CoroutineScheduler::get_Instance();
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override
    {
        if (VivovEngine::Object::op_Implicit(s))
            VivovEngine::Object::DestroyImmediate(s->gameObject());
        CoroutineScheduler::ResetClassState();
        CoroutineScheduler::SetClock(nullptr);
    }
    // One frame's messages in the player loop's order.
    void Frame()
    {
        g_Real += g_Delta;
        s->FixedUpdate();
        s->Update();
        s->LateUpdate();
    }
    size_t Count(const std::string& entry) const { return static_cast<size_t>(std::count(g_Log.begin(), g_Log.end(), entry)); }

    CoroutineScheduler* s = nullptr;
};

TEST_F(Scheduler, FindsOrCreatesItsHomeObjectAndStartsNothingWithoutARoutine)
{
    EXPECT_EQ(CoroutineScheduler::get_Instance(), s);
    EXPECT_STREQ(Managed::ToUTF8(s->gameObject()->name()).c_str(), CoroutineScheduler::kHomeObjectName);
    EXPECT_EQ(CoroutineScheduler::RunCoroutine(nullptr), nullptr);
    EXPECT_EQ(s->RunCoroutineOnScheduler(Steps("a", {0}), static_cast<Seg>(4), nullptr), nullptr);
    EXPECT_EQ(s->usedCounts[0] + s->usedCounts[1] + s->usedCounts[2] + s->usedCounts[3], 0);
    EXPECT_TRUE(g_Log.empty());

    // Once the home object is gone, kills answer 0 and the next start builds a new scheduler.
    VivovEngine::Object::DestroyImmediate(s->gameObject());
    EXPECT_EQ(CoroutineScheduler::KillCoroutinesWithTag(Tag("t")), 0);
    EXPECT_EQ(CoroutineScheduler::RegisteredInstance(), nullptr);
    CoroutineScheduler::RunCoroutine(Steps("b", {1e9f}));
    s = CoroutineScheduler::get_Instance();
    EXPECT_EQ(s->usedCounts[0], 1);
}

TEST_F(Scheduler, SleepsOnTheSegmentClockAndStepsDueRoutinesInSlotOrder)
{
    CoroutineScheduler::RunCoroutine(Sleeper("sleeper", 2, 2.0f));
    CoroutineScheduler::RunCoroutine(Steps("every", {0, 0, 0}));
    // First steps ran inside the starts.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"sleeper", "every"}));
    g_Log.clear();
    for (int i = 0; i < 4; ++i)
        Frame(); // Update clock 0.5, 1.0, 1.5, 2.0
    EXPECT_EQ(g_Log, (std::vector<std::string>{"every", "every", "every end", "sleeper"}));
    EXPECT_DOUBLE_EQ(s->currentTime, 2.0);
    // A finished routine's slot stays used until the next compaction.
    EXPECT_EQ(s->usedCounts[0], 2);
    EXPECT_EQ(s->slots[0]->GetUnchecked(1), nullptr);
}

// Starts a routine from inside a step and logs when it ran.
FloatRoutine Starter(Seg segment)
{
    Note("starter");
    CoroutineScheduler::RunCoroutineInSegment(Steps(segment == Seg::Update ? "child update" : "child late", {1e9f}), segment);
    Note("starter after start");
    co_yield 1e9f;
}

TEST_F(Scheduler, ARoutineStartedInsideAPassRunsLaterInThatPassOrAtOnceInAnotherSegment)
{
    struct Case
    {
        Seg segment;
        std::vector<std::string> expected;
    } cases[] = {
        {Seg::Update, {"starter", "starter after start", "child update"}},
        {Seg::LateUpdate, {"starter", "child late", "starter after start"}},
    };
    for (const Case& c : cases)
    {
        s->KillAllCoroutinesOnScheduler();
        g_Log.clear();
        // Start the starter from inside an Update pass through a routine that yields 0 first.
        CoroutineScheduler::RunCoroutine([](Seg segment) -> FloatRoutine {
            co_yield 0.0f;
            CoroutineScheduler::RunCoroutine(Starter(segment));
            co_yield 1e9f;
        }(c.segment));
        CoroutineScheduler::RunCoroutine(Steps("tail", {1e9f}));
        g_Log.clear();
        s->Update();
        // The starter was appended behind "tail" (which is not due) and stepped in the same pass.
        EXPECT_EQ(g_Log, c.expected);
    }
}

TEST_F(Scheduler, GrowthUsesOneSharedCounterAndCompactionKeepsOrderAndTags)
{
    for (int i = 0; i < 257; ++i)
        CoroutineScheduler::RunCoroutine(Steps("u", {1e9f}));
    EXPECT_EQ(s->slots[0]->GetLength(), 320);
    for (int i = 0; i < 65; ++i)
        CoroutineScheduler::RunCoroutineInSegment(Steps("f", {1e9f}), Seg::FixedUpdate);
    EXPECT_EQ(s->slots[1]->GetLength(), 192);
    EXPECT_EQ(s->expansionCount, 3);

    s->KillAllCoroutinesOnScheduler();
    EXPECT_EQ(s->expansionCount, 1);
    EXPECT_EQ(s->slots[0]->GetLength(), 256);
    FloatCoroutine* a = CoroutineScheduler::RunCoroutine(Steps("A", {1e9f}), Tag("ta"));
    FloatCoroutine* gap1 = CoroutineScheduler::RunCoroutine(Steps("x", {1e9f}), Tag("tx"));
    FloatCoroutine* b = CoroutineScheduler::RunCoroutine(Steps("B", {1e9f}), Tag("tb"));
    FloatCoroutine* gap2 = CoroutineScheduler::RunCoroutine(Steps("y", {1e9f}));
    FloatCoroutine* c = CoroutineScheduler::RunCoroutine(Steps("C", {1e9f}), Tag("tc"));
    CoroutineScheduler::KillCoroutine(gap1);
    CoroutineScheduler::KillCoroutine(gap2);
    for (int i = 0; i < 64; ++i)
        s->Update();
    EXPECT_EQ(s->usedCounts[0], 5);
    s->Update(); // the 65th
    EXPECT_EQ(s->usedCounts[0], 3);
    EXPECT_EQ(s->compactedCounts[0], 3);
    EXPECT_EQ(s->slots[0]->GetUnchecked(0), a);
    EXPECT_EQ(s->slots[0]->GetUnchecked(1), b);
    EXPECT_EQ(s->slots[0]->GetUnchecked(2), c);
    String* tag = nullptr;
    ASSERT_TRUE(s->slotTags->TryGetValue(SlotKey{0, 1}, tag));
    EXPECT_EQ(Managed::ToUTF8(tag), "tb");
    ASSERT_TRUE(s->slotTags->TryGetValue(SlotKey{0, 2}, tag));
    EXPECT_EQ(Managed::ToUTF8(tag), "tc");
    // The tag of the killed routine went with the emptied tail.
    EXPECT_FALSE(s->tagSlots->ContainsKey(Tag("tx")));
    EXPECT_EQ(s->slotTags->GetCount(), 3);
    EXPECT_EQ(CoroutineScheduler::KillCoroutinesWithTag(Tag("tc")), 1);
    EXPECT_EQ(s->slots[0]->GetUnchecked(2), nullptr);
}

TEST_F(Scheduler, KillsByRoutineTagAndBothAndKillAllInsideAPass)
{
    FloatCoroutine* r = Steps("r", {1e9f});
    CoroutineScheduler::RunCoroutine(r, Tag("t"));
    CoroutineScheduler::RunCoroutine(Steps("other", {1e9f}), Tag("t"));
    // (routine, tag) removes exactly that slot from the tag.
    EXPECT_EQ(CoroutineScheduler::KillCoroutine(r, Tag("t")), 1);
    EXPECT_EQ(s->tagSlots->Get(Tag("t"))->GetCount(), 1);
    EXPECT_EQ(CoroutineScheduler::KillCoroutinesWithTag(Tag("t")), 1);
    EXPECT_FALSE(s->tagSlots->ContainsKey(Tag("t")));
    EXPECT_THROW(CoroutineScheduler::KillCoroutinesWithTag(nullptr), Managed::ManagedThrow);

    // Kill-all from inside a LateUpdate routine ends that pass.
    s->KillAllCoroutinesOnScheduler();
    g_Log.clear();
    CoroutineScheduler::RunCoroutineInSegment(Steps("before", {0, 0}), Seg::LateUpdate);
    CoroutineScheduler::RunCoroutineInSegment([]() -> FloatRoutine {
        co_yield 0.0f;
        Note("killer");
        CoroutineScheduler::KillAllCoroutines();
        co_yield 0.0f;
        Note("killer again");
    }(), Seg::LateUpdate);
    CoroutineScheduler::RunCoroutineInSegment(Steps("after", {0, 0}), Seg::LateUpdate);
    g_Log.clear();
    EXPECT_NO_THROW(s->LateUpdate());
    EXPECT_EQ(g_Log, (std::vector<std::string>{"before", "killer"}));
    EXPECT_EQ(s->usedCounts[2], 0);
    s->LateUpdate();
    EXPECT_EQ(g_Log.size(), 2u);
}

TEST_F(Scheduler, StepErrorsEndTheirRoutineAndAreRaisedOnePerMessage)
{
    CoroutineScheduler::RunCoroutine(Thrower("first"));
    CoroutineScheduler::RunCoroutine(Steps("survivor", {0, 0, 0}));
    CoroutineScheduler::RunCoroutine(Thrower("second"));
    g_Log.clear();
    std::vector<std::string> raised;
    auto run = [&raised](auto&& message) {
        try
        {
            message();
        }
        catch (const Managed::ManagedThrow& t)
        {
            raised.push_back(Managed::DescribeException(t.GetException()));
        }
    };
    run([this] { s->Update(); });
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NE(raised[0].find("first"), std::string::npos);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"survivor"}));
    run([this] { s->FixedUpdate(); });
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_NE(raised[1].find("second"), std::string::npos);
    run([this] { s->LateUpdate(); });
    EXPECT_EQ(raised.size(), 2u);
    EXPECT_EQ(s->slots[0]->GetUnchecked(0), nullptr);
    EXPECT_EQ(s->slots[0]->GetUnchecked(2), nullptr);
}

TEST_F(Scheduler, SlowRoutinesRunOnRealTimeAndAStartPostponesTheSlowPass)
{
    g_Real = 10.0f;
    CoroutineScheduler::RunCoroutineInSegment(Steps("slow", {0, 0, 0}), Seg::SlowUpdate);
    EXPECT_DOUBLE_EQ(s->lastSlowUpdateTime, 10.0);
    g_Log.clear();
    g_Real = 10.1f; // within 1/7 s of the start
    s->Update();
    EXPECT_TRUE(g_Log.empty());
    g_Real = 10.2f;
    s->Update();
    EXPECT_EQ(g_Log, (std::vector<std::string>{"slow"}));
    EXPECT_NEAR(s->currentDeltaTime, 0.2f, 1e-5);
}

// Kills itself (by routine or by tag) in its second step and yields afterwards.
FloatRoutine SelfKiller(bool byTag)
{
    co_yield 0.0f;
    Note("self killer");
    if (byTag)
        CoroutineScheduler::KillCoroutinesWithTag(Tag("self"));
    else
        CoroutineScheduler::KillCoroutine(CoroutineScheduler::RegisteredInstance()->slots[0]->GetUnchecked(0));
    co_yield 0.0f;
    Note("self killer stepped again");
}

TEST_F(Scheduler, ARoutineThatKillsItselfIsNotSteppedAgain)
{
    for (bool byTag : {false, true})
    {
        s->KillAllCoroutinesOnScheduler();
        g_Log.clear();
        CoroutineScheduler::RunCoroutine(SelfKiller(byTag), Tag("self"));
        s->Update();
        s->Update();
        EXPECT_EQ(g_Log, (std::vector<std::string>{"self killer"})) << byTag;
        EXPECT_EQ(s->slots[0]->GetUnchecked(0), nullptr);
    }
}

TEST_F(Scheduler, NaNWithoutAPendingReplacementEndsTheRoutine)
{
    CoroutineScheduler::RunCoroutine(Steps("nan", {0, std::nanf(""), 0}));
    g_Log.clear();
    s->Update();
    s->Update();
    EXPECT_EQ(g_Log, (std::vector<std::string>{"nan"}));
    EXPECT_EQ(s->slots[0]->GetUnchecked(0), nullptr);
}

TEST_F(Scheduler, PauseFreezesTheClocksWhileTheEngineSendsNoMessages)
{
    WorldFrames frames;
    CoroutineScheduler::RunCoroutine(Sleeper("sleeper", 1, 2.0f));
    g_Log.clear();
    frames.Frame(0.5); // clock 0.5
    CoroutineScheduler::PauseScheduler();
    for (int i = 0; i < 10; ++i)
        frames.Frame(0.5);
    EXPECT_DOUBLE_EQ(s->segmentClocks[0], 0.5);
    CoroutineScheduler::ResumeScheduler();
    frames.Frame(0.5);
    frames.Frame(0.5);
    EXPECT_TRUE(g_Log.empty());
    frames.Frame(0.5); // clock 2.0
    EXPECT_EQ(g_Log, (std::vector<std::string>{"sleeper end"}));
}

// ---- waits ------------------------------------------------------------------------------------------

TEST_F(Scheduler, WaitersResumeInOrderInThePassTheirTriggerEnds)
{
    FloatCoroutine* c = CoroutineScheduler::RunCoroutine(Sleeper("C", 1, 1.0f), Tag("tc"));
    FloatCoroutine* b = CoroutineScheduler::RunCoroutine(Waiter("B", c));
    CoroutineScheduler::RunCoroutine(Waiter("A", b));
    CoroutineScheduler::RunCoroutine(Waiter("A2", b));
    EXPECT_EQ(g_Log, (std::vector<std::string>{"C", "B waits", "A waits", "A2 waits"}));
    g_Log.clear();
    s->Update(); // clock 0.5: C still sleeps
    EXPECT_TRUE(g_Log.empty());
    s->Update(); // clock 1.0
    EXPECT_EQ(g_Log, (std::vector<std::string>{"C end", "B resumed", "A resumed", "A2 resumed"}));
    EXPECT_EQ(s->waitGroups->GetCount(), 0);

    // A finished routine has nothing to wait for.
    EXPECT_EQ(CoroutineScheduler::WaitForCoroutine(c, false), -1.0f);
}

TEST_F(Scheduler, ATagKillOfTheAwaitedRoutineReleasesItsWaiters)
{
    FloatCoroutine* b = CoroutineScheduler::RunCoroutine(Sleeper("B", 5, 1.0f), Tag("tb"));
    CoroutineScheduler::RunCoroutine(Waiter("A", b));
    EXPECT_EQ(CoroutineScheduler::KillCoroutinesWithTag(Tag("tb")), 1);
    g_Log.clear();
    s->Update();
    s->Update();
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A resumed"}));
}

TEST_F(Scheduler, APollingInstructionWaitResumesInThePassItIsDone)
{
    static bool s_Done = false;
    s_Done = false;
    auto* instruction = VivovEngine::WaitForCondition::Create(VivovEngine::ConditionPredicate::Create(+[]() { return s_Done; }));
    CoroutineScheduler::RunCoroutine([](VivovEngine::PollingYieldInstruction* y) -> FloatRoutine {
        Note("polling waits");
        co_yield CoroutineScheduler::WaitForPollingInstruction(y);
        Note("polling resumed");
    }(instruction), Tag("tp"));
    s->Update();
    EXPECT_EQ(g_Log.size(), 1u);
    s_Done = true;
    s->Update();
    EXPECT_EQ(g_Log, (std::vector<std::string>{"polling waits", "polling resumed"}));
    // The wait kept the slot's tag.
    EXPECT_TRUE(s->tagSlots->ContainsKey(Tag("tp")));
}

TEST_F(Scheduler, DelayedAndPeriodicCalls)
{
    static int s_Calls = 0;
    s_Calls = 0;
    auto* count = SchedulerAction::Create(+[] { ++s_Calls; });
    CoroutineScheduler::InvokeDelayed(-1.0f, count);
    EXPECT_EQ(s_Calls, 1);
    CoroutineScheduler::InvokeDelayed(0.0f, count);
    CoroutineScheduler::InvokeDelayed(-0.00005f, count);
    EXPECT_EQ(s_Calls, 1);
    s->Update();
    EXPECT_EQ(s_Calls, 3);

    s->KillAllCoroutinesOnScheduler();
    g_Delta = 0.0625f; // exact in binary, so the clock has no rounding drift
    auto* record = SchedulerAction::Create(+[] { g_CallTimes.push_back(CoroutineScheduler::RegisteredInstance()->currentTime); });
    auto* done = SchedulerAction::Create(+[] { g_CallTimes.push_back(-1.0); });
    CoroutineScheduler::InvokePeriodically(1.0f, 0.3f, record, done);
    for (int i = 0; i < 40; ++i)
        s->Update();
    ASSERT_EQ(g_CallTimes.size(), 5u);
    const double expected[] = {0.3, 0.6, 0.9, 1.2};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(g_CallTimes[i], expected[i], 0.07) << i;
    EXPECT_EQ(g_CallTimes[4], -1.0);
}

TEST_F(Scheduler, OneArgumentCallsRunAtOnceBelowTheirThresholdOrOnALaterStep)
{
    static std::vector<int32_t> s_Args;
    s_Args.clear();
    using Callback = DelayedCallRoutine<int32_t>::Callback;
    auto* cb = Callback::Create(+[](int32_t v) { s_Args.push_back(v); });
    SchedulerCalls::CallAfterDelay<int32_t>(1, -1.0f, cb);
    EXPECT_EQ(s_Args, (std::vector<int32_t>{1}));
    SchedulerCalls::CallAfterDelay<int32_t>(2, -0.001f, cb);
    SchedulerCalls::CallAfterDelay<int32_t>(3, 0.0f, cb);
    SchedulerCalls::CallAfterDelay<int32_t>(4, 0.0f, nullptr);
    EXPECT_EQ(s_Args.size(), 1u);
    s->Update();
    EXPECT_EQ(s_Args, (std::vector<int32_t>{1, 2, 3}));

    // A duration shorter than the period calls once, after one period, then the done callback.
    s_Args.clear();
    auto* done = Callback::Create(+[](int32_t v) { s_Args.push_back(-v); });
    SchedulerCalls::CallRepeatedly<int32_t>(7, 0.4f, 1.0f, cb, done);
    for (int i = 0; i < 6; ++i)
        s->Update();
    EXPECT_EQ(s_Args, (std::vector<int32_t>{7, -7}));
}

TEST_F(Scheduler, WhileActiveEndsWhenAnObjectIsDeactivated)
{
    VivovEngine::GameObject* go = VivovEngine::GameObject::Create(String::New("watched"));
    CoroutineScheduler::RunCoroutine(CoroutineScheduler::WhileActive(Steps("w", {0, 0, 0, 0}), go));
    s->Update();
    go->SetActive(false);
    s->Update();
    s->Update();
    EXPECT_EQ(g_Log, (std::vector<std::string>{"w", "w"}));
    VivovEngine::Object::DestroyImmediate(go);
}
} // namespace

// ---- waits on the legacy download object ----------------------------------------------------------

namespace
{
class WebDownloads : public Scheduler
{
protected:
    void SetUp() override
    {
        Scheduler::SetUp();
        GetWebRequestManager().Initialize();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        folder = std::filesystem::temp_directory_path() / ("vivov-services-www-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        host::SetUrlConnectionFactory(nullptr);
        std::filesystem::remove_all(folder);
        Scheduler::TearDown();
    }
    static FloatRoutine AwaitDownload(VivovEngine::WWW* download)
    {
        Note("waits");
        co_yield CoroutineScheduler::WaitForWebDownload(download);
        Note("resumed");
    }
    static std::string Text(VivovEngine::WWW* download) { return Managed::ToUTF8(download->text()); }
    static std::string Error(VivovEngine::WWW* download) { return Managed::ToUTF8(download->error()); }

    std::filesystem::path folder;
};
} // namespace

TEST_F(WebDownloads, TheRoutineResumesInThePassAfterItsDownloadEnds)
{
    const struct
    {
        int64_t status; // 0: this host's connection, which is never connected
        const char* text;
        const char* error;
    } cases[] = {
        {200, "hello", ""},
        {404, "missing page", "404 Not Found"},
        {0, "", "No Internet Connection"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        g_Log.clear();
        if (c.status != 0)
            WebTest::InstallScriptedConnections();
        else
            host::SetUrlConnectionFactory(nullptr);
        VivovEngine::WWW* download = VivovEngine::WWW::New(String::New("https://example.org/pack/"));
        CoroutineScheduler::RunCoroutine(AwaitDownload(download), Tag("dl"));
        if (c.status != 0)
        {
            ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last != nullptr; }));
            for (int i = 0; i < 3; ++i)
                s->Update();
            EXPECT_EQ(g_Log, std::vector<std::string>{"waits"}) << "still downloading after three passes";
            EXPECT_TRUE(download->stillWaiting());
            WebTest::ScriptedConnection::last->Reply(c.status, {{"Content-Type", "text/plain"}}, c.text);
        }
        ASSERT_TRUE(WebTest::WaitFor([download] { return download->isDone(); }));
        s->Update();
        EXPECT_EQ(g_Log, (std::vector<std::string>{"waits", "resumed"}));
        EXPECT_FALSE(download->stillWaiting());
        EXPECT_EQ(Text(download), c.text) << "an error status still answers its body";
        EXPECT_EQ(Error(download), c.error);
        download->Dispose();
    }
}

TEST_F(WebDownloads, ReadingEarlyHeadersProgressAndDispose)
{
    WebTest::InstallScriptedConnections();
    WorldLogCapture log;
    VivovEngine::WWW* download = VivovEngine::WWW::New(String::New("https://example.org/pack/"));
    ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last != nullptr; }));
    EXPECT_EQ(download->progress(), 0.0f) << "never below 0";
    EXPECT_EQ(Text(download), "") << "a web download read too early answers nothing";
    EXPECT_EQ(download->bytes().GetLength(), 0);
    EXPECT_EQ(log.Entries().size(), 2u) << "and logs each early read";
    EXPECT_EQ(download->responseHeaders()->GetCount(), 0);
    EXPECT_EQ(download->error(), nullptr);

    WebTest::ScriptedConnection::last->Reply(200, {{"Content-Type", "text/plain"}}, "abc");
    ASSERT_TRUE(WebTest::WaitFor([download] { return download->isDone(); }));
    auto* headers = download->responseHeaders();
    EXPECT_EQ(headers, download->responseHeaders()) << "cached once done";
    String* status = nullptr;
    ASSERT_TRUE(headers->TryGetValue(String::New("STATUS"), status)) << "an early empty answer was not cached";
    EXPECT_EQ(Managed::ToUTF8(status), "HTTP/1.1 200 OK");
    EXPECT_FLOAT_EQ(download->progress(), 1.0f);

    download->Dispose();
    download->Dispose();
    EXPECT_FALSE(download->stillWaiting());
    EXPECT_THROW(download->isDone(), Managed::ManagedThrow);
    // A routine waiting on a disposed download ends with an error and is not resumed.
    CoroutineScheduler::RunCoroutine(AwaitDownload(download));
    EXPECT_THROW(s->Update(), Managed::ManagedThrow) << "the pass raises the wait's error";
    s->Update();
    EXPECT_EQ(Count("resumed"), 0u);
}

TEST_F(WebDownloads, AFileDownloadIsReadWholeRightAwayAndResumesAtOnce)
{
    const std::string body(70000, 'q');
    const std::filesystem::path path = folder / "pack.bin";
    std::ofstream(path, std::ios::binary) << body;
    VivovEngine::WWW* download = VivovEngine::WWW::New(String::New("file://" + path.string()));
    EXPECT_EQ(download->bytes().GetLength(), static_cast<int32_t>(body.size())) << "a file read waits for the file";
    CoroutineScheduler::RunCoroutine(AwaitDownload(download));
    EXPECT_EQ(g_Log, (std::vector<std::string>{"waits", "resumed"})) << "already done: resumed in the same pass";
    download->Dispose();

    VivovEngine::WWW* missing = VivovEngine::WWW::New(String::New("file://" + (folder / "none.bin").string()));
    ASSERT_TRUE(WebTest::WaitFor([missing] { return missing->isDone(); }));
    EXPECT_EQ(Error(missing), "404 Not Found");
    missing->Dispose();
}
