// Engine-object handles: the destroyed-object truth table, instance IDs and the cloning forms.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Text.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "scripting/engine/EngineExceptions.h"
#include "scripting/engine/UnhandledExceptionHandler.h"
#include "scripting/engine/Object.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using ScriptObject = VivovEngine::Object;
using VivovEngine::Quaternion;
using VivovEngine::Vector3;

namespace
{
// Recording stand-ins of the engine's cloning and search calls.
struct FakeEngine
{
    int32_t cloneCalls = 0;
    Managed::ManagedObject* cloneResult = nullptr;
    Managed::ManagedObject* lastParent = nullptr;
    bool lastWorldPositionStays = false;
    Vector3 lastPosition{};
    Quaternion lastRotation{};
    const char* lastForm = "";
    Managed::Array* findResult = nullptr;
};
FakeEngine g_Fake;

Managed::ManagedObject* CloneSingle(Managed::ManagedObject*)
{
    ++g_Fake.cloneCalls;
    g_Fake.lastForm = "single";
    return g_Fake.cloneResult;
}

Managed::ManagedObject* CloneSingleWithParent(Managed::ManagedObject*, Managed::ManagedObject* parent, bool stays)
{
    ++g_Fake.cloneCalls;
    g_Fake.lastForm = "parent";
    g_Fake.lastParent = parent;
    g_Fake.lastWorldPositionStays = stays;
    return g_Fake.cloneResult;
}

Managed::ManagedObject* InstantiateSingle(Managed::ManagedObject*, Vector3* position, Quaternion* rotation)
{
    ++g_Fake.cloneCalls;
    g_Fake.lastForm = "position";
    g_Fake.lastPosition = *position;
    g_Fake.lastRotation = *rotation;
    return g_Fake.cloneResult;
}

Managed::ManagedObject* InstantiateSingleWithParent(Managed::ManagedObject*, Managed::ManagedObject* parent,
                                                    Vector3* position, Quaternion* rotation)
{
    ++g_Fake.cloneCalls;
    g_Fake.lastForm = "position+parent";
    g_Fake.lastParent = parent;
    g_Fake.lastPosition = *position;
    g_Fake.lastRotation = *rotation;
    return g_Fake.cloneResult;
}

Managed::Array* FindObjectsOfTypeBody(Managed::ManagedObject*)
{
    return g_Fake.findResult;
}

class EngineObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Fake = FakeEngine{};
        Managed::AddInternalCall("VivovEngine.Object::Internal_CloneSingle", reinterpret_cast<const void*>(&CloneSingle));
        Managed::AddInternalCall("VivovEngine.Object::Internal_CloneSingleWithParent",
                                 reinterpret_cast<const void*>(&CloneSingleWithParent));
        Managed::AddInternalCall("VivovEngine.Object::Internal_InstantiateSingle_Injected",
                                 reinterpret_cast<const void*>(&InstantiateSingle));
        Managed::AddInternalCall("VivovEngine.Object::Internal_InstantiateSingleWithParent_Injected",
                                 reinterpret_cast<const void*>(&InstantiateSingleWithParent));
        Managed::AddInternalCall("VivovEngine.Object::FindObjectsOfType", reinterpret_cast<const void*>(&FindObjectsOfTypeBody));
    }
};
} // namespace

TEST_F(EngineObjectTest, DestroyedHandleComparesEqualToNull)
{
    WrappedEngineObject live;
    WrappedEngineObject dead;
    WrappedEngineObject dead2;
    ScriptObject* a = live.wrapper;
    ScriptObject* d = dead.wrapper;
    ScriptObject* d2 = dead2.wrapper;
    int32_t id = dead.native->GetInstanceID();
    EXPECT_EQ(d->GetInstanceID(), id);
    dead.DestroyNative();
    dead2.DestroyNative();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GetNativePointer(), nullptr);

    struct Row
    {
        const char* what;
        const ScriptObject* x;
        const ScriptObject* y;
        bool equal;
    };
    const Row rows[] = {
        {"null == null", nullptr, nullptr, true},
        {"live == null", a, nullptr, false},
        {"null == live", nullptr, a, false},
        {"dead == null", d, nullptr, true},
        {"null == dead", nullptr, d, true},
        {"live == live", a, a, true},
        {"dead == dead (same handle)", d, d, true},
        {"dead == other dead", d, d2, false},
        {"live == dead", a, d, false},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(ScriptObject::op_Equality(r.x, r.y), r.equal) << r.what;
        EXPECT_EQ(ScriptObject::op_Inequality(r.x, r.y), !r.equal) << r.what;
    }
    EXPECT_TRUE(ScriptObject::op_Implicit(a));
    EXPECT_FALSE(ScriptObject::op_Implicit(d));
    EXPECT_FALSE(ScriptObject::op_Implicit(nullptr));

    EXPECT_TRUE(d->Equals(nullptr));
    EXPECT_TRUE(d->Equals(d));
    EXPECT_FALSE(d->Equals(d2));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_TRUE(a->Equals(a));
    // A non-engine object is never equal, even to a dead handle.
    EXPECT_FALSE(d->Equals(Managed::String::New("x")));
    EXPECT_FALSE(a->Equals(Managed::Box(int32_t(1))));

    EXPECT_EQ(d->GetInstanceID(), 0);
    EXPECT_EQ(a->GetInstanceID(), live.native->GetInstanceID());
    EXPECT_TRUE(ScriptObject::HasNativeObject(a));
    EXPECT_FALSE(ScriptObject::HasNativeObject(d));
    EXPECT_EQ(ExceptionClassName(CatchScriptException([] { ScriptObject::HasNativeObject(nullptr); })),
              "System.NullReferenceException");
}

