#pragma once
// Our own small stand-in for the GPU framework the Metal device is written against. It records what
// the device asks of it instead of drawing: encoders append typed records to their command buffer,
// buffers and textures hold real bytes (uploads, blits, views and the load and store actions of a
// render pass really change them), libraries "compile" by reading function signatures out of the
// source, and a GPU timeline completes committed command buffers in order when its owner says so.
// Objects are reference counted: creation hands out one reference (a Ref), Retain and Release
// adjust it explicitly where the device keeps raw pointers.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mtl
{
class Object
{
public:
    Object();
    virtual ~Object() {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    void Retain() { m_Refs.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int RetainCount() const { return m_Refs.load(std::memory_order_relaxed); }
    // A number unique for the process, for the command records.
    uint64_t ObjectId() const { return m_Id; }
    std::string label;

private:
    std::atomic<int> m_Refs{1};
    uint64_t m_Id;
};

// One strong reference. Adopt takes over a reference the caller already owns (what the
// creation functions return); copying retains.
template <class T>
class Ref
{
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const Ref& o) : m_P(o.m_P) { if (m_P) m_P->Retain(); }
    Ref(Ref&& o) noexcept : m_P(o.m_P) { o.m_P = nullptr; }
    template <class U>
    Ref(const Ref<U>& o) : m_P(o.Get()) { if (m_P) m_P->Retain(); }
    ~Ref() { if (m_P) m_P->Release(); }
    Ref& operator=(Ref o) { std::swap(m_P, o.m_P); return *this; }
    static Ref Adopt(T* p) { Ref r; r.m_P = p; return r; }
    // Retains p.
    static Ref Share(T* p) { if (p) p->Retain(); return Adopt(p); }
    T* Get() const { return m_P; }
    T* operator->() const { return m_P; }
    T& operator*() const { return *m_P; }
    explicit operator bool() const { return m_P != nullptr; }
    bool operator==(const Ref& o) const { return m_P == o.m_P; }
    bool operator==(const T* p) const { return m_P == p; }
    // Gives up the reference without releasing it.
    T* Detach() { T* p = m_P; m_P = nullptr; return p; }

private:
    T* m_P = nullptr;
};

template <class T>
Ref<T> Share(T* p) { return Ref<T>::Share(p); }

// ---- enumerations (the framework's published values) ----
enum PixelFormat : uint32_t
{
    PixelFormatInvalid = 0,
    PixelFormatA8Unorm = 1,
    PixelFormatR8Unorm = 10,
    PixelFormatRGBA8Unorm = 70,
    PixelFormatRGBA8Unorm_sRGB = 71,
    PixelFormatBGRA8Unorm = 80,
    PixelFormatBGRA8Unorm_sRGB = 81,
    PixelFormatRGBA16Float = 115,
    PixelFormatRGBA32Float = 125,
    PixelFormatDepth32Float = 252,
    PixelFormatStencil8 = 253,
};
enum TextureType : uint32_t
{
    TextureType1D = 0,
    TextureType1DArray = 1,
    TextureType2D = 2,
    TextureType2DArray = 3,
    TextureType2DMultisample = 4,
    TextureTypeCube = 5,
    TextureTypeCubeArray = 6,
    TextureType3D = 7,
};
enum StorageMode : uint32_t
{
    StorageModeShared = 0,
    StorageModeManaged = 1,
    StorageModePrivate = 2,
    StorageModeMemoryless = 3,
};
enum TextureUsage : uint32_t
{
    TextureUsageShaderRead = 1,
    TextureUsageShaderWrite = 2,
    TextureUsageRenderTarget = 4,
    TextureUsagePixelFormatView = 16,
};
enum LoadAction : uint32_t
{
    LoadActionDontCare = 0,
    LoadActionLoad = 1,
    LoadActionClear = 2,
};
enum StoreAction : uint32_t
{
    StoreActionDontCare = 0,
    StoreActionStore = 1,
    StoreActionMultisampleResolve = 2,
    StoreActionStoreAndMultisampleResolve = 3,
    StoreActionUnknown = 4,
};
enum CommandBufferStatus : uint32_t
{
    CommandBufferStatusNotEnqueued = 0,
    CommandBufferStatusEnqueued = 1,
    CommandBufferStatusCommitted = 2,
    CommandBufferStatusScheduled = 3,
    CommandBufferStatusCompleted = 4,
    CommandBufferStatusError = 5,
};
enum FunctionType : uint32_t
{
    FunctionTypeVertex = 1,
    FunctionTypeFragment = 2,
    FunctionTypeKernel = 3,
};
enum PatchType : uint32_t
{
    PatchTypeNone = 0,
    PatchTypeTriangle = 1,
    PatchTypeQuad = 2,
};
// Data types of function arguments and attributes.
enum DataType : uint32_t
{
    DataTypeNone = 0,
    DataTypeFloat = 3,
    DataTypeFloat2 = 4,
    DataTypeFloat3 = 5,
    DataTypeFloat4 = 6,
    DataTypeFloat4x4 = 15,
    DataTypeHalf = 16,
    DataTypeHalf2 = 17,
    DataTypeHalf3 = 18,
    DataTypeHalf4 = 19,
    DataTypeInt = 29,
    DataTypeUInt = 33,
    DataTypeUShort2 = 42,
    DataTypeUChar4 = 52,
};
enum PrimitiveType : uint32_t
{
    PrimitiveTypePoint = 0,
    PrimitiveTypeLine = 1,
    PrimitiveTypeLineStrip = 2,
    PrimitiveTypeTriangle = 3,
    PrimitiveTypeTriangleStrip = 4,
};

struct Origin { uint32_t x = 0, y = 0, z = 0; };
struct Size { uint32_t width = 0, height = 0, depth = 1; };
struct Region
{
    Origin origin;
    Size size;
};
inline Region MakeRegion(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return Region{{x, y, 0}, {w, h, 1}}; }

// Storage facts of a pixel format: bytes per block and the block's size in pixels (1 x 1 for
// uncompressed formats); 0 bytes for formats the stand-in does not know.
struct PixelFormatLayout
{
    uint32_t bytesPerBlock;
    uint32_t blockWidth;
    uint32_t blockHeight;
};
PixelFormatLayout GetPixelFormatLayout(uint32_t pixelFormat);
bool IsBlendablePixelFormat(uint32_t pixelFormat);
bool IsColorRenderablePixelFormat(uint32_t pixelFormat);

class Device;
class CommandBuffer;
class Heap;

// ---- errors ----
class Error : public Object
{
public:
    Error(std::string description, std::string reason) : localizedDescription(std::move(description)), localizedFailureReason(std::move(reason)) {}
    std::string localizedDescription;
    std::string localizedFailureReason;
};

// ---- resources ----
class Buffer : public Object
{
public:
    Buffer(size_t length, uint32_t options, Heap* heap);
    size_t length() const { return m_Bytes.size(); }
    // Null for private storage.
    uint8_t* contents() { return m_StorageMode == StorageModePrivate ? nullptr : m_Bytes.data(); }
    uint32_t storageMode() const { return m_StorageMode; }
    uint32_t options() const { return m_Options; }
    Heap* heap() const { return m_Heap; }
    void makeAliasable() { m_Aliasable = true; }
    bool isAliasable() const { return m_Aliasable; }
    // The bytes whatever the storage mode (what the GPU sees).
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Options;
    uint32_t m_StorageMode;
    Heap* m_Heap;
    bool m_Aliasable = false;
};

class TextureDescriptor
{
public:
    uint32_t textureType = TextureType2D;
    uint32_t pixelFormat = PixelFormatRGBA8Unorm;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;
    uint32_t usage = TextureUsageShaderRead;
    uint32_t storageMode = StorageModeShared;
    uint32_t resourceOptions = 0;
};

// The bytes of every (slice, level) image; views share them.
struct TextureStorage
{
    std::vector<std::vector<uint8_t>> images;
};

class Texture : public Object
{
public:
    explicit Texture(const TextureDescriptor& desc);
    uint32_t textureType() const { return m_Desc.textureType; }
    uint32_t pixelFormat() const { return m_Desc.pixelFormat; }
    uint32_t width() const { return m_Desc.width; }
    uint32_t height() const { return m_Desc.height; }
    uint32_t depth() const { return m_Desc.depth; }
    uint32_t mipmapLevelCount() const { return m_Desc.mipmapLevelCount; }
    uint32_t sampleCount() const { return m_Desc.sampleCount; }
    uint32_t arrayLength() const { return m_Desc.arrayLength; }
    uint32_t usage() const { return m_Desc.usage; }
    uint32_t storageMode() const { return m_Desc.storageMode; }
    // Slices of the storage: array length, times 6 for cube types.
    uint32_t SliceCount() const;
    Texture* parentTexture() const { return m_Parent.Get(); }

    void replaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage);
    void replaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow) { replaceRegion(region, level, 0, bytes, bytesPerRow, 0); }
    void getBytes(void* out, size_t bytesPerRow, size_t bytesPerImage, const Region& region, uint32_t level, uint32_t slice) const;
    // A texture sharing this one's bytes, seen in another format (same block size) and type.
    Ref<Texture> newTextureView(uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levelCount, uint32_t firstSlice,
                                uint32_t sliceCount);
    Ref<Texture> newTextureView(uint32_t pixelFormat) { return newTextureView(pixelFormat, textureType(), 0, mipmapLevelCount(), 0, SliceCount()); }

    // The image of a slice and level as stored (depth planes one after the other).
    std::vector<uint8_t>& Image(uint32_t level, uint32_t slice);
    const std::vector<uint8_t>& Image(uint32_t level, uint32_t slice) const;
    uint32_t LevelWidth(uint32_t level) const { return std::max(1u, m_Desc.width >> level); }
    uint32_t LevelHeight(uint32_t level) const { return std::max(1u, m_Desc.height >> level); }
    uint32_t LevelDepth(uint32_t level) const { return m_Desc.textureType == TextureType3D ? std::max(1u, m_Desc.depth >> level) : 1u; }
    size_t RowBytes(uint32_t level) const;
    size_t ImageBytes(uint32_t level) const;
    // Fills a slice, level and depth plane with a value per pixel (the bytes of one pixel).
    void Fill(uint32_t level, uint32_t slice, uint32_t plane, const uint8_t* pixel, size_t pixelBytes);
    // Purgeable state (2 non-volatile, 3 volatile, 4 empty); answers the previous one.
    uint32_t setPurgeableState(uint32_t state) { uint32_t old = m_Purgeable; m_Purgeable = state; return old; }
    uint32_t purgeableState() const { return m_Purgeable; }

private:
    TextureDescriptor m_Desc;
    std::shared_ptr<TextureStorage> m_Storage;
    uint32_t m_FirstLevel = 0;
    uint32_t m_FirstSlice = 0;
    uint32_t m_StorageLevels = 1;
    Ref<Texture> m_Parent;
    uint32_t m_Purgeable = 2;
};

