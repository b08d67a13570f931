#pragma once
// The graphics device over OpenGL ES 2.0/3.x and desktop OpenGL core contexts. It runs on the main
// thread (the OpenGL ES renderer types are always driven directly), on the master context the host
// creates, and draws into the framebuffer the host names as the back buffer.

#include <map>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

class DataBufferManagerGLES;
class GLStateGLES;
struct DeviceStateGLES;
struct DeviceBlendStateGLES;
struct DeviceDepthStateGLES;
struct DeviceRasterStateGLES;
class GlslGpuProgramGLES;
class UniformBufferSetGLES;
class TransformFeedbackSkinningGLES;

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

    // Render state (GfxDeviceGLESState.cpp): interned state objects, and setters that make GL calls
    // only for what differs from the current state.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetForceCullMode(int mode) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetOddNegativeScale(bool mirrored) override;
    void SetWireframe(bool enable) override { (void)enable; }
    bool GetWireframe() const override { return false; }
    const DeviceStateGLES& GetDeviceState() const { return *m_DeviceState; }
    // A surface with a size but no storage (a render target's "no depth", say); never the back buffer.
    bool IsPlaceholderSurface(const RenderSurfaceBase* surface) const;
    // Engine surfaces over GL objects a display of the host made (its colour texture, or a colour
    // or depth renderbuffer): 2D, of the given size and samples, marked as back-buffer surfaces
    // when backBuffer is set; the GL objects stay the display's. A given surface is updated in
    // place (the texture record under its identifier goes first), else a new one is made.
    RenderSurfaceBase* CreateExternalSurface(RenderSurfaceBase* surface, bool isColor, GLuint texture, GLuint renderbuffer, GLenum internalFormat,
                                             int width, int height, int samples, bool backBuffer);
    // A surface with a size and no storage.
    RenderSurfaceBase* CreateDummySurface(RenderSurfaceBase* surface, bool isColor, int width, int height, int samples, bool backBuffer);
    // Frees a surface of the two above (null is ignored); the display's GL objects stay.
    void DestroyExternalSurface(RenderSurfaceBase* surface);
    // A display's framebuffer for its pair of engine surfaces: binding the pair as render target
    // binds that framebuffer (its attachments are the display's). Framebuffer 0 forgets the pair.
    void RegisterSurfaceFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, GLuint framebuffer);
    // The framebuffer registered for a colour surface (or a depth surface without colour); 0: none.
    GLuint GetRegisteredFramebuffer(const RenderSurfaceBase* surface) const;
    // Puts the GL state into the defaults for a full-screen draw outside the engine's programs
    // (no blending, no depth writes or test, no culling, no scissor), the caches knowing it.
    void PrepareForFullscreenBlit() { ResetGLState(); }

    // Programs, their values and textures.
    void SetShaders(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                    const ShaderPropertySheet* properties) override;
    void SetShadersPrepared(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                            const uint8_t* const values[kShaderTypeCount], const uint32_t sizes[kShaderTypeCount]) override;
    void SetShaderProperties(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    // Formats the context cannot sample are converted along their fallback chain first.
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, int faceDataSize, int width, int format, int mipCount,
                           uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override;
    // Array elements: `elementSize` bytes apart, each with its levels (a cube-map array element is
    // one face; six faces make a cube).
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int elementCount, int format,
                              int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int elementCount, int format, int mipCount,
                                uint32_t uploadFlags) override;
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override;
    // Partially resident textures: the tile size comes back (1 by 1 where the context cannot make
    // the texture sparse); a tile upload commits the tile's pages, one without data releases them.
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int* tileWidth, int* tileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t size, int rowPitch) override;
    size_t GetSparseTextureCount() const { return m_SparseTextures.size(); }
    void DeleteTexture(TextureID texture) override;

    // Immediate-mode geometry: vertices of 88 bytes gathered in chunks of 768, each full chunk
    // drawn at once (a triangle strip carries its last two vertices into the next chunk).
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int topology, uint32_t channelMask) override;
    void ImmediateEnd() override;
    // Draws issued since the device started (one per immediate chunk drawn).
    uint32_t GetDrawCallCount() const { return m_DrawCalls; }
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY) override;
    bool ReadbackImageIsUpsideDown() const override { return true; }
    // Texture read-backs are read at the request and reported done at the next update.
    void RequestAsyncReadback(AsyncReadbackData* data, const AsyncReadbackDesc& request) override;
    void UpdateAsyncReadbackData(AsyncReadbackData* data) override;

    // Buffers with GL storage (a CPU copy of the range being written backs BeginBufferWrite),
    // declarations over the channel layouts and draws of buffer ranges (GfxDeviceGLESBuffers.cpp).
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* draws,
                     int drawCount, VertexDeclaration* declaration) override;

    // Render surfaces (RenderSurfaceGLES.cpp): a single-sample surface with a texture identifier is
    // a texture of that identifier (sampled like any other); multisampled surfaces and surfaces
    // without an identifier are renderbuffers. Each set of bound surfaces gets its own framebuffer.
    size_t RenderSurfaceStructMemorySize(bool isColor) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    // Copies depth (and stencil when both have it) between surfaces of the same size and format.
    void ResolveDepthSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* surface, RenderSurfaceBase* resolved, int x, int y, int width, int height) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                            int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                           int destinationElement, int destinationMip, int destinationX, int destinationY) override;
    // The framebuffer bound for the active render targets (the host's back buffer when none).
    GLuint GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    size_t GetRenderTargetFramebufferCount() const { return m_TargetFramebuffers.size(); }

    // Compute (GfxDeviceGLESCompute.cpp): GLSL compute programs, buffers written by shaders, and
    // the memory barriers that order shader writes before later reads.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, ComputeProgramStatus& status) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void UpdateComputeResources(const ComputeResourceBindings& bindings) override;
    void DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, GfxBuffer* arguments, uint32_t offset) override;
    void ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelInfo& kernel, ComputeConstantBuffer* constantBuffers,
                                        ComputeResourceBindings& resources, uint32_t flags) override;
    void SetComputeUniform(ComputeProgram* program, int parameter, size_t size, const void* data) override;
    void SetActiveComputeProgram(ComputeProgram* program) override;

    // Skinning with transform feedback.
    SkinPoseBuffer* CreateSkinPoseBuffer() override;
    void DeleteSkinPoseBuffer(SkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SharedPoseData* poses) override;
    void SkinOnGPU(const SkinMeshInfo* jobs, int count, bool lastThisFrame) override;
    size_t GetTransformFeedbackProgramCount() const;

    // Constant buffers written by the engine (instanced draws).
    int UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) override;
    void UpdateConstantBufferBindings(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instancingArrayLength) override;
    int32_t GetInstancingArrayLength() const { return m_InstancingArrayLength; }

    // The context switch: handle 1 is the master context.
    void ApplyDefaultStateForContext(uintptr_t handle);
    GLWrapperGLES& GetWrapper() { return m_Wrapper; }
    const ContextRegistryGLES* GetContextRegistry() const { return m_Registry; }
    bool GetRequestedSRGBWrite() const { return m_RequestedSRGBWrite; }
    // Binds the current context's back-buffer framebuffer.
    void BindBackBuffer();

    enum ImmediateTopology
    {
        kImmediateTriangles = 0,
        kImmediateTriangleStrip = 1,
        kImmediateQuads = 2,
        kImmediateLines = 3,
        kImmediateLineStrip = 4,
        kImmediatePoints = 5,
    };
    static constexpr int kImmediateChunkVertices = 768;
    static constexpr int kImmediateVertexFloats = 22; // 88 bytes

