// The draggable's timed routines, the drop zone tracker, the timed wait and index stepper, the small
// place components, and a tap reaching a state machine through an interaction listener.
// vivov: own unit

#include <gtest/gtest.h>

#include <cmath>

#include "game/framework/core/LocalizedTexts.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/services/ServicesRegistration.h"
#include "game/services/text/Localization.h"
#include "game/framework/interaction/DraggableRoutines.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/DropZoneTracker.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/SmallPlaceBehaviours.h"
#include "game/framework/interaction/SmallTimers.h"
#include "game/framework/tests/DropTargetTestSupport.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/richtext/layout/RichTextTextBase.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Exceptions.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/StateKitFSM.h"

using namespace GameFramework;
using namespace DropTest;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace
{
class RoutineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Install();
        Neighbours() = NeighbourServices();
        Log().clear();
    }
    void TearDown() override
    {
        for (VivovEngine::Component* c : m_Made)
            Destroy(c);
    }
    template<class T>
    T* Keep(T* c)
    {
        m_Made.push_back(c);
        return c;
    }
    void Pump(int n, double dt = 0.025)
    {
        for (int i = 0; i < n; ++i)
            FrameworkTest::Frame(frames, dt);
    }
    WorldFrames frames;
    std::vector<VivovEngine::Component*> m_Made;
};

void CountNotice(Managed::ManagedObject*) { Log().push_back("notice"); }
} // namespace

TEST_F(RoutineTest, PickUpGrowsTheVisualInATenthOfASecondAndReleaseRestoresIt)
{
    TestDraggable* toy = Keep(MakeItem("toy", 0, 0));
    ItemVisual* visual = AddVisual(toy);
    toy->pickUpScalePercent = 20;
    toy->pickUpAngle = 30;
    toy->isDragging = true;
    // Frames of 0.025 s: a quarter of the way per frame, the first step when the routine starts.
    FrameworkTest::DeltaTime() = 0.025f;
    toy->StartCoroutine(DraggableRoutines::PickUpVisual(toy));
    Pump(1);
    EXPECT_NEAR(visual->GetLocalScale2D().x, 1.1f, 1e-3f) << "halfway after 0.05 s";
    Pump(2);
    EXPECT_NEAR(visual->GetLocalScale2D().x, 1.2f, 1e-4f) << "there after 0.1 s";
    EXPECT_NEAR(visual->GetLocalAngleZ(), 30.0f, 1e-3f);
    EXPECT_TRUE(Log().empty());
    Pump(1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"end pickup toy"})) << "ends on the next frame";

    // Released during the first 0.1 s: the growth stops where it is; the restore starts there.
    Log().clear();
    visual->SetLocalScale2D(1, 1);
    visual->SetLocalAngleZ(0);
    toy->StartCoroutine(DraggableRoutines::PickUpVisual(toy));
    Pump(1);
    toy->isDragging = false;
    Pump(1);
    const float partial = visual->GetLocalScale2D().x;
    EXPECT_NEAR(partial, 1.1f, 1e-3f) << "no final snap";
    toy->StartCoroutine(DraggableRoutines::RestoreVisual(toy));
    Pump(1);
    EXPECT_NEAR(visual->GetLocalScale2D().x, partial + (1.0f - partial) * 0.5f, 1e-3f) << "from the partial scale";
    Pump(3);
    EXPECT_NEAR(visual->GetLocalScale2D().x, 1.0f, 1e-5f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"end pickup toy", "end restore toy"}));

    // In a socket that lists it: scale one and the normal angle at once.
    Socket* hand = Keep(MakeSocket("hand", "Hand", 5, 0, 2, 2));
    AddSlot(toy, "Hand", Vector2{0, 0}, 0);
    ASSERT_TRUE(hand->ReceiveItem(toy));
    visual->SetLocalScale2D(2, 2);
    toy->normalAngle = 15;
    Log().clear();
    *Draggables().NoticeField(toy, DraggableNotice::ScaleReset) = InteractionHandler::Create(&CountNotice);
    toy->StartCoroutine(DraggableRoutines::RestoreVisual(toy));
    EXPECT_NEAR(visual->GetLocalScale2D().x, 1.0f, 1e-6f);
    EXPECT_NEAR(visual->GetLocalAngleZ(), 15.0f, 1e-3f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"notice", "end restore toy"}));
}

