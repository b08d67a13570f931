#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Classes/tests/HostHarness.h"
#include "Classes/VivovView.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"
#include "Runtime/Input/KeyCodes.h"

using host::HostKeyCommand;

namespace
{
using KeyChange = std::pair<int, bool>;

// A view on a fake clock whose key changes are recorded.
class HardwareKeyboardTest : public testing::Test
{
protected:
    HardwareKeyboardTest()
    {
        ResetHostInterfaceState();
        ResetKeyboardState();
        PlayerEntryPoints p;
        p.setLegacyKeyState = [this](int code, bool pressed) { changes.emplace_back(code, pressed); };
        p.keyCodeForName = [](const char* name) { return static_cast<int>(StringToKey(name)); };
        SetPlayerEntryPoints(p);
        view.setKeyboardClock([this] { return now; });
    }
    ~HardwareKeyboardTest() override
    {
        SetPlayerEntryPoints(PlayerEntryPoints());
        ResetKeyboardState();
    }
    // The registered command for a text and flags (the way the system picks one).
    const HostKeyCommand& Command(const std::u16string& input, uint32_t flags = 0)
    {
        const HostKeyCommand* c = host::FindKeyCommand(VivovView::createKeyboard(), input, flags);
        EXPECT_NE(c, nullptr);
        static const HostKeyCommand none;
        return c ? *c : none;
    }

