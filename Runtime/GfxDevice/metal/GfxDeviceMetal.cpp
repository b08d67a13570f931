// The Metal device: creation and teardown, command buffers and encoders, render passes with their
// load and store actions, clears, frames and presentation, state objects, viewport and scissor.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
MetalHost g_Host;
GfxDeviceMetal* g_Device = nullptr;
// The frame slots. Completion handlers hold a reference, so it outlives a device destroyed while
// frames are in flight.
std::shared_ptr<CappedSemaphore> g_FrameSemaphore;
// The queue the current command buffer comes from; it follows the display (a queue of the host's
// display surface, so it is forgotten with the device).
mtl::CommandQueue* g_CurrentQueue = nullptr;

constexpr uint32_t kMaxBufferedFrames = 4;
} // namespace

void SetMetalHost(const MetalHost& host) { g_Host = host; }
MetalHost& GetMetalHost() { return g_Host; }
GfxDeviceMetal* GetGfxDeviceMetal() { return g_Device; }

uint64_t MetalTimingNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100);
}

bool MetalDepthStencilKey::operator<(const MetalDepthStencilKey& o) const
{
    if (depth != o.depth)
        return depth < o.depth;
    if (stencil != o.stencil)
        return stencil < o.stencil;
    if (invertedProjection != o.invertedProjection)
        return invertedProjection < o.invertedProjection;
    if (hasDepth != o.hasDepth)
        return hasDepth < o.hasDepth;
    return hasStencil < o.hasStencil;
}

// ---- creation ----

GfxDevice* CreateGfxDeviceMetal()
{
    if (!g_Host.device)
        return nullptr;
    SetMetalDevice(g_Host.device.Get());
    InitMetalGraphicsCaps(*g_Host.device, GetGraphicsCaps(), GetGraphicsCapsMetal());
    return new GfxDeviceMetal();
}

void GfxDeviceMetalBase::DirtyRange::Add(int s)
{
    first = first < 0 ? s : std::min(first, s);
    last = std::max(last, s);
    everFirst = everFirst < 0 ? s : std::min(everFirst, s);
    everLast = std::max(everLast, s);
}

GfxDeviceMetalBase::GfxDeviceMetalBase() : GfxThreadableDevice(kMemGfxDevice)
{
    m_Cmd.constants = std::make_unique<MetalConstantBufferManager>();
    ClearRandomWriteTargets();
    InvalidateState();
    GfxDevice::InvalidateState();
    SetRenderer(kGfxRendererMetal);
    SetMaxBufferedFrames(kMaxBufferedFrames);
    GfxDevice::SetUserDepthBias(0, 0);
    SetSinglePassStereoImpl(this);
}

GfxDeviceMetalBase::~GfxDeviceMetalBase()
{
    delete m_ClearVertex;
    delete m_ClearFragment;
    delete m_ClearVertexParams;
    delete m_ClearFragmentParams;
    SetSinglePassStereoImpl(nullptr);
}

namespace
{
void InitBackBufferRecord(RenderSurfaceMetal& s, bool color)
{
    RenderSurfaceBaseInit(s, color);
    s.isBackBuffer = 1;
    s.dimension = 2;
    s.mipCount = 1;
    s.samples = 1;
    s.isColor = color ? 1 : 0;
}
} // namespace

GfxDeviceMetal::GfxDeviceMetal()
{
    g_Device = this;
    g_CurrentQueue = nullptr;
    g_FrameSemaphore = std::make_shared<CappedSemaphore>(static_cast<int32_t>(kMaxBufferedFrames));
    g_FrameSemaphore->Release(static_cast<int32_t>(kMaxBufferedFrames));
    InitBackBufferRecord(m_BackColor, true);
    InitBackBufferRecord(m_BackDepth, false);
    if (g_Host.display != nullptr)
    {
        m_BackColor.width = m_BackColor.scaledWidth = static_cast<uint16_t>(g_Host.display->width());
        m_BackColor.height = m_BackColor.scaledHeight = static_cast<uint16_t>(g_Host.display->height());
        m_BackColor.display = g_Host.display;
        m_BackColor.colorFormat = 0;
        m_BackDepth.width = m_BackDepth.scaledWidth = m_BackColor.width;
        m_BackDepth.height = m_BackDepth.scaledHeight = m_BackColor.height;
        CreateDepthTexturesForSurface(&m_BackDepth, 2, false);
    }
    m_ConstantScratch = std::make_unique<MetalScratchBuffer>(0, 4194304, 16, 4);
    m_Cmd.constants->SetScratch(m_ConstantScratch.get());
    m_Cmd.constants->NewFrame();
    m_TessellationScratch = std::make_unique<MetalScratchBuffer>(5, 4194304, 1, 4);
    m_TessellationScratch->SetHeapSize(67108864);
    m_RenderPassKeys.reserve(16);
    m_Cmd.endOfPassCallback = &GfxDeviceMetal::CopyPendingTextures;
    m_Cmd.endOfPassUserData = this;
    CreateDefaultVertexBuffers();
    m_Timing = std::make_unique<FrameTimingManagerMetal>();
    m_FrameTimingManager = m_Timing.get();
    SetBackBufferActive();
    InvokePluginDeviceCallbacks(0);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    InvokePluginDeviceCallbacks(1);
    EndRenderPass(true);
    Commit(0);
    ReleaseDeviceBuffers();
    m_VertexDeclarations.clear();
    m_DepthStencilCache.clear();
    m_Cmd.constants->ResetBindings();
    m_Cmd.constants->SetScratch(nullptr);
    m_Cmd.constants.reset();
    m_ConstantScratch.reset();
    m_TessellationScratch.reset();
    g_Device = nullptr;
    m_FrameTimingManager = nullptr;
    m_Timing.reset();
    FreeRetiredScratchChunks(GetMetalRetiredScratchChunks(), true);
    m_ComputeBuffers.clear();
    // The cache's keys hold a reference to their functions.
    for (auto& entry : m_ComputePipelines)
        if (entry.first != nullptr)
            const_cast<mtl::Function*>(entry.first)->Release();
    m_ComputePipelines.clear();
    m_RenderPassKeys.clear();
    m_PendingCopies.clear();
    m_NativePointers.clear();
    m_Cmd.renderEncoder = nullptr;
    m_Cmd.computeEncoder = nullptr;
    m_Cmd.commandBuffer = nullptr;
    m_Cmd.earlyCommandBuffer = nullptr;
    m_Cmd.passDescriptor.reset();
    for (auto& stage : m_Textures)
        for (auto& t : stage)
            t = nullptr;
    for (auto& stage : m_Samplers)
        for (auto& s : stage)
            s = nullptr;
    m_SamplerCache.clear();
    g_CurrentQueue = nullptr;
}

void GfxDeviceMetal::OnDeviceCreated(bool onWorkerThread)
{
    (void)onWorkerThread;
}

CappedSemaphore& GfxDeviceMetal::FrameSemaphore()
{
    return *g_FrameSemaphore;
}

void* GfxDeviceMetalBase::GetNativeGfxDevice()
{
    return g_Host.device.Get();
}

// ---- command buffers and encoders ----

