#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Metadata.h"

using namespace Scripting;

namespace
{
GameObject* MakeGameObject(const char* name, Transform* parent = nullptr)
{
    const char* names[] = {"Transform", nullptr};
    GameObject* go = CreateNamedGameObject(name, names);
    if (parent != nullptr)
        go->QueryComponent<Transform>()->SetParent(parent, Transform::kLocalPositionStays);
    return go;
}

ObjectPtr TransformWrapper(GameObject* go)
{
    return ScriptingWrapperFor(go->QueryComponent<Transform>());
}
} // namespace

TEST(GameObjectBindings, LayerActivationAndStaticFlag)
{
    GameObject* go = MakeGameObject("Box");
    ObjectPtr self = ScriptingWrapperFor(go);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(ScriptingWrapperFor(go), self); // the wrapper is made once

    GameObjectBindings::SetLayer(self, 31);
    EXPECT_EQ(GameObjectBindings::GetLayer(self), 31);
    {
        ScriptingLogCapture log;
        GameObjectBindings::SetLayer(self, 32);
        EXPECT_TRUE(log.Contains("The layer needs to be in the range [0...31]"));
    }
    EXPECT_EQ(GameObjectBindings::GetLayer(self), 31);

    EXPECT_TRUE(GameObjectBindings::GetActiveSelf(self));
    GameObjectBindings::SetActive(self, false);
    EXPECT_FALSE(GameObjectBindings::GetActiveSelf(self));
    EXPECT_FALSE(GameObjectBindings::GetActiveInHierarchy(self));
    GameObjectBindings::SetActive(self, true);

    GameObjectBindings::SetIsStaticDeprecated(self, true);
    EXPECT_FALSE(GameObjectBindings::GetIsStaticDeprecated(self));
}

TEST(GameObjectBindings, TagsAreLoggedWhenSetAndComparedButRaisedWhenUndefinedOnRead)
{
    GameObject* go = MakeGameObject("Tagged");
    ObjectPtr self = ScriptingWrapperFor(go);
    EXPECT_EQ(ToUTF8(GameObjectBindings::GetTag(self)), "Untagged");
    GameObjectBindings::SetTag(self, ScriptingStringNew("Player"));
    EXPECT_EQ(ToUTF8(GameObjectBindings::GetTag(self)), "Player");
    EXPECT_TRUE(GameObjectBindings::CompareTag(self, ScriptingStringNew("Player")));
    {
        ScriptingLogCapture log;
        GameObjectBindings::SetTag(self, ScriptingStringNew("Nope"));
        EXPECT_TRUE(log.Contains("Tag: Nope is not defined."));
        EXPECT_FALSE(GameObjectBindings::CompareTag(self, ScriptingStringNew("")));
        EXPECT_TRUE(log.Contains("Tag: tag name is null or empty."));
        EXPECT_FALSE(GameObjectBindings::CompareTag(self, nullptr));
    }
    EXPECT_EQ(ToUTF8(GameObjectBindings::GetTag(self)), "Player");

    go->SetTag(4); // a number without a name
    ObjectPtr e = CatchScriptException([&] { GameObjectBindings::GetTag(self); });
    EXPECT_EQ(ExceptionClassName(e), "VivovEngine.VivovException");
    EXPECT_EQ(ExceptionMessage(e), "GameObject has undefined tag!");
}

TEST(GameObjectBindings, ComponentsAndTransformsReachEachOtherThroughWrappers)
{
    GameObject* go = MakeGameObject("Root");
    ObjectPtr goWrapper = ScriptingWrapperFor(go);
    ObjectPtr transform = GameObjectBindings::GetTransform(goWrapper);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetClass()->GetName(), "Transform");
    EXPECT_EQ(ComponentBindings::GetGameObject(transform), goWrapper);
    EXPECT_EQ(ComponentBindings::GetTransform(transform), transform);

    Transform* loose = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    ObjectPtr looseWrapper = ScriptingWrapperFor(loose);
    EXPECT_EQ(ComponentBindings::GetGameObject(looseWrapper), nullptr);
    ObjectPtr e = CatchScriptException([&] { ComponentBindings::GetTransform(looseWrapper); });
    EXPECT_EQ(ExceptionMessage(e), "The component is not attached to any game object!");
}

