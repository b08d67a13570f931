#pragma once
// A device that writes every call it receives, with its arguments, into a log line. Two of them can
// be compared call for call: objects the device handed out are written by their order of creation
// (so two devices that saw the same calls log the same), data behind a pointer by a hash of its bytes.

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class RecordingThreadedDevice : public GfxThreadableDevice
{
public:
    RecordingThreadedDevice() : GfxThreadableDevice(kMemGfxDevice)
    {
        SetRenderer(kGfxRendererNull);
        Issue(GetBackBufferColorSurface(), "backColor");
        Issue(GetBackBufferDepthSurface(), "backDepth");
    }
    ~RecordingThreadedDevice() override
    {
        for (RenderSurfaceBase* s : m_Surfaces)
            delete s;
        for (GfxAsyncReadbackData* d : m_Readbacks)
            delete d;
    }

    std::vector<std::string> log;
    std::mutex m_LogMutex;
    int ownershipAcquired = 0;

    // ---- formatting ----
    std::string Name(const void* p) const
    {
        auto it = m_Issued.find(p);
        if (it != m_Issued.end())
            return it->second;
        char text[32];
        std::snprintf(text, sizeof(text), "%p", p);
        return text;
    }
    // Objects are named by kind and order of creation within their kind.
    void Issue(const void* p, const char* kind)
    {
        m_Issued.emplace(p, std::string(kind) + std::to_string(m_KindCounts[kind]++));
    }
    static std::string Hash(const void* data, size_t size)
    {
        if (size == 0)
            return "empty";
        if (data == nullptr)
            return "null";
        return "h" + std::to_string(XXH32(data, size, 0)) + "/" + std::to_string(size);
    }
    template<typename T>
    std::string Fmt(const T& v) const
    {
        if constexpr (std::is_same_v<T, std::string>)
            return v;
        else if constexpr (std::is_same_v<T, bool>)
            return v ? "true" : "false";
        else if constexpr (std::is_floating_point_v<T>)
            return std::to_string(v);
        else if constexpr (std::is_integral_v<T>)
            return std::to_string(static_cast<long long>(v));
        else if constexpr (std::is_enum_v<T>)
            return std::to_string(static_cast<long long>(v));
        else if constexpr (std::is_pointer_v<T>)
            return Name(reinterpret_cast<const void*>(v));
        else if constexpr (std::is_same_v<T, GfxSamplerSettings>)
            // Field by field: the padding after hasMipMap holds whatever the caller's stack held.
            return Fmt(v.dimension) + "/" + Fmt(v.filter) + "/" + Fmt(v.wrapU) + "/" + Fmt(v.wrapV) + "/" + Fmt(v.wrapW) + "/" +
                   Fmt(v.anisotropy) + "/" + Fmt(v.mipBias) + "/" + Fmt(v.hasMipMap) + "/" + Fmt(v.colorSpace) + "/" + Fmt(v.samplingMode);
        else
            return Hash(&v, sizeof(T));
    }
    template<typename... A>
    void Log(const char* name, const A&... args)
    {
        std::string line = name;
        ((line += " " + Fmt(args)), ...);
        // Buffers are made on the main thread while the worker replays.
        std::lock_guard<std::mutex> guard(m_LogMutex);
        log.push_back(line);
    }

    // ---- operations whose arguments carry data or make objects ----
    void InvalidateState() override { Log("InvalidateState"); }
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override { Log("Clear", flags, Hash(color, 16), depth, stencil); }
    void SetStereoScissorRects(const GfxRectInt rects[2]) override { Log("SetStereoScissorRects", Hash(rects, 32)); }
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* b) override { Log("SetTextures", stage, count, Hash(b, sizeof(*b) * count)); }
    void SetExtraResourceBindings(ShaderType stage, int count, const void* b) override { Log("SetExtraResourceBindings", stage, count, Hash(b, 8u * count)); }
    int UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) override
    {
        Log("UpdateConstantBuffer", key, Hash(data, size));
        return 0;
    }
    void UpdateConstantBufferBindings(const uint64_t* a, const uint64_t* b, int count, int length) override
    {
        Log("UpdateConstantBufferBindings", Hash(a, 8u * count), Hash(b, 8u * count), count, length);
    }
    void SubmitConstantBufferData(JobFence* fence, void** blocks, const uint64_t* keys, const uint32_t* sizes, int count) override
    {
        (void)fence;
        std::string all;
        for (int i = 0; i < count; ++i)
            all += Fmt(keys[i]) + ":" + Hash(blocks[i], sizes[i]) + ",";
        Log("SubmitConstantBufferData", all);
        for (int i = 0; i < count; ++i)
        {
            VIVOV_FREE(kMemTempAlloc, blocks[i]);
            blocks[i] = nullptr;
        }
    }
    GpuProgram* CreateGpuProgram(ShaderType type, const ShaderProgramSource& source, GpuProgramStatus& status) override
    {
        (void)status;
        GpuProgram* p = reinterpret_cast<GpuProgram*>(0x3000 + 16 * m_Issued.size());
        Issue(p, "program");
        Log("CreateGpuProgram", type, &source);
        return p;
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
    {
        GfxBuffer* b = GfxDevice::CreateBuffer(desc);
        Issue(b, "buffer");
        Log("CreateBuffer", desc.size);
        m_Scratch[b].resize(desc.size);
        return b;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        Log("DeleteBuffer", buffer);
        m_Scratch.erase(buffer);
        GfxDevice::DeleteBuffer(buffer);
    }
    void UpdateBuffer(GfxBuffer* b, const void* data, uint32_t flags) override { Log("UpdateBuffer", b, Hash(data, b->size), flags); }
    void UpdateBufferData(GfxBuffer* b, const void* data, uint32_t size) override { Log("UpdateBufferData", b, Hash(data, size), size); }
    void UpdateBufferRanges(GfxBuffer* b, const GfxBufferRange* r, int count, uint32_t first, uint32_t end) override
    {
        std::string all;
        for (int i = 0; i < count; ++i)
            all += Fmt(r[i].offset) + ":" + Hash(r[i].data, r[i].size) + ",";
        Log("UpdateBufferRanges", b, all, first, end);
    }
    void* BeginBufferWrite(GfxBuffer* b, uint32_t offset, uint32_t size) override
    {
        Log("BeginBufferWrite", b, offset, size);
        m_WriteOffset = offset;
        return m_Scratch[b].data() + offset;
    }
    void EndBufferWrite(GfxBuffer* b, uint32_t bytes) override { Log("EndBufferWrite", b, Hash(m_Scratch[b].data() + m_WriteOffset, bytes)); }
    void DrawBuffers(GfxBuffer* ib, uint32_t stride, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* draws, int drawCount,
                     VertexDeclaration* decl) override
    {
        Log("DrawBuffers", ib, stride, StreamsText(streams, streamCount), Hash(draws, sizeof(*draws) * drawCount), decl);
    }
    void DrawBuffersIndirect(GfxBuffer* ib, uint32_t stride, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* draws,
                             int drawCount, VertexDeclaration* decl, uint32_t args, uint32_t offset) override
    {
        Log("DrawBuffersIndirect", ib, stride, StreamsText(streams, streamCount), Hash(draws, sizeof(*draws) * drawCount), decl, args, offset);
    }
    void UploadTexture2D(TextureID t, int dim, const uint8_t* data, size_t size, int w, int h, int format, int mips, uint32_t flags) override
    {
        Log("UploadTexture2D", t, dim, Hash(data, size), w, h, format, mips, flags);
    }
    void UploadTextureSubData2D(TextureID t, const uint8_t* data, size_t size, int mip, int x, int y, int w, int h, int format) override
    {
        Log("UploadTextureSubData2D", t, Hash(data, size), mip, x, y, w, h, format);
    }
    void UploadTextureCube(TextureID t, const uint8_t* data, size_t size, int face, int w, int format, int mips, uint32_t flags) override
    {
        Log("UploadTextureCube", t, Hash(data, size), face, w, format, mips, flags);
    }
    void UploadTexture3D(TextureID t, const uint8_t* data, size_t size, int w, int h, int d, int format, int mips, uint32_t flags) override
    {
        Log("UploadTexture3D", t, Hash(data, size), w, h, d, format, mips, flags);
    }
    void UploadTexture2DArray(TextureID t, const uint8_t* data, size_t element, int w, int h, int count, int format, int mips, uint32_t flags) override
    {
        Log("UploadTexture2DArray", t, Hash(data, element * count), w, h, count, format, mips, flags);
    }
    void UploadTextureCubeArray(TextureID t, const uint8_t* data, size_t element, int w, int count, int format, int mips, uint32_t flags) override
    {
        Log("UploadTextureCubeArray", t, Hash(data, element * count * 6), w, count, format, mips, flags);
    }
    void CreateSparseTexture(TextureID t, int w, int h, int format, int mips, int* tw, int* th) override
    {
        Log("CreateSparseTexture", t, w, h, format, mips);
        *tw = 64;
        *th = 32;
    }
    void UploadSparseTextureTile(TextureID t, int x, int y, int mip, const uint8_t* data, size_t size, int pitch) override
    {
        Log("UploadSparseTextureTile", t, x, y, mip, Hash(data, size), pitch);
    }
    void SetComputeBufferData(GfxBuffer* b, const void* data, size_t size, size_t offset) override
    {
        Log("SetComputeBufferData", b, Hash(data, size), offset);
    }
    void GetComputeBufferData(GfxBuffer* b, void* destination, size_t size, size_t offset) override
    {
        Log("GetComputeBufferData", b, destination, size, offset);
        std::memset(destination, 0x5C, size);
    }
    DeviceBlendState* CreateBlendState(const GfxBlendState& s) override { return MakeState<DeviceBlendState>("CreateBlendState", s); }
    DeviceDepthState* CreateDepthState(const GfxDepthState& s) override { return MakeState<DeviceDepthState>("CreateDepthState", s); }
    DeviceStencilState* CreateStencilState(const GfxStencilState& s) override { return MakeState<DeviceStencilState>("CreateStencilState", s); }
    DeviceRasterState* CreateRasterState(const GfxRasterState& s) override { return MakeState<DeviceRasterState>("CreateRasterState", s); }
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override
    {
        RenderSurfaceBase* s = new RenderSurfaceBase();
        RenderSurfaceBaseInit(*s, isColor);
        m_Surfaces.push_back(s);
        Issue(s, "surface");
        Log("AllocRenderSurface", isColor);
        return s;
    }
    void DeallocRenderSurface(RenderSurfaceBase* s) override { Log("DeallocRenderSurface", s); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* s, GraphicsFormat format) override
    {
        Log("CreateColorRenderSurfacePlatform", s, format, s->width, s->height, s->proxy);
        return true;
    }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* s, int format) override
    {
        Log("CreateDepthRenderSurfacePlatform", s, format, s->width, s->height, s->proxy);
        return true;
    }
    void CopyRenderSurfaceDesc(RenderSurfaceBase* d, const RenderSurfaceBase* s) override { Log("CopyRenderSurfaceDesc", d, s); }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        Log("SetRenderTargetsImpl", setup.colors[0], setup.colors[1], setup.depth, setup.colorCount, setup.mipLevel, setup.cubeFace);
        GfxDevice::SetRenderTargetsImpl(setup);
    }
    void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override { Log("SetBackBufferSurfaces", color, depth); }
    AsyncReadbackData* CreateAsyncReadbackData() override
    {
        GfxAsyncReadbackData* d = new GfxAsyncReadbackData();
        m_Readbacks.push_back(d);
        Issue(d, "readback");
        Log("CreateAsyncReadbackData");
        return d;
    }
    void DeleteAsyncReadbackData(AsyncReadbackData*& d) override
    {
        Log("DeleteAsyncReadbackData", d);
        d = nullptr;
    }
    void RequestAsyncReadback(AsyncReadbackData* d, const AsyncReadbackDesc& r) override
    {
        Log("RequestAsyncReadback", d, r.resourceID, r.kind, r.width, r.height);
        d->status = 1;
    }
    void UpdateAsyncReadbackData(AsyncReadbackData* d) override
    {
        Log("UpdateAsyncReadbackData", d);
        d->status = 0;
    }
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, ComputeProgramStatus& status) override
    {
        (void)status;
        ComputeProgram* p = reinterpret_cast<ComputeProgram*>(0x7000 + 16 * m_Issued.size());
        Issue(p, "compute");
        Log("CreateComputeProgram", Hash(code, size));
        return p;
    }
    void DestroyComputeProgram(ComputeProgram*& p) override
    {
        Log("DestroyComputeProgram", p);
        p = nullptr;
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBuffer** out) override
    {
        for (int i = 0; i < count; ++i)
        {
            out[i] = reinterpret_cast<ComputeConstantBuffer*>(0x9000 + 16 * m_Issued.size());
            Issue(out[i], "cbuffer");
            Log("CreateComputeConstantBuffer", sizes[i]);
        }
    }
    void DestroyComputeConstantBuffers(int count, ComputeConstantBuffer** handles) override
    {
        for (int i = 0; i < count; ++i)
            Log("DestroyComputeConstantBuffer", handles[i]);
    }
    void UpdateComputeConstantBuffers(int count, ComputeConstantBuffer** handles, uint32_t mask, const uint8_t* data, const uint32_t* offsets,
                                      const uint32_t* sizes, const int* bindPoints) override
    {
        for (int i = 0; i < count; ++i)
            Log("UpdateComputeConstantBuffer", handles[i], mask, Hash(data + offsets[i], sizes[i]), bindPoints[i]);
    }
    void ResolveComputeProgramResources(ComputeProgram* p, ComputeKernelInfo& kernel, ComputeConstantBuffer* cbs, ComputeResourceBindings& resources,
                                        uint32_t flags) override
    {
        Log("ResolveComputeProgramResources", p, &kernel, cbs, &resources, flags);
    }
    void SetShadersPrepared(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                            const uint8_t* const values[kShaderTypeCount], const uint32_t sizes[kShaderTypeCount]) override
    {
        std::string all;
        for (int i = 0; i < kShaderTypeCount; ++i)
            all += Name(programs[i]) + "/" + Name(parameters[i]) + "/" + (programs[i] != nullptr ? Hash(values[i], sizes[i]) : "-") + ",";
        Log("SetShaders", all);
    }
    void SetShaderProperties(const ShaderPropertySheet& sheet) override { Log("SetShaderProperties", Hash(sheet.GetValueBytes(), sheet.GetValueSize())); }
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override { Log("SetShaderPropertiesShared", Hash(sheet.GetValueBytes(), sheet.GetValueSize())); }
    void SetTextureName(TextureID t, const char* name) override { Log("SetTextureName", t, std::string(name)); }
    void SetRenderSurfaceName(RenderSurfaceBase* s, const char* name) override { Log("SetRenderSurfaceName", s, std::string(name)); }
    void SetBufferName(GfxBuffer* b, const char* name) override { Log("SetBufferName", b, std::string(name)); }
    void SetGpuProgramName(GpuProgram* p, const char* name) override { Log("SetGpuProgramName", p, std::string(name)); }
    void BeginRenderPassImpl(const RenderPassSetup& pass) override
    {
        Log("BeginRenderPassImpl", static_cast<int>(pass.subPasses.size()), static_cast<int>(pass.attachments.size()),
            pass.attachments.empty() ? nullptr : pass.attachments[0].surface, pass.depthAttachment);
    }
    void EndRenderPassImpl(const RenderPassSetup& pass) override { Log("EndRenderPassImpl", static_cast<int>(pass.attachments.size())); }
    bool CaptureScreenshot(int x, int y, int w, int h, uint8_t* out) override
    {
        Log("CaptureScreenshot", x, y, w, h, out);
        return true;
    }
    bool ReadbackImage(ImageReference& image, int x, int y, int w, int h, int dx, int dy) override
    {
        Log("ReadbackImage", &image, x, y, w, h, dx, dy);
        return true;
    }
    void ApplyDefaultState(bool flag) override { Log("ApplyDefaultState", flag); }
    intptr_t SetDisplayRenderTarget(int display) override
    {
        Log("SetDisplayRenderTarget", display);
        return 1;
    }
    void ResetFrameStats() override { Log("ResetFrameStats"); }
    void BeginFrameStats() override { Log("BeginFrameStats"); }
    void EndFrameStats() override { Log("EndFrameStats"); }
    void SaveFrameStats() override { Log("SaveFrameStats"); }
    void RestoreFrameStats() override { Log("RestoreFrameStats"); }
    void SynchronizeStats() override { Log("SynchronizeStats"); }
    void BeginFrame() override { Log("BeginFrame"); }
    void EndFrame() override { Log("EndFrame"); }
    void PresentFrame() override { Log("PresentFrame"); }
    void PresentFrameIndexed(int index) override { Log("PresentFrameIndexed", index); }
    void InvokePluginDeviceCallbacks(int event) override { Log("InvokePluginDeviceCallbacks", event); }
    void ExecuteRegisteredDeviceCallbacks() override { Log("ExecuteRegisteredDeviceCallbacks"); }
    void AcquireThreadOwnership() override { ++ownershipAcquired; }

    // ---- operations whose arguments are plain values ----
    void SetMaxBufferedFrames(int frames) override { Log("SetMaxBufferedFrames", frames); }
    void SetInvertProjectionMatrix(bool invert) override { Log("SetInvertProjectionMatrix", invert); }
    void BlendBarrier() override { Log("BlendBarrier"); }
    void SetBlendState(const DeviceBlendState* state) override { Log("SetBlendState", state); }
    void SetRasterState(const DeviceRasterState* state) override { Log("SetRasterState", state); }
    void SetDepthState(const DeviceDepthState* state) override { Log("SetDepthState", state); }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override { Log("SetStencilState", state, stencilRef); }
    void SetSRGBWrite(bool enable) override { Log("SetSRGBWrite", enable); }
    void SetUserBackfaceMode(bool enable) override { Log("SetUserBackfaceMode", enable); }
    void SetForceCullMode(int mode) override { Log("SetForceCullMode", mode); }
    void SetWireframe(bool enable) override { Log("SetWireframe", enable); }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { Log("SetWorldMatrix", matrix); }
    void SetViewMatrix(const Matrix4x4f& matrix) override { Log("SetViewMatrix", matrix); }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { Log("SetProjectionMatrix", matrix); }
    void UpdateViewProjectionMatrix() override { Log("UpdateViewProjectionMatrix"); }
    void UpdateStereoViewProjection(int eye) override { Log("UpdateStereoViewProjection", eye); }
    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix) override { Log("SetStereoMatrix", eye, kind, matrix); }
    void SetStereoViewport(int eye, const GfxRectInt& rect) override { Log("SetStereoViewport", eye, rect); }
    void SetStereoConstantBuffers(int leftNameID, int rightNameID, int stereoNameID, uint32_t size) override { Log("SetStereoConstantBuffers", leftNameID, rightNameID, stereoNameID, size); }
    void SetStereoTargetEyeMask(uint32_t mask) override { Log("SetStereoTargetEyeMask", mask); }
    void SaveStereoMatrices() override { Log("SaveStereoMatrices"); }
    void RestoreStereoMatrices() override { Log("RestoreStereoMatrices"); }
    void SetOddNegativeScale(bool mirrored) override { Log("SetOddNegativeScale", mirrored); }
    void SetViewport(const GfxRectInt& rect) override { Log("SetViewport", rect); }
    void SetScissorRect(const GfxRectInt& rect) override { Log("SetScissorRect", rect); }
    void DisableScissor() override { Log("DisableScissor"); }
    // Field by field: the settings have padding after hasMipMap that no copy has to keep.
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& s) override
    {
        Log("SetTextureParams", texture, s.dimension, s.filter, s.wrapU, s.wrapV, s.wrapW, s.anisotropy, s.mipBias, s.hasMipMap, s.colorSpace,
            s.samplingMode);
    }
    void DestroySubProgram(ShaderSubProgram* subProgram) override { Log("DestroySubProgram", subProgram); }
    void DestroyGpuProgram(GpuProgram* program) override { Log("DestroyGpuProgram", program); }
    void WaitOnGeometryJob(uint32_t fenceID) override { Log("WaitOnGeometryJob", fenceID); }
    void WaitOnAllGeometryJobs() override { Log("WaitOnAllGeometryJobs"); }
    void BeginDynamicBatching(uint32_t channelMask, uint32_t sourceChannelMask, uint32_t stride, VertexDeclaration* declaration, uint32_t maxVertices, uint32_t maxIndices, int topology) override { Log("BeginDynamicBatching", channelMask, sourceChannelMask, stride, declaration, maxVertices, maxIndices, topology); }
    void EndDynamicBatching(int transformType) override { Log("EndDynamicBatching", transformType); }
    void AddBatchingStats() override { Log("AddBatchingStats"); }
    void ReleaseSharedMeshData(SharedMeshData* data) override { Log("ReleaseSharedMeshData", data); }
    void ReleaseSharedTextureData(SharedTextureData* data) override { Log("ReleaseSharedTextureData", data); }
    void ReleaseThreadsafeObject(ThreadSharedObject* object) override { Log("ReleaseThreadsafeObject", object); }
    void InitSkinPoseBuffer(SkinPoseBuffer* buffer) override { Log("InitSkinPoseBuffer", buffer); }
    void DeleteSkinPoseBuffer(SkinPoseBuffer* buffer) override { Log("DeleteSkinPoseBuffer", buffer); }
    void UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SharedPoseData* poses) override { Log("UpdateSkinPoseBuffer", buffer, poses); }
    void UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SharedPoseData* poses) override { Log("UpdateComputeSkinPoseBuffer", buffer, poses); }
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override { Log("ResolveColorSurface", source, destination); }
    void ResolveDepthSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override { Log("ResolveDepthSurface", source, destination); }
    void DiscardContents(RenderSurfaceBase* surface) override { Log("DiscardContents", surface); }
    void SetRenderScaleSettings(const RenderScaleSettings& settings) override { Log("SetRenderScaleSettings", settings); }
    void SetColorSurfaceState(RenderSurfaceBase* surface, int value) override { Log("SetColorSurfaceState", surface, value); }
    void SetDepthSurfaceState(RenderSurfaceBase* surface, int value) override { Log("SetDepthSurfaceState", surface, value); }
    void SetColorSurfaceSampling(RenderSurfaceBase* surface, int filterMode, int wrapMode, int anisotropy, float mipBias) override { Log("SetColorSurfaceSampling", surface, filterMode, wrapMode, anisotropy, mipBias); }
    void SetDepthSurfaceSampling(RenderSurfaceBase* surface, bool shadowComparison, int filterMode, int wrapMode, int anisotropy, float mipBias) override { Log("SetDepthSurfaceSampling", surface, shadowComparison, filterMode, wrapMode, anisotropy, mipBias); }
    void SetRenderSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale) override { Log("SetRenderSurfaceScale", surface, widthScale, heightScale); }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override { Log("DestroyRenderSurfacePlatform", surface); }
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previous) override { Log("AliasRenderSurfacePlatform", surface, previous); }
    void SetRenderSurfaceOption(RenderSurfaceBase* surface, uint32_t options) override { Log("SetRenderSurfaceOption", surface, options); }
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override { Log("RegisterNativeTexture", texture, nativeTexture, dimension); }
    void UnregisterNativeTexture(TextureID texture) override { Log("UnregisterNativeTexture", texture); }
    void DeleteTexture(TextureID texture) override { Log("DeleteTexture", texture); }
    void GenerateMips(RenderSurfaceBase* surface) override { Log("GenerateMips", surface); }
    void CopyTexture(TextureID source, TextureID destination) override { Log("CopyTexture", source, destination); }
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip) override { Log("CopyTextureElement", source, sourceElement, sourceMip, destination, destinationElement, destinationMip); }
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY) override { Log("CopyTextureRegion", source, sourceElement, sourceMip, x, y, width, height, destination, destinationElement, destinationMip, destinationX, destinationY); }
    void SetupFrame() override { Log("SetupFrame"); }
    void Flush() override { Log("Flush"); }
    void FinishRendering() override { Log("FinishRendering"); }
    void ImmediateVertex(float x, float y, float z) override { Log("ImmediateVertex", x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { Log("ImmediateNormal", x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { Log("ImmediateColor", r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { Log("ImmediateTexCoordAll", x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override { Log("ImmediateTexCoord", unit, x, y, z); }
    void ImmediateBegin(int topology, uint32_t channelMask) override { Log("ImmediateBegin", topology, channelMask); }
    void ImmediateEnd() override { Log("ImmediateEnd"); }
    void GrabIntoRenderTexture(RenderSurfaceBase* surface, RenderSurfaceBase* resolved, int x, int y, int width, int height) override { Log("GrabIntoRenderTexture", surface, resolved, x, y, width, height); }
    void SetUserDepthBias(float bias, float slopeBias) override { Log("SetUserDepthBias", bias, slopeBias); }
    void IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventId, void* data) override { Log("IssuePluginEventAndData", callback, eventId, data); }
    void IssuePluginCustomEvent(GfxPluginRenderEventAndData callback, void* data) override { Log("IssuePluginCustomEvent", callback, data); }
    void IssuePluginEvent(GfxPluginRenderEvent callback, int eventId) override { Log("IssuePluginEvent", callback, eventId); }
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override { Log("SetComputeBufferCounterValue", buffer, value); }
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override { Log("CopyComputeBufferCount", source, destination, offset); }
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override { Log("CopyBuffer", source, destination); }
    void SetRandomWriteTargetTexture(int index, TextureID texture) override { Log("SetRandomWriteTargetTexture", index, texture); }
    void SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer) override { Log("SetRandomWriteTargetBuffer", index, buffer); }
    void ClearRandomWriteTargets() override { Log("ClearRandomWriteTargets"); }
    void SetActiveComputeProgram(ComputeProgram* program) override { Log("SetActiveComputeProgram", program); }
    void DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override { Log("DispatchComputeProgram", program, groupsX, groupsY, groupsZ); }
    void DispatchComputeProgramIndirect(ComputeProgram* program, GfxBuffer* arguments, uint32_t offset) override { Log("DispatchComputeProgramIndirect", program, arguments, offset); }
    void SetAsyncComputeQueue(int queueType) override { Log("SetAsyncComputeQueue", queueType); }
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override { Log("DrawNullGeometry", topology, vertexCount, instanceCount); }
    void DrawNullGeometryIndirect(int topology, GfxBuffer* arguments, uint32_t offset) override { Log("DrawNullGeometryIndirect", topology, arguments, offset); }
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override { Log("DrawIndexedNullGeometry", topology, indexBuffer, indexCount, instanceCount, firstIndex); }
    void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset) override { Log("DrawIndexedNullGeometryIndirect", topology, indexBuffer, arguments, offset); }
    void SelectStereoBackBuffer(bool rightEye) override { Log("SelectStereoBackBuffer", rightEye); }
    void DiscardCurrentRenderTarget(uint32_t flags) override { Log("DiscardCurrentRenderTarget", flags); }
    void SetSinglePassStereo(uint32_t mode) override { Log("SetSinglePassStereo", mode); }
    void SetStereoEyeTexture(TextureID texture, int eye) override { Log("SetStereoEyeTexture", texture, eye); }
    void WaitOnGPUFence(GPUFence* fence, int stage) override { Log("WaitOnGPUFence", fence, stage); }
    void InsertGPUFence(GPUFence* fence, int stage) override { Log("InsertGPUFence", fence, stage); }
    void BeginSubPassImpl() override { Log("BeginSubPassImpl"); }

private:
    template<typename Real, typename Desc>
    Real* MakeState(const char* name, const Desc& desc)
    {
        Real* p = reinterpret_cast<Real*>(0x5000 + 16 * m_Issued.size());
        Issue(p, name);
        Log(name, desc);
        return p;
    }
    std::string StreamsText(const VertexStreamSource* streams, int count) const
    {
        std::string all;
        for (int i = 0; i < count; ++i)
            all += Name(streams[i].buffer) + "/" + std::to_string(streams[i].stride) + ",";
        return all;
    }

    std::map<const void*, std::string> m_Issued;
    std::map<std::string, int> m_KindCounts;
    std::map<const GfxBuffer*, std::vector<uint8_t>> m_Scratch;
    uint32_t m_WriteOffset = 0;
    std::vector<RenderSurfaceBase*> m_Surfaces;
    std::vector<GfxAsyncReadbackData*> m_Readbacks;
};
