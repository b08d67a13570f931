// What a camera computes from its fields and its transform: the view, projection, world-to-clip,
// culling and sky matrices, the physical lens projection with its gate fit, the target size and
// pixel viewport, the culling parameters and the world/screen/viewport conversions.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transform/Transform.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"

namespace
{
constexpr float kCameraDegToRad = 2.0f * 3.14159265358979f / 360.0f;
constexpr float kCameraRadToDeg = 57.29578f;

// The implicit perspective form: f = cot(fov / 2).
Matrix4x4f PerspectiveMatrix(float fovDegrees, float aspect, float nearPlane, float farPlane)
{
    const float half = fovDegrees * kCameraDegToRad * 0.5f;
    const float f = std::cos(half) / std::sin(half);
    Matrix4x4f m;
    m.SetZero();
    m.Get(0, 0) = f / aspect;
    m.Get(1, 1) = f;
    m.Get(2, 2) = (nearPlane + farPlane) / (nearPlane - farPlane);
    m.Get(2, 3) = 2.0f * nearPlane * farPlane / (nearPlane - farPlane);
    m.Get(3, 2) = -1.0f;
    return m;
}

Matrix4x4f OrthographicMatrix(float size, float aspect, float nearPlane, float farPlane)
{
    Matrix4x4f m;
    m.SetOrtho(-size * aspect, size * aspect, -size, size, nearPlane, farPlane);
    return m;
}

float CameraDegrees(float radians)
{
    return radians * (360.0f / (2.0f * 3.14159265358979f));
}

bool HasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}

} // namespace

// ---- matrices ----

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_AutoViewMatrix)
    {
        Matrix4x4f worldToLocal = Matrix4x4f::identity;
        if (IsAttached())
            if (Transform* transform = QueryComponent<Transform>())
                worldToLocal = transform->GetWorldToLocalMatrix();
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(flip, worldToLocal, m_WorldToCameraMatrix);
    }
    return m_WorldToCameraMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_AutoViewMatrix = false;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_AutoViewMatrix = true;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f out;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), out);
    return out;
}

Matrix4x4f Camera::CalculateImplicitProjection() const
{
    if (m_Orthographic)
        return OrthographicMatrix(m_OrthographicSize, m_Aspect, m_NearClip, m_FarClip);
    return PerspectiveMatrix(GetFov(), m_Aspect, m_NearClip, m_FarClip);
}

Matrix4x4f Camera::CalculatePhysicalProjection() const
{
    const float sx = m_SensorSize.x, sy = m_SensorSize.y;
    const float a = m_Aspect;
    const float focal = m_FocalLength;
    float lx = m_LensShift.x, ly = m_LensShift.y;
    const float g = sy * a / sx;
    int32_t fit = m_GateFitMode;
    if (g == 1.0f)
        fit = kGateFitNone;
    else if (fit == kGateFitFill)
        fit = g > 1.0f ? kGateFitHorizontal : kGateFitVertical;
    else if (fit == kGateFitOverscan)
        fit = g < 1.0f ? kGateFitHorizontal : kGateFitVertical;

    Matrix4x4f m;
    if (fit == kGateFitHorizontal)
    {
        const float fov = CameraDegrees(2.0f * std::atan(sx / a * 0.5f / focal));
        ly *= g;
        m = PerspectiveMatrix(fov, a, m_NearClip, m_FarClip);
    }
    else
    {
        const float fov = CameraDegrees(2.0f * std::atan(sy * 0.5f / focal));
        float aspect = a;
        if (fit == kGateFitVertical)
            lx *= 1.0f / g;
        else
            aspect = sx / sy;
        m = PerspectiveMatrix(fov, aspect, m_NearClip, m_FarClip);
    }
    m.Get(0, 2) = 2.0f * lx;
    m.Get(1, 2) = 2.0f * ly;
    return m;
}