namespace
{
void AddGpuTimeHandler(mtl::CommandBuffer& buffer)
{
    if (!g_Host.enableFrameTimingStats)
        return;
    buffer.addCompletedHandler([](mtl::CommandBuffer* cb) {
        GfxDeviceMetal* device = GetGfxDeviceMetal();
        if (device == nullptr)
            return;
        FrameTimingManagerMetal& t = device->FrameTimings();
        std::lock_guard<std::mutex> guard(t.Mutex());
        t.records[t.current].gpuAccumulated += cb->GPUEndTime() - cb->GPUStartTime();
    });
}
} // namespace

void GfxDeviceMetalBase::EnsureCommandBuffer()
{
    if (g_Host.display == nullptr)
        return;
    const bool provider = g_Host.displayProviderActive && g_Host.displayProviderActive();
    mtl::CommandQueue* queue = provider && m_Cmd.passTargetsBackBuffer ? g_Host.display->secondCommandQueue() : g_Host.display->commandQueue();
    if (g_CurrentQueue != nullptr && m_Cmd.commandBuffer && queue != g_CurrentQueue)
    {
        InvalidateState();
        Commit(0);
    }
    g_CurrentQueue = queue;
    if (!m_Cmd.commandBuffer)
        CreateCommandBuffer();
}

void GfxDeviceMetalBase::CreateCommandBuffer()
{
    if (g_CurrentQueue == nullptr)
        return;
    m_Cmd.commandBuffer = g_CurrentQueue->commandBuffer();
    AddGpuTimeHandler(*m_Cmd.commandBuffer);
}

mtl::ComputeCommandEncoder* GfxDeviceMetalBase::GetComputeEncoder()
{
    if (m_Cmd.computeEncoder)
        return m_Cmd.computeEncoder.Get();
    if (!m_Cmd.earlyCommandBuffer)
    {
        EnsureCommandBuffer();
        if (g_CurrentQueue == nullptr)
            return nullptr;
        m_Cmd.earlyCommandBuffer = g_CurrentQueue->commandBuffer();
        // Enqueued now, so it runs ahead of the main buffer, which is enqueued at its commit.
        m_Cmd.earlyCommandBuffer->enqueue();
        AddGpuTimeHandler(*m_Cmd.earlyCommandBuffer);
    }
    m_Cmd.computeEncoder = m_Cmd.earlyCommandBuffer->computeCommandEncoder();
    return m_Cmd.computeEncoder.Get();
}

void GfxDeviceMetalBase::EndComputeEncoder()
{
    if (!m_Cmd.computeEncoder)
        return;
    m_Cmd.computeEncoder->endEncoding();
    m_Cmd.computeEncoder = nullptr;
}

mtl::Ref<mtl::BlitCommandEncoder> GfxDeviceMetalBase::GetBlitEncoder()
{
    EnsureCommandBuffer();
    if (!m_Cmd.commandBuffer)
        return nullptr;
    return m_Cmd.commandBuffer->blitCommandEncoder();
}

void GfxDeviceMetalBase::BeginRenderEncoder(const mtl::RenderPassDescriptor& pass)
{
    m_Cmd.passDescriptor = std::make_unique<mtl::RenderPassDescriptor>(pass);
    RenderSurfaceMetal* back = static_cast<RenderSurfaceMetal*>(GetBackBufferColorSurface());
    const mtl::Texture* attachment0 = pass.colorAttachments[0].texture.Get();
    m_Cmd.passTargetsBackBuffer = attachment0 != nullptr && back != nullptr &&
                                  (attachment0 == back->texture.Get() || attachment0 == back->resolvedTexture.Get());
    for (uint32_t i = 0; i < m_Cmd.targets.colorCount && i < 8; ++i)
        m_Cmd.attachmentHasResolve[i] = static_cast<bool>(pass.colorAttachments[i].resolveTexture);
    EnsureCommandBuffer();
    if (!m_Cmd.commandBuffer)
        return;
    m_Cmd.renderEncoder = m_Cmd.commandBuffer->renderCommandEncoder(*m_Cmd.passDescriptor);
    m_Cmd.passOpen = true;
}

namespace
{
bool AsksResolveOnStore(const RenderSurfaceBase* s) { return s != nullptr && (s->flags & 0x4000u) != 0; }

uint32_t MapStoreAction(uint32_t engineAction, const RenderSurfaceBase* surface, uint32_t storageMode, bool hasResolve)
{
    const GraphicsCapsMetal& m = GetGraphicsCapsMetal();
    if (AsksResolveOnStore(surface) && !m.storeAndResolveSupported)
        engineAction = 0;
    if (hasResolve)
    {
        if (storageMode == mtl::StorageModeMemoryless || engineAction == 3)
            return mtl::StoreActionMultisampleResolve;
        if (engineAction == 0 || engineAction == 2)
            return m.storeAndResolveSupported ? mtl::StoreActionStoreAndMultisampleResolve : mtl::StoreActionMultisampleResolve;
        return mtl::StoreActionMultisampleResolve;
    }
    if (engineAction <= 2)
        return mtl::StoreActionStore;
    return mtl::StoreActionDontCare;
}
} // namespace

void GfxDeviceMetalBase::EndRenderEncoder()
{
    const GraphicsCapsMetal& m = GetGraphicsCapsMetal();
    if (m.deferredStoreActions && m_Cmd.passDescriptor && m_Cmd.renderEncoder)
    {
        const mtl::RenderPassDescriptor& d = *m_Cmd.passDescriptor;
        for (uint32_t i = 0; i < m_Cmd.targets.colorCount && i < 8; ++i)
        {
            const mtl::RenderPassColorAttachmentDescriptor& a = d.colorAttachments[i];
            if (a.storeAction != mtl::StoreActionUnknown)
                continue;
            const uint32_t storage = a.texture ? a.texture->storageMode() : 0;
            m_Cmd.renderEncoder->setColorStoreAction(
                MapStoreAction(m_Cmd.targets.colorStore[i], m_Cmd.targets.colors[i], storage, m_Cmd.attachmentHasResolve[i]), i);
        }
        if (d.depthAttachment.storeAction == mtl::StoreActionUnknown)
        {
            uint32_t action = d.depthAttachment.resolveTexture ? mtl::StoreActionMultisampleResolve
                                                               : (m_Cmd.targets.depthStore == 3 ? mtl::StoreActionDontCare : mtl::StoreActionStore);
            m_Cmd.renderEncoder->setDepthStoreAction(action);
        }
        if (d.stencilAttachment.storeAction == mtl::StoreActionUnknown)
            m_Cmd.renderEncoder->setStencilStoreAction(m_Cmd.targets.depthStore == 3 ? mtl::StoreActionDontCare : mtl::StoreActionStore);
    }
    m_Cmd.passDescriptor.reset();
    if (m_Cmd.renderEncoder)
    {
        m_Cmd.renderEncoder->endEncoding();
        m_Cmd.renderEncoder = nullptr;
    }
    m_CurrentPipeline = nullptr;
    if (m_Cmd.commitAfterPass)
    {
        m_Cmd.commitAfterPass = false;
        Commit(0);
        EnsureCommandBuffer();
    }
    m_Cmd.passOpen = false;
    if (m_Cmd.endOfPassCallback != nullptr)
        m_Cmd.endOfPassCallback(m_Cmd.endOfPassUserData);
}

