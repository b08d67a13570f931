#include "Runtime/GfxDevice/opengles/HostGLES.h"

namespace
{
HostGLESHooks g_HostGLESHooks;
}

void SetHostGLESHooks(const HostGLESHooks& hooks)
{
    g_HostGLESHooks = hooks;
}

const HostGLESHooks& GetHostGLESHooks()
{
    return g_HostGLESHooks;
}

int GetHostRenderingAPI()
{
    return g_HostGLESHooks.renderingAPI;
}

bool CreateMasterGraphicsContext(int api)
{
    return g_HostGLESHooks.createMasterContext != nullptr && g_HostGLESHooks.createMasterContext(api);
}

bool MakeMasterContextCurrent()
{
    return g_HostGLESHooks.makeMasterContextCurrent != nullptr && g_HostGLESHooks.makeMasterContextCurrent();
}

uintptr_t GetCurrentGLContext()
{
    return g_HostGLESHooks.getCurrentContext != nullptr ? g_HostGLESHooks.getCurrentContext() : kNoNativeGLContext;
}

void ClearCurrentGLContext()
{
    if (g_HostGLESHooks.clearCurrentContext != nullptr)
        g_HostGLESHooks.clearCurrentContext();
}

void PresentHostFrame()
{
    if (g_HostGLESHooks.presentFrame != nullptr)
        g_HostGLESHooks.presentFrame();
}

bool QueryGLContextLost(bool& lost)
{
    lost = false;
    return g_HostGLESHooks.queryContextLost == nullptr || g_HostGLESHooks.queryContextLost(lost);
}

void GetHostBackBuffer(uint32_t& framebuffer, int& width, int& height)
{
    framebuffer = 0;
    width = height = 0;
    if (g_HostGLESHooks.getBackBuffer != nullptr)
        g_HostGLESHooks.getBackBuffer(framebuffer, width, height);
}
