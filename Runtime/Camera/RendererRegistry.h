#pragma once
// RendererRegistry: the one list of everything culling can see. Each registered renderer has a
// node, a bounds box and a visibility byte at the index of its SceneHandle; intermediate renderers
// of immediate draws live in a second pair of arrays for one frame. While a camera culls or scripts
// run inside rendering callbacks the registry is locked: additions and removals then wait until
// ApplyPendingChanges, so the arrays that culling jobs read never move.
//
// BaseRenderer is the seam through which renderer components register: the registry needs their
// layer, scene mask, type word, bounds and the two visibility calls. The renderer components
// themselves build on it.

#include <cstdint>
#include <vector>

#include "Runtime/Geometry/AABB.h"

class GameObject;
struct RenderNode;
struct RenderNodeFillArgs;

typedef int32_t SceneHandle;
inline constexpr SceneHandle kInvalidSceneHandle = -1;

// Renderer type word: bits 0-5 the type index (below kRendererTypeCount), bits 6-7 the shadow
// casting mode, bit 18 the renderer flag (frustum-tested when occlusion culling is on).
inline constexpr int kRendererTypeCount = 14;
inline constexpr uint32_t kRendererTypeIndexMask = 0x3Fu;

class BaseRenderer
{
public:
    virtual ~BaseRenderer() = default;

    // The game object carrying the renderer (null for intermediate renderers).
    virtual GameObject* GetRendererGameObject() const { return nullptr; }
    virtual uint32_t GetRendererLayer() const { return 0; }
    // The culling mask of the scene holding the renderer.
    virtual uint64_t GetRendererSceneCullingMask() const { return 0x8000000000000000ull; }
    virtual AABB GetRendererWorldBounds() const = 0;
    // Whether a script of the game object handles "OnWillRenderObject".
    virtual bool HandlesOnWillRenderObject() const { return false; }
    virtual void BecameVisible() {}
    virtual void BecameInvisible() {}
    // Sends "OnWillRenderObject" to the game object (once per culling that sees the renderer).
    virtual void SendOnWillRenderObject();
    // Writes the renderer's node at args.outIndex and answers its index, or -1 when it wrote none.
    virtual int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args);

    uint32_t GetTypeWord() const { return m_TypeWord; }
    int GetRendererType() const { return static_cast<int>(m_TypeWord & kRendererTypeIndexMask); }
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }

    // Registers the renderer (deferred while the registry is locked) and fills its node.
    void AddToScene();
    // Unregisters the renderer, or forgets its pending addition.
    void RemoveFromScene();
    // Writes the renderer's bounds into its node.
    void UpdateSceneBounds();

protected:
    explicit BaseRenderer(uint32_t typeWord) : m_TypeWord(typeWord) {}

    uint32_t m_TypeWord;
    SceneHandle m_SceneHandle = kInvalidSceneHandle;
};

struct RendererRegistryNode
{
    uint64_t m_SceneCullingMask = 0x8000000000000000ull;
    BaseRenderer* m_Renderer = nullptr;
    uint32_t m_Layer = 0;
    int32_t m_OcclusionIndex = -1;
    uint16_t m_LodDataIndex = 0;
    uint8_t m_LodMask = 0;
    uint8_t m_RendererFlag = 1;
    // Bits 0-27 LOD group index, 28 "OnWillRenderObject" handled, 29 removal pending, 30-31 the
    // shadow casting mode.
    uint32_t m_Flags = 0;

    static constexpr uint32_t kLodGroupMask = 0x0FFFFFFFu;
    static constexpr uint32_t kHasOnWillRenderObject = 1u << 28;
    static constexpr uint32_t kRemovalPending = 1u << 29;
    static constexpr uint32_t kShadowCastingShift = 30;
    uint32_t GetShadowCastingMode() const { return m_Flags >> kShadowCastingShift; }
};

class RendererRegistry
{
public:
    RendererRegistry() = default;
    ~RendererRegistry();
    RendererRegistry(const RendererRegistry&) = delete;
    RendererRegistry& operator=(const RendererRegistry&) = delete;

    SceneHandle AddRenderer(BaseRenderer* renderer);
    SceneHandle AddRendererNow(BaseRenderer* renderer, uint32_t layer);
    // Logs "Invalid SceneHandle" for a handle out of range and answers null.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    void CancelPendingAdd(BaseRenderer* renderer);
    // Refused (with the error) while culling is under way; the registry owns nothing of the
    // renderer but calls destroy when the frame's intermediate renderers are cleared.
    bool AddIntermediateRenderer(BaseRenderer* renderer, uint64_t sceneCullingMask, void (*destroy)(BaseRenderer*));
    void ClearIntermediateRenderers();

    void SetCullingLock(bool lock);
    int GetCullingDepth() const { return m_CullingDepth; }
    bool IsLocked() const { return m_LockCount != 0; }

    // Marks the listed nodes seen and makes the became-visible calls of this frame.
    void RecordVisibility(const int32_t* visibleStatic, size_t staticCount, const int32_t* visibleDynamic, size_t dynamicCount);
    // Once a frame: the became-invisible calls, then the byte shift and the pending changes.
    void NotifyInvisible();
    void ApplyPendingChanges();

    RendererRegistryNode* GetNodes() { return m_Nodes.data(); }
    AABB* GetBounds() { return m_Bounds.data(); }
    RendererRegistryNode& GetNode(SceneHandle handle) { return m_Nodes[static_cast<size_t>(handle)]; }
    AABB& GetBoundsOf(SceneHandle handle) { return m_Bounds[static_cast<size_t>(handle)]; }
    uint8_t GetVisibility(SceneHandle handle) const { return m_Visibility[static_cast<size_t>(handle)]; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    size_t GetStaticNodeCount() const { return m_StaticCount; }
    size_t GetDynamicNodeCount() const { return m_Nodes.size() - m_StaticCount; }
    RendererRegistryNode* GetIntermediateNodes() { return m_IntermediateNodes.data(); }
    AABB* GetIntermediateBounds() { return m_IntermediateBounds.data(); }
    size_t GetIntermediateCount() const { return m_IntermediateNodes.size(); }
    size_t GetPendingAddCount() const { return m_PendingAdds.size(); }
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }

private:
    struct PendingAdd
    {
        BaseRenderer* renderer = nullptr;
        bool addBeforeRemovals = false;
    };

    std::vector<RendererRegistryNode> m_IntermediateNodes;
    std::vector<AABB> m_IntermediateBounds;
    std::vector<void (*)(BaseRenderer*)> m_IntermediateDestroy;
    int m_CullingDepth = 0;
    std::vector<PendingAdd> m_PendingAdds;
    std::vector<int32_t> m_PendingRemovals;
    std::vector<RendererRegistryNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<uint8_t> m_Visibility;
    size_t m_StaticCount = 0; // no baked occlusion data: always 0
    int m_LockCount = 0;
};

RendererRegistry& GetRendererRegistry();
// The registry and its player-loop work ("EarlyUpdate/ClearIntermediateRenderers" and
// "EarlyUpdate/RendererNotifyInvisible").
void ClearIntermediateRenderersOfFrame();
void NotifyRenderersInvisible();
