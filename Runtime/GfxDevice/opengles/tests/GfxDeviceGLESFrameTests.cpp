// vivov: own unit
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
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

namespace
{
// An axis-aligned quad at depth z through immediate mode; clockwise (front-facing) unless ccw.
void DrawColouredQuad(GfxDevice& device, float x0, float y0, float x1, float y1, float z, const float rgba[4], bool ccw = false)
{
    device.ImmediateBegin(GfxDeviceGLES::kImmediateQuads, 0);
    device.ImmediateColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    device.ImmediateTexCoordAll(0.5f, 0.5f, 0);
    if (ccw)
    {
        device.ImmediateVertex(x0, y0, z);
        device.ImmediateVertex(x1, y0, z);
        device.ImmediateVertex(x1, y1, z);
        device.ImmediateVertex(x0, y1, z);
    }
    else
    {
        device.ImmediateVertex(x0, y0, z);
        device.ImmediateVertex(x0, y1, z);
        device.ImmediateVertex(x1, y1, z);
        device.ImmediateVertex(x1, y0, z);
    }
    device.ImmediateEnd();
}

// The quad program with a white texture and white _Color: vertex colours show as they are.
struct WhiteQuadSetup
{
    QuadProgram quad;
    TextureID texture = 0;
    ShaderPropertySheet sheet{kMemShader};
    GfxDevice& device;
    explicit WhiteQuadSetup(GfxDevice& d) : device(d)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.GetBuiltinParamValuesForWriting().matrices[kShaderMatViewProj] = identity;
        device.SetWorldMatrix(identity);
        texture = CreateTextureID();
        const uint8_t white[4] = {255, 255, 255, 255};
        device.UploadTexture2D(texture, 2, white, sizeof(white), 1, 1, kFormatR8G8B8A8_UNorm, 1, 0);
        const float color[4] = {1, 1, 1, 1};
        sheet.SetVector(FastPropertyName("_Color"), color);
        sheet.SetTextureByID(FastPropertyName("_MainTex"), static_cast<int32_t>(texture), 2, 0);
    }
    void Use() { static_cast<GfxThreadableDevice&>(device).SetShaders(quad.programs, quad.parameters, &sheet); }
    ~WhiteQuadSetup()
    {
        device.DeleteTexture(texture);
        FreeTextureID(texture);
    }
};

GLint GetGLInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
} // namespace

