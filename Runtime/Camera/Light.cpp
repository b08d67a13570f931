// The light component: copy-on-write parameters, transform and manager bookkeeping, halo and flare
// upkeep, the script setters and the class registration.

#include "Runtime/Camera/Light.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferRegistries.h"

namespace
{
bool LightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetLightsUseLinearIntensity();
}

uint32_t PackColor(const ColorRGBAf& c)
{
    auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return channel(c.r) | (channel(c.g) << 8) | (channel(c.b) << 16) | (channel(c.a) << 24);
}

// The final colour as halos and flares show it: gamma in the linear colour space.
ColorRGBAf DisplayColor(const LightSettingsBlock& d)
{
    ColorRGBAf c = d.m_FinalColor;
    if (LightUsesLinearColorSpace())
    {
        c.r = LightLinearToGammaCurve(c.r);
        c.g = LightLinearToGammaCurve(c.g);
        c.b = LightLinearToGammaCurve(c.b);
    }
    return c;
}

void RefreshEveryLightColor(bool linearIntensity)
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->ForEachLight([linearIntensity](Light& light) { light.RefreshColor(linearIntensity); });
}
} // namespace

bool LightUsesLinearColorSpace()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

float LightLinearToGammaCurve(float x)
{
    return LinearToGammaSpace(x);
}

Light::Light(MemLabelId label) : Behaviour(label)
{
    m_SharedData = LightSettingsBlock::Create(GetMemoryLabel());
}

Light::~Light()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

Transform* Light::GetLightTransform() const
{
    return GetGameObject() != nullptr ? QueryComponent<Transform>() : nullptr;
}

bool Light::IsActiveAndEnabled() const
{
    return GetEnabled() && GetGameObject() != nullptr && GetGameObject()->IsActive();
}

void Light::NotifyChanged()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->NotifyLightChanged(*this);
}

void Light::UpdateMatricesFromTransform(LightSettingsBlock& d)
{
    if (Transform* transform = GetLightTransform())
        d.SetTransformMatrices(transform->GetLocalToWorldMatrixNoScale(), transform->GetWorldToLocalMatrixNoScale());
}

void Light::Precalculate(LightSettingsBlock& d)
{
    d.Precompute(LightsUseLinearIntensity(), LightUsesLinearColorSpace());
}

void Light::Reset()
{
    Super::Reset();
    GetWritableLightData().Reset();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    LightSettingsBlock& d = GetWritableLightData();
    d.m_OwnerInstanceID = GetInstanceID();
    d.Validate(GetLightCookieLookup());
}

