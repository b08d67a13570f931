#pragma once
// Renderer: the abstract base of every drawing component (sprite renderers, sprite masks, mesh,
// line, trail and particle renderers). It decides when the renderer is in the scene's renderer list
// (enabled, allowed by its owning system, game object active), keeps the material list, the sorting
// layer and order with the 32-bit sorting key, the flag-word settings, the probe anchor, sends the
// visibility messages and fills the per-frame RenderNode that cameras cull and draw. Concrete kinds
// register their renderer type's transform update with the RendererUpdateRegistry and add their
// own node data on top of AddAsRenderNode.

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/SerializationTypes.h"

class Material;
class Transform;

template<>
struct SerializeTraits<StaticBatchInfo>
{
    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template<class TransferFunction>
    static void Transfer(StaticBatchInfo& info, TransferFunction& transfer)
    {
        transfer.Transfer(info.firstSubMesh, "firstSubMesh");
        transfer.Transfer(info.subMeshCount, "subMeshCount");
    }
};

class ShaderPropertySheet;

class Renderer : public Vivov::Component, public BaseRenderer
{
    DECLARE_NATIVE_CLASS(Renderer, Vivov::Component, Renderer)
public:
    Renderer(int rendererType, MemLabelId label);
    ~Renderer() override;

    // ---- object and component operations ----
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetWithSmartDefaults() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int32_t mode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- own operations ----
    virtual void BecameVisibleRenderer();
    virtual void BecameInvisibleRenderer();
    // Hooks run after the renderer entered / left the scene's renderer list.
    virtual void AddToSceneHook();
    virtual void RemoveFromSceneHook();
    virtual uint32_t GetLayer() const;
    virtual void SetSceneFlag(uint8_t flag);
    virtual void SetMaterial(int32_t instanceID, int index);
    virtual void UpdateSortingKey();

    // ---- BaseRenderer ----
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override;
    uint32_t GetRendererLayer() const override { return GetLayer(); }
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    int32_t GetMaterialID(int index) const override;
    GameObject* GetRendererGameObject() const override { return GetGameObject(); }
    // The mask of the scene holding the game object's hierarchy, else of the active scene; all bits
    // without either.
    uint64_t GetRendererSceneCullingMask() const override;
    bool HandlesOnWillRenderObject() const override;
    void BecameVisible() override { BecameVisibleRenderer(); }
    void BecameInvisible() override { BecameInvisibleRenderer(); }

    // ---- scene registration ----
    uint8_t GetSceneFlag() const { return m_SceneFlag; }
    void UpdateSceneRegistration();
    void AddToRendererScene();
    void RemoveFromRendererScene();
    void RefreshSceneEntry();
    bool IsVisibleInScene() const { return (GetRendererFlags() & kRendererVisibleBit) != 0 && IsInScene(); }

    // ---- materials ----
    void SetMaterialCount(int count);
    Material* GetMaterial(int index) const;
    // The renderer's own instance of material index (a new default instance past the count).
    Material* AcquireInstantiatedMaterial(int index, bool flag);
    const dynamic_array<PPtr<Material> >& GetMaterials() const { return m_Materials; }

    // ---- property sheets ----
    // A sheet only this renderer references (new, or a copy when a render node still holds it).
    ShaderPropertySheet& GetOrCreateCustomProperties();
    void SetCustomProperties(const ShaderPropertySheet& sheet);
    void ClearCustomProperties();
    void ReleasePropertyBlocks();
    dynamic_array<ShaderPropertySheet*>& GetPerMaterialProperties() { return m_PerMaterialProperties; }

    // ---- static batching and transforms ----
    void SetStaticBatchInfo(uint16_t first, uint16_t count);
    void ClearStaticBatchInfo();
    StaticBatchInfo GetStaticBatchInfo() const { return m_Data.block.staticBatchInfo; }
    void SetStaticBatchRoot(int32_t transformID) { m_StaticBatchRoot = PPtr<Transform>(transformID); }
    Transform* GetRenderTransform() const;
    Matrix4x4f GetRenderMatrix() const;
    const RendererData& GetTransformInfo();
    AABB GetWorldBounds();
    AABB GetLocalBounds();
    void SetLocalBounds(const AABB& bounds) { m_Data.localBounds = bounds; }
    void MarkTransformDirty();
    // The transform update every kind registers by default (world matrix, previous matrix, bounds).
    void UpdateTransformInfo(uint32_t updateCount);
    int32_t GetTransformUpdateFrame() const { return m_TransformUpdateFrame; }

    // ---- sorting ----
    bool SetSortingLayerID(int32_t id);
    int32_t GetSortingLayerID() const;
    void SetSortingLayerName(const core::string& name);
    core::string GetSortingLayerName() const;
    int32_t GetSerializedSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    uint32_t GetSortingKeyUpdateCount() const { return m_SortingKeyUpdates; }

