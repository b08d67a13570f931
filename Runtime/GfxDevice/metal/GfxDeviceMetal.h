#pragma once
// The graphics device over Metal (reached through our stand-in layer on this platform).
// GfxDeviceMetalBase carries state bookkeeping, render passes, constant data and drawing;
// GfxDeviceMetal adds the device-wide caches, scratch memory, buffers, textures, frame pacing and
// presentation. Exactly one instance exists, made by CreateGfxDeviceMetal from the host's Metal
// device and display.

#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/metal/MetalScratch.h"
#include "Runtime/Jobs/CappedSemaphore.h"
#include "platform/metal/Metal.h"

class GpuProgramMetal;
class MetalConstantBufferManager;
struct RenderSurfaceMetal;

// ---- what the host hands the device ----
struct MetalHost
{
    mtl::Ref<mtl::Device> device;
    // The display whose drawables are the back buffer; its queues carry the command buffers.
    mtl::DisplaySurface* display = nullptr;
    // Called from PresentFrame with the frame's drawable (null when nothing reached the back buffer)
    // and statistics; the host presents the drawable here.
    std::function<void(mtl::Drawable* drawable, const GfxDeviceStats& stats)> present;
    // An optional display provider that wants back-buffer passes on the second queue.
    std::function<bool()> displayProviderActive;
    bool enableFrameTimingStats = false;
    // A render surface linked to one of the host's display records (displayLink) takes that
    // display's drawable here the first time a pass or a native plug-in really uses it.
    std::function<void(RenderSurfaceMetal& surface)> resolveSurfaceDrawable;
    // Frame edges: after the frame's command buffer is committed, and once the next frame's back
    // buffer is set up (the host starts its displays' frames and may hand the device new
    // back-buffer surfaces).
    std::function<void()> frameEnded;
    std::function<void()> frameStarted;
};
void SetMetalHost(const MetalHost& host);
MetalHost& GetMetalHost();

// ---- buffers ----
struct BufferMetal : GfxBuffer
{
    GfxBufferDesc desc;
    MetalBufferAllocation storage;
    MetalScratchBuffer* ownScratch = nullptr;
    int64_t writeOffset = -1;
    int64_t writeLength = -1;
    bool moved = false;
    std::string name;
    bool dynamic = false;
    bool ownsStorage = false;
    uint64_t dataOffset = 0;
    mtl::Ref<mtl::CommandBuffer> lastWriter;
    mtl::Ref<mtl::CommandBuffer> lastCounterUser;
    bool gpuWritePending = false;
    bool hasCounter = false;
    // Chunk buffers: the adapter handing out pieces of the constant scratch memory.
    struct MetalDynamicVBOScratchMemory* chunkScratch = nullptr;

    bool IsComputeType() const { return (desc.target & 0x1F0u) != 0; }
    uint32_t ResourceID() const { return desc.label; }
    uint64_t GPUOffset() const { return storage.offset + dataOffset; }
};

// Hands a chunk buffer (one without storage of its own) 64-byte aligned pieces of a scratch buffer.
struct MetalDynamicVBOScratchMemory
{
    explicit MetalDynamicVBOScratchMemory(MetalScratchBuffer* source) : source(source) {}
    void Acquire(BufferMetal& buffer, uint32_t size);
    MetalScratchBuffer* source;
    MetalBufferAllocation current;
    uint32_t lastSize = 0;
};

// ---- textures ----
struct TextureEntryMetal
{
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::Texture> resolvedTexture;
    // The sampler key: filter, wrap U, V, W, anisotropy, sampler flags.
    uint8_t samplerKey[6] = {0, 0, 0, 0, 0, 0};
    // Bit 0: the texture was handed to native code.
    uint8_t entryFlags = 0;
    // The texture sampling reads: the resolved one of an anti-aliased surface.
    mtl::Texture* SamplingTexture() const { return resolvedTexture ? resolvedTexture.Get() : texture.Get(); }
};
// The entry of an id; ids above 0xFFFFF log the range error with `where`.
TextureEntryMetal* GetMetalTextureEntry(TextureID id, const char* where = "GetResource");

