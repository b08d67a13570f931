// Change dispatch: registration limits, the queue, gathering (serial and on job workers) and
// type-derived interest.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
typedef TransformChangeDispatch::Handle Handle;

class ChangeDispatch : public ::testing::Test
{
protected:
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    void TearDown() override
    {
        for (Handle& h : m_Handles)
            d.UnregisterSystem(&h);
        for (Transform* t : m_Roots)
            DestroyForTest(t);
    }
    Handle Register(const char* name, uint32_t kinds)
    {
        m_Handles.push_back(d.RegisterSystem(name, kinds));
        return m_Handles.back();
    }
    Transform* Root(const char* name)
    {
        Transform* t = MakeTransform(name);
        m_Roots.push_back(t);
        return t;
    }
    void InterestAll(Transform* root, Handle h)
    {
        TransformHierarchy* s = root->GetHierarchyInternal();
        for (int32_t i = 0; i != -1; i = s->orderNext[i])
            d.SetSystemInterested(*s, static_cast<uint32_t>(i), h, true);
    }
    void Drain(uint64_t systems)
    {
        d.ConsumeAnyChange(systems);
    }
    std::vector<Handle> m_Handles;
    std::vector<Transform*> m_Roots;
};

struct BatchLog
{
    std::mutex lock;
    std::vector<uint32_t> sizes;
    std::vector<TransformAccess> accesses;
    int completions = 0;
};

void LogBatch(void* user, uint32_t, const TransformAccess* a, const uint64_t*, uint32_t n)
{
    BatchLog* log = static_cast<BatchLog*>(user);
    std::lock_guard<std::mutex> guard(log->lock);
    log->sizes.push_back(n);
    log->accesses.insert(log->accesses.end(), a, a + n);
}

void LogCompletion(void* user)
{
    ++static_cast<BatchLog*>(user)->completions;
}
} // namespace

TEST_F(ChangeDispatch, SixtyFourSystemsAtMostAndFreedBitsAreReused)
{
    std::vector<Handle> handles;
    const uint64_t before = d.GetRegisteredSystems();
    int free = 0;
    for (int i = 0; i < 64; ++i)
        if ((before & (1ull << i)) == 0)
            ++free;
    for (int i = 0; i < free; ++i)
        handles.push_back(d.RegisterSystem("s", 1));
    {
        LogCapture log;
        EXPECT_EQ(d.RegisterSystem("overflow", 1), -1);
        EXPECT_TRUE(log.Contains("Only up to 64 systems are supported in TransformChangeDispatch"));
    }
    Handle victim = handles[free / 2];
    const Handle freed = victim;
    d.UnregisterSystem(&victim);
    EXPECT_EQ(victim, -1);
    Handle again = d.RegisterSystem("again", 1);
    EXPECT_EQ(again, freed);
    handles[free / 2] = again;
    for (Handle& h : handles)
        d.UnregisterSystem(&h);
    EXPECT_EQ(d.GetRegisteredSystems(), before);
    Handle none = -1;
    d.UnregisterSystem(&none);
}

TEST_F(ChangeDispatch, TheHasChangedBitAloneDoesNotQueue)
{
    Transform* r = Root("R");
    Drain(~0ull);
    TransformHierarchy* h = r->GetHierarchyInternal();
    r->SetHasChanged(false);
    EXPECT_FALSE(r->GetHasChanged());
    r->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_TRUE(r->GetHasChanged());
    EXPECT_EQ(h->pendingSlot, -1);
    r->SetHasChanged(false);
    EXPECT_NE(h->changedUnion & Transform::GetHasChangedMask(), 0u) << "clearing leaves the union alone";
}

TEST_F(ChangeDispatch, AGatherLeavesOtherSystemsChangesQueued)
{
    Handle a = Register("a", TransformChangeDispatch::kPosition);
    Handle b = Register("b", TransformChangeDispatch::kPosition);
    Transform* x = Root("X");
    Transform* y = Root("Y");
    InterestAll(x, a);
    InterestAll(x, b);
    InterestAll(y, a);
    Drain(~0ull);
    y->SetLocalPosition(Vector3f(2, 0, 0));
    x->SetLocalPosition(Vector3f(1, 0, 0));
    TransformHierarchy* hx = x->GetHierarchyInternal();
    ASSERT_EQ(d.GetQueueSize(), 2u);
    ASSERT_EQ(hx->pendingSlot, 1);

    dynamic_array<TransformAccess> out(kMemTempAlloc);
    EXPECT_EQ(d.GetChangedTransforms(a, out), 2u);
    EXPECT_EQ(d.GetQueueSize(), 1u);
    EXPECT_EQ(hx->pendingSlot, 0);
    EXPECT_EQ(d.GetChangedTransforms(a, out), 0u);
    ASSERT_EQ(d.GetChangedTransforms(b, out), 1u);
    EXPECT_EQ(out[0].hierarchy, hx);
    EXPECT_EQ(d.GetQueueSize(), 0u);
    EXPECT_EQ(hx->pendingSlot, -1);
}

