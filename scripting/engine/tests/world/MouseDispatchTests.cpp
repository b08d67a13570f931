// vivov: own unit (its file-scope stand-ins clash with other test files in a batch)
// Mouse-event dispatch over game objects with a receiving script, cameras and ray casts stood in by
// recording internal calls, frame by frame.

#include <gtest/gtest.h>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/MonoManager.h"

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Collections.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/SendMouseEvents.h"
#include "scripting/engine/Texture.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"

using VivovEngine::Camera;
using VivovEngine::SendMouseEvents;

namespace
{
class MouseReceiver : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void Note(const char* what) { WorldCalls().push_back(std::string(what) + " " + Managed::ToUTF8(gameObject()->name())); }
    void OnMousePressed() { Note("Pressed"); }
    void OnMouseReleasedAsClick() { Note("Click"); }
    void OnMouseReleased() { Note("Released"); }
    void OnMouseDragged() { Note("Dragged"); }
    void OnMouseEntered() { Note("Entered"); }
    void OnMouseHovered() { Note("Hovered"); }
    void OnMouseExited() { Note("Exited"); }
};

const Managed::Class* ReceiverClass()
{
    static const Managed::Class* s_Class = Managed::DefineClass<MouseReceiver>(Managed::CreateImage("VivovGame.dll"), "MouseTests", "MouseReceiver")
                                               .Method("OnMousePressed", &MouseReceiver::OnMousePressed)
                                               .Method("OnMouseReleasedAsClick", &MouseReceiver::OnMouseReleasedAsClick)
                                               .Method("OnMouseReleased", &MouseReceiver::OnMouseReleased)
                                               .Method("OnMouseDragged", &MouseReceiver::OnMouseDragged)
                                               .Method("OnMouseEntered", &MouseReceiver::OnMouseEntered)
                                               .Method("OnMouseHovered", &MouseReceiver::OnMouseHovered)
                                               .Method("OnMouseExited", &MouseReceiver::OnMouseExited)
                                               .Get();
    return s_Class;
}

// ---- the pointer and the cameras ----
struct FakeCamera
{
    VivovEngine::Rect pixelRect{0, 0, 100, 100};
    int32_t eventMask = -1;
    int32_t clearFlags = 1;
    VivovEngine::GameObject* hit3D = nullptr;
    VivovEngine::GameObject* hit2D = nullptr;
};
struct Pointer
{
    VivovEngine::Vector3 position{10, 10, 0};
    bool down = false;
    bool held = false;
    // Held by the collector-visible list, so that the stand-in cameras live as long as the test.
    Managed::List<Camera*>* cameras = nullptr;
    std::map<Camera*, FakeCamera> state;
};
Pointer& P()
{
    static Pointer s_Pointer;
    return s_Pointer;
}

void MousePosition(VivovEngine::Vector3* out) { *out = P().position; }
bool MouseDown(int32_t button) { return button == 0 && P().down; }
bool MouseHeld(int32_t button) { return button == 0 && P().held; }
int32_t RelativeMouse(int32_t, int32_t, int32_t* x, int32_t* y)
{
    *x = 0;
    *y = 0;
    return 0;
}
int32_t CameraCount() { return P().cameras->GetCount(); }
int32_t CameraFill(Managed::ArrayOf<Camera*> out)
{
    for (int32_t i = 0; i < P().cameras->GetCount(); ++i)
        out->GetUnchecked(i) = P().cameras->Get(i);
    return CameraCount();
}
VivovEngine::RenderTexture* NoTarget(Camera*) { return nullptr; }
int32_t DisplayZero(Camera*) { return 0; }
void PixelRect(Camera* c, VivovEngine::Rect* out) { *out = P().state[c].pixelRect; }
int32_t EventMask(Camera* c) { return P().state[c].eventMask; }
int32_t CullingMask(Camera*) { return -1; }
int32_t ClearFlags(Camera* c) { return P().state[c].clearFlags; }
float Far(Camera*) { return 100.0f; }
float Near(Camera*) { return 0.5f; }
void Ray(Camera*, VivovEngine::Vector2* p, int32_t, VivovEngine::Ray* out) { *out = VivovEngine::Ray(VivovEngine::Vector3(p->x, p->y, 0), VivovEngine::Vector3(0, 0, 1)); }
VivovEngine::GameObject* Raycast(Camera* c, VivovEngine::Ray*, float distance, int32_t)
{
    EXPECT_FLOAT_EQ(distance, 99.5f);
    return P().state[c].hit3D;
}
VivovEngine::GameObject* Raycast2D(Camera* c, VivovEngine::Ray*, float, int32_t) { return P().state[c].hit2D; }

