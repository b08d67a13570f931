// The framework's components in a test world: transform shortcuts and DetachFromInteraction, the
// singleton bases, sprite bounds and sorting groups, and the sound layer over fake audio sources
// whose playing flag follows the test clock.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HandlerSets.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/LookupHelpers.h"
#include "statemachine/runtime/StateKitFSM.h"
#include "game/framework/interaction/SmallComponents.h"
#include "game/framework/core/InteractiveBehaviour.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/core/ObjectLinks.h"
#include "game/framework/core/Singletons.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "scripting/engine/Mesh.h"

using namespace GameFramework;
using VivovEngine::Vector3;

namespace
{
class Mover : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;
};
class TestMonoManager : public MonoSingleton<TestMonoManager>
{
public:
    using Super = MonoSingleton<TestMonoManager>;
};
class TestAuto : public AutoSingleton<TestAuto>
{
public:
    using Super = AutoSingleton<TestAuto>;
};
class TestPersistent : public PersistentSingleton<TestPersistent>
{
public:
    using Super = PersistentSingleton<TestPersistent>;
};
class TestScene : public SceneSingleton<TestScene>
{
public:
    using Super = SceneSingleton<TestScene>;
};
class TestAsset : public Singleton<TestAsset>
{
public:
    using Super = Singleton<TestAsset>;
};

void RegisterTestClasses()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    Managed::Image* image = Managed::CreateImage("VivovGame.dll");
    Managed::DefineClass<Mover>(image, "FrameworkTests", "Mover");
    RegisterClosedBase<MonoSingleton<TestMonoManager>>(image, "MonoSingleton", "TestMonoManager");
    auto mono = Managed::DefineClass<TestMonoManager>(image, "FrameworkTests", "TestMonoManager");
    MonoSingleton<TestMonoManager>::RegisterMessages(mono);
    RegisterClosedBase<AutoSingleton<TestAuto>>(image, "AutoSingleton", "TestAuto");
    Managed::DefineClass<TestAuto>(image, "FrameworkTests", "TestAuto");
    RegisterClosedBase<PersistentSingleton<TestPersistent>>(image, "PersistentSingleton", "TestPersistent");
    Managed::DefineClass<TestPersistent>(image, "FrameworkTests", "TestPersistent");
    RegisterClosedBase<SceneSingleton<TestScene>>(image, "SceneSingleton", "TestScene");
    Managed::DefineClass<TestScene>(image, "FrameworkTests", "TestScene");
    RegisterClosedBase<Singleton<TestAsset>>(image, "Singleton", "TestAsset");
    Managed::DefineClass<TestAsset>(image, "FrameworkTests", "TestAsset");
}

template<class T>
T* AddScript(GameObject* go)
{
    return static_cast<T*>(AddWorldScript(*go, Managed::ManagedClassOf<T>::Get())->GetInstance());
}

bool Near(Vector3 a, Vector3 b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f; }

class FrameworkWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FrameworkTest::InstallFakes();
        RegisterTestClasses();
        Neighbours() = NeighbourServices();
    }
    WorldFrames frames;
};
} // namespace

TEST_F(FrameworkWorld, TransformShortcutsKeepTheOtherComponents)
{
    GameObject* go = MakeWorldObject("mover");
    Mover* m = AddScript<Mover>(go);
    m->transform()->set_position(Vector3{1, 2, 3});
    m->SetPosition2D(NAN, 5);
    m->SetPosition2D(5, NAN);
    EXPECT_TRUE(Near(m->GetPosition(), Vector3{1, 2, 3})) << "NaN leaves the position alone";
    m->SetPosition2D(4, 5);
    EXPECT_TRUE(Near(m->GetPosition(), Vector3{4, 5, 3}));
    m->SetLocalPosition2D(NAN, 1);
    EXPECT_TRUE(std::isnan(m->GetLocalPosition().x)) << "the local form has no NaN test";
    m->transform()->set_eulerAngles(Vector3{10, 20, 0});
    m->SetRotationZ(30);
    EXPECT_TRUE(Near(m->transform()->eulerAngles(), Vector3{0, 0, 30}));
    m->transform()->set_localScale(Vector3{1, 1, 4});
    m->SetLocalScale2D(2, 3);
    EXPECT_TRUE(Near(m->transform()->localScale(), Vector3{2, 3, 4}));
    m->SetPositionZ(-2);
    EXPECT_FLOAT_EQ(m->GetPositionZ(), -2);
    WorldLogCapture log;
    EXPECT_EQ(m->GetObjectId(), 0);
    EXPECT_EQ(log.Entries().size(), 0u) << "GetObjectId logs nothing";
    EXPECT_EQ(m->GetRegisteredObject(), nullptr);
    EXPECT_EQ(log.Entries().size(), 1u) << "GetRegisteredObject logs once";
    DestroyWorldObject(go);
}