class SamplerDescriptor
{
public:
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t maxAnisotropy = 1;
    uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    std::string label;
};
class SamplerState : public Object
{
public:
    explicit SamplerState(const SamplerDescriptor& d) : descriptor(d) { label = d.label; }
    SamplerDescriptor descriptor;
};

class StencilDescriptor
{
public:
    uint32_t stencilCompareFunction = 7;
    uint32_t stencilFailureOperation = 0;
    uint32_t depthFailureOperation = 0;
    uint32_t depthStencilPassOperation = 0;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
};
class DepthStencilDescriptor
{
public:
    uint32_t depthCompareFunction = 7;
    bool depthWriteEnabled = false;
    bool hasFrontFaceStencil = false;
    bool hasBackFaceStencil = false;
    StencilDescriptor frontFaceStencil;
    StencilDescriptor backFaceStencil;
    std::string label;
};
class DepthStencilState : public Object
{
public:
    explicit DepthStencilState(const DepthStencilDescriptor& d) : descriptor(d) {}
    DepthStencilDescriptor descriptor;
};

// ---- functions and libraries ----
struct VertexAttribute
{
    std::string name;
    uint32_t attributeIndex;
    uint32_t attributeType;
    bool active = true;
};
class Function : public Object
{
public:
    std::string name;
    uint32_t functionType = FunctionTypeVertex;
    // The stage-in attributes of a vertex or post-tessellation vertex function.
    std::vector<VertexAttribute> vertexAttributes;
    uint32_t patchType = PatchTypeNone;
    int32_t patchControlPointCount = 0;
    // The options the library was compiled with.
    bool fastMath = true;
    std::vector<std::string> preprocessorMacros;
};
class CompileOptions
{
public:
    bool fastMathEnabled = true;
    // NAME or NAME=VALUE, prepended to the source.
    std::vector<std::string> preprocessorMacros;
};
class Library : public Object
{
public:
    Ref<Function> newFunctionWithName(const std::string& name) const;
    std::vector<std::string> functionNames() const;
    std::vector<Ref<Function>> functions;
};

