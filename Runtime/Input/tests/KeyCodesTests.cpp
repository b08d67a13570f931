#include <gtest/gtest.h>

#include "Runtime/Input/KeyCodes.h"

namespace
{
TEST(KeyCodes, NamesAndCodesOfTheTable)
{
    struct Case { int32_t code; const char* name; } cases[] = {
        {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"}, {32, "space"},
        {33, "!"}, {34, "\""}, {48, "0"}, {57, "9"}, {64, "@"}, {91, "["}, {92, "\\"}, {97, "a"}, {122, "z"}, {126, "~"},
        {127, "delete"}, {160, "world 0"}, {255, "world 95"}, {256, "[0]"}, {265, "[9]"}, {266, "[.]"}, {270, "[+]"},
        {271, "enter"}, {272, "equals"}, {273, "up"}, {276, "left"}, {281, "page down"}, {282, "f1"}, {296, "f15"},
        {300, "numlock"}, {303, "right shift"}, {306, "left ctrl"}, {311, "left super"}, {313, "alt gr"}, {322, "undo"},
        {323, "mouse 0"}, {329, "mouse 6"}, {330, "joystick button 0"}, {349, "joystick button 19"},
        {350, "joystick 1 button 0"}, {395, "joystick 3 button 5"}, {669, "joystick 16 button 19"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KeyToString(c.code), c.name) << c.code;
        EXPECT_EQ(StringToKey(c.name), c.code) << c.name;
    }
}

TEST(KeyCodes, UnnamedCodesAndUnknownNames)
{
    for (int32_t code : {0, 1, 7, 10, 11, 14, 18, 20, 26, 28, 31, 65, 90, 128, 159, 297, 299, 700, -1, 670})
        EXPECT_TRUE(KeyToString(code).empty()) << code;
    EXPECT_EQ(StringToKey("A"), 0); // no upper-case names
    EXPECT_EQ(StringToKey(""), 0);
    EXPECT_EQ(StringToKey("joystick 17 button 0"), 0);
    EXPECT_EQ(StringToKey("Space"), 0);
    EXPECT_EQ(StringToKey(core::string("left alt")), 308);

    int named = 0;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        named += KeyToString(code).empty() ? 0 : 1;
    EXPECT_EQ(named, 6 + 1 + 32 + 36 + 1 + 96 + 17 + 9 + 15 + 23 + 7 + 20 + 320);
}

TEST(KeyCodes, JoystickButtonCodes)
{
    EXPECT_EQ(GetJoystickButtonKeyCode(0, 0), 330);
    EXPECT_EQ(GetJoystickButtonKeyCode(1, 0), 350);
    EXPECT_EQ(GetJoystickButtonKeyCode(16, 19), 669);
    EXPECT_EQ(GetJoystickButtonKeyCode(17, 0), 0);
    EXPECT_EQ(GetJoystickButtonKeyCode(0, 20), 0);
    EXPECT_EQ(GetJoystickButtonKeyCode(0, -1), 0);
    EXPECT_EQ(GetJoystickButtonKeyCode(-1, 0), 0);
}
} // namespace
