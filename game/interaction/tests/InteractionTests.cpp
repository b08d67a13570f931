// The interaction layer in a small world: the app manager's delayed calls and start-up, the pause
// relay's order, the clickable press protocol, touch routing with picking and panning, rooms and
// the back key, and the drag protocol with a socket standing in for the framework's receivers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Clickable.h"
#include "game/interaction/Draggable.h"
#include "game/interaction/InteractionServices.h"
#include "game/interaction/RoomTable.h"
#include "game/interaction/RoomContent.h"
#include "game/interaction/RoomButton.h"
#include "game/services/core/RendererOverlap.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/sound/BRSoundManager.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/core/JsonUtils.h"
#include "game/framework/interaction/SmallComponents.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/core/SpriteSnapshot.h"
#include "game/interaction/tests/InteractionTestSupport.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"

using namespace GameFramework;
using InteractionTest::MakeTouch;
using VivovEngine::TouchPhase;
using VivovEngine::Vector2;

namespace
{
std::vector<std::string>& Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

template<class T>
T* AddScript(GameObject* go)
{
    return static_cast<T*>(AddWorldScript(*go, Managed::ManagedClassOf<T>::Get())->GetInstance());
}

template<class T>
T* Wrap(Object* native)
{
    return static_cast<T*>(Managed::CastTo(Scripting::ScriptingWrapperFor(native), Managed::ManagedClassOf<T>::Get()));
}

// A handler object whose methods record what they receive.
class Recorder : public Managed::ManagedObject
{
public:
    std::string name;
    void OnPointer(Managed::ManagedObject*, Vector2 p) { Log().push_back(name + " " + std::to_string(p.x).substr(0, 4)); }
    void OnSender(Managed::ManagedObject*) { Log().push_back(name); }
    void OnReceiver(Managed::ManagedObject*, Managed::ManagedObject*) { Log().push_back(name); }
    void OnPlain() { Log().push_back(name); }
    void OnFloat(float) { Log().push_back(name); }
    void OnSocket(Managed::ManagedObject*, GameFramework::Socket*) { Log().push_back(name); }
};

Recorder* MakeRecorder(const char* name)
{
    auto* r = Managed::New<Recorder>();
    r->name = name;
    return r;
}

bool Near(float a, float b, float eps = 1e-3f) { return std::fabs(a - b) < eps; }

// ---- the small scene --------------------------------------------------------------------------

class InteractionWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InteractionTest::Install();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            Managed::DefineClass<Recorder>(Managed::CreateImage("VivovGame.dll"), "InteractionTests", "Recorder");
        }
        Log().clear();
        Interaction() = InteractionServices();
        Interaction().screenToWorld = &InteractionTest::ScreenToWorld;
        Saves() = SaveDriver();
        Saves().save = [](Managed::ManagedObject*) { Log().push_back("save"); };
        Saves().load = [] { Log().push_back("load"); };
        Saves().sharedFolder = [](bool& failed) {
            failed = false;
            return Managed::String::New("saves");
        };
        InteractionTest::Touches().clear();
        InteractionTest::KeysDown().clear();
        RoomTable::quit = [] { Log().push_back("quit"); };
        RoomContent::All()->Clear();
        AppManager::ResetInstance();
        CameraRig::ResetInstance();
        RoomTable::ResetInstance();
        BRCameraManager::ResetInstance();
    }
    void TearDown() override
    {
        RoomTable::quit = nullptr;
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyWorldObject(*it);
        InteractionTest::CameraObject() = nullptr;
        Interaction() = InteractionServices();
        Saves() = SaveDriver();
    }

    GameObject* Make(const char* name, std::initializer_list<const char*> classes, float x, float y)
    {
        GameObject* go = InteractionTest::MakeObject(name, classes, x, y);
        m_Objects.push_back(go);
        return go;
    }

    // Camera with its rig, two rooms (home -10..10, garden 20..40), the app manager with the room
    // table and the camera manager as listeners; saving off, so that start-up ends at frame one.
    void BuildScene(bool saving = false)
    {
        GameObject* cam = Make("camera", {"Camera"}, 0, 1);
        InteractionTest::CameraObject() = cam;
        rig = AddScript<CameraRig>(cam);
        table = VivovEngine::ScriptableObject::CreateInstance<RoomTable>();
        table->rooms = Managed::ArrayOf<Room*>::New(3);
        table->rooms->GetUnchecked(0) = Room::New("home", -10, 10);
        table->rooms->GetUnchecked(1) = Room::New("garden", 20, 40);
        table->rooms->GetUnchecked(2) = Room::New("shed", 50, 70);
        table->startRoom = table->rooms->GetUnchecked(0);
        manager = VivovEngine::ScriptableObject::CreateInstance<BRCameraManager>();
        GameObject* appObject = Make("app", {}, 0, 0);
        appObject->Deactivate(0);
        app = AddScript<AppManager>(appObject);
        app->savingEnabled = saving;
        app->renderCamera = Wrap<VivovEngine::Camera>(cam->QueryComponent<Behaviour>());
        app->listeners = Managed::List<VivovEngine::Object*>::New();
        app->listeners->Add(table);
        app->listeners->Add(manager);
        appObject->Activate();
        Step();
    }

    void Step(double dt = 0.1) { InteractionTest::Frame(frames, dt); }
    // One frame with these touches.
    void Touch(std::vector<VivovEngine::Touch> touches, double dt = 0.1)
    {
        InteractionTest::Touches() = std::move(touches);
        Step(dt);
        InteractionTest::Touches().clear();
    }
    float CameraX() { return InteractionTest::CameraObject()->QueryComponent<Transform>()->GetPosition().x; }

    // A trigger box that can be picked, with a script of type T on it.
    template<class T>
    T* MakeTarget(const char* name, float x, float y, std::initializer_list<const char*> extra = {})
    {
        std::vector<const char*> classes = {"BoxCollider2D"};
        classes.insert(classes.end(), extra.begin(), extra.end());
        GameObject* go = Make(name, {}, x, y);
        for (const char* c : classes)
            AddComponent(*go, c, nullptr);
        go->QueryComponent<BoxCollider2D>();
        Wrap<VivovEngine::Collider2D>(go->QueryComponent<Collider2D>())->set_isTrigger(true);
        InteractionTest::SyncPhysics();
        lastObject = go;
        if constexpr (std::is_same_v<T, Draggable>)
        {
            // Draggables carry their sprites on a visual child.
            GameObject* visual = Make("visual", {}, x, y);
            visual->QueryComponent<Transform>()->SetParent(go->QueryComponent<Transform>());
            AddScript<ItemVisual>(visual);
        }
        return AddScript<T>(go);
    }

    WorldFrames frames;
    std::vector<GameObject*> m_Objects;
    GameObject* lastObject = nullptr;
    CameraRig* rig = nullptr;
    RoomTable* table = nullptr;
    BRCameraManager* manager = nullptr;
    AppManager* app = nullptr;
};
} // namespace

// ---- delayed calls and the pause relay ----------------------------------------------------------

