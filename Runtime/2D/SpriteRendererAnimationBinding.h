#pragma once
// The animation binding of sprite renderers: clips animate the drawn sprite ("m_Sprite") through
// object-reference curves. Registered with the animation module (binding kind 23) when the sprite
// renderer class starts and there is an animation module; freed when the class is cleaned up.

#include "Runtime/BaseClasses/AnimationBinding.h"

class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int kBindingKind = 23;

    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    // The target renderer takes the sprite as if a script had set it.
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
    // Only "m_Sprite" on an object-reference curve binds (attribute 0).
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const override;
    // The value type: a reference to a Sprite.
    AnimationValueType GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const override;
};

void InitializeSpriteRendererAnimationBinding();
void CleanupSpriteRendererAnimationBinding();
// The registered binding (null without an animation module or after clean-up).
const SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding();