TEST_F(RoutineTest, GlideBackLandsOnThePickUpPositionWhenProgressReachesOne)
{
    TestDraggable* toy = Keep(MakeItem("toy", 0, 0));
    toy->releasePosition = Vector2{4, 2};
    toy->pickUpPosition = Vector2{0, 0};
    FrameworkTest::DeltaTime() = 0.05f;
    toy->StartCoroutine(DraggableRoutines::GlideBack(toy));
    EXPECT_NEAR(toy->GetPosition2D().x, 2.0f, 1e-4f) << "the first step comes with the start";
    Pump(1, 0.05);
    EXPECT_NEAR(toy->GetPosition2D().x, 0.0f, 1e-5f);
    EXPECT_NEAR(toy->GetPosition2D().y, 0.0f, 1e-5f);
}

namespace
{
constexpr int32_t kItemLayer = 8;
void CountSignal(Managed::ManagedObject*) { Log().push_back("signal"); }
} // namespace

TEST_F(RoutineTest, SettleParentsTheObjectToEachHolderUnderItInTurn)
{
    auto makeHolder = [&](const char* name, float x, float y, float w) {
        GameObject* go = MakeWorldObject(name);
        VivovEngine::GameObject* g = FrameworkTest::WrapObject(go);
        g->transform()->set_position(Vector3{x, y, 0});
        g->AddComponent<VivovEngine::BoxCollider2D>()->set_size(Vector2{w, 0.2f});
        auto* group = g->AddComponent<VivovEngine::Rendering::SortingGroup>();
        auto* h = static_cast<ObjectHolder*>(AddWorldScript(*go, Managed::ManagedClassOf<ObjectHolder>::Get())->GetInstance());
        h->SetSortingGroup(group);
        return Keep(h);
    };
    ObjectHolder* shelf = makeHolder("shelf", 0, 0, 2);
    ObjectHolder* floor = makeHolder("floor", 0, -3, 8);
    TestDraggable* toy = MakeItem("toy", 0, 1);
    toy->gameObject()->set_layer(kItemLayer);
    toy->physics->groundLayers = ~((1 << kItemLayer) | (1 << 2));
    *Draggables().DraggableEventField(toy, DraggableEvent::Signal) = InteractionHandler::Create(&CountSignal);
    FrameworkTest::SyncPhysics();
    toy->StartCoroutine(DraggableRoutines::Settle(toy));
    Pump(2);
    EXPECT_EQ(toy->transform()->parent(), shelf->transform());
    EXPECT_EQ(toy->currentHolder, shelf);
    // Pushed off the shelf: over the floor now.
    toy->transform()->SetParent(nullptr);
    toy->transform()->set_position(Vector3{3, 1, 0});
    FrameworkTest::SyncPhysics();
    Log().clear();
    Pump(1);
    EXPECT_EQ(toy->transform()->parent(), floor->transform());
    EXPECT_EQ(Log(), (std::vector<std::string>{"holder toy floor", "signal"}));
    // Hanging over the floor's edge: no holder, the old one is kept, Signal still comes.
    toy->transform()->SetParent(nullptr);
    toy->transform()->set_position(Vector3{4.1f, 1, 0});
    FrameworkTest::SyncPhysics();
    Log().clear();
    Pump(1);
    EXPECT_EQ(toy->currentHolder, floor);
    EXPECT_EQ(Log(), (std::vector<std::string>{"signal"}));
    // Picked up: the routine ends.
    toy->isDragging = true;
    Log().clear();
    Pump(1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"end settle toy"}));
    toy->transform()->SetParent(nullptr);
    m_Made.insert(m_Made.begin(), toy);
}

