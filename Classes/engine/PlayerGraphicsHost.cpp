#include "Classes/engine/PlayerGraphicsHost.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "platform/egl/EGLHost.h"
#include "platform/host/HostPlatform.h"

namespace
{
struct PlayerGraphicsHost
{
    host::EGLHost egl;
    int width = 750;
    int height = 1624;
    std::vector<std::pair<int, std::string>> snapshots;
    int presents = 0;
    std::string error;
};

PlayerGraphicsHost& Host()
{
    static PlayerGraphicsHost host;
    return host;
}

void SaveSnapshots()
{
    PlayerGraphicsHost& h = Host();
    ++h.presents;
    std::vector<uint8_t> pixels;
    for (const auto& [frame, path] : h.snapshots)
    {
        if (frame != h.presents)
            continue;
        std::string error;
        if (pixels.empty() && !h.egl.ReadBackBuffer(pixels))
            error = "the back buffer cannot be read";
        if (error.empty() && host::WritePNGFile(path, pixels.data(), h.egl.Width(), h.egl.Height(), error))
            std::fprintf(stderr, "vivov-player: frame %d saved to %s\n", frame, path.c_str());
        else
            std::fprintf(stderr, "vivov-player: frame %d not saved: %s\n", frame, error.c_str());
    }
}

GfxDevice* CreatePlayerGfxDevice(uint32_t rendererType)
{
    HostGLESHooks hooks = GetHostGLESHooks();
    hooks.renderingAPI = rendererType == kGfxRendererOpenGLES20 ? kHostRenderingAPIOpenGLES2 : kHostRenderingAPIOpenGLES3;
    SetHostGLESHooks(hooks);
    if (GfxDevice* device = CreateGfxDeviceGLES(rendererType))
        return device;
    PlayerGraphicsHost& h = Host();
    std::fprintf(stderr, "vivov-player: no OpenGL ES context (%s); drawing on the null device%s\n",
                 h.error.empty() ? "the device could not start" : h.error.c_str(),
                 h.snapshots.empty() ? "" : ", no snapshot is written");
    h.snapshots.clear();
    return CreateNullGfxDeviceTestDouble();
}
} // namespace

void ConfigurePlayerGraphicsHost(int width, int height, const std::vector<std::pair<int, std::string>>& snapshots)
{
    PlayerGraphicsHost& h = Host();
    h.width = width;
    h.height = height;
    h.snapshots = snapshots;
}

void RegisterPlayerGraphicsHost()
{
    HostGLESHooks hooks;
    hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
    hooks.createMasterContext = [](int api) { return Host().egl.Create(api, Host().width, Host().height, Host().error); };
    hooks.makeMasterContextCurrent = [] { return Host().egl.MakeCurrent(); };
    hooks.getCurrentContext = [] {
        const uintptr_t context = host::EGLHost::CurrentContext();
        return context != 0 ? context : kNoNativeGLContext;
    };
    hooks.clearCurrentContext = [] { Host().egl.ClearCurrent(); };
    hooks.presentFrame = &SaveSnapshots;
    hooks.getBackBuffer = [](uint32_t& framebuffer, int& width, int& height) {
        framebuffer = Host().egl.BackBufferFramebuffer();
        width = Host().egl.Width();
        height = Host().egl.Height();
    };
    SetHostGLESHooks(hooks);
    // The desktop window shows the last presented frame.
    host::SetDesktopFrameSource([](std::vector<uint8_t>& rgba, int& width, int& height) {
        if (!Host().egl.IsCreated() || !Host().egl.ReadBackBuffer(rgba))
            return false;
        width = Host().egl.Width();
        height = Host().egl.Height();
        return true;
    });
    SetGfxBackendFactory(kGfxRendererOpenGLES20, &CreatePlayerGfxDevice);
    SetGfxBackendFactory(kGfxRendererOpenGLES3x, &CreatePlayerGfxDevice);
}
