#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/GfxDevice/metal/tests/MetalTestDevice.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
mtl::DeviceConfiguration Config(std::vector<uint32_t> sets, const char* name = "Stand-in GPU", const char* os = "13.0.0")
{
    mtl::DeviceConfiguration c;
    c.featureSets = std::move(sets);
    c.name = name;
    c.osVersion = os;
    return c;
}

std::vector<uint8_t> Bytes(mtl::Texture* t, uint32_t level = 0, uint32_t slice = 0)
{
    std::vector<uint8_t> out(t->ImageBytes(level));
    t->getBytes(out.data(), t->RowBytes(level), 0, mtl::MakeRegion(0, 0, t->LevelWidth(level), t->LevelHeight(level)), level, slice);
    return out;
}

mtl::Texture* NativeTexture(GfxDevice& device, TextureID id)
{
    return static_cast<mtl::Texture*>(device.GetNativeTexturePointer(id));
}

TEST(MetalDeviceCaps, FeatureSetTable)
{
    struct Case
    {
        const char* label;
        std::vector<uint32_t> sets;
        const char* name;
        const char* os;
        int maxTexture;
        int renderTargets;
        bool astc;
        bool family3;
        bool family3Depth;
        bool indices32;
    };
    const Case cases[] = {
        {"all feature sets", {1, 4, 5, 7}, "Stand-in GPU", "13.0.0", 16384, 8, true, true, true, true},
        {"family 1 v3 without family 3", {5}, "Stand-in GPU", "13.0.0", 8192, 4, false, false, false, true},
        {"no feature set", {}, "Stand-in GPU", "13.0.0", 16384, 4, false, false, false, true},
        {"family 3 v1 only", {1, 4}, "Stand-in GPU", "13.0.0", 16384, 8, true, false, true, true},
        {"old Intel", {1}, "Intel(R) Iris", "10.13.3", 16384, 8, true, false, false, false},
        {"new Intel in capitals", {1}, "INTEL HD", "10.13.4", 16384, 8, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        MetalTestDevice t(Config(c.sets, c.name, c.os));
        const GraphicsCaps& caps = GetGraphicsCaps();
        const GraphicsCapsMetal& metal = GetGraphicsCapsMetal();
        EXPECT_EQ(caps.maxTextureSize, c.maxTexture) << c.label;
        EXPECT_EQ(caps.maxRenderTargets, c.renderTargets) << c.label;
        EXPECT_EQ(caps.IsFormatSupported(GetGraphicsFormat(48, false), kUsageSample), c.astc) << c.label;
        EXPECT_EQ(metal.storeAndResolveSupported, c.family3) << c.label;
        EXPECT_EQ(metal.deferredStoreActions, c.family3) << c.label;
        EXPECT_EQ(metal.family3Depth, c.family3Depth) << c.label;
        EXPECT_EQ(metal.gpuIndirectDraws, c.family3Depth) << c.label;
        EXPECT_EQ(caps.hasUInt32IndexBuffer != 0, c.indices32) << c.label;
        EXPECT_EQ(caps.rendererString, c.name) << c.label;
        EXPECT_EQ(t.device->GetRenderer(), static_cast<uint32_t>(kGfxRendererMetal));
        EXPECT_EQ(t.device->GetMaxBufferedFrames(), 4u);
        EXPECT_EQ(t.Printed("Initializing Metal device caps:"), 1u) << c.label;
    }
}

TEST(MetalDeviceCaps, SplittingFromTheEnvironment)
{
    struct Case
    {
        const char* value;
        bool on;
        size_t printed;
    };
    const Case cases[] = {{"0", false, 1}, {"1", true, 1}, {"5", true, 1}, {nullptr, false, 0}};
    for (const Case& c : cases)
    {
        if (c.value != nullptr)
            setenv("VIVOV_METAL_SPLITTING_CB_COMMITS", c.value, 1);
        else
            unsetenv("VIVOV_METAL_SPLITTING_CB_COMMITS");
        MetalTestDevice t;
        EXPECT_EQ(GetGraphicsCapsMetal().splitCommandBuffers, c.on);
        EXPECT_EQ(t.Printed("Metal command buffer splitting enabled: " + std::string(c.on ? "1" : "0")), c.printed);
    }
    unsetenv("VIVOV_METAL_SPLITTING_CB_COMMITS");
}

TEST(MetalPixelFormats, TableAnchors)
{
    int converted = 0;
    EXPECT_EQ(MetalPixelFormatForTextureFormat(3, true, &converted), 71u);
    EXPECT_EQ(converted, 4);
    EXPECT_EQ(MetalPixelFormatForTextureFormat(2, false, &converted), 42u);
    EXPECT_EQ(converted, 13);
    EXPECT_EQ(MetalPixelFormatForTextureFormat(99, false, &converted), 0u);
    EXPECT_EQ(MetalPixelFormatForTextureFormat(48, true, nullptr), MetalPixelFormatForTextureFormat(54, true, nullptr));
    EXPECT_EQ(MetalPixelFormatForTextureFormat(48, false, nullptr), 204u);
    EXPECT_EQ(MetalPixelFormatForRenderTextureFormat(1, false), 0u);
    EXPECT_EQ(MetalPixelFormatForRenderTextureFormat(3, false), 0u);
    EXPECT_EQ(MetalPixelFormatForRenderTextureFormat(0, false), MetalPixelFormatForRenderTextureFormat(20, false));
    EXPECT_EQ(TextureFormatForMetalPixelFormat(80), 14);
    EXPECT_EQ(TextureFormatForMetalPixelFormat(71), 4);
    uint32_t vf = 0;
    EXPECT_EQ(MetalDataTypeVertexLayout(5, &vf), 16u);
    EXPECT_EQ(vf, 30u);
    EXPECT_EQ(MetalVertexFormatForChannel(1, 1), 0u);
    EXPECT_EQ(MetalVertexFormatForChannel(0, 0x13), 30u);
    EXPECT_FALSE(IsMetalBlendableFormat(53));
    EXPECT_TRUE(IsMetalColorRenderFormat(53));
    EXPECT_EQ(MetalPixelFormatBlockWidth(160), 16u);
    EXPECT_EQ(MetalPixelFormatBytesPerPixel(252), 4u);
}

TEST(MetalCommandBuffers, EarlyComputeBufferCommitsAndRunsFirst)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    ASSERT_NE(d.GetComputeEncoder(), nullptr);
    const float red[4] = {1, 0, 0, 1};
    d.Clear(kGfxClearColor, red, 1.0f, 0);
    mtl::Ref<mtl::CommandBuffer> early = d.Cmd().earlyCommandBuffer;
    mtl::Ref<mtl::CommandBuffer> main = d.Cmd().commandBuffer;
    ASSERT_TRUE(early && main);
    d.FinishRendering();
    ASSERT_EQ(t.GPU().History().size(), 2u);
    EXPECT_EQ(t.GPU().History()[0], early);
    EXPECT_EQ(t.GPU().History()[1], main);
    EXPECT_LT(early->EnqueueSerial(), main->EnqueueSerial());
    EXPECT_EQ(main->status(), mtl::CommandBufferStatusCommitted);
    EXPECT_TRUE(t.GPU().CompleteNext());
    EXPECT_EQ(early->status(), mtl::CommandBufferStatusCompleted);
    EXPECT_EQ(main->status(), mtl::CommandBufferStatusCommitted);

    // Waiting for completion runs both, the early one first.
    d.GetComputeEncoder();
    d.Clear(kGfxClearColor, red, 1.0f, 0);
    early = d.Cmd().earlyCommandBuffer;
    main = d.Cmd().commandBuffer;
    d.FlushAndWait(2);
    EXPECT_EQ(early->status(), mtl::CommandBufferStatusCompleted);
    EXPECT_EQ(main->status(), mtl::CommandBufferStatusCompleted);
    EXPECT_LE(early->GPUEndTime(), main->GPUStartTime());
    EXPECT_FALSE(d.Cmd().commandBuffer);
}

