// The OpenGL ES device on the render thread behind the client draws the same frame as when the main
// thread drives it directly. The player never runs OpenGL ES threaded; the test forces it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "platform/egl/EGLHost.h"

namespace
{
const char kTintedTextureProgram[] = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
out mediump vec4 tint;
void main()
{
    gl_Position = in_POSITION0;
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

constexpr int kSize = 32;

struct HostFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string eglError;
    static HostFixture* s_Fixture;

    void SetUp() override
    {
        s_Fixture = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Fixture->egl.Create(api, kSize, kSize, s_Fixture->eglError); };
        hooks.makeMasterContextCurrent = [] { return s_Fixture->egl.MakeCurrent(); };
        hooks.getCurrentContext = [] { return host::EGLHost::CurrentContext(); };
        hooks.clearCurrentContext = [] { s_Fixture->egl.ClearCurrent(); };
        hooks.presentFrame = [] {};
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = s_Fixture->egl.BackBufferFramebuffer();
            width = s_Fixture->egl.Width();
            height = s_Fixture->egl.Height();
        };
        SetHostGLESHooks(hooks);
        RegisterGfxDeviceGLES();
        RegisterGfxDeviceClient();
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
    }
    void TearDown() override
    {
        CleanupShaderKitModule();
        CleanupPropertyNameRegistry();
        SetGfxDeviceClientFactory(nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        SetGfxThreadingModeValue(GfxThreadingMode::Direct);
        s_Fixture = nullptr;
    }

    // The device in the given mode, made the way start-up makes it.
    GfxDevice* MakeDevice(GfxThreadingMode mode)
    {
        SetGfxThreadingModeValue(mode);
        GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
        if (device == nullptr)
            return nullptr;
        SetGfxDevice(device);
        device->SetBackBufferActive();
        return device;
    }

    // A 2x2 texture (red, green / blue, white) on a quad over the middle, tinted per vertex, on grey.
    std::vector<uint8_t> DrawFrame(GfxDevice& device)
    {
        // Programs are made and freed by OpenGL ES calls of their own: with the device's context.
        // (The back end's own ownership calls would let go of the context: only the client's.)
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(&device);
        GpuProgramCreateInfo info;
        std::unique_ptr<GpuProgram> program;
        if (client != nullptr)
            client->AcquireThreadOwnership();
        program.reset(CreateGpuProgramForType(4, kTintedTextureProgram, info));
        if (client != nullptr)
            client->ReleaseThreadOwnership();
        EXPECT_NE(nullptr, program);
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        programs[kShaderFragment] = program.get();
        parameters[kShaderFragment] = info.reflectedParameters;

        const TextureID texture = CreateTextureID();
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        device.UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0);
        GfxSamplerSettings point;
        point.filter = 0;
        point.wrapU = point.wrapV = point.wrapW = 1;
        device.SetTextureParams(texture, point);
        ShaderPropertySheet sheet(kMemShader);
        const float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        sheet.SetVector(FastPropertyName("_Color"), color);
        sheet.SetTextureByID(FastPropertyName("_MainTex"), static_cast<int32_t>(texture), 2, 0);

        device.BeginFrame();
        device.SetViewport({0, 0, kSize, kSize});
        const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        device.Clear(kGfxClearAll, grey, 1.0f, 0);
        // As the shader code does: the render-thread form for a back end, the main-thread one else.
        if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
            threadable->SetShaders(programs, parameters, &sheet);
        else
            device.SetShadersMainThread(programs, parameters, &sheet);
        device.ImmediateBegin(GfxDeviceGLES::kImmediateQuads, 0);
        device.ImmediateColor(1, 1, 1, 1);
        device.ImmediateTexCoordAll(0, 0, 0);
        device.ImmediateVertex(-0.5f, -0.5f, 0);
        device.ImmediateTexCoordAll(0, 1, 0);
        device.ImmediateVertex(-0.5f, 0.5f, 0);
        device.ImmediateColor(1, 1, 0.5f, 1);
        device.ImmediateTexCoordAll(1, 1, 0);
        device.ImmediateVertex(0.5f, 0.5f, 0);
        device.ImmediateTexCoordAll(1, 0, 0);
        device.ImmediateVertex(0.5f, -0.5f, 0);
        device.ImmediateEnd();
        // A blue triangle in a corner through the device's DynamicVBO (sampling the white texel).
        struct Vertex
        {
            float x, y, z;
            uint8_t color[4];
            float u, v;
        };
        const Vertex triangle[3] = {{-1.0f, -1.0f, 0, {0, 0, 255, 255}, 0.9f, 0.9f},
                                    {-0.5f, -1.0f, 0, {0, 0, 255, 255}, 0.9f, 0.9f},
                                    {-1.0f, -0.5f, 0, {0, 0, 255, 255}, 0.9f, 0.9f}};
        const uint16_t indices[3] = {0, 1, 2};
        DynamicVBO& vbo = GetDynamicVBO(device);
        DynamicVBOChunk chunk;
        EXPECT_TRUE(vbo.BeginChunk(sizeof(Vertex), 3, 2, 3, 0, chunk));
        if (chunk.vertices != nullptr && chunk.indices != nullptr)
        {
            std::memcpy(chunk.vertices, triangle, sizeof triangle);
            std::memcpy(chunk.indices, indices, sizeof indices);
            vbo.EndChunk(3, 3);
            VertexChannelsInfo channels;
            channels.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
            channels.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
            channels.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
            vbo.DrawChunk(device.GetCachedVertexDeclaration(channels, 2));
        }
        device.EndFrame();

        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        ImageView image(kSize, kSize, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        device.PresentFrame();
        device.DeleteTexture(texture);
        device.FinishRendering();
        FreeTextureID(texture);
        if (client != nullptr)
            client->AcquireThreadOwnership();
        program.reset();
        if (client != nullptr)
            client->ReleaseThreadOwnership();
        return pixels;
    }
};
HostFixture* HostFixture::s_Fixture = nullptr;
} // namespace