// ---- pipelines ----
class VertexDescriptor
{
public:
    struct Attribute { uint32_t format = 0; uint32_t offset = 0; uint32_t bufferIndex = 0; };
    struct Layout { uint32_t stride = 0; uint32_t stepFunction = 1; uint32_t stepRate = 1; };
    std::array<Attribute, 31> attributes{};
    std::array<Layout, 31> layouts{};
};
class RenderPipelineColorAttachmentDescriptor
{
public:
    uint32_t pixelFormat = 0;
    bool blendingEnabled = false;
    uint32_t sourceRGBBlendFactor = 1, destinationRGBBlendFactor = 0, rgbBlendOperation = 0;
    uint32_t sourceAlphaBlendFactor = 1, destinationAlphaBlendFactor = 0, alphaBlendOperation = 0;
    uint32_t writeMask = 0xF;
};
class RenderPipelineDescriptor
{
public:
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    bool hasVertexDescriptor = false;
    VertexDescriptor vertexDescriptor;
    std::array<RenderPipelineColorAttachmentDescriptor, 8> colorAttachments{};
    uint32_t depthAttachmentPixelFormat = 0;
    uint32_t stencilAttachmentPixelFormat = 0;
    uint32_t sampleCount = 1;
    uint32_t inputPrimitiveTopology = 0;
    // Tessellation settings.
    uint32_t maxTessellationFactor = 16;
    uint32_t tessellationPartitionMode = 0;
    uint32_t tessellationFactorStepFunction = 0;
    uint32_t tessellationOutputWindingOrder = 0;
    std::string label;
};
class RenderPipelineState : public Object
{
public:
    explicit RenderPipelineState(const RenderPipelineDescriptor& d) : descriptor(d) { label = d.label; }
    RenderPipelineDescriptor descriptor;
};
class StageInputOutputDescriptor
{
public:
    std::array<VertexDescriptor::Attribute, 31> attributes{};
    std::array<VertexDescriptor::Layout, 31> layouts{};
    uint32_t indexType = 0;
    uint32_t indexBufferIndex = 0;
    bool used = false;
};
class ComputePipelineDescriptor
{
public:
    Ref<Function> computeFunction;
    StageInputOutputDescriptor stageInputDescriptor;
    std::string label;
};
class ComputePipelineState : public Object
{
public:
    Ref<Function> function;
    uint32_t maxTotalThreadsPerThreadgroup = 1024;
    uint32_t threadExecutionWidth = 32;
    StageInputOutputDescriptor stageInput;
};

