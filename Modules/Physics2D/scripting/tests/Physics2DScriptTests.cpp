// The script-facing 2D physics API over a small world: internal-call resolution, queries from the
// script side, the non-allocating forms and the argument checks.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/InternalCalls.h"
#include "scripting/engine/EngineApi.h"
#include "tests/support/TestStartup.h"

namespace
{
class Physics2DScriptEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.jobWorkers = 2;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindScriptingNativeClasses();
            BindPhysics2DClasses();
            InitializePhysics2DModule();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        VivovEngine::RegisterEngineApiClasses();
        VivovEngine::RegisterPhysics2DScriptClasses();
        const char* argv[] = {"physics2d_scripting_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        RegisterPhysics2DInternalCalls();
        auto* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
        settings->AwakeAfterLoad(0);
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new Physics2DScriptEnvironment);

template<class F>
Managed::Exception* Raised(F&& f)
{
    try
    {
        f();
    }
    catch (const Managed::ManagedThrow& t)
    {
        return t.GetException();
    }
    return nullptr;
}

std::string ClassOf(Managed::Exception* e)
{
    return e != nullptr ? e->GetClass()->GetFullName() : std::string();
}

class Physics2DScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetPhysicsManager2D()->Unregister();
        GetPhysicsManager2D()->Register();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            if (go != nullptr)
                DestroyWithoutChecks(go);
    }
    GameObject* Make(const char* name, std::initializer_list<const char*> classes, Vector3f position)
    {
        std::vector<const char*> names = {"Transform"};
        names.insert(names.end(), classes.begin(), classes.end());
        names.push_back(nullptr);
        GameObject* go = CreateNamedGameObject(name, names.data());
        go->QueryComponent<Transform>()->SetPosition(position);
        GetPhysicsManager2D()->SyncTransforms();
        m_Objects.push_back(go);
        return go;
    }
    template<class T>
    static T* Wrapper(Object* native)
    {
        return static_cast<T*>(Scripting::ScriptingWrapperFor(native));
    }
    std::vector<GameObject*> m_Objects;
};

TEST(Physics2DInternalCalls, EveryNameResolvesToItsBodyWithItsParameterList)
{
    size_t physicsRows = 0;
    for (size_t i = 0; i < GetInternalCallRowCount(); ++i)
    {
        const InternalCallRow& row = GetInternalCallRow(i);
        if (row.pendingArea == nullptr || std::string(row.pendingArea) != "2D physics")
            continue;
        ++physicsRows;
        std::string full = std::string(row.name) + "(VivovEngine.Object)";
        Managed::InternalCallFn fn = Managed::ResolveInternalCall(full);
        EXPECT_NE(fn, nullptr) << row.name;
        EXPECT_NE(reinterpret_cast<const void*>(fn), row.function) << row.name << " still has its placeholder";
    }
    EXPECT_EQ(physicsRows, 193u);
    for (const char* full :
         {"VivovEngine.PhysicsScene2D::OverlapCollider_Internal_Injected(VivovEngine.Collider2D,VivovEngine.ContactFilter2D&,VivovEngine."
          "Collider2D[])",
          "VivovEngine.Physics2D::BoxCastAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine.Vector2&,"
          "System.Single,VivovEngine.Vector2&,System.Single,VivovEngine.ContactFilter2D&)",
          "VivovEngine.Rigidbody2D::AddForce_Injected(VivovEngine.Vector2&,VivovEngine.ForceMode2D)"})
        EXPECT_NE(Managed::ResolveInternalCall(full), nullptr) << full;
}

TEST(Physics2DScriptFilters, LegacyFiltersAndNormalisation)
{
    using VivovEngine::ContactFilter2D;
    ContactFilter2D wide = ContactFilter2D::CreateLegacyFilter(5, -INFINITY, INFINITY);
    EXPECT_EQ(wide.minDepth, -3.4028235e38f);
    EXPECT_EQ(wide.maxDepth, 3.4028235e38f);
    EXPECT_TRUE(wide.useLayerMask);
    EXPECT_TRUE(wide.useDepth);
    EXPECT_EQ(wide.layerMask, 5);
    ContactFilter2D swapped = ContactFilter2D::CreateLegacyFilter(1, 5.0f, 1.0f);
    EXPECT_EQ(swapped.minDepth, 1.0f);
    EXPECT_EQ(swapped.maxDepth, 5.0f);
    struct Case
    {
        float min, max, expectMin, expectMax;
    } cases[] = {{NAN, NAN, 0.0f, 359.9999f}, {400.0f, -10.0f, 0.0f, 359.9999f}, {90.0f, 45.0f, 45.0f, 90.0f}};
    for (const Case& c : cases)
    {
        ContactFilter2D f;
        f.minNormalAngle = c.min;
        f.maxNormalAngle = c.max;
        f.CheckConsistency();
        EXPECT_EQ(f.minNormalAngle, c.expectMin);
        EXPECT_EQ(f.maxNormalAngle, c.expectMax);
    }
}

