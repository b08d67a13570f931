// A light whose transform is replaced (a rect transform taking its place) keeps its halo and flare
// following the new transform.

#include "Runtime/Camera/tests/layers/LayersTestSupport.h"

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"

using namespace layers_test;

TEST_F(LayersTest, HalosAndFlaresFollowAReplacedLightTransform)
{
    CreateHaloManager();
    CreateFlareManager();
    ASSERT_NE(GetHaloHierarchySystem(1), -1);
    Light* light = MakeLight("Light", Vector3f(1, 2, 3));
    light->SetDrawHalo(true);
    // Any loaded object stands in for the flare asset here.
    light->SetFlare(PPtr<Flare>(light->GetGameObject()->GetInstanceID()));
    Transform* before = light->QueryComponent<Transform>();
    ASSERT_EQ(GetHaloManager().GetHalo(light->GetHaloHandle())->m_Owner, before);
    ASSERT_NE(AddComponent(*light->GetGameObject(), "RectTransform", nullptr), nullptr);
    Transform* after = light->QueryComponent<Transform>();
    ASSERT_NE(after, before);
    EXPECT_EQ(GetHaloManager().GetHalo(light->GetHaloHandle())->m_Owner, after);
    EXPECT_EQ(GetFlareManager().GetSlot(light->GetFlareSlot())->transform, after);
    light->SetDrawHalo(false);
    light->SetFlare(PPtr<Flare>());
}
