// The on-screen keyboard's delegate: the character-limit and emoji rules, the status machine, the
// hide-input rule and the keyboard's area.
#include <gtest/gtest.h>

#include "Classes/Keyboard.h"
#include "platform/host/HostClock.h"
#include "platform/host/HostPlatform.h"

namespace
{
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override { HostKeyboard::ResetForTests(); }
    void TearDown() override { HostKeyboard::ResetForTests(); }

    KeyboardDelegate* Open(const char* text, int limit, uint32_t type = 0, int multiline = 0)
    {
        HostKeyboard::KeyboardCreate(type, 1, multiline, 0, 0, text, "name", limit);
        KeyboardDelegate* k = KeyboardDelegate::Existing();
        k->show();
        return k;
    }
};

TEST(KeyboardEmoji, SequencesByTheirFirstUnits)
{
    struct Case
    {
        std::u16string text;
        bool emoji;
    } cases[] = {
        {u"a", false},
        {u"\u00A9", true},           // a listed single code point
        {u"\u2600", true},           // the first of a listed range
        {u"\u2605", false},          // just past it
        {u"1\u20E3", true},          // keycap
        {u"\U0001F600", true},       // a pair inside U+1D000-U+1F9FF
        {u"\U0001FA70", false},      // a pair above it
        {u"\U00010000", false},      // a pair below it
        {u"ab\u3299", true},         // any sequence of the text counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextContainsEmoji(c.text), c.emoji) << static_cast<int>(c.text[0]);
}

TEST_F(KeyboardTest, TypingPastTheLimitKeepsTheFirstUnitsAndRejects)
{
    KeyboardDelegate* k = Open("abcd", 5);
    EXPECT_FALSE(k->shouldChangeCharacters(4, 0, u"xyz"));
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "abcdx");

    // The limit lowered below the text: typing over a selection removes it and inserts nothing,
    // deleting is accepted.
    HostKeyboard::KeyboardSetCharacterLimit(3);
    EXPECT_FALSE(k->shouldChangeCharacters(1, 1, u"q"));
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "acdx");
    EXPECT_TRUE(k->shouldChangeCharacters(0, 1, u""));
    // A range beyond the text is refused outright.
    EXPECT_FALSE(k->shouldChangeCharacters(3, 5, u""));
}

TEST_F(KeyboardTest, EmojiPastTheLimitIsRejectedWholeAndAcceptedWithin)
{
    KeyboardDelegate* k = Open("abc", 4);
    EXPECT_FALSE(k->shouldChangeCharacters(3, 0, u"x\U0001F600"));
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "abc");
    EXPECT_TRUE(k->shouldChangeCharacters(3, 0, u"\u2600"));
    // A negative limit never restricts (compared unsigned).
    HostKeyboard::KeyboardSetCharacterLimit(-1);
    EXPECT_TRUE(k->shouldChangeCharacters(3, 0, u"long text"));
}

TEST_F(KeyboardTest, StatusMachine)
{
    EXPECT_EQ(HostKeyboard::KeyboardGetStatus(), 2); // no delegate yet
    EXPECT_FALSE(HostKeyboard::KeyboardIsActive());
    KeyboardDelegate* k = Open("start", 0);
    EXPECT_EQ(k->status(), 0);
    EXPECT_TRUE(HostKeyboard::KeyboardIsActive());
    k->typeText(u"!");
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "start!");
    k->textInputDone();
    EXPECT_EQ(k->status(), 1);
    k->textInputLostFocus(); // only an open request loses focus
    EXPECT_EQ(k->status(), 1);
    k->textInputCancel(); // cancel from any state
    EXPECT_EQ(k->status(), 2);
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "start"); // the initial text after cancel

    Open("again", 0);
    EXPECT_EQ(k->status(), 0);
    HostKeyboard::KeyboardHide();
    EXPECT_EQ(k->status(), 3);
    // The system keyboard left with its editor: the request is no longer up.
    EXPECT_FALSE(HostKeyboard::KeyboardIsActive());
    EXPECT_TRUE(k->editViewHidden());
}

