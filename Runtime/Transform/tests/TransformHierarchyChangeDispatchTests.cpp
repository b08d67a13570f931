// Structure dispatch: registration limits, kinds, and one call per system with all its transforms.

#include <gtest/gtest.h>

#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
std::vector<std::vector<std::string> > g_Calls;
std::vector<uint32_t> g_Kinds;

void RecordCall(const TransformAccess* a, uint32_t n)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i)
        names.push_back(a[i].hierarchy->owner[a[i].index]->GetName());
    g_Calls.push_back(names);
}
} // namespace

TEST(StructureDispatch, ThirtyOneSystemsAtMostAndFreedSlotsAreReused)
{
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    std::vector<TransformHierarchyChangeDispatch::Handle> handles;
    const uint32_t before = d.GetRegisteredSystems();
    int free = 0;
    for (int i = 0; i < 31; ++i)
        if ((before & (1u << i)) == 0)
            ++free;
    for (int i = 0; i < free; ++i)
        handles.push_back(d.RegisterSystem("s", 1, &RecordCall));
    {
        LogCapture log;
        EXPECT_EQ(d.RegisterSystem("overflow", 1, &RecordCall), -1);
        EXPECT_TRUE(log.Contains("TransformHierarchyChangeDispatch only supports up to 31 systems"));
    }
    TransformHierarchyChangeDispatch::Handle victim = handles[0];
    const int freed = victim;
    d.UnregisterSystem(&victim);
    handles[0] = d.RegisterSystem("again", 1, &RecordCall);
    EXPECT_EQ(handles[0], freed);
    for (auto& h : handles)
        d.UnregisterSystem(&h);
    EXPECT_EQ(d.GetRegisteredSystems(), before);
}

TEST(StructureDispatch, KindsFilterAndSubtreesArriveInOneCall)
{
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch::Handle h = d.RegisterSystem("destroy+release", 40, &RecordCall);
    Transform* r = MakeTransform("R");
    Transform* a = MakeTransform("A", r);
    Transform* b = MakeTransform("B", a);
    Transform* c = MakeTransform("C", r);
    TransformHierarchy& s = *r->GetHierarchyInternal();
    for (Transform* t : {r, a, b, c})
        d.SetSystemInterested(s, t->GetTransformIndexInternal(), h, true);
    d.SetSystemInterested(s, c->GetTransformIndexInternal(), h, false);
    EXPECT_FALSE(d.GetSystemInterested(s, c->GetTransformIndexInternal(), h));

    g_Calls.clear();
    for (uint32_t kind : {1u, 2u, 4u, 16u})
        d.DispatchToSubtree(s, 0, kind);
    EXPECT_TRUE(g_Calls.empty());
    d.DispatchToSubtree(s, 0, 8);
    d.DispatchToSubtree(s, 0, 32);
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[0], (std::vector<std::string>{"R", "A", "B"}));

    g_Calls.clear();
    d.DispatchToTransformAndParents(s, static_cast<int32_t>(b->GetTransformIndexInternal()), 8);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0], (std::vector<std::string>{"B", "A", "R"}));
    g_Calls.clear();
    d.DispatchToTransformAndParents(s, -1, 8);
    d.DispatchToTransform(s, static_cast<int32_t>(c->GetTransformIndexInternal()), 8);
    EXPECT_TRUE(g_Calls.empty());

    d.UnregisterSystem(&h);
    DestroyForTest(r);
}

TEST(StructureDispatch, ReparentingTellsAParentSystemOnceForTheWholeSubtree)
{
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch::Handle h = d.RegisterSystem("parent", 4, &RecordCall);
    Transform* p = MakeTransform("P");
    Transform* t = MakeTransform("T");
    Transform* t1 = MakeTransform("T1", t);
    Transform* t2 = MakeTransform("T2", t);
    TransformHierarchy& s = *t->GetHierarchyInternal();
    for (Transform* x : {t, t1, t2})
        d.SetSystemInterested(s, x->GetTransformIndexInternal(), h, true);
    g_Calls.clear();
    ASSERT_TRUE(t->SetParent(p));
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0], (std::vector<std::string>{"T", "T1", "T2"}));
    d.UnregisterSystem(&h);
    DestroyForTest(p);
}

