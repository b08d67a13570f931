#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/tests/MetalTestDevice.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
std::string CodeBytes(bool header, uint32_t version, const std::string& entry, const std::string& source)
{
    std::string code;
    auto put = [&code](uint32_t v) { code.append(reinterpret_cast<const char*>(&v), 4); };
    if (header)
    {
        const uint32_t entryOffset = version >= 2 ? 36 : 32;
        put(0xF00DCAFE);
        put(entryOffset);
        put(version);
        put(entryOffset + static_cast<uint32_t>(entry.size()) + 1);
        put(0);
        put(0);
        put(7);
        put(0);
        if (version >= 2)
            put(3);
    }
    else
        put(4 + static_cast<uint32_t>(entry.size()) + 1);
    code += entry;
    code.push_back('\0');
    code += source;
    return code;
}

const char kVertexSource[] = "struct In { float4 p [[attribute(0)]]; };\n"
                             "vertex float4 v(In in [[stage_in]]) { return in.p; }\n";

TEST(MetalPrograms, CodeBytesWithAndWithoutHeader)
{
    MetalTestDevice t;
    struct Case
    {
        const char* label;
        bool header;
        uint32_t version;
        std::string source;
        uint32_t tessellationIndex;
        bool fastMath;
    };
    const Case cases[] = {
        {"without header", false, 0, kVertexSource, 0, true},
        {"header version 1", true, 1, kVertexSource, 0, true},
        {"header version 2", true, 2, kVertexSource, 3, true},
        {"fast math off by a comment", true, 2, std::string("// VIVOV_DISABLE_FASTMATH\n") + kVertexSource, 3, false},
    };
    for (const Case& c : cases)
    {
        GpuProgram* p = CreateGpuProgramMetal(23, CodeBytes(c.header, c.version, "v", c.source));
        auto* program = static_cast<GpuProgramMetal*>(p);
        EXPECT_FALSE(program->failed) << c.label;
        EXPECT_EQ(program->entryName, "v") << c.label;
        EXPECT_EQ(program->tessellationBufferIndex, c.tessellationIndex) << c.label;
        mtl::Function* f = program->GetFunction(GpuProgramMetal::kNoRemap);
        ASSERT_NE(f, nullptr) << c.label;
        EXPECT_EQ(f->fastMath, c.fastMath) << c.label;
        EXPECT_TRUE(f->preprocessorMacros.empty());
        delete p;
    }
    // A source that does not compile marks the program failed and prints the error; a remap key
    // compiles with its defines in front.
    GpuProgram* broken = CreateGpuProgramMetal(24, CodeBytes(true, 2, "f", "#error nope\nfragment half4 f() { return 0; }"));
    EXPECT_TRUE(static_cast<GpuProgramMetal*>(broken)->failed);
    EXPECT_EQ(t.Printed("Compilation failed"), 1u);
    delete broken;
    auto* remapped = static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(23, CodeBytes(false, 0, "v", "#ifndef XLT_REMAP_O\n#error unmapped\n#endif\n" + std::string(kVertexSource))));
    EXPECT_TRUE(remapped->failed);
    EXPECT_NE(remapped->GetFunction(0), nullptr);
    delete remapped;
    // An entry name running off the end of the bytes is refused.
    std::string cut = CodeBytes(false, 0, "v", "");
    cut.resize(cut.size() - 1);
    cut[0] = 1;
    delete CreateGpuProgramMetal(23, cut);
}

