#pragma once
// Light: the scene component that makes a light (spot, directional, point, two area kinds). The
// component is thin: every parameter lives in a reference-counted LightSettingsBlock that culling,
// the render loops and shadow jobs may still hold while the light changes, so the light copies its
// block before any change. It keeps the block's matrices in step with its transform, tells the
// LightManager about every change, holds a halo entry and a flare slot while it shows them, and
// reads and writes the light's stored form (version 8; older data converted).

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Utilities/BitField.h"

class Transform;

// Whether the project renders in the linear colour space.
bool LightUsesLinearColorSpace();

// The stored form of the bake mode pair.
struct LightmapBakeModeRef
{
    int32_t* type;
    int32_t* mixed;
    static const char* GetTypeString() { return "LightmapBakeMode"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(*type, "lightmapBakeType");
        t.Transfer(*mixed, "mixedLightingMode");
    }
};

class Light : public Behaviour
{
    DECLARE_NATIVE_CLASS(Light, Behaviour, Light)
public:
    explicit Light(MemLabelId label);
    ~Light() override;

    void Reset() override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The block culling reads (never null between construction and destruction).
    LightSettingsBlock* GetSharedLightData() const { return m_SharedData; }
    // Copy on write: the block this light may change.
    LightSettingsBlock& GetWritableLightData() { return *LightSettingsBlock::GetWritable(m_SharedData); }

    // ---- script face ----
    int32_t GetType() const { return m_SharedData->m_Type; }
    void SetType(int32_t type);
    const ColorRGBAf& GetColor() const { return m_SharedData->m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_SharedData->m_Intensity; }
    void SetIntensity(float intensity);
    float GetRange() const { return m_SharedData->m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_SharedData->m_SpotAngle; }
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_SharedData->m_CookieSize; }
    void SetCookieSize(float size);
    float GetShadowStrength() const { return m_SharedData->m_Shadows.m_Strength; }
    void SetShadowStrength(float strength);
    PPtr<Texture> GetCookie() const { return PPtr<Texture>(m_SharedData->m_Cookie); }
    void SetCookie(PPtr<Texture> cookie);
    PPtr<Flare> GetFlare() const { return m_Flare; }
    void SetFlare(PPtr<Flare> flare);
    bool GetDrawHalo() const { return m_SharedData->m_DrawHalo; }
    void SetDrawHalo(bool draw);
    // Shadow bias, normal bias and near plane, and the colour temperature, stored as given.
    void SetShadowBias(float bias);
    void SetShadowNormalBias(float bias);
    void SetShadowNearPlane(float nearPlane);
    void SetColorTemperature(float kelvin);

    // Copy on write, cookie validity, the block's pre-calculation, halo and flare.
    void Refresh();
    // The LightManager's call for a light whose transform moved.
    void OnTransformChanged();
    // Before reading positions: brings every moved light up to date when this one may be stale.
    void CatchUpTransform();
    // After the graphics settings changed the light-colour rule.
    void RefreshColor(bool linearIntensity);

    // ---- manager bookkeeping ----
    bool IsInLightList() const { return m_InLightList; }
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareSlot() const { return m_FlareSlot; }
    Transform* GetLightTransform() const;
    // The culling mask of the scene holding the light.
    uint64_t GetSceneCullingMask() const { return 0x8000000000000000ull; }
    // The render settings' refresh: the light's halo entry and flare slot follow its settings again.
    void RefreshHaloAndFlare(bool halo, bool flare)
    {
        if (halo)
            UpdateHalo();
        if (flare)
            UpdateFlare();
    }

private:
    friend class LightManager;
    template<class TransferFunction>
    void ConvertOldData(TransferFunction& transfer, bool actuallyLightmapped);
    bool IsActiveAndEnabled() const;
    void NotifyChanged();
    void UpdateMatricesFromTransform(LightSettingsBlock& data);
    void UpdateHalo();
    void UpdateFlare();
    void ReleaseFlareSlot();
    void Precalculate(LightSettingsBlock& data);

    Light* m_ListNext = nullptr;
    Light* m_ListPrevious = nullptr;
    bool m_InLightList = false;
    LightSettingsBlock* m_SharedData = nullptr;
    PPtr<Flare> m_Flare;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareSlot = -1;
};

