// The player's small services: language codes, welding, cache moves and the time base.

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Profiler.h"

namespace
{
TEST(PlatformServices, LanguageCodesKeepTheChineseScriptsApart)
{
    EXPECT_EQ(SystemLanguageToCode(40), "zh-hans");
    EXPECT_EQ(SystemLanguageToCode(41), "zh-hant");
    EXPECT_EQ(SystemLanguageToCode(6), "zh");
    EXPECT_EQ(SystemLanguageToCode(31), "hr");
    EXPECT_EQ(SystemLanguageToCode(0), "af");
    EXPECT_EQ(SystemLanguageToCode(42), "");
    EXPECT_EQ(SystemLanguageToCode(-1), "");
    EXPECT_EQ(GetPlatformName(), "iPhonePlayer");
}

TEST(PlatformServices, WeldingMergesEqualCornersOnly)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    // A quad of two triangles with six separate corners.
    const Vector3f corners[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, -0.0f}};
    for (const Vector3f& c : corners)
        positions.push_back(c);
    for (uint32_t i = 0; i < 6; ++i)
        indices.push_back(i);
    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ(positions.size(), 4u);
    const uint32_t expected[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], expected[i]);

    // Nothing to weld: false, indices untouched.
    dynamic_array<Vector3f> distinct(kMemTempAlloc);
    distinct.push_back(Vector3f(0, 0, 0));
    distinct.push_back(Vector3f(0, 0, -0.0f) + Vector3f(1, 0, 0));
    dynamic_array<uint32_t> two(kMemTempAlloc);
    two.push_back(1);
    two.push_back(0);
    EXPECT_FALSE(WeldVertexPositions(distinct, two, remap));
    EXPECT_EQ(two[0], 1u);

    // Signed zeros are the same position.
    dynamic_array<Vector3f> zeros(kMemTempAlloc);
    zeros.push_back(Vector3f(0.0f, 1, 2));
    zeros.push_back(Vector3f(-0.0f, 1, 2));
    dynamic_array<uint32_t> none(kMemTempAlloc);
    EXPECT_TRUE(WeldVertexPositions(zeros, none, remap));
    EXPECT_EQ(zeros.size(), 1u);
}

TEST(PlatformServices, AttributesMustAgreeToWeld)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<WeldAttributes> attributes(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    for (int i = 0; i < 3; ++i)
        positions.push_back(Vector3f(1, 2, 3));
    WeldAttributes a = {{0.5f, 0, 0, 0}, {1, 2, 3, 4}};
    WeldAttributes nearA = a;
    nearA.values[0] += 0.0000001f;
    WeldAttributes otherWord = a;
    otherWord.words[3] = 5;
    attributes.push_back(a);
    attributes.push_back(nearA);
    attributes.push_back(otherWord);
    ASSERT_TRUE(WeldVertices(positions, &attributes, indices, remap));
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(remap[1], 0);
    EXPECT_EQ(remap[2], 1);
}

TEST(PlatformServices, CacheMovesNeverReplaceAFile)
{
    CreateFileSystem();
    char pattern[] = "/tmp/vivov-cache-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    std::ofstream(root + "/a") << "a";
    std::ofstream(root + "/b") << "b";
    EXPECT_FALSE(MoveCacheFile(core::string((root + "/a").c_str()), core::string((root + "/b").c_str())));
    EXPECT_EQ(access((root + "/a").c_str(), F_OK), 0);
    EXPECT_TRUE(MoveCacheFile(core::string((root + "/a").c_str()), core::string((root + "/c").c_str())));
    EXPECT_NE(access((root + "/a").c_str(), F_OK), 0);
    EXPECT_FALSE(MoveCacheFile(core::string((root + "/missing").c_str()), core::string((root + "/d").c_str())));

    core::string deep((root + "/x/y/z").c_str());
    EXPECT_EQ(EnsureDirectoryExists(deep), deep);
    EXPECT_EQ(EnsureDirectoryExists(deep), deep);
    core::string blocked((root + "/b/sub").c_str());
    EXPECT_EQ(EnsureDirectoryExists(blocked), "");
    std::system(("rm -rf '" + root + "'").c_str());
    DestroyFileSystem();
}

TEST(PlatformServices, TargetFrameRateReachesTheListener)
{
    static int heard = 0;
    EXPECT_EQ(GetTargetFrameRate(), -1);
    SetTargetFrameRateListener([](int rate) { heard = rate; });
    SetTargetFrameRate(30);
    EXPECT_EQ(heard, 30);
    EXPECT_EQ(GetTargetFrameRate(), 30);
    SetTargetFrameRateListener(nullptr);
    SetTargetFrameRate(-1);
}

TEST(TimeBase, ConversionsFollowTheHostTimeBase)
{
    SetTimeBase(125, 3);
    EXPECT_EQ(TicksToNanoseconds(24000000), 1000000000u);
    EXPECT_EQ(TicksToWholeMilliseconds(24000000), 1000u);
    EXPECT_DOUBLE_EQ(TicksToSeconds(24000000), 1.0);
    // Large tick counts do not wrap.
    EXPECT_EQ(TicksToNanoseconds(UINT64_MAX / 4), (UINT64_MAX / 4) / 3 * 125 + ((UINT64_MAX / 4) % 3) * 125 / 3);
    SetTimeBase(1, 0);
    EXPECT_EQ(TicksToNanoseconds(12345), 0u);
    SetTimeBase(1, 1);
    EXPECT_EQ(TicksToNanoseconds(777), 777u);
}

TEST(TimeBase, CategoriesAndMarkers)
{
    EXPECT_STREQ(GetCategoryName(0), "Render");
    EXPECT_STREQ(GetCategoryName(28), "Input");
    EXPECT_EQ(GetCategoryName(29), nullptr);
    EXPECT_EQ(GetCategoryPackedColor(22), 0x646464BFu);
    static ProfilerMarkerDesc a(22, "A", 8);
    static ProfilerMarkerDesc b(17, "B", 0);
    static ProfilerMarkerDesc c(0, "C", 0);
    ProfilerMarkerDesc* m = GetFirstProfilerMarker();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "C");
    EXPECT_STREQ(m->next->name, "B");
    EXPECT_STREQ(m->next->next->name, "A");
    EXPECT_EQ(m->next->next->id, -1);
    EXPECT_EQ(GetProfilerManagerPtr(), nullptr);
}
} // namespace
