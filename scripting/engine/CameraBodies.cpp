// Engine-side bodies of the camera's and the render settings' internal calls: the properties, the conversions between world,
// screen and viewport space, the ray queries, and the camera enumeration over the RenderManager.
// Every body with a camera self raises the null-reference error when the wrapper has no camera.

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderPipelineSupport.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/DeviceBodies.h"

namespace VivovEngine
{
namespace
{
using Scripting::ObjectPtr;

// The script value types by layout: floats in declaration order.
struct ScriptRay
{
    Vector3f origin, direction;
};
struct ScriptRect
{
    float x, y, width, height;
};
static_assert(sizeof(ScriptRay) == 24 && sizeof(ScriptRect) == 16 && sizeof(ColorRGBAf) == 16 && sizeof(Matrix4x4f) == 64);

::Camera* Self(ObjectPtr self)
{
    return GetSelfOrRaise<::Camera>(self);
}

float GetNear(ObjectPtr s) { return Self(s)->GetNear(); }
void SetNear(ObjectPtr s, float v) { Self(s)->SetNear(v); }
float GetFar(ObjectPtr s) { return Self(s)->GetFar(); }
void SetFar(ObjectPtr s, float v) { Self(s)->SetFar(v); }
float GetFov(ObjectPtr s) { return Self(s)->GetFov(); }
void SetFov(ObjectPtr s, float v) { Self(s)->SetFov(v); }
void SetAllowHDR(ObjectPtr s, bool v) { Self(s)->SetAllowHDR(v); }
void SetAllowMSAA(ObjectPtr s, bool v) { Self(s)->SetAllowMSAA(v); }
float GetOrthographicSize(ObjectPtr s) { return Self(s)->GetOrthographicSize(); }
void SetOrthographicSize(ObjectPtr s, float v) { Self(s)->SetOrthographicSize(v); }
bool GetOrthographic(ObjectPtr s) { return Self(s)->GetOrthographic(); }
void SetOrthographic(ObjectPtr s, bool v) { Self(s)->SetOrthographic(v); }
float GetDepth(ObjectPtr s) { return Self(s)->GetDepth(); }
void SetDepth(ObjectPtr s, float v) { Self(s)->SetDepth(v); }
float GetAspect(ObjectPtr s) { return Self(s)->GetAspect(); }
void SetAspect(ObjectPtr s, float v) { Self(s)->SetAspect(v); }
int32_t GetCullingMask(ObjectPtr s) { return static_cast<int32_t>(Self(s)->GetCullingMask()); }
void SetCullingMask(ObjectPtr s, int32_t v) { Self(s)->SetCullingMask(static_cast<uint32_t>(v)); }
int32_t GetEventMask(ObjectPtr s) { return static_cast<int32_t>(Self(s)->GetEventMask()); }
void SetUseOcclusionCulling(ObjectPtr s, bool v) { Self(s)->SetUseOcclusionCulling(v); }
void GetBackgroundColor(ObjectPtr s, ColorRGBAf* out) { *out = Self(s)->GetBackgroundColor(); }
void SetBackgroundColor(ObjectPtr s, const ColorRGBAf* v) { Self(s)->SetBackgroundColor(*v); }
int32_t GetClearFlags(ObjectPtr s) { return static_cast<int32_t>(Self(s)->GetClearFlags()); }
void SetClearFlags(ObjectPtr s, int32_t v) { Self(s)->SetClearFlags(static_cast<uint32_t>(v)); }
void SetRect(ObjectPtr s, const ScriptRect* r) { Self(s)->SetNormalizedViewportRect(Rectf(r->x, r->y, r->width, r->height)); }
void GetPixelRect(ObjectPtr s, ScriptRect* out)
{
    const Rectf r = Self(s)->GetPixelRect();
    *out = ScriptRect{r.x, r.y, r.width, r.height};
}
int32_t GetTargetDisplay(ObjectPtr s) { return Self(s)->GetTargetDisplay(); }

ObjectPtr GetTargetTexture(ObjectPtr s)
{
    Object* texture = InstanceIDMap::Find(Self(s)->GetTargetTexture().GetInstanceID());
    return Scripting::ScriptingWrapperFor(texture);
}

void SetTargetTexture(ObjectPtr s, ObjectPtr texture)
{
    ::Camera* camera = Self(s);
    camera->SetTargetTexture(PPtr<RenderTexture>(texture != nullptr ? GetInstanceIDFromScriptingWrapper(texture) : 0));
}

void GetWorldToCamera(ObjectPtr s, Matrix4x4f* out) { *out = Self(s)->GetWorldToCameraMatrix(); }
void SetWorldToCamera(ObjectPtr s, const Matrix4x4f* m) { Self(s)->SetWorldToCameraMatrix(*m); }
void GetProjection(ObjectPtr s, Matrix4x4f* out) { *out = Self(s)->GetProjectionMatrix(); }
void SetProjection(ObjectPtr s, const Matrix4x4f* m) { Self(s)->SetProjectionMatrix(*m); }

// The script-side render context holds the native context's address as its first field.
const ScriptableRenderContext* RenderContextSelf(const void* self)
{
    return self != nullptr ? *static_cast<ScriptableRenderContext* const*>(self) : nullptr;
}

int32_t GetNumberOfCameras(const void* self)
{
    const ScriptableRenderContext* context = RenderContextSelf(self);
    return context != nullptr ? context->GetNumberOfCameras_Internal() : 0;
}

ObjectPtr GetRenderContextCamera(const void* self, int32_t index)
{
    const ScriptableRenderContext* context = RenderContextSelf(self);
    return context != nullptr ? Scripting::ScriptingWrapperFor(context->GetCamera_Internal(index)) : nullptr;
}

ObjectPtr GetMain()
{
    return Scripting::ScriptingWrapperFor(FindMainCamera());
}

ObjectPtr GetCurrent()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(manager->GetCurrentCamera()) : nullptr;
}

int32_t GetAllCamerasCount()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? static_cast<int32_t>(manager->GetCameraCount()) : 0;
}