TEST(MetalDrawState, RowFlipStatesAndSamplers)
{
    MetalTestDevice t(mtl::DeviceConfiguration(), 128, 200);
    GfxDeviceMetal& d = *t.device;
    const float black[4] = {0, 0, 0, 1};
    d.Clear(kGfxClearColor, black, 1.0f, 0);
    d.SetViewport({0, 0, 100, 50});
    EXPECT_EQ(d.Cmd().viewport, (GfxRectInt{0, 150, 100, 50}));
    EXPECT_EQ(t.Commands("setViewport").back()->args, (std::vector<double>{0, 150, 100, 50, 0, 1}));
    EXPECT_EQ(d.GetViewport(), (GfxRectInt{0, 150, 100, 50}));

    GfxBlendState blend;
    EXPECT_EQ(d.CreateBlendState(blend), d.CreateBlendState(blend));
    GfxDepthState less;
    less.depthFunc = 2;
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 2;
    const DeviceDepthState* depth = d.CreateDepthState(less);
    const DeviceStencilState* s = d.CreateStencilState(stencil);
    mtl::DepthStencilState* state = d.GetDepthStencilState({depth, s, 0, 1, 1});
    EXPECT_EQ(state->descriptor.depthCompareFunction, 4u);
    EXPECT_EQ(state->descriptor.frontFaceStencil.stencilCompareFunction, 1u);
    EXPECT_EQ(d.GetDepthStencilState({depth, s, 0, 1, 1}), state);
    EXPECT_FALSE(d.GetDepthStencilState({depth, s, 0, 1, 0})->descriptor.hasFrontFaceStencil);
    GfxDepthState disabled;
    disabled.depthFunc = 0;
    EXPECT_EQ(d.GetDepthStencilState({d.CreateDepthState(disabled), nullptr, 0, 1, 0})->descriptor.depthCompareFunction, 7u);

    // Samplers: clamped anisotropy, one object per key; two slots far apart go out as one range.
    const uint8_t key[6] = {2, 3, 0, 1, 32, 0};
    mtl::SamplerState* sampler = d.GetSampler(key);
    EXPECT_EQ(sampler->descriptor.maxAnisotropy, 16u);
    EXPECT_EQ(sampler->descriptor.sAddressMode, 3u);
    EXPECT_EQ(sampler->descriptor.mipFilter, 2u);
    EXPECT_EQ(d.GetSampler(key), sampler);
    const TextureID texture = d.CreateTextureID();
    const uint8_t pixels[16] = {};
    d.UploadTexture2D(texture, 2, pixels, sizeof pixels, 2, 2, kFormatR8G8B8A8_UNorm, 1, 0);
    const GfxTextureBinding bindings[2] = {{3, texture, -1, 2}, {7, texture, -1, 2}};
    d.SetTextures(kShaderFragment, 2, bindings);
    const mtl::Command* range = t.Commands("setFragmentTextures").back();
    EXPECT_EQ(range->args, (std::vector<double>{3, 5}));
    // A missing texture id binds the transparent default texture; id 0 leaves the slot alone.
    const GfxTextureBinding missing = {3, 4000, -1, 2};
    d.SetTextures(kShaderFragment, 1, &missing);
    EXPECT_EQ(d.BoundTexture(2, 3)->width(), 4u);
    const GfxTextureBinding none = {3, 0, -1, 2};
    d.SetTextures(kShaderFragment, 1, &none);
    EXPECT_EQ(d.BoundTexture(2, 3)->width(), 4u);
    d.DeleteTexture(texture);
}

TEST(MetalConstantBuffers, CopyOnWriteAfterADraw)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    MetalConstantBufferManager& c = d.Constants();
    c.ResetBindings();
    const uint64_t a = (uint64_t(32) << 32) | 1000, b = (uint64_t(16) << 32) | 1001;
    c.AddBinding(a, 32, false, 1, 0);
    c.AddBinding(b, 16, false, 2, 0);
    EXPECT_FALSE(c.SetData(c.FindBinding((uint64_t(8) << 32) | 5), 0, "x", 1));
    const float one[4] = {1, 2, 3, 4};
    ASSERT_TRUE(c.SetData(c.FindBinding(a), 0, one, 16));
    EXPECT_EQ(c.GetBlock(0).size, 128u);
    const uint32_t start = c.GetBlock(0).start;
    const float two = 0;
    // Past the binding: refused.
    EXPECT_FALSE(c.SetData(c.FindBinding(b), 16, &two, 4));
    c.BindAll(d);
    EXPECT_EQ(c.GetBlock(0).state, static_cast<uint32_t>(MetalConstantBufferManager::kBound));
    // The same bytes after a draw copy nothing; new bytes copy the block once.
    EXPECT_FALSE(c.SetData(c.FindBinding(a), 0, one, 16));
    EXPECT_EQ(c.GetBlock(0).start, start);
    const float three[4] = {5, 6, 7, 8};
    ASSERT_TRUE(c.SetData(c.FindBinding(a), 0, three, 16));
    ASSERT_TRUE(c.SetData(c.FindBinding(a), 16, three, 16));
    EXPECT_EQ(c.GetBlock(0).start, start + 128);
    float back[8];
    std::memcpy(back, c.BindingData(c.FindBinding(a)), 32);
    EXPECT_EQ(back[0], 5.0f);
    EXPECT_EQ(back[4], 5.0f);

    // The per-draw call information stores a count of at least 1.
    c.AddBinding(MetalDrawCallInfoKey(), 16, false, 1, 1);
    d.SetDrawCallInfo(2, 0);
    int32_t info[4];
    std::memcpy(info, c.BindingData(c.DrawCallInfoBinding()), 16);
    EXPECT_EQ(info[0], 2);
    EXPECT_EQ(info[1], 1);
    // After a commit the first write takes a new allocation.
    d.EnsureRenderPass();
    const mtl::Buffer* before = c.GetBlock(0).allocation.buffer.Get();
    const uint32_t offsetBefore = c.GetBlock(0).allocation.offset;
    d.FinishRendering();
    ASSERT_TRUE(c.SetData(c.FindBinding(a), 0, one, 16));
    EXPECT_TRUE(c.GetBlock(0).allocation.buffer.Get() != before || c.GetBlock(0).allocation.offset != offsetBefore);
}

