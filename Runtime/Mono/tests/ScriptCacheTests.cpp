#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "platform/managed/Coroutine.h"

using Managed::ScriptCoroutine;

namespace
{
class BaseScript : public EngineObjectWrapper
{
public:
    void Awake() { ScriptCalls().push_back("base Awake"); }
    void Update() { ScriptCalls().push_back("base Update"); }
};

class DerivedScript : public BaseScript
{
public:
    using Super = BaseScript;
    void Update() { ScriptCalls().push_back("derived Update"); }
};

class OddScript : public EngineObjectWrapper
{
public:
    ScriptCoroutine Start() { co_return; }
    ScriptCoroutine Update() { co_return; }
    void LateUpdate(int32_t) {}
    void OnRenderImage(int32_t) {}
    void OnApplicationPause(Managed::ManagedObject* value) { ScriptCalls().push_back(value != nullptr ? "paused" : "null"); }
    void OnApplicationQuit(int32_t) {}
};

class StartWithParameter : public EngineObjectWrapper
{
public:
    void Start(int32_t) {}
};

class AbstractScript : public EngineObjectWrapper
{
};

class Unrelated : public EngineObjectWrapper
{
};

const Managed::Class* BaseClass()
{
    static const Managed::Class* c =
        DefineTestScript<BaseScript>("BaseScript").Method("Awake", &BaseScript::Awake).Method("Update", &BaseScript::Update).Get();
    return c;
}

const Managed::Class* DerivedClass()
{
    static const Managed::Class* c = DefineTestScript<DerivedScript>("DerivedScript", BaseClass()).Method("Update", &DerivedScript::Update).Get();
    return c;
}

const Managed::Class* OddClass()
{
    static const Managed::Class* c = DefineTestScript<OddScript>("OddScript")
                                         .Method("Start", &OddScript::Start)
                                         .Method("Update", &OddScript::Update)
                                         .Method("LateUpdate", &OddScript::LateUpdate)
                                         .Method("OnRenderImage", &OddScript::OnRenderImage)
                                         .Method("OnApplicationPause", &OddScript::OnApplicationPause)
                                         .Method("OnApplicationQuit", &OddScript::OnApplicationQuit)
                                         .Get();
    return c;
}

bool HasEntry(const MonoLogCapture& log, const std::string& text)
{
    return log.Contains(text);
}
} // namespace

TEST(ScriptCache, SlotRulesAndTheirMessages)
{
    MonoLogCapture log;
    MonoScriptCache* odd = BuildScriptMethodCache(OddClass(), nullptr, 0);
    ASSERT_EQ(odd->scriptKind, kScriptBehaviour);
    // An enumerator Start is kept as a coroutine start only, without a message.
    EXPECT_NE(odd->GetMethod(kSlotStart), nullptr);
    EXPECT_EQ(odd->GetMethod(kSlotStartPlain), nullptr);
    EXPECT_FALSE(HasEntry(log, "Start() can not"));
    EXPECT_EQ(odd->GetMethod(kSlotUpdate), nullptr);
    EXPECT_TRUE(HasEntry(log, "Script error (OddScript): Update() can not be a coroutine."));
    EXPECT_EQ(odd->GetMethod(kSlotLateUpdate), nullptr);
    EXPECT_TRUE(HasEntry(log, "Script error (OddScript): LateUpdate() can not take parameters."));
    EXPECT_EQ(odd->GetMethod(kSlotRenderImage), nullptr);
    EXPECT_TRUE(HasEntry(log, "Script error (OddScript): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."));

    // Engine messages: a System.Object parameter fits any message with a parameter; a parameter
    // on a message without one is refused.
    EXPECT_NE(odd->GetMethod(kFixedMessageSlotCount + kOnApplicationPause.messageID), nullptr);
    EXPECT_EQ(odd->GetMethod(kFixedMessageSlotCount + kOnApplicationQuit.messageID), nullptr);
    EXPECT_TRUE(HasEntry(log, "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored."));
    MonoScriptCache::Release(odd);

    log.Clear();
    static const Managed::Class* startWithParameter =
        DefineTestScript<StartWithParameter>("StartWithParameter").Method("Start", &StartWithParameter::Start).Get();
    MonoScriptCache* s = BuildScriptMethodCache(startWithParameter, nullptr, 0);
    EXPECT_EQ(log.Count("Script error (StartWithParameter): Start() can not take parameters."), 2u);
    EXPECT_EQ(s->GetMethod(kSlotStart), nullptr);
    EXPECT_EQ(s->GetMethod(kSlotStartPlain), nullptr);
    MonoScriptCache::Release(s);
}

