#pragma once
// The device the engine talks to in the single- and multi-threaded modes. Threaded, it turns the
// main thread's device calls into commands that the worker replays on the real device on the render
// thread; it answers queries from state it keeps itself, hands out placeholders for objects the
// render thread creates later, and blocks only where the caller needs an answer or the device. Not
// threaded, it forwards every call at once. In either mode it can record a display list.

#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

class GfxDeviceWorker;

class GfxDeviceClient : public GfxDevice
{
public:
    static constexpr uint32_t kMainQueueSize = 0x800000;

    // threaded: a render thread will own the real device (SetRealDevice starts it).
    GfxDeviceClient(MemLabelId label, bool threaded, uint32_t mainQueueSize = kMainQueueSize, GfxDeviceWorker* worker = nullptr);
    ~GfxDeviceClient() override;

    // Links the back end (null: none); threaded, the render thread starts and takes it.
    void SetRealDevice(GfxDevice* device);
    GfxDevice* GetRealDevice() const { return m_Real; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    // Ends the render thread for good: from now on every call is forwarded.
    void DestroyWorker();
    // The data-block rule on the current queue.
    void WriteBufferData(const void* data, uint32_t size, bool byReference);

    bool IsClientThreaded() const { return m_HasRenderThread; }
    bool IsRecordingCommands() const { return m_RecordingCommands; }
    int32_t GetRecordDepth() const { return m_RecordDepth; }
    ThreadedStreamBuffer* GetCurrentQueue() const { return m_Queue; }
    ThreadedStreamBuffer* GetMainQueue() const { return m_MainQueue; }
    DisplayListRecordingState& GetRecordingState() { return m_ListState; }
    int32_t GetPresentCount32() const { return m_PresentCount; }
    bool IsPresentPending() const { return m_PresentPending; }

    // Display lists.
    virtual bool BeginRecording();
    virtual bool EndRecording(ThreadedDisplayList** outList, const ShaderPropertySheet* sheet);
    // Used by ThreadedDisplayList::Call.
    void SetActiveShaderStages(const uint8_t stages[6]);

    // ---- the interface ----
    void InvalidateState() override;
    void BeforePluginRender() override {}
    void AfterPluginRender() override {}
    int GetContextLevel() const override;
    void SetMaxBufferedFrames(int frames) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void BlendBarrier() override;
    int GetParallelRenderJobCount(int itemCount) const override;
    int GetMinItemsPerRenderJob() const override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefBits(uint32_t bits) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void UpdateStereoViewProjection(int eye) override;
    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix) override;
    void SetStereoViewport(int eye, const GfxRectInt& rect) override;
    void SetStereoScissorRects(const GfxRectInt rects[2]) override;
    void SetStereoConstantBuffers(int leftNameID, int rightNameID, int stereoNameID, uint32_t size) override;
    void SetStereoTargetEyeMask(uint32_t mask) override;
    void SaveStereoMatrices() override;
    void RestoreStereoMatrices() override;
    void SetOddNegativeScale(bool mirrored) override;
    void SetViewport(const GfxRectInt& rect) override;
    GfxRectInt GetViewport() const override { return m_ClientViewport; }
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    GfxRectInt GetScissorRect() const override { return m_ClientScissor; }
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetExtraResourceBindings(ShaderType stage, int count, const void* bindings) override;
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override;
    void SetShaderProperties(const ShaderPropertySheet& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(ShaderType type, const ShaderProgramSource& source, GpuProgramStatus& status) override;
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const ShaderPropertySheet* properties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    int UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) override;
    void UpdateConstantBufferBindings(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instancingArrayLength) override;
    void SubmitConstantBufferData(JobFence* fence, void** blocks, const uint64_t* keys, const uint32_t* sizes, int count) override;

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    GfxBuffer* CreateBufferWithScratchMemory(ScratchMemory** scratch, uint32_t size, uint32_t target, uint32_t usage) override;
    void PrepareScratchMemory(ScratchMemory* scratch, GfxBuffer* buffer, uint32_t size) override;
    void* MapBufferForWrite(GfxBuffer* buffer) override;
    void UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t size) override;
    void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int rangeCount, uint32_t firstByte, uint32_t endByte) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void DrawBatchWithPerDrawConstants(const PerDrawConstantsBatch& batch) override;
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* draws,
                     int drawCount, VertexDeclaration* declaration) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration, uint32_t argsBufferID,
                             uint32_t argsOffset) override;

    bool AllocateDynamicGeometry(uint32_t vertexCount, uint32_t vertexStride, uint32_t indexCount, DynamicGeometry* out) override;
    void DrawBuffersFromGeometryJob(const DynamicGeometry& geometry, VertexDeclaration* declaration, const DrawBuffersRange* draws, int drawCount) override;
    void ScheduleGeometryJobs(GfxGraphicsJobFunction function, GeometryJobInstruction* jobs, int count) override;
    void ScheduleGeometryJobsWithDependency(uint32_t fenceID, GfxGraphicsJobFunction function, GeometryJobInstruction* jobs, int count,
                                            DynamicGeometry* vertexTarget, DynamicGeometry* indexTarget) override;
    void WaitOnGeometryJob(uint32_t fenceID) override;
    void WaitOnAllGeometryJobs() override;
    void BeginDynamicBatching(uint32_t channelMask, uint32_t sourceChannelMask, uint32_t stride, VertexDeclaration* declaration, uint32_t maxVertices,
                              uint32_t maxIndices, int topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const MeshBatchInstance& mesh) override;
    void EndDynamicBatching(int transformType) override;
    void AddBatchingStats() override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseThreadsafeObject(ThreadSharedObject* object) override;
    SkinPoseBuffer* CreateSkinPoseBuffer() override;
    void InitSkinPoseBuffer(SkinPoseBuffer* buffer) override;
    void DeleteSkinPoseBuffer(SkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SharedPoseData* poses) override;
    void SkinOnGPU(const SkinMeshInfo* jobs, int count, bool lastThisFrame) override;
    void UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SharedPoseData* poses) override;

    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    void ClearActiveRenderTargetUsage() override;
    void ClearRenderSurfaceUsage(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    int GetActiveRenderTargetWidth() const override;
    int GetActiveRenderTargetHeight() const override;
    bool IsRenderingToBackBuffer() const override;
    RenderSurfaceBase* GetBackBufferColorSurface() override { return m_BackBufferColorRecord; }
    RenderSurfaceBase* GetBackBufferDepthSurface() override { return m_BackBufferDepthRecord; }
    void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void SetRenderScaleSettings(const RenderScaleSettings& settings) override;
    size_t RenderSurfaceStructMemorySize(bool isColor) override { (void)isColor; return sizeof(ClientRenderSurface); }
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void SetColorSurfaceState(RenderSurfaceBase* surface, int value) override;
    void SetDepthSurfaceState(RenderSurfaceBase* surface, int value) override;
    void SetColorSurfaceSampling(RenderSurfaceBase* surface, int filterMode, int wrapMode, int anisotropy, float mipBias) override;
    void SetDepthSurfaceSampling(RenderSurfaceBase* surface, bool shadowComparison, int filterMode, int wrapMode, int anisotropy, float mipBias) override;
    void SetRenderSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previous) override;
    bool SupportsRenderTextureSize(int width, int height) const override;
    void SetRenderSurfaceOption(RenderSurfaceBase* surface, uint32_t options) override;

    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t size, int mipLevel, int x, int y, int width, int height, int format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, int faceDataSize, int width, int format, int mipCount,
                           uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int elementCount, int format, int mipCount,
                              uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int elementCount, int format, int mipCount,
                                uint32_t uploadFlags) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                           int destinationElement, int destinationMip, int destinationX, int destinationY) override;
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int* tileWidth, int* tileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t size, int rowPitch) override;

    bool ShouldPresentAfterDraw() const override;
    void SetupFrame() override;
    void BeginFrame() override;
    void EndFrame() override;
    void ExecuteDeviceCallback(GfxDeviceCallback function) override;
    void PresentFrame() override;
    void PresentFrameIndexed(int index) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void Flush() override;
    void FinishRendering() override;
    uint64_t InsertCPUFence() override;
    bool IsCPUFencePassed(uint64_t fence) const override;
    void WaitOnCPUFence(uint64_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int topology, uint32_t channelMask) override;
    void ImmediateEnd() override;

    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* surface, RenderSurfaceBase* resolved, int x, int y, int width, int height) override;
    void BeforeDrawCall() override;
    void ApplyDefaultState(bool flag) override;

    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeStats() override;
    void SetUserDepthBias(float bias, float slopeBias) override;

    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;

    void IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventId, void* data) override;
    void IssuePluginCustomEvent(GfxPluginRenderEventAndData callback, void* data) override;
    void IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, GfxPluginTextureUpdate* update) override;
    void InvokePluginDeviceCallbacks(int event) override;
    void IssuePluginEvent(GfxPluginRenderEvent callback, int eventId) override;

    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override;
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;

    AsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(AsyncReadbackData*& data) override;
    void RequestAsyncReadback(AsyncReadbackData* data, const AsyncReadbackDesc& request) override;
    void UpdateAsyncReadbackData(AsyncReadbackData* data) override;
    // The client's form with the wait flag.
    void UpdateAsyncReadbackData(AsyncReadbackData* data, bool wait);

    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;

    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, ComputeProgramStatus& status) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelInfo& kernel, ComputeConstantBuffer* constantBuffers,
                                        ComputeResourceBindings& resources, uint32_t flags) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBuffer** outHandles) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBuffer** handles) override;
    void UpdateComputeConstantBuffers(int count, ComputeConstantBuffer** handles, uint32_t dirtyMask, const uint8_t* data, const uint32_t* offsets,
                                      const uint32_t* sizes, const int* bindPoints) override;
    void UpdateComputeResources(const ComputeResourceBindings& bindings) override;
    void SetActiveComputeProgram(ComputeProgram* program) override;
    void DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, GfxBuffer* arguments, uint32_t offset) override;
    void SetAsyncComputeQueue(int queueType) override;

    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(int topology, GfxBuffer* arguments, uint32_t offset) override;
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override;
    void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset) override;

    void SelectStereoBackBuffer(bool rightEye) override;
    void DiscardCurrentRenderTarget(uint32_t flags) override;
    void SetSinglePassStereo(uint32_t mode) override;
    void SetStereoEyeTexture(TextureID texture, int eye) override;
    bool IsStereoSupported() const override;
    intptr_t GetDisplayTarget() const override { return m_DisplayTarget; }
    intptr_t SetDisplayRenderTarget(int display) override;
    void AsyncUploadTimeSlice(int milliseconds, const AsyncUploadSettings* settings) override;
    void AsyncUploadSync(void* requestBuffer, uint32_t requestPosition, const AsyncUploadSettings* settings) override;
    void CopyBuiltinStateFrom(const GfxDevice& other) override;
    int32_t GetGraphicsJobsSyncPoint() const override;
    GPUFence* CreateGPUFence() override;
    void InitGPUFence(GPUFence*& fence, const void* source, uint64_t value) override;
    void ReleaseGPUFence(GPUFence*& fence) override;
    void WaitOnGPUFence(GPUFence* fence, int stage) override;
    void InsertGPUFence(GPUFence* fence, int stage) override;
    void ExecuteRegisteredDeviceCallbacks() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& pass) override;
    void BeginSubPassImpl() override;
    void EndRenderPassImpl(const RenderPassSetup& pass) override;

