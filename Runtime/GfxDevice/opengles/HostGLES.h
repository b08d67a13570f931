#pragma once
// What the OpenGL ES device asks of the host: the master GL context for an API version, making it
// current, the current native context, presenting a frame, the context-loss query and the
// framebuffer that stands for the back buffer. The host installs its functions at start-up; without
// them every request fails and no OpenGL ES device is made.

#include <cstdint>

// The marker of "no native context".
constexpr uintptr_t kNoNativeGLContext = 0xdeaddeaddeaddeadull;

struct HostGLESHooks
{
    // The host's rendering API (2 OpenGL ES 2, 3 OpenGL ES 3).
    int renderingAPI = 0;
    // Creates (or finds) the master context for API 2 or 3 and makes it current; false when none.
    bool (*createMasterContext)(int api) = nullptr;
    bool (*makeMasterContextCurrent)() = nullptr;
    // The current native context of the calling thread; kNoNativeGLContext when none.
    uintptr_t (*getCurrentContext)() = nullptr;
    void (*clearCurrentContext)() = nullptr;
    // Shows the finished frame.
    void (*presentFrame)() = nullptr;
    // False when the query itself failed; lost tells whether the context was lost.
    bool (*queryContextLost)(bool& lost) = nullptr;
    // The framebuffer object and size of the back buffer (0 is the context's own surface).
    void (*getBackBuffer)(uint32_t& framebuffer, int& width, int& height) = nullptr;
};

void SetHostGLESHooks(const HostGLESHooks& hooks);
const HostGLESHooks& GetHostGLESHooks();

int GetHostRenderingAPI();
bool CreateMasterGraphicsContext(int api);
bool MakeMasterContextCurrent();
uintptr_t GetCurrentGLContext();
void ClearCurrentGLContext();
void PresentHostFrame();
bool QueryGLContextLost(bool& lost);
void GetHostBackBuffer(uint32_t& framebuffer, int& width, int& height);

// The engine's framebuffer binding for host code: kind 0 the draw framebuffer, 1 the read one.
// Through the OpenGL ES device's binding cache when that device is running, so the cache always
// matches what the host bound.
void VivovBindGLESFramebuffer(int kind, uint32_t framebuffer);
// Registers a display's pair of engine surfaces with the display's framebuffer on the running
// OpenGL ES device (nothing without one).
struct RenderSurfaceBase;
void VivovRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