TEST(MetalFrames, FifthPresentWaitsForTheGPU)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    const float blue[4] = {0, 0, 1, 1};
    for (int frame = 0; frame < 4; ++frame)
    {
        d.Clear(kGfxClearColor, blue, 1.0f, 0);
        d.PresentFrame();
    }
    EXPECT_EQ(d.FrameSemaphore().GetCount(), 0);
    EXPECT_EQ(GetMetalCompletedFrame(), 0u);
    d.Clear(kGfxClearColor, blue, 1.0f, 0);
    std::thread fifth([&] { d.PresentFrame(); });
    // The fifth present sleeps in the frame semaphore until a frame completes.
    for (int spins = 0; d.FrameSemaphore().GetCount() >= 0 && spins < 50000000; ++spins)
        std::this_thread::yield();
    EXPECT_LT(d.FrameSemaphore().GetCount(), 0);
    EXPECT_TRUE(t.GPU().CompleteNext());
    fifth.join();
    EXPECT_EQ(GetMetalCompletedFrame(), 1u);
    EXPECT_EQ(t.presented.size(), 5u);
    ASSERT_NE(t.presented[0], nullptr);
    // Blue in the display's BGRA bytes.
    EXPECT_EQ(Bytes(t.presented[0]->texture.Get())[0], 255);
    t.GPU().CompleteAll();
    EXPECT_EQ(d.FrameSemaphore().GetCount(), 4);
}