// The linear-to-sRGB curve of halo colours and old intensities.
float LightLinearToGammaCurve(float x);

// The texture facts of a cookie (the textures live above the cameras); false when not a texture.
typedef bool (*LightCookieLookup)(int32_t instanceID, LightCookieInfo& out);
void SetLightCookieLookup(LightCookieLookup lookUp);
LightCookieLookup GetLightCookieLookup();

// Registers the light class (factory, field renames, transfers) and the colour refresh of every
// light when the graphics settings change.
void BindLightClasses();

// ---- stored forms ----

template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_CustomResolution, "m_CustomResolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_NormalBias, "m_NormalBias");
    transfer.Transfer(m_NearPlane, "m_NearPlane");
}

template<class TransferFunction>
void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
    transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
    LightmapBakeModeRef mode{&lightmapBakeType, &mixedLightingMode};
    transfer.Transfer(mode, "lightmapBakeMode");
    transfer.Transfer(isBaked, "isBaked");
    transfer.Align();
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(1))
        {
            isBaked = false;
            probeOcclusionLightIndex = -1;
            occlusionMaskChannel = -1;
            lightmapBakeType = 4;
            int32_t mask = 0;
            transfer.Transfer(mask, "lightmapBakeMask");
            if ((mask & 1) != 0)
            {
                if ((mask & (1 << 17)) != 0)
                {
                    lightmapBakeType = 1;
                    mixedLightingMode = 0;
                }
                else
                {
                    lightmapBakeType = 4;
                }
                isBaked = true;
            }
            else if ((mask & 2) != 0)
            {
                lightmapBakeType = 2;
                isBaked = true;
            }
            else if ((mask & 12) != 0)
            {
                lightmapBakeType = 1;
                mixedLightingMode = (mask & 4) != 0 ? 1 : 2;
                isBaked = true;
            }
        }
    }
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // The reader works on a block of its own.
    LightSettingsBlock& d = transfer.IsReading() ? GetWritableLightData() : *m_SharedData;
    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    PPtr<Texture> cookie(d.m_Cookie);
    transfer.Transfer(cookie, "m_Cookie");
    if (transfer.IsReading())
        d.m_Cookie = cookie.GetInstanceID();
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    transfer.Transfer(d.m_BakingOutput, "m_BakingOutput");
    bool actuallyLightmapped = false;
    if constexpr (TransferFunction::kIsConvertingRead)
        if (transfer.IsVersionAtMost(6))
            transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    BitField32 mask;
    mask.m_Bits = d.m_CullingMask;
    transfer.Transfer(mask, "m_CullingMask");
    d.m_CullingMask = mask.m_Bits;
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_LightShadowCasterMode, "m_LightShadowCasterMode");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize");
    transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
    transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
    transfer.Transfer(d.m_UseColorTemperature, "m_UseColorTemperature");
    transfer.Align();
    if constexpr (TransferFunction::kIsConvertingRead)
        ConvertOldData(transfer, actuallyLightmapped);
}

template<class TransferFunction>
void Light::ConvertOldData(TransferFunction& transfer, bool actuallyLightmapped)
{
    LightSettingsBlock& d = *m_SharedData;
    if (transfer.IsVersionAtMost(2))
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    if (transfer.IsVersionAtMost(6))
    {
        d.m_BakingOutput.probeOcclusionLightIndex = -1;
        if (actuallyLightmapped)
        {
            d.m_BakingOutput.lightmapBakeType = 2;
            d.m_BakingOutput.isBaked = true;
        }
        else
        {
            d.m_BakingOutput.lightmapBakeType = 4;
            d.m_BakingOutput.mixedLightingMode = 2;
            d.m_BakingOutput.isBaked = false;
        }
    }
    if (transfer.IsVersionAtMost(5))
    {
        d.m_Intensity *= 2.0f;
        if (LightUsesLinearColorSpace())
            d.m_Intensity = LightLinearToGammaCurve(d.m_Intensity);
    }
    if (transfer.IsVersionAtMost(7))
    {
        d.m_ColorTemperature = 6570.0f;
        d.m_UseColorTemperature = false;
    }
}
