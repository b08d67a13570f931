#include "Classes/engine/PlayerGraphicsHost.h"

#include <cstdio>
#include <memory>

#include "Classes/VivovAppController.h"
#include "Classes/VivovView.h"
#include "Classes/engine/DisplayManager.h"
#include "Classes/engine/DisplaySurfaceGLES.h"
#include "Runtime/Misc/ColorGamut.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RegisterMetal.h"
#include "platform/egl/EGLHost.h"
#include "platform/host/HostPlatform.h"

namespace
{
// Device caches hand replaced tables to the end-of-frame queue: freed one whole frame later.
class DelayedDeletionCallback final : public EndOfFrameCallback
{
public:
    explicit DelayedDeletionCallback(GfxDelayedDeletor* deletor) : m_Deletor(deletor) {}
    void Run() override { m_Deletor->Run(); }

private:
    GfxDelayedDeletor* m_Deletor;
};

void QueueDelayedDeletion(GfxDelayedDeletor* deletor)
{
    AddEndOfFrameCallback(new DelayedDeletionCallback(deletor), true);
}

struct PlayerGraphicsHost
{
    // Headless, the master context is the EGL host's own; with an OpenGL ES desktop window it is
    // the window's, with a back buffer of its own drawn into the window at each present.
    host::EGLHost egl;
    host::GLBackBuffer windowBackBuffer;
    bool onWindow = false;
    int width = 750;
    int height = 1624;
    std::vector<std::pair<int, std::string>> snapshots;
    int presents = 0;
    std::string error;
    // The Metal device's host: our stand-in device (its GPU completes each command buffer at
    // commit) and the display whose drawables are the back buffer.
    std::unique_ptr<mtl::DisplaySurface> metalDisplay;
    // The main screen of the display manager; its layer is the back buffer.
    DisplayScreen mainScreen;
    DisplayLayerGLES layer;
    int api = apiOpenGLES3;
    bool glesReady = false;
    bool metalReady = false;
};

PlayerGraphicsHost& Host()
{
    static PlayerGraphicsHost host;
    return host;
}

const host::GLBackBuffer& BackBuffer()
{
    PlayerGraphicsHost& h = Host();
    return h.onWindow ? h.windowBackBuffer : h.egl.BackBuffer();
}

bool MakeHostContextCurrent()
{
    return Host().onWindow ? host::MakeDesktopGLContextCurrent() : Host().egl.MakeCurrent();
}

bool ReadBackBuffer(std::vector<uint8_t>& rgba)
{
    return BackBuffer().IsCreated() && MakeHostContextCurrent() && BackBuffer().Read(rgba);
}

bool CreateMasterContext(int api)
{
    PlayerGraphicsHost& h = Host();
    if (h.onWindow)
        return host::MakeDesktopGLContextCurrent();
    if (host::DesktopGLWindowAvailable())
    {
        std::string error;
        if (host::CreateDesktopGLContext(api, error) && h.windowBackBuffer.Create(api, h.width, h.height, error))
        {
            h.onWindow = true;
            std::fprintf(stderr, "vivov-player: presenting through the window's OpenGL ES context\n");
            return true;
        }
        std::fprintf(stderr, "vivov-player: %s; drawing without the window's context\n", error.c_str());
    }
    return h.egl.Create(api, h.width, h.height, h.error);
}

// With a window: the presented back buffer, scaled to the window, then the swap.
void ShowOnWindow()
{
    PlayerGraphicsHost& h = Host();
    int width = 0, height = 0;
    if (!h.onWindow || !host::DesktopGLDrawableSize(width, height))
        return;
    h.windowBackBuffer.DrawInto(0, width, height);
    host::SwapDesktopGLWindow();
}

DisplayConnection* MainDisplay()
{
    DisplayManager* manager = DisplayManager::Instance();
    return manager != nullptr ? manager->mainDisplay() : nullptr;
}

VivovDisplaySurfaceGLES* MainSurface()
{
    DisplayConnection* main = MainDisplay();
    return main != nullptr && main->surface() != nullptr && main->surface()->api != apiMetal ? main->surfaceGLES() : nullptr;
}

// The main display with the parameters (rendering size 0: the screen's size).
void RecreateMainDisplay(const RenderingSurfaceParams& params)
{
    PlayerGraphicsHost& h = Host();
    const host::GLBackBuffer& back = BackBuffer();
    DisplayConnection* main = MainDisplay();
    if (!back.IsCreated() || main == nullptr)
        return;
    h.layer = {back.ColorRenderbuffer(), static_cast<uint32_t>(back.Width()), static_cast<uint32_t>(back.Height())};
    main->createWithLayer(&h.layer, 1.0f);
    main->recreateSurface(params);
}

VivovDisplaySurfaceMTL* MainSurfaceMTL();
void UseMainDisplayAsBackBuffer();

void RecreateMainDisplayForView(const ViewSurfaceParams& view)
{
    if (VivovDisplaySurfaceMTL* metal = MainSurfaceMTL())
    {
        // A Metal main display is remade over its own layer with the view's parameters.
        RenderingSurfaceParams params{};
        params.msaaSampleCount = VivovDesiredMSAASampleCount(view.msaaSampleCount);
        params.renderWidth = params.renderHeight = -1;
        params.srgb = view.srgb;
        params.wideColor = metal->wideColor;
        params.metalFramebufferOnly = metal->framebufferOnly;
        params.metalMemorylessDepth = metal->memorylessDepth;
        params.disableDepthAndStencil = view.disableDepthAndStencil;
        if (MainDisplay()->recreateSurface(params).engineSurfaces)
            UseMainDisplayAsBackBuffer();
        return;
    }
    const VivovDisplaySurfaceGLES* surface = MainSurface();
    if (surface == nullptr || surface->systemFramebuffer == 0)
        return;
    RenderingSurfaceParams params{};
    params.msaaSampleCount = VivovDesiredMSAASampleCount(view.msaaSampleCount);
    // The view asks for its own size: the screen's, which the record takes when given none.
    params.renderWidth = params.renderHeight = -1;
    params.srgb = view.srgb;
    params.disableDepthAndStencil = view.disableDepthAndStencil;
    RecreateMainDisplay(params);
}

// The main screen's present: the frames asked for are saved, and a window shows the frame.
void PresentMainScreen()
{
    PlayerGraphicsHost& h = Host();
    ++h.presents;
    std::vector<uint8_t> pixels;
    for (const auto& [frame, path] : h.snapshots)
    {
        if (frame != h.presents)
            continue;
        std::string error;
        if (pixels.empty() && !ReadBackBuffer(pixels))
            error = "the back buffer cannot be read";
        if (error.empty() && host::WritePNGFile(path, pixels.data(), BackBuffer().Width(), BackBuffer().Height(), error))
            std::fprintf(stderr, "vivov-player: frame %d saved to %s\n", frame, path.c_str());
        else
            std::fprintf(stderr, "vivov-player: frame %d not saved: %s\n", frame, error.c_str());
    }
    ShowOnWindow();
}

// The presented drawable as RGBA rows (the display's format is BGRA8).
bool ReadMetalFrame(mtl::Texture* texture, std::vector<uint8_t>& rgba, int& width, int& height)
{
    if (texture == nullptr || texture->pixelFormat() != mtl::PixelFormatBGRA8Unorm)
        return false;
    width = static_cast<int>(texture->width());
    height = static_cast<int>(texture->height());
    rgba.resize(static_cast<size_t>(width) * height * 4);
    texture->getBytes(rgba.data(), static_cast<size_t>(width) * 4, 0, mtl::MakeRegion(0, 0, texture->width(), texture->height()), 0, 0);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return true;
}

// The main display's Metal record (null before the Metal device is up).
VivovDisplaySurfaceMTL* MainSurfaceMTL()
{
    DisplayConnection* main = MainDisplay();
    return main != nullptr && main->surface() != nullptr && main->surface()->api == apiMetal ? main->surfaceMTL() : nullptr;
}

// The frames asked for are saved from the drawable the frame presents.
void SaveMetalSnapshots(mtl::Drawable* drawable)
{
    PlayerGraphicsHost& h = Host();
    ++h.presents;
    for (const auto& [frame, path] : h.snapshots)
    {
        if (frame != h.presents)
            continue;
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        std::string error = "nothing was drawn into the back buffer";
        if (ReadMetalFrame(drawable != nullptr ? drawable->texture.Get() : nullptr, pixels, width, height) &&
            host::WritePNGFile(path, pixels.data(), width, height, error))
            std::fprintf(stderr, "vivov-player: frame %d saved to %s\n", frame, path.c_str());
        else
            std::fprintf(stderr, "vivov-player: frame %d not saved: %s\n", frame, error.c_str());
    }
}

// The device's present: every display is prepared and presented (the main one on the engine's
// command buffer, which the device commits next).
void PresentMetalFrame(mtl::Drawable* drawable, const GfxDeviceStats&)
{
    PlayerGraphicsHost& h = Host();
    DisplayManager* manager = DisplayManager::Instance();
    if (manager != nullptr && MainSurfaceMTL() != nullptr)
    {
        manager->present();
        return;
    }
    if (h.metalDisplay != nullptr)
        h.metalDisplay->present(drawable);
    SaveMetalSnapshots(drawable);
}

// The engine renders into the main display's surfaces: the device's back buffer takes them.
void UseMainDisplayAsBackBuffer()
{
    VivovDisplaySurfaceMTL* main = MainSurfaceMTL();
    if (main == nullptr || main->renderColorBuffer == nullptr)
        return;
    if (GfxDeviceMetal* device = GetGfxDeviceMetal())
        device->SetBackBufferSurfaces(main->renderColorBuffer, main->renderDepthBuffer);
}

GfxDevice* CreatePlayerMetalDevice(uint32_t)
{
    PlayerGraphicsHost& h = Host();
    h.api = apiMetal;
    mtl::Ref<mtl::Device> device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device(mtl::DeviceConfiguration()));
    device->GetTimeline().SetAutoComplete(true);
    h.metalDisplay = std::make_unique<mtl::DisplaySurface>(device.Get(), static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.height),
                                                           mtl::PixelFormatBGRA8Unorm);
    MetalHost metal;
    metal.device = device;
    metal.display = h.metalDisplay.get();
    metal.present = &PresentMetalFrame;
    metal.resolveSurfaceDrawable = [](RenderSurfaceMetal& surface) { ResolveSurfaceDrawableMTL(&surface); };
    metal.frameEnded = [] {
        if (DisplayManager* manager = DisplayManager::Instance())
            manager->endFrameRendering();
    };
    metal.frameStarted = [] {
        if (DisplayManager* manager = DisplayManager::Instance())
            manager->startFrameRendering();
        UseMainDisplayAsBackBuffer();
    };
    RegisterGfxDeviceMetal(metal);
    host::SetDesktopFrameSource([](std::vector<uint8_t>& rgba, int& width, int& height) {
        PlayerGraphicsHost& host = Host();
        return host.metalDisplay != nullptr && ReadMetalFrame(host.metalDisplay->LastPresented(), rgba, width, height);
    });
    std::fprintf(stderr, "vivov-player: rendering through the Metal device on the recording stand-in\n");
    GfxDevice* gfx = CreateGfxDeviceMetal();
    // The display manager's screens are Metal displays: the main one over the host's display.
    h.metalReady = true;
    InitRenderingMTL();
    if (DisplayConnection* main = MainDisplay())
    {
        main->createWithMetalLayer(h.metalDisplay.get(), 1.0f);
        RenderingSurfaceParams params{};
        params.msaaSampleCount = VivovDesiredMSAASampleCount(1);
        params.renderWidth = params.renderHeight = -1;
        params.srgb = VivovSRGBRequested();
        params.wideColor = VivovWideColorRequested();
        params.metalFramebufferOnly = VivovMetalFramebufferOnly();
        params.metalMemorylessDepth = VivovMetalMemorylessDepth();
        params.disableDepthAndStencil = VivovDisableDepthAndStencilBuffers();
        main->recreateSurface(params);
        if (VivovDisplaySurfaceMTL* surface = MainSurfaceMTL())
            surface->allowScreenshot = 1;
        UseMainDisplayAsBackBuffer();
    }
    return gfx;
}