TEST_F(RoutineTest, DropZoneTrackerFollowsTheProbe)
{
    TestDraggable* can = Keep(MakeItem("can", 0, 0, 0.2f, 0.2f));
    can->gameObject()->set_layer(kItemLayer);
    GameObject* probeGo = MakeWorldObject("tip");
    VivovEngine::Transform* tip = FrameworkTest::WrapObject(probeGo)->transform();
    tip->SetParent(can->transform());
    auto* tracker = static_cast<DropZoneTracker*>(
        AddWorldScript(*static_cast<GameObject*>(can->gameObject()->GetNativePointer()), Managed::ManagedClassOf<DropZoneTracker>::Get())
            ->GetInstance());
    tracker->Probe = tip;
    tracker->ProbeRadius = 0.1f;
    auto makeZone = [&](const char* name, float x) {
        GameObject* go = MakeWorldObject(name);
        VivovEngine::GameObject* g = FrameworkTest::WrapObject(go);
        g->transform()->set_position(Vector3{x, 5, 0});
        auto* box = g->AddComponent<VivovEngine::BoxCollider2D>();
        box->set_isTrigger(true);
        auto* z = static_cast<DropZone*>(AddWorldScript(*go, Managed::ManagedClassOf<DropZone>::Get())->GetInstance());
        z->Tag = Entry("Water");
        return Keep(z);
    };
    DropZone* a = makeZone("plantA", 0);
    DropZone* b = makeZone("plantB", 3);
    can->zoneTags->Add(Managed::String::New("Water"));
    static std::vector<std::string> s_Events;
    s_Events.clear();
    tracker->add_Entered(TargetEventHandler::Create(+[](Managed::ManagedObject*, InteractableTarget* t) {
        s_Events.push_back("enter " + Managed::ToUTF8(t->gameObject()->name()));
    }));
    tracker->add_Exited(TargetEventHandler::Create(+[](Managed::ManagedObject*, InteractableTarget* t) {
        s_Events.push_back("exit " + Managed::ToUTF8(t->gameObject()->name()));
    }));
    tracker->add_Hovering(TargetEventHandler::Create(+[](Managed::ManagedObject*, InteractableTarget*) { s_Events.push_back("hover"); }));
    auto drag = [&](float x) {
        tip->set_position(Vector3{x, 5, 0});
        FrameworkTest::SyncPhysics();
        tracker->HandleDragged(can, Vector2{x, -50});
    };
    FrameworkTest::DeltaTime() = 0.1f;
    drag(0);
    drag(0);
    drag(0);
    EXPECT_NEAR(tracker->HoverTime(), 0.2f, 1e-6f);
    drag(3);
    drag(10);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"enter plantA", "hover", "hover", "exit plantA", "enter plantB", "exit plantB"}));
    EXPECT_EQ(tracker->HoverTime(), 0.0f);
    EXPECT_EQ(tracker->CurrentZone, nullptr);
    (void)a;
    (void)b;
}

TEST_F(RoutineTest, TimedWaitEndsOnTheConditionOrTheTimeLimit)
{
    static bool s_Ready = false;
    s_Ready = true;
    TimedWait* ready = TimedWait::New(Condition::Create(+[]() { return s_Ready; }), 100.0f);
    EXPECT_FALSE(ready->stillWaiting()) << "a condition already true ends at the first poll";
    EXPECT_FALSE(TimedWait::New(nullptr, 0.0f)->stillWaiting());
    s_Ready = false;
    TimedWait* slow = TimedWait::New(Condition::Create(+[]() { return s_Ready; }), 100.0f);
    EXPECT_TRUE(slow->stillWaiting());
    slow->Finish();
    EXPECT_FALSE(slow->stillWaiting());
}