TEST(MetalFrames, FrameWithoutWorkReleasesItsSlot)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    d.PresentFrame();
    EXPECT_EQ(d.FrameSemaphore().GetCount(), 4);
    d.FinishRendering();
    d.PresentFrame();
    EXPECT_EQ(d.FrameSemaphore().GetCount(), 4);
    EXPECT_EQ(t.presented.back(), nullptr);
    // A frame with work holds its slot until the GPU completes it.
    const float black[4] = {0, 0, 0, 1};
    d.Clear(kGfxClearColor, black, 1.0f, 0);
    d.PresentFrame();
    EXPECT_EQ(d.FrameSemaphore().GetCount(), 3);
    t.GPU().CompleteAll();
    EXPECT_EQ(d.FrameSemaphore().GetCount(), 4);
}

TEST(MetalTextures, UploadsCopiesAndNativePointers)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    std::vector<uint8_t> pixels(4 * 4 * 4), other(4 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        pixels[i] = static_cast<uint8_t>(i);
        other[i] = static_cast<uint8_t>(255 - i);
    }
    const TextureID a = d.CreateTextureID(), b = d.CreateTextureID();
    d.UploadTexture2D(a, 2, pixels.data(), pixels.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0);
    d.UploadTexture2D(b, 2, other.data(), other.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0);
    EXPECT_EQ(Bytes(GetMetalTextureEntry(a)->texture.Get()), pixels);
    d.CopyTexture(a, b);
    EXPECT_EQ(Bytes(GetMetalTextureEntry(b)->texture.Get()), pixels);

    // A handed-out texture stays the same object and gets a same-shape re-upload's pixels at the
    // end of the next pass.
    mtl::Texture* handed = NativeTexture(d, a);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(NativeTexture(d, a), handed);
    d.UploadTexture2D(a, 2, other.data(), other.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0);
    EXPECT_EQ(d.PendingTextureCopyCount(), 1u);
    EXPECT_EQ(Bytes(handed), pixels);
    const float black[4] = {0, 0, 0, 1};
    d.Clear(kGfxClearColor, black, 1.0f, 0);
    d.FinishRendering();
    EXPECT_EQ(d.PendingTextureCopyCount(), 0u);
    EXPECT_EQ(Bytes(handed), other);
    EXPECT_EQ(NativeTexture(d, a), handed);
    // Another shape: a warning, and the next pointer is the new texture.
    std::vector<uint8_t> big(8 * 8 * 4, 7);
    d.UploadTexture2D(a, 2, big.data(), big.size(), 8, 8, kFormatR8G8B8A8_UNorm, 1, 0);
    EXPECT_EQ(t.Logged("You are reformatting texture"), 1u);
    EXPECT_NE(NativeTexture(d, a), handed);
    EXPECT_EQ(NativeTexture(d, a)->width(), 8u);

    // 24-bit RGB arrives as RGBA; a 0 x 0 upload leaves the entry alone.
    const uint8_t rgb[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const TextureID c = d.CreateTextureID();
    d.UploadTexture2D(c, 2, rgb, sizeof rgb, 2, 2, GetGraphicsFormat(3, false), 1, 0);
    const std::vector<uint8_t> expanded = Bytes(GetMetalTextureEntry(c)->texture.Get());
    EXPECT_EQ(expanded, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    d.UploadTexture2D(c, 2, rgb, sizeof rgb, 0, 0, GetGraphicsFormat(3, false), 1, 0);
    EXPECT_EQ(GetMetalTextureEntry(c)->texture->width(), 2u);

    d.DeleteTexture(1048576);
    EXPECT_EQ(t.Logged("Resource ID out of range in GetResource: 1048576 (max is 1048575)"), 1u);
    for (TextureID id : {a, b, c})
        d.DeleteTexture(id);
    EXPECT_EQ(GetMetalTextureEntry(a), nullptr);
}

TEST(MetalPasses, ClearsBecomeLoadActionsAndSurfacesGetTheirTextures)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    const GraphicsFormat bgra = GetGraphicsFormatForRenderTextureFormat(0, false);
    RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), 8, 8, 1, 1, 2, bgra, 0);
    RenderSurfaceBase* depth = d.CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 2, 0);
    auto* c = static_cast<RenderSurfaceMetal*>(color);
    auto* z = static_cast<RenderSurfaceMetal*>(depth);
    ASSERT_TRUE(c->texture && z->depthTexture && z->stencilTexture);
    EXPECT_EQ(z->depthTexture->pixelFormat(), static_cast<uint32_t>(kMetalPixelFormatDepth32Float));
    EXPECT_EQ(z->stencilTexture->pixelFormat(), static_cast<uint32_t>(kMetalPixelFormatStencil8));
    RenderTargetSetup setup;
    setup.colors[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    d.SetRenderTargets(setup);
    // Binding alone opens no pass; the clear opens it with clear load actions.
    EXPECT_FALSE(d.Cmd().passOpen);
    const float red[4] = {1, 0, 0, 1};
    d.Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, red, 1.0f, 0);
    ASSERT_TRUE(d.Cmd().passOpen);
    const std::vector<const mtl::Command*> attachments = t.Commands("colorAttachment");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0]->args[1], static_cast<double>(mtl::LoadActionClear));
    EXPECT_EQ(attachments[0]->args[3], 1.0);
    EXPECT_EQ(t.Commands("depthAttachment")[0]->args[0], static_cast<double>(mtl::LoadActionClear));
    const std::vector<uint8_t> pixels = Bytes(c->texture.Get());
    EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
    float depthValue = -1;
    std::memcpy(&depthValue, Bytes(z->depthTexture.Get()).data(), 4);
    EXPECT_EQ(depthValue, 0.0f);
    const int16_t first = d.Cmd().renderPassFormatId;

    // The same surfaces with new load actions keep the pass open.
    RenderTargetSetup again = setup;
    again.colorLoad[0] = 2;
    d.SetRenderTargets(again);
    EXPECT_TRUE(d.Cmd().passOpen);

    // Anti-aliased surfaces: the sample count is clamped to what the device supports and a resolve
    // texture is made; a new combination gets the next format id, the old one its old id.
    struct Samples
    {
        int asked;
        uint32_t got;
    };
    for (const Samples& s : {Samples{8, 4}, Samples{3, 4}, Samples{2, 2}})
    {
        RenderSurfaceBase* msaa = d.CreateRenderColorSurface(d.CreateTextureID(), 8, 8, s.asked, 1, 2, bgra, 0);
        auto* m = static_cast<RenderSurfaceMetal*>(msaa);
        EXPECT_EQ(m->samples, s.got);
        ASSERT_TRUE(m->texture && m->resolvedTexture);
        EXPECT_EQ(m->texture->sampleCount(), s.got);
        EXPECT_EQ(m->resolvedTexture->sampleCount(), 1u);
        EXPECT_EQ(GetMetalTextureEntry(m->textureID)->SamplingTexture(), m->resolvedTexture.Get());
        RenderSurfaceBase* surface = msaa;
        d.DestroyRenderSurface(surface);
    }
    RenderSurfaceBase* other = d.CreateRenderColorSurface(d.CreateTextureID(), 8, 8, 2, 1, 2, bgra, 0);
    setup.colors[0] = other;
    d.SetRenderTargets(setup);
    d.Clear(kGfxClearColor, red, 1.0f, 0);
    const int16_t second = d.Cmd().renderPassFormatId;
    EXPECT_NE(second, first);
    setup.colors[0] = color;
    d.SetRenderTargets(setup);
    d.Clear(kGfxClearColor, red, 1.0f, 0);
    EXPECT_EQ(d.Cmd().renderPassFormatId, first);
    d.SetBackBufferActive();
    for (RenderSurfaceBase* s : {color, depth, other})
        d.DestroyRenderSurface(s);
}

