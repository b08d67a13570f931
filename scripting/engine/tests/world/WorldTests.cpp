// A game object with C++ script behaviours, run for frames through the engine API: component
// lookups, messages to active and inactive objects, coroutines on the virtual clock, repeated
// invokes and the transform formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Coroutine.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/EngineExceptions.h"
#include "scripting/engine/Events.h"
#include "scripting/engine/SynchronizationContext.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"

using VivovEngine::Quaternion;
using VivovEngine::Space;
using VivovEngine::Vector3;
using VivovEngine::WaitForSeconds;
using Managed::ManagedObject;

namespace
{
class Walker : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void Ping(ManagedObject*) { WorldCalls().push_back("Walker.Ping"); }
    void Tick() { WorldCalls().push_back("Walker.Tick"); }
    void Secret() { WorldCalls().push_back("Walker.Secret"); }
    Managed::ScriptCoroutine Walk()
    {
        WorldCalls().push_back("walk:start");
        co_yield WaitForSeconds::Create(1.0f);
        WorldCalls().push_back("walk:resumed");
    }
    Managed::ScriptCoroutine Nap()
    {
        WorldCalls().push_back("nap:start");
        co_yield VivovEngine::WaitForSecondsUnscaled::Create(0.5f);
        WorldCalls().push_back("nap:woke");
    }
};

class Runner : public Walker
{
public:
    using Super = Walker;
};

class Sitter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
};

const Managed::Class* WalkerClass()
{
    static const Managed::Class* s_Class = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        const Managed::Class* walker = Managed::DefineClass<Walker>(image, "WorldTests", "Walker")
                                           .Method("Ping", &Walker::Ping)
                                           .Method("Tick", &Walker::Tick)
                                           .Method("Secret", &Walker::Secret, Managed::kMethodPrivate)
                                           .Method("Walk", &Walker::Walk)
                                           .Method("Nap", &Walker::Nap)
                                           .Get();
        Managed::DefineClass<Runner>(image, "WorldTests", "Runner");
        Managed::DefineClass<Sitter>(image, "WorldTests", "Sitter");
        return walker;
    }();
    return s_Class;
}

template<class T>
T* ScriptOf(::MonoBehaviour* native)
{
    return static_cast<T*>(native->GetInstance());
}

VivovEngine::GameObject* WrapperOf(::GameObject* go)
{
    return static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go));
}

class WorldTest : public ::testing::Test
{
protected:
    void SetUp() override { WalkerClass(); }
    void TearDown() override
    {
        // Children first: destroying a parent takes its children with it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyWorldObject(*it);
    }
    ::GameObject* Make(const char* name, bool active = true)
    {
        ::GameObject* go = MakeWorldObject(name, active);
        m_Objects.push_back(go);
        return go;
    }
    static const Managed::Class* ClassOf(const char* name)
    {
        return Managed::OpenAssembly("VivovGame.dll")->FindClass("WorldTests", name);
    }

    WorldFrames m_Frames;
    std::vector<::GameObject*> m_Objects;
};

std::string ExceptionClassOf(const Managed::ManagedThrow& t)
{
    return t.GetException()->GetClass()->GetFullName();
}
} // namespace