TEST(ScriptCache, DerivedClassesOverrideAndInherit)
{
    MonoScriptCache* c = BuildScriptMethodCache(DerivedClass(), nullptr, 0);
    ASSERT_NE(c->GetMethod(kSlotUpdate), nullptr);
    EXPECT_EQ(c->GetMethod(kSlotUpdate)->GetDeclaringClass(), DerivedClass());
    ASSERT_NE(c->GetMethod(kSlotAwake), nullptr);
    EXPECT_EQ(c->GetMethod(kSlotAwake)->GetDeclaringClass(), BaseClass());
    MonoScriptCache::Release(c);
}

TEST(ScriptCache, KindsOfClasses)
{
    static const Managed::Class* abstractClass = DefineTestScript<AbstractScript>("AbstractScript").Abstract().Get();
    static const Managed::Class* unrelated = DefineTestScript<Unrelated>("Unrelated", GetEngineObjectScriptClass()).Get();
    struct Case
    {
        const Managed::Class* klass;
        int32_t kind;
    } cases[] = {{nullptr, kScriptClassMissing}, {abstractClass, kScriptAbstract}, {unrelated, kScriptUnrelated}, {BaseClass(), kScriptBehaviour}};
    for (const Case& c : cases)
    {
        MonoScriptCache* cache = BuildScriptMethodCache(c.klass, nullptr, 0);
        EXPECT_EQ(cache->scriptKind, c.kind);
        EXPECT_EQ(cache->methods == nullptr, c.kind != kScriptBehaviour);
        MonoScriptCache::Release(cache);
    }
}

TEST(ScriptCache, ScriptsOfOneClassShareTheCache)
{
    const size_t before = GetScriptCacheMapSize();
    MonoScript* a = static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    MonoScript* b = static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    a->SetNames("VivovGame.dll", "Tests", "BaseScript");
    b->InitializeFromClass(BaseClass());
    EXPECT_EQ(b->GetScriptFullClassName(), "Tests.BaseScript");
    EXPECT_EQ(b->GetAssemblyName(), "VivovGame.dll");
    (void)BaseClass();
    a->RebuildCache();
    b->RebuildCache();
    ASSERT_NE(a->GetScriptCache(), nullptr);
    EXPECT_EQ(a->GetScriptCache(), b->GetScriptCache());
    EXPECT_EQ(a->GetClass(), BaseClass());
    EXPECT_EQ(GetScriptCacheMapSize(), before + 1);
    DestroyObjectByInstanceID(a->GetInstanceID(), false);
    EXPECT_EQ(GetScriptCacheMapSize(), before + 1);
    DestroyObjectByInstanceID(b->GetInstanceID(), false);
    EXPECT_EQ(GetScriptCacheMapSize(), before);
}

TEST(ScriptCache, EngineMessagesReachScripts)
{
    ScriptFrameFixture frames;
    GameObject* go = MakeGameObject("Pausing");
    MonoBehaviour* b = AddScript(*go, OddClass());
    ASSERT_NE(b, nullptr);
    ScriptCalls().clear();
    MessageArgument argument = MessageArgument::FromBool(true);
    go->SendMessageAny(kOnApplicationPause, argument);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"paused"}));
    EXPECT_TRUE(MonoBehaviour::CanHandleEngineMessage(b, kOnApplicationPause.messageID, argument, kOnApplicationPause));
    EXPECT_FALSE(MonoBehaviour::CanHandleEngineMessage(b, kOnApplicationQuit.messageID, argument, kOnApplicationQuit));
    Destroy(go);
}

namespace
{
class Collides : public EngineObjectWrapper
{
public:
    void OnCollisionEnter(Managed::ManagedObject*) {}
};
} // namespace

TEST(ScriptCache, SupportedMessagesMask)
{
    ScriptFrameFixture frames;
    static const Managed::Class* c = DefineTestScript<Collides>("Collides").Method("OnCollisionEnter", &Collides::OnCollisionEnter).Get();
    GameObject* go = MakeGameObject("Collider");
    MonoBehaviour* b = AddScript(*go, c);
    ASSERT_NE(b, nullptr);
    ASSERT_LT(kOnCollisionEnter.messageID, 32);
    EXPECT_EQ(b->GetSupportedMessages(), 1u << kOnCollisionEnter.messageID);
    MonoBehaviour* plain = AddScript(*go, BaseClass());
    EXPECT_EQ(plain->GetSupportedMessages(), 0u);
    // A second behaviour of each class shares its class's answer, and the game object's mask is the
    // union of its behaviours'.
    GameObject* other = MakeGameObject("Other");
    MonoBehaviour* second = AddScript(*other, c);
    MonoBehaviour* secondPlain = AddScript(*other, BaseClass());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(secondPlain, nullptr);
    EXPECT_EQ(second->GetSupportedMessages(), 1u << kOnCollisionEnter.messageID);
    EXPECT_EQ(secondPlain->GetSupportedMessages(), 0u);
    EXPECT_NE(other->GetSupportedMessages() & (1u << kOnCollisionEnter.messageID), 0u);
    Destroy(other);
    Destroy(go);
}

