#pragma once
// RenderSettings: the per-scene lighting environment (manager slot 21): fog, ambient light (three
// colours, an intensity, a stored probe and the mode that combines them), the subtractive shadow
// colour, halo and flare strengths, the default reflection and the sun. Only the manager-context
// instance pushes anything to the shaders: ApplyAll on load and when the active scene changes,
// SetAmbientShaderParameters every camera render.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Misc/AssetTypeForwards.h"

class GfxDevice;

// Stored as "SphericalHarmonicsL2": 27 floats "sh[ 0]" .. "sh[26]".
struct StoredSphericalHarmonics
{
    SphericalHarmonicsL2* sh;
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[27] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
                                               "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
                                               "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < 27; ++i)
            transfer.Transfer(sh->sh[i], kNames[i]);
    }
};

// The instance ID of a built-in texture by name, 0 when it is not listed (the player installs it;
// without it the default spot cookie stays none). Without load only the listed ID is answered
// (safe while a scene loads on another thread); with load the texture is loaded, and a texture
// missing from the file answers 0 after the resource manager's error.
typedef int32_t (*BuiltinTextureLookup)(const char* name, bool load);
void SetBuiltinTextureLookup(BuiltinTextureLookup lookup);

class RenderSettings : public LevelGameManager
{
    DECLARE_NATIVE_CLASS(RenderSettings, LevelGameManager, RenderSettings)
public:
    explicit RenderSettings(MemLabelId label);
    ~RenderSettings() override = default;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Everything at once; nothing unless this is the manager-context instance.
    void ApplyAll();
    // The ambient, indirect specular and shadow colours into the device's built-in vectors.
    void SetAmbientShaderParameters(GfxDevice& device) const;
    ColorRGBAf GetLegacyAmbientColor() const;

    // Script setters: store the value unchanged, then refresh what depends on it.
    void SetFogEnabled(bool value);
    void SetFogColor(const ColorRGBAf& value);
    void SetFogDensity(float value);
    void SetAmbientSkyColor(const ColorRGBAf& value);
    void SetSkyboxMaterial(int32_t materialInstanceID);
    void SetHaloStrength(float value) { m_HaloStrength = value; }
    void SetFlareStrength(float value) { m_FlareStrength = value; }

    bool GetFogEnabled() const { return m_Fog; }
    int32_t GetFogMode() const { return m_FogMode; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    int32_t GetAmbientMode() const { return m_AmbientMode; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    SphericalHarmonicsL2& GetAmbientProbeForWriting() { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return m_AmbientProbeInUse; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    const ColorRGBAf& GetSubtractiveShadowColor() const { return m_SubtractiveShadowColor; }
    int32_t GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int32_t GetReflectionBounces() const { return m_ReflectionBounces; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    bool GetUseRadianceAmbientProbe() const { return m_UseRadianceAmbientProbe; }
    int32_t GetSkyboxMaterial() const { return m_SkyboxMaterial.GetInstanceID(); }
    int32_t GetSpotCookie() const { return m_SpotCookie.GetInstanceID(); }
    // The device texture of the default spot cookie; 0 when it does not resolve.
    int32_t GetSpotCookieTextureID() const;
    int32_t GetSun() const { return m_Sun.GetInstanceID(); }
    void SetSun(int32_t lightInstanceID) { m_Sun = PPtr<Light>(lightInstanceID); }

    void UpdateAmbientProbe();
    void UpdateFog();
    // "_HaloFalloff": the halo texture, or the built-in halo texture when none is set.
    void UpdateHaloFalloff();
    // Halos (selector 0 or 1) and flares (0 or 2) of every registered light follow the settings.
    void RefreshLightHalosAndFlares(int selector);
    void UpdateIndirectSpecularColor();
    // Hands the default reflection (custom or generated cube) and its intensity to the probes.
    void UpdateDefaultReflection();

private:
    bool IsManagerInstance() const;
    bool SkyboxResolves() const;

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = 0;
    ColorRGBAf m_SubtractiveShadowColor;
    SphericalHarmonicsL2 m_AmbientProbeInUse;
    bool m_UseRadianceAmbientProbe = false;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int32_t m_FogMode = 3;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity = 1.0f;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor{0, 0, 0, 1};

    template<class TransferFunction>
    void ConvertOldData(TransferFunction& transfer);
};

// The settings in manager slot 21, or null.
RenderSettings* GetRenderSettingsPtr();
float ExpSquaredFogFactor(float density, float distance);
// The renames of old data and the active-scene hook.
void BindRenderSettingsClass();

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(9);
    transfer.Transfer(m_Fog, "m_Fog");
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SubtractiveShadowColor, "m_SubtractiveShadowColor");
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection");
    StoredSphericalHarmonics probe{&m_AmbientProbe};
    transfer.Transfer(probe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    transfer.Transfer(m_Sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");
    transfer.Transfer(m_UseRadianceAmbientProbe, "m_UseRadianceAmbientProbe");
    if constexpr (TransferFunction::kIsConvertingRead)
        ConvertOldData(transfer);
}
