#include "Runtime/Camera/ScreenProjection.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// floor(v + 0.5) as the engine computes it: truncation, one ulp below 1 shifted for negatives.
int32_t RoundToIntFloor(float v)
{
    const float shifted = v + 0.5f;
    return static_cast<int32_t>(shifted >= 0.0f ? shifted : shifted - 0.99999994f);
}

// A far edge: negative values give 0.
int64_t RoundFarEdge(float v)
{
    const float shifted = v + 0.5f;
    return shifted > 0.0f ? static_cast<int64_t>(static_cast<uint32_t>(shifted)) : 0;
}

float RowDot(const Matrix4x4f& m, int row, const Vector3f& p)
{
    return m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
}
} // namespace

RectInt RoundRectToInt(const Rectf& r)
{
    RectInt out;
    out.x = RoundToIntFloor(r.x);
    out.y = RoundToIntFloor(r.y);
    out.width = static_cast<int32_t>(RoundFarEdge(r.x + r.width) - out.x);
    out.height = static_cast<int32_t>(RoundFarEdge(r.y + r.height) - out.y);
    return out;
}

void ExtractFrustumPlanes(const Matrix4x4f& m, Plane planes[6])
{
    for (int i = 0; i < 6; ++i)
    {
        const int row = i / 2;
        const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
        Vector3f n(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1), m.Get(3, 2) + sign * m.Get(row, 2));
        float d = m.Get(3, 3) + sign * m.Get(row, 3);
        const float length = Magnitude(n);
        planes[i].normal = n / length;
        planes[i].distance = d / length;
    }
}

bool WorldToScreenPoint(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                        const Rectf& viewport, Vector3f& out)
{
    const float w = RowDot(worldToClip, 3, p);
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out.x = viewport.x + (RowDot(worldToClip, 0, p) / w + 1.0f) * viewport.width * 0.5f;
    out.y = viewport.y + (RowDot(worldToClip, 1, p) / w + 1.0f) * viewport.height * 0.5f;
    const Vector3f c = cameraToWorld.GetPosition();
    const Vector3f a = cameraToWorld.GetColumn3(2);
    out.z = -Dot(p - c, a);
    return true;
}

bool ScreenToWorldPoint(const Vector3f& s, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                        const RectInt& viewport, Vector3f& out)
{
    const float nx = (s.x - static_cast<float>(viewport.x)) * 2.0f / static_cast<float>(viewport.width) - 1.0f;
    const float ny = (s.y - static_cast<float>(viewport.y)) * 2.0f / static_cast<float>(viewport.height) - 1.0f;
    const Vector4f q = clipToWorld.MultiplyVector4(Vector4f(nx, ny, 0.95f, 1.0f));
    if (std::fabs(q.w) <= 1e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector3f p(q.x / q.w, q.y / q.w, q.z / q.w);
    const Vector3f c = cameraToWorld.GetPosition();
    const Vector3f a = cameraToWorld.GetColumn3(2);
    const float d = -Dot(p - c, a);
    if (std::fabs(d) < 1e-6f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f &&
                              clipToWorld.Get(3, 3) == 1.0f;
    if (orthographic)
        out = p + a * (d - s.z);
    else
        out = c + (p - c) * (s.z / d);
    return true;
}

void LoadOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadOrthoFromRect(const Rectf& rect, GfxDevice& device, bool setViewIdentity)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setViewIdentity)
        device.SetViewMatrix(Matrix4x4f::identity);
    else
        device.UpdateViewProjectionMatrix();
}

void SetViewportFromRect(const Rectf& rect, GfxDevice& device)
{
    const RectInt r = RoundRectToInt(rect);
    device.SetViewport(GfxRectInt{r.x, r.y, r.width, r.height});
}

void LoadPixelMatrix(const Rectf& displayRect, GfxDevice& device)
{
    SetViewportFromRect(displayRect, device);
    LoadOrthoFromRect(displayRect, device, true);
}

DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
}

DeviceViewProjMatricesState::DeviceViewProjMatricesState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjMatricesState::~DeviceViewProjMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
}
