// The camera component: construction and reset defaults, the consistency rules, registration with
// the RenderManager, the properties with their side effects and the target bookkeeping.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraIntermediateRenderers.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"

namespace
{
std::vector<Camera*>& AllCamerasList()
{
    static std::vector<Camera*> cameras;
    return cameras;
}

// h is half the sensor height; the focal length stays where the field of view is within 0..180.
constexpr float kFocalLengthMinDivisor = 114.58831f;
constexpr float kFocalLengthMaxDivisor = 8.726646e-8f;
constexpr float kDegreesPerHalfRadian = 114.59156f;
constexpr float kDegToRad = 0.017453292f;
} // namespace

CameraServiceHooks& GetCameraServiceHooks()
{
    static CameraServiceHooks hooks;
    return hooks;
}

const std::vector<Camera*>& Camera::GetAllCameras()
{
    return AllCamerasList();
}

Camera::Camera(MemLabelId label) : Behaviour(label)
{
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    m_ShadowMapCache = ShadowMapCache::Create();
    AllCamerasList().push_back(this);
}

Camera::~Camera()
{
    DeleteCameraRenderLoopHolder(m_RenderLoopHolder);
    m_RenderLoopHolder = nullptr;
    // Textures still cached go back to the pool before the cache goes.
    if (m_ShadowMapCache != nullptr)
        m_ShadowMapCache->Clear();
    ShadowMapCache::Destroy(m_ShadowMapCache);
    m_ShadowMapCache = nullptr;
    // A camera that never went through clean-up (destroyed while unregistered) still leaves the list.
    std::vector<Camera*>& all = AllCamerasList();
    auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end())
    {
        *it = all.back();
        all.pop_back();
    }
}

void Camera::Reset()
{
    Super::Reset();
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_ProjectionMatrixMode = kProjectionImplicit;
    m_SensorSize = Vector2f(36.0f, 24.0f);
    m_LensShift = Vector2f(0.0f, 0.0f);
    m_FocalLength = 50.0f;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_RenderingPath = -1;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_Aspect = 1.0f;
    m_OpaqueSortMode = 0;
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    m_UseGraphicsSettingsTransparencySort = true;
    m_SavedFieldOfView = 0.0f;
    m_SceneCullingMask = 0x8000000000000000ull;
    MarkProjectionsStale();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
    if (m_Orthographic)
    {
        m_ProjectionMatrixMode = kProjectionImplicit;
    }
    else if (m_ProjectionMatrixMode == kProjectionPhysical)
    {
        m_SensorSize.x = std::max(m_SensorSize.x, 0.1f);
        m_SensorSize.y = std::max(m_SensorSize.y, 0.1f);
        if (m_AutoAspect)
            ResetAspect();
        UpdatePhysicalFieldOfView();
    }
    if (m_ProjectionMatrixMode != kProjectionExplicit)
        m_AutoSkyProjection = true;
    if (m_FieldOfView < 1e-5f)
        m_FieldOfView = 1e-5f;
    else if (m_FieldOfView > 179.0f)
        m_FieldOfView = 179.0f;
    MarkProjectionsStale();
}

void Camera::CleanupBeforeDestroy()
{
    m_RenderEventCallbacks.clear();
    if (LODGroupManager* lod = GetLODGroupManagerPtr())
        lod->RemoveCamera(GetInstanceID());
    if (GetCameraRenderHooks().cameraDestroyed != nullptr)
        GetCameraRenderHooks().cameraDestroyed(*this);
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (m_TargetTexture.GetInstanceID() != 0 && hooks.releaseRenderTexture != nullptr)
        hooks.releaseRenderTexture(m_TargetTexture.GetInstanceID());
    std::vector<Camera*>& all = AllCamerasList();
    auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end())
    {
        *it = all.back();
        all.pop_back();
    }
    if (hooks.releaseCameraResources != nullptr && GetInstanceID() != 0)
        hooks.releaseCameraResources(GetInstanceID());
    GetCameraIntermediateRenderers().Remove(GetInstanceID());
    Super::CleanupBeforeDestroy();
}

