#include "Modules/Physics2D/tests/Physics2DTestFixture.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/TextureClasses.h"

using namespace physics2d_test;

namespace
{
class Physics2DEnvironment : public ::testing::Environment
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
            BindPhysics2DClasses();
            // Sprites and their renderers, which colliders fit themselves to.
            BindTextureClasses();
            BindMeshClasses();
            BindRendererClasses();
            BindSpriteClasses();
            BindSpriteRendererClasses();
            NativeClassBinding binding;
            binding.factory = &ProduceNativeObject<MessageRecorder>;
            binding.size = sizeof(MessageRecorder);
            BindNativeClass(NativeType::Skybox, binding);
            InitializePhysics2DModule();
        };
        startup.afterStaticInitialize = [] {
            for (MessageIdentifier* id : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D, &kOnTriggerEnter2D,
                                          &kOnTriggerStay2D, &kOnTriggerExit2D, &kOnJointBreak2D})
                GetMessageHandler().SetMessageHandler(&NativeType::Skybox, *id, &Record, id->parameterType);
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        g_Settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        g_Settings->Reset();
        SetManagerInContext(ManagerContext::kPhysics2DSettings, g_Settings);
        g_Settings->AwakeAfterLoad(0);
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new Physics2DEnvironment);


// ---- landing, interpolation, guards ----

TEST_F(Physics2DTest, DynamicBoxLandsOnStaticBoxAndRestsWithItsTransformWrittenBack)
{
    Make("ground", {"BoxCollider2D"}, Vector3f(0, 0, 0))->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(10, 1));
    GameObject* box = Make("box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 3, 0));
    Step(200);
    Vector3f p = Pos(box);
    EXPECT_NEAR(p.y, 1.0f, 0.05f); // half ground + half box, within the skins
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_TRUE(box->QueryComponent<Rigidbody2D>()->IsSleeping());
}

TEST_F(Physics2DTest, InterpolationGivesTheMidpointAtHalfAStepAndExtrapolationTheCurrentPoseAtZero)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    GameObject* a = Make("a", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, 0, 0));
    GameObject* b = Make("b", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(10, 0, 0));
    a->QueryComponent<Rigidbody2D>()->SetInterpolation(1);
    b->QueryComponent<Rigidbody2D>()->SetInterpolation(2);
    a->QueryComponent<Rigidbody2D>()->SetVelocity(Vector2f(10, 0));
    b->QueryComponent<Rigidbody2D>()->SetVelocity(Vector2f(10, 0));
    Step(2);
    float currentA = Pos(a).x;
    float currentB = Pos(b).x;
    EXPECT_NEAR(currentA, 0.4f, 1e-4f);
    // Half a step (0.01 s) after the last one: the clock reads 0 when no time manager exists.
    Scene()->lastSimulationTime = -0.01;
    Manager().Update();
    EXPECT_NEAR(Pos(a).x, 0.3f, 1e-4f);
    EXPECT_NEAR(Pos(b).x, currentB + 0.1f, 1e-4f);
    Scene()->lastSimulationTime = 0.0;
    Manager().Update();
    EXPECT_NEAR(Pos(b).x, currentB, 1e-5f);
    EXPECT_NEAR(Pos(a).x, 0.2f, 1e-4f); // elapsed 0: the previous pose
}

TEST_F(Physics2DTest, SimulateRefusesNegativeStepsAndReentryAndSkipsEmptyWorlds)
{
    EXPECT_TRUE(Manager().Simulate(Scene(), 0.02f)); // only the ground body
    EXPECT_EQ(Scene()->lastSimulationStep, 0.0f);
    Make("ground", {"BoxCollider2D", "Skybox"})->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(10, 1));
    GameObject* box = Make("box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 1.2f, 0));
    EXPECT_FALSE(Manager().Simulate(Scene(), -1.0f));
    EXPECT_EQ(TestLog::Count("2D Physics Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run."), 1u);
    auto* recorder = m_Objects[0]->QueryComponent<MessageRecorder>();
    bool inner = true;
    recorder->onMessage = [&](const std::string&) { inner = Manager().Simulate(Scene(), 0.02f); };
    Step(20);
    EXPECT_FALSE(inner);
    EXPECT_GE(TestLog::Count("2D Physics Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run."), 1u);
    (void)box;
}

// ---- messages ----

