#pragma once
// RendererRegistry: the one list of everything culling can see. Each registered renderer has a
// node, a bounds box and a visibility byte at the index of its SceneHandle; intermediate renderers
// of immediate draws live in a second pair of arrays for one frame. While a camera culls or scripts
// run inside rendering callbacks the registry is locked: additions and removals then wait until
// ApplyPendingChanges, so the arrays that culling jobs read never move.
//
// Renderers register through BaseRenderer (BaseRenderer.h), which carries the data culling reads.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Geometry/AABB.h"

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
    // Refused too once culling has read the intermediate list this frame (until the next clear).
    bool AddIntermediateRenderer(BaseRenderer* renderer, uint64_t sceneCullingMask, void (*destroy)(BaseRenderer*));
    // Destroys the intermediate renderers from index first on and shrinks the list to first; a
    // clear from 0 also opens the list for the next frame's additions.
    void ClearIntermediateRenderers(size_t first = 0);
    // Culling has read the intermediate list of this frame.
    void MarkIntermediateCulled() { m_IntermediateCulled = true; }
    bool IsIntermediateCulled() const { return m_IntermediateCulled; }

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
    bool m_IntermediateCulled = false;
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
// Writes the scene-entry fields the renderer decides: "OnWillRenderObject" bit, shadow casting mode
// and the dynamic occludee byte.
void FillRegistryNodeFromRenderer(RendererRegistryNode& node, BaseRenderer& renderer);
// The registry and its player-loop work ("EarlyUpdate/ClearIntermediateRenderers" and
// "EarlyUpdate/RendererNotifyInvisible").
void ClearIntermediateRenderersOfFrame();
void NotifyRenderersInvisible();