TEST_F(WorldTest, GenericLookupsFindScriptComponentsByClassAndSkipOthers)
{
    ::GameObject* go = Make("Hero");
    ::MonoBehaviour* walker = AddWorldScript(*go, ClassOf("Walker"));
    ::MonoBehaviour* runner = AddWorldScript(*go, ClassOf("Runner"));
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(runner, nullptr);
    VivovEngine::GameObject* hero = WrapperOf(go);

    EXPECT_EQ(hero->GetComponent<Walker>(), ScriptOf<Walker>(walker));
    EXPECT_EQ(hero->GetComponent<Runner>(), ScriptOf<Runner>(runner));
    EXPECT_EQ(hero->GetComponent<Sitter>(), nullptr);
    // The derived class counts as a Walker as well.
    Managed::ArrayOf<Walker*> walkers = hero->GetComponents<Walker>();
    ASSERT_EQ(walkers->GetLength(), 2);
    EXPECT_EQ(walkers->GetUnchecked(0), ScriptOf<Walker>(walker));
    EXPECT_EQ(walkers->GetUnchecked(1), ScriptOf<Walker>(runner));
    // From a component of the same object.
    EXPECT_EQ(ScriptOf<Walker>(walker)->GetComponent<Runner>(), ScriptOf<Runner>(runner));
    EXPECT_EQ(ScriptOf<Walker>(walker)->GetComponent<VivovEngine::Transform>(), hero->transform());
}

TEST_F(WorldTest, PluralLookupsFollowTheIncludeInactiveFlag)
{
    ::GameObject* parent = Make("Parent", false);
    ::GameObject* child = Make("Child");
    ::MonoBehaviour* upper = AddWorldScript(*parent, ClassOf("Walker"));
    ::MonoBehaviour* lower = AddWorldScript(*child, ClassOf("Walker"));
    WrapperOf(child)->transform()->SetParent(WrapperOf(parent)->transform(), false);
    Walker* childScript = ScriptOf<Walker>(lower);

    Managed::ArrayOf<Walker*> active = childScript->GetComponentsInParent<Walker>();
    Managed::ArrayOf<Walker*> all = childScript->GetComponentsInParent<Walker>(true);
    // The child is inactive through its parent, so the active-only walk finds nothing.
    EXPECT_EQ(active->GetLength(), 0);
    ASSERT_EQ(all->GetLength(), 2);
    EXPECT_EQ(all->GetUnchecked(1), ScriptOf<Walker>(upper));

    auto* list = Managed::List<Walker*>::New();
    WrapperOf(parent)->GetComponents<Walker>(list);
    EXPECT_EQ(list->GetCount(), 1);
    // Downwards, an inactive child is left out unless inactive objects are asked for.
    WrapperOf(parent)->SetActive(true);
    WrapperOf(child)->SetActive(false);
    EXPECT_EQ(WrapperOf(parent)->GetComponentsInChildren<Walker>(true)->GetLength(), 2);
    Managed::ArrayOf<Walker*> activeOnly = WrapperOf(parent)->GetComponentsInChildren<Walker>(false);
    ASSERT_EQ(activeOnly->GetLength(), 1);
    EXPECT_EQ(activeOnly->GetUnchecked(0), ScriptOf<Walker>(upper));
}

