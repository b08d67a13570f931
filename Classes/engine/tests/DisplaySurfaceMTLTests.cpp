// vivov: own unit
#include <gtest/gtest.h>

#include <string>

#include "Classes/HostInterface.h"
#include "Classes/engine/DisplayManager.h"
#include "Classes/engine/DisplaySurfaceMTL.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/tests/MetalTestDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "platform/metal/Metal.h"

namespace
{
int g_MetalMainPresents = 0;

mtl::DeviceConfiguration TwoAndFourSamples()
{
    mtl::DeviceConfiguration c;
    c.sampleCounts = {1, 2, 4};
    return c;
}

// The Metal device over the stand-in, the display manager on Metal with its main screen over the
// device's display (64 x 32 pixels).
class MetalDisplays : public testing::Test
{
protected:
    MetalDisplays() : gpu(TwoAndFourSamples(), 64, 32) {}
    void SetUp() override
    {
        DisplayManager::Shutdown();
        g_MetalMainPresents = 0;
        GetMetalHost().resolveSurfaceDrawable = [](RenderSurfaceMetal& s) { ResolveSurfaceDrawableMTL(&s); };
        DisplayManagerHost host;
        host.selectedRenderingAPI = [] { return static_cast<int>(apiMetal); };
        host.renderingReady = [] { return true; };
        host.presentMain = [] { ++g_MetalMainPresents; };
        SetDisplayManagerHost(host);
        InitRenderingMTL();
        mainScreen.widthPoints = 64;
        mainScreen.heightPoints = 32;
        DisplayManager::Initialize(&mainScreen);
        main().createWithMetalLayer(gpu.display.get(), 1.0f);
    }
    void TearDown() override
    {
        DisplayManager::Shutdown();
        SetDisplayManagerHost({});
        VivovUpdateDisplayList(nullptr, 0);
    }
    DisplayConnection& main() { return *DisplayManager::Instance()->mainDisplay(); }
    static RenderingSurfaceParams Params(int32_t msaa, int32_t w = -1, int32_t h = -1)
    {
        RenderingSurfaceParams p{};
        p.msaaSampleCount = msaa;
        p.renderWidth = w;
        p.renderHeight = h;
        return p;
    }
    static RenderSurfaceMetal& Metal(RenderSurfaceBase* s) { return *static_cast<RenderSurfaceMetal*>(s); }

    MetalTestDevice gpu;
    DisplayScreen mainScreen;
};
} // namespace

// The engine's colour surface points at a proxy and carries the display link until it is first
// really used; only then is a drawable taken, once per frame, whatever asks next.
TEST_F(MetalDisplays, DrawableIsFetchedOnFirstTouchOnly)
{
    struct Case
    {
        int32_t msaa;
        bool drawableGoesToResolve; // with MSAA the engine renders into the multisampled texture
    };
    for (const Case c : {Case{1, false}, Case{4, true}})
    {
        SCOPED_TRACE(c.msaa);
        main().recreateSurface(Params(c.msaa));
        VivovDisplaySurfaceMTL& s = *main().surfaceMTL();
        ASSERT_NE(s.drawableProxyRT[0], nullptr);
        EXPECT_EQ(s.drawableProxyRT[0]->label, "DrawableProxy");
        EXPECT_EQ(s.drawableProxyRT[1]->purgeableState(), 4u);
        EXPECT_EQ(s.targetColorRT, nullptr);
        const int before = gpu.display->drawablesHandedOut;
        RenderSurfaceMetal& color = Metal(s.renderColorBuffer);
        EXPECT_EQ(color.displayLink, &s);
        mtl::Texture* linkedSlot = c.drawableGoesToResolve ? color.resolvedTexture.Get() : color.texture.Get();
        EXPECT_EQ(linkedSlot, s.drawableProxyRT[0]);
        if (c.drawableGoesToResolve)
            EXPECT_EQ(color.texture.Get(), s.targetAAColorRT);

        // The layer has nothing to give: the proxy and the link stay for the next request.
        gpu.display->drawablesAvailable = false;
        ResolveSurfaceDrawableMTL(s.renderColorBuffer);
        EXPECT_EQ(color.displayLink, &s);
        EXPECT_EQ(gpu.display->drawablesHandedOut, before);
        gpu.display->drawablesAvailable = true;

        ResolveSurfaceDrawableMTL(s.renderColorBuffer);
        ASSERT_NE(s.drawable, nullptr);
        EXPECT_EQ(gpu.display->drawablesHandedOut, before + 1);
        EXPECT_EQ(color.displayLink, nullptr);
        EXPECT_EQ(c.drawableGoesToResolve ? color.resolvedTexture.Get() : color.texture.Get(), s.drawable->texture.Get());
        EXPECT_EQ(s.systemColorRB, s.drawable->texture.Get());
        // The presentable surface asks for the same drawable: nothing more is fetched.
        ResolveSurfaceDrawableMTL(s.systemColorBuffer);
        EXPECT_EQ(Metal(s.systemColorBuffer).texture.Get(), s.drawable->texture.Get());
        EXPECT_EQ(gpu.display->drawablesHandedOut, before + 1);

        // The next frame starts over the proxy again.
        EndFrameRenderingMTL(s);
        StartFrameRenderingMTL(s);
        EXPECT_EQ(s.drawable, nullptr);
        EXPECT_EQ(Metal(s.renderColorBuffer).displayLink, &s);
    }
}