template<class F>
void Add(const char* name, F* fn)
{
    Managed::AddInternalCall(name, reinterpret_cast<const void*>(fn));
}

void InstallStandIns()
{
    static bool s_Installed = false;
    if (s_Installed)
        return;
    s_Installed = true;
    Add("VivovEngine.Input::get_mousePosition_Injected", &MousePosition);
    Add("VivovEngine.Input::GetMouseButtonDown", &MouseDown);
    Add("VivovEngine.Input::GetMouseButton", &MouseHeld);
    Add("VivovEngine.Display::RelativeMouseAtImpl", &RelativeMouse);
    Add("VivovEngine.Camera::GetAllCamerasCount", &CameraCount);
    Add("VivovEngine.Camera::GetAllCamerasImpl", &CameraFill);
    Add("VivovEngine.Camera::get_targetTexture", &NoTarget);
    Add("VivovEngine.Camera::get_targetDisplay", &DisplayZero);
    Add("VivovEngine.Camera::get_pixelRect_Injected", &PixelRect);
    Add("VivovEngine.Camera::get_eventMask", &EventMask);
    Add("VivovEngine.Camera::get_cullingMask", &CullingMask);
    Add("VivovEngine.Camera::get_clearFlags", &ClearFlags);
    Add("VivovEngine.Camera::get_farClipPlane", &Far);
    Add("VivovEngine.Camera::get_nearClipPlane", &Near);
    Add("VivovEngine.Camera::ScreenPointToRay_Injected", &Ray);
    Add("VivovEngine.Camera::RaycastTry_Injected", &Raycast);
    Add("VivovEngine.Camera::RaycastTry2D_Injected", &Raycast2D);
}

class MouseDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallStandIns();
        ReceiverClass();
        P() = Pointer();
        P().cameras = Managed::List<Camera*>::New();
        SendMouseEvents::Reset();
        WorldCalls().clear();
    }
    void TearDown() override
    {
        SendMouseEvents::Reset();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyWorldObject(*it);
    }
    VivovEngine::GameObject* Target(const char* name)
    {
        ::GameObject* go = MakeWorldObject(name);
        m_Objects.push_back(go);
        AddWorldScript(*go, ReceiverClass());
        return static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go));
    }
    // A camera whose wrapper stands on a live component (its engine-side members are stood in).
    Camera* AddCamera()
    {
        ::GameObject* go = MakeWorldObject("Camera");
        m_Objects.push_back(go);
        Camera* camera = Managed::New<Camera>();
        camera->m_CachedPtr = go->QueryTransform();
        P().cameras->Add(camera);
        P().state[camera] = FakeCamera();
        return camera;
    }
    std::vector<std::string> Frame(bool down, bool held)
    {
        WorldCalls().clear();
        P().down = down;
        P().held = held;
        SendMouseEvents::DoSendMouseEvents(1);
        return WorldCalls();
    }
    std::vector<::GameObject*> m_Objects;
};

using Calls = std::vector<std::string>;
} // namespace

