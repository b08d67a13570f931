#pragma once
// SpriteRenderer: the renderer component that draws a Sprite. It keeps the sprite reference, a
// colour, two mirror flags, a mask interaction and a sort point; in the Sliced and Tiled draw modes
// it owns a private render data whose mesh the nine-slice generator builds to the renderer's size.
// It is a user of its sprite, so the sprite tells it when it goes away or its render data changes.
// Turning the renderer into render nodes and drawing them is SpriteRendering.h.

#include <cstdint>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteTiling.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Color.h"

inline constexpr int kRendererTypeSprite = 3;

enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionVisibleInside = 1,
    kSpriteMaskInteractionVisibleOutside = 2,
};

class SpriteRenderer : public Renderer, public SpriteUser
{
    DECLARE_NATIVE_CLASS(SpriteRenderer, Renderer, SpriteRenderer)
public:
    explicit SpriteRenderer(MemLabelId label);
    ~SpriteRenderer() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithSmartDefaults() override;
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- SpriteUser ----
    void OnSpriteDestroyed(Sprite& sprite) override;
    void OnSpriteChanged(Sprite& sprite) override;

    // ---- properties ----
    void SetSprite(int32_t instanceID);
    Sprite* GetSprite() const { return m_Sprite; }
    int32_t GetSpriteID() const { return m_Sprite.GetInstanceID(); }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    // What the renderer announces to the colliders of its object; false when it has nothing to say
    // (a non-simple draw mode without a sprite).
    bool GetTilingProperty(SpriteTilingProperty& out) const;
    void SetDrawMode(int32_t mode);
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetMaskInteraction(int32_t interaction);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetSpriteSortPoint(int32_t point) { m_SpriteSortPoint = point; }
    int32_t GetSpriteSortPoint() const { return m_SpriteSortPoint; }
    void SetTileMode(int32_t mode) { m_SpriteTileMode = mode; }
    void SetAdaptiveModeThreshold(float t) { m_AdaptiveModeThreshold = t; }
    bool WasSpriteAssigned() const { return m_WasSpriteAssigned; }
    bool IsNineSliceFillPending() const { return m_NineSliceFillPending; }

    // ---- what the sprite nodes use ----
    AABB ComputeLocalBounds(int32_t drawMode) const;
    bool PrepareGeometry(bool checkOnly);
    SpriteRenderData* GetRenderDataForDrawing();
    SpriteRenderData& GetPrivateRenderData() { return *m_RenderData; }
    // Schedules the pending nine-slice fill (main thread).
    void ScheduleNineSliceFillIfPending();

    void RefreshSprite();
    void ResolveSprite(bool updateBounds);
    void ClearCachedSprite() { m_CachedSprite = nullptr; }
    void UpdateMaterialProperties();
    void RefreshRenderData();

    static void InitializeClass();
    static void CleanupClass();

private:
    void BoundsChanged(const AABB& bounds);
    void KeepWorldSize(int32_t newMode);
    void SendTilingMessage();
    void ReplaceRenderData();

    Sprite* m_CachedSprite = nullptr;
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_MaskInteraction = 0;
    int32_t m_SpriteSortPoint = 0;
    JobFence m_NineSliceFence;
    SpriteRenderData* m_RenderData = nullptr;
    Vector2f m_Size{1.0f, 1.0f};
    int32_t m_DrawMode = 0;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = 0;
    int32_t m_PreviousDrawMode = 0;
    bool m_WasSpriteAssigned = false;
    bool m_NineSliceFillPending = false;
    NineSliceJobData m_NineSliceJob;
};

// The render data of every live sprite renderer (the device's clean-up invalidates them).
size_t GetNineSliceRenderDataCount();
void InvalidateNineSliceRenderData();

void BindSpriteRendererClass();
void RegisterSpriteRendererInternalCalls();

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
    transfer.Transfer(m_DrawMode, "m_DrawMode");
    transfer.Transfer(m_Size, "m_Size", kCompactValueFlag);
    transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
    transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", kHideInEditorFlag | kNotAnimatableFlag);
    transfer.Align();
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    transfer.Transfer(m_SpriteSortPoint, "m_SpriteSortPoint", kNotAnimatableFlag);
}