TEST_F(InteractionWorld, DelayedCallsRepeatUntilRemovedAndRemovalsQueueOnce)
{
    DelayedCallList* list = DelayedCallList::New();
    Recorder* a = MakeRecorder("a");
    Recorder* b = MakeRecorder("b");
    InteractionHandler* ha = InteractionHandler::Create(a, &Recorder::OnSender);
    InteractionHandler* hb = InteractionHandler::Create(b, &Recorder::OnSender);
    FrameworkTest::Now() = 10.0;
    list->Add(ha, true, 1.0f);  // runs at the next tick, then every second
    list->Add(hb, false, 2.0f); // first at 12
    EXPECT_EQ(list->GetInterval(InteractionHandler::Create(MakeRecorder("x"), &Recorder::OnSender)), -1.0f);
    EXPECT_EQ(list->GetInterval(InteractionHandler::Create(a, &Recorder::OnSender)), 1.0f) << "equal handler: same target and method";
    list->Tick();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a"}));
    FrameworkTest::Now() = 11.0;
    list->Tick();
    FrameworkTest::Now() = 12.0;
    list->Tick();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "a", "a", "b"}));
    list->Remove(ha);
    list->Remove(ha);
    list->Tick();
    EXPECT_EQ(list->Entries->GetCount(), 1) << "two removals of one handler before a tick remove one entry";
    list->SetInterval(hb, 5.0f);
    EXPECT_EQ(list->GetInterval(hb), 5.0f);
}

TEST_F(InteractionWorld, PauseRelayRunsByPriorityThenInsertion)
{
    AppPauseRelay* relay = AppPauseRelay::get_Instance();
    EXPECT_EQ(relay, AppPauseRelay::get_Instance()) << "one relay";
    Recorder* first = MakeRecorder("first100");
    Recorder* early = MakeRecorder("99");
    Recorder* second = MakeRecorder("second100");
    relay->paused->Add(100, PlainCallback::Create(first, &Recorder::OnPlain));
    relay->paused->Add(99, PlainCallback::Create(early, &Recorder::OnPlain));
    relay->paused->Add(100, PlainCallback::Create(second, &Recorder::OnPlain));
    relay->OnApplicationPause(true);
    EXPECT_EQ(Log(), (std::vector<std::string>{"99", "first100", "second100"}));
    relay->OnApplicationPause(false);
    EXPECT_EQ(Log().size(), 3u) << "the resumed list is another list";
    relay->paused->Remove(PlainCallback::Create(first, &Recorder::OnPlain));
    relay->paused->Remove(PlainCallback::Create(early, &Recorder::OnPlain));
    relay->paused->Remove(PlainCallback::Create(second, &Recorder::OnPlain));
}

// ---- start-up, save and restore ---------------------------------------------------------------

TEST_F(InteractionWorld, StartUpWaitsThenRestoresAndPausesSaveOnceUntilResumed)
{
    BuildScene(true);
    EXPECT_FALSE(app->get_StateFlag()) << "the start-up wait runs";
    EXPECT_EQ(AppManager::WorldKeyHash(Managed::String::New("")), 23);
    AppPauseRelay::get_Instance()->OnApplicationPause(true);
    EXPECT_TRUE(Log().empty()) << "a pause during the start-up wait does nothing";
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_TRUE(app->get_StateFlag());
    EXPECT_EQ(Log(), (std::vector<std::string>{"load"})) << "start-up restores the saved world once";
    ASSERT_NE(manager->get_CurrentRoom(), nullptr);
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "home") << "the room table moves to the start room at the restore";
    EXPECT_EQ(InteractionTest::RenderCalls() >= 2, true) << "two frames rendered under the cover";

    manager->MoveToRoom(table->rooms->GetUnchecked(1), 0.5f, 0.0f);
    Log().clear();
    AppPauseRelay::get_Instance()->OnApplicationPause(true);
    AppPauseRelay::get_Instance()->OnApplicationPause(true);
    EXPECT_EQ(Log(), (std::vector<std::string>{"save"})) << "two pauses save once";
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "home") << "the saved world shows the first room";
    AppPauseRelay::get_Instance()->OnApplicationPause(false);
    AppPauseRelay::get_Instance()->OnApplicationPause(false);
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(Log(), (std::vector<std::string>{"save", "load"})) << "two resumes restore once";
}

// ---- clickable ---------------------------------------------------------------------------------

TEST_F(InteractionWorld, ClickableTellsTapsHoldsAndSwipesApart)
{
    GameObject* go = Make("button", {}, 0, 0);
    Clickable* c = AddScript<Clickable>(go);
    c->add_Pressed(PointerEventHandler::Create(MakeRecorder("Pressed"), &Recorder::OnPointer));
    c->add_Released(PointerEventHandler::Create(MakeRecorder("Released"), &Recorder::OnPointer));
    c->add_Held(PointerEventHandler::Create(MakeRecorder("Held"), &Recorder::OnPointer));
    struct Case
    {
        const char* what;
        // Per update: time since the press and the pointer x; then the release time and x.
        std::vector<std::pair<double, float>> updates;
        double upAt;
        float upX;
        std::vector<std::string> expect;
        bool lastKept;
    } cases[] = {
        {"quick tap", {{0.1, 1.0f}}, 0.15, 2.0f, {"Pressed 1.00", "Released 2.00"}, true},
        {"held still", {{0.1, 1.0f}, {0.3, 1.0f}, {0.4, 1.0f}}, 0.5, 1.0f, {"Pressed 1.00", "Held 1.00", "Released 1.00"}, true},
        {"swipe", {{0.1, 1.2f}, {0.3, 1.5f}}, 0.4, 1.6f, {}, false},
    };
    for (const Case& k : cases)
    {
        Log().clear();
        const double t0 = 100.0;
        FrameworkTest::Now() = t0;
        c->PointerDown(Vector2{1.0f, 0});
        bool kept = true;
        for (auto [t, x] : k.updates)
        {
            FrameworkTest::Now() = t0 + t;
            kept = c->PointerUpdate(32001, Vector2{x, 0});
        }
        FrameworkTest::Now() = t0 + k.upAt;
        c->PointerUp(Vector2{k.upX, 0});
        EXPECT_EQ(Log(), k.expect) << k.what;
        EXPECT_EQ(kept, k.lastKept) << k.what;
    }
}

// ---- touch routing, picking and panning ----------------------------------------------------------

