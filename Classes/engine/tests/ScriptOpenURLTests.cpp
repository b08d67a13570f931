// A link opened by a script (Application.OpenURL) goes through the player's start-up wiring to the
// host platform, which checks it: web links are handed on, anything else is refused.

#include <gtest/gtest.h>

#include <string>

#include "Classes/engine/EnginePlayerEntryPoints.h"
#include "Classes/tests/HostHarness.h"
#include "platform/managed/ManagedObject.h"
#include "scripting/engine/Application.h"

TEST(ScriptOpenURLTest, ScriptLinksReachTheHostWhichRefusesAllButWebAndMailLinks)
{
    HostHarness h;
    ASSERT_TRUE(MakeEnginePlayerEntryPoints().initializeScriptingRuntime("", ""));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    VivovEngine::Application::OpenURL(Managed::String::New("https://example.org/play?x=$(id)"));
    VivovEngine::Application::OpenURL(Managed::String::New("file:///etc/passwd"));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("OpenURL (headless, not opened): https://example.org/play?x=$(id)"), std::string::npos) << out;
    EXPECT_EQ(out.find("file:///etc/passwd"), std::string::npos) << out;
    EXPECT_NE(err.find("OpenURL refused"), std::string::npos) << err;
}