void Camera::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 1) == 0 && IsRegistered())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
    if ((mode & 4) != 0 && GetCameraServiceHooks().registerImageFilters != nullptr)
        GetCameraServiceHooks().registerImageFilters(*this);
    MarkProjectionsStale();
    if (m_AutoAspect)
        ResetAspect();
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(this);
    if (m_AutoAspect)
        ResetAspect();
    if (Transform* transform = IsAttached() ? QueryComponent<Transform>() : nullptr)
        m_LastPosition = transform->GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_NonJitteredProjectionValid = false;
    ResetPreviousViewProjection();
}

void Camera::RemoveFromManager()
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (hooks.releaseCameraResources != nullptr)
        hooks.releaseCameraResources(GetInstanceID());
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

// ---- properties ----

void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionsStale();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionsStale();
}

void Camera::SetFov(float value)
{
    // No VR device drives a camera here, so the value always applies.
    m_FieldOfView = std::clamp(value, 1e-5f, 179.0f);
    MarkProjectionsStale();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        m_FocalLength = m_SensorSize.y * 0.5f / std::tan(m_FieldOfView * kDegToRad * 0.5f);
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionsStale();
}

void Camera::SetOrthographic(bool value)
{
    if (m_Orthographic == value)
        return;
    m_ProjectionMatrixMode = kProjectionImplicit;
    m_Orthographic = value;
    MarkProjectionsStale();
}

void Camera::SetDepth(float value)
{
    m_Depth = value;
    if (IsRegistered())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
}

void Camera::SetAspect(float value)
{
    m_Aspect = value;
    m_AutoAspect = false;
    MarkProjectionsStale();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        RecomputeGateFit();
}

bool Camera::IsStereoEnabled() const
{
    // Requested by a VR device driving the camera (never present here) or by a stereo screen.
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || !screen->IsStereoscopic())
        return false;
    if (!IsWorldPlaying() && m_CameraType == kCameraTypeVR)
        return true;
    // A loaded target texture renders stereo only when made for it, which no texture here is.
    return Object::IDToPointerMaybeThreaded(m_TargetTexture.GetInstanceID(), false) == nullptr;
}

void Camera::ResetAspect()
{
    const Rectf r = GetPixelRect();
    m_Aspect = r.height != 0.0f ? r.width / r.height : 1.0f;
    m_AutoAspect = true;
    MarkProjectionsStale();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        RecomputeGateFit();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_AutoAspect)
        ResetAspect();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalFieldOfView();
}

void Camera::SetLayerCullDistances(const float distances[32])
{
    std::copy(distances, distances + 32, m_LayerCullDistances);
}

void Camera::SetSensorSize(const Vector2f& size)
{
    m_SensorSize = size;
    MarkProjectionsStale();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalFieldOfView();
}

void Camera::SetLensShift(const Vector2f& shift)
{
    m_LensShift = shift;
    MarkProjectionsStale();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        RecomputeGateFit();
}

void Camera::SetGateFit(int32_t mode)
{
    m_GateFitMode = mode;
    MarkProjectionsStale();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        RecomputeGateFit();
}

void Camera::SetFocalLength(float value)
{
    m_FocalLength = value;
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalFieldOfView();
}

void Camera::SetUsePhysicalProperties(bool value)
{
    if (value)
    {
        if (m_ProjectionMatrixMode == kProjectionPhysical)
            return;
        m_ProjectionMatrixMode = kProjectionPhysical;
        m_Orthographic = false;
        MarkProjectionsStale();
        UpdatePhysicalFieldOfView();
    }
    else if (m_ProjectionMatrixMode == kProjectionPhysical)
    {
        m_ProjectionMatrixMode = kProjectionImplicit;
        MarkProjectionsStale();
    }
}

void Camera::UpdatePhysicalFieldOfView()
{
    const float h = m_SensorSize.y * 0.5f;
    m_FocalLength = std::clamp(m_FocalLength, h / kFocalLengthMinDivisor, h / kFocalLengthMaxDivisor);
    m_FieldOfView = std::atan(h / m_FocalLength) * kDegreesPerHalfRadian;
    MarkProjectionsStale();
    RecomputeGateFit();
}

float Camera::GetAnimatedFieldOfView() const
{
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        return 2.0f * std::atan(0.5f * m_SensorSize.y / m_FocalLength) * (180.0f / 3.14159265f);
    return m_FieldOfView;
}

