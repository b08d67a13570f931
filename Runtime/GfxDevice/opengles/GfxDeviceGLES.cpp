#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSkinning.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/UniformBufferSetGLES.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderParameterValues.h"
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

GfxDeviceGLES::GfxDeviceGLES() : GfxThreadableDevice(kMemGfxDevice), m_GLState(std::make_unique<GLStateGLES>(m_Wrapper)) {}

GfxDeviceGLES::~GfxDeviceGLES()
{
    MakeMasterContextCurrent();
    InvokePluginDeviceCallbacks(1);
    if (m_Registry != nullptr)
    {
        InstallGLSLGpuProgramCreator(nullptr, nullptr);
        if (m_ImmediateBuffer != 0)
            m_Wrapper.DeleteBuffer(m_ImmediateBuffer);
        ReleaseDeviceBuffers();
        ReleaseRenderTargetFramebuffers();
        if (m_Declarations)
            m_Declarations->Clear();
        m_UniformBuffers.reset();
        m_DataBuffers.reset();
        // The skinning programs belong to this context.
        m_TFSkinning.reset();
    }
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
    m_DeviceState = std::make_unique<DeviceStateGLES>();
    m_DeviceState->MakeDefaultStates();
    g_CurrentContextLevelGLES = level;
    SetRenderer(RendererForLevel(level, GetRenderer()));
    ApplyDefaultStateForContext(1);
    // Programs made from here on are GLSL programs of this context.
    m_DataBuffers = std::make_unique<DataBufferManagerGLES>(m_Wrapper);
    m_UniformBuffers = std::make_unique<UniformBufferSetGLES>(*m_DataBuffers);
    InstallGLSLGpuProgramCreator(&m_Wrapper, m_UniformBuffers.get());
    m_TFSkinning = std::make_unique<TransformFeedbackSkinningGLES>(m_Wrapper, *m_GLState);
    m_ImmediateChunk.reserve(static_cast<size_t>(kImmediateChunkVertices) * kImmediateVertexFloats);
    ResetImmediateVertex();
    InitBufferSupport();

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
    InitializeSinglePassStereo(this);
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
            ResetGLState();
            m_Wrapper.InvalidateState();
            if (registry.current->vertexArray != 0)
                m_Wrapper.BindVertexArray(registry.current->vertexArray);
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
    ResetGLState();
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
    // The host may have made its surfaces again at another size.
    for (RenderSurfaceBase* surface : {GetBackBufferColorSurface(), GetBackBufferDepthSurface()})
        if (width > 0 && height > 0 && (surface->width != width || surface->height != height))
        {
            surface->width = surface->scaledWidth = static_cast<uint16_t>(width);
            surface->height = surface->scaledHeight = static_cast<uint16_t>(height);
        }
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    if (m_Registry == nullptr)
        return;
    ResetGLState();
    if (m_Registry->current != nullptr && m_Registry->current->vertexArray != 0)
        m_Wrapper.BindVertexArray(m_Registry->current->vertexArray);
    RebindActiveFramebuffer();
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
    RebindActiveFramebuffer();
}