// ---- render passes ----
class RenderPassAttachmentDescriptor
{
public:
    Ref<Texture> texture;
    uint32_t level = 0, slice = 0, depthPlane = 0;
    Ref<Texture> resolveTexture;
    uint32_t resolveLevel = 0, resolveSlice = 0, resolveDepthPlane = 0;
    uint32_t loadAction = LoadActionLoad;
    uint32_t storeAction = StoreActionStore;
};
class RenderPassColorAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    double clearColor[4] = {0, 0, 0, 1};
};
class RenderPassDepthAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    double clearDepth = 1.0;
};
class RenderPassStencilAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    uint32_t clearStencil = 0;
};
class RenderPassDescriptor
{
public:
    std::array<RenderPassColorAttachmentDescriptor, 8> colorAttachments{};
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
};

// ---- recording ----
// One recorded call: its name, its numeric arguments and the objects it named (kept alive as a
// command buffer keeps the resources it uses).
struct Command
{
    std::string op;
    std::vector<double> args;
    std::vector<Ref<Object>> objects;
};

class CommandEncoder : public Object
{
public:
    explicit CommandEncoder(CommandBuffer* owner, const char* kind);
    void endEncoding();
    bool IsEnded() const { return m_Ended; }
    CommandBuffer* commandBuffer() const { return m_Owner; }

protected:
    void Record(const char* op, std::vector<double> args = {}, std::vector<Ref<Object>> objects = {});
    virtual void OnEnd() {}
    CommandBuffer* m_Owner;
    bool m_Ended = false;
};