void GfxDeviceMetalBase::Commit(int waitKind)
{
    if (!m_Cmd.commandBuffer)
        return;
    EndComputeEncoder();
    m_Cmd.constants->EndCommandBuffer();
    if (m_Cmd.earlyCommandBuffer)
    {
        m_Cmd.earlyCommandBuffer->commit();
        if (waitKind == 2)
            m_Cmd.earlyCommandBuffer->waitUntilCompleted();
        else if (waitKind == 1)
            m_Cmd.earlyCommandBuffer->waitUntilScheduled();
    }
    m_Cmd.commandBuffer->enqueue();
    m_Cmd.commandBuffer->commit();
    if (waitKind == 2)
        m_Cmd.commandBuffer->waitUntilCompleted();
    else if (waitKind == 1)
        m_Cmd.commandBuffer->waitUntilScheduled();
    m_Cmd.commandBuffer = nullptr;
    m_Cmd.earlyCommandBuffer = nullptr;
}

void GfxDeviceMetalBase::SplitCommandBufferAfterTargetChange()
{
    if (!GetGraphicsCapsMetal().splitCommandBuffers)
        return;
    if (!m_Cmd.renderEncoder)
        Commit(0);
    else
        m_Cmd.commitAfterPass = true;
}

void GfxDeviceMetalBase::FlushAndWait(int waitKind)
{
    EndRenderPass(true);
    Commit(waitKind);
}

// ---- render passes ----

void GfxDeviceMetalBase::ResetTargetSize()
{
    int width = 0, height = 0;
    if (const RenderSurfaceBase* s = m_Cmd.targets.colorCount > 0 ? m_Cmd.targets.colors[0] : nullptr)
    {
        if (s->scaledWidth != 0 && s->scaledHeight != 0)
        {
            width = s->scaledWidth;
            height = s->scaledHeight;
        }
        else
        {
            width = s->width;
            height = s->height;
        }
    }
    else if (m_Cmd.targets.depth != nullptr)
    {
        width = m_Cmd.targets.depth->width;
        height = m_Cmd.targets.depth->height;
    }
    const int mip = std::max(0, m_Cmd.targets.mipLevel);
    width >>= mip;
    height >>= mip;
    m_Cmd.viewport = m_Cmd.scissor = GfxRectInt{0, 0, width, height};
}

void GfxDeviceMetalBase::SetRenderTargetsInternal(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear)
{
    EndRenderPass(false);
    m_Cmd.targets = setup;
    ResetTargetSize();
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c)
            m_ClearColors[i][c] = clearColors != nullptr && static_cast<uint32_t>(i) < setup.colorCount ? clearColors[i][c] : 0.0f;
    m_ClearDepth = depthStencilClear != nullptr ? depthStencilClear[0] : 0.0f;
    m_ClearStencil = 0;
    if (depthStencilClear != nullptr)
        std::memcpy(&m_ClearStencil, &depthStencilClear[1], 4);
}

void GfxDeviceMetalBase::EndRenderPass(bool keepTargets)
{
    if (!m_Cmd.passOpen)
        return;
    EndRenderEncoder();
    for (uint32_t i = 0; i < m_Cmd.targets.colorCount && i < 8; ++i)
    {
        auto* s = static_cast<RenderSurfaceMetal*>(m_Cmd.targets.colors[i]);
        if (s != nullptr && s->texture && (s->flags & 0x2u) != 0 && (s->flags & 0x80u) != 0)
        {
            mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
            if (blit)
            {
                blit->generateMipmaps(s->resolvedTexture ? s->resolvedTexture.Get() : s->texture.Get());
                blit->endEncoding();
            }
        }
    }
    if (!keepTargets)
    {
        m_Cmd.targets.colors[0] = GetBackBufferColorSurface();
        for (int i = 1; i < 8; ++i)
            m_Cmd.targets.colors[i] = nullptr;
        m_Cmd.targets.colorCount = 1;
        m_Cmd.targets.depth = GetBackBufferDepthSurface();
        m_Cmd.targets.mipLevel = 0;
    }
    ResetTargetSize();
}

void GfxDeviceMetalBase::EnsureRenderPass()
{
    if (m_Cmd.passOpen)
        return;
    const float black[4] = {0, 0, 0, 0};
    BeginRenderPass(0, black, 0, 1.0f);
}

namespace
{
void PlaceAttachment(mtl::RenderPassAttachmentDescriptor& a, const RenderSurfaceBase& s, const RenderTargetSetup& setup)
{
    a.level = a.texture ? static_cast<uint32_t>(std::clamp(setup.mipLevel, 0, static_cast<int>(a.texture->mipmapLevelCount()) - 1)) : 0;
    a.slice = 0;
    a.depthPlane = 0;
    switch (s.dimension)
    {
        case 5:
        case 6: a.slice = static_cast<uint32_t>(std::max(setup.depthSlice, 0)); break;
        case 3: a.depthPlane = static_cast<uint32_t>(std::max(setup.depthSlice, 0)); break;
        case 4: a.slice = static_cast<uint32_t>(std::clamp(setup.cubeFace, 0, 5)); break;
        default: break;
    }
}

} // namespace