#include "Runtime/Transform/TransformAccessRegistry.h"

TEST(TransformAccessRegistry, AccessesFollowMovesAndEmptyOnDestroyAndRelease)
{
    Transform* p = MakeTransform("P");
    Transform* t = MakeTransform("T");
    TransformAccess slots[2];
    const int32_t positions[2] = {1, 0};
    TransformAccessArrayData array;
    array.accesses = slots;
    array.positionOfElement = positions;
    TransformAccessRegistry::Insert(t->GetInstanceID(), &array, 0);
    ASSERT_EQ(TransformAccessRegistry::CountRecords(t->GetInstanceID()), 1u);

    ASSERT_TRUE(t->SetParent(p)); // the storage moves
    EXPECT_EQ(slots[1], t->GetTransformAccessNoFence());
    EXPECT_EQ(array.accessesChanged, 1);

    array.accessesChanged = 0;
    Transform::ReleaseHierarchy(*p);
    EXPECT_EQ(slots[1].hierarchy, nullptr);
    EXPECT_EQ(array.accessesChanged, 1);
    EXPECT_EQ(TransformAccessRegistry::CountRecords(t->GetInstanceID()), 1u) << "release keeps the records";
    EXPECT_TRUE(TransformAccessRegistry::WasCleared(t->GetInstanceID()));
    TransformAccessRegistry::ForgetCleared(t->GetInstanceID());

    Transform::EnsureHierarchy(*p);
    TransformAccessRegistry::EraseArray(&array);
    TransformAccessRegistry::Insert(t->GetInstanceID(), &array, 0);
    slots[1] = t->GetTransformAccessNoFence();
    const int32_t id = t->GetInstanceID();
    DestroyForTest(t);
    EXPECT_EQ(slots[1].hierarchy, nullptr);
    EXPECT_EQ(TransformAccessRegistry::CountRecords(id), 0u) << "destroy forgets the records";
    DestroyForTest(p);
}

TEST(StructureDispatch, DestroyingASubtreeTellsItAndItsFormerParents)
{
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    g_Calls.clear();
    TransformHierarchyChangeDispatch::Handle destroyed = d.RegisterSystem("destroyed", 8, &RecordCall);
    TransformHierarchyChangeDispatch::Handle children = d.RegisterSystem("children", 2, &RecordCall);
    Transform* r = MakeTransform("R");
    Transform* a = MakeTransform("A", r);
    Transform* a1 = MakeTransform("A1", a);
    MakeTransform("B", r);
    TransformHierarchy& s = *r->GetHierarchyInternal();
    for (Transform* t : {r, a, a1})
    {
        d.SetSystemInterested(s, t->GetTransformIndexInternal(), destroyed, true);
        d.SetSystemInterested(s, t->GetTransformIndexInternal(), children, true);
    }
    g_Calls.clear();
    DestroyForTest(a);
    // The child goes first (its removal changes A's and R's children), then A itself.
    ASSERT_EQ(g_Calls.size(), 4u);
    EXPECT_EQ(g_Calls[0], (std::vector<std::string>{"A1"}));
    EXPECT_EQ(g_Calls[1], (std::vector<std::string>{"A", "R"}));
    EXPECT_EQ(g_Calls[2], (std::vector<std::string>{"A"}));
    EXPECT_EQ(g_Calls[3], (std::vector<std::string>{"R"}));
    EXPECT_EQ(r->GetHierarchyCount(), 2);
    EXPECT_EQ(CheckHierarchyInvariants(*r), "");
    d.UnregisterSystem(&destroyed);
    d.UnregisterSystem(&children);
    DestroyForTest(r);
}
