// The camera's script side: forwards, default eye, enumeration checks and render callbacks.

#include "scripting/engine/Camera.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Scripting/BindingConventions.h"

#include "platform/managed/Exceptions.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Texture.h"

namespace VivovEngine
{
Camera::CameraCallback* Camera::onPreCull = nullptr;
Camera::CameraCallback* Camera::onPreRender = nullptr;
Camera::CameraCallback* Camera::onPostRender = nullptr;

namespace
{
template<BindingName Name>
float GetFloat(Camera* c)
{
    return Bound<Name, float (*)(Camera*)>()(c);
}
template<BindingName Name>
void SetFloat(Camera* c, float v)
{
    Bound<Name, void (*)(Camera*, float)>()(c, v);
}
template<BindingName Name>
int32_t GetInt(Camera* c)
{
    return Bound<Name, int32_t (*)(Camera*)>()(c);
}
template<BindingName Name>
void SetInt(Camera* c, int32_t v)
{
    Bound<Name, void (*)(Camera*, int32_t)>()(c, v);
}
template<BindingName Name>
void SetBool(Camera* c, bool v)
{
    Bound<Name, void (*)(Camera*, bool)>()(c, v);
}
template<BindingName Name>
Vector3 ConvertPoint(Camera* c, Vector3 position, int32_t eye)
{
    Vector3 result{};
    Bound<Name, void (*)(Camera*, Vector3*, int32_t, Vector3*)>()(c, &position, eye, &result);
    return result;
}
template<BindingName Name>
Matrix4x4 GetMatrix(Camera* c)
{
    Matrix4x4 result{};
    Bound<Name, void (*)(Camera*, Matrix4x4*)>()(c, &result);
    return result;
}
template<BindingName Name>
void SetMatrix(Camera* c, Matrix4x4 value)
{
    Bound<Name, void (*)(Camera*, Matrix4x4*)>()(c, &value);
}

void Fire(Camera::CameraCallback* callbacks, Camera* camera)
{
    if (callbacks != nullptr)
        callbacks->Invoke(camera);
}
} // namespace

float Camera::nearClipPlane() { return GetFloat<"VivovEngine.Camera::get_nearClipPlane()">(this); }
void Camera::set_nearClipPlane(float v) { SetFloat<"VivovEngine.Camera::set_nearClipPlane(System.Single)">(this, v); }
float Camera::farClipPlane() { return GetFloat<"VivovEngine.Camera::get_farClipPlane()">(this); }
void Camera::set_farClipPlane(float v) { SetFloat<"VivovEngine.Camera::set_farClipPlane(System.Single)">(this, v); }
float Camera::fieldOfView() { return GetFloat<"VivovEngine.Camera::get_fieldOfView()">(this); }
void Camera::set_fieldOfView(float v) { SetFloat<"VivovEngine.Camera::set_fieldOfView(System.Single)">(this, v); }
void Camera::set_allowHDR(bool v) { SetBool<"VivovEngine.Camera::set_allowHDR(System.Boolean)">(this, v); }
void Camera::set_allowMSAA(bool v) { SetBool<"VivovEngine.Camera::set_allowMSAA(System.Boolean)">(this, v); }
float Camera::orthographicSize() { return GetFloat<"VivovEngine.Camera::get_orthographicSize()">(this); }
void Camera::set_orthographicSize(float v) { SetFloat<"VivovEngine.Camera::set_orthographicSize(System.Single)">(this, v); }
bool Camera::orthographic() { return Bound<"VivovEngine.Camera::get_orthographic()", bool (*)(Camera*)>()(this); }
void Camera::set_orthographic(bool v) { SetBool<"VivovEngine.Camera::set_orthographic(System.Boolean)">(this, v); }
float Camera::depth() { return GetFloat<"VivovEngine.Camera::get_depth()">(this); }
void Camera::set_depth(float v) { SetFloat<"VivovEngine.Camera::set_depth(System.Single)">(this, v); }
float Camera::aspect() { return GetFloat<"VivovEngine.Camera::get_aspect()">(this); }
void Camera::set_aspect(float v) { SetFloat<"VivovEngine.Camera::set_aspect(System.Single)">(this, v); }
int32_t Camera::cullingMask() { return GetInt<"VivovEngine.Camera::get_cullingMask()">(this); }
void Camera::set_cullingMask(int32_t v) { SetInt<"VivovEngine.Camera::set_cullingMask(System.Int32)">(this, v); }
int32_t Camera::eventMask() { return GetInt<"VivovEngine.Camera::get_eventMask()">(this); }
void Camera::set_useOcclusionCulling(bool v) { SetBool<"VivovEngine.Camera::set_useOcclusionCulling(System.Boolean)">(this, v); }

Color Camera::backgroundColor()
{
    Color result{};
    Bound<"VivovEngine.Camera::get_backgroundColor_Injected(VivovEngine.Color&)", void (*)(Camera*, Color*)>()(this, &result);
    return result;
}

void Camera::set_backgroundColor(Color value)
{
    Bound<"VivovEngine.Camera::set_backgroundColor_Injected(VivovEngine.Color&)", void (*)(Camera*, Color*)>()(this, &value);
}

int32_t Camera::clearFlags() { return GetInt<"VivovEngine.Camera::get_clearFlags()">(this); }
void Camera::set_clearFlags(int32_t v) { SetInt<"VivovEngine.Camera::set_clearFlags(VivovEngine.CameraClearFlags)">(this, v); }

void Camera::set_rect(Rect value)
{
    Bound<"VivovEngine.Camera::set_rect_Injected(VivovEngine.Rect&)", void (*)(Camera*, Rect*)>()(this, &value);
}

Rect Camera::pixelRect()
{
    Rect result{};
    Bound<"VivovEngine.Camera::get_pixelRect_Injected(VivovEngine.Rect&)", void (*)(Camera*, Rect*)>()(this, &result);
    return result;
}

RenderTexture* Camera::targetTexture()
{
    return Bound<"VivovEngine.Camera::get_targetTexture()", RenderTexture* (*)(Camera*)>()(this);
}

void Camera::set_targetTexture(RenderTexture* value)
{
    Bound<"VivovEngine.Camera::set_targetTexture(VivovEngine.RenderTexture)", void (*)(Camera*, RenderTexture*)>()(this, value);
}

int32_t Camera::targetDisplay() { return GetInt<"VivovEngine.Camera::get_targetDisplay()">(this); }
Matrix4x4 Camera::worldToCameraMatrix() { return GetMatrix<"VivovEngine.Camera::get_worldToCameraMatrix_Injected(VivovEngine.Matrix4x4&)">(this); }
void Camera::set_worldToCameraMatrix(Matrix4x4 v) { SetMatrix<"VivovEngine.Camera::set_worldToCameraMatrix_Injected(VivovEngine.Matrix4x4&)">(this, v); }
Matrix4x4 Camera::projectionMatrix() { return GetMatrix<"VivovEngine.Camera::get_projectionMatrix_Injected(VivovEngine.Matrix4x4&)">(this); }
void Camera::set_projectionMatrix(Matrix4x4 v) { SetMatrix<"VivovEngine.Camera::set_projectionMatrix_Injected(VivovEngine.Matrix4x4&)">(this, v); }
Camera* Camera::main() { return Bound<"VivovEngine.Camera::get_main()", Camera* (*)()>()(); }
Camera* Camera::current() { return Bound<"VivovEngine.Camera::get_current()", Camera* (*)()>()(); }
int32_t Camera::allCamerasCount() { return Bound<"VivovEngine.Camera::GetAllCamerasCount()", int32_t (*)()>()(); }

Vector3 Camera::WorldToScreenPoint(Vector3 position, int32_t eye)
{
    return ConvertPoint<"VivovEngine.Camera::WorldToScreenPoint_Injected(VivovEngine.Vector3&,VivovEngine.Camera/MonoOrStereoscopicEye,VivovEngine.Vector3&)">(this, position, eye);
}

Vector3 Camera::ViewportToWorldPoint(Vector3 position, int32_t eye)
{
    return ConvertPoint<"VivovEngine.Camera::ViewportToWorldPoint_Injected(VivovEngine.Vector3&,VivovEngine.Camera/MonoOrStereoscopicEye,VivovEngine.Vector3&)">(this, position, eye);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position, int32_t eye)
{
    return ConvertPoint<"VivovEngine.Camera::ScreenToWorldPoint_Injected(VivovEngine.Vector3&,VivovEngine.Camera/MonoOrStereoscopicEye,VivovEngine.Vector3&)">(this, position, eye);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 position)
{
    Vector3 result{};
    Bound<"VivovEngine.Camera::ScreenToViewportPoint_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&)", void (*)(Camera*, Vector3*, Vector3*)>()(
        this, &position, &result);
    return result;
}

Ray Camera::ScreenPointToRay(Vector2 position, int32_t eye)
{
    Ray result{};
    Bound<"VivovEngine.Camera::ScreenPointToRay_Injected(VivovEngine.Vector2&,VivovEngine.Camera/MonoOrStereoscopicEye,VivovEngine.Ray&)",
          void (*)(Camera*, Vector2*, int32_t, Ray*)>()(this, &position, eye, &result);
    return result;
}

GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    return Bound<"VivovEngine.Camera::RaycastTry_Injected(VivovEngine.Ray&,System.Single,System.Int32)",
                 GameObject* (*)(Camera*, Ray*, float, int32_t)>()(this, &ray, distance, layerMask);
}

GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    return Bound<"VivovEngine.Camera::RaycastTry2D_Injected(VivovEngine.Ray&,System.Single,System.Int32)",
                 GameObject* (*)(Camera*, Ray*, float, int32_t)>()(this, &ray, distance, layerMask);
}

int32_t Camera::GetAllCameras(Managed::ArrayOf<Camera*> cameras)
{
    if (cameras == nullptr)
        Managed::RaiseNullReference();
    if (allCamerasCount() > cameras->GetLength())
        Managed::RaiseArgument("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.");
    return Bound<"VivovEngine.Camera::GetAllCamerasImpl(VivovEngine.Camera[])", int32_t (*)(Managed::ArrayOf<Camera*>)>()(cameras);
}

void Camera::Render() { Bound<"VivovEngine.Camera::Render()", void (*)(Camera*)>()(this); }

void Camera::FireOnPreCull(Camera* camera) { Fire(onPreCull, camera); }
void Camera::FireOnPreRender(Camera* camera) { Fire(onPreRender, camera); }
void Camera::FireOnPostRender(Camera* camera) { Fire(onPostRender, camera); }

namespace
{
Camera* ScriptCamera(::Camera& camera)
{
    return static_cast<Camera*>(Scripting::ScriptingWrapperFor(&camera));
}
} // namespace

