// The object registry and the id-keyed references in a small world: registration through the id
// component, the availability rules, the finders, release (switched off, growing back, sent home
// or kept by a filter), and the rebinding of links after their objects were made anew.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/core/ObjectLinks.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/IdFilters.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/save/ItemGroup.h"
#include "game/framework/save/SignalComponents.h"
#include "game/interaction/Clickable.h"
#include "game/framework/save/ObjectRegistry.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/framework/save/SavedObject.h"
#include "game/framework/save/SavedObjectLink.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Draggable.h"
#include "game/interaction/tests/InteractionTestSupport.h"
#include "game/services/ServicesRegistration.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"
#include "tests/support/TestStartup.h"

using namespace GameFramework;

namespace
{
template<class T>
T* AddRegistryScript(GameObject* go)
{
    return static_cast<T*>(AddWorldScript(*go, Managed::ManagedClassOf<T>::Get())->GetInstance());
}

template<class T>
T* WrapNative(Object* native)
{
    return static_cast<T*>(Managed::CastTo(Scripting::ScriptingWrapperFor(native), Managed::ManagedClassOf<T>::Get()));
}

Managed::ArrayOf<int32_t> Ids(std::initializer_list<int32_t> ids)
{
    auto a = Managed::ArrayOf<int32_t>::New(static_cast<int32_t>(ids.size()));
    int32_t i = 0;
    for (int32_t id : ids)
        a->GetUnchecked(i++) = id;
    return a;
}

Managed::ArrayOf<VivovEngine::GameObject*> Roots(std::initializer_list<GameObject*> roots)
{
    auto a = Managed::ArrayOf<VivovEngine::GameObject*>::New(static_cast<int32_t>(roots.size()));
    int32_t i = 0;
    for (GameObject* go : roots)
        a->GetUnchecked(i++) = WrapNative<VivovEngine::GameObject>(go);
    return a;
}

class FilterProbe : public Managed::ManagedObject
{
public:
    bool answer = true;
    int32_t calls = 0;
    bool Answer(VivovEngine::Object*)
    {
        ++calls;
        return answer;
    }
};

class RegistryWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InteractionTest::Install();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            Managed::DefineClass<FilterProbe>(Managed::CreateImage("VivovGame.dll"), "RegistryTests", "FilterProbe");
            GameServices::RegisterServicesClasses();
            RegisterSaveManager();
        }
        TestLog::Open();
        SaveGameManager::HostCalls().appIdentifier = [] { return std::string("com.example.kit"); };
        SavedObject::All()->Clear();
        ObjectRegistry::ResetInstance();
        s_SendHome = ObjectRegistry::SendObjectHome;
        registry = VivovEngine::ScriptableObject::CreateInstance<ObjectRegistry>();
        registry->BecomeInstance();
        FrameworkTest::Now() = 100.0;
        // Draggables sort by height through the camera rig.
        GameObject* cam = Make("camera", 0, 1, {"Camera"});
        InteractionTest::CameraObject() = cam;
        AddRegistryScript<CameraRig>(cam);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointerMaybeThreaded(*it, false))
                DestroyWorldObject(o);
        registry->Shutdown();
        ObjectRegistry::ResetInstance();
        AppManager::ResetInstance();
        SaveGameManager::Instance().ResetForTests();
        ObjectRegistry::SendObjectHome = s_SendHome;
        CameraRig::ResetInstance();
        InteractionTest::CameraObject() = nullptr;
        TestLog::Close();
    }
    GameObject* Make(const char* name, float x = 0, float y = 0, std::initializer_list<const char*> classes = {})
    {
        GameObject* go = InteractionTest::MakeObject(name, classes, x, y);
        m_Objects.push_back(go->GetInstanceID());
        last = go;
        return go;
    }
    // An object with the id, registered, switched off when asked.
    RegisteredObject* MakeRegistered(const char* name, int32_t id, bool active = false, GameObject* parent = nullptr)
    {
        GameObject* go = Make(name);
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
        auto* r = AddRegistryScript<RegisteredObject>(go);
        r->Id = id;
        r->Register();
        WrapNative<VivovEngine::GameObject>(go)->SetActive(active);
        return r;
    }
    // A saved, registered object whose origin is the given app.
    RegisteredObject* MakeTravelling(const char* name, int32_t id, const char* origin)
    {
        GameObject* go = Make(name);
        auto* r = AddRegistryScript<RegisteredObject>(go);
        r->Id = id;
        auto* saved = AddRegistryScript<SavedObject>(go);
        if (saved->Identity == nullptr)
            saved->Identity = SaveIdentity::New();
        saved->Identity->OriginApp = Managed::String::New(origin);
        saved->Identity->LocalId = id;
        r->Register();
        return r;
    }
    Draggable* MakeDraggable(const char* name, int32_t id, float x, float y)
    {
        GameObject* go = Make(name, x, y, {"BoxCollider2D", "Rigidbody2D"});
        GameObject* visual = Make("visual", x, y);
        visual->QueryComponent<Transform>()->SetParent(go->QueryComponent<Transform>());
        AddRegistryScript<ItemVisual>(visual);
        AddRegistryScript<RegisteredObject>(go)->Id = id;
        auto* d = AddRegistryScript<Draggable>(go);
        AddRegistryScript<BRPhysics>(go)->set_MainCollider(WrapNative<VivovEngine::Collider2D>(go->QueryComponent<Collider2D>()));
        d->HomePosition = VivovEngine::Vector2{x, y};
        d->StartSocketKey = -1;
        GetComponent<RegisteredObject>(d)->Register();
        return d;
    }
    template<class T>
    static T* GetComponent(VivovEngine::Component* c)
    {
        return c->GetComponent<T>();
    }
    static VivovEngine::Transform* VisualOf(Draggable* d) { return d->GetComponentInChildren<ItemVisual>(true)->transform(); }

    static inline bool (*s_SendHome)(SavedObject*) = nullptr;
    ObjectRegistry* registry = nullptr;
    GameObject* last = nullptr;
    std::vector<int32_t> m_Objects;
};
} // namespace

