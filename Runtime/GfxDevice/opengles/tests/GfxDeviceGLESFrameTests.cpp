// vivov: own unit
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "platform/egl/EGLHost.h"

namespace
{
// A textured, vertex-coloured program: colour = _Color x texture x vertex colour.
const char kQuadProgram[] = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec2 uv;
out mediump vec4 tint;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform vec4 _Color;
uniform sampler2D _MainTex;
in highp vec2 uv;
in mediump vec4 tint;
out vec4 fragColor;
void main()
{
    fragColor = _Color * texture(_MainTex, uv) * tint;
}
#endif
)";

constexpr int kSize = 64;

// The device on the player's own EGL host (a 64x64 back buffer).
struct FrameFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    static FrameFixture* s_Fixture;
    int presents = 0;

    void SetUp() override
    {
        s_Fixture = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Fixture->egl.Create(api, kSize, kSize, s_Fixture->eglError); };
        hooks.makeMasterContextCurrent = [] { return s_Fixture->egl.MakeCurrent(); };
        hooks.getCurrentContext = [] { return host::EGLHost::CurrentContext(); };
        hooks.clearCurrentContext = [] { s_Fixture->egl.ClearCurrent(); };
        hooks.presentFrame = [] { ++s_Fixture->presents; };
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = s_Fixture->egl.BackBufferFramebuffer();
            width = s_Fixture->egl.Width();
            height = s_Fixture->egl.Height();
        };
        SetHostGLESHooks(hooks);
        RegisterGfxDeviceGLES();
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
    }
    void TearDown() override
    {
        if (device != nullptr)
            DestroyGfxDevice();
        CleanupShaderKitModule();
        CleanupPropertyNameRegistry();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        s_Fixture = nullptr;
    }

    std::vector<uint8_t> ReadFrame()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        ImageView image(kSize, kSize, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        return pixels;
    }
};
FrameFixture* FrameFixture::s_Fixture = nullptr;

#define VIVOV_REQUIRE_DEVICE()                                                                          \
    if (device == nullptr)                                                                              \
    GTEST_SKIP() << "no OpenGL ES device on this machine (Mesa's EGL is needed): " << eglError

