// PlayerPrefs over the file-backed user defaults: typed answers, the "@" key rule, reopening.

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "platform/host/UserDefaults.h"

namespace
{
class PlayerPrefsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vivov-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        ASSERT_TRUE(PlayerPrefs::OpenStore(File().c_str()));
    }
    void TearDown() override
    {
        PlayerPrefs::OpenStore("");
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    std::string File() const { return m_Folder + "/prefs"; }
    std::string m_Folder;
};

core::string S(const char* s) { return core::string(s); }

TEST_F(PlayerPrefsTests, GettersAnswerOnlyForTheirOwnKind)
{
    PlayerPrefs::SetFloat(S("f"), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetInt(S("f"), 7), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat(S("f"), 0.0f), 1.5f);
    PlayerPrefs::SetInt(S("i"), 3);
    EXPECT_EQ(PlayerPrefs::GetFloat(S("i"), 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString(S("i"), S("dflt")), "dflt");
    PlayerPrefs::SetInt(S("neg"), -1);
    EXPECT_EQ(PlayerPrefs::GetInt(S("neg"), 0), -1);
    PlayerPrefs::SetString(S("empty"), S(""));
    EXPECT_TRUE(PlayerPrefs::HasKey(S("empty")));
    EXPECT_EQ(PlayerPrefs::GetInt(S("empty"), 4), 4);
    EXPECT_FALSE(PlayerPrefs::HasKey(S("missing")));
    PlayerPrefs::DeleteKey(S("neg"));
    EXPECT_FALSE(PlayerPrefs::HasKey(S("neg")));
}

TEST_F(PlayerPrefsTests, AtSignsAndUnderscoresNameTheSameEntry)
{
    PlayerPrefs::SetInt(S("a@b@c"), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(S("a_b_c"), 0), 5);
    PlayerPrefs::SetString(S("x_y"), S("text"));
    EXPECT_EQ(PlayerPrefs::GetString(S("x@y")), "text");
    EXPECT_EQ(PlayerPrefs::TransformKey(S("@@")), "__");
}

TEST_F(PlayerPrefsTests, SavedValuesSurviveAReopenExactly)
{
    PlayerPrefs::SetInt(S("level"), 12);
    PlayerPrefs::SetFloat(S("volume"), 0.1f);
    PlayerPrefs::SetString(S("name with spaces"), S("line one\nline two 100% \xc3\xa9"));
    ASSERT_TRUE(PlayerPrefs::Sync());
    EXPECT_NE(access(File().c_str(), F_OK), -1);
    EXPECT_EQ(access((File() + ".tmp").c_str(), F_OK), -1);

    ASSERT_TRUE(PlayerPrefs::OpenStore(File().c_str()));
    EXPECT_EQ(PlayerPrefs::GetInt(S("level")), 12);
    EXPECT_EQ(PlayerPrefs::GetFloat(S("volume")), 0.1f);
    EXPECT_EQ(PlayerPrefs::GetString(S("name with spaces")), "line one\nline two 100% \xc3\xa9");

    PlayerPrefs::DeleteAll();
    ASSERT_TRUE(PlayerPrefs::Sync());
    ASSERT_TRUE(PlayerPrefs::OpenStore(File().c_str()));
    EXPECT_FALSE(PlayerPrefs::HasKey(S("level")));
}

TEST_F(PlayerPrefsTests, ValuesNotSavedAreLostOnReopen)
{
    PlayerPrefs::SetInt(S("kept"), 1);
    ASSERT_TRUE(PlayerPrefs::Sync());
    PlayerPrefs::SetInt(S("unsaved"), 2);
    ASSERT_TRUE(PlayerPrefs::OpenStore(File().c_str()));
    EXPECT_TRUE(PlayerPrefs::HasKey(S("kept")));
    EXPECT_FALSE(PlayerPrefs::HasKey(S("unsaved")));
}

TEST_F(PlayerPrefsTests, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    PlayerPrefs::SetInt(S("a"), 1);
    ASSERT_TRUE(PlayerPrefs::Sync());
    // The temporary file cannot be created when a folder is in its place.
    ASSERT_EQ(mkdir((File() + ".tmp").c_str(), 0755), 0);
    PlayerPrefs::SetInt(S("a"), 2);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(PlayerPrefs::Sync());
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    host::UserDefaults check(File());
    ASSERT_TRUE(check.Get("a").has_value());
    EXPECT_EQ(check.Get("a")->integer, 1);
}
} // namespace
