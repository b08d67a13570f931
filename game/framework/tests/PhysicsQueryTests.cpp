// The physics companion's queries over the engine's 2D physics: the two-ray support query, the
// target casts and the front-most interactive object under a point.
// vivov: own unit

#include <gtest/gtest.h>

#include "game/framework/core/NeighbourServices.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/PhysicsQueries.h"
#include "game/framework/tests/DropTargetTestSupport.h"

using namespace GameFramework;
using namespace DropTest;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace
{
constexpr int32_t kItemLayer = 8;
constexpr int32_t kGround = ~((1 << kItemLayer) | (1 << 2));

class PhysicsQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Install();
        Neighbours() = NeighbourServices();
        Bridge().onCheckHolderFit = nullptr;
        Bridge().targetLayers = -5;
        Log().clear();
    }
    void TearDown() override
    {
        for (VivovEngine::Component* c : m_Made)
            Destroy(c);
    }
    ObjectHolder* Holder(const char* name, float x, float y, float w)
    {
        GameObject* go = MakeWorldObject(name);
        VivovEngine::GameObject* g = FrameworkTest::WrapObject(go);
        g->transform()->set_position(Vector3{x, y, 0});
        auto* box = g->AddComponent<VivovEngine::BoxCollider2D>();
        box->set_size(Vector2{w, 0.2f});
        auto* h = static_cast<ObjectHolder*>(AddWorldScript(*go, Managed::ManagedClassOf<ObjectHolder>::Get())->GetInstance());
        m_Made.push_back(h);
        FrameworkTest::SyncPhysics();
        return h;
    }
    TestDraggable* Falling(const char* name, float x, float y)
    {
        TestDraggable* d = MakeItem(name, x, y, 0.5f, 0.5f);
        d->gameObject()->set_layer(kItemLayer);
        d->physics->groundLayers = kGround;
        m_Made.push_back(d);
        FrameworkTest::SyncPhysics();
        return d;
    }
    std::vector<VivovEngine::Component*> m_Made;
};
} // namespace

TEST_F(PhysicsQueryTest, SupportNeedsBothRaysAndTakesTheNearerHit)
{
    ObjectHolder* table = Holder("table", 0, 0, 4);
    TestDraggable* cup = Falling("cup", 0, 2);
    float lastY = -1;
    EXPECT_EQ(PhysicsQueries::FindHolderBelow(cup->physics, false, nullptr, 0, lastY), table);
    EXPECT_NEAR(lastY, 0.1f, 1e-4f) << "the table's top";
    EXPECT_NEAR(table->QueryHit.y, 0.1f, 1e-4f);
    EXPECT_NEAR(table->QueryOrigin.x, 0.25f, 1e-4f) << "equal distances: the right ray";
    EXPECT_NEAR(table->QueryOrigin.y, 1.75f, 1e-4f);
    EXPECT_EQ(table->QueryCollider, table->Collider());
    EXPECT_FALSE(table->ContainsQueryOrigin());

    // Hanging over the edge: only the left ray hits.
    cup->transform()->set_position(Vector3{2.1f, 2, 0});
    FrameworkTest::SyncPhysics();
    EXPECT_EQ(PhysicsQueries::FindHolderBelow(cup->physics, false, nullptr, 0, lastY), nullptr);
    EXPECT_EQ(lastY, 0.0f);

    // Two holders under the two corners: the nearer one, the lower holder loses.
    ObjectHolder* low = Holder("low", 10.0f, -1.0f, 0.4f);
    ObjectHolder* high = Holder("high", 10.5f, 0.0f, 0.4f);
    cup->transform()->set_position(Vector3{10.25f, 2, 0});
    FrameworkTest::SyncPhysics();
    EXPECT_EQ(PhysicsQueries::FindHolderBelow(cup->physics, false, nullptr, 0, lastY), high);
    (void)low;
}

TEST_F(PhysicsQueryTest, IgnoredObjectsAreSkippedAndGetTheirLayersBack)
{
    ObjectHolder* floor = Holder("floor", 0, -3, 8);
    ObjectHolder* table = Holder("table", 0, 0, 4);
    table->gameObject()->set_layer(5);
    TestDraggable* cup = Falling("cup", 0, 2);
    auto* ignore = Managed::List<VivovEngine::Component*>::New();
    ignore->Add(table);
    ignore->Add(table);
    float lastY = 0;
    EXPECT_EQ(PhysicsQueries::FindHolderBelow(cup->physics, true, ignore, 0, lastY), floor);
    EXPECT_EQ(table->gameObject()->layer(), 5) << "listed twice, restored once";
    EXPECT_EQ(PhysicsQueries::FindHolderBelow(cup->physics, true, nullptr, 0, lastY), table);
}

namespace
{
int g_FitChecks = 0;
void SearchAgainBelow(VivovEngine::Component* physics, ObjectHolder*)
{
    // A holder that refuses the object and is searched again from the same place: the query
    // finds it again, and must still end.
    ++g_FitChecks;
    float y = 0;
    PhysicsQueries::FindHolderBelow(physics, false, nullptr, 0, y);
}
} // namespace