TEST_F(FrameFixture, StateObjectsAreInternedAndRedundantSettersMakeNoGLCall)
{
    VIVOV_REQUIRE_DEVICE();
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    GfxBlendState alpha;
    alpha.renderTarget[0].srcBlend = 5;
    alpha.renderTarget[0].destBlend = 10;
    alpha.renderTarget[0].destBlendAlpha = 10;
    GfxDepthState lessEqual;
    lessEqual.depthFunc = 4;
    GfxStencilState replace;
    replace.stencilEnable = 1;
    replace.stencilPassOpFront = replace.stencilPassOpBack = 2;
    GfxRasterState noCull;
    noCull.cullMode = 0;
    noCull.depthBias = 1;
    DeviceBlendState* blend = device->CreateBlendState(alpha);
    DeviceDepthState* depth = device->CreateDepthState(lessEqual);
    DeviceStencilState* stencil = device->CreateStencilState(replace);
    DeviceRasterState* raster = device->CreateRasterState(noCull);
    // Equal descriptions give the same object; another description another one.
    EXPECT_EQ(blend, device->CreateBlendState(alpha));
    EXPECT_EQ(depth, device->CreateDepthState(lessEqual));
    EXPECT_EQ(stencil, device->CreateStencilState(replace));
    EXPECT_EQ(raster, device->CreateRasterState(noCull));
    EXPECT_NE(blend, device->CreateBlendState(GfxBlendState()));

    struct Step
    {
        const char* name;
        std::function<void()> set;
    };
    const Step steps[] = {
        {"blend", [&] { device->SetBlendState(blend); }},
        {"depth", [&] { device->SetDepthState(depth); }},
        {"stencil", [&] { device->SetStencilState(stencil, 3); }},
        {"raster", [&] { device->SetRasterState(raster); }},
        {"viewport", [&] { device->SetViewport({0, 0, 32, 32}); }},
        {"scissor", [&] { device->SetScissorRect({1, 2, 30, 20}); }},
        {"scissor off", [&] { device->DisableScissor(); }},
        {"forced cull", [&] { device->SetForceCullMode(1); }},
        {"mirrored", [&] { device->SetOddNegativeScale(true); }},
        {"stencil reference", [&] { device->SetStencilState(stencil, 4); }},
    };
    SetGLCallCounting(gles.GetWrapper(), true);
    for (const Step& step : steps)
    {
        ResetGLCallCount();
        step.set();
        EXPECT_GT(GetGLCallCount(), 0u) << step.name;
        ResetGLCallCount();
        step.set();
        EXPECT_EQ(0u, GetGLCallCount()) << step.name << " set again";
    }
    SetGLCallCounting(gles.GetWrapper(), false);

    // The GL state is what the objects say.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_SRC_ALPHA, GetGLInteger(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, GetGLInteger(GL_BLEND_DST_ALPHA));
    EXPECT_EQ(GL_LEQUAL, GetGLInteger(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_TRUE, GetGLInteger(GL_DEPTH_WRITEMASK));
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(4, GetGLInteger(GL_STENCIL_REF));
    EXPECT_EQ(GL_REPLACE, GetGLInteger(GL_STENCIL_PASS_DEPTH_PASS));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)); // forced front culling over the state's "off"
    EXPECT_EQ(GL_FRONT, GetGLInteger(GL_CULL_FACE_MODE));
    EXPECT_EQ(GL_CCW, GetGLInteger(GL_FRONT_FACE));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLfloat units = 0;
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(1.0f, units);

    // A user bias of 1.5 over the state's 1 is truncated to 2.
    device->SetUserDepthBias(1.5f, 0.0f);
    device->SetRasterState(raster);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(2.0f, units);
    device->SetUserDepthBias(0.0f, 0.0f);

    // A state writing no colour to the first target is the no-write state.
    GfxBlendState noWrite;
    noWrite.renderTarget[0].writeMask = 0;
    device->SetBlendState(device->CreateBlendState(noWrite));
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0] || mask[1] || mask[2] || mask[3]);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // After an invalidation the defaults hold and the next setters make their calls again.
    device->InvalidateState();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_ALWAYS, GetGLInteger(GL_DEPTH_FUNC));
    // The mirrored flag outlives the reset, and so does the winding it asks for.
    EXPECT_EQ(GL_CCW, GetGLInteger(GL_FRONT_FACE));
    device->SetOddNegativeScale(false);
    EXPECT_EQ(GL_CW, GetGLInteger(GL_FRONT_FACE));
    SetGLCallCounting(gles.GetWrapper(), true);
    ResetGLCallCount();
    device->SetBlendState(blend);
    EXPECT_GT(GetGLCallCount(), 0u);
    SetGLCallCounting(gles.GetWrapper(), false);
    EXPECT_TRUE(CheckGLErrors(gles.GetWrapper(), "states", __FILE__, __LINE__));
}

