// Sockets, drop zones, target selection, holders and the listener bases in a test world with real
// 2D colliders; the interaction layer's draggable and clickable are doubles behind the bridge.
// vivov: own unit

#include <gtest/gtest.h>

#include <cmath>

#include "game/framework/core/NeighbourServices.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/InteractionListener.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/PhysicsQueries.h"
#include "game/framework/interaction/SocketAnchor.h"
#include "game/framework/tests/DropTargetTestSupport.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Renderer.h"

using namespace GameFramework;
using namespace DropTest;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace
{
std::string Who(Managed::ManagedObject* o)
{
    auto* c = static_cast<VivovEngine::Component*>(o);
    return c != nullptr ? Managed::ToUTF8(c->gameObject()->name()) : "none";
}

// Records every socket hook into the shared log.
class SocketRecorder : public SocketListener
{
public:
    using Super = SocketListener;

protected:
    void OnItemReleasing(ManagedObject*, ManagedObject* i) override { Log().push_back("releasing " + Who(i)); }
    void OnItemAdded(ManagedObject*, ManagedObject* i) override { Log().push_back("added " + Who(i)); }
    void OnDetached(ManagedObject* s) override { Log().push_back("socket detached " + Who(s)); }
    void OnItemReleased(ManagedObject*, ManagedObject* i) override { Log().push_back("released " + Who(i)); }
    void OnDraggableEntered(ManagedObject*, ManagedObject* d, Vector2) override { Log().push_back("entered " + Who(d)); }
    void OnDraggableExited(ManagedObject*, ManagedObject* d, Vector2) override { Log().push_back("exited " + Who(d)); }
    void OnDraggableHovering(ManagedObject*, ManagedObject* d, Vector2) override { Log().push_back("hovering " + Who(d)); }
    void OnItemReceived(ManagedObject*, ManagedObject* i) override { Log().push_back("received " + Who(i)); }
    void OnItemRemoved(ManagedObject*, ManagedObject* i) override { Log().push_back("removed " + Who(i)); }
};

// Records the pointer and socket hooks of its object's interaction component.
class TouchRecorder : public InteractionListener
{
public:
    using Super = InteractionListener;

protected:
    void OnPressed(ManagedObject*, Vector2 p) override { Log().push_back("pressed " + std::to_string(static_cast<int>(p.x))); }
    void OnReleased(ManagedObject*, Vector2) override { Log().push_back("released"); }
    void OnDragged(ManagedObject*, Vector2) override { Log().push_back("dragged"); }
    void OnClicked(ManagedObject*, Vector2) override { Log().push_back("clicked"); }
    void OnTapped(ManagedObject*, Vector2) override { Log().push_back("tapped"); }
    void OnSocketEntered(ManagedObject*, Socket*) override { Log().push_back("socket entered"); }
    void OnDroppedInSocket(ManagedObject*, Socket*) override { Log().push_back("dropped in socket"); }
    void OnDroppedOnTarget(ManagedObject*, InteractableTarget*) override { Log().push_back("dropped on target"); }
    void OnSignal(ManagedObject*) override { Log().push_back("signal"); }
};

void RegisterRecorders()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    Managed::Image* image = Managed::CreateImage("VivovGame.dll");
    Managed::DefineClass<SocketRecorder>(image, "DropTests", "SocketRecorder");
    Managed::DefineClass<TouchRecorder>(image, "DropTests", "TouchRecorder");
}

template<class T>
T* AddTo(VivovEngine::Component* c)
{
    return static_cast<T*>(
        AddWorldScript(*static_cast<GameObject*>(c->gameObject()->GetNativePointer()), Managed::ManagedClassOf<T>::Get())->GetInstance());
}

bool Near(Vector3 a, Vector3 b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f; }

class DropTargets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Install();
        RegisterRecorders();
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
    TestDraggable* Item(const char* name, float x, float y, const char* tag, float w = 0.5f)
    {
        TestDraggable* d = Keep(MakeItem(name, x, y, w, w));
        if (tag != nullptr)
            AddSlot(d, tag, Vector2{0.5f, 0.25f}, 0.0f);
        return d;
    }
    Socket* MakeHand(const char* name = "hand")
    {
        Socket* s = Keep(MakeSocket(name, "Hand", 0, 0, 2, 2));
        s->SnapX = s->SnapY = true;
        return s;
    }
    void Frame(double dt)
    {
        FrameworkTest::Frame(frames, dt);
    }
    void Pump(int n, double dt = 0.25)
    {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }
    WorldFrames frames;
    std::vector<VivovEngine::Component*> m_Made;
};
} // namespace