void Light::CleanupBeforeDestroy()
{
    // A light destroyed without being deactivated first must not stay listed without parameters.
    RemoveFromManager();
    if (m_SharedData != nullptr)
    {
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void Light::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    LightSettingsBlock& d = GetWritableLightData();
    d.m_OwnerInstanceID = GetInstanceID();
    if ((mode & 1) == 0 && IsActiveAndEnabled())
        UpdateMatricesFromTransform(d);
    Refresh();
    // The cookie's texture facts for the passes.
    if (LightCookieLookup lookUp = GetLightCookieLookup(); lookUp != nullptr && m_SharedData->m_Cookie != 0)
    {
        LightCookieInfo info;
        if (lookUp(m_SharedData->m_Cookie, info))
            GetWritableLightData().m_CookieTextureRef = info;
    }
    NotifyChanged();
}

void Light::AddToManager()
{
    UpdateMatricesFromTransform(GetWritableLightData());
    if (!IsInLightList())
        if (LightManager* manager = GetLightManagerPtr())
            manager->AddLight(this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    if (IsInLightList())
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(this);
    if (m_HaloHandle != 0)
    {
        GetHaloManager().RemoveHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    ReleaseFlareSlot();
}

void Light::Refresh()
{
    LightSettingsBlock& d = GetWritableLightData();
    d.m_HasCookie = d.m_Cookie != 0 && PPtrDereference(d.m_Cookie) != nullptr;
    Precalculate(d);
    UpdateHalo();
    UpdateFlare();
}

void Light::OnTransformChanged()
{
    LightSettingsBlock& d = GetWritableLightData();
    UpdateMatricesFromTransform(d);
    Precalculate(d);
}

void Light::CatchUpTransform()
{
    LightManager* manager = GetLightManagerPtr();
    if (manager != nullptr && (!IsInLightList() || !manager->IsLightTransformUnchanged(*this)))
        manager->UpdateChangedLights();
}

void Light::RefreshColor(bool linearIntensity)
{
    GetWritableLightData().ComputeFinalColor(linearIntensity);
}

void Light::UpdateHalo()
{
    const LightSettingsBlock& d = *m_SharedData;
    if (!d.m_DrawHalo || !IsActiveAndEnabled())
    {
        if (m_HaloHandle != 0)
            GetHaloManager().RemoveHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float s = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    if (m_HaloHandle == 0)
        m_HaloHandle = GetHaloManager().AddHalo(1);
    if (m_HaloHandle == 0)
        return;
    ColorRGBAf c = DisplayColor(d);
    const float k = LightLinearToGammaCurve(s);
    c = ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
    const float size = d.m_Type == kLightRectangle || d.m_Type == kLightDisc ? s * std::max(d.m_AreaSize.x, d.m_AreaSize.y) : s * d.m_Range;
    GetHaloManager().UpdateHalo(m_HaloHandle, GetLightTransform(), PackColor(c), 1u << (GetGameObject()->GetLayer() & 31u), this, size);
}

void Light::UpdateFlare()
{
    const bool hasFlare = m_Flare.GetInstanceID() != 0 && PPtrDereference(m_Flare.GetInstanceID()) != nullptr;
    if (!hasFlare || !IsActiveAndEnabled())
    {
        ReleaseFlareSlot();
        return;
    }
    CatchUpTransform();
    FlareManager& flares = GetFlareManager();
    if (m_FlareSlot == -1)
        m_FlareSlot = flares.AddFlare(1);
    const RenderSettings* settings = GetRenderSettingsPtr();
    flares.UpdateFlare(m_FlareSlot, m_Flare.GetInstanceID(), GetLightTransform(), m_SharedData->m_Type == kLightDirectional,
                       DisplayColor(*m_SharedData), 1u << (GetGameObject()->GetLayer() & 31u), 6u,
                       settings != nullptr ? settings->GetFlareStrength() : 1.0f, settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f);
}

void Light::ReleaseFlareSlot()
{
    if (m_FlareSlot != -1)
        GetFlareManager().DeleteFlare(m_FlareSlot);
    m_FlareSlot = -1;
}

// ---- script face ----

void Light::SetType(int32_t type)
{
    LightSettingsBlock& d = GetWritableLightData();
    d.m_Type = type;
    if (type == kLightRectangle || type == kLightDisc)
        d.m_Lightmapping = 2;
    NotifyChanged();
    Refresh();
}

void Light::SetColor(const ColorRGBAf& color)
{
    GetWritableLightData().m_Color = color;
    NotifyChanged();
    Refresh();
}

void Light::SetIntensity(float intensity)
{
    if (intensity < 0.0f)
        intensity = 0.0f;
    GetWritableLightData().m_Intensity = intensity;
    NotifyChanged();
    Refresh();
}

void Light::SetRange(float range)
{
    GetWritableLightData().m_Range = std::max(range, 0.0f);
    NotifyChanged();
    Refresh();
}

void Light::SetSpotAngle(float angle)
{
    GetWritableLightData().m_SpotAngle = std::clamp(angle, 1.0f, 179.0f);
    NotifyChanged();
    Refresh();
}

void Light::SetCookieSize(float size)
{
    GetWritableLightData().m_CookieSize = size;
    CheckConsistency();
    NotifyChanged();
    Refresh();
}

void Light::SetShadowStrength(float strength)
{
    float value = std::isnan(strength) ? 1.0f : std::clamp(strength, 0.0f, 1.0f);
    if (value != strength)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Shadow strength %f was clamped to 0..1 range.", static_cast<double>(strength));
        WarningStringObject(message, GetInstanceID());
    }
    GetWritableLightData().m_Shadows.m_Strength = value;
    NotifyChanged();
}

void Light::SetCookie(PPtr<Texture> cookie)
{
    const int32_t id = cookie.GetInstanceID();
    if (PPtrDereference(id) == PPtrDereference(m_SharedData->m_Cookie) && (id == 0) == (m_SharedData->m_Cookie == 0))
        return;
    LightSettingsBlock& d = GetWritableLightData();
    d.m_Cookie = id;
    d.m_CookieTextureRef = LightCookieInfo();
    if (LightCookieLookup lookUp = GetLightCookieLookup(); lookUp != nullptr && id != 0)
        lookUp(id, d.m_CookieTextureRef);
    NotifyChanged();
    CheckConsistency();
    Refresh();
}

void Light::SetFlare(PPtr<Flare> flare)
{
    if (flare.GetInstanceID() == m_Flare.GetInstanceID())
        return;
    m_Flare = flare;
    if (IsActiveAndEnabled())
        UpdateFlare();
}

void Light::SetShadowBias(float bias)
{
    GetWritableLightData().m_Shadows.m_Bias = bias;
    NotifyChanged();
}

void Light::SetShadowNormalBias(float bias)
{
    GetWritableLightData().m_Shadows.m_NormalBias = bias;
    NotifyChanged();
}

void Light::SetShadowNearPlane(float nearPlane)
{
    GetWritableLightData().m_Shadows.m_NearPlane = nearPlane;
    NotifyChanged();
}

void Light::SetColorTemperature(float kelvin)
{
    GetWritableLightData().m_ColorTemperature = kelvin;
    NotifyChanged();
    Refresh();
}

void Light::SetDrawHalo(bool draw)
{
    GetWritableLightData().m_DrawHalo = draw;
    NotifyChanged();
    Refresh();
}

// ---- cookie lookup ----

namespace
{
// The texture facts of a loaded texture.
bool LookUpTextureCookie(int32_t instanceID, LightCookieInfo& out)
{
    Object* o = PPtrDereference(instanceID);
    if (o == nullptr || !o->Is<Texture>())
        return false;
    const Texture& texture = *static_cast<const Texture*>(o);
    out.textureID = static_cast<int32_t>(texture.GetTextureID());
    out.dimension = texture.GetDimension();
    out.width = texture.GetDataWidth();
    out.height = texture.GetDataHeight();
    return true;
}

LightCookieLookup g_CookieLookup = &LookUpTextureCookie;
} // namespace

void SetLightCookieLookup(LightCookieLookup lookUp)
{
    g_CookieLookup = lookUp;
}

LightCookieLookup GetLightCookieLookup()
{
    return g_CookieLookup;
}

// ---- registration ----

namespace
{
void LightStaticInitialize()
{
    RegisterAllowedNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterAllowedNameConversion("Light", "m_Color", "m_ColorFilter");
    SetRefreshAllLightColorsHook(&RefreshEveryLightColor);
}

void LightCleanup()
{
    SetRefreshAllLightColorsHook(nullptr);
}
} // namespace

void BindLightClasses()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<Light>;
    binding.size = sizeof(Light);
    binding.callbacks.staticInitialize = &LightStaticInitialize;
    binding.callbacks.cleanup = &LightCleanup;
    BindNativeClass(NativeType::Light, binding);
    RegisterObjectTransfer<Light>();
}