class RenderCommandEncoder : public CommandEncoder
{
public:
    RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& pass);
    const RenderPassDescriptor& Pass() const { return m_Pass; }

    void setRenderPipelineState(RenderPipelineState* state);
    void setDepthStencilState(DepthStencilState* state);
    void setStencilReferenceValue(uint32_t value);
    void setViewport(double x, double y, double width, double height, double znear, double zfar);
    void setScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void setCullMode(uint32_t mode);
    void setFrontFacingWinding(uint32_t winding);
    void setDepthBias(float bias, float slopeScale, float clamp);
    void setDepthClipMode(uint32_t mode);
    void setTriangleFillMode(uint32_t mode);
    // stage 1 vertex, 2 fragment.
    void setBuffer(int stage, Buffer* buffer, size_t offset, uint32_t index);
    void setBuffers(int stage, Buffer* const* buffers, const size_t* offsets, uint32_t first, uint32_t count);
    void setBufferOffset(int stage, size_t offset, uint32_t index);
    void setTexture(int stage, Texture* texture, uint32_t index);
    void setTextures(int stage, Texture* const* textures, uint32_t first, uint32_t count);
    void setSamplerState(int stage, SamplerState* sampler, uint32_t index);
    void setSamplerStates(int stage, SamplerState* const* samplers, uint32_t first, uint32_t count);
    void drawPrimitives(uint32_t type, uint32_t vertexStart, uint32_t vertexCount, uint32_t instanceCount);
    void drawIndexedPrimitives(uint32_t type, uint32_t indexCount, uint32_t indexType, Buffer* indexBuffer, size_t indexOffset, uint32_t instanceCount);
    void drawPrimitivesIndirect(uint32_t type, Buffer* arguments, size_t offset);
    void drawIndexedPrimitivesIndirect(uint32_t type, uint32_t indexType, Buffer* indexBuffer, size_t indexOffset, Buffer* arguments, size_t offset);
    void drawPatches(uint32_t controlPoints, uint32_t patchStart, uint32_t patchCount, uint32_t instanceCount, uint32_t baseInstance);
    void setTessellationFactorBuffer(Buffer* buffer, size_t offset, uint32_t instanceStride);
    void setTessellationFactorScale(float scale);
    void setColorStoreAction(uint32_t action, uint32_t index);
    void setDepthStoreAction(uint32_t action);
    void setStencilStoreAction(uint32_t action);