TEST_F(DropTargets, ReceivePlacesTheItemAndRaisesAddedBeforeReceived)
{
    Socket* hand = MakeHand();
    EXPECT_EQ(hand->Capacity, 1);
    EXPECT_EQ(hand->ApproachHeight, 2.0f);
    EXPECT_EQ(hand->ArrangeSlots, 1);
    AddTo<SocketRecorder>(hand);
    TestDraggable* cup = Item("cup", 5, 5, "Hand");
    cup->transform()->set_localEulerAngles(Vector3{0, 0, 30});
    ASSERT_TRUE(hand->ReceiveItem(cup));
    EXPECT_EQ(Log(), (std::vector<std::string>{"added cup", "attach cup", "set cup fx", "received cup"}));
    EXPECT_EQ(cup->transform()->parent(), hand->transform());
    EXPECT_TRUE(Near(cup->transform()->localPosition(), Vector3{0.5f, 0.25f, 0}));
    EXPECT_NEAR(cup->transform()->localEulerAngles().z, 0.0f, 1e-3f) << "the slot's angle";
    EXPECT_EQ(cup->physics->body->bodyType(), 1) << "stopped as kinematic";
    EXPECT_EQ(cup->socket, hand);
    EXPECT_TRUE(hand->LastReceiveWithEffects);

    Log().clear();
    EXPECT_FALSE(hand->ReceiveItem(cup)) << "full (capacity 1), nothing changes";
    hand->Capacity = 2;
    EXPECT_FALSE(hand->ReceiveItem(cup)) << "already held";
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(hand->Count(), 1);

    TestDraggable* stranger = Item("stranger", 5, 5, nullptr);
    {
        WorldLogCapture log;
        EXPECT_FALSE(hand->ReceiveItem(stranger)) << "no slot for the tag";
        EXPECT_EQ(log.Entries().size(), 1u);
    }
}

TEST_F(DropTargets, ReplaceLastReleasesTheNewestItemFirstButAFullSocketStillRefuses)
{
    Socket* hand = MakeHand();
    hand->Capacity = 3;
    hand->ReplaceLast = true;
    AddTo<SocketRecorder>(hand);
    TestDraggable* a = Item("a", 5, 5, "Hand");
    TestDraggable* b = Item("b", 6, 5, "Hand");
    TestDraggable* c = Item("c", 7, 5, "Hand");
    ASSERT_TRUE(hand->ReceiveItem(a));
    ASSERT_TRUE(hand->ReceiveItem(b)) << "a release of a, then b";
    ASSERT_EQ(hand->Count(), 1);
    EXPECT_EQ(hand->GetItem(0), b);

    hand->ReplaceLast = false;
    ASSERT_TRUE(hand->ReceiveItem(a));
    hand->ReplaceLast = true;
    Log().clear();
    ASSERT_TRUE(hand->ReceiveItem(c));
    EXPECT_EQ(Log(), (std::vector<std::string>{"releasing a", "detached a", "reset a", "removed a", "drop a", "released a", "added c",
                                               "attach c", "set c fx", "received c"}));
    ASSERT_EQ(hand->Count(), 2);
    EXPECT_EQ(hand->GetItem(0), b);
    EXPECT_EQ(hand->GetItem(1), c);
    EXPECT_EQ(a->transform()->parent(), nullptr) << "released to the scene root";
    EXPECT_EQ(a->socket, nullptr);

    Socket* mouth = Keep(MakeSocket("mouth", "Hand", 10, 0, 2, 2));
    mouth->ReplaceLast = true;
    ASSERT_TRUE(mouth->ReceiveItem(a));
    Log().clear();
    TestDraggable* d = Item("d", 5, 5, "Hand");
    EXPECT_FALSE(mouth->ReceiveItem(d)) << "capacity 1 and full: refused before any release";
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(mouth->GetItem(0), a);
}

TEST_F(DropTargets, ReleaseOfAnItemNotHeldStillDropsIt)
{
    Socket* hand = MakeHand();
    AddTo<SocketRecorder>(hand);
    TestDraggable* a = Item("a", 5, 5, "Hand");
    hand->Release(a);
    EXPECT_EQ(Log(), (std::vector<std::string>{"releasing a", "drop a", "released a"}));
}

TEST_F(DropTargets, ToggleMarkerOnlyWithALimitedCapacity)
{
    Socket* shelf = MakeHand("shelf");
    shelf->Capacity = 3;
    shelf->ToggleMarker = true;
    TestDraggable* a = Item("a", 5, 5, "Hand");
    TestDraggable* b = Item("b", 6, 5, "Hand");
    ASSERT_TRUE(shelf->ReceiveItem(a));
    EXPECT_FALSE(shelf->Marker->enabled()) << "off after the first receive";
    shelf->Marker->set_enabled(true);
    ASSERT_TRUE(shelf->ReceiveItem(b));
    EXPECT_FALSE(shelf->Marker->enabled()) << "off after every receive";
    ASSERT_TRUE(shelf->RemoveItem(a));
    EXPECT_TRUE(shelf->Marker->enabled()) << "on after a removal";

    shelf->Capacity = -1;
    EXPECT_TRUE(shelf->IsUnlimited());
    ASSERT_TRUE(shelf->ReceiveItem(a));
    EXPECT_TRUE(shelf->Marker->enabled()) << "unlimited: no toggling";
}