TEST(MetalClear, ClearInsideAPassDrawsTheClearQuad)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    d.Clear(kGfxClearColor, red, 1.0f, 0);
    d.Clear(kGfxClearColor | kGfxClearStencil, green, 0.5f, 7);
    ASSERT_NE(d.ClearVertexProgram(), nullptr);
    EXPECT_FALSE(d.ClearVertexProgram()->failed);
    EXPECT_EQ(t.Commands("drawPrimitives").size(), 1u);
    EXPECT_EQ(t.Commands("drawPrimitives")[0]->args, (std::vector<double>{3, 0, 6, 1}));
    // One pass: the second clear did not open another.
    EXPECT_EQ(t.Commands("begin:render").size(), 1u);
    EXPECT_EQ(d.Cmd().programs[kShaderVertex], nullptr);
}

TEST(MetalReadback, AsyncReadbackCompletesWithTheGPUAndImageReadsCheckBounds)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    const TextureID texture = d.CreateTextureID();
    uint8_t pixels[4 * 4 * 4];
    for (size_t i = 0; i < sizeof pixels; ++i)
        pixels[i] = static_cast<uint8_t>(i);
    d.UploadTexture2D(texture, 2, pixels, sizeof pixels, 4, 4, kFormatR8G8B8A8_UNorm, 1, 0);
    AsyncReadbackData* data = d.CreateAsyncReadbackData();
    uint8_t out[2 * 2 * 4] = {};
    AsyncReadbackDesc request;
    request.resourceID = texture;
    request.destination = out;
    request.destinationFormat = 4;
    request.kind = 1;
    request.x = 1;
    request.y = 1;
    request.width = 2;
    request.height = 2;
    d.RequestAsyncReadback(data, request);
    EXPECT_EQ(data->status, 1);
    d.WaitAsyncReadback(data, 0);
    EXPECT_EQ(data->status, 1);
    t.GPU().CompleteAll();
    d.WaitAsyncReadback(data, 1);
    EXPECT_EQ(data->status, 0);
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(out[8], 36);
    // An unsupported kind or a region outside the texture leaves "no result".
    AsyncReadbackData* bad = d.CreateAsyncReadbackData();
    request.x = 3;
    d.RequestAsyncReadback(bad, request);
    EXPECT_EQ(bad->status, GfxAsyncReadbackData::kNoResult);
    request.kind = 9;
    d.RequestAsyncReadback(bad, request);
    EXPECT_EQ(bad->status, GfxAsyncReadbackData::kNoResult);
    d.DeleteAsyncReadbackData(data);
    d.DeleteAsyncReadbackData(bad);
    EXPECT_EQ(data, nullptr);

    // Reading the back buffer: out of bounds is refused with the error; inside, the cleared colour.
    const float blue[4] = {0, 0, 1, 1};
    d.Clear(kGfxClearColor, blue, 1.0f, 0);
    std::vector<uint8_t> image(10 * 10 * 4, 0);
    ImageView view(10, 10, 4, image.data());
    EXPECT_FALSE(d.ReadbackImage(view, 60, 0, 10, 10, 0, 0));
    EXPECT_EQ(t.Logged("Reading pixels out of bounds of the current active render texture"), 1u);
    d.Clear(kGfxClearColor, blue, 1.0f, 0);
    EXPECT_TRUE(d.ReadbackImage(view, 0, 0, 10, 10, 0, 0));
    EXPECT_EQ(image[2], 255);
    EXPECT_EQ(image[0], 0);
    d.DeleteTexture(texture);
}

