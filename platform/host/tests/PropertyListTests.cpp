#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/host/PropertyList.h"

using host::PropertyList;
using host::PropertyValue;

TEST(PropertyListTest, RoundTripsTheKindsTheHostReads)
{
    PropertyList list;
    list["CFBundleIdentifier"] = PropertyValue::String("com.example.play & <learn>");
    list["UIStatusBarHidden"] = PropertyValue::Bool(true);
    list["UIRequiresFullScreen"] = PropertyValue::Bool(false);
    list["Vivov_LoadingActivityIndicatorStyle"] = PropertyValue::Integer(-1);
    list["UISupportedInterfaceOrientations"] =
        PropertyValue::StringList({"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"});
    list["Empty"] = PropertyValue::StringList({});

    PropertyList back;
    std::string error;
    ASSERT_TRUE(host::ParsePropertyList(host::FormatPropertyList(list), back, error)) << error;
    EXPECT_EQ(back, list);
}

TEST(PropertyListTest, SkipsValuesTheHostDoesNotUseAndDecodesReferences)
{
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist SYSTEM "PropertyList-1.0.dtd">
<plist version="1.0">
<!-- written by hand -->
<dict>
  <key>UIApplicationSceneManifest</key>
  <dict><key>Nested</key><array><dict/><string>x</string></array></dict>
  <key>Mixed</key><array><string>a</string><integer>1</integer></array>
  <key>Ratio</key><real>1.5</real>
  <key>Name</key><string>caf&#233; &#x263A; &quot;q&quot;</string>
  <key>EmptyText</key><string/>
</dict>
</plist>)";
    PropertyList list;
    std::string error;
    ASSERT_TRUE(host::ParsePropertyList(xml, list, error)) << error;
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list["Name"].text, "caf\xC3\xA9 \xE2\x98\xBA \"q\"");
    EXPECT_EQ(list["EmptyText"], PropertyValue::String(""));
}

TEST(PropertyListTest, DamagedListsAreRefusedWithAReason)
{
    const char* cases[] = {
        "",
        "<plist>",
        "<dict></dict>",
        "<plist><array></array></plist>",
        "<plist><dict><key>A</key></dict></plist>",
        "<plist><dict><key>A</key><string>unterminated</dict></plist>",
        "<plist><dict><key>A</key><integer>12x</integer></dict></plist>",
        "<plist><dict><key>A</key><integer>99999999999999999999999</integer></dict></plist>",
        "<plist><dict><key>A</key><string>&bogus;</string></dict></plist>",
        "<plist><dict><key>A</key><string>&#0;</string></dict></plist>",
        "<plist><dict><key>A</key><widget/></dict></plist>",
        "<plist><dict><key>A</key><dict><key>B</key>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><dict></dict>",
    };
    for (const char* xml : cases)
    {
        PropertyList list;
        std::string error;
        EXPECT_FALSE(host::ParsePropertyList(xml, list, error)) << xml;
        EXPECT_FALSE(error.empty()) << xml;
    }
}

TEST(PropertyListTest, FilesMissingWrittenAndDamaged)
{
    auto dir = std::filesystem::temp_directory_path() / ("vivov-plist-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "Info.plist").string();

    PropertyList list;
    std::string error;
    bool missing = false;
    EXPECT_TRUE(host::ReadPropertyListFile(path, list, error, &missing));
    EXPECT_TRUE(missing);

    PropertyList written;
    written["CFBundleVersion"] = PropertyValue::String("7");
    ASSERT_TRUE(host::WritePropertyListFile(path, written, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    ASSERT_TRUE(host::ReadPropertyListFile(path, list, error, &missing)) << error;
    EXPECT_FALSE(missing);
    EXPECT_EQ(list, written);

    std::ofstream(path, std::ios::trunc) << "<plist><dict><key>CFBundleVersion</key>";
    EXPECT_FALSE(host::ReadPropertyListFile(path, list, error, &missing));
    EXPECT_NE(error.find("Info.plist"), std::string::npos);
    std::filesystem::remove_all(dir);
}