// ---- render surfaces ----
struct RenderSurfaceMetal : RenderSurfaceBase
{
    mtl::Ref<mtl::Texture> texture;
    uint32_t modeFlags = 0;
    mtl::Ref<mtl::Texture> resolvedTexture;
    // Back-buffer records: the display whose next drawable supplies the texture on first use.
    mtl::DisplaySurface* display = nullptr;
    mtl::Ref<mtl::Drawable> drawable;
    // Surfaces over a host display record's textures: the record whose drawable replaces the
    // stand-in texture on first real use (cleared once taken).
    void* displayLink = nullptr;
    int32_t colorFormat = 0;
    mtl::Ref<mtl::Texture> depthTexture;
    mtl::Ref<mtl::Texture> stencilTexture;
    mtl::Ref<mtl::Texture> resolvedDepthTexture;
    mtl::Ref<mtl::Texture> resolvedStencilTexture;
    int32_t depthFormat = 0;
};

// A colour surface still waiting for its display's drawable takes it now: through the host's
// display record when the surface is linked to one, else straight from the display.
void TakeDisplayDrawable(RenderSurfaceMetal& surface);

// ---- state objects ----
// The device's render-state objects, one per distinct description; read on every state change
// from any thread that records, created rarely. Each value is a heap object owned by the cache.
struct MetalRenderStateCaches
{
    GfxDoubleCache<GfxBlendState, DeviceBlendState*, GfxDoubleCacheConcurrencyPolicy::LockedGet> blend;
    GfxDoubleCache<GfxDepthState, DeviceDepthState*, GfxDoubleCacheConcurrencyPolicy::LockedGet> depth;
    GfxDoubleCache<GfxStencilState, DeviceStencilState*, GfxDoubleCacheConcurrencyPolicy::LockedGet> stencil;
    GfxDoubleCache<GfxRasterState, DeviceRasterState*, GfxDoubleCacheConcurrencyPolicy::LockedGet> raster;

    MetalRenderStateCaches() = default;
    ~MetalRenderStateCaches() { Clear(); }
    void Clear();
};

struct MetalDepthStencilKey
{
    const DeviceDepthState* depth;
    const DeviceStencilState* stencil;
    uint8_t invertedProjection;
    uint8_t hasDepth;
    uint8_t hasStencil;
    bool operator<(const MetalDepthStencilKey& o) const;
};

// The render-pass format key: colour pixel formats, depth and stencil formats, sample count and
// colour count (22 bytes).
struct MetalRenderPassFormatKey
{
    uint16_t colorFormats[8] = {};
    uint16_t depthFormat = 0;
    uint16_t stencilFormat = 0;
    uint8_t sampleCount = 0;
    uint8_t colorCount = 0;
};
static_assert(sizeof(MetalRenderPassFormatKey) == 22, "render-pass format key layout");

// ---- the pipeline key ----
namespace metal
{
struct PipeKey
{
    const GpuProgramMetal* vertexProgram = nullptr;
    const GpuProgramMetal* fragmentProgram = nullptr;
    const VertexDeclaration* vertexDeclaration = nullptr;
    const DeviceBlendState* blendState = nullptr;
    uint64_t fragmentRemap = 0x0123456701234567ull;
    uint16_t renderPassFormat = 0;
    uint16_t vertexBufferBase = 0;
    uint8_t tessellated = 0;
    uint8_t strides[4] = {255, 255, 255, 255};
    uint8_t padding[1] = {0};
};
static_assert(sizeof(PipeKey) == 56, "pipeline key layout");
} // namespace metal