private:
    void OnEnd() override;
    RenderPassDescriptor m_Pass;
};

class ComputeCommandEncoder : public CommandEncoder
{
public:
    explicit ComputeCommandEncoder(CommandBuffer* owner) : CommandEncoder(owner, "compute") {}
    void setComputePipelineState(ComputePipelineState* state);
    void setBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void setBuffers(Buffer* const* buffers, const size_t* offsets, uint32_t first, uint32_t count);
    void setBufferOffset(size_t offset, uint32_t index);
    void setTexture(Texture* texture, uint32_t index);
    void setTextures(Texture* const* textures, uint32_t first, uint32_t count);
    void setSamplerState(SamplerState* sampler, uint32_t index);
    void setSamplerStates(SamplerState* const* samplers, uint32_t first, uint32_t count);
    void setStageInRegion(const Region& region);
    void dispatchThreadgroups(Size groups, Size threadsPerGroup);
    void dispatchThreadgroupsIndirect(Buffer* arguments, size_t offset, Size threadsPerGroup);
};

class BlitCommandEncoder : public CommandEncoder
{
public:
    explicit BlitCommandEncoder(CommandBuffer* owner) : CommandEncoder(owner, "blit") {}
    void copyBuffer(Buffer* source, size_t sourceOffset, Buffer* destination, size_t destinationOffset, size_t size);
    void copyTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Origin sourceOrigin, Size size, Texture* destination,
                     uint32_t destinationSlice, uint32_t destinationLevel, Origin destinationOrigin);
    void copyTextureToBuffer(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Origin sourceOrigin, Size size, Buffer* destination,
                             size_t destinationOffset, size_t bytesPerRow, size_t bytesPerImage);
    void copyBufferToTexture(Buffer* source, size_t sourceOffset, size_t bytesPerRow, size_t bytesPerImage, Size size, Texture* destination,
                             uint32_t destinationSlice, uint32_t destinationLevel, Origin destinationOrigin);
    // Each level from the one above (nearest sample).
    void generateMipmaps(Texture* texture);
    void fillBuffer(Buffer* buffer, size_t offset, size_t length, uint8_t value);
};

typedef std::function<void(CommandBuffer*)> CommandBufferHandler;

class CommandQueue;
class CommandBuffer : public Object
{
public:
    CommandBuffer(Device* device, CommandQueue* queue);
    uint32_t status() const { return m_Status.load(std::memory_order_acquire); }
    void enqueue();
    void commit();
    void waitUntilScheduled();
    void waitUntilCompleted();
    void addScheduledHandler(CommandBufferHandler handler);
    void addCompletedHandler(CommandBufferHandler handler);
    double GPUStartTime() const { return m_GPUStart; }
    double GPUEndTime() const { return m_GPUEnd; }
    Ref<RenderCommandEncoder> renderCommandEncoder(const RenderPassDescriptor& pass);
    // The drawable is shown by its display once this buffer has completed.
    void presentDrawable(class Drawable* drawable);
    Ref<ComputeCommandEncoder> computeCommandEncoder();
    Ref<BlitCommandEncoder> blitCommandEncoder();
    CommandQueue* commandQueue() const { return m_Queue; }
    Device* device() const { return m_Device; }