GfxDevice* CreatePlayerGfxDevice(uint32_t rendererType)
{
    HostGLESHooks hooks = GetHostGLESHooks();
    hooks.renderingAPI = rendererType == kGfxRendererOpenGLES20 ? kHostRenderingAPIOpenGLES2 : kHostRenderingAPIOpenGLES3;
    SetHostGLESHooks(hooks);
    PlayerGraphicsHost& h = Host();
    if (GfxDevice* device = CreateGfxDeviceGLES(rendererType))
    {
        // The main display's surface: until the view asks for other parameters it renders at the
        // screen's size with the quality level's anti-aliasing.
        h.api = hooks.renderingAPI == kHostRenderingAPIOpenGLES2 ? apiOpenGLES2 : apiOpenGLES3;
        InitRenderingGLES(h.api);
        h.glesReady = true;
        RenderingSurfaceParams params{};
        params.msaaSampleCount = VivovDesiredMSAASampleCount(1);
        params.renderWidth = params.renderHeight = -1;
        params.srgb = VivovSRGBRequested();
        params.wideColor = VivovWideColorRequested();
        params.disableDepthAndStencil = VivovDisableDepthAndStencilBuffers();
        RecreateMainDisplay(params);
        if (VivovDisplaySurfaceGLES* surface = MainSurface())
            surface->allowScreenshot = 1;
        return device;
    }
    std::fprintf(stderr, "vivov-player: no OpenGL ES context (%s); drawing on the null device%s\n",
                 h.error.empty() ? "the device could not start" : h.error.c_str(),
                 h.snapshots.empty() ? "" : ", no snapshot is written");
    h.snapshots.clear();
    return CreateNullGfxDeviceTestDouble();
}
} // namespace