TEST_F(RegistryWorld, RegistrationEntersOnceComputesFlagsOnceAndLeavesOnDestroy)
{
    RegisteredObject* a = MakeRegistered("a", 7);
    GameObject* aObject = last;
    a->Register();
    EXPECT_EQ(registry->FindEntries(7)->GetCount(), 1) << "a second Register enters nothing";
    EXPECT_TRUE(a->IsRegistered);
    EXPECT_TRUE(a->HasFlags(0));
    EXPECT_TRUE(a->HasFlags(RegisteredObject::kFlagsComputed));
    EXPECT_FALSE(a->HasFlags(RegisteredObject::kCarriesSavedObject));
    // A saved identity added after registration does not change the computed flags.
    AddRegistryScript<SavedObject>(aObject);
    a->ComputeFlags();
    EXPECT_FALSE(a->HasFlags(RegisteredObject::kCarriesSavedObject));
    EXPECT_TRUE(MakeTravelling("t", 8, "com.example.kit")->HasFlags(RegisteredObject::kCarriesSavedObject));

    a->OnDestroy();
    EXPECT_FALSE(a->IsRegistered);
    EXPECT_EQ(registry->FindEntries(7)->GetCount(), 0);
    a->OnDestroy();
    EXPECT_EQ(registry->FindEntries(7)->GetCount(), 0);
}

TEST_F(RegistryWorld, FindAvailableHandsOutOnlyInactiveObjectsOfThisApp)
{
    MakeRegistered("cup1", 7, true);
    RegisteredObject* spare = MakeRegistered("cup2", 7, false);
    MakeRegistered("cup3", 7, true);
    EXPECT_EQ(registry->FindAvailable(8), nullptr) << "no entries";
    VivovEngine::GameObject* found = registry->FindAvailable(7);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, spare->gameObject());
    found->SetActive(true);
    EXPECT_EQ(registry->FindAvailable(7), nullptr) << "activated objects are in play";

    RegisteredObject* foreign = MakeTravelling("visitor", 9, "com.example.other");
    foreign->gameObject()->SetActive(false);
    EXPECT_EQ(registry->FindAvailable(9), nullptr) << "objects of another app are never handed out";
    RegisteredObject* own = MakeTravelling("own", 9, "com.example.kit");
    own->gameObject()->SetActive(false);
    EXPECT_EQ(registry->FindAvailable(9), own->gameObject());

    // A changed id no longer answers for the old one.
    spare->gameObject()->SetActive(false);
    spare->Id = 70;
    EXPECT_EQ(registry->FindAvailable(7), nullptr);
}

