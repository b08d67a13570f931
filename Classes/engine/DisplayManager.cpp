#include "Classes/engine/DisplayManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <GLES3/gl3.h>

#include "Classes/HostInterface.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "platform/metal/Metal.h"

namespace
{
DisplayManagerHost g_Host;
DisplayManager* g_Instance = nullptr;

// Misuse of the manager is a programming error: said on the console with the place it was caught.
void DisplayManagerAssert(int line, const char* text)
{
    std::fprintf(stderr, "Assertion failed (DisplayManager.mm:%d): %s\n", line, text);
}

int SelectedAPI()
{
    return g_Host.selectedRenderingAPI != nullptr ? g_Host.selectedRenderingAPI() : apiOpenGLES3;
}

bool RenderingReady()
{
    return g_Host.renderingReady != nullptr && g_Host.renderingReady();
}
} // namespace

void SetDisplayManagerHost(const DisplayManagerHost& host)
{
    g_Host = host;
}

// ---- DisplayConnection -------------------------------------------------------------------------

DisplayConnection::DisplayConnection(DisplayScreen* screen) : m_Screen(screen)
{
    m_ScreenSize[0] = static_cast<double>(screen->widthPoints) * VivovScreenScaleFactor(screen);
    m_ScreenSize[1] = static_cast<double>(screen->heightPoints) * VivovScreenScaleFactor(screen);
}

DisplayConnection::~DisplayConnection()
{
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        FreeDisplaySurfaceMTL(surfaceMTL());
        m_Surface = nullptr;
    }
    if (m_Surface != nullptr)
    {
        if (m_Surface->api != apiMetal && RenderingReady())
            DestroyDisplaySurfaceGLES(*surfaceGLES());
        std::free(m_Surface);
        m_Surface = nullptr;
    }
    if (m_OwnLayer != nullptr && m_OwnLayer->colorRenderbuffer != 0 && RenderingReady())
        glDeleteRenderbuffers(1, &m_OwnLayer->colorRenderbuffer);
}

void DisplayConnection::createWithLayer(DisplayLayerGLES* layer, float contentScale)
{
    m_Layer = layer;
    m_ContentScale = contentScale;
    // The layer's bounds in points, rounded, times the content scale.
    m_ScreenSize[0] = contentScale * std::round(layer->width / contentScale);
    m_ScreenSize[1] = contentScale * std::round(layer->height / contentScale);
}

void DisplayConnection::createWithMetalLayer(mtl::DisplaySurface* layer, float contentScale)
{
    m_MetalLayer = layer;
    m_ContentScale = contentScale;
    if (layer == nullptr)
        return;
    m_ScreenSize[0] = contentScale * std::round(layer->width() / contentScale);
    m_ScreenSize[1] = contentScale * std::round(layer->height() / contentScale);
}