TEST(MetalMemory, ScratchChunksRecycleByFrameAndTrim)
{
    MetalTestDevice t;
    MetalScratchBuffer scratch(1, 1024, 8, 2);
    MetalBufferAllocation first, second, third;
    ASSERT_NE(scratch.Allocate(100, &first, 1), nullptr);
    ASSERT_NE(scratch.Allocate(10, &second, 64), nullptr);
    EXPECT_EQ(second.offset, 128u);
    EXPECT_EQ(second.buffer, first.buffer);
    // The next frame starts a new chunk; the old one is in flight until its frame completes.
    AdvanceMetalCurrentFrame();
    ASSERT_NE(scratch.Allocate(10, &second, 1), nullptr);
    EXPECT_NE(second.buffer, first.buffer);
    SetMetalCompletedFrame(2);
    AdvanceMetalCurrentFrame();
    ASSERT_NE(scratch.Allocate(10, &third, 1), nullptr);
    EXPECT_EQ(third.buffer, first.buffer);
    EXPECT_EQ(third.offset, 0u);
    // A request above the block size gets a power-of-two chunk.
    MetalScratchBuffer big(0, 4194304, 4, 1);
    MetalBufferAllocation large;
    ASSERT_NE(big.Allocate(5 * 1048576, &large, 64), nullptr);
    EXPECT_EQ(large.buffer->length(), 8u * 1048576u);

    // Many idle chunks are trimmed a third at a time, never below the keep count.
    MetalScratchBuffer pool(1, 256, 8, 2);
    SetMetalCompletedFrame(0);
    for (int frame = 0; frame < 7; ++frame)
    {
        AdvanceMetalCurrentFrame();
        pool.Allocate(200, nullptr, 1);
        pool.FrameUpdate();
    }
    AdvanceMetalCurrentFrame();
    pool.Allocate(200, nullptr, 1);
    const size_t before = pool.QueuedChunkCount();
    EXPECT_EQ(before, 7u);
    EXPECT_EQ(pool.TargetChunkCount(), 3u);
    for (int frame = 0; frame < 120; ++frame)
    {
        AdvanceMetalCurrentFrame();
        SetMetalCompletedFrame(GetMetalCurrentFrame());
        pool.FrameUpdate();
    }
    EXPECT_LT(pool.QueuedChunkCount(), before);
    EXPECT_GE(pool.QueuedChunkCount(), 2u);
}