TEST_F(RoutineTest, IndexStepperWrapsClampsAndReportsChanges)
{
    GameObject* go = MakeWorldObject("stepper");
    auto* s = static_cast<IndexStepper*>(AddWorldScript(*go, Managed::ManagedClassOf<IndexStepper>::Get())->GetInstance());
    EXPECT_EQ(s->Count(), 1) << "raised to one on start-up";
    s->SetIndex(0);
    s->SetCount(3);
    static std::vector<int32_t> s_Changes;
    s_Changes.clear();
    s->Next();
    s->Next();
    s->Changed = IndexStepper::ChangedHandler::Create(+[](int32_t i, Managed::ManagedObject*) { s_Changes.push_back(i); });
    s->Next();
    EXPECT_EQ(s->Index(), 0) << "from 2 to 0";
    s->Previous();
    EXPECT_EQ(s->Index(), 2);
    s->SetCount(2);
    EXPECT_EQ(s->Index(), 1);
    EXPECT_EQ(s->SetIndex(7), 1);
    EXPECT_EQ(s->SetIndex(-3), 0);
    s->SetCount(0);
    EXPECT_EQ(s->Index(), 0);
    EXPECT_EQ(s_Changes, (std::vector<int32_t>{0, 2, 1, 1, 0, 0}));
    DestroyWorldObject(go);
}

TEST_F(RoutineTest, SocketDoorsStayOpenWhileADragHoversAndCloseWithBlinks)
{
    Socket* slot = Keep(MakeSocket("slot", "Hand", 0, 0, 1, 1));
    auto leaf = [&](const char* name, float x) {
        GameObject* go = MakeWorldObject(name);
        VivovEngine::GameObject* g = FrameworkTest::WrapObject(go);
        g->transform()->set_position(Vector3{x, 0, 0});
        g->AddComponent<VivovEngine::BoxCollider2D>();
        return g;
    };
    VivovEngine::GameObject* left = leaf("left", -0.5f);
    VivovEngine::GameObject* right = leaf("right", 0.5f);
    VivovEngine::GameObject* open = FrameworkTest::WrapObject(MakeWorldObject("open"));
    VivovEngine::GameObject* closed = FrameworkTest::WrapObject(MakeWorldObject("closed"));
    GameObject* doorsGo = MakeWorldObject("doors", false);
    auto* doors = static_cast<SocketDoors*>(AddWorldScript(*doorsGo, Managed::ManagedClassOf<SocketDoors>::Get())->GetInstance());
    doors->Socket = slot;
    doors->LeftDoor = left;
    doors->RightDoor = right;
    doors->OpenIndicator = open;
    doors->ClosedIndicator = closed;
    doors->OpenDistance = 1.0f;
    doors->gameObject()->SetActive(true);
    Pump(1, 0.1);
    TestDraggable* a = Keep(MakeItem("a", 9, 9));
    slot->OnDraggableEnter(a, a, Vector2{0, 0});
    slot->OnDraggableEnter(a, a, Vector2{0, 0});
    slot->OnDraggableExit(a, a, Vector2{0, 0});
    Pump(6, 0.1);
    EXPECT_TRUE(doors->IsOpen);
    EXPECT_NEAR(left->transform()->position().x, -1.5f, 1e-4f) << "slid open in 0.5 s";
    EXPECT_TRUE(open->activeSelf());
    slot->OnDraggableExit(a, a, Vector2{0, 0});
    Pump(20, 0.1);
    EXPECT_TRUE(doors->IsOpen) << "2 s wait";
    Pump(15, 0.1);
    EXPECT_FALSE(doors->IsOpen);
    EXPECT_TRUE(closed->activeSelf());
    EXPECT_FALSE(open->activeSelf());
    Pump(10, 0.1);
    EXPECT_NEAR(left->transform()->position().x, -0.5f, 1e-4f);
    EXPECT_TRUE(doors->LeftDoorCollider->enabled());
    for (VivovEngine::GameObject* g : {left, right, open, closed})
        DestroyWorldObject(static_cast<Object*>(g->GetNativePointer()));
    DestroyWorldObject(doorsGo);
}