TEST_F(FrameFixture, BlendDepthAndRasterStatesShapeTheFrame)
{
    VIVOV_REQUIRE_DEVICE();
    WhiteQuadSetup setup(*device);
    GfxDepthState lessEqual;
    lessEqual.depthFunc = 4;
    GfxBlendState alpha;
    alpha.renderTarget[0].srcBlend = 5;
    alpha.renderTarget[0].destBlend = 10;
    alpha.renderTarget[0].destBlendAlpha = 10;
    GfxRasterState noCull;
    noCull.cullMode = 0;

    device->BeginFrame();
    device->SetViewport({0, 0, kSize, kSize});
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    device->Clear(kGfxClearAll, grey, 1.0f, 0);
    setup.Use();
    device->SetDepthState(device->CreateDepthState(lessEqual));
    device->SetRasterState(device->CreateRasterState(GfxRasterState()));
    device->SetBlendState(device->CreateBlendState(GfxBlendState()));
    // An opaque red quad in front; a half-transparent green one behind it is hidden where they
    // overlap and blended over the grey elsewhere.
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 0.5f};
    const float blue[4] = {0, 0, 1, 0.5f};
    const float yellow[4] = {1, 1, 0, 1};
    DrawColouredQuad(*device, -0.75f, -0.5f, 0.25f, 0.75f, 0.0f, red);
    device->SetBlendState(device->CreateBlendState(alpha));
    DrawColouredQuad(*device, -0.25f, -0.5f, 0.75f, 0.25f, 0.5f, green);
    // A nearer half-transparent blue band over everything.
    DrawColouredQuad(*device, -1.0f, 0.5f, 1.0f, 0.875f, -0.5f, blue);
    // Back faces are culled by default; with culling off they are drawn.
    device->SetBlendState(device->CreateBlendState(GfxBlendState()));
    DrawColouredQuad(*device, -1.0f, -1.0f, -0.25f, -0.75f, 0.0f, yellow, true);
    device->SetRasterState(device->CreateRasterState(noCull));
    DrawColouredQuad(*device, 0.25f, -1.0f, 1.0f, -0.75f, 0.0f, yellow, true);
    device->EndFrame();
    device->PresentFrame();

    const std::vector<uint8_t> frame = ReadFrame();
    struct Expect
    {
        const char* what;
        int x, y;
        int r, g, b;
    } const expectations[] = {
        {"red in front", 16, 28, 255, 0, 0},
        {"green hidden behind red", 36, 28, 255, 0, 0},
        {"green over grey", 50, 28, 32, 159, 32},
        {"blue over red", 16, 52, 128, 0, 128},
        {"blue over grey", 60, 52, 32, 32, 159},
        {"culled back face", 8, 4, 64, 64, 64},
        {"drawn back face", 56, 4, 255, 255, 0},
    };
    for (const Expect& e : expectations)
    {
        // Positions in GL's pixels (y up); the readback's rows run from the top.
        const uint8_t* p = Pixel(frame, e.x, kSize - 1 - e.y);
        EXPECT_NEAR(e.r, p[0], 3) << e.what;
        EXPECT_NEAR(e.g, p[1], 3) << e.what;
        EXPECT_NEAR(e.b, p[2], 3) << e.what;
    }
    EXPECT_TRUE(FrameMatches(frame, "blend-depth-raster.png"));
}

TEST_F(FrameFixture, ScissorLimitsClearsAndDraws)
{
    VIVOV_REQUIRE_DEVICE();
    WhiteQuadSetup setup(*device);
    device->BeginFrame();
    device->SetViewport({0, 0, kSize, kSize});
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    const float white[4] = {1, 1, 1, 1};
    device->SetScissorRect({8, 8, 24, 16});
    device->Clear(kGfxClearColor, white, 1.0f, 0);
    setup.Use();
    const float red[4] = {1, 0, 0, 1};
    device->SetScissorRect({40, 24, 16, 32});
    DrawColouredQuad(*device, -1, -1, 1, 1, 0, red);
    device->DisableScissor();
    const float green[4] = {0, 1, 0, 1};
    DrawColouredQuad(*device, -1, 0.875f, 1, 1, 0, green);
    device->EndFrame();
    const std::vector<uint8_t> frame = ReadFrame();
    struct Expect
    {
        int x, y;
        int r, g, b;
    } const expectations[] = {
        {8, 8, 255, 255, 255}, {31, 23, 255, 255, 255}, {32, 8, 0, 0, 0},    {7, 8, 0, 0, 0}, {40, 24, 255, 0, 0},
        {55, 55, 255, 0, 0},   {56, 40, 0, 0, 0},       {39, 40, 0, 0, 0},  {20, 62, 0, 255, 0},
    };
    for (const Expect& e : expectations)
    {
        const uint8_t* p = Pixel(frame, e.x, kSize - 1 - e.y);
        EXPECT_EQ(e.r, p[0]) << e.x << "," << e.y;
        EXPECT_EQ(e.g, p[1]) << e.x << "," << e.y;
        EXPECT_EQ(e.b, p[2]) << e.x << "," << e.y;
    }
    EXPECT_TRUE(FrameMatches(frame, "scissor.png"));
}

