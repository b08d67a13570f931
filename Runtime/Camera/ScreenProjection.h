#pragma once
// Small operations around the graphics device that cameras and passes share: rounding of pixel
// rectangles, the six frustum planes of a matrix, orthographic and pixel matrices, scopes that put
// the device's matrices back, and the projection of points between world and screen space.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;

// Frustum plane order.
enum FrustumPlane
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight = 1,
    kPlaneFrustumBottom = 2,
    kPlaneFrustumTop = 3,
    kPlaneFrustumNear = 4,
    kPlaneFrustumFar = 5,
    kPlaneFrustumCount = 6,
};

// x and y round with floor(v + 0.5); the far edges round the same way and the sizes are their
// distances, never negative.
RectInt RoundRectToInt(const Rectf& r);

// The six normalised planes (left, right, bottom, top, near, far) of a world-to-clip matrix.
void ExtractFrustumPlanes(const Matrix4x4f& m, Plane planes[6]);

// World point to screen pixels (z: distance in front of the camera); false and (0, 0, 0) when the
// point is in the camera plane.
bool WorldToScreenPoint(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                        const Rectf& viewport, Vector3f& out);
// Screen pixels at depth s.z to a world point; false and (0, 0, 0) when the point cannot be
// unprojected.
bool ScreenToWorldPoint(const Vector3f& s, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                        const RectInt& viewport, Vector3f& out);

// Device matrices: projection orthographic over 0..1 (view identity), over a rectangle, or the
// display in pixels.
void LoadOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane);
void LoadOrthoFromRect(const Rectf& rect, GfxDevice& device, bool setViewIdentity);
void LoadPixelMatrix(const Rectf& displayRect, GfxDevice& device);
void SetViewportFromRect(const Rectf& rect, GfxDevice& device);

// Puts the device's projection, view and world matrices back when it ends.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Puts the device's projection and view back when it ends.
class DeviceViewProjMatricesState
{
public:
    explicit DeviceViewProjMatricesState(GfxDevice& device);
    ~DeviceViewProjMatricesState();
    DeviceViewProjMatricesState(const DeviceViewProjMatricesState&) = delete;
    DeviceViewProjMatricesState& operator=(const DeviceViewProjMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