namespace
{
Socket* g_Refusing = nullptr;
void RefuseOnAdd(Managed::ManagedObject*, Managed::ManagedObject* item) { g_Refusing->RemoveFromList(static_cast<Interactable*>(item)); }
std::vector<std::string> g_ZoneEvents;
} // namespace

TEST_F(DropTargets, AnItemAddedSubscriberCanRefuseTheItem)
{
    Socket* hand = MakeHand();
    g_Refusing = hand;
    hand->add_ItemAdded(ObjectEventHandler::Create(&RefuseOnAdd));
    TestDraggable* a = Item("a", 5, 5, "Hand");
    EXPECT_FALSE(hand->ReceiveItem(a));
    EXPECT_EQ(a->transform()->parent(), nullptr) << "keeps the parent it had";
    EXPECT_EQ(hand->Count(), 0);
    EXPECT_EQ(a->physics->body->bodyType(), 0) << "its body is untouched";
}

TEST_F(DropTargets, AnimatedPlacementFinishesOverFramesThenReportsTheArrival)
{
    Socket* hand = MakeHand();
    hand->Animate = true;
    hand->PlaceSpeed = 1.0f;
    AddTo<SocketRecorder>(hand);
    TestDraggable* cup = Item("cup", 0, 3, "Hand");
    Frame(0.25);
    ASSERT_TRUE(hand->ReceiveItem(cup));
    EXPECT_EQ(Log(), (std::vector<std::string>{"added cup", "attach cup"})) << "arrival comes at the end of the routine";
    EXPECT_TRUE(Socket::Placements()->ContainsKey(cup));
    Pump(1);
    EXPECT_FALSE(cup->physics->main->enabled()) << "the main collider is off while it moves";
    const Vector3 mid = cup->transform()->localPosition();
    EXPECT_LT(mid.y, 3.0f);
    EXPECT_GT(mid.y, 0.25f);
    Pump(4);
    EXPECT_TRUE(Near(cup->transform()->localPosition(), Vector3{0.5f, 0.25f, 0}));
    EXPECT_TRUE(cup->physics->main->enabled());
    EXPECT_EQ(Log(), (std::vector<std::string>{"added cup", "attach cup", "set cup fx", "received cup"}));

    // An inactive socket places at once even with Animate set.
    Socket* bag = MakeHand("bag");
    bag->Animate = true;
    TestDraggable* pen = Item("pen", 0, 3, "Hand");
    bag->gameObject()->SetActive(false);
    ASSERT_TRUE(bag->ReceiveItem(pen));
    EXPECT_TRUE(Near(pen->transform()->localPosition(), Vector3{0.5f, 0.25f, 0}));
}

TEST_F(DropTargets, SocketStartAdoptsTheDraggablesPlacedUnderIt)
{
    Socket* shelf = MakeHand("shelf");
    shelf->Capacity = -1;
    TestDraggable* a = Item("a", 0, 0, nullptr);
    a->transform()->SetParent(shelf->transform());
    Frame(0.1);
    EXPECT_TRUE(shelf->Initialised);
    ASSERT_EQ(shelf->Count(), 1) << "adopted with a default slot";
    EXPECT_EQ(shelf->GetItem(0), a);
    EXPECT_EQ(Log(), (std::vector<std::string>{"attach a", "set a"})) << "without effects";
}

TEST_F(DropTargets, FitTestAndRowRule)
{
    Socket* s = MakeHand("rack");
    s->Tag = Entry((std::string(kTagPrefixA) + "Any").c_str());
    VivovEngine::Bounds marker;
    marker.SetMinMax(Vector3{0, 0, 0}, Vector3{2, 1, 0});
    auto box = [](float cx, float w) {
        VivovEngine::Bounds b;
        b.SetMinMax(Vector3{cx - w / 2, 0.1f, 0}, Vector3{cx + w / 2, 0.5f, 0});
        return b;
    };
    s->MustFit = true;
    EXPECT_FALSE(s->FitsInMarker(box(1, 2), marker)) << "exactly as wide: refused";
    EXPECT_TRUE(s->FitsInMarker(box(1, 1.9f), marker));
    s->CentreInMarker = true;
    EXPECT_FALSE(s->FitsInMarker(box(2.5f, 0.2f), marker));
    s->MustFit = false;
    s->CentreInMarker = false;

    // Four places along a 2.0 marker: a step of 0.5.
    s->ArrangeSlots = 4;
    s->Capacity = -1;
    TestDraggable* held[4];
    for (int i = 0; i < 4; ++i)
    {
        held[i] = Item(("h" + std::to_string(i)).c_str(), 0, 0, nullptr);
        s->Items->Add(held[i]);
        held[i]->transform()->set_position(Vector3{0.25f + 0.5f * i, 0, 0});
        if (i == 2)
        {
            EXPECT_TRUE(s->FitsInMarker(box(1.75f, 0.2f), marker)) << "nobody within 0.5 and 0.5 * 4 is not above 2";
            EXPECT_FALSE(s->FitsInMarker(box(1.2f, 0.2f), marker)) << "too close to a held item";
        }
    }
    EXPECT_FALSE(s->FitsInMarker(box(5.0f, 0.2f), marker)) << "0.5 * 5 > 2: a fifth never fits";
    s->Tag = Entry("Hand");
    EXPECT_TRUE(s->FitsInMarker(box(5.0f, 0.2f), marker)) << "the row rule is only for the first tag kind";
    s->Items->Clear();
}