TEST_F(FrameFixture, QuadsDrawThroughTheSharedQuadIndexBuffer)
{
    VIVOV_REQUIRE_DEVICE();
    WhiteQuadSetup setup(*device);
    // Four quads in a row, each its own colour: position (3 floats) and colour (4 bytes).
    struct Vertex
    {
        float x, y, z;
        uint8_t rgba[4];
    };
    std::vector<Vertex> vertices;
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int q = 0; q < 4; ++q)
    {
        const float x0 = -1.0f + 0.5f * float(q), x1 = x0 + 0.375f;
        const float corners[4][2] = {{x0, -0.5f}, {x0, 0.5f}, {x1, 0.5f}, {x1, -0.5f}};
        for (const auto& c : corners)
        {
            const Vertex v = {c[0], c[1], 0.0f, {colours[q][0], colours[q][1], colours[q][2], colours[q][3]}};
            vertices.push_back(v);
        }
    }
    GfxBufferDesc desc;
    desc.size = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
    desc.target = kGfxBufferTargetVertex;
    desc.stride = sizeof(Vertex);
    GfxBuffer* buffer = device->CreateBuffer(desc);
    ASSERT_NE(nullptr, buffer);
    device->UpdateBuffer(buffer, vertices.data(), 0);
    VertexChannelsInfo channels{};
    channels.channels[0] = {0, 0, 0, 3};  // position: float x 3
    channels.channels[3] = {0, 12, 2, 4}; // colour: normalized bytes x 4
    VertexDeclaration* declaration = device->CreateVertexDeclaration(channels);
    ASSERT_NE(nullptr, declaration);
    GfxBuffer* quadIndices = device->GetQuadIndexBuffer(4);
    ASSERT_NE(nullptr, quadIndices);

    device->BeginFrame();
    device->SetViewport({0, 0, kSize, kSize});
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    setup.Use();
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = sizeof(Vertex);
    // Quads 0 and 1 in one range; quad 3 through its index range with base vertex 0, and quad 2
    // through quad 0's indices moved by a base vertex of 8.
    DrawBuffersRange ranges[3];
    ranges[0].indexCount = 12;
    ranges[1].firstIndexByte = 3 * 6 * sizeof(uint16_t);
    ranges[1].indexCount = 6;
    ranges[2].indexCount = 6;
    ranges[2].baseVertex = 8;
    const uint32_t before = static_cast<GfxDeviceGLES&>(*device).GetDrawCallCount();
    device->DrawBuffers(quadIndices, 2, &stream, 1, ranges, 3, declaration);
    EXPECT_EQ(before + 3, static_cast<GfxDeviceGLES&>(*device).GetDrawCallCount());
    device->EndFrame();
    const std::vector<uint8_t> frame = ReadFrame();
    for (int q = 0; q < 4; ++q)
    {
        const uint8_t* p = Pixel(frame, q * 16 + 6, 32);
        EXPECT_EQ(colours[q][0], p[0]) << "quad " << q;
        EXPECT_EQ(colours[q][1], p[1]) << "quad " << q;
        EXPECT_EQ(colours[q][2], p[2]) << "quad " << q;
        EXPECT_EQ(0, Pixel(frame, q * 16 + 14, 32)[0] | Pixel(frame, q * 16 + 14, 32)[1]) << "gap after quad " << q;
    }
    EXPECT_TRUE(FrameMatches(frame, "quad-index-buffer.png"));
    device->DeleteBuffer(buffer);
}

namespace
{
// One layer (or depth slice) of a level of a 3D or layered texture, read as RGBA through a framebuffer.
std::vector<uint8_t> ReadTextureLayer(GLuint name, int level, int layer, int width, int height)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, level, layer);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

std::vector<uint8_t> Bytes(size_t count, int seed)
{
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}
} // namespace