TEST(MetalCompute, ThreadGroupLimitAndIndirectDispatch)
{
    mtl::DeviceConfiguration config;
    config.featureSets = {1, 5, 7};
    MetalTestDevice t(config);
    GfxDeviceMetal& d = *t.device;
    auto blob = [](uint32_t x, uint32_t y, uint32_t z) {
        std::string code = "kernel void computeMain(uint3 id [[thread_position_in_grid]]) {}";
        const uint32_t group[3] = {x, y, z};
        code.append(reinterpret_cast<const char*>(group), 12);
        return code;
    };
    // The status record is opaque to this device.
    alignas(16) char statusStorage[64] = {};
    ComputeProgramStatus& status = *reinterpret_cast<ComputeProgramStatus*>(statusStorage);
    const std::string big = blob(16, 16, 8);
    EXPECT_EQ(d.CreateComputeProgram(reinterpret_cast<const uint8_t*>(big.data()), big.size(), status), nullptr);
    EXPECT_EQ(t.Printed("has 2048 threads in a threadgroup which is more than the supported max of 1024"), 1u);
    const std::string fine = blob(8, 8, 1);
    ComputeProgram* program = d.CreateComputeProgram(reinterpret_cast<const uint8_t*>(fine.data()), fine.size(), status);
    ASSERT_NE(program, nullptr);
    // Without GPU-side arguments zero groups dispatch nothing; others dispatch what the buffer says.
    GfxBufferDesc desc;
    desc.size = 12;
    desc.target = 0x100;
    desc.label = 77;
    GfxBuffer* args = d.CreateBuffer(desc);
    const uint32_t zero[3] = {0, 0, 0}, some[3] = {2, 3, 1};
    d.UpdateBuffer(args, zero, 0);
    d.DispatchComputeProgramIndirect(program, args, 0);
    EXPECT_TRUE(t.Commands("dispatchThreadgroups").empty());
    d.SetComputeBufferData(args, some, 12, 0);
    d.DispatchComputeProgramIndirect(program, args, 0);
    ASSERT_EQ(t.Commands("dispatchThreadgroups").size(), 1u);
    EXPECT_EQ(t.Commands("dispatchThreadgroups")[0]->args, (std::vector<double>{2, 3, 1, 8, 8, 1}));
    uint32_t readBack[3] = {};
    d.GetComputeBufferData(args, readBack, 12, 0);
    EXPECT_EQ(readBack[1], 3u);
    // Random-write slots: one kind per slot; indices outside 0-7 are refused with a warning.
    d.SetRandomWriteTargetTexture(3, 11);
    d.SetRandomWriteTargetBuffer(3, args);
    EXPECT_TRUE(d.HasActiveRandomWriteTarget());
    d.SetRandomWriteTargetTexture(-1, 11);
    EXPECT_EQ(t.Logged("Random write target index out of bounds"), 1u);
    d.ClearRandomWriteTargets();
    EXPECT_FALSE(d.HasActiveRandomWriteTarget());
    d.DeleteBuffer(args);
    d.DestroyComputeProgram(program);
    EXPECT_EQ(program, nullptr);
}
} // namespace

#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

namespace
{
TEST(MetalPlugins, InterfaceTableUnderBothIdentifiers)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    const auto* first = static_cast<const MetalPluginInterface*>(GetGfxPluginInterface(0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull));
    const auto* second = static_cast<const MetalPluginInterface*>(GetGfxPluginInterface(0x29F8F3D03833465Eull, 0x92138551C15D823Dull));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(first->GetMetalDevice(), t.mtlDevice.Get());
    EXPECT_EQ(second->GetMetalDevice, first->GetMetalDevice);
    // Between passes there is no encoder and no descriptor to copy.
    EXPECT_EQ(first->GetCurrentRenderEncoder(), nullptr);
    EXPECT_EQ(first->CopyCurrentRenderPassDescriptor(), nullptr);
    const float black[4] = {0, 0, 0, 1};
    d.Clear(kGfxClearColor, black, 1.0f, 0);
    EXPECT_EQ(first->GetCurrentRenderEncoder(), d.Cmd().renderEncoder.Get());
    std::unique_ptr<mtl::RenderPassDescriptor> copy(first->CopyCurrentRenderPassDescriptor());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->colorAttachments[0].loadAction, static_cast<uint32_t>(mtl::LoadActionClear));
    EXPECT_EQ(first->GetCurrentCommandBuffer(), d.Cmd().commandBuffer.Get());
    RenderSurfaceBase* depth = d.GetBackBufferDepthSurface();
    RenderSurfaceBase* color = d.GetBackBufferColorSurface();
    EXPECT_EQ(first->GetRenderBufferResolvedTexture(depth), nullptr);
    EXPECT_EQ(first->GetRenderBufferStencilTexture(color), nullptr);
    EXPECT_NE(first->GetRenderBufferStencilTexture(depth), nullptr);
    EXPECT_NE(first->GetRenderBufferTexture(color), nullptr);
    first->EndCurrentRenderEncoder();
    EXPECT_FALSE(d.Cmd().passOpen);
    EXPECT_EQ(d.GetNativeBufferPointer(nullptr), nullptr);
    EXPECT_EQ(RunInAutoreleasePool([] { return 7; }), 7);
}
} // namespace