TEST_F(Physics2DTest, EdgeFloorDeliversEnterOnceStayWhileAwakeAndExitAfterSeparation)
{
    GameObject* floor = Make("floor", {"EdgeCollider2D", "Skybox"});
    Vector2f points[] = {Vector2f(-5, 0), Vector2f(5, 0)};
    ASSERT_TRUE(floor->QueryComponent<EdgeCollider2D>()->SetPoints(points, 2));
    GameObject* box = Make("box", {"Rigidbody2D", "BoxCollider2D", "Skybox"}, Vector3f(0, 2, 0));
    Step(150);
    EXPECT_NEAR(Pos(box).y, 0.5f, 0.05f);
    auto& got = box->QueryComponent<MessageRecorder>()->messages;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::count(got.begin(), got.end(), "OnCollisionEnter2D"), 1);
    EXPECT_GT(std::count(got.begin(), got.end(), "OnCollisionStay2D"), 0);
    EXPECT_EQ(got, floor->QueryComponent<MessageRecorder>()->messages);
    ContactFilter2D all = ContactFilter2D::NoFilter();
    EXPECT_TRUE(PhysicsQuery2D::IsTouching(box->QueryComponent<BoxCollider2D>(), all));
    EXPECT_TRUE(PhysicsQuery2D::IsTouchingLayers(box->QueryComponent<BoxCollider2D>(), 1));
    EXPECT_FALSE(PhysicsQuery2D::IsTouchingLayers(box->QueryComponent<BoxCollider2D>(), 2));
    // Asleep: no more stays.
    ASSERT_TRUE(box->QueryComponent<Rigidbody2D>()->IsSleeping());
    size_t before = got.size();
    Step(5);
    EXPECT_EQ(got.size(), before);
    // Lifted away: one exit.
    box->QueryComponent<Transform>()->SetPosition(Vector3f(0, 5, 0));
    Step(1);
    EXPECT_EQ(got.back(), "OnCollisionExit2D");
    EXPECT_FALSE(PhysicsQuery2D::IsTouching(box->QueryComponent<BoxCollider2D>(), all));
}

TEST_F(Physics2DTest, TriggerPairReachesBothCollidersAndTheParentRigidbodyObject)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    GameObject* trigger = Make("trigger", {"BoxCollider2D", "Skybox"});
    trigger->QueryComponent<BoxCollider2D>()->SetIsTrigger(true);
    GameObject* parent = Make("parent", {"Rigidbody2D", "Skybox"}, Vector3f(0, 0.2f, 0));
    GameObject* child = Make("child", {"CircleCollider2D", "Skybox"}, Vector3f(0, 0.2f, 0));
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    child->QueryComponent<CircleCollider2D>()->RecreateShapes(nullptr);
    Step(1);
    auto enter = std::vector<std::string>{"OnTriggerEnter2D"};
    EXPECT_EQ(trigger->QueryComponent<MessageRecorder>()->messages, enter);
    EXPECT_EQ(child->QueryComponent<MessageRecorder>()->messages, enter);
    EXPECT_EQ(parent->QueryComponent<MessageRecorder>()->messages, enter);
    EXPECT_EQ(parent->QueryComponent<MessageRecorder>()->arguments[0], trigger->QueryComponent<BoxCollider2D>());
    EXPECT_EQ(trigger->QueryComponent<MessageRecorder>()->arguments[0], child->QueryComponent<CircleCollider2D>());
}

TEST_F(Physics2DTest, ComponentsForgetTheirShapesAndBodiesWhenTheirWorldGoesAway)
{
    GameObject* box = Make("box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 3, 0));
    ASSERT_EQ(box->QueryComponent<BoxCollider2D>()->GetShapeCount(), 1);
    Manager().Unregister();
    EXPECT_EQ(box->QueryComponent<BoxCollider2D>()->GetShapeCount(), 0);
    EXPECT_EQ(box->QueryComponent<Rigidbody2D>()->GetBody(), nullptr);
    box->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2, 2)); // no world: nothing is built
    EXPECT_EQ(box->QueryComponent<BoxCollider2D>()->GetShapeCount(), 0);
    Manager().Register();
}

TEST(Physics2DReports, SharedContactArrayGrowsOnlyWhenTooShort)
{
    EXPECT_EQ(PhysicsManager2D::NextContactArrayLength(0, 200), 200);
    EXPECT_EQ(PhysicsManager2D::NextContactArrayLength(200, 150), 200);
    EXPECT_EQ(PhysicsManager2D::NextContactArrayLength(0, 100), 128);
    EXPECT_EQ(PhysicsManager2D::NextContactArrayLength(128, 129), 129);
}