namespace
{
MonoScript* ProduceScript()
{
    return static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
}

MonoScript* ProduceScriptOfClass(const Managed::Class* klass)
{
    MonoScript* s = ProduceScript();
    s->InitializeFromClass(klass);
    s->RebuildCache();
    return s;
}

MonoManager* ProduceManager()
{
    return static_cast<MonoManager*>(Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

TEST(ScriptLookup, ForClassTakesTheFirstListedScriptOfExactlyThatClass)
{
    MonoScript* unlisted = ProduceScriptOfClass(BaseClass());
    MonoScript* a = ProduceScriptOfClass(BaseClass());
    MonoScript* b = ProduceScriptOfClass(BaseClass());
    MonoScript* derived = ProduceScriptOfClass(DerivedClass());
    ASSERT_EQ(a->GetClass(), BaseClass());
    MonoManager* manager = ProduceManager();

    // Only the manager's list is searched, not every loaded script asset.
    EXPECT_EQ(manager->FindMonoScriptForClass(BaseClass()), nullptr);

    // The list is kept in instance-ID order whatever the order of insertion.
    manager->AddScript(derived->GetInstanceID());
    manager->AddScript(b->GetInstanceID());
    manager->AddScript(a->GetInstanceID());
    MonoScript* lower = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    MonoScript* higher = lower == a ? b : a;
    EXPECT_EQ(manager->FindMonoScriptForClass(BaseClass()), lower);
    // A subclass's script is not its base's.
    EXPECT_EQ(manager->FindMonoScriptForClass(DerivedClass()), derived);
    EXPECT_EQ(manager->FindMonoScriptForClass(nullptr), nullptr);

    // A listed script that is gone is skipped.
    DestroyObjectByInstanceID(lower->GetInstanceID(), false);
    EXPECT_EQ(manager->FindMonoScriptForClass(BaseClass()), higher);
    DestroyObjectByInstanceID(higher->GetInstanceID(), false);
    EXPECT_EQ(manager->FindMonoScriptForClass(BaseClass()), nullptr);

    DestroyObjectByInstanceID(derived->GetInstanceID(), false);
    DestroyObjectByInstanceID(unlisted->GetInstanceID(), false);
    DeleteObject(manager);
}

TEST(ScriptLookup, ByNameSplitsAtTheLastDotAndTakesTheFirstListedMatch)
{
    MonoScript* nested = ProduceScript();
    nested->SetNames("VivovGame.dll", "Game.Play", "Ball");
    MonoScript* global = ProduceScript();
    global->SetNames("VivovGame.dll", "", "Ball");
    MonoScript* play = ProduceScript();
    play->SetNames("VivovGame.dll", "Play", "Ball");
    MonoScript* net = ProduceScript();
    net->SetNames("VivovGame.dll", "Game", "Net");
    MonoScript* unlisted = ProduceScript();
    unlisted->SetNames("VivovGame.dll", "", "Kite");
    MonoManager* manager = ProduceManager();
    for (MonoScript* s : {net, play, global, nested})
        manager->AddScript(s->GetInstanceID());

    MonoScript* firstBall = nested;
    for (MonoScript* s : {global, play})
        if (s->GetInstanceID() < firstBall->GetInstanceID())
            firstBall = s;

    struct Case
    {
        const char* name;
        MonoScript* expected;
    } cases[] = {
        {"Ball", firstBall},        // a bare class name matches in any namespace
        {"Game.Play.Ball", nested}, // the namespace keeps its own dot
        {"Play.Ball", play},
        {".Ball", global},          // an empty namespace before the dot
        {"Game.Ball", nullptr},
        {"Net", net},
        {"Game.Net", net},
        {"Other.Net", nullptr},
        {"ball", nullptr},
        {"Game.", nullptr},
        {"Kite", nullptr}, // not listed
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager->FindMonoScriptByName(c.name), c.expected) << (c.name != nullptr ? c.name : "(null)");

    for (MonoScript* s : {nested, global, play, net, unlisted})
        DestroyObjectByInstanceID(s->GetInstanceID(), false);
    EXPECT_EQ(manager->FindMonoScriptByName("Ball"), nullptr);
    DeleteObject(manager);
}
