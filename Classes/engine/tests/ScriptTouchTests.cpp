// Scripted touches read through the scripts' input API (the internal calls by name), frame by frame,
// over the real controller, frame loop and touch table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/engine/InputBindings.h"
#include "Classes/tests/HostHarness.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Screen.h"
#include <cstring>

using host::kTouchBegan;
using host::kTouchEnded;
using host::kTouchMoved;

namespace
{
using TouchCountFn = int32_t (*)();
using GetTouchFn = void (*)(int32_t, VivovEngine::Touch*);
using SetMultiTouchFn = void (*)(bool);
using ResetAxesFn = void (*)();

const char* PhaseName(VivovEngine::TouchPhase phase)
{
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "canceled"};
    const int i = static_cast<int>(phase);
    return i >= 0 && i < 5 ? kNames[i] : "?";
}

template<class Fn>
Fn Resolve(const char* name)
{
    return reinterpret_cast<Fn>(const_cast<void*>(Managed::ResolveInternalCall(name)));
}

// The message of the managed exception the call raises, "" when it raises none.
template<class F>
std::string RaisedMessage(F&& f)
{
    try
    {
        f();
    }
    catch (const Managed::ManagedThrow& e)
    {
        return Managed::ToUTF8(e.GetException()->GetMessage());
    }
    return "";
}

class ScriptTouchTest : public testing::Test
{
protected:
    ScriptTouchTest()
    {
        Managed::InitializeRuntime();
        HostInputBindings::Register();
        // What a script sees in each frame: "<id> <phase>" per touch, as the input API reports it.
        PlayerEntryPoints p = h.player.EntryPoints();
        p.playerLoop = [this] {
            ++h.player.frame;
            std::vector<std::string> seen;
            const int32_t count = Resolve<TouchCountFn>(VivovEngine::kInputTouchCountCall)();
            for (int32_t i = 0; i < count; ++i)
            {
                VivovEngine::Touch t;
                Resolve<GetTouchFn>(VivovEngine::kInputGetTouchCall)(i, &t);
                seen.push_back(std::to_string(t.m_FingerId) + " " + PhaseName(t.m_Phase));
                lastTouch = t;
            }
            frames.push_back(seen);
        };
        SetPlayerEntryPoints(p);
        h.Launch();
        frames.clear();
    }

    HostHarness h;
    std::vector<std::vector<std::string>> frames;
    VivovEngine::Touch lastTouch;
};

using Frames = std::vector<std::vector<std::string>>;
} // namespace

TEST_F(ScriptTouchTest, BeganMovedEndedReachTheScriptsInTheirFrames)
{
    h.Touch(kTouchBegan, 1, 10, 20);
    h.StepFrames(1);
    h.StepFrames(1); // no event: the finger rests
    h.Touch(kTouchMoved, 1, 30, 40);
    h.StepFrames(1);
    h.Touch(kTouchEnded, 1, 30, 40);
    h.StepFrames(2);
    EXPECT_EQ(frames, (Frames{{"0 began"}, {"0 stationary"}, {"0 moved"}, {"0 ended"}, {}}));

    // A tap within one frame: began in one frame, ended in the next; a second finger gets its own record.
    frames.clear();
    h.Touch(kTouchBegan, 7, 5, 5);
    h.Touch(kTouchBegan, 8, 6, 6);
    h.Touch(kTouchEnded, 7, 5, 5);
    h.StepFrames(1);
    h.Touch(kTouchEnded, 8, 6, 6);
    h.StepFrames(2);
    EXPECT_EQ(frames, (Frames{{"0 began", "1 began"}, {"0 ended", "1 ended"}, {}}));
}

TEST_F(ScriptTouchTest, TheManagedTouchCarriesTheRecordsFields)
{
    // The default screen: 375 x 812 points at scale 2.
    h.Touch(kTouchBegan, 1, 0, 0);
    h.StepFrames(1);
    EXPECT_EQ(lastTouch.m_Phase, VivovEngine::TouchPhase::Began);
    EXPECT_EQ(lastTouch.m_Type, VivovEngine::TouchType::Direct);
    EXPECT_FLOAT_EQ(lastTouch.m_Position[0], 0.0f);
    EXPECT_FLOAT_EQ(lastTouch.m_Position[1], 1624.0f);
    EXPECT_EQ(lastTouch.m_TapCount, 1);
    EXPECT_FLOAT_EQ(lastTouch.m_Pressure, 1.0f);
    h.Touch(kTouchMoved, 1, 375, 812);
    h.StepFrames(1);
    EXPECT_FLOAT_EQ(lastTouch.m_Position[0], 750.0f);
    EXPECT_FLOAT_EQ(lastTouch.m_Position[1], 0.0f);
    EXPECT_FLOAT_EQ(lastTouch.m_PositionDelta[0], 750.0f);
    EXPECT_FLOAT_EQ(lastTouch.m_RawPosition[1], 812.0f);
}

