#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
std::vector<std::pair<uint32_t, std::string>>& Logged()
{
    static std::vector<std::pair<uint32_t, std::string>> entries;
    return entries;
}
void RecordLog(const LogEntryData& e) { Logged().emplace_back(e.mode, e.message); }

int s_ColorSpace = kGammaColorSpace;
int ColorSpaceForTests() { return s_ColorSpace; }

struct SheetFixture : ::testing::Test
{
    void SetUp() override
    {
        InitializePropertyNameRegistry();
        SetActiveColorSpaceProvider(&ColorSpaceForTests);
        s_ColorSpace = kGammaColorSpace;
        Logged().clear();
        SetLogEntryHook(&RecordLog);
    }
    void TearDown() override
    {
        SetLogEntryHook(nullptr);
        SetActiveColorSpaceProvider(nullptr);
        CleanupPropertyNameRegistry();
    }
    static FastPropertyName N(const char* name) { return FastPropertyName(name); }
};

TEST_F(SheetFixture, TypesAreGroupedAndValuesAppended)
{
    ShaderPropertySheet sheet(kMemShader);
    const float v[4] = {1, 2, 3, 4};
    float m[16] = {};
    m[0] = m[5] = m[10] = m[15] = 1;
    sheet.SetVector(N("_Color"), v);
    sheet.SetFloat(N("_Glossiness"), 0.5f);
    sheet.SetMatrix(N("_Mat"), m);
    sheet.SetFloat(N("_Cutoff"), 0.25f);
    sheet.SetBuffer(N("_Buf"), 77);

    EXPECT_EQ(0, sheet.GetTypeStart(0));
    EXPECT_EQ(2, sheet.GetTypeStart(1));
    EXPECT_EQ(3, sheet.GetTypeStart(2));
    EXPECT_EQ(4, sheet.GetTypeStart(3));
    EXPECT_EQ(4, sheet.GetTypeStart(4));
    EXPECT_EQ(5, sheet.GetTypeStart(5));
    // Values follow creation order: vector at 0, float at 16, matrix at 20, float at 84.
    EXPECT_EQ(16, sheet.FindFloatOffset(N("_Glossiness")));
    EXPECT_EQ(84, sheet.FindFloatOffset(N("_Cutoff")));
    EXPECT_EQ(0, sheet.FindVectorOffset(N("_Color")));
    EXPECT_EQ(1u << 20, sheet.GetDescriptorAt(1) & 0xFFF00000u);
    EXPECT_EQ(-1, sheet.FindIndex(N("_Color"), kShaderPropFloat));
    EXPECT_TRUE(sheet.HasProperty(N("_Buf")));
    EXPECT_FALSE(sheet.HasProperty(N("_Missing")));
    EXPECT_EQ(0.25f, sheet.GetFloatAt(sheet.FindIndex(N("_Cutoff"), kShaderPropFloat)));
    sheet.SetFloat(N("_Cutoff"), 0.75f); // set again: same entry
    EXPECT_EQ(5u, sheet.GetPropertyCount());
    EXPECT_EQ(0.75f, sheet.GetFloatAt(sheet.FindIndex(N("_Cutoff"), kShaderPropFloat)));
}