    // ---- flag-word settings ----
    void SetShadowCastingMode(int mode);
    void SetReceiveShadows(bool on);
    bool GetReceiveShadows() const { return (GetRendererFlags() & kRendererReceiveShadowsBit) != 0; }
    void SetDynamicOccludee(bool on);
    void SetFlagBits(uint32_t shift, uint32_t mask, uint32_t value);
    uint32_t GetFlagBits(uint32_t shift, uint32_t mask) const { return (GetRendererFlags() >> shift) & mask; }
    void SetProbeAnchor(int32_t instanceID);
    int32_t GetProbeAnchor() const { return m_ProbeAnchor.GetInstanceID(); }
    void SetLightProbeVolumeOverride(int32_t instanceID) { m_LightProbeVolumeOverride = PPtr<GameObject>(instanceID); }
    int32_t GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride.GetInstanceID(); }
    int32_t GetLightProbeTetrahedron() const { return m_LightProbeTetrahedron; }

    // ---- texture streaming ----
    // The renderer's record in the texture streaming manager (-1 none); written by the manager.
    int32_t GetTextureStreamingIndex() const { return m_TextureStreamingIndex; }
    void SetTextureStreamingIndex(int32_t index) { m_TextureStreamingIndex = index; }

    // The hidden identity transform statically batched renderers fall back to.
    static Transform* GetIdentityTransform();
    // The transform-hierarchy system that clears sorting group IDs after re-parenting.
    static int GetParentHierarchySystem();

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

protected:
    void SceneEntryAdded() override;
    // The light-probe and property-sheet parts of the node fill, for kinds that fill on their own.
    void FillRenderNodeRendererParts(RenderNode& node, const RenderNodeFillArgs& args);

    dynamic_array<PPtr<Material> > m_Materials;
    dynamic_array<ShaderPropertySheet*> m_PerMaterialProperties;
    PPtr<Transform> m_StaticBatchRoot;
    int32_t m_LightProbeTetrahedron = -1;
    PPtr<Transform> m_ProbeAnchor;
    int32_t m_RegisteredProbeAnchor = 0;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    int32_t m_TextureStreamingIndex = -1;
    uint8_t m_Enabled = 1;
    uint8_t m_SceneFlag = 1;
    int32_t m_TransformUpdateFrame = -1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
    uint32_t m_SortingKeyUpdates = 0;
    // The transform the update registry watches for this renderer (instance ID; 0 none).
    int32_t m_UpdateTransformID = 0;
    friend class RendererUpdateRegistry;
};

// The sorting group's notice that a renderer's key changed (installed by the sorting groups).
void SetRendererSortingChangedHook(void (*hook)(Renderer& renderer));
// The texture streaming manager's notices of renderers entering and leaving the scene (installed
// by the texture streaming module; null: no streaming).
struct RendererStreamingHooks
{
    void (*addRenderer)(Renderer& renderer) = nullptr;
    bool (*removeRenderer)(Renderer& renderer) = nullptr;
};
RendererStreamingHooks& GetRendererStreamingHooks();

// Binds the renderer class (abstract) with its class initialisation and transfers. Called from the
// player's class list.
void BindRendererClasses();

// ---- transfer ----

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    uint32_t& flags = m_Data.block.rendererFlags;
    // Each one-byte field carries the value of its bits and is stored back masked to their width.
    auto transferBits = [&](const char* name, uint32_t shift, uint32_t mask, uint32_t metaFlags) {
        uint8_t value = static_cast<uint8_t>((flags >> shift) & mask);
        transfer.Transfer(value, name, metaFlags);
        if constexpr (TransferFunction::kIsReading)
            flags = (flags & ~(mask << shift)) | ((static_cast<uint32_t>(value) & mask) << shift);
    };
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kHideInEditorFlag);
    if constexpr (TransferFunction::kIsReading)
        m_Enabled = enabled ? 1 : 0;
    transferBits("m_CastShadows", kRendererShadowCastingShift, 3u, 0);
    transferBits("m_ReceiveShadows", 8, 1u, kBoolInUInt8Flag);
    transferBits("m_DynamicOccludee", 18, 1u, kBoolInUInt8Flag);
    transferBits("m_MotionVectors", kRendererMotionVectorsShift, 3u, 0);
    transferBits("m_LightProbeUsage", kRendererLightProbeShift, 7u, 0);
    transferBits("m_ReflectionProbeUsage", kRendererReflectionProbeShift, 3u, 0);
    transfer.Align();
    transfer.Transfer(m_Data.block.renderingLayerMask, "m_RenderingLayerMask");
    transfer.Transfer(m_Data.block.rendererPriority, "m_RendererPriority");
    transfer.Transfer(m_Data.block.lightmapIndex, "m_LightmapIndex", kNotAnimatableFlag | kHideInEditorFlag);
    transfer.Transfer(m_Data.block.lightmapIndexDynamic, "m_LightmapIndexDynamic", kNotAnimatableFlag | kHideInEditorFlag);
    transfer.Transfer(m_Data.block.lightmapST, "m_LightmapTilingOffset", kNotAnimatableFlag | kHideInEditorFlag);
    transfer.Transfer(m_Data.block.lightmapSTDynamic, "m_LightmapTilingOffsetDynamic", kNotAnimatableFlag | kHideInEditorFlag);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Align();
    transfer.Transfer(m_Data.block.staticBatchInfo, "m_StaticBatchInfo", kHideInEditorFlag);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorFlag);
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kNotAnimatableFlag | kHideInEditorFlag);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorFlag);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorFlag);
    transfer.Align();
}