// ---- queries ----

TEST_F(Physics2DTest, RayIntersectionReturnsCollidersInDescendingZAndOmitsMissedCrossings)
{
    Make("z0", {"BoxCollider2D"}, Vector3f(-0.3f, 0, 0));
    Make("z1", {"BoxCollider2D"}, Vector3f(0.9f, 0, 1));
    Make("z2", {"BoxCollider2D"}, Vector3f(0.8f, 0, 2));
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::GetRayIntersection(Scene(), Vector3f(0, 0, 10), Vector3f(0.1f, 0, -1), INFINITY, -1, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, m_Objects[2]->QueryComponent<BoxCollider2D>()->GetInstanceID());
    EXPECT_EQ(hits[1].collider, m_Objects[1]->QueryComponent<BoxCollider2D>()->GetInstanceID());
    EXPECT_NEAR(hits[0].point.x, 0.8f, 1e-4f);
    // Straight down the z axis: all three, descending z.
    hits.clear();
    PhysicsQuery2D::GetRayIntersection(Scene(), Vector3f(0.45f, 0, 10), Vector3f(0, 0, -1), INFINITY, -1, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, m_Objects[2]->QueryComponent<BoxCollider2D>()->GetInstanceID());
    EXPECT_EQ(hits[1].collider, m_Objects[1]->QueryComponent<BoxCollider2D>()->GetInstanceID());
    EXPECT_NEAR(hits[0].distance, 8.0f, 1e-4f);
}

TEST_F(Physics2DTest, RaycastStartInsideChainCrossingsAndInfiniteDistance)
{
    GameObject* box = Make("box", {"BoxCollider2D"});
    ContactFilter2D f = ContactFilter2D::NoFilter();
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::Raycast(Scene(), Vector2f(0, 0), Vector2f(1, 0), 5, f, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].normal.x, -1.0f);
    g_Settings->SetQueriesStartInColliders(false);
    hits.clear();
    PhysicsQuery2D::Raycast(Scene(), Vector2f(0, 0), Vector2f(1, 0), 5, f, hits);
    EXPECT_TRUE(hits.empty());
    g_Settings->SetQueriesStartInColliders(true);
    box->QueryComponent<Transform>()->SetPosition(Vector3f(0, 50, 0));
    Manager().SyncTransforms();

    GameObject* chain = Make("chain", {"EdgeCollider2D"}, Vector3f(3, 0, 0));
    Vector2f zigzag[] = {Vector2f(0, -2), Vector2f(1, 2), Vector2f(2, -2), Vector2f(3, 2)};
    chain->QueryComponent<EdgeCollider2D>()->SetPoints(zigzag, 4);
    hits.clear();
    PhysicsQuery2D::Raycast(Scene(), Vector2f(0, 0), Vector2f(2, 0), INFINITY, f, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].point.x, 3.5f, 1e-3f);
    EXPECT_NEAR(hits[0].fraction, 3.5f, 1e-2f);

    hits.clear();
    GameObject* far = Make("far", {"CircleCollider2D"}, Vector3f(0, -7.5f, 0));
    PhysicsQuery2D::Raycast(Scene(), Vector2f(0, 0), Vector2f(0, -1), INFINITY, f, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].fraction, 7.0f, 1e-2f);
    EXPECT_NEAR(hits[0].distance, 7.0f, 1e-3f);
    (void)far;
}