TEST_F(RegistryWorld, FindAvailableManyAndFindChildrenByIds)
{
    RegisteredObject* five = MakeRegistered("five", 5);
    MakeRegistered("six", 6);
    MakeRegistered("seven", 7);
    const struct
    {
        std::initializer_list<int32_t> ids;
        int32_t max;
        int32_t expected;
    } cases[] = {{{5, 5}, 0, 2}, {{5, 6, 7}, 2, 2}, {{4, 6}, 0, 1}, {{}, 0, 0}};
    for (const auto& c : cases)
    {
        auto* found = registry->FindAvailableMany(Ids(c.ids), c.max, nullptr);
        EXPECT_EQ(found->GetCount(), c.expected);
    }
    // Nothing marks what it returns: one object twice.
    auto* twice = registry->FindAvailableMany(Ids({5, 5}), 0, nullptr);
    EXPECT_EQ(twice->Get(0), five->gameObject());
    EXPECT_EQ(twice->Get(1), five->gameObject());
    auto* probe = Managed::New<FilterProbe>();
    probe->answer = false;
    EXPECT_EQ(registry->FindAvailableMany(Ids({5, 6}), 0, ReleaseFilter::Create(probe, &FilterProbe::Answer))->GetCount(), 0);

    GameObject* shelf = Make("shelf");
    RegisteredObject* child = MakeRegistered("jar", 3, true, shelf);
    Make("plain")->QueryComponent<Transform>()->SetParent(shelf->QueryComponent<Transform>());
    VivovEngine::Transform* shelfT = WrapNative<VivovEngine::GameObject>(shelf)->transform();
    auto* children = registry->FindChildrenByIds(Ids({3, 3}), shelfT, 0, nullptr);
    ASSERT_EQ(children->GetCount(), 1) << "a child is used once";
    EXPECT_EQ(children->Get(0), child->gameObject());
    EXPECT_EQ(registry->FindChildById(3, shelfT), child->gameObject());
    EXPECT_EQ(registry->FindChildById(4, shelfT), nullptr);
}

TEST_F(RegistryWorld, UnregisterRemovesOnlyThatObjectAmongEqualIds)
{
    std::vector<RegisteredObject*> cups;
    for (int i = 0; i < 4; ++i)
        cups.push_back(MakeRegistered("cup", 7));
    MakeRegistered("other", 3);
    registry->Unregister(cups[2]);
    Managed::List<RegistryEntry>* left = registry->FindEntries(7);
    ASSERT_EQ(left->GetCount(), 3);
    for (int32_t i = 0; i < left->GetCount(); ++i)
        EXPECT_NE(left->Get(i).Object, cups[2]);
    registry->Unregister(cups[2]);
    EXPECT_EQ(registry->FindEntries(7)->GetCount(), 3) << "a second removal finds nothing";
    EXPECT_EQ(registry->FindEntries(3)->GetCount(), 1);
}

TEST_F(RegistryWorld, ReleaseSwitchesOffOrLetsADraggableGrowBackAtHome)
{
    RegisteredObject* plain = MakeRegistered("plain", 4, true);
    registry->Release(plain);
    EXPECT_FALSE(plain->gameObject()->activeSelf());

    Draggable* d = MakeDraggable("cup", 5, 2, 1);
    VivovEngine::Collider2D* collider = d->get_Physics()->get_MainCollider();
    d->SetPosition2D(6, 3);
    // Released through the framework's detach, as scripts do.
    d->DetachFromInteraction();
    EXPECT_EQ(d->GetPosition2D(), (VivovEngine::Vector2{2, 1})) << "back at home";
    EXPECT_FALSE(VisualOf(d)->gameObject()->activeSelf());
    EXPECT_FALSE(collider->enabled());
    ASSERT_EQ(registry->Reappearing->GetCount(), 1);

    FrameworkTest::DeltaTime() = 0.5f;
    for (double t = 100.5; t < 129.9; t += 0.5)
    {
        FrameworkTest::Now() = t;
        registry->UpdateReappearing();
    }
    EXPECT_NEAR(VisualOf(d)->localScale().x, 0.0001f, 1e-6f) << "hidden for 30 seconds";
    int frames = 0;
    for (double t = 130.0; registry->Reappearing->GetCount() > 0 && frames < 100; t += 0.5, ++frames)
    {
        FrameworkTest::Now() = t;
        registry->UpdateReappearing();
    }
    EXPECT_LT(frames, 100);
    EXPECT_GT(frames, 1) << "it grows over several frames";
    EXPECT_TRUE(VisualOf(d)->gameObject()->activeSelf());
    EXPECT_EQ(VisualOf(d)->localScale().x, 1.0f);
    EXPECT_TRUE(collider->enabled());
}

