#include "Classes/engine/DisplaySurfaceGLES.h"
#include "Classes/engine/DisplaySurfaceMTL.h"

#include <string_view>

#include <GLES3/gl3.h>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTargetUtilities.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/ColorGamut.h"
#include "Runtime/Misc/MemorylessDepth.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
bool g_DiscardSupported = false;
bool g_MSAASupported = false;
bool g_PackedDepthStencilSupported = false;

bool HasGLExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e != nullptr && std::string_view(e) == name)
            return true;
    }
    return false;
}

// The depth and stencil attachments (and colour when asked) of the framebuffer bound for reading
// or drawing are of no use to the next frame.
void DiscardAttachments(GLenum target, bool color)
{
    const GLenum all[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    glInvalidateFramebuffer(target, color ? 3 : 2, color ? all : all + 1);
}
} // namespace

void InitRenderingGLES(int api)
{
    if (api == apiOpenGLES3)
    {
        g_DiscardSupported = g_MSAASupported = g_PackedDepthStencilSupported = true;
        return;
    }
    g_DiscardSupported = HasGLExtension("GL_EXT_discard_framebuffer");
    g_MSAASupported = HasGLExtension("GL_APPLE_framebuffer_multisample");
    g_PackedDepthStencilSupported = HasGLExtension("GL_OES_packed_depth_stencil");
}

bool IsDisplayMSAASupported()
{
    return g_MSAASupported;
}

void SetDisplayMSAASupported(bool supported)
{
    g_MSAASupported = supported;
}

void CreateSystemSurfaceGLES(VivovDisplaySurfaceGLES& s)
{
    DestroySystemSurfaceGLES(s);
    s.colorFormat = GL_RGBA8;
    // The layer's own colour storage is what the screen shows.
    s.systemColorRenderbuffer = s.layer != nullptr ? s.layer->colorRenderbuffer : 0;
    glGenFramebuffers(1, &s.systemFramebuffer);
    VivovBindGLESFramebuffer(0, s.systemFramebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.systemColorRenderbuffer);
}

void DestroySystemSurfaceGLES(VivovDisplaySurfaceGLES& s)
{
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    VivovBindGLESFramebuffer(0, 0);
    // The colour storage stays the layer's; only the link to it goes.
    s.systemColorRenderbuffer = 0;
    if (s.targetFramebuffer == 0 && s.msaaFramebuffer == 0 && s.depthRenderbuffer != 0)
    {
        glDeleteRenderbuffers(1, &s.depthRenderbuffer);
        s.depthRenderbuffer = 0;
    }
    if (s.systemFramebuffer != 0)
    {
        glDeleteFramebuffers(1, &s.systemFramebuffer);
        s.systemFramebuffer = 0;
    }
}

void CreateRenderingSurfaceGLES(VivovDisplaySurfaceGLES& s)
{
    DestroyRenderingSurfaceGLES(s);
    if (s.renderWidth != s.systemWidth || s.renderHeight != s.systemHeight || s.useCVTextureCache != 0)
    {
        // No video texture cache on this host: the target is a plain texture.
        glGenTextures(1, &s.targetColorRT);
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, s.targetColorRT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(s.renderWidth), static_cast<GLsizei>(s.renderHeight), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &s.targetFramebuffer);
        VivovBindGLESFramebuffer(0, s.targetFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.targetColorRT, 0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    }
    if (g_MSAASupported && s.msaaSampleCount > 1)
    {
        glGenRenderbuffers(1, &s.msaaColorRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, s.msaaColorRenderbuffer);
        glGenFramebuffers(1, &s.msaaFramebuffer);
        VivovBindGLESFramebuffer(0, s.msaaFramebuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s.msaaSampleCount, s.colorFormat, static_cast<GLsizei>(s.renderWidth),
                                         static_cast<GLsizei>(s.renderHeight));
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.msaaColorRenderbuffer);
    }
}

void DestroyRenderingSurfaceGLES(VivovDisplaySurfaceGLES& s)
{
    if (s.targetColorRT != 0)
    {
        glDeleteTextures(1, &s.targetColorRT);
        s.targetColorRT = 0;
    }
    VivovBindGLESFramebuffer(0, 0);
    VivovBindGLESFramebuffer(1, 0);
    for (uint32_t* framebuffer : {&s.targetFramebuffer, &s.msaaFramebuffer})
        if (*framebuffer != 0)
        {
            glDeleteFramebuffers(1, framebuffer);
            *framebuffer = 0;
        }
    if (s.msaaColorRenderbuffer != 0)
    {
        glDeleteRenderbuffers(1, &s.msaaColorRenderbuffer);
        s.msaaColorRenderbuffer = 0;
    }
}

