#pragma once
// The auto-tiling part of the box and polygon colliders: the switch, the last tiling data the sprite
// renderer sent, and the rules for when the owning collider must regenerate its shape. The owner
// builds the shape (OnTilingChanged).

#include <cstdint>

#include "Runtime/2D/SpriteTilingProperty.h"

class Collider2D;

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
    // Takes the current tiling data of the sprite renderer of the owner's game object when it
    // differs; answers whether it did.
    bool RefreshFromRenderer(const Collider2D& owner);
    bool IsTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }
    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }

protected:
    SpriteTilingProperty m_SpriteTilingProperty;
    bool m_AutoTiling = false;
};