TEST_F(InteractionWorld, ScriptedTouchesPressTheClickableAndSwipesPanTheCamera)
{
    BuildScene();
    Step();
    ASSERT_TRUE(app->get_StateFlag());
    Clickable* c = MakeTarget<Clickable>("button", 2, 2);
    c->add_Pressed(PointerEventHandler::Create(MakeRecorder("Pressed"), &Recorder::OnPointer));
    c->add_Released(PointerEventHandler::Create(MakeRecorder("Released"), &Recorder::OnPointer));
    const Vector2 on = InteractionTest::WorldToScreen(Vector2{2, 2});
    Touch({MakeTouch(3, TouchPhase::Began, on)});
    EXPECT_EQ(manager->get_HeldCount(), 1);
    Touch({MakeTouch(3, TouchPhase::Ended, on)});
    EXPECT_EQ(Log(), (std::vector<std::string>{"Pressed 2.00", "Released 2.00"})) << "a quick tap";
    EXPECT_EQ(manager->get_HeldCount(), 0);

    // A swipe that starts on the button moves the camera instead.
    Log().clear();
    const float before = CameraX();
    Touch({MakeTouch(4, TouchPhase::Began, on)});
    Touch({MakeTouch(4, TouchPhase::Stationary, on)});
    Touch({MakeTouch(4, TouchPhase::Stationary, on)});
    Vector2 p = on;
    for (int i = 0; i < 3; ++i)
    {
        p.x -= 100;
        Touch({MakeTouch(4, TouchPhase::Moved, p, Vector2{-100, 0})});
    }
    Touch({MakeTouch(4, TouchPhase::Ended, p)});
    EXPECT_TRUE(Log().empty()) << "a swipe raises nothing";
    EXPECT_GT(CameraX(), before) << "the finger moved left, the view moves right";
}

TEST_F(InteractionWorld, EmptySpacePansWithInertiaInsideTheRoomAndTheLowerStripDoesNot)
{
    BuildScene();
    Step();
    manager->add_EmptyPressed(FrameworkDelegate::Create(+[](Vector2) { Log().push_back("EmptyPressed"); }));
    const float start = CameraX();
    Vector2 p = InteractionTest::WorldToScreen(Vector2{0, 3});
    Touch({MakeTouch(1, TouchPhase::Began, p)});
    ASSERT_EQ(manager->get_PanFingers()->GetCount(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"EmptyPressed"}));
    for (int i = 0; i < 3; ++i)
    {
        p.x -= 40;
        Touch({MakeTouch(1, TouchPhase::Moved, p, Vector2{-40, 0})});
    }
    Touch({MakeTouch(1, TouchPhase::Ended, p)});
    const float lifted = CameraX();
    EXPECT_GT(lifted, start);
    Step();
    EXPECT_GT(CameraX(), lifted) << "the camera glides on after the finger is lifted";
    for (int i = 0; i < 200; ++i)
    {
        p.x -= 300;
        Touch({MakeTouch(2, i == 0 ? TouchPhase::Began : TouchPhase::Moved, p, Vector2{-300, 0})});
    }
    const float half = rig->get_ViewRect().Size.x * 0.5f;
    EXPECT_LE(CameraX(), 10.0f - half + 1e-3f) << "clamped to the room";
    EXPECT_TRUE(Near(table->rooms->GetUnchecked(0)->CameraX, CameraX())) << "the room remembers where the camera stands";

    // A press below world y 0 pans nothing.
    Touch({MakeTouch(2, TouchPhase::Ended, p)});
    for (int i = 0; i < 40; ++i)
        Step();
    const float rest = CameraX();
    Vector2 low = InteractionTest::WorldToScreen(Vector2{0, -2});
    Touch({MakeTouch(5, TouchPhase::Began, low)});
    low.x += 300;
    Touch({MakeTouch(5, TouchPhase::Moved, low, Vector2{300, 0})});
    EXPECT_TRUE(Near(CameraX(), rest)) << "the lower strip does not pan";
}

// A room narrower than the view cannot hold the view inside it: the camera stands still at the
// room's centre instead of jumping between the two crossed limits at every frame.
TEST_F(InteractionWorld, ARoomNarrowerThanTheViewCentresTheCameraWithoutFlipping)
{
    BuildScene();
    Step();
    auto* room = table->rooms->GetUnchecked(0);
    room->MinX = 1.0f;
    room->MaxX = 2.0f;
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i)
    {
        Step();
        seen.push_back(CameraX());
    }
    for (float x : seen)
        EXPECT_TRUE(Near(x, 1.5f)) << x;
}

// ---- rooms and the back key ------------------------------------------------------------------------

TEST_F(InteractionWorld, DelayedRoomMovesCancelEachOtherAndTheBackKeySavesAndQuits)
{
    BuildScene();
    Step();
    Room* home = table->rooms->GetUnchecked(0);
    Room* garden = table->rooms->GetUnchecked(1);
    Room* shed = table->rooms->GetUnchecked(2);
    manager->add_RoomChanged(
        RoomChangedHandler::Create(+[](Managed::ManagedObject* r) { Log().push_back("changed " + Managed::ToUTF8(static_cast<Room*>(r)->Name)); }));
    Log().clear();
    manager->MoveToRoom(garden, 0.5f, 1.0f);
    manager->MoveToRoom(shed, 0.0f, 2.0f);
    for (int i = 0; i < 40; ++i)
        Step();
    EXPECT_EQ(Log(), (std::vector<std::string>{"changed shed"})) << "only the second delayed move completes, once";

    manager->MoveToRoom(garden, 0.5f, 0.0f);
    EXPECT_TRUE(Near(CameraX(), 30.0f)) << "the middle of the room";
    Log().clear();
    InteractionTest::KeysDown() = {27};
    Step();
    InteractionTest::KeysDown().clear();
    EXPECT_TRUE(Log().empty()) << "a room without a room entry: the back key does nothing";
    GameObject* gardenRoot = Make("garden content", {}, 30, 0);
    gardenRoot->Deactivate(0);
    auto* content = AddScript<RoomContent>(gardenRoot);
    content->RoomRef = garden;
    content->BackRoom = home;
    gardenRoot->Activate();
    InteractionTest::KeysDown() = {27};
    Step();
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "home");
    Log().clear();
    Step();
    InteractionTest::KeysDown().clear();
    EXPECT_EQ(Log(), (std::vector<std::string>{"changed home", "save", "quit"})) << "in the first room: save (in the first room), then quit";
}

// ---- dragging ------------------------------------------------------------------------------------

