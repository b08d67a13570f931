#pragma once
// SpriteMask: a renderer that draws no colour. It writes the stencil with the alpha-tested shape of
// a sprite: +1 at the back end of its sorting range and -1 at the front end, so sprite renderers
// sorted between the two that are visible inside (or outside) masks see it. Without a custom range
// the mask spans the whole sorting order. Two render nodes a frame, prepared on the main thread.

#include <cstdint>

#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Renderer/Renderer.h"

class RenderNodeQueue;
struct RenderNodeCursor;

// The renderer type of sprite masks in the renderer-type table.
inline constexpr int kRendererTypeSpriteMask = 10;

struct SpriteMaskSortingItem
{
    uint32_t sortKey = 0x80008000u;
    uint32_t groupWord = 0xFFFFFu << 12; // bits 12-31 the group ID, 0-11 the order in it
};

class SpriteMask : public Renderer, public SpriteUser
{
    DECLARE_NATIVE_CLASS(SpriteMask, Renderer, SpriteMask)
public:
    explicit SpriteMask(MemLabelId label);
    ~SpriteMask() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithSmartDefaults() override;
    void UpdateSortingKey() override;
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override;

    // Two sorting items: 0 the back node, 1 the front node.
    int GetSortingGroupItemCount() const override { return 2; }
    uint32_t GetSortingGroupID(int item) const override;
    void SetSortingGroupID(int item, uint32_t id) override;
    uint32_t GetSortingGroupOrder(int item) const override;
    void SetSortingGroupOrder(int item, uint32_t order) override;
    uint64_t GetSortingKey(int item) const override;
    void SetSortingGroupItem(int item, uint64_t key) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnSpriteDestroyed(Sprite& sprite) override;
    void OnSpriteChanged(Sprite& sprite) override;

    // ---- properties ----
    void SetSprite(int32_t instanceID);
    Sprite* GetSprite() const { return m_Sprite; }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    void SetAlphaCutoff(float cutoff);
    float GetAlphaCutoff() const { return m_MaskAlphaCutoff; }
    // end 0 the back, 1 the front.
    void SetMaskSortingLayerID(int end, int32_t uniqueID);
    int32_t GetMaskSortingLayerID(int end) const;
    void SetMaskSortingOrder(int end, int16_t order);
    int16_t GetMaskSortingOrder(int end) const { return end == 0 ? m_BackSortingOrder : m_FrontSortingOrder; }
    int16_t GetMaskSortingLayer(int end) const { return end == 0 ? m_BackSortingLayer : m_FrontSortingLayer; }
    void SetCustomRangeActive(bool active);
    bool IsCustomRangeActive() const { return m_IsCustomRangeActive; }
    int32_t GetSpriteSortPoint() const { return m_SpriteSortPoint; }
    const SpriteMaskSortingItem& GetSortingItem(int item) const { return m_SortingItems[item & 1]; }

    void ResolveSprite(bool updateBounds);
    void UpdateMaterialProperties();

    static void InitializeClass();
    static void CleanupClass();

private:
    void RestoreRangeInvariant();

    Sprite* m_CachedSprite = nullptr;
    PPtr<Sprite> m_Sprite;
    float m_MaskAlphaCutoff = 0.2f;
    int32_t m_FrontSortingLayerID = 0;
    int32_t m_BackSortingLayerID = 0;
    bool m_IsCustomRangeActive = false;
    int32_t m_SpriteSortPoint = 0;
    int16_t m_FrontSortingOrder = 0;
    int16_t m_FrontSortingLayer = 0;
    int16_t m_BackSortingOrder = 0;
    int16_t m_BackSortingLayer = 0;
    SpriteMaskSortingItem m_SortingItems[2];
};

// What a mask node's customData points at.
struct SpriteMaskNodeData
{
    MeshDeviceBuffers* deviceBuffers = nullptr;
    MeshGeometry* geometry = nullptr;
    bool increment = false;
    bool ownedByHeap = false;
};

void PrepareSpriteMaskNodes(RenderNodeCursor& cursor);
void DrawMaskNode(const RenderNodeQueue& queue, int index, int shaderChannels, int subset);
void ReleaseMaskNode(RenderNodeQueue& queue, int index);
// The mask material made from "Sprites/Mask" (0 before graphics start).
int32_t GetSpriteMaskMaterialID();
void CreateSpriteMaskMaterialAndStates();

void BindSpriteMaskClass();
// The player's registration of the sprite mask module (its class).
void RegisterSpriteMaskModule();
void RegisterSpriteMaskInternalCalls();

template<class TransferFunction>
void SpriteMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_MaskAlphaCutoff, "m_MaskAlphaCutoff");
    transfer.Transfer(m_FrontSortingLayerID, "m_FrontSortingLayerID", kHideInEditorFlag | kNotAnimatableFlag);
    transfer.Transfer(m_BackSortingLayerID, "m_BackSortingLayerID", kHideInEditorFlag | kNotAnimatableFlag);
    transfer.Transfer(m_FrontSortingLayer, "m_FrontSortingLayer", kHideInEditorFlag);
    transfer.Transfer(m_BackSortingLayer, "m_BackSortingLayer", kHideInEditorFlag);
    transfer.Transfer(m_FrontSortingOrder, "m_FrontSortingOrder", kHideInEditorFlag);
    transfer.Transfer(m_BackSortingOrder, "m_BackSortingOrder", kHideInEditorFlag);
    transfer.Transfer(m_IsCustomRangeActive, "m_IsCustomRangeActive", kNotAnimatableFlag);
    transfer.Align();
    transfer.Transfer(m_SpriteSortPoint, "m_SpriteSortPoint", kNotAnimatableFlag);
    transfer.Align();
}
