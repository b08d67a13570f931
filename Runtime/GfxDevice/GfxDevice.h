#pragma once
// The one interface through which the engine talks to the graphics hardware. The base class holds
// the state every device shares (built-in shader values, transforms, statistics, the buffer list,
// the back-buffer records) and gives every operation a body, so that a back end implements only what
// its API needs. Operations only a back end can carry out (clearing, presenting, creating state
// objects, uploading textures) get neutral bodies here: an instance of the base is a working device
// that draws nothing.
//
// The virtual operations are declared in one fixed order that every device and the render-thread
// client keep; add new ones at the end, never in between.

#include <cstdint>
#include <mutex>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/dynamic_array.h"

// Where the device's stereo state reaches a back end. The default implementation does nothing.
// Recent frame timings of a device. The base measures nothing: no valid records, refresh rate 0.
// A back end that measures derives from it and writes the records only under the mutex.
struct FrameTiming
{
    uint64_t cpuTimeStamp;
    double cpuFrameTimeMs;
    uint64_t gpuTimeStamp;
    double gpuFrameTimeMs;
    float heightScale;
    float widthScale;
    uint32_t scaleValue;
};

class FrameTimingManager
{
public:
    virtual ~FrameTimingManager() {}
    virtual void CaptureLatestTimings() {}
    virtual void RequestTimingCapture() {}
    virtual float GetDisplayRefreshRate() { return 0.0f; }
    virtual uint64_t GetExtraTimingValue1() { return 0; }
    virtual uint64_t GetExtraTimingValue2() { return 0; }

    uint32_t GetValidTimingCount()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Count;
    }

protected:
    FrameTiming m_Timings[3];
    uint32_t m_Count = 0;
    std::mutex m_Mutex;
};

class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() {}
    virtual void StereoSetViewport(const GfxRectInt& rect) { (void)rect; }
    virtual void StereoEnableScissor(const GfxRectInt rects[2]) { (void)rects; }
    virtual void StereoSetScissorRect(const GfxRectInt& rect) { (void)rect; }
    virtual void StereoApplyEyeConstantBuffers(int eye, bool onlyWhenChanged) { (void)eye; (void)onlyWhenChanged; }
    virtual void StereoCreateConstantBuffer(int index, int nameID, uint32_t size, const void* data) { (void)index; (void)nameID; (void)size; (void)data; }
    virtual void StereoUpdateConstantBuffer(int index, const void* data) { (void)index; (void)data; }
    virtual void StereoSetConstantMatrix(int index, uint32_t offset, const Matrix4x4f& m) { (void)index; (void)offset; (void)m; }
    virtual void StereoSetConstantVector(int index, uint32_t offset, const float v[4]) { (void)index; (void)offset; (void)v; }
    virtual void StereoDrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                                   const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration, bool instancing)
    {
        (void)indexBuffer; (void)indexStride; (void)streams; (void)streamCount; (void)draws; (void)drawCount; (void)declaration; (void)instancing;
    }
};

class DefaultGfxDeviceImpl final : public ISinglePassStereoImpl
{
};

// The per-eye transform store of single-pass stereo rendering.
struct SinglePassStereoSupport
{
    // Per eye: projection, view, view-projection, world-to-camera, camera-to-world, camera
    // projection, inverse camera projection.
    enum { kSlotCount = 7 };
    Matrix4x4f eyeMatrices[2][kSlotCount];
    Matrix4x4f savedMatrices[2][kSlotCount];
    bool saved = false;
    GfxRectInt viewports[2] = {};
    GfxRectInt scissorRects[2] = {};
    bool stereoActive = false;
    // 0 or 1; 2 outside any stereo mode.
    int currentEye = 2;
    ISinglePassStereoImpl* impl = nullptr;
    GfxDevice* device = nullptr;