TEST_F(InteractionWorld, DragWaitsForTheHoldDelayFollowsTheFingerAndDropsIntoTheSocket)
{
    BuildScene();
    Step();
    // A hand socket at (4, 2) with a 2 x 2 trigger.
    GameObject* handObject = Make("hand", {"BoxCollider2D"}, 4, 2);
    auto* handCollider = Wrap<VivovEngine::BoxCollider2D>(handObject->QueryComponent<Collider2D>());
    handCollider->set_isTrigger(true);
    handCollider->set_size(Vector2{2, 2});
    InteractionTest::SyncPhysics();
    Socket* hand = AddScript<Socket>(handObject);
    hand->Tag = NamedEntry::New(Managed::String::New("Hand"));

    Draggable* d = MakeTarget<Draggable>("cup", 0, 2, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    Step();
    d->add_Tapped(PointerEventHandler::Create(MakeRecorder("Tapped"), &Recorder::OnPointer));
    auto rec = [](const char* n) { return SocketEventHandler::Create(MakeRecorder(n), &Recorder::OnSocket); };
    AddHandler(d->Pressed, PointerEventHandler::Create(MakeRecorder("Pressed"), &Recorder::OnPointer));
    AddHandler(d->Released, PointerEventHandler::Create(MakeRecorder("Released"), &Recorder::OnPointer));
    AddHandler(d->SocketEntered, rec("SocketEntered"));
    AddHandler(d->SocketHovered, rec("SocketHovered"));
    AddHandler(d->SocketExited, rec("SocketExited"));
    AddHandler(d->DroppedInSocket, rec("DroppedInSocket"));
    AddHandler(d->PlacedInSocket, rec("PlacedInSocket"));
    d->SocketSlots = Managed::List<SocketSlot*>::New();
    d->SocketSlots->Add(SocketSlot::New(NamedEntry::New(Managed::String::New("Hand")), Vector2{0, 0}, 0.0f, false));

    const Vector2 on = InteractionTest::WorldToScreen(Vector2{0, 2});
    Touch({MakeTouch(0, TouchPhase::Began, on)});
    Touch({MakeTouch(0, TouchPhase::Stationary, on)});
    EXPECT_TRUE(Log().empty()) << "the press waits for the hold delay";
    EXPECT_FALSE(d->IsDragging);
    Touch({MakeTouch(0, TouchPhase::Stationary, on)});
    Touch({MakeTouch(0, TouchPhase::Stationary, on)});
    EXPECT_TRUE(d->IsDragging);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "Pressed 0.00");

    // Follows the finger (grab offset zero: pressed at the object's position).
    Vector2 p = InteractionTest::WorldToScreen(Vector2{3, 2.5f});
    Touch({MakeTouch(0, TouchPhase::Moved, p, Vector2{10, 0})});
    EXPECT_TRUE(Near(d->GetPosition().x, 3.0f) && Near(d->GetPosition().y, 2.5f));

    // Onto the socket, hover, release: into the socket.
    Log().clear();
    p = InteractionTest::WorldToScreen(Vector2{4, 2});
    Touch({MakeTouch(0, TouchPhase::Moved, p, Vector2{10, 0})});
    Touch({MakeTouch(0, TouchPhase::Stationary, p)});
    Touch({MakeTouch(0, TouchPhase::Ended, p)});
    ASSERT_GE(Log().size(), 5u);
    EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + 4),
              (std::vector<std::string>{"SocketEntered", "SocketHovered", "DroppedInSocket", "SocketExited"}));
    EXPECT_EQ(Log().back(), "Released 4.00");
    EXPECT_TRUE(d->get_IsInSocket()) << "the socket took the cup";
    EXPECT_FALSE(d->IsDragging);
}