namespace
{
std::vector<std::string> g_DetachSteps;
Mover* g_Detaching = nullptr;
void OnDetached(Managed::ManagedObject* sender)
{
    Mover* m = static_cast<Mover*>(sender);
    g_DetachSteps.push_back(std::string("detached root=") + (m->transform()->parent() == nullptr ? "yes" : "no") +
                            " scale=" + std::to_string(static_cast<int>(m->transform()->localScale().x)));
}
} // namespace

TEST_F(FrameworkWorld, DetachFromInteractionReRootsScalesRaisesAndReleases)
{
    GameObject* parent = MakeWorldObject("shelf");
    GameObject* go = MakeWorldObject("cup");
    Mover* m = AddScript<Mover>(go);
    m->transform()->SetParent(FrameworkTest::WrapObject(parent)->transform());
    m->transform()->set_localScale(Vector3{2, 2, 2});
    g_DetachSteps.clear();
    g_Detaching = m;
    Neighbours().detachDraggable = +[](InteractiveBehaviour*) { g_DetachSteps.push_back("draggable"); };
    Neighbours().releaseToRegistry = +[](InteractiveBehaviour*) { g_DetachSteps.push_back("released"); };
    m->add_Detached(InteractionHandler::Create(&OnDetached));
    m->DetachFromInteraction();
    EXPECT_EQ(g_DetachSteps, (std::vector<std::string>{"draggable", "detached root=yes scale=1", "released"}));
    DestroyWorldObject(go);
    DestroyWorldObject(parent);
}

TEST_F(FrameworkWorld, SingletonBases)
{
    TestMonoManager::ResetInstance();
    GameObject* a = MakeWorldObject("first manager");
    GameObject* b = MakeWorldObject("second manager");
    TestMonoManager* first = AddScript<TestMonoManager>(a);
    TestMonoManager* second = AddScript<TestMonoManager>(b);
    EXPECT_EQ(TestMonoManager::Instance(), first) << "the first to wake claims the slot";
    DestroyWorldObject(b);
    (void)second;
    TestMonoManager::ResetInstance();
    DestroyWorldObject(a);
    EXPECT_EQ(TestMonoManager::Instance(), nullptr) << "a destroyed instance is never returned";

    TestAuto::ResetInstance();
    TestAuto* created = TestAuto::Instance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(TestAuto::Instance(), created);
    EXPECT_EQ(Managed::ToUTF8(created->gameObject()->name()), "TestAuto");
    EXPECT_TRUE(TestAuto::Exists());

    TestScene::ResetInstance();
    EXPECT_EQ(TestScene::Instance(), nullptr);
    GameObject* c = MakeWorldObject("scene one");
    TestScene* scene = AddScript<TestScene>(c);
    EXPECT_EQ(TestScene::Instance(), scene);

    TestPersistent::ResetInstance();
    {
        WorldLogCapture log;
        TestPersistent* p = TestPersistent::Instance();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(log.Entries().size(), 1u) << "one creation line";
        EXPECT_EQ(TestPersistent::Instance(), p);
        EXPECT_EQ(log.Entries().size(), 1u) << "later calls log nothing";
        p->OnDestroy();
        EXPECT_EQ(TestPersistent::Instance(), nullptr) << "nothing once shutting down";
        EXPECT_EQ(log.Entries().size(), 2u) << "and a warning";
    }

    TestAsset::ResetInstance();
    EXPECT_EQ(TestAsset::Instance(), nullptr) << "no search before the asset started";
    TestAsset* asset = VivovEngine::ScriptableObject::CreateInstance<TestAsset>();
    ASSERT_NE(asset, nullptr);
    asset->BecomeInstance();
    EXPECT_EQ(TestAsset::Instance(), asset);
    DestroyWorldObject(c);
}