// ---- the command state ----
struct MetalCommandState
{
    // Built-in matrices: stage mask, per stage the constant-buffer binding and offset.
    struct BuiltinMatrixBinding
    {
        uint8_t stageMask = 0;
        int32_t binding[6] = {-1, -1, -1, -1, -1, -1};
        int32_t offset[6] = {0, 0, 0, 0, 0, 0};
    };
    BuiltinMatrixBinding builtinMatrices[6];
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    mtl::Ref<mtl::CommandBuffer> commandBuffer;
    mtl::Ref<mtl::CommandBuffer> earlyCommandBuffer;
    mtl::Ref<mtl::RenderCommandEncoder> renderEncoder;
    mtl::Ref<mtl::ComputeCommandEncoder> computeEncoder;
    bool passTargetsBackBuffer = false;
    bool commitAfterPass = false;
    bool attachmentHasResolve[8] = {};
    std::unique_ptr<mtl::RenderPassDescriptor> passDescriptor;
    GfxRectInt viewport = {};
    GfxRectInt scissor = {};
    bool scissorEnabled = false;
    bool passOpen = false;
    int16_t renderPassFormatId = -1;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilRef = -1;
    RenderTargetSetup targets;
    std::unique_ptr<MetalConstantBufferManager> constants;
    void (*endOfPassCallback)(void*) = nullptr;
    void* endOfPassUserData = nullptr;
};

// Async readback records.
struct AsyncReadbackDataMetal : GfxAsyncReadbackData
{
};

// A compute program: the kernel function, its pipeline and its thread-group size. The engine's
// ComputeProgram handles of this device point at these records.
struct ComputeProgramMetal
{
    mtl::Ref<mtl::Function> function;
    uint32_t threadGroup[3] = {1, 1, 1};
};

class FrameTimingManagerMetal : public FrameTimingManager
{
public:
    void CaptureLatestTimings() override { CaptureFrameTimings(); }
    void RequestTimingCapture() override { CaptureFrameTimings(); }
    float GetDisplayRefreshRate() override { return GetVSyncsPerSecond(); }
    void CaptureFrameTimings();
    float GetVSyncsPerSecond() { return 60.0f; }