TEST(MetalMemory, DynamicBufferRenamesWhileInFlight)
{
    MetalTestDevice t;
    GfxDeviceMetal& d = *t.device;
    struct Case
    {
        uint32_t usage;
        bool renames;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}})
    {
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = kGfxBufferTargetVertex;
        desc.usage = c.usage;
        auto* buffer = static_cast<BufferMetal*>(d.CreateBuffer(desc));
        std::vector<uint8_t> data(64, 9);
        d.UpdateBuffer(buffer, data.data(), 0);
        const MetalBufferAllocation before = buffer->storage;
        ASSERT_TRUE(before.buffer);
        uint8_t* write = static_cast<uint8_t*>(d.BeginBufferWrite(buffer, 0, 8));
        ASSERT_NE(write, nullptr);
        EXPECT_EQ(buffer->moved, c.renames);
        const bool sameStorage = buffer->storage.buffer == before.buffer && buffer->storage.offset == before.offset;
        EXPECT_EQ(sameStorage, !c.renames);
        // The old contents travel with a rename.
        EXPECT_EQ(write[7], 9);
        std::memset(write, 1, 8);
        d.EndBufferWrite(buffer, 8);
        EXPECT_EQ(before.contents[before.offset], c.renames ? 9 : 1);
        d.DeleteBuffer(buffer);
    }
}
} // namespace