TEST_F(FrameworkWorld, SpriteBoundsMeasureUnparentedAtUnitScaleAndRestore)
{
    GameObject* parent = MakeWorldObject("table");
    GameObject* sibling = MakeWorldObject("before");
    GameObject* root = MakeWorldObject("plate");
    auto* rootScript = FrameworkTest::WrapObject(root);
    auto* parentT = FrameworkTest::WrapObject(parent)->transform();
    FrameworkTest::WrapObject(sibling)->transform()->SetParent(parentT);
    rootScript->transform()->SetParent(parentT);
    rootScript->transform()->set_position(Vector3{2, 3, 0});
    rootScript->transform()->set_localScale(Vector3{4, 4, 4});
    auto* renderer = rootScript->AddComponent<VivovEngine::SpriteRenderer>();
    ASSERT_NE(renderer, nullptr);
    FrameworkTest::RendererState(renderer).sprite =
        FrameworkTest::MakeSprite({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
    const int32_t sibling0 = rootScript->transform()->GetSiblingIndex();
    BoundsRect r = HierarchyUtils::GetSpriteBounds(rootScript, nullptr);
    EXPECT_NEAR(r.Size.x, 1, 1e-4);
    EXPECT_NEAR(r.Size.y, 1, 1e-4);
    EXPECT_NEAR(r.CenterPoint.x, 2, 1e-4);
    EXPECT_NEAR(r.CenterPoint.y, 3, 1e-4);
    EXPECT_TRUE(Near(rootScript->transform()->localScale(), Vector3{4, 4, 4}));
    EXPECT_EQ(rootScript->transform()->parent(), parentT);
    EXPECT_EQ(rootScript->transform()->GetSiblingIndex(), sibling0);

    // A sprite right of its pivot still reaches back to the pivot.
    FrameworkTest::RendererState(renderer).sprite = FrameworkTest::MakeSprite({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
    r = HierarchyUtils::GetSpriteBounds(rootScript, nullptr);
    EXPECT_NEAR(r.Left(), 2, 1e-4);
    EXPECT_NEAR(r.Right(), 4, 1e-4);

    // The interactable's sorting group is made on demand.
    Interactable* item = AddScript<Interactable>(root);
    EXPECT_EQ(item->SortingOrder(), 0);
    item->SetSortingOrder(12);
    EXPECT_EQ(FrameworkTest::Group(item->SortingGroup()).sortingOrder, 12);
    EXPECT_THROW(item->SetSorting(40, static_cast<SortingLayerName>(9)), Managed::ManagedThrow);
    EXPECT_EQ(item->SortingOrder(), 40) << "the order is set before the layer fails";

    FrameworkTest::CameraSize() = 5;
    EXPECT_THROW(HierarchyUtils::SortingOrderFromHeight(1.0f), Managed::ManagedThrow) << "no camera rig";
    DestroyWorldObject(root);
    DestroyWorldObject(sibling);
    DestroyWorldObject(parent);
}

namespace
{
class SoundWorld : public FrameworkWorld
{
protected:
    void SetUp() override
    {
        FrameworkWorld::SetUp();
        AudioController::ResetPlayCounter();
        BRSoundManager::ResetInstance();
        try
        {
            manager = VivovEngine::ScriptableObject::CreateInstance<BRSoundManager>();
            ASSERT_NE(manager, nullptr);
            manager->BecomeInstance();
            clip = FrameworkTest::MakeClip("chime", 1.0f);
        }
        catch (const Managed::ManagedThrow& e)
        {
            FAIL() << Managed::DescribeException(e.GetException());
        }
    }
    BRSoundManager* manager = nullptr;
    VivovEngine::AudioClip* clip = nullptr;
};
} // namespace

TEST_F(SoundWorld, PlayIdsPoolsAndDelayedPlays)
{
    AudioController* a = manager->Play(clip, false, false, nullptr, false, false, 0.5f, 0, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->PlayId, -2147483646) << "the first play id of a run";
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_FLOAT_EQ(a->Volume(), 0.5f);
    EXPECT_EQ(Managed::ToUTF8(a->gameObject()->name()), "Sound chime");
    AudioController* b = manager->Play(clip, false, false, nullptr, false, false, 1.0f, 0, 1);
    EXPECT_NE(a, b) << "every controller plays: the pool grows";
    EXPECT_EQ(b->PlayId, -2147483645);
    FrameworkTest::Frame(frames, 1.5);
    EXPECT_FALSE(manager->IsPlaying(clip, a->PlayId));
    AudioController* c = manager->Play(clip, false, false, nullptr, false, false, 1.0f, 0, 1);
    EXPECT_EQ(c, a) << "the first stopped controller is handed out again";
    EXPECT_TRUE(manager->IsPlaying(clip, c->PlayId));
    EXPECT_FALSE(manager->IsPlaying(clip, -2147483646)) << "the old id no longer matches";
    manager->Stop(clip, c->PlayId);
    EXPECT_FALSE(c->IsPlaying());

    // A delayed play waits; Stop cancels it.
    AudioController* d = manager->Play(clip, false, false, nullptr, false, false, 1.0f, 0.5f, 1);
    EXPECT_FALSE(d->IsPlaying());
    d->Stop();
    FrameworkTest::Frame(frames, 0.6);
    FrameworkTest::Frame(frames, 0.1);
    EXPECT_FALSE(d->IsPlaying()) << "the pending play was cancelled";
    AudioController* e = manager->Play(clip, false, false, nullptr, false, false, 1.0f, 0.5f, 1);
    FrameworkTest::Frame(frames, 0.6);
    FrameworkTest::Frame(frames, 0.1);
    EXPECT_TRUE(e->IsPlaying()) << "the delayed play started";

    // Allocate out of the pool: later plays never hand it out. Positional sounds take the
    // listener's depth, and without a listener they fail.
    EXPECT_THROW(manager->Allocate(clip, false, true, nullptr), Managed::ManagedThrow);
    GameObject* ear = MakeWorldObject("ear");
    auto* earScript = FrameworkTest::WrapObject(ear);
    earScript->AddComponent<VivovEngine::AudioListener>();
    earScript->transform()->set_position(Vector3{0, 0, -10});
    AudioController* owned = manager->Allocate(clip, true, true, nullptr);
    EXPECT_FLOAT_EQ(owned->GetPositionZ(), -10);
    EXPECT_FLOAT_EQ(FrameworkTest::Source(owned->Source()).spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(owned->MaxDistance(), 25.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(manager->Play(clip, false, false, nullptr, false, false, 1.0f, 0, 1), owned);
    EXPECT_EQ(manager->Play(nullptr, false, false, nullptr, false, false, 1.0f, 0, 1), nullptr);
    DestroyWorldObject(ear);
}

TEST_F(SoundWorld, ControllerClampsAndFades)
{
    AudioController* c = manager->Allocate(clip, false, false, nullptr);
    struct DistanceCase
    {
        float in, min, max;
    } cases[] = {{0, 1, 500}, {500, 1, 500}, {-3, 1, 500}, {NAN, 1, 500}, {499.9f, 499.9f, 499.9f}, {0.01f, 0.01f, 0.01f}};
    for (const DistanceCase& d : cases)
    {
        c->SetMinDistance(d.in);
        c->SetMaxDistance(d.in);
        EXPECT_FLOAT_EQ(c->MinDistance(), d.min) << d.in;
        EXPECT_FLOAT_EQ(c->MaxDistance(), d.max) << d.in;
    }
    struct SpreadCase
    {
        float in, degrees;
    } spreads[] = {{0.25f, 90}, {1.0f, 360}, {1.5f, 0}, {0, 0}};
    for (const SpreadCase& s : spreads)
    {
        c->SetSpread(s.in);
        EXPECT_FLOAT_EQ(c->Spread(), s.degrees) << s.in;
    }
    c->SetVolume(1.7f);
    EXPECT_FLOAT_EQ(c->Volume(), 1.0f);
    EXPECT_TRUE(c->Fresh());
    c->SetRegistered(true);
    c->SetRegistered(true);
    EXPECT_EQ(manager->registered->GetCount(), 1);

    // FadeIn over 2 s from 0.5 reaches 1 after one second of frames.
    FrameworkTest::SetClipLength(clip, 100.0f);
    c->SetVolume(0.5f);
    c->FadeIn(2.0f);
    EXPECT_FALSE(c->Fresh()) << "seen playing: no longer fresh";
    for (int i = 0; i < 10; ++i)
        FrameworkTest::Frame(frames, 0.1);
    EXPECT_NEAR(c->Volume(), 1.0f, 1e-4);

    // FadeOut over 1 s at 0.8: silent, stopped, and back at 0.8.
    c->SetVolume(0.8f);
    c->FadeOut(1.0f);
    for (int i = 0; i < 12 && c->IsPlaying(); ++i)
        FrameworkTest::Frame(frames, 0.1);
    FrameworkTest::Frame(frames, 0.1);
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_NEAR(c->Volume(), 0.8f, 1e-4);

    GameObject* inactive = MakeWorldObject("parked", false);
    GameObject* child = MakeWorldObject("muted");
    auto* childScript = FrameworkTest::WrapObject(child);
    childScript->transform()->SetParent(FrameworkTest::WrapObject(inactive)->transform());
    childScript->AddComponent<VivovEngine::AudioSource>();
    AudioController* silent = childScript->AddComponent<AudioController>();
    const int32_t before = AudioController::PlayCounter();
    silent->Play();
    EXPECT_EQ(AudioController::PlayCounter(), before + 1) << "the id is taken";
    EXPECT_EQ(FrameworkTest::Source(silent->Source()).playCalls, 0) << "an inactive parent plays nothing";
    DestroyWorldObject(child);
    DestroyWorldObject(inactive);
}


TEST_F(FrameworkWorld, GameLogSwitchAndItemVisual)
{
    {
        WorldLogCapture log;
        GameLog::Log(Managed::String::New("one"));
        GameLog::Enabled = false;
        GameLog::LogError(Managed::String::New("two"));
        GameLog::LogWarning(std::string("three"));
        GameLog::Enabled = true;
        EXPECT_EQ(log.Entries().size(), 1u) << "nothing reaches the console while the switch is off";
    }

    // SetFlip works on the parent's scale; z becomes 1.
    GameObject* item = MakeWorldObject("item");
    GameObject* visualObject = MakeWorldObject("visual");
    auto* itemT = FrameworkTest::WrapObject(item)->transform();
    FrameworkTest::WrapObject(visualObject)->transform()->SetParent(itemT);
    ItemVisual* visual = AddScript<ItemVisual>(visualObject);
    struct Case
    {
        FlipMode mode;
        Vector3 scale;
    } cases[] = {{FlipMode::Horizontal, {-2, -3, 1}}, {FlipMode::Vertical, {-2, -3, 1}}, {FlipMode::None, {2, 3, 1}},
                 {FlipMode::Both, {-2, -3, 1}}};
    for (const Case& c : cases)
    {
        itemT->set_localScale(Vector3{-2, -3, 5});
        visual->SetFlip(c.mode);
        EXPECT_TRUE(Near(itemT->localScale(), c.scale)) << static_cast<int>(c.mode);
    }

    // The renderer cache holds while its renderers live under the visual; colours come back by index.
    auto* renderer = FrameworkTest::WrapObject(visualObject)->AddComponent<VivovEngine::SpriteRenderer>();
    FrameworkTest::RendererState(renderer).color = VivovEngine::Color{0.5f, 0.5f, 0.5f, 1};
    visual->originalColors = nullptr;
    visual->renderers = nullptr;
    visual->Initialise();
    ASSERT_EQ(visual->Renderers()->GetLength(), 1);
    EXPECT_EQ(visual->MainRenderer(), renderer);
    visual->SetColor(VivovEngine::Color{1, 0, 0, 1});
    EXPECT_FLOAT_EQ(FrameworkTest::RendererState(renderer).color.g, 0);
    visual->RestoreColors();
    EXPECT_FLOAT_EQ(FrameworkTest::RendererState(renderer).color.g, 0.5f);
    visual->HideRenderers();
    EXPECT_FALSE(FrameworkTest::RendererState(renderer).enabled);
    DestroyWorldObject(visualObject);
    DestroyWorldObject(item);
}

TEST_F(FrameworkWorld, PooledComponentListsBorrowAndGiveBack)
{
    PooledComponentList<Mover> empty;
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.IndexOf(nullptr), -1);
    GameObject* root = MakeWorldObject("root");
    GameObject* child = MakeWorldObject("child", false);
    FrameworkTest::WrapObject(child)->transform()->SetParent(FrameworkTest::WrapObject(root)->transform());
    Mover* a = AddScript<Mover>(root);
    Mover* b = AddScript<Mover>(child);
    const int32_t pooled = ComponentListPool::FreeCount();
    PooledComponentList<Mover> list;
    list.Fill(FrameworkTest::WrapObject(root), true, true, false);
    EXPECT_EQ(list.Count(), 2) << "the object and its inactive descendant";
    EXPECT_EQ(list.IndexOf(b), 1);
    list.Refill(FrameworkTest::WrapObject(root), false, false, false);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], a);
    list.Dispose();
    EXPECT_EQ(ComponentListPool::FreeCount(), pooled + (pooled > 0 ? 0 : 1)) << "the list is back in the pool";
    EXPECT_THROW(ComponentListPool::Release(nullptr), Managed::ManagedThrow);
    auto* results = Managed::List<Mover*>::New();
    ComponentQuery<Mover> query(results);
    query.Fill(FrameworkTest::WrapObject(child), false, true, false);
    query.Fill(FrameworkTest::WrapObject(root), false, true, false);
    ASSERT_EQ(results->GetCount(), 2);
    EXPECT_EQ(results->Get(0), b);
    DestroyWorldObject(child);
    DestroyWorldObject(root);
}

TEST_F(FrameworkWorld, LookupsAndTheTagAsset)
{
    GameObject* shelf = MakeWorldObject("shelf");
    GameObject* cup = MakeWorldObject("cup");
    auto* cupScript = FrameworkTest::WrapObject(cup);
    cupScript->transform()->SetParent(FrameworkTest::WrapObject(shelf)->transform());
    Mover* onShelf = AddScript<Mover>(shelf);
    EXPECT_EQ(HierarchyUtils::FindUpwards<Mover>(cupScript->transform(), [](VivovEngine::Transform*) { return true; }), onShelf);
    EXPECT_EQ(HierarchyUtils::FindUpwards<Mover>(cupScript->transform(), [](VivovEngine::Transform*) { return false; }), nullptr)
        << "a refused parent is never looked at";

    StateKit::RegisterStateMachineClasses();
    auto* variable = Managed::New<StateKit::FsmGameObjectVariable>();
    EXPECT_EQ(GetComponentOfVariable<Mover>(variable), nullptr);
    variable->set_Value(FrameworkTest::WrapObject(shelf));
    EXPECT_EQ(GetComponentOfVariable<Mover>(variable), onShelf);

    auto* cache = Managed::Dictionary<Managed::String*, VivovEngine::Component*>::New();
    auto* key = Managed::String::New("mover");
    EXPECT_EQ(GetCachedComponent<Mover>(cupScript->transform(), cache, key), nullptr);
    AddScript<Mover>(cup);
    EXPECT_EQ(GetCachedComponent<Mover>(cupScript->transform(), cache, key), nullptr) << "a none result is cached too";
    EXPECT_THROW(MissingTarget<Mover>(), Managed::ManagedThrow);

    auto* asset = VivovEngine::ScriptableObject::CreateInstance<NamedGroupAsset>();
    ASSERT_NE(asset, nullptr);
    asset->groups = nullptr;
    asset->EnsureDefaults();
    EXPECT_EQ(asset->groups->GetCount(), 2);
    asset->EnsureDefaults();
    EXPECT_EQ(asset->groups->GetCount(), 2) << "defaults are added once";
    EXPECT_EQ(LayerNames::MaskOf(-1), static_cast<int32_t>(0x80000000u)) << "an unknown layer selects layer 31";
    DestroyWorldObject(cup);
    DestroyWorldObject(shelf);
}

TEST_F(FrameworkWorld, CountInParentsStopsAtTheStopsObjectAndFiltersChildren)
{
    GameObject* root = MakeWorldObject("root");
    GameObject* mid = MakeWorldObject("mid");
    GameObject* leaf = MakeWorldObject("leaf");
    GameObject* elsewhere = MakeWorldObject("elsewhere");
    Mover* r = AddScript<Mover>(root);
    Mover* m = AddScript<Mover>(mid);
    AddScript<Mover>(mid);
    Mover* l = AddScript<Mover>(leaf);
    Mover* e = AddScript<Mover>(elsewhere);
    m->transform()->SetParent(r->transform());
    l->transform()->SetParent(m->transform());
    l->gameObject()->SetActive(false);
    const struct
    {
        VivovEngine::Component* stop;
        int32_t expected;
    } cases[] = {{m, 3}, {l, 1}, {nullptr, 4}, {e, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(HierarchyUtils::CountInParents<Mover>(l, c.stop), c.expected);
    EXPECT_EQ(HierarchyUtils::CountInParents<Mover>(nullptr, m), 0);

    EXPECT_EQ(HierarchyUtils::GetComponentsInChildrenWhere<Mover>(r, nullptr)->GetLength(), 4) << "inactive ones included";
    auto* onMid = Managed::DelegateOf<bool(Mover*)>::Create(+[](Mover* x) { return Managed::ToUTF8(x->gameObject()->name()) == "mid"; });
    Managed::ArrayOf<Mover*> kept = HierarchyUtils::GetComponentsInChildrenWhere<Mover>(r, onMid);
    ASSERT_EQ(kept->GetLength(), 2);
    EXPECT_EQ(kept->GetUnchecked(0), m);
    for (GameObject* go : {leaf, mid, root, elsewhere})
        DestroyWorldObject(go);
}

TEST_F(FrameworkWorld, SpriteToMeshCopiesTheSpritesGeometryAtDepthZero)
{
    VivovEngine::Sprite* sprite = FrameworkTest::MakeSprite({{-1, -0.5f}, {1, -0.5f}, {1, 0.5f}, {-1, 0.5f}});
    FrameworkTest::SetSpriteGeometry(sprite, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 2, 1, 0, 3, 65535});
    VivovEngine::Mesh* mesh = HierarchyUtils::SpriteToMesh(sprite);
    ASSERT_NE(mesh, nullptr);
    FrameworkTest::FakeMesh& m = FrameworkTest::MeshState(mesh);
    auto vertices = static_cast<Managed::ArrayOf<Vector3>>(Managed::GetHandleTarget(m.channels.at(0)));
    ASSERT_EQ(vertices->GetLength(), 4);
    EXPECT_TRUE(Near(vertices->GetUnchecked(1), Vector3{1, -0.5f, 0}));
    EXPECT_TRUE(Near(vertices->GetUnchecked(3), Vector3{-1, 0.5f, 0}));
    auto uv = static_cast<Managed::ArrayOf<VivovEngine::Vector2>>(Managed::GetHandleTarget(m.channels.at(4)));
    ASSERT_EQ(uv->GetLength(), 4);
    EXPECT_FLOAT_EQ(uv->GetUnchecked(2).x, 1);
    EXPECT_FLOAT_EQ(uv->GetUnchecked(2).y, 1);
    auto indices = static_cast<Managed::ArrayOf<int32_t>>(Managed::GetHandleTarget(m.indices));
    ASSERT_EQ(indices->GetLength(), 6);
    EXPECT_EQ(indices->GetUnchecked(1), 2);
    EXPECT_EQ(indices->GetUnchecked(5), 65535) << "widened, not sign-extended";
    EXPECT_EQ(m.topology, 0) << "triangles";
    EXPECT_THROW(HierarchyUtils::SpriteToMesh(nullptr), Managed::ManagedThrow);
}

TEST_F(FrameworkWorld, TryGetTargetCastsTheStoredReference)
{
    GameObject* cup = MakeWorldObject("cup");
    Mover* mover = AddScript<Mover>(cup);
    auto* ref = Managed::New<ComponentRef>();

    Mover* asMover = mover;
    EXPECT_FALSE(ref->TryGetTarget(asMover)) << "nothing stored";
    EXPECT_EQ(asMover, nullptr);

    ref->component = mover;
    EXPECT_TRUE(ref->TryGetTarget(asMover));
    EXPECT_EQ(asMover, mover);
    InteractiveBehaviour* asBase = nullptr;
    EXPECT_TRUE(ref->TryGetTarget(asBase)) << "a base class of the stored one";
    TestMonoManager* wrong = nullptr;
    EXPECT_THROW(ref->TryGetTarget(wrong), Managed::ManagedThrow) << "another class is an invalid cast";

    DestroyWorldObject(cup);
    EXPECT_FALSE(ref->TryGetTarget(asMover)) << "a destroyed target fails the engine test";
    EXPECT_EQ(asMover, mover) << "but is still handed out";
}
