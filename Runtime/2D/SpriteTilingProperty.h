#pragma once
// What a sprite renderer announces ("OnSpriteTilingPropertyChange") to the other components of its
// game object when its sprite, size or draw mode changes, and what auto-tiling 2D colliders keep to
// decide when their shapes must follow; lengths in world units. The message hands a pointer to this
// record, so the sender and every receiver share this one declaration.

#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

struct SpriteTilingProperty
{
    Vector4f border{0, 0, 0, 0}; // left, bottom, right, top
    Vector2f pivot{0, 0};        // normalised
    Vector2f oldSize{0, 0};      // the sprite's natural size
    Vector2f newSize{0, 0};      // the renderer's drawing size
    int32_t drawMode = 0;        // 0 simple, 1 sliced, 2 tiled
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    // Equal when every field is, except the thresholds, which may differ by 1e-6.
    bool operator==(const SpriteTilingProperty& o) const;
    bool operator!=(const SpriteTilingProperty& o) const { return !(*this == o); }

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
