#include "game/framework/interaction/ItemVisual.h"

#include <cmath>

#include "game/framework/core/HierarchyUtils.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Sprite.h"

using VivovEngine::Object;
using VivovEngine::SpriteRenderer;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
void SetAllRenderersEnabled(VivovEngine::Component* self, bool enabled)
{
    Managed::ArrayOf<VivovEngine::Renderer*> all = self->GetComponentsInChildren<VivovEngine::Renderer>(true);
    for (int32_t i = 0; all != nullptr && i < all->GetLength(); ++i)
        all->GetUnchecked(i)->set_enabled(enabled);
}
} // namespace

SpriteRenderer* ItemVisual::MainRenderer()
{
    if (!Object::op_Implicit(mainRenderer))
        mainRenderer = GetComponentInChildren<SpriteRenderer>(true);
    return mainRenderer;
}

Managed::ArrayOf<SpriteRenderer*> ItemVisual::Renderers()
{
    if (renderers != nullptr)
    {
        bool valid = true;
        for (int32_t i = 0; i < renderers->GetLength() && valid; ++i)
        {
            SpriteRenderer* r = renderers->GetUnchecked(i);
            valid = Object::op_Implicit(r) && HierarchyUtils::IsChildOf(r, this);
        }
        if (valid)
            return renderers;
    }
    renderers = GetComponentsInChildren<SpriteRenderer>(false);
    return renderers;
}

void ItemVisual::HideRenderers() { SetAllRenderersEnabled(this, false); }
void ItemVisual::ShowRenderers() { SetAllRenderersEnabled(this, true); }

void ItemVisual::SetFlip(FlipMode mode)
{
    VivovEngine::Transform* parent = transform()->parent();
    if (parent == nullptr)
        Managed::RaiseNullReference();
    const Vector3 s = parent->localScale();
    switch (mode)
    {
        case FlipMode::None: parent->set_localScale(Vector3{std::fabs(s.x), std::fabs(s.y), 1.0f}); break;
        case FlipMode::Horizontal: parent->set_localScale(Vector3{-std::fabs(s.x), s.y, 1.0f}); break;
        case FlipMode::Vertical: parent->set_localScale(Vector3{s.x, -std::fabs(s.y), 1.0f}); break;
        case FlipMode::Both: parent->set_localScale(Vector3{-std::fabs(s.x), -std::fabs(s.y), 1.0f}); break;
        default: break;
    }
}

void ItemVisual::Initialise()
{
    if (mainRenderer == nullptr)
        mainRenderer = GetComponentInChildren<SpriteRenderer>(false);
    Managed::ArrayOf<SpriteRenderer*> all = Renderers();
    if ((originalColors == nullptr || originalColors->GetLength() == 0) && all != nullptr)
    {
        originalColors = Managed::ArrayOf<VivovEngine::Color>::New(all->GetLength());
        for (int32_t i = 0; i < all->GetLength(); ++i)
            originalColors->GetUnchecked(i) = all->GetUnchecked(i)->color();
    }
}

void ItemVisual::RestoreColors()
{
    Managed::ArrayOf<SpriteRenderer*> all = Renderers();
    if (all == nullptr || all->GetLength() == 0 || originalColors == nullptr)
        return;
    for (int32_t i = 0; i < all->GetLength(); ++i)
    {
        if (i < originalColors->GetLength())
            all->GetUnchecked(i)->set_color(originalColors->GetUnchecked(i));
    }
}

void ItemVisual::SetColor(VivovEngine::Color color)
{
    Managed::ArrayOf<SpriteRenderer*> all = Renderers();
    for (int32_t i = 0; all != nullptr && i < all->GetLength(); ++i)
    {
        if (Object::op_Implicit(all->GetUnchecked(i)))
            all->GetUnchecked(i)->set_color(color);
    }
}
} // namespace GameFramework
