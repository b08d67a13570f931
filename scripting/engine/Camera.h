#pragma once
// VivovEngine.Camera: the script face of the engine's camera component. Members forward to
// internal calls; the script side adds the render callbacks the engine raises through it, the
// overloads with the monoscopic eye (2) as default, the camera enumeration with its checks and the
// two ray casts that mouse-event dispatch relies on.

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class RenderTexture;

class Camera : public Behaviour
{
public:
    using Super = Behaviour;
    using CameraCallback = Managed::DelegateOf<void(Camera*)>;

    // The monoscopic (non-stereo) view.
    static constexpr int32_t kMonoEye = 2;

    // Assigned or combined by scripts directly; read as they stand by the Fire* methods.
    static CameraCallback* onPreCull;
    static CameraCallback* onPreRender;
    static CameraCallback* onPostRender;

    float nearClipPlane();
    void set_nearClipPlane(float value);
    float farClipPlane();
    void set_farClipPlane(float value);
    float fieldOfView();
    void set_fieldOfView(float value);
    void set_allowHDR(bool value);
    void set_allowMSAA(bool value);
    float orthographicSize();
    void set_orthographicSize(float value);
    bool orthographic();
    void set_orthographic(bool value);
    float depth();
    void set_depth(float value);
    float aspect();
    void set_aspect(float value);
    int32_t cullingMask();
    void set_cullingMask(int32_t value);
    int32_t eventMask();
    void set_useOcclusionCulling(bool value);
    Color backgroundColor();
    void set_backgroundColor(Color value);
    int32_t clearFlags();
    void set_clearFlags(int32_t value);
    void set_rect(Rect value);
    Rect pixelRect();
    RenderTexture* targetTexture();
    void set_targetTexture(RenderTexture* value);
    int32_t targetDisplay();
    Matrix4x4 worldToCameraMatrix();
    void set_worldToCameraMatrix(Matrix4x4 value);
    Matrix4x4 projectionMatrix();
    void set_projectionMatrix(Matrix4x4 value);
    static Camera* main();
    static Camera* current();
    static int32_t allCamerasCount();

    Vector3 WorldToScreenPoint(Vector3 position, int32_t eye);
    Vector3 WorldToScreenPoint(Vector3 position) { return WorldToScreenPoint(position, kMonoEye); }
    Vector3 ViewportToWorldPoint(Vector3 position, int32_t eye);
    Vector3 ViewportToWorldPoint(Vector3 position) { return ViewportToWorldPoint(position, kMonoEye); }
    Vector3 ScreenToWorldPoint(Vector3 position, int32_t eye);
    Vector3 ScreenToWorldPoint(Vector3 position) { return ScreenToWorldPoint(position, kMonoEye); }
    Vector3 ScreenToViewportPoint(Vector3 position);
    Ray ScreenPointToRay(Vector2 position, int32_t eye);
    // z is dropped.
    Ray ScreenPointToRay(Vector3 position, int32_t eye) { return ScreenPointToRay(Vector2(position), eye); }
    Ray ScreenPointToRay(Vector3 position) { return ScreenPointToRay(Vector2(position), kMonoEye); }
    // The engine object hit by a 3D (2D) ray cast of the camera's scene, or null.
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);
    // Null raises NullReferenceException; an array shorter than the camera count raises
    // ArgumentException; otherwise the number of cameras written from index 0.
    static int32_t GetAllCameras(Managed::ArrayOf<Camera*> cameras);
    void Render();

    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);
};

void RegisterCameraClasses(Managed::Image* image);
} // namespace VivovEngine
