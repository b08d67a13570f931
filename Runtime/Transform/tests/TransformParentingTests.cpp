// vivov: own unit (its file-scope names clash with other test files in a batch)
// Re-parenting, sibling order, detaching, root lists and the structure events they send.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
const float kPi = 3.14159265358979f;

struct Dispatch
{
    uint32_t kind;
    std::vector<std::string> names;
};
std::vector<Dispatch> g_Dispatches;

template<uint32_t Kind>
void Record(const TransformAccess* a, uint32_t n)
{
    Dispatch d{Kind, {}};
    for (uint32_t i = 0; i < n; ++i)
        d.names.push_back(a[i].hierarchy->owner[a[i].index]->GetName());
    g_Dispatches.push_back(d);
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

std::vector<std::string> Names(const std::vector<Transform*>& ts)
{
    std::vector<std::string> out;
    for (Transform* t : ts)
        out.push_back(t->GetName());
    return out;
}

class Parenting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
        m_Parent = d.RegisterSystem("parent", 4, &Record<4>);
        m_Moved = d.RegisterSystem("moved", 1, &Record<1>);
        m_Children = d.RegisterSystem("children", 2, &Record<2>);
        g_Dispatches.clear();
        g_OnTestMessage = nullptr;
    }
    void TearDown() override
    {
        g_OnTestMessage = nullptr;
        TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
        d.UnregisterSystem(&m_Parent);
        d.UnregisterSystem(&m_Moved);
        d.UnregisterSystem(&m_Children);
        for (Transform* t : m_Roots)
            DestroyForTest(t);
    }
    Transform* Root(const char* name)
    {
        Transform* t = MakeTransform(name);
        m_Roots.push_back(t);
        return t;
    }
    void Interested(Transform* t)
    {
        TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
        for (TransformHierarchyChangeDispatch::Handle h : {m_Parent, m_Moved, m_Children})
            d.SetSystemInterested(*t->GetHierarchyInternal(), t->GetTransformIndexInternal(), h, true);
    }
    TransformHierarchyChangeDispatch::Handle m_Parent = -1, m_Moved = -1, m_Children = -1;
    std::vector<Transform*> m_Roots;
};
} // namespace

TEST_F(Parenting, SameParentAndCyclesChangeNothing)
{
    Transform* p = Root("P");
    Transform* c = MakeTransform("C", p);
    Transform* g = MakeTransform("G", c);
    int messages = 0;
    g_OnTestMessage = [&](Object*, int) { ++messages; };
    AddComponent(*c->GetGameObject(), &NativeType::MeshFilter, nullptr, nullptr);
    LogCapture log;
    EXPECT_TRUE(c->SetParent(p));
    EXPECT_FALSE(c->SetParent(c));
    EXPECT_FALSE(c->SetParent(g));
    EXPECT_EQ(messages, 0);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(c->GetParent(), p);
}

TEST_F(Parenting, WithinOneStorageOnlyTheChainMoves)
{
    Transform* p = Root("P");
    Transform* a = MakeTransform("A", p);
    Transform* b = MakeTransform("B", p);
    Transform* a1 = MakeTransform("A1", a);
    Interested(a);
    Interested(a1);
    TransformHierarchy* h = p->GetHierarchyInternal();
    g_Dispatches.clear();
    ASSERT_TRUE(a->SetParent(b));
    EXPECT_EQ(p->GetHierarchyInternal(), h);
    EXPECT_EQ(Names(ChainOrder(*p)), (std::vector<std::string>{"P", "B", "A", "A1"}));
    ASSERT_FALSE(g_Dispatches.empty());
    EXPECT_EQ(g_Dispatches[0].kind, 4u);
    EXPECT_EQ(g_Dispatches[0].names, (std::vector<std::string>{"A", "A1"}));
    EXPECT_EQ(CheckHierarchyInvariants(*p), "");
}

TEST_F(Parenting, AttachingARootMovesItsTreeAndFreesItsStorage)
{
    Transform* p = Root("P");
    Transform* p1 = MakeTransform("P1", p);
    MakeTransform("P11", p1);
    Transform* q = Root("Q");
    Transform* q1 = MakeTransform("Q1", q);
    Interested(q);
    Interested(q1);
    g_Dispatches.clear();
    ASSERT_TRUE(q->SetParent(p));
    m_Roots.pop_back();
    EXPECT_EQ(q->GetHierarchyInternal(), p->GetHierarchyInternal());
    // Last child, after all former descendants.
    EXPECT_EQ(p->GetChild(p->GetChildCount() - 1), q);
    EXPECT_EQ(Names(ChainOrder(*p)), (std::vector<std::string>{"P", "P1", "P11", "Q", "Q1"}));
    int parentEvents = 0, movedEvents = 0;
    for (const Dispatch& d : g_Dispatches)
    {
        if (d.kind == 4)
            ++parentEvents;
        if (d.kind == 1)
            ++movedEvents;
    }
    EXPECT_EQ(parentEvents, 1);
    EXPECT_EQ(movedEvents, 1);
    EXPECT_EQ(CheckHierarchyInvariants(*p), "");
}