// Compares a frame with an expected PNG, each channel within the tolerance. With
// VIVOV_WRITE_EXPECTED_FRAMES set the frame is written as the expected image instead.
::testing::AssertionResult FrameMatches(const std::vector<uint8_t>& frame, const char* name, int tolerance = 2)
{
    const std::string path = std::string(VIVOV_GLES_TEST_DATA) + "/" + name;
    std::string error;
    if (std::getenv("VIVOV_WRITE_EXPECTED_FRAMES") != nullptr)
    {
        if (!host::WritePNGFile(path, frame.data(), kSize, kSize, error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    std::vector<uint8_t> expected;
    int width = 0, height = 0;
    if (!host::ReadPNGFile(path, expected, width, height, error))
        return ::testing::AssertionFailure() << error;
    if (width != kSize || height != kSize)
        return ::testing::AssertionFailure() << name << " is " << width << "x" << height;
    int differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        if (std::abs(int(frame[i]) - int(expected[i])) > tolerance && differing++ == 0)
            first = i;
    if (differing == 0)
        return ::testing::AssertionSuccess();
    const size_t pixel = first / 4;
    return ::testing::AssertionFailure() << differing << " channels differ from " << name << "; first at x " << pixel % kSize << " y "
                                         << pixel / kSize << ": " << int(frame[first]) << " instead of " << int(expected[first]);
}

const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y)
{
    return &frame[(static_cast<size_t>(y) * kSize + x) * 4];
}

struct QuadProgram
{
    GpuProgramCreateInfo info;
    std::unique_ptr<GpuProgram> program;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    QuadProgram()
    {
        // The device's own program creation for an OpenGL ES 3 program.
        program.reset(CreateGpuProgramForType(4, kQuadProgram, info));
        programs[kShaderFragment] = program.get();
        parameters[kShaderFragment] = info.reflectedParameters;
    }
};
} // namespace

TEST_F(FrameFixture, FirstFrameDrawsATexturedVertexColouredQuad)
{
    VIVOV_REQUIRE_DEVICE();
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->GetBuiltinParamValuesForWriting().matrices[kShaderMatViewProj] = identity;
    device->SetWorldMatrix(identity);

    QuadProgram quad;
    ASSERT_NE(nullptr, quad.program);
    ASSERT_TRUE(quad.program->IsSupported());
    // A 2x2 texture: red, green / blue, white.
    const TextureID texture = CreateTextureID();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_NE(nullptr, UploadTexture2DGLES(gles.GetWrapper(), texture, kFormatR8G8B8A8_UNorm, 2, 2, 1, texels));

    ShaderPropertySheet sheet(kMemShader);
    const float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    sheet.SetVector(FastPropertyName("_Color"), color);
    sheet.SetTextureByID(FastPropertyName("_MainTex"), static_cast<int32_t>(texture), 2, 0);

    device->BeginFrame();
    device->SetViewport({0, 0, kSize, kSize});
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    device->Clear(kGfxClearAll, grey, 1.0f, 0);
    static_cast<GfxThreadableDevice*>(device)->SetShaders(quad.programs, quad.parameters, &sheet);
    EXPECT_TRUE(device->IsShaderActive(kShaderVertex));
    // The quad covers the middle half; the left vertices are white, the right ones half yellow.
    device->ImmediateBegin(GfxDeviceGLES::kImmediateQuads, 0);
    device->ImmediateColor(1, 1, 1, 1);
    device->ImmediateTexCoordAll(0, 0, 0);
    device->ImmediateVertex(-0.5f, -0.5f, 0);
    device->ImmediateTexCoordAll(0, 1, 0);
    device->ImmediateVertex(-0.5f, 0.5f, 0);
    device->ImmediateColor(1, 1, 0.5f, 1);
    device->ImmediateTexCoordAll(1, 1, 0);
    device->ImmediateVertex(0.5f, 0.5f, 0);
    device->ImmediateTexCoordAll(1, 0, 0);
    device->ImmediateVertex(0.5f, -0.5f, 0);
    device->ImmediateEnd();
    device->EndFrame();
    device->PresentFrame();
    EXPECT_EQ(1, presents);
    EXPECT_EQ(1u, gles.GetDrawCallCount());

    const std::vector<uint8_t> frame = ReadFrame();
    // Outside the quad the clear colour; near the texel centres (8 pixels into the quad; filtering
    // mixes in a little of the neighbours) the texels
    // times the vertex colour: the image's top left is texture row 1, column 0 (blue, its blue
    // three quarters of the way from white to the right side's half).
    EXPECT_NEAR(64, Pixel(frame, 2, 2)[0], 2);
    EXPECT_NEAR(255 * 0.875, Pixel(frame, 24, 24)[2], 20);
    EXPECT_NEAR(0, Pixel(frame, 24, 24)[0], 20);
    EXPECT_NEAR(255, Pixel(frame, 24, 40)[0], 20);
    EXPECT_NEAR(0, Pixel(frame, 24, 40)[2], 20);
    EXPECT_NEAR(255, Pixel(frame, 40, 40)[1], 20);
    EXPECT_TRUE(FrameMatches(frame, "textured-quad.png"));

    DeleteTextureGLES(gles.GetWrapper(), texture);
    FreeTextureID(texture);
    EXPECT_TRUE(CheckGLErrors(gles.GetWrapper(), "frame", __FILE__, __LINE__));
}

TEST_F(FrameFixture, ImmediateStripCrossesTheChunkBoundaryAndEndWithoutProgramDrawsNothing)
{
    VIVOV_REQUIRE_DEVICE();
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->GetBuiltinParamValuesForWriting().matrices[kShaderMatViewProj] = identity;

    // Without a program the primitive is refused and nothing is drawn.
    device->ImmediateBegin(GfxDeviceGLES::kImmediateTriangles, 0);
    for (int i = 0; i < 3; ++i)
        device->ImmediateVertex(float(i), 0, 0);
    device->ImmediateEnd();
    EXPECT_EQ(0u, gles.GetDrawCallCount());

    QuadProgram quad;
    ASSERT_NE(nullptr, quad.program);
    const TextureID texture = CreateTextureID();
    const uint8_t white[4] = {255, 255, 255, 255};
    ASSERT_NE(nullptr, UploadTexture2DGLES(gles.GetWrapper(), texture, kFormatR8G8B8A8_UNorm, 1, 1, 1, white));
    ShaderPropertySheet sheet(kMemShader);
    const float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    sheet.SetVector(FastPropertyName("_Color"), color);
    sheet.SetTextureByID(FastPropertyName("_MainTex"), static_cast<int32_t>(texture), 2, 0);

    device->BeginFrame();
    device->SetViewport({0, 0, kSize, kSize});
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    static_cast<GfxThreadableDevice*>(device)->SetShaders(quad.programs, quad.parameters, &sheet);
    // A strip of 772 vertices (386 columns of two) across the whole height: it needs two chunks.
    // The first 384 columns squeeze into the left quarter; column 384 jumps to the middle right, so
    // the part between columns 383 and 384 (half the width) is drawn only when the second chunk
    // goes on from the first one's last two vertices. Colours change per column band.
    const int count = 772;
    device->ImmediateBegin(GfxDeviceGLES::kImmediateTriangleStrip, 0);
    for (int i = 0; i < count; ++i)
    {
        const int column = i / 2;
        const float x = column <= 383 ? -1.0f + 0.5f * float(column) / 383.0f : -0.5f + 0.75f * float(column - 383);
        const float band = float(column % 4) / 3.0f;
        device->ImmediateColor(1.0f - band, band, 0.5f, 1.0f);
        device->ImmediateVertex(x, (i % 2) == 0 ? -1.0f : 1.0f, 0);
    }
    device->ImmediateEnd();
    device->EndFrame();
    EXPECT_EQ(2u, gles.GetDrawCallCount());
    const std::vector<uint8_t> frame = ReadFrame();
    // Every column is covered (the clear colour shows nowhere).
    int uncovered = 0;
    for (int x = 0; x < kSize; ++x)
        for (int y = 0; y < kSize; y += 7)
            if (Pixel(frame, x, y)[2] < 100)
                ++uncovered;
    EXPECT_EQ(0, uncovered);
    EXPECT_TRUE(FrameMatches(frame, "strip-across-chunks.png"));

    DeleteTextureGLES(gles.GetWrapper(), texture);
    FreeTextureID(texture);
}

TEST_F(FrameFixture, ArgbTextureUploadedThroughTheDeviceSamplesItsColours)
{
    VIVOV_REQUIRE_DEVICE();
    Matrix4x4f identity;
    identity.SetIdentity();
    device->GetBuiltinParamValuesForWriting().matrices[kShaderMatViewProj] = identity;
    device->SetWorldMatrix(identity);
    QuadProgram quad;
    ASSERT_NE(nullptr, quad.program);
    // A 2x2 ARGB texture (alpha first): red, green / blue, white. The context has no ARGB order, so
    // the device converts (or samples it natively when the capabilities say it can).
    const TextureID texture = CreateTextureID();
    const uint8_t argb[16] = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255};
    device->UploadTexture2D(texture, 2, argb, sizeof(argb), 2, 2, GetGraphicsFormat(kTexFormatARGB32, false), 1, 1);
    GfxSamplerSettings point;
    point.filter = 0;
    point.wrapU = point.wrapV = point.wrapW = 1;
    device->SetTextureParams(texture, point);

    ShaderPropertySheet sheet(kMemShader);
    const float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    sheet.SetVector(FastPropertyName("_Color"), color);
    sheet.SetTextureByID(FastPropertyName("_MainTex"), static_cast<int32_t>(texture), 2, 0);
    device->BeginFrame();
    device->SetViewport({0, 0, kSize, kSize});
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    static_cast<GfxThreadableDevice*>(device)->SetShaders(quad.programs, quad.parameters, &sheet);
    device->ImmediateBegin(GfxDeviceGLES::kImmediateQuads, 0);
    device->ImmediateColor(1, 1, 1, 1);
    device->ImmediateTexCoordAll(0, 0, 0);
    device->ImmediateVertex(-1, -1, 0);
    device->ImmediateTexCoordAll(0, 1, 0);
    device->ImmediateVertex(-1, 1, 0);
    device->ImmediateTexCoordAll(1, 1, 0);
    device->ImmediateVertex(1, 1, 0);
    device->ImmediateTexCoordAll(1, 0, 0);
    device->ImmediateVertex(1, -1, 0);
    device->ImmediateEnd();
    device->EndFrame();
    const std::vector<uint8_t> frame = ReadFrame();
    // Texture row 0 (red, green) lies at the bottom of the frame: find it by colour in the quadrants.
    struct Expect
    {
        int x, y;
        uint8_t r, g, b;
    } quadrants[] = {{16, 16, 255, 0, 0}, {48, 16, 0, 255, 0}, {16, 48, 0, 0, 255}, {48, 48, 255, 255, 255}};
    const bool flipped = Pixel(frame, 16, 16)[2] > 128; // the readback's row order
    for (const Expect& e : quadrants)
    {
        const uint8_t* p = Pixel(frame, e.x, flipped ? kSize - 1 - e.y : e.y);
        EXPECT_NEAR(e.r, p[0], 2) << e.x << "," << e.y;
        EXPECT_NEAR(e.g, p[1], 2) << e.x << "," << e.y;
        EXPECT_NEAR(e.b, p[2], 2) << e.x << "," << e.y;
    }
    device->DeleteTexture(texture);
    EXPECT_EQ(nullptr, GetTextureGLES(texture));
    FreeTextureID(texture);
}

