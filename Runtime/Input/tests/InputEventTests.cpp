#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "Runtime/Input/tests/InputTestSupport.h"

namespace
{
InputEvent Event(int64_t type, int32_t display = 0)
{
    InputEvent e(display);
    e.type = type;
    return e;
}

TEST(InputEventQueue, DroppedTypesAndOrder)
{
    GUIEventManager& q = GetGUIEventManager();
    q.Clear();
    for (int64_t t : {9, 10, 11, 15, 16, 20, 21})
        q.QueueEvent(Event(t));
    EXPECT_EQ(q.GetEventCount(), 0);
    EXPECT_EQ(InputEvent().type, 11);
    for (int64_t t : {0, 22, 100, 3})
        q.QueueEvent(Event(t));
    ASSERT_EQ(q.GetEventCount(), 4);
    q.RemoveEventAt(1);
    EXPECT_EQ(q.GetEventAt(0).type, 0);
    EXPECT_EQ(q.GetEventAt(1).type, 100);
    EXPECT_EQ(q.GetEventAt(2).type, 3);
    q.RemoveEventAt(7); // ignored
    EXPECT_EQ(q.GetEventCount(), 3);

    InputEvent out;
    ASSERT_TRUE(q.GetNextEvent(out));
    EXPECT_EQ(out.type, 0);
    q.Clear();
    out.type = 42;
    EXPECT_FALSE(q.GetNextEvent(out));
    EXPECT_EQ(out.type, 42);
}

TEST(InputEventQueue, NewestEventPerDisplay)
{
    GUIEventManager& q = GetGUIEventManager();
    q.Clear();
    InputEvent a = Event(0, 0), b = Event(1, 1), c = Event(3, 0);
    q.QueueEvent(a);
    q.QueueEvent(b);
    q.QueueEvent(c);
    ASSERT_NE(q.FindLastEventForDisplay(0), nullptr);
    EXPECT_EQ(q.FindLastEventForDisplay(0)->type, 3);
    EXPECT_EQ(q.FindLastEventForDisplay(1)->type, 1);
    EXPECT_EQ(q.FindLastEventForDisplay(2), nullptr);
    q.Clear();
    EXPECT_EQ(q.GetEventCount(), 0);
}

TEST(InputEventQueue, CommandNamesAreOwnedPerCopy)
{
    GUIEventManager& q = GetGUIEventManager();
    q.Clear();
    InputEvent e = Event(14);
    e.SetCommandName("Copy");
    q.QueueEvent(e);
    EXPECT_NE(q.GetEventAt(0).commandName, e.commandName);
    InputEvent popped;
    popped.SetCommandName("Old");
    ASSERT_TRUE(q.GetNextEvent(popped));
    ASSERT_NE(popped.commandName, nullptr);
    EXPECT_STREQ(popped.commandName, "Copy");
    q.QueueEvent(popped);
    q.Clear(); // destroys the queue's copy
    EXPECT_STREQ(popped.commandName, "Copy");
    popped = popped; // self-assignment keeps the text
    EXPECT_STREQ(popped.commandName, "Copy");
}

// ---- touch-to-mouse emulation ----

int32_t ScreenHeight() { return 1000; }

class MouseEmulationTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        SetInputScreenHeightFunc(&ScreenHeight);
    }
    void TearDown() override
    {
        SetInputScreenHeightFunc(nullptr);
        InputManagerTest::TearDown();
    }
    // One platform frame with a single touch.
    void Touch(float x, float y, int32_t phase, int32_t tapCount = 1)
    {
        TouchForMouse t;
        t.position = Vector2f(x, y);
        t.phase = phase;
        t.tapCount = tapCount;
        int32_t pressed = phase == 3 || phase == 4 ? 0 : 1;
        SimulateMouseWithTouches(0, pressed, &t, 1);
    }
    std::vector<InputEvent> Drain()
    {
        std::vector<InputEvent> events;
        InputEvent e;
        while (GetGUIEventManager().GetNextEvent(e))
            events.push_back(e);
        return events;
    }
};

TEST_F(MouseEmulationTest, OneTouchDownMoveUp)
{
    Touch(100.0f, 200.0f, 0, 2);
    EXPECT_TRUE(m_Input->GetMouseButtonDown(0));
    EXPECT_EQ(m_Input->GetMousePosition().x, 100.0f);
    std::vector<InputEvent> events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseMove);
    EXPECT_EQ(events[1].type, InputEvent::kMouseDown);
    EXPECT_EQ(events[1].button, 0);
    EXPECT_EQ(events[1].mousePosition.y, 800.0f); // counted from the top
    EXPECT_EQ(events[1].pressure, 1.0f);
    EXPECT_EQ(events[1].clickCount, 2);
    m_Input->InputEndFrame();

    Touch(110.0f, 200.0f, 1);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseDrag);
    EXPECT_EQ(events[0].delta.x, 10.0f);
    m_Input->InputEndFrame();

    Touch(110.0f, 200.0f, 3);
    EXPECT_TRUE(m_Input->GetMouseButtonUp(0));
    EXPECT_FALSE(m_Input->GetMouseButton(0));
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[0].mousePosition.x, 110.0f);
    EXPECT_EQ(events[1].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[1].mousePosition.x, FLT_MAX);
    EXPECT_EQ(events[1].mousePosition.y, FLT_MAX);
    EXPECT_EQ(events[1].pressure, 0.0f);
}

TEST_F(MouseEmulationTest, TouchCountPressesButtonsAndModifiersComeFromKeys)
{
    TouchForMouse t[3];
    t[0].position = Vector2f(0.0f, 0.0f);
    t[1].position = Vector2f(10.0f, 0.0f);
    t[2].position = Vector2f(20.0f, 30.0f);
    SimulateMouseWithTouches(0, 3, t, 3);
    EXPECT_TRUE(m_Input->GetMouseButton(0));
    EXPECT_TRUE(m_Input->GetMouseButton(1));
    EXPECT_TRUE(m_Input->GetMouseButton(2));
    EXPECT_EQ(m_Input->GetMousePosition().x, 10.0f);
    EXPECT_EQ(m_Input->GetMousePosition().y, 10.0f);
    Drain();
    m_Input->SetKeyState(304, true); // left shift
    m_Input->SetKeyState(310, true); // left cmd
    t[0].position = Vector2f(30.0f, 0.0f);
    SimulateMouseWithTouches(0, 3, t, 3);
    std::vector<InputEvent> events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseDrag);
    EXPECT_EQ(events[0].button, 1);
    EXPECT_EQ(events[0].modifiers, InputEvent::kShift | InputEvent::kCommand);
    m_Input->InputEndFrame();
    SimulateMouseWithTouches(0, 1, t, 1);
    EXPECT_TRUE(m_Input->GetMouseButtonUp(1));
    EXPECT_FALSE(m_Input->GetMouseButton(1));
    EXPECT_FALSE(m_Input->GetMouseButton(2));
}

TEST_F(MouseEmulationTest, WithoutButtonSimulationTheMouseStillMoves)
{
    m_Input->SetSimulateMouseWithTouches(false);
    Touch(5.0f, 5.0f, 0);
    EXPECT_FALSE(m_Input->GetMouseButton(0));
    EXPECT_EQ(m_Input->GetMousePosition().x, 5.0f);
    EXPECT_EQ(Drain().size(), 2u);
}

TEST_F(MouseEmulationTest, CancelledTouchSendsThePointerAway)
{
    Touch(5.0f, 5.0f, 0);
    Drain();
    Touch(5.0f, 5.0f, 4);
    EXPECT_EQ(m_Input->GetMousePosition().x, FLT_MAX);
}
} // namespace