void DisplayConnection::createView(bool forRendering)
{
    (void)forRendering;
    if (g_Instance != nullptr && g_Instance->mainDisplay() == this)
    {
        DisplayManagerAssert(86, "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
        return;
    }
    if (m_Layer != nullptr || m_MetalLayer != nullptr)
        return;
    if (SelectedAPI() == apiMetal)
    {
        // The screen's own Metal layer, on the host's device, with drawables of its pixel size.
        mtl::Device* device = GetMetalHost().device.Get();
        const float scale = VivovScreenScaleFactor(m_Screen);
        const uint32_t w = static_cast<uint32_t>(m_Screen->widthPoints * scale), h = static_cast<uint32_t>(m_Screen->heightPoints * scale);
        if (device == nullptr || w == 0 || h == 0)
            return;
        m_OwnMetalLayer = std::make_unique<mtl::DisplaySurface>(device, w, h, kDisplayFormatBGRA8Unorm);
        createWithMetalLayer(m_OwnMetalLayer.get(), scale);
        return;
    }
    // The screen's own storage: a colour renderbuffer of its pixel size, made once the device's
    // context exists.
    const float scale = VivovScreenScaleFactor(m_Screen);
    m_OwnLayer = std::make_unique<DisplayLayerGLES>();
    m_OwnLayer->width = static_cast<uint32_t>(m_Screen->widthPoints * scale);
    m_OwnLayer->height = static_cast<uint32_t>(m_Screen->heightPoints * scale);
    if (RenderingReady() && m_OwnLayer->width > 0 && m_OwnLayer->height > 0)
    {
        GLint previous = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        glGenRenderbuffers(1, &m_OwnLayer->colorRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_OwnLayer->colorRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(m_OwnLayer->width), static_cast<GLsizei>(m_OwnLayer->height));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    }
    createWithLayer(m_OwnLayer.get(), scale);
}

void DisplayConnection::initRendering()
{
    if (m_Surface != nullptr)
        return;
    const int api = SelectedAPI();
    if (api == apiMetal)
    {
        mtl::Device* device = GetMetalHost().device.Get();
        if (device == nullptr)
            return;
        if (m_MetalLayer != nullptr && m_MetalLayer == GetMetalHost().display)
        {
            m_Surface = AllocDisplaySurfaceMTL(m_MetalLayer, device, m_MetalLayer->commandQueue(), m_MetalLayer->secondCommandQueue());
            return;
        }
        mtl::Ref<mtl::CommandQueue> queue = device->newCommandQueue();
        mtl::Ref<mtl::CommandQueue> drawableQueue = device->newCommandQueue();
        m_Surface = AllocDisplaySurfaceMTL(m_MetalLayer, device, queue.Get(), drawableQueue.Get());
        return;
    }
    auto* record = static_cast<VivovDisplaySurfaceGLES*>(std::calloc(1, sizeof(VivovDisplaySurfaceGLES)));
    if (record == nullptr)
        return;
    record->layer = m_Layer;
    // One context serves every display on this host: the device never shares a context with
    // another, and every display's objects live in the master context.
    record->context = nullptr;
    record->api = api;
    m_Surface = record;
}

VivovDisplaySurfaceMTL* DisplayConnection::surfaceMTL() const
{
    if (m_Surface != nullptr && m_Surface->api != apiMetal)
    {
        DisplayManagerAssert(0, "_surface->api == apiMetal");
        return nullptr;
    }
    return static_cast<VivovDisplaySurfaceMTL*>(m_Surface);
}

VivovDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        DisplayManagerAssert(0, "_surface->api != apiMetal");
        return nullptr;
    }
    return static_cast<VivovDisplaySurfaceGLES*>(m_Surface);
}

DisplaySurfaceRebuild DisplayConnection::recreateSurface(const RenderingSurfaceParams& params)
{
    // The record takes the API the device was made with, so nothing is made before the device.
    if (!RenderingReady())
        return {};
    initRendering();
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        if (m_MetalLayer == nullptr)
            return {};
        VivovDisplaySurfaceMTL& s = *surfaceMTL();
        s.layer = m_MetalLayer;
        const DisplaySurfaceRebuild rebuilt =
            RecreateDisplaySurfaceMTL(s, params, static_cast<uint32_t>(m_ScreenSize[0]), static_cast<uint32_t>(m_ScreenSize[1]));
        VivovMarkDisplaySurfaceStale(m_Screen);
        return rebuilt;
    }
    if (m_Surface == nullptr || m_Layer == nullptr)
        return {};
    VivovDisplaySurfaceGLES& s = *surfaceGLES();
    s.layer = m_Layer;
    m_ScreenSize[0] = m_Layer->width;
    m_ScreenSize[1] = m_Layer->height;
    const DisplaySurfaceRebuild rebuilt = RecreateDisplaySurfaceGLES(s, params, m_Layer->width, m_Layer->height);
    VivovMarkDisplaySurfaceStale(m_Screen);
    return rebuilt;
}