void GfxDeviceGLES::EndFrame()
{
    if (m_DataBuffers)
        m_DataBuffers->AdvanceFrame();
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

void GfxDeviceGLES::SetViewport(const GfxRectInt& rect)
{
    GfxDevice::SetViewport(rect);
    if (rect == m_SentViewport)
        return;
    m_SentViewport = rect;
    m_Wrapper.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::SetScissorRect(const GfxRectInt& rect)
{
    GfxDevice::SetScissorRect(rect);
    if (!m_ScissorOn)
        m_GLState->Enable(kGLCapScissorTest);
    m_ScissorOn = true;
    if (rect == m_SentScissor)
        return;
    m_SentScissor = rect;
    m_Wrapper.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::DisableScissor()
{
    GfxDevice::DisableScissor();
    if (m_ScissorOn)
        m_GLState->Disable(kGLCapScissorTest);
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

void GfxDeviceGLES::RequestAsyncReadback(AsyncReadbackData* data, const AsyncReadbackDesc& request)
{
    if (data == nullptr)
        return;
    data->status = GfxAsyncReadbackData::kNoResult;
    // 2D textures only; the rows come bottom first, as CPU images keep them.
    if (request.kind != 1 || request.destination == nullptr || request.width <= 0 || request.height <= 0)
        return;
    std::vector<uint8_t> rgba(static_cast<size_t>(request.width) * static_cast<size_t>(request.height) * 4);
    if (!ReadTexturePixelsRGBA8(m_Wrapper, request.resourceID, request.mipLevel, request.x, request.y, request.width, request.height,
                                rgba.data()))
        return;
    const ImageView destination(request.width, request.height, request.destinationFormat, request.destination);
    if (!destination.IsValid())
        return;
    ImageBlit(destination, ImageView(request.width, request.height, kTexFormatRGBA32, rgba.data()), kImageBlitCopy);
    data->status = 1;
}

void GfxDeviceGLES::UpdateAsyncReadbackData(AsyncReadbackData* data)
{
    if (data != nullptr && data->status == 1)
        data->status = 0;
}

// ---- programs and textures ----

void GfxDeviceGLES::SetShaders(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                               const ShaderPropertySheet* properties)
{
    // A GLSL program carries every stage; it sits in the fragment slot.
    auto* program = dynamic_cast<GlslGpuProgramGLES*>(programs[kShaderFragment]);
    if (program == nullptr || parameters[kShaderFragment] == nullptr)
    {
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
        return;
    }
    // Every bound stage's values staged in one buffer, then applied as the render-thread form.
    StageParameterBinding bindings[kShaderTypeCount];
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        bindings[stage] = StageParameterBinding{programs[stage], parameters[stage]};
    GpuProgram* staged[kShaderTypeCount];
    const GpuProgramParameters* tables[kShaderTypeCount];
    const uint8_t* values[kShaderTypeCount];
    uint32_t sizes[kShaderTypeCount];
    m_ValueScratch.clear();
    PrepareStageParameterBuffers(m_ValueScratch, staged, tables, values, bindings, properties, GetGlobalShaderProperties(), sizes);
    SetShadersPrepared(staged, tables, values, sizes);
}

void GfxDeviceGLES::SetShadersPrepared(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                       const uint8_t* const values[kShaderTypeCount], const uint32_t sizes[kShaderTypeCount])
{
    auto* program = dynamic_cast<GlslGpuProgramGLES*>(programs[kShaderFragment]);
    if (program == nullptr || parameters[kShaderFragment] == nullptr)
    {
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
        return;
    }
    m_Program = program;
    m_ProgramParameters = parameters[kShaderFragment];
    m_UniformBuffers->ResetBindings();
    m_Program->BindForDraw(m_ProgramChangeCounter, *m_ProgramParameters, 0);
    m_Program->ApplyParameters(m_ProgramChangeCounter, *m_ProgramParameters, values[kShaderFragment], sizes[kShaderFragment], true);
    ++m_ProgramChangeCounter;
}

void GfxDeviceGLES::SetShaderProperties(const ShaderPropertySheet& properties)
{
    if (m_Program == nullptr || m_ProgramParameters == nullptr)
        return;
    m_ValueScratch.clear();
    WriteSheetParameterValues(*m_ProgramParameters, properties, m_ValueScratch);
    m_Program->ApplyParameters(m_ProgramChangeCounter, *m_ProgramParameters, m_ValueScratch.data(), m_ValueScratch.size(), true);
    ++m_ProgramChangeCounter;
}

bool GfxDeviceGLES::IsShaderActive(ShaderType stage) const
{
    return m_Program != nullptr && (stage == kShaderVertex || stage == kShaderFragment);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr && program == m_Program)
    {
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
    }
    GfxDevice::DestroyGpuProgram(program);
}

namespace
{
// The levels of `images` images (each mipCount levels, largest first) in the first format of the
// fallback chain the context samples. Empty (and target 0) when there is none; `pixels` points at
// the data to upload (the input itself when no conversion is needed). False when `size` is short.
// A depth above 1 makes each level a volume of that many images (halving per level, as 3D
// textures do).
bool PrepareUploadLevels(GraphicsFormat source, const uint8_t* data, size_t size, int width, int height, int mipCount, int images,
                         GraphicsFormat& target, std::vector<uint8_t>& converted, const uint8_t*& pixels, int depth = 1)
{
    target = GetGraphicsCaps().FindSupportedFallback(source, kUsageSample);
    // A format the capabilities grant but the context has no upload form for (alpha-only) goes
    // through the CPU conversion to 8-bit RGBA.
    if (target != 0 && !IsCompressedFormat(target) && GetGLFormat(target).internalFormat == 0)
        target = IsSRGBFormat(source) ? kFormatR8G8B8A8_SRGB : kFormatR8G8B8A8_UNorm;
    pixels = data;
    if (target == 0)
    {
        ErrorString("Texture format or size not supported by the OpenGL ES device");
        return false;
    }
    if (data == nullptr)
        return true;
    uint64_t sourceTotal = 0, targetTotal = 0;
    for (int m = 0, w = width, h = height, d = depth; m < mipCount; ++m, w = std::max(w / 2, 1), h = std::max(h / 2, 1), d = std::max(d / 2, 1))
    {
        sourceTotal += static_cast<uint64_t>(ComputeImageSize(w, h, source)) * static_cast<uint64_t>(d);
        targetTotal += static_cast<uint64_t>(ComputeImageSize(w, h, target)) * static_cast<uint64_t>(d);
    }
    // The GL upload reads every level of every image: a short buffer is refused first.
    if (sourceTotal * static_cast<uint64_t>(images) > size)
    {
        ErrorString("Texture data is smaller than its size and format need");
        return false;
    }
    if (target == source)
        return true;
    // No ARGB channel order (and maybe no BGRA) here: each level goes through the CPU conversion.
    if (IsCompressedFormat(source))
        WarnUnsupportedGraphicsFormat(source);
    converted.resize(static_cast<size_t>(targetTotal * static_cast<uint64_t>(images)));
    const uint8_t* from = data;
    uint8_t* to = converted.data();
    for (int image = 0; image < images; ++image)
        for (int m = 0, w = width, h = height, d = depth; m < mipCount; ++m, w = std::max(w / 2, 1), h = std::max(h / 2, 1), d = std::max(d / 2, 1))
        {
            ConvertImage(source, from, target, to, w, h, d);
            from += ComputeImageSize(w, h, source) * static_cast<size_t>(d);
            to += ComputeImageSize(w, h, target) * static_cast<size_t>(d);
        }
    pixels = converted.data();
    return true;
}
} // namespace

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height, int format,
                                    int mipCount, uint32_t uploadFlags)
{
    (void)dimension;
    (void)uploadFlags;
    GraphicsFormat target = 0;
    std::vector<uint8_t> converted;
    const uint8_t* pixels = nullptr;
    if (PrepareUploadLevels(static_cast<GraphicsFormat>(format), data, size, width, height, mipCount, 1, target, converted, pixels))
        UploadTexture2DGLES(m_Wrapper, texture, target, width, height, mipCount, pixels);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, int faceDataSize, int width, int format, int mipCount,
                                      uint32_t uploadFlags)
{
    (void)faceDataSize;
    (void)uploadFlags;
    GraphicsFormat target = 0;
    std::vector<uint8_t> converted;
    const uint8_t* pixels = nullptr;
    if (PrepareUploadLevels(static_cast<GraphicsFormat>(format), data, size, width, width, mipCount, 6, target, converted, pixels))
        UploadTextureCubeGLES(m_Wrapper, texture, target, width, mipCount, pixels);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int format, int mipCount,
                                    uint32_t uploadFlags)
{
    (void)uploadFlags;
    GraphicsFormat target = 0;
    std::vector<uint8_t> converted;
    const uint8_t* pixels = nullptr;
    if (PrepareUploadLevels(static_cast<GraphicsFormat>(format), data, size, width, height, mipCount, 1, target, converted, pixels, depth))
        UploadTexture3DGLES(m_Wrapper, texture, target, width, height, depth, mipCount, pixels);
}

void GfxDeviceGLES::UploadLayers(TextureID texture, GLenum glTarget, const uint8_t* data, size_t elementSize, int width, int height, int layers,
                                 int format, int mipCount)
{
    const GraphicsFormat source = static_cast<GraphicsFormat>(format);
    uint64_t chain = 0;
    for (int m = 0, w = width, h = height; m < mipCount; ++m, w = std::max(w / 2, 1), h = std::max(h / 2, 1))
        chain += ComputeImageSize(w, h, source);
    if (data != nullptr && elementSize < chain)
    {
        ErrorString("Texture data is smaller than its size and format need");
        return;
    }
    // Layers spaced wider than their levels are packed first, so conversion sees one run.
    std::vector<uint8_t> packed;
    if (data != nullptr && elementSize != chain && layers > 0)
    {
        packed.resize(static_cast<size_t>(chain) * static_cast<size_t>(layers));
        for (int layer = 0; layer < layers; ++layer)
            std::memcpy(packed.data() + static_cast<size_t>(chain) * layer, data + elementSize * static_cast<size_t>(layer), static_cast<size_t>(chain));
        data = packed.data();
    }
    GraphicsFormat target = 0;
    std::vector<uint8_t> converted;
    const uint8_t* pixels = nullptr;
    const size_t total = static_cast<size_t>(chain) * static_cast<size_t>(std::max(layers, 0));
    if (!PrepareUploadLevels(source, data, total, width, height, mipCount, layers, target, converted, pixels))
        return;
    size_t targetChain = 0;
    for (int m = 0, w = width, h = height; m < mipCount; ++m, w = std::max(w / 2, 1), h = std::max(h / 2, 1))
        targetChain += ComputeImageSize(w, h, target);
    UploadTextureLayersGLES(m_Wrapper, texture, glTarget, target, width, height, layers, mipCount, pixels, targetChain);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int elementCount,
                                         int format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    UploadLayers(texture, GL_TEXTURE_2D_ARRAY, data, elementSize, width, height, elementCount, format, mipCount);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int elementCount, int format,
                                           int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    // Each cube is six faces, each face one layer with its levels.
    if (elementCount <= 0 || elementCount > 0x7FFFFFFF / 6)
        return;
    UploadLayers(texture, GL_TEXTURE_CUBE_MAP_ARRAY, data, elementSize, width, width, elementCount * 6, format, mipCount);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxSamplerSettings& settings)
{
    GLSamplerDesc desc;
    desc.filter = settings.filter;
    desc.wrapU = settings.wrapU;
    desc.wrapV = settings.wrapV;
    desc.wrapW = settings.wrapW;
    desc.anisotropy = settings.anisotropy;
    desc.sRGBDecode = settings.colorSpace == 1;
    ApplySamplerStateGLES(m_Wrapper, texture, desc);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    m_SparseTextures.erase(texture);
    DeleteTextureGLES(m_Wrapper, texture);
}

void GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int* tileWidth, int* tileHeight)
{
    int tw = 1, th = 1, tail = 0;
    m_SparseTextures.erase(texture);
    const GraphicsFormat f = static_cast<GraphicsFormat>(format);
    bool made = false;
    // Without the capability nothing is made: the caller sees 1 by 1 tiles and keeps its texture.
    if (GetGraphicsCaps().sparseTextureSupport != 0 && format >= 0 && format < kGraphicsFormatCount && width > 0 && height > 0 && mipCount > 0)
    {
        DeleteTextureGLES(m_Wrapper, texture);
        TextureGLES* record = new TextureGLES();
        m_Wrapper.gl.glGenTextures(1, &record->name);
        UpdateResource(texture, reinterpret_cast<intptr_t>(record));
        if (GetTextureGLES(texture) == record)
        {
            record->target = GL_TEXTURE_2D;
            record->format = f;
            record->width = width;
            record->height = height;
            record->mipCount = mipCount;
            m_Wrapper.BindTexture(0, GL_TEXTURE_2D, record->name);
            made = CreateSparseGLTexture(m_Wrapper, GL_TEXTURE_2D, f, mipCount, width, height, tw, th, tail);
        }
        else
        {
            m_Wrapper.DeleteTexture(record->name);
            delete record;
        }
    }
    if (made)
        m_SparseTextures[texture] = SparseTextureGLES{width, height, tw, th, f};
    else
        tw = th = 1;
    if (tileWidth != nullptr)
        *tileWidth = tw;
    if (tileHeight != nullptr)
        *tileHeight = th;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t size, int rowPitch)
{
    const auto it = m_SparseTextures.find(texture);
    TextureGLES* record = it != m_SparseTextures.end() ? GetTextureGLES(texture) : nullptr;
    if (record == nullptr || mip < 0 || tileX < 0 || tileY < 0)
        return;
    const SparseTextureGLES& sparse = it->second;
    m_Wrapper.BindTexture(0, GL_TEXTURE_2D, record->name);
    if (mip >= record->mipCount)
        return;
    const int x = tileX * sparse.tileWidth, y = tileY * sparse.tileHeight;
    CommitSparsePages(m_Wrapper, GL_TEXTURE_2D, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    // The tile, clipped to the level.
    const int levelWidth = std::max(1, sparse.width >> mip), levelHeight = std::max(1, sparse.height >> mip);
    const int w = std::min(sparse.tileWidth, levelWidth - x), h = std::min(sparse.tileHeight, levelHeight - y);
    if (w <= 0 || h <= 0)
        return;
    const GLFormatDesc gl = GetGLFormat(sparse.format);
    if (IsCompressedFormat(sparse.format))
    {
        m_Wrapper.gl.glCompressedTexSubImage2D(GL_TEXTURE_2D, mip, x, y, w, h, gl.internalFormat, static_cast<GLsizei>(size), data);
        return;
    }
    const int pixelBytes = static_cast<int>(GetBlockSize(sparse.format));
    const int rowPixels = pixelBytes > 0 && rowPitch > 0 ? rowPitch / pixelBytes : w;
    // Never read past the caller's bytes.
    if (pixelBytes <= 0 || rowPixels < w || static_cast<uint64_t>(rowPixels) * (h - 1) * pixelBytes + static_cast<uint64_t>(w) * pixelBytes > size)
    {
        ErrorString("Sparse texture tile data is smaller than the tile");
        return;
    }
    m_Wrapper.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_Wrapper.gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
    m_Wrapper.gl.glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, w, h, gl.format, gl.type, data);
    m_Wrapper.gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GfxDeviceGLES::SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    (void)stage;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& b = bindings[i];
        if (b.unit < 0 || b.unit >= kGLMaxTextureUnits)
            continue;
        if (b.texture > 0xFFFFFu)
        {
            char message[96];
            snprintf(message, sizeof(message), "Resource ID out of range in %s: %u (max is %u)", "GetResource", b.texture, 0xFFFFFu);
            ErrorString(message);
            m_Wrapper.BindTexture(b.unit, GL_TEXTURE_2D, 0);
            continue;
        }
        if (GetTextureGLES(b.texture) == nullptr)
            m_Wrapper.BindTexture(b.unit, GL_TEXTURE_2D, 0);
        else
            BindUnitTexture(m_Wrapper, b.unit, b.texture);
    }
}

