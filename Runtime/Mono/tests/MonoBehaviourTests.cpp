#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Coroutine.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"

using Managed::ScriptCoroutine;

namespace
{
void Note(const char* what)
{
    ScriptCalls().push_back(what);
}

MonoBehaviour* Self(EngineObjectWrapper* w)
{
    return static_cast<MonoBehaviour*>(w->m_CachedPtr);
}

// Every life-cycle message, recorded.
class LifeCycle : public EngineObjectWrapper
{
public:
    void Awake() { Note("Awake"); }
    void OnEnable() { Note("OnEnable"); }
    void Start() { Note("Start"); }
    void Update() { Note("Update"); }
    void LateUpdate() { Note("LateUpdate"); }
    void FixedUpdate() { Note("FixedUpdate"); }
    void OnDisable() { Note("OnDisable"); }
    void OnDestroy() { Note("OnDestroy"); }
};

const Managed::Class* LifeCycleClass()
{
    static const Managed::Class* c = DefineTestScript<LifeCycle>("LifeCycle")
                                         .Method("Awake", &LifeCycle::Awake)
                                         .Method("OnEnable", &LifeCycle::OnEnable)
                                         .Method("Start", &LifeCycle::Start)
                                         .Method("Update", &LifeCycle::Update)
                                         .Method("LateUpdate", &LifeCycle::LateUpdate)
                                         .Method("FixedUpdate", &LifeCycle::FixedUpdate)
                                         .Method("OnDisable", &LifeCycle::OnDisable)
                                         .Method("OnDestroy", &LifeCycle::OnDestroy)
                                         .Get();
    return c;
}

// Destroys or disables itself in Awake, or throws there.
class AwakeTrouble : public EngineObjectWrapper
{
public:
    static int s_Mode;
    void Awake()
    {
        Note("Awake");
        if (s_Mode == 0)
            Destroy(Self(this));
        else if (s_Mode == 1)
            Self(this)->SetEnabled(false);
        else
            Managed::RaiseInvalidOperation("awake failed");
    }
    void OnEnable() { Note("OnEnable"); }
    void OnDestroy()
    {
        Note("OnDestroy");
        // Destroying again from OnDestroy is refused.
        Self(this)->WillBeDestroyed();
    }
};
int AwakeTrouble::s_Mode = 0;

const Managed::Class* AwakeTroubleClass()
{
    static const Managed::Class* c = DefineTestScript<AwakeTrouble>("AwakeTrouble")
                                         .Method("Awake", &AwakeTrouble::Awake)
                                         .Method("OnEnable", &AwakeTrouble::OnEnable)
                                         .Method("OnDestroy", &AwakeTrouble::OnDestroy)
                                         .Get();
    return c;
}

class Thrower : public EngineObjectWrapper
{
public:
    void Update()
    {
        Note("Update");
        Managed::RaiseInvalidOperation("update failed");
    }
};

const Managed::Class* ThrowerClass()
{
    static const Managed::Class* c = DefineTestScript<Thrower>("Thrower").Method("Update", &Thrower::Update).Get();
    return c;
}

// Receivers of messages by name.
class Receiver : public EngineObjectWrapper
{
public:
    static float s_Float;
    static int32_t s_Int;
    void Ping() { Note("Ping"); }
    void TakeFloat(float f)
    {
        s_Float = f;
        Note("TakeFloat");
    }
    void TakeInt(int32_t i)
    {
        s_Int = i;
        Note("TakeInt");
    }
    void TakeTwo(int32_t, int32_t) { Note("TakeTwo"); }
    void costarring() { Note("costarring"); }
    void liquid() { Note("liquid"); }
};
float Receiver::s_Float = 0.0f;
int32_t Receiver::s_Int = 0;

const Managed::Class* ReceiverClass()
{
    static const Managed::Class* c = DefineTestScript<Receiver>("Receiver")
                                         .Method("Ping", &Receiver::Ping)
                                         .Method("TakeFloat", &Receiver::TakeFloat)
                                         .Method("TakeInt", &Receiver::TakeInt)
                                         .Method("TakeTwo", &Receiver::TakeTwo)
                                         .Method("costarring", &Receiver::costarring)
                                         .Method("liquid", &Receiver::liquid)
                                         .Get();
    return c;
}

Scripting::ObjectPtr BoxInt(int32_t v)
{
    return Managed::BoxValue(Managed::GetCorlibClasses().int32, &v);
}

bool Has(const char* what)
{
    for (const std::string& s : ScriptCalls())
        if (s == what)
            return true;
    return false;
}

class MonoBehaviourTest : public ::testing::Test
{
protected:
    ScriptFrameFixture frames;
};
} // namespace