TEST_F(Parenting, DetachingCreatesAnExactlySizedStorage)
{
    Transform* p = Root("P");
    Transform* a = MakeTransform("A", p);
    MakeTransform("A1", a);
    MakeTransform("A2", a);
    MakeTransform("B", p);
    ASSERT_TRUE(a->SetParent(nullptr));
    m_Roots.push_back(a);
    EXPECT_NE(a->GetHierarchyInternal(), p->GetHierarchyInternal());
    EXPECT_EQ(a->GetHierarchyCapacity(), 3u);
    EXPECT_EQ(a->GetHierarchyCount(), 3);
    EXPECT_EQ(p->GetHierarchyCount(), 2);
    EXPECT_EQ(CheckHierarchyInvariants(*a), "");
    EXPECT_EQ(CheckHierarchyInvariants(*p), "");
}

TEST_F(Parenting, SiblingIndexOutOfRangeMeansLast)
{
    Transform* p = Root("P");
    Transform* a = MakeTransform("A", p);
    MakeTransform("B", p);
    MakeTransform("C", p);
    for (int index : {-1, 1000})
    {
        a->SetAsFirstSibling();
        a->SetSiblingIndex(index);
        EXPECT_EQ(a->GetSiblingIndex(), 2);
        EXPECT_EQ(Names(ChainOrder(*p)), (std::vector<std::string>{"P", "B", "C", "A"}));
    }
    int messages = 0;
    AddComponent(*p->GetGameObject(), &NativeType::MeshFilter, nullptr, nullptr);
    g_OnTestMessage = [&](Object*, int) { ++messages; };
    a->SetSiblingIndex(2);
    EXPECT_EQ(messages, 0);
    a->SetSiblingIndex(1);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(Names(ChainOrder(*p)), (std::vector<std::string>{"P", "B", "A", "C"}));
    EXPECT_EQ(CheckHierarchyInvariants(*p), "");
}

TEST_F(Parenting, WorldPositionStaysOrLocalValuesStay)
{
    Transform* p = Root("P");
    p->SetLocalScale(Vector3f(2, 2, 2));
    p->SetLocalRotation(Quaternionf(0, std::sin(kPi / 4), 0, std::cos(kPi / 4)));
    p->SetLocalPosition(Vector3f(5, 0, 0));
    Transform* t = MakeTransform("T", p);
    t->SetPosition(Vector3f(1, 2, 3));
    Transform* q = Root("Q");
    ASSERT_TRUE(t->SetParent(q, Transform::kWorldPositionStays));
    ExpectNear(t->GetPosition(), Vector3f(1, 2, 3));
    ExpectNear(t->GetLocalPosition(), Vector3f(1, 2, 3));
    ExpectNear(t->GetLocalScale(), Vector3f(2, 2, 2));

    ASSERT_TRUE(t->SetParent(p, Transform::kWorldPositionStays));
    ExpectNear(t->GetLocalScale(), Vector3f(1, 1, 1)); // half of the former world scale
    ExpectNear(t->GetPosition(), Vector3f(1, 2, 3));

    const Vector3f local = t->GetLocalPosition();
    ASSERT_TRUE(t->SetParent(q, Transform::kLocalPositionStays));
    EXPECT_EQ(t->GetLocalPosition(), local);
    ExpectNear(t->GetPosition(), local);
}

TEST_F(Parenting, DetachChildrenKeepsOrderAndWorldPositions)
{
    Transform* p = Root("P");
    p->SetLocalPosition(Vector3f(1, 1, 1));
    Transform* c[3];
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
    {
        c[i] = MakeTransform(names[i], p);
        c[i]->SetLocalPosition(Vector3f(static_cast<float>(i), 0, 0));
    }
    TestScenes scenes;
    p->LinkToSceneRootList(scenes.First());
    p->DetachChildren();
    EXPECT_EQ(p->GetChildCount(), 0);
    for (int i = 0; i < 3; ++i)
    {
        m_Roots.push_back(c[i]);
        EXPECT_EQ(c[i]->GetParent(), nullptr);
        ExpectNear(c[i]->GetPosition(), Vector3f(1.0f + i, 1, 1));
    }
    // Each new root joined the former scene's root list, in order.
    EXPECT_EQ(Names(scenes.Roots(scenes.First())), (std::vector<std::string>{"P", "A", "B", "C"}));
    ASSERT_TRUE(c[1]->SetParent(c[0]));
    EXPECT_EQ(Names(scenes.Roots(scenes.First())), (std::vector<std::string>{"P", "A", "C"}));
    m_Roots.erase(m_Roots.begin() + static_cast<long>(m_Roots.size()) - 2);
    for (Transform* t : {p, c[0], c[2]})
        t->UnlinkFromSceneRootList();
}