void GfxDeviceMetalBase::BeginRenderPass(uint32_t clearFlags, const float clearColor[4], uint32_t stencil, float depth)
{
    const GraphicsCapsMetal& m = GetGraphicsCapsMetal();
    mtl::RenderPassDescriptor d;
    bool hasResolve[8] = {};
    const RenderTargetSetup& t = m_Cmd.targets;
    for (uint32_t i = 0; i < t.colorCount && i < 8; ++i)
    {
        auto* s = static_cast<RenderSurfaceMetal*>(t.colors[i]);
        if (s == nullptr)
            continue;
        // The display's drawable is taken as late as possible: when the first pass needs it.
        TakeDisplayDrawable(*s);
        if (!s->texture)
            continue;
        mtl::RenderPassColorAttachmentDescriptor& a = d.colorAttachments[i];
        a.texture = s->texture;
        mtl::Ref<mtl::Texture> resolve;
        if (s->samples >= 2)
        {
            resolve = s->resolvedTexture;
            if (AsksResolveOnStore(s) && !m.storeAndResolveSupported && resolve)
            {
                a.texture = resolve;
                resolve = nullptr;
            }
        }
        PlaceAttachment(a, *s, t);
        const float* color = (clearFlags & kGfxClearColor) != 0 ? clearColor : m_ClearColors[i];
        for (int c = 0; c < 4; ++c)
            a.clearColor[c] = color[c];
        if ((clearFlags & kGfxClearColor) != 0)
            a.loadAction = mtl::LoadActionClear;
        else
            a.loadAction = t.colorLoad[i] == 2 ? mtl::LoadActionDontCare : (t.colorLoad[i] == 1 ? mtl::LoadActionClear : mtl::LoadActionLoad);
        a.storeAction = m.deferredStoreActions ? mtl::StoreActionUnknown : MapStoreAction(t.colorStore[i], s, a.texture->storageMode(), static_cast<bool>(resolve));
        a.resolveTexture = resolve;
        hasResolve[i] = static_cast<bool>(resolve);
    }
    auto* depthSurface = static_cast<RenderSurfaceMetal*>(t.depth);
    if (depthSurface != nullptr && depthSurface->depthTexture)
    {
        mtl::RenderPassDepthAttachmentDescriptor& a = d.depthAttachment;
        a.texture = depthSurface->depthTexture;
        PlaceAttachment(a, *depthSurface, t);
        if ((clearFlags & kGfxClearDepth) != 0)
        {
            a.clearDepth = 1.0 - depth;
            a.loadAction = mtl::LoadActionClear;
        }
        else
        {
            a.clearDepth = 1.0 - m_ClearDepth;
            a.loadAction = t.depthLoad == 1 ? mtl::LoadActionClear : (t.depthLoad == 2 ? mtl::LoadActionDontCare : mtl::LoadActionLoad);
        }
        a.storeAction = t.depthStore == 3 ? mtl::StoreActionDontCare : mtl::StoreActionStore;
        if (depthSurface->resolvedDepthTexture && !AsksResolveOnStore(depthSurface) && m.family3Depth && !m.storeAndResolveSupported)
        {
            a.storeAction = mtl::StoreActionMultisampleResolve;
            a.resolveTexture = depthSurface->resolvedDepthTexture;
        }
        if (m.deferredStoreActions)
            a.storeAction = mtl::StoreActionUnknown;
    }
    if (depthSurface != nullptr && depthSurface->stencilTexture)
    {
        mtl::RenderPassStencilAttachmentDescriptor& a = d.stencilAttachment;
        a.texture = depthSurface->stencilTexture;
        PlaceAttachment(a, *depthSurface, t);
        if ((clearFlags & kGfxClearStencil) != 0)
        {
            a.clearStencil = stencil;
            a.loadAction = mtl::LoadActionClear;
        }
        else
        {
            a.clearStencil = m_ClearStencil;
            a.loadAction = t.depthLoad == 1 ? mtl::LoadActionClear : (t.depthLoad == 2 ? mtl::LoadActionDontCare : mtl::LoadActionLoad);
        }
        a.storeAction = t.depthStore == 3 ? mtl::StoreActionDontCare : mtl::StoreActionStore;
        if (m.deferredStoreActions)
            a.storeAction = mtl::StoreActionUnknown;
    }
    EnsureCommandBuffer();
    EndComputeEncoder();
    BeginRenderEncoder(d);
    for (int i = 0; i < 8; ++i)
        m_Cmd.attachmentHasResolve[i] = hasResolve[i];
    if (!m_Cmd.renderEncoder)
        return;
    FlushTextureBindings(1, true);
    FlushTextureBindings(2, true);
    InvalidateState();

    MetalRenderPassFormatKey key;
    for (uint32_t i = 0; i < t.colorCount && i < 8; ++i)
        key.colorFormats[i] = d.colorAttachments[i].texture ? static_cast<uint16_t>(d.colorAttachments[i].texture->pixelFormat()) : 0;
    key.depthFormat = d.depthAttachment.texture ? static_cast<uint16_t>(d.depthAttachment.texture->pixelFormat()) : 0;
    key.stencilFormat = d.stencilAttachment.texture ? static_cast<uint16_t>(d.stencilAttachment.texture->pixelFormat()) : 0;
    key.colorCount = static_cast<uint8_t>(t.colorCount);
    const RenderSurfaceBase* first = t.colorCount > 0 ? t.colors[0] : nullptr;
    key.sampleCount = static_cast<uint8_t>(first == nullptr ? 1 : ((AsksResolveOnStore(first) && !m.storeAndResolveSupported) ? 1 : first->samples));
    m_Cmd.renderPassFormatId = GetRenderPassFormatId(key);
    ApplyViewport();
    ApplyScissor();
}

int16_t GfxDeviceMetalBase::GetRenderPassFormatId(const MetalRenderPassFormatKey& key)
{
    for (size_t i = 0; i < m_RenderPassKeys.size(); ++i)
        if (std::memcmp(&m_RenderPassKeys[i], &key, sizeof key) == 0)
            return static_cast<int16_t>(i);
    m_RenderPassKeys.push_back(key);
    return static_cast<int16_t>(m_RenderPassKeys.size() - 1);
}

const MetalRenderPassFormatKey* GfxDeviceMetalBase::GetRenderPassFormatKey(int id) const
{
    return id >= 0 && static_cast<size_t>(id) < m_RenderPassKeys.size() ? &m_RenderPassKeys[id] : nullptr;
}

void GfxDeviceMetalBase::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->flags |= 2u << 16;
    for (uint32_t i = 0; i < m_Cmd.targets.colorCount && i < 8; ++i)
        if (m_Cmd.targets.colors[i] == surface)
            m_Cmd.targets.colorStore[i] = 3;
    if (m_Cmd.targets.depth == surface)
        m_Cmd.targets.depthStore = 3;
}

void GfxDeviceMetalBase::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    static const float kBlack[4] = {0, 0, 0, 0};
    if (color == nullptr)
        color = kBlack;
    if (!m_Cmd.passOpen)
    {
        BeginRenderPass(clearFlags, color, stencil, depth);
        return;
    }
    DrawClearQuad(clearFlags, color);
}

// ---- viewport, scissor and raster switches ----

void GfxDeviceMetalBase::ApplyViewport()
{
    if (m_Cmd.renderEncoder)
        m_Cmd.renderEncoder->setViewport(m_Cmd.viewport.x, m_Cmd.viewport.y, m_Cmd.viewport.width, m_Cmd.viewport.height, 0.0, 1.0);
}

void GfxDeviceMetalBase::ApplyScissor()
{
    if (m_Cmd.renderEncoder && m_Cmd.scissorEnabled)
        m_Cmd.renderEncoder->setScissorRect(static_cast<uint32_t>(std::max(0, m_Cmd.scissor.x)), static_cast<uint32_t>(std::max(0, m_Cmd.scissor.y)),
                                            static_cast<uint32_t>(std::max(0, m_Cmd.scissor.width)), static_cast<uint32_t>(std::max(0, m_Cmd.scissor.height)));
}

namespace
{
// Back-buffer and upside-down targets store rows from the bottom: the rectangle is flipped.
GfxRectInt FlipForTarget(const RenderSurfaceBase* target, GfxRectInt rect)
{
    if (target != nullptr)
        GfxDevice::FlipRectVertically(*target, rect);
    return rect;
}
} // namespace

void GfxDeviceMetalBase::SetViewport(const GfxRectInt& rect)
{
    m_UserViewport = rect;
    const GfxRectInt flipped = FlipForTarget(m_Cmd.targets.colorCount > 0 ? m_Cmd.targets.colors[0] : m_Cmd.targets.depth, rect);
    // In side-by-side stereo the stereo support applies the viewports itself.
    if (GetSinglePassStereo() == kSinglePassStereoSideBySide)
        return;
    m_Cmd.viewport = flipped;
    if (m_Cmd.passOpen)
        ApplyViewport();
}

void GfxDeviceMetalBase::StereoSetViewport(const GfxRectInt& rect)
{
    m_Cmd.viewport = rect;
    if (m_Cmd.passOpen)
        ApplyViewport();
}

void GfxDeviceMetalBase::StereoEnableScissor(const GfxRectInt rects[2])
{
    (void)rects;
    m_Cmd.scissorEnabled = true;
}

void GfxDeviceMetalBase::StereoSetScissorRect(const GfxRectInt& rect)
{
    m_Cmd.scissor = FlipForTarget(m_Cmd.targets.colorCount > 0 ? m_Cmd.targets.colors[0] : m_Cmd.targets.depth, rect);
    m_Cmd.scissorEnabled = true;
    if (m_Cmd.passOpen)
        ApplyScissor();
}

