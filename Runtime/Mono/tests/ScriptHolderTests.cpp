#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "platform/managed/Registration.h"

// How a script component binds its script asset or class: rebinding the same script, classes that
// may not be instantiated, and the names it reports.

namespace
{
class HolderPlain : public EngineObjectWrapper
{
};

class HolderAbstract : public EngineObjectWrapper
{
};

class HolderUnrelated : public EngineObjectWrapper
{
};

class HolderNoAllocator : public EngineObjectWrapper
{
};

const Managed::Class* PlainClass()
{
    static const Managed::Class* c = DefineTestScript<HolderPlain>("HolderPlain").Get();
    return c;
}

const Managed::Class* AbstractClass()
{
    static const Managed::Class* c = DefineTestScript<HolderAbstract>("HolderAbstract").Abstract().Get();
    return c;
}

const Managed::Class* UnrelatedClass()
{
    static const Managed::Class* c = DefineTestScript<HolderUnrelated>("HolderUnrelated", GetEngineObjectScriptClass()).Get();
    return c;
}

// A script class whose objects the runtime cannot allocate.
const Managed::Class* NoAllocatorClass()
{
    static const Managed::Class* c = []
    {
        Managed::ClassBuilder<HolderNoAllocator> b = DefineTestScript<HolderNoAllocator>("HolderNoAllocator");
        Managed::ClassAccess::SetAllocator(const_cast<Managed::Class*>(b.Get()), nullptr);
        return b.Get();
    }();
    return c;
}

MonoScript* MakeScript(const char* nameSpace, const char* className)
{
    // The classes exist before any script asset resolves its name.
    (void)PlainClass();
    (void)AbstractClass();
    (void)UnrelatedClass();
    (void)NoAllocatorClass();
    MonoScript* script =
        static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    script->SetNames("VivovGame.dll", nameSpace, className);
    script->RebuildCache();
    // Listed like a loaded script asset, so that the script manager finds it for its class.
    if (MonoManager* listing = GetMonoManager())
        listing->AddScript(script->GetInstanceID());
    return script;
}

MonoBehaviour* MakeHost()
{
    return static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void DestroyID(Object* object)
{
    DestroyObjectByInstanceID(object->GetInstanceID(), false);
}

// Script assets are found through the script manager's list, so each test has one.
class ScriptReferenceBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The game's assembly exists before the manager opens it.
        (void)PlainClass();
        (void)AbstractClass();
        (void)UnrelatedClass();
        (void)NoAllocatorClass();
        m_Manager = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kMonoManager, m_Manager);
        dynamic_array<core::string> names(kMemTempAlloc);
        for (const char* n : {"VivovGame.dll", "VivovEngine.CoreModule.dll", "VivovEngine.dll"})
            names.push_back(core::string(n));
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (int32_t t : {0, 4, 4})
            types.push_back(t);
        m_Manager->SetAssemblies(names, types);
        m_Manager->AwakeAfterLoad(0);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kMonoManager, nullptr);
        DeleteObject(m_Manager);
    }

private:
    MonoManager* m_Manager = nullptr;
};

const char kMissingText[] = "The referenced script on this Behaviour (Game Object '<null>') is missing!";
} // namespace

TEST_F(ScriptReferenceBinding, RebindingTheBoundScriptKeepsTheInstanceAndOnlyWarnsWhenItsClassIsMissing)
{
    MonoScript* script = MakeScript("Tests", "HolderPlain");
    ASSERT_EQ(script->GetClass(), PlainClass());
    MonoBehaviour* host = MakeHost();
    host->SetScript(script);
    const Scripting::ObjectPtr instance = host->GetInstance();
    ASSERT_NE(instance, nullptr);

    MonoLogCapture log;
    host->SetScript(script);
    host->SetScript(script->GetInstanceID());
    host->SetScriptClass(PlainClass());
    EXPECT_EQ(host->GetInstance(), instance);
    EXPECT_TRUE(host->IsStillBound());
    EXPECT_TRUE(log.Entries().empty());

    // A script whose class does not exist: every repeat of the binding repeats the warning and
    // nothing else; a null class warns the same way.
    MonoScript* missing = MakeScript("Tests", "HolderNoSuchClass");
    MonoBehaviour* orphan = MakeHost();
    orphan->SetScript(missing);
    EXPECT_EQ(orphan->GetInstance(), nullptr);
    log.Clear();
    orphan->SetScript(missing);
    orphan->SetScript(missing->GetInstanceID());
    orphan->SetScriptClass(nullptr);
    EXPECT_EQ(log.Count(kMissingText), 3u);
    EXPECT_EQ(log.InstanceIDOf(kMissingText), orphan->GetInstanceID());
    EXPECT_EQ(orphan->GetScriptInstanceID(), missing->GetInstanceID());

    // A different script does rebuild: the old instance loses its native object.
    host->SetScript(missing);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(instance), nullptr);
    EXPECT_EQ(host->GetInstance(), nullptr);

    DestroyID(host);
    DestroyID(orphan);
    DestroyID(script);
    DestroyID(missing);
}