namespace
{
TEST(MetalTessellation, PatchKernelRunsEarlyAndPatchesAreDrawn)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    const std::string source = "struct CP { float4 p [[attribute(0)]]; };\n"
                               "[[patch(triangle, 3)]] vertex float4 v(CP in [[stage_in]]) { return in.p; }\n"
                               "kernel void patchKernel(uint id [[thread_position_in_grid]]) {}\n"
                               "fragment half4 f(float4 p [[stage_in]]) { return half4(1); }\n";
    GpuProgram* vertex = CreateGpuProgramMetal(23, CodeBytes(true, 2, "v", source));
    GpuProgram* fragment = CreateGpuProgramMetal(24, CodeBytes(true, 2, "f", source));
    auto* v = static_cast<GpuProgramMetal*>(vertex);
    ASSERT_FALSE(v->failed);
    EXPECT_EQ(v->controlPoints, 3);
    EXPECT_EQ(v->maxTessellationFactor, 8u);
    ASSERT_NE(v->GetPatchKernel(), nullptr);
    v->m_VertexChannelMask = 1;
    v->m_VertexInputMap[0] = 0;
    GpuProgramParameters none;
    none.MakeReady();
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = vertex;
    programs[kShaderFragment] = fragment;
    parameters[kShaderVertex] = parameters[kShaderFragment] = &none;
    d.SetShaders(programs, parameters, nullptr);

    GfxBufferDesc desc;
    desc.size = 6 * 16;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = d.CreateBuffer(desc);
    std::vector<float> positions(6 * 4, 0.5f);
    d.UpdateBuffer(vertices, positions.data(), 0);
    VertexChannelsInfo channels;
    channels.channels[0] = {0, 0, 0, 4};
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 16;
    DrawBuffersRange range;
    range.vertexCount = 6;
    d.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, d.CreateVertexDeclaration(channels));

    mtl::CommandBuffer* early = d.Cmd().earlyCommandBuffer.Get();
    ASSERT_NE(early, nullptr);
    bool dispatched = false;
    for (const mtl::Command& c : early->commands)
        dispatched = dispatched || c.op == "dispatchThreadgroups";
    EXPECT_TRUE(dispatched);
    ASSERT_EQ(t.Commands("drawPatches").size(), 1u);
    EXPECT_EQ(t.Commands("drawPatches")[0]->args, (std::vector<double>{3, 0, 2, 1, 0}));
    EXPECT_EQ(t.Commands("setTessellationFactorBuffer").size(), 1u);
    d.DeleteBuffer(vertices);
    d.DestroyGpuProgram(vertex);
    d.DestroyGpuProgram(fragment);
}
} // namespace

namespace
{
TEST(MetalDrawState, WindingFromTheThreeFlags)
{
    struct Case
    {
        bool backface, invert, flip;
        double winding;
    };
    const Case cases[] = {{false, false, false, 0}, {true, false, false, 1}, {true, true, false, 0}, {false, false, true, 1}, {false, true, true, 0}};
    for (const Case& c : cases)
    {
        MetalTestDevice t;
        GfxDeviceMetal& d = *t.device;
        d.SetUserBackfaceMode(c.backface);
        d.SetInvertProjectionMatrix(c.invert);
        d.SetFrontFaceFlip(c.flip);
        const float black[4] = {0, 0, 0, 1};
        d.Clear(kGfxClearColor, black, 1.0f, 0);
        // A clear inside the pass is a draw: it applies the raster state.
        d.Clear(kGfxClearColor, black, 1.0f, 0);
        ASSERT_FALSE(t.Commands("setFrontFacingWinding").empty());
        EXPECT_EQ(t.Commands("setFrontFacingWinding").back()->args[0], c.winding) << c.backface << c.invert << c.flip;
    }
    // The same forced cull mode again marks nothing; a viewport reaching past the top is clipped.
    MetalTestDevice t(mtl::DeviceConfiguration(), 64, 200);
    GfxDeviceMetal& d = *t.device;
    const float black[4] = {0, 0, 0, 1};
    d.Clear(kGfxClearColor, black, 1.0f, 0);
    d.SetViewport({0, 180, 100, 50});
    EXPECT_EQ(d.GetViewport(), (GfxRectInt{0, 0, 100, 20}));
}
} // namespace