    struct FrameRecord
    {
        uint64_t beginTime = 0, presentTime = 0, endTime = 0;
        double gpuTime = 0, gpuAccumulated = 0;
        const RenderScaleSettings* settings = nullptr;
    };
    FrameRecord records[3];
    RenderScaleSettings settings;
    int current = 0;
    std::mutex& Mutex() { return m_Mutex; }
    const FrameTiming& Timing(int i) const { return m_Timings[i]; }
};
// 100-nanosecond ticks since 1970.
uint64_t MetalTimingNow();

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    GfxDeviceMetalBase();
    ~GfxDeviceMetalBase() override;

    // ---- GfxDevice operations ----
    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_Cmd.blendState = state; }
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWriteMetal = enable; }
    bool GetSRGBWrite() override { return m_SRGBWriteMetal; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool enable) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetViewport(const GfxRectInt& rect) override;
    // The viewport as Metal gets it (rows flipped for back buffers), or as set under stereo mode 1.
    GfxRectInt GetViewport() const override { return GetSinglePassStereo() == kSinglePassStereoSideBySide ? m_UserViewport : m_Cmd.viewport; }
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_Cmd.scissorEnabled; }
    GfxRectInt GetScissorRect() const override { return m_Cmd.scissor; }
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override;
    void SetShaders(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                    const ShaderPropertySheet* properties) override;
    void SetShadersPrepared(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                            const uint8_t* const values[kShaderTypeCount], const uint32_t sizes[kShaderTypeCount]) override;
    void SetShaderProperties(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    int UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) override;
    void UpdateConstantBufferBindings(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instancingArrayLength) override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* draws,
                     int drawCount, VertexDeclaration* declaration) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration, uint32_t argsBufferID,
                             uint32_t argsOffset) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(int topology, GfxBuffer* arguments, uint32_t offset) override;
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override;
    void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    void BeginFrame() override;
    void EndFrame() override;
    bool IsValidState() override { return true; }
    void* GetNativeGfxDevice() override;
    void BeforeDrawCall() override { ApplyBuiltinParams(); }
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteMax >= 0; }
    void SetUserDepthBias(float bias, float slopeBias) override;
    void SetRenderScaleSettings(const RenderScaleSettings& settings) override;
    // Single-pass stereo: viewports taken as given, scissors row-flipped.
    void StereoSetViewport(const GfxRectInt& rect) override;
    void StereoEnableScissor(const GfxRectInt rects[2]) override;
    void StereoSetScissorRect(const GfxRectInt& rect) override;
    // Flips which triangle winding faces the camera (mirrored transforms).
    void SetFrontFaceFlip(bool flip);

    // ---- Metal-only operations ----
    virtual void SplitCommandBufferAfterTargetChange();
    void EnsureCommandBuffer();
    void CreateCommandBuffer();
    // 0 no wait, 1 until scheduled, 2 until completed.
    void Commit(int waitKind);
    void BeginRenderEncoder(const mtl::RenderPassDescriptor& pass);
    void EndRenderEncoder();
    void EndComputeEncoder();
    mtl::ComputeCommandEncoder* GetComputeEncoder();
    // A new blit encoder on the main command buffer; the caller ends it.
    mtl::Ref<mtl::BlitCommandEncoder> GetBlitEncoder();
    void SetRenderTargetsInternal(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear);
    void EndRenderPass(bool keepTargets);
    void EnsureRenderPass();
    void BeginRenderPass(uint32_t clearFlags, const float clearColor[4], uint32_t stencil, float depth);
    void FlushAndWait(int waitKind);
    int16_t GetRenderPassFormatId(const MetalRenderPassFormatKey& key);
    const MetalRenderPassFormatKey* GetRenderPassFormatKey(int id) const;
    void ApplyBuiltinParams();
    void SetDrawCallInfo(int first, int count);
    // stage 0 compute, 1 vertex, 2 fragment.
    void SetBuffer(int stage, int slot, mtl::Buffer* buffer, uint64_t offset, bool flushNow);
    void FlushBuffers(bool resendAll, int firstStage, int lastStage);
    void BindTexture(int stage, int textureSlot, int samplerSlot, int mipLevel, TextureID id);
    void FlushTextureBindings(int stage, bool sinceReset);
    mtl::SamplerState* GetSampler(const uint8_t key[6]);
    mtl::DepthStencilState* GetDepthStencilState(const MetalDepthStencilKey& key);

    MetalCommandState& Cmd() { return m_Cmd; }
    const MetalCommandState& Cmd() const { return m_Cmd; }
    MetalConstantBufferManager& Constants() { return *m_Cmd.constants; }
    mtl::Device& MTLDevice() { return *GetMetalHost().device; }
    uint64_t FragmentRemapKey() const { return m_RemapKey; }
    // The drawn-clear programs (made on first use).
    GpuProgramMetal* ClearVertexProgram() const { return m_ClearVertex; }
    const mtl::RenderPipelineState* CurrentPipeline() const { return m_CurrentPipeline; }
    // The texture bound to a stage slot (tests, the stand-in's readers).
    mtl::Texture* BoundTexture(int stage, int slot) const { return m_Textures[stage][slot].Get(); }

