#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Corlib.h"

namespace
{
class Settings : public EngineObjectWrapper
{
public:
    void Awake() { ScriptCalls().push_back("Awake"); }
    void OnEnable() { ScriptCalls().push_back("OnEnable"); }
    void OnDisable() { ScriptCalls().push_back("OnDisable"); }
    void OnDestroy() { ScriptCalls().push_back("OnDestroy"); }
};

class Switch : public EngineObjectWrapper
{
public:
    void Update() {}
};

const Managed::Class* SettingsClass()
{
    static const Managed::Class* c = DefineTestScript<Settings>("Settings", GetScriptableObjectScriptClass())
                                         .Method("Awake", &Settings::Awake)
                                         .Method("OnEnable", &Settings::OnEnable)
                                         .Method("OnDisable", &Settings::OnDisable)
                                         .Method("OnDestroy", &Settings::OnDestroy)
                                         .Get();
    return c;
}

const Managed::Class* SwitchClass()
{
    static const Managed::Class* c = DefineTestScript<Switch>("Switch").Method("Update", &Switch::Update).Get();
    return c;
}
} // namespace

TEST(ObjectOperations, ScriptableObjectsCreatedByTypeAndByNew)
{
    ScriptFrameFixture frames;
    MonoLogCapture log;
    Scripting::ObjectPtr instance = Scripting::CreateScriptableObjectWithType(SettingsClass()->GetTypeObject(), true);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"Awake", "OnEnable"}));
    MonoBehaviour* host = static_cast<MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(instance));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetScriptKind(), kScriptScriptableObject);
    EXPECT_EQ(host->GetGameObject(), nullptr);

    // A scriptable object gets OnDisable before OnDestroy.
    ScriptCalls().clear();
    Destroy(host);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"OnDisable", "OnDestroy"}));
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(instance), nullptr);

    ScriptCalls().clear();
    Scripting::ObjectPtr made = ScriptingObjectNew(SettingsClass());
    CreateScriptableObject(made);
    EXPECT_EQ(log.Count("Tests.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings."), 1u);
    ASSERT_NE(GetCachedPtrFromScriptingWrapper(made), nullptr);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"Awake", "OnEnable"}));
    CreateScriptableObject(made); // already hosted: nothing
    EXPECT_EQ(log.Count("must be instantiated"), 1u);
    Destroy(GetCachedPtrFromScriptingWrapper(made));

    EXPECT_EQ(Scripting::CreateScriptableObjectWithType(nullptr, true), nullptr);
}

// The shutdown pass tells a scriptable object first; its destruction afterwards does not repeat
// "OnDisable".
TEST(ObjectOperations, ShutdownTeardownDisablesOnceBeforeTheDestruction)
{
    ScriptFrameFixture frames;
    Scripting::ObjectPtr instance = Scripting::CreateScriptableObjectWithType(SettingsClass()->GetTypeObject(), true);
    MonoBehaviour* host = static_cast<MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(instance));
    ASSERT_NE(host, nullptr);
    ScriptCalls().clear();
    DeliverShutdownTeardown(host);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"OnDisable"}));
    Destroy(host);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"OnDisable", "OnDestroy"}));

    // Objects that are no script host, and hosts without a live script object, hear nothing.
    GameObject* go = MakeGameObject("NoScript");
    ScriptCalls().clear();
    DeliverShutdownTeardown(go);
    DeliverShutdownTeardown(nullptr);
    EXPECT_TRUE(ScriptCalls().empty());
    Destroy(go);
}

TEST(ObjectOperations, DestroyFromScriptsDisablesAtOnceAndDestroysLater)
{
    ScriptFrameFixture frames;
    GameObject* root = MakeGameObject("DRoot");
    GameObject* child = MakeGameObject("DChild");
    GameObject* grandChild = MakeGameObject("DGrandChild");
    child->QueryTransform()->SetParent(root->QueryTransform());
    grandChild->QueryTransform()->SetParent(child->QueryTransform());
    MonoBehaviour* a = AddScript(*root, SwitchClass());
    MonoBehaviour* b = AddScript(*child, SwitchClass());
    MonoBehaviour* c = AddScript(*grandChild, SwitchClass());
    const int32_t rootID = root->GetInstanceID();

    Scripting::DestroyObjectFromScripting(rootID, 0.0f);
    EXPECT_FALSE(a->GetEnabled());
    EXPECT_FALSE(b->GetEnabled());
    EXPECT_TRUE(c->GetEnabled()) << "only direct children are disabled";
    EXPECT_EQ(InstanceIDMap::Find(rootID), root);
    frames.Frame();
    EXPECT_EQ(InstanceIDMap::Find(rootID), nullptr);
}