// ---- immediate mode ----

void GfxDeviceGLES::ResetImmediateVertex()
{
    std::fill(std::begin(m_ImmediateCurrent), std::end(m_ImmediateCurrent), 0.0f);
    for (int c = 6; c < 10; ++c)
        m_ImmediateCurrent[c] = 1.0f;
}

void GfxDeviceGLES::ImmediateBegin(int topology, uint32_t channelMask)
{
    if (m_ImmediateOpen)
        return;
    m_ImmediateOpen = true;
    m_ImmediateTopology = topology;
    m_ImmediateChannels = channelMask;
    m_ImmediateCount = 0;
    m_ImmediateChunk.clear();
    ResetImmediateVertex();
}

void GfxDeviceGLES::ImmediateNormal(float x, float y, float z)
{
    m_ImmediateCurrent[3] = x;
    m_ImmediateCurrent[4] = y;
    m_ImmediateCurrent[5] = z;
}

void GfxDeviceGLES::ImmediateColor(float r, float g, float b, float a)
{
    m_ImmediateCurrent[6] = r;
    m_ImmediateCurrent[7] = g;
    m_ImmediateCurrent[8] = b;
    m_ImmediateCurrent[9] = a;
}

void GfxDeviceGLES::ImmediateTexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < 4; ++unit)
        ImmediateTexCoord(unit, x, y, z);
}