TEST_F(PhysicsQueryTest, ARefusingHolderIsCheckedOncePerQuery)
{
    ObjectHolder* table = Holder("table", 0, 0, 4);
    TestDraggable* cup = Falling("cup", 0, 2);
    g_FitChecks = 0;
    Bridge().onCheckHolderFit = &SearchAgainBelow;
    float lastY = 0;
    EXPECT_EQ(PhysicsQueries::FindHolderBelow(cup->physics, false, nullptr, 0, lastY), table) << "the check does not change the result";
    EXPECT_EQ(g_FitChecks, 1);
    EXPECT_EQ(PhysicsQueries::FindHolderBelow(cup->physics, false, nullptr, 0, lastY), table);
    EXPECT_EQ(g_FitChecks, 2) << "a new query checks again";
}

TEST_F(PhysicsQueryTest, SolidColliderIsTheFirstNonTrigger)
{
    TestDraggable* cup = Falling("cup", 0, 2);
    VivovEngine::Collider2D* cache = nullptr;
    EXPECT_EQ(PhysicsQueries::SolidCollider(cup->physics, cache), cup->physics->solid);
    EXPECT_EQ(cache, cup->physics->solid);
    cup->physics->solid->set_isTrigger(true);
    EXPECT_EQ(PhysicsQueries::SolidCollider(cup->physics, cache), cup->physics->solid) << "a live cache is kept";
    cache = nullptr;
    EXPECT_EQ(PhysicsQueries::SolidCollider(cup->physics, cache), nullptr) << "all triggers: none, searched again next time";
}

TEST_F(PhysicsQueryTest, TargetCastsSkipTheObjectsOwnCollidersAndFollowTheShape)
{
    Socket* near = MakeSocket("near", "Hand", 0.5f, 0, 1, 1);
    Socket* far = MakeSocket("far", "Hand", 5, 0, 1, 1);
    m_Made.push_back(near);
    m_Made.push_back(far);
    TestDraggable* cup = Falling("cup", 0, 0);
    // The dragged object carries a socket of its own.
    auto* ownSocket = static_cast<Socket*>(AddWorldScript(*static_cast<GameObject*>(cup->gameObject()->GetNativePointer()),
                                                          Managed::ManagedClassOf<Socket>::Get())
                                               ->GetInstance());
    (void)ownSocket;
    cup->physics->shape = static_cast<uint8_t>(TargetShapeKind::CirclePosition);
    auto* found = PhysicsQueries::FindTargets(cup->physics, false, Vector2{0, 0}, 0.3f);
    ASSERT_EQ(found->GetCount(), 1);
    EXPECT_EQ(found->Get(0), near);
    found = PhysicsQueries::FindTargets(cup->physics, true, Vector2{5, 0}, 0.3f);
    ASSERT_EQ(found->GetCount(), 1) << "at a point the shape setting does not count";
    EXPECT_EQ(found->Get(0), far);
    cup->physics->shape = 7;
    EXPECT_EQ(PhysicsQueries::FindTargets(cup->physics, false, Vector2{0, 0}, 0.3f)->GetCount(), 0);
    EXPECT_EQ(PhysicsQueries::FindInteractableAt(cup->physics, Vector2{0, 0}), nullptr);
    cup->physics->shape = static_cast<uint8_t>(TargetShapeKind::ColliderBounds);
    found = PhysicsQueries::FindTargets(cup->physics, false, Vector2{0, 0}, 0.0f);
    ASSERT_EQ(found->GetCount(), 1) << "the main collider's bounds reach the near socket";
}

TEST_F(PhysicsQueryTest, FindInteractableAtTakesTheFrontMostTriggerOfAnotherObject)
{
    TestDraggable* cup = Falling("cup", 0, 0);
    cup->physics->shape = static_cast<uint8_t>(TargetShapeKind::CirclePoint);
    TestDraggable* back = MakeItem("back", 3, 0, 1, 1);
    TestDraggable* front = MakeItem("front", 3.2f, 0, 1, 1);
    m_Made.push_back(back);
    m_Made.push_back(front);
    back->SetSortingOrder(1);
    front->SetSortingOrder(4);
    EXPECT_EQ(PhysicsQueries::FindInteractableAt(cup->physics, Vector2{3.1f, 0}), front);
    front->SetSortingOrder(0);
    EXPECT_EQ(PhysicsQueries::FindInteractableAt(cup->physics, Vector2{3.1f, 0}), back);
    EXPECT_EQ(PhysicsQueries::FindInteractableAt(cup->physics, Vector2{0, 0}), nullptr) << "never the object itself";
    back->physics->main->set_isTrigger(false);
    front->physics->main->set_isTrigger(false);
    EXPECT_EQ(PhysicsQueries::FindInteractableAt(cup->physics, Vector2{3.1f, 0}), nullptr) << "solid colliders mark nothing";
}