    // The recorded calls of every encoder of this buffer, in order.
    std::vector<Command> commands;
    // A number in queue order, set when enqueued (0 before).
    uint64_t EnqueueSerial() const { return m_EnqueueSerial; }

private:
    friend class Timeline;
    Device* m_Device;
    CommandQueue* m_Queue;
    std::atomic<uint32_t> m_Status{CommandBufferStatusNotEnqueued};
    std::vector<CommandBufferHandler> m_Scheduled;
    std::vector<CommandBufferHandler> m_Completed;
    double m_GPUStart = 0, m_GPUEnd = 0;
    uint64_t m_EnqueueSerial = 0;
    bool m_EncoderOpen = false;
    friend class CommandEncoder;
};

class CommandQueue : public Object
{
public:
    explicit CommandQueue(Device* device) : m_Device(device) {}
    Ref<CommandBuffer> commandBuffer();
    Device* device() const { return m_Device; }

private:
    Device* m_Device;
};

// The fake GPU: command buffers run in enqueue order once committed. With automatic completion
// (the player's headless runs) a commit completes at once; otherwise a test completes buffers with
// CompleteNext/CompleteAll, and waitUntilCompleted drives the timeline up to the buffer waited on.
class Timeline
{
public:
    void SetAutoComplete(bool on);
    bool AutoComplete() const { return m_Auto; }
    // Completes the oldest enqueued buffer when it is committed; false when there is none.
    bool CompleteNext();
    // Completes every committed buffer at the front of the queue; returns how many.
    int CompleteAll();
    int PendingCount();
    // Runs the GPU until `buffer` has completed (or its predecessor is not committed).
    void RunUntil(CommandBuffer* buffer, uint32_t status);
    void Enqueue(CommandBuffer* buffer);
    void Committed(CommandBuffer* buffer);
    // Tests: every committed buffer is kept, in commit order, so its records can be read later.
    void SetKeepHistory(bool on) { m_KeepHistory = on; }
    const std::vector<Ref<CommandBuffer>>& History() const { return m_History; }

private:
    bool m_KeepHistory = false;
    std::vector<Ref<CommandBuffer>> m_History;
    std::mutex m_Mutex;
    std::mutex m_RunMutex;
    std::deque<Ref<CommandBuffer>> m_Queue;
    uint64_t m_Serial = 0;
    double m_Clock = 0;
    bool m_Auto = false;
};

class HeapDescriptor
{
public:
    uint32_t storageMode = StorageModePrivate;
    size_t size = 0;
};
class Heap : public Object
{
public:
    Heap(Device* device, size_t size) : m_Device(device), m_Size(size) {}
    // Null when the heap is full.
    Ref<Buffer> newBuffer(size_t length, uint32_t options);
    void setPurgeableState(uint32_t state) { purgeableState = state; }
    size_t size() const { return m_Size; }
    size_t usedSize() const { return m_Used; }
    uint32_t purgeableState = 1;

private:
    Device* m_Device;
    size_t m_Size;
    size_t m_Used = 0;
};
class Fence : public Object
{
};

// What the fake device answers; tests change it before creating the device.
struct DeviceConfiguration
{
    std::string name = "Vivov Metal Stand-in";
    // Feature-set values answered with yes by supportsFeatureSet.
    std::vector<uint32_t> featureSets = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<uint32_t> sampleCounts = {1, 2, 4};
    std::string osVersion = "13.0.0";
    uint32_t maxTotalThreadsPerThreadgroup = 1024;
    bool heaps = true;
    // Method probes.
    bool encoderHasBufferOffset = true;
    bool textureViews = true;
    bool functionLabels = true;
    bool depthClipMode = true;
    // A source containing one of these texts fails to compile (besides "#error").
    std::vector<std::string> failingSourceMarks;
    // A pipeline whose label or vertex function name is listed fails to build.
    std::vector<std::string> failingPipelines;
};

class Device : public Object
{
public:
    explicit Device(DeviceConfiguration config);
    ~Device() override;
    const std::string& name() const { return m_Config.name; }
    const DeviceConfiguration& Configuration() const { return m_Config; }
    bool supportsFeatureSet(uint32_t featureSet) const;
    bool supportsTextureSampleCount(uint32_t count) const;
    uint32_t maxTotalThreadsPerThreadgroup() const { return m_Config.maxTotalThreadsPerThreadgroup; }

