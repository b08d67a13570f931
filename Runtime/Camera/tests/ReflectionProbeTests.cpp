// Probe anchors: counted sharing, late loading, re-parenting and moves seen at the next Update.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/tests/CameraTestFixture.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

using namespace camera_test;

namespace
{
class AnchorTest : public CameraTest
{
protected:
    Transform* MakeTransform(const char* name, Vector3f position)
    {
        const char* names[] = {"Transform", nullptr};
        GameObject* go = CreateNamedGameObject(name, names);
        m_Objects.push_back(go);
        Transform* t = go->QueryComponent<Transform>();
        t->SetPosition(position);
        return t;
    }
    ReflectionProbeAnchorManager& Manager() { return *GetReflectionProbeAnchorManager(); }
};
} // namespace

TEST_F(AnchorTest, ASharedAnchorIsTrackedUntilItsLastRendererLeaves)
{
    ASSERT_NE(GetReflectionProbeAnchorManager(), nullptr);
    ReflectionProbeAnchorManager& m = Manager();
    m.Update();
    Transform* t = MakeTransform("anchor", Vector3f(1, 2, 3));
    const int32_t id = t->GetInstanceID();
    m.AddAnchor(0); // nothing
    m.AddAnchor(id);
    m.AddAnchor(id);
    ASSERT_NE(m.FindAnchor(id), nullptr);
    EXPECT_EQ(m.FindAnchor(id)->refCount, 2);
    EXPECT_EQ(m.FindAnchor(id)->pending, 0);
    EXPECT_EQ(m.GetAnchorPosition(*t), Vector3f(1, 2, 3));

    m.RemoveAnchor(id);
    t->SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(m.GetAnchorPosition(*t), Vector3f(1, 2, 3)); // not before Update
    m.Update();
    EXPECT_EQ(m.GetAnchorPosition(*t), Vector3f(4, 5, 6)); // still tracked with one user

    m.RemoveAnchor(id);
    EXPECT_FALSE(m.HasAnchor(*t));
    const TransformAccess access = t->GetTransformAccess();
    EXPECT_FALSE(GetTransformChangeDispatch().GetSystemInterested(*access.hierarchy, access.index, m.GetChangeSystem()));
    EXPECT_FALSE(GetTransformHierarchyChangeDispatch().GetSystemInterested(*access.hierarchy, access.index, m.GetHierarchySystem()));
}

TEST_F(AnchorTest, ALaterLoadedTransformBecomesValidAtTheNextUpdate)
{
    ReflectionProbeAnchorManager& m = Manager();
    const int32_t id = 0x10000002; // the ID a scene load will give the transform
    ASSERT_EQ(InstanceIDMap::Find(id), nullptr);
    m.AddAnchor(id);
    EXPECT_EQ(m.FindAnchor(id)->pending, 1);
    m.Update();
    EXPECT_EQ(m.FindAnchor(id)->pending, 1);
    Transform* t = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), id, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(t, nullptr);
    t->SetSerializedLocalValues(Vector3f(7, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Transform::EnsureHierarchy(*t);
    m.Update();
    EXPECT_EQ(m.FindAnchor(id)->pending, 0);
    EXPECT_EQ(m.GetAnchorPosition(*t), Vector3f(7, 0, 0));
    m.RemoveAnchor(id);
    EXPECT_EQ(m.GetPendingCount(), 0u);
    t->CleanupBeforeDestroy();
    DeleteObject(t);
}

TEST_F(AnchorTest, ReparentingMakesTheAnchorPendingUntilUpdateReadsItsNewPosition)
{
    ReflectionProbeAnchorManager& m = Manager();
    Transform* parent = MakeTransform("parent", Vector3f(10, 0, 0));
    parent->SetLocalScale(Vector3f(2, 2, 2));
    Transform* t = MakeTransform("child", Vector3f(1, 0, 0));
    const int32_t id = t->GetInstanceID();
    m.AddAnchor(id);
    t->SetParent(parent, Transform::kWorldPositionStays);
    EXPECT_EQ(m.FindAnchor(id)->pending, 1);
    m.Update();
    EXPECT_EQ(m.FindAnchor(id)->pending, 0);
    EXPECT_EQ(m.GetAnchorPosition(*t), Vector3f(1, 0, 0));
    // A move of the parent reaches the child through the hierarchy arrays (scale, then offset).
    m.Update();
    parent->SetPosition(Vector3f(20, 0, 0));
    m.Update();
    EXPECT_NEAR(m.GetAnchorPosition(*t).x, 11.0f, 1e-4f);

    AABB lookup;
    int32_t volume = 0, slot = 0;
    ResolveProbeAnchor(&m, t, AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)), lookup, volume, slot);
    EXPECT_NEAR(lookup.m_Center.x, 11.0f, 1e-4f);
    EXPECT_EQ(lookup.m_Extent, Vector3f(1, 2, 3));
    EXPECT_EQ(volume, -1);
    EXPECT_EQ(slot, -1);
    m.RemoveAnchor(id);
}