TEST_F(Physics2DTest, OverlapsSortByDepthTinyCirclesArePointsAndDistanceHasItsNormal)
{
    Make("high", {"CircleCollider2D"}, Vector3f(0, 0, 5));
    Make("low", {"CircleCollider2D"}, Vector3f(0.1f, 0, -5));
    Make("mid", {"BoxCollider2D"}, Vector3f(0, 0.1f, 1));
    ContactFilter2D f = ContactFilter2D::NoFilter();
    std::vector<Collider2D*> found;
    PhysicsQuery2D::OverlapPoint(Scene(), Vector2f(0, 0), f, nullptr, found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->GetGameObject(), m_Objects[1]);
    EXPECT_EQ(found[2]->GetGameObject(), m_Objects[0]);
    std::vector<Collider2D*> tiny;
    PhysicsQuery2D::OverlapCircle(Scene(), Vector2f(0.55f, 0), 1e-6f, f, tiny);
    std::vector<Collider2D*> point;
    PhysicsQuery2D::OverlapPoint(Scene(), Vector2f(0.55f, 0), f, nullptr, point);
    EXPECT_EQ(tiny, point);

    GameObject* a = Make("a", {"CircleCollider2D"}, Vector3f(100, 0, 0));
    GameObject* b = Make("b", {"CircleCollider2D"}, Vector3f(103, 0, 0));
    a->QueryComponent<CircleCollider2D>()->SetRadius(1);
    b->QueryComponent<CircleCollider2D>()->SetRadius(1);
    ColliderDistance2D d = PhysicsQuery2D::Distance(a->QueryComponent<CircleCollider2D>(), b->QueryComponent<CircleCollider2D>());
    EXPECT_EQ(d.valid, 1);
    EXPECT_NEAR(d.distance, 1.0f, 1e-4f);
    EXPECT_NEAR(d.normal.x, -1.0f, 1e-5f);
}

// ---- capsule ----

TEST(Physics2DCapsule, MassAreaInertiaRayFromInsideAndEngineType)
{
    b2CapsuleShape capsule;
    capsule.SetCapsule(b2Vec2(-1, 0), b2Vec2(1, 0), 1.0f);
    b2MassData md;
    capsule.ComputeMass(&md, 1.0f);
    const float pi = 3.1415927f;
    EXPECT_NEAR(md.mass, 4.0f + pi, 1e-5f);
    EXPECT_NEAR(Physics2D::ComputeShapeArea(capsule), 4.0f + pi, 1e-5f);
    EXPECT_NEAR(md.I, 5.0f / 3.0f + 1.5f * pi, 1e-5f);
    EXPECT_EQ(capsule.GetType(), 2);
    EXPECT_EQ(Physics2D::GetShapeType(&capsule), kShape2DCapsule);
    b2Transform xf;
    xf.SetIdentity();
    b2RayCastInput in{b2Vec2(0, 0), b2Vec2(5, 0), 1.0f};
    b2RayCastOutput out;
    EXPECT_FALSE(capsule.RayCast(&out, in, xf, 0));
    in.p1.Set(0, 5);
    in.p2.Set(0, -5);
    ASSERT_TRUE(capsule.RayCast(&out, in, xf, 0));
    EXPECT_NEAR(out.fraction, 0.4f, 1e-5f);
    EXPECT_NEAR(out.normal.y, 1.0f, 1e-5f);
    in.p1.Set(5, 0);
    in.p2.Set(-5, 0);
    ASSERT_TRUE(capsule.RayCast(&out, in, xf, 0));
    EXPECT_NEAR(out.fraction, 0.3f, 1e-5f);
}

TEST(Physics2DCapsule, ContactClassesComeFromTheEngineCells)
{
    Physics2D::InstallContactTable();
    b2World world(b2Vec2(0, 0));
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    b2ChainShape chain;
    b2Vec2 pts[] = {b2Vec2(-2, 0), b2Vec2(0, 0), b2Vec2(2, 0)};
    chain.CreateChain(pts, 3, pts[0], pts[2]);
    ground->CreateFixture(&chain, 0.0f);
    def.type = b2_dynamicBody;
    def.position.Set(0, 0.2f);
    b2Body* body = world.CreateBody(&def);
    b2CapsuleShape capsule;
    capsule.SetCapsule(b2Vec2(-0.5f, 0), b2Vec2(0.5f, 0), 0.3f);
    body->CreateFixture(&capsule, 1.0f);
    def.position.Set(0.3f, 0.6f);
    b2Body* ball = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.3f;
    ball->CreateFixture(&circle, 1.0f);
    world.Step(0.0f, 1, 1);
    int chainContacts = 0, circleContacts = 0;
    std::vector<int> children;
    for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext())
    {
        if (Physics2D::GetContactClass(c) == Physics2D::kChainAndCapsuleContact)
        {
            ++chainContacts;
            children.push_back(c->GetChildIndexA());
            EXPECT_EQ(c->GetFixtureA()->GetType(), b2Shape::e_chain);
        }
        if (Physics2D::GetContactClass(c) == Physics2D::kCapsuleAndCircleContact)
        {
            ++circleContacts;
            EXPECT_TRUE(Physics2D::IsCapsule(c->GetFixtureA()->GetShape()));
            EXPECT_TRUE(c->IsTouching());
        }
    }
    EXPECT_EQ(chainContacts, 2);
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<int>{0, 1}));
    EXPECT_EQ(circleContacts, 1);
}