TEST_F(Parenting, RefusalsAreLoggedAndChangeNothing)
{
    Transform* p = Root("P");
    Transform* t = Root("T");
    p->GetGameObject()->MarkWillBeDestroyed();
    LogCapture log;
    EXPECT_FALSE(t->SetParent(p));
    EXPECT_TRUE(log.Contains("Cannot set the parent of the GameObject 'T' while its new parent 'P' is being destroyed"));
    EXPECT_EQ(t->GetParent(), nullptr);
}

// A script that destroys the transform (or its new parent) while being told of the coming change
// must not leave the re-parenting working on freed objects.
TEST_F(Parenting, DestroyedDuringTheBeforeMessageStopsTheChange)
{
    Transform* p = Root("P");
    Transform* t = MakeTransform("T");
    AddComponent(*t->GetGameObject(), &NativeType::MeshFilter, nullptr, nullptr);
    GameObject* victim = t->GetGameObject();
    g_OnTestMessage = [&](Object*, int id) {
        if (id == kOnBeforeTransformParentChanged.messageID && victim != nullptr)
        {
            GameObject* v = victim;
            victim = nullptr;
            DestroyForTest(v);
        }
    };
    EXPECT_FALSE(t->SetParent(p));
    EXPECT_EQ(p->GetChildCount(), 0);
    EXPECT_EQ(CheckHierarchyInvariants(*p), "");

    Transform* u = MakeTransform("U");
    m_Roots.push_back(u);
    Transform* q = MakeTransform("Q");
    AddComponent(*u->GetGameObject(), &NativeType::MeshFilter, nullptr, nullptr);
    victim = q->GetGameObject();
    EXPECT_FALSE(u->SetParent(q));
    EXPECT_EQ(u->GetParent(), nullptr);
}

TEST_F(Parenting, ChildrenChangedEventsGoUpTheChainNearestFirst)
{
    Transform* r = Root("R");
    Transform* a = MakeTransform("A", r);
    Transform* b = MakeTransform("B", a);
    Transform* c = MakeTransform("C", b);
    Interested(r);
    Interested(b);
    Interested(c);
    g_Dispatches.clear();
    Transform* x = MakeTransform("X", c);
    std::vector<std::string> chain;
    for (const Dispatch& d : g_Dispatches)
        if (d.kind == 2)
            chain = d.names;
    EXPECT_EQ(chain, (std::vector<std::string>{"C", "B", "R"}));
    (void)x;
}

// Random re-parenting and sibling moves keep every storage invariant and every world position.
TEST_F(Parenting, RandomEditsKeepTheStoragesConsistent)
{
    std::mt19937 rng(7);
    std::vector<Transform*> all;
    for (int i = 0; i < 40; ++i)
    {
        Transform* parent = (i < 4 || all.empty()) ? nullptr : all[rng() % all.size()];
        Transform* t = MakeTransform("n", parent);
        t->SetLocalPosition(Vector3f(static_cast<float>(rng() % 7), static_cast<float>(rng() % 5), 1));
        t->SetLocalScale(Vector3f(1.0f + (rng() % 3), 1.0f + (rng() % 3), 1));
        all.push_back(t);
    }
    for (int step = 0; step < 300; ++step)
    {
        Transform* t = all[rng() % all.size()];
        const int what = static_cast<int>(rng() % 4);
        if (what == 0)
        {
            t->SetSiblingIndex(static_cast<int>(rng() % 5) - 1);
        }
        else
        {
            Transform* p = what == 1 ? nullptr : all[rng() % all.size()];
            const Vector3f before = t->GetPosition();
            const bool keep = (rng() % 2) == 0;
            if (t->SetParent(p, keep ? Transform::kWorldPositionStays : Transform::kLocalPositionStays) && keep &&
                t->GetWorldScaleClass() == 0 && p != nullptr && p->GetWorldScaleClass() == 0)
                ExpectNear(t->GetPosition(), before, 1e-3f);
        }
        ASSERT_EQ(CheckHierarchyInvariants(*t), "") << "step " << step;
    }
    for (Transform* t : all)
        ASSERT_EQ(CheckHierarchyInvariants(*t), "");
    std::vector<Transform*> roots;
    for (Transform* t : all)
        if (t->GetParent() == nullptr)
            roots.push_back(t);
    for (Transform* t : roots)
        DestroyForTest(t);
}