private:
    bool ReadPixelsRGBA(int x, int y, int width, int height, uint8_t* rgba32, size_t rowBytes);
    void UploadLayers(TextureID texture, GLenum glTarget, const uint8_t* data, size_t elementSize, int width, int height, int layers, int format,
                      int mipCount);
    // Draws the gathered vertices of the open primitive (count vertices).
    void DrawImmediateChunk(int count);
    void ResetImmediateVertex();
    // The declaration cache and the shared default vertex and quad index buffers.
    void InitBufferSupport();

    std::unique_ptr<DataBufferManagerGLES> m_DataBuffers;
    std::unique_ptr<UniformBufferSetGLES> m_UniformBuffers;
    std::unique_ptr<TransformFeedbackSkinningGLES> m_TFSkinning;
    GlslGpuProgramGLES* m_Program = nullptr;
    const GpuProgramParameters* m_ProgramParameters = nullptr;
    int32_t m_ProgramChangeCounter = 1;
    std::vector<uint8_t> m_ValueScratch;

    bool m_ImmediateOpen = false;
    int m_ImmediateTopology = 0;
    uint32_t m_ImmediateChannels = 0;
    int m_ImmediateCount = 0;
    float m_ImmediateCurrent[kImmediateVertexFloats] = {};
    float m_ImmediateKept[kImmediateVertexFloats] = {};
    std::vector<float> m_ImmediateChunk;
    GLuint m_ImmediateBuffer = 0;
    uint32_t m_DrawCalls = 0;
    // The array length instanced programs are specialised for (0: none requested).
    int32_t m_InstancingArrayLength = 0;

    std::unique_ptr<VertexDeclarationCache> m_Declarations;

    // What a sparse texture's tile uploads need: its size, tile size and format.
    struct SparseTextureGLES
    {
        int32_t width, height;
        int32_t tileWidth, tileHeight;
        GraphicsFormat format;
    };
    std::map<TextureID, SparseTextureGLES> m_SparseTextures;

    // Framebuffers of render-target sets, keyed by their attachments.
    struct TargetFramebufferGLES
    {
        RenderSurfaceBase* colors[8];
        RenderSurfaceBase* depth;
        int32_t mipLevel;
        int32_t cubeFace;
        uint32_t colorCount;
        GLuint framebuffer;
    };
    GLuint FindTargetFramebuffer(const RenderTargetSetup& setup);
    void RebindActiveFramebuffer();
    void ReleaseRenderTargetFramebuffers();
    // Attaches one surface (a level of its texture, or its renderbuffer) to the bound framebuffer.
    void AttachSurface(GLenum target, GLenum attachment, RenderSurfaceBase* surface, int mipLevel, int cubeFace);
    bool CopyTextureLevel(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                          int destinationElement, int destinationMip, int destinationX, int destinationY);
    std::vector<TargetFramebufferGLES> m_TargetFramebuffers;
    struct RegisteredFramebufferGLES
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        GLuint framebuffer;
    };
    std::vector<RegisteredFramebufferGLES> m_RegisteredFramebuffers;
    GLuint m_ActiveFramebuffer = 0;
    GLuint m_CopyFramebuffers[2] = {0, 0};

    ContextRegistryGLES* m_Registry = nullptr;
    GLWrapperGLES m_Wrapper;
    bool m_RequestedSRGBWrite = false;
    bool m_ScissorOn = false;

    // Barrier kinds a draw, an indirect draw and a dispatch may need issued first.
    static constexpr uint32_t kDrawBarrierMask = 0x3C2F;
    static constexpr uint32_t kIndirectDrawBarrierMask = 0x3C6F;
    static constexpr uint32_t kDispatchBarrierMask = 0x382C;
    // Issues one glMemoryBarrier for the pending kinds inside the mask.
    void FlushBarriers(uint32_t mask);
    // A buffer-update barrier when a shader wrote the buffer after the last one.
    void BeforeBufferUpdate(GfxBuffer* buffer);
    uint32_t m_PendingBarriers = 0;
    uint64_t m_BarrierTime = 1;
    uint64_t m_BufferUpdateBarrierTime = 0;
    // Buffers bound for writing by the next dispatch.
    std::vector<GfxBuffer*> m_ComputeWriteBuffers;

    // Puts the current context into the known defaults every cache starts from.
    void ResetGLState();
    void ApplyBlendState(const DeviceBlendStateGLES* state, int targetCount);
    void ApplyDepthState(const DeviceDepthStateGLES* state);
    std::unique_ptr<GLStateGLES> m_GLState;
    std::unique_ptr<DeviceStateGLES> m_DeviceState;
    // The raster state last asked for (before user bias and forced culling).
    const DeviceRasterStateGLES* m_RequestedRaster = nullptr;
    int m_FrontFace = -1;
    GfxRectInt m_SentViewport{-1, -1, -1, -1};
    GfxRectInt m_SentScissor{-1, -1, -1, -1};
};

// The log-line name of a context level (" <OpenGL ES 3.0>", or its "(no extensions)" form).
const char* GetGLESLevelName(int level, bool forceClamped);
// The device for renderer 8, 11 or 17; null when it cannot be made.
GfxDevice* CreateGfxDeviceGLES(uint32_t rendererType);
// Installs CreateGfxDeviceGLES as the back end of renderers 8, 11 and 17.
void RegisterGfxDeviceGLES();
