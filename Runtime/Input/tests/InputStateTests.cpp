#include <gtest/gtest.h>

#include <cfloat>

#include "Runtime/Input/tests/InputTestSupport.h"
#include "Runtime/Time/RealtimeClock.h"

namespace
{
TEST_F(InputManagerTest, ConstructionState)
{
    EXPECT_EQ(m_Input->GetKeyHeldSet().GetBitCount(), 670u);
    EXPECT_EQ(m_Input->GetKeyHeldSet().GetWordCount(), 21u);
    EXPECT_FALSE(m_Input->GetAnyKeyDown());
    EXPECT_TRUE(m_Input->GetSimulateMouseWithTouches());
    EXPECT_FALSE(m_Input->GetTextFieldInput());
    EXPECT_FALSE(m_Input->ShouldQuit());
    EXPECT_EQ(m_Input->GetJoystickAxis(16, 27), 0.0f);
    EXPECT_EQ(GetInputManagerPtr(), m_Input);
}

TEST_F(InputManagerTest, KeyPressedAndReleasedBetweenFrames)
{
    m_Input->SetKeyState(97, true);
    m_Input->SetKeyState(97, false);
    EXPECT_TRUE(m_Input->GetKeyDown(97));
    EXPECT_TRUE(m_Input->GetKeyUp(97));
    EXPECT_TRUE(m_Input->GetKey(97));
    EXPECT_TRUE(m_Input->GetAnyKeyDown());
    m_Input->InputEndFrame();
    EXPECT_FALSE(m_Input->GetKeyDown(97));
    EXPECT_FALSE(m_Input->GetKeyUp(97));
    EXPECT_FALSE(m_Input->GetKey(97));
}

TEST_F(InputManagerTest, LegacyKeyStateQueuesAGUIEventAndTypesTheCharacter)
{
    struct Case
    {
        int32_t code;
        bool down;
        int64_t type;
        uint16_t character;
        const char* typed;
    };
    const Case cases[] = {
        {'a', true, InputEvent::kKeyDown, 'a', "a"}, // name "a": its single character, one typed byte
        {'a', false, InputEvent::kKeyUp, 'a', ""},   // a release types nothing
        {8, true, InputEvent::kKeyDown, 8, "\b"},    // name "backspace": the code itself
        {StringToKey("left shift"), true, InputEvent::kKeyDown, 0, ""},
    };
    for (const Case& c : cases)
    {
        SetLegacyKeyState(c.code, c.down);
        EXPECT_EQ(m_Input->GetKey(c.code), c.down) << c.code;
        ASSERT_EQ(GetGUIEventManager().GetEventCount(), 1) << c.code;
        InputEvent e;
        GetGUIEventManager().GetNextEvent(e);
        EXPECT_EQ(e.type, c.type) << c.code;
        EXPECT_EQ(e.keyCode, c.code) << c.code;
        EXPECT_EQ(e.character, c.character) << c.code;
        EXPECT_EQ(e.modifiers, 0) << c.code;
        EXPECT_EQ(e.commandName, nullptr) << c.code;
        EXPECT_EQ(m_Input->GetInputString(), c.typed) << c.code;
        m_Input->InputEndFrame();
    }
}

TEST_F(InputManagerTest, RepeatedDownsAndUpsChangeNothing)
{
    m_Input->SetKeyState(32, true);
    m_Input->InputEndFrame();
    m_Input->SetKeyState(32, true);
    EXPECT_FALSE(m_Input->GetKeyDown(32));
    EXPECT_TRUE(m_Input->GetKey(32));
    m_Input->SetKeyState(33, false);
    EXPECT_FALSE(m_Input->GetKeyUp(33));
    m_Input->SetKeyState(323 + 2, true);
    EXPECT_TRUE(m_Input->GetMouseButton(2));
    EXPECT_TRUE(m_Input->GetMouseButtonDown(2));
    EXPECT_FALSE(m_Input->GetMouseButtonUp(2));
}

TEST_F(InputManagerTest, KeyCodesFromOutsideTheTableAreRefused)
{
    for (int32_t code : {670, 671, 100000, -1})
    {
        m_Input->SetKeyState(code, true);
        EXPECT_FALSE(m_Input->GetKey(code)) << code;
    }
    EXPECT_FALSE(m_Input->GetAnyKeyDown());
    EXPECT_TRUE(LogContains("Key code 670 is outside the key table and was ignored."));
    m_Input->SetKeyState(669, true);
    EXPECT_TRUE(m_Input->GetKeyDown(669));
}

TEST_F(InputManagerTest, JoystickRowZeroTakesTheLargestMagnitude)
{
    m_Input->SetJoystickAxis(1, 1, 0.4f);
    m_Input->SetJoystickAxis(2, 1, -0.6f);
    m_Input->Update();
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 1), -0.6f);
    m_Input->SetJoystickAxis(1, 1, 0.5f);
    m_Input->SetJoystickAxis(2, 1, -0.5f);
    m_Input->Update();
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 1), 0.5f);
    m_Input->SetJoystickAxis(1, 1, 0.0f);
    m_Input->SetJoystickAxis(2, 1, 0.0f);
    m_Input->Update();
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 1), 0.0f);

    m_Input->SetJoystickAxis(17, 0, 1.0f);
    m_Input->SetJoystickAxis(0, 28, 1.0f);
    m_Input->SetJoystickAxis(-1, 0, 1.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(17, 0), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 28), 0.0f);
}