TEST_F(WorldTest, SendMessageReachesNothingOnAnInactiveObject)
{
    ::GameObject* go = Make("Target");
    AddWorldScript(*go, ClassOf("Walker"));
    VivovEngine::GameObject* target = WrapperOf(go);

    target->SendMessage(Managed::String::New("Ping"), Managed::String::New("hello"));
    target->SendMessage(Managed::String::New("Tick"));
    EXPECT_EQ(WorldCalls(), (std::vector<std::string>{"Walker.Ping", "Walker.Tick"}));

    WorldCalls().clear();
    target->SetActive(false);
    WorldLogCapture capture;
    target->SendMessage(Managed::String::New("Tick"));
    target->SendMessage(Managed::String::New("NoSuchMethod"));
    EXPECT_TRUE(WorldCalls().empty());
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(WorldTest, CoroutineRunsToItsFirstYieldAndResumesAfterTheWait)
{
    ::GameObject* go = Make("Walker");
    Walker* walker = ScriptOf<Walker>(AddWorldScript(*go, ClassOf("Walker")));

    VivovEngine::Coroutine* handle = walker->StartCoroutine(walker->Walk());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(WorldCalls(), std::vector<std::string>{"walk:start"});

    for (int i = 0; i < 5; ++i)
        m_Frames.Frame(0.1);
    EXPECT_EQ(WorldCalls().size(), 1u) << "half the wait has passed";
    for (int i = 0; i < 7; ++i)
        m_Frames.Frame(0.1);
    EXPECT_EQ(WorldCalls(), (std::vector<std::string>{"walk:start", "walk:resumed"}));
}

TEST_F(WorldTest, CoroutineOnAnInactiveObjectIsRefusedAndLogged)
{
    ::GameObject* go = Make("Sleeper", false);
    Walker* walker = ScriptOf<Walker>(AddWorldScript(*go, ClassOf("Walker")));
    WorldLogCapture capture;
    EXPECT_EQ(walker->StartCoroutine(walker->Walk()), nullptr);
    EXPECT_TRUE(WorldCalls().empty());
    EXPECT_EQ(capture.Count("Coroutine couldn't be started because the the game object 'Sleeper' is inactive!"), 1u);
}

TEST_F(WorldTest, InvokeRepeatingRejectsRatesAtOrBelowTheMinimum)
{
    ::GameObject* go = Make("Clock");
    Walker* walker = ScriptOf<Walker>(AddWorldScript(*go, ClassOf("Walker")));
    Managed::String* tick = Managed::String::New("Tick");

    for (float rate : {0.00001f, -1.0f, 0.000005f, std::nanf("")})
    {
        try
        {
            walker->InvokeRepeating(tick, 0.0f, rate);
            ADD_FAILURE() << "rate " << rate << " was accepted";
        }
        catch (const Managed::ManagedThrow& t)
        {
            EXPECT_EQ(ExceptionClassOf(t), "VivovEngine.VivovException");
        }
    }
    EXPECT_FALSE(walker->IsInvoking());

    // Rate 0 calls once; 0.0001 repeats.
    walker->InvokeRepeating(tick, 0.05f, 0.0f);
    for (int i = 0; i < 3; ++i)
        m_Frames.Frame(0.1);
    EXPECT_EQ(WorldCalls().size(), 1u);
    WorldCalls().clear();
    walker->InvokeRepeating(tick, 0.05f, 0.0001f);
    for (int i = 0; i < 3; ++i)
        m_Frames.Frame(0.1);
    EXPECT_GE(WorldCalls().size(), 3u);
    walker->CancelInvoke();
    EXPECT_FALSE(walker->IsInvoking());
}

TEST_F(WorldTest, TranslateRotateAndRotateAroundGiveTheirFormulasResults)
{
    ::GameObject* go = Make("Mover");
    VivovEngine::Transform* t = WrapperOf(go)->transform();
    ASSERT_NE(t, nullptr);
    auto near = [](Vector3 a, Vector3 b) { return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f; };

    // Turned 90 degrees about y, a move along local z goes along world x.
    t->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    t->Translate(Vector3{0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(near(t->position(), Vector3{1.0f, 0.0f, 0.0f}));
    t->Translate(Vector3{0.0f, 0.0f, 1.0f}, Space::World);
    EXPECT_TRUE(near(t->position(), Vector3{1.0f, 0.0f, 1.0f}));
    // Any space value but world moves along the local axes.
    t->Translate(Vector3{0.0f, 0.0f, 1.0f}, static_cast<Space>(5));
    EXPECT_TRUE(near(t->position(), Vector3{2.0f, 0.0f, 1.0f}));

    t->set_position(Vector3{0.0f, 0.0f, 0.0f});
    t->set_rotation(Quaternion::identity());
    t->Rotate(Vector3{0.0f, 90.0f, 0.0f});
    EXPECT_TRUE(near(t->forward(), Vector3{1.0f, 0.0f, 0.0f}));
    // About the world x axis: forward (world +x) stays put.
    t->Rotate(Vector3{90.0f, 0.0f, 0.0f}, Space::World);
    EXPECT_TRUE(near(t->forward(), Vector3{1.0f, 0.0f, 0.0f}));

    t->set_rotation(Quaternion::identity());
    t->set_position(Vector3{1.0f, 0.0f, 0.0f});
    t->RotateAround(Vector3{0.0f, 0.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, 90.0f);
    EXPECT_TRUE(near(t->position(), Vector3{0.0f, 0.0f, -1.0f}));
    EXPECT_TRUE(near(t->eulerAngles(), Vector3{0.0f, 90.0f, 0.0f}));
    // Angle 0 changes nothing.
    Vector3 before = t->position();
    Quaternion rotationBefore = t->rotation();
    t->RotateAround(Vector3{5.0f, 5.0f, 5.0f}, Vector3{0.0f, 0.0f, 1.0f}, 0.0f);
    EXPECT_TRUE(near(t->position(), before));
    EXPECT_TRUE(t->rotation() == rotationBefore);
}

TEST_F(WorldTest, LookAtADestroyedTargetDoesNothingAndChildWalkReadsTheCount)
{
    ::GameObject* go = Make("Looker");
    ::GameObject* targetGo = MakeWorldObject("Target", true);
    VivovEngine::Transform* looker = WrapperOf(go)->transform();
    VivovEngine::Transform* target = WrapperOf(targetGo)->transform();
    // Without a script manager the object model does not reach the wrappers; clear the handle as
    // the engine does when it destroys an object.
    SetNativePtrOnScriptingWrapper(target, nullptr);
    DestroyWorldObject(targetGo);
    Quaternion before = looker->rotation();
    looker->LookAt(target);
    EXPECT_TRUE(looker->rotation() == before);

    VivovEngine::Transform::Enumerator* e = looker->GetEnumerator();
    EXPECT_FALSE(e->MoveNext());
    ::GameObject* child = Make("Child");
    WrapperOf(child)->transform()->SetParent(looker);
    e->Reset();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->Current(), WrapperOf(child)->transform());
    EXPECT_FALSE(e->MoveNext());
}

TEST_F(WorldTest, ScriptSideChecksRaiseBeforeTheEngineIsAsked)
{
    ::GameObject* go = Make("Checks");
    Walker* walker = ScriptOf<Walker>(AddWorldScript(*go, ClassOf("Walker")));
    auto classOf = [](auto&& f) -> std::string {
        try
        {
            f();
        }
        catch (const Managed::ManagedThrow& t)
        {
            return ExceptionClassOf(t);
        }
        return "";
    };
    EXPECT_EQ(classOf([&] { walker->StartCoroutine(Managed::String::Empty()); }), "System.NullReferenceException");
    EXPECT_EQ(classOf([&] { walker->StartCoroutine(static_cast<ManagedObject*>(nullptr)); }), "System.NullReferenceException");
    EXPECT_EQ(classOf([&] { walker->StopCoroutine(static_cast<VivovEngine::Coroutine*>(nullptr)); }), "System.NullReferenceException");
    EXPECT_EQ(classOf([&] { WrapperOf(go)->transform()->Find(nullptr); }), "System.ArgumentNullException");

    // A zero result address raises before the enumerator is stepped.
    Managed::ScriptCoroutine routine = walker->Walk();
    EXPECT_EQ(classOf([&] { VivovEngine::SetupCoroutine::InvokeMoveNext(routine, nullptr); }), "System.ArgumentException");
    EXPECT_TRUE(WorldCalls().empty());
    uint8_t result = 0;
    VivovEngine::SetupCoroutine::InvokeMoveNext(routine, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(WorldCalls(), std::vector<std::string>{"walk:start"});

    // By name through the member invocation: the method's result is the routine to run.
    WorldCalls().clear();
    ManagedObject* started = VivovEngine::SetupCoroutine::InvokeMember(walker, Managed::String::New("Walk"), nullptr);
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(Managed::EnumeratorMoveNext(started));
    EXPECT_EQ(WorldCalls(), std::vector<std::string>{"walk:start"});
}

TEST_F(WorldTest, GameObjectWithANullTypeArrayIsCreatedThenRaises)
{
    try
    {
        VivovEngine::GameObject::Create(Managed::String::New("Half"), nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (const Managed::ManagedThrow& t)
    {
        EXPECT_EQ(ExceptionClassOf(t), "System.NullReferenceException");
    }
    VivovEngine::GameObject* found = VivovEngine::GameObject::Find(Managed::String::New("Half"));
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->transform(), nullptr);
    m_Objects.push_back(static_cast<::GameObject*>(GetCachedPtrFromScriptingWrapper(found)));
}

TEST_F(WorldTest, UnscaledWaitFollowsTheRealTimeClockNotTheGameClock)
{
    ::GameObject* go = Make("Napper");
    Walker* walker = ScriptOf<Walker>(AddWorldScript(*go, ClassOf("Walker")));
    ASSERT_NE(walker->StartCoroutine(walker->Nap()), nullptr);
    EXPECT_EQ(WorldCalls(), std::vector<std::string>{"nap:start"});

    // Long game frames, little real time: still waiting.
    for (int i = 0; i < 3; ++i)
        m_Frames.Frame(10.0, 0.1);
    EXPECT_EQ(WorldCalls().size(), 1u);
    // Real time reaches the end of the wait while the game clock stands still.
    m_Frames.Frame(0.0, 0.1);
    EXPECT_EQ(WorldCalls().size(), 1u);
    m_Frames.Frame(0.0, 0.15);
    m_Frames.Frame(0.0, 0.0);
    EXPECT_EQ(WorldCalls(), (std::vector<std::string>{"nap:start", "nap:woke"}));
}

TEST_F(WorldTest, UnscaledWaitOfZeroEndsAtItsFirstPollAndAFinishedWaitStartsOver)
{
    VivovEngine::WaitForSecondsUnscaled* zero = VivovEngine::WaitForSecondsUnscaled::Create(0.0f);
    EXPECT_FALSE(zero->stillWaiting());
    EXPECT_EQ(zero->m_WaitUntilTime, -1.0f);

    VivovEngine::WaitForSecondsUnscaled* wait = VivovEngine::WaitForSecondsUnscaled::Create(0.25f);
    EXPECT_TRUE(wait->stillWaiting());
    const float end = wait->m_WaitUntilTime;
    EXPECT_FLOAT_EQ(end, static_cast<float>(WorldRealtime()) + 0.25f);
    m_Frames.Frame(0.0, 0.125);
    EXPECT_TRUE(wait->stillWaiting());
    EXPECT_EQ(wait->m_WaitUntilTime, end);
    m_Frames.Frame(0.0, 0.125);
    EXPECT_FALSE(wait->stillWaiting());
    // Yielded again: a new wait from now.
    EXPECT_TRUE(wait->stillWaiting());
    EXPECT_FLOAT_EQ(wait->m_WaitUntilTime, static_cast<float>(WorldRealtime()) + 0.25f);
}

TEST_F(WorldTest, SettingTheParentOfARectangleTransformWarnsAndKeepsTheWorldPosition)
{
    ::GameObject* canvas = Make("Canvas");
    const char* rectClasses[] = {"RectTransform", nullptr};
    ::GameObject* panel = CreateNamedGameObjectWithFlags("Panel", true, 0, rectClasses);
    m_Objects.push_back(panel);
    ::GameObject* plain = Make("Plain");

    auto* canvasTransform = WrapperOf(canvas)->transform();
    auto* panelTransform = WrapperOf(panel)->transform();
    auto* plainTransform = WrapperOf(plain)->transform();
    ASSERT_EQ(panelTransform->GetClass()->GetName(), "RectTransform");
    canvasTransform->set_position(Vector3{10.0f, 0.0f, 0.0f});
    panelTransform->set_position(Vector3{1.0f, 2.0f, 3.0f});

    WorldLogCapture capture;
    panelTransform->set_parent(canvasTransform);
    EXPECT_EQ(capture.Count("Parent of a rectangle transform"), 1u);
    EXPECT_EQ(panelTransform->parent(), canvasTransform);
    Vector3 kept = panelTransform->position();
    EXPECT_NEAR(kept.x, 1.0f, 1e-5f);
    EXPECT_NEAR(kept.y, 2.0f, 1e-5f);
    EXPECT_NEAR(kept.z, 3.0f, 1e-5f);

    // Once per call; a plain transform re-parents silently.
    panelTransform->set_parent(nullptr);
    EXPECT_EQ(capture.Count("Parent of a rectangle transform"), 2u);
    plainTransform->set_parent(canvasTransform);
    EXPECT_EQ(capture.Count("Parent of a rectangle transform"), 2u);
    EXPECT_EQ(plainTransform->parent(), canvasTransform);
    plainTransform->set_parent(nullptr);
}

namespace
{
void RuntimeListener()
{
    WorldCalls().push_back("runtime");
}

VivovEngine::Events::VivovEventPersistentCall* StoredCall(VivovEngine::Object* target, const char* method)
{
    using namespace VivovEngine::Events;
    VivovEventPersistentCall* call = VivovEventPersistentCall::Create();
    call->m_Target = target;
    call->m_MethodName = Managed::String::New(method);
    call->m_Mode = VivovEventListenerMode::NoArgument;
    return call;
}
} // namespace

TEST_F(WorldTest, EventsCallBehavioursOfLiveObjectsPersistentFirstAndOnlyTheirPublicMethods)
{
    using namespace VivovEngine::Events;
    ::GameObject* first = Make("First");
    ::GameObject* second = Make("Second");
    Walker* a = ScriptOf<Walker>(AddWorldScript(*first, ClassOf("Walker")));
    Walker* b = ScriptOf<Walker>(AddWorldScript(*second, ClassOf("Walker")));

    VivovEvent* e = VivovEvent::Create();
    e->AddListener(VivovEventCallback::Create(&RuntimeListener));
    e->AddPersistentListener(StoredCall(a, "Tick"));
    e->AddPersistentListener(StoredCall(a, "Secret"));
    e->AddPersistentListener(StoredCall(b, "Tick"));
    e->Invoke();
    EXPECT_EQ(WorldCalls(), (std::vector<std::string>{"Walker.Tick", "Walker.Tick", "runtime"}));

    // A behaviour whose game object was destroyed is skipped; the others still run.
    WorldCalls().clear();
    DestroyWorldObject(first);
    m_Objects.erase(m_Objects.begin());
    m_Frames.Frame();
    e->Invoke();
    EXPECT_EQ(WorldCalls(), (std::vector<std::string>{"Walker.Tick", "runtime"}));
}

namespace
{
void RecordPosted(Managed::ManagedObject* state)
{
    WorldCalls().push_back(Managed::ToUTF8(static_cast<Managed::String*>(state)));
}
} // namespace

TEST_F(WorldTest, WorkPostedFromAWorkerThreadRunsInTheNextFrame)
{
    using VivovEngine::SendOrPostCallback;
    using VivovEngine::VivovSynchronizationContext;
    VivovSynchronizationContext* context = VivovSynchronizationContext::Current();
    ASSERT_NE(context, nullptr);
    std::thread worker([context] {
        Managed::ThreadAttachScope attach;
        context->Post(SendOrPostCallback::Create(&RecordPosted), Managed::String::New("from-worker"));
    });
    worker.join();
    EXPECT_TRUE(WorldCalls().empty());
    m_Frames.Frame();
    EXPECT_EQ(WorldCalls(), std::vector<std::string>{"from-worker"});
    m_Frames.Frame();
    EXPECT_EQ(WorldCalls().size(), 1u);
}