// A camera render calls the script-side notifications (Camera.onPreCull, onPreRender, onPostRender).
void InstallCameraScriptNotifications()
{
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    hooks.preCullNotification = [](::Camera& camera) {
        if (Camera* c = ScriptCamera(camera))
            Camera::FireOnPreCull(c);
    };
    hooks.preRenderNotification = [](::Camera& camera) {
        if (Camera* c = ScriptCamera(camera))
            Camera::FireOnPreRender(c);
    };
    hooks.postRenderNotification = [](::Camera& camera) {
        if (Camera* c = ScriptCamera(camera))
            Camera::FireOnPostRender(c);
    };
}

void RegisterCameraClasses(Managed::Image* image)
{
    using namespace Managed;
    const Class* camera = DefineClass<Camera>(image, "VivovEngine", "Camera")
                              .Sealed()
                              .StaticField("onPreCull", &Camera::onPreCull, kFieldPublic | kFieldStatic)
                              .StaticField("onPreRender", &Camera::onPreRender, kFieldPublic | kFieldStatic)
                              .StaticField("onPostRender", &Camera::onPostRender, kFieldPublic | kFieldStatic)
                              .StaticMethod("FireOnPreCull", &Camera::FireOnPreCull, kMethodPrivate | kMethodStatic)
                              .StaticMethod("FireOnPreRender", &Camera::FireOnPreRender, kMethodPrivate | kMethodStatic)
                              .StaticMethod("FireOnPostRender", &Camera::FireOnPostRender, kMethodPrivate | kMethodStatic)
                              .StaticMethod("get_main", &Camera::main)
                              .Method("get_orthographicSize", &Camera::orthographicSize)
                              .Method("set_orthographicSize", &Camera::set_orthographicSize);
    DefineNestedClass<Camera::CameraCallback>(camera, "CameraCallback");
}
} // namespace VivovEngine
