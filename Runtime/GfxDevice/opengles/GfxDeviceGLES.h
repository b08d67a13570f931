#pragma once
// The graphics device over OpenGL ES 2.0/3.x and desktop OpenGL core contexts. It runs on the main
// thread (the OpenGL ES renderer types are always driven directly), on the master context the host
// creates, and draws into the framebuffer the host names as the back buffer.

#include <map>

#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

// One native GL context the device has rendered with: framebuffer objects and vertex arrays are
// not shared between contexts, so each keeps its own.
struct ContextRecordGLES
{
    uintptr_t context = 0;
    GLWrapperGLES* wrapper = nullptr;
    GLuint vertexArray = 0;
    GLuint backBufferFramebuffer = 0;
};

struct ContextRegistryGLES
{
    std::map<uintptr_t, ContextRecordGLES*> records;
    uintptr_t currentHandle;
    ContextRecordGLES* current = nullptr;
    uintptr_t masterHandle;
    ContextRecordGLES* master = nullptr;
    ContextRegistryGLES();
    ~ContextRegistryGLES();
};

class GfxDeviceGLES : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;
    // Creates the master context through the host and starts the GL layer; false when the host has
    // no context to give.
    bool Init(int level);

    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetContextLevel() const override;
    void BlendBarrier() override;
    void BeginFrame() override;
    void EndFrame() override;
    void SetupFrame() override {}
    void PresentFrame() override;
    bool ShouldPresentAfterDraw() const override { return true; }
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override;
    void Flush() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SetSRGBWrite(bool enable) override { m_RequestedSRGBWrite = enable; }
    bool GetSRGBWrite() override { return false; }

    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    void SetViewport(const GfxRectInt& rect) override;
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY) override;

    // The context switch: handle 1 is the master context.
    void ApplyDefaultStateForContext(uintptr_t handle);
    GLWrapperGLES& GetWrapper() { return m_Wrapper; }
    const ContextRegistryGLES* GetContextRegistry() const { return m_Registry; }
    bool GetRequestedSRGBWrite() const { return m_RequestedSRGBWrite; }
    // Binds the current context's back-buffer framebuffer.
    void BindBackBuffer();

private:
    bool ReadPixelsRGBA(int x, int y, int width, int height, uint8_t* rgba32, size_t rowBytes);

    ContextRegistryGLES* m_Registry = nullptr;
    GLWrapperGLES m_Wrapper;
    bool m_RequestedSRGBWrite = false;
    bool m_ScissorOn = false;
};

// The log-line name of a context level (" <OpenGL ES 3.0>", or its "(no extensions)" form).
const char* GetGLESLevelName(int level, bool forceClamped);
// The device for renderer 8, 11 or 17; null when it cannot be made.
GfxDevice* CreateGfxDeviceGLES(uint32_t rendererType);
// Installs CreateGfxDeviceGLES as the back end of renderers 8, 11 and 17.
void RegisterGfxDeviceGLES();