void CreateSharedDepthbufferGLES(VivovDisplaySurfaceGLES& s)
{
    DestroySharedDepthbufferGLES(s);
    if (s.disableDepthAndStencil != 0)
        return;
    s.depthFormat = g_PackedDepthStencilSupported ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    glGenRenderbuffers(1, &s.depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s.depthRenderbuffer);
    const GLsizei w = static_cast<GLsizei>(s.renderWidth), h = static_cast<GLsizei>(s.renderHeight);
    if (!g_MSAASupported || s.msaaSampleCount <= 1)
        glRenderbufferStorage(GL_RENDERBUFFER, s.depthFormat, w, h);
    else
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s.msaaSampleCount, s.depthFormat, w, h);
    VivovBindGLESFramebuffer(0, RenderingFramebufferGLES(s));
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depthRenderbuffer);
    if (g_PackedDepthStencilSupported)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.depthRenderbuffer);
}

void DestroySharedDepthbufferGLES(VivovDisplaySurfaceGLES& s)
{
    if (s.depthRenderbuffer != 0)
    {
        glDeleteRenderbuffers(1, &s.depthRenderbuffer);
        s.depthRenderbuffer = 0;
    }
}

uint32_t RenderingFramebufferGLES(const VivovDisplaySurfaceGLES& s)
{
    if (s.msaaFramebuffer != 0)
        return s.msaaFramebuffer;
    if (s.targetFramebuffer != 0)
        return s.targetFramebuffer;
    return s.systemFramebuffer;
}

namespace
{
GfxDeviceGLES* DisplayDeviceForBlit()
{
    return IsGfxDevice() ? dynamic_cast<GfxDeviceGLES*>(GetRealGfxDevicePtr()) : nullptr;
}
} // namespace