TEST_F(MonoBehaviourTest, LifeCycleMessagesRunInOrder)
{
    GameObject* go = MakeGameObject("Hero");
    MonoBehaviour* b = AddScript(*go, LifeCycleClass());
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->GetInstance(), nullptr);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"Awake", "OnEnable"}));

    frames.Frame();
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
    ScriptCalls().clear();
    b->SetEnabled(false);
    frames.Frame();
    Destroy(go);
    // Disable gives OnDisable once; the disabled behaviour gets no updates and, destroyed, OnDestroy.
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"OnDisable", "OnDestroy"}));
}

TEST_F(MonoBehaviourTest, StartRunsBeforeFirstUpdateEvenWithoutDelayedPass)
{
    GameObject* go = MakeGameObject("Early");
    MonoBehaviour* b = AddScript(*go, LifeCycleClass());
    ScriptCalls().clear();
    b->Update();
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"Start", "Update"}));
    frames.Frame();
    EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), "Start"), 1);
    Destroy(go);
}

TEST_F(MonoBehaviourTest, InactiveGameObjectDelaysAwake)
{
    GameObject* go = MakeGameObject("Sleeper", false);
    AddScript(*go, LifeCycleClass());
    EXPECT_TRUE(ScriptCalls().empty());
    go->Activate();
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"Awake", "OnEnable"}));
    Destroy(go);
}

TEST_F(MonoBehaviourTest, TroubleInAwakeStopsBeforeOnEnable)
{
    MonoLogCapture log;
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE(mode);
        ScriptCalls().clear();
        AwakeTrouble::s_Mode = mode;
        GameObject* go = MakeGameObject("Trouble");
        const int32_t goID = go->GetInstanceID();
        MonoBehaviour* b = AddScript(*go, AwakeTroubleClass());
        EXPECT_FALSE(Has("OnEnable"));
        if (mode == 0)
        {
            // Destroyed inside its own Awake: OnDestroy ran once and the second destruction was refused.
            EXPECT_TRUE(Has("OnDestroy"));
            EXPECT_EQ(log.Count("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"), 1u);
            EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), "OnDestroy"), 1);
        }
        else
        {
            ASSERT_NE(b, nullptr);
            EXPECT_FALSE(b->GetEnabled());
            if (mode == 2)
                EXPECT_EQ(log.InstanceIDOfException("InvalidOperationException"), b->GetInstanceID());
        }
        if (InstanceIDMap::Find(goID) != nullptr)
            Destroy(go);
    }
}

TEST_F(MonoBehaviourTest, ExceptionInUpdateIsLoggedWithInstanceIDAndFrameGoesOn)
{
    MonoLogCapture log;
    GameObject* go = MakeGameObject("Fragile");
    MonoBehaviour* thrower = AddScript(*go, ThrowerClass());
    AddScript(*go, LifeCycleClass());
    frames.Frame();
    frames.Frame();
    EXPECT_EQ(log.CountExceptions("InvalidOperationException"), 2u);
    EXPECT_EQ(log.InstanceIDOfException("InvalidOperationException"), thrower->GetInstanceID());
    EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), "LateUpdate"), 2);
    Destroy(go);
}

TEST_F(MonoBehaviourTest, DestroyedBehavioursWrapperLosesItsNativeObject)
{
    GameObject* go = MakeGameObject("Gone");
    MonoBehaviour* b = AddScript(*go, LifeCycleClass());
    Scripting::ObjectPtr wrapper = b->GetInstance();
    ASSERT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), b);
    // The engine never makes a second wrapper for a behaviour on demand.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(b), wrapper);
    Destroy(go);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(wrapper), 0);
}