// The device's first pass into the back buffer takes the main display's drawable, which the
// present hands to the engine's command buffer.
TEST_F(MetalDisplays, MainDisplayIsTheBackBufferAndPresentsOnTheEngineBuffer)
{
    main().recreateSurface(Params(1));
    VivovDisplaySurfaceMTL& s = *main().surfaceMTL();
    GfxDeviceMetal& d = *gpu.device;
    d.SetBackBufferSurfaces(s.renderColorBuffer, s.renderDepthBuffer);
    d.SetBackBufferActive();
    EXPECT_EQ(gpu.display->drawablesHandedOut, 0);
    const float blue[4] = {0, 0, 1, 1};
    d.Clear(kGfxClearColor, blue, 1.0f, 0);
    ASSERT_NE(s.drawable, nullptr);
    EXPECT_EQ(gpu.display->drawablesHandedOut, 1);

    DisplayManager::Instance()->present();
    EXPECT_EQ(g_MetalMainPresents, 1);
    EXPECT_EQ(gpu.Commands("presentDrawable").size(), 1u);
    d.FinishRendering();
    gpu.GPU().CompleteAll();
    ASSERT_NE(gpu.display->LastPresented(), nullptr);
    EXPECT_EQ(gpu.display->LastPresented(), s.drawable->texture.Get());
    std::vector<uint8_t> pixel(4);
    gpu.display->LastPresented()->getBytes(pixel.data(), 4 * 64, 0, mtl::MakeRegion(0, 0, 1, 1), 0, 0);
    EXPECT_EQ(pixel[0], 255); // blue in BGRA
    DisplayManager::Instance()->endFrameRendering();
    EXPECT_EQ(s.drawable, nullptr);
}