void PreparePresentGLES(VivovDisplaySurfaceGLES& s)
{
    const GLint w = static_cast<GLint>(s.renderWidth), h = static_cast<GLint>(s.renderHeight);
    GLint scissor = GL_FALSE;
    glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    if (g_MSAASupported && s.msaaSampleCount > 1 && s.msaaFramebuffer != 0)
    {
        VivovBindGLESFramebuffer(1, s.msaaFramebuffer);
        VivovBindGLESFramebuffer(0, s.targetFramebuffer != 0 ? s.targetFramebuffer : s.systemFramebuffer);
        DiscardAttachments(GL_READ_FRAMEBUFFER, false);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // A rendering surface of another size is drawn into the system surface: through the screen
    // manager's blit texture once the engine's surfaces exist, else as a framebuffer copy.
    if (s.targetColorRT != 0 && s.systemColorBuffer != nullptr && s.systemDepthBuffer != nullptr && DisplayDeviceForBlit() != nullptr)
    {
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        VivovBlitToBackbuffer(s.resolvedColorBuffer != nullptr ? s.resolvedColorBuffer : s.renderColorBuffer, s.systemColorBuffer, s.systemDepthBuffer);
        // The blit left the device's defaults: scissor off.
        scissor = GL_FALSE;
    }
    else if (s.targetColorRT != 0 && s.systemFramebuffer != 0)
    {
        VivovBindGLESFramebuffer(1, s.targetFramebuffer);
        VivovBindGLESFramebuffer(0, s.systemFramebuffer);
        glBlitFramebuffer(0, 0, w, h, 0, 0, static_cast<GLint>(s.systemWidth), static_cast<GLint>(s.systemHeight), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    if (g_DiscardSupported)
    {
        if (s.msaaFramebuffer != 0)
        {
            VivovBindGLESFramebuffer(1, s.msaaFramebuffer);
            DiscardAttachments(GL_READ_FRAMEBUFFER, true);
        }
        if (s.targetFramebuffer != 0)
        {
            VivovBindGLESFramebuffer(0, s.targetFramebuffer);
            DiscardAttachments(GL_DRAW_FRAMEBUFFER, true);
        }
        VivovBindGLESFramebuffer(0, s.systemFramebuffer);
        DiscardAttachments(GL_DRAW_FRAMEBUFFER, false);
    }
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

DisplaySurfaceRebuild DecideDisplaySurfaceRebuild(VivovDisplaySurfaceGLES& s, const RenderingSurfaceParams& p, uint32_t screenWidth,
                                                  uint32_t screenHeight, bool msaaSupported)
{
    return DecideDisplaySurfaceRebuild(static_cast<VivovDisplaySurfaceBase&>(s), p, screenWidth, screenHeight, msaaSupported, s.systemFramebuffer == 0);
}

DisplaySurfaceRebuild DecideDisplaySurfaceRebuild(VivovDisplaySurfaceBase& s, const RenderingSurfaceParams& p, uint32_t screenWidth,
                                                  uint32_t screenHeight, bool msaaSupported, bool systemMissing)
{
    const bool systemSizeChanged = screenWidth != s.systemWidth || screenHeight != s.systemHeight;
    const bool msaaChanged = msaaSupported && p.msaaSampleCount != s.msaaSampleCount;
    const bool renderSizeChanged = (p.renderWidth > 0 && static_cast<uint32_t>(p.renderWidth) != s.renderWidth) ||
                                   (p.renderHeight > 0 && static_cast<uint32_t>(p.renderHeight) != s.renderHeight) ||
                                   (p.renderWidth <= 0 && s.systemWidth != s.renderWidth) ||
                                   (p.renderHeight <= 0 && s.renderHeight != s.systemHeight);
    const bool cacheChanged = p.useCVTextureCache != s.useCVTextureCache;
    const bool memorylessChanged = p.metalMemorylessDepth != s.memorylessDepth;
    const bool depthDisabledChanged = p.disableDepthAndStencil != s.disableDepthAndStencil;

    s.disableDepthAndStencil = p.disableDepthAndStencil;
    s.systemWidth = screenWidth;
    s.systemHeight = screenHeight;
    s.renderWidth = p.renderWidth > 0 ? static_cast<uint32_t>(p.renderWidth) : s.systemWidth;
    s.renderHeight = p.renderHeight > 0 ? static_cast<uint32_t>(p.renderHeight) : s.systemHeight;
    s.msaaSampleCount = msaaSupported ? p.msaaSampleCount : 0;
    s.srgb = p.srgb;
    s.wideColor = p.wideColor;
    s.useCVTextureCache = p.useCVTextureCache;
    s.memorylessDepth = p.metalMemorylessDepth;

    DisplaySurfaceRebuild r;
    r.system = systemSizeChanged || systemMissing;
    r.rendering = renderSizeChanged || systemSizeChanged || cacheChanged || msaaChanged;
    r.depth = memorylessChanged || depthDisabledChanged || renderSizeChanged || systemSizeChanged || msaaChanged;
    r.engineSurfaces = r.system || r.rendering || r.depth;
    return r;
}

DisplaySurfaceRebuild RecreateDisplaySurfaceGLES(VivovDisplaySurfaceGLES& s, const RenderingSurfaceParams& params, uint32_t screenWidth,
                                                 uint32_t screenHeight)
{
    s.api = s.api == 0 ? apiOpenGLES3 : s.api;
    const DisplaySurfaceRebuild r = DecideDisplaySurfaceRebuild(s, params, screenWidth, screenHeight, g_MSAASupported);
    if (r.system)
        CreateSystemSurfaceGLES(s);
    if (r.rendering)
        CreateRenderingSurfaceGLES(s);
    if (r.depth)
        CreateSharedDepthbufferGLES(s);
    if (r.engineSurfaces)
        CreateRenderBuffersGLES(s);
    return r;
}

void DestroyDisplaySurfaceGLES(VivovDisplaySurfaceGLES& s)
{
    DestroySystemSurfaceGLES(s);
    DestroyRenderingSurfaceGLES(s);
    DestroySharedDepthbufferGLES(s);
    DestroyRenderBuffersGLES(s);
}

namespace
{
GfxDeviceGLES* DisplayDevice()
{
    return dynamic_cast<GfxDeviceGLES*>(GetRealGfxDevicePtr());
}

// Metal displays' surfaces come from the Metal device.
GfxDeviceMetal* DisplayDeviceMetal()
{
    return GetGfxDeviceMetal();
}

void DestroyAndClear(RenderSurfaceBase*& surface)
{
    VivovDestroyExternalSurface(surface);
    surface = nullptr;
}
} // namespace

RenderSurfaceBase* VivovCreateExternalSurfaceGLES(RenderSurfaceBase* surface, bool isColor, uint32_t texture, uint32_t renderbuffer, uint32_t format,
                                                  const DisplayBufferDesc& desc)
{
    GfxDeviceGLES* device = DisplayDevice();
    if (device == nullptr)
        return surface;
    return device->CreateExternalSurface(surface, isColor, texture, renderbuffer, format, static_cast<int>(desc.width), static_cast<int>(desc.height),
                                         static_cast<int>(desc.samples), desc.backbuffer != 0);
}

RenderSurfaceBase* VivovCreateDummySurface(RenderSurfaceBase* surface, bool isColor, const DisplayBufferDesc& desc)
{
    if (GfxDeviceMetal* metal = DisplayDeviceMetal())
        return metal->CreateDummySurface(surface, isColor, desc.width, desc.height, desc.samples, desc.backbuffer != 0);
    GfxDeviceGLES* device = DisplayDevice();
    if (device == nullptr)
        return surface;
    return device->CreateDummySurface(surface, isColor, static_cast<int>(desc.width), static_cast<int>(desc.height), static_cast<int>(desc.samples),
                                      desc.backbuffer != 0);
}

void VivovDestroyExternalSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (GfxDeviceMetal* metal = DisplayDeviceMetal())
        metal->DestroyExternalSurface(surface);
    else if (GfxDeviceGLES* device = DisplayDevice())
        device->DestroyExternalSurface(surface);
}

void CreateRenderBuffersGLES(VivovDisplaySurfaceGLES& s)
{
    if (DisplayDevice() == nullptr)
        return;
    DisplayBufferDesc rendering;
    rendering.width = s.renderWidth;
    rendering.height = s.renderHeight;
    rendering.samples = static_cast<uint32_t>(s.msaaSampleCount > 1 ? s.msaaSampleCount : 1);
    DisplayBufferDesc system;
    system.width = s.systemWidth;
    system.height = s.systemHeight;
    // What the engine renders into.
    uint32_t texture = 0, renderbuffer = 0;
    if (s.msaaFramebuffer != 0)
        renderbuffer = s.msaaColorRenderbuffer;
    else if (s.targetFramebuffer != 0)
        texture = s.targetColorRT;
    else
        renderbuffer = s.systemColorRenderbuffer;
    s.renderColorBuffer = VivovCreateExternalSurfaceGLES(s.renderColorBuffer, true, texture, renderbuffer, s.colorFormat, rendering);
    if (s.depthRenderbuffer != 0)
        s.renderDepthBuffer = VivovCreateExternalSurfaceGLES(s.renderDepthBuffer, false, 0, s.depthRenderbuffer, s.depthFormat, rendering);
    else
        s.renderDepthBuffer = VivovCreateDummySurface(s.renderDepthBuffer, false, rendering);
    VivovRegisterGLESFramebuffer(s.renderColorBuffer, s.renderDepthBuffer, RenderingFramebufferGLES(s));
    DestroyAndClear(s.systemColorBuffer);
    DestroyAndClear(s.systemDepthBuffer);
    DestroyAndClear(s.resolvedColorBuffer);
    if (s.msaaFramebuffer != 0 || s.targetFramebuffer != 0)
    {
        s.systemColorBuffer = VivovCreateExternalSurfaceGLES(nullptr, true, 0, s.systemColorRenderbuffer, s.colorFormat, system);
        s.systemDepthBuffer = VivovCreateDummySurface(nullptr, false, system);
        VivovRegisterGLESFramebuffer(s.systemColorBuffer, s.systemDepthBuffer, s.systemFramebuffer);
        if (s.msaaFramebuffer != 0 && s.targetFramebuffer != 0)
            s.resolvedColorBuffer = VivovCreateExternalSurfaceGLES(nullptr, true, s.targetColorRT, 0, s.colorFormat, rendering);
    }
}

void DestroyRenderBuffersGLES(VivovDisplaySurfaceGLES& s)
{
    DestroyAndClear(s.renderColorBuffer);
    DestroyAndClear(s.systemColorBuffer);
    DestroyAndClear(s.renderDepthBuffer);
    DestroyAndClear(s.systemDepthBuffer);
    DestroyAndClear(s.resolvedColorBuffer);
}

int32_t VivovDesiredMSAASampleCount(int32_t defaultSampleCount)
{
    int32_t samples = defaultSampleCount;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality != nullptr && !quality->GetLevels().empty())
        samples = GetCurrentQualitySetting().antiAliasing;
    if (samples <= 0)
        return 1;
    return samples > 4 ? 4 : samples;
}

namespace
{
const PlayerSettings* Settings()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    return o != nullptr && o->IsDerivedFrom(&NativeType::PlayerSettings) ? static_cast<const PlayerSettings*>(o) : nullptr;
}
} // namespace

int32_t VivovSRGBRequested()
{
    const PlayerSettings* settings = Settings();
    return settings != nullptr && settings->GetActiveColorSpace() == 1 ? 1 : 0;
}

int32_t VivovWideColorRequested()
{
    return GetActiveColorGamut() == kColorGamutDisplayP3 ? 1 : 0;
}

int32_t VivovWideColorSupported()
{
    // Neither the OpenGL ES device nor this host's screens report wide colour.
    return 0;
}

int32_t VivovColorGamutSupported(int32_t gamut)
{
    if (gamut == kColorGamutSRGB)
        return 1;
    return gamut == kColorGamutDisplayP3 ? VivovWideColorSupported() : 0;
}

int32_t VivovMetalFramebufferOnly()
{
    const PlayerSettings* settings = Settings();
    return settings != nullptr && settings->metalFramebufferOnly ? 1 : 0;
}

int32_t VivovMetalMemorylessDepth()
{
    if (!UseMemorylessDepth(GetMemorylessDepthFlag()))
        return 0;
    return GetGraphicsCaps().hasMemorylessRenderTextures != 0 ? 1 : 0;
}

int32_t VivovDisableDepthAndStencilBuffers()
{
    const PlayerSettings* settings = Settings();
    return settings != nullptr && settings->disableDepthAndStencilBuffers ? 1 : 0;
}

void VivovSetRenderTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice* device = IsGfxDevice() ? GetGfxDevicePtr() : nullptr;
    if (device == nullptr || (color == nullptr && depth == nullptr))
        return;
    RenderTargetSetup setup;
    setup.colors[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.colorLoad[0] = 0;
    setup.colorStore[0] = 0;
    setup.depthLoad = 0;
    setup.depthStore = 0;
    setup.mipLevel = 0;
    setup.cubeFace = -1;
    setup.depthSlice = 0;
    DiscardMemorylessActions(setup);
    device->SetRenderTargets(setup);
}

namespace
{
// The screen manager's blitter: made once per device on first use.
struct ScreenBlitterGLES
{
    GfxDeviceGLES* device = nullptr;
    TextureBlitterGLES blitter;
};
ScreenBlitterGLES g_ScreenBlitter;
} // namespace

void VivovBlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* destinationColor, RenderSurfaceBase* destinationDepth)
{
    if (GetGfxDeviceMetal() != nullptr)
    {
        BlitToBackbufferMTL(source, destinationColor, destinationDepth);
        return;
    }
    GfxDeviceGLES* device = DisplayDeviceForBlit();
    LowerResBlitTexture* blit = GetLowerResBlitTexture(GetScreenManagerPtr());
    if (device == nullptr || blit == nullptr || source == nullptr || destinationColor == nullptr)
        return;
    const TextureID id = blit->GetTextureID();
    TextureGLES* record = GetTextureGLES(id);
    if (record == nullptr)
    {
        // A record of its own with no GL name: it borrows the source's name for each blit.
        record = new TextureGLES();
        record->external = true;
        UpdateResource(id, reinterpret_cast<intptr_t>(record));
        if (GetTextureGLES(id) != record)
        {
            delete record;
            return;
        }
    }
    // A source out of range or without a texture has nothing to draw this frame.
    const TextureGLES* from = source->textureID != 0 ? GetTextureGLES(source->textureID) : nullptr;
    if (from == nullptr || from->name == 0)
        return;
    record->name = from->name;
    record->target = GL_TEXTURE_2D;
    record->width = source->width;
    record->height = source->height;
    record->format = from->format;
    record->external = true;
    blit->SetSize(source->width, source->height);

    RenderTargetSetup setup;
    setup.colors[0] = destinationColor;
    setup.colorCount = 1;
    setup.depth = destinationDepth;
    setup.colorLoad[0] = 2;
    setup.colorStore[0] = 0;
    setup.depthLoad = 2;
    setup.depthStore = 0;
    setup.cubeFace = -1;
    device->SetRenderTargets(setup);
    device->PrepareForFullscreenBlit();
    device->SetViewport(GfxRectInt{0, 0, destinationColor->width, destinationColor->height});
    if (g_ScreenBlitter.device != device)
    {
        // The previous device's objects went with its context.
        g_ScreenBlitter = ScreenBlitterGLES();
        g_ScreenBlitter.device = device;
    }
    if (g_ScreenBlitter.blitter.Prepare(device->GetWrapper(), 0, 0))
        g_ScreenBlitter.blitter.BlitFull(device->GetWrapper(), id);
    // The blitter set GL state past the device's caches.
    device->InvalidateState();
}

void VivovDisableRenderBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (DisplayDeviceForBlit() != nullptr)
        glFinish();
    Camera::ResetTargetBuffersUsing(color, depth);
}
