// Lights, culling groups, the cursor and the legacy GUI elements.

#include "scripting/engine/Light.h"

#include "platform/managed/Exceptions.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Screen.h"
#include "scripting/engine/Texture.h"

namespace VivovEngine
{
void Light::set_type(int32_t v) { Bound<"VivovEngine.Light::set_type(VivovEngine.LightType)", void (*)(Light*, int32_t)>()(this, v); }
void Light::set_spotAngle(float v) { Bound<"VivovEngine.Light::set_spotAngle(System.Single)", void (*)(Light*, float)>()(this, v); }
Color Light::color()
{
    Color result{};
    Bound<"VivovEngine.Light::get_color_Injected(VivovEngine.Color&)", void (*)(Light*, Color*)>()(this, &result);
    return result;
}
void Light::set_color(Color v) { Bound<"VivovEngine.Light::set_color_Injected(VivovEngine.Color&)", void (*)(Light*, Color*)>()(this, &v); }
float Light::intensity() { return Bound<"VivovEngine.Light::get_intensity()", float (*)(Light*)>()(this); }
void Light::set_intensity(float v) { Bound<"VivovEngine.Light::set_intensity(System.Single)", void (*)(Light*, float)>()(this, v); }
void Light::set_range(float v) { Bound<"VivovEngine.Light::set_range(System.Single)", void (*)(Light*, float)>()(this, v); }
void Light::set_flare(Object* v) { Bound<"VivovEngine.Light::set_flare(VivovEngine.Flare)", void (*)(Light*, Object*)>()(this, v); }
void Light::set_shadowStrength(float v) { Bound<"VivovEngine.Light::set_shadowStrength(System.Single)", void (*)(Light*, float)>()(this, v); }
void Light::set_cookie(Texture* v) { Bound<"VivovEngine.Light::set_cookie(VivovEngine.Texture)", void (*)(Light*, Texture*)>()(this, v); }

Material* Skybox::material() { return Bound<"VivovEngine.Skybox::get_material()", Material* (*)(Skybox*)>()(this); }
void Skybox::set_material(Material* v) { Bound<"VivovEngine.Skybox::set_material(VivovEngine.Material)", void (*)(Skybox*, Material*)>()(this, v); }

// ---- CullingGroup ------------------------------------------------------------------------------

CullingGroup* CullingGroup::Create()
{
    CullingGroup* group = Managed::New<CullingGroup>();
    group->m_Ptr = Bound<"VivovEngine.CullingGroup::Init(System.Object)", void* (*)(CullingGroup*)>()(group);
    return group;
}

void CullingGroup::SetBoundingSpheres(Managed::ArrayOf<BoundingSphere> spheres)
{
    Bound<"VivovEngine.CullingGroup::SetBoundingSpheres(VivovEngine.BoundingSphere[])", void (*)(CullingGroup*, Managed::ArrayOf<BoundingSphere>)>()(
        this, spheres);
}

void CullingGroup::SetBoundingSphereCount(int32_t count)
{
    Bound<"VivovEngine.CullingGroup::SetBoundingSphereCount(System.Int32)", void (*)(CullingGroup*, int32_t)>()(this, count);
}

void CullingGroup::SetBoundingDistances(Managed::ArrayOf<float> distances)
{
    Bound<"VivovEngine.CullingGroup::SetBoundingDistances(System.Single[])", void (*)(CullingGroup*, Managed::ArrayOf<float>)>()(this, distances);
}

void CullingGroup::SetDistanceReferencePoint(Vector3 point)
{
    Bound<"VivovEngine.CullingGroup::SetDistanceReferencePoint_InternalVector3_Injected(VivovEngine.Vector3&)", void (*)(CullingGroup*, Vector3*)>()(
        this, &point);
}

void CullingGroup::set_targetCamera(Camera* camera)
{
    Bound<"VivovEngine.CullingGroup::set_targetCamera(VivovEngine.Camera)", void (*)(CullingGroup*, Camera*)>()(this, camera);
}

void CullingGroup::Dispose()
{
    Bound<"VivovEngine.CullingGroup::DisposeInternal()", void (*)(CullingGroup*)>()(this);
    m_Ptr = nullptr;
}

void CullingGroup::SendEvents(CullingGroup* group, void* eventsPtr, int32_t count)
{
    const auto* events = static_cast<const CullingGroupEvent*>(eventsPtr);
    Managed::CheckNotNull(group);
    if (group->m_OnStateChanged == nullptr || count < 1)
        return;
    for (int32_t i = 0; i < count; ++i)
        Managed::CheckNotNull(group->m_OnStateChanged)->Invoke(events[i]);
}

void CullingGroup::Finalize(CullingGroup* group)
{
    // The engine logs that the group was not disposed and deletes it.
    if (group->m_Ptr != nullptr)
        Bound<"VivovEngine.CullingGroup::FinalizerFailure()", void (*)(CullingGroup*)>()(group);
}

// ---- Cursor ------------------------------------------------------------------------------------

bool Cursor::visible() { return Bound<"VivovEngine.Cursor::get_visible()", bool (*)()>()(); }
void Cursor::set_visible(bool v) { Bound<"VivovEngine.Cursor::set_visible(System.Boolean)", void (*)(bool)>()(v); }
int32_t Cursor::lockState() { return Bound<"VivovEngine.Cursor::get_lockState()", int32_t (*)()>()(); }
void Cursor::set_lockState(int32_t v) { Bound<"VivovEngine.Cursor::set_lockState(VivovEngine.CursorLockMode)", void (*)(int32_t)>()(v); }

// ---- GUI elements ------------------------------------------------------------------------------

Rect CameraOrScreenRect(Camera* camera)
{
    if (Object::op_Implicit(camera))
        return camera->pixelRect();
    return Rect(0.0f, 0.0f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

bool GUIElement::HitTest(Vector3 screenPosition, Camera* camera)
{
    Vector2 position(screenPosition.x, screenPosition.y);
    Rect screenRect = CameraOrScreenRect(camera);
    return Bound<"VivovEngine.GUIElement::HitTest_Injected(VivovEngine.Vector2&,VivovEngine.Rect&)", bool (*)(GUIElement*, Vector2*, Rect*)>()(
        this, &position, &screenRect);
}

Rect GUIElement::GetScreenRect(Camera* camera)
{
    Rect screenRect = CameraOrScreenRect(camera);
    Rect result{};
    Bound<"VivovEngine.GUIElement::GetScreenRect_Injected(VivovEngine.Rect&,VivovEngine.Rect&)", void (*)(GUIElement*, Rect*, Rect*)>()(
        this, &screenRect, &result);
    return result;
}

GUIElement* GUILayer::HitTest(Vector2 screenPosition)
{
    return Bound<"VivovEngine.GUILayer::HitTest_Injected(VivovEngine.Vector2&)", GUIElement* (*)(GUILayer*, Vector2*)>()(this, &screenPosition);
}

Color GUITexture::color()
{
    Color result{};
    Bound<"VivovEngine.GUITexture::get_color_Injected(VivovEngine.Color&)", void (*)(GUITexture*, Color*)>()(this, &result);
    return result;
}
void GUITexture::set_color(Color v)
{
    Bound<"VivovEngine.GUITexture::set_color_Injected(VivovEngine.Color&)", void (*)(GUITexture*, Color*)>()(this, &v);
}
void GUITexture::set_texture(Texture* v)
{
    Bound<"VivovEngine.GUITexture::set_texture(VivovEngine.Texture)", void (*)(GUITexture*, Texture*)>()(this, v);
}
Rect GUITexture::pixelInset()
{
    Rect result{};
    Bound<"VivovEngine.GUITexture::get_pixelInset_Injected(VivovEngine.Rect&)", void (*)(GUITexture*, Rect*)>()(this, &result);
    return result;
}

void RegisterLightAndGuiClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<Light>(image, "VivovEngine", "Light").Sealed();
    DefineClass<Skybox>(image, "VivovEngine", "Skybox").Sealed();
    DefineValueType<CullingGroupEvent>(image, "VivovEngine", "CullingGroupEvent")
        .Field("m_Index", &CullingGroupEvent::m_Index, kFieldPrivate)
        .Field("m_PrevState", &CullingGroupEvent::m_PrevState, kFieldPrivate)
        .Field("m_ThisState", &CullingGroupEvent::m_ThisState, kFieldPrivate);
    DefineValueType<BoundingSphere>(image, "VivovEngine", "BoundingSphere")
        .Field("position", &BoundingSphere::position)
        .Field("radius", &BoundingSphere::radius);
    const Class* group = DefineClass<CullingGroup>(image, "VivovEngine", "CullingGroup")
                             .Field("m_Ptr", &CullingGroup::m_Ptr, kFieldPrivate)
                             .Field("m_OnStateChanged", &CullingGroup::m_OnStateChanged, kFieldPrivate)
                             .StaticMethod("SendEvents", &CullingGroup::SendEvents, kMethodPrivate | kMethodStatic)
                             .Finalizer(&CullingGroup::Finalize);
    DefineNestedClass<CullingGroup::StateChanged>(group, "StateChanged");
    DefineStubClass(image, "VivovEngine", "Cursor", GetCorlibClasses().object);
    DefineClass<GUIElement>(image, "VivovEngine", "GUIElement");
    DefineClass<GUILayer>(image, "VivovEngine", "GUILayer").Sealed();
    DefineClass<GUITexture>(image, "VivovEngine", "GUITexture").Sealed();
}
} // namespace VivovEngine
