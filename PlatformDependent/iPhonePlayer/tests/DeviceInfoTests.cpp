// The device tables: generation, density, orientation support, language, fonts and reachability;
// the bundle's facts handed to the engine's application record.

#include <gtest/gtest.h>
#include <cstring>
#include "PlatformDependent/iPhonePlayer/BundleInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Application/ApplicationInfo.h"

namespace
{
TEST(DeviceTables, GenerationOfModels)
{
    struct Case
    {
        const char* model;
        int generation;
    } cases[] = {
        {"iPhone2,1", 3}, {"iPhone2,2", 10001}, {"iPhone5,2", 13}, {"iPhone5,3", 17}, {"iPhone7,2", 21},
        {"iPhone10,6", 39}, {"iPhone11,8", 42}, {"iPhone11,2", 40}, {"iPhone12,1", 48}, {"iPhone12,10", 10001},
        {"iPhone13,2", 10001}, {"iPod4,1", 9}, {"iPod9,1", 51}, {"iPad4,3", 19}, {"iPad4,4", 20}, {"iPad4,7", 23},
        {"iPad6,7", 27}, {"iPad6,4", 30}, {"iPad6,11", 34}, {"iPad7,11", 52}, {"iPad7,5", 45}, {"iPad8,4", 43},
        {"iPad8,5", 44}, {"iPad11,1", 10002}, {"iPod12,1", 10003}, {"x86_64", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceGenerationFromModel(c.model), c.generation) << c.model;
    EXPECT_EQ(DeviceGenerationFromModel(nullptr), 0);
}

TEST(DeviceTables, DensityAndOrientationOfGenerations)
{
    struct Case
    {
        int generation;
        float dpi;
    } cases[] = {{3, 163}, {15, 163}, {10, 132}, {10002, 264}, {22, 401}, {48, 326}, {49, 458}, {52, 326},
                 {10001, 326}, {10003, 326}, {4, 0}, {46, 0}, {2, 0}, {53, 0}, {10000, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ScreenDPIForGeneration(c.generation), c.dpi) << c.generation;
    EXPECT_FALSE(SupportsUpsideDownForGeneration(42));
    EXPECT_EQ(SupportedOrientationMaskForGeneration(42), 26);
    EXPECT_TRUE(SupportsUpsideDownForGeneration(43));
    EXPECT_EQ(SupportedOrientationMaskForGeneration(43), 30);
    EXPECT_TRUE(SupportsUpsideDownForGeneration(10001));
    EXPECT_EQ(SupportedOrientationMaskForGeneration(51), 30);
}

TEST(DeviceTables, LanguagesKeepBothChineseScriptsApart)
{
    struct Case
    {
        const char* preferred;
        int language;
    } cases[] = {{"zh-Hans-CN", 40}, {"zh-Hant-HK", 41}, {"zh-HK", 41}, {"zh-TW", 41}, {"zh", 6}, {"pt-BR", 28},
                 {"iw", 17}, {"nb-NO", 26}, {"en", 10}, {"xx", 42}, {"e", 42}, {nullptr, 42}};
    for (const Case& c : cases)
        EXPECT_EQ(SystemLanguageFromPreferred(c.preferred), c.language) << (c.preferred ? c.preferred : "null");
}

TEST(DeviceTables, FontOrderFollowsThePreferredLanguage)
{
    const char* names[4];
    DefaultFontNamesFor("ko-KR", names);
    EXPECT_STREQ(names[0], "Apple SD Gothic Neo");
    EXPECT_STREQ(names[3], "Heiti SC");
    DefaultFontNamesFor("zh-Hans", names);
    EXPECT_STREQ(names[0], "Heiti TC");
    EXPECT_STREQ(names[2], "Hiragino Kaku Gothic ProN");
    DefaultFontNamesFor(nullptr, names);
    EXPECT_STREQ(names[0], "Hiragino Kaku Gothic ProN");
    EXPECT_STREQ(names[3], "Apple SD Gothic Neo");
}

TEST(DeviceTables, ReachabilityFlags)
{
    EXPECT_EQ(ReachabilityFromFlags(false, 2), 0);
    EXPECT_EQ(ReachabilityFromFlags(true, 0), 0);
    EXPECT_EQ(ReachabilityFromFlags(true, 2 | 4), 0);
    EXPECT_EQ(ReachabilityFromFlags(true, 2 | 4 | 0x40000), 1);
    EXPECT_EQ(ReachabilityFromFlags(true, 2), 2);
}

TEST(DeviceInfo, DefaultFactsDescribeAPhoneWithoutNetwork)
{
    EXPECT_STREQ(GetDeviceModel(), "iPhone12,1");
    EXPECT_EQ(GetDeviceGeneration(), 48);
    EXPECT_TRUE(IsIPhone());
    EXPECT_EQ(GetScreenDPI(), 326.0f);
    EXPECT_STREQ(GetSystemVersion(), "13.0");
    EXPECT_EQ(GetInternetReachability(), 0);
    EXPECT_GT(GetProcessorCount(), 0);
}

TEST(DeviceInfo, AMissingAppGroupIsAnAbsentFolder)
{
    EXPECT_TRUE(GetAppGroupPath("group.com.example.none").empty());
    EXPECT_TRUE(GetAppGroupPath("../escape").empty());
    EXPECT_TRUE(GetAppGroupPath(nullptr).empty());
}
} // namespace

namespace
{
// The bundle's values answer the engine's application record; each case starts from an empty bundle.
class BundleInfoTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const char* key : {"CFBundleIdentifier", "CFBundleVersion", "CFBundleShortVersionString"})
            SetBundleInfoValue(key, nullptr);
        SetApplicationInfoSource(ApplicationInfoSource());
    }
};