void GfxDeviceMetalBase::SetFrontFaceFlip(bool flip)
{
    if (flip == m_CullingInversion)
        return;
    m_CullingInversion = flip;
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetalBase::SetScissorRect(const GfxRectInt& rect)
{
    m_UserScissor = rect;
    m_Cmd.scissor = FlipForTarget(m_Cmd.targets.colorCount > 0 ? m_Cmd.targets.colors[0] : m_Cmd.targets.depth, rect);
    m_Cmd.scissorEnabled = true;
    if (m_Cmd.passOpen)
        ApplyScissor();
}

void GfxDeviceMetalBase::DisableScissor()
{
    const GfxRectInt viewport = m_Cmd.viewport;
    ResetTargetSize();
    m_Cmd.viewport = viewport;
    if (m_Cmd.passOpen && m_Cmd.scissorEnabled)
        ApplyScissor();
    m_Cmd.scissorEnabled = false;
}

void GfxDeviceMetalBase::SetUserBackfaceMode(bool enable)
{
    if (enable == GetUserBackfaceMode())
        return;
    GfxDevice::SetUserBackfaceMode(enable);
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetalBase::SetForceCullMode(int mode)
{
    if (mode == GetForceCullMode())
        return;
    GfxDevice::SetForceCullMode(mode);
    m_RasterDirty = true;
}

void GfxDeviceMetalBase::SetWireframe(bool enable)
{
    if (enable == m_WireframeMetal)
        return;
    m_WireframeMetal = enable;
    GfxDevice::SetWireframe(enable);
    m_RasterDirty = true;
}

void GfxDeviceMetalBase::SetInvertProjectionMatrix(bool invert)
{
    if (invert == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetalBase::SetUserDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetUserDepthBias(bias, slopeBias);
    m_GlobalDepthBias = bias;
    m_GlobalSlopeBias = slopeBias;
    m_RasterDirty = true;
}

void GfxDeviceMetalBase::SetRenderScaleSettings(const RenderScaleSettings& settings)
{
    if (GfxDeviceMetal* d = GetGfxDeviceMetal())
    {
        FrameTimingManagerMetal& t = d->FrameTimings();
        std::lock_guard<std::mutex> guard(t.Mutex());
        t.settings = settings;
        t.records[t.current].settings = &t.settings;
    }
}

void GfxDeviceMetalBase::InvalidateState()
{
    // Only the Metal-side caches: passes begin with this, and the user's culling switches must
    // survive a new pass.
    for (int stage = 0; stage <= 2; ++stage)
    {
        for (BufferSlot& s : m_Buffers[stage])
            s = BufferSlot();
        m_ObjectRange[stage].ClearAll();
        m_BindingRange[stage].ClearAll();
    }
    m_CurrentPipeline = nullptr;
    m_PipelineKeyValues[0] = m_PipelineKeyValues[1] = 0x01234567u;
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    if (m_Cmd.constants)
        m_Cmd.constants->Unbind();
    m_Cmd.stencilRef = -1;
}

// ---- state objects ----

namespace
{
template <class Object, class Desc>
Object* NewStateObject(const Desc& desc)
{
    Object* o = new Object();
    std::memcpy(static_cast<void*>(&o->sourceState), &desc, sizeof(Desc));
    return o;
}
template <class Object>
void DeleteStateObject(Object* o)
{
    delete o;
}
} // namespace

void MetalRenderStateCaches::Clear()
{
    blend.Clear(&DeleteStateObject<DeviceBlendState>);
    depth.Clear(&DeleteStateObject<DeviceDepthState>);
    stencil.Clear(&DeleteStateObject<DeviceStencilState>);
    raster.Clear(&DeleteStateObject<DeviceRasterState>);
}

DeviceBlendState* GfxDeviceMetalBase::CreateBlendState(const GfxBlendState& s) { return m_StateCaches.blend.Get(s, &NewStateObject<DeviceBlendState, GfxBlendState>); }
DeviceDepthState* GfxDeviceMetalBase::CreateDepthState(const GfxDepthState& s) { return m_StateCaches.depth.Get(s, &NewStateObject<DeviceDepthState, GfxDepthState>); }
DeviceStencilState* GfxDeviceMetalBase::CreateStencilState(const GfxStencilState& s) { return m_StateCaches.stencil.Get(s, &NewStateObject<DeviceStencilState, GfxStencilState>); }
DeviceRasterState* GfxDeviceMetalBase::CreateRasterState(const GfxRasterState& s) { return m_StateCaches.raster.Get(s, &NewStateObject<DeviceRasterState, GfxRasterState>); }

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    if (state != m_Cmd.rasterState)
    {
        m_Cmd.rasterState = state;
        m_RasterDirty = true;
    }
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_Cmd.depthState)
    {
        m_Cmd.depthState = state;
        m_DepthStencilDirty = true;
    }
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state != m_Cmd.stencilState || stencilRef != m_Cmd.stencilRef)
    {
        m_Cmd.stencilState = state;
        m_Cmd.stencilRef = stencilRef;
        m_DepthStencilDirty = true;
    }
}

namespace
{
const uint32_t kDepthCompare[9] = {7, 0, 4, 2, 6, 1, 5, 3, 7};
const uint32_t kStencilCompare[9] = {7, 0, 1, 2, 3, 4, 5, 6, 7};
} // namespace

mtl::DepthStencilState* GfxDeviceMetalBase::GetDepthStencilState(const MetalDepthStencilKey& key)
{
    std::lock_guard<std::mutex> guard(m_StateMutex);
    auto it = m_DepthStencilCache.find(key);
    if (it != m_DepthStencilCache.end())
        return it->second.Get();
    mtl::DepthStencilDescriptor d;
    if (key.stencil != nullptr && key.hasStencil && key.stencil->sourceState.stencilEnable)
    {
        const GfxStencilState& s = key.stencil->sourceState;
        auto face = [&](uint8_t func, uint8_t pass, uint8_t fail, uint8_t zfail, mtl::StencilDescriptor& out) {
            out.stencilCompareFunction = kStencilCompare[std::min<uint8_t>(func, 8)];
            out.depthStencilPassOperation = pass;
            out.stencilFailureOperation = fail;
            out.depthFailureOperation = zfail;
            out.readMask = s.readMask;
            out.writeMask = s.writeMask;
        };
        if (s.stencilFuncFront != 0)
        {
            d.hasFrontFaceStencil = true;
            face(s.stencilFuncFront, s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront, d.frontFaceStencil);
        }
        if (s.stencilFuncBack != 0)
        {
            d.hasBackFaceStencil = true;
            face(s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack, d.backFaceStencil);
        }
        if (GetGraphicsCapsMetal().swapStencilFaces && key.invertedProjection)
        {
            std::swap(d.frontFaceStencil, d.backFaceStencil);
            std::swap(d.hasFrontFaceStencil, d.hasBackFaceStencil);
        }
    }
    const GfxDepthState depth = key.depth != nullptr ? key.depth->sourceState : GfxDepthState();
    d.depthCompareFunction = kDepthCompare[std::min<uint8_t>(depth.depthFunc, 8)];
    d.depthWriteEnabled = depth.depthWrite != 0 && key.hasDepth;
    d.label = "DepthState";
    mtl::Ref<mtl::DepthStencilState> state = MTLDevice().newDepthStencilState(d);
    mtl::DepthStencilState* raw = state.Get();
    m_DepthStencilCache.emplace(key, std::move(state));
    return raw;
}

