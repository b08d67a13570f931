#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// The process-wide context level of the device (written by Init only).
int g_CurrentContextLevelGLES = kGLESLevelNone;

const char* const kLevelNames[13][2] = {
    {" <OpenGL>", " <OpenGL>"},
    {" <OpenGL ES 2.0>", " <OpenGL ES 2.0 (no extensions)>"},
    {" <OpenGL ES 3.0>", " <OpenGL ES 3.0 (no extensions)>"},
    {" <OpenGL ES 3.1>", " <OpenGL ES 3.1 (no extensions)>"},
    {" <OpenGL ES 3.1 AEP>", " <OpenGL ES 3.1 AEP (no extensions)>"},
    {" <OpenGL 3.2>", " <OpenGL 3.2 (no extensions)>"},
    {" <OpenGL 3.3>", " <OpenGL 3.3 (no extensions)>"},
    {" <OpenGL 4.0>", " <OpenGL 4.0 (no extensions)>"},
    {" <OpenGL 4.1>", " <OpenGL 4.1 (no extensions)>"},
    {" <OpenGL 4.2>", " <OpenGL 4.2 (no extensions)>"},
    {" <OpenGL 4.3>", " <OpenGL 4.3 (no extensions)>"},
    {" <OpenGL 4.4>", " <OpenGL 4.4 (no extensions)>"},
    {" <OpenGL 4.5>", " <OpenGL 4.5 (no extensions)>"},
};

uint32_t RendererForLevel(int level, uint32_t current)
{
    if (level == kGLESLevelES20)
        return kGfxRendererOpenGLES20;
    if (level >= kGLESLevelES30 && level <= kGLESLevelES31AEP)
        return kGfxRendererOpenGLES3x;
    if (level >= kGLESLevelGL32 && level <= kGLESLevelGL45)
        return kGfxRendererOpenGLCore;
    return current;
}
} // namespace

const char* GetGLESLevelName(int level, bool forceClamped)
{
    if (level < 0 || level > kGLESLevelGL45)
        level = 0;
    return kLevelNames[level][forceClamped ? 1 : 0];
}

ContextRegistryGLES::ContextRegistryGLES() : currentHandle(kNoNativeGLContext), masterHandle(kNoNativeGLContext) {}

ContextRegistryGLES::~ContextRegistryGLES()
{
    for (auto& entry : records)
        delete entry.second;
}

GfxDeviceGLES::GfxDeviceGLES() : GfxThreadableDevice(kMemGfxDevice) {}

GfxDeviceGLES::~GfxDeviceGLES()
{
    MakeMasterContextCurrent();
    InvokePluginDeviceCallbacks(1);
    if (m_Registry != nullptr)
    {
        if (m_Wrapper.gl.glDeleteVertexArrays != nullptr)
            for (auto& entry : m_Registry->records)
                if (entry.second->vertexArray != 0 && entry.first == GetCurrentGLContext())
                    m_Wrapper.gl.glDeleteVertexArrays(1, &entry.second->vertexArray);
        delete m_Registry;
        m_Registry = nullptr;
    }
}

bool GfxDeviceGLES::Init(int level)
{
    g_CurrentContextLevelGLES = level;
    // Without a context nothing below can run; the start-up then tries the next renderer (or the
    // player falls back to drawing nothing).
    if (!CreateMasterGraphicsContext(level == kGLESLevelES20 ? kHostRenderingAPIOpenGLES2 : kHostRenderingAPIOpenGLES3))
        return false;
    SetRenderer(RendererForLevel(level, GetRenderer()));
    m_Registry = new ContextRegistryGLES();
    m_Wrapper.context = GetCurrentGLContext();
    InitGLWrapper(m_Wrapper, level);
    g_CurrentContextLevelGLES = level;
    SetRenderer(RendererForLevel(level, GetRenderer()));
    ApplyDefaultStateForContext(1);

    const GraphicsCaps& caps = GetGraphicsCaps();
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                 IsGLESLevelES(level) ? " ES " : " ", caps.gles.glMajorVersion, caps.gles.glMinorVersion,
                 GetGLESLevelName(level, HasCommandLineSwitch("force-clamped")), static_cast<int>(m_Wrapper.context));

    uint32_t framebuffer = 0;
    int width = 0, height = 0;
    GetHostBackBuffer(framebuffer, width, height);
    for (RenderSurfaceBase* surface : {GetBackBufferColorSurface(), GetBackBufferDepthSurface()})
    {
        surface->width = surface->scaledWidth = static_cast<uint16_t>(width);
        surface->height = surface->scaledHeight = static_cast<uint16_t>(height);
    }
    InvalidateState();
    SetUserDepthBias(0.0f, 0.0f);
    SetUserBackfaceMode(false);
    CreateDefaultVertexBuffers();
    InvokePluginDeviceCallbacks(0);
    return true;
}