void Camera::RecomputeGateFit()
{
    const float sx = m_SensorSize.x, sy = m_SensorSize.y;
    const float a = m_Aspect;
    const float r = a * sy / sx;
    m_PhysicalLensShift = m_LensShift;
    const bool horizontal = m_GateFitMode == kGateFitHorizontal || (m_GateFitMode == kGateFitFill && r > 1.0f) ||
                            (m_GateFitMode == kGateFitOverscan && r < 1.0f);
    if (horizontal)
    {
        m_PhysicalFieldOfView = CameraDegrees(2.0f * std::atan(sx / a * 0.5f / m_FocalLength));
        m_PhysicalLensShift.y *= r;
    }
    else
    {
        m_PhysicalFieldOfView = CameraDegrees(2.0f * std::atan(sy * 0.5f / m_FocalLength));
        m_PhysicalLensShift.x *= 1.0f / r;
    }
}

Vector3f Camera::GetFrustumShift() const
{
    if (m_ProjectionMatrixMode != kProjectionPhysical)
        return Vector3f(0.0f, 0.0f, 1.0f);
    const float t = 2.0f * std::tan(m_PhysicalFieldOfView * kCameraDegToRad * 0.5f);
    return Vector3f(m_Aspect * m_PhysicalLensShift.x * t, t * m_PhysicalLensShift.y, 1.0f);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionStale)
    {
        if (m_ProjectionMatrixMode == kProjectionImplicit)
            m_ProjectionMatrix = CalculateImplicitProjection();
        else if (m_ProjectionMatrixMode == kProjectionPhysical)
            m_ProjectionMatrix = CalculatePhysicalProjection();
        m_ProjectionStale = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ProjectionMatrixMode = kProjectionExplicit;
    m_ProjectionStale = false;
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_AutoSkyProjection = false;
        m_SkyProjectionMatrix = matrix;
    }
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClipMatrix);
    return m_WorldToClipMatrix;
}

Matrix4x4f Camera::GetCullingMatrix() const
{
    if (m_AutoCullingMatrix)
        return GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_AutoCullingMatrix = false;
}

void Camera::ResetCullingMatrix()
{
    m_AutoCullingMatrix = true;
}

Matrix4x4f Camera::GetSkyboxProjectionMatrix(float n) const
{
    if (m_AutoSkyProjection && m_SkyProjectionStale)
    {
        m_SkyProjectionMatrix = m_ProjectionMatrixMode == kProjectionPhysical ? CalculatePhysicalProjection() : CalculateImplicitProjection();
        m_SkyProjectionStale = false;
    }
    Matrix4x4f m = m_SkyProjectionMatrix;
    const float f = m_FarClip;
    const bool perspective = !(m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f);
    if (perspective)
    {
        m.Get(2, 2) = -(n + f) / (f - n);
        m.Get(2, 3) = -2.0f * n * f / (f - n);
    }
    else
    {
        m.Get(2, 2) = -2.0f / (f - n);
        m.Get(2, 3) = -(n + f) / (f - n);
    }
    return m;
}

Matrix4x4f Camera::GetNonJitteredProjectionMatrix() const
{
    return m_NonJitteredProjectionValid ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjectionMatrix = matrix;
    m_NonJitteredProjectionValid = true;
}

void Camera::ResetPreviousViewProjection()
{
    Matrix4x4f device = GetProjectionMatrix();
    if (IsGfxDevice())
        GetGfxDevice().CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesOpenGLDepthRange, false);
    MultiplyMatrices4x4(device, GetWorldToCameraMatrix(), m_CurrentViewProjectionMatrix);
    m_PreviousViewProjectionMatrix = m_CurrentViewProjectionMatrix;
    for (int eye = 0; eye < 2; ++eye)
        m_StereoPreviousViewProjection[eye] = m_StereoCurrentViewProjection[eye] = m_CurrentViewProjectionMatrix;
}