RenderSurfaceBase* VivovMainSurfaceColorBuffer()
{
    const VivovDisplaySurfaceGLES* surface = MainSurface();
    return surface != nullptr ? surface->renderColorBuffer : nullptr;
}

RenderSurfaceBase* VivovMainSurfaceDepthBuffer()
{
    const VivovDisplaySurfaceGLES* surface = MainSurface();
    return surface != nullptr ? surface->renderDepthBuffer : nullptr;
}

void VivovBindMainSurfaceTarget()
{
    if (!Host().glesReady)
        return;
    VivovSetRenderTarget(VivovMainSurfaceColorBuffer(), VivovMainSurfaceDepthBuffer());
}

void ConfigurePlayerGraphicsHost(int width, int height, const std::vector<std::pair<int, std::string>>& snapshots)
{
    PlayerGraphicsHost& h = Host();
    h.width = width;
    h.height = height;
    h.snapshots = snapshots;
    // The main screen in pixels; the display manager tells the engine of it.
    h.mainScreen.widthPoints = static_cast<float>(width);
    h.mainScreen.heightPoints = static_cast<float>(height);
    h.mainScreen.nativeScale = 1.0f;
    h.mainScreen.maximumFramesPerSecond = 60;
    if (DisplayManager::Instance() == nullptr)
    {
        DisplayManager::Initialize(&h.mainScreen);
        DisplayManager::Instance()->updateDisplayListCacheInVivov();
    }
}