int32_t GetAllCamerasImpl(Scripting::ArrayPtr cameras)
{
    if (cameras == nullptr)
        Managed::RaiseArgumentNull("cam");
    std::vector<::Camera*> all;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->GetAllCameras(all);
    const int32_t length = static_cast<int32_t>(GetScriptingArrayLength(cameras));
    int32_t written = 0;
    for (::Camera* camera : all)
    {
        if (written >= length)
            break;
        ScriptingArraySetObject(cameras, written++, Scripting::ScriptingWrapperFor(camera));
    }
    return written;
}

void WorldToScreen(ObjectPtr s, const Vector3f* p, int32_t eye, Vector3f* out) { *out = Self(s)->WorldToScreenPoint(*p, eye); }
void ViewportToWorld(ObjectPtr s, const Vector3f* p, int32_t eye, Vector3f* out) { *out = Self(s)->ViewportToWorldPoint(*p, eye); }
void ScreenToWorld(ObjectPtr s, const Vector3f* p, int32_t eye, Vector3f* out) { *out = Self(s)->ScreenToWorldPoint(*p, eye); }
void ScreenToViewport(ObjectPtr s, const Vector3f* p, Vector3f* out) { *out = Self(s)->ScreenToViewportPoint(*p); }

void ScreenPointToRay(ObjectPtr s, const Vector2f* p, int32_t eye, ScriptRay* out)
{
    const Ray ray = Self(s)->ScreenPointToRay(*p, eye);
    *out = ScriptRay{ray.origin, ray.direction};
}

// The ray queries consult the camera's culling and event masks, not the caller's mask.
ObjectPtr RaycastTry(ObjectPtr s, const ScriptRay* ray, float distance, int32_t)
{
    return Scripting::ScriptingWrapperFor(Self(s)->RaycastTry(Ray(ray->origin, ray->direction), distance));
}

ObjectPtr RaycastTry2D(ObjectPtr s, const ScriptRay* ray, float distance, int32_t)
{
    return Scripting::ScriptingWrapperFor(Self(s)->RaycastTry2D(Ray(ray->origin, ray->direction), distance));
}