TEST(DropTargetMath, NearestIndexAndCircleOverlapsBox)
{
    DropTest::Install();
    auto* values = Managed::List<float>::New();
    EXPECT_EQ(Socket::NearestIndex(values, 1.0f), -1);
    for (float v : {0.5f, 1.5f, 2.5f})
        values->Add(v);
    EXPECT_EQ(Socket::NearestIndex(values, 1.4f), 1);
    EXPECT_EQ(Socket::NearestIndex(values, 1.0f), 0) << "a tie takes the first";
    EXPECT_EQ(Socket::NearestIndex(values, 9.0f), 2);

    SocketAnchor anchor;
    anchor.Radius = 0.5f;
    struct Case
    {
        float px, py;
        bool expected;
    } cases[] = {{1.4f, 0.0f, true}, {1.4f, 0.9f, false}, {1.2f, 0.6f, true}, {0.0f, 1.01f, false}, {1.6f, 0.0f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(anchor.CircleOverlapsBox(0, 0, 2, 1, c.px, c.py), c.expected) << c.px << "," << c.py;
    anchor.Kinds = 1;
    EXPECT_FALSE(anchor.HasKinds(3));
    EXPECT_TRUE(anchor.HasKinds(1));
}

TEST_F(DropTargets, AnchorsServeTheirOwnKindOfTargetOnly)
{
    Socket* s = MakeHand("plate");
    GameObject* go = MakeWorldObject("anchor");
    auto* anchor = static_cast<SocketAnchor*>(AddWorldScript(*go, Managed::ManagedClassOf<SocketAnchor>::Get())->GetInstance());
    anchor->Kinds = 1;
    EXPECT_TRUE(anchor->AllowsTarget(s));
    TestDraggable* d = Item("d", 0, 0, nullptr);
    EXPECT_FALSE(anchor->AllowsTarget(d)) << "neither a socket nor a drop zone";
    anchor->Radius = 0.0f;
    EXPECT_TRUE(anchor->CanPlace(d, 99, 99)) << "radius 0 takes everything";
    anchor->set_enabled(false);
    EXPECT_FALSE(anchor->CanPlace(d, 99, 99)) << "a disabled anchor takes nothing";
    DestroyWorldObject(go);
}

TEST_F(DropTargets, SelectTargetPrefersAFittingSiblingThenTheOneDrawnInFront)
{
    GameObject* table = MakeWorldObject("table");
    VivovEngine::Transform* tableT = FrameworkTest::WrapObject(table)->transform();
    Socket* back = MakeHand("back");
    Socket* front = MakeHand("front");
    front->Tag = Entry("Plate");
    back->transform()->SetParent(tableT);
    front->transform()->SetParent(tableT);
    back->SetSortingOrder(1);
    front->SetSortingOrder(5);
    auto* candidates = Managed::List<InteractableTarget*>::New();
    candidates->Add(back);
    candidates->Add(front);

    TestDraggable* both = Item("both", 0, 0, "Hand");
    AddSlot(both, "Plate", Vector2{0, 0}, 0);
    EXPECT_EQ(InteractableTarget::SelectTarget(both, candidates, Vector2{0, 0}), front) << "both fit: drawn in front wins";
    TestDraggable* handOnly = Item("handOnly", 0, 0, "Hand");
    EXPECT_EQ(InteractableTarget::SelectTarget(handOnly, candidates, Vector2{0, 0}), back) << "only one has a slot";

    // A disabled socket and an enabled drop zone under the same parent: the zone.
    GameObject* zoneGo = MakeWorldObject("zone");
    auto* zone = static_cast<DropZone*>(AddWorldScript(*zoneGo, Managed::ManagedClassOf<DropZone>::Get())->GetInstance());
    zone->Tag = Entry("Water");
    zone->transform()->SetParent(tableT);
    handOnly->zoneTags->Add(Managed::String::New("Water"));
    back->set_enabled(false);
    candidates->Clear();
    candidates->Add(back);
    candidates->Add(zone);
    EXPECT_EQ(InteractableTarget::SelectTarget(handOnly, candidates, Vector2{0, 0}), zone);
    back->set_enabled(true);

    // A draggable's socket filter excludes a socket, but only for exactly the draggable class.
    both->socketFilters = HandlerSet<Socket*>::New();
    both->socketFilters->AddUnique(HandlerSet<Socket*>::Predicate::Create(+[](Socket* s) { return s->Tag->Name->GetLength() == 5; }));
    candidates->Clear();
    candidates->Add(back);
    candidates->Add(front);
    EXPECT_EQ(InteractableTarget::SelectTarget(both, candidates, Vector2{0, 0}), back) << "the Plate socket is filtered out";
    DerivedDraggable* derived = Keep(MakeScript<DerivedDraggable>("derived", 0, 0));
    derived->slots = both->slots;
    derived->socketFilters = both->socketFilters;
    EXPECT_EQ(InteractableTarget::SelectTarget(derived, candidates, Vector2{0, 0}), front) << "a derived class skips the filters";
    EXPECT_EQ(InteractableTarget::SelectTarget(both, Managed::List<InteractableTarget*>::New(), Vector2{0, 0}), nullptr);

    m_Made.push_back(zone);
    for (Socket* s : {back, front})
    {
        s->transform()->SetParent(nullptr);
    }
    zone->transform()->SetParent(nullptr);
    DestroyWorldObject(table);
}

TEST_F(DropTargets, DropZoneEventsFollowTheBaseBookkeeping)
{
    GameObject* go = MakeWorldObject("puddle");
    auto* zone = static_cast<DropZone*>(AddWorldScript(*go, Managed::ManagedClassOf<DropZone>::Get())->GetInstance());
    m_Made.push_back(zone);
    TestDraggable* can = Item("can", 0, 0, nullptr);
    g_ZoneEvents.clear();
    static DropZone* s_Zone = nullptr;
    s_Zone = zone;
    auto record = +[](const char* what) {
        return SocketHoverHandler::Create(+[](Managed::ManagedObject*, Managed::ManagedObject* d, Vector2 p) {
            g_ZoneEvents.push_back(std::to_string(static_cast<int>(p.x)) + " t=" +
                                   std::to_string(static_cast<int>(s_Zone->HoverTime(static_cast<Interactable*>(d)) * 10)));
        });
    };
    (void)record;
    zone->add_DraggableEntered(SocketHoverHandler::Create(+[](Managed::ManagedObject*, Managed::ManagedObject* d, Vector2 p) {
        g_ZoneEvents.push_back("enter " + std::to_string(static_cast<int>(p.x)) + " " + Who(d));
    }));
    zone->add_DraggableHovering(SocketHoverHandler::Create(+[](Managed::ManagedObject*, Managed::ManagedObject* d, Vector2 p) {
        g_ZoneEvents.push_back("hover " + std::to_string(static_cast<int>(p.x)) + " t=" +
                               std::to_string(static_cast<int>(std::lround(s_Zone->HoverTime(static_cast<Interactable*>(d)) * 10))));
    }));
    zone->add_DraggableExited(SocketHoverHandler::Create(+[](Managed::ManagedObject*, Managed::ManagedObject* d, Vector2 p) {
        g_ZoneEvents.push_back("exit " + std::to_string(static_cast<int>(p.x)) + " t=" +
                               std::to_string(static_cast<int>(s_Zone->HoverTime(static_cast<Interactable*>(d)) * 10)));
    }));
    FrameworkTest::DeltaTime() = 0.1f;
    zone->OnDraggableEnter(can, can, Vector2{1, 0});
    zone->OnDraggableStay(can, can, Vector2{2, 0});
    zone->OnDraggableStay(can, can, Vector2{3, 0});
    EXPECT_EQ(zone->GetHoverRecord(can)->Position.x, 3.0f);
    zone->OnDraggableExit(can, can, Vector2{4, 0});
    EXPECT_EQ(g_ZoneEvents, (std::vector<std::string>{"enter 1 can", "hover 2 t=1", "hover 3 t=2", "exit 4 t=0"}));
}

TEST_F(DropTargets, HoverOverASocketWithoutASlotNeverAccumulatesTime)
{
    Socket* hand = MakeHand();
    TestDraggable* rock = Item("rock", 0, 0, nullptr);
    TestDraggable* cup = Item("cup", 0, 0, "Hand");
    FrameworkTest::DeltaTime() = 0.1f;
    for (TestDraggable* d : {rock, cup})
    {
        hand->OnDraggableEnter(d, d, Vector2{0, 0});
        hand->OnDraggableStay(d, d, Vector2{0, 0});
    }
    EXPECT_EQ(hand->HoverTime(rock), 0.0f);
    EXPECT_NEAR(hand->HoverTime(cup), 0.1f, 1e-6f);
}

TEST_F(DropTargets, HoldersSortTheirChildren)
{
    auto makeHolder = [&](const char* name, bool trigger) {
        GameObject* go = MakeWorldObject(name);
        VivovEngine::GameObject* g = FrameworkTest::WrapObject(go);
        auto* box = g->AddComponent<VivovEngine::BoxCollider2D>();
        box->set_isTrigger(trigger);
        auto* group = g->AddComponent<VivovEngine::Rendering::SortingGroup>();
        auto* h = static_cast<ObjectHolder*>(AddWorldScript(*go, Managed::ManagedClassOf<ObjectHolder>::Get())->GetInstance());
        // The test world's component search does not see the stand-in groups: hand it over.
        h->SetSortingGroup(group);
        return Keep(h);
    };
    ObjectHolder* tray = makeHolder("tray", true);
    ObjectHolder* shelf = makeHolder("shelf", false);
    EXPECT_TRUE(ObjectHolder::Holders()->Contains(tray));
    shelf->SortingGroup()->set_sortingLayerID(7);
    static int s_Sorted = 0;
    s_Sorted = 0;
    shelf->Sorted = PlainCallback::Create(+[]() { ++s_Sorted; });
    shelf->SortChildren();
    EXPECT_EQ(s_Sorted, 1) << "Sorted even without children";

    TestDraggable* items[3];
    for (int i = 0; i < 3; ++i)
    {
        items[i] = Item(("i" + std::to_string(i)).c_str(), static_cast<float>(i), -2, nullptr);
        items[i]->transform()->SetParent(tray->transform());
    }
    FrameworkTest::SyncPhysics();
    tray->SortChildren();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(items[i]->transform()->localPosition().z, i * -0.01f, 1e-6f);
        EXPECT_EQ(FrameworkTest::Group(items[i]->SortingGroup()).layerName, "Default");
        EXPECT_EQ(items[i]->SortingOrder(), 31000) << "below the ground line";
    }
    EXPECT_EQ(tray->SortingOrder(), 0) << "a trigger holder has no order";
    for (int i = 0; i < 3; ++i)
        items[i]->transform()->SetParent(shelf->transform());
    shelf->SortChildren();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(items[i]->SortingOrder(), i + 1);
        EXPECT_EQ(items[i]->SortingLayerID(), 7);
    }
    shelf->DropChildren();
    EXPECT_EQ(Log(), (std::vector<std::string>{"drop i0", "drop i1", "drop i2"}));
    EXPECT_FALSE(shelf->Collider()->enabled());
    shelf->EnableCollider();
    EXPECT_TRUE(shelf->Collider()->enabled());
    for (int i = 0; i < 3; ++i)
        items[i]->transform()->SetParent(nullptr);
}

