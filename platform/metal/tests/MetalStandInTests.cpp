#include <gtest/gtest.h>

#include <cstring>

#include "platform/metal/Metal.h"

namespace
{
struct StandIn
{
    mtl::Ref<mtl::Device> device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device(mtl::DeviceConfiguration()));
    mtl::Ref<mtl::CommandQueue> queue = device->newCommandQueue();

    mtl::Ref<mtl::Texture> Texture(uint32_t format, uint32_t w, uint32_t h, uint32_t levels = 1)
    {
        mtl::TextureDescriptor d;
        d.pixelFormat = format;
        d.width = w;
        d.height = h;
        d.mipmapLevelCount = levels;
        return device->newTexture(d);
    }
};

TEST(MetalStandIn, TimelineCompletesInEnqueueOrderWhenTold)
{
    StandIn s;
    std::vector<int> order;
    mtl::Ref<mtl::CommandBuffer> main = s.queue->commandBuffer();
    mtl::Ref<mtl::CommandBuffer> early = s.queue->commandBuffer();
    early->enqueue();
    main->addCompletedHandler([&](mtl::CommandBuffer*) { order.push_back(1); });
    early->addCompletedHandler([&](mtl::CommandBuffer*) { order.push_back(0); });
    main->commit();
    // The early buffer is enqueued first but not committed: the GPU waits for it.
    EXPECT_FALSE(s.device->GetTimeline().CompleteNext());
    early->commit();
    EXPECT_EQ(main->status(), mtl::CommandBufferStatusCommitted);
    main->waitUntilCompleted();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(main->status(), mtl::CommandBufferStatusCompleted);
    EXPECT_LT(early->GPUEndTime(), main->GPUEndTime() + 1e-9);
}

TEST(MetalStandIn, TexturesStoreBytesAndBlitsCopyThem)
{
    StandIn s;
    mtl::Ref<mtl::Texture> a = s.Texture(mtl::PixelFormatRGBA8Unorm, 4, 4, 3);
    mtl::Ref<mtl::Texture> b = s.Texture(mtl::PixelFormatRGBA8Unorm, 4, 4, 3);
    ASSERT_TRUE(a && b);
    std::vector<uint8_t> pixels(64);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    a->replaceRegion(mtl::MakeRegion(0, 0, 4, 4), 0, pixels.data(), 16);
    mtl::Ref<mtl::CommandBuffer> cb = s.queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
    blit->copyTexture(a.Get(), 0, 0, {1, 1, 0}, {2, 2, 1}, b.Get(), 0, 0, {0, 0, 0});
    blit->generateMipmaps(a.Get());
    blit->endEncoding();
    std::vector<uint8_t> out(16);
    b->getBytes(out.data(), 8, 0, mtl::MakeRegion(0, 0, 2, 2), 0, 0);
    const uint8_t expected[16] = {20, 21, 22, 23, 24, 25, 26, 27, 36, 37, 38, 39, 40, 41, 42, 43};
    EXPECT_EQ(0, std::memcmp(out.data(), expected, 16));
    // Level 1 takes every second pixel of level 0; a view sees the same bytes.
    mtl::Ref<mtl::Texture> view = a->newTextureView(mtl::PixelFormatBGRA8Unorm, mtl::TextureType2D, 1, 1, 0, 1);
    ASSERT_TRUE(view);
    std::vector<uint8_t> level1(16);
    view->getBytes(level1.data(), 8, 0, mtl::MakeRegion(0, 0, 2, 2), 0, 0);
    EXPECT_EQ(level1[4], 8);
    EXPECT_EQ(level1[8], 32);
    EXPECT_EQ(cb->commands.front().op, "begin:blit");
    EXPECT_EQ(cb->commands.back().op, "endEncoding");
}