    VivovView view{320, 480, 2};
    double now = 1000.0;
    std::vector<KeyChange> changes;
};

TEST_F(HardwareKeyboardTest, TheCommandTableHasItsGroupsInRegistrationOrder)
{
    const std::vector<HostKeyCommand>& t = VivovView::createKeyboard();
    ASSERT_EQ(t.size(), 126u);
    EXPECT_EQ(&t, &VivovView::createKeyboard()); // built once
    auto text = [&](size_t i) { return std::u16string(t[i].input); };
    EXPECT_EQ(text(0), u"1");
    EXPECT_EQ(text(67), u"~");
    EXPECT_EQ(text(68), u" ");
    EXPECT_EQ(text(72), u"\\");
    EXPECT_EQ(t[72].modifierFlags, 0u);
    EXPECT_EQ(text(73), u"1");
    EXPECT_EQ(t[73].modifierFlags, uint32_t(host::kKeyModifierNumericPad));
    EXPECT_EQ(text(89), u"\r");
    EXPECT_EQ(text(90), u"Q");
    EXPECT_EQ(t[90].modifierFlags, uint32_t(host::kKeyModifierShift));
    EXPECT_EQ(t[116].input, host::kKeyInputUpArrow);
    EXPECT_EQ(t[120].input, host::kKeyInputEscape);
    EXPECT_EQ(text(121), u"");
    EXPECT_EQ(t[121].modifierFlags, uint32_t(host::kKeyModifierAlphaShift));
    EXPECT_EQ(t[125].modifierFlags, uint32_t(host::kKeyModifierCommand));
}

TEST_F(HardwareKeyboardTest, KeyCommandsMapToKeyCodes)
{
    struct Case
    {
        const char* what;
        HostKeyCommand command;
        const char* key;
    };
    const Case cases[] = {
        {"letter", Command(u"a"), "a"},
        {"digit", Command(u"5"), "5"},
        {"return", Command(u"\r"), "return"},
        {"backspace", Command(u"\b"), "backspace"},
        {"shifted symbol keeps its character", Command(u"!"), "!"},
        {"shift with a letter presses shift", Command(u"Q", host::kKeyModifierShift), "left shift"},
        {"keypad digit", Command(u"5", host::kKeyModifierNumericPad), "[5]"},
        {"keypad enter", Command(u"\r", host::kKeyModifierNumericPad), "enter"},
        {"keypad equals", Command(u"=", host::kKeyModifierNumericPad), "equals"},
        {"keypad star", Command(u"*", host::kKeyModifierNumericPad), "[*]"},
        {"caps lock alone", Command(u"", host::kKeyModifierAlphaShift), "caps lock"},
        {"control alone", Command(u"", host::kKeyModifierControl), "left ctrl"},
        {"alternate alone", Command(u"", host::kKeyModifierAlternate), "left alt"},
        {"command alone", Command(u"", host::kKeyModifierCommand), "left cmd"},
        {"up arrow", HostKeyCommand{host::kKeyInputUpArrow, 0}, "up"},
        {"down arrow", HostKeyCommand{host::kKeyInputDownArrow, 0}, "down"},
        {"left arrow", HostKeyCommand{host::kKeyInputLeftArrow, 0}, "left"},
        {"right arrow", HostKeyCommand{host::kKeyInputRightArrow, 0}, "right"},
        {"escape", HostKeyCommand{host::kKeyInputEscape, 0}, "escape"},
        // The same text as a system constant but another object is an ordinary input.
        {"arrow text by content only", HostKeyCommand{u"\uF700", 0}, ""},
        // The last modifier in the test order wins.
        {"control and command", HostKeyCommand{u"", host::kKeyModifierControl | host::kKeyModifierCommand}, "left cmd"},
        {"a unit beyond 127", HostKeyCommand{u"\u00e9", 0}, ""},
    };
    for (const Case& c : cases)
    {
        changes.clear();
        view.handleCommand(c.command);
        now += 1.0;
        view.processKeyboard();
        const int expected = c.key[0] ? StringToKey(c.key) : 0;
        EXPECT_EQ(changes, (std::vector<KeyChange>{{expected, true}, {expected, false}})) << c.what;
    }
}

TEST_F(HardwareKeyboardTest, AHeldKeyIsPressedOnceAndReleasedHalfASecondAfterItsLastRepeat)
{
    const HostKeyCommand& a = Command(u"a");
    view.handleCommand(a);
    for (int i = 0; i < 10; ++i)
    {
        now += 0.1; // auto-repeat
        view.handleCommand(a);
        view.processKeyboard();
    }
    EXPECT_EQ(changes, (std::vector<KeyChange>{{'a', true}}));
    now += 0.5; // exactly half a second is still held
    view.processKeyboard();
    EXPECT_EQ(changes.size(), 1u);
    now += 0.001;
    view.processKeyboard();
    EXPECT_EQ(changes, (std::vector<KeyChange>{{'a', true}, {'a', false}}));
    EXPECT_TRUE(view.heldKeys().empty());
}

TEST_F(HardwareKeyboardTest, StaleKeysAreReleasedInKeyCodeOrderAndFreshOnesStay)
{
    view.handleCommand(Command(u"z"));
    view.handleCommand(Command(u"b"));
    now += 0.4;
    view.handleCommand(Command(u"c"));
    now += 0.2;
    view.processKeyboard();
    EXPECT_EQ(changes, (std::vector<KeyChange>{{'z', true}, {'b', true}, {'c', true}, {'b', false}, {'z', false}}));
    EXPECT_EQ(view.heldKeys().count('c'), 1u);
}

TEST_F(HardwareKeyboardTest, NoCommandsWhileAnOnScreenKeyboardRequestIsOpen)
{
    EXPECT_NE(view.keyCommands(), nullptr); // no request ever opened
    KeyboardRecord* record = KeyboardCreate(KeyboardOpenArguments(), "", "");
    RunRepaintRequests(RepaintRequestHandlers()); // the repaint brings the keyboard up
    EXPECT_EQ(view.keyCommands(), nullptr);
    KeyboardSetStatus(1); // done
    ASSERT_NE(view.keyCommands(), nullptr);
    EXPECT_EQ(view.keyCommands()->size(), 126u);
    KeyboardDestroy(record);
}

TEST_F(HardwareKeyboardTest, TheOldInputSwitchedOffDropsTheKeys)
{
    PlayerEntryPoints& p = GetPlayerEntryPoints();
    int set = 0;
    p.setLegacyKeyState = [&](int, bool) { ++set; };
    VivovSetKeyboardKeyState('a', true);
    EXPECT_EQ(set, 1);
    p.readPlayerSettings = [] {
        HostPlayerSettings s;
        s.disableOldInputManagerSupport = true;
        return s;
    };
    VivovStartEngineNoGraphics("/nonexistent-app");
    VivovSetKeyboardKeyState('a', false);
    EXPECT_EQ(set, 1);
}
} // namespace

// Through the player: a command the platform reports reaches the engine's key state, and the repaint
// on the host clock releases it.
TEST(HardwareKeyboardPlayerTest, TheRepaintReleasesAKeyOnTheHostClock)
{
    ResetKeyboardState();
    HostHarness h;
    std::vector<KeyChange> changes;
    PlayerEntryPoints p = h.player.EntryPoints();
    p.setLegacyKeyState = [&](int code, bool pressed) { changes.emplace_back(code, pressed); };
    p.keyCodeForName = [](const char* name) { return static_cast<int>(StringToKey(name)); };
    SetPlayerEntryPoints(p);
    h.Launch();
    h.StepFrames(2);
    const std::vector<HostKeyCommand>* commands = h.controller->KeyCommands();
    ASSERT_NE(commands, nullptr);
    h.controller->OnKeyCommand(*host::FindSpecialKeyCommand(*commands, host::kKeyInputLeftArrow));
    h.StepFrames(3);
    EXPECT_EQ(changes, (std::vector<KeyChange>{{StringToKey("left"), true}}));
    h.StepFrames(60);
    EXPECT_EQ(changes, (std::vector<KeyChange>{{StringToKey("left"), true}, {StringToKey("left"), false}}));
}