TEST_F(RoutineTest, AlignmentGuideAcceptsDirectionsNearItsAxis)
{
    GameObject* go = MakeWorldObject("guide");
    auto* g = static_cast<AlignmentGuide*>(AddWorldScript(*go, Managed::ManagedClassOf<AlignmentGuide>::Get())->GetInstance());
    EXPECT_TRUE(AlignmentGuide::All()->Contains(g));
    EXPECT_TRUE(g->Accepts(Vector3{0, 1, 0})) << "mode 0 accepts everything";
    g->Mode = 1;
    const float r45 = 45.0f * 3.14159265f / 180.0f, r50 = 50.0f * 3.14159265f / 180.0f;
    EXPECT_TRUE(g->Accepts(Vector3{std::cos(r45), std::sin(r45), 0}));
    EXPECT_FALSE(g->Accepts(Vector3{std::cos(r50), std::sin(r50), 0}));
    DestroyWorldObject(go);
    EXPECT_FALSE(AlignmentGuide::All()->Contains(g));
}

TEST_F(RoutineTest, LoopingMoverResumesAtTheSameSpeed)
{
    TestClickable* button = Keep(MakeScript<TestClickable>("mover", 0, 0));
    GameObject* carGo = MakeWorldObject("car");
    VivovEngine::GameObject* car = FrameworkTest::WrapObject(carGo);
    auto* mover = static_cast<LoopingMover*>(
        AddWorldScript(*static_cast<GameObject*>(button->gameObject()->GetNativePointer()), Managed::ManagedClassOf<LoopingMover>::Get())
            ->GetInstance());
    mover->Mover = car;
    mover->StartPosition = Vector3{0, 0, 0};
    mover->EndPosition = Vector3{10, 0, 0};
    mover->TripDuration = 1.0f;
    auto press = [&]() { static_cast<PointerEventHandler*>(button->Event(ClickableEvent::Pressed))->Invoke(button, Vector2{0, 0}); };
    // A whole trip takes ten frames of 0.1 s: one unit per frame.
    FrameworkTest::DeltaTime() = 0.1f;
    press();
    Pump(4, 0.1);
    press();
    EXPECT_NEAR(car->transform()->position().x, 5.0f, 1e-3f);
    press();
    EXPECT_NEAR(car->transform()->position().x, 6.0f, 1e-3f) << "same speed from where it stopped";
    Pump(3, 0.1);
    EXPECT_NEAR(car->transform()->position().x, 9.0f, 1e-3f);
    Pump(3, 0.1);
    EXPECT_NEAR(car->transform()->position().x, 1.0f, 1e-3f) << "the end after half a trip, then back to the start";
    DestroyWorldObject(carGo);
}

TEST_F(RoutineTest, BagLocationButtonFollowsTheBag)
{
    static std::vector<std::string> s_Bag;
    static bool s_Open = false, s_First = false, s_Has = true;
    static RoomChangedHandler* s_Room = nullptr;
    s_Bag.clear();
    s_Open = false;
    s_First = false;
    s_Has = true;
    s_Room = nullptr;
    NeighbourServices& n = Neighbours();
    n.storageKey = +[](int32_t kind, int32_t slot) { return Managed::String::New("K" + std::to_string(kind) + std::to_string(slot)); };
    n.bagHasLocation = +[](Managed::String*) { return s_Has; };
    n.bagIsOpen = +[]() { return s_Open; };
    n.bagLocation = +[]() { return Managed::String::New("K12"); };
    n.bagSetOpen = +[](bool open) { s_Bag.push_back(open ? "open" : "close"); };
    n.bagSwitchLocation = +[](Managed::String* k) { s_Bag.push_back("switch " + Managed::ToUTF8(k)); };
    n.bagSetLocation = +[](Managed::String* k) { s_Bag.push_back("set " + Managed::ToUTF8(k)); };
    n.bagOpen = +[]() { s_Bag.push_back("open"); };
    n.isCurrentRoomFirst = +[]() { return s_First; };
    n.linkRoomChanged = +[](RoomChangedHandler* h, bool on) { s_Room = on ? h : nullptr; };
    GameObject* go = MakeWorldObject("button");
    auto* b = static_cast<BagLocationButton*>(AddWorldScript(*go, Managed::ManagedClassOf<BagLocationButton>::Get())->GetInstance());
    b->LocationKind = 1;
    b->LocationSlot = 2;
    s_Has = false;
    ASSERT_NE(s_Room, nullptr);
    s_Room->Invoke(nullptr);
    EXPECT_FALSE(b->gameObject()->activeSelf()) << "an empty location hides the button";
    s_Has = true;
    s_Room->Invoke(nullptr);
    EXPECT_TRUE(b->gameObject()->activeSelf()) << "still subscribed while hidden, so it shows again";
    WorldLogCapture log;
    s_First = true;
    b->Activate();
    EXPECT_TRUE(s_Bag.empty()) << "nothing in the first room";
    s_First = false;
    b->Activate();
    s_Open = true;
    b->Activate();
    b->LocationSlot = 3;
    b->Activate();
    EXPECT_EQ(s_Bag, (std::vector<std::string>{"set K12", "open", "close", "switch K13"}));
    DestroyWorldObject(go);
    EXPECT_EQ(s_Room, nullptr);
}