void DisplayConnection::requestRenderingResolution(double width, double height)
{
    m_RequestedRenderingSize[0] = width;
    m_RequestedRenderingSize[1] = height;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::presentMetal()
{
    VivovDisplaySurfaceMTL& s = *surfaceMTL();
    const bool main = g_Instance != nullptr && g_Instance->mainDisplay() == this;
    PreparePresentMTL(s);
    // The main display's drawable goes with the engine's command buffer; another display's with a
    // buffer of its own drawable queue, committed at frame end.
    if (main)
        PresentMTL(s);
    else
        SchedulePresentMTL(s);
    if (main && g_Host.presentMain != nullptr)
        g_Host.presentMain();
    if (!m_NeedRecreateSurface)
        return;
    RenderingSurfaceParams params{};
    params.msaaSampleCount = s.msaaSampleCount;
    params.srgb = s.srgb;
    params.wideColor = s.wideColor;
    params.disableDepthAndStencil = s.disableDepthAndStencil;
    params.renderWidth = static_cast<int32_t>(m_RequestedRenderingSize[0]);
    params.renderHeight = static_cast<int32_t>(m_RequestedRenderingSize[1]);
    params.metalFramebufferOnly = 0;
    params.metalMemorylessDepth = 0;
    params.useCVTextureCache = s.cvTextureCache != nullptr ? 1 : 0;
    recreateSurface(params);
    m_NeedRecreateSurface = false;
    m_RequestedRenderingSize[0] = s.renderWidth;
    m_RequestedRenderingSize[1] = s.renderHeight;
}

void DisplayConnection::present()
{
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        presentMetal();
        return;
    }
    VivovDisplaySurfaceGLES* s = surfaceGLES();
    if (s == nullptr)
        return;
    if (RenderingReady() && s->systemFramebuffer != 0)
    {
        // A surface made before the device was in place gets its engine surfaces now.
        if (s->renderColorBuffer == nullptr)
            CreateRenderBuffersGLES(*s);
        PreparePresentGLES(*s);
    }
    // Only the main screen's storage is shown (snapshots and the window); another screen's frame
    // stays in its layer.
    if (g_Instance != nullptr && g_Instance->mainDisplay() == this && g_Host.presentMain != nullptr)
        g_Host.presentMain();
    if (m_NeedRecreateSurface)
    {
        RenderingSurfaceParams params{};
        params.msaaSampleCount = s->msaaSampleCount;
        params.srgb = s->srgb;
        params.wideColor = s->wideColor;
        params.disableDepthAndStencil = s->disableDepthAndStencil;
        params.renderWidth = static_cast<int32_t>(m_RequestedRenderingSize[0]);
        params.renderHeight = static_cast<int32_t>(m_RequestedRenderingSize[1]);
        params.metalFramebufferOnly = 0;
        params.metalMemorylessDepth = 0;
        params.useCVTextureCache = s->cvTextureCache != nullptr ? 1 : 0;
        recreateSurface(params);
        m_NeedRecreateSurface = false;
        m_RequestedRenderingSize[0] = s->renderWidth;
        m_RequestedRenderingSize[1] = s->renderHeight;
    }
}

// ---- DisplayManager ----------------------------------------------------------------------------

DisplayManager::DisplayManager(DisplayScreen* mainScreen)
{
    registerScreen(mainScreen);
    m_MainDisplay = m_Connections.front().get();
}

void DisplayManager::Initialize(DisplayScreen* mainScreen)
{
    if (g_Instance != nullptr)
    {
        DisplayManagerAssert(410, "[DisplayManager Initialize] called after creating handler");
        return;
    }
    if (mainScreen == nullptr)
        return;
    g_Instance = new DisplayManager(mainScreen);
}

DisplayManager* DisplayManager::Instance()
{
    return g_Instance;
}

void DisplayManager::Shutdown()
{
    delete g_Instance;
    g_Instance = nullptr;
}

void DisplayManager::registerScreen(DisplayScreen* screen)
{
    if (screen == nullptr || displayAvailable(screen))
        return;
    m_Connections.push_back(std::make_unique<DisplayConnection>(screen));
}

bool DisplayManager::displayAvailable(const DisplayScreen* screen) const
{
    return display(screen) != nullptr;
}

DisplayConnection* DisplayManager::display(const DisplayScreen* screen) const
{
    for (const auto& c : m_Connections)
        if (c->screen() == screen)
            return c.get();
    return nullptr;
}

void DisplayManager::enumerateDisplays(const std::function<void(DisplayConnection&)>& block) const
{
    for (const auto& c : m_Connections)
        if (c->surface() != nullptr)
            block(*c);
}

void DisplayManager::enumerateNonMainDisplays(const std::function<void(DisplayConnection&)>& block) const
{
    for (const auto& c : m_Connections)
        if (c->surface() != nullptr && c.get() != m_MainDisplay)
            block(*c);
}

void DisplayManager::startFrameRendering()
{
    // OpenGL ES displays have no per-frame start on this host.
    enumerateDisplays([](DisplayConnection& c) {
        if (c.surface()->api == apiMetal)
            StartFrameRenderingMTL(*c.surfaceMTL());
    });
}

void DisplayManager::endFrameRendering()
{
    enumerateDisplays([](DisplayConnection& c) {
        if (c.surface()->api == apiMetal)
            EndFrameRenderingMTL(*c.surfaceMTL());
    });
}

void DisplayManager::present()
{
    enumerateDisplays([](DisplayConnection& c) { c.present(); });
}

void DisplayManager::screenDidConnect(DisplayScreen* screen)
{
    registerScreen(screen);
    updateDisplayListCacheInVivov();
}