// ---- tables ----

TEST(Physics2DSettingsTable, ConsistencyClampsStoredValues)
{
    auto* s = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    s->Reset();
    EXPECT_FALSE(s->GetIgnoreLayerCollision(3, 4));
    TestLog::Open();
    EXPECT_FALSE(s->GetIgnoreLayerCollision(3, 32));
    EXPECT_EQ(TestLog::Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 1u);
    TestLog::Close();
    s->PublishTuning();
    EXPECT_NEAR(GetPhysics2DTuning().maxAngularCorrection, 0.13962634f, 1e-7f);
    DestroyWithoutChecks(s);
    g_Settings->PublishTuning();
}

TEST_F(Physics2DTest, ColliderShapesFollowScaleCapsuleRulesEdgeWeldAndPolygonPieces)
{
    GameObject* c = Make("circle", {"CircleCollider2D"});
    c->QueryComponent<Transform>()->SetLocalScale(Vector3f(-3, 1, 1));
    c->QueryComponent<CircleCollider2D>()->SetRadius(2);
    Manager().SyncTransforms();
    ASSERT_EQ(c->QueryComponent<CircleCollider2D>()->GetShapeCount(), 1);
    EXPECT_NEAR(c->QueryComponent<CircleCollider2D>()->GetShapes()[0]->GetShape()->m_radius, 6.0f, 1e-5f);

    struct CapsuleCase
    {
        Vector2f size;
        int direction;
        float length;
        float radius;
        bool built;
    };
    for (const CapsuleCase& k : {CapsuleCase{Vector2f(1, 2), 0, 1.0f, 0.5f, true}, CapsuleCase{Vector2f(1, 2), 1, 0.0001f, 1.0f, true},
                                 CapsuleCase{Vector2f(0.004f, 2), 0, 0.0f, 0.0f, false}})
    {
        GameObject* go = Make("capsule", {"CapsuleCollider2D"}, Vector3f(20, 0, 0));
        auto* cap = go->QueryComponent<CapsuleCollider2D>();
        cap->SetDirection(k.direction);
        cap->SetSize(k.size);
        ASSERT_EQ(cap->GetShapeCount(), k.built ? 1 : 0);
        if (!k.built)
            continue;
        auto* shape = static_cast<const b2CapsuleShape*>(cap->GetShapes()[0]->GetShape());
        EXPECT_NEAR((shape->GetVertex2() - shape->GetVertex1()).Length(), k.length, 1e-4f);
        EXPECT_NEAR(shape->m_radius, k.radius, 1e-5f);
    }

    GameObject* e = Make("edge", {"EdgeCollider2D"}, Vector3f(40, 0, 0));
    Vector2f pts[] = {Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(1, 0)};
    ASSERT_TRUE(e->QueryComponent<EdgeCollider2D>()->SetPoints(pts, 3));
    auto* chain = static_cast<const b2ChainShape*>(e->QueryComponent<EdgeCollider2D>()->GetShapes()[0]->GetShape());
    EXPECT_EQ(chain->m_count, 2);
    EXPECT_FALSE(e->QueryComponent<EdgeCollider2D>()->SetPoints(pts, 1));

    struct PolygonCase
    {
        std::vector<Vector2f> points;
        int minPieces;
        int buildStatus;
    };
    std::vector<Vector2f> circle12;
    for (int i = 0; i < 12; ++i)
        circle12.push_back(Vector2f(std::cos(i * 0.5235988f), std::sin(i * 0.5235988f)));
    for (const PolygonCase& k :
         {PolygonCase{{Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, 2, 0}, PolygonCase{circle12, 2, 0},
          PolygonCase{{Vector2f(0, 0), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 1)}, 2, 0},
          PolygonCase{{Vector2f(0, 0), Vector2f(2000000, 0), Vector2f(0, 1)}, 0, 1}})
    {
        GameObject* go = Make("polygon", {"PolygonCollider2D"}, Vector3f(60, 0, 0));
        auto* poly = go->QueryComponent<PolygonCollider2D>();
        poly->SetPoints(k.points.data(), k.points.size());
        EXPECT_GE(poly->GetShapeCount(), k.minPieces);
        if (k.minPieces == 0)
            EXPECT_EQ(poly->GetShapeCount(), 0);
        EXPECT_EQ(poly->GetBuildStatus(), k.buildStatus);
        float area = 0.0f;
        for (b2Fixture* f : poly->GetShapes())
        {
            auto* p = static_cast<const b2PolygonShape*>(f->GetShape());
            EXPECT_LE(p->m_count, 8);
            b2MassData md;
            b2PolygonShape bare = *p;
            bare.m_radius = 0.0f;
            bare.ComputeMass(&md, 1.0f);
            area += md.mass;
        }
        if (k.points.size() == 4 && k.points[1].x == 1 && k.points[1].y == 0)
            EXPECT_NEAR(area, 1.0f, 1e-4f);
    }
}