private:
    // The command's end action of the table (publish, publish and wait, nothing).
    void EndCommand(GfxCommand code);
    ThreadedStreamBuffer& Begin(GfxCommand code);
    // Writes the command with the operation's arguments, or forwards the call.
    template<typename R, typename... P, typename... A>
    void Simple(GfxCommand code, R (GfxDevice::*method)(P...), const A&... args);
    // An operation that cannot travel in the stream: the main thread takes the device for the call.
    template<typename F>
    void WithDevice(F&& call);
    void WaitForPendingPresent();
    // Wait or insert: the fence travels with one more reference, dropped by the render thread.
    void WriteGPUFenceCommand(GfxCommand code, GPUFence* fence, int stage);
    void MarkDiscard();
    bool OnMainQueue() const { return m_Queue == m_MainQueue && m_MainQueue != nullptr; }
    void PublishAndWait();
    void UpdateTrackedUsage(int32_t usage, bool colors, bool depth);

    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_Real = nullptr;
    bool m_HasRenderThread = false;
    bool m_RecordingCommands = false;
    int32_t m_RecordDepth = 0;
    ThreadedStreamBuffer* m_Queue = nullptr;
    ThreadedStreamBuffer* m_MainQueue = nullptr;
    ThreadedStreamBuffer* m_ListQueue = nullptr;
    DisplayListRecordingState m_MainState;
    DisplayListRecordingState m_ListState;
    DisplayListRecordingState* m_Context = &m_MainState;

    struct BytesLess
    {
        template<typename T>
        bool operator()(const T& a, const T& b) const
        {
            return std::memcmp(&a, &b, sizeof(T)) < 0;
        }
    };
    std::map<GfxBlendState, ClientBlendRecord*, BytesLess> m_BlendStates;
    std::map<GfxDepthState, ClientDepthRecord*, BytesLess> m_DepthStates;
    std::map<GfxStencilState, ClientStencilRecord*, BytesLess> m_StencilStates;
    std::map<GfxRasterState, ClientRasterRecord*, BytesLess> m_RasterStates;

    GfxRectInt m_ClientViewport = {};
    GfxRectInt m_ClientScissor = {};
    int32_t m_ScissorEnabled = -1;
    ClientRenderSurface* m_ActiveColors[8] = {};
    ClientRenderSurface* m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
    bool m_RandomWriteSet = false;
    int32_t m_OwnershipCount = 0;
    int32_t m_LastCPUFence = 0;
    intptr_t m_DisplayTarget = 0;
    int32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    ClientRenderSurface* m_BackBufferColorRecord = nullptr;
    ClientRenderSurface* m_BackBufferDepthRecord = nullptr;
    std::map<const GfxBuffer*, ClientBufferStaging> m_Staging;
};

// Start-up: CreateGfxDevice puts a client in front of the back end (threading modes 1-4).
void RegisterGfxDeviceClient();
