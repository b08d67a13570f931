#include "Runtime/2D/SpriteRendererAnimationBinding.h"

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"

namespace
{
SpriteRendererAnimationBinding* g_Binding = nullptr;
} // namespace

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const
{
    if (bound.targetObject != nullptr)
        static_cast<SpriteRenderer*>(bound.targetObject)->SetSprite(instanceID);
}

int32_t SpriteRendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    return bound.targetObject != nullptr ? static_cast<SpriteRenderer*>(bound.targetObject)->GetSpriteID() : 0;
}

bool SpriteRendererAnimationBinding::GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const
{
    if (!pptrCurve || attribute != "m_Sprite")
        return false;
    out.attribute = 0;
    return true;
}

AnimationValueType SpriteRendererAnimationBinding::GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const
{
    value = static_cast<int32_t>(binding.attribute);
    AnimationValueType type;
    type.kind = AnimationValueType::kObject;
    type.objectType = TypeOf<Sprite>();
    return type;
}

void InitializeSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || g_Binding != nullptr)
        return;
    g_Binding = VIVOV_NEW(SpriteRendererAnimationBinding, kMemAnimation);
    animation->RegisterBinding(TypeOf<SpriteRenderer>(), SpriteRendererAnimationBinding::kBindingKind, g_Binding);
}

void CleanupSpriteRendererAnimationBinding()
{
    VIVOV_DELETE(g_Binding, kMemAnimation);
    g_Binding = nullptr;
}

const SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding()
{
    return g_Binding;
}