void GfxDeviceGLES::ApplyDefaultStateForContext(uintptr_t handle)
{
    ContextRegistryGLES& registry = *m_Registry;
    if (handle == 1)
    {
        m_Wrapper.context = GetCurrentGLContext();
        if (!registry.records.empty())
        {
            registry.current = registry.master;
            registry.currentHandle = registry.masterHandle;
            m_Wrapper.InvalidateState();
            BindBackBuffer();
            return;
        }
        handle = m_Wrapper.context;
    }
    else
    {
        m_Wrapper.context = handle;
    }
    if (handle != registry.currentHandle || registry.current == nullptr)
    {
        auto found = registry.records.find(handle);
        ContextRecordGLES* record = nullptr;
        if (found == registry.records.end())
        {
            record = new ContextRecordGLES();
            record->context = handle;
            record->wrapper = &m_Wrapper;
            if (GetGraphicsCaps().gles.useVertexArrayObjects && m_Wrapper.gl.glGenVertexArrays != nullptr)
                m_Wrapper.gl.glGenVertexArrays(1, &record->vertexArray);
            if (registry.records.empty())
            {
                registry.master = record;
                registry.masterHandle = handle;
            }
            registry.records.emplace(handle, record);
        }
        else
        {
            record = found->second;
        }
        registry.current = record;
        registry.currentHandle = handle;
    }
    m_Wrapper.InvalidateState();
    if (registry.current->vertexArray != 0)
        m_Wrapper.BindVertexArray(registry.current->vertexArray);
    BindBackBuffer();
}

void GfxDeviceGLES::BindBackBuffer()
{
    uint32_t framebuffer = 0;
    int width = 0, height = 0;
    GetHostBackBuffer(framebuffer, width, height);
    if (m_Registry != nullptr && m_Registry->current != nullptr)
        m_Registry->current->backBufferFramebuffer = framebuffer;
    m_Wrapper.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    if (m_Registry == nullptr)
        return;
    m_Wrapper.InvalidateState();
    if (m_Registry->current != nullptr && m_Registry->current->vertexArray != 0)
        m_Wrapper.BindVertexArray(m_Registry->current->vertexArray);
    BindBackBuffer();
    m_Wrapper.gl.glFrontFace(GL_CW);
    m_ScissorOn = false;
    m_Wrapper.gl.glDisable(GL_SCISSOR_TEST);
}

void GfxDeviceGLES::BeforePluginRender()
{
    CheckGLErrors(m_Wrapper, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 340);
}

void GfxDeviceGLES::AfterPluginRender()
{
    CheckGLErrors(m_Wrapper, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 345);
    InvalidateState();
}

int GfxDeviceGLES::GetContextLevel() const
{
    return GetGraphicsCaps().gles.level;
}

void GfxDeviceGLES::BlendBarrier()
{
    // Coherent advanced blending needs no barrier.
    const bool advanced = HasExtension(kGL_KHR_blend_equation_advanced) || HasExtension(kGL_NV_blend_equation_advanced);
    const bool coherent = HasExtension(kGL_KHR_blend_equation_advanced_coherent) || HasExtension(kGL_NV_blend_equation_advanced_coherent);
    if (advanced && !coherent && m_Wrapper.gl.glBlendBarrier != nullptr)
        m_Wrapper.gl.glBlendBarrier();
}

void GfxDeviceGLES::BeginFrame()
{
    GfxDevice::BeginFrame();
    RaiseStateChanged();
    BindBackBuffer();
}

void GfxDeviceGLES::EndFrame()
{
    GfxDevice::EndFrame();
    RaiseStateChanged();
}

void GfxDeviceGLES::PresentFrame()
{
    GfxDevice::PresentFrame();
    PresentHostFrame();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    bool lost = false;
    if (!QueryGLContextLost(lost))
        return false;
    InvalidateState();
    return true;
}

void GfxDeviceGLES::Flush()
{
    m_Wrapper.gl.glFlush();
}