TEST_F(FrameFixture, VolumeAndLayeredTexturesUploadEveryImage)
{
    VIVOV_REQUIRE_DEVICE();
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    const GraphicsFormat rgba = kFormatR8G8B8A8_UNorm;

    // A 4x2x2 volume with two levels (4x2x2, then 2x1x1).
    const TextureID volume = CreateTextureID();
    const std::vector<uint8_t> volumeBytes = Bytes(4 * 2 * 2 * 4 + 2 * 1 * 1 * 4, 1);
    device->UploadTexture3D(volume, volumeBytes.data(), volumeBytes.size(), 4, 2, 2, rgba, 2, 0);
    const TextureGLES* record = GetTextureGLES(volume);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_3D), record->target);
    EXPECT_EQ(std::vector<uint8_t>(volumeBytes.begin() + 32, volumeBytes.begin() + 64), ReadTextureLayer(record->name, 0, 1, 4, 2));
    EXPECT_EQ(std::vector<uint8_t>(volumeBytes.begin() + 64, volumeBytes.end()), ReadTextureLayer(record->name, 1, 0, 2, 1));
    // A short buffer is refused and leaves the texture as it was.
    device->UploadTexture3D(volume, volumeBytes.data(), 10, 4, 2, 2, rgba, 2, 0);
    EXPECT_EQ(record, GetTextureGLES(volume));

    // Three 2x2 array elements with two levels each, 24 bytes apart (4 bytes of padding each).
    const TextureID array = CreateTextureID();
    const std::vector<uint8_t> arrayBytes = Bytes(3 * 24, 50);
    device->UploadTexture2DArray(array, arrayBytes.data(), 24, 2, 2, 3, rgba, 2, 0);
    record = GetTextureGLES(array);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_2D_ARRAY), record->target);
    for (int layer = 0; layer < 3; ++layer)
    {
        const auto at = arrayBytes.begin() + layer * 24;
        EXPECT_EQ(std::vector<uint8_t>(at, at + 16), ReadTextureLayer(record->name, 0, layer, 2, 2)) << "layer " << layer;
        EXPECT_EQ(std::vector<uint8_t>(at + 16, at + 20), ReadTextureLayer(record->name, 1, layer, 1, 1)) << "layer " << layer;
    }

    // An ARGB array is converted: the GL texture holds the same colours in RGBA order.
    const TextureID argbArray = CreateTextureID();
    const uint8_t argb[8] = {255, 10, 20, 30, 128, 40, 50, 60};
    device->UploadTexture2DArray(argbArray, argb, 4, 1, 1, 2, GetGraphicsFormat(kTexFormatARGB32, false), 1, 0);
    record = GetTextureGLES(argbArray);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ((std::vector<uint8_t>{40, 50, 60, 128}), ReadTextureLayer(record->name, 0, 1, 1, 1));

    // Two cubes of 1x1 faces: twelve layers, face by face.
    const TextureID cubes = CreateTextureID();
    const std::vector<uint8_t> faceBytes = Bytes(12 * 4, 90);
    device->UploadTextureCubeArray(cubes, faceBytes.data(), 4, 1, 2, rgba, 1, 0);
    record = GetTextureGLES(cubes);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP_ARRAY), record->target);
    EXPECT_EQ(std::vector<uint8_t>(faceBytes.begin() + 40, faceBytes.begin() + 44), ReadTextureLayer(record->name, 0, 10, 1, 1));

    // Every kind takes sampler settings as a texture of its own target.
    GfxSamplerSettings point;
    point.filter = 0;
    for (TextureID id : {volume, array, cubes})
        device->SetTextureParams(id, point);
    EXPECT_TRUE(CheckGLErrors(gles.GetWrapper(), "layered", __FILE__, __LINE__));
    for (TextureID id : {volume, array, argbArray, cubes})
    {
        device->DeleteTexture(id);
        FreeTextureID(id);
    }
}

