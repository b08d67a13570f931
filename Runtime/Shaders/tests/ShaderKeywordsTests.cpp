#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
std::vector<std::string>* s_KeywordLog = nullptr;

struct KeywordFixture : ::testing::Test
{
    std::vector<std::string> log;
    void SetUp() override
    {
        ShaderKeywordMap::Cleanup();
        ShaderKeywordMap::Initialize();
        ClearLogMessagesOnce();
        s_KeywordLog = &log;
        SetLogEntryHook([](const LogEntryData& e) {
            if (s_KeywordLog != nullptr && e.message != nullptr)
                s_KeywordLog->push_back(e.message);
        });
    }
    void TearDown() override
    {
        SetLogEntryHook(nullptr);
        s_KeywordLog = nullptr;
        ShaderKeywordMap::Cleanup();
    }
};
} // namespace

TEST_F(KeywordFixture, BuiltinIndicesAndTypes)
{
    struct Row
    {
        const char* name;
        int index;
        int type;
    };
    const Row rows[] = {{"SPOT", 0, 2}, {"SHADOWS_SINGLE_CASCADE", 10, 2}, {"LIGHTMAP_ON", 11, 10}, {"FOG_EXP2", 19, 10},
                        {"VIVOV_HDR_ON", 23, 2}, {"INSTANCING_ON", 25, 10}, {"PROCEDURAL_INSTANCING_ON", 26, 10},
                        {"ETC1_EXTERNAL_ALPHA", 28, 2}, {"EDITOR_VISUALIZATION", 32, 2}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.index, ShaderKeywordMap::Create(r.name, kShaderKeywordFindOrUser)) << r.name;
        EXPECT_EQ(r.type, ShaderKeywordMap::GetType(r.name)) << r.name;
        EXPECT_STREQ(r.name, ShaderKeywordMap::GetName(r.index));
    }
    EXPECT_EQ(33, ShaderKeywordMap::FindOrCreateUserKeyword("MY_KEYWORD"));
    EXPECT_EQ(kShaderKeywordUser, ShaderKeywordMap::GetType("MY_KEYWORD"));
    EXPECT_STREQ("", ShaderKeywordMap::GetName(200));
}

TEST_F(KeywordFixture, SystemClaimsAUserKeywordButNotTheReverse)
{
    const ShaderKeyword normal = ShaderKeywordMap::Create("_NORMALMAP", kShaderKeywordUser);
    EXPECT_EQ(normal, ShaderKeywordMap::Create("_NORMALMAP", kShaderKeywordBuiltinSystem));
    EXPECT_EQ(kShaderKeywordBuiltinSystem, ShaderKeywordMap::GetType("_NORMALMAP"));
    const ShaderKeyword mask = ShaderKeywordMap::Create("_MASKMAP", kShaderKeywordBuiltinSystem);
    EXPECT_EQ(mask, ShaderKeywordMap::Create("_MASKMAP", kShaderKeywordUser));
    EXPECT_EQ(kShaderKeywordBuiltinSystem, ShaderKeywordMap::GetType("_MASKMAP"));
    // Asking for a built-in with "find or user" keeps its type.
    ShaderKeywordMap::Create("FOG_LINEAR", kShaderKeywordFindOrUser);
    EXPECT_EQ(kShaderKeywordBuiltinSecond, ShaderKeywordMap::GetType("FOG_LINEAR"));
}

TEST_F(KeywordFixture, SetsFromAndToStrings)
{
    const ShaderKeywordSet set = ShaderKeywordSet::FromString("  FOG_LINEAR  SPOT FOG_LINEAR ");
    EXPECT_EQ(2, set.Count());
    EXPECT_TRUE(set.IsEnabled(0));
    EXPECT_TRUE(set.IsEnabled(17));
    EXPECT_TRUE(ShaderKeywordSet::FromString("").IsEmpty());

    ShaderKeywordSet two;
    two.Enable(23);
    two.Enable(0);
    EXPECT_EQ("SPOT VIVOV_HDR_ON", ShaderKeywordSet::ToString(two));
    // Sorted by name, not by index.
    const ShaderKeywordSet user = ShaderKeywordSet::FromString("ZZZ AAA");
    EXPECT_EQ("AAA ZZZ", ShaderKeywordSet::ToString(user));
    EXPECT_EQ("", ShaderKeywordSet::ToString(ShaderKeywordSet()));
    EXPECT_EQ("A B C", JoinSortedKeywordNames({"C", "A", "B"}));
}

TEST_F(KeywordFixture, TheLimitIs256AndTheMessageIsLoggedOnce)
{
    // The once-only message set exists after the logging start-up.
    RegisterLoggingStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    for (int i = ShaderKeywordMap::GetCount(); i < kMaxShaderKeywords; ++i)
    {
        const std::string name = "K" + std::to_string(1000 + i);
        EXPECT_EQ(i, ShaderKeywordMap::Create(name.c_str(), kShaderKeywordUser));
    }
    EXPECT_EQ(kShaderKeywordOverflow, ShaderKeywordMap::Create("ONE_TOO_MANY", kShaderKeywordUser));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(0u, log[0].find("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                              "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now: "
                              "DIRECTIONAL DIRECTIONAL_COOKIE"));
    EXPECT_NE(std::string::npos, log[0].find(" VIVOV_SINGLE_PASS_STEREO"));
    EXPECT_EQ(kShaderKeywordOverflow, ShaderKeywordMap::Create("ONE_TOO_MANY", kShaderKeywordUser));
    EXPECT_EQ(1u, log.size());
    EXPECT_EQ(256, ShaderKeywordMap::GetCount());
}