TEST_F(BundleInfoTest, EngineRecordAnsweredFromTheBundle)
{
    SetBundleInfoValue("CFBundleIdentifier", "com.example.play");
    SetBundleInfoValue("CFBundleVersion", "42");
    SetApplicationInfoFromBundle();
    ApplicationInfo info;
    EXPECT_EQ(info.GetApplicationIdentifier(), "com.example.play");
    EXPECT_EQ(info.GetBuildNumber(), "42");
    EXPECT_EQ(info.GetVersion(), "42"); // no short version: the bundle version
    // A bundle without a provisioning profile counts as a store installation.
    EXPECT_EQ(info.GetInstallMode(), kInstallModeStore);
    EXPECT_EQ(info.GetInstallerName(), "Apple Store");

    // Values handed over later reach only a record that has not been asked yet.
    SetBundleInfoValue("CFBundleShortVersionString", "1.2");
    SetBundleInfoValue("CFBundleVersion", nullptr);
    SetApplicationInfoFromBundle();
    EXPECT_EQ(info.GetVersion(), "42");
    ApplicationInfo fresh;
    EXPECT_EQ(fresh.GetVersion(), "1.2");
    EXPECT_EQ(fresh.GetBuildNumber(), ""); // a removed value is absent
}

TEST_F(BundleInfoTest, LaunchStoryboardExecutableAndImages)
{
    SetBundleInfoValue("UILaunchStoryboardName", "LaunchScreen");
    ASSERT_NE(GetLaunchStoryboardName(), nullptr);
    EXPECT_STREQ(GetLaunchStoryboardName(), "LaunchScreen");
    SetBundleInfoValue("UILaunchStoryboardName", nullptr);
    EXPECT_STREQ(GetLaunchStoryboardName(), "LaunchScreen"); // kept once asked

    core::string executable = GetExecutablePath();
    EXPECT_FALSE(executable.empty());
    for (const core::string& image : GetLoadedImageNames())
        EXPECT_NE(image, executable);
}
} // namespace

namespace
{
TEST(DeviceInfo, SmallDeviceAnswers)
{
    EXPECT_EQ(GetAdvertisingIdentifier(), nullptr);
    EXPECT_FALSE(IsAdvertisingTrackingEnabled());
    EXPECT_FALSE(IsWideColorScreen());
    EXPECT_TRUE(IsSleepAllowed());
    SetSleepAllowed(false);
    EXPECT_FALSE(IsSleepAllowed());
    SetSleepAllowed(true);
    SetClipboardText(core::string("copied"));
    EXPECT_EQ(GetClipboardText(), "copied");
}
} // namespace