TEST_F(RoutineTest, DontSaveMarkerFlagsItsObject)
{
    GameObject* go = MakeWorldObject("marker");
    AddWorldScript(*go, Managed::ManagedClassOf<DontSaveMarker>::Get());
    EXPECT_EQ(FrameworkTest::WrapObject(go)->hideFlags(), 52);
    DestroyWorldObject(go);
}

// A tap on a clickable reaches the listener's hooks, and through the listener a machine on the
// object switches state.
namespace
{
class TapToMachine : public InteractionListener
{
public:
    using Super = InteractionListener;

protected:
    void OnPressed(ManagedObject*, Vector2) override { Log().push_back("pressed"); }
    void OnReleased(ManagedObject*, Vector2) override { Log().push_back("released"); }
    void OnClicked(ManagedObject*, Vector2) override
    {
        Log().push_back("clicked");
        GetComponent<StateKit::StateKitFSM>()->SendEvent(Managed::String::New("TAP"));
    }
};

StateKit::Fsm* TwoStateMachine()
{
    using namespace StateKit;
    Fsm* f = Fsm::NewMachine();
    f->m_StartState = Managed::String::New("Idle");
    f->m_States = Managed::ArrayOf<FsmState*>::New(2);
    auto* tap = Managed::New<FsmEvent>();
    tap->m_Name = Managed::String::New("TAP");
    const char* names[] = {"Idle", "Touched"};
    for (int32_t i = 0; i < 2; ++i)
    {
        FsmState* s = Managed::New<FsmState>(f);
        s->m_Name = Managed::String::New(names[i]);
        s->SetActions(Managed::ArrayOf<FsmAction*>::New(0));
        s->m_Transitions = Managed::ArrayOf<FsmTransition*>::New(i == 0 ? 1 : 0);
        if (i == 0)
        {
            auto* t = Managed::New<FsmTransition>();
            t->m_FsmEvent = tap;
            t->m_ToState = Managed::String::New("Touched");
            s->m_Transitions->GetUnchecked(0) = t;
        }
        f->m_States->GetUnchecked(i) = s;
    }
    f->m_GlobalTransitions = Managed::ArrayOf<FsmTransition*>::New(0);
    f->m_Events = Managed::ArrayOf<FsmEvent*>::New(1);
    f->m_Events->GetUnchecked(0) = tap;
    return f;
}
} // namespace

TEST_F(RoutineTest, ATapOnAClickableSwitchesAMachineThroughAListener)
{
    StateKit::RegisterStateMachineClasses();
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        Managed::DefineClass<TapToMachine>(Managed::CreateImage("VivovGame.dll"), "DropTests", "TapToMachine");
    }
    GameObject* go = MakeWorldObject("button", false);
    auto* button = static_cast<TestClickable*>(AddWorldScript(*go, Managed::ManagedClassOf<TestClickable>::Get())->GetInstance());
    AddWorldScript(*go, Managed::ManagedClassOf<TapToMachine>::Get());
    auto* machine =
        static_cast<StateKit::StateKitFSM*>(AddWorldScript(*go, Managed::ManagedClassOf<StateKit::StateKitFSM>::Get())->GetInstance());
    machine->m_Fsm = TwoStateMachine();
    FrameworkTest::WrapObject(go)->SetActive(true);
    Pump(1, 0.1);
    ASSERT_EQ(Managed::ToUTF8(machine->get_ActiveStateName()), "Idle");
    // A quick tap: pressed, clicked, released, as the clickable raises them.
    for (ClickableEvent e : {ClickableEvent::Pressed, ClickableEvent::Clicked, ClickableEvent::Released})
        static_cast<PointerEventHandler*>(button->Event(e))->Invoke(button, Vector2{1, 1});
    EXPECT_EQ(Log(), (std::vector<std::string>{"pressed", "clicked", "released"}));
    EXPECT_EQ(Managed::ToUTF8(machine->get_ActiveStateName()), "Touched") << "an outside send switches at once";
    DestroyWorldObject(go);
}

