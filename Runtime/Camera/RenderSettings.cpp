#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ReflectionProbes.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "serialization/ConvertingRead.h"
#include "serialization/SerializationTypes.h"

namespace
{
BuiltinTextureLookup g_BuiltinTextureLookup = nullptr;

// The built-in "Soft.psd" texture's instance ID (see BuiltinTextureLookup).
int32_t BuiltinSpotCookie(bool load)
{
    return g_BuiltinTextureLookup != nullptr ? g_BuiltinTextureLookup("Soft.psd", load) : 0;
}

// The fog keywords of the built-in keyword set.
constexpr ShaderKeyword kKeywordFogLinear = 17;
constexpr ShaderKeyword kKeywordFogExp = 18;
constexpr ShaderKeyword kKeywordFogExp2 = 19;

ColorRGBAf ToLinear(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

ColorRGBAf ToLinearInLinearSpace(const ColorRGBAf& c)
{
    return GetActiveColorSpace() == kLinearColorSpace ? ToLinear(c) : c;
}

void SetBuiltinVector(GfxDevice& device, const char* name, float x, float y, float z, float w)
{
    int index = -1;
    if (FindBuiltinVectorParam(name, &index) && index >= 0)
        device.GetBuiltinParamValuesForWriting().SetVector(index, BuiltinVectorValue{x, y, z, w});
}

void SetBuiltinColor(GfxDevice& device, const char* name, const ColorRGBAf& c)
{
    SetBuiltinVector(device, name, c.r, c.g, c.b, c.a);
}

uint8_t ToByte(float v)
{
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Cube faces +X, -X, +Y, -Y, +Z, -Z: centre, u and v axes.
const Vector3f kFaceAxes[6][3] = {
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)}, {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},   {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
    {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, -1, 0)},  {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, -1, 0)},
};
} // namespace

RenderSettings* GetRenderSettingsPtr()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    return o != nullptr && o->Is<RenderSettings>() ? static_cast<RenderSettings*>(o) : nullptr;
}

float ExpSquaredFogFactor(float density, float distance)
{
    const float x = density * distance;
    return 1.0f - std::exp(-(x * x));
}

RenderSettings::RenderSettings(MemLabelId label) : LevelGameManager(label)
{
    m_AmbientProbe.Clear();
    m_AmbientProbeInUse.Clear();
}

void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = 0;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_UseRadianceAmbientProbe = false;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = 3;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_SpotCookie = PPtr<Texture2D>(BuiltinSpotCookie(false));
    m_HaloTexture = PPtr<Texture2D>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
    m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = m_FogDensity < 0.0f ? 0.0f : (m_FogDensity > 1.0f ? 1.0f : m_FogDensity);
    m_HaloStrength = m_HaloStrength < 0.0f ? 0.0f : (m_HaloStrength > 1.0f ? 1.0f : m_HaloStrength);
    // The nearest power of two (ties go up), within the probe resolution limits.
    const uint32_t value = static_cast<uint32_t>(m_DefaultReflectionResolution);
    uint32_t p = value - 1u;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1u;
    const uint32_t q = p / 2u;
    uint32_t nearest = (value - q) < (p - value) ? q : p;
    int32_t resolution = static_cast<int32_t>(nearest);
    if (nearest > 2048u || resolution > 2048)
        resolution = 2048;
    if (resolution < 16)
        resolution = 16;
    m_DefaultReflectionResolution = resolution;
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = m_ReflectionBounces < 1 ? 1 : (m_ReflectionBounces > 5 ? 5 : m_ReflectionBounces);
}

void RenderSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (mode == 0)
        ApplyAll();
}

bool RenderSettings::IsManagerInstance() const
{
    return GetRenderSettingsPtr() == this;
}

bool RenderSettings::SkyboxResolves() const
{
    return m_SkyboxMaterial.GetInstanceID() != 0 && PPtrDereference(m_SkyboxMaterial.GetInstanceID()) != nullptr;
}

template<class TransferFunction>
void RenderSettings::ConvertOldData(TransferFunction& transfer)
{
    if (transfer.IsVersionAtMost(1))
    {
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
        m_AmbientEquatorColor = m_AmbientSkyColor;
        m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = 3;
    }
    if (transfer.IsVersionAtMost(4) && m_AmbientMode == 3)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsVersionAtMost(5))
    {
        if (m_AmbientMode != 1 && GetActiveColorSpace() == kLinearColorSpace)
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
    if (transfer.IsVersionAtMost(6))
    {
        for (ColorRGBAf* c : {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor})
            *c = ColorRGBAf(c->r * m_AmbientIntensity, c->g * m_AmbientIntensity, c->b * m_AmbientIntensity, c->a * m_AmbientIntensity);
    }
    if (transfer.IsVersionAtMost(7))
        transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
    if (transfer.IsVersionAtMost(8))
        m_UseRadianceAmbientProbe = false;
}
template void RenderSettings::ConvertOldData<ConvertingReadTransfer>(ConvertingReadTransfer&);

