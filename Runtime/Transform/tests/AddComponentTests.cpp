// Adding components under the component rules, creation by class names and primitives.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
// Rigidbody requires MeshFilter; Light requires the abstract Collider; BoxCollider and MeshCollider
// conflict; Light may appear several times.
class TestRequirements : public IComponentRequirements
{
public:
    void GetRequiredTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out) override
    {
        if (!type->IsDerivedFrom(TypeOf<Transform>()))
            out.push_back(TypeOf<Transform>());
        if (type == &NativeType::Rigidbody)
            out.push_back(&NativeType::MeshFilter);
        if (type == &NativeType::Light)
            out.push_back(&NativeType::Collider);
    }
    void GetConflictingTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out) override
    {
        if (type == &NativeType::BoxCollider)
            out.push_back(&NativeType::MeshCollider);
        if (type == &NativeType::MeshCollider)
            out.push_back(&NativeType::BoxCollider);
    }
    bool AllowsMultipleInstances(const TypeRecord* type) override { return type == &NativeType::MeshRenderer; }
};

class AddComponents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetComponentRequirements(&m_Rules);
        Journal().clear();
    }
    void TearDown() override
    {
        SetComponentRequirements(nullptr);
        SetPrimitiveHooks(PrimitiveHooks());
        for (GameObject* go : m_Objects)
            DestroyForTest(go);
    }
    GameObject* Make(const char* name)
    {
        GameObject* go = MakeGameObject(name);
        m_Objects.push_back(go);
        return go;
    }
    TestRequirements m_Rules;
    std::vector<GameObject*> m_Objects;
};

std::vector<std::string> TypeNames(GameObject* go)
{
    std::vector<std::string> out;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        out.push_back(go->GetComponentPtrAtIndex(i)->GetType()->GetName());
    return out;
}
} // namespace

TEST_F(AddComponents, RequiredComponentsComeFirstAndTheRequestedOneIsReturned)
{
    GameObject* go = Make("G");
    Journal().clear();
    Vivov::Component* body = AddComponent(*go, &NativeType::Rigidbody, nullptr, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), &NativeType::Rigidbody);
    EXPECT_EQ(TypeNames(go), (std::vector<std::string>{"Transform", "MeshFilter", "Rigidbody"}));
    // Attached (awake 8 on an active game object), then awoken once more with 4.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"G:MeshFilter:awake8", "G:MeshFilter:awake4", "G:Rigidbody:awake8", "G:Rigidbody:awake4"}));
}