// A localised state-machine string: the key's text (current table first, then the fallback) lands in
// the named string variable when the component starts; a key without text changes nothing, and with
// a text to apply a missing machine, a missing name or a variable of another type raise.
TEST_F(RoutineTest, ALocalizedMachineStringTakesItsKeysTextWhenItStarts)
{
    using namespace StateKit;
    StateKit::RegisterStateMachineClasses();
    GameServices::RegisterServicesClasses();
    auto table = &FrameworkTest::MakeLanguageTable;
    GameServices::Localization::UseTables(table("German", {{"title", "Hallo"}, {"empty", ""}}),
                                          table("English", {{"title", "Hello"}, {"farewell", "Bye"}}));

    GameObject* go = MakeWorldObject("sign", false);
    auto* machine =
        static_cast<StateKitFSM*>(AddWorldScript(*go, Managed::ManagedClassOf<StateKitFSM>::Get())->GetInstance());
    machine->m_Fsm = TwoStateMachine();
    FrameworkTest::WrapObject(go)->SetActive(true);
    Pump(1);
    // The variables of the awake machine; the text component joins afterwards, as one added at run time.
    auto* caption = Managed::New<FsmStringVariable>(Managed::String::New("Caption"));
    auto* count = Managed::New<FsmIntVariable>(Managed::String::New("Count"));
    machine->get_FsmVariables()->m_StringVariables = Managed::List<FsmStringVariable*>::New();
    machine->get_FsmVariables()->m_StringVariables->Add(caption);
    machine->get_FsmVariables()->m_IntVariables = Managed::List<FsmIntVariable*>::New();
    machine->get_FsmVariables()->m_IntVariables->Add(count);
    auto* text = static_cast<LocalizedFsmString*>(AddWorldScript(*go, Managed::ManagedClassOf<LocalizedFsmString>::Get())->GetInstance());
    text->variableName = Managed::String::New("Caption");
    text->key = Managed::String::New("title");
    Pump(1);
    EXPECT_EQ(text->target, machine) << "the machine of its own object, fetched when it wakes";
    EXPECT_EQ(Managed::ToUTF8(caption->get_Value()), "Hallo");

    struct Case
    {
        const char* key;
        const char* variable;
        bool withTarget;
        const char* expected;  // null: raises
    } cases[] = {
        {"farewell", "Caption", true, "Bye"},   // the fallback fills a key the current table lacks
        {"empty", "Caption", true, ""},         // an empty text counts as found
        {"missing", "Caption", true, "keep"},   // no text anywhere: nothing changes
        {"missing", "Nowhere", true, "keep"},   // nothing to apply, so nothing is checked
        {"title", "Nowhere", true, nullptr},    // a name the machine lacks
        {"title", "Count", true, nullptr},      // a variable of another type
        {"title", "Caption", false, nullptr},   // no machine
    };
    for (const Case& c : cases)
    {
        caption->set_Value(Managed::String::New("keep"));
        text->key = Managed::String::New(c.key);
        text->variableName = Managed::String::New(c.variable);
        text->target = c.withTarget ? machine : nullptr;
        if (c.expected == nullptr)
            EXPECT_THROW(text->Apply(), Managed::ManagedThrow) << c.key << " " << c.variable;
        else
        {
            text->Apply();
            EXPECT_EQ(Managed::ToUTF8(caption->get_Value()), c.expected) << c.key << " " << c.variable;
        }
        EXPECT_EQ(Managed::ToUTF8(caption->get_Value()), c.expected != nullptr ? c.expected : "keep");
    }
    GameServices::Localization::Reset();
    DestroyWorldObject(go);
}

