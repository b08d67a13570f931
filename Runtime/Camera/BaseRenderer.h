#pragma once
// BaseRenderer: what every renderer shares with culling and the render loops, whether it is a scene
// component (Renderer and its kinds) or a transient renderer of one frame (IntermediateRenderer).
// It owns the renderer data block (matrices, bounds, sorting key, lightmap and probe settings in the
// flag word, rendering layer mask, the renderer-wide property sheet) and the fill operations with
// which each kind writes its RenderNode.
//
// Flag word: bits 0-5 the renderer type, 6-7 shadow casting mode, 8 receive shadows, 10-11 motion
// vector mode, 12 visible (scene renderers) or intermediate (transient renderers), 13-14
// reflection probe usage, 15-17 light probe usage, 18 dynamic occludee.

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class GameObject;
class ShaderPropertySheet;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeFillArgs;

typedef int32_t SceneHandle;
inline constexpr SceneHandle kInvalidSceneHandle = -1;

enum RendererType : int32_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererBillboard = 8,
    kRendererVFX = 9,
    kRendererSpriteMask = 10,
    kRendererSpriteShape = 11,
    kRendererIntermediate = 12,
    kRendererQuadTreeBatchedNode = 13,
};
inline constexpr int kRendererTypeCount = 14;
inline constexpr uint32_t kRendererTypeIndexMask = 0x3Fu;
// The names under which each type's transform-change system is registered.
const char* GetRendererTypeName(int type);

// Flag word fields.
inline constexpr uint32_t kRendererShadowCastingShift = 6;
inline constexpr uint32_t kRendererReceiveShadowsBit = 1u << 8;
inline constexpr uint32_t kRendererMotionVectorsShift = 10;
inline constexpr uint32_t kRendererVisibleBit = 1u << 12;
inline constexpr uint32_t kRendererIntermediateBit = 1u << 12;
inline constexpr uint32_t kRendererReflectionProbeShift = 13;
inline constexpr uint32_t kRendererLightProbeShift = 15;
inline constexpr uint32_t kRendererDynamicOccludeeBit = 1u << 18;

// Sorting group item: bits 0-11 order inside the group, 12-31 the group ID (all ones: no group).
inline constexpr uint32_t kSortingGroupIDNone = 0xFFFFFu;
inline constexpr uint32_t kSortingGroupItemDefault = kSortingGroupIDNone << 12;
inline constexpr uint32_t kSortingKeyDefault = 0x80008000u;

// The 32-bit sorting key: unsigned comparison orders by layer value, then by order, both signed.
inline uint32_t MakeSortingKey(int16_t layerValue, int16_t order)
{
    return ((static_cast<uint32_t>(static_cast<uint16_t>(layerValue)) << 16) ^ 0x80000000u) |
           static_cast<uint16_t>(static_cast<int32_t>(order) + 0x8000);
}

struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0; // 0: not statically batched
};

// The part of the data block a node copies as one: static batch info through renderer priority.
struct RendererNodeBlock
{
    StaticBatchInfo staticBatchInfo;
    uint32_t sortingKey = kSortingKeyDefault;
    uint32_t sortingGroupItem = kSortingGroupItemDefault;
    Vector4f lightmapST{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f lightmapSTDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t lightmapIndexDynamic = 0xFFFF;
    uint32_t rendererFlags = 0;
    uint32_t renderingLayerMask = 1;
    int32_t rendererPriority = 0;
};

struct RendererData
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    uint32_t transformType = 0;
    uint32_t transformChangeFrame = 0;
    RendererNodeBlock block;
};

class BaseRenderer
{
public:
    virtual ~BaseRenderer();

    // ---- what culling and the render loops ask ----