void GfxDeviceGLES::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    float* t = m_ImmediateCurrent + 10 + unit * 3;
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

void GfxDeviceGLES::ImmediateVertex(float x, float y, float z)
{
    if (!m_ImmediateOpen)
        return;
    m_ImmediateCurrent[0] = x;
    m_ImmediateCurrent[1] = y;
    m_ImmediateCurrent[2] = z;
    m_ImmediateChunk.insert(m_ImmediateChunk.end(), std::begin(m_ImmediateCurrent), std::end(m_ImmediateCurrent));
    ++m_ImmediateCount;
    if (m_ImmediateCount == kImmediateChunkVertices - 1 && m_ImmediateTopology == kImmediateTriangleStrip)
        std::copy(std::begin(m_ImmediateCurrent), std::end(m_ImmediateCurrent), m_ImmediateKept);
    if (m_ImmediateCount == kImmediateChunkVertices)
    {
        DrawImmediateChunk(m_ImmediateCount);
        m_ImmediateChunk.clear();
        m_ImmediateCount = 0;
        // A strip goes on from its last two vertices.
        if (m_ImmediateTopology == kImmediateTriangleStrip)
        {
            m_ImmediateChunk.insert(m_ImmediateChunk.end(), std::begin(m_ImmediateKept), std::end(m_ImmediateKept));
            m_ImmediateChunk.insert(m_ImmediateChunk.end(), std::begin(m_ImmediateCurrent), std::end(m_ImmediateCurrent));
            m_ImmediateCount = 2;
        }
    }
}

