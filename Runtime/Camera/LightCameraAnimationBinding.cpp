#include "Runtime/Camera/LightCameraAnimationBinding.h"

#include <cmath>

#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"

namespace
{
GenericPropertyBindingT* g_LightBinding = nullptr;
GenericPropertyBindingT* g_CameraBinding = nullptr;

constexpr float kRadiansToDegrees = 57.29577951308232f;

Light& L(Object* o)
{
    return *static_cast<Light*>(o);
}

Camera& C(Object* o)
{
    return *static_cast<Camera*>(o);
}

template<int Channel>
float ColorGet(Object* o)
{
    const ColorRGBAf& c = L(o).GetColor();
    return (&c.r)[Channel];
}

template<int Channel>
void ColorSet(Object* o, float x)
{
    ColorRGBAf c = L(o).GetColor();
    (&c.r)[Channel] = x;
    L(o).SetColor(c);
}

bool IsOn(float x)
{
    return std::fabs(x) > 0.001f;
}

float RangeGet(Object* o)
{
    return L(o).GetSharedLightData()->GetEffectiveRange();
}

float PhysicalFieldOfView(const Camera& camera)
{
    return 2.0f * std::atan(0.5f * camera.GetSensorSize().y / camera.GetFocalLength()) * kRadiansToDegrees;
}

AnimationValueType Type(AnimationValueType::Kind kind)
{
    AnimationValueType t;
    t.kind = kind;
    return t;
}
} // namespace

void InitializeLightAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    if (g_LightBinding != nullptr)
    {
        animation->RegisterBinding(&NativeType::Light, 25, g_LightBinding);
        return;
    }
    const AnimationValueType f = Type(AnimationValueType::kFloat), b = Type(AnimationValueType::kBool);
    GenericPropertyBindingT* t = new GenericPropertyBindingT();
    t->Register("m_Color.r", f, &ColorGet<0>, &ColorSet<0>, 0);
    t->Register("m_Color.g", f, &ColorGet<1>, &ColorSet<1>, 0);
    t->Register("m_Color.b", f, &ColorGet<2>, &ColorSet<2>, 0);
    t->Register("m_Color.a", f, &ColorGet<3>, &ColorSet<3>, 0);
    t->Register("m_CookieSize", f, [](Object* o) { return L(o).GetCookieSize(); }, [](Object* o, float x) { L(o).SetCookieSize(x); }, 0);
    t->Register("m_DrawHalo", b, [](Object* o) { return L(o).GetDrawHalo() ? 1.0f : 0.0f; }, [](Object* o, float x) { L(o).SetDrawHalo(IsOn(x)); }, 0);
    t->Register("m_Intensity", f, [](Object* o) { return L(o).GetIntensity(); }, [](Object* o, float x) { L(o).SetIntensity(x); }, 0);
    t->Register("m_Range", f, &RangeGet, [](Object* o, float x) { L(o).SetRange(x < 0.0f ? 0.0f : x); }, 0);
    t->Register("m_Shadows.m_Strength", f, [](Object* o) { return L(o).GetShadowStrength(); },
                [](Object* o, float x) { L(o).SetShadowStrength(x); }, 0);
    t->Register("m_Shadows.m_Bias", f, [](Object* o) { return L(o).GetSharedLightData()->m_Shadows.m_Bias; },
                [](Object* o, float x) { L(o).SetShadowBias(x); }, 0);
    t->Register("m_Shadows.m_NormalBias", f, [](Object* o) { return L(o).GetSharedLightData()->m_Shadows.m_NormalBias; },
                [](Object* o, float x) { L(o).SetShadowNormalBias(x); }, 0);
    t->Register("m_Shadows.m_NearPlane", f, [](Object* o) { return L(o).GetSharedLightData()->m_Shadows.m_NearPlane; },
                [](Object* o, float x) { L(o).SetShadowNearPlane(x); }, 0);
    t->Register("m_SpotAngle", f, [](Object* o) { return L(o).GetSpotAngle(); }, [](Object* o, float x) { L(o).SetSpotAngle(x); }, 0);
    // The temperature itself (Kelvin): a clip animating the path sets the value it names.
    t->Register("m_ColorTemperature", f, [](Object* o) { return L(o).GetSharedLightData()->m_ColorTemperature; },
                [](Object* o, float x) { L(o).SetColorTemperature(x); }, 0);
    g_LightBinding = t;
    animation->RegisterBinding(&NativeType::Light, 25, t);
}

void CleanupLightAnimationBinding()
{
    delete g_LightBinding;
    g_LightBinding = nullptr;
}

void InitializeCameraAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    if (g_CameraBinding != nullptr)
    {
        animation->RegisterBinding(&NativeType::Camera, 37, g_CameraBinding);
        return;
    }
    const AnimationValueType f = Type(AnimationValueType::kFloat);
    GenericPropertyBindingT* t = new GenericPropertyBindingT();
    t->Register(
        "field of view", f,
        [](Object* o) { return C(o).GetUsePhysicalProperties() ? PhysicalFieldOfView(C(o)) : C(o).GetFov(); },
        [](Object* o, float x) {
            if (!C(o).GetUsePhysicalProperties())
                C(o).SetFov(x);
        },
        0);
    t->Register("m_FocalLength", f, [](Object* o) { return C(o).GetFocalLength(); }, [](Object* o, float x) { C(o).SetFocalLength(x); }, 0);
    g_CameraBinding = t;
    animation->RegisterBinding(&NativeType::Camera, 37, t);
}

void CleanupCameraAnimationBinding()
{
    delete g_CameraBinding;
    g_CameraBinding = nullptr;
}

const IAnimationBinding* GetLightAnimationBinding()
{
    return g_LightBinding;
}

const IAnimationBinding* GetCameraAnimationBinding()
{
    return g_CameraBinding;
}
