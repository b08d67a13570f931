// Light settings blocks (copy-on-write, validation, final colour, derived values), the light shader
// helpers, the light manager's order, and the graphics settings' stored forms.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/tests/CameraTestFixture.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "serialization/SerializationTypes.h"
#include "tests/support/ConvertingReadHelpers.h"
#include "tests/support/TestStartup.h"

using namespace camera_test;

namespace
{
TEST(LightSettingsBlock, CopyOnWriteLeavesTheOtherHolderUnchanged)
{
    LightSettingsBlock* mine = LightSettingsBlock::Create(kMemDefault);
    EXPECT_EQ(LightSettingsBlock::GetWritable(mine), mine); // unshared: changed in place
    LightSettingsBlock* theirs = mine;
    theirs->Retain();
    LightSettingsBlock* writable = LightSettingsBlock::GetWritable(mine);
    EXPECT_NE(writable, theirs);
    writable->m_Intensity = 3.0f;
    EXPECT_EQ(theirs->m_Intensity, 1.0f);
    EXPECT_EQ(theirs->GetRefCount(), 1);
    EXPECT_EQ(mine->GetRefCount(), 1);
    theirs->Release();
    mine->Release();
}

bool LookUpCookie(int32_t id, LightCookieInfo& out)
{
    // id 1: 256x128 2D, id 2: 256x256 2D, id 3: a cube.
    out = LightCookieInfo{id, id == 3 ? 4 : 2, 256, id == 1 ? 128 : 256};
    return true;
}

TEST(LightSettingsBlock, ValidationClampsAndChecksCookies)
{
    TestLog::Open();
    LightSettingsBlock block(kMemDefault);
    block.m_Type = kLightSpot;
    block.m_Cookie = 1;
    block.Validate(&LookUpCookie);
    EXPECT_EQ(block.m_Cookie, 0);
    EXPECT_EQ(TestLog::Count("Spotlight cookies must be square (width and height must be equal)"), 1u);
    block.m_Cookie = 2;
    block.Validate(&LookUpCookie);
    EXPECT_EQ(block.m_Cookie, 2);
    block.m_Type = kLightPoint; // a 2D cookie on a point light goes without a message
    block.Validate(&LookUpCookie);
    EXPECT_EQ(block.m_Cookie, 0);
    EXPECT_EQ(TestLog::Count("Spotlight cookies must be square (width and height must be equal)"), 1u);

    const struct
    {
        float nearPlane, range, expected;
    } nears[] = {{0.0001f, 5.0f, 0.05f}, {0.0001f, 50.0f, 0.1f}, {20.0f, 5.0f, 10.0f}};
    for (const auto& n : nears)
    {
        block.m_Shadows.m_NearPlane = n.nearPlane;
        block.m_Range = n.range;
        block.Validate();
        EXPECT_FLOAT_EQ(block.m_Shadows.m_NearPlane, n.expected) << n.nearPlane << " " << n.range;
    }
    block.m_Lightmapping = 3;
    block.m_SpotAngle = 200.0f;
    block.m_Type = 9;
    block.m_Intensity = -1.0f;
    block.Validate();
    EXPECT_EQ(block.m_Lightmapping, 2); // type clamped to 4: an area light
    EXPECT_EQ(block.m_Type, 4);
    EXPECT_EQ(block.m_SpotAngle, 179.0f);
    EXPECT_EQ(block.m_Intensity, 0.0f);
    block.m_Type = kLightPoint;
    block.m_Lightmapping = 3;
    block.Validate();
    EXPECT_EQ(block.m_Lightmapping, 4);
    TestLog::Close();
}

TEST(LightSettingsBlock, FinalColourAreaRangeAndAttenuation)
{
    LightSettingsBlock block(kMemDefault);
    block.m_Color = ColorRGBAf(0.5f, 1.0f, 2.0f, 0.5f);
    block.m_Intensity = 2.0f;
    block.ComputeFinalColor(true);
    EXPECT_FLOAT_EQ(block.m_FinalColor.r, GammaToLinearSpace(0.5f) * 2.0f);
    EXPECT_FLOAT_EQ(block.m_FinalColor.g, 2.0f);
    EXPECT_FLOAT_EQ(block.m_FinalColor.b, std::pow(2.0f, 2.2f) * 2.0f);
    EXPECT_FLOAT_EQ(block.m_FinalColor.a, 1.0f);
    block.ComputeFinalColor(false);
    EXPECT_FLOAT_EQ(block.m_FinalColor.r, 1.0f);                    // L(2 x 0.5)
    EXPECT_FLOAT_EQ(block.m_FinalColor.g, std::pow(2.0f, 2.2f));     // L(2 x 1)
    EXPECT_FLOAT_EQ(block.m_FinalColor.a, 1.0f);

    block.m_Type = kLightRectangle;
    block.m_Intensity = 1.0f;
    block.m_AreaSize = Vector2f(2.0f, 1.0f);
    block.Precompute(true, true);
    EXPECT_NEAR(block.m_AreaLightRange, 14.106736f, 1e-4f);
    block.m_Intensity = 0.005f;
    block.Precompute(true, true);
    EXPECT_EQ(block.m_AreaLightRange, 0.0f);
    block.m_Intensity = 0.001f; // below the formula's domain: no reach instead of NaN
    block.Precompute(true, true);
    EXPECT_EQ(block.m_AreaLightRange, 0.0f);
    block.m_Type = kLightSpot;
    block.m_SpotAngle = 30.0f;
    block.Precompute(true, true);
    EXPECT_NEAR(block.m_CotanHalfSpotAngle, 3.7320507f, 1e-5f);
    EXPECT_NEAR(block.m_InvCosHalfSpotAngle, 1.0352762f, 1e-6f);

    EXPECT_EQ(LightAttenuation(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(LightAttenuation(0.6399f), 1.0f / (1.0f + 25.0f * 0.6399f));
    EXPECT_NEAR(LightAttenuation(1.0f), 0.0f, 1e-6f);
    EXPECT_EQ(LightAttenuation(1.5f), 0.0f);
    EXPECT_EQ(LightRenderModeBias(1), 1000.0f);
    EXPECT_EQ(LightRenderModeBias(2), -1000.0f);
}

TEST(LightSettingsBlock, ShaderDataInGammaSpaceAndEffectiveness)
{
    TestLog::Open();
    LightSettingsBlock block(kMemDefault);
    block.m_FinalColor = ColorRGBAf(2.0f, 0.5f, 0.001f, 1.0f);
    block.m_Type = kLightPoint;
    block.m_Range = 5.0f;
    LightShaderData data;
    ComputeLightShaderData(block, false, data);
    EXPECT_FLOAT_EQ(data.words[8], std::pow(2.0f, 0.45454547f));
    EXPECT_FLOAT_EQ(data.words[9], 1.055f * std::pow(0.5f, 0.4166667f) - 0.055f);
    EXPECT_FLOAT_EQ(data.words[10], 0.01292f);
    EXPECT_EQ(data.words[11], 1.0f);
    EXPECT_FLOAT_EQ(data.words[13], 1.0f);
    EXPECT_EQ(data.words[14], -1.0f);
    block.m_Type = 7;
    ComputeLightShaderData(block, true, data);
    EXPECT_EQ(TestLog::Count("Unsupported light type"), 1u);

    block.m_Type = kLightSpot;
    block.m_SpotAngle = 0.0005f;
    EXPECT_FALSE(IsLightEffective(block));
    block.m_Type = kLightPoint;
    block.m_Range = 1e-9f;
    EXPECT_FALSE(IsLightEffective(block));
    block.m_Type = kLightDirectional;
    EXPECT_TRUE(IsLightEffective(block));
    EXPECT_EQ(SetLightTypeKeywords(block, 0xFFull), 0xE2ull);
    Matrix4x4f m;
    EXPECT_FALSE(ComputeWorldToLightMatrix(block, m)); // directional without cookie writes nothing
    TestLog::Close();
}

TEST_F(CameraTest, LightsAreListedWhileActiveAndEnabledOldestFirst)
{
    LightManager& manager = *GetLightManagerPtr();
    const size_t before = manager.GetLightCount();
    Light* a = MakeLight("a");
    Light* b = MakeLight("b");
    Light* c = MakeLight("c");
    manager.AddLight(a); // already listed: one entry
    b->SetEnabled(false);
    a->SetEnabled(false);
    a->SetEnabled(true); // listed again, now the newest
    std::vector<Light*> order;
    manager.ForEachLight([&](Light& l) {
        if (&l == a || &l == b || &l == c)
            order.push_back(&l);
    });
    EXPECT_EQ(order, std::vector<Light*>({c, a}));
    EXPECT_EQ(manager.GetLightCount(), before + 2);
    EXPECT_FALSE(b->IsInLightList());
}

// Settings stored at version 10 with both light flags set.
struct OldGraphicsSettings
{
    bool m_LightsUseLinearIntensity = true;
    bool m_LightsUseColorTemperature = true;
    int32_t m_TransparencySortMode = 2;
    static const char* GetTypeString() { return "GraphicsSettings"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(10);
        transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
        transfer.Align();
        transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    }
};

struct NewGraphicsSettings
{
    bool m_LightsUseLinearIntensity = true;
    bool m_LightsUseColorTemperature = true;
    static const char* GetTypeString() { return "GraphicsSettings"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(12);
        transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    }
};

TEST(GraphicsSettings, OldDataTurnsBothLightFlagsOffAndRefreshesLightsOnChange)
{
    static int refreshes = 0;
    SetRefreshAllLightColorsHook([](bool) { ++refreshes; });
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), TypeOf<GraphicsSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    NewGraphicsSettings current;
    ASSERT_TRUE(ConvertInto(*settings, current));
    EXPECT_TRUE(settings->GetLightsUseLinearIntensity());
    EXPECT_TRUE(settings->GetLightsUseColorTemperature());
    EXPECT_EQ(refreshes, 2);
    OldGraphicsSettings old;
    ASSERT_TRUE(ConvertInto(*settings, old));
    EXPECT_FALSE(settings->GetLightsUseLinearIntensity());
    EXPECT_FALSE(settings->GetLightsUseColorTemperature());
    EXPECT_EQ(settings->GetTransparencySortMode(), 2);
    EXPECT_EQ(refreshes, 4);

    settings->ResetWithSmartDefaults();
    EXPECT_EQ(settings->DefaultSpriteMaterialID(true), 0);
    EXPECT_EQ(settings->SettingsForBuiltinKind(99).m_Mode, 1);
    SetRefreshAllLightColorsHook(nullptr);
    DeleteObject(settings);
}
} // namespace