void GfxDeviceGLES::ImmediateEnd()
{
    if (!m_ImmediateOpen)
        return;
    if (!IsShaderActive(kShaderVertex))
        ErrorString("GL.End requires material.SetPass before!");
    else
        DrawImmediateChunk(m_ImmediateCount);
    m_ImmediateChunk.clear();
    m_ImmediateCount = 0;
    m_ImmediateOpen = false;
}

void GfxDeviceGLES::DrawImmediateChunk(int n)
{
    int primitives = 0;
    GLenum mode = GL_TRIANGLES;
    switch (m_ImmediateTopology)
    {
        case kImmediateTriangles: primitives = n / 3; break;
        case kImmediateTriangleStrip: primitives = n < 2 ? 0 : n - 2; mode = GL_TRIANGLE_STRIP; break;
        case kImmediateQuads: primitives = n / 4; break;
        case kImmediateLines: primitives = n / 2; mode = GL_LINES; break;
        case kImmediateLineStrip: primitives = n == 0 ? 0 : n - 1; mode = GL_LINE_STRIP; break;
        case kImmediatePoints: primitives = n; mode = GL_POINTS; break;
        default: return;
    }
    if (primitives <= 0 || m_Program == nullptr || m_ProgramParameters == nullptr)
        return;
    const GLFunctions& gl = m_Wrapper.gl;
    const float* vertices = m_ImmediateChunk.data();
    int drawCount = n;
    std::vector<float> expanded;
    if (m_ImmediateTopology == kImmediateQuads)
    {
        // Quads are drawn as two triangles each: 4q, 4q+1, 4q+2 and 4q, 4q+2, 4q+3.
        static const int kCorners[6] = {0, 1, 2, 0, 2, 3};
        expanded.reserve(static_cast<size_t>(primitives) * 6 * kImmediateVertexFloats);
        for (int q = 0; q < primitives; ++q)
            for (int corner : kCorners)
            {
                const float* v = vertices + static_cast<size_t>(q * 4 + corner) * kImmediateVertexFloats;
                expanded.insert(expanded.end(), v, v + kImmediateVertexFloats);
            }
        vertices = expanded.data();
        drawCount = primitives * 6;
    }
    if (m_ImmediateBuffer == 0)
        gl.glGenBuffers(1, &m_ImmediateBuffer);
    m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, m_ImmediateBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(drawCount) * kImmediateVertexFloats * sizeof(float), vertices, GL_STREAM_DRAW);

    m_Program->BindForDraw(m_ProgramChangeCounter, *m_ProgramParameters, 0);
    m_UniformBuffers->UploadAndBind(2, false);
    const GLuint program = m_Program->GetGLProgram();
    const GLint world = m_ProgramParameters->builtinMatrices[0].constantBufferKey == 0 ? m_ProgramParameters->builtinMatrices[0].index : -1;
    if (world >= 0)
        gl.glUniformMatrix4fv(world, 1, GL_FALSE, GetWorldMatrix().GetPtr());

    // The builder's channels: position, normal, colour and four texture coordinate sets.
    struct Channel
    {
        const char* names[2];
        int size;
        int offset;
    };
    static const Channel kChannels[] = {
        {{"in_POSITION0", "_glesVertex"}, 3, 0},          {{"in_NORMAL0", "_glesNormal"}, 3, 3},
        {{"in_COLOR0", "_glesColor"}, 4, 6},              {{"in_TEXCOORD0", "_glesMultiTexCoord0"}, 3, 10},
        {{"in_TEXCOORD1", "_glesMultiTexCoord1"}, 3, 13}, {{"in_TEXCOORD2", "_glesMultiTexCoord2"}, 3, 16},
        {{"in_TEXCOORD3", "_glesMultiTexCoord3"}, 3, 19},
    };
    uint32_t used = 0;
    for (const Channel& c : kChannels)
    {
        GLint location = gl.glGetAttribLocation(program, c.names[0]);
        if (location < 0)
            location = gl.glGetAttribLocation(program, c.names[1]);
        if (location < 0 || location >= 32)
            continue;
        used |= 1u << location;
        gl.glEnableVertexAttribArray(static_cast<GLuint>(location));
        gl.glVertexAttribPointer(static_cast<GLuint>(location), c.size, GL_FLOAT, GL_FALSE, kImmediateVertexFloats * sizeof(float),
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(c.offset) * sizeof(float)));
    }
    const GLint maxAttributes = GetGraphicsCaps().gles.maxVertexAttribs;
    for (GLint location = 0; location < maxAttributes && location < 32; ++location)
        if ((used & (1u << location)) == 0)
            gl.glDisableVertexAttribArray(static_cast<GLuint>(location));
    gl.glDrawArrays(mode, 0, drawCount);
    ++m_DrawCalls;
}