TEST(MetalStandIn, PassLoadAndStoreActionsChangeAttachmentBytes)
{
    StandIn s;
    mtl::Ref<mtl::Texture> msaa = s.Texture(mtl::PixelFormatBGRA8Unorm, 2, 2);
    mtl::Ref<mtl::Texture> resolved = s.Texture(mtl::PixelFormatBGRA8Unorm, 2, 2);
    mtl::Ref<mtl::Texture> depth = s.Texture(mtl::PixelFormatDepth32Float, 2, 2);
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = msaa;
    pass.colorAttachments[0].resolveTexture = resolved;
    pass.colorAttachments[0].loadAction = mtl::LoadActionClear;
    pass.colorAttachments[0].storeAction = mtl::StoreActionStoreAndMultisampleResolve;
    const double color[4] = {1, 0.5, 0, 1};
    std::copy(color, color + 4, pass.colorAttachments[0].clearColor);
    pass.depthAttachment.texture = depth;
    pass.depthAttachment.loadAction = mtl::LoadActionDontCare;
    mtl::Ref<mtl::CommandBuffer> cb = s.queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> enc = cb->renderCommandEncoder(pass);
    ASSERT_TRUE(enc);
    // One encoder at a time.
    EXPECT_FALSE(cb->blitCommandEncoder());
    enc->endEncoding();
    uint8_t px[4];
    resolved->getBytes(px, 0, 0, mtl::MakeRegion(1, 1, 1, 1), 0, 0);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 128);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(depth->Image(0, 0)[0], 0xCD);
}

TEST(MetalStandIn, LibrariesReadSignaturesAndPipelinesValidate)
{
    StandIn s;
    const char* source = R"(
        #include <metal_stdlib>
        using namespace metal;
        struct VIn { float4 pos [[attribute(0)]]; half4 color [[attribute(3)]]; };
        struct VOut { float4 pos [[position]]; half4 color; };
        vertex VOut vmain(VIn in [[stage_in]], constant float4x4& m [[buffer(0)]]) { VOut o; return o; }
        fragment half4 fmain(VOut in [[stage_in]]) { return in.color; }
        [[patch(quad, 4)]] vertex VOut dmain(VIn in [[stage_in]]) { VOut o; return o; }
        kernel void cmain(uint id [[thread_position_in_grid]]) {}
    )";
    mtl::CompileOptions options;
    options.fastMathEnabled = false;
    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::Library> library = s.device->newLibraryWithSource(source, options, error);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->functionNames(), (std::vector<std::string>{"vmain", "fmain", "dmain", "cmain"}));
    mtl::Ref<mtl::Function> v = library->newFunctionWithName("vmain");
    ASSERT_EQ(v->vertexAttributes.size(), 2u);
    EXPECT_EQ(v->vertexAttributes[1].attributeIndex, 3u);
    EXPECT_EQ(v->vertexAttributes[1].attributeType, static_cast<uint32_t>(mtl::DataTypeHalf4));
    EXPECT_FALSE(v->fastMath);
    EXPECT_EQ(library->newFunctionWithName("dmain")->patchType, static_cast<uint32_t>(mtl::PatchTypeQuad));
    EXPECT_EQ(library->newFunctionWithName("dmain")->patchControlPointCount, 4);
    EXPECT_EQ(library->newFunctionWithName("cmain")->functionType, static_cast<uint32_t>(mtl::FunctionTypeKernel));

    EXPECT_FALSE(s.device->newLibraryWithSource("#error broken\nvertex float4 v() {}", options, error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedFailureReason.find("broken"), std::string::npos);

    struct Case
    {
        const char* name;
        uint32_t format;
        bool blending;
        bool vertexDescriptor;
        bool ok;
    };
    const Case cases[] = {
        {"valid", mtl::PixelFormatBGRA8Unorm, true, true, true},
        {"blend on integer format", 53, true, true, false},
        {"integer format without blending", 53, false, true, true},
        {"attributes without descriptor", mtl::PixelFormatBGRA8Unorm, false, false, false},
    };
    for (const Case& c : cases)
    {
        mtl::RenderPipelineDescriptor d;
        d.vertexFunction = v;
        d.fragmentFunction = library->newFunctionWithName("fmain");
        d.colorAttachments[0].pixelFormat = c.format;
        d.colorAttachments[0].blendingEnabled = c.blending;
        d.hasVertexDescriptor = c.vertexDescriptor;
        d.vertexDescriptor.attributes[0].format = 31;
        d.vertexDescriptor.attributes[3].format = 27;
        EXPECT_EQ(static_cast<bool>(s.device->newRenderPipelineState(d, error)), c.ok) << c.name;
        EXPECT_EQ(static_cast<bool>(error), !c.ok) << c.name;
    }
}
} // namespace