TEST_F(KeyboardTest, HideRunsAfterTheDelayAndANewRequestCancelsIt)
{
    host::HostClock clock(host::HostClock::kVirtual);
    host::RunLoop loop(clock);
    KeyboardDelegate::SetRunLoop(&loop);
    KeyboardDelegate* k = Open("a", 0);
    k->textInputDone();
    EXPECT_TRUE(k->textField().firstResponder);
    clock.Advance(0.04);
    loop.RunDue();
    EXPECT_TRUE(k->textField().firstResponder);
    clock.Advance(0.02);
    loop.RunDue();
    EXPECT_FALSE(k->textField().firstResponder);

    // A second request with other traits while the editor is shown tears it down at once.
    k = Open("b", 0);
    k->updateInputHidden(); // editor shown
    ASSERT_FALSE(k->editViewHidden());
    HostKeyboard::KeyboardCreate(4, 1, 1, 0, 0, "c", nullptr, 0);
    EXPECT_FALSE(k->textField().firstResponder);
    EXPECT_TRUE(k->multiline());
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "c");
    EXPECT_FALSE(loop.HasPending());
}

TEST_F(KeyboardTest, HideInputOnlyForTypesWithAReturnKey)
{
    HostKeyboard::KeyboardSetInputHidden(true);
    KeyboardDelegate* k = Open("", 0, 4); // number pad
    EXPECT_FALSE(k->inputHidden());
    EXPECT_FALSE(k->editViewHidden());
    k = Open("", 0, 0);
    EXPECT_TRUE(k->inputHidden());
    EXPECT_TRUE(k->editViewHidden());
    EXPECT_EQ(k->textField().returnKeyType, 9);
}

TEST_F(KeyboardTest, TypeTableAndAreaAndFrameChangeBelowTheView)
{
    const int64_t expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 8};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(HostKeyboard::MapKeyboardType(i), expected[i]);

    KeyboardDelegate::SetViewGeometry(400, 800, 0, 0);
    KeyboardDelegate* k = Open("x", 0);
    k->keyboardDidChangeFrame({0, 500, 400, 300});
    KeyboardRect area = k->queryArea();
    // The keyboard (y 500) joined with the field's toolbar above it.
    EXPECT_EQ(area.y, 460);
    EXPECT_EQ(area.height, 340);
    EXPECT_EQ(k->textField().frame.width, 400 - 174);
    k->keyboardDidChangeFrame({0, 800, 400, 300});
    area = k->queryArea();
    EXPECT_EQ(area.width, 0);
    EXPECT_TRUE(k->editViewHidden());
    // Rotating: system hides change nothing.
    k->keyboardDidChangeFrame({0, 500, 400, 300});
    KeyboardDelegate::StartReorientation();
    k->keyboardWillHide();
    EXPECT_NE(k->queryArea().width, 0);
    KeyboardDelegate::FinishReorientation();
}

TEST_F(KeyboardTest, SelectionInUtf16Units)
{
    KeyboardDelegate* k = Open("h\U0001F600llo", 0);
    int location = -1, length = -1;
    HostKeyboard::KeyboardGetSelection(&location, &length);
    EXPECT_EQ(location, 6);
    EXPECT_EQ(length, 0);
    HostKeyboard::KeyboardSetSelection(1, 2);
    k->typeText(u"e");
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "hello");
}
} // namespace

namespace
{
TEST_F(KeyboardTest, DeleteBackwardRemovesASurrogatePairWhole)
{
    KeyboardDelegate* k = Open("a\U0001F600", 0);
    k->deleteBackward();
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "a");
    k->deleteBackward();
    k->deleteBackward(); // nothing left to delete
    EXPECT_EQ(HostKeyboard::KeyboardGetText(), "");
}
} // namespace
