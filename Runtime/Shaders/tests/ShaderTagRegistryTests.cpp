#include <gtest/gtest.h>

#include "Runtime/Shaders/ShaderTagRegistry.h"

namespace
{
struct TagRegistryFixture : ::testing::Test
{
    void SetUp() override { ShaderTagRegistry::Initialize(); }
    void TearDown() override { ShaderTagRegistry::Cleanup(); }
};

TEST_F(TagRegistryFixture, FixedIdsCaseInsensitiveLookupAndNewNames)
{
    EXPECT_EQ(1, kLightModeTagID);
    EXPECT_EQ(2, kShadowCasterTagID);
    EXPECT_EQ(4, kVertexTagID);
    EXPECT_EQ(17, kRenderPipelineTagID);
    const int32_t lightModes[kLightModeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int i = 0; i < kLightModeCount; ++i)
        EXPECT_EQ(lightModes[i], LightModeTagIDs[i]) << i;

    EXPECT_EQ(8, ShaderTagRegistry::GetID("queue"));
    EXPECT_EQ(2, ShaderTagRegistry::GetID("ShadowCaster"));
    EXPECT_EQ(0, ShaderTagRegistry::GetID(""));
    EXPECT_EQ(28, ShaderTagRegistry::GetID("Opaque"));
    EXPECT_EQ(29, ShaderTagRegistry::GetID("Transparent"));
    EXPECT_EQ(28, ShaderTagRegistry::GetID("OPAQUE"));

    EXPECT_EQ("", ShaderTagRegistry::GetName(0));
    EXPECT_EQ("Opaque", ShaderTagRegistry::GetName(28));
    EXPECT_EQ("Vertex", ShaderTagRegistry::GetName(4));
    EXPECT_EQ("<unknown tag>", ShaderTagRegistry::GetName(999));

    EXPECT_EQ("TRANSPARENT+1", ToUpper("Transparent+1"));
    EXPECT_EQ("\xC3\xA9X", ToUpper("\xC3\xA9x"));
}
} // namespace