// ---- frames ----

void GfxDeviceMetalBase::BeginFrame()
{
    GfxDevice::BeginFrame();
    if (g_Host.enableFrameTimingStats)
        if (GfxDeviceMetal* d = GetGfxDeviceMetal())
        {
            std::lock_guard<std::mutex> guard(d->FrameTimings().Mutex());
            d->FrameTimings().records[d->FrameTimings().current].beginTime = MetalTimingNow();
        }
}

void GfxDeviceMetalBase::EndFrame()
{
    GfxDevice::EndFrame();
    if (g_Host.enableFrameTimingStats)
        if (GfxDeviceMetal* d = GetGfxDeviceMetal())
        {
            FrameTimingManagerMetal& t = d->FrameTimings();
            std::lock_guard<std::mutex> guard(t.Mutex());
            FrameTimingManagerMetal::FrameRecord& r = t.records[t.current];
            r.endTime = MetalTimingNow();
            if (r.gpuAccumulated != 0)
            {
                r.gpuTime = r.gpuAccumulated;
                r.gpuAccumulated = 0;
            }
        }
}

void FrameTimingManagerMetal::CaptureFrameTimings()
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Count = 0;
    for (int i = 0; i < 2; ++i)
    {
        const FrameRecord& r = records[(current + 2 - i) % 3];
        if (r.settings == nullptr)
            break;
        FrameTiming& out = m_Timings[m_Count++];
        out.cpuTimeStamp = r.presentTime;
        out.cpuFrameTimeMs = static_cast<double>(r.endTime - r.beginTime) / 10000.0;
        out.gpuTimeStamp = r.endTime;
        out.gpuFrameTimeMs = r.gpuTime * 1000.0;
        out.heightScale = r.settings->heightScale;
        out.widthScale = r.settings->widthScale;
        out.scaleValue = static_cast<uint32_t>(r.settings->quality);
    }
}

void GfxDeviceMetal::MaintainTransientMemory()
{
    m_ConstantScratch->FrameUpdate();
    m_TessellationScratch->FrameUpdate();
    FreeRetiredScratchChunks(GetMetalRetiredScratchChunks(), false);
}

void GfxDeviceMetal::EndOfFrame()
{
    std::shared_ptr<CappedSemaphore> semaphore = g_FrameSemaphore;
    semaphore->Wait();
    if (m_Cmd.commandBuffer)
    {
        const uint32_t frame = GetMetalCurrentFrame();
        m_Cmd.commandBuffer->addCompletedHandler([semaphore, frame](mtl::CommandBuffer*) {
            SetMetalCompletedFrame(frame);
            semaphore->Release();
        });
    }
    else
        semaphore->Release();
    MaintainTransientMemory();
    m_Cmd.constants->NewFrame();
    Commit(0);
}

void GfxDeviceMetal::SubmitFrame()
{
    EndRenderPass(false);
    EndOfFrame();
    MaintainTransientMemory();
}

void GfxDeviceMetal::PresentFrame()
{
    EndRenderPass(false);
    {
        std::lock_guard<std::mutex> guard(m_Timing->Mutex());
        m_Timing->current = (m_Timing->current + 1) % 3;
        m_Timing->records[m_Timing->current] = FrameTimingManagerMetal::FrameRecord();
        m_Timing->records[m_Timing->current].presentTime = MetalTimingNow();
    }
    if (g_Host.present)
        g_Host.present(m_BackColor.drawable.Get(), GetFrameStats());
    EndOfFrame();
    if (g_Host.frameEnded)
        g_Host.frameEnded();
    AcquireBackBuffer();
}

void GfxDeviceMetal::AcquireBackBuffer()
{
    AdvanceMetalCurrentFrame();
    EnsureCommandBuffer();
    // The next pass into the back buffer takes a new drawable.
    m_BackColor.drawable = nullptr;
    m_BackColor.texture = nullptr;
    m_BackColor.display = g_Host.display;
    m_BackColor.displayLink = nullptr;
    if (GetGraphicsCapsMetal().family3Depth)
        m_BackColor.flags &= ~(2u << 16);
    if (g_Host.frameStarted)
        g_Host.frameStarted();
    SetBackBufferActive();
}

void GfxDeviceMetal::FinishRendering()
{
    EndRenderPass(true);
    Commit(0);
}

void GfxDeviceMetal::SyncFinishRendering()
{
    FinishRendering();
    EnsureCommandBuffer();
}

// ---- render surfaces ----

RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool isColor)
{
    RenderSurfaceMetal* s = new RenderSurfaceMetal();
    RenderSurfaceBaseInit(*s, isColor);
    s->samples = 1;
    s->isColor = isColor ? 1 : 0;
    return s;
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface == &m_BackColor || surface == &m_BackDepth)
        return;
    delete static_cast<RenderSurfaceMetal*>(surface);
}

void GfxDeviceMetal::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr && color != &m_BackColor)
        CopyRenderSurfaceDesc(&m_BackColor, color);
    if (depth != nullptr && depth != &m_BackDepth)
        CopyRenderSurfaceDesc(&m_BackDepth, depth);
    m_BackColor.isBackBuffer = m_BackDepth.isBackBuffer = 1;
    EndRenderPass(false);
}

namespace
{
uint32_t ClampSampleCount(mtl::Device& device, uint32_t n)
{
    n = n == 0 ? 1 : std::min(n, 4u);
    return device.supportsTextureSampleCount(n) ? n : 4;
}

mtl::TextureDescriptor SurfaceDescriptor(const RenderSurfaceMetal& s, uint32_t format, int width, int height)
{
    mtl::TextureDescriptor d;
    const uint32_t samples = (s.modeFlags & 4) != 0 ? 1 : s.samples;
    switch (s.dimension)
    {
        case 3: d.textureType = mtl::TextureType3D; break;
        case 4: d.textureType = mtl::TextureTypeCube; break;
        case 5: d.textureType = mtl::TextureType2DArray; break;
        default: d.textureType = samples >= 2 ? mtl::TextureType2DMultisample : mtl::TextureType2D; break;
    }
    d.pixelFormat = format;
    d.width = static_cast<uint32_t>(width);
    d.height = static_cast<uint32_t>(height);
    d.depth = s.dimension == 3 ? std::max<uint32_t>(1, s.depth) : 1;
    d.arrayLength = s.dimension == 5 ? std::max<uint32_t>(1, s.depth) : 1;
    uint32_t levels = 1;
    if ((s.flags & kSurfaceMipmaps) != 0)
    {
        uint32_t size = std::max({d.width, d.height, s.dimension == 3 ? d.depth : 1u});
        levels = 1;
        while (size > 1)
        {
            size >>= 1;
            ++levels;
        }
    }
    d.mipmapLevelCount = levels;
    d.sampleCount = samples;
    d.usage = (s.flags & 0x10) != 0 ? 7 : 5;
    d.storageMode = GetGraphicsCaps().hasMemorylessRenderTextures && (s.flags & kSurfaceMemoryless) != 0 ? mtl::StorageModeMemoryless : mtl::StorageModePrivate;
    return d;
}

void SizeOf(const RenderSurfaceMetal& s, int& w, int& h)
{
    w = s.scaledWidth != 0 ? s.scaledWidth : s.width;
    h = s.scaledHeight != 0 ? s.scaledHeight : s.height;
}
} // namespace

