#pragma once
// RenderingCommandBuffer: a recorded list of rendering commands replayed into the graphics device at
// a point of a camera's (or light's) rendering, with the per-event lists that hold buffers and the
// execution state that resolves render targets and keeps temporary render textures. Nothing in the
// player records commands; buffers reach event lists only by being copied with their owner, and the
// executor runs whatever a list holds.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"

class Material;
class RenderNodeQueue;
class RenderTexture;
class ShaderPropertySheet;
class Texture;
class Camera;
struct GfxBuffer;
class Shader;
class SharedMaterialData;
struct PassStateContext;

enum RenderingCommandCode : int32_t
{
    kCmdDrawRenderer = 0,
    kCmdDrawMesh = 1,
    kCmdDrawProcedural = 2,
    kCmdDrawProceduralIndirect = 3,
    kCmdDrawMeshInstanced = 4,
    kCmdDrawMeshInstancedIndirect = 5,
    kCmdSetComputeValueParam = 6,
    kCmdSetComputeTextureParam = 7,
    kCmdSetComputeBufferParam = 8,
    kCmdDispatchCompute = 9,
    kCmdCopyCounterValue = 10,
    kCmdSetRenderTarget = 11,
    kCmdSetRenderTargetMulti = 12,
    kCmdSetRandomWriteTarget = 13,
    kCmdSetRandomWriteBuffer = 14,
    kCmdClearRandomWriteTargets = 15,
    kCmdSetViewport = 16,
    kCmdEnableScissorRect = 17,
    kCmdDisableScissorRect = 18,
    kCmdCopyTexture = 19,
    kCmdConvertTexture = 20,
    kCmdBlit = 21,
    kCmdClearRenderTarget = 22,
    kCmdGetTemporaryRT = 23,
    kCmdReleaseTemporaryRT = 24,
    kCmdSetGlobalFloat = 25,
    kCmdSetGlobalVector = 26,
    kCmdSetGlobalMatrix = 27,
    kCmdSetGlobalTexture = 28,
    kCmdSetGlobalBuffer = 29,
    kCmdSetGlobalFloatArray = 30,
    kCmdSetGlobalVectorArray = 31,
    kCmdSetGlobalMatrixArray = 32,
    kCmdSetShaderKeyword = 33,
    kCmdSetViewAndProjectionMatrices = 34,
    kCmdSetGlobalDepthBias = 35,
    kCmdSetShadowSamplingMode = 36,
    kCmdIssuePluginEvent = 37,
    kCmdFenceSignal = 40,
    kCmdFenceWait = 41,
    kCmdGenerateMips = 42,
    kCmdResolveAntiAliasedSurface = 43,
    kCmdIssuePluginEventAndData = 44,
    kCmdIssuePluginCustomBlit = 45,
    kCmdIssuePluginCustomTextureUpdate = 46,
    kCmdSetReverseWinding = 47,
    kCmdRequestBufferReadback = 48,
    kCmdRequestTextureReadback = 49,
    kCmdCount = 50,
};

// The stream layout of one command: payload bytes (after the 4-byte code, padding included), whether
// the payload starts at an 8-byte boundary, and the size of each trailing element of variable-length
// records (0: fixed).
struct RenderingCommandLayout
{
    uint32_t payload;
    bool aligned8;
    uint32_t elementSize;
};
const RenderingCommandLayout& GetRenderingCommandLayout(int32_t code);

struct CommandBufferDrawEntry
{
    int32_t rendererID = 0;
    int32_t meshID = 0;
    int32_t materialIndex = -1;
    uint32_t flags = 0; // bit 0: instanced
};

// (property name ID, temporary render texture).
struct TempRTPair
{
    int32_t nameID = -1;
    RenderTexture* texture = nullptr;
};

class RenderingCommandBuffer
{
public:
    static constexpr int32_t kDefaultQueue = 3;

    RenderingCommandBuffer();
    // A deep copy for a copied camera or light: references to sheets are added, the queue is 3.
    RenderingCommandBuffer(const RenderingCommandBuffer& other);
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the buffer at the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Replays the stream: set-up, commands, teardown. `pairs` is the caller's temporary-texture list
    // (null: the execution's own, released at its end); `builtinTarget2` stands in for type 2.
    void Execute(PassStateContext& context, RenderNodeQueue* queue, bool skipRestore, std::vector<TempRTPair>* pairs, int32_t queueType,
                 RenderTexture* builtinTarget2);

    // The stream and tables, filled by whoever builds a buffer.
    std::vector<uint8_t> stream;
    std::vector<ShaderPropertySheet*> propertySheets; // each holds one reference
    std::vector<CommandBufferDrawEntry> drawTable;
    std::vector<int32_t> textureTable;
    std::vector<int32_t> materialTable;
    std::vector<int32_t> renderTargetTable;
    uint8_t flags = 0;
    std::string name;
    int32_t queueType = kDefaultQueue;

private:
    ~RenderingCommandBuffer();
    std::atomic<int32_t> m_RefCount{1};
};

// The built-in render targets of the camera being rendered (types 2..19), for the executor.
struct CommandBufferServices
{
    // Null when the type has no texture (or there is no current camera).
    RenderTexture* (*builtinTarget)(int type) = nullptr;
    // The render node a renderer makes for a command buffer draw (-1: none).
    int (*addRendererNode)(int32_t rendererID, RenderNodeQueue& queue) = nullptr;
    // The device buffer behind a script-side buffer handle (none in this player).
    GfxBuffer* (*resolveBuffer)(int32_t handle) = nullptr;
};
CommandBufferServices& GetCommandBufferServices();

// The lists a camera or light keeps: per event, buffers (one reference each) and masks.
class CommandBufferEventLists
{
public:
    explicit CommandBufferEventLists(int eventCount);
    CommandBufferEventLists(const CommandBufferEventLists& other);
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;
    ~CommandBufferEventLists();

    // Takes a new reference.
    void Add(int event, RenderingCommandBuffer* buffer, uint32_t mask);
    void ClearEvent(int event);
    void ClearAll();
    const std::vector<RenderingCommandBuffer*>& GetList(int event) const { return m_Buffers[event]; }
    int GetEventCount() const { return static_cast<int>(m_Buffers.size()); }
    size_t GetTotalCount() const;
    void ExecuteEvent(int event, uint32_t mask, PassStateContext& context, RenderNodeQueue* queue);

private:
    std::vector<std::vector<RenderingCommandBuffer*> > m_Buffers;
    std::vector<std::vector<uint32_t> > m_Masks;
};

// The event lists of a camera, made on first use and dropped with the camera (kept by instance ID).
CommandBufferEventLists& GetCameraCommandBuffers(int32_t cameraInstanceID);
void ReleaseCameraCommandBuffers(int32_t cameraInstanceID);
// Installs the camera render's event-point call and the services; from the player's start-up list.
void RegisterCommandBufferExecution();