void VivovBindGLESFramebuffer(int kind, uint32_t framebuffer)
{
    const GLenum target = kind == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
    if (auto* device = IsGfxDevice() ? dynamic_cast<GfxDeviceGLES*>(GetGfxDevicePtr()) : nullptr)
        device->GetWrapper().BindFramebuffer(target, framebuffer);
    else
        glBindFramebuffer(target, framebuffer);
}

void VivovRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    if (auto* device = IsGfxDevice() ? dynamic_cast<GfxDeviceGLES*>(GetRealGfxDevicePtr()) : nullptr)
        device->RegisterSurfaceFramebuffer(color, depth, framebuffer);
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

// ---- transform-feedback skinning ----

SkinPoseBuffer* GfxDeviceGLES::CreateSkinPoseBuffer()
{
    return reinterpret_cast<SkinPoseBuffer*>(new TransformFeedbackSkinPoseBuffer());
}

void GfxDeviceGLES::DeleteSkinPoseBuffer(SkinPoseBuffer* buffer)
{
    delete reinterpret_cast<TransformFeedbackSkinPoseBuffer*>(buffer);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SharedPoseData* poses)
{
    if (poses == nullptr)
        return;
    if (!poses->fence.IsEmpty())
        poses->fence.Complete();
    if (buffer != nullptr && poses->bones != nullptr)
        reinterpret_cast<TransformFeedbackSkinPoseBuffer*>(buffer)->Update(m_Wrapper, poses->bones, poses->count);
    poses->Release();
}

void GfxDeviceGLES::SkinOnGPU(const SkinMeshInfo* jobs, int count, bool lastThisFrame)
{
    if (!m_TFSkinning || (count <= 0 && !lastThisFrame))
        return;
    for (int i = 0; i < count; ++i)
        m_TFSkinning->SkinOnGPU(jobs[i], lastThisFrame && i == count - 1);
    if (count == 0)
        m_TFSkinning->Flush();
}

size_t GfxDeviceGLES::GetTransformFeedbackProgramCount() const
{
    return m_TFSkinning ? m_TFSkinning->GetProgramCount() : 0;
}
