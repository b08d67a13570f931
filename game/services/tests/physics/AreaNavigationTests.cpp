// Collider containment and area-bounded walks over a small 2D world built in code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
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
#include "game/services/navigation/AreaNavigation2D.h"
#include "platform/managed/InternalCalls.h"
#include "scripting/engine/EngineApi.h"
#include "tests/support/TestStartup.h"

using GameServices::AreaNavigation2D;
using VivovEngine::Physics2D;
using VivovEngine::Vector2;

namespace
{
class AreaWorldEnvironment : public ::testing::Environment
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
        const char* argv[] = {"game_services_physics_tests"};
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
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new AreaWorldEnvironment);

constexpr int32_t kAreaMask = 1; // layer 0

class AreaNavigation : public ::testing::Test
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
            DestroyWithoutChecks(go);
    }
    // A box collider of the given size at the position.
    GameObject* Box(const char* name, Vector3f position, Vector3f size)
    {
        const char* names[] = {"Transform", "BoxCollider2D", nullptr};
        GameObject* go = CreateNamedGameObject(name, names);
        go->QueryComponent<Transform>()->SetPosition(position);
        go->QueryComponent<Transform>()->SetLocalScale(size);
        GetPhysicsManager2D()->SyncTransforms();
        m_Objects.push_back(go);
        return go;
    }
    static VivovEngine::Collider2D* Collider(GameObject* go)
    {
        return static_cast<VivovEngine::Collider2D*>(Scripting::ScriptingWrapperFor(go->QueryComponent<Collider2D>()));
    }
    static VivovEngine::GameObject* Wrap(GameObject* go) { return static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go)); }

    std::vector<GameObject*> m_Objects;
};

TEST_F(AreaNavigation, ContainmentOfCollidersAndObjects)
{
    GameObject* outer = Box("outer", Vector3f(0, 0, 0), Vector3f(4, 4, 1));
    GameObject* inner = Box("inner", Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1));
    GameObject* deeper = Box("deeper", Vector3f(-0.5f, 0, 5), Vector3f(1, 1, 1));
    GameObject* touching = Box("touching", Vector3f(2.5f, 0, 0), Vector3f(1, 1, 1));
    GameObject* straddling = Box("straddling", Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        GameObject* a;
        GameObject* b;
        bool inside;
    } cases[] = {
        {inner, outer, true}, {outer, inner, false}, {inner, inner, false},
        {deeper, outer, true}, {touching, outer, false}, {straddling, outer, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AreaNavigation2D::IsColliderInside(Collider(c.a), Collider(c.b)), c.inside) << c.a->GetName() << " in " << c.b->GetName();
        EXPECT_EQ(AreaNavigation2D::IsObjectInside(Wrap(c.a), Wrap(c.b)), c.inside) << c.a->GetName();
    }
    // A disabled collider counts as inside anything that has a collider.
    Collider(touching)->set_enabled(false);
    EXPECT_TRUE(AreaNavigation2D::IsObjectInside(Wrap(touching), Wrap(outer)));
}

TEST_F(AreaNavigation, ReachablePointsOfShortDirectAndLongWalks)
{
    Box("area", Vector3f(0, 0, 0), Vector3f(4, 4, 1));
    // Short segment: nothing is walked.
    VivovEngine::RaycastHit2D hit = AreaNavigation2D::FindReachablePoint(kAreaMask, false, Vector2(1, 1), Vector2(1.1f, 1));
    EXPECT_EQ(hit.point(), Vector2(1, 1));
    EXPECT_EQ(hit.collider(), nullptr);
    // Inside the area all the way: the wanted point itself.
    hit = AreaNavigation2D::FindReachablePoint(kAreaMask, false, Vector2(1, 1), Vector2(-1, 1));
    EXPECT_EQ(hit.point(), Vector2(1, 1));
    EXPECT_EQ(hit.collider(), nullptr);

    // A row of 25 small areas between the wanted and the current point: at most 21 casts, the
    // last one ending on the left border of the 21st area.
    std::vector<GameObject*> row;
    for (int i = 0; i < 25; ++i)
        row.push_back(Box("cell", Vector3f(10.5f + static_cast<float>(i), 10, 0), Vector3f(0.5f, 0.5f, 1)));
    for (bool flag : {true, false})
    {
        Physics2D::set_queriesStartInColliders(flag);
        hit = AreaNavigation2D::FindReachablePoint(kAreaMask, true, Vector2(9, 10), Vector2(40, 10));
        EXPECT_EQ(Physics2D::queriesStartInColliders(), flag);
        EXPECT_NEAR(hit.point().x, 30.25f, 1e-3);
        EXPECT_EQ(hit.collider(), Collider(row[20]));
    }
}

TEST_F(AreaNavigation, StepsStayInsideTheArea)
{
    Box("area", Vector3f(0, 0, 0), Vector3f(4, 4, 1));
    VivovEngine::RaycastHit2D hit{};
    hit.set_point(Vector2(1.9f, 0));
    hit.m_Normal = Vector2(-1, 0);
    // Far from the border: a blend of the way.
    EXPECT_EQ(AreaNavigation2D::StepTowardsHit(hit, kAreaMask, false, Vector2(0, 0), 0.5f, 1, 0.1f), Vector2(0.95f, 0));
    EXPECT_EQ(AreaNavigation2D::StepTowardsHit(hit, kAreaMask, false, Vector2(0, 0), 0.0f, 1, 0.1f), Vector2(0, 0));
    // Close to the border: slides along it.
    const Vector2 slid = AreaNavigation2D::StepTowardsHit(hit, kAreaMask, true, Vector2(1.85f, 0.05f), 1.0f, 0.5f, 0.1f);
    EXPECT_NEAR(slid.x, 1.85f, 1e-5);
    EXPECT_NEAR(slid.y, 0.05f - 0.5f * 0.70710678f, 1e-4);
    // A step out of the area is refused.
    hit.set_point(Vector2(3, 0));
    EXPECT_EQ(AreaNavigation2D::StepTowardsHit(hit, kAreaMask, false, Vector2(1.5f, 0), 1.0f, 1, 0.1f), Vector2(1.5f, 0));
}
} // namespace