TEST_F(DropTargets, SocketListenerHooksFollowEnableAndTheSocketsEvents)
{
    Socket* hand = MakeHand();
    SocketRecorder* r = AddTo<SocketRecorder>(hand);
    r->set_enabled(false);
    r->set_enabled(true);
    TestDraggable* cup = Item("cup", 0, 0, "Hand");
    hand->OnDraggableEnter(cup, cup, Vector2{0, 0});
    EXPECT_EQ(Log(), (std::vector<std::string>{"entered cup"})) << "once after enable, disable, enable";
    r->set_enabled(false);
    hand->OnDraggableExit(cup, cup, Vector2{0, 0});
    EXPECT_EQ(Log().size(), 1u) << "no hook while disabled";
    r->set_enabled(true);
    Log().clear();
    hand->DetachFromInteraction();
    EXPECT_EQ(Log(), (std::vector<std::string>{"socket detached hand"}));
}

TEST_F(DropTargets, InteractionListenerFollowsAClickableOrADraggable)
{
    TestClickable* button = Keep(MakeScript<TestClickable>("button", 0, 0));
    TouchRecorder* r = AddTo<TouchRecorder>(button);
    r->set_enabled(false);
    r->set_enabled(true);
    auto raise = [&](ClickableEvent e) {
        if (auto* d = static_cast<PointerEventHandler*>(button->Event(e)))
            d->Invoke(button, Vector2{3, 0});
    };
    raise(ClickableEvent::Pressed);
    raise(ClickableEvent::Moved);
    raise(ClickableEvent::Clicked);
    raise(ClickableEvent::Released);
    EXPECT_EQ(Log(), (std::vector<std::string>{"pressed 3", "dragged", "clicked", "released"}));
    Log().clear();
    r->set_enabled(false);
    EXPECT_EQ(button->Event(ClickableEvent::Pressed), nullptr) << "unsubscribed while disabled";
    r->HandleClicked(button, Vector2{0, 0});
    r->HandleClicked(button, Vector2{0, 0}, true);
    EXPECT_EQ(Log(), (std::vector<std::string>{"clicked"})) << "only the forced call reaches the hook";
    EXPECT_EQ(r->GetClickable(), button);

    Log().clear();
    DerivedDraggable* toy = Keep(MakeScript<DerivedDraggable>("toy", 0, 0));
    TouchRecorder* t = AddTo<TouchRecorder>(toy);
    t->set_enabled(false);
    t->set_enabled(true);
    for (int e = 0; e < kDraggableEventCount; ++e)
        ASSERT_NE(toy->Event(static_cast<DraggableEvent>(e)), nullptr) << "every draggable event is followed: " << e;
    static_cast<PointerEventHandler*>(toy->Event(DraggableEvent::Tapped))->Invoke(toy, Vector2{0, 0});
    static_cast<SocketEventHandler*>(toy->Event(DraggableEvent::SocketEntered))->Invoke(toy, nullptr);
    static_cast<SocketEventHandler*>(toy->Event(DraggableEvent::DroppedInSocket))->Invoke(toy, nullptr);
    static_cast<TargetEventHandler*>(toy->Event(DraggableEvent::DroppedOnTarget))->Invoke(toy, nullptr);
    static_cast<InteractionHandler*>(toy->Event(DraggableEvent::Signal))->Invoke(toy);
    EXPECT_EQ(Log(), (std::vector<std::string>{"tapped", "socket entered", "dropped in socket", "dropped on target", "signal"}));
    EXPECT_EQ(toy->Event(DraggableEvent::Pressed)->GetInvocationCount(), 1) << "no duplicate subscription";
    t->set_enabled(false);
    for (int e = 0; e < kDraggableEventCount; ++e)
        EXPECT_EQ(toy->Event(static_cast<DraggableEvent>(e)), nullptr) << e;

    // An object without an interaction component subscribes nothing and raises nothing.
    GameObject* bare = MakeWorldObject("bare");
    auto* lonely = static_cast<TouchRecorder*>(AddWorldScript(*bare, Managed::ManagedClassOf<TouchRecorder>::Get())->GetInstance());
    lonely->set_enabled(false);
    EXPECT_EQ(lonely->GetInteractable(), nullptr);
    DestroyWorldObject(bare);
}