void DisplayManager::screenDidDisconnect(DisplayScreen* screen)
{
    if (screen == nullptr || screen == m_MainDisplay->screen())
        return;
    for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it)
    {
        if ((*it)->screen() != screen)
            continue;
        // The GPU is done with the display's storage, and the cameras that drew into it draw into
        // the back buffer again, before it goes.
        if (const VivovDisplaySurfaceBase* surface = (*it)->surface(); surface != nullptr && RenderingReady())
            VivovDisableRenderBuffers(surface->renderColorBuffer, surface->renderDepthBuffer);
        m_Connections.erase(it);
        break;
    }
    updateDisplayListCacheInVivov();
}

void DisplayManager::updateDisplayListCacheInVivov()
{
    std::vector<const void*> screens;
    screens.push_back(m_MainDisplay->screen());
    for (const auto& c : m_Connections)
        if (c.get() != m_MainDisplay && screens.size() < 8)
            screens.push_back(c->screen());
    VivovUpdateDisplayList(screens.data(), static_cast<int>(screens.size()));
}

// ---- plain functions ---------------------------------------------------------------------------

int VivovDisplayManagerDisplayCount()
{
    return g_Instance != nullptr ? g_Instance->displayCount() : 0;
}

void VivovDestroyDisplaysRenderBuffers()
{
    if (g_Instance == nullptr || !RenderingReady())
        return;
    g_Instance->enumerateDisplays([](DisplayConnection& c) {
        if (c.surface()->api != apiMetal)
            DestroyRenderBuffersGLES(*c.surfaceGLES());
    });
}

void VivovActivateDisplay(DisplayConnection* connection)
{
    if (connection == nullptr)
        return;
    if (!connection->hasView())
        connection->createView(true);
    const VivovDisplaySurfaceGLES* s = connection->surface() != nullptr && connection->surface()->api != apiMetal ? connection->surfaceGLES() : nullptr;
    const VivovDisplaySurfaceMTL* m = connection->surface() != nullptr && connection->surface()->api == apiMetal ? connection->surfaceMTL() : nullptr;
    if (connection->surface() == nullptr || (s != nullptr && s->systemFramebuffer == 0) || (m != nullptr && m->layer == nullptr))
    {
        RenderingSurfaceParams params{};
        params.msaaSampleCount = VivovDesiredMSAASampleCount(1);
        params.renderWidth = params.renderHeight = -1;
        params.srgb = VivovSRGBRequested();
        params.wideColor = 0;
        params.metalFramebufferOnly = VivovMetalFramebufferOnly();
        params.metalMemorylessDepth = VivovMetalMemorylessDepth();
        params.disableDepthAndStencil = VivovDisableDepthAndStencilBuffers();
        params.useCVTextureCache = 0;
        connection->recreateSurface(params);
    }
}

namespace
{
// The display of a screen handle, activated; null for an unknown screen.
DisplayConnection* ActivatedDisplay(const void* screen)
{
    if (screen == nullptr || g_Instance == nullptr)
        return nullptr;
    DisplayConnection* c = g_Instance->display(static_cast<const DisplayScreen*>(screen));
    if (c != nullptr)
        VivovActivateDisplay(c);
    return c;
}
} // namespace

void VivovDisplaySystemResolution(const void* screen, unsigned* width, unsigned* height)
{
    DisplayConnection* c = ActivatedDisplay(screen);
    if (c == nullptr)
        return;
    // Before the device exists there is no record yet: the screen's pixel size.
    const VivovDisplaySurfaceBase* s = c->surface();
    *width = s != nullptr && s->systemWidth != 0 ? s->systemWidth : static_cast<unsigned>(c->screenWidth());
    *height = s != nullptr && s->systemHeight != 0 ? s->systemHeight : static_cast<unsigned>(c->screenHeight());
}

void VivovDisplayRenderingResolution(const void* screen, unsigned* width, unsigned* height)
{
    DisplayConnection* c = ActivatedDisplay(screen);
    if (c == nullptr)
        return;
    const VivovDisplaySurfaceBase* s = c->surface();
    *width = s != nullptr && s->renderWidth != 0 ? s->renderWidth : static_cast<unsigned>(c->screenWidth());
    *height = s != nullptr && s->renderHeight != 0 ? s->renderHeight : static_cast<unsigned>(c->screenHeight());
}

int VivovMainScreenRefreshRate()
{
    const DisplayConnection* main = g_Instance != nullptr ? g_Instance->mainDisplay() : nullptr;
    const int rate = main != nullptr ? main->screen()->maximumFramesPerSecond : 0;
    return rate > 0 ? rate : 30;
}

float VivovScreenScaleFactor(const DisplayScreen* screen)
{
    if (screen == nullptr)
        return 1.0f;
    const float native = screen->nativeScale;
    if (std::isnan(native) || native == 0.0f)
        return 1.0f;
    return native;
}