TEST_F(InteractionWorld, ASlotThatKeepsPhysicsIsNotPutIntoItsSocketOnRelease)
{
    BuildScene();
    Step();
    GameObject* handObject = Make("hand", {"BoxCollider2D"}, 4, 2);
    auto* handCollider = Wrap<VivovEngine::BoxCollider2D>(handObject->QueryComponent<Collider2D>());
    handCollider->set_isTrigger(true);
    handCollider->set_size(Vector2{2, 2});
    InteractionTest::SyncPhysics();
    Socket* hand = AddScript<Socket>(handObject);
    hand->Tag = NamedEntry::New(Managed::String::New("Hand"));

    Draggable* d = MakeTarget<Draggable>("ball", 0, 2, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    Step();
    AddHandler(d->DroppedInSocket, SocketEventHandler::Create(MakeRecorder("DroppedInSocket"), &Recorder::OnSocket));
    d->SocketSlots = Managed::List<SocketSlot*>::New();
    SocketSlot* slot = SocketSlot::New(NamedEntry::New(Managed::String::New("Hand")), Vector2{0, 0}, 0.0f, false);
    slot->KeepPhysics = true;
    d->SocketSlots->Add(slot);

    const Vector2 on = InteractionTest::WorldToScreen(Vector2{0, 2});
    for (int i = 0; i < 4; ++i)
        Touch({MakeTouch(0, i == 0 ? TouchPhase::Began : TouchPhase::Stationary, on)});
    ASSERT_TRUE(d->IsDragging);
    const Vector2 p = InteractionTest::WorldToScreen(Vector2{4, 2});
    Touch({MakeTouch(0, TouchPhase::Moved, p, Vector2{10, 0})});
    Touch({MakeTouch(0, TouchPhase::Stationary, p)});
    Log().clear();
    Touch({MakeTouch(0, TouchPhase::Ended, p)});
    EXPECT_TRUE(std::find(Log().begin(), Log().end(), "DroppedInSocket") == Log().end());
    EXPECT_FALSE(d->get_IsInSocket()) << "the ball stays a free body";
}

TEST_F(InteractionWorld, ARoomChangeToTheFirstRoomDropsEveryHeldObject)
{
    BuildScene();
    Step();
    Draggable* d = MakeTarget<Draggable>("ball", 0, 2, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    Step();
    const Vector2 on = InteractionTest::WorldToScreen(Vector2{0, 2});
    Touch({MakeTouch(0, TouchPhase::Began, on)});
    EXPECT_TRUE(d->IsDragging) << "no tap subscriber and no state machine: the drag starts at once";
    EXPECT_EQ(manager->get_HeldCount(), 1);
    manager->MoveToRoom(table->rooms->GetUnchecked(1), 0.5f, 0.0f);
    EXPECT_EQ(manager->get_HeldCount(), 1) << "another room keeps the hold";
    try
    {
        manager->MoveToRoom(table->rooms->GetUnchecked(0), 0.5f, 0.0f);
    }
    catch (const Managed::ManagedThrow& e)
    {
        FAIL() << Managed::ToUTF8(e.GetException()->GetMessage()) << " " << e.GetException()->GetClass()->GetFullName();
    }
    EXPECT_EQ(manager->get_HeldCount(), 0);
    EXPECT_FALSE(d->IsDragging);
    EXPECT_TRUE(d->IsSettling()) << "a loose object is dropped and settles";
}

TEST_F(InteractionWorld, AnObjectPlacedUnderASocketIsSeatedThereAgainAndOneWithoutIsDroppedAtHome)
{
    BuildScene();
    Step();
    GameObject* shelfObject = Make("shelf", {"BoxCollider2D"}, 4, 2);
    auto* shelfCollider = Wrap<VivovEngine::BoxCollider2D>(shelfObject->QueryComponent<Collider2D>());
    shelfCollider->set_isTrigger(true);
    shelfCollider->set_size(Vector2{2, 2});
    InteractionTest::SyncPhysics();
    Socket* shelf = AddScript<Socket>(shelfObject);
    shelf->Tag = NamedEntry::New(Managed::String::New("Shelf"));
    AddScript<RegisteredObject>(shelfObject)->Id = 42;

    // Authored under the shelf: its start socket is the shelf's registry id.
    Draggable* jar = MakeTarget<Draggable>("jar", 4, 2, {"Rigidbody2D", "CircleCollider2D"});
    GameObject* jarObject = lastObject;
    AddScript<BRPhysics>(jarObject);
    jarObject->QueryComponent<Transform>()->SetParent(shelfObject->QueryComponent<Transform>());
    jar->SocketSlots = Managed::List<SocketSlot*>::New();
    jar->SocketSlots->Add(SocketSlot::New(NamedEntry::New(Managed::String::New("Shelf")), Vector2{0, 0}, 0.0f, false));
    // A free object: no start socket.
    Draggable* ball = MakeTarget<Draggable>("ball", -3, 2, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    Step();
    EXPECT_EQ(jar->StartSocketKey, 42);
    EXPECT_FLOAT_EQ(jar->LandingVolume, 1.0f);
    EXPECT_EQ(ball->StartSocketKey, -1);

    // Taken out and moved away, it goes back into the shelf.
    jarObject->QueryComponent<Transform>()->SetParent(nullptr);
    jar->transform()->set_position(VivovEngine::Vector3{-1, 3, 0});
    jar->SnapToStartSocket(true);
    EXPECT_TRUE(jar->get_IsInSocket());
    EXPECT_EQ(jar->CurrentSocket, shelf);

    // The free object returns to its home position and is dropped there.
    ball->transform()->set_position(VivovEngine::Vector3{2, 4, 0});
    ball->SnapToStartSocket(true);
    EXPECT_TRUE(Near(ball->GetPosition().x, -3.0f));
    EXPECT_FLOAT_EQ(ball->LandingVolume, 0.0f);
    EXPECT_FALSE(ball->get_IsInSocket());
    EXPECT_TRUE(ball->IsSettling());
}

TEST_F(InteractionWorld, AFallToALevelNeedsALevelBelowTheObject)
{
    BuildScene();
    Step();
    Draggable* a = MakeTarget<Draggable>("a", 0, 3, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    Draggable* b = MakeTarget<Draggable>("b", 2, 1, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    Step();
    struct Case
    {
        float bottom, level;
        bool falls;
    } cases[] = {{3, 0, false}, {3, -1, false}, {1, 1, false}, {1, 2, false}, {3, 1, true}};
    for (const Case& c : cases)
    {
        a->IsDroppingToLevel = false;
        a->FloorLevel = -9999.0f;
        EXPECT_EQ(a->IgnoreCollidersAbove(b, c.bottom, c.level), c.falls) << c.bottom << " " << c.level;
        EXPECT_EQ(a->IsDroppingToLevel, c.falls);
        if (c.falls)
            EXPECT_FLOAT_EQ(a->FloorLevel, c.level);
    }
    // Without another object nothing happens.
    const float y = a->GetPosition().y;
    a->DropToLevel(nullptr, 1.0f);
    EXPECT_FLOAT_EQ(a->GetPosition().y, y);
}

TEST_F(InteractionWorld, AnUnrelatedObjectInFrontOfASocketCoversItUnlessTheirRenderersMiss)
{
    BuildScene();
    Step();
    GameObject* handObject = Make("hand", {"BoxCollider2D"}, 4, 2);
    auto* handCollider = Wrap<VivovEngine::BoxCollider2D>(handObject->QueryComponent<Collider2D>());
    handCollider->set_isTrigger(true);
    handCollider->set_size(Vector2{2, 2});
    Socket* hand = AddScript<Socket>(handObject);
    hand->Tag = NamedEntry::New(Managed::String::New("Hand"));
    // A crate drawn in front of the hand, over the same spot, in another branch of the scene. (The
    // test world's component search does not see the stand-in groups: they are handed over.)
    Clickable* crate = MakeTarget<Clickable>("crate", 4, 2);
    hand->sortingGroup = hand->gameObject()->AddComponent<VivovEngine::Rendering::SortingGroup>();
    crate->sortingGroup = crate->gameObject()->AddComponent<VivovEngine::Rendering::SortingGroup>();
    crate->sortingGroup->set_sortingOrder(5);
    InteractionTest::SyncPhysics();

    Draggable* d = MakeTarget<Draggable>("cup", 0, 2, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    Step();
    AddHandler(d->SocketEntered, SocketEventHandler::Create(MakeRecorder("SocketEntered"), &Recorder::OnSocket));
    d->SocketSlots = Managed::List<SocketSlot*>::New();
    d->SocketSlots->Add(SocketSlot::New(NamedEntry::New(Managed::String::New("Hand")), Vector2{0, 0}, 0.0f, false));

    const Vector2 on = InteractionTest::WorldToScreen(Vector2{0, 2});
    for (int i = 0; i < 4; ++i)
        Touch({MakeTouch(0, i == 0 ? TouchPhase::Began : TouchPhase::Stationary, on)});
    ASSERT_TRUE(d->IsDragging);
    // Over the hand (the cup's body follows one frame behind the finger).
    const Vector2 p = InteractionTest::WorldToScreen(Vector2{4, 2});
    Touch({MakeTouch(0, TouchPhase::Moved, InteractionTest::WorldToScreen(Vector2{3.9f, 2}), Vector2{10, 0})});
    Log().clear();
    Touch({MakeTouch(0, TouchPhase::Moved, p, Vector2{10, 0})});
    EXPECT_TRUE(Log().empty()) << "the crate covers the hand";
    EXPECT_EQ(d->CurrentSocket, nullptr);

    // Renderers that do not overlap leave the hand reachable.
    Interaction().renderersOverlap = [](Managed::ManagedObject*, Managed::ManagedObject*) { return false; };
    Touch({MakeTouch(0, TouchPhase::Moved, p, Vector2{10, 0})});
    EXPECT_EQ(Log(), std::vector<std::string>{"SocketEntered"});
    Touch({MakeTouch(0, TouchPhase::Ended, p)});
    EXPECT_TRUE(d->get_IsInSocket());
}

TEST(AmbienceMix, CrossfadesBetweenLayersAndClampsItsVolume)
{
    InteractionTest::Install();
    VivovEngine::AudioClip* a = FrameworkTest::MakeClip("wind", 4.0f);
    VivovEngine::AudioClip* b = FrameworkTest::MakeClip("birds", 4.0f);
    GameObject* go = InteractionTest::MakeObject("ambience", {}, 0, 0);
    VivovEngine::GameObject* g = FrameworkTest::WrapObject(go);
    auto* first = g->AddComponent<VivovEngine::AudioSource>();
    auto* second = g->AddComponent<VivovEngine::AudioSource>();
    auto* mix = Managed::New<AmbienceMix>();
    mix->set_Volume(1.5f);
    EXPECT_FLOAT_EQ(mix->get_Volume(), 1.0f);
    mix->set_Volume(-1.0f);
    EXPECT_FLOAT_EQ(mix->get_Volume(), 0.0f);
    mix->set_Volume(0.8f);
    mix->Layers = Managed::List<AmbienceLayer*>::New();
    mix->Layers->Add(AmbienceLayer::New(a, 0.0f, 0.3f));
    mix->Layers->Add(AmbienceLayer::New(b, 0.5f, 0.7f));
    struct Case
    {
        float t;
        VivovEngine::AudioClip* firstClip;
        float firstVolume;
        VivovEngine::AudioClip* secondClip;
        float secondVolume;
    } cases[] = {{0.2f, a, 0.8f, nullptr, 0.0f}, {0.4f, a, 0.4f, b, 0.4f}, {0.6f, nullptr, 0.0f, b, 0.8f}};
    for (const Case& c : cases)
    {
        mix->Apply(first, second, c.t);
        EXPECT_EQ(first->clip(), c.firstClip) << c.t;
        EXPECT_NEAR(first->volume(), c.firstVolume, 1e-5f) << c.t;
        EXPECT_EQ(second->clip(), c.secondClip) << c.t;
        EXPECT_NEAR(second->volume(), c.secondVolume, 1e-5f) << c.t;
    }
    DestroyWorldObject(go);
}

TEST_F(InteractionWorld, ARoomSilencesItsAmbienceWhenLeftAndTakesItBackWhenEntered)
{
    BuildScene();
    app->set_StateFlag(true);
    Room* home = table->rooms->GetUnchecked(0);
    Room* garden = table->rooms->GetUnchecked(1);
    manager->MoveToRoom(home, 0.5f, 0.0f);
    GameObject* root = Make("home content", {}, 0, 0);
    root->Deactivate(0);
    auto* content = AddScript<RoomContent>(root);
    content->RoomRef = Room::New("home", 0, 0);
    content->Ambience = Managed::New<AmbienceMix>();
    content->Ambience->set_Volume(0.5f);
    content->Ambience->Layers = Managed::List<AmbienceLayer*>::New();
    content->Ambience->Layers->Add(AmbienceLayer::New(FrameworkTest::MakeClip("hum", 4.0f), 0.0f, 1.0f));
    content->Ambience->Layers->Add(AmbienceLayer::New(FrameworkTest::MakeClip("rain", 4.0f), 2.0f, 3.0f));
    root->Activate();
    EXPECT_EQ(home->Content, content) << "the table's record is linked to its content";
    ASSERT_NE(content->AmbienceA, nullptr);
    EXPECT_TRUE(content->IsCurrentRoom(nullptr));

    manager->MoveToRoom(home, 0.5f, 0.0f);
    EXPECT_NEAR(content->AmbienceA->volume(), 0.5f, 1e-5f);
    manager->MoveToRoom(garden, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(content->AmbienceA->volume(), 0.0f);
    EXPECT_FLOAT_EQ(content->AmbienceB->volume(), 0.0f);
    EXPECT_FALSE(content->get_SpriteSnapshot()->IsLoaded);
    manager->MoveToRoom(home, 0.5f, 0.0f);
    EXPECT_TRUE(content->get_SpriteSnapshot()->IsLoaded);
    EXPECT_NEAR(content->AmbienceA->volume(), 0.5f, 1e-5f);

    // While the app does not run normally, room changes change nothing.
    app->set_StateFlag(false);
    manager->MoveToRoom(garden, 0.5f, 0.0f);
    EXPECT_NEAR(content->AmbienceA->volume(), 0.5f, 1e-5f);
    content->set_Muted(true);
    EXPECT_TRUE(content->get_Muted());
}

TEST_F(InteractionWorld, RoomButtonsMoveTheCameraByPressSavedRoomKeptPositionOrDrag)
{
    BuildScene();
    Room* home = table->rooms->GetUnchecked(0);
    Room* garden = table->rooms->GetUnchecked(1);
    manager->MoveToRoom(home, 0.75f, 0.0f);
    RoomButton* arrow = MakeTarget<RoomButton>("arrow", 8, 0);
    arrow->TargetRoom = garden;
    arrow->TargetPosition = 0.5f;

    // A press while the app does not run normally does nothing.
    app->set_StateFlag(false);
    arrow->RaisePressed(Vector2{8, 0});
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "home");
    app->set_StateFlag(true);
    // A drag does nothing on a button that ignores drags; a press moves.
    arrow->IgnoreDrags = true;
    arrow->GoToRoom(false, true);
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "home");
    arrow->RaisePressed(Vector2{8, 0});
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "garden");
    EXPECT_FALSE(arrow->get_Collider()->enabled()) << "the collider rests after a move";

    // The camera's relative position is carried over (the view keeps the camera inside the room:
    // at 0.75 of home it stands at 3.33, two thirds across).
    manager->MoveToRoom(home, 0.75f, 0.0f);
    const float relative = (CameraX() + 10.0f) / 20.0f;
    arrow->TargetRoom = table->rooms->GetUnchecked(2);
    arrow->KeepPosition = true;
    arrow->GoToRoom(false, false);
    EXPECT_TRUE(Near(arrow->TargetPosition, relative)) << arrow->TargetPosition;
    EXPECT_TRUE(Near(CameraX(), 50.0f + 20.0f * relative)) << CameraX();

    // The remembered room wins over the button's own target when there is one.
    arrow->UseSavedCamera = true;
    Interaction().savedCameraRoom = [](Managed::String*& room, float& position) {
        room = Managed::String::New("garden");
        position = 0.25f;
        return true;
    };
    arrow->GoToRoom(false, false);
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "garden");
    EXPECT_TRUE(Near(CameraX(), 20.0f + 20.0f / 3.0f)) << CameraX() << " (a quarter across, kept inside the room)";
    Interaction().savedCameraRoom = [](Managed::String*& room, float&) {
        room = Managed::String::New("");
        return true;
    };
    arrow->KeepPosition = false;
    arrow->TargetPosition = 0.5f;
    arrow->GoToRoom(false, false);
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "shed");
}

TEST_F(InteractionWorld, AnObjectHeldOverARoomButtonForASecondTakesTheCameraAlong)
{
    BuildScene();
    app->set_StateFlag(true);
    manager->MoveToRoom(table->rooms->GetUnchecked(0), 0.5f, 0.0f);
    RoomButton* arrow = MakeTarget<RoomButton>("arrow", 3, 2);
    arrow->TargetRoom = table->rooms->GetUnchecked(1);
    arrow->TargetPosition = 0.5f;
    Draggable* d = MakeTarget<Draggable>("cup", 0, 2, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    Step();
    const Vector2 on = InteractionTest::WorldToScreen(Vector2{0, 2});
    for (int i = 0; i < 4; ++i)
        Touch({MakeTouch(0, i == 0 ? TouchPhase::Began : TouchPhase::Stationary, on)});
    ASSERT_TRUE(d->IsDragging);
    const Vector2 over = InteractionTest::WorldToScreen(Vector2{3, 2});
    Touch({MakeTouch(0, TouchPhase::Moved, over, Vector2{10, 0})});
    for (int i = 0; i < 9; ++i)
        Touch({MakeTouch(0, TouchPhase::Moved, over, Vector2{0.001f, 0})});
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "home") << "not yet a second";
    for (int i = 0; i < 3; ++i)
        Touch({MakeTouch(0, TouchPhase::Moved, over, Vector2{0.001f, 0})});
    EXPECT_EQ(Managed::ToUTF8(manager->get_CurrentRoom()->Name), "garden");
    EXPECT_GT(d->GetPosition().x, 20.0f) << "the cup travelled with the camera";
}

TEST_F(InteractionWorld, TheIntroPlaysInTheFirstRoomAndRaisesTheRoomChangeOnceWhenItEnds)
{
    BuildScene();
    manager->MoveToRoom(table->rooms->GetUnchecked(0), 0.5f, 0.0f);
    auto* sound = VivovEngine::ScriptableObject::CreateInstance<BRSoundManager>();
    sound->IntroClip = FrameworkTest::MakeClip("intro", 1.0f);
    manager->add_RoomChanged(
        RoomChangedHandler::Create(+[](Managed::ManagedObject* r) { Log().push_back("changed " + Managed::ToUTF8(static_cast<Room*>(r)->Name)); }));
    Log().clear();
    sound->OnHookA();
    for (int i = 0; i < 8; ++i)
        Step();
    EXPECT_TRUE(Log().empty()) << "not before the clip's end";
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(Log(), (std::vector<std::string>{"changed home"})) << "once, a tenth of a second before the end";

    // Away from the first room nothing plays.
    manager->MoveToRoom(table->rooms->GetUnchecked(1), 0.5f, 0.0f);
    Log().clear();
    sound->OnHookA();
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_TRUE(Log().empty());
}

TEST(RendererOverlap, EveryEnabledRendererOfTheFirstMustTouchOneOfTheSecond)
{
    InteractionTest::Install();
    auto make = [](const char* name, std::vector<VivovEngine::Vector3> centres) {
        GameObject* root = InteractionTest::MakeObject(name, {}, 0, 0);
        for (size_t i = 0; i < centres.size(); ++i)
        {
            GameObject* part = InteractionTest::MakeObject(name, {"SpriteRenderer"}, 0, 0);
            part->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
            FrameworkTest::RendererState(FrameworkTest::WrapObject(part)->GetComponent<VivovEngine::Renderer>()).boundsCenter = centres[i];
        }
        return root;
    };
    GameObject* a = make("a", {{0, 0, 0}});
    GameObject* near = make("near", {{0.8f, 0, 0}});
    GameObject* far = make("far", {{3, 0, 0}});
    GameObject* both = make("both", {{0, 0, 0}, {5, 0, 0}});
    GameObject* none = make("none", {});
    auto test = [](GameObject* x, GameObject* y) {
        return GameServices::RendererOverlap::Test(FrameworkTest::WrapObject(x), FrameworkTest::WrapObject(y));
    };
    EXPECT_TRUE(test(a, near));
    EXPECT_FALSE(test(a, far));
    EXPECT_FALSE(test(both, near)) << "its second renderer touches nothing";
    EXPECT_TRUE(test(near, both));
    EXPECT_FALSE(test(none, a));
    EXPECT_FALSE(test(a, none));
    // A disabled renderer of the first object does not count.
    VivovEngine::Renderer* farPart = FrameworkTest::WrapObject(both)->GetComponentsInChildren<VivovEngine::Renderer>()->GetUnchecked(1);
    FrameworkTest::RendererState(farPart).enabled = false;
    EXPECT_TRUE(test(both, near));
    for (GameObject* go : {a, near, far, both, none})
        DestroyWorldObject(go);
}

// ---- letting go in the world -------------------------------------------------------------------

TEST_F(InteractionWorld, ALetGoObjectRestsOnASolidHolderOrTheFloorInsideTheRoom)
{
    BuildScene();
    Step();
    // A solid holder whose top edge is at y 1 (x -1..3), and a floor strip at y -3.2..-3.0 (x -12..12)
    // on the floor layer (the layer the project names for floors, bit 31 when it names none).
    GameObject* shelfObject = Make("shelf", {"BoxCollider2D"}, 1, 0.5f);
    Wrap<VivovEngine::BoxCollider2D>(shelfObject->QueryComponent<Collider2D>())->set_size(Vector2{4, 1});
    AddScript<ObjectHolder>(shelfObject);
    shelfObject->SetLayer(8);
    GameObject* floorObject = Make("floor", {"BoxCollider2D"}, 0, -3.1f);
    Wrap<VivovEngine::BoxCollider2D>(floorObject->QueryComponent<Collider2D>())->set_size(Vector2{24, 0.2f});
    floorObject->SetLayer(static_cast<uint32_t>(LayerNames::LayerB()) & 31u);
    InteractionTest::SyncPhysics();

    Draggable* d = MakeTarget<Draggable>("ball", 5, 2, {"Rigidbody2D", "CircleCollider2D"});
    // Its holders are on the shelf's layer.
    AddScript<BRPhysics>(lastObject)->collisionMask = 1 << 8;
    Step();
    // The shelf's top and the trigger's full width as physics measures them (with the shapes' skin).
    const float shelfTop = Wrap<VivovEngine::Collider2D>(shelfObject->QueryComponent<Collider2D>())->bounds().max().y;
    const float width = Wrap<VivovEngine::Collider2D>(lastObject->QueryComponent<BoxCollider2D>())->bounds().size().x;
    struct Case
    {
        const char* what;
        float x, y;             // where it is let go (the solid circle has radius 0.5)
        float expectX, expectY; // where it is left
    } cases[] = {
        // Sunk into the shelf: lifted until its solid bottom is 0.1 under the shelf's top.
        {"sunk into a solid holder", 1, 0.8f, 1, 0.8f + (shelfTop - (0.3f + 0.1f))},
        {"above the holder", 1, 3, 1, 3},
        // Under the floor's top with nothing below: stood on the floor ray's hit (the strip's
        // underside at -3.2) plus its height and a hundredth.
        {"sunk into the floor", 6, -3.4f, 6, -3.2f + 1.01f},
        // Past the room's left limit (-10): moved right by the trigger's full width.
        {"at the room's edge", -9.6f, 2, -10 + width, 2},
    };
    for (const Case& c : cases)
    {
        d->BeginDrag(c.x, c.y);
        ASSERT_TRUE(d->IsDragging) << c.what;
        d->transform()->set_position(VivovEngine::Vector3{c.x, c.y, 0});
        InteractionTest::SyncPhysics();
        d->DragVelocity = Vector2{0, 0};
        // Not where the press was: a release there would glide back to the pick-up point.
        d->OnRelease(c.x + 0.01f, c.y);
        const VivovEngine::Vector3 p = d->GetPosition();
        EXPECT_TRUE(Near(p.x, c.expectX) && Near(p.y, c.expectY)) << c.what << ": at " << p.x << ", " << p.y;
        EXPECT_FALSE(d->IsDragging) << c.what;
        EXPECT_TRUE(d->IsSettling()) << c.what << ": a free body settles";
    }
}

TEST_F(InteractionWorld, AnUpwardReleaseThrowsWithAForceCappedAt500)
{
    BuildScene();
    Step();
    Draggable* d = MakeTarget<Draggable>("ball", 0, 2, {"Rigidbody2D", "CircleCollider2D"});
    GameObject* ball = lastObject;
    AddScript<BRPhysics>(ball);
    Step();
    auto* body = Wrap<VivovEngine::Rigidbody2D>(ball->QueryComponent<Rigidbody2D>());
    // The sideways speed one fixed step after the release, for a drag velocity (per frame) along
    // (0.6, 0.8) or straight down.
    auto sideways = [&](Vector2 velocity) {
        d->BeginDrag(0, 2);
        d->transform()->set_position(VivovEngine::Vector3{0, 2, 0});
        d->DragVelocity = velocity;
        d->OnRelease(0, 2);
        GetPhysicsManager2D()->FixedUpdate();
        return body->velocity().x;
    };
    const float capped = sideways(Vector2{1.8f, 2.4f}); // 3 units a frame: 750, capped at 500
    ASSERT_GT(capped, 0.0f);
    struct Case
    {
        Vector2 velocity;
        float share; // of the capped force
    } cases[] = {
        {{0.18f, 0.24f}, 75.0f / 500.0f}, // 0.3 units a frame: 75
        {{18.0f, 24.0f}, 1.0f},
        {{0.06f, 0.08f}, 0.0f}, // 0.1 a frame: too slow to throw
        {{0.3f, -0.4f}, 0.0f},  // downwards: dropped, not thrown
    };
    for (const Case& c : cases)
        EXPECT_NEAR(sideways(c.velocity) / capped, c.share, 1e-3f) << c.velocity.x << ", " << c.velocity.y;
}

TEST_F(InteractionWorld, AMovingFingerStartsTheDragBeforeTheHoldDelayAndTheObjectStaysInTheView)
{
    BuildScene();
    Step();
    Draggable* d = MakeTarget<Draggable>("cup", 0, 2, {"Rigidbody2D", "CircleCollider2D"});
    AddScript<BRPhysics>(lastObject);
    // A one-unit sprite on the visual child: the view keeps all of it.
    GameObject* visual = m_Objects.back();
    auto* sprite = FrameworkTest::WrapObject(visual)->AddComponent<VivovEngine::SpriteRenderer>();
    FrameworkTest::RendererState(sprite).sprite = FrameworkTest::MakeSprite({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
    Step();
    // A tap subscriber makes a press wait for the hold delay; the clock stands still here, so only
    // a movement can start the drag.
    d->add_Tapped(PointerEventHandler::Create(MakeRecorder("Tapped"), &Recorder::OnPointer));
    d->HoldDelay = 0.25f;
    FrameworkTest::Now() = 100.0;
    struct Case
    {
        float move;    // world units in one frame, along both axes
        bool dragging; // at the next update
    } cases[] = {{0.02f, false}, {0.03f, true}}; // lengths 0.028 and 0.042 against 0.035
    for (const Case& c : cases)
    {
        d->BeginDrag(0, 2);
        d->PointerMovedAt(0, 2, c.move, c.move);
        d->UpdateDrag(32001, 0, 2);
        EXPECT_EQ(d->IsDragging, c.dragging) << c.move;
        d->OnRelease(0, 2);
        d->transform()->set_position(VivovEngine::Vector3{0, 2, 0});
        InteractionTest::SyncPhysics();
    }

    // Carried far to the right and above the top: the sprite stays inside the view, y follows.
    const Vector2 on = InteractionTest::WorldToScreen(Vector2{0, 2});
    Touch({MakeTouch(9, TouchPhase::Began, on)});
    for (int i = 0; i < 3; ++i)
        Touch({MakeTouch(9, TouchPhase::Stationary, on)});
    ASSERT_TRUE(d->IsDragging);
    const Vector2 far = InteractionTest::WorldToScreen(Vector2{40, 9});
    Touch({MakeTouch(9, TouchPhase::Moved, far, Vector2{far.x - on.x, far.y - on.y})});
    const float right = rig->get_ViewRect().Right();
    EXPECT_TRUE(Near(d->GetPosition().x, right - 0.5f)) << d->GetPosition().x << " against the view's right edge " << right;
    EXPECT_TRUE(Near(d->GetPosition().y, InteractionTest::ScreenToWorld(far).y)) << "y is not clamped";
}

TEST_F(InteractionWorld, TryGetModuleFindsTheListenerOfExactlyThatClassAndRefusesOtherEntries)
{
    BuildScene();
    RoomTable* foundTable = nullptr;
    EXPECT_TRUE(app->TryGetModule(foundTable));
    EXPECT_EQ(foundTable, table);
    BRCameraManager* foundManager = nullptr;
    EXPECT_TRUE(app->TryGetModule(foundManager));
    EXPECT_EQ(foundManager, manager);
    CameraRig* notListed = rig;
    EXPECT_FALSE(app->TryGetModule(notListed));
    EXPECT_EQ(notListed, nullptr);

    // An entry that is no listener ends the walk that reaches it.
    app->listeners->Add(Wrap<VivovEngine::Camera>(InteractionTest::CameraObject()->QueryComponent<Behaviour>()));
    EXPECT_TRUE(app->TryGetModule(foundManager)) << "found before the stray entry";
    try
    {
        app->TryGetModule(notListed);
        ADD_FAILURE() << "the camera is no listener";
    }
    catch (const Managed::ManagedThrow& e)
    {
        EXPECT_EQ(e.GetException()->GetClass()->GetFullName(), "System.InvalidCastException");
    }
}

TEST(JsonUtils, AValueTravelsAsTheOneFieldOfItsWrapper)
{
    InteractionTest::Install();
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        JsonUtils::RegisterWrapper<Managed::ArrayOf<int32_t>>(Managed::CreateImage("VivovGame.dll"), "JsonTestIntArrayWrapper");
        JsonUtils::RegisterWrapper<Managed::String*>(Managed::CreateImage("VivovGame.dll"), "JsonTestStringWrapper");
    }
    auto numbers = Managed::ArrayOf<int32_t>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        numbers->GetUnchecked(i) = (i + 1) * 7;
    Managed::String* json = JsonUtils::ToJson(numbers);
    EXPECT_EQ(Managed::ToUTF8(json), "{\"value\":[7,14,21]}");
    Managed::ArrayOf<int32_t> back = JsonUtils::FromJson<Managed::ArrayOf<int32_t>>(json);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetLength(), 3);
    EXPECT_EQ(back->GetUnchecked(2), 21);

    EXPECT_EQ(Managed::ToUTF8(JsonUtils::FromJson<Managed::String*>(JsonUtils::ToJson(Managed::String::New("a \"quoted\" app")))),
              "a \"quoted\" app");
    EXPECT_EQ(JsonUtils::FromJson<Managed::String*>(Managed::String::New("{}")), nullptr) << "no value: the default";
    EXPECT_THROW(JsonUtils::FromJson<Managed::String*>(Managed::String::New("[1,")), Managed::ManagedThrow);
}