TEST_F(DropTargets, ArrangementSpreadsTheItemsOverEvenPlaces)
{
    // A marker 3.0 wide from x = 10: places at 10.5, 11.5 and 12.5.
    Socket* rail = Keep(MakeSocket("rail", "Hand", 11.5f, 0, 3, 1));
    rail->Capacity = -1;
    rail->ArrangeSlots = 3;
    TestDraggable* a = Item("a", 10.4f, 0, nullptr);
    TestDraggable* b = Item("b", 10.7f, 0, nullptr);
    TestDraggable* c = Item("c", 12.0f, 0, nullptr);
    for (TestDraggable* d : {a, b, c})
        rail->Items->Add(d);
    Frame(0.1);
    rail->StartArrange();
    ASSERT_NE(rail->arrangeRoutine, nullptr);
    Pump(5, 0.1);
    EXPECT_EQ(rail->arrangeRoutine, nullptr) << "done once 1 / 2.2 s has passed";
    // The marker's bounds include the shape's thin skin: places from its measured width.
    const VivovEngine::Bounds mb = rail->Marker->bounds();
    const float step = mb.size().x / 3.0f;
    EXPECT_NEAR(a->GetPosition2D().x, mb.min().x + step * 0.5f, 1e-4f) << "a is nearer to the first place and keeps it";
    EXPECT_NEAR(b->GetPosition2D().x, mb.min().x + step * 1.5f, 1e-4f) << "b takes its next nearest place";
    EXPECT_NEAR(c->GetPosition2D().x, mb.min().x + step * 2.5f, 1e-4f);
    rail->Items->Clear();

    rail->Capacity = 2;
    rail->StartArrange();
    EXPECT_EQ(rail->arrangeRoutine, nullptr) << "only unlimited sockets arrange";
}