namespace
{
// A global texture property bound to the texture (left as it is when the texture does not exist,
// as in a world without built-in textures).
void SetGlobalTextureProperty(ShaderPropertySheet& sheet, const char* name, Texture* texture)
{
    if (texture != nullptr)
        sheet.SetTextureByID(FastPropertyName(name), static_cast<int32_t>(texture->GetTextureID()), texture->GetDimension(), 0);
}
} // namespace

void RenderSettings::ApplyAll()
{
    if (!IsManagerInstance())
        return;
    if (ShaderPropertySheet* sheet = GetGlobalShaderProperties())
    {
        const float zero[4] = {0, 0, 0, 0};
        const float lightPos[4] = {0, 0, 0, 1};
        const float lightDir[4] = {0, 0, 1, 0};
        sheet->SetFloat(FastPropertyName("_LightAsQuad"), 0.0f);
        sheet->SetVector(FastPropertyName("_LightPos"), lightPos);
        sheet->SetVector(FastPropertyName("_LightDir"), lightDir);
        sheet->SetVector(FastPropertyName("_LightColor"), zero);
        sheet->SetVector(FastPropertyName("vivov_Lightmap_HDR"), zero);
        sheet->SetVector(FastPropertyName("vivov_DynamicLightmap_HDR"), zero);
        // Defaults the light and shadow code overwrite per draw: a draw without a light or a shadow
        // map samples full attenuation and no shadow.
        SetGlobalTextureProperty(*sheet, "_LightTextureB0", builtintex::GetAttenuationTexture());
        SetGlobalTextureProperty(*sheet, "_LightTexture0", builtintex::GetWhiteTexture());
        SetGlobalTextureProperty(*sheet, "_ShadowMapTexture", builtintex::GetWhiteTexture());
    }
    if (static_cast<Texture2D*>(m_SpotCookie) == nullptr)
        m_SpotCookie = PPtr<Texture2D>(BuiltinSpotCookie(true));
    UpdateAmbientProbe();
    UpdateFog();
    UpdateHaloFalloff();
    RefreshLightHalosAndFlares(0);
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

void SetBuiltinTextureLookup(BuiltinTextureLookup lookup)
{
    g_BuiltinTextureLookup = lookup;
}

int32_t RenderSettings::GetSpotCookieTextureID() const
{
    const Texture2D* cookie = m_SpotCookie;
    return cookie != nullptr ? static_cast<int32_t>(cookie->GetTextureID()) : 0;
}

void RenderSettings::UpdateHaloFalloff()
{
    ShaderPropertySheet* sheet = GetGlobalShaderProperties();
    if (sheet == nullptr)
        return;
    Texture2D* halo = m_HaloTexture;
    SetGlobalTextureProperty(*sheet, "_HaloFalloff", halo != nullptr ? halo : builtintex::GetHaloTexture());
}

void RenderSettings::RefreshLightHalosAndFlares(int selector)
{
    LightManager* lights = GetLightManagerPtr();
    if (lights == nullptr || selector < 0 || selector > 2)
        return;
    lights->ForEachLight([selector](Light& light) { light.RefreshHaloAndFlare(selector != 2, selector != 1); });
}

void RenderSettings::UpdateDefaultReflection()
{
    if (!IsManagerInstance())
        return;
    if (ReflectionProbes* probes = GetReflectionProbes())
    {
        const int32_t texture = m_DefaultReflectionMode != 0 ? m_CustomReflection.GetInstanceID() : m_GeneratedSkyboxReflection.GetInstanceID();
        probes->SetDefaultReflection(texture, m_ReflectionIntensity);
    }
}

void RenderSettings::UpdateAmbientProbe()
{
    SphericalHarmonicsL2& probe = m_AmbientProbeInUse;
    const bool skybox = SkyboxResolves();
    if (m_AmbientMode == 0 && skybox)
    {
        probe = m_AmbientProbe;
        const float scale = GammaToLinearSpace(m_AmbientIntensity);
        for (float& v : probe.sh)
            v *= scale;
        return;
    }
    if (m_AmbientMode == 4)
    {
        probe = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = ToLinear(m_AmbientSkyColor);
    const ColorRGBAf equator = ToLinear(m_AmbientEquatorColor);
    const ColorRGBAf ground = ToLinear(m_AmbientGroundColor);
    probe.Clear();
    if (m_AmbientMode == 3 || m_AmbientMode == 0)
    {
        probe.sh[0] += sky.r;
        probe.sh[9] += sky.g;
        probe.sh[18] += sky.b;
        return;
    }
    if (m_UseRadianceAmbientProbe)
    {
        probe.AddAmbient(equator);
        probe.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, sky.a - equator.a));
        probe.AddDirectionalLight(Vector3f(0, -1, 0),
                                  ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, ground.a - equator.a));
        return;
    }
    // Six 2x2 faces in 8 bits per channel, projected into the probe.
    const ColorRGBAf* faces[6] = {&equator, &equator, &sky, &ground, &equator, &equator};
    for (int f = 0; f < 6; ++f)
    {
        uint8_t pixels[16];
        const ColorRGBAf& c = *faces[f];
        for (int i = 0; i < 4; ++i)
        {
            pixels[i * 4 + 0] = ToByte(c.a);
            pixels[i * 4 + 1] = ToByte(c.r);
            pixels[i * 4 + 2] = ToByte(c.g);
            pixels[i * 4 + 3] = ToByte(c.b);
        }
        ImageView view(2, 2, kTexFormatARGB32, pixels);
        ProjectCubemapFaceToSH(probe, view, kFaceAxes[f][1], kFaceAxes[f][2], kFaceAxes[f][0], false);
    }
}