TEST(TransformBindings, ValuesPassByAddressAndHierarchyCallsReturnWrappers)
{
    GameObject* root = MakeGameObject("A");
    GameObject* child = MakeGameObject("B", root->QueryComponent<Transform>());
    ObjectPtr r = TransformWrapper(root);
    ObjectPtr c = TransformWrapper(child);

    Vector3f p(1.0f, 2.0f, 3.0f);
    TransformBindings::SetPosition(r, &p);
    Vector3f local(0.0f, 1.0f, 0.0f);
    TransformBindings::SetLocalPosition(c, &local);
    Vector3f world;
    TransformBindings::GetPosition(c, &world);
    EXPECT_FLOAT_EQ(world.x, 1.0f);
    EXPECT_FLOAT_EQ(world.y, 3.0f);
    EXPECT_FLOAT_EQ(world.z, 3.0f);
    Vector3f back;
    TransformBindings::InverseTransformPoint(r, &world, &back);
    EXPECT_NEAR(back.y, 1.0f, 1e-6f);

    EXPECT_EQ(TransformBindings::GetParent(c), r);
    EXPECT_EQ(TransformBindings::GetParent(r), nullptr);
    EXPECT_EQ(TransformBindings::GetRoot(c), r);
    EXPECT_EQ(TransformBindings::GetChildCount(r), 1);
    EXPECT_EQ(TransformBindings::GetChild(r, 0), c);
    EXPECT_TRUE(TransformBindings::IsChildOf(c, r));
    EXPECT_TRUE(TransformBindings::IsChildOf(r, r));
    EXPECT_FALSE(TransformBindings::IsChildOf(r, c));
    EXPECT_EQ(TransformBindings::FindRelativeTransformWithPath(r, ScriptingStringNew("B"), false), c);
    EXPECT_EQ(TransformBindings::FindRelativeTransformWithPath(r, nullptr, false), nullptr);

    ObjectPtr e = CatchScriptException([&] { TransformBindings::GetChild(r, 1); });
    EXPECT_EQ(ExceptionClassName(e), "VivovEngine.VivovException");
    EXPECT_EQ(ExceptionMessage(e), "Transform child out of bounds");
    e = CatchScriptException([&] { TransformBindings::IsChildOf(c, nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");

    TransformBindings::SetParent(c, nullptr, true);
    EXPECT_EQ(TransformBindings::GetParent(c), nullptr);
    TransformBindings::GetPosition(c, &world);
    EXPECT_FLOAT_EQ(world.y, 3.0f); // the world position stayed
}

TEST(GameObjectBindings, StaticFindsByTagAndPath)
{
    ObjectPtr none = GameObjectBindings::FindGameObjectsWithTag(ScriptingStringNew("Finish"));
    ASSERT_NE(none, nullptr); // an empty array, never null
    EXPECT_EQ(GetScriptingArrayLength(static_cast<ArrayPtr>(none)), 0u);
    EXPECT_EQ(GameObjectBindings::FindGameObjectWithTag(ScriptingStringNew("Finish")), nullptr);

    GameObject* a = MakeGameObject("FinishA");
    GameObject* b = MakeGameObject("FinishB");
    a->SetTag(2);
    b->SetTag(2);
    ArrayPtr both = static_cast<ArrayPtr>(GameObjectBindings::FindGameObjectsWithTag(ScriptingStringNew("Finish")));
    ASSERT_EQ(GetScriptingArrayLength(both), 2u);
    EXPECT_EQ(*static_cast<ObjectPtr*>(ScriptingArrayElementPtr(both, 0, sizeof(void*))), ScriptingWrapperFor(a));
    EXPECT_EQ(GameObjectBindings::FindGameObjectWithTag(ScriptingStringNew("Finish")), ScriptingWrapperFor(a));

    ObjectPtr e = CatchScriptException([] { GameObjectBindings::FindGameObjectWithTag(ScriptingStringNew("Nope")); });
    EXPECT_EQ(ExceptionClassName(e), "VivovEngine.VivovException");
    EXPECT_EQ(ExceptionMessage(e), "Tag: Nope is not defined.");
    e = CatchScriptException([] { GameObjectBindings::FindGameObjectsWithTag(nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");

    GameObject* parent = MakeGameObject("FindRoot");
    GameObject* child = MakeGameObject("FindChild", parent->QueryComponent<Transform>());
    EXPECT_EQ(GameObjectBindings::Find(ScriptingStringNew("FindRoot/FindChild")), ScriptingWrapperFor(child));
    EXPECT_EQ(GameObjectBindings::Find(ScriptingStringNew("/FindChild")), nullptr);
}

TEST(GameObjectBindings, ConstructionBindsTheScriptObjectAsWrapper)
{
    ClassPtr objectClass = FindModuleScriptClass("Object", "Core");
    ObjectPtr self = ScriptingObjectNew(objectClass);
    GameObjectBindings::Internal_CreateGameObject(self, ScriptingStringNew("Made"));
    GameObject* go = static_cast<GameObject*>(GetCachedPtrFromScriptingWrapper(self));
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "Made");
    EXPECT_NE(go->QueryComponent<Transform>(), nullptr);
    EXPECT_EQ(ScriptingWrapperFor(go), self);

    ObjectPtr unnamed = ScriptingObjectNew(objectClass);
    GameObjectBindings::Internal_CreateGameObject(unnamed, nullptr);
    EXPECT_STREQ(GetCachedPtrFromScriptingWrapper(unnamed)->GetName(), "New Game Object");
}

TEST(BehaviourBindings, EnabledStateAndActiveAndEnabled)
{
    GameObject* go = MakeGameObject("WithBehaviour");
    Behaviour* b = static_cast<Behaviour*>(
        Object::Produce(TypeOf<TestSkybox>(), TypeOf<TestSkybox>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(b);
    ObjectPtr self = ScriptingWrapperFor(b);
    ASSERT_NE(self, nullptr);
    BehaviourBindings::SetEnabled(self, true);
    EXPECT_TRUE(BehaviourBindings::GetEnabled(self));
    EXPECT_EQ(BehaviourBindings::GetIsActiveAndEnabled(self), b->IsAddedToManager());
    BehaviourBindings::SetEnabled(self, false);
    EXPECT_FALSE(BehaviourBindings::GetEnabled(self));
    EXPECT_FALSE(BehaviourBindings::GetIsActiveAndEnabled(self));

    EXPECT_EQ(VivovEngineObjectBindings::FindObjectFromInstanceID(go->GetInstanceID()), ScriptingWrapperFor(go));
    EXPECT_EQ(VivovEngineObjectBindings::FindObjectFromInstanceID(0), nullptr);
}