TEST_F(DropTargets, RestingPositionAlignsTheBottomAndClampsToTheMarker)
{
    Socket* shelf = MakeHand("shelf");
    shelf->AlignBottom = true;
    TestDraggable* jar = Keep(MakeItem("jar", 0, 5, 0.6f, 0.6f));
    AddSlot(jar, "Hand", Vector2{0.2f, 0.1f}, 0);
    ASSERT_TRUE(shelf->ReceiveItem(jar));
    EXPECT_NEAR(jar->transform()->localPosition().y, 0.1f + 0.3f, 0.011f) << "raised by the pivot-to-bottom distance (and the skin)";

    Socket* narrow = Keep(MakeSocket("narrow", "Hand", 10, 0, 1, 1));
    narrow->ClampToMarker = true;
    narrow->SnapY = true;
    TestDraggable* plank = Keep(MakeItem("plank", 13, 0, 1.5f, 0.2f));
    AddSlot(plank, "Hand", Vector2{0.25f, 0}, 0);
    ASSERT_TRUE(narrow->ReceiveItem(plank));
    EXPECT_NEAR(plank->transform()->localPosition().x, 0.25f, 1e-4f) << "wider than the marker: centred on its slot";

    Socket* wide = Keep(MakeSocket("wide", "Hand", 20, 0, 4, 1));
    wide->ClampToMarker = true;
    TestDraggable* cup = Keep(MakeItem("cup", 23, 0, 0.5f, 0.5f));
    AddSlot(cup, "Hand", Vector2{0, 0}, 0);
    ASSERT_TRUE(wide->ReceiveItem(cup));
    EXPECT_NEAR(cup->GetPosition2D().x, 21.75f, 1e-4f) << "pushed back inside the marker's right edge";
}

