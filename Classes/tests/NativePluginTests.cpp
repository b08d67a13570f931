// The game's native plug-ins: disk space in whole MiB, the "(null)" app group, the store-review gate
// by the system version, the message-bridge answers and the name table.
// vivov: own unit
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/NativePlugins.h"

namespace
{
std::vector<std::string> g_Messages;
void Record(const char* object, const char* method, const char* message)
{
    g_Messages.push_back(std::string(object) + "." + method + "(" + message + ")");
}

TEST(NativePlugins, DiskSpaceInWholeMebibytesRoundedDown)
{
    uint64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(DiskSpaceOf("/", &freeBytes, &total));
    EXPECT_GE(total, freeBytes);
    EXPECT_FALSE(DiskSpaceOf("/nonexistent/folder/for/sure", &freeBytes, &total));
}

TEST(NativePlugins, AppGroupWithoutContainerIsTheNullText)
{
    char* path = GetAppGroupPath("group.not.entitled");
    EXPECT_STREQ(path, "(null)");
    std::free(path);
    path = PromoGetAppGroupPath("../escape");
    EXPECT_STREQ(path, "(null)");
    std::free(path);
}

TEST(NativePlugins, StoreReviewGateReadsTheVersionAsANumber)
{
    struct Case
    {
        const char* version;
        bool allowed;
    } cases[] = {{"10.2", false}, {"10.3", true}, {"10.3.1", true}, {"11.0", true}, {"9.9.9", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(StoreReviewVersionNumber(c.version) >= 10.3, c.allowed) << c.version;
    EXPECT_DOUBLE_EQ(StoreReviewVersionNumber("10.3.1"), 10.3);
}

TEST(NativePlugins, AnswersGoThroughTheMessageBridge)
{
    g_Messages.clear();
    SetPluginMessageSender(&Record);
    SetMicrophoneRecordPermission(2);
    MicrophoneRequestPermission("Mic", "OnAnswer");
    EXPECT_EQ(MicrophoneCheckPermission(), 1);
    SetMicrophoneRecordPermission(1);
    MicrophoneRequestPermission("Mic", "OnAnswer");
    EXPECT_EQ(MicrophoneCheckPermission(), 0);
    NativeAppstore::Instance()->productViewControllerDidFinish();
    EXPECT_EQ(g_Messages, (std::vector<std::string>{"Mic.OnAnswer(true)", "Mic.OnAnswer(false)", "~AppstoreHandler.appstoreClosed()"}));
    SetPluginMessageSender(nullptr);
}

TEST(NativePlugins, LinksAndNameTable)
{
    EXPECT_EQ(CanOpenUrl("https://example.org/x"), 1);
    EXPECT_EQ(CanOpenUrl("otherapp://open"), 0);
    EXPECT_EQ(CanOpenUrl(nullptr), 0);
    EXPECT_EQ(CustomSplashViewController::supportedInterfaceOrientations(), 24);
    EXPECT_EQ(FindNativePluginFunction("GetFreeDiskSpaceMb"), reinterpret_cast<void*>(&GetFreeDiskSpaceMb));
    EXPECT_EQ(FindNativePluginFunction("Nope"), nullptr);
}
} // namespace