// The render settings setters act on the active scene's settings; without one they do nothing.
template<class F>
void WithRenderSettings(F&& f)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        f(*settings);
}
void SetFog(bool v) { WithRenderSettings([&](RenderSettings& r) { r.SetFogEnabled(v); }); }
void SetFogColor(const ColorRGBAf* v) { WithRenderSettings([&](RenderSettings& r) { r.SetFogColor(*v); }); }
void SetFogDensity(float v) { WithRenderSettings([&](RenderSettings& r) { r.SetFogDensity(v); }); }
void SetAmbientLight(const ColorRGBAf* v) { WithRenderSettings([&](RenderSettings& r) { r.SetAmbientSkyColor(*v); }); }
void SetSkybox(ObjectPtr material)
{
    const int32_t id = material != nullptr ? GetInstanceIDFromScriptingWrapper(material) : 0;
    WithRenderSettings([&](RenderSettings& r) { r.SetSkyboxMaterial(id); });
}
void SetHaloStrength(float v) { WithRenderSettings([&](RenderSettings& r) { r.SetHaloStrength(v); }); }
void SetFlareStrength(float v) { WithRenderSettings([&](RenderSettings& r) { r.SetFlareStrength(v); }); }

// Camera.Render: an on-demand render that activates the camera's target.
void RenderNow(ObjectPtr s)
{
    RenderCameraOnDemand(*Self(s), kCameraRenderActivateTarget, nullptr, 0, &DefaultPerformRender);
}

// Graphics.Blit(source, destination): the plain blit into a render texture or the back buffer.
void Blit2(ObjectPtr source, ObjectPtr destination)
{
    PassStateContext* state = GetPassStateContextPtr();
    if (state == nullptr)
        return;
    const int32_t from = source != nullptr ? GetInstanceIDFromScriptingWrapper(source) : 0;
    const int32_t to = destination != nullptr ? GetInstanceIDFromScriptingWrapper(destination) : 0;
    const float scale[2] = {1.0f, 1.0f}, offset[2] = {0.0f, 0.0f};
    BlitToTarget(*state, from, to, 0, scale, offset, kBlitSetRenderTarget);
}

template<class F>
void AddCameraCall(const char* name, F function)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Camera.cpp: the static notifications of the script-side camera class.
void InstallCameraScriptNotifications();

