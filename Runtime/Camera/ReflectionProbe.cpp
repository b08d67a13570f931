// The reflection probe component: defaults, consistency rules, its entry in the manager's list and
// the texture it offers to shading.

#include "Runtime/Camera/ReflectionProbe.h"

#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/SerializationTypes.h"

ReflectionProbe::ReflectionProbe(MemLabelId label) : Behaviour(label)
{
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
}

ReflectionProbe::~ReflectionProbe()
{
    // A probe destroyed while registered never went through RemoveFromManager: drop it here so the
    // manager keeps no dangling pointer.
    if (ReflectionProbes* manager = GetReflectionProbes())
        if (manager->IsListed(*this))
            manager->UnregisterProbe(*this);
    ReleaseRealtimeTexture();
}

void ReflectionProbe::DetachRenderTargets()
{
    // A detached pair goes back to the pool; otherwise it would stay taken for good.
    if (m_Targets != nullptr)
        m_Targets->free = true;
    m_Targets = nullptr;
}

void ReflectionProbe::Reset()
{
    Super::Reset();
    m_Type = kTypeCube;
    m_Mode = kModeBaked;
    m_RefreshMode = kRefreshOnAwake;
    m_TimeSlicingMode = kSliceAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_Importance = 1;
    m_CustomBakedTexture = PPtr<Texture>();
    m_BakedTexture = PPtr<Texture>();
    m_RequestFrame = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    // Written so that NaN takes the lower bound too.
    m_NearClip = m_NearClip > 0.01f ? m_NearClip : 0.01f;
    m_ShadowDistance = m_ShadowDistance > 0.0f ? m_ShadowDistance : 0.0f;
    m_FarClip = m_FarClip > m_NearClip + 1e-5f ? m_FarClip : m_NearClip + 1e-5f;
    m_IntensityMultiplier = m_IntensityMultiplier > 0.0f ? m_IntensityMultiplier : 0.0f;
    m_BlendDistance = m_BlendDistance > 0.0f ? m_BlendDistance : 0.0f;
    m_Importance = m_Importance > 0 ? m_Importance : static_cast<int16_t>(0);
}

void ReflectionProbe::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    m_NeedsUpdate = true;
    ReflectionProbes* manager = GetReflectionProbes();
    if (m_Mode == kModeRealtime && manager != nullptr)
    {
        if (!IsWorldPlaying())
        {
            ReleaseRealtimeTexture();
            manager->ScheduleUpdate(*this, 3, 63);
        }
        else if (m_RefreshMode == kRefreshOnAwake)
        {
            manager->ScheduleUpdate(*this, 3, 63);
        }
    }
    if (m_Mode == kModeRealtime && m_HDR)
    {
        ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
        if (hooks.hdrFormatRenders != nullptr && !hooks.hdrFormatRenders())
        {
            WarningStringObject("HDR Render Texture not supported, disabling HDR on reflection probe.", GetInstanceID());
            m_HDR = false;
        }
    }
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    manager->RegisterProbe(*this);
    m_NeedsUpdate = true;
    if (m_Mode == kModeRealtime && m_RefreshMode == kRefreshEveryFrame && manager->IsListed(*this))
        manager->ScheduleUpdate(*this, 3, 63);
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->UnregisterProbe(*this);
    ReleaseRealtimeTexture();
}

void ReflectionProbe::ReleaseRealtimeTexture()
{
    if (m_RealtimeTexture != 0)
    {
        ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
        if (hooks.destroyTexture != nullptr)
            hooks.destroyTexture(m_RealtimeTexture);
        m_RealtimeTexture = 0;
    }
    m_HasValidRealtimeTexture = false;
    DetachRenderTargets();
    if (m_CullIndex >= 0)
        if (ReflectionProbes* manager = GetReflectionProbes())
            manager->UpdateProbeTexture(*this, CurrentTexture());
}

int32_t ReflectionProbe::CurrentTexture() const
{
    switch (m_Mode)
    {
        case kModeCustom:
            return m_CustomBakedTexture.GetInstanceID();
        case kModeRealtime:
            if (m_ExternalTarget != 0 && PPtrDereference(m_ExternalTarget) != nullptr)
                return m_ExternalTarget;
            if (m_RealtimeTexture != 0 && m_HasValidRealtimeTexture)
                return m_RealtimeTexture;
            return m_BakedTexture.GetInstanceID();
        case kModeBaked:
            return m_BakedTexture.GetInstanceID();
        default:
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Unknown probe mode: %d", m_Mode);
            ErrorStringObject(message, GetInstanceID());
            return 0;
        }
    }
}

Vector4f ReflectionProbe::TextureDecodeValues() const
{
    return TextureDecodeValuesFor(CurrentTexture(), m_IntensityMultiplier);
}

Vector3f ReflectionProbe::GetPosition() const
{
    Transform* t = QueryComponent<Transform>();
    return t != nullptr ? t->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f ReflectionProbe::BoxCenter() const
{
    return GetPosition() + m_BoxOffset;
}

Vector3f ReflectionProbe::BoxExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x), std::fabs(m_BoxSize.y), std::fabs(m_BoxSize.z)) * 0.5f;
}

bool ReflectionProbe::UsesHDRTarget() const
{
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    return m_HDR && (hooks.hdrFormatRenders == nullptr || hooks.hdrFormatRenders());
}

void BindReflectionProbeClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<ReflectionProbe>;
    binding.size = sizeof(ReflectionProbe);
    BindNativeClass(NativeType::ReflectionProbe, binding);
    RegisterObjectTransfer<ReflectionProbe>();
}