TEST_F(InputManagerTest, EndOfFrameAndResetKeepWhatTheyShould)
{
    m_Input->SetKeyState(50, true);
    m_Input->SetMouseDelta(Vector2f(1.0f, 2.0f));
    m_Input->SetMouseScrollDelta(Vector2f(0.0f, 1.0f));
    m_Input->SetMousePosition(Vector2f(10.0f, 20.0f));
    m_Input->SetJoystickAxis(4, 4, 0.7f);
    m_Input->AppendToInputString("ab");
    m_Input->InputEndFrame();
    EXPECT_TRUE(m_Input->GetKey(50)); // held stays
    EXPECT_EQ(m_Input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(m_Input->GetMouseScrollDelta().y, 0.0f);
    EXPECT_EQ(m_Input->GetMousePosition().x, 10.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(4, 4), 0.7f);
    EXPECT_TRUE(m_Input->GetInputString().empty());

    m_Input->GetAxes()[0].value = 0.5f;
    m_Input->GetAxes()[0].rawValue = 1.0f;
    m_Input->CheckConsistency(); // back to rest
    EXPECT_FALSE(m_Input->GetKey(50));
    EXPECT_EQ(m_Input->GetJoystickAxis(4, 4), 0.0f);
    EXPECT_EQ(m_Input->GetAxes()[0].value, 0.0f);
    EXPECT_EQ(m_Input->GetAxes()[0].rawValue, 0.0f);
    EXPECT_EQ(m_Input->GetMousePosition().x, 10.0f);
}

TEST_F(InputManagerTest, FocusingATextFieldResetsOnceAtTheEndOfThatFrame)
{
    m_Input->SetKeyState(50, true);
    m_Input->CheckTextFieldInput();
    m_Input->SetTextFieldInput(true);
    m_Input->InputEndFrame();
    m_Input->ResetInputAxesIfTextFieldFocused();
    EXPECT_FALSE(m_Input->GetKey(50));

    m_Input->SetKeyState(51, true);
    m_Input->CheckTextFieldInput(); // focus kept
    m_Input->InputEndFrame();
    m_Input->ResetInputAxesIfTextFieldFocused();
    EXPECT_TRUE(m_Input->GetKey(51));
}

TEST_F(InputManagerTest, QuitSetsBothFlagsAndTheCode)
{
    QuitApplication(3);
    EXPECT_TRUE(m_Input->ShouldQuit());
    EXPECT_TRUE(m_Input->IsQuitRequested());
    EXPECT_EQ(m_Input->GetExitCode(), 3);
}

TEST_F(InputManagerTest, ResetEmptiesTheCompositionString)
{
    m_Input->SetCompositionString(core::string("kan"));
    m_Input->GetAxes().resize_initialized(1);
    m_Input->Reset();
    EXPECT_TRUE(m_Input->GetCompositionString().empty());
    EXPECT_EQ(m_Input->GetAxes().size(), 18u);
}

double g_Clock = 0.0;
double TestClock() { return g_Clock; }
int g_PlatformCount = 0;
void PlatformNames(dynamic_array<core::string>& names)
{
    for (int i = 0; i < g_PlatformCount; ++i)
        names.push_back(core::string("Pad"));
}

TEST(JoystickRegistry, IndicesFollowThePlatformJoysticks)
{
    SetRealtimeClockFunc(&TestClock);
    g_Clock = 10.0;
    SetPlatformJoystickNamesFunc(&PlatformNames);
    g_PlatformCount = 2;
    core::string left("XR Left"), right("XR Right");
    EXPECT_EQ(GetJoystickIndex(core::string(), true), -1);
    EXPECT_EQ(GetJoystickIndex(left, false), -1);
    EXPECT_EQ(GetJoystickIndex(left, true), 2);
    EXPECT_EQ(GetJoystickIndex(right, true), 3);
    EXPECT_TRUE(IsJoystickConnected(left));
    SetJoystickConnected(left, false);
    EXPECT_FALSE(IsJoystickConnected(left));

    // The platform list is refreshed at most once a second.
    g_PlatformCount = 0;
    g_Clock = 10.5;
    EXPECT_EQ(GetJoystickIndex(left, false), 2);
    g_Clock = 11.5;
    EXPECT_EQ(GetJoystickIndex(left, false), 0);
    EXPECT_EQ(GetJoystickIndex(right, false), 1);
    SetPlatformJoystickNamesFunc(nullptr);
    SetRealtimeClockFunc(nullptr);
}

TEST(Cursor, DefaultCursorIsRecordedOnlyWithATexture)
{
    SetDefaultCursor(nullptr, Vector2f(1.0f, 1.0f));
    ASSERT_NE(GetCursorRecord(), nullptr);
    EXPECT_FALSE(GetCursorRecord()->changed);
    InputManager* texture = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetDefaultCursor(texture, Vector2f(3.0f, 4.0f));
    EXPECT_EQ(GetCursorRecord()->defaultTextureID, texture->GetInstanceID());
    EXPECT_EQ(GetCursorRecord()->currentTextureID, texture->GetInstanceID());
    EXPECT_EQ(GetCursorRecord()->currentHotspot.y, 4.0f);
    EXPECT_TRUE(GetCursorRecord()->changed);
    DeleteObject(texture);
}
} // namespace
