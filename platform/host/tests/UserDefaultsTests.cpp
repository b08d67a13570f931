// The file-backed user defaults: exact round trips of every kind, damaged files, atomic saves.

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>
#include "platform/host/UserDefaults.h"

namespace
{
using host::DefaultsValue;
using host::UserDefaults;

std::string TempFolder()
{
    char pattern[] = "/tmp/vivov-defaults-XXXXXX";
    return mkdtemp(pattern) != nullptr ? std::string(pattern) : std::string();
}

TEST(UserDefaults, TextFormRoundTripsEveryKindExactly)
{
    std::unordered_map<std::string, DefaultsValue> values;
    values["int"] = DefaultsValue::Integer(std::numeric_limits<int64_t>::min(), 'q');
    values["char"] = DefaultsValue::Integer(-3, 'c');
    values["float"] = DefaultsValue::Float(0.1f);
    values["nan"] = DefaultsValue::Float(std::numeric_limits<float>::quiet_NaN());
    values["double"] = DefaultsValue::Double(-0.0);
    values["text"] = DefaultsValue::String(std::string("a b\n%\0z", 8));
    values["key with\ttab"] = DefaultsValue::String("");
    std::unordered_map<std::string, DefaultsValue> back;
    ASSERT_TRUE(UserDefaults::Parse(UserDefaults::Serialize(values), back));
    ASSERT_EQ(back.size(), values.size());
    for (const auto& entry : values)
        EXPECT_TRUE(back[entry.first] == entry.second) << entry.first;
}

TEST(UserDefaults, FloatsOutsideIntegerRangeKeepTheirBitsAndASaturatedIntegerView)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        int64_t integer;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0}, {inf, kMax}, {-inf, kMin}, {1e30f, kMax}, {-1e30f, kMin},
                 {9223372036854775808.0f, kMax}, {-9223372036854775808.0f, kMin}, {-2.75f, -2}};
    for (const Case& c : cases)
    {
        // Through the text form too: a preferences file may hold any bits.
        std::unordered_map<std::string, DefaultsValue> values{{"k", DefaultsValue::Float(c.value)}};
        std::unordered_map<std::string, DefaultsValue> back;
        ASSERT_TRUE(UserDefaults::Parse(UserDefaults::Serialize(values), back));
        for (const DefaultsValue& v : {values["k"], back["k"]})
        {
            EXPECT_EQ(v.integer, c.integer) << c.value;
            EXPECT_EQ(std::memcmp(&v.real, &values["k"].real, sizeof(double)), 0) << c.value;
        }
        EXPECT_EQ(DefaultsValue::Double(c.value).integer, c.integer) << c.value;
    }
}

TEST(UserDefaults, DamagedTextKeepsWhatCameBefore)
{
    std::unordered_map<std::string, DefaultsValue> back;
    EXPECT_FALSE(UserDefaults::Parse("not a store\n", back));
    EXPECT_FALSE(UserDefaults::Parse("vivov-defaults 1\ni q a 5\nf b 12\ni q c 1\n", back));
    EXPECT_EQ(back.size(), 1u);
    EXPECT_EQ(back["a"].integer, 5);
    back.clear();
    for (const char* bad : {"vivov-defaults 1\ns %4 x\n", "vivov-defaults 1\ni q a 5x\n", "vivov-defaults 1\ni z a 5\n",
                            "vivov-defaults 1\ni q a 99999999999999999999\n", "vivov-defaults 1\nd a 00\n"})
        EXPECT_FALSE(UserDefaults::Parse(bad, back)) << bad;
    // A zero byte is no type code (found by the fuzz target: it read, then wrote back as a double).
    EXPECT_FALSE(UserDefaults::Parse(std::string("vivov-defaults 1\ni \0 a 5\n", 25), back));
}

TEST(UserDefaults, SynchronizeReplacesTheFileAndReopenReadsIt)
{
    std::string folder = TempFolder();
    ASSERT_FALSE(folder.empty());
    std::string path = folder + "/store";
    {
        UserDefaults store(path);
        EXPECT_TRUE(store.Synchronize()); // nothing to write
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        store.Set("a", DefaultsValue::Integer(1));
        EXPECT_TRUE(store.HasUnsavedChanges());
        EXPECT_TRUE(store.Synchronize());
        EXPECT_FALSE(store.HasUnsavedChanges());
    }
    UserDefaults again(path);
    ASSERT_TRUE(again.Get("a").has_value());
    EXPECT_EQ(again.Get("a")->integer, 1);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);

    // A damaged store opens with what it could read and says so.
    std::ofstream(path) << "garbage";
    ::testing::internal::CaptureStderr();
    UserDefaults damaged(path);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
    EXPECT_TRUE(damaged.Keys().empty());
    std::system(("rm -rf '" + folder + "'").c_str());
}
} // namespace