TEST_F(RegistryWorld, CompleteReappearingFinishesEveryEntryAtOnceAndRunsBeforeASave)
{
    Draggable* a = MakeDraggable("a", 5, 0, 0);
    Draggable* b = MakeDraggable("b", 6, 3, 0);
    registry->Release(a);
    registry->Release(b);
    ASSERT_EQ(registry->Reappearing->GetCount(), 2);
    registry->OnSaving(nullptr);
    EXPECT_EQ(registry->Reappearing->GetCount(), 0);
    for (Draggable* d : {a, b})
    {
        EXPECT_TRUE(VisualOf(d)->gameObject()->activeSelf());
        EXPECT_EQ(VisualOf(d)->localScale().y, 1.0f);
        EXPECT_TRUE(d->get_Physics()->get_MainCollider()->enabled());
    }
    // An inactive draggable does not start growing back.
    a->gameObject()->SetActive(false);
    registry->StartReappearing(a);
    EXPECT_EQ(registry->Reappearing->GetCount(), 0);
}

TEST_F(RegistryWorld, ReleaseSendsAVisitorHomeUnlessAFilterKeepsIt)
{
    static std::vector<SavedObject*> s_Sent;
    s_Sent.clear();
    ObjectRegistry::SendObjectHome = +[](SavedObject* s) {
        s_Sent.push_back(s);
        return s_Sent.size() < 2;
    };
    // An app manager that saves; it stays asleep, so that no start-up of its own runs.
    GameObject* appObject = Make("app");
    appObject->Deactivate(0);
    AppManager* app = AddRegistryScript<AppManager>(appObject);
    app->ClaimInstance();
    app->savingEnabled = true;

    auto* keep = Managed::New<FilterProbe>();
    auto* other = Managed::New<FilterProbe>();
    keep->answer = false;
    registry->AddReleaseFilter(ReleaseFilter::Create(keep, &FilterProbe::Answer));
    registry->AddReleaseFilter(ReleaseFilter::Create(other, &FilterProbe::Answer));
    RegisteredObject* visitor = MakeTravelling("visitor", 9, "com.example.other");
    registry->Release(visitor);
    EXPECT_EQ(keep->calls, 1);
    EXPECT_EQ(other->calls, 1) << "every filter is asked, also after a refusal";
    EXPECT_TRUE(s_Sent.empty());
    EXPECT_FALSE(visitor->gameObject()->activeSelf()) << "kept: switched off like any object";

    EXPECT_TRUE(registry->RemoveReleaseFilter(ReleaseFilter::Create(keep, &FilterProbe::Answer)));
    EXPECT_FALSE(registry->RemoveReleaseFilter(ReleaseFilter::Create(keep, &FilterProbe::Answer)));
    visitor->gameObject()->SetActive(true);
    ASSERT_TRUE(VivovEngine::Object::op_Implicit(AppManager::Instance()));
    ASSERT_TRUE(AppManager::Instance()->savingEnabled);
    ASSERT_FALSE(visitor->GetComponent<SavedObject>()->IsOriginHere());
    registry->Release(visitor);
    ASSERT_EQ(s_Sent.size(), 1u);
    EXPECT_EQ(s_Sent[0], visitor->GetComponent<SavedObject>());

    // A visitor whose transfer fails stays here: switched off, not destroyed.
    RegisteredObject* stuck = MakeTravelling("stuck", 11, "com.example.other");
    registry->Release(stuck);
    EXPECT_EQ(s_Sent.size(), 2u);
    ASSERT_TRUE(VivovEngine::Object::op_Implicit(stuck));
    EXPECT_FALSE(stuck->gameObject()->activeSelf());

    // An object of this app never travels.
    RegisteredObject* own = MakeTravelling("own", 10, "com.example.kit");
    registry->Release(own);
    EXPECT_EQ(s_Sent.size(), 2u);
}

// ---- id map and references --------------------------------------------------------------------