Matrix4x4f Camera::CalculateProjectionMatrixFromPlanes(float fieldOfView, float nearPlane, float farPlane) const
{
    if (m_Orthographic)
        return OrthographicMatrix(m_OrthographicSize, m_Aspect, nearPlane, farPlane);
    return PerspectiveMatrix(fieldOfView, m_Aspect, nearPlane, farPlane);
}

void Camera::GetProjectionNearFar(float& nearPlane, float& farPlane) const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ProjectionMatrixMode == kProjectionImplicit || HasOffDiagonal3x3(m))
    {
        nearPlane = m_NearClip;
        farPlane = m_FarClip;
        return;
    }
    const Vector3f nearNormal(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    const Vector3f farNormal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    nearPlane = -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(nearNormal);
    farPlane = (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(farNormal);
}

CameraMatrixState Camera::SaveMatrixState() const
{
    CameraMatrixState state;
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.skyProjection = m_SkyProjectionMatrix;
    state.autoViewMatrix = m_AutoViewMatrix;
    state.projectionMode = m_ProjectionMatrixMode;
    state.autoSkyProjection = m_AutoSkyProjection;
    return state;
}

void Camera::RestoreMatrixState(const CameraMatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_SkyProjectionMatrix = state.skyProjection;
    m_AutoViewMatrix = state.autoViewMatrix;
    m_ProjectionMatrixMode = state.projectionMode;
    m_AutoSkyProjection = state.autoSkyProjection;
    MarkProjectionsStale();
}

// ---- viewport ----

Vector2f Camera::GetTargetSize(bool dynamicScale) const
{
    (void)dynamicScale; // no render texture here allows dynamic scaling
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    const int32_t target = m_TargetTexture.GetInstanceID();
    int32_t width = 0, height = 0;
    if (target != 0 && hooks.renderTextureSize != nullptr && hooks.renderTextureSize(target, width, height))
        return Vector2f(static_cast<float>(width), static_cast<float>(height));
    if (ScreenManager* screen = GetScreenManagerPtr())
        return Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
    return Vector2f(0.0f, 0.0f);
}

Rectf Camera::GetPixelRect() const
{
    const Vector2f size = GetTargetSize();
    const Rectf& v = m_NormalizedViewPortRect;
    Rectf r(v.x * size.x, v.y * size.y, v.width * size.x, v.height * size.y);
    // Intersect with the target rectangle (0, 0, w, h).
    const float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    const float x1 = std::min(r.x + r.width, size.x), y1 = std::min(r.y + r.height, size.y);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

RectInt Camera::GetPixelRectInt() const
{
    return RoundRectToInt(GetPixelRect());
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    if (!(v.width > 0.00001f && v.height > 0.00001f && v.x < 1.0f && v.x + v.width > 0.0f && v.y < 1.0f && v.y + v.height > 0.0f))
        return false;
    if (!(m_FarClip > m_NearClip))
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

Vector2f Camera::GetFrustumSize(float distance) const
{
    if (m_ProjectionMatrixMode != kProjectionExplicit)
    {
        float height;
        if (m_Orthographic)
            height = 2.0f * m_OrthographicSize;
        else
        {
            const float fov = m_ProjectionMatrixMode == kProjectionPhysical ? m_PhysicalFieldOfView : GetFov();
            height = 2.0f * distance * std::tan(fov * kCameraDegToRad * 0.5f);
        }
        const float aspect = m_ProjectionMatrixMode == kProjectionPhysical && m_GateFitMode == kGateFitNone ? m_SensorSize.x / m_SensorSize.y
                                                                                                            : m_Aspect;
        return Vector2f(height * aspect, height);
    }
    const Matrix4x4f& m = GetProjectionMatrix();
    if (HasOffDiagonal3x3(m))
    {
        const Rectf r = GetPixelRect();
        const Vector3f ll = ScreenToWorldPoint(Vector3f(r.x, r.y, distance));
        const Vector3f lr = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, distance));
        const Vector3f ul = ScreenToWorldPoint(Vector3f(r.x, r.y + r.height, distance));
        return Vector2f(Magnitude(lr - ll), Magnitude(ul - ll));
    }
    const float fov = 2.0f * std::atan(1.0f / m.Get(1, 1)) * kCameraRadToDeg;
    const float height = 2.0f * distance * std::tan(fov * kCameraDegToRad * 0.5f);
    return Vector2f(height * m.Get(1, 1) / m.Get(0, 0), height);
}

float Camera::CalculateFarPlaneWorldSpaceLength() const
{
    if (m_ProjectionMatrixMode != kProjectionExplicit)
        return GetFrustumSize(m_FarClip).x;
    const Rectf r = GetPixelRect();
    const Vector3f ll = ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip));
    const Vector3f lr = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip));
    return Magnitude(lr - ll);
}

