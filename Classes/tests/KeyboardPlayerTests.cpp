// The on-screen keyboard inside the running host: the engine's keyboard opens a request through the
// delegate, the repaint brings it up, typed text and the editing keys reach its editor, and Return
// ends it.
#include <gtest/gtest.h>

#include "Classes/Keyboard.h"
#include "Classes/tests/HostHarness.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"

TEST(KeyboardPlayerTest, TypedTextReachesTheOpenRequestAndReturnEndsIt)
{
    HostHarness host;
    host.Launch();
    host.StepFrames(1);
    EXPECT_FALSE(host.controller->TextInputActive());
    KeyboardOpenArguments args;
    args.characterLimit = 4;
    KeyboardRecord* record = KeyboardCreate(args, core::string("ab"), core::string("name"));
    host.StepFrames(1); // the repaint shows the request
    ASSERT_TRUE(host.controller->TextInputActive());
    EXPECT_EQ(host.controller->KeyCommands(), nullptr);
    host.controller->OnTextInput(u"cde");
    host.controller->OnTextInputKey(host::HostEventSink::kTextInputBackspace);
    EXPECT_EQ(KeyboardGetText(), core::string("abc"));
    host.controller->OnTextInputKey(host::HostEventSink::kTextInputReturn);
    EXPECT_EQ(KeyboardGetStatus(), 1);
    host.StepFrames(2); // the delayed hide runs on the run loop
    EXPECT_FALSE(host.controller->TextInputActive());
    EXPECT_NE(host.controller->KeyCommands(), nullptr);
    KeyboardDestroy(record);
}
