#pragma once
// ReflectionProbe: the component that places a reflection cubemap in the scene. It holds a box
// volume around its game object, the texture to sample (baked, custom, or rendered at run time)
// and the settings its captures use. The ReflectionProbes manager lists the enabled probes, runs
// their captures and publishes the cube probes to culling and shading; the probe owns the render
// texture of its last realtime capture.

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Utilities/BitField.h"

struct ProbeRenderTargets;
// The light colour curve (linear to gamma) that old intensities are converted with.
float LightLinearToGammaCurve(float x);

class ReflectionProbe : public Behaviour
{
    DECLARE_NATIVE_CLASS(ReflectionProbe, Behaviour, ReflectionProbe)
public:
    enum Type
    {
        kTypeCube = 0,
        kTypeCard = 1,
    };
    enum Mode
    {
        kModeBaked = 0,
        kModeRealtime = 1,
        kModeCustom = 2,
    };
    enum RefreshMode
    {
        kRefreshOnAwake = 0,
        kRefreshEveryFrame = 1,
    };
    enum TimeSlicing
    {
        kSliceAllFacesAtOnce = 0,
        kSliceIndividualFaces = 1,
        kSliceNone = 2,
    };

    explicit ReflectionProbe(MemLabelId label);
    ~ReflectionProbe() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Destroys the realtime render texture and writes the probe's current texture into its
    // culling-data slot.
    void ReleaseRealtimeTexture();
    // The instance ID of the texture shaders sample (0 for none).
    int32_t CurrentTexture() const;
    // The HDR decode values of the current texture for the intensity multiplier.
    Vector4f TextureDecodeValues() const;
    Vector3f BoxCenter() const;
    Vector3f BoxExtents() const;
    Vector3f GetPosition() const;
    // Queues a capture (see ReflectionProbes); answers the frame of the request.
    int32_t RequestCapture(int32_t timeSlicing, int32_t targetTexture, bool force);
    // HDR capture: asked for, and the device's default HDR format is a high-dynamic-range one.
    bool UsesHDRTarget() const;
    // Lets go of the capture targets (they return to the manager's pool).
    void DetachRenderTargets();

    // ---- fields ----
    int32_t m_Type = kTypeCube;
    int32_t m_Mode = kModeBaked;
    int32_t m_RefreshMode = kRefreshOnAwake;
    int32_t m_TimeSlicingMode = kSliceAllFacesAtOnce;
    int32_t m_Resolution = 128;
    int32_t m_UpdateFrequency = 0;
    Vector3f m_BoxSize{10.0f, 10.0f, 10.0f};
    Vector3f m_BoxOffset{0.0f, 0.0f, 0.0f};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};
    BitField32 m_CullingMask;
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;
    int16_t m_Importance = 1;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;

    // ---- run-time state (the manager's bookkeeping) ----
    bool m_RenderPending = false;
    int32_t m_LastCompletedFrame = -9999;
    int32_t m_RequestFrame = -1;
    int32_t m_CullIndex = -1;
    bool m_NeedsUpdate = true;
    int32_t m_RealtimeTexture = 0; // owned render texture (instance ID)
    ProbeRenderTargets* m_Targets = nullptr;
    int32_t m_ExternalTarget = 0;
    bool m_HasValidRealtimeTexture = false;
};

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Type, "m_Type", 0x800000);
    transfer.Transfer(m_Mode, "m_Mode", 0x800000);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", 0x800000);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", 0x800000);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", 0x800000);
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    // Version 1 kept the intensity in linear space.
    if constexpr (TransferFunction::kIsConvertingRead)
        if (transfer.IsVersionAtMost(1))
            m_IntensityMultiplier = LightLinearToGammaCurve(m_IntensityMultiplier);
}

// Registers the class (factory and transfers).
void BindReflectionProbeClass();