TEST_F(Physics2DTest, MassRuleAutoMassFixedRotationAndMoveRotation)
{
    GameObject* go = Make("body", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 10, 0));
    auto* rb = go->QueryComponent<Rigidbody2D>();
    auto* box = go->QueryComponent<BoxCollider2D>();
    box->SetSize(Vector2f(2, 2));
    rb->SetMass(0);
    EXPECT_EQ(rb->GetMass(), 0.0001f);
    rb->SetUseAutoMass(true);
    box->SetDensity(3);
    EXPECT_NEAR(rb->GetMass(), 12.0f, 0.3f); // 2 x 2 box at density 3, skin included
    rb->SetMass(5);
    EXPECT_EQ(TestLog::Count("Mass cannot be set on the rigid-body when it is using auto-mass."), 1u);
    box->SetIsTrigger(true);
    EXPECT_EQ(rb->GetMass(), 1.0f); // no solid fixture: mass 1
    box->SetIsTrigger(false);
    rb->SetConstraints(kFreezeRotation);
    EXPECT_EQ(rb->GetBody()->GetInertia(), 0.0f);
    rb->SetConstraints(0);
    EXPECT_GT(rb->GetBody()->GetInertia(), 0.0f);

    g_Settings->SetGravity(Vector2f(0, 0));
    rb->GetBody()->SetTransform(rb->GetBody()->GetPosition(), 10.0f * 0.017453292f);
    rb->SetAngularVelocity(30.0f);
    rb->MoveRotation(350.0f);
    EXPECT_NEAR(rb->GetBody()->GetAngularVelocity(), -20.0f * 0.017453292f / 0.02f, 1e-3f);
    EXPECT_NEAR(rb->GetAngularVelocity(), 30.0f, 1e-3f);
    Step(1);
    EXPECT_NEAR(rb->GetBody()->GetAngle(), -10.0f * 0.017453292f, 1e-3f);
    EXPECT_NEAR(rb->GetAngularVelocity(), 30.0f, 1e-2f);
}

