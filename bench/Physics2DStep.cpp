// bench-deps: vivov_physics2d vivov_test_support
// 1,000 boxes falling onto a ground in one 2D world: one fixed step of the engine (transform read,
// library step, depth-ordered write-back, contact report) beside the bare library step of the same
// pile.

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "tests/support/TestStartup.h"

namespace
{
constexpr int kBoxes = 1000;
constexpr int kSettleSteps = 30;

void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    TestStartup startup;
    startup.setMainThread = true;
    startup.captureLog = false;
    startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                  &RegisterTransformAccessRegistryStaticInit};
    startup.jobWorkers = 2;
    startup.bindClasses = [] {
        BindGameObjectClasses();
        BindTransformClasses();
        BindBehaviourClasses();
        BindPhysics2DClasses();
        InitializePhysics2DModule();
    };
    startup.buildMessageSupportTable = true;
    StartTestEngine(startup);
    auto* settings = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
    settings->AwakeAfterLoad(0);
}

Vector3f PilePosition(int i)
{
    return Vector3f(static_cast<float>(i % 25) * 1.1f - 13.0f, 1.0f + static_cast<float>(i / 25) * 1.1f, 0.0f);
}

void BM_EngineFixedStep(benchmark::State& state)
{
    StartEngineOnce();
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    manager.Unregister();
    manager.Register();
    std::vector<GameObject*> objects;
    const char* groundClasses[] = {"Transform", "BoxCollider2D", nullptr};
    GameObject* ground = CreateNamedGameObject("ground", groundClasses);
    ground->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(60, 1));
    objects.push_back(ground);
    const char* boxClasses[] = {"Transform", "Rigidbody2D", "BoxCollider2D", nullptr};
    for (int i = 0; i < kBoxes; ++i)
    {
        GameObject* box = CreateNamedGameObject("box", boxClasses);
        box->QueryComponent<Transform>()->SetPosition(PilePosition(i));
        objects.push_back(box);
    }
    PhysicsScene2D* scene = manager.GetDefaultPhysicsScene();
    for (int i = 0; i < kSettleSteps; ++i)
        manager.Simulate(scene, 0.02f);
    for (auto _ : state)
        manager.Simulate(scene, 0.02f);
    for (GameObject* go : objects)
        DestroyWithoutChecks(go);
}
BENCHMARK(BM_EngineFixedStep)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_LibraryStep(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    b2PolygonShape groundBox;
    groundBox.SetAsBox(30.0f, 0.5f);
    ground->CreateFixture(&groundBox, 0.0f);
    def.type = b2_dynamicBody;
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < kBoxes; ++i)
    {
        Vector3f p = PilePosition(i);
        def.position.Set(p.x, p.y);
        world.CreateBody(&def)->CreateFixture(&box, 1.0f);
    }
    for (int i = 0; i < kSettleSteps; ++i)
        world.Step(0.02f, 8, 3);
    for (auto _ : state)
        world.Step(0.02f, 8, 3);
}
BENCHMARK(BM_LibraryStep)->Unit(benchmark::kMillisecond)->Iterations(100);
} // namespace

BENCHMARK_MAIN();
