#include <gtest/gtest.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Runtime.h"

TEST(ScriptingWrappers, OneLiveWrapperPerObject)
{
    GameObject* go = MakeGameObject("Wrapped");
    Scripting::ObjectPtr first = Scripting::ScriptingWrapperFor(go);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(go), first);
    EXPECT_EQ(ScriptingWrapperForInstanceID(go->GetInstanceID()), first);
    EXPECT_EQ(InstanceIDToScriptingObject(go->GetInstanceID(), nullptr, 0x800000u), first);

    Scripting::ObjectPtr second = ScriptingObjectNew(first->GetClass());
    EXPECT_EQ(ConnectScriptingWrapperToObject(second, go), first);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(second), nullptr);

    EXPECT_EQ(ScriptingWrapperForInstanceID(0), nullptr);
    EXPECT_EQ(InstanceIDToScriptingObject(0, nullptr, 0x800000u), nullptr);

    // Wrappers are unbound at destruction while the script manager exists.
    Object* manager = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerInContext(ManagerContext::kMonoManager, manager);
    Destroy(go);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(first), nullptr);
    SetManagerInContext(ManagerContext::kMonoManager, nullptr);
    DeleteObject(manager);
}

TEST(ScriptingWrappers, BehavioursWithoutInstanceHaveNoWrapper)
{
    GameObject* go = MakeGameObject("NoScript");
    core::string error;
    MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(AddComponent(*go, &NativeType::MonoBehaviour, nullptr, &error));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetInstance(), nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(b), nullptr);
    Destroy(go);
}

TEST(ScriptingWrappers, HandleHolders)
{
    ScriptingGCHandle holder;
    const Managed::Class* klass = GetEngineObjectScriptClass();
    Scripting::ObjectPtr a = ScriptingObjectForHandle(holder, klass);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ScriptingObjectForHandle(holder, klass), a);
    EXPECT_EQ(GetNativePtrFromScriptingWrapper(a), &holder);
    ScriptingGCHandleRelease(holder);
    EXPECT_NE(ScriptingObjectForHandle(holder, klass), a);
    ScriptingGCHandleRelease(holder);
}