protected:
    struct PreparedDraw
    {
        metal::PipeKey key;
        mtl::RenderPipelineState* pipeline = nullptr;
    };
    bool PrepareDraw(VertexDeclaration* declaration, const VertexStreamSource* streams, int streamCount, bool applyBuiltins, PreparedDraw& out);
    void DrawRanges(const PreparedDraw& prepared, GfxBuffer* indexBuffer, uint32_t indexSize, const VertexStreamSource* streams, int streamCount,
                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceShift);
    virtual BufferMetal* FindComputeBuffer(uint32_t id) { (void)id; return nullptr; }
    void MakeClearPrograms();
    // One tessellated draw of all ranges: the vertex program's patch kernel runs on the early command
    // buffer and fills control points and factors that the patch draw reads.
    virtual void DrawTessellated(const PreparedDraw& prepared, GfxBuffer* indexBuffer, uint32_t indexSize, const VertexStreamSource* streams,
                                 int streamCount, const DrawBuffersRange* ranges, int rangeCount, int instanceShift)
    {
        (void)prepared; (void)indexBuffer; (void)indexSize; (void)streams; (void)streamCount; (void)ranges; (void)rangeCount; (void)instanceShift;
    }
    // A clear inside an open pass: a quad drawn with the built-in clear shader.
    void DrawClearQuad(uint32_t clearFlags, const float color[4]);
    // Draws each slice and level of source into destination with the final blitter.
    void BlitThroughFinalBlitter(mtl::Texture* source, mtl::Texture* destination, uint32_t slices, uint32_t levels, int sourceSlice, int sourceMip,
                                 int destinationSlice, int destinationMip);
    void ResetTargetSize();
    void ApplyViewport();
    void ApplyScissor();
    void RecordStats(int topology, uint32_t elements, uint32_t instances, bool first);

    MetalCommandState m_Cmd;
    struct BufferSlot
    {
        mtl::Buffer* buffer = nullptr;
        uint64_t offset = 0;
    };
    struct DirtyRange
    {
        int first = -1, last = 0;
        int everFirst = -1, everLast = 0;
        void Add(int s);
        void Clear() { first = -1; last = 0; }
        void ClearAll() { Clear(); everFirst = -1; everLast = 0; }
    };
    BufferSlot m_Buffers[3][31];
    DirtyRange m_ObjectRange[3];
    DirtyRange m_BindingRange[3];
    bool m_RasterDirty = true;
    bool m_ForceBuiltinMatrices = true;
    bool m_DepthStencilDirty = true;
    uint32_t m_PipelineKeyValues[2] = {0x01234567u, 0x01234567u};
    mtl::RenderPipelineState* m_CurrentPipeline = nullptr;
    GpuProgramMetal* m_ClearVertex = nullptr;
    GpuProgramMetal* m_ClearFragment = nullptr;
    GpuProgramParameters* m_ClearVertexParams = nullptr;
    GpuProgramParameters* m_ClearFragmentParams = nullptr;

    // Texture and sampler bindings per stage.
    mtl::Ref<mtl::Texture> m_Textures[3][64];
    mtl::Ref<mtl::SamplerState> m_Samplers[3][32];
    uint8_t m_SamplerKeys[3][32][6] = {};
    DirtyRange m_TextureDirty[3];
    DirtyRange m_SamplerDirty[3];
    std::map<uint64_t, mtl::Ref<mtl::SamplerState>> m_SamplerCache;

    TextureID m_RandomWriteTextures[8] = {};
    uint32_t m_RandomWriteBuffers[8] = {};
    int m_RandomWriteMax = -1;
    bool m_DepthClip = false;
    bool m_Winding = false;
    bool m_SRGBWriteMetal = false;
    bool m_WireframeMetal = false;
    bool m_CullingInversion = false;
    float m_GlobalDepthBias = 0, m_GlobalSlopeBias = 0;
    GfxRectInt m_UserViewport = {};
    GfxRectInt m_UserScissor = {};
    uint64_t m_RemapKey = 0x0123456701234567ull;

    // Clear values recorded when targets are bound.
    float m_ClearColors[8][4] = {};
    float m_ClearDepth = 0;
    uint32_t m_ClearStencil = 0;

    // State-object interning and the depth-stencil cache.
    std::mutex m_StateMutex;
    MetalRenderStateCaches m_StateCaches;
    std::map<MetalDepthStencilKey, mtl::Ref<mtl::DepthStencilState>> m_DepthStencilCache;

    // Render-pass format ids.
    std::vector<MetalRenderPassFormatKey> m_RenderPassKeys;
};

class GfxDeviceMetal : public GfxDeviceMetalBase
{
public:
    GfxDeviceMetal();
    ~GfxDeviceMetal() override;

