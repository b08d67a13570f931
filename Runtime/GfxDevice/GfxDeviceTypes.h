#pragma once
// Small types shared by everything that talks to the graphics device: codes, identifiers and the
// handles the device operations take. The records behind most handles belong to the code that
// defines them (programs, vertex layouts, readback, compute, ...); here they are only declared, so
// that including the device interface stays cheap.

#include <cstddef>
#include <cstdint>

// Renderer type codes.
enum GfxDeviceRenderer : uint32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

enum class GfxThreadingMode : int32_t
{
    Direct = 0,
    SingleThreaded = 1,
    MultiThreaded = 2,
    ClientWorkerJobs = 3,
    ClientWorkerNativeJobs = 4,
    DirectNativeJobs = 5,
};

// Graphics-jobs synchronisation points.
enum GfxJobsSyncPoint : int32_t
{
    kGfxJobsSyncEndOfFrame = 0,
    kGfxJobsSyncAfterScriptUpdate = 1,
    kGfxJobsSyncAfterScriptLateUpdate = 2,
    kGfxJobsSyncWaitForPresent = 3,
};

// Bits of the clear flags.
enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// Single-pass stereo modes.
enum GfxSinglePassStereo : uint32_t
{
    kSinglePassStereoNone = 0,
    kSinglePassStereoSideBySide = 1,
    kSinglePassStereoInstancing = 2,
    kSinglePassStereoMultiview = 3,
};

// Stereo matrix kinds (2 is not a kind; 3 can only be read).
enum StereoMatrixKind : int
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3,
    kStereoMatrixWorldToCamera = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixCameraProjection = 16,
    kStereoMatrixCameraInvProjection = 17,
};

// Shader stages of a GPU program.
enum ShaderType : int
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

// 0 means no texture; the generator hands out 11 and up.
typedef uint32_t TextureID;
typedef int32_t GraphicsFormat;
typedef int32_t RenderTextureFormat;

struct GfxRectInt
{
    int32_t x, y, width, height;
};

inline bool operator==(const GfxRectInt& a, const GfxRectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Every buffer a back end creates starts with this record; the device keeps all of them in one
// intrusive list (CreateBuffer links, DeleteBuffer unlinks).
struct GfxBuffer
{
    GfxBuffer* prev = nullptr;
    GfxBuffer* next = nullptr;
    uint32_t size = 0;
    uint32_t target = 0;
    uint32_t usage = 0;
    uint32_t stride = 0;
};

// Buffer targets.
enum GfxBufferTarget : uint32_t
{
    kGfxBufferTargetVertex = 1,
    kGfxBufferTargetIndex = 2,
};

// Buffer usages.
enum GfxBufferUsage : uint32_t
{
    kGfxBufferUsageStatic = 0,
    kGfxBufferUsageDynamic = 1,
};

// What CreateBuffer is asked for.
struct GfxBufferDesc
{
    uint32_t size = 0;
    uint32_t target = 0;
    uint32_t usage = 0;
    uint32_t stride = 1;
    uint32_t flags = 0;
    uint32_t label = 0;
};

// One piece of UpdateBufferRanges: size bytes of data go to the mapped start plus offset.
struct GfxBufferRange
{
    uint32_t offset;
    uint32_t size;
    const void* data;
};

// The sampler state a texture gets through SetTextureParams (the texture's settings after the
// device's limits were applied). filter: 0 point, 1 bilinear, 2 trilinear; wrap: 0 repeat,
// 1 clamp, 2 mirror, 3 mirror once; colorSpace 1 samples as sRGB.
struct GfxSamplerSettings
{
    int32_t dimension = 2;
    int32_t filter = 1;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    int32_t anisotropy = 1;
    float mipBias = 0.0f;
    bool hasMipMap = false;
    int32_t colorSpace = 0;
    int32_t samplingMode = 2;
};

// A texture slot of SetTextures.
struct GfxTextureBinding
{
    int32_t unit;
    TextureID texture;
    int32_t samplerUnit;
    int32_t dimension;
};

// The current vertex of immediate-mode geometry.
struct ImmediateVertexState
{
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float color[4] = {1, 1, 1, 1};
    float texCoords[8][4] = {};
};

// Records whose layout belongs elsewhere; the device passes them through.
struct GfxBlendState;
struct GfxDepthState;
struct GfxStencilState;
struct GfxRasterState;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct GfxTextureUploadDesc;
struct GfxPluginTextureUpdate;
struct RenderSurfaceBase;
struct RenderTargetSetup;
struct RenderPassSetup;
// The scale snapshot handed to SetRenderScaleSettings.
struct RenderScaleSettings
{
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    int32_t quality = 0;
};
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;
struct ShaderProgramSource;
struct GpuProgramStatus;
struct ShaderSubProgram;
struct VertexDeclaration;
struct VertexChannelsInfo;
// One vertex stream of a draw: a vertex buffer and its stride (0: every vertex reads the first).
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};
// One range of DrawBuffers: with an index buffer, indexCount indices from firstIndexByte, each plus
// baseVertex; without, vertexCount vertices from firstVertex. Topology 0 triangles, 1 strip,
// 3 lines, 4 line strip, 5 points.
struct DrawBuffersRange
{
    int32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    // Instanced draws: where the draw's first instance sits in its per-instance arrays.
    uint32_t baseInstance = 0;
};
struct DynamicVBO;
struct DynamicGeometry;
struct GeometryJobInstruction;
struct GeometryJobTask;
struct DynamicBatchingBatch;
struct MeshBatchInstance;
struct BatchingStats;
struct PerDrawConstantsBatch;
class SharedMeshData;
class SharedTextureData;
class ThreadSharedObject;
struct SkinPoseBuffer;
struct SharedPoseData;
struct SkinMeshInfo;
struct ComputeSkinJob;
struct BlendShapeJob;
struct ScratchMemory;
class ImageView;
// The image a readback fills (an ImageView of the CPU image layer).
typedef ImageView ImageReference;
// The base record of an asynchronous GPU readback; back ends that read back derive from it.
struct GfxAsyncReadbackData
{
    // No result: at creation and after a failed request. 1: a request is pending.
    static constexpr int32_t kNoResult = 2147483647;
    virtual ~GfxAsyncReadbackData() {}
    int32_t status = kNoResult;
};
typedef GfxAsyncReadbackData AsyncReadbackData;
struct AsyncReadbackDesc;
struct AsyncUploadSettings;
struct GPUFence;
struct DeferredGPUResource;
struct GraphicsJobContext;
struct JobFence;
struct ComputeProgram;
struct ComputeProgramStatus;
struct ComputeConstantBuffer;
struct ComputeResourceBindings;
struct ComputeKernelInfo;
struct PluginEventRecord;
struct BuiltinStateRecord;

typedef void (*GfxPluginRenderEvent)(int eventId);
typedef void (*GfxPluginRenderEventAndData)(int eventId, void* data);
typedef void (*GfxPluginTextureUpdateCallback)(int eventId, void* data);
typedef void (*GfxGraphicsJobFunction)(GraphicsJobContext* context, void* userData);

class GfxDevice;
// A function of (device, phase) registered with a device.
typedef void (*GfxDeviceCallback)(GfxDevice* device, int phase);