TEST_F(FrameFixture, ATargetWithoutDepthStorageTestsAndWritesNoDepth)
{
    VIVOV_REQUIRE_DEVICE();
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    const TextureID colorTexture = CreateTextureID();
    RenderSurfaceBase* color = device->CreateRenderColorSurface(colorTexture, 16, 16, 1, 1, 2, kFormatR8G8B8A8_UNorm, 0);
    RenderSurfaceBase* noDepth = device->CreateRenderDepthSurface(0, 16, 16, 1, 1, 2, 0, 0);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, noDepth);
    EXPECT_FALSE(gles.IsPlaceholderSurface(color));
    EXPECT_TRUE(gles.IsPlaceholderSurface(noDepth));
    EXPECT_FALSE(gles.IsPlaceholderSurface(device->GetBackBufferDepthSurface()));

    GfxDepthState lessEqual;
    lessEqual.depthFunc = 4;
    DeviceDepthState* depth = device->CreateDepthState(lessEqual);
    RenderTargetSetup setup;
    setup.colors[0] = color;
    setup.colorCount = 1;
    setup.depth = noDepth;
    device->SetRenderTargets(setup);
    device->SetDepthState(depth);
    EXPECT_EQ(GL_ALWAYS, GetGLInteger(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_FALSE, GetGLInteger(GL_DEPTH_WRITEMASK));

    // Back on the back buffer, which has depth, the state applies as it is.
    RenderTargetSetup back;
    back.colors[0] = device->GetBackBufferColorSurface();
    back.colorCount = 1;
    back.depth = device->GetBackBufferDepthSurface();
    device->SetRenderTargets(back);
    device->SetDepthState(depth);
    EXPECT_EQ(GL_LEQUAL, GetGLInteger(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_TRUE, GetGLInteger(GL_DEPTH_WRITEMASK));
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(noDepth);
    FreeTextureID(colorTexture);
}

namespace
{
// A render texture (colour and depth) of its own texture identifier, made and destroyed through the
// device.
struct TargetSurfaces
{
    GfxDevice& device;
    TextureID texture = CreateTextureID();
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    TargetSurfaces(GfxDevice& d, int size, int samples) : device(d)
    {
        color = device.CreateRenderColorSurface(texture, size, size, samples, 1, 2, kFormatR8G8B8A8_UNorm, 0);
        depth = device.CreateRenderDepthSurface(0, size, size, samples, 1, 2, kFormatD24_UNorm_S8_UInt, 0);
    }
    void Activate()
    {
        RenderTargetSetup setup;
        setup.colors[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        device.SetRenderTargets(setup);
    }
    ~TargetSurfaces()
    {
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        FreeTextureID(texture);
    }
};

void ActivateBackBuffer(GfxDevice& device)
{
    RenderTargetSetup back;
    back.colors[0] = device.GetBackBufferColorSurface();
    back.colorCount = 1;
    back.depth = device.GetBackBufferDepthSurface();
    device.SetRenderTargets(back);
}

// Draws a texture over the given part of the back buffer.
void DrawTextureQuad(GfxDevice& device, WhiteQuadSetup& setup, TextureID texture, float x0, float y0, float x1, float y1)
{
    setup.sheet.SetTextureByID(FastPropertyName("_MainTex"), static_cast<int32_t>(texture), 2, 0);
    setup.Use();
    device.ImmediateBegin(GfxDeviceGLES::kImmediateQuads, 0);
    device.ImmediateColor(1, 1, 1, 1);
    device.ImmediateTexCoordAll(0, 0, 0);
    device.ImmediateVertex(x0, y0, 0);
    device.ImmediateTexCoordAll(0, 1, 0);
    device.ImmediateVertex(x0, y1, 0);
    device.ImmediateTexCoordAll(1, 1, 0);
    device.ImmediateVertex(x1, y1, 0);
    device.ImmediateTexCoordAll(1, 0, 0);
    device.ImmediateVertex(x1, y0, 0);
    device.ImmediateEnd();
}
} // namespace

// A frame drawn into a render texture (surfaces made for it and destroyed after), then the texture
// drawn onto the back buffer.
TEST_F(FrameFixture, RenderTextureIsDrawnThenBlittedToTheBackBuffer)
{
    VIVOV_REQUIRE_DEVICE();
    WhiteQuadSetup setup(*device);
    device->BeginFrame();
    {
        TargetSurfaces target(*device, 32, 1);
        ASSERT_NE(nullptr, target.color);
        target.Activate();
        device->SetViewport({0, 0, 32, 32});
        const float red[4] = {1, 0, 0, 1};
        device->Clear(kGfxClearAll, red, 1.0f, 0);
        setup.Use();
        const float green[4] = {0, 1, 0, 1};
        DrawColouredQuad(*device, -1, -1, 0, 0, 0, green);
        ActivateBackBuffer(*device);
        device->SetViewport({0, 0, kSize, kSize});
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
        device->Clear(kGfxClearAll, grey, 1.0f, 0);
        DrawTextureQuad(*device, setup, target.texture, -0.5f, -0.5f, 0.5f, 0.5f);
    }
    device->EndFrame();
    const std::vector<uint8_t> frame = ReadFrame();
    // Rows from the top: the render texture's lower left (green) is the frame's lower left.
    EXPECT_EQ(128, Pixel(frame, 4, 4)[0]);
    EXPECT_EQ(255, Pixel(frame, 20, 44)[1]);
    EXPECT_EQ(0, Pixel(frame, 20, 44)[0]);
    EXPECT_EQ(255, Pixel(frame, 44, 20)[0]);
    EXPECT_TRUE(FrameMatches(frame, "render-texture-blit.png"));
    EXPECT_TRUE(CheckGLErrors(static_cast<GfxDeviceGLES&>(*device).GetWrapper(), "render texture", __FILE__, __LINE__));
}

// A triangle drawn into a 4-sample target has blended edges once resolved into a plain texture.
TEST_F(FrameFixture, MultisampledTargetIsResolvedWithSmoothEdges)
{
    VIVOV_REQUIRE_DEVICE();
    if (GetGraphicsCaps().gles.maxSamples < 4)
        GTEST_SKIP() << "the context has no 4-sample render targets";
    WhiteQuadSetup setup(*device);
    device->BeginFrame();
    {
        TargetSurfaces multisampled(*device, 16, 4);
        TargetSurfaces resolved(*device, 16, 1);
        ASSERT_NE(nullptr, multisampled.color);
        ASSERT_EQ(4, multisampled.color->samples);
        multisampled.Activate();
        device->SetViewport({0, 0, 16, 16});
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        setup.Use();
        device->ImmediateBegin(GfxDeviceGLES::kImmediateTriangles, 0);
        device->ImmediateColor(1, 1, 1, 1);
        device->ImmediateTexCoordAll(0.5f, 0.5f, 0);
        device->ImmediateVertex(-1, -1, 0);
        device->ImmediateVertex(-1, 1, 0);
        device->ImmediateVertex(1, -0.4f, 0);
        device->ImmediateEnd();
        device->ResolveColorSurface(multisampled.color, resolved.color);
        ActivateBackBuffer(*device);
        device->SetViewport({0, 0, kSize, kSize});
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        DrawTextureQuad(*device, setup, resolved.texture, -1, -1, 1, 1);
    }
    device->EndFrame();
    const std::vector<uint8_t> frame = ReadFrame();
    // Inside white, outside black, and edge pixels in between.
    EXPECT_EQ(255, Pixel(frame, 4, 32)[0]);
    EXPECT_EQ(0, Pixel(frame, 60, 2)[0]);
    int between = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        between += frame[i] > 20 && frame[i] < 235;
    EXPECT_GT(between, 0);
    EXPECT_TRUE(FrameMatches(frame, "msaa-resolve.png"));
    EXPECT_TRUE(CheckGLErrors(static_cast<GfxDeviceGLES&>(*device).GetWrapper(), "resolve", __FILE__, __LINE__));
}

namespace
{
std::vector<std::string> g_CopyErrors;
} // namespace

// Copies between textures of one format group (the same block size) go ahead: a 2x2 image into an
// RGBA8 texture and into a 32-bit float one; into a 64-bit format the copy is refused with the
// group message and the destination keeps its texels. The copies are then drawn.
TEST_F(FrameFixture, CopyTextureFollowsTheFormatGroupRule)
{
    VIVOV_REQUIRE_DEVICE();
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    GLWrapperGLES& w = gles.GetWrapper();
    WhiteQuadSetup setup(*device);
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const uint8_t grey[16] = {128, 128, 128, 255, 128, 128, 128, 255, 128, 128, 128, 255, 128, 128, 128, 255};
    const TextureID source = CreateTextureID(), sameGroup = CreateTextureID(), floatGroup = CreateTextureID(), wider = CreateTextureID();
    ASSERT_NE(nullptr, UploadTexture2DGLES(w, source, kFormatR8G8B8A8_UNorm, 2, 2, 1, texels));
    ASSERT_NE(nullptr, UploadTexture2DGLES(w, sameGroup, kFormatR8G8B8A8_UNorm, 2, 2, 1, grey));
    ASSERT_NE(nullptr, UploadTexture2DGLES(w, floatGroup, kFormatR32_SFloat, 2, 2, 1, nullptr));
    const uint16_t halfOnes[16] = {0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00,
                                   0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00};
    ASSERT_NE(nullptr, UploadTexture2DGLES(w, wider, kFormatR16G16B16A16_SFloat, 2, 2, 1, reinterpret_cast<const uint8_t*>(halfOnes)));

    g_CopyErrors.clear();
    SetLogEntryHook([](const LogEntryData& e) { g_CopyErrors.push_back(e.message); });
    device->CopyTexture(source, sameGroup);
    device->CopyTexture(source, floatGroup);
    device->CopyTexture(source, wider);
    const TextureID missing = CreateTextureID();
    device->CopyTexture(source, missing);
    SetLogEntryHook(nullptr);
    FreeTextureID(missing);
    ASSERT_EQ(2u, g_CopyErrors.size());
    EXPECT_EQ("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=32856, blockSize=4 ; dst=34842, "
              "blockSize=8)",
              g_CopyErrors[0]);
    EXPECT_EQ("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?", g_CopyErrors[1]);
    std::vector<uint8_t> copied(16);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(w, sameGroup, 0, 0, 0, 2, 2, copied.data()));
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 16), copied);

    device->BeginFrame();
    device->SetViewport({0, 0, kSize, kSize});
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    DrawTextureQuad(*device, setup, sameGroup, -1, -1, 0, 1);
    DrawTextureQuad(*device, setup, wider, 0, -1, 1, 1);
    device->EndFrame();
    const std::vector<uint8_t> frame = ReadFrame();
    // The refused copy left the wider texture white.
    EXPECT_EQ(255, Pixel(frame, 48, 32)[0]);
    EXPECT_EQ(255, Pixel(frame, 48, 32)[2]);
    EXPECT_TRUE(FrameMatches(frame, "copy-texture.png"));
    for (TextureID id : {source, sameGroup, floatGroup, wider})
    {
        DeleteTextureGLES(w, id);
        FreeTextureID(id);
    }
    EXPECT_TRUE(CheckGLErrors(w, "copy", __FILE__, __LINE__));
}