TEST_F(RegistryWorld, IdMapKeepsTheFirstObjectOfAnIdInRootOrder)
{
    GameObject* first = Make("first");
    GameObject* second = Make("second");
    auto* a = AddRegistryScript<RegisteredObject>(second);
    a->Id = 7;
    GameObject* inner = Make("inner");
    inner->QueryComponent<Transform>()->SetParent(first->QueryComponent<Transform>());
    auto* b = AddRegistryScript<RegisteredObject>(inner);
    b->Id = 7;
    WrapNative<VivovEngine::GameObject>(inner)->SetActive(false);
    GameObject* none = Make("none");
    AddRegistryScript<RegisteredObject>(none)->Id = 0;
    IdMap map = RegisteredObject::BuildIdMap(Roots({first, second, none}));
    RegisteredObject* found = nullptr;
    ASSERT_TRUE(map.TryGetValue(7, found));
    EXPECT_EQ(found, b) << "the root that comes first wins, inactive objects included";
    EXPECT_FALSE(map.TryGetValue(0, found));
}

TEST_F(RegistryWorld, LinksRebindToTheObjectNowCarryingTheirId)
{
    GameObject* doorObject = Make("door");
    AddRegistryScript<RegisteredObject>(doorObject)->Id = 12;
    auto* collider = AddRegistryScript<ItemVisual>(doorObject);
    VivovEngine::GameObject* door = WrapNative<VivovEngine::GameObject>(doorObject);

    ObjectLink* link = Managed::New<ObjectLink>();
    link->Set(door);
    EXPECT_EQ(link->Id, 12);
    ObjectLink* stale = ObjectLink::FromGameObject(door);
    EXPECT_EQ(stale->Id, 0);
    ObjectLink* disposed = Managed::New<ObjectLink>();
    disposed->Id = 12;
    disposed->Dispose();
    ComponentRef* ref = ComponentRef::FromComponent(collider);
    ref->BeforeWrite();
    EXPECT_EQ(Managed::ToUTF8(ref->typeName), Managed::ManagedClassOf<ItemVisual>::Get()->GetFullName());
    ComponentRef* blank = Managed::New<ComponentRef>();
    blank->Id = 12;
    ComponentRef* unknown = Managed::New<ComponentRef>();
    unknown->Id = 12;
    unknown->typeName = Managed::String::New("NoSuchType");

    // An empty map changes nothing.
    ObjectLink::ResolveAll(IdMap(4));
    EXPECT_EQ(link->Target(), door);

    // The door is made anew (as a load does); the links follow the id.
    GameObject* againObject = Make("door again");
    AddRegistryScript<RegisteredObject>(againObject)->Id = 12;
    auto* againVisual = AddRegistryScript<ItemVisual>(againObject);
    DestroyWorldObject(doorObject);
    IdMap ids = RegisteredObject::BuildIdMap(Roots({againObject}));
    ObjectLink::ResolveAll(ids);
    ComponentRef::ResolveAll(ids);
    VivovEngine::GameObject* again = WrapNative<VivovEngine::GameObject>(againObject);
    EXPECT_EQ(link->Target(), again);
    EXPECT_TRUE(link->HasTarget());
    EXPECT_EQ(disposed->Target(), nullptr) << "a disposed link is not touched";
    EXPECT_EQ(ref->Component(), againVisual);
    EXPECT_EQ(blank->Component(), nullptr) << "no type name: skipped";
    EXPECT_EQ(unknown->Component(), nullptr);
    EXPECT_NE(stale->Target(), again) << "id 0 is never in the map";
}

TEST_F(RegistryWorld, SavedObjectLinksKeyByUniqueNumberElseIdAndToleratesSharedKeys)
{
    auto identity = [](SavedObject* s, int32_t local, int32_t unique) {
        if (s->Identity == nullptr)
            s->Identity = SaveIdentity::New();
        s->Identity->LocalId = local;
        s->Identity->UniqueId = unique;
    };
    RegisteredObject* a = MakeTravelling("a", 42, "com.example.kit");
    RegisteredObject* b = MakeTravelling("b", 42, "com.example.other");
    SavedObject* sa = a->GetComponent<SavedObject>();
    SavedObject* sb = b->GetComponent<SavedObject>();
    identity(sa, 42, 0);
    identity(sb, 42, 7);
    SavedObjectLink* link = Managed::New<SavedObjectLink>();
    link->set_Target(sa);
    EXPECT_EQ(link->key, 42);
    link->set_Target(sb);
    EXPECT_EQ(link->key, 7);
    link->set_Target(nullptr);
    EXPECT_FALSE(link->HasTarget());
    EXPECT_EQ(link->key, 7) << "none leaves the key";

    if (!SavedObject::All()->Contains(sa))
        SavedObject::All()->Add(sa);
    if (!SavedObject::All()->Contains(sb))
        SavedObject::All()->Add(sb);
    SavedObjectLink::ResolveAll();
    EXPECT_EQ(link->get_Target(), sb);
    // Two saved objects with id 42 and no unique number: the load goes on, the first keeps it.
    identity(sb, 42, 0);
    SavedObjectLink* byId = Managed::New<SavedObjectLink>();
    byId->key = 42;
    EXPECT_NO_THROW(SavedObjectLink::ResolveAll());
    EXPECT_EQ(byId->get_Target(), SavedObject::All()->Get(SavedObject::All()->IndexOf(sa) < SavedObject::All()->IndexOf(sb) ? SavedObject::All()->IndexOf(sa) : SavedObject::All()->IndexOf(sb)));
}

