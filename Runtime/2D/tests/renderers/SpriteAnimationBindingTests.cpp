// The sprite renderer's animation binding through a fake animation module: registration, the paths
// it accepts, and the sprite it reads and writes on a live renderer.

#include "Runtime/2D/tests/SpriteRenderTestFixture.h"

#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Graphics/TextureClasses.h"

using namespace sprite_test;

namespace
{
struct FakeAnimation : IAnimation
{
    const TypeRecord* type = nullptr;
    int kind = -1;
    IAnimationBinding* binding = nullptr;
    void RegisterBinding(const TypeRecord* t, int k, IAnimationBinding* b) override
    {
        type = t;
        kind = k;
        binding = b;
    }
};
} // namespace

TEST_F(SpriteRendererTest, SpriteBindingRegistersOnlyWithAnAnimationModule)
{
    // The class started without an animation module: nothing was made.
    EXPECT_EQ(GetSpriteRendererAnimationBinding(), nullptr);
    FakeAnimation animation;
    SetIAnimation(&animation);
    InitializeSpriteRendererAnimationBinding();
    SetIAnimation(nullptr);
    ASSERT_NE(GetSpriteRendererAnimationBinding(), nullptr);
    EXPECT_EQ(animation.binding, GetSpriteRendererAnimationBinding());
    EXPECT_EQ(animation.kind, 23);
    EXPECT_EQ(animation.type, TypeOf<SpriteRenderer>());
    CleanupSpriteRendererAnimationBinding();
    EXPECT_EQ(GetSpriteRendererAnimationBinding(), nullptr);
}

TEST_F(SpriteRendererTest, SpriteBindingPathsAndValues)
{
    const SpriteRendererAnimationBinding binding;
    struct Case
    {
        const char* path;
        bool pptr;
        bool binds;
    };
    const Case cases[] = {
        {"m_Sprite", true, true},  {"m_Sprite", false, false}, {"m_Color", true, false},
        {"m_Color", false, false}, {"m_Sprites", true, false}, {"", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        GenericBinding out;
        out.attribute = 77;
        EXPECT_EQ(binding.GenerateBinding(c.path, c.pptr, out), c.binds);
        EXPECT_EQ(out.attribute, c.binds ? 0u : 77u);
    }
    GenericBinding generated;
    int32_t value = -1;
    const AnimationValueType type = binding.GetPropertyForBinding(generated, value);
    EXPECT_EQ(type.kind, AnimationValueType::kObject);
    EXPECT_EQ(type.objectType, TypeOf<Sprite>());
    EXPECT_EQ(value, 0);

    // Set goes through the renderer's own sprite change: the first sprite sizes the renderer.
    Texture2D* texture = MakeTexture();
    Sprite* first = MakeSprite(texture, 2, 1);
    Sprite* second = MakeSprite(texture, 4, 4);
    SpriteRenderer* r = MakeObject("s", {"SpriteRenderer"})->QueryComponent<SpriteRenderer>();
    BoundCurve bound;
    bound.targetObject = r;
    EXPECT_EQ(binding.GetPPtrValue(bound), 0);
    binding.SetPPtrValue(bound, first->GetInstanceID());
    EXPECT_EQ(r->GetSprite(), first);
    EXPECT_EQ(r->GetSize().x, 2.0f);
    binding.SetPPtrValue(bound, second->GetInstanceID());
    EXPECT_EQ(binding.GetPPtrValue(bound), second->GetInstanceID());
    EXPECT_EQ(r->GetSize().x, 2.0f);
    EXPECT_EQ(binding.GetFloatValue(bound), 0.0f);
    binding.SetPPtrValue(bound, 0);
    EXPECT_EQ(r->GetSprite(), nullptr);
}