TEST_F(FrameFixture, CubeMapsAreUploadedFaceByFace)
{
    VIVOV_REQUIRE_DEVICE();
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    const TextureID texture = CreateTextureID();
    // Six 2x2 faces with two levels each (ARGB, converted where the context lacks the order).
    std::vector<uint8_t> faces(6 * (16 + 4));
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = static_cast<uint8_t>(i);
    device->UploadTextureCube(texture, faces.data(), faces.size(), 20, 2, GetGraphicsFormat(kTexFormatARGB32, false), 2, 1);
    const TextureGLES* record = GetTextureGLES(texture);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP), record->target);
    EXPECT_EQ(2, record->mipCount);
    GfxSamplerSettings clamp;
    clamp.wrapU = clamp.wrapV = clamp.wrapW = 1;
    clamp.hasMipMap = true;
    device->SetTextureParams(texture, clamp);
    // A short buffer is refused before anything reads past it.
    device->UploadTextureCube(texture, faces.data(), 10, 20, 2, GetGraphicsFormat(kTexFormatARGB32, false), 2, 1);
    // An alpha-only texture has no upload form here: it is converted to 8-bit RGBA.
    const TextureID alpha = CreateTextureID();
    const uint8_t value = 200;
    device->UploadTexture2D(alpha, 2, &value, 1, 1, 1, GetGraphicsFormat(kTexFormatAlpha8, false), 1, 1);
    EXPECT_NE(nullptr, GetTextureGLES(alpha));
    EXPECT_TRUE(CheckGLErrors(gles.GetWrapper(), "cube", __FILE__, __LINE__));
    device->DeleteTexture(alpha);
    FreeTextureID(alpha);
    device->DeleteTexture(texture);
    FreeTextureID(texture);
}