TEST_F(SheetFixture, GammaColoursAreStoredLinearAndReadBackInLinearSpace)
{
    s_ColorSpace = kLinearColorSpace;
    ShaderPropertySheet sheet(kMemShader);
    const float c[4] = {0.5f, 0.02f, 1.0f, 0.5f};
    sheet.SetVector(N("_Color"), c, kShaderPropSetGamma);
    const int index = sheet.FindIndex(N("_Color"), kShaderPropVector);
    ASSERT_GE(index, 0);
    EXPECT_NE(0u, sheet.GetDescriptorAt(index) & kShaderPropGammaFlag);
    float stored[4];
    std::memcpy(stored, sheet.GetValueBytes() + sheet.FindVectorOffset(N("_Color")), 16);
    EXPECT_NEAR(std::pow((0.5f + 0.055f) / 1.055f, 2.4f), stored[0], 1e-6f);
    EXPECT_NEAR(0.02f / 12.92f, stored[1], 1e-7f);
    EXPECT_EQ(1.0f, stored[2]);
    EXPECT_EQ(0.5f, stored[3]); // alpha unchanged
    float back[4];
    sheet.GetVectorAt(index, back);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c[i], back[i], 1e-5f);

    // The flag set earlier keeps converting later plain sets.
    sheet.SetVectorComponent(N("_Color"), 0, c, 0, 0.5f);
    sheet.GetVectorAt(index, back);
    EXPECT_NEAR(0.5f, back[0], 1e-5f);

    // Gamma space: stored as given.
    s_ColorSpace = kGammaColorSpace;
    ShaderPropertySheet gamma(kMemShader);
    gamma.SetFloat(N("_F"), 0.5f, kShaderPropSetGamma);
    EXPECT_EQ(0.5f, gamma.GetFloatAt(0));

    struct Row { float in, linear; };
    const Row rows[] = {{0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {1.0f, 1.0f}, {2.0f, std::pow(2.0f, 2.2f)}};
    for (const Row& r : rows)
        EXPECT_NEAR(r.linear, GammaToLinearSpaceValue(r.in), 1e-6f) << r.in;
    EXPECT_EQ(0.0f, LinearToGammaSpaceValue(-1.0f));
}

TEST_F(SheetFixture, ArraysAreCappedWithWarnings)
{
    ShaderPropertySheet sheet(kMemShader);
    EXPECT_EQ(-1, sheet.SetArray(N("_A"), kShaderPropFloat, nullptr, 0));
    std::vector<float> values(2000, 3.0f);
    const int index = sheet.SetArray(N("_A"), kShaderPropFloat, values.data(), 2000);
    ASSERT_GE(index, 0);
    EXPECT_EQ(1023u, (sheet.GetDescriptorAt(index) >> 20) & 0x3FF);
    ASSERT_EQ(1u, Logged().size());
    EXPECT_EQ("Property (_A) exceeds maximum allowed array size (2000). Cap to (1023).", Logged()[0].second);
    EXPECT_EQ((uint32_t)kScriptingWarning, Logged()[0].first);

    sheet.SetArray(N("_B"), kShaderPropVector, nullptr, 4);
    sheet.SetArray(N("_B"), kShaderPropVector, values.data(), 6);
    ASSERT_EQ(2u, Logged().size());
    EXPECT_EQ("Property (_B) exceeds previous array size (6 vs 4). Cap to previous size.", Logged()[1].second);
    EXPECT_EQ(1023u * 4 + 64, sheet.GetValueSize());
}