TEST_F(ChangeDispatch, NothingQueuedCallsOnlyTheCompletion)
{
    Handle a = Register("a", TransformChangeDispatch::kPosition);
    Drain(~0ull);
    BatchLog log;
    d.GatherChanges(1ull << a, &LogBatch, &log, &LogCompletion);
    EXPECT_EQ(log.completions, 1);
    EXPECT_TRUE(log.sizes.empty());
}

TEST_F(ChangeDispatch, ChangesComeInDepthFirstBatchesOfThirtyTwo)
{
    Handle a = Register("a", TransformChangeDispatch::kPosition);
    Transform* r = Root("R");
    std::vector<Transform*> nodes;
    Transform* parent = r;
    for (int i = 0; i < 99; ++i)
    {
        nodes.push_back(MakeTransform("n", parent));
        if (i % 10 == 9)
            parent = nodes.back();
    }
    InterestAll(r, a);
    Drain(~0ull);
    r->SetLocalPosition(Vector3f(1, 1, 1)); // the whole tree moves
    BatchLog log;
    d.GatherChanges(1ull << a, &LogBatch, &log, nullptr);
    EXPECT_EQ(log.sizes, (std::vector<uint32_t>{32, 32, 32, 4}));
    const std::vector<Transform*> order = ChainOrder(*r);
    ASSERT_EQ(log.accesses.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(log.accesses[i].hierarchy->owner[log.accesses[i].index], order[i]);
}

TEST_F(ChangeDispatch, ManyHierarchiesGatherInParallelJobs)
{
    Handle a = Register("a", TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation);
    Handle b = Register("b", TransformChangeDispatch::kPosition);
    std::vector<Transform*> roots;
    for (int i = 0; i < 50; ++i)
    {
        Transform* r = Root("R");
        MakeTransform("C", r);
        InterestAll(r, a);
        if (i % 3 == 0)
            InterestAll(r, b);
        roots.push_back(r);
    }
    Drain(~0ull);
    for (Transform* r : roots)
        r->SetLocalPosition(Vector3f(3, 0, 0));
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    EXPECT_EQ(d.GetChangedTransformsAndMasks(1ull << a, out, masks), 100u);
    for (uint64_t m : masks)
        EXPECT_EQ(m, 1ull << a);
    // Only the storages b still wants are left, each once and correctly numbered.
    EXPECT_EQ(d.GetQueueSize(), 17u);
    for (size_t i = 0; i < d.GetQueueSize(); ++i)
        EXPECT_EQ(d.GetQueuedHierarchy(i)->pendingSlot, static_cast<int32_t>(i));
    EXPECT_EQ(d.GetChangedTransforms(b, out), 34u);
    EXPECT_EQ(d.GetQueueSize(), 0u);
}

TEST_F(ChangeDispatch, LosingInterestDropsThePendingChange)
{
    Handle typed = d.RegisterSystemForType("typed", &NativeType::Light, TransformChangeDispatch::kPosition);
    m_Handles.push_back(typed);
    Handle manual = Register("manual", TransformChangeDispatch::kPosition);
    Transform* r = Root("R");
    TransformHierarchy* h = r->GetHierarchyInternal();
    EXPECT_FALSE(d.GetSystemInterested(*h, 0, typed));
    Vivov::Component* light = AddComponent(*r->GetGameObject(), &NativeType::Light, nullptr, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(d.GetSystemInterested(*h, 0, typed));
    d.SetSystemInterested(*h, 0, manual, true);
    r->SetLocalPosition(Vector3f(5, 5, 5));
    const uint64_t both = (1ull << typed) | (1ull << manual);
    EXPECT_EQ(h->changed[0] & both, both);

    r->GetGameObject()->RemoveComponentAtIndex(r->GetGameObject()->GetComponentIndex(light));
    DeleteObject(light);
    EXPECT_FALSE(d.GetSystemInterested(*h, 0, typed));
    EXPECT_EQ(h->changed[0] & both, 1ull << manual) << "explicit interest survives";
    d.SetSystemInterested(*h, 0, manual, false);
    EXPECT_EQ(h->changed[0] & both, 0u);
}

TEST_F(ChangeDispatch, DestroyingAQueuedStorageMovesTheLastIntoItsPlace)
{
    Handle a = Register("a", TransformChangeDispatch::kPosition);
    Transform* x = Root("X");
    Transform* y = Root("Y");
    Transform* z = Root("Z");
    for (Transform* t : {x, y, z})
        InterestAll(t, a);
    Drain(~0ull);
    for (Transform* t : {x, y, z})
        t->SetLocalPosition(Vector3f(9, 9, 9));
    ASSERT_EQ(d.GetQueueSize(), 3u);
    m_Roots.erase(m_Roots.begin());
    DestroyForTest(x);
    ASSERT_EQ(d.GetQueueSize(), 2u);
    EXPECT_EQ(d.GetQueuedHierarchy(0), z->GetHierarchyInternal());
    EXPECT_EQ(z->GetHierarchyInternal()->pendingSlot, 0);
}

// A system that takes over a freed bit must not inherit the interest and pending changes of the
// system that held it before.
TEST_F(ChangeDispatch, AFreedBitCarriesNoStaleMarksToItsNextOwner)
{
    Handle old = d.RegisterSystem("old", TransformChangeDispatch::kPosition);
    Transform* r = Root("R");
    InterestAll(r, old);
    r->SetLocalPosition(Vector3f(1, 2, 3));
    TransformHierarchy* h = r->GetHierarchyInternal();
    const Handle bit = old;
    ASSERT_NE(h->changed[0] & (1ull << bit), 0u);
    d.UnregisterSystem(&old);
    Handle next = Register("next", TransformChangeDispatch::kPosition);
    ASSERT_EQ(next, bit);
    EXPECT_FALSE(d.GetSystemInterested(*h, 0, next));
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    EXPECT_EQ(d.GetChangedTransforms(next, out), 0u);
}

#include <chrono>
#include <thread>

#include "Runtime/Jobs/JobQueue.h"

namespace
{
struct LateWriter
{
    TransformHierarchy* h;
    int32_t slot;
    uint64_t bit;
};

// A job that writes a change into a storage, as animation jobs do.
void WriteLate(void* user)
{
    LateWriter* w = static_cast<LateWriter*>(user);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    w->h->changed[w->slot] |= w->bit;
    w->h->changedUnion |= w->bit;
}
} // namespace

TEST_F(ChangeDispatch, GatheringWaitsForTheJobsOfEachStorage)
{
    Handle a = Register("a", TransformChangeDispatch::kPosition);
    std::vector<Transform*> roots;
    for (int i = 0; i < 8; ++i)
    {
        Transform* r = Root("R");
        MakeTransform("C", r);
        InterestAll(r, a);
        roots.push_back(r);
    }
    Drain(~0ull);
    for (Transform* r : roots)
        r->SetLocalPosition(Vector3f(1, 1, 1)); // root and child changed in every storage
    TransformHierarchy* h = roots[5]->GetHierarchyInternal();
    const uint64_t bit = 1ull << a;
    h->changed[1] &= ~bit; // only the job will mark the child again
    LateWriter writer{h, 1, bit};
    ScheduleJob(h->fence, &WriteLate, &writer, kJobScheduleImmediate);
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    EXPECT_EQ(d.GetChangedTransforms(a, out), 16u);
    EXPECT_TRUE(h->fence.IsEmpty());
}

TEST_F(ChangeDispatch, CapacityBelowTheCountIsRaisedToTheCount)
{
    Transform* r = Root("R");
    MakeTransform("A", r);
    MakeTransform("B", r);
    r->SetHierarchyCapacity(1);
    EXPECT_EQ(r->GetHierarchyCapacity(), 3u);
    EXPECT_EQ(CheckHierarchyInvariants(*r), "");
}

// When a tree's storage is rebuilt (here: a root joins another tree), each transform's interest
// is gathered again from its components: a component of a watched type brings that system's
// interest, and a transform with none of them gets no typed interest.
TEST_F(ChangeDispatch, RebuiltStorageGathersTypedInterestFromComponents)
{
    Handle light = d.RegisterSystemForType("light", &NativeType::Light, TransformChangeDispatch::kPosition);
    m_Handles.push_back(light);
    Handle collider = d.RegisterSystemForType("collider", &NativeType::BoxCollider, TransformChangeDispatch::kPosition);
    m_Handles.push_back(collider);
    struct Case
    {
        const TypeRecord* component;
        bool lightWanted, colliderWanted;
    };
    const Case cases[] = {
        {&NativeType::Light, true, false},
        {&NativeType::BoxCollider, false, true},
        {&NativeType::MeshFilter, false, false},
        {nullptr, false, false},
    };
    Transform* top = Root("Top");
    for (const Case& c : cases)
    {
        // Not a tracked root: it is destroyed with the tree it joins.
        Transform* r = MakeTransform("R");
        if (c.component != nullptr)
            ASSERT_NE(AddComponent(*r->GetGameObject(), c.component, nullptr, nullptr), nullptr);
        ASSERT_TRUE(r->SetParent(top));
        TransformHierarchy* h = r->GetHierarchyInternal();
        ASSERT_EQ(h, top->GetHierarchyInternal());
        const int32_t slot = static_cast<int32_t>(r->GetTransformIndexInternal());
        EXPECT_EQ(d.GetSystemInterested(*h, slot, light), c.lightWanted);
        EXPECT_EQ(d.GetSystemInterested(*h, slot, collider), c.colliderWanted);
        EXPECT_FALSE(d.GetSystemInterested(*h, 0, light) || d.GetSystemInterested(*h, 0, collider)) << "the bare root wants nothing";
    }
}