void Camera::CalculateCullingParameters(CameraCullingParameters& out, bool replaceNearFar) const
{
    out.cullingMatrix = GetCullingMatrix();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    out.position = IsAttached() && QueryComponent<Transform>() != nullptr ? QueryComponent<Transform>()->GetPosition()
                                                                           : cameraToWorld.GetPosition();
    ExtractFrustumPlanes(out.cullingMatrix, out.planes);
    Vector3f axis = cameraToWorld.GetColumn3(2);
    const float length = Magnitude(axis);
    axis = length > 1e-5f ? axis / length : Vector3f(0.0f, 0.0f, 1.0f);
    // Camera space looks down -z, so the viewing direction is the negated third column.
    const Vector3f forward = -axis;
    float base;
    if (m_AutoViewMatrix || replaceNearFar)
    {
        base = -Dot(out.position, axis);
        out.planes[kPlaneFrustumNear] = Plane(forward, -Dot(forward, out.position + forward * m_NearClip));
        out.planes[kPlaneFrustumFar] = Plane(-forward, Dot(forward, out.position + forward * m_FarClip));
    }
    else
    {
        base = out.planes[kPlaneFrustumFar].distance - m_FarClip;
    }
    out.baseFarDistance = base;
    out.fieldOfView = m_ProjectionMatrixMode == kProjectionPhysical ? m_PhysicalFieldOfView : GetFov();
    out.orthographic = m_Orthographic;
    out.orthographicSize = m_OrthographicSize;
    out.viewportHeight = GetPixelRectInt().height;
    out.cullingMask = m_CullingMask.m_Bits;
    out.sceneCullingMask = m_SceneCullingMask;
    if (m_SphericalLayerCulling)
    {
        std::copy(m_LayerCullDistances, m_LayerCullDistances + 32, out.layerFarCullDistances);
        out.layerCullMode = kLayerCullingSpherical;
    }
    else
    {
        for (int i = 0; i < 32; ++i)
            out.layerFarCullDistances[i] = base + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
        out.layerCullMode = kLayerCullingPlanar;
    }
}