void GfxDeviceGLES::FinishRendering()
{
    m_Wrapper.gl.glFinish();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    MakeMasterContextCurrent();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    if (IsValidState())
        m_Wrapper.gl.glFlush();
    ClearCurrentGLContext();
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    const GLFunctions& gl = m_Wrapper.gl;
    GLbitfield bits = 0;
    // The write masks of the current states would hide the clear; they are opened for it and the
    // state is applied afresh by the next draw.
    if (clearFlags & kGfxClearColor)
    {
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        gl.glDepthMask(GL_TRUE);
        gl.glClearDepthf(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        gl.glStencilMask(0xFF);
        gl.glClearStencil(static_cast<GLint>(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits != 0)
        gl.glClear(bits);
    RaiseStateChanged();
}

void GfxDeviceGLES::SetViewport(const GfxRectInt& rect)
{
    GfxDevice::SetViewport(rect);
    m_Wrapper.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::SetScissorRect(const GfxRectInt& rect)
{
    GfxDevice::SetScissorRect(rect);
    if (!m_ScissorOn)
        m_Wrapper.gl.glEnable(GL_SCISSOR_TEST);
    m_ScissorOn = true;
    m_Wrapper.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::DisableScissor()
{
    GfxDevice::DisableScissor();
    if (m_ScissorOn)
        m_Wrapper.gl.glDisable(GL_SCISSOR_TEST);
    m_ScissorOn = false;
}

bool GfxDeviceGLES::ReadPixelsRGBA(int x, int y, int width, int height, uint8_t* out, size_t rowBytes)
{
    if (width <= 0 || height <= 0 || out == nullptr)
        return false;
    const GLFunctions& gl = m_Wrapper.gl;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    if (gl.glGetError() != GL_NO_ERROR)
        return false;
    // GL rows run bottom-up; images run top-down.
    const size_t rowSize = static_cast<size_t>(width) * 4;
    for (int row = 0; row < height; ++row)
        std::memcpy(out + static_cast<size_t>(row) * rowBytes, rows.data() + static_cast<size_t>(height - 1 - row) * rowSize, rowSize);
    return true;
}

bool GfxDeviceGLES::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    return ReadPixelsRGBA(x, y, width, height, rgba32, static_cast<size_t>(width) * 4);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    // The whole rectangle must land inside the image: a readback never writes past its memory.
    if (!image.IsValid() || width <= 0 || height <= 0 || destinationX < 0 || destinationY < 0 ||
        destinationX + width > image.GetWidth() || destinationY + height > image.GetHeight())
        return false;
    if (image.GetFormat() != kTexFormatRGB24 && image.GetFormat() != kTexFormatRGBA32)
        return false;
    const int bytesPerPixel = image.GetFormat() == kTexFormatRGB24 ? 3 : 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!ReadPixelsRGBA(x, y, width, height, pixels.data(), static_cast<size_t>(width) * 4))
        return false;
    for (int row = 0; row < height; ++row)
    {
        uint8_t* destination = image.GetRowPtr(destinationY + row) + static_cast<size_t>(destinationX) * bytesPerPixel;
        const uint8_t* source = pixels.data() + static_cast<size_t>(row) * width * 4;
        for (int column = 0; column < width; ++column)
            std::memcpy(destination + column * bytesPerPixel, source + column * 4, bytesPerPixel);
    }
    return true;
}

GfxDevice* CreateGfxDeviceGLES(uint32_t rendererType)
{
    int level = kGLESLevelNone;
    if (rendererType == kGfxRendererOpenGLES20)
        level = kGLESLevelES20;
    else if (rendererType == kGfxRendererOpenGLES3x)
        level = kGLESLevelES31AEP;
    else if (rendererType == kGfxRendererOpenGLCore)
        level = kGLESLevelGL45;
    if (level == kGLESLevelES31AEP)
    {
        const int api = GetHostRenderingAPI();
        if (api >= 2 && api <= 5)
            level = api - 1;
    }
    GfxDeviceGLES* device = VIVOV_NEW(GfxDeviceGLES, kMemGfxDevice);
    if (!device->Init(level))
    {
        VIVOV_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

void RegisterGfxDeviceGLES()
{
    SetGfxBackendFactory(kGfxRendererOpenGLES20, &CreateGfxDeviceGLES);
    SetGfxBackendFactory(kGfxRendererOpenGLES3x, &CreateGfxDeviceGLES);
    SetGfxBackendFactory(kGfxRendererOpenGLCore, &CreateGfxDeviceGLES);
}
