#pragma once
// ItemVisual: the sprite side of a draggable item, on a child object of the item. It gives the
// item's main sprite renderer, hides and shows all its renderers, tints them and gives back
// their start-up colours, and mirrors the item (its parent's scale) for a socket slot.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"
#include "scripting/engine/Color.h"

namespace VivovEngine
{
class SpriteRenderer;
}

namespace GameFramework
{
// One byte, as the socket slot records store it.
enum class FlipMode : uint8_t
{
    None = 0,
    Horizontal = 1,
    Vertical = 2,
    Both = 3,
};

class ItemVisual : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    VivovEngine::SpriteRenderer* mainRenderer = nullptr;
    Managed::ArrayOf<VivovEngine::Color> originalColors = nullptr;
    Managed::ArrayOf<VivovEngine::SpriteRenderer*> renderers = nullptr;

    // The cached main renderer, else the first sprite renderer below (inactive ones included).
    VivovEngine::SpriteRenderer* MainRenderer();
    // The cache while every entry exists and lies under this object; else the active sprite
    // renderers below, cached again.
    Managed::ArrayOf<VivovEngine::SpriteRenderer*> Renderers();
    void SetRenderers(Managed::ArrayOf<VivovEngine::SpriteRenderer*> value) { renderers = value; }
    void HideRenderers();
    void ShowRenderers();
    // Mirrors this object's parent: see FlipMode; the z scale becomes 1.
    void SetFlip(FlipMode mode);
    // The awake step: the main renderer and the start-up colours (taken once).
    void Initialise();
    void Awake() { Initialise(); }
    void RestoreColors();
    void SetColor(VivovEngine::Color color);
};
} // namespace GameFramework