// Which groups a new set of parameters rebuilds, and the textures each choice gives.
TEST_F(MetalDisplays, RecreationRebuildsWhatChangedWithTheChosenTextures)
{
    struct Case
    {
        const char* what;
        RenderingSurfaceParams params;
        bool system, rendering, depth;
        bool target;            // a rendering texture of another size
        uint32_t samples;       // of the multisampled and depth textures (0: none)
        bool depthTexture;
        uint32_t depthStorage;
    };
    RenderingSurfaceParams memoryless = Params(1);
    memoryless.metalMemorylessDepth = 1;
    RenderingSurfaceParams noDepth = Params(1);
    noDepth.disableDepthAndStencil = 1;
    const Case cases[] = {
        {"first", Params(1), true, true, true, false, 0, true, mtl::StorageModePrivate},
        {"unchanged", Params(1), false, false, false, false, 0, true, mtl::StorageModePrivate},
        {"memoryless depth", memoryless, false, false, true, false, 0, true, mtl::StorageModeMemoryless},
        {"no depth", noDepth, false, false, true, false, 0, false, 0},
        {"smaller rendering", Params(1, 32, 16), false, true, true, true, 0, true, mtl::StorageModePrivate},
        {"msaa 8 unsupported", Params(8, 32, 16), false, true, true, true, 4, true, mtl::StorageModePrivate},
        {"msaa 2", Params(2), false, true, true, false, 2, true, mtl::StorageModePrivate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const DisplaySurfaceRebuild r = main().recreateSurface(c.params);
        EXPECT_EQ(r.system, c.system);
        EXPECT_EQ(r.rendering, c.rendering);
        EXPECT_EQ(r.depth, c.depth);
        const VivovDisplaySurfaceMTL& s = *main().surfaceMTL();
        EXPECT_EQ(s.targetColorRT != nullptr, c.target);
        EXPECT_EQ(s.targetAAColorRT != nullptr, c.samples > 1);
        if (s.targetAAColorRT != nullptr)
        {
            EXPECT_EQ(s.targetAAColorRT->sampleCount(), c.samples);
            EXPECT_EQ(s.targetAAColorRT->textureType(), static_cast<uint32_t>(mtl::TextureType2DMultisample));
        }
        ASSERT_EQ(s.depthRB != nullptr, c.depthTexture);
        EXPECT_EQ(s.stencilRB != nullptr, c.depthTexture);
        if (s.depthRB != nullptr)
        {
            EXPECT_EQ(s.depthRB->pixelFormat(), static_cast<uint32_t>(kDisplayFormatDepth32Float));
            EXPECT_EQ(s.depthRB->storageMode(), c.depthStorage);
            EXPECT_EQ(s.stencilRB->storageMode(), static_cast<uint32_t>(mtl::StorageModePrivate)); // never memoryless
            EXPECT_EQ(s.depthRB->sampleCount(), c.samples > 1 ? c.samples : 1u);
            EXPECT_EQ(Metal(s.renderDepthBuffer).depthTexture.Get(), s.depthRB);
            // The engine surface is memoryless where the texture is and the device has such textures.
            EXPECT_EQ((s.renderDepthBuffer->flags & kSurfaceMemoryless) != 0,
                      c.depthStorage == mtl::StorageModeMemoryless && GetGraphicsCaps().hasMemorylessRenderTextures != 0);
        }
        else
            EXPECT_EQ(s.renderDepthBuffer->flags, 64u); // a surface without storage
        // With a rendering texture the engine renders there, unlinked; the system surface stays linked.
        EXPECT_EQ(Metal(s.renderColorBuffer).displayLink == &s, !c.target);
        EXPECT_EQ(Metal(s.systemColorBuffer).displayLink, &s);
        EXPECT_EQ(s.renderColorBuffer->width, c.target ? 32 : 64);
    }
}

// A requested resolution applies after the present; the next present copies the rendering texture
// into the drawable, which it fetches for that copy. A new screen size makes new proxies.
TEST_F(MetalDisplays, ResizeRecreatesTexturesAndTheCopyFetchesTheDrawable)
{
    main().recreateSurface(Params(1));
    VivovDisplaySurfaceMTL& s = *main().surfaceMTL();
    mtl::Texture* proxy = s.drawableProxyRT[0];
    main().requestRenderingResolution(32, 16);
    DisplayManager::Instance()->present();
    ASSERT_NE(s.targetColorRT, nullptr);
    EXPECT_EQ(s.targetColorRT->width(), 32u);
    EXPECT_EQ(s.drawableProxyRT[0], proxy);
    EXPECT_EQ(gpu.display->drawablesHandedOut, 0);

    DisplayManager::Instance()->startFrameRendering();
    DisplayManager::Instance()->present();
    EXPECT_EQ(gpu.display->drawablesHandedOut, 1);
    ASSERT_NE(s.drawable, nullptr);
    EXPECT_EQ(Metal(s.systemColorBuffer).texture.Get(), s.drawable->texture.Get());
    gpu.device->FinishRendering();
    DisplayManager::Instance()->endFrameRendering();

    // The screen grows: the layer's drawables and the proxies take the new size.
    gpu.display->setDrawableSize(80, 40);
    main().createWithMetalLayer(gpu.display.get(), 1.0f);
    const DisplaySurfaceRebuild r = main().recreateSurface(Params(1, 32, 16));
    EXPECT_TRUE(r.system);
    ASSERT_NE(s.drawableProxyRT[0], nullptr);
    EXPECT_EQ(s.drawableProxyRT[0]->width(), 80u);
    EXPECT_EQ(s.systemColorBuffer->width, 80);
}

// Another screen gets a layer and queues of its own; its drawable goes through its drawable queue,
// committed at frame end once the engine's buffer is finished.
TEST_F(MetalDisplays, SecondDisplayPresentsThroughItsDrawableQueue)
{
    main().recreateSurface(Params(1));
    DisplayScreen second;
    second.widthPoints = 20;
    second.heightPoints = 10;
    second.nativeScale = 2.0f;
    DisplayManager& manager = *DisplayManager::Instance();
    manager.screenDidConnect(&second);
    DisplayConnection* c = manager.display(&second);
    ASSERT_NE(c, nullptr);
    VivovActivateDisplay(c);
    ASSERT_NE(c->surface(), nullptr);
    VivovDisplaySurfaceMTL& s = *c->surfaceMTL();
    ASSERT_NE(s.layer, nullptr);
    EXPECT_NE(s.layer, gpu.display.get());
    EXPECT_EQ(s.systemWidth, 40u);
    EXPECT_NE(s.drawableCommandQueue, main().surfaceMTL()->drawableCommandQueue);

    manager.startFrameRendering();
    ResolveSurfaceDrawableMTL(s.renderColorBuffer); // the engine draws into the screen
    ASSERT_NE(s.drawable, nullptr);
    manager.present();
    ASSERT_NE(s.presentCommandBuffer, nullptr);
    EXPECT_EQ(s.presentCommandBuffer->commandQueue(), s.drawableCommandQueue);
    EXPECT_EQ(s.layer->presentCount, 0);
    gpu.device->FinishRendering();
    manager.endFrameRendering();
    EXPECT_EQ(s.presentCommandBuffer, nullptr);
    EXPECT_EQ(s.drawable, nullptr);
    gpu.GPU().CompleteAll();
    EXPECT_EQ(s.layer->presentCount, 1);
    EXPECT_EQ(gpu.display->presentCount, 0); // nothing was drawn on the main screen
    EXPECT_EQ(gpu.Printed("VivovCurrentMTLCommandBuffer() == nil"), 0u);
}

// A native plug-in asking for the engine's colour buffer gets the drawable's texture, fetched at
// that request and not again; with MSAA the texture is the multisampled one and the resolve
// texture is the drawable's.
TEST_F(MetalDisplays, NativePluginRequestFetchesTheDrawableOnce)
{
    RegisterMetalPluginInterface();
    const auto* plugin = static_cast<const MetalPluginInterface*>(GetGfxPluginInterface(0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull));
    ASSERT_NE(plugin, nullptr);
    for (const int32_t msaa : {1, 4})
    {
        SCOPED_TRACE(msaa);
        main().recreateSurface(Params(msaa));
        VivovDisplaySurfaceMTL& s = *main().surfaceMTL();
        StartFrameRenderingMTL(s);
        const int before = gpu.display->drawablesHandedOut;
        mtl::Texture* texture = plugin->GetRenderBufferTexture(s.renderColorBuffer);
        ASSERT_NE(s.drawable, nullptr);
        EXPECT_EQ(gpu.display->drawablesHandedOut, before + 1);
        if (msaa > 1)
        {
            EXPECT_EQ(texture, s.targetAAColorRT);
            EXPECT_EQ(plugin->GetRenderBufferResolvedTexture(s.renderColorBuffer), s.drawable->texture.Get());
        }
        else
            EXPECT_EQ(texture, s.drawable->texture.Get());
        EXPECT_EQ(plugin->GetRenderBufferTexture(s.renderColorBuffer), texture);
        EXPECT_EQ(gpu.display->drawablesHandedOut, before + 1);
        EndFrameRenderingMTL(s);
    }
}

// Wide colour asked on a device without wide-colour support gives the plain formats.
TEST(MetalDisplayFormats, WideColourFallsBackWithoutSupport)
{
    struct Case
    {
        int32_t srgb, wide;
        uint32_t format;
    };
    for (const Case c : {Case{0, 0, 80}, Case{1, 0, 81}, Case{0, 1, 80}, Case{1, 1, 81}})
    {
        VivovDisplaySurfaceBase s{};
        s.srgb = c.srgb;
        s.wideColor = c.wide;
        EXPECT_EQ(SurfaceColorFormatMTL(s), c.format) << c.srgb << " " << c.wide;
    }
}
