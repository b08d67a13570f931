// bench-deps: vivov_gfxdevice_gles vivov_egl_host vivov_shaders
// Frames per second of the OpenGL ES device on the host's EGL context (Mesa's software rasteriser
// here): clearing a 1280x720 back buffer and drawing 1,000 textured, vertex-coloured quads, once as
// one draw through the shared quad index buffer and once as 1,000 draws. The quads, the texture and
// the program are made before the timed loop; each frame ends with the GPU finished, and the rate
// is of wall-clock time (the rasteriser works on threads of its own).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "platform/egl/EGLHost.h"

namespace
{
const char kProgram[] = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 vivov_ObjectToWorld;
out highp vec2 uv;
out mediump vec4 tint;
void main()
{
    gl_Position = vivov_ObjectToWorld * in_POSITION0;
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
in highp vec2 uv;
in mediump vec4 tint;
out vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, uv) * tint;
}
#endif
)";

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kQuads = 1000;

struct Vertex
{
    float x, y, z;
    float u, v;
    uint8_t rgba[4];
};

host::EGLHost* g_Host = nullptr;

// The device, program, texture and quads of every benchmark here.
struct QuadScene
{
    host::EGLHost egl;
    std::string error;
    GfxDevice* device = nullptr;
    std::unique_ptr<GpuProgram> program;
    GpuProgramCreateInfo info;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    std::unique_ptr<ShaderPropertySheet> sheet;
    TextureID texture = 0;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;

    bool Start()
    {
        g_Host = &egl;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) {
            std::string e;
            return g_Host->Create(api, kWidth, kHeight, e);
        };
        hooks.makeMasterContextCurrent = [] { return g_Host->MakeCurrent(); };
        hooks.getCurrentContext = [] { return host::EGLHost::CurrentContext(); };
        hooks.clearCurrentContext = [] { g_Host->ClearCurrent(); };
        hooks.presentFrame = [] {};
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = g_Host->BackBufferFramebuffer();
            width = g_Host->Width();
            height = g_Host->Height();
        };
        SetHostGLESHooks(hooks);
        RegisterGfxDeviceGLES();
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
        if (device == nullptr)
            return false;
        program.reset(CreateGpuProgramForType(4, kProgram, info));
        if (program == nullptr || !program->IsSupported())
            return false;
        programs[kShaderFragment] = program.get();
        parameters[kShaderFragment] = info.reflectedParameters;

        // A 64x64 checker texture.
        std::vector<uint8_t> texels(64 * 64 * 4);
        for (int i = 0; i < 64 * 64; ++i)
        {
            const uint8_t v = ((i / 64 / 8 + i % 64 / 8) & 1) != 0 ? 255 : 96;
            texels[i * 4 + 0] = texels[i * 4 + 1] = texels[i * 4 + 2] = v;
            texels[i * 4 + 3] = 255;
        }
        texture = CreateTextureID();
        device->UploadTexture2D(texture, 2, texels.data(), texels.size(), 64, 64, kFormatR8G8B8A8_UNorm, 1, 0);
        sheet = std::make_unique<ShaderPropertySheet>(kMemShader);
        sheet->SetTextureByID(FastPropertyName("_MainTex"), static_cast<int32_t>(texture), 2, 0);

        // 1,000 quads of 40x40 pixels scattered over the frame.
        std::vector<Vertex> quads;
        quads.reserve(kQuads * 4);
        for (int q = 0; q < kQuads; ++q)
        {
            const float x0 = -1.0f + 2.0f * float((q * 37) % (kWidth - 40)) / kWidth;
            const float y0 = -1.0f + 2.0f * float((q * 53) % (kHeight - 40)) / kHeight;
            const float x1 = x0 + 80.0f / kWidth, y1 = y0 + 80.0f / kHeight;
            const uint8_t r = static_cast<uint8_t>(q * 7), g = static_cast<uint8_t>(q * 13), b = static_cast<uint8_t>(q * 29);
            quads.push_back({x0, y0, 0, 0, 0, {r, g, b, 255}});
            quads.push_back({x0, y1, 0, 0, 1, {r, g, b, 255}});
            quads.push_back({x1, y1, 0, 1, 1, {r, g, b, 255}});
            quads.push_back({x1, y0, 0, 1, 0, {r, g, b, 255}});
        }
        GfxBufferDesc desc;
        desc.size = static_cast<uint32_t>(quads.size() * sizeof(Vertex));
        desc.target = kGfxBufferTargetVertex;
        desc.stride = sizeof(Vertex);
        vertices = device->CreateBuffer(desc);
        device->UpdateBuffer(vertices, quads.data(), 0);
        VertexChannelsInfo channels{};
        channels.channels[0] = {0, 0, 0, 3};  // position
        channels.channels[3] = {0, 20, 2, 4}; // colour
        channels.channels[4] = {0, 12, 0, 2}; // texture coordinates
        declaration = device->CreateVertexDeclaration(channels);
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetWorldMatrix(identity);
        return declaration != nullptr && device->GetQuadIndexBuffer(kQuads) != nullptr;
    }

    void Stop()
    {
        if (device != nullptr)
        {
            if (vertices != nullptr)
                device->DeleteBuffer(vertices);
            device->DeleteTexture(texture);
            FreeTextureID(texture);
            program.reset();
            DestroyGfxDevice();
        }
        sheet.reset();
        CleanupShaderKitModule();
        CleanupPropertyNameRegistry();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        g_Host = nullptr;
    }

    void Frame(const DrawBuffersRange* ranges, int rangeCount)
    {
        device->BeginFrame();
        device->SetViewport({0, 0, kWidth, kHeight});
        const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        device->Clear(kGfxClearAll, clear, 1.0f, 0);
        static_cast<GfxThreadableDevice*>(device)->SetShaders(programs, parameters, sheet.get());
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = sizeof(Vertex);
        device->DrawBuffers(device->GetQuadIndexBuffer(kQuads), 2, &stream, 1, ranges, rangeCount, declaration);
        device->EndFrame();
        device->PresentFrame();
        device->FinishRendering();
    }
};

void RunFrames(benchmark::State& state, bool oneDraw)
{
    QuadScene scene;
    if (!scene.Start())
    {
        scene.Stop();
        state.SkipWithError("no OpenGL ES device (Mesa's EGL is needed)");
        return;
    }
    std::vector<DrawBuffersRange> ranges(oneDraw ? 1 : kQuads);
    if (oneDraw)
        ranges[0].indexCount = kQuads * 6;
    else
        for (int q = 0; q < kQuads; ++q)
        {
            ranges[q].firstIndexByte = static_cast<uint32_t>(q * 6 * sizeof(uint16_t));
            ranges[q].indexCount = 6;
        }
    for (auto _ : state)
        scene.Frame(ranges.data(), static_cast<int>(ranges.size()));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    scene.Stop();
}

void BM_GLESClearAnd1000QuadsOneDraw(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_GLESClearAnd1000QuadsOneDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GLESClearAnd1000QuadsOneDrawEach(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_GLESClearAnd1000QuadsOneDrawEach)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
