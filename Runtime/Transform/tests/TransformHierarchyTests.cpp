// Storage layout, slot assignment, capacity changes and scale classes.

#include <gtest/gtest.h>

#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

using namespace TransformHierarchyOps;

namespace
{
std::vector<std::pair<uint32_t, uint32_t> > g_Events; // (kind-filtered system, count)
void RecordMoved(const TransformAccess*, uint32_t count) { g_Events.push_back({1, count}); }
} // namespace

TEST(TransformHierarchy, NewStorageChainsEverySlotAsFree)
{
    TransformHierarchy* h = TransformHierarchy::Create(5, kMemTransform);
    EXPECT_EQ(h->freeHead, 0);
    EXPECT_EQ(h->pendingSlot, -1);
    const int32_t next[] = {1, 2, 3, 4, -1};
    const int32_t prev[] = {-1, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(h->orderNext[i], next[i]);
        EXPECT_EQ(h->orderPrev[i], prev[i]);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h->trs) % 16, 0u);
    TransformHierarchy::Destroy(h);
}

TEST(TransformHierarchy, EnsureHierarchyPacksTheTreeInPreOrder)
{
    Transform* root = MakeTransform("R");
    Transform* a = MakeTransform("A", root);
    Transform* a1 = MakeTransform("A1", a);
    Transform* b = MakeTransform("B", root);
    Transform::EnsureHierarchy(*root);
    TransformHierarchy* h = root->GetHierarchyInternal();
    EXPECT_EQ(h->capacity, 4u);
    EXPECT_EQ(h->freeHead, -1);
    EXPECT_EQ(root->GetTransformIndexInternal(), 0u);
    EXPECT_EQ(a->GetTransformIndexInternal(), 1u);
    EXPECT_EQ(a1->GetTransformIndexInternal(), 2u);
    EXPECT_EQ(b->GetTransformIndexInternal(), 3u);
    EXPECT_EQ(CheckHierarchyInvariants(*root), "");
    DestroyForTest(root);
}