void RegisterPlayerGraphicsHost()
{
    HostGLESHooks hooks;
    hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
    hooks.createMasterContext = &CreateMasterContext;
    hooks.makeMasterContextCurrent = &MakeHostContextCurrent;
    hooks.getCurrentContext = [] {
        const uintptr_t context = Host().onWindow ? host::DesktopGLCurrentContext() : host::EGLHost::CurrentContext();
        return context != 0 ? context : kNoNativeGLContext;
    };
    hooks.clearCurrentContext = [] {
        if (Host().onWindow)
            host::ClearDesktopGLContext();
        else
            Host().egl.ClearCurrent();
    };
    // Every display is prepared and presented; the main screen's present saves and shows frames.
    hooks.presentFrame = [] {
        if (DisplayManager* manager = DisplayManager::Instance())
            manager->present();
        else
            PresentMainScreen();
    };
    DisplayManagerHost displays;
    displays.selectedRenderingAPI = [] { return Host().api; };
    displays.renderingReady = [] { return Host().glesReady || Host().metalReady; };
    displays.presentMain = [] {
        if (VivovDisplaySurfaceMTL* main = MainSurfaceMTL())
            SaveMetalSnapshots(main->drawable);
        else
            PresentMainScreen();
    };
    SetDisplayManagerHost(displays);
    SetWideColorSupportQuery([] { return VivovWideColorSupported() != 0; });
    hooks.getBackBuffer = [](uint32_t& framebuffer, int& width, int& height) {
        const VivovDisplaySurfaceGLES* surface = MainSurface();
        if (surface != nullptr && surface->systemFramebuffer != 0)
        {
            framebuffer = RenderingFramebufferGLES(*surface);
            width = static_cast<int>(surface->renderWidth);
            height = static_cast<int>(surface->renderHeight);
            return;
        }
        framebuffer = BackBuffer().Framebuffer();
        width = BackBuffer().Width();
        height = BackBuffer().Height();
    };
    SetHostGLESHooks(hooks);
    // A plain desktop window shows the last presented frame, read back (an OpenGL ES window is
    // drawn at each present instead).
    host::SetDesktopFrameSource([](std::vector<uint8_t>& rgba, int& width, int& height) {
        if (!ReadBackBuffer(rgba))
            return false;
        width = BackBuffer().Width();
        height = BackBuffer().Height();
        return true;
    });
    // A client stands in front of the back end in the single- and multi-threaded modes.
    RegisterGfxDeviceClient();
    RegisterGfxPluginInterfaces();
    SetGfxDelayedDeletionHook(&QueueDelayedDeletion);
    SetGfxBackendFactory(kGfxRendererOpenGLES20, &CreatePlayerGfxDevice);
    SetGfxBackendFactory(kGfxRendererOpenGLES3x, &CreatePlayerGfxDevice);
    // Chosen with --graphics-api metal.
    SetGfxBackendFactory(kGfxRendererMetal, &CreatePlayerMetalDevice);
    SetMainDisplaySurfaceRecreator(&RecreateMainDisplayForView);
    // Every engine step starts drawing into the main display's surface.
    PlayerLoopTickScope tick;
    tick.enter = &VivovBindMainSurfaceTarget;
    SetPlayerLoopTickScope(tick);
}