TEST_F(MouseDispatchTest, PressAndReleaseOverTheSameObjectIsAClick)
{
    VivovEngine::GameObject* a = Target("A");
    Camera* camera = AddCamera();
    P().state[camera].hit3D = a;
    EXPECT_EQ(Frame(true, true), (Calls{"Pressed A", "Entered A", "Hovered A"}));
    EXPECT_EQ(Frame(false, false), (Calls{"Click A", "Released A", "Hovered A"}));
    EXPECT_EQ(Frame(false, false), (Calls{"Hovered A"}));
}

TEST_F(MouseDispatchTest, DraggingOffAndReleasingIsNoClick)
{
    VivovEngine::GameObject* a = Target("A");
    Camera* camera = AddCamera();
    P().state[camera].hit3D = a;
    EXPECT_EQ(Frame(true, true), (Calls{"Pressed A", "Entered A", "Hovered A"}));
    P().state[camera].hit3D = nullptr;
    EXPECT_EQ(Frame(false, true), (Calls{"Dragged A", "Exited A"}));
    EXPECT_EQ(Frame(false, true), (Calls{"Dragged A"}));
    EXPECT_EQ(Frame(false, false), (Calls{"Released A"}));
    EXPECT_EQ(Frame(false, false), (Calls{}));
}

TEST_F(MouseDispatchTest, UsedMouseClearsTheHitsForOneFrame)
{
    VivovEngine::GameObject* a = Target("A");
    Camera* camera = AddCamera();
    P().state[camera].hit2D = a;
    EXPECT_EQ(Frame(false, false), (Calls{"Entered A", "Hovered A"}));
    SendMouseEvents::SetMouseMoved();
    EXPECT_EQ(Frame(false, false), (Calls{"Exited A"}));
    EXPECT_FALSE(SendMouseEvents::mouseUsed);
    EXPECT_EQ(Frame(false, false), (Calls{"Entered A", "Hovered A"}));
}

TEST_F(MouseDispatchTest, LaterCamerasReplaceOrKeepAHitByTheirClearFlags)
{
    VivovEngine::GameObject* a = Target("A");
    Camera* first = AddCamera();
    Camera* second = AddCamera();
    P().state[first].hit3D = a;
    // A later camera that sees nothing and clears (flags 1 or 2) erases the earlier hit.
    P().state[second].clearFlags = 2;
    EXPECT_EQ(Frame(false, false), (Calls{}));
    P().state[second].clearFlags = 3;
    EXPECT_EQ(Frame(false, false), (Calls{"Entered A", "Hovered A"}));
    // Outside a camera's pixel rectangle, or with event mask 0, that camera casts no ray.
    P().state[second].clearFlags = 1;
    P().state[second].pixelRect = VivovEngine::Rect(50, 50, 10, 10);
    EXPECT_EQ(Frame(false, false), (Calls{"Hovered A"}));
    P().state[second].pixelRect = VivovEngine::Rect(0, 0, 100, 100);
    P().state[second].eventMask = 0;
    EXPECT_EQ(Frame(false, false), (Calls{"Hovered A"}));
}

TEST_F(MouseDispatchTest, DestroyedTargetGetsNoFurtherMessages)
{
    VivovEngine::GameObject* a = Target("A");
    Camera* camera = AddCamera();
    P().state[camera].hit3D = a;
    EXPECT_EQ(Frame(true, true), (Calls{"Pressed A", "Entered A", "Hovered A"}));
    P().state[camera].hit3D = nullptr;
    ::GameObject* native = m_Objects.front();
    m_Objects.erase(m_Objects.begin());
    // As in the player, the script manager exists, so destruction unbinds the object's wrapper and
    // the press still held on it finds no object.
    Object* scriptManager = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerInContext(ManagerContext::kMonoManager, scriptManager);
    DestroyWorldObject(native);
    SetManagerInContext(ManagerContext::kMonoManager, nullptr);
    DeleteObject(scriptManager);
    EXPECT_EQ(Frame(false, false), (Calls{}));
}
