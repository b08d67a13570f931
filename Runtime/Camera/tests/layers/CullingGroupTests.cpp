// Culling groups: distance bands, visibility against a camera's planes, the two change batches,
// the registry's swap removal, and evaluation from a camera's culling.

#include "Runtime/Camera/tests/layers/LayersTestSupport.h"

#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/SceneCulling.h"

using namespace layers_test;

namespace
{
struct Batch
{
    int64_t handle;
    std::vector<CullingStateChange> changes;
};
std::vector<Batch> g_Batches;

void RecordBatch(int64_t handle, const CullingStateChange* changes, int count)
{
    g_Batches.push_back({handle, std::vector<CullingStateChange>(changes, changes + count)});
}

class CullingGroupTest : public LayersTest
{
protected:
    void SetUp() override
    {
        LayersTest::SetUp();
        InitializeCullingGroupRegistry();
        SetCullingGroupEventSink(&RecordBatch);
        g_Batches.clear();
    }
    void TearDown() override
    {
        SetCullingGroupEventSink(nullptr);
        LayersTest::TearDown();
    }
    // Evaluates the groups for the camera and sends its events.
    void Cull(Camera& camera)
    {
        CullingParameters parameters;
        ASSERT_TRUE(camera.FillCullingParameters(false, parameters));
        CullAndSendCullingGroupEvents(GetCullingGroupRegistry(), parameters, camera.GetInstanceID(), JobFence());
    }
};
} // namespace

TEST(CullingGroupBands, BandIndexCountsTheDistancesThatLieInside)
{
    const float bands[2] = {10, 20};
    const struct
    {
        float distance;
        uint8_t band;
    } cases[] = {{5, 0}, {11, 0}, {15, 1}, {21, 1}, {25, 2}};
    for (const auto& c : cases)
    {
        const CullingSphere sphere{c.distance, 0, 0, 1};
        uint8_t state = kCullingStateVisible;
        CalculateDistanceBands(&sphere, &state, 0, 1, Vector3f(0, 0, 0), bands, 2);
        EXPECT_EQ(state, c.band) << c.distance;
    }
}

TEST_F(CullingGroupTest, ChangesArriveInTwoBatchesForTheTargetCameraOnly)
{
    Camera* camera = MakeCamera("Camera");
    Camera* other = MakeCamera("Other");
    CullingGroup* group = new CullingGroup(7);
    group->SetRegistered(true);
    group->SetTargetCamera(camera->GetInstanceID());
    // In front of the camera at distances 5, 15 and 25 from it; one behind it.
    const CullingSphere spheres[4] = {{0, 0, 5, 1}, {0, 0, 15, 1}, {0, 0, 25, 1}, {0, 0, -50, 1}};
    group->SetBoundingSpheres(spheres, 4);
    const float bands[2] = {10, 20};
    group->SetBoundingDistances(bands, 2);
    group->SetKeepVisibleBeyondBands(false);

    // Another existing camera's culling leaves the states alone and sends nothing.
    Cull(*other);
    EXPECT_TRUE(g_Batches.empty());
    EXPECT_EQ(group->GetState(0), 0);

    Cull(*camera);
    ASSERT_EQ(g_Batches.size(), 2u);
    EXPECT_EQ(g_Batches[0].handle, 7);
    ASSERT_EQ(g_Batches[0].changes.size(), 2u);
    EXPECT_EQ(g_Batches[0].changes[0].index, 0u);
    EXPECT_EQ(g_Batches[0].changes[0].newState, kCullingStateVisible | 0);
    EXPECT_EQ(g_Batches[0].changes[1].newState, kCullingStateVisible | 1);
    // Beyond every band: forced invisible, so it is reported with the others; so is the sphere
    // behind the camera (band 2, never visible).
    ASSERT_EQ(g_Batches[1].changes.size(), 2u);
    EXPECT_EQ(g_Batches[1].changes[0].index, 2u);
    EXPECT_EQ(g_Batches[1].changes[0].newState, 2);
    EXPECT_EQ(g_Batches[1].changes[1].index, 3u);

    // Nothing changed: still two (empty) batches.
    g_Batches.clear();
    Cull(*camera);
    ASSERT_EQ(g_Batches.size(), 2u);
    EXPECT_TRUE(g_Batches[0].changes.empty());
    EXPECT_TRUE(g_Batches[1].changes.empty());

    // A sphere leaving the view is in the second batch, with its previous state.
    g_Batches.clear();
    const CullingSphere moved[4] = {{0, 0, -5, 1}, {0, 0, 15, 1}, {0, 0, 25, 1}, {0, 0, -50, 1}};
    group->SetBoundingSpheres(moved, 4);
    Cull(*camera);
    ASSERT_EQ(g_Batches.size(), 2u);
    EXPECT_TRUE(g_Batches[0].changes.empty());
    ASSERT_EQ(g_Batches[1].changes.size(), 1u);
    EXPECT_EQ(g_Batches[1].changes[0].previousState, kCullingStateVisible);
    EXPECT_EQ(g_Batches[1].changes[0].newState, 0);
    delete group;
    EXPECT_TRUE(GetCullingGroupRegistry().IsEmpty());
}

TEST_F(CullingGroupTest, RegistryRemovalMovesTheLastGroupIntoTheGap)
{
    CullingGroup a, b, c;
    a.SetRegistered(true);
    b.SetRegistered(true);
    c.SetRegistered(true);
    a.SetRegistered(false);
    EXPECT_EQ(a.GetRegistryIndex(), -1);
    EXPECT_EQ(c.GetRegistryIndex(), 0);
    EXPECT_EQ(GetCullingGroupRegistry().GetGroups()[0], &c);
    a.SetRegistered(false);
    EXPECT_EQ(GetCullingGroupRegistry().GetGroups().size(), 2u);
}

TEST_F(CullingGroupTest, ACameraCullingEvaluatesTheGroupsAndAManyJobSplitCoversEverySphere)
{
    Camera* camera = MakeCamera("Camera");
    CullingGroup* group = new CullingGroup(3);
    group->SetRegistered(true);
    group->SetTargetCamera(camera->GetInstanceID());
    // Enough spheres for several jobs: every one of them is evaluated.
    std::vector<CullingSphere> spheres(3000, CullingSphere{0, 0, 10, 1});
    group->SetBoundingSpheres(spheres.data(), static_cast<int>(spheres.size()));
    CullResults results;
    CullCameraForFrame(*camera, results);
    ASSERT_EQ(g_Batches.size(), 2u);
    EXPECT_EQ(g_Batches[0].changes.size(), 3000u);
    // Queued destruction (a finalised group) happens before the next evaluation.
    GetCullingGroupRegistry().QueueDestroy(group);
    g_Batches.clear();
    CullCameraForFrame(*camera, results);
    EXPECT_TRUE(g_Batches.empty());
    EXPECT_TRUE(GetCullingGroupRegistry().IsEmpty());
}