// ---- item group ---------------------------------------------------------------------------------

class GroupProbe : public Managed::ManagedObject
{
public:
    std::vector<std::string> events;
    void OnFilled(Managed::ManagedObject*) { events.push_back("filled"); }
    void OnEmptied(Managed::ManagedObject*) { events.push_back("emptied"); }
    void OnPlaced(Managed::ManagedObject*, VivovEngine::GameObject* go) { events.push_back("placed " + Managed::ToUTF8(go->name())); }
    static GroupProbe* Make()
    {
        if (Managed::ManagedClassOf<GroupProbe>::Get() == nullptr)
            Managed::DefineClass<GroupProbe>(Managed::CreateImage("VivovGame.dll"), "RegistryTests", "GroupProbe");
        return Managed::New<GroupProbe>();
    }
};

TEST_F(RegistryWorld, ItemCountRaisesFilledAndEmptiedOnlyAcrossZero)
{
    ItemGroup* group = AddRegistryScript<ItemGroup>(Make("group"));
    auto* probe = GroupProbe::Make();
    group->add_Filled(InteractionHandler::Create(probe, &GroupProbe::OnFilled));
    group->add_Emptied(InteractionHandler::Create(probe, &GroupProbe::OnEmptied));
    const struct
    {
        int32_t from, to;
        const char* event;
    } cases[] = {{-1, 0, "emptied"}, {-1, 3, nullptr}, {0, 3, "filled"}, {3, 5, nullptr}, {3, 0, "emptied"}, {0, 0, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        probe->events.clear();
        group->cachedCount = c.from;
        group->set_ItemCount(c.to);
        EXPECT_EQ(probe->events, c.event != nullptr ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        EXPECT_EQ(group->cachedCount, c.to);
    }
}

TEST_F(RegistryWorld, ItemCountFallsBackToTheContainersChildrenAndCaches)
{
    GameObject* box = Make("box");
    ItemGroup* group = AddRegistryScript<ItemGroup>(box);
    group->container = WrapNative<VivovEngine::GameObject>(box)->transform();
    group->itemIds = Ids({3, 4});
    MakeRegistered("ball", 3, true, box);
    MakeRegistered("doll", 4, true, box);
    MakeRegistered("stray", 9, true, box);
    EXPECT_EQ(group->get_ItemCount(), 2) << "none available: the children with the group's ids";
    MakeRegistered("spare ball", 3, false);
    EXPECT_EQ(group->get_ItemCount(), 2) << "cached";
    group->Refresh();
    EXPECT_EQ(group->get_ItemCount(), 1) << "one available object now";
}

TEST_F(RegistryWorld, AGroupTakesItsOwnReleasedObjectsBackIntoItsStock)
{
    GameObject* box = Make("box");
    ItemGroup* group = AddRegistryScript<ItemGroup>(box);
    group->container = WrapNative<VivovEngine::GameObject>(box)->transform();
    group->itemIds = Ids({5, 5, 6});
    group->cachedCount = 0;
    auto* probe = GroupProbe::Make();
    group->add_ItemPlaced(ItemPlacedHandler::Create(probe, &GroupProbe::OnPlaced));
    group->add_Filled(InteractionHandler::Create(probe, &GroupProbe::OnFilled));
    group->StartListening();

    Draggable* own = MakeDraggable("cup", 5, 4, 1);
    own->DetachFromInteraction();
    EXPECT_FALSE(own->gameObject()->activeSelf()) << "stocked objects are hidden";
    EXPECT_EQ(own->transform()->parent(), group->container);
    EXPECT_EQ(registry->Reappearing->GetCount(), 0) << "a hidden object does not grow back";
    EXPECT_EQ(probe->events, (std::vector<std::string>{"filled", "placed cup"})) << "an id listed twice stocks once";
    EXPECT_EQ(group->cachedCount, 1);

    RegisteredObject* other = MakeRegistered("other", 7, true);
    registry->Release(other);
    EXPECT_NE(other->transform()->parent(), group->container) << "other ids are the registry's";
    EXPECT_FALSE(other->gameObject()->activeSelf());

    // An object sent here by another app that belongs to the group is stocked too.
    RegisteredObject* arrival = MakeTravelling("arrival", 6, "com.example.other");
    SaveGameManager::Instance().NotifySavables(arrival->GetComponent<SavedObject>());
    EXPECT_EQ(arrival->transform()->parent(), group->container);
    EXPECT_FALSE(arrival->gameObject()->activeSelf());
    EXPECT_EQ(probe->events.back(), "placed arrival");

    group->StopListening();
    EXPECT_EQ(registry->ReleaseFilters->GetCount(), 0);
    Draggable* later = MakeDraggable("later", 5, 0, 0);
    registry->Release(later);
    EXPECT_NE(later->transform()->parent(), group->container);
}

// ---- id filters ---------------------------------------------------------------------------------

TEST_F(RegistryWorld, AllowedIdsFilterRefusesEveryObjectNotListed)
{
    GameObject* basket = Make("basket", 0, 0, {"BoxCollider2D"});
    auto* target = AddRegistryScript<DropZone>(basket);
    auto* filter = AddRegistryScript<AllowedIdsFilter>(basket);
    filter->AllowedIds = Managed::List<IdRecord*>::New();
    filter->RegisterFilter();
    filter->RegisterFilter();
    EXPECT_EQ(target->Filters->Count(), 2) << "the target's own refusal and this one, added once";
    Draggable* apple = MakeDraggable("apple", 3, 0, 0);
    Draggable* pear = MakeDraggable("pear", 4, 0, 0);
    EXPECT_TRUE(filter->RefusesObject(apple, {0, 0})) << "an empty list refuses everything";
    for (int32_t id : {3, 3})
    {
        auto* r = Managed::New<IdRecord>();
        r->Id = id;
        filter->AllowedIds->Add(r);
    }
    EXPECT_FALSE(filter->RefusesObject(apple, {5, 5}));
    EXPECT_TRUE(filter->RefusesObject(pear, {0, 0}));
    EXPECT_TRUE(target->Filters->Any(pear, VivovEngine::Vector2{0, 0}));
    EXPECT_FALSE(target->Filters->Any(apple, VivovEngine::Vector2{0, 0}));
}

TEST_F(RegistryWorld, IdMatchedPlacementAcceptsOnlyItsIdWhereTheBaseAccepts)
{
    GameObject* spot = Make("spot");
    auto* check = AddRegistryScript<IdMatchedPlacementCheck>(spot);
    check->Radius = 0.0f;
    check->RequiredId = Managed::New<IdRecord>();
    check->RequiredId->Id = 8;
    Draggable* right = MakeDraggable("right", 8, 0, 0);
    Draggable* wrong = MakeDraggable("wrong", 9, 0, 0);
    GameObject* bare = Make("bare", 0, 0, {"BoxCollider2D", "Rigidbody2D"});
    Draggable* anonymous = AddRegistryScript<Draggable>(bare);
    EXPECT_TRUE(check->CanPlace(right, 0, 0));
    EXPECT_FALSE(check->CanPlace(wrong, 0, 0));
    EXPECT_FALSE(check->CanPlace(anonymous, 0, 0));
    check->set_enabled(false);
    EXPECT_FALSE(check->CanPlace(right, 0, 0)) << "the base check refuses a disabled spot";
}

// ---- twinkle lights -----------------------------------------------------------------------------

TEST_F(RegistryWorld, TwinkleLightsAlternateChaseAndBlinkAndGoDarkWithNothingPending)
{
    WorldFrames frames;
    GameObject* lamp = Make("lamp");
    AddRegistryScript<Clickable>(lamp);
    GameObject* string = Make("string");
    string->QueryComponent<Transform>()->SetParent(lamp->QueryComponent<Transform>());
    std::vector<VivovEngine::SpriteRenderer*> lights;
    for (int i = 0; i < 3; ++i)
    {
        GameObject* bulb = Make("bulb");
        bulb->QueryComponent<Transform>()->SetParent(string->QueryComponent<Transform>());
        lights.push_back(WrapNative<VivovEngine::GameObject>(bulb)->AddComponent<VivovEngine::SpriteRenderer>());
    }
    lamp->Deactivate(0);
    auto* twinkle = AddRegistryScript<TwinkleLights>(lamp);
    twinkle->Lights = WrapNative<VivovEngine::GameObject>(string)->transform();
    lamp->Activate();
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i)
            InteractionTest::Frame(frames, 0.05);
    };
    auto lit = [&] {
        int n = 0;
        for (auto* l : lights)
            n += l->enabled() ? 1 : 0;
        return n;
    };
    step(1);
    EXPECT_EQ(lit(), 0) << "dark at start-up";

    twinkle->OnReleased(nullptr, {0, 0}); // chase
    step(3);
    EXPECT_EQ(lit(), 1) << "one light after another";
    step(4);
    EXPECT_EQ(lit(), 2);
    twinkle->OnReleased(nullptr, {0, 0}); // off
    EXPECT_EQ(lit(), 0);
    step(20);
    EXPECT_EQ(lit(), 0) << "nothing pending after switching off";

    twinkle->OnReleased(nullptr, {0, 0}); // all blink
    step(2);
    EXPECT_EQ(lit(), 0) << "the first toggle comes after 0.2 seconds";
    step(3);
    EXPECT_EQ(lit(), 3) << "every light at once";
    step(11);
    EXPECT_EQ(lit(), 0) << "and off again half a second later";
    twinkle->OnReleased(nullptr, {0, 0}); // off
    step(20);
    EXPECT_EQ(lit(), 0);
    EXPECT_TRUE(twinkle->isOff);
}