// Surfaces over a display's own GL objects: the texture is found through the surface's identifier,
// an update keeps the record, and destroying the surfaces leaves the GL objects to their owner.
TEST_F(FrameFixture, ExternalSurfacesWrapADisplaysObjectsWithoutOwningThem)
{
    VIVOV_REQUIRE_DEVICE();
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    GLWrapperGLES& w = gles.GetWrapper();
    GLuint texture = 0, renderbuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 8, 4);

    RenderSurfaceBase* color = gles.CreateExternalSurface(nullptr, true, texture, 0, GL_RGBA8, 8, 4, 1, true);
    ASSERT_NE(nullptr, color);
    EXPECT_EQ(1, color->isBackBuffer);
    EXPECT_EQ(64u, color->flags);
    EXPECT_EQ(8, color->width);
    ASSERT_NE(0u, color->textureID);
    ASSERT_NE(nullptr, GetTextureGLES(color->textureID));
    EXPECT_EQ(texture, GetTextureGLES(color->textureID)->name);
    // Updated in place with a new size.
    const TextureID id = color->textureID;
    EXPECT_EQ(color, gles.CreateExternalSurface(color, true, texture, 0, GL_RGBA8, 4, 2, 1, true));
    EXPECT_EQ(4, color->width);
    EXPECT_EQ(id, color->textureID);
    RenderSurfaceBase* depth = gles.CreateExternalSurface(nullptr, false, 0, renderbuffer, GL_DEPTH24_STENCIL8, 8, 4, 1, true);
    RenderSurfaceBase* dummy = gles.CreateDummySurface(nullptr, false, 8, 4, 1, true);
    ASSERT_NE(nullptr, depth);
    ASSERT_NE(nullptr, dummy);
    EXPECT_EQ(0u, dummy->textureID);

    gles.DestroyExternalSurface(color);
    gles.DestroyExternalSurface(depth);
    gles.DestroyExternalSurface(dummy);
    gles.DestroyExternalSurface(nullptr);
    EXPECT_EQ(nullptr, GetTextureGLES(id));
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsRenderbuffer(renderbuffer));
    glDeleteTextures(1, &texture);
    glDeleteRenderbuffers(1, &renderbuffer);
    EXPECT_TRUE(CheckGLErrors(w, "external surfaces", __FILE__, __LINE__));
}