TEST_F(MonoBehaviourTest, SendMessageFindsReceiversAndConvertsArguments)
{
    MonoLogCapture log;
    GameObject* go = MakeGameObject("Target");
    AddScript(*go, ReceiverClass());
    AddScript(*go, LifeCycleClass());
    ScriptCalls().clear();

    EXPECT_TRUE(SendMessageToBehaviours(*go, "Ping", nullptr));
    EXPECT_FALSE(SendMessageToBehaviours(*go, "Nobody", nullptr));
    EXPECT_TRUE(SendMessageToBehaviours(*go, "TakeFloat", BoxInt(7)));
    EXPECT_EQ(Receiver::s_Float, 7.0f);
    double d = -3.75;
    EXPECT_TRUE(SendMessageToBehaviours(*go, "TakeInt", Managed::BoxValue(Managed::GetCorlibClasses().doubleClass, &d)));
    EXPECT_EQ(Receiver::s_Int, -3);

    // A string for an int parameter is handed to the script side, which cannot convert it.
    log.Clear();
    EXPECT_TRUE(SendMessageToBehaviours(*go, "TakeInt", Scripting::ObjectPtr(ScriptingStringNew("12"))));
    EXPECT_FALSE(log.Entries().empty());

    // A parameter without an argument: both lines, no call.
    log.Clear();
    ScriptCalls().clear();
    SendMessageToBehaviours(*go, "TakeFloat", nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function TakeFloat of class Receiver\nCalling function TakeFloat with no parameters but the function requires 1."));
    EXPECT_TRUE(ScriptCalls().empty());
    SendMessageToBehaviours(*go, "TakeTwo", BoxInt(1));
    EXPECT_TRUE(log.Contains("Calling function TakeTwo with 1 parameter but the function requires 2."));

    go->Deactivate(0);
    EXPECT_FALSE(SendMessageToBehaviours(*go, "Ping", nullptr));
    Destroy(go);
}

TEST_F(MonoBehaviourTest, SendMessageCacheComparesNamesNotOnlyHashes)
{
    // These two names share their 32-bit FNV-1a hash.
    const Managed::Class* c = ReceiverClass();
    Scripting::MethodPtr a = FindSendMessageMethod(c, "costarring");
    Scripting::MethodPtr b = FindSendMessageMethod(c, "liquid");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetName(), "costarring");
    EXPECT_EQ(b->GetName(), "liquid");
    EXPECT_EQ(FindSendMessageMethod(c, "costarring"), a);
    // Misses are cached too.
    // (A name of its own per run, so the test also passes when repeated.)
    static int s_Run = 0;
    const std::string missing = "Missing" + std::to_string(++s_Run);
    const size_t before = GetSendMessageMethodCacheSize();
    EXPECT_EQ(FindSendMessageMethod(c, missing.c_str()), nullptr);
    EXPECT_EQ(FindSendMessageMethod(c, missing.c_str()), nullptr);
    EXPECT_EQ(GetSendMessageMethodCacheSize(), before + 1);
}

TEST_F(MonoBehaviourTest, BroadcastGoesDownAndUpwardsGoesUp)
{
    GameObject* root = MakeGameObject("Root");
    GameObject* child = MakeGameObject("Child");
    GameObject* grandChild = MakeGameObject("GrandChild");
    child->QueryTransform()->SetParent(root->QueryTransform());
    grandChild->QueryTransform()->SetParent(child->QueryTransform());
    AddScript(*root, ReceiverClass());
    AddScript(*grandChild, ReceiverClass());
    ScriptCalls().clear();

    EXPECT_TRUE(BroadcastMessageToBehaviours(*root, "Ping", nullptr));
    EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), "Ping"), 2);
    ScriptCalls().clear();
    EXPECT_TRUE(SendMessageUpwardsToBehaviours(*child, "Ping", nullptr));
    EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), "Ping"), 1);
    ScriptCalls().clear();
    EXPECT_FALSE(SendMessageToBehaviours(*child, "Ping", nullptr));
    Destroy(root);
}