TEST_F(Physics2DScriptTest, ScriptQueriesFindTheBoxUnderAPointAndItsRigidbodysTransform)
{
    GameObject* crate = Make("crate", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(2, 3, 0));
    auto array = VivovEngine::Physics2D::RaycastAll(VivovEngine::Vector2(2.2f, 3.1f), VivovEngine::Vector2(0, 0), 1000.0f,
                                                     VivovEngine::Physics2D::DefaultRaycastLayers, -INFINITY, INFINITY);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetLength(), 1);
    VivovEngine::RaycastHit2D hit = (*array)[0];
    VivovEngine::Collider2D* collider = hit.collider();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetNativePointer(), crate->QueryComponent<BoxCollider2D>());
    VivovEngine::Transform* transform = hit.transform();
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetNativePointer(), crate->QueryComponent<Transform>());
    EXPECT_TRUE(VivovEngine::RaycastHit2D::op_Implicit(hit));

    // Nothing under another point: an empty record that converts to false.
    VivovEngine::RaycastHit2D none =
        VivovEngine::Physics2D::Raycast(VivovEngine::Vector2(50, 50), VivovEngine::Vector2(0, 0), INFINITY, -5, -INFINITY, INFINITY);
    EXPECT_EQ(none.collider(), nullptr);
    EXPECT_EQ(none.transform(), nullptr);
    EXPECT_FALSE(VivovEngine::RaycastHit2D::op_Implicit(none));

    // The component wrappers reach their natives.
    auto* body = Wrapper<VivovEngine::Rigidbody2D>(crate->QueryComponent<Rigidbody2D>());
    ASSERT_NE(body, nullptr);
    body->set_mass(3.0f);
    EXPECT_EQ(crate->QueryComponent<Rigidbody2D>()->GetMass(), 3.0f);
    body->set_isKinematic(true);
    EXPECT_EQ(crate->QueryComponent<Rigidbody2D>()->GetBodyType(), kRigidbodyKinematic);
    EXPECT_TRUE(body->isKinematic());
}

TEST_F(Physics2DScriptTest, NonAllocatingFormsFillTheCallersArrayOnly)
{
    for (int i = 0; i < 5; ++i)
        Make("box", {"BoxCollider2D"}, Vector3f(static_cast<float>(i) * 2.0f, 0, 0));
    auto results = Managed::ArrayOf<VivovEngine::RaycastHit2D>::New(3);
    VivovEngine::ContactFilter2D filter = VivovEngine::ContactFilter2D::CreateLegacyFilter(-1, -INFINITY, INFINITY);
    int32_t count = VivovEngine::Physics2D::Raycast(VivovEngine::Vector2(-5, 0), VivovEngine::Vector2(1, 0), filter, results, 100.0f);
    EXPECT_EQ(count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE((*results)[i].m_Collider, 0);
    EXPECT_LT((*results)[0].m_Fraction, (*results)[1].m_Fraction);

    // OverlapCollider writes the overlaps from the start and keeps the rest of the array.
    GameObject* probe = Make("probe", {"BoxCollider2D"}, Vector3f(0, 0.5f, 0));
    auto colliders = Managed::ArrayOf<VivovEngine::Collider2D*>::New(4);
    auto* marker = Wrapper<VivovEngine::Collider2D>(m_Objects[4]->QueryComponent<BoxCollider2D>());
    for (int i = 0; i < 4; ++i)
        (*colliders)[i] = marker;
    auto* probeWrapper = Wrapper<VivovEngine::Collider2D>(probe->QueryComponent<BoxCollider2D>());
    VivovEngine::ContactFilter2D all = VivovEngine::ContactFilter2D::CreateLegacyFilter(-1, -INFINITY, INFINITY);
    EXPECT_EQ(probeWrapper->OverlapCollider(all, colliders), 1);
    EXPECT_EQ((*colliders)[0]->GetNativePointer(), m_Objects[0]->QueryComponent<BoxCollider2D>());
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ((*colliders)[i], marker);
}

TEST_F(Physics2DScriptTest, DestroyedTargetsAndBadColliderArguments)
{
    GameObject* go = Make("body", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, 0, 0));
    auto* body = Wrapper<VivovEngine::Rigidbody2D>(go->QueryComponent<Rigidbody2D>());
    auto* circle = Wrapper<VivovEngine::Collider2D>(go->QueryComponent<CircleCollider2D>());
    Managed::Exception* e = Raised([&] { VivovEngine::Physics2D::Distance(circle, circle); });
    EXPECT_EQ(ClassOf(e), "System.ArgumentException");
    e = Raised([&] { VivovEngine::Physics2D::Distance(circle, nullptr); });
    EXPECT_EQ(ClassOf(e), "System.ArgumentNullException");

    // Without a script manager the object model does not reach the wrapper; clear it as the engine
    // does when it destroys an object.
    go->QueryComponent<Rigidbody2D>()->SetCachedScriptingObject(nullptr);
    SetNativePtrOnScriptingWrapper(body, nullptr);
    DestroyWithoutChecks(go);
    m_Objects.clear();
    e = Raised([&] { body->mass(); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassOf(e), "System.NullReferenceException");
    EXPECT_EQ(Managed::ToUTF8(e->GetMessage()), "");
}
} // namespace

namespace
{
TEST(Physics2DScriptReports, ContactsAreCopiedOnceToTheContactCount)
{
    auto* report = Managed::New<VivovEngine::Collision2D>();
    auto reused = Managed::ArrayOf<VivovEngine::ContactPoint2D>::New(5);
    (*reused)[1].m_Point = VivovEngine::Vector2(3, 4);
    report->m_ReusedContacts = reused;
    report->m_ContactCount = 2;
    Managed::ArrayOf<VivovEngine::ContactPoint2D> contacts = report->contacts();
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contacts->GetLength(), 2);
    EXPECT_EQ((*contacts)[1].point().x, 3.0f);
    EXPECT_EQ(report->contacts(), contacts);
    // Nothing resolves: the transform is a null-reference error.
    EXPECT_EQ(report->collider(), nullptr);
    EXPECT_EQ(ClassOf(Raised([&] { report->transform(); })), "System.NullReferenceException");
}
} // namespace