TEST_F(AddComponents, OneInstanceUnlessTheTableAllowsMore)
{
    GameObject* go = Make("G");
    core::string error;
    ASSERT_NE(AddComponent(*go, &NativeType::MeshFilter, nullptr, &error), nullptr);
    EXPECT_EQ(AddComponent(*go, &NativeType::MeshFilter, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component 'MeshFilter' to G because such a component is already added to the game object!");
    EXPECT_NE(AddComponent(*go, &NativeType::MeshRenderer, nullptr, nullptr), nullptr);
    EXPECT_NE(AddComponent(*go, &NativeType::MeshRenderer, nullptr, nullptr), nullptr);
}

TEST_F(AddComponents, ConflictsAndAbstractTypesAreRefused)
{
    GameObject* go = Make("G");
    core::string error;
    ASSERT_NE(AddComponent(*go, &NativeType::BoxCollider, nullptr, &error), nullptr);
    EXPECT_EQ(AddComponent(*go, &NativeType::MeshCollider, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component 'MeshCollider' to G because it conflicts with the existing 'BoxCollider' derived component!");
    EXPECT_EQ(AddComponent(*go, &NativeType::Collider, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component 'Collider' to G because such a component is already added to the game object!");
    EXPECT_EQ(AddComponent(*Make("F"), &NativeType::Collider, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead.");

    GameObject* other = Make("H");
    EXPECT_EQ(AddComponent(*other, &NativeType::Light, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(),
                 "Adding component failed. Add required component of type 'BoxCollider' or 'CharacterController' or 'MeshCollider' to the game object 'H' first.");
    EXPECT_EQ(AddComponent(*other, TypeOf<GameObject>(), nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because 'GameObject' is not derived from Component.");
}

TEST_F(AddComponents, ByNameWithAndWithoutTheEnginePrefix)
{
    GameObject* go = Make("G");
    core::string error;
    Vivov::Component* a = AddComponent(*go, "VivovEngine.BoxCollider", &error);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetType(), &NativeType::BoxCollider);
    EXPECT_EQ(AddComponent(*go, "BoxCollider", &error), nullptr);
    EXPECT_EQ(AddComponent(*go, "NoSuchThing", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because class 'NoSuchThing' doesn't exist!");
    EXPECT_EQ(AddComponent(*go, "Texture2D", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because 'Texture2D' is not derived from Component.");
}

TEST_F(AddComponents, TransformsAndDestroyingGameObjects)
{
    GameObject* go = Make("G");
    core::string error;
    EXPECT_EQ(AddComponent(*go, TypeOf<Transform>(), nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component 'Transform' to G because such a component is already added to the game object!");
    EXPECT_EQ(CreateAndAttachComponent(*go, TypeOf<Transform>(), nullptr, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add a Transform component because one is already added.");

    go->MarkWillBeDestroyed();
    EXPECT_EQ(AddComponent(*go, &NativeType::MeshFilter, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component to object that is being destroyed.");
}

TEST_F(AddComponents, ClassesWithoutCodeFailWithTheirTypeID)
{
    // Any concrete component class that this build has no code for.
    const TypeRecord* missing = nullptr;
    for (uint32_t i = 0; i < GetTypeRegistry().GetTypeCount() && missing == nullptr; ++i)
    {
        const TypeRecord* t = GetTypeRegistry().GetTypeByIndex(i);
        if (t != nullptr && t->factory == nullptr && !t->IsAbstract() && t->IsDerivedFrom(TypeOf<Vivov::Component>()) &&
            !t->IsDerivedFrom(TypeOf<Transform>()))
            missing = t;
    }
    if (missing == nullptr)
        GTEST_SKIP() << "every component class has code";
    GameObject* go = Make("G");
    core::string error;
    EXPECT_EQ(AddComponent(*go, missing, nullptr, &error), nullptr);
    char expected[256];
    std::snprintf(expected, sizeof(expected), "Failure to create component of type '%s' (0x%08X)", missing->GetName(),
                  static_cast<uint32_t>(missing->GetPersistentTypeID()));
    EXPECT_STREQ(error.c_str(), expected);
}

TEST_F(AddComponents, CreateNamedGameObjectLogsEachFailure)
{
    LogCapture log;
    const char* names[] = {"Transform", "MeshFilter", "Bogus", nullptr};
    GameObject* go = CreateNamedGameObject("Named", names);
    m_Objects.push_back(go);
    EXPECT_STREQ(go->GetName(), "Named");
    EXPECT_TRUE(go->IsActive());
    EXPECT_EQ(TypeNames(go), (std::vector<std::string>{"Transform", "MeshFilter"}));
    EXPECT_TRUE(log.Contains("Can't add component because class 'Bogus' doesn't exist!"));

    GameObject* hidden = CreateNamedGameObjectWithFlags("Hidden", false, 1, names);
    m_Objects.push_back(hidden);
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_EQ(hidden->GetComponentPtrAtIndex(1)->GetHideFlags(), 1u);
}

namespace
{
Object* g_Mesh = nullptr;
std::vector<std::string> g_PrimitiveCalls;
} // namespace

// Primitives ask for collider classes this build may not register: those are logged and skipped.
TEST_F(AddComponents, PrimitivesBuildWhatTheBuildHas)
{
    SetComponentRequirements(nullptr);
    PrimitiveHooks hooks;
    hooks.getBuiltinResource = [](const TypeRecord*, const char* name) -> Object* {
        g_PrimitiveCalls.push_back(std::string("mesh ") + name);
        return g_Mesh;
    };
    hooks.setSharedMesh = [](Vivov::Component*, Object*) { g_PrimitiveCalls.push_back("set mesh"); };
    hooks.setMaterial = [](Vivov::Component*, Object*, int index) { g_PrimitiveCalls.push_back("material " + std::to_string(index)); };
    SetPrimitiveHooks(hooks);

    EXPECT_EQ(CreatePrimitive(6), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);

    g_PrimitiveCalls.clear();
    GameObject* plane = CreatePrimitive(kPrimitivePlane);
    ASSERT_NE(plane, nullptr);
    m_Objects.push_back(plane);
    EXPECT_STREQ(plane->GetName(), "Plane");
    EXPECT_EQ(TypeNames(plane), (std::vector<std::string>{"Transform", "MeshFilter", "MeshCollider", "MeshRenderer"}));
    EXPECT_EQ(g_PrimitiveCalls, (std::vector<std::string>{"mesh New-Plane.fbx", "set mesh", "material 0"}));

    LogCapture log;
    GameObject* sphere = CreatePrimitive(kPrimitiveSphere);
    ASSERT_NE(sphere, nullptr);
    m_Objects.push_back(sphere);
    EXPECT_TRUE(log.Contains("Can't add component because class 'SphereCollider' doesn't exist!"));
    EXPECT_EQ(TypeNames(sphere), (std::vector<std::string>{"Transform", "MeshFilter", "MeshRenderer"}));
    GameObject* capsule = CreatePrimitive(kPrimitiveCapsule);
    ASSERT_NE(capsule, nullptr);
    m_Objects.push_back(capsule);
    EXPECT_STREQ(capsule->GetName(), "Capsule");
}

namespace
{
// Script classes are small integers; 1 "Mover" (valid, requires 2, 3, 4, 5), 2 "BoxCollider" in the
// engine namespace, 3 "Helper" (no script asset), 4 "Texture2D" in the engine namespace (not a
// component, no asset), 5 "Broken" (abstract script).
struct FakeScripts : IScriptComponentServices
{
    static ScriptingClassPtr C(intptr_t i) { return reinterpret_cast<ScriptingClassPtr>(i); }
    static intptr_t I(ScriptingClassPtr c) { return reinterpret_cast<intptr_t>(c); }
    Object* asset = reinterpret_cast<Object*>(0x1000);
    bool requireBroken = false;

    Object* GetScriptAsset(ScriptingClassPtr c) override { return I(c) == 1 || I(c) == 5 ? asset + I(c) : nullptr; }
    int GetScriptValidity(Object* a) override { return a == asset + 5 ? -4 : 0; }
    const char* GetScriptName(Object* a) override { return a == asset + 5 ? "Broken" : "Mover"; }
    ScriptingClassPtr GetDisallowMultipleClass(ScriptingClassPtr) override { return nullptr; }
    void GetRequiredClasses(ScriptingClassPtr c, dynamic_array<ScriptingClassPtr>& out) override
    {
        if (I(c) != 1)
            return;
        out.push_back(C(2));
        out.push_back(C(3));
        out.push_back(C(4));
        if (requireBroken)
            out.push_back(C(5));
    }
    ScriptingClassPtr FindLoadedScriptClass(const char* name) override { return std::strcmp(name, "Mover") == 0 ? C(1) : nullptr; }
    const char* GetClassNamespace(ScriptingClassPtr c) override { return I(c) == 2 || I(c) == 4 ? "VivovEngine" : ""; }
    const char* GetClassName(ScriptingClassPtr c) override
    {
        static const char* names[] = {"", "Mover", "BoxCollider", "Helper", "Texture2D", "Broken"};
        return names[I(c)];
    }
    bool IsSubclassOf(ScriptingClassPtr, ScriptingClassPtr) override { return false; }
    ScriptingClassPtr GetMirrorClass(const TypeRecord*) override { return nullptr; }
    ScriptingClassPtr GetScriptClassOfComponent(Vivov::Component*) override { return nullptr; }
    void AttachScript(Vivov::Component*, Object*, ScriptingClassPtr) override {}
};
} // namespace

TEST_F(AddComponents, ScriptRequirementsPlanEngineClassesAndSkipScriptsWithoutAssets)
{
    SetComponentRequirements(nullptr);
    FakeScripts scripts;
    SetScriptComponentServices(&scripts);
    GameObject* go = Make("G");
    dynamic_array<AddComponentItem> addList(kMemTempAlloc), pending(kMemTempAlloc);
    core::string error;
    ASSERT_TRUE(PlanComponentAddition(*go, &NativeType::MonoBehaviour, FakeScripts::C(1), addList, pending, &error));
    ASSERT_EQ(addList.size(), 2u);
    EXPECT_EQ(addList[0].type, &NativeType::BoxCollider);
    EXPECT_EQ(addList[1].type, &NativeType::MonoBehaviour);
    EXPECT_EQ(addList[1].scriptClass, FakeScripts::C(1));

    scripts.requireBroken = true;
    addList.clear();
    pending.clear();
    EXPECT_FALSE(PlanComponentAddition(*go, &NativeType::MonoBehaviour, FakeScripts::C(1), addList, pending, &error));
    EXPECT_STREQ(error.c_str(), "Can't add script behaviour Broken. The script class can't be abstract!");
    SetScriptComponentServices(nullptr);
}

#include "Runtime/Transform/RectTransform.h"

TEST_F(AddComponents, ARectTransformReplacesTheTransformInPlace)
{
    if (NativeType::RectTransform.factory == nullptr)
        GTEST_SKIP() << "rect transforms are not built into this binary";
    SetComponentRequirements(nullptr);
    GameObject* go = Make("G");
    Transform* old = go->QueryComponent<Transform>();
    Transform* child = MakeTransform("C", old);
    old->SetLocalPosition(Vector3f(3, 4, 5));
    AddComponent(*go, &NativeType::MeshFilter, nullptr, nullptr);
    Vivov::Component* rect = AddComponent(*go, &NativeType::RectTransform, nullptr, nullptr);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(child->GetParent(), rect);
    const Vector2f anchored = static_cast<UI::RectTransform*>(rect)->GetAnchoredPosition();
    EXPECT_EQ(anchored.x, 3.0f);
    EXPECT_EQ(anchored.y, 4.0f);
    EXPECT_EQ(CheckHierarchyInvariants(*static_cast<Transform*>(rect)), "");
}