TEST(ReflectionSystem, WithoutAScriptRuntimeTheInstanceStaysNullAndTickingAnswersFalse)
{
    MarkReflectionSystemDirty();
    EXPECT_EQ(GetReflectionSystemInstance(), 0u);
    EXPECT_FALSE(TickRealtimeReflectionProbes(GetReflectionSystemInstance()));
}

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/Jobs/JobQueue.h"

TEST(ReflectionProbeCulling, ProbesAreTestedInTheirOwnSpaceAndCopiedWithTheirFlags)
{
    // The view: x and y in -10..10, z in 0.1..100 looking down +z.
    CullingParameters p;
    Matrix4x4f projection, flip, viewProjection;
    projection.SetOrtho(-10, 10, -10, 10, 0.1f, 100.0f);
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(projection, flip, viewProjection);
    ExtractFrustumPlanes(viewProjection, p.m_CullingPlanes);
    p.m_CullingPlaneCount = 6;

    ReflectionProbeArrays arrays;
    // Probe 0: a long box turned a quarter around y, so its 20-unit axis runs along world x and
    // reaches into the view from x = 12; probe 1 the same box unturned (it stays at x 11..13);
    // probe 2 well inside.
    ReflectionProbeCullData turned;
    turned.rows[0] = Vector3f(0, 0, 1);
    turned.rows[1] = Vector3f(0, 1, 0);
    turned.rows[2] = Vector3f(-1, 0, 0);
    turned.origin = Vector3f(12, 0, 50);
    turned.localBox = AABB(turned.origin, Vector3f(1, 1, 10)); // around its origin, in its turned axes
    ReflectionProbeCullData straight = turned;
    straight.rows[0] = Vector3f(1, 0, 0);
    straight.rows[2] = Vector3f(0, 0, 1);
    ReflectionProbeCullData inside;
    inside.origin = Vector3f(0, 0, 50);
    inside.localBox = AABB(inside.origin, Vector3f(1, 1, 1));
    arrays.probes = {turned, straight, inside};
    arrays.extra = {1.0f, 2.0f, 3.0f};

    const int32_t candidates[] = {0, 1, 2};
    int32_t visible[3] = {-1, -1, -1};
    int visibleCount = -1;
    JobFence fence;
    ScheduleReflectionProbeCullJob(fence, p, arrays, candidates, 3, visible, &visibleCount);
    if (!fence.IsEmpty())
        fence.Complete();
    ASSERT_EQ(visibleCount, 2);
    EXPECT_EQ(visible[0], 0);
    EXPECT_EQ(visible[1], 2);

    int none = -1;
    ScheduleReflectionProbeCullJob(fence, p, arrays, candidates, 0, visible, &none);
    EXPECT_EQ(none, 0);

    CullResults results;
    const int32_t flagged[] = {2};
    CopyVisibleReflectionProbes(results, arrays, visible, visibleCount, flagged, 1);
    ASSERT_EQ(results.m_VisibleReflectionProbeRecords.size(), 2u);
    EXPECT_FALSE(results.m_VisibleReflectionProbeRecords[0].flagged);
    EXPECT_TRUE(results.m_VisibleReflectionProbeRecords[1].flagged);
    EXPECT_EQ(results.m_VisibleReflectionProbeRecords[1].extra, 3.0f);
}