TEST_F(EngineObjectTest, NameAndHideFlagsGoThroughTheEngine)
{
    WrappedEngineObject o;
    // A manager is not a named object: its name is its type's.
    EXPECT_EQ(Managed::ToUTF8(o.wrapper->name()), "MonoManager");
    EXPECT_EQ(Managed::ToUTF8(o.wrapper->ToString()), "MonoManager (VivovEngine.MonoManager)");
    o.wrapper->set_hideFlags(61);
    EXPECT_EQ(o.wrapper->hideFlags(), 61);
    o.DestroyNative();
    Managed::Exception* e = CatchScriptException([&] { o.wrapper->name(); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
}

TEST_F(EngineObjectTest, InstantiateChecksItsSourceAndItsClone)
{
    WrappedEngineObject source;
    WrappedEngineObject clone;
    WrappedEngineObject parent;
    g_Fake.cloneResult = clone.wrapper;

    // A null source raises before any engine call.
    Managed::Exception* e = CatchScriptException([] { ScriptObject::Instantiate(static_cast<ScriptObject*>(nullptr)); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    e = CatchScriptException([] { ScriptObject::Instantiate(static_cast<ScriptObject*>(nullptr), Vector3(1, 2, 3), Quaternion::identity()); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    EXPECT_EQ(g_Fake.cloneCalls, 0);

    EXPECT_EQ(ScriptObject::Instantiate(source.wrapper), clone.wrapper);
    EXPECT_STREQ(g_Fake.lastForm, "single");

    // A null (or destroyed) parent behaves as the one-argument form.
    EXPECT_EQ(ScriptObject::Instantiate(source.wrapper, nullptr, true), clone.wrapper);
    EXPECT_STREQ(g_Fake.lastForm, "single");
    EXPECT_EQ(ScriptObject::Instantiate(source.wrapper, parent.wrapper, true), clone.wrapper);
    EXPECT_STREQ(g_Fake.lastForm, "parent");
    EXPECT_EQ(g_Fake.lastParent, parent.wrapper);
    EXPECT_TRUE(g_Fake.lastWorldPositionStays);
    // The generic (source, parent) form passes worldPositionStays false.
    EXPECT_EQ(ScriptObject::Instantiate<ScriptObject>(source.wrapper, parent.wrapper), clone.wrapper);
    EXPECT_FALSE(g_Fake.lastWorldPositionStays);

    EXPECT_EQ(ScriptObject::Instantiate(source.wrapper, Vector3(1, 2, 3), Quaternion(0, 0, 0, 1)), clone.wrapper);
    EXPECT_STREQ(g_Fake.lastForm, "position");
    EXPECT_TRUE(g_Fake.lastPosition.Equals(Vector3(1, 2, 3)));
    EXPECT_EQ(ScriptObject::Instantiate(source.wrapper, Vector3(4, 5, 6), Quaternion(0, 0, 0, 1), nullptr), clone.wrapper);
    EXPECT_STREQ(g_Fake.lastForm, "position");
    EXPECT_EQ(ScriptObject::Instantiate(source.wrapper, Vector3(4, 5, 6), Quaternion(0, 0, 0, 1), parent.wrapper), clone.wrapper);
    EXPECT_STREQ(g_Fake.lastForm, "position+parent");

    // A clone that is gone after creation is not returned.
    clone.DestroyNative();
    e = CatchScriptException([&] { ScriptObject::Instantiate(source.wrapper); });
    EXPECT_EQ(ExceptionClassName(e), "VivovEngine.VivovException");
    g_Fake.cloneResult = nullptr;
    e = CatchScriptException([&] { ScriptObject::Instantiate<ScriptObject>(source.wrapper); });
    EXPECT_EQ(ExceptionClassName(e), "VivovEngine.VivovException");
}

TEST_F(EngineObjectTest, FindObjectOfTypeTakesTheFirstMatchOrNull)
{
    Managed::ManagedObject* type = Managed::ManagedClassOf<ScriptObject>::Get()->GetTypeObject();
    g_Fake.findResult = Managed::ArrayOf<ScriptObject*>::New(0);
    EXPECT_EQ(ScriptObject::FindObjectOfType(type), nullptr);
    EXPECT_EQ(ScriptObject::FindObjectOfType<ScriptObject>(), nullptr);

    WrappedEngineObject first;
    WrappedEngineObject second;
    auto found = Managed::ArrayOf<ScriptObject*>::New(3);
    found->GetUnchecked(0) = first.wrapper;
    found->GetUnchecked(1) = nullptr;
    found->GetUnchecked(2) = second.wrapper;
    g_Fake.findResult = found;
    EXPECT_EQ(ScriptObject::FindObjectOfType(type), first.wrapper);
    Managed::ArrayOf<ScriptObject*> converted = ScriptObject::FindObjectsOfType<ScriptObject>();
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->GetLength(), 3);
    EXPECT_EQ(converted->GetUnchecked(1), nullptr);
    EXPECT_EQ(converted->GetUnchecked(2), second.wrapper);

    EXPECT_EQ(ScriptObject::ConvertObjects<ScriptObject>(nullptr), nullptr);
    g_Fake.findResult = nullptr;
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { ScriptObject::FindObjectOfType(type); })),
              "System.NullReferenceException");
}

TEST(EngineException, DefaultMessageAndResultCode)
{
    VivovEngine::VivovException* e = VivovEngine::VivovException::Create();
    EXPECT_EQ(e->GetHResult(), static_cast<int32_t>(0x80004003u));
    EXPECT_EQ(Managed::ToUTF8(e->GetMessage()), VivovEngine::kEngineExceptionDefaultMessage);
    EXPECT_EQ(e->GetClass()->GetFullName(), "VivovEngine.VivovException");
    EXPECT_TRUE(e->GetClass()->IsSubclassOf(Managed::GetCorlibClasses().exception, false));
    // The bridge's own constructor of the engine exception makes the same class.
    Scripting::ObjectPtr bridged = CreateVivovException("%s", "bad");
    EXPECT_EQ(static_cast<Managed::Exception*>(bridged)->GetHResult(), -2147467261);

    VivovEngine::UnsetReferenceException* u = VivovEngine::UnsetReferenceException::Create();
    EXPECT_EQ(u->GetHResult(), -2147467261);
    EXPECT_EQ(Managed::ToUTF8(u->GetMessage()), VivovEngine::kEngineExceptionDefaultMessage);
    EXPECT_EQ(Managed::ToUTF8(VivovEngine::UnsetReferenceException::Create("no target")->GetMessage()), "no target");
}

TEST(EngineApiClasses, RegisteredBeforeTheBridgeFillsTheCoreModule)
{
    const Managed::Class* objectClass = Managed::ManagedClassOf<ScriptObject>::Get();
    ASSERT_NE(objectClass, nullptr);
    EXPECT_EQ(FindScriptClass(kCoreModuleAssembly, "VivovEngine", "Object"), objectClass);
    EXPECT_EQ(objectClass->GetFieldByName("m_CachedPtr")->GetOffset(), 16u);
    EXPECT_NE(objectClass->GetFieldByName("InstanceIdOffset"), nullptr);
    // The bridge's stand-in engine classes derive from the engine API's object class.
    Scripting::ClassPtr component = FindScriptClass(kCoreModuleAssembly, "VivovEngine", "Component");
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->IsSubclassOf(objectClass, false));
    // The engine's entry points resolve to this library's methods.
    EXPECT_NE(GetCoreScriptingClasses().GetMethod(kCore_StackTraceUtility_SetProjectFolder), nullptr);
    Scripting::MethodPtr init = FindScriptingMethod(kCoreModuleAssembly, "VivovEngine", "ClassLibraryInitializer", "Init");
    ASSERT_NE(init, nullptr);
    Scripting::ObjectPtr raised = nullptr;
    ScriptingInvocation(init).Invoke(&raised);
    EXPECT_EQ(raised, nullptr);
    EXPECT_NE(VivovEngine::VivovLogWriter::GetConsoleOutput(), nullptr);
}