    // Writes the renderer's node at args.outIndex and answers its index, or -1 when it wrote none.
    virtual int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args);
    // Calls the callbacks registered for the renderer's type while a camera is current.
    virtual void InvokeTypeCallbacks();
    virtual uint32_t GetRendererLayer() const { return 0; }
    virtual int GetMaterialCount() const { return 0; }
    virtual int32_t GetMaterialID(int index) const { return (void)index, 0; }
    // The static-batch mesh of a statically batched mesh renderer; 0 otherwise.
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    // Whether the renderer keeps a lightmap scale-offset of its own (false for every Renderer).
    virtual bool HasOwnLightmapScaleOffset() const { return false; }
    // 1 for ordinary renderers; sprite masks answer 2.
    virtual int GetSortingGroupItemCount() const { return 1; }
    virtual uint32_t GetSortingGroupID(int item) const { return (void)item, m_Data.block.sortingGroupItem >> 12; }
    virtual void SetSortingGroupID(int item, uint32_t id);
    virtual uint32_t GetSortingGroupOrder(int item) const { return (void)item, m_Data.block.sortingGroupItem & 0xFFFu; }
    virtual void SetSortingGroupOrder(int item, uint32_t order);
    // The sorting key in the low half, the sorting group item in the high half.
    virtual uint64_t GetSortingKey(int item) const;
    virtual void SetSortingGroupItem(int item, uint64_t key);

    // The game object carrying the renderer (null for intermediate renderers).
    virtual GameObject* GetRendererGameObject() const { return nullptr; }
    // The culling mask of the scene holding the renderer.
    virtual uint64_t GetRendererSceneCullingMask() const { return 0x8000000000000000ull; }
    virtual AABB GetRendererWorldBounds() const { return m_Data.worldBounds; }
    // Whether a script of the game object handles "OnWillRenderObject".
    virtual bool HandlesOnWillRenderObject() const { return false; }
    virtual void BecameVisible() {}
    virtual void BecameInvisible() {}
    // Sends "OnWillRenderObject" to the game object (once per culling that sees the renderer).
    virtual void SendOnWillRenderObject();

    // ---- data block ----
    RendererData& GetRendererData() { return m_Data; }
    const RendererData& GetRendererData() const { return m_Data; }
    uint32_t GetRendererFlags() const { return m_Data.block.rendererFlags; }
    void SetRendererFlags(uint32_t flags) { m_Data.block.rendererFlags = flags; }
    uint32_t GetTypeWord() const { return m_Data.block.rendererFlags; }
    int GetRendererType() const { return static_cast<int>(m_Data.block.rendererFlags & kRendererTypeIndexMask); }
    uint32_t GetShadowCastingMode() const { return (m_Data.block.rendererFlags >> kRendererShadowCastingShift) & 3u; }
    uint32_t GetLightProbeUsage() const { return (m_Data.block.rendererFlags >> kRendererLightProbeShift) & 7u; }
    bool GetDynamicOccludee() const { return (m_Data.block.rendererFlags & kRendererDynamicOccludeeBit) != 0; }
    uint32_t GetSortingKeyWord() const { return m_Data.block.sortingKey; }
    const AABB& GetWorldBoundsNoUpdate() const { return m_Data.worldBounds; }
    // The renderer-wide property sheet (null when none); counted.
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }

    // ---- scene registration ----
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    // Registers the renderer (deferred while the registry is locked) and fills its scene entry;
    // SceneEntryAdded runs once the entry exists, now or when the deferred addition is applied.
    void AddToScene();
    // Unregisters the renderer, or forgets its pending addition.
    void RemoveFromScene();
    // Writes the renderer's bounds into its scene entry.
    void UpdateSceneBounds();

    // ---- node fill (the kinds' AddAsRenderNode build on these) ----

    // Matrices, bounds, transform type and frame, the data-block copy, layer, the given LOD fade and
    // the back pointer; clears the per-kind fields and sets both probe indices to 0xFFFF.
    void FillRenderNodeCommon(RenderNode& node, float lodFade) const;
    // With 0 or 1 sheet the node holds it directly; with more, an array from the queue's frame memory.
    static void FillRenderNodePropertySheets(ShaderPropertySheet* const* sheets, int count, RenderNodeQueue* queue, RenderNode& node);
    // The node's material array: each material's shared data, instance ID and custom render queue,
    // or the default material's data and -1 for an ID naming no live material. Main thread only.
    void FillRenderNodeMaterials(RenderNodeQueue* queue, RenderNode& node) const;
    // Sprites and masks use no probes.
    static void ClearRenderNodeProbeUsage(RenderNode& node);

protected:
    explicit BaseRenderer(int rendererType);
    // Runs after the registry holds the renderer's entry (now, or when a deferred add is applied).
    virtual void SceneEntryAdded() {}

    RendererData m_Data;
    ShaderPropertySheet* m_CustomProperties = nullptr;
    SceneHandle m_SceneHandle = kInvalidSceneHandle;
};

// A sheet referenced only by this slot is returned as is; a shared one is cloned into the slot; an
// empty slot gets a new sheet. The slot keeps one reference either way.
ShaderPropertySheet* MakePropertySheetUnique(ShaderPropertySheet*& slot);

// Per-type callbacks called while a camera is current (up to 128 per type); a callback with user
// data gets it first. Registration beyond 128 logs "Callback registration failed. Increase
// kMaxCallback." and registers nothing.
class Camera;
typedef void (*RendererTypeCallback)(void* userData, BaseRenderer* const* renderers, int count, Camera* camera);
bool RegisterRendererTypeCallback(int type, RendererTypeCallback callback, void* userData);
void UnregisterRendererTypeCallback(int type, RendererTypeCallback callback, void* userData);

class Material;
// The default material a script render pipeline supplies for a kind (0 material, 4 UI, 7 2D...);
// null without a pipeline, which this player never has.
Material* GetRenderPipelineDefaultMaterial(int kind);
// The material a missing material ID draws with: the pipeline's default, else the built-in one.
Material* GetDefaultMaterialForMissing();
