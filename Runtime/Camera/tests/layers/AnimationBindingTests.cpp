// The light and camera animation bindings through a fake animation module: every write goes
// through the component's setter.

#include "Runtime/Camera/tests/layers/LayersTestSupport.h"

#include <cmath>
#include <map>

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/LightCameraAnimationBinding.h"
#include "Runtime/Camera/HaloManager.h"

using namespace layers_test;

namespace
{
struct FakeAnimation : IAnimation
{
    std::map<int, std::pair<const TypeRecord*, IAnimationBinding*>> bindings;
    void RegisterBinding(const TypeRecord* type, int kind, IAnimationBinding* binding) override { bindings[kind] = {type, binding}; }
};

class AnimationBindingTest : public LayersTest
{
protected:
    void SetUp() override
    {
        LayersTest::SetUp();
        SetIAnimation(&animation);
        InitializeLightAnimationBinding();
        InitializeCameraAnimationBinding();
    }
    void TearDown() override
    {
        CleanupLightAnimationBinding();
        CleanupCameraAnimationBinding();
        SetIAnimation(nullptr);
        LayersTest::TearDown();
    }
    // Binds the path on the target through the kind's binding; false when the path is unknown.
    bool Bind(int kind, const char* path, Object* target, BoundCurve& bound)
    {
        IAnimationBinding& binding = *animation.bindings.at(kind).second;
        GenericBinding g;
        int32_t value = 0;
        if (!binding.GenerateBinding(core::string(path), false, g) || binding.GetPropertyForBinding(g, value).IsNone())
            return false;
        bound.customBindingValue = value;
        bound.targetObject = target;
        return true;
    }
    void Set(int kind, const char* path, Object* target, float x)
    {
        BoundCurve bound;
        ASSERT_TRUE(Bind(kind, path, target, bound)) << path;
        animation.bindings.at(kind).second->SetFloatValue(bound, x);
    }
    float Get(int kind, const char* path, Object* target)
    {
        BoundCurve bound;
        EXPECT_TRUE(Bind(kind, path, target, bound)) << path;
        return animation.bindings.at(kind).second->GetFloatValue(bound);
    }
    FakeAnimation animation;
};
} // namespace

TEST_F(AnimationBindingTest, LightPropertiesGoThroughTheLightsSetters)
{
    ASSERT_EQ(animation.bindings.at(25).first, &NativeType::Light);
    Light* light = MakeLight();
    const struct
    {
        const char* path;
        float value, expected;
    } cases[] = {
        {"m_Range", -3.0f, 0.0f},      {"m_Range", 4.0f, 4.0f},           {"m_Intensity", 2.5f, 2.5f},
        {"m_Color.g", 0.25f, 0.25f},   {"m_SpotAngle", 500.0f, 179.0f},   {"m_Shadows.m_Bias", 0.3f, 0.3f},
        {"m_DrawHalo", -1.0f, 1.0f},   {"m_DrawHalo", 0.0005f, 0.0f},     {"m_Shadows.m_Strength", 0.5f, 0.5f},
        {"m_Shadows.m_NearPlane", 1.5f, 1.5f}, {"m_ColorTemperature", 3200.0f, 3200.0f}, {"m_CookieSize", 7.0f, 7.0f},
    };
    for (const auto& c : cases)
    {
        Set(25, c.path, light, c.value);
        EXPECT_FLOAT_EQ(Get(25, c.path, light), c.expected) << c.path << " = " << c.value;
    }
    EXPECT_FLOAT_EQ(light->GetRange(), 4.0f);
    EXPECT_FLOAT_EQ(light->GetColor().g, 0.25f);
    // The halo follows its flag through the setter.
    Set(25, "m_DrawHalo", light, 1.0f);
    EXPECT_NE(light->GetHaloHandle(), 0);
    Set(25, "m_DrawHalo", light, 0.0f);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    BoundCurve bound;
    EXPECT_FALSE(Bind(25, "m_UseColorTemperature", light, bound));
}

TEST_F(AnimationBindingTest, APhysicalCameraIgnoresFieldOfViewAndReportsTheFocalLengthsAngle)
{
    ASSERT_EQ(animation.bindings.at(37).first, &NativeType::Camera);
    Camera* camera = MakeCamera();
    Set(37, "field of view", camera, 40.0f);
    EXPECT_FLOAT_EQ(camera->GetFov(), 40.0f);
    camera->SetUsePhysicalProperties(true);
    Set(37, "m_FocalLength", camera, 50.0f);
    const float before = camera->GetFov();
    Set(37, "field of view", camera, 90.0f);
    EXPECT_FLOAT_EQ(camera->GetFov(), before);
    const float expected = 2.0f * std::atan(0.5f * camera->GetSensorSize().y / 50.0f) * 57.29577951308232f;
    EXPECT_NEAR(Get(37, "field of view", camera), expected, 1e-4f);
    EXPECT_FLOAT_EQ(Get(37, "m_FocalLength", camera), 50.0f);
}
