// Capturing a reflection probe: the manager's hidden camera is pointed at the probe, takes the
// probe's camera settings and renders the cube faces (or a card's orthographic view) into the
// probe's capture texture; the pair's convolution fills the mips.

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/RotationHelpers.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transform/Transform.h"

namespace
{
int g_CubeCapturesInProgress = 0;

// The quality level's shadow distance is the probe's for the capture, and put back afterwards.
class ShadowDistanceScope
{
public:
    explicit ShadowDistanceScope(float distance)
    {
        m_Quality = GetQualitySettingsPtr();
        if (m_Quality == nullptr)
            return;
        m_Saved = m_Quality->GetCurrent().shadowDistance;
        m_Quality->GetCurrentForWriting().shadowDistance = distance;
    }
    ~ShadowDistanceScope()
    {
        if (m_Quality != nullptr)
            m_Quality->GetCurrentForWriting().shadowDistance = m_Saved;
    }

private:
    QualitySettings* m_Quality = nullptr;
    float m_Saved = 0.0f;
};

void ApplyProbeCameraSettings(Camera& camera, const ReflectionProbe& probe)
{
    // The background goes through 8 bits per channel, opaque.
    ColorRGBA32 bytes = ToColorRGBA32(probe.m_BackGroundColor);
    bytes.a = 255;
    camera.SetNear(probe.m_NearClip);
    camera.SetFar(probe.m_FarClip);
    camera.SetCullingMask(probe.m_CullingMask.m_Bits);
    camera.SetBackgroundColor(ToColorRGBAf(bytes));
    camera.SetClearFlags(probe.m_ClearFlags);
}

bool IsFloatTarget(int32_t texture)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    RenderTextureTargetInfo info;
    return hooks.renderTextureInfo != nullptr && hooks.renderTextureInfo(texture, info) && info.floatingPoint;
}
} // namespace

int GetCubeCapturesInProgress()
{
    return g_CubeCapturesInProgress;
}

bool ProbeTexturesUseMipMaps()
{
    return GetGraphicsCaps().hasRenderTextureMipmaps != 0;
}

void CaptureProbe(ProbeRenderTargets& targets, ReflectionProbe& probe, int32_t faceMask, bool occlusionCulling)
{
    switch (probe.m_Type)
    {
        case ReflectionProbe::kTypeCube:
            CaptureCubeProbeFaces(probe, targets.capture, faceMask, occlusionCulling);
            break;
        case ReflectionProbe::kTypeCard:
            CaptureCardProbe(probe, targets.capture, occlusionCulling);
            break;
        default:
            break;
    }
}

void CaptureCubeProbeFaces(ReflectionProbe& probe, int32_t texture, int32_t faceMask, bool occlusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbes();
    Camera* camera = manager != nullptr ? manager->GetCaptureCamera() : nullptr;
    if (camera == nullptr || texture == 0)
        return;
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    if (hooks.discardContents != nullptr)
        hooks.discardContents(texture, faceMask == 63, true);
    if (Transform* t = camera->QueryComponent<Transform>())
        t->SetPositionAndRotation(probe.GetPosition(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    camera->SetOrthographic(false);
    camera->SetUseOcclusionCulling(occlusionCulling);
    camera->SetAllowHDR(IsFloatTarget(texture));
    ++g_CubeCapturesInProgress;
    {
        ShadowDistanceScope shadows(probe.m_ShadowDistance);
        ApplyProbeCameraSettings(*camera, probe);
        camera->SetAspect(1.0f);
        if (hooks.renderToCubemap != nullptr)
            hooks.renderToCubemap(*camera, texture, faceMask);
    }
    --g_CubeCapturesInProgress;
}

void CaptureCardProbe(ReflectionProbe& probe, int32_t texture, bool occlusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbes();
    Camera* camera = manager != nullptr ? manager->GetCaptureCamera() : nullptr;
    Transform* probeTransform = probe.QueryComponent<Transform>();
    if (camera == nullptr || probeTransform == nullptr || texture == 0)
        return;
    const Matrix4x4f m = probeTransform->GetLocalToWorldMatrix();
    const Vector3f scale = probeTransform->GetWorldScaleLossy();
    const float width = std::max(scale.x, 0.01f);
    const float height = std::max(scale.y, 0.01f);
    const Vector3f forward = m.GetColumn3(2);
    const Vector3f up = m.GetColumn3(1);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    LookRotationToQuaternion(-forward, -up, rotation);
    if (Transform* t = camera->QueryComponent<Transform>())
        t->SetPositionAndRotation(m.GetPosition() + forward * probe.m_NearClip, rotation);
    ShadowDistanceScope shadows(probe.m_ShadowDistance);
    ApplyProbeCameraSettings(*camera, probe);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(height);
    camera->SetAspect(width / height);
    camera->SetUseOcclusionCulling(occlusionCulling);
    camera->SetTargetTexture(PPtr<RenderTexture>(texture));
    if (IsGfxDevice())
        RenderCameraOnDemand(*camera, kCameraRenderActivateTarget, nullptr, 0, &DefaultPerformRender);
}

bool ConvolveProbeTextures(ProbeRenderTargets& targets, int skipCopy, int faceMask, int firstMip, int lastMip, int finish)
{
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    if (hooks.mipCount == nullptr || hooks.mipCount(targets.capture) <= 1 || hooks.convolveCubemap == nullptr)
        return false;
    // The convolution answers -1 on failure: that is no success.
    const int result = hooks.convolveCubemap(targets.capture, targets.second, skipCopy, faceMask, firstMip, lastMip, finish);
    return result > 0;
}