// ---- socket spawn trigger -----------------------------------------------------------------------

TEST_F(RegistryWorld, ASocketSpawnsANewObjectAboveAnItemThatStaysThreeSeconds)
{
    WorldFrames frames;
    GameObject* shelf = Make("shelf");
    GameObject* box = Make("box", 8, 0);
    ObjectSpawner* spawner = AddRegistryScript<ObjectSpawner>(box);
    spawner->container = WrapNative<VivovEngine::GameObject>(box)->transform();
    spawner->itemIds = Ids({21, 22});
    Draggable* fresh = MakeDraggable("fresh", 21, 8, 0);
    fresh->transform()->SetParent(spawner->container);
    fresh->gameObject()->SetActive(false);
    Draggable* second = MakeDraggable("second", 22, 8, 0);
    second->transform()->SetParent(spawner->container);
    second->gameObject()->SetActive(false);

    GameObject* plate = Make("plate", 2, 1, {"BoxCollider2D"});
    plate->QueryComponent<Transform>()->SetParent(shelf->QueryComponent<Transform>());
    plate->Deactivate(0);
    Socket* socket = AddRegistryScript<Socket>(plate);
    auto* trigger = AddRegistryScript<SocketSpawnTrigger>(plate);
    trigger->Spawner = spawner;
    plate->Activate();
    auto seconds = [&](double s) {
        for (double t = 0; t < s - 1e-9; t += 0.05)
            InteractionTest::Frame(frames, 0.05);
    };
    seconds(0.1);

    auto hold = [&](const char* name, int32_t id) {
        Draggable* item = MakeDraggable(name, id, 2, 1);
        item->transform()->SetParent(socket->transform());
        socket->Items->Add(item);
        trigger->OnItemReceived(socket, item);
        return item;
    };
    // Taken out within three seconds: no spawn.
    Draggable* early = hold("early", 30);
    seconds(1.0);
    EXPECT_EQ(socket->Items->Contains(early), false) << "out of the held list after 0.03 s";
    EXPECT_EQ(early->transform()->parent(), socket->transform()->parent());
    trigger->OnItemRemoved(socket, early);
    seconds(3.0);
    EXPECT_FALSE(fresh->gameObject()->activeSelf());
    EXPECT_FALSE(second->gameObject()->activeSelf());

    Draggable* stays = hold("stays", 31);
    stays->SetPosition2D(2.5f, 1.0f);
    seconds(3.2);
    Draggable* made = fresh->gameObject()->activeSelf() ? fresh : second;
    ASSERT_TRUE(made->gameObject()->activeSelf()) << "one object of the stock came out";
    EXPECT_EQ(trigger->lastSpawned, made);
    EXPECT_NEAR(made->GetPosition2D().y, 1.18f, 1e-4f);
    EXPECT_NEAR(made->GetPosition2D().x, 2.5f, 0.05f + 1e-4f);
    EXPECT_FALSE(made->get_Physics()->get_MainCollider()->enabled());
}
