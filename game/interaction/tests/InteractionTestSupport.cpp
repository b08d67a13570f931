#include "game/interaction/tests/InteractionTestSupport.h"

#include <mutex>
#include <string>

#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "game/interaction/InteractionRegistration.h"
#include "platform/managed/InternalCalls.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"
#include "statemachine/runtime/StateKitFSM.h"
#include "serialization/scripting/JsonUtility.h"
#include "Runtime/Misc/ComponentRequirements.h"

using Managed::ManagedObject;
using VivovEngine::Vector2;

namespace
{
// Before main, so before the test environment registers the class table.
const bool g_PhysicsBound = [] {
    BindPhysics2DClasses();
    return true;
}();

std::vector<VivovEngine::Touch> g_Touches;
std::vector<int32_t> g_Keys;
int32_t g_Rendered = 0;
GameObject* g_Camera = nullptr;
int32_t g_RenderCalls = 0;
float g_Far = 1000.0f;

template<class T>
void AddCall(const char* name, T fn)
{
    Managed::AddInternalCall(name, reinterpret_cast<const void*>(fn));
}

Vector2 CameraPosition()
{
    if (g_Camera == nullptr)
        return {0, 0};
    const Vector3f p = g_Camera->QueryComponent<Transform>()->GetPosition();
    return {p.x, p.y};
}

void InstallInteractionCalls()
{
    AddCall("VivovEngine.Input::get_touchCount()", +[]() { return static_cast<int32_t>(g_Touches.size()); });
    AddCall("VivovEngine.Input::GetTouch_Injected(System.Int32,VivovEngine.Touch&)", +[](int32_t i, VivovEngine::Touch* t) {
        if (i < 0 || i >= static_cast<int32_t>(g_Touches.size()))
            Managed::RaiseArgumentOutOfRange("index");
        *t = g_Touches[static_cast<size_t>(i)];
    });
    AddCall("VivovEngine.Input::GetKeyDownInt(VivovEngine.KeyCode)",
        +[](int32_t key) { return std::find(g_Keys.begin(), g_Keys.end(), key) != g_Keys.end(); });
    AddCall("VivovEngine.Time::get_time()", +[]() { return static_cast<float>(FrameworkTest::Now()); });
    AddCall("VivovEngine.Time::get_renderedFrameCount()", +[]() { return g_Rendered; });
    AddCall("VivovEngine.Time::get_frameCount()", +[]() { return g_Rendered; });
    AddCall("VivovEngine.Screen::get_width()", +[]() { return static_cast<int32_t>(InteractionTest::kScreenWidth); });
    AddCall("VivovEngine.Screen::get_height()", +[]() { return static_cast<int32_t>(InteractionTest::kScreenHeight); });
    AddCall("VivovEngine.Screen::get_dpi()", +[]() { return InteractionTest::kDpi; });
    AddCall("VivovEngine.Screen::set_sleepTimeout(System.Int32)", +[](int32_t) {});
    AddCall("VivovEngine.Application::set_targetFrameRate(System.Int32)", +[](int32_t) {});
    AddCall("VivovEngine.iOS.Device::get_generation()", +[]() { return 0; });
    AddCall("VivovEngine.Camera::get_main()", +[]() -> ManagedObject* {
        if (g_Camera == nullptr)
            return nullptr;
        return Scripting::ScriptingWrapperFor(g_Camera->QueryComponent<Behaviour>());
    });
    AddCall("VivovEngine.Camera::get_aspect()", +[](ManagedObject*) { return InteractionTest::kScreenWidth / InteractionTest::kScreenHeight; });
    AddCall("VivovEngine.Camera::get_farClipPlane()", +[](ManagedObject*) { return g_Far; });
    AddCall("VivovEngine.Camera::set_rect_Injected(VivovEngine.Rect&)", +[](ManagedObject*, VivovEngine::Rect*) {});
    AddCall("VivovEngine.Camera::Render()", +[](ManagedObject*) { ++g_RenderCalls; });
    // The overlay camera's set-up: kept nowhere.
    AddCall("VivovEngine.Camera::set_farClipPlane(System.Single)", +[](ManagedObject*, float) {});
    AddCall("VivovEngine.Camera::set_allowHDR(System.Boolean)", +[](ManagedObject*, bool) {});
    AddCall("VivovEngine.Camera::set_allowMSAA(System.Boolean)", +[](ManagedObject*, bool) {});
    AddCall("VivovEngine.Camera::set_orthographicSize(System.Single)", +[](ManagedObject*, float) {});
    AddCall("VivovEngine.Camera::set_orthographic(System.Boolean)", +[](ManagedObject*, bool) {});
    AddCall("VivovEngine.Camera::get_depth()", +[](ManagedObject*) { return 0.0f; });
    AddCall("VivovEngine.Camera::set_depth(System.Single)", +[](ManagedObject*, float) {});
    AddCall("VivovEngine.Camera::get_cullingMask()", +[](ManagedObject*) { return -1; });
    AddCall("VivovEngine.Camera::set_cullingMask(System.Int32)", +[](ManagedObject*, int32_t) {});
    AddCall("VivovEngine.Camera::set_useOcclusionCulling(System.Boolean)", +[](ManagedObject*, bool) {});
    AddCall("VivovEngine.Camera::set_clearFlags(VivovEngine.CameraClearFlags)", +[](ManagedObject*, int32_t) {});
}
} // namespace