namespace
{
TEST(MetalSurfaces, ResolvesGrabsAndScreenshots)
{
    MetalTestDevice t(mtl::DeviceConfiguration(), 16, 8);
    GfxDeviceMetal& d = *t.device;
    const GraphicsFormat bgra = GetGraphicsFormatForRenderTextureFormat(0, false);
    RenderSurfaceBase* msaa = d.CreateRenderColorSurface(d.CreateTextureID(), 16, 8, 2, 1, 2, bgra, 0);
    RenderSurfaceBase* plain = d.CreateRenderColorSurface(d.CreateTextureID(), 16, 8, 1, 1, 2, bgra, 0);
    RenderTargetSetup setup;
    setup.colors[0] = msaa;
    setup.colorCount = 1;
    d.SetRenderTargets(setup);
    const float red[4] = {1, 0, 0, 1};
    d.Clear(kGfxClearColor, red, 1.0f, 0);
    d.SetBackBufferActive();
    // The pass stored and resolved: the resolved texture holds the clear colour, and resolving into
    // another surface copies it.
    auto* m = static_cast<RenderSurfaceMetal*>(msaa);
    EXPECT_EQ(Bytes(m->resolvedTexture.Get())[2], 255);
    d.ResolveColorSurface(msaa, plain);
    EXPECT_EQ(Bytes(static_cast<RenderSurfaceMetal*>(plain)->texture.Get()), Bytes(m->resolvedTexture.Get()));

    // A grab of the back buffer into a surface of the same format is a blit; a screenshot reads the
    // back buffer as RGBA.
    const float green[4] = {0, 1, 0, 1};
    d.Clear(kGfxClearColor, green, 1.0f, 0);
    d.GrabIntoRenderTexture(plain, nullptr, 0, 0, 16, 8);
    EXPECT_EQ(Bytes(static_cast<RenderSurfaceMetal*>(plain)->texture.Get())[1], 255);
    EXPECT_FALSE(t.Commands("copyTexture").empty());
    std::vector<uint8_t> rgba(16 * 8 * 4);
    d.Clear(kGfxClearColor, green, 1.0f, 0);
    ASSERT_TRUE(d.CaptureScreenshot(0, 0, 16, 8, rgba.data()));
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[1], 255);
    EXPECT_EQ(rgba[3], 255);
    for (RenderSurfaceBase* s : {msaa, plain})
        d.DestroyRenderSurface(s);
}
} // namespace