// ---- conversions ----

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, int32_t eye, bool* ok) const
{
    (void)eye; // one view: every eye uses the camera's own matrices
    const RectInt r = GetPixelRectInt();
    const Rectf viewport(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width), static_cast<float>(r.height));
    Vector3f out;
    const bool result = ::WorldToScreenPoint(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), viewport, out);
    if (ok != nullptr)
        *ok = result;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point, int32_t eye) const
{
    const Vector3f s = WorldToScreenPoint(point, eye);
    return ScreenToViewportPoint(s);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point, int32_t eye, bool* ok) const
{
    (void)eye;
    const RectInt r = GetPixelRectInt();
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    Vector3f out;
    const bool result = ::ScreenToWorldPoint(point, GetCameraToWorldMatrix(), clipToWorld, r, out);
    if (!result)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)",
                      point.x, point.y, point.z, r.x, r.y, r.width, r.height);
        ErrorStringObject(message, GetInstanceID());
    }
    if (ok != nullptr)
        *ok = result;
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point, int32_t eye) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point), eye);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect();
    return Vector3f((point.x - r.x) / r.width, (point.y - r.y) / r.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect();
    return Vector3f(r.x + point.x * r.width, r.y + point.y * r.height, point.z);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport, int32_t eye) const
{
    (void)eye;
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverse);
    const Vector4f clip(2.0f * viewport.x - 1.0f, 2.0f * viewport.y - 1.0f, 2.0f * (viewport.z - m_NearClip) / m_FarClip - 1.0f, 1.0f);
    const Vector4f p = inverse.MultiplyVector4(clip);
    if (std::fabs(p.w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, viewport.z);
    return Vector3f(p.x / p.w, p.y / p.w, viewport.z);
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float distance, int32_t eye, Vector3f out[4]) const
{
    (void)eye;
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverse);
    const float x0 = 2.0f * viewport.x - 1.0f, y0 = 2.0f * viewport.y - 1.0f;
    const float x1 = 2.0f * (viewport.x + viewport.width) - 1.0f, y1 = 2.0f * (viewport.y + viewport.height) - 1.0f;
    const Vector2f corners[4] = {Vector2f(x0, y0), Vector2f(x0, y1), Vector2f(x1, y1), Vector2f(x1, y0)};
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f p = inverse.MultiplyVector4(Vector4f(corners[i].x, corners[i].y, 0.95f, 1.0f));
        if (std::fabs(p.w) <= 1e-7f)
        {
            out[i] = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        Vector3f c(p.x / p.w, p.y / p.w, -(p.z / p.w));
        out[i] = c.z != 0.0f ? c * (distance / c.z) : c;
    }
}

Ray Camera::ScreenPointToRay(const Vector2f& point, int32_t eye) const
{
    (void)eye;
    const RectInt r = GetPixelRectInt();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    Vector3f nearPoint;
    bool ok = ::ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip), cameraToWorld, clipToWorld, r, nearPoint);
    Ray ray;
    if (ok && m_Orthographic)
    {
        ray.origin = nearPoint;
        ray.direction = Normalize(-cameraToWorld.GetColumn3(2));
        return ray;
    }
    Vector3f farPoint;
    if (ok)
        ok = ::ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, r, farPoint);
    if (ok)
    {
        ray.origin = nearPoint;
        ray.direction = Normalize(farPoint - nearPoint);
        return ray;
    }
    if (r.x > 0 || r.y > 0 || r.width > 0 || r.height > 0)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)",
                      point.x, point.y, r.x, r.y, r.width, r.height);
        ErrorStringObject(message, GetInstanceID());
    }
    ray.origin = cameraToWorld.GetPosition();
    ray.direction = Vector3f(0.0f, 0.0f, 1.0f);
    return ray;
}

namespace
{
GameObject* CameraRaycast(const Camera& camera, const Ray& ray, float distance,
                          GameObject* (*cast)(GameObject*, const Ray&, float, uint32_t))
{
    if (distance < 1.1920929e-7f || cast == nullptr)
        return nullptr;
    const float length = Magnitude(ray.direction);
    if (length < 0.00001f)
        return nullptr;
    const Ray normalized(ray.origin, ray.direction / length);
    // Layer 2 (ignore ray casts) is never hit.
    const uint32_t mask = camera.GetCullingMask() & camera.GetEventMask() & ~4u;
    return cast(camera.GetGameObject(), normalized, distance, mask);
}
} // namespace

GameObject* Camera::RaycastTry(const Ray& ray, float distance) const
{
    return CameraRaycast(*this, ray, distance, GetCameraServiceHooks().raycast3D);
}

GameObject* Camera::RaycastTry2D(const Ray& ray, float distance) const
{
    return CameraRaycast(*this, ray, distance, GetCameraServiceHooks().raycast2D);
}