    void OnDeviceCreated(bool onWorkerThread) override;
    // Also forgets the compute program and its pipeline.
    void InvalidateState() override;
    // Buffers.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    GfxBuffer* CreateBufferWithScratchMemory(ScratchMemory** scratch, uint32_t size, uint32_t target, uint32_t usage) override;
    void PrepareScratchMemory(ScratchMemory* scratch, GfxBuffer* buffer, uint32_t size) override;
    void UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;

    // Render surfaces.
    // Engine surfaces over a host display's textures: made when surface is null, else updated in
    // place (the texture table entry of the surface follows the new textures). A colour surface
    // takes texture and its resolve texture (or none); a depth surface its depth and stencil
    // textures. The memoryless flag follows the texture's storage.
    RenderSurfaceBase* RegisterExternalSurface(RenderSurfaceBase* surface, bool isColor, mtl::Texture* texture, mtl::Texture* second,
                                               uint32_t width, uint32_t height, uint32_t samples, bool backBuffer, void* displayLink);
    // A surface with a size and no storage.
    RenderSurfaceBase* CreateDummySurface(RenderSurfaceBase* surface, bool isColor, uint32_t width, uint32_t height, uint32_t samples,
                                          bool backBuffer);
    void DestroyExternalSurface(RenderSurfaceBase* surface);
    // Draws the whole of source over the whole of destination with the final blitter.
    void BlitTextureToDisplay(mtl::Texture* source, mtl::Texture* destination);
    RenderSurfaceBase* GetBackBufferColorSurface() override { return &m_BackColor; }
    RenderSurfaceBase* GetBackBufferDepthSurface() override { return &m_BackDepth; }
    void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t RenderSurfaceStructMemorySize(bool isColor) override { (void)isColor; return sizeof(RenderSurfaceMetal); }
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previous) override;
    void SetRenderSurfaceOption(RenderSurfaceBase* surface, uint32_t options) override;
    void SetRenderSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_Cmd.targets.depth; }
    int GetActiveRenderTargetCount() const override { return static_cast<int>(m_Cmd.targets.colorCount); }
    void BeginRenderPassImpl(const RenderPassSetup& pass) override;
    void BeginSubPassImpl() override;
    void EndRenderPassImpl(const RenderPassSetup& pass) override;
    // The host's surfaces: a drawable-backed colour record and a depth record of the display size.
    RenderSurfaceMetal* CreateDepthTexturesForSurface(RenderSurfaceMetal* surface, int depthFormat, bool intoResolvedSlots);

    // Textures.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t size, int mipLevel, int x, int y, int width, int height, int format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, int faceDataSize, int width, int format, int mipCount,
                           uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int elementCount, int format,
                              int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int elementCount, int format, int mipCount,
                                uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                           int destinationElement, int destinationMip, int destinationX, int destinationY) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, GfxPluginTextureUpdate* update) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    // Frames.
    void PresentFrame() override;
    uint32_t GetPresentCount() const override { return 0; }
    void FinishRendering() override;
    void SubmitFrame();
    void SyncFinishRendering();
    bool IsDeviceUsable() const { return true; }
    void AcquireBackBuffer();

    // Readback.
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* surface, RenderSurfaceBase* resolved, int x, int y, int width, int height) override;
    AsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(AsyncReadbackData*& data) override;
    void RequestAsyncReadback(AsyncReadbackData* data, const AsyncReadbackDesc& request) override;
    void UpdateAsyncReadbackData(AsyncReadbackData* data) override { WaitAsyncReadback(data, 1); }
    // Spins while the request is in flight when bit 0 of `wait` is set.
    void WaitAsyncReadback(AsyncReadbackData* data, int wait);

    // Compute.
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override;
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, ComputeProgramStatus& status) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, GfxBuffer* arguments, uint32_t offset) override;
    void SetActiveComputeProgram(ComputeProgram* program) override;
    void UpdateComputeConstantBuffers(int count, ComputeConstantBuffer** handles, uint32_t dirtyMask, const uint8_t* data, const uint32_t* offsets,
                                      const uint32_t* sizes, const int* bindPoints) override;
    // Binds a compute buffer by id for a stage (vertex, fragment or compute); written buffers remember
    // the command buffer as their last writer.
    void BindComputeBuffer(uint32_t id, int slot, int stage, bool written);
    mtl::ComputePipelineState* GetComputePipelineState(mtl::Function* function);
    void DrawTessellated(const PreparedDraw& prepared, GfxBuffer* indexBuffer, uint32_t indexSize, const VertexStreamSource* streams, int streamCount,
                         const DrawBuffersRange* ranges, int rangeCount, int instanceShift) override;

    // Plug-ins.
    void BeforePluginRender() override;
    void AfterPluginRender() override;

    MetalScratchBuffer& ConstantScratch() { return *m_ConstantScratch; }
    MetalScratchBuffer& TessellationScratch() { return *m_TessellationScratch; }
    CappedSemaphore& FrameSemaphore();
    FrameTimingManagerMetal& FrameTimings() { return *m_Timing; }
    size_t PendingTextureCopyCount() const { return m_PendingCopies.size(); }
    mtl::Drawable* CurrentDrawable() const { return m_BackColor.drawable.Get(); }
    BufferMetal* FindComputeBuffer(uint32_t id) override;
    static void CopyPendingTextures(void* device);
    void InsertComputeBuffer(BufferMetal* buffer);
    void EraseComputeBuffer(BufferMetal* buffer);
    void WaitForCommandBuffer(BufferMetal& buffer, mtl::Ref<mtl::CommandBuffer>& commandBuffer);