TEST_F(MonoBehaviourTest, InvokeAndInvokeRepeating)
{
    GameObject* go = MakeGameObject("Invoker");
    MonoBehaviour* b = AddScript(*go, ReceiverClass());
    ScriptCalls().clear();
    b->InvokeDelayed("Ping", 0.25f, 0.0f);
    b->InvokeDelayed("Unknown", 0.0f, 0.1f);
    EXPECT_TRUE(b->IsInvoking("Ping"));
    EXPECT_TRUE(b->IsInvokingAny());
    frames.Frame(0.1);
    frames.Frame(0.1);
    EXPECT_TRUE(ScriptCalls().empty());
    frames.Frame(0.1);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"Ping"}));
    EXPECT_FALSE(b->IsInvoking("Ping"));
    // The unknown name repeats silently until cancelled.
    EXPECT_TRUE(b->IsInvoking("Unknown"));
    b->CancelInvoke("Unknown");
    EXPECT_FALSE(b->IsInvokingAny());

    ScriptCalls().clear();
    b->InvokeDelayed("Ping", 0.0f, 0.1f);
    for (int i = 0; i < 3; ++i)
        frames.Frame(0.1);
    EXPECT_GE(ScriptCalls().size(), 3u);
    b->CancelAllInvokes();
    ScriptCalls().clear();
    frames.Frame(0.1);
    EXPECT_TRUE(ScriptCalls().empty());

    MonoLogCapture log;
    const size_t pending = frames.Calls().GetCallCount();
    b->InvokeDelayed("Ping", std::nanf(""), 0.0f);
    EXPECT_EQ(frames.Calls().GetCallCount(), pending);
    EXPECT_FALSE(log.Entries().empty());
    Destroy(go);
}

namespace
{
// Every message of the life cycle, the engine's internal ones included.
class FullLifeCycle : public EngineObjectWrapper
{
public:
    void InternalAwake() { Note("__internalAwake"); }
    void Awake() { Note("Awake"); }
    void OnEnableInternal() { Note("OnEnableINTERNAL"); }
    void OnEnable() { Note("OnEnable"); }
    void Main() { Note("Main"); }
    void Start() { Note("Start"); }
    void FixedUpdate() { Note("FixedUpdate"); }
    void Update() { Note("Update"); }
    void LateUpdate() { Note("LateUpdate"); }
    void OnDisable() { Note("OnDisable"); }
    void OnDisableInternal() { Note("OnDisableINTERNAL"); }
    void OnDestroy() { Note("OnDestroy"); }
};

const Managed::Class* FullLifeCycleClass()
{
    static const Managed::Class* c = DefineTestScript<FullLifeCycle>("FullLifeCycle")
                                         .Method("__internalAwake", &FullLifeCycle::InternalAwake)
                                         .Method("Awake", &FullLifeCycle::Awake)
                                         .Method("OnEnableINTERNAL", &FullLifeCycle::OnEnableInternal)
                                         .Method("OnEnable", &FullLifeCycle::OnEnable)
                                         .Method("Main", &FullLifeCycle::Main)
                                         .Method("Start", &FullLifeCycle::Start)
                                         .Method("FixedUpdate", &FullLifeCycle::FixedUpdate)
                                         .Method("Update", &FullLifeCycle::Update)
                                         .Method("LateUpdate", &FullLifeCycle::LateUpdate)
                                         .Method("OnDisable", &FullLifeCycle::OnDisable)
                                         .Method("OnDisableINTERNAL", &FullLifeCycle::OnDisableInternal)
                                         .Method("OnDestroy", &FullLifeCycle::OnDestroy)
                                         .Get();
    return c;
}
} // namespace

TEST_F(MonoBehaviourTest, ScriptAssetBindsTheClassByNameAndDrivesTheWholeLifeCycle)
{
    (void)FullLifeCycleClass();
    MonoScript* script =
        static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    script->SetNames("VivovGame.dll", "Tests", "FullLifeCycle");
    script->RebuildCache();
    ASSERT_EQ(script->GetClass(), FullLifeCycleClass());

    // The behaviour takes the script asset on an inactive object; activation awakes and enables it.
    GameObject* go = MakeGameObject("Asset", false);
    core::string error;
    MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(AddComponent(*go, &NativeType::MonoBehaviour, nullptr, &error));
    ASSERT_NE(b, nullptr);
    b->SetScript(script);
    EXPECT_EQ(b->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_EQ(b->GetScriptCache(), script->GetScriptCache());
    ASSERT_NE(b->GetInstance(), nullptr);
    EXPECT_TRUE(ScriptCalls().empty());
    go->Activate();
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"__internalAwake", "Awake", "OnEnableINTERNAL", "OnEnable"}));

    ScriptCalls().clear();
    frames.Frame();
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"Main", "Start", "FixedUpdate", "Update", "LateUpdate"}));
    ScriptCalls().clear();
    b->SetEnabled(false);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"OnDisable", "OnDisableINTERNAL"}));
    ScriptCalls().clear();
    Destroy(go);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"OnDestroy"}));
    DestroyObjectByInstanceID(script->GetInstanceID(), false);
}
