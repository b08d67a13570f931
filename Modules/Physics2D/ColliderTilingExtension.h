#pragma once
// The auto-tiling part of the box and polygon colliders: the switch, the last tiling data the sprite
// renderer sent, and the rules for when the owning collider must regenerate its shape. The owner
// builds the shape (OnTilingChanged).

#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Collider2D;

// The tiling data a tiled or sliced sprite renderer hands to box and polygon colliders.
struct SpriteTilingProperty
{
    Vector4f border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f); // world units
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    Vector2f oldSize = Vector2f(0.0f, 0.0f); // the sprite's rectangle
    Vector2f newSize = Vector2f(0.0f, 0.0f); // the renderer's drawing size
    float adaptiveTilingThreshold = 0.0f;
    int32_t drawMode = 0; // 0: simple, no slices or tiles
    bool adaptiveTiling = false;

    // Equal when every field is, except the threshold, which may differ by 0.000001.
    bool Matches(const SpriteTilingProperty& other) const;

    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(border, "border");
        transfer.Transfer(pivot, "pivot");
        transfer.Transfer(oldSize, "oldSize");
        transfer.Transfer(newSize, "newSize");
        transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(drawMode, "drawMode");
        transfer.Transfer(adaptiveTiling, "adaptiveTiling");
        transfer.Align();
    }
};

class ColliderTilingExtension
{
public:
    virtual ~ColliderTilingExtension() = default;
    virtual void ResetTiling() { m_AutoTiling = false; }
    // The owner regenerates its shape (the tiled one while tiling is active).
    virtual void OnTilingChanged() = 0;

    bool GetAutoTiling() const { return m_AutoTiling; }
    // Regenerates only when the value changes.
    void SetAutoTiling(bool value);
    // The renderer's tiling message (null: no data, which means simple drawing). Copies data that
    // differs and, with auto tiling on, regenerates; answers whether anything changed.
    bool OnSpriteTilingChanged(const SpriteTilingProperty* data);
    // Takes the current tiling data of the sprite renderer of the owner's game object. This build has
    // no sprite renderer, so there is never data to take.
    bool RefreshFromRenderer(const Collider2D& owner);
    bool IsTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }
    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }

protected:
    SpriteTilingProperty m_SpriteTilingProperty;
    bool m_AutoTiling = false;
};