    Ref<CommandQueue> newCommandQueue();
    Ref<Buffer> newBuffer(size_t length, uint32_t options);
    Ref<Buffer> newBuffer(const void* bytes, size_t length, uint32_t options);
    // Null for a descriptor the framework refuses (zero size, unknown format).
    Ref<Texture> newTexture(const TextureDescriptor& desc);
    Ref<SamplerState> newSamplerState(const SamplerDescriptor& desc);
    Ref<DepthStencilState> newDepthStencilState(const DepthStencilDescriptor& desc);
    Ref<Library> newLibraryWithSource(const std::string& source, const CompileOptions& options, Ref<Error>& error);
    Ref<RenderPipelineState> newRenderPipelineState(const RenderPipelineDescriptor& desc, Ref<Error>& error);
    Ref<ComputePipelineState> newComputePipelineState(const ComputePipelineDescriptor& desc, Ref<Error>& error);
    Ref<ComputePipelineState> newComputePipelineState(Function* function, Ref<Error>& error);
    Ref<Heap> newHeap(const HeapDescriptor& desc);
    Ref<Fence> newFence();
    // heapBufferSizeAndAlignWithLength: the size part.
    size_t heapBufferSize(size_t length) const { return (length + 255) & ~size_t(255); }

    Timeline& GetTimeline() { return m_Timeline; }
    // Counters for tests.
    int buffersCreated = 0;
    int texturesCreated = 0;
    int pipelinesCreated = 0;

private:
    DeviceConfiguration m_Config;
    Timeline m_Timeline;
};

// The host's display: its layer hands out drawables (textures of the drawable size in the layer's
// pixel format) and keeps the last presented one; two command queues (the second for an active
// display provider).
class DisplaySurface;
class Drawable : public Object
{
public:
    Ref<Texture> texture;
    // The layer that handed it out (presenting shows it there).
    DisplaySurface* layer = nullptr;
};
class DisplaySurface
{
public:
    DisplaySurface(Device* device, uint32_t width, uint32_t height, uint32_t pixelFormat);
    Device* device() const { return m_Device; }
    void setDevice(Device* device) { m_Device = device; }
    CommandQueue* commandQueue() const { return m_Queue.Get(); }
    CommandQueue* secondCommandQueue() const { return m_SecondQueue.Get(); }
    // Null when the layer has no drawable to give (drawablesAvailable off).
    Ref<Drawable> nextDrawable();
    void present(Drawable* drawable);
    // The texture of the last presented drawable (null before the first present).
    Texture* LastPresented() const { return m_Presented.Get(); }
    uint32_t width() const { return m_Width; }
    uint32_t height() const { return m_Height; }
    uint32_t pixelFormat() const { return m_Format; }
    // Later drawables take the new format or size.
    void setPixelFormat(uint32_t format);
    void setDrawableSize(uint32_t width, uint32_t height);
    // The layer object's own lock (what "synchronized on the layer" takes).
    std::mutex& LayerLock() { return m_Lock; }
    int presentCount = 0;
    int drawablesHandedOut = 0;
    bool drawablesAvailable = true;
    bool framebufferOnly = true;
    bool presentsWithTransaction = false;
    bool drawsAsynchronously = false;

private:
    Device* m_Device;
    Ref<CommandQueue> m_Queue;
    Ref<CommandQueue> m_SecondQueue;
    std::vector<Ref<Texture>> m_Textures;
    size_t m_Next = 0;
    Ref<Texture> m_Presented;
    uint32_t m_Width, m_Height, m_Format;
    std::mutex m_Lock;
};

// Runs f inside a pool scope: objects handed out as "autoreleased" inside are released at its end.
void RunInAutoreleasePool(const std::function<void()>& f);
} // namespace mtl