TEST(ObjectOperations, UnloadAssetRules)
{
    MonoLogCapture log;
    GameObject* go = MakeGameObject("SceneThing");
    Scripting::UnloadAssetFromScripting(go);
    EXPECT_EQ(log.InstanceIDOf("UnloadAsset can only be used on assets;"), go->GetInstanceID());
    Object::SetIsPersistent(go, true);
    Scripting::UnloadAssetFromScripting(go);
    EXPECT_TRUE(log.Contains("UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles"));
    Object::SetIsPersistent(go, false);
    Destroy(go);

    ScriptFrameFixture frames;
    Scripting::ObjectPtr instance = Scripting::CreateScriptableObjectWithType(SettingsClass()->GetTypeObject(), true);
    Object* host = GetCachedPtrFromScriptingWrapper(instance);
    const int32_t id = host->GetInstanceID();
    Object::SetIsPersistent(host, true);
    ScriptCalls().clear();
    Scripting::UnloadAssetFromScripting(host);
    EXPECT_EQ(ScriptCalls().front(), "OnDisable");
    EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), std::string("OnDisable")), 1) << "the release hook disabled it";
    EXPECT_EQ(InstanceIDMap::Find(id), nullptr);
}

TEST(ObjectOperations, FindObjectsOfTypeAndComponentByName)
{
    ScriptFrameFixture frames;
    MonoLogCapture log;
    GameObject* on = MakeGameObject("On");
    GameObject* off = MakeGameObject("Off", false);
    MonoBehaviour* visible = AddScript(*on, SwitchClass());
    AddScript(*off, SwitchClass());
    Scripting::ArrayPtr found = FindObjectsOfTypeScripting(SwitchClass()->GetTypeObject(), 1);
    ASSERT_EQ(GetScriptingArrayLength(found), 1u);
    EXPECT_EQ(*static_cast<Scripting::ObjectPtr*>(ScriptingArrayElementPtr(found, 0, sizeof(void*))), visible->GetInstance());
    EXPECT_EQ(GetScriptingArrayLength(FindObjectsOfTypeScripting(SwitchClass()->GetTypeObject(), 2)), 2u);

    EXPECT_EQ(FindObjectsOfTypeScripting(Managed::GetCorlibClasses().string->GetTypeObject(), 1), nullptr);
    EXPECT_TRUE(log.Contains("FindAllObjectsOfType: The type has to be derived from VivovEngine.Object. Type is String."));

    EXPECT_EQ(GetComponentByName(*on, "Transform"), Scripting::ScriptingWrapperFor(on->QueryTransform()));
    EXPECT_EQ(GetComponentByName(*on, "Tests.Switch"), visible->GetInstance());
    EXPECT_EQ(GetComponentByName(*on, "tests.switch"), nullptr);
    Destroy(on);
    Destroy(off);
}

TEST(ObjectOperations, AddComponentWithType)
{
    ScriptFrameFixture frames;
    MonoLogCapture log;
    GameObject* go = MakeGameObject("Adder");
    EXPECT_EQ(MonoAddComponentWithType(*go, GetMonoBehaviourScriptClass()->GetTypeObject()), nullptr);
    EXPECT_EQ(log.InstanceIDOf("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead."),
              go->GetInstanceID());
    EXPECT_EQ(MonoAddComponentWithType(*go, SettingsClass()->GetTypeObject()), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for \"Settings\" which is not a Vivov engine type."));
    EXPECT_EQ(MonoAddComponentWithType(*go, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for invalid type"));

    // (The listing of the class's new script asset in the script manager is covered by the
    // player's start-up tests, which have a manager with loaded assemblies.)
    Scripting::ObjectPtr added = MonoAddComponentWithType(*go, SwitchClass()->GetTypeObject());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetClass(), SwitchClass());
    Destroy(go);
}

TEST(ObjectOperations, ResourcePathInFolder)
{
    struct Case
    {
        const char* entry;
        const char* folder;
        bool in;
    } cases[] = {
        {"ui/x", "ui", true},     {"uikit/x", "ui", false}, {"ui/x", "ui/", true}, {"UI/X", "ui", true}, {"ui", "ui", true},
        {"u", "ui", false},       {"anything", "", true},   {"ui/x", "UI", true},  {"a/b/c", "a/b", true}, {"a/bc", "a/b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourcePathInFolder(c.entry, c.folder), c.in) << c.entry << " in " << c.folder;
}
