// The light component: copy on write against culling's references, the setters' rules, stored
// forms of older versions, and what a disabled light gives up.

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/tests/CameraTestFixture.h"
#include "Runtime/Math/ColorUtility.h"
#include "serialization/SerializationTypes.h"
#include "tests/support/ConvertingReadHelpers.h"

using namespace camera_test;

namespace
{
// A light stored by an older version: only the fields that matter here.
struct OldLight
{
    int version = 5;
    float m_Intensity = 0.25f;
    float m_ColorTemperature = 3000.0f;
    bool m_UseColorTemperature = true;
    static const char* GetTypeString() { return "Light"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Intensity, "m_Intensity");
        transfer.Transfer(m_ColorTemperature, "m_ColorTemperature");
        transfer.Transfer(m_UseColorTemperature, "m_UseColorTemperature");
        transfer.Align();
    }
};

int g_ColorSpace = kGammaColorSpace;
} // namespace

TEST_F(CameraTest, ALightCopiesItsParametersBeforeChangingThemWhileCullingHoldsThem)
{
    Light* light = MakeLight();
    LightSettingsBlock* held = light->GetSharedLightData();
    held->Retain(); // as a culling pass does
    light->SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_NE(light->GetSharedLightData(), held);
    EXPECT_EQ(held->m_Color, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(light->GetColor(), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
    LightSettingsBlock* own = light->GetSharedLightData();
    light->SetRange(4.0f); // unshared: changed in place
    EXPECT_EQ(light->GetSharedLightData(), own);
}

TEST_F(CameraTest, LightSettersFollowTheirRules)
{
    Light* light = MakeLight();
    light->SetType(kLightRectangle);
    EXPECT_EQ(light->GetSharedLightData()->m_Lightmapping, 2);
    light->SetType(kLightPoint);
    light->SetIntensity(-1.0f);
    EXPECT_EQ(light->GetIntensity(), 0.0f);

    const char* warning = "Shadow strength 2.000000 was clamped to 0..1 range.";
    light->SetShadowStrength(2.0f);
    EXPECT_EQ(light->GetShadowStrength(), 1.0f);
    EXPECT_EQ(TestLog::Count(warning), 1u);
    light->SetShadowStrength(0.5f);
    EXPECT_EQ(light->GetShadowStrength(), 0.5f);
    EXPECT_EQ(TestLog::Count(warning), 1u);
}

TEST_F(CameraTest, OldLightDataDoublesItsIntensityAndDropsTheColourTemperature)
{
    SetActiveColorSpaceProvider([] { return g_ColorSpace; });
    const struct
    {
        int version;
        int colorSpace;
        float intensity;
        float temperature;
        bool useTemperature;
    } cases[] = {
        {5, kGammaColorSpace, 0.5f, 6570.0f, false},
        {5, kLinearColorSpace, 0.7354f, 6570.0f, false},
        {7, kLinearColorSpace, 0.25f, 6570.0f, false},
        {8, kLinearColorSpace, 0.25f, 3000.0f, true},
    };
    for (const auto& c : cases)
    {
        g_ColorSpace = c.colorSpace;
        Light* light = MakeLight();
        OldLight old;
        old.version = c.version;
        ASSERT_TRUE(ConvertInto(*light, old));
        const LightSettingsBlock& d = *light->GetSharedLightData();
        EXPECT_NEAR(d.m_Intensity, c.intensity, 1e-4f) << c.version << " " << c.colorSpace;
        EXPECT_EQ(d.m_ColorTemperature, c.temperature) << c.version;
        EXPECT_EQ(d.m_UseColorTemperature, c.useTemperature) << c.version;
    }
    SetActiveColorSpaceProvider(nullptr);
}

TEST_F(CameraTest, ADisabledLightHoldsNoHaloFlareOrListPlace)
{
    Light* light = MakeLight();
    light->SetDrawHalo(true);
    // Any loaded object stands in for the flare asset here.
    light->SetFlare(PPtr<Flare>(light->GetGameObject()->GetInstanceID()));
    ASSERT_NE(light->GetHaloHandle(), 0);
    ASSERT_NE(light->GetFlareSlot(), -1);
    EXPECT_TRUE(light->IsInLightList());
    const HaloEntry* halo = GetHaloManager().GetHalo(light->GetHaloHandle());
    ASSERT_NE(halo, nullptr);
    EXPECT_FLOAT_EQ(halo->m_HaloSize, 0.5f * 10.0f); // halo strength x range
    const FlareSlot* slot = GetFlareManager().GetSlot(light->GetFlareSlot());
    EXPECT_FALSE(slot->directional);
    EXPECT_EQ(slot->ignoredLayers, 6u);

    const int32_t handle = light->GetHaloHandle();
    const int32_t flareSlot = light->GetFlareSlot();
    light->SetEnabled(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_EQ(light->GetFlareSlot(), -1);
    EXPECT_FALSE(light->IsInLightList());
    EXPECT_EQ(GetHaloManager().GetHalo(handle), nullptr);
    EXPECT_FALSE(GetFlareManager().GetSlot(flareSlot)->used);

    light->SetEnabled(true);
    EXPECT_NE(light->GetHaloHandle(), 0);
    EXPECT_NE(light->GetFlareSlot(), -1);
    light->SetDrawHalo(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
}

#include "Runtime/Graphics/Texture2D.h"

TEST_F(CameraTest, ASpotCookieMustBeASquareTexture)
{
    Texture2D* wide = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    Texture2D* square = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(wide, nullptr);
    wide->InitTexture(64, 32, kTexFormatRGBA32);
    square->InitTexture(32, 32, kTexFormatRGBA32);
    Light* light = MakeLight();
    light->SetType(kLightSpot);
    light->SetCookie(PPtr<Texture>(square->GetInstanceID()));
    EXPECT_EQ(light->GetCookie().GetInstanceID(), square->GetInstanceID());
    EXPECT_TRUE(light->GetSharedLightData()->m_HasCookie);
    EXPECT_EQ(light->GetSharedLightData()->m_CookieTextureRef.width, 32);
    light->SetCookie(PPtr<Texture>(wide->GetInstanceID()));
    EXPECT_EQ(light->GetCookie().GetInstanceID(), 0);
    EXPECT_FALSE(light->GetSharedLightData()->m_HasCookie);
    EXPECT_EQ(TestLog::Count("Spotlight cookies must be square (width and height must be equal)"), 1u);
    // A point light needs a cube: a 2D texture is dropped without a message.
    light->SetType(kLightPoint);
    light->SetCookie(PPtr<Texture>(square->GetInstanceID()));
    EXPECT_EQ(light->GetCookie().GetInstanceID(), 0);
    DestroyWithoutChecks(wide);
    DestroyWithoutChecks(square);
}