TEST_F(DropTargets, TheFitTestMeasuresTheMarkerAtUnitScale)
{
    Socket* mouth = MakeHand("mouth");
    mouth->MustFit = true;
    mouth->transform()->set_localScale(Vector3{0.25f, 0.25f, 1});
    FrameworkTest::SyncPhysics();
    TestDraggable* apple = Item("apple", 5, 5, "Hand", 1.5f);
    EXPECT_TRUE(mouth->CanReceive(apple)) << "1.5 fits the 2.0 marker measured at unit scale";
    EXPECT_NEAR(mouth->transform()->localScale().x, 0.25f, 1e-6f) << "the scale comes back";
    TestDraggable* melon = Item("melon", 5, 5, "Hand", 2.5f);
    EXPECT_FALSE(mouth->CanReceive(melon));
}

TEST_F(DropTargets, ColliderRefitDoesNothingWithoutAFlagAndKeepsTheAngle)
{
    TestDraggable* toy = Item("toy", 0, 0, nullptr);
    toy->transform()->set_eulerAngles(Vector3{0, 0, 40});
    const Vector2 size = static_cast<VivovEngine::BoxCollider2D*>(toy->physics->main)->size();
    PhysicsQueries::UpdateColliderFromSprites(toy->physics, false, false);
    EXPECT_NEAR(toy->transform()->eulerAngles().z, 40.0f, 1e-3f);
    EXPECT_EQ(static_cast<VivovEngine::BoxCollider2D*>(toy->physics->main)->size().x, size.x);
    // A circle main collider: only the rotation is reset and put back.
    toy->physics->main = toy->physics->solid;
    PhysicsQueries::UpdateColliderFromSprites(toy->physics, true, true);
    EXPECT_NEAR(toy->transform()->eulerAngles().z, 40.0f, 1e-3f);
}

TEST_F(DropTargets, TargetsKeepTheirOwnAnchorsAndRecordTheLastThatAccepts)
{
    Socket* tray = MakeHand("tray");
    auto anchorUnder = [&](VivovEngine::Component* parent, const char* name, float x) {
        GameObject* go = MakeWorldObject(name);
        auto* a = static_cast<SocketAnchor*>(AddWorldScript(*go, Managed::ManagedClassOf<SocketAnchor>::Get())->GetInstance());
        a->transform()->SetParent(parent->transform(), false);
        a->transform()->set_localPosition(Vector3{x, 0, 0});
        a->Kinds = SocketAnchor::kServesSockets;
        a->Radius = 0.0f;
        return a;
    };
    SocketAnchor* first = anchorUnder(tray, "first", -0.5f);
    SocketAnchor* second = anchorUnder(tray, "second", 0.5f);
    Socket* cup = Keep(MakeSocket("cupHolder", "Hand", 0, 0, 1, 1));
    cup->transform()->SetParent(tray->transform());
    SocketAnchor* nested = anchorUnder(cup, "nested", 0);
    tray->OnEnable();
    cup->OnEnable();
    ASSERT_EQ(tray->Anchors->GetCount(), 2) << "the nested target's anchor is not the tray's";
    EXPECT_EQ(cup->Anchors->GetCount(), 1);
    EXPECT_EQ(tray->Filters->Count(), 1) << "its own filter once, however often enabled";

    TestDraggable* egg = Item("egg", 0, 0, "Hand");
    tray->OnDraggableEnter(egg, egg, Vector2{0, 0});
    EXPECT_EQ(tray->GetHoverRecord(egg)->Anchor, second) << "the last accepting anchor";
    EXPECT_EQ(tray->FindAnchor(egg), first) << "the first accepting anchor";
    EXPECT_FALSE(tray->RejectsAt(egg, Vector2{0, 0}));
    first->set_enabled(false);
    second->set_enabled(false);
    EXPECT_TRUE(tray->RejectsAt(egg, Vector2{0, 0})) << "anchors that all refuse reject the draggable";

    // Received through an anchor: parented under it.
    second->set_enabled(true);
    ASSERT_TRUE(tray->ReceiveItem(egg));
    EXPECT_EQ(egg->transform()->parent(), second->transform());
    ASSERT_TRUE(tray->RemoveItem(egg));
    (void)nested;
    cup->transform()->SetParent(nullptr);
}