void SetTextureForIDMetal(TextureID id, mtl::Texture* texture);
void SetResolvedTextureForIDMetal(TextureID id, mtl::Texture* texture);

void GfxDeviceMetal::CreateSurfaceTextures(RenderSurfaceMetal* s, bool color, int format)
{
    mtl::Device& device = MTLDevice();
    s->samples = static_cast<uint8_t>(ClampSampleCount(device, s->samples));
    int w = 0, h = 0;
    SizeOf(*s, w, h);
    if (color)
    {
        s->colorFormat = format;
        const uint32_t pixelFormat = MetalPixelFormatForRenderTextureFormat(format, (s->flags & 0x4) != 0);
        if ((s->flags & kSurfacePlatformFailed) != 0 || pixelFormat == 0 || w == 0 || h == 0)
            return;
        s->texture = nullptr;
        s->resolvedTexture = nullptr;
        mtl::TextureDescriptor d = SurfaceDescriptor(*s, pixelFormat, w, h);
        s->texture = device.newTexture(d);
        if (s->texture && s->textureID != 0)
            SetTextureForIDMetal(s->textureID, s->texture.Get());
        if (s->samples > 1 && (s->modeFlags & 4) == 0)
        {
            mtl::TextureDescriptor r = d;
            r.sampleCount = 1;
            r.textureType = mtl::TextureType2D;
            if (r.storageMode == mtl::StorageModeMemoryless)
                r.storageMode = mtl::StorageModePrivate;
            s->resolvedTexture = device.newTexture(r);
            if (s->resolvedTexture && s->texture && !s->texture->label.empty())
                s->resolvedTexture->label = s->texture->label + " resolved";
            if (s->resolvedTexture && s->textureID != 0)
                SetResolvedTextureForIDMetal(s->textureID, s->resolvedTexture.Get());
        }
    }
    else
        CreateDepthTexturesForSurface(s, format, false);
}

RenderSurfaceMetal* GfxDeviceMetal::CreateDepthTexturesForSurface(RenderSurfaceMetal* s, int depthFormat, bool intoResolvedSlots)
{
    mtl::Device& device = MTLDevice();
    s->depthFormat = depthFormat;
    if (s->dimension == 3)
        s->dimension = 2;
    if ((s->flags & kSurfacePlatformFailed) != 0 || depthFormat == 0)
        return s;
    int w = 0, h = 0;
    SizeOf(*s, w, h);
    if (w == 0 || h == 0)
        return s;
    const bool depthResolve = GetGraphicsCapsMetal().family3Depth;
    mtl::TextureDescriptor d = SurfaceDescriptor(*s, MetalDepthPixelFormat(depthFormat), w, h);
    if (intoResolvedSlots)
    {
        d.sampleCount = 1;
        d.textureType = mtl::TextureType2D;
        s->resolvedDepthTexture = device.newTexture(d);
        if (MetalStencilPixelFormat(depthFormat) != 0)
        {
            d.pixelFormat = kMetalPixelFormatStencil8;
            s->resolvedStencilTexture = device.newTexture(d);
        }
        return s;
    }
    s->depthTexture = s->stencilTexture = s->resolvedDepthTexture = s->resolvedStencilTexture = nullptr;
    s->depthTexture = device.newTexture(d);
    mtl::TextureDescriptor resolved = d;
    resolved.sampleCount = 1;
    resolved.textureType = mtl::TextureType2D;
    if (resolved.storageMode == mtl::StorageModeMemoryless)
        resolved.storageMode = mtl::StorageModePrivate;
    if (s->samples > 1 && depthResolve)
        s->resolvedDepthTexture = device.newTexture(resolved);
    if (MetalStencilPixelFormat(depthFormat) != 0)
    {
        d.pixelFormat = resolved.pixelFormat = kMetalPixelFormatStencil8;
        s->stencilTexture = device.newTexture(d);
        if (s->samples > 1 && depthResolve)
            s->resolvedStencilTexture = device.newTexture(resolved);
    }
    if (s->depthTexture && s->textureID != 0)
        SetTextureForIDMetal(s->textureID, s->depthTexture.Get());
    return s;
}

bool GfxDeviceMetal::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    int rt = GetRenderTextureFormat(format);
    const bool srgb = IsSRGBFormat(format);
    if (srgb)
        s->flags |= 0x4;
    CreateSurfaceTextures(s, true, rt < 0 ? 0 : rt);
    return true;
}

bool GfxDeviceMetal::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    CreateSurfaceTextures(static_cast<RenderSurfaceMetal*>(surface), false, depthFormat);
    return true;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if (s->textureID != 0)
        DeleteTexture(s->textureID);
    s->texture = s->resolvedTexture = s->depthTexture = s->stencilTexture = s->resolvedDepthTexture = s->resolvedStencilTexture = nullptr;
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    auto* d = static_cast<RenderSurfaceMetal*>(destination);
    const auto* s = static_cast<const RenderSurfaceMetal*>(source);
    const bool keepDestination = d->textureID == s->textureID && d->width == s->width && d->height == s->height;
    const uint32_t modeFlags = keepDestination ? d->modeFlags : s->modeFlags;
    const int32_t colorFormat = keepDestination ? d->colorFormat : s->colorFormat;
    const int32_t depthFormat = keepDestination ? d->depthFormat : s->depthFormat;
    static_cast<RenderSurfaceBase&>(*d) = static_cast<const RenderSurfaceBase&>(*s);
    d->texture = s->texture;
    d->resolvedTexture = s->resolvedTexture;
    d->depthTexture = s->depthTexture;
    d->stencilTexture = s->stencilTexture;
    d->resolvedDepthTexture = s->resolvedDepthTexture;
    d->resolvedStencilTexture = s->resolvedStencilTexture;
    d->display = s->display;
    d->drawable = s->drawable;
    d->displayLink = s->displayLink;
    d->modeFlags = modeFlags;
    d->colorFormat = colorFormat;
    d->depthFormat = depthFormat;
}

void GfxDeviceMetal::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previous)
{
    (void)previous;
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if (s->textureID != 0 && s->texture)
        SetTextureForIDMetal(s->textureID, s->texture.Get());
}

void GfxDeviceMetal::SetRenderSurfaceOption(RenderSurfaceBase* surface, uint32_t flags)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if ((flags & 4) != 0 && !GetGraphicsCapsMetal().storeAndResolveSupported)
    {
        for (uint32_t i = 0; i < m_Cmd.targets.colorCount && i < 8; ++i)
        {
            auto* c = static_cast<RenderSurfaceMetal*>(m_Cmd.targets.colors[i]);
            if (c != nullptr && c->texture && c->texture == s->texture)
                flags &= ~4u;
        }
        auto* depth = static_cast<RenderSurfaceMetal*>(m_Cmd.targets.depth);
        if (depth != nullptr && depth->texture && depth->texture == s->texture)
            flags &= ~4u;
    }
    s->modeFlags = flags;
}