TEST(TransformHierarchy, FreshTransformsStartWithOnlyTheHasChangedBit)
{
    // Transforms that never had a storage: built from serialized values alone.
    Transform* r = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    Transform* c = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    c->SetParentInternal(r);
    r->GetChildrenInternal().push_back(c);
    r->SetSerializedLocalValues(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    Transform::EnsureHierarchy(*c);
    TransformHierarchy* h = r->GetHierarchyInternal();
    ASSERT_EQ(h, c->GetHierarchyInternal());
    const uint64_t bit = Transform::GetHasChangedMask();
    ASSERT_NE(bit, 0u);
    EXPECT_EQ(h->changed[0], bit);
    EXPECT_EQ(h->changed[1], bit);
    EXPECT_EQ(h->scaleClass[0], static_cast<uint32_t>(kScaleClassUniform));
    EXPECT_EQ(r->GetLocalPosition(), Vector3f(1, 2, 3));
    c->CleanupBeforeDestroy();
    r->CleanupBeforeDestroy();
    DeleteObject(c);
    DeleteObject(r);
}

TEST(TransformHierarchy, ScaleClasses)
{
    struct Case
    {
        Vector3f scale;
        uint32_t expected;
    } cases[] = {
        {{1, 1, 1}, 0}, {{1.00005f, 1, 1}, 0}, {{2, 2, 2}, 1}, {{1, 2, 1}, 2},
        {{-1, 1, 1}, 6}, {{-1, -1, 1}, 2}, {{-2, -2, -2}, 6}, {{-0.0f, 1, 1}, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeScaleClass(c.scale), c.expected) << c.scale.x << "," << c.scale.y << "," << c.scale.z;
}

TEST(TransformHierarchy, WorldScaleClassCombinesTheChain)
{
    Transform* p = MakeTransform("P");
    Transform* c = MakeTransform("C", p);
    p->SetLocalScale(Vector3f(-1, 1, 1));
    c->SetLocalScale(Vector3f(1, -1, 1));
    EXPECT_EQ(c->GetWorldScaleClass(), 2u); // mirror bits cancel, non-uniform stays
    p->SetLocalScale(Vector3f(1, 2, 1));
    c->SetLocalScale(Vector3f(3, 3, 3));
    EXPECT_EQ(c->GetWorldScaleClass(), 2u); // uniform under non-uniform
    p->SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(c->GetWorldScaleClass(), 1u);
    DestroyForTest(p);
}

TEST(TransformHierarchy, AttachingGrowsTheTargetStorageToTwiceWhatItMustHold)
{
    Transform* p = MakeTransform("P");
    for (int i = 0; i < 5; ++i)
        MakeTransform("x", p);
    p->SetHierarchyCapacity(8);
    // Leave a hole so that packing is visible.
    Transform* q = MakeTransform("Q");
    Transform* q1 = MakeTransform("Q1", q);
    MakeTransform("Q2", q1);
    ASSERT_EQ(p->GetHierarchyCount(), 6);
    ASSERT_EQ(p->GetHierarchyCapacity(), 8u);
    ASSERT_TRUE(q->SetParent(p));
    EXPECT_EQ(p->GetHierarchyCapacity(), 18u);
    EXPECT_EQ(p->GetHierarchyCount(), 9);
    EXPECT_EQ(CheckHierarchyInvariants(*p), "");
    DestroyForTest(p);
}

TEST(TransformHierarchy, SetCapacityPacksAndTellsOnlyOnAChange)
{
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch::Handle handle = d.RegisterSystem("moved", TransformHierarchyChangeDispatch::kStorageMoved, &RecordMoved);
    Transform* p = MakeTransform("P");
    Transform* a = MakeTransform("A", p);
    Transform* b = MakeTransform("B", p);
    d.SetSystemInterested(*p->GetHierarchyInternal(), p->GetTransformIndexInternal(), handle, true);
    d.SetSystemInterested(*p->GetHierarchyInternal(), b->GetTransformIndexInternal(), handle, true);
    // A sibling move leaves the chain out of slot order.
    b->SetAsFirstSibling();
    g_Events.clear();
    const uint32_t capacity = p->GetHierarchyCapacity();
    p->SetHierarchyCapacity(capacity);
    EXPECT_TRUE(g_Events.empty());
    p->SetHierarchyCapacity(capacity + 10);
    ASSERT_EQ(g_Events.size(), 1u);
    EXPECT_EQ(g_Events[0].second, 2u); // interest travels with the slots
    EXPECT_EQ(b->GetTransformIndexInternal(), 1u);
    EXPECT_EQ(a->GetTransformIndexInternal(), 2u);
    EXPECT_EQ(CheckHierarchyInvariants(*p), "");
    d.UnregisterSystem(&handle);
    DestroyForTest(p);
}

TEST(TransformHierarchy, ScriptingCapacityBelowTheCountIsRaisedWithAWarning)
{
    Transform* p = MakeTransform("P");
    for (int i = 0; i < 4; ++i)
        MakeTransform("x", p);
    LogCapture log;
    p->SetHierarchyCapacityChecked(2);
    EXPECT_TRUE(log.Contains("Changing desired transform hierarchy capacity (2) to the current transform count (5)"));
    EXPECT_EQ(p->GetHierarchyCapacity(), 5u);
    DestroyForTest(p);
}

TEST(TransformHierarchy, ReleaseWritesTheLiveValuesBackIntoTheFields)
{
    Transform* p = MakeTransform("P");
    Transform* c = MakeTransform("C", p);
    c->SetLocalPosition(Vector3f(4, 5, 6));
    Transform::ReleaseHierarchy(*p);
    EXPECT_EQ(c->GetHierarchyInternal(), nullptr);
    EXPECT_EQ(c->GetSerializedLocalPosition(), Vector3f(4, 5, 6));
    Transform::EnsureHierarchy(*c);
    EXPECT_EQ(c->GetLocalPosition(), Vector3f(4, 5, 6));
    DestroyForTest(p);
}

TEST(TransformHierarchy, CloneLinksFollowTheSourceTree)
{
    Transform* r = MakeTransform("R");
    Transform* a = MakeTransform("A", r);
    MakeTransform("A1", a);
    MakeTransform("B", r);
    TransformHierarchy& src = *r->GetHierarchyInternal();
    const int32_t n = src.subtreeCount[0];
    TransformHierarchy* dst = TransformHierarchy::Create(static_cast<uint32_t>(n), kMemTransform);
    CopySubtree(src, 0, *dst, 0, 0, 0, true);
    // Clones: fresh transforms in the copied slots; parentOf comes from the source walk.
    std::vector<Transform*> sources(static_cast<size_t>(n));
    std::vector<int32_t> map(src.capacity, -1);
    int32_t s = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        sources[static_cast<size_t>(i)] = src.owner[s];
        map[static_cast<size_t>(s)] = i;
        dst->owner[i] = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        s = src.orderNext[s];
    }
    for (int32_t i = 0; i < n; ++i)
    {
        Transform* father = sources[static_cast<size_t>(i)]->GetParent();
        dst->parentOf[i] = father != nullptr ? map[father->GetTransformIndexInternal()] : -1;
    }
    RebuildCloneLinks(*dst, sources.data(), map.data(), 0);
    Transform* clone = dst->owner[0];
    ASSERT_EQ(clone->GetChildCount(), 2);
    EXPECT_EQ(clone->GetChild(0)->GetChildCount(), 1);
    EXPECT_EQ(clone->GetChild(0)->GetChild(0)->GetParent(), clone->GetChild(0));
    EXPECT_EQ(clone->GetChild(1)->GetTransformIndexInternal(), 3u);
    EXPECT_EQ(CheckHierarchyInvariants(*clone), "");
    std::vector<Transform*> clones(dst->owner, dst->owner + n);
    clone->CleanupBeforeDestroy();
    for (Transform* c : clones)
    {
        c->SetParentInternal(nullptr);
        c->GetChildrenInternal().clear_dealloc();
        DeleteObject(c);
    }
    DestroyForTest(r);
}