void RenderSettings::UpdateFog()
{
    const int32_t mode = m_Fog ? m_FogMode : 0;
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    float params[4] = {0, 0, 0, 0};
    if (mode != 0)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        const float d = mode == 1 ? end - start : 0.0f;
        const float inv = std::fabs(d) > 0.0001f ? 1.0f / d : 0.0f;
        params[0] = density * 1.2011224f;
        params[1] = density * 1.442695f;
        params[2] = mode == 1 ? -inv : 0.0f;
        params[3] = mode == 1 ? end * inv : 0.0f;
    }
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        SetBuiltinVector(device, "vivov_FogStart", start, start, start, start);
        SetBuiltinVector(device, "vivov_FogEnd", end, end, end, end);
        SetBuiltinVector(device, "vivov_FogDensity", density, density, density, density);
        SetBuiltinVector(device, "vivov_FogParams", params[0], params[1], params[2], params[3]);
        SetBuiltinColor(device, "vivov_FogColor", ToLinearInLinearSpace(m_FogColor));
    }
    if (PassStateContext* context = GetPassStateContextPtr())
    {
        context->keywords.Disable(kKeywordFogLinear);
        context->keywords.Disable(kKeywordFogExp);
        context->keywords.Disable(kKeywordFogExp2);
        if (mode == 3)
            context->keywords.Enable(kKeywordFogExp2);
        else if (mode == 2)
            context->keywords.Enable(kKeywordFogExp);
        else if (mode == 1)
            context->keywords.Enable(kKeywordFogLinear);
    }
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (!SkyboxResolves())
    {
        m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
        return;
    }
    float r = m_AmbientProbe.sh[0] * m_ReflectionIntensity;
    float g = m_AmbientProbe.sh[9] * m_ReflectionIntensity;
    float b = m_AmbientProbe.sh[18] * m_ReflectionIntensity;
    if (GetActiveColorSpace() == kGammaColorSpace)
    {
        r = LinearToGammaSpace(r);
        g = LinearToGammaSpace(g);
        b = LinearToGammaSpace(b);
    }
    m_IndirectSpecularColor = ColorRGBAf(r, g, b, m_ReflectionIntensity);
}

ColorRGBAf RenderSettings::GetLegacyAmbientColor() const
{
    const ColorRGBAf c = ToLinearInLinearSpace(m_AmbientSkyColor);
    return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f);
}

void RenderSettings::SetAmbientShaderParameters(GfxDevice& device) const
{
    SetBuiltinColor(device, "glstate_lightmodel_ambient", GetLegacyAmbientColor());
    SetBuiltinColor(device, "vivov_AmbientSky", ToLinearInLinearSpace(m_AmbientSkyColor));
    SetBuiltinColor(device, "vivov_AmbientEquator", ToLinearInLinearSpace(m_AmbientEquatorColor));
    SetBuiltinColor(device, "vivov_AmbientGround", ToLinearInLinearSpace(m_AmbientGroundColor));
    SetBuiltinColor(device, "vivov_IndirectSpecColor", m_IndirectSpecularColor);
    SetBuiltinColor(device, "vivov_ShadowColor", ToLinearInLinearSpace(m_SubtractiveShadowColor));
}

void RenderSettings::SetFogEnabled(bool value)
{
    m_Fog = value;
    UpdateFog();
}

void RenderSettings::SetFogColor(const ColorRGBAf& value)
{
    m_FogColor = value;
    UpdateFog();
}

void RenderSettings::SetFogDensity(float value)
{
    m_FogDensity = value;
    UpdateFog();
}

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& value)
{
    m_AmbientSkyColor = value;
    UpdateAmbientProbe();
}

void RenderSettings::SetSkyboxMaterial(int32_t material)
{
    m_SkyboxMaterial = PPtr<Material>(material);
    if (!SkyboxResolves() && m_DefaultReflectionMode != 1)
    {
        if (m_GeneratedSkyboxReflection.GetInstanceID() != 0 && PPtrDereference(m_GeneratedSkyboxReflection.GetInstanceID()) != nullptr)
            m_GeneratedSkyboxReflection = PPtr<Cubemap>();
    }
    UpdateIndirectSpecularColor();
}