void GfxDeviceMetal::SetRenderSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    if (!GetGraphicsCaps().hasDynamicResolution || surface == nullptr)
        return;
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    const uint16_t w = static_cast<uint16_t>(std::ceil(static_cast<float>(s->width) * widthScale));
    const uint16_t h = static_cast<uint16_t>(std::ceil(static_cast<float>(s->height) * heightScale));
    if (w == s->scaledWidth && h == s->scaledHeight)
        return;
    s->scaledWidth = w;
    s->scaledHeight = h;
    const TextureID id = s->textureID;
    DestroyRenderSurfacePlatform(s);
    s->textureID = id;
    CreateSurfaceTextures(s, s->isColor != 0, s->isColor ? s->colorFormat : s->depthFormat);
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    auto* src = static_cast<RenderSurfaceMetal*>(source);
    auto* dst = static_cast<RenderSurfaceMetal*>(destination);
    if (src == nullptr || dst == nullptr)
        return;
    mtl::Ref<mtl::Texture> from = src->resolvedTexture ? src->resolvedTexture : src->texture;
    if ((src->flags & kSurfaceMemoryless) != 0)
    {
        dst->texture = from;
        if (dst->textureID != 0 && from)
            SetTextureForIDMetal(dst->textureID, from.Get());
        return;
    }
    EndRenderPass(true);
    if (!from || !dst->texture)
        return;
    mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    blit->copyTexture(from.Get(), 0, 0, {0, 0, 0}, {src->width, src->height, 1}, dst->texture.Get(), 0, 0, {0, 0, 0});
    blit->endEncoding();
}

void GfxDeviceMetal::ResolveDepthSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    (void)source;
    auto* dst = static_cast<RenderSurfaceMetal*>(destination);
    auto* depth = static_cast<RenderSurfaceMetal*>(m_Cmd.targets.depth);
    EndRenderPass(true);
    if (dst == nullptr || depth == nullptr || !depth->depthTexture || !dst->texture)
        return;
    mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    blit->copyTexture(depth->depthTexture.Get(), 0, 0, {0, 0, 0}, {depth->width, depth->height, 1}, dst->texture.Get(), 0, 0, {0, 0, 0});
    blit->endEncoding();
}

void GfxDeviceMetal::GenerateMips(RenderSurfaceBase* surface)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if (s == nullptr || (s->flags & kSurfaceMipmaps) == 0 || !s->texture)
        return;
    EndRenderPass(true);
    mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    blit->generateMipmaps(s->resolvedTexture ? s->resolvedTexture.Get() : s->texture.Get());
    blit->endEncoding();
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if (s == nullptr || name == nullptr || (s->flags & kSurfacePlatformFailed) != 0)
        return;
    const std::string label = std::string(name) + (s->samples > 1 ? " MSAA" : "");
    if (s->texture)
        s->texture->label = label;
    if (s->resolvedTexture)
        s->resolvedTexture->label = label + " resolved";
    if (s->depthTexture)
        s->depthTexture->label = label;
    if (s->stencilTexture)
        s->stencilTexture->label = label;
    if (s->resolvedDepthTexture)
        s->resolvedDepthTexture->label = label + " resolved";
    if (s->resolvedStencilTexture)
        s->resolvedStencilTexture->label = label + " resolved";
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    if (index < 0 || index >= 8 || static_cast<uint32_t>(index) >= m_Cmd.targets.colorCount)
        return nullptr;
    return m_Cmd.targets.colors[index];
}

void GfxDeviceMetal::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    GfxDevice::SetRenderTargetsImpl(setup);
    const RenderTargetSetup& current = m_Cmd.targets;
    bool same = setup.colorCount == current.colorCount && setup.depth == current.depth && setup.mipLevel == current.mipLevel &&
                setup.cubeFace == current.cubeFace && setup.depthSlice == current.depthSlice;
    for (int i = 0; same && i < 8; ++i)
        same = setup.colors[i] == current.colors[i];
    if (same)
    {
        RenderTargetSetup merged = setup;
        for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
            if (current.colorStore[i] == 3)
                merged.colorStore[i] = 3;
        if (current.depthStore == 3)
            merged.depthStore = 3;
        m_Cmd.targets = merged;
        return;
    }
    SetRenderTargetsInternal(setup, nullptr, nullptr);
    SplitCommandBufferAfterTargetChange();
}

void GfxDeviceMetal::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    RenderTargetSetup setup;
    float clears[8][4] = {};
    float depthStencil[2] = {0, 0};
    for (size_t i = 0; i < pass.attachments.size(); ++i)
    {
        const RenderPassAttachment& a = pass.attachments[i];
        if (static_cast<int>(i) == pass.depthAttachment)
        {
            setup.depth = a.surface;
            setup.depthLoad = static_cast<uint8_t>(a.loadAction);
            setup.depthStore = static_cast<uint8_t>(a.storeAction);
            depthStencil[0] = a.clearColor[0];
            depthStencil[1] = a.clearColor[1];
        }
        else if (setup.colorCount < 8)
        {
            const uint32_t c = setup.colorCount++;
            setup.colors[c] = a.surface;
            setup.colorLoad[c] = static_cast<uint8_t>(a.loadAction);
            setup.colorStore[c] = static_cast<uint8_t>(a.storeAction);
            std::memcpy(clears[c], a.clearColor, sizeof clears[c]);
        }
    }
    if (!pass.attachments.empty())
    {
        setup.mipLevel = pass.attachments[0].MipLevel();
        setup.cubeFace = pass.attachments[0].CubeFace();
        setup.depthSlice = pass.attachments[0].DepthSlice();
    }
    m_NativePass = &pass;
    m_NativeSubPass = 0;
    SetRenderTargetsInternal(setup, clears, depthStencil);
    SplitCommandBufferAfterTargetChange();
    BeginSubPassImpl();
}

void GfxDeviceMetal::BeginSubPassImpl()
{
    if (m_NativePass == nullptr)
        return;
    const RenderPassSetup& pass = *m_NativePass;
    const int index = GetCurrentSubpass() >= 0 ? GetCurrentSubpass() : m_NativeSubPass;
    if (index < 0 || static_cast<size_t>(index) >= pass.subPasses.size())
        return;
    const RenderPassSubPass& sub = pass.subPasses[index];
    const uint32_t depthIndex = static_cast<uint32_t>(pass.depthAttachment);
    auto remap = [depthIndex](const dynamic_array<int32_t>& list, bool input) {
        uint32_t word = 0;
        for (uint32_t i = 0; i < 8; ++i)
        {
            uint32_t value = i;
            if (i < list.size())
            {
                const uint32_t a = static_cast<uint32_t>(list[i]);
                value = input && a == depthIndex ? 7 : a - (a > depthIndex ? 1 : 0);
            }
            word |= (value & 0xF) << (4 * i);
        }
        return word;
    };
    m_RemapKey = (static_cast<uint64_t>(remap(sub.colors, false)) << 32) | remap(sub.inputs, true);
    ++m_NativeSubPass;
}

void GfxDeviceMetal::EndRenderPassImpl(const RenderPassSetup& pass)
{
    (void)pass;
    m_RemapKey = 0x0123456701234567ull;
    m_NativePass = nullptr;
}

// ---- plug-ins ----

void GfxDeviceMetal::BeforePluginRender()
{
    InvalidateState();
}

void GfxDeviceMetal::AfterPluginRender()
{
    InvalidateState();
}