TEST_F(ScriptReferenceBinding, CanInstantiateScriptByKind)
{
    MonoScript* plain = MakeScript("Tests", "HolderPlain");
    MonoScript* abstractScript = MakeScript("Tests", "HolderAbstract");
    MonoScript* unrelated = MakeScript("Tests", "HolderUnrelated");
    MonoScript* missing = MakeScript("Tests", "HolderNoSuchClass");
    struct Case
    {
        MonoScript* script;
        const Managed::Class* klass;
        bool expected;
        const char* error; // null: nothing logged
    } cases[] = {
        {plain, PlainClass(), true, nullptr},
        {abstractScript, AbstractClass(), false, "Can not create instance of abstract class 'Tests.HolderAbstract'."},
        {unrelated, UnrelatedClass(), false,
         "Instance of Tests.HolderUnrelated couldn't be created. The the script class needs to derive from ScriptableObject."},
        {missing, PlainClass(), false,
         "Instance of Tests.HolderPlain couldn't be created. The the script class needs to derive from ScriptableObject."},
        {nullptr, PlainClass(), false,
         "Instance of Tests.HolderPlain couldn't be created. The the script class needs to derive from ScriptableObject."},
    };
    for (const Case& c : cases)
    {
        MonoLogCapture log;
        EXPECT_EQ(MonoBehaviour::CanInstantiateScript(c.script, c.klass), c.expected) << (c.error ? c.error : "ok");
        if (c.error != nullptr)
            EXPECT_EQ(log.Count(c.error), 1u) << c.error;
        else
            EXPECT_TRUE(log.Entries().empty());
    }
    EXPECT_EQ(MonoBehaviour::FindInstantiableScript(AbstractClass()), nullptr);
    EXPECT_EQ(MonoBehaviour::FindInstantiableScript(PlainClass()), plain);
    DestroyID(plain);
    DestroyID(abstractScript);
    DestroyID(unrelated);
    DestroyID(missing);
}

TEST_F(ScriptReferenceBinding, AnAbstractClassIsBoundWithoutItsScriptAndWithoutInstance)
{
    MonoScript* abstractScript = MakeScript("Tests", "HolderAbstract");
    ASSERT_EQ(abstractScript->GetClass(), AbstractClass());
    MonoBehaviour* host = MakeHost();
    MonoLogCapture log;
    host->SetScriptClass(AbstractClass());
    EXPECT_TRUE(log.Contains("Can not create instance of abstract class 'Tests.HolderAbstract'."));
    EXPECT_EQ(host->GetScriptInstanceID(), 0);
    EXPECT_EQ(host->GetClass(), AbstractClass());
    EXPECT_EQ(host->GetScriptKind(), kScriptAbstract);
    EXPECT_EQ(host->GetInstance(), nullptr);
    DestroyID(host);
    DestroyID(abstractScript);
}

TEST_F(ScriptReferenceBinding, AClassWithoutLoadedScriptKeepsTheScriptReference)
{
    // The host keeps a script whose class is missing; binding a class directly rebuilds the
    // instance for that class and leaves the reference alone.
    MonoScript* missing = MakeScript("Tests", "HolderNoSuchClass");
    MonoBehaviour* host = MakeHost();
    host->SetScript(missing);
    host->SetScriptClass(UnrelatedClass());
    EXPECT_EQ(host->GetScriptInstanceID(), missing->GetInstanceID());
    EXPECT_EQ(host->GetClass(), UnrelatedClass());
    DestroyID(host);
    DestroyID(missing);
}

TEST_F(ScriptReferenceBinding, FullClassNameComesFromTheScriptAssetFirst)
{
    MonoScript* script = MakeScript("Tests", "HolderPlain");
    ASSERT_EQ(script->GetClass(), PlainClass());
    MonoBehaviour* host = MakeHost();
    host->SetScript(script);
    EXPECT_EQ(host->GetScriptFullClassName(), "Tests.HolderPlain");
    // The asset was renamed after its class was resolved: the asset's name wins over the class.
    script->SetNames("VivovGame.dll", "", "RenamedPlain");
    EXPECT_EQ(host->GetScriptFullClassName(), "RenamedPlain");
    // Without a loaded asset the class names itself; without either the name is empty.
    DestroyID(script);
    EXPECT_EQ(host->GetScriptFullClassName(), "Tests.HolderPlain");
    MonoBehaviour* empty = MakeHost();
    EXPECT_EQ(empty->GetScriptFullClassName(), "");
    EXPECT_EQ(empty->GetScriptKind(), kScriptNotInitialized);
    DestroyID(host);
    DestroyID(empty);
}

TEST_F(ScriptReferenceBinding, AScriptThatCannotBeAllocatedIsReportedWhilePlaying)
{
    ASSERT_TRUE(IsWorldPlaying());
    MonoScript* script = MakeScript("Tests", "HolderNoAllocator");
    ASSERT_EQ(script->GetClass(), NoAllocatorClass());
    MonoBehaviour* host = MakeHost();
    MonoLogCapture log;
    host->SetScript(script);
    EXPECT_EQ(host->GetInstance(), nullptr);
    EXPECT_EQ(host->GetScriptCache(), script->GetScriptCache());
    const char text[] = "The script 'Tests.HolderNoAllocator' could not be instantiated!";
    EXPECT_EQ(log.Count(text), 1u);
    EXPECT_EQ(log.InstanceIDOf(text), host->GetInstanceID());
    DestroyID(host);
    DestroyID(script);
}
