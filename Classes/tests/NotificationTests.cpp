#include <gtest/gtest.h>

#include "Classes/Notifications.h"
#include "Classes/tests/HostHarness.h"

using host::PayloadDictionary;

TEST(RemoteNotificationTest, PayloadFieldsAndUserInfo)
{
    struct Case
    {
        const char* what;
        PayloadDictionary payload;
        std::string title, body;
        int hasAction, badge;
        std::string sound;
        size_t userInfoKeys; // 0: no dictionary
    };
    const Case cases[] = {
        {"alert dictionary",
         {{"aps", PayloadDictionary{{"alert", PayloadDictionary{{"title", "T"}, {"body", "B"}, {"show-view", false}}},
                                    {"badge", 3},
                                    {"sound", "ding"}}},
          {"level", "4"}},
         "T", "B", 0, 3, "ding", 1},
        {"plain alert text", {{"aps", PayloadDictionary{{"alert", "Hello"}}}}, "Hello", "Hello", 1, 0, "", 0},
        {"only aps", {{"aps", PayloadDictionary{{"badge", "7"}}}}, "", "", 1, 7, "", 0},
        {"no aps", {{"a", 1}, {"b", true}}, "", "", 1, 0, "", 2},
    };
    for (const Case& c : cases)
    {
        RemoteNotificationRecord r;
        ParseRemoteNotification(r, c.payload);
        EXPECT_EQ(r.title, c.title) << c.what;
        EXPECT_EQ(r.body, c.body) << c.what;
        EXPECT_EQ(r.hasAction, c.hasAction) << c.what;
        EXPECT_EQ(r.badge, c.badge) << c.what;
        EXPECT_EQ(r.sound, c.sound) << c.what;
        EXPECT_EQ(r.userInfo ? r.userInfo->size() : 0u, c.userInfoKeys) << c.what;
        EXPECT_EQ(r.userInfo != nullptr, c.userInfoKeys != 0) << c.what;
    }
}

TEST(AppNotificationTest, OpenedUrlPostsOnlyThePresentEntries)
{
    HostHarness h;
    std::vector<host::Notification> seen;
    uint64_t token = host::DefaultNotificationCenter().AddObserver(kVivovOnOpenURL, [&](const host::Notification& n) { seen.push_back(n); });
    EXPECT_TRUE(h.controller->openURL("vivov://door/3"));
    EXPECT_TRUE(h.controller->openURL("vivov://door/4", "com.example.other", nullptr));
    host::DefaultNotificationCenter().RemoveObserver(token);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].userInfo.size(), 1u);
    EXPECT_EQ(*seen[0].userInfo.at("url").AsText(), "vivov://door/3");
    EXPECT_EQ(seen[0].object, h.controller.get());
    EXPECT_EQ(seen[1].userInfo.size(), 2u);
    EXPECT_EQ(*seen[1].userInfo.at("sourceApplication").AsText(), "com.example.other");
}

TEST(AppNotificationTest, RegistrationFailureWithoutDescriptionStoresUnknownError)
{
    HostHarness h;
    testing::internal::CaptureStdout();
    h.controller->didFailToRegisterForRemoteNotificationsWithError(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailed to register for remote notifications:\nunknown error\n\n");
    EXPECT_EQ(StoredRegistrationError(), "unknown error");
    int answer = -1;
    size_t before = StoredRemoteNotifications().size();
    h.controller->didReceiveRemoteNotification({{"aps", PayloadDictionary{{"alert", "x"}}}}, [&](int a) { answer = a; });
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(StoredRemoteNotifications().size(), before + 1);
    DestroyRemoteNotification(StoredRemoteNotifications().back());
    EXPECT_EQ(StoredRemoteNotifications().size(), before);
}