namespace InteractionTest
{
void Install()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        FrameworkTest::InstallFakes();
        InitializePhysics2DModule();
        auto* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
        settings->AwakeAfterLoad(0);
        VivovEngine::RegisterPhysics2DScriptClasses();
        RegisterPhysics2DInternalCalls();
        StateKit::RegisterStateMachineClasses();
        GameFramework::RegisterInteractionClasses();
        // The player's component rules (a room content carries two audio sources).
        GetComponentRequirementTables();
        // Room contents keep their sprites as JSON.
        RegisterJsonUtilityBindings();
        InstallInteractionCalls();
        GetPhysicsManager2D()->Register();
    });
    FrameworkTest::CameraSize() = kOrthoSize;
}

std::vector<VivovEngine::Touch>& Touches() { return g_Touches; }
std::vector<int32_t>& KeysDown() { return g_Keys; }
int32_t& RenderedFrames() { return g_Rendered; }
GameObject*& CameraObject() { return g_Camera; }
int32_t& RenderCalls() { return g_RenderCalls; }

VivovEngine::Touch MakeTouch(int32_t finger, VivovEngine::TouchPhase phase, Vector2 position, Vector2 delta, float deltaTime)
{
    VivovEngine::Touch t;
    t.m_FingerId = finger;
    t.m_Position[0] = position.x;
    t.m_Position[1] = position.y;
    t.m_PositionDelta[0] = delta.x;
    t.m_PositionDelta[1] = delta.y;
    t.m_TimeDelta = deltaTime;
    t.m_Phase = phase;
    return t;
}

void Frame(WorldFrames& frames, double dt)
{
    ++g_Rendered;
    SyncPhysics();
    FrameworkTest::Frame(frames, dt);
}

Vector2 ScreenToWorld(Vector2 screen)
{
    const float unitsPerPixel = kOrthoSize * 2.0f / kScreenHeight;
    const Vector2 c = CameraPosition();
    return {c.x + (screen.x - kScreenWidth * 0.5f) * unitsPerPixel, c.y + (screen.y - kScreenHeight * 0.5f) * unitsPerPixel};
}

Vector2 WorldToScreen(Vector2 world)
{
    const float pixelsPerUnit = kScreenHeight / (kOrthoSize * 2.0f);
    const Vector2 c = CameraPosition();
    return {(world.x - c.x) * pixelsPerUnit + kScreenWidth * 0.5f, (world.y - c.y) * pixelsPerUnit + kScreenHeight * 0.5f};
}

GameObject* MakeObject(const char* name, std::initializer_list<const char*> classes, float x, float y)
{
    std::vector<const char*> names = {"Transform"};
    names.insert(names.end(), classes.begin(), classes.end());
    names.push_back(nullptr);
    GameObject* go = CreateNamedGameObject(name, names.data());
    go->QueryComponent<Transform>()->SetPosition(Vector3f(x, y, 0));
    SyncPhysics();
    return go;
}

void SyncPhysics() { GetPhysicsManager2D()->SyncTransforms(); }
} // namespace InteractionTest