void RegisterCameraInternalCalls()
{
    AddCameraCall("VivovEngine.Camera::get_nearClipPlane", &GetNear);
    AddCameraCall("VivovEngine.Camera::set_nearClipPlane", &SetNear);
    AddCameraCall("VivovEngine.Camera::get_farClipPlane", &GetFar);
    AddCameraCall("VivovEngine.Camera::set_farClipPlane", &SetFar);
    AddCameraCall("VivovEngine.Camera::get_fieldOfView", &GetFov);
    AddCameraCall("VivovEngine.Camera::set_fieldOfView", &SetFov);
    AddCameraCall("VivovEngine.Camera::set_allowHDR", &SetAllowHDR);
    AddCameraCall("VivovEngine.Camera::set_allowMSAA", &SetAllowMSAA);
    AddCameraCall("VivovEngine.Camera::get_orthographicSize", &GetOrthographicSize);
    AddCameraCall("VivovEngine.Camera::set_orthographicSize", &SetOrthographicSize);
    AddCameraCall("VivovEngine.Camera::get_orthographic", &GetOrthographic);
    AddCameraCall("VivovEngine.Camera::set_orthographic", &SetOrthographic);
    AddCameraCall("VivovEngine.Camera::get_depth", &GetDepth);
    AddCameraCall("VivovEngine.Camera::set_depth", &SetDepth);
    AddCameraCall("VivovEngine.Camera::get_aspect", &GetAspect);
    AddCameraCall("VivovEngine.Camera::set_aspect", &SetAspect);
    AddCameraCall("VivovEngine.Camera::get_cullingMask", &GetCullingMask);
    AddCameraCall("VivovEngine.Camera::set_cullingMask", &SetCullingMask);
    AddCameraCall("VivovEngine.Camera::get_eventMask", &GetEventMask);
    AddCameraCall("VivovEngine.Camera::set_useOcclusionCulling", &SetUseOcclusionCulling);
    AddCameraCall("VivovEngine.Camera::get_backgroundColor_Injected", &GetBackgroundColor);
    AddCameraCall("VivovEngine.Camera::set_backgroundColor_Injected", &SetBackgroundColor);
    AddCameraCall("VivovEngine.Camera::get_clearFlags", &GetClearFlags);
    AddCameraCall("VivovEngine.Camera::set_clearFlags", &SetClearFlags);
    AddCameraCall("VivovEngine.Camera::set_rect_Injected", &SetRect);
    AddCameraCall("VivovEngine.Camera::get_pixelRect_Injected", &GetPixelRect);
    AddCameraCall("VivovEngine.Camera::get_targetTexture", &GetTargetTexture);
    AddCameraCall("VivovEngine.Camera::set_targetTexture", &SetTargetTexture);
    AddCameraCall("VivovEngine.Camera::get_targetDisplay", &GetTargetDisplay);
    AddCameraCall("VivovEngine.Camera::get_worldToCameraMatrix_Injected", &GetWorldToCamera);
    AddCameraCall("VivovEngine.Camera::set_worldToCameraMatrix_Injected", &SetWorldToCamera);
    AddCameraCall("VivovEngine.Camera::get_projectionMatrix_Injected", &GetProjection);
    AddCameraCall("VivovEngine.Camera::set_projectionMatrix_Injected", &SetProjection);
    AddCameraCall("VivovEngine.Camera::get_main", &GetMain);
    AddCameraCall("VivovEngine.Experimental.Rendering.ScriptableRenderContext::GetNumberOfCameras_Internal_Injected", &GetNumberOfCameras);
    AddCameraCall("VivovEngine.Experimental.Rendering.ScriptableRenderContext::GetCamera_Internal_Injected", &GetRenderContextCamera);
    AddCameraCall("VivovEngine.Camera::get_current", &GetCurrent);
    AddCameraCall("VivovEngine.Camera::GetAllCamerasCount", &GetAllCamerasCount);
    AddCameraCall("VivovEngine.Camera::GetAllCamerasImpl", &GetAllCamerasImpl);
    AddCameraCall("VivovEngine.Camera::WorldToScreenPoint_Injected", &WorldToScreen);
    AddCameraCall("VivovEngine.Camera::ViewportToWorldPoint_Injected", &ViewportToWorld);
    AddCameraCall("VivovEngine.Camera::ScreenToWorldPoint_Injected", &ScreenToWorld);
    AddCameraCall("VivovEngine.Camera::ScreenToViewportPoint_Injected", &ScreenToViewport);
    AddCameraCall("VivovEngine.Camera::ScreenPointToRay_Injected", &ScreenPointToRay);
    AddCameraCall("VivovEngine.Camera::RaycastTry_Injected", &RaycastTry);
    AddCameraCall("VivovEngine.Camera::RaycastTry2D_Injected", &RaycastTry2D);
    AddCameraCall("VivovEngine.Camera::Render", &RenderNow);
    AddCameraCall("VivovEngine.Graphics::Blit2", &Blit2);
    InstallCameraScriptNotifications();
    AddCameraCall("VivovEngine.RenderSettings::set_fog", &SetFog);
    AddCameraCall("VivovEngine.RenderSettings::set_fogColor_Injected", &SetFogColor);
    AddCameraCall("VivovEngine.RenderSettings::set_fogDensity", &SetFogDensity);
    AddCameraCall("VivovEngine.RenderSettings::set_ambientLight_Injected", &SetAmbientLight);
    AddCameraCall("VivovEngine.RenderSettings::set_skybox", &SetSkybox);
    AddCameraCall("VivovEngine.RenderSettings::set_haloStrength", &SetHaloStrength);
    AddCameraCall("VivovEngine.RenderSettings::set_flareStrength", &SetFlareStrength);
}
} // namespace VivovEngine