void Camera::SetAnimatedFieldOfView(float value)
{
    if (m_ProjectionMatrixMode != kProjectionPhysical)
        SetFov(value);
}

void Camera::ResetProjectionMatrix()
{
    m_ProjectionMatrixMode = kProjectionImplicit;
    m_AutoSkyProjection = true;
    MarkProjectionsStale();
}

// ---- target ----

void Camera::SetTargetTexture(PPtr<RenderTexture> texture)
{
    SetTargetBuffers(texture.GetInstanceID());
    m_ExplicitTargetBuffers = false;
}

void Camera::SetTargetBuffers(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth)
{
    count = std::clamp(count, 1, 8);
    for (int i = 0; i < 8; ++i)
        m_TargetColorBuffers[i] = i < count && colors != nullptr ? colors[i] : nullptr;
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    m_ExplicitTargetBuffers = true;
    SetTargetBuffers(0);
}

int Camera::ResetTargetBuffersUsing(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    GfxDevice* device = GetGfxDevicePtr();
    RenderSurfaceBase* backColor = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    RenderSurfaceBase* backDepth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    int reset = 0;
    const std::vector<Camera*> cameras = AllCamerasList();
    for (Camera* camera : cameras)
    {
        bool uses = depth != nullptr && camera->m_TargetDepthBuffer == depth;
        for (int i = 0; i < camera->m_TargetColorBufferCount && !uses; ++i)
            uses = color != nullptr && camera->m_TargetColorBuffers[i] == color;
        if (!uses)
            continue;
        camera->SetTargetTexture(PPtr<RenderTexture>());
        camera->m_TargetColorBuffers[0] = backColor;
        for (int i = 1; i < 8; ++i)
            camera->m_TargetColorBuffers[i] = nullptr;
        camera->m_TargetColorBufferCount = 1;
        camera->m_TargetDepthBuffer = backDepth;
        ++reset;
    }
    return reset;
}

void Camera::SetTargetBuffers(int32_t texture)
{
    if (texture == m_TargetTexture.GetInstanceID() && texture == m_CurrentTarget)
        return;
    m_TargetTexture = PPtr<RenderTexture>(texture);
    m_CurrentTarget = texture;
    if (m_AutoAspect)
        ResetAspect();
    // Moving between the on-screen and off-screen lists.
    if (IsRegistered() && !m_InRender)
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
}

void Camera::OnRenderTextureRelease(int32_t texture)
{
    if (texture == 0)
        return;
    for (Camera* camera : AllCamerasList())
    {
        if (camera->m_TargetTexture.GetInstanceID() == texture || camera->m_CurrentTarget == texture)
        {
            const bool explicitBuffers = camera->m_ExplicitTargetBuffers;
            camera->m_CurrentTarget = 0;
            if (explicitBuffers && camera->m_TargetTexture.IsNull() && camera->GetEnabled())
            {
                char message[512];
                std::snprintf(message, sizeof(message),
                              "Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name '%s'.",
                              camera->GetName());
                WarningStringObject(message, camera->GetInstanceID());
            }
        }
    }
}

void Camera::OnRenderTextureDestroy(int32_t texture)
{
    if (texture == 0)
        return;
    // Copy: re-registration does not change AllCameras, but stay safe against callbacks.
    const std::vector<Camera*> cameras = AllCamerasList();
    for (Camera* camera : cameras)
    {
        if (camera->m_TargetTexture.GetInstanceID() != texture)
            continue;
        camera->SetTargetTexture(PPtr<RenderTexture>());
        if (camera->GetEnabled())
            ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", camera->GetInstanceID());
    }
}

// ---- callbacks ----

void Camera::AddRenderEventCallback(const CameraRenderEventCallback& entry)
{
    if (std::find(m_RenderEventCallbacks.begin(), m_RenderEventCallbacks.end(), entry) == m_RenderEventCallbacks.end())
        m_RenderEventCallbacks.push_back(entry);
}

void Camera::RemoveRenderEventCallback(const CameraRenderEventCallback& entry)
{
    auto it = std::find(m_RenderEventCallbacks.begin(), m_RenderEventCallbacks.end(), entry);
    if (it != m_RenderEventCallbacks.end())
        m_RenderEventCallbacks.erase(it);
}