TEST_F(ScriptTouchTest, BadIndexRaisesAndResetInputAxesCancelsTheTouches)
{
    auto getTouch = Resolve<GetTouchFn>(VivovEngine::kInputGetTouchCall);
    VivovEngine::Touch t;
    EXPECT_EQ(RaisedMessage([&] { getTouch(0, &t); }), "Index out of bounds.");
    h.Touch(kTouchBegan, 1, 10, 10);
    h.StepFrames(1);
    EXPECT_EQ(RaisedMessage([&] { getTouch(1, &t); }), "Index out of bounds.");
    EXPECT_EQ(RaisedMessage([&] { getTouch(-1, &t); }), "Index out of bounds.");
    EXPECT_EQ(RaisedMessage([&] { getTouch(0, &t); }), "");

    Resolve<ResetAxesFn>(VivovEngine::kInputResetInputAxesCall)();
    EXPECT_EQ(Resolve<TouchCountFn>(VivovEngine::kInputTouchCountCall)(), 0);
    h.StepFrames(1);
    EXPECT_EQ(frames.back(), std::vector<std::string>{});
}

TEST_F(ScriptTouchTest, MultiTouchSetterReachesTheEngineView)
{
    auto set = Resolve<SetMultiTouchFn>(VivovEngine::kInputSetMultiTouchCall);
    set(false);
    EXPECT_FALSE(h.controller->vivovView()->multipleTouchEnabled());
    EXPECT_FALSE(VivovMultiTouchEnabled());
    set(true);
    EXPECT_TRUE(h.controller->vivovView()->multipleTouchEnabled());
    EXPECT_TRUE(VivovMultiTouchEnabled());
}

TEST_F(ScriptTouchTest, TheScriptInputClassCopiesTheWholeRecord)
{
    VivovEngine::RegisterEngineApiClasses();
    EXPECT_EQ(VivovEngine::Input::touches()->GetLength(), 0);
    h.Touch(kTouchBegan, 1, 10, 20);
    h.Touch(kTouchBegan, 2, 30, 40);
    h.StepFrames(1);
    const VivovEngine::Touch first = VivovEngine::Input::GetTouch(0);
    EXPECT_EQ(first.phase(), VivovEngine::TouchPhase::Began);
    EXPECT_TRUE(first.deltaPosition().Equals(VivovEngine::Vector2(0, 0)));
    EXPECT_EQ(first.deltaTime(), 0.0f);
    EXPECT_EQ(first.m_maximumPossiblePressure, 1.0f);
    Managed::ArrayOf<VivovEngine::Touch> all = VivovEngine::Input::touches();
    ASSERT_EQ(all->GetLength(), 2);
    EXPECT_EQ(std::memcmp(&all->GetUnchecked(0), &first, sizeof first), 0);
    EXPECT_EQ(all->GetUnchecked(1).fingerId(), 1);
    const int32_t count = VivovEngine::Input::touchCount();
    EXPECT_EQ(RaisedMessage([&] { VivovEngine::Input::GetTouch(count); }), "Index out of bounds.");
}

TEST_F(ScriptTouchTest, DisplaySizesComeFromTheHostDisplayCache)
{
    VivovEngine::RegisterEngineApiClasses();
    int32_t w = 7, h = 7;
    HostInputBindings::GetDisplaySystemResolution(nullptr, &w, &h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
    int screen = 0;
    const void* screens[] = {&screen};
    VivovUpdateDisplayList(screens, 1);
    VivovReportSurfaceSize(750, 1624, 1);
    VivovEngine::Display* display = VivovEngine::Display::New(&screen);
    EXPECT_EQ(display->systemWidth(), 750);
    EXPECT_EQ(display->systemHeight(), 1624);
    EXPECT_EQ(VivovEngine::Display::RelativeMouseAt(VivovEngine::Vector3(5, 5, 0)).Equals(VivovEngine::Vector3(0, 0, 0)), true);
    float acceleration[3] = {1, 1, 1};
    HostInputBindings::GetAcceleration(acceleration);
    EXPECT_EQ(acceleration[0], 0.0f);
}