    // The shader-visible stereo globals: block 0 for one eye at a time or both eyes together, block
    // 1 for side-by-side rendering. Per eye e, matrices at + e x 64 and vectors at + e x 16:
    // projection 0, view 128, inverse view 256, view-projection 384, kind 16 at 512, kind 17 at
    // 640, kind 4 at 768, kind 5 at 896, kind 5's translation at 1024, scale and offset at 1056.
    enum { kGlobalsSize = 1088 };
    alignas(16) uint8_t globals[2][kGlobalsSize] = {};
    alignas(16) uint8_t savedGlobals[kGlobalsSize] = {};
    bool globalsSaved = false;
    // The ordinary view setter also sets both eyes' views.
    bool sharedView = false;
    bool sideBySide = true;
};

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelId label);
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // ---- the interface, in its fixed order ----
    virtual ~GfxDevice();
    virtual void InvalidateState();
    // Back ends bracket native plug-in code with these two.
    virtual void BeforePluginRender() { InvalidateState(); }
    virtual void AfterPluginRender() { InvalidateState(); }
    virtual int GetContextLevel() const { return 0; }
    virtual void SetActiveTier(int tier);
    virtual void SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = static_cast<uint32_t>(frames); }
    // Flags: kGfxClearColor, kGfxClearDepth, kGfxClearStencil.
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) { (void)clearFlags; (void)color; (void)depth; (void)stencil; }
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void BlendBarrier() {}
    // Render loops split n items into at most min(job count, n / 256 + 1) jobs.
    virtual int GetParallelRenderJobCount(int itemCount) const { (void)itemCount; return 1; }
    virtual int GetMinItemsPerRenderJob() const { return 128; }
    // The device owns state objects and hands out the same object for equal descriptions.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) { (void)state; return nullptr; }
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) { (void)state; return nullptr; }
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) { (void)state; return nullptr; }
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) { (void)state; return nullptr; }
    virtual void SetBlendState(const DeviceBlendState* state) { (void)state; }
    virtual void SetRasterState(const DeviceRasterState* state) { (void)state; }
    virtual void SetDepthState(const DeviceDepthState* state) { (void)state; }
    // Callers OR the stencil reference bits into stencilRef.
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) { (void)state; (void)stencilRef; }
    virtual void SetStencilRefBits(uint32_t bits) { m_StencilRefBits = bits; }
    virtual void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }
    virtual bool GetSRGBWrite() { return m_SRGBWrite; }
    virtual void SetUserBackfaceMode(bool enable);
    // -1: no forced cull mode.
    virtual void SetForceCullMode(int mode);
    virtual void SetWireframe(bool enable) { m_Wireframe = enable; }
    virtual bool GetWireframe() const { return m_Wireframe; }

    // Transforms and stereo (column-major 4x4 matrices).
    // Bit 2 of the transform type: the world transform mirrors.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    // Also resets the world matrix to identity.
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    // Does not recompute the view-projection: follow with UpdateViewProjectionMatrix or SetViewMatrix.
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual void UpdateStereoViewProjection(int eye);
    virtual void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix);
    virtual void GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const;
    virtual void SetStereoViewport(int eye, const GfxRectInt& rect);
    virtual void SetStereoScissorRects(const GfxRectInt rects[2]);
    virtual void SetStereoConstantBuffers(int leftNameID, int rightNameID, int stereoNameID, uint32_t size) { (void)leftNameID; (void)rightNameID; (void)stereoNameID; (void)size; }
    // 1 left, 2 right, 3 both.
    virtual void SetStereoTargetEyeMask(uint32_t mask);
    virtual void SaveStereoMatrices();
    virtual void RestoreStereoMatrices();
    virtual const Matrix4x4f& GetWorldViewMatrix();
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatView]; }
    // The projection as the caller set it.
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    // The projection adapted to the back end's clip space.
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatProj]; }
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool minusOneToOneZ, bool invertY) const;
    virtual void SetOddNegativeScale(bool mirrored) { m_OddNegativeScale = mirrored; }

    // Viewport and scissor.
    virtual void SetViewport(const GfxRectInt& rect) { m_Viewport = rect; }
    virtual GfxRectInt GetViewport() const { return m_Viewport; }
    virtual GfxRectInt GetMonoViewport() const { return GetViewport(); }
    virtual void SetScissorRect(const GfxRectInt& rect) { m_ScissorRect = rect; m_ScissorEnabled = true; }
    virtual void DisableScissor() { m_ScissorEnabled = false; }
    virtual bool IsScissorEnabled() const { return m_ScissorEnabled; }
    virtual GfxRectInt GetScissorRect() const { return m_ScissorRect; }

    // Textures, shader properties and GPU programs.
    virtual void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) { (void)stage; (void)count; (void)bindings; }
    virtual void SetExtraResourceBindings(ShaderType stage, int count, const void* bindings) { (void)stage; (void)count; (void)bindings; }
    virtual void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) { (void)texture; (void)settings; }
    virtual void SetShaderProperties(const ShaderPropertySheet& properties) { (void)properties; }
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties) { SetShaderProperties(properties); }
    // Built by the GPU-program factory (SetGpuProgramFactory); null without one.
    virtual GpuProgram* CreateGpuProgram(ShaderType type, const ShaderProgramSource& source, GpuProgramStatus& status);
    virtual void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                      const ShaderPropertySheet* properties)
    {
        (void)programs; (void)parameters; (void)properties;
    }
    virtual bool IsShaderActive(ShaderType stage) const { (void)stage; return false; }
    virtual void DestroySubProgram(ShaderSubProgram* subProgram) { (void)subProgram; }
    // Deletes the program; null is accepted.
    virtual void DestroyGpuProgram(GpuProgram* program);
    // key: name identifier in the low and size in the high 32 bits.
    virtual int UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) { (void)key; (void)data; (void)size; return 0; }
    virtual void UpdateConstantBufferBindings(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instancingArrayLength)
    {
        (void)oldKeys; (void)newKeys; (void)count; (void)instancingArrayLength;
    }
    // Each block from temporary memory, 16-byte aligned; SubmitConstantBufferData frees them.
    virtual void AllocateConstantBufferData(void** blocks, const uint32_t* sizes, int count);
    virtual void SubmitConstantBufferData(JobFence* fence, void** blocks, const uint64_t* keys, const uint32_t* sizes, int count);

    // Buffers. The base creates bare records (no storage) and keeps every buffer in its list.
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc);
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) { (void)buffer; (void)data; (void)flags; }
    virtual GfxBuffer* CreateBufferWithScratchMemory(ScratchMemory** scratch, uint32_t size, uint32_t target, uint32_t usage);
    virtual void PrepareScratchMemory(ScratchMemory* scratch, GfxBuffer* buffer, uint32_t size) { (void)scratch; (void)buffer; (void)size; }
    virtual void* MapBufferForWrite(GfxBuffer* buffer) { return BeginBufferWrite(buffer, 0, 0); }
    virtual void UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t size) { (void)buffer; (void)data; (void)size; }
    virtual void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int rangeCount, uint32_t firstByte, uint32_t endByte);
    // Null when the buffer has no memory to write into.
    virtual void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) { (void)buffer; (void)offset; (void)size; return nullptr; }
    virtual void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) { (void)buffer; (void)bytesWritten; }
    virtual void DeleteBuffer(GfxBuffer* buffer);
    virtual void DrawBatchWithPerDrawConstants(const PerDrawConstantsBatch& batch) { (void)batch; }
    // The declaration caches call this on a miss.
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) { (void)channels; return nullptr; }
    virtual GfxBuffer* GetDefaultVertexBuffer(int kind, int vertexCount, uint32_t* stride);
    virtual void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration)
    {
        (void)indexBuffer; (void)indexStride; (void)streams; (void)streamCount; (void)draws; (void)drawCount; (void)declaration;
    }
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                                     const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration, uint32_t argsBufferID,
                                     uint32_t argsOffset)
    {
        (void)indexBuffer; (void)indexStride; (void)streams; (void)streamCount; (void)draws; (void)drawCount; (void)declaration;
        (void)argsBufferID; (void)argsOffset;
    }

    // Dynamic geometry, geometry jobs and dynamic batching.
    virtual bool AllocateDynamicGeometry(uint32_t vertexCount, uint32_t vertexStride, uint32_t indexCount, DynamicGeometry* out)
    {
        (void)vertexCount; (void)vertexStride; (void)indexCount; (void)out;
        return false;
    }
    virtual void DrawBuffersFromGeometryJob(const DynamicGeometry& geometry, VertexDeclaration* declaration, const DrawBuffersRange* draws, int drawCount)
    {
        (void)geometry; (void)declaration; (void)draws; (void)drawCount;
    }
    virtual void ScheduleGeometryJobs(GfxGraphicsJobFunction function, GeometryJobInstruction* jobs, int count) { (void)function; (void)jobs; (void)count; }
    virtual void ScheduleGeometryJobsWithDependency(uint32_t fenceID, GfxGraphicsJobFunction function, GeometryJobInstruction* jobs, int count,
                                                    DynamicGeometry* vertexTarget, DynamicGeometry* indexTarget)
    {
        (void)fenceID; (void)function; (void)jobs; (void)count; (void)vertexTarget; (void)indexTarget;
    }
    virtual void WaitOnGeometryJob(uint32_t fenceID) { (void)fenceID; }
    // Completes the fences of this frame's geometry jobs.
    virtual void EndGeometryJobFrame() {}
    virtual void WaitOnAllGeometryJobs() {}
    virtual void BeginDynamicBatching(uint32_t channelMask, uint32_t sourceChannelMask, uint32_t stride, VertexDeclaration* declaration,
                                      uint32_t maxVertices, uint32_t maxIndices, int topology)
    {
        (void)channelMask; (void)sourceChannelMask; (void)stride; (void)declaration; (void)maxVertices; (void)maxIndices; (void)topology;
    }
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const MeshBatchInstance& mesh) { (void)matrix; (void)mesh; }
    virtual void EndDynamicBatching(int transformType) { (void)transformType; }
    virtual void AddBatchingStats() {}

    // Objects whose last reference may be dropped here, on whichever thread drops it.
    virtual void ReleaseSharedMeshData(SharedMeshData* data);
    virtual void ReleaseSharedTextureData(SharedTextureData* data);
    virtual void ReleaseThreadsafeObject(ThreadSharedObject* object);

    // Skinning.
    virtual SkinPoseBuffer* CreateSkinPoseBuffer() { return nullptr; }
    virtual void InitSkinPoseBuffer(SkinPoseBuffer* buffer) { (void)buffer; }
    virtual SkinPoseBuffer* CreateAndInitSkinPoseBuffer();
    virtual void DeleteSkinPoseBuffer(SkinPoseBuffer* buffer) { (void)buffer; }
    virtual void UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SharedPoseData* poses) { (void)buffer; (void)poses; }
    virtual void SkinOnGPU(const SkinMeshInfo* jobs, int count, bool lastThisFrame) { (void)jobs; (void)count; (void)lastThisFrame; }
    // Compute skinning through the built-in compute shaders (GfxDeviceSkinning.h); nothing without them.
    virtual void SkinOnGPUWithCompute(const ComputeSkinJob* jobs, int count);
    virtual void ApplyBlendShape(const BlendShapeJob& job);
    virtual void UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SharedPoseData* poses);

    // Render surfaces.
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, uint32_t dimension,
                                                        GraphicsFormat format, uint32_t flags);
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth, uint32_t dimension,
                                                        int depthFormat, uint32_t flags);
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface);
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) { (void)source; (void)destination; }
    virtual void ResolveDepthSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) { (void)source; (void)destination; }
    virtual void DiscardContents(RenderSurfaceBase* surface);
    virtual void ClearActiveRenderTargetUsage() {}
    virtual void ClearRenderSurfaceUsage(RenderSurfaceBase* surface) { (void)surface; }
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const;
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const { return m_ActiveTargets.depth; }
    virtual int GetActiveRenderTargetCount() const { return static_cast<int>(m_ActiveTargets.colorCount); }
    virtual int GetActiveRenderSurfaces(RenderSurfaceBase** colors, RenderSurfaceBase** depth) const;
    virtual int GetActiveRenderTargetWidth() const;
    virtual int GetActiveRenderTargetHeight() const;
    virtual bool IsRenderingToBackBuffer() const;
    virtual RenderSurfaceBase* GetBackBufferColorSurface() { return &m_BackBufferColor; }
    virtual RenderSurfaceBase* GetBackBufferDepthSurface() { return &m_BackBufferDepth; }
    virtual void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual void SetRenderScaleSettings(const RenderScaleSettings& settings) { (void)settings; }
    virtual size_t RenderSurfaceStructMemorySize(bool isColor) { (void)isColor; return sizeof(RenderSurfaceBase); }
    virtual RenderSurfaceBase* AllocRenderSurface(bool isColor);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) { (void)surface; (void)format; return true; }
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) { (void)surface; (void)depthFormat; return true; }
    virtual void SetColorSurfaceState(RenderSurfaceBase* surface, int value) { (void)surface; (void)value; }
    virtual void SetDepthSurfaceState(RenderSurfaceBase* surface, int value) { (void)surface; (void)value; }
    virtual void SetColorSurfaceSampling(RenderSurfaceBase* surface, int filterMode, int wrapMode, int anisotropy, float mipBias)
    {
        (void)surface; (void)filterMode; (void)wrapMode; (void)anisotropy; (void)mipBias;
    }
    virtual void SetDepthSurfaceSampling(RenderSurfaceBase* surface, bool shadowComparison, int filterMode, int wrapMode, int anisotropy, float mipBias)
    {
        (void)surface; (void)shadowComparison; (void)filterMode; (void)wrapMode; (void)anisotropy; (void)mipBias;
    }
    virtual void SetRenderSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale) { (void)surface; (void)widthScale; (void)heightScale; }
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) { (void)surface; }
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previous) { (void)surface; (void)previous; }
    virtual bool SupportsRenderTextureSize(int width, int height) const;
    virtual void SetRenderSurfaceOption(RenderSurfaceBase* surface, uint32_t options) { (void)surface; (void)options; }

    // Texture identifiers and textures.
    virtual TextureID CreateTextureID();
    virtual void EnsureSurfaceTextureID(RenderSurfaceBase* surface) { (void)surface; }
    virtual void FreeTextureID(TextureID texture);
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height, int format, int mipCount,
                                 uint32_t uploadFlags)
    {
        (void)texture; (void)dimension; (void)data; (void)size; (void)width; (void)height; (void)format; (void)mipCount; (void)uploadFlags;
    }
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t size, int mipLevel, int x, int y, int width, int height,
                                        int format)
    {
        (void)texture; (void)data; (void)size; (void)mipLevel; (void)x; (void)y; (void)width; (void)height; (void)format;
    }
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, int faceDataSize, int width, int format, int mipCount,
                                   uint32_t uploadFlags)
    {
        (void)texture; (void)data; (void)size; (void)faceDataSize; (void)width; (void)format; (void)mipCount; (void)uploadFlags;
    }
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int format, int mipCount,
                                 uint32_t uploadFlags)
    {
        (void)texture; (void)data; (void)size; (void)width; (void)height; (void)depth; (void)format; (void)mipCount; (void)uploadFlags;
    }
    virtual void DeleteTexture(TextureID texture) { (void)texture; }
    virtual void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int elementCount, int format,
                                      int mipCount, uint32_t uploadFlags)
    {
        (void)texture; (void)data; (void)elementSize; (void)width; (void)height; (void)elementCount; (void)format; (void)mipCount; (void)uploadFlags;
    }
    virtual void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int elementCount, int format,
                                        int mipCount, uint32_t uploadFlags)
    {
        (void)texture; (void)data; (void)elementSize; (void)width; (void)elementCount; (void)format; (void)mipCount; (void)uploadFlags;
    }
    virtual void GenerateMips(RenderSurfaceBase* surface) { (void)surface; }
    virtual void CopyTexture(TextureID source, TextureID destination) { (void)source; (void)destination; }
    virtual void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip)
    {
        (void)source; (void)sourceElement; (void)sourceMip; (void)destination; (void)destinationElement; (void)destinationMip;
    }
    virtual void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                                   int destinationElement, int destinationMip, int destinationX, int destinationY)
    {
        (void)source; (void)sourceElement; (void)sourceMip; (void)x; (void)y; (void)width; (void)height; (void)destination;
        (void)destinationElement; (void)destinationMip; (void)destinationX; (void)destinationY;
    }
    // Returns the tile width and height.
    virtual void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int* tileWidth, int* tileHeight);
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t size, int rowPitch)
    {
        (void)texture; (void)tileX; (void)tileY; (void)mip; (void)data; (void)size; (void)rowPitch;
    }

    // Frames.
    // False: the player presents before the next update; true: right after drawing.
    virtual bool ShouldPresentAfterDraw() const { return false; }
    virtual void SetupFrame() {}
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    // Whether a frame begun now can draw (a device waiting for its surface answers no).
    virtual bool IsReadyToRender() const { return true; }
    // function(device, 1) on the thread that owns the device.
    virtual void ExecuteDeviceCallback(GfxDeviceCallback function) { function(this, 1); }
    // The base presents by counting (see GetPresentCount).
    virtual void PresentFrame() { ++m_PresentCount; }
    // The player passes -1.
    virtual void PresentFrameIndexed(int index) { (void)index; PresentFrame(); }
    // False while the native device is lost; HandleInvalidState tries to recover it.
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void Flush() {}
    virtual void FinishRendering() {}
    virtual uint64_t InsertCPUFence() { return 0; }
    virtual bool IsCPUFencePassed(uint64_t fence) const { (void)fence; return true; }
    virtual void WaitOnCPUFence(uint64_t fence) { (void)fence; }
    // Back ends make their context current on the calling thread, and release it.
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // Immediate-mode geometry.
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(int topology, uint32_t channelMask) { (void)topology; (void)channelMask; }
    virtual void ImmediateEnd() {}

    // Readback.
    virtual bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) { (void)x; (void)y; (void)width; (void)height; (void)rgba32; return false; }
    virtual bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
    {
        (void)image; (void)x; (void)y; (void)width; (void)height; (void)destinationX; (void)destinationY;
        return false;
    }
    // True when ReadbackImage writes the target's top row first (CPU images keep the bottom row first).
    virtual bool ReadbackImageIsUpsideDown() const { return false; }
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* surface, RenderSurfaceBase* resolved, int x, int y, int width, int height)
    {
        (void)surface; (void)resolved; (void)x; (void)y; (void)width; (void)height;
    }

    // Draw calls; back ends apply the built-in state in BeforeDrawCall.
    virtual void BeforeDrawCall() {}
    virtual void AfterDrawCall() {}
    virtual void ApplyDefaultState(bool flag) { (void)flag; }

    // Statistics.
    virtual void ResetFrameStats() { m_Stats.Reset(); }
    virtual void BeginFrameStats() { m_Stats.BeginTiming(); }
    virtual void EndFrameStats() { m_Stats.EndTiming(); }
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    virtual void SynchronizeStats() {}

    virtual void SetUserDepthBias(float bias, float slopeBias);
    virtual void GetUserDepthBias(float& bias, float& slopeBias) const { bias = m_UserDepthBias; slopeBias = m_UserSlopeDepthBias; }

    // Reserved places in the interface; nothing calls or overrides them.
    virtual void ReservedHookA() {}
    virtual void ReservedHookB() {}
    virtual void ReservedHookC() {}
    virtual void ReservedHookD() {}
    virtual int ReservedQueryA() { return 0; }
    virtual void ReservedHookE() {}
    virtual void ReservedHookF() {}
    virtual void ReservedHookG() {}
    virtual int ReservedQueryB() { return 0; }

    // Debug labels.
    virtual void SetTextureName(TextureID texture, const char* name) { (void)texture; (void)name; }
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) { (void)surface; (void)name; }
    virtual void SetBufferName(GfxBuffer* buffer, const char* name) { (void)buffer; (void)name; }
    virtual void SetGpuProgramName(GpuProgram* program, const char* name) { (void)program; (void)name; }

    // The capabilities' default LDR (HDR) format as a render-texture format.
    virtual RenderTextureFormat GetDefaultRTFormat() const;
    virtual RenderTextureFormat GetDefaultHDRRTFormat() const;
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual void* GetNativeTexturePointer(TextureID texture) { (void)texture; return nullptr; }
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer) { (void)buffer; return nullptr; }

    // Native plug-ins.
    virtual void IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventId, void* data);
    virtual void IssuePluginCustomEvent(GfxPluginRenderEventAndData callback, void* data) { IssuePluginEventAndData(callback, 6, data); }
    virtual void IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, GfxPluginTextureUpdate* update);
    virtual void InvokePluginDeviceCallbacks(int event);
    virtual void IssuePluginEvent(GfxPluginRenderEvent callback, int eventId);

    virtual uint32_t NextResourceID();
    virtual void ReleaseResourceID(uint32_t id) { (void)id; }

    // Compute buffers.
    virtual void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) { (void)buffer; (void)data; (void)size; (void)offset; }
    virtual void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) { (void)buffer; (void)destination; (void)size; (void)offset; }
    virtual void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) { (void)buffer; (void)value; }
    virtual void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) { (void)source; (void)destination; (void)offset; }
    // Not supported by default: logs and leaves both buffers alone.
    virtual void CopyBuffer(GfxBuffer* source, GfxBuffer* destination);

    // Asynchronous readback records.
    // A base record (status "no result"), freed by DeleteAsyncReadbackData of the same device.
    virtual AsyncReadbackData* CreateAsyncReadbackData();
    virtual void DeleteAsyncReadbackData(AsyncReadbackData*& data);
    virtual void RequestAsyncReadback(AsyncReadbackData* data, const AsyncReadbackDesc& request);
    virtual void UpdateAsyncReadbackData(AsyncReadbackData* data) { (void)data; }

    // Random-write targets, index 0-7.
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture) { (void)index; (void)texture; }
    virtual void SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer) { (void)index; (void)buffer; }
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTarget() const { return false; }

    // Compute programs.
    virtual ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, ComputeProgramStatus& status) { (void)code; (void)size; (void)status; return nullptr; }
    virtual void DestroyComputeProgram(ComputeProgram*& program) { (void)program; }
    virtual void ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelInfo& kernel, ComputeConstantBuffer* constantBuffers,
                                                ComputeResourceBindings& resources, uint32_t flags)
    {
        (void)program; (void)kernel; (void)constantBuffers; (void)resources; (void)flags;
    }
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBuffer** outHandles) { (void)count; (void)sizes; (void)outHandles; }
    virtual void DestroyComputeConstantBuffers(int count, ComputeConstantBuffer** handles) { (void)count; (void)handles; }
    virtual void SetComputeUniform(ComputeProgram* program, int parameter, size_t size, const void* data) { (void)program; (void)parameter; (void)size; (void)data; }
    virtual void UpdateComputeConstantBuffers(int count, ComputeConstantBuffer** handles, uint32_t dirtyMask, const uint8_t* data, const uint32_t* offsets,
                                              const uint32_t* sizes, const int* bindPoints)
    {
        (void)count; (void)handles; (void)dirtyMask; (void)data; (void)offsets; (void)sizes; (void)bindPoints;
    }
    virtual void UpdateComputeResources(const ComputeResourceBindings& bindings) { (void)bindings; }
    virtual void SetActiveComputeProgram(ComputeProgram* program) { (void)program; }
    virtual void DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) { (void)program; (void)groupsX; (void)groupsY; (void)groupsZ; }
    virtual void DispatchComputeProgramIndirect(ComputeProgram* program, GfxBuffer* arguments, uint32_t offset) { (void)program; (void)arguments; (void)offset; }
    virtual void SetAsyncComputeQueue(int queueType) { (void)queueType; }

    // Drawing without vertex data.
    virtual void DrawNullGeometry(int topology, int vertexCount, int instanceCount) { (void)topology; (void)vertexCount; (void)instanceCount; }
    virtual void DrawNullGeometryIndirect(int topology, GfxBuffer* arguments, uint32_t offset) { (void)topology; (void)arguments; (void)offset; }
    virtual void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
    {
        (void)topology; (void)indexBuffer; (void)indexCount; (void)instanceCount; (void)firstIndex;
    }
    virtual void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset)
    {
        (void)topology; (void)indexBuffer; (void)arguments; (void)offset;
    }

    virtual void SelectStereoBackBuffer(bool rightEye) { (void)rightEye; }
    virtual void DiscardCurrentRenderTarget(uint32_t flags) { (void)flags; }
    virtual void SetSinglePassStereo(uint32_t mode);
    virtual void SetStereoEyeTexture(TextureID texture, int eye) { (void)texture; (void)eye; }
    virtual bool IsStereoSupported() const { return true; }

    virtual intptr_t GetDisplayTarget() const { return 0; }
    // The base counts the frames it presented; a back end that presents itself reports 0.
    virtual uint32_t GetPresentCount() const { return m_PresentCount; }
    virtual intptr_t SetDisplayRenderTarget(int display) { (void)display; return 0; }

    virtual void AsyncUploadTimeSlice(int milliseconds, const AsyncUploadSettings* settings);
    virtual void AsyncUploadSync(void* requestBuffer, uint32_t requestPosition, const AsyncUploadSettings* settings);

    // The whole built-in and device state, as one record (see BuiltinStateRecord).
    virtual void SaveBuiltinState(BuiltinStateRecord& record) const;
    virtual void RestoreBuiltinState(const BuiltinStateRecord& record);
    virtual void CopyBuiltinStateFrom(const GfxDevice& other);

    // Called on the real device whenever the owning thread changes.
    virtual void SetDeviceThread(ThreadId thread) { (void)thread; }
    // Graphics jobs run synchronously by default.
    virtual void ExecuteAsync(int count, GfxGraphicsJobFunction function, GraphicsJobContext** contexts, void* userData, JobFence* fence);
    virtual int32_t GetGraphicsJobsSyncPoint() const { return kGfxJobsSyncEndOfFrame; }
    virtual GPUFence* CreateGPUFence() { return nullptr; }
    virtual void InitGPUFence(GPUFence*& fence, const void* source, uint64_t value) { (void)fence; (void)source; (void)value; }
    virtual void ReleaseGPUFence(GPUFence*& fence) { fence = nullptr; }
    virtual void WaitOnGPUFence(GPUFence* fence, int stage) { (void)fence; (void)stage; }
    virtual void InsertGPUFence(GPUFence* fence, int stage) { (void)fence; (void)stage; }
    // For every callback registered with the device: callback(device, 0), then callback(device, 1).
    virtual void ExecuteRegisteredDeviceCallbacks();
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup);
    virtual bool HasGPUFencePassed(DeferredGPUResource* resource) { (void)resource; return true; }
    virtual void ReleaseNativeGPUFence(DeferredGPUResource* resource) { (void)resource; }
    virtual void BeginRenderPassImpl(const RenderPassSetup& pass);
    virtual void BeginSubPassImpl();
    virtual void EndRenderPassImpl(const RenderPassSetup& pass);

    // ---- non-virtual operations ----
    // Checks the setup (colours are colour surfaces, depth is a depth surface), makes its mip level,
    // cube face and depth slice the active ones and hands it to SetRenderTargetsImpl.
    void SetRenderTargets(const RenderTargetSetup& setup);
    // Checks and opens a render pass (the default emulation binds each subpass as render targets
    // with clears); errors are logged and leave everything as it was.
    void BeginRenderPass(const RenderPassSetup& pass);
    void NextSubPass();
    void EndRenderPass(const RenderPassSetup& pass);
    const RenderPassSetup& GetCurrentRenderPass() const { return m_CurrentPass; }
    const dynamic_array<SubPassActions>& GetSubPassActions() const { return m_SubPassActions; }
    // The back buffer becomes the active render target (mip 0, face -1, slice 0).
    void SetBackBufferActive();
    // Forgets the render-target setup; the back buffer is active again.
    void ResetRenderTargetState() { SetBackBufferActive(); }
    // A second record for the same render target under another texture identifier.
    RenderSurfaceBase* CreateRenderSurfaceAlias(TextureID texture, const RenderSurfaceBase& source);
    // Only for a back-buffer surface or one stored upside down.
    static void FlipRectVertically(const RenderSurfaceBase& surface, GfxRectInt& rect);
    GfxBuffer* GetBufferListHead() { return &m_BufferListHead; }
    // The eye that side-by-side and multi-eye rendering draws now (0 or 1; 2 outside stereo).
    void SetStereoActiveEye(int eye) { m_Stereo.currentEye = eye; }
    int GetStereoActiveEye() const { return m_Stereo.currentEye; }
    void SetStereoActive(bool active) { m_Stereo.stereoActive = active; }
    GfxRectInt GetStereoViewport(int eye) const { return m_Stereo.viewports[eye == 1 ? 1 : 0]; }
    uint32_t GetStereoTargetEyeMask() const { return m_StereoEyeMask; }
    uint32_t GetSinglePassStereo() const { return m_SinglePassStereo; }
    // Side-by-side mode draws an eye only when the mask holds its bit.
    bool IsEyeEnabledForDraw(int eye, uint32_t eyeMask, bool swapEyes) const;
    void SetSinglePassStereoImpl(ISinglePassStereoImpl* impl);
    // Back ends call it at start-up: the implementation (or null for the default), the globals
    // blocks' scale and offset, their constant buffers and the eye index buffers; single-pass stereo
    // off, current eye 2, both eyes targeted.
    void InitializeSinglePassStereo(ISinglePassStereoImpl* impl, bool perEyeIndexBuffers = false);
    // One stereo globals block (0 or 1) as the shaders see it.
    const uint8_t* GetStereoGlobals(int block) const { return m_Stereo.globals[block == 1 ? 1 : 0]; }
    void SetStereoSharedView(bool shared) { m_Stereo.sharedView = shared; }
    bool GetStereoSharedView() const { return m_Stereo.sharedView; }
    // Waits for the graphics jobs of a synchronisation point.
    void SyncGraphicsJobs(int32_t syncPoint);
    // Shared buffers: default vertex streams for channels a mesh lacks (kind 0: stride 16 colour and
    // tangent-free bytes; kind 1: stride 28 normal and tangent) and quad index buffers.
    // Back ends create the default vertex buffers at initialisation and release all of them before
    // they are destroyed.
    void CreateDefaultVertexBuffers();
    // The 16-bit buffer for up to 16384 quads; above that the 32-bit one (null without 32-bit indices).
    GfxBuffer* GetQuadIndexBuffer(uint32_t quadCount);
    void ReleaseDeviceBuffers();
    // The declaration of a layout through the small cache `cacheIndex` (0 meshes, 1 instanced draws,
    // 2 other meshes, sprites and dynamic geometry), falling back to CreateVertexDeclaration.
    VertexDeclaration* GetCachedVertexDeclaration(const VertexChannelsInfo& channels, int cacheIndex);
    // Texture identifiers this device made for itself; freed with it.
    TextureID CreateDeviceOwnedTextureID();
    void RegisterCallback(GfxDeviceCallback callback) { m_Callbacks.push_back(callback); }

    // ---- plain accessors ----
    uint32_t GetRenderer() const { return m_Renderer; }
    void SetRenderer(uint32_t renderer) { m_Renderer = renderer; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    uint32_t GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    uint32_t GetStencilRefBits() const { return m_StencilRefBits; }
    int32_t GetJobsSyncPoint() const { return m_JobsSyncPoint; }
    void SetJobsSyncPoint(int32_t point) { m_JobsSyncPoint = point; }
    int32_t GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int32_t GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int32_t GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    bool IsStateChanged() const { return m_StateChanged; }
    // Back ends clear the flag once they have applied the built-in state.
    void ClearStateChanged() { m_StateChanged = false; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    bool GetUserBackfaceMode() const { return m_UserBackface; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjection; }
    bool GetOddNegativeScale() const { return m_OddNegativeScale; }
    // Bit 0 view changed, bit 1 projection changed.
    uint32_t GetMatricesChanged() const { return m_MatricesChanged; }
    void ClearMatricesChanged() { m_MatricesChanged = 0; }
    int32_t GetCurrentSubpass() const { return m_CurrentSubpass; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    GfxDeviceStats& GetFrameStatsForWriting() { return m_Stats; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    BuiltinShaderParamValues& GetBuiltinParamValuesForWriting() { return m_BuiltinParamValues; }
    const ImmediateVertexState& GetImmediateVertex() const { return m_ImmediateVertex; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    // Null unless the back end installed a manager of its own (SetFrameTimingManager).
    FrameTimingManager* GetFrameTimingManager() const { return m_FrameTimingManager; }
    // Identifiers of "_VivovFBInput0" to "_VivovFBInput7".
    int GetFramebufferInputPropertyID(int index) const { return m_FBInputPropertyIDs[index]; }

protected:
    // Back ends that create buffers themselves link them into the device's list, and unlink them.
    void LinkBuffer(GfxBuffer* buffer);
    static void UnlinkBuffer(GfxBuffer* buffer);
    void RaiseStateChanged() { m_StateChanged = true; }

    uint32_t m_Renderer = kGfxRendererNull;
    bool m_Threaded = false;
    GfxBuffer* m_DefaultVertexBuffers[2] = {nullptr, nullptr};
    GfxBuffer* m_QuadIndexBuffer16 = nullptr;
    GfxBuffer* m_QuadIndexBuffer32 = nullptr;
    uint32_t m_QuadIndexCapacity32 = 0;
    // Owned by the back end that installs it; it deletes it before the device goes.
    FrameTimingManager* m_FrameTimingManager = nullptr;

private:
    friend struct BuiltinStateRecord;
    void StoreEyeMatrix(int eye, int slot, const Matrix4x4f& matrix);

    SinglePassStereoSupport m_Stereo;
    DefaultGfxDeviceImpl m_DefaultStereoImpl;
    VertexDeclarationMRUCache m_VertexDeclarationCaches[4];
    MemLabelId m_Label;
    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    uint8_t m_WorldChanged = 1;

    // Device state block (saved and restored with the built-in state).
    bool m_InsideFrame = false;
    int32_t m_ActiveMipLevel = -1;
    int32_t m_ActiveCubeFace = 0;
    int32_t m_ActiveDepthSlice = 0;
    uint32_t m_SinglePassStereo = kSinglePassStereoNone;
    uint32_t m_StereoEyeMask = 3;
    bool m_InvertProjection = false;
    bool m_UserBackface = false;
    int32_t m_ForceCullMode = -1;
    float m_UserDepthBias = 0.0f;
    float m_UserSlopeDepthBias = 0.0f;
    bool m_StateChanged = true;

    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    uint32_t m_StencilRefBits = 0;
    uint32_t m_MatricesChanged = 0;
    uint32_t m_MaxBufferedFrames = 1;
    RenderSurfaceBase m_BackBufferColor;
    RenderSurfaceBase m_BackBufferDepth;
    RenderTargetSetup m_ActiveTargets;
    ImmediateVertexState m_ImmediateVertex;
    int32_t m_CurrentSubpass = -1;
    RenderPassSetup m_CurrentPass;
    dynamic_array<SubPassActions> m_SubPassActions;
    dynamic_array<GfxDeviceCallback> m_Callbacks;
    GfxBuffer m_BufferListHead;
    dynamic_array<TextureID> m_OwnedTextureIDs;
    int m_FBInputPropertyIDs[8];
    int32_t m_JobsSyncPoint = kGfxJobsSyncEndOfFrame;

    // State kept for the neutral bodies of the base.
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_OddNegativeScale = false;
    bool m_ScissorEnabled = false;
    GfxRectInt m_Viewport = {};
    GfxRectInt m_ScissorRect = {};
    uint32_t m_PresentCount = 0;
};

// A restore point of everything SaveBuiltinState covers: the built-in values, the transforms and the
// device state block.
struct BuiltinStateRecord
{
    // The record as bytes, the form the render-thread stream carries inline: the changed flag and
    // the vectors (1940 bytes), the matrices (1344), the texture entries (600), the world,
    // projection and world-view matrices (64 each), the world-changed flag (padded to 4) and the
    // device state block (61).
    static constexpr size_t kByteSize = 4141;
    void WriteBytes(uint8_t out[kByteSize]) const;
    void ReadBytes(const uint8_t in[kByteSize]);

    BuiltinShaderParamValues builtins;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    uint8_t worldChanged = 1;
    bool insideFrame = false;
    int32_t activeMipLevel = -1;
    int32_t activeCubeFace = 0;
    int32_t activeDepthSlice = 0;
    uint32_t singlePassStereo = 0;
    uint32_t stereoEyeMask = 3;
    bool invertProjection = false;
    bool userBackface = false;
    int32_t forceCullMode = -1;
    float userDepthBias = 0.0f;
    float userSlopeDepthBias = 0.0f;
    bool stateChanged = true;
};

// ---- the device registry ----
// The current device (the render-thread client when threading is on); only valid while one exists.
GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDevicePtr();
bool IsGfxDevice();
void SetGfxDevice(GfxDevice* device);
// The back end doing the work (the same object as the current device without threading).
GfxDevice& GetRealGfxDevice();
GfxDevice* GetRealGfxDevicePtr();
void SetRealGfxDevice(GfxDevice* device);
// Destroys the current device (and forgets the real one when they are the same object).
void DestroyGfxDevice();
void DestroyRealGfxDevice();
void SetRealGfxDeviceThreadOwnership(ThreadId thread);
bool IsRealGfxDeviceThreadOwner();
void SetGfxThreadingModeValue(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();
void RegisterDeviceCallback(GfxDevice* device, GfxDeviceCallback callback);

// ---- texture and resource identifiers ----
// The first identifier is 11; a released one is handed out again only after 1024 further releases.
TextureID CreateTextureID();
void FreeTextureID(TextureID id);
// 1, 2, 3, ... (atomic).
uint32_t NextResourceID();

// ---- services the device uses from other subsystems ----
// Installed by their owners; without them the device falls back to neutral answers.
typedef GpuProgram* (*GpuProgramFactory)(ShaderType type, const ShaderProgramSource& source, GpuProgramStatus& status);
void SetGpuProgramFactory(GpuProgramFactory factory);
int GetActiveGraphicsTier();
// What the device needs of the shader subsystem, installed when it starts: interning property
// names, and setting a texture in the global shader properties.
struct GfxShaderPropertyServices
{
    int32_t (*propertyToID)(const char* name) = nullptr;
    void (*setGlobalTexture)(int32_t nameID, TextureID texture, int32_t dimension) = nullptr;
};
GfxShaderPropertyServices& GetGfxShaderPropertyServices();
// The texture identifier's native resource registered through RegisterNativeTexture, or 0.
intptr_t GetRegisteredNativeTexture(TextureID id);
// Stores a back end's texture record under the identifier (0 removes it); identifiers above 0xFFFFF
// are refused with an error.
void UpdateResource(TextureID id, intptr_t record);
void FreeTextureResourcePages();

// ---- helpers defined with the device ----
GfxRectInt FitRectPreservingAspect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);
// Shader model times ten (20 ... 50) for a set of requirement bits.
int GetShaderModelFromRequirements(uint32_t requirements);
// Depth mode 0, 1 or 2: the first supported depth format of the mode's candidates.
GraphicsFormat GetDepthStencilFormat(int depthMode);
// The number of top mip levels a texture loads without.
int ComputeTextureMipSkip(int mipLimit, int mipCount, int width, int height, bool reduce);
// Skips the levels ComputeTextureMipSkip chooses: adds each skipped level's byte size (levelSize, the
// texture system's size rule) to bytes and halves width and height (at least 1). True when the
// remaining top level fits the maximum texture size.
typedef uint32_t (*TextureLevelSizeFunc)(int width, int height, int format);
bool ComputeTextureMipSkipAndSize(int mipLimit, int format, int mipCount, uint32_t& bytes, int& width, int& height, int& skip, bool reduce,
                                  TextureLevelSizeFunc levelSize);
// Texture format 24 falls back to 17 when graphics format 48 is supported, everything else to 4.
int GetDecompressionFallbackFormat(int textureFormat);
// Called by a back end once it has brought a lost device back. Bit 2: textures are uploaded again;
// bit 1: shaders (not possible here, logged); bit 0: render textures are recreated. The texture
// system installs the two reload functions.
struct GfxResourceReloaders
{
    void (*reloadTextures)() = nullptr;
    void (*recreateRenderTextures)() = nullptr;
};
GfxResourceReloaders& GetGfxResourceReloaders();
// The bodies of AsyncUploadTimeSlice and AsyncUploadSync, installed by the asynchronous upload
// manager (sync gets the fence's command record and generation).
struct GfxAsyncUploadHooks
{
    void (*timeSlice)(GfxDevice& device, int milliseconds, const AsyncUploadSettings& settings) = nullptr;
    void (*sync)(GfxDevice& device, void* command, uint32_t generation, const AsyncUploadSettings& settings) = nullptr;
};
GfxAsyncUploadHooks& GetGfxAsyncUploadHooks();
void ReloadResourcesAfterReset(uint32_t flags);
// A new buffer holding data (desc.size bytes) and named for captures; null when it cannot be made.
GfxBuffer* CreateFilledBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, const char* name);
// DrawBuffers with the index stride of the index buffer (2 without one).
void DrawBuffersSimple(GfxDevice& device, GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* draws,
                       int drawCount, VertexDeclaration* declaration);
// 393216: the largest index total of one static-batch draw.
inline constexpr uint32_t GetMaxStaticBatchIndexCount() { return 0x60000; }
