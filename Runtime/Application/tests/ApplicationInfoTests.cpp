#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Application/ApplicationInfo.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
class ApplicationInfoTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeMainThread(); }
};

struct Listener : IAdsIdListener
{
    int calls = 0;
    std::string id = "unset";
    bool tracking = true;
    std::string status = "unset";
    void OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled, const core::string& s) override
    {
        ++calls;
        id = advertisingId.c_str();
        tracking = trackingEnabled;
        status = s.c_str();
    }
};

// Requests again from inside its callback, as an analytics session restart might.
struct ReentrantListener : IAdsIdListener
{
    AdsIdHandler* handler = nullptr;
    Listener* inner = nullptr;
    int calls = 0;
    void OnAdsIdReceived(const core::string&, bool, const core::string&) override
    {
        if (++calls == 1)
            handler->RequestAdsIdAsync(inner);
    }
};

int g_LogEntries = 0;
void CountLog(const LogEntryData&)
{
    ++g_LogEntries;
}
}

TEST_F(ApplicationInfoTest, FactsComeFromTheHostSettingsOnFirstUse)
{
    struct Case
    {
        ApplicationInfoSource source;
        const char* version;
        const char* installer;
        const char* modeName;
    };
    const Case cases[] = {
        {{"org.example.play", "412", "1.4", 1}, "1.4", "Apple Store", "store"},
        {{"org.example.play", "412", nullptr, 3}, "412", "", "adhoc"},
        {{nullptr, nullptr, nullptr, 9}, "", "", "dev_release"},
    };
    for (const Case& c : cases)
    {
        SetApplicationInfoSource(c.source);
        ApplicationInfo info;
        EXPECT_EQ(std::string(info.GetApplicationIdentifier().c_str()),
                  c.source.applicationIdentifier ? c.source.applicationIdentifier : "");
        EXPECT_EQ(std::string(info.GetVersion().c_str()), c.version);
        EXPECT_EQ(std::string(info.GetInstallerName().c_str()), c.installer);
        EXPECT_STREQ(GetInstallModeName(info.GetInstallMode()), c.modeName);
    }

    // Filled fields keep their values when the settings change later.
    SetApplicationInfoSource({"first", "1", "1.0", 2});
    ApplicationInfo info;
    EXPECT_EQ(std::string(info.GetBuildNumber().c_str()), "1");
    EXPECT_EQ(info.GetInstallMode(), 2);
    SetApplicationInfoSource({"second", "2", "2.0", 1});
    EXPECT_EQ(std::string(info.GetBuildNumber().c_str()), "1");
    EXPECT_EQ(info.GetInstallMode(), 2);
    EXPECT_EQ(std::string(info.GetApplicationIdentifier().c_str()), "second"); // not asked before
    SetApplicationInfoSource(ApplicationInfoSource());
}

TEST_F(ApplicationInfoTest, EachRequestNotifiesItsOwnListenersOnceWithNoIdentifier)
{
    AdsIdHandler handler;
    Listener a, b;
    g_LogEntries = 0;
    SetLogEntryHook(&CountLog);
    EXPECT_TRUE(handler.RequestAdsIdAsync(&a));
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 0);
    EXPECT_TRUE(handler.RequestAdsIdAsync(&b));
    SetLogEntryHook(nullptr);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(a.id, "");
    EXPECT_FALSE(a.tracking);
    EXPECT_EQ(a.status, "");
    EXPECT_EQ(handler.GetListenerCount(), 0);
    EXPECT_TRUE(handler.GetAdvertisingIdentifier().empty());
    EXPECT_EQ(g_LogEntries, 0); // nothing about the identifier reaches the log
}

TEST_F(ApplicationInfoTest, ListenerThatRequestsAgainFromItsCallback)
{
    AdsIdHandler handler;
    Listener inner;
    ReentrantListener outer;
    outer.handler = &handler;
    outer.inner = &inner;
    handler.RequestAdsIdAsync(&outer);
    EXPECT_EQ(outer.calls, 1);
    EXPECT_EQ(inner.calls, 1);
    EXPECT_EQ(handler.GetListenerCount(), 0);
}

TEST_F(ApplicationInfoTest, ProcessWideRecordsBuiltByStartUp)
{
    RegisterApplicationInfoStaticInit();
    EXPECT_EQ(&GetApplicationInfo(), &GetApplicationInfo());
    EXPECT_EQ(&GetAdsIdHandler(), &GetAdsIdHandler());
    Listener l;
    GetAdsIdHandler().RequestAdsIdAsync(&l);
    EXPECT_EQ(l.calls, 1);
}
