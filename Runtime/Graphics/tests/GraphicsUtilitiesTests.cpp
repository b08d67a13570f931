#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Graphics/TriStripper.h"
#include "Runtime/Graphics/tests/ImageTestSupport.h"

namespace
{
bool Equal(const Vector4f& a, const Vector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST(TextureDecodeValues, TextureAndProbeVectors)
{
    EXPECT_TRUE(Equal(Vector4f(5, 1, 0, 1), ComputeTextureDecodeValues(5, 0)));
    EXPECT_TRUE(Equal(Vector4f(34.493244f, 2.2f, 0, 1), ComputeTextureDecodeValues(5, 1)));
    EXPECT_TRUE(Equal(Vector4f(4.5947938f, 1, 0, 0), ComputeTextureDecodeValues(7, 1)));
    EXPECT_TRUE(Equal(Vector4f(2, 1, -1, 0), ComputeTextureDecodeValues(4, 1)));
    EXPECT_TRUE(Equal(Vector4f(1, 1, 0, 0), ComputeTextureDecodeValues(12, 1)));
    EXPECT_TRUE(Equal(Vector4f(1, 1, 0, 0), ComputeProbeDecodeValues(12, 1, 1, 3.0f)));
    EXPECT_TRUE(Equal(Vector4f(5, 1, 0, 1), ComputeProbeDecodeValues(2, 0, 1, 1.0f)));
    EXPECT_FLOAT_EQ(std::pow(1.2f, 2.2f), ComputeProbeDecodeValues(1, 1, 0, 0.6f).x);
    EXPECT_FLOAT_EQ(std::pow((0.5f + 0.055f) / 1.055f, 2.4f), ComputeProbeDecodeValues(0, 0, 1, 0.5f).x);
    EXPECT_FLOAT_EQ(0.5f * 5.0f, ComputeProbeDecodeValues(9, 0, 0, 0.5f).x);
    EXPECT_FLOAT_EQ(0.02f / 12.92f * 34.493244f, ComputeProbeDecodeValues(9, 1, 0, 0.02f).x);
}

TEST(MatrixStack, PushPopAndLimits)
{
    ImageLogCapture log;
    MatrixStack stack;
    Matrix4x4f a, b, identity;
    identity.SetIdentity();
    a.SetScale(Vector3f(2, 2, 2));
    b.SetScale(Vector3f(3, 3, 3));
    stack.Pop();
    EXPECT_EQ("Matrix stack empty", log.messages().back());
    EXPECT_EQ(1, stack.GetDepth());
    EXPECT_EQ(0, std::memcmp(identity.m_Data, stack.Top().m_Data, 64));
    stack.Push(a);
    stack.Push(b);
    stack.Pop();
    EXPECT_EQ(0, std::memcmp(b.m_Data, stack.Top().m_Data, 64));
    stack.Pop();
    EXPECT_EQ(0, std::memcmp(a.m_Data, stack.Top().m_Data, 64));
    stack.Reset();
    for (int i = 0; i < 15; ++i)
        stack.Push(a);
    EXPECT_EQ(1u, log.messages().size());
    stack.Push(b);
    EXPECT_EQ("Matrix stack full depth reached", log.messages().back());
    EXPECT_EQ(16, stack.GetDepth());
}

TEST(TriStripper, StripsToLists)
{
    const uint16_t strip16[] = {0, 1, 2, 2, 3, 4};
    EXPECT_EQ(2u, CountStripTriangles(strip16, 6));
    std::vector<uint32_t> out(6);
    StripToTriangles(strip16, 6, out.data());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 2, 4}), out);
    EXPECT_EQ(0u, CountStripTriangles(strip16, 2));

    const uint32_t strip32[] = {70000, 70001, 70002, 70003};
    dynamic_array<uint32_t> list(kMemDefault);
    list.push_back(9);
    AppendStripTriangles(strip32, 4, list);
    ASSERT_EQ(7u, list.size());
    EXPECT_EQ(9u, list[0]);
    EXPECT_EQ(70002u, list[1 + 3]); // odd position: (b, a, c)
    EXPECT_EQ(70001u, list[1 + 4]);
    AppendStripTriangles(strip16, 2, list);
    EXPECT_EQ(7u, list.size());
}

ImageView FaceView(std::vector<uint8_t>& data, int n, float r, float g, float b)
{
    data.resize((size_t)n * n * 16);
    for (int i = 0; i < n * n; ++i)
    {
        const float texel[4] = {1.0f, r, g, b};
        std::memcpy(&data[16 * i], texel, 16);
    }
    return ImageView(n, n, kTexFormatARGBFloat, data.data());
}

TEST(SphericalHarmonicsProjection, CubeFaces)
{
    std::vector<uint8_t> face;
    SphericalHarmonicsL2 sh;
    // Any other format leaves the record unchanged.
    std::vector<uint8_t> rgba(4 * 4 * 4, 255);
    ProjectCubemapFaceToSH(sh, ImageView(4, 4, kTexFormatRGBA32, rgba.data()), Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0), false);
    for (float f : sh.sh)
        EXPECT_EQ(0.0f, f);

    // Six uniform faces: only the constant coefficient remains.
    const Vector3f centers[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vector3f us[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
    const Vector3f vs[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
        ProjectCubemapFaceToSH(sh, FaceView(face, 8, 1.0f, 0.5f, 0.25f), us[f], vs[f], centers[f], true);
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(0.0f, sh.Get(c, k), 1e-5f) << c << " " << k;
    // 4 pi x basis 0 x evaluation constant 0 x colour (0.5 converted from sRGB).
    EXPECT_NEAR(12.566371f * 0.2820948f * 0.2820947f, sh.Get(0, 0), 1e-4f);
    EXPECT_NEAR(12.566371f * 0.2820948f * 0.2820947f * std::pow((0.5f + 0.055f) / 1.055f, 2.4f), sh.Get(1, 0), 1e-4f);

    // sRGB input: 1 stays 1, 2 becomes 2^2.2.
    SphericalHarmonicsL2 one, two;
    ProjectCubemapFaceToSH(one, FaceView(face, 2, 1.0f, 1.0f, 1.0f), us[0], vs[0], centers[0], true);
    ProjectCubemapFaceToSH(two, FaceView(face, 2, 2.0f, 2.0f, 2.0f), us[0], vs[0], centers[0], true);
    EXPECT_NEAR(std::pow(2.0f, 2.2f), two.Get(0, 0) / one.Get(0, 0), 1e-4f);
}
} // namespace

#include "Runtime/Graphics/GraphicsStaticInit.h"
#include "Runtime/Rendering/TextureStreamingTables.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
TEST(GraphicsStaticInit, StreamingTablesSizeMipsByTextureFormat)
{
    RegisterGraphicsStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    StreamingTextureTable* table = StreamingTextureTable::Create();
    const uint32_t index = table->AddTexture(16, 16, kTexFormatDXT1, 255, 0, 0);
    // Levels 0-8 of a 16 x 16 DXT1 texture: 128 + 32 + 8 + 8 + 5 x 8.
    EXPECT_EQ(216u, table->GetTextures()[index].mipSizes[0]);
    EXPECT_EQ(8u, table->GetTextures()[index].mipSizes[8]);
    table->Release();
    StaticInitCallbacks::ExecuteCleanups();
}
} // namespace
