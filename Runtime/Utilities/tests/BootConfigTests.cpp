#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    std::vector<std::string> Values(const BootConfigData& d, const char* key)
    {
        std::vector<std::string> v;
        for (size_t i = 0; const char* s = d.GetValue(key, i); ++i)
            v.push_back(s);
        return v;
    }
    using V = std::vector<std::string>;

    std::string g_Logged;
    bool CaptureConsole(int32_t, const char* format, va_list args)
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        g_Logged += buffer;
        return false;
    }
}

TEST(BootConfigTest, ParsesKeyValueLines)
{
    BootConfigData d;
    d.Init(nullptr, 0, "a=1\nb = two words  \n\nc\nd=x=y");
    EXPECT_EQ(Values(d, "a"), V{"1"});
    EXPECT_EQ(Values(d, "b"), V{"two words"});
    EXPECT_TRUE(d.HasKey("c"));
    EXPECT_EQ(d.GetValue("c", 0), nullptr);
    EXPECT_EQ(Values(d, "d"), V{"x=y"});
    EXPECT_FALSE(d.HasKey("e"));

    d.Init(nullptr, 0, "=v\r\n  spaced key\t=\t\r\nlast");
    EXPECT_EQ(Values(d, ""), V{"v"});
    EXPECT_EQ(Values(d, "spaced key"), V{""});
    EXPECT_TRUE(d.HasKey("last"));
}

TEST(BootConfigTest, CommandLineOverridesTheFile)
{
    BootConfigData d;
    const char* args[] = {"-a", "3"};
    d.Init(args, 2, "a=1\na=2");
    EXPECT_EQ(Values(d, "a"), V{"3"});

    d.Init(nullptr, 0, "a=1\na=2");
    EXPECT_EQ(Values(d, "a"), (V{"1", "2"}));

    const char* args2[] = {"x", "-flag", "-5", "y", "-other", "-"};
    d.Init(args2, 6, "");
    EXPECT_EQ(Values(d, ""), V{"x"});
    EXPECT_EQ(Values(d, "flag"), (V{"-5", "y"}));
    EXPECT_EQ(Values(d, "other"), V{"-"});

    // Trailing blank lines do not stop the command line from being merged.
    const char* args3[] = {"-late", "1"};
    d.Init(args3, 2, "k=v\n\n   \n");
    EXPECT_EQ(Values(d, "late"), V{"1"});
    EXPECT_EQ(Values(d, "k"), V{"v"});
}

TEST(BootConfigTest, KeysIgnoreCaseValuesKeepIt)
{
    BootConfigData d;
    d.Init(nullptr, 0, "KEY=Value");
    EXPECT_TRUE(d.HasKey("key"));
    EXPECT_STREQ(d.GetValue("kEy", 0), "Value");
    d.Set("key", nullptr);
    EXPECT_TRUE(d.HasKey("KEY"));
    EXPECT_EQ(d.GetValueCount("KEY"), 0u);
    d.Clear();
    EXPECT_FALSE(d.HasKey("key"));
}

TEST(BootConfigTest, TypedParameters)
{
    BootConfigData d;
    d.Init(nullptr, 0, "flag\nmaybe=maybe\noff=OFF\nn=12abc\nbad=abc\nu=7\ntext=hello");
    EXPECT_TRUE(BootConfigParameter<bool>("flag", false, &d).Get());
    EXPECT_TRUE(BootConfigParameter<bool>("maybe", true, &d).Get());
    EXPECT_FALSE(BootConfigParameter<bool>("maybe", false, &d).Get());
    EXPECT_FALSE(BootConfigParameter<bool>("off", true, &d).Get());
    EXPECT_TRUE(BootConfigParameter<bool>("absent", true, &d).Get());
    EXPECT_EQ(BootConfigParameter<int32_t>("n", 5, &d).Get(), 12);
    EXPECT_EQ(BootConfigParameter<int32_t>("bad", 5, &d).Get(), 5);
    EXPECT_EQ(BootConfigParameter<int32_t>("absent", 10, &d).Get(), 10);
    EXPECT_EQ(BootConfigParameter<uint32_t>("u", 0, &d).Get(), 7u);
    EXPECT_STREQ(BootConfigParameter<const char*>("text", "dflt", &d).Get(), "hello");
    EXPECT_EQ(BootConfigParameter<const char*>("flag", "dflt", &d).Get(), nullptr);
    EXPECT_STREQ(BootConfigParameter<const char*>("absent", "dflt", &d).Get(), "dflt");
}

TEST(BootConfigTest, LoadFileReadsOrReportsWithoutTouchingTheStore)
{
    char path[] = "/tmp/bootconfigXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text;
    for (int i = 0; i < 300; ++i) // larger than the on-stack buffer
        text += "key" + std::to_string(i) + "=value\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    BootConfigData d;
    const char* args[] = {"-key5", "cmd"};
    EXPECT_TRUE(d.LoadFile(args, 2, path));
    EXPECT_STREQ(d.GetValue("key299", 0), "value");
    EXPECT_STREQ(d.GetValue("key5", 0), "cmd");
    unlink(path);

    EXPECT_FALSE(d.LoadFile(nullptr, 0, "/nonexistent/boot.config"));
    EXPECT_TRUE(d.HasKey("key299"));

    // A directory opens but has no file size: reported as an error, store unchanged.
    g_Logged.clear();
    SetConsoleHook(&CaptureConsole);
    EXPECT_FALSE(d.LoadFile(nullptr, 0, "/tmp"));
    SetConsoleHook(nullptr);
    EXPECT_NE(g_Logged.find("size cannot be determined"), std::string::npos) << g_Logged;
    EXPECT_TRUE(d.HasKey("key299"));
}

TEST(BootConfigTest, GlobalStoreAndSecretKeys)
{
    const char* args[] = {"-headless", "-http-filesystem-apikey", "k"};
    InitBootConfigFromCommandLine(args, 3);
    EXPECT_TRUE(GetBootConfig().HasKey("headless"));
    EXPECT_TRUE(IsSecretBootKey("http-filesystem-apikey"));
    EXPECT_TRUE(IsSecretBootKey("http-filesystem-pubkey"));
    EXPECT_TRUE(IsSecretBootKey("Some-Password"));
    EXPECT_FALSE(IsSecretBootKey("headless"));
    EXPECT_FALSE(LoadBootConfig(nullptr, 0, "%s/%s/%s", "/nonexistent", "Data", "boot.config"));
    GetBootConfig().Clear();
}
