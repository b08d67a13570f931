// vivov: own unit
// Engine-side bodies of the light's internal calls (type, colour, intensity, range, spot angle,
// shadow strength, cookie and flare), the skybox's material and the gizmo calls. Every body on an
// instance raises the null-reference error when the wrapper has no component. Gizmos draw nothing
// in the player: their bodies only take their arguments.

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/DeviceBodies.h"

namespace VivovEngine
{
namespace
{
using Scripting::ObjectPtr;

::Light* Self(ObjectPtr self)
{
    return GetSelfOrRaise<::Light>(self);
}

int32_t IDOf(ObjectPtr object)
{
    return object != nullptr ? GetInstanceIDFromScriptingWrapper(object) : 0;
}

void SetType(ObjectPtr s, int32_t v) { Self(s)->SetType(v); }
void GetColor(ObjectPtr s, ColorRGBAf* out) { *out = Self(s)->GetColor(); }
void SetColor(ObjectPtr s, const ColorRGBAf* v) { Self(s)->SetColor(*v); }
float GetIntensity(ObjectPtr s) { return Self(s)->GetIntensity(); }
void SetIntensity(ObjectPtr s, float v) { Self(s)->SetIntensity(v); }
void SetRange(ObjectPtr s, float v) { Self(s)->SetRange(v); }
void SetSpotAngle(ObjectPtr s, float v) { Self(s)->SetSpotAngle(v); }
void SetShadowStrength(ObjectPtr s, float v) { Self(s)->SetShadowStrength(v); }
void SetCookie(ObjectPtr s, ObjectPtr texture) { Self(s)->SetCookie(PPtr<Texture>(IDOf(texture))); }
void SetFlare(ObjectPtr s, ObjectPtr flare) { Self(s)->SetFlare(PPtr<Flare>(IDOf(flare))); }

ObjectPtr SkyboxGetMaterial(ObjectPtr s) { return Scripting::ScriptingWrapperFor(GetSelfOrRaise<::Skybox>(s)->GetMaterial()); }
void SkyboxSetMaterial(ObjectPtr s, ObjectPtr material) { GetSelfOrRaise<::Skybox>(s)->SetMaterialInstanceID(IDOf(material)); }

void GizmoLine(const Vector3f*, const Vector3f*) {}
void GizmoSphere(const Vector3f*, float) {}
void GizmoCube(const Vector3f*, const Vector3f*) {}
void GizmoIcon(const Vector3f*, Scripting::StringPtr name, bool)
{
    (void)ScriptingStringToCoreString(name);
}
void GizmoSetColor(const ColorRGBAf* color)
{
    (void)ToColorRGBA32(*color);
}
void GizmoSetMatrix(const Matrix4x4f*) {}

template<class F>
void AddLightCall(const char* name, F function)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterLightInternalCalls()
{
    AddLightCall("VivovEngine.Light::set_type", &SetType);
    AddLightCall("VivovEngine.Light::get_color_Injected", &GetColor);
    AddLightCall("VivovEngine.Light::set_color_Injected", &SetColor);
    AddLightCall("VivovEngine.Light::get_intensity", &GetIntensity);
    AddLightCall("VivovEngine.Light::set_intensity", &SetIntensity);
    AddLightCall("VivovEngine.Light::set_range", &SetRange);
    AddLightCall("VivovEngine.Light::set_spotAngle", &SetSpotAngle);
    AddLightCall("VivovEngine.Light::set_shadowStrength", &SetShadowStrength);
    AddLightCall("VivovEngine.Light::set_cookie", &SetCookie);
    AddLightCall("VivovEngine.Light::set_flare", &SetFlare);
    AddLightCall("VivovEngine.Skybox::get_material", &SkyboxGetMaterial);
    AddLightCall("VivovEngine.Skybox::set_material", &SkyboxSetMaterial);
    AddLightCall("VivovEngine.Gizmos::DrawLine_Injected", &GizmoLine);
    AddLightCall("VivovEngine.Gizmos::DrawWireSphere_Injected", &GizmoSphere);
    AddLightCall("VivovEngine.Gizmos::DrawSphere_Injected", &GizmoSphere);
    AddLightCall("VivovEngine.Gizmos::DrawWireCube_Injected", &GizmoCube);
    AddLightCall("VivovEngine.Gizmos::DrawCube_Injected", &GizmoCube);
    AddLightCall("VivovEngine.Gizmos::DrawIcon_Injected", &GizmoIcon);
    AddLightCall("VivovEngine.Gizmos::set_color_Injected", &GizmoSetColor);
    AddLightCall("VivovEngine.Gizmos::set_matrix_Injected", &GizmoSetMatrix);
}
} // namespace VivovEngine