TEST_F(HostFixture, RenderThreadFrameEqualsTheDirectFrame)
{
    GfxDevice* direct = MakeDevice(GfxThreadingMode::Direct);
    if (direct == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine (Mesa's EGL is needed): " << eglError;
    const std::vector<uint8_t> expected = DrawFrame(*direct);
    // What the device clean-up callbacks do in the player: transient buffers go with the device.
    ReleaseTransientDeviceResources(*direct);
    DestroyGfxDevice();

    GfxDevice* device = MakeDevice(GfxThreadingMode::MultiThreaded);
    ASSERT_NE(nullptr, device);
    auto* client = dynamic_cast<GfxDeviceClient*>(device);
    ASSERT_NE(nullptr, client);
    ASSERT_TRUE(client->IsClientThreaded());
    // The device was handed to the render thread and back: start-up's ownership exchange.
    EXPECT_EQ(1u, client->GetWorker()->GetExecutedCount(static_cast<int32_t>(GfxCommand::AcquireThreadOwnership)));
    EXPECT_EQ(1u, client->GetWorker()->GetExecutedCount(static_cast<int32_t>(GfxCommand::ReleaseThreadOwnership)));
    const std::vector<uint8_t> frame = DrawFrame(*device);
    EXPECT_GT(client->GetWorker()->GetExecutedCount(static_cast<int32_t>(GfxCommand::ImmediateVertex)), 0u);
    // Grey outside, texels inside: the frame is not empty, and equal to the direct one.
    const size_t middle = (kSize / 2 * kSize + kSize / 2 - 4) * 4;
    EXPECT_NEAR(64, frame[0], 2);
    EXPECT_GT(frame[middle] + frame[middle + 1] + frame[middle + 2], 200) << int(frame[middle]) << "," << int(frame[middle + 1]) << "," << int(frame[middle + 2]);
    EXPECT_EQ(frame, expected);
    // The dynamic geometry went to the render thread as a staged chunk and its draw.
    EXPECT_EQ(1u, client->GetWorker()->GetExecutedCount(static_cast<int32_t>(GfxCommand::DynamicVBOChunk)));
    EXPECT_EQ(1u, client->GetWorker()->GetExecutedCount(static_cast<int32_t>(GfxCommand::DynamicVBODrawChunk)));
    size_t blue = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        blue += frame[i + 2] > 200 && frame[i] < 50 && frame[i + 1] < 50 ? 1 : 0;
    EXPECT_GT(blue, 20u);

    // The player's shutdown ends the render thread; the device keeps working on the main thread.
    EndGfxDeviceRenderThread();
    EXPECT_FALSE(client->IsClientThreaded());
    EXPECT_FALSE(device->IsThreaded());
    const std::vector<uint8_t> after = DrawFrame(*device);
    EXPECT_EQ(after, expected) << int(after[middle]) << "," << int(after[middle + 1]) << "," << int(after[middle + 2]) << " instead of "
                               << int(expected[middle]) << "," << int(expected[middle + 1]) << "," << int(expected[middle + 2]);
    ReleaseTransientDeviceResources(*device);
    DestroyGfxDevice();
}