private:
    void InitializeBuffer(BufferMetal& buffer, const void* data, bool external);
    void ReleaseBufferStorage(BufferMetal& buffer);
    void* BeginWrite(BufferMetal& buffer, uint64_t offset, uint64_t length);
    void EndOfFrame();
    void MaintainTransientMemory();
    void UploadTexture(TextureID id, int dimension, int textureFormat, const uint8_t* data, size_t dataSize, size_t sliceStride, int width, int height,
                       int depth, int mipCount, bool sRGB);
    void RemoveTextureEntry(TextureID id);
    void CopyTextureImpl(TextureID source, int srcElement, int srcMip, int x, int y, int width, int height, TextureID destination, int dstElement,
                         int dstMip, int dstX, int dstY, int form);
    void CreateSurfaceTextures(RenderSurfaceMetal* surface, bool color, int format);

    RenderSurfaceMetal m_BackColor;
    RenderSurfaceMetal m_BackDepth;
    std::unique_ptr<MetalScratchBuffer> m_ConstantScratch;
    std::unique_ptr<MetalScratchBuffer> m_TessellationScratch;
    std::unique_ptr<FrameTimingManagerMetal> m_Timing;
    std::map<uint32_t, BufferMetal*> m_ComputeBuffers;
    std::map<std::vector<uint8_t>, std::unique_ptr<VertexDeclaration>> m_VertexDeclarations;
    std::map<const mtl::Function*, mtl::Ref<mtl::ComputePipelineState>> m_ComputePipelines;
    std::vector<std::pair<mtl::Ref<mtl::Texture>, TextureID>> m_PendingCopies;
    std::mutex m_NativeMutex;
    std::unordered_map<TextureID, mtl::Ref<mtl::Texture>> m_NativePointers;
    const RenderPassSetup* m_NativePass = nullptr;
    ComputeProgramMetal* m_ComputeProgram = nullptr;
    mtl::ComputePipelineState* m_ComputePipelineSet = nullptr;
    int m_NativeSubPass = 0;
};

// The device while it lives (null before construction ends and once destruction began).
GfxDeviceMetal* GetGfxDeviceMetal();
// Null without a host Metal device.
GfxDevice* CreateGfxDeviceMetal();
// The GPU-program creation of the Metal types 23 (vertex) and 24 (fragment).
GpuProgram* CreateGpuProgramMetal(int32_t programType, const std::string& code);