TEST_F(SheetFixture, TextureSlotsAndDerivedVectors)
{
    ShaderPropertySheet sheet(kMemShader);
    ShaderTexturePropertyDefault declared;
    declared.dimension = kTexDim2D;
    declared.defaultTextureName = "white";
    const TexturePropertyNames mainTex(N("_MainTex"));
    sheet.AddTextureSlot(mainTex, &declared);
    const ShaderTextureSlot* slot = sheet.GetTextureSlot(N("_MainTex"));
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(kTexDim2D, slot->declaredDimension);
    EXPECT_EQ((int32_t)0xC0000000, slot->defaultTextureName);
    EXPECT_EQ(0, slot->scaleOffsetIndex);
    EXPECT_EQ(1, slot->texelSizeIndex);
    EXPECT_EQ(2, slot->decodeIndex);
    const int stIndex = sheet.FindIndex(N("_MainTex_ST"), kShaderPropVector);
    ASSERT_GE(stIndex, 0);
    EXPECT_NE(0u, sheet.GetDescriptorAt(stIndex) & kShaderPropDerivedFlag);
    float st[4];
    sheet.GetVectorAt(stIndex, st);
    EXPECT_EQ(1.0f, st[0]);
    EXPECT_EQ(0.0f, st[2]);

    // Scale-offset snapping and single components.
    const float scale[2] = {1.0000001f, 0.9999999f};
    const float offset[2] = {0.25f, 0.0f};
    sheet.SetTextureScaleOffset(mainTex, scale, offset);
    sheet.GetVectorAt(stIndex, st);
    EXPECT_EQ(1.0f, st[0]);
    EXPECT_EQ(1.0f, st[1]);
    EXPECT_EQ(0.25f, st[2]);
    sheet.SetTextureScaleOffsetComponent(mainTex, 2, 0.0000001f);
    sheet.GetVectorAt(stIndex, st);
    EXPECT_EQ(0.0f, st[2]);

    // Size and a cube texture on a 2D property: error, stored anyway.
    sheet.SetTextureWithSize(mainTex, 42, 256, 128, 1.0f / 256, 1.0f / 128);
    slot = sheet.GetTextureSlot(N("_MainTex"));
    EXPECT_EQ(42, slot->textureID);
    EXPECT_EQ(kTexDim2D, slot->boundDimension);
    float texel[4];
    sheet.GetVectorAt(sheet.FindIndex(N("_MainTex_TexelSize"), kShaderPropVector), texel);
    EXPECT_EQ(256.0f, texel[2]);
    EXPECT_TRUE(Logged().empty());
    sheet.SetTextureByID(N("_MainTex"), 43, kTexDimCube, 7);
    ASSERT_EQ(1u, Logged().size());
    EXPECT_EQ("Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match", Logged()[0].second);
    EXPECT_EQ(43, sheet.GetTextureSlot(N("_MainTex"))->textureID);

    // Copy to another sheet, then clear by ID.
    ShaderPropertySheet other(kMemShader);
    other.SetFloat(N("_X"), 1.0f);
    other.CopyTextureFrom(mainTex, sheet);
    const ShaderTextureSlot* copied = other.GetTextureSlot(N("_MainTex"));
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(43, copied->textureID);
    EXPECT_EQ(-1, copied->scaleOffsetIndex);
    EXPECT_GE(other.FindIndex(N("_MainTex_TexelSize"), kShaderPropVector), 0);
    other.ClearTextureID(43);
    EXPECT_EQ(0, other.GetTextureSlot(N("_MainTex"))->textureID);

    // A slot set by ID alone has no derived vectors.
    ShaderPropertySheet plain(kMemShader);
    plain.SetTextureByID(N("_Tex"), 5, kTexDim3D, 0);
    EXPECT_EQ(1u, plain.GetPropertyCount());
    EXPECT_STREQ("Invalid", TextureDimensionName(9));
}

TEST_F(SheetFixture, FlatFormRoundTripsAndRejectsBadBlocks)
{
    ShaderPropertySheet sheet(kMemShader);
    const float v[4] = {1, 2, 3, 4};
    sheet.SetVector(N("_Color"), v);
    sheet.SetFloat(N("_F"), 9.0f);
    sheet.AddTextureSlot(TexturePropertyNames(N("_MainTex")), nullptr);
    sheet.ComputeHashes();
    EXPECT_NE(0u, sheet.GetLayoutHash());
    const size_t size = sheet.GetFlatSize();
    EXPECT_EQ(sheet.GetValueSize() + 8 * sheet.GetPropertyCount() + 32, size);
    std::vector<uint8_t> block(size);
    sheet.WriteFlat(block.data());

    ShaderPropertySheet read(kMemShader);
    ASSERT_TRUE(read.ReadFlat(block.data(), block.size()));
    EXPECT_EQ(sheet.GetContentHash(), read.GetContentHash());
    EXPECT_EQ(sheet.GetLayoutHash(), read.GetLayoutHash());
    EXPECT_EQ(9.0f, read.GetFloatAt(read.FindIndex(N("_F"), kShaderPropFloat)));
    EXPECT_EQ(block.data() + 24 + 8 * sheet.GetPropertyCount(), read.GetValueBytes()); // no copy
    read.ComputeHashes();
    EXPECT_EQ(sheet.GetContentHash(), read.GetContentHash());
    // Growing a read sheet copies out of the block.
    read.SetFloat(N("_G"), 1.0f);
    EXPECT_EQ(9.0f, read.GetFloatAt(read.FindIndex(N("_F"), kShaderPropFloat)));

    ShaderPropertySheet empty(kMemShader);
    empty.ComputeHashes();
    EXPECT_EQ(0u, empty.GetContentHash());

    ShaderPropertySheet bad(kMemShader);
    EXPECT_FALSE(bad.ReadFlat(block.data(), 16));
    EXPECT_FALSE(bad.ReadFlat(block.data(), size - 20)); // value ranges past the end
    EXPECT_EQ(0u, bad.GetPropertyCount());
}
} // namespace
