#pragma once
// Small engine classes reached through one or two members each: VivovEngine.Light,
// VivovEngine.CullingGroup (reports state changes back to a script callback), VivovEngine.Cursor,
// and the screen-space GUI elements VivovEngine.GUIElement, GUILayer and GUITexture.

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class Camera;
class Material;
class Texture;

class Light : public Behaviour
{
public:
    using Super = Behaviour;
    void set_type(int32_t value);
    void set_spotAngle(float value);
    Color color();
    void set_color(Color value);
    float intensity();
    void set_intensity(float value);
    void set_range(float value);
    void set_flare(Object* value);
    void set_shadowStrength(float value);
    void set_cookie(Texture* value);
};

// A camera's own sky material.
class Skybox : public Behaviour
{
public:
    using Super = Behaviour;
    Material* material();
    void set_material(Material* value);
};

// One state change of a culling group as the engine writes it.
struct CullingGroupEvent
{
    int32_t m_Index = 0;
    uint8_t m_PrevState = 0;
    uint8_t m_ThisState = 0;
};

// A sphere a culling group asks about.
struct BoundingSphere
{
    Vector3 position;
    float radius = 0.0f;
};

class CullingGroup : public Managed::ManagedObject
{
public:
    using StateChanged = Managed::DelegateOf<void(CullingGroupEvent)>;

    void* m_Ptr = nullptr;
    StateChanged* m_OnStateChanged = nullptr;

    // A new group, evaluated with every camera culling from now on.
    static CullingGroup* Create();
    // The spheres are copied; the first `count` of them are used.
    void SetBoundingSpheres(Managed::ArrayOf<BoundingSphere> spheres);
    void SetBoundingSphereCount(int32_t count);
    // Distance bands from the reference point, in increasing order.
    void SetBoundingDistances(Managed::ArrayOf<float> distances);
    void SetDistanceReferencePoint(Vector3 point);
    // Changes are reported to the group while this camera culls.
    void set_targetCamera(Camera* camera);
    void Dispose();
    // Engine-called; the callback is read again before each record.
    static void SendEvents(CullingGroup* group, void* events, int32_t count);
    static void Finalize(CullingGroup* group);
};

struct Cursor
{
    static bool visible();
    static void set_visible(bool value);
    static int32_t lockState();
    static void set_lockState(int32_t value);
};

class GUIElement : public Behaviour
{
public:
    using Super = Behaviour;
    bool HitTest(Vector3 screenPosition) { return HitTest(screenPosition, nullptr); }
    bool HitTest(Vector3 screenPosition, Camera* camera);
    Rect GetScreenRect() { return GetScreenRect(nullptr); }
    Rect GetScreenRect(Camera* camera);
};

class GUILayer : public Behaviour
{
public:
    using Super = Behaviour;
    // The GUI element under the point, or null.
    GUIElement* HitTest(Vector3 screenPosition) { return HitTest(Vector2(screenPosition)); }
    GUIElement* HitTest(Vector2 screenPosition);
};

class GUITexture : public GUIElement
{
public:
    using Super = GUIElement;
    Color color();
    void set_color(Color value);
    void set_texture(Texture* value);
    Rect pixelInset();
};

// The camera's pixel rectangle when the camera is alive, else the whole screen.
Rect CameraOrScreenRect(Camera* camera);

void RegisterLightAndGuiClasses(Managed::Image* image);
} // namespace VivovEngine