namespace
{
std::vector<std::string>& TextMeshTexts()
{
    static std::vector<std::string> s_Texts;
    return s_Texts;
}
void RecordTextMeshText(VivovEngine::TextMesh*, Managed::String* text)
{
    TextMeshTexts().push_back(Managed::ToUTF8(text));
}
} // namespace

// The localised text mesh and rich text: a key with a text (current table, else the fallback; an
// empty text counts) is set on the target; a key without text changes nothing, even without a
// target; with a text to apply a missing target raises.
TEST_F(RoutineTest, LocalizedTextMeshAndRichTextSetTheirKeysText)
{
    GameServices::RegisterServicesClasses();
    GameServices::Localization::UseTables(FrameworkTest::MakeLanguageTable("German", {{"title", "Hallo"}, {"empty", ""}}),
                                          FrameworkTest::MakeLanguageTable("English", {{"title", "Hello"}, {"farewell", "Bye"}}));
    // The text mesh's engine side is replaced by a recorder of the texts it is given.
    Managed::AddInternalCall("VivovEngine.TextMesh::set_text", reinterpret_cast<const void*>(&RecordTextMeshText));
    auto* mesh = Managed::New<LocalizedTextMesh>();
    auto* rich = Managed::New<LocalizedRichText>();
    auto* label = Managed::New<RichText::RichTextTextBase>();

    struct Case
    {
        const char* key;
        bool withTarget;
        const char* expected; // null: raises
    } cases[] = {
        {"title", true, "Hallo"},
        {"farewell", true, "Bye"},
        {"empty", true, ""},
        {"missing", true, "keep"},
        {"missing", false, "keep"},
        {"title", false, nullptr},
    };
    for (const Case& c : cases)
    {
        TextMeshTexts().clear();
        label->m_sourceString = Managed::String::New("keep");
        mesh->key = rich->key = Managed::String::New(c.key);
        mesh->target = c.withTarget ? Managed::New<VivovEngine::TextMesh>() : nullptr;
        rich->target = c.withTarget ? label : nullptr;
        if (c.expected == nullptr)
        {
            EXPECT_THROW(mesh->Apply(), Managed::ManagedThrow) << c.key;
            EXPECT_THROW(rich->Apply(), Managed::ManagedThrow) << c.key;
            continue;
        }
        mesh->Apply();
        rich->Apply();
        EXPECT_EQ(TextMeshTexts(), std::string(c.expected) == "keep" ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
            << c.key;
        EXPECT_EQ(Managed::ToUTF8(label->get_text()), c.expected) << c.key;
    }
    GameServices::Localization::Reset();
}

// The rich text's text property: a new text is stored, marks the component for conversion and
// layout, and an equal text changes nothing.
TEST_F(RoutineTest, RichTextTextPropertyRaisesItsChangeFlagsOnlyOnChange)
{
    auto* label = Managed::New<RichText::RichTextTextBase>();
    label->set_text(nullptr);
    EXPECT_FALSE(label->m_propertiesDirty) << "null equals the null it holds";
    label->set_text(Managed::String::New("Hi"));
    EXPECT_TRUE(label->m_propertiesDirty && label->m_sizeNeedsRecalc && label->m_reparseNeeded);
    EXPECT_EQ(label->m_inputKind, RichText::kInputTextProperty);
    label->m_propertiesDirty = label->m_sizeNeedsRecalc = label->m_reparseNeeded = false;
    label->set_text(Managed::String::New("Hi"));
    EXPECT_FALSE(label->m_propertiesDirty || label->m_sizeNeedsRecalc || label->m_reparseNeeded);
    EXPECT_EQ(Managed::ToUTF8(label->m_lastSourceString), "Hi");
}