TEST_F(Physics2DTest, ShouldCollideMatrix)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    auto pair = [&](const char* a, const char* b) {
        GameObject* x = Make("x", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, 0, 0));
        GameObject* y = Make("y", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0.5f, 0, 0));
        auto setup = [](GameObject* go, const char* kind) {
            std::string k = kind;
            auto* rb = go->QueryComponent<Rigidbody2D>();
            if (k.find("kinematic") != std::string::npos)
                rb->SetBodyType(kRigidbodyKinematic, false);
            if (k.find("static") != std::string::npos)
                rb->SetBodyType(kRigidbodyStatic, false);
            if (k.find("full") != std::string::npos)
                rb->SetUseFullKinematicContacts(true);
            if (k.find("trigger") != std::string::npos)
                go->QueryComponent<CircleCollider2D>()->SetIsTrigger(true);
            if (k.find("layer8") != std::string::npos)
                go->SetLayer(8);
        };
        setup(x, a);
        setup(y, b);
        Step(1);
        bool touching = PhysicsQuery2D::IsTouching(x->QueryComponent<CircleCollider2D>(), ContactFilter2D::NoFilter());
        x->QueryComponent<Transform>()->SetPosition(Vector3f(1000, 1000, 0));
        y->QueryComponent<Transform>()->SetPosition(Vector3f(-1000, 1000, 0));
        Step(1);
        return touching;
    };
    EXPECT_TRUE(pair("dynamic", "dynamic"));
    EXPECT_FALSE(pair("kinematic", "kinematic"));
    EXPECT_FALSE(pair("kinematic", "static"));
    // The engine's rule for pairs without a dynamic body (the library itself never pairs them).
    {
        GameObject* x = Make("k1", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, 50, 0));
        GameObject* y = Make("k2", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, 50, 0));
        x->QueryComponent<Rigidbody2D>()->SetBodyType(kRigidbodyKinematic, false);
        y->QueryComponent<Rigidbody2D>()->SetBodyType(kRigidbodyStatic, false);
        b2Fixture* fx = x->QueryComponent<CircleCollider2D>()->GetShapes()[0];
        b2Fixture* fy = y->QueryComponent<CircleCollider2D>()->GetShapes()[0];
        WorldContactFilter2D filter(Scene());
        EXPECT_FALSE(filter.ShouldCollide(fx, fy));
        x->QueryComponent<Rigidbody2D>()->SetUseFullKinematicContacts(true);
        EXPECT_TRUE(filter.ShouldCollide(fx, fy));
        x->QueryComponent<Rigidbody2D>()->SetUseFullKinematicContacts(false);
        y->QueryComponent<CircleCollider2D>()->SetIsTrigger(true);
        fy = y->QueryComponent<CircleCollider2D>()->GetShapes()[0];
        EXPECT_TRUE(filter.ShouldCollide(fx, fy));
        x->QueryComponent<CircleCollider2D>()->SetEnabled(false);
        y->QueryComponent<Rigidbody2D>()->SetBodyType(kRigidbodyDynamic, false);
        x->QueryComponent<CircleCollider2D>()->SetEnabled(true);
    }
    g_Settings->SetIgnoreLayerCollision(8, 0, true);
    EXPECT_FALSE(pair("dynamic layer8", "dynamic"));
    g_Settings->SetIgnoreLayerCollision(8, 0, false);
    EXPECT_TRUE(pair("dynamic layer8", "dynamic"));

    GameObject* a = Make("a", {"Rigidbody2D", "CircleCollider2D"});
    GameObject* b = Make("b", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0.5f, 0, 0));
    auto* ca = a->QueryComponent<CircleCollider2D>();
    auto* cb = b->QueryComponent<CircleCollider2D>();
    Scene()->SetIgnoreCollision(ca, cb, true);
    Scene()->SetIgnoreCollision(ca, cb, true);
    Step(1);
    EXPECT_FALSE(PhysicsQuery2D::IsTouching(ca, ContactFilter2D::NoFilter()));
    Scene()->SetIgnoreCollision(ca, cb, false);
    EXPECT_FALSE(Scene()->IsIgnoredCollision(ca, cb));
    Step(2); // the pair is found again at the end of the first step
    EXPECT_TRUE(PhysicsQuery2D::IsTouching(ca, ContactFilter2D::NoFilter()));
}
} // namespace

namespace
{
TEST_F(Physics2DTest, ANewTriggerAroundASleepingBodyWakesItUnlessItStartsAsleep)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    GameObject* sleeper = Make("sleeper", {"Rigidbody2D", "CircleCollider2D", "Skybox"}, Vector3f(0, 0, 0));
    GameObject* dreamer = Make("dreamer", {"Rigidbody2D", "CircleCollider2D", "Skybox"}, Vector3f(20, 0, 0));
    dreamer->QueryComponent<Rigidbody2D>()->SetSleepMode(2);
    Step(60);
    ASSERT_TRUE(sleeper->QueryComponent<Rigidbody2D>()->IsSleeping());
    ASSERT_TRUE(dreamer->QueryComponent<Rigidbody2D>()->IsSleeping());
    for (float x : {0.0f, 20.0f})
    {
        GameObject* zone = Make("zone", {"BoxCollider2D"}, Vector3f(x, 0, 0));
        zone->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(4, 4));
        zone->QueryComponent<BoxCollider2D>()->SetIsTrigger(true);
    }
    Step(2);
    auto has = [](GameObject* go, const char* name) {
        const auto& m = go->QueryComponent<MessageRecorder>()->messages;
        return std::find(m.begin(), m.end(), name) != m.end();
    };
    EXPECT_TRUE(has(sleeper, "OnTriggerEnter2D"));
    EXPECT_FALSE(has(dreamer, "OnTriggerEnter2D"));
    EXPECT_TRUE(dreamer->QueryComponent<Rigidbody2D>()->IsSleeping());
}
} // namespace
