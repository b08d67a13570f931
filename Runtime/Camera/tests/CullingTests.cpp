// The renderer registry (deferred changes, handles, the visibility timeline) and culling: the
// culling loops against a brute-force check, and a whole culling pass with fake renderers and lights.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Random.h"
#include "tests/support/TestStartup.h"

namespace
{
// A renderer without a component: bounds, layer, type index and what happened to it.
class FakeRenderer : public BaseRenderer
{
public:
    explicit FakeRenderer(AABB bounds, uint32_t layer = 0, uint32_t type = 1, uint32_t shadowMode = 1)
        : BaseRenderer(static_cast<int>(type & kRendererTypeIndexMask)), bounds(bounds), layer(layer)
    {
        SetRendererFlags((type & kRendererTypeIndexMask) | (shadowMode << 6) | (1u << 18));
    }
    AABB GetRendererWorldBounds() const override { return bounds; }
    uint32_t GetRendererLayer() const override { return layer; }
    bool HandlesOnWillRenderObject() const override { return wantsWillRender; }
    void BecameVisible() override { log->push_back(name + " visible"); }
    void BecameInvisible() override { log->push_back(name + " invisible"); }
    void SendOnWillRenderObject() override { log->push_back(name + " will render"); }

    AABB bounds;
    uint32_t layer;
    bool wantsWillRender = false;
    std::string name;
    std::vector<std::string>* log = nullptr;
};

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Open();
        ASSERT_EQ(GetRendererRegistry().GetNodeCount(), 0u);
    }
    void TearDown() override
    {
        for (auto& r : renderers)
            if (r->IsInScene())
                r->RemoveFromScene();
        GetRendererRegistry().ApplyPendingChanges();
        renderers.clear();
        TestLog::Close();
    }
    FakeRenderer* Make(const char* name, AABB bounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), uint32_t layer = 0)
    {
        renderers.push_back(std::make_unique<FakeRenderer>(bounds, layer));
        renderers.back()->name = name;
        renderers.back()->log = &log;
        return renderers.back().get();
    }
    std::vector<std::unique_ptr<FakeRenderer> > renderers;
    std::vector<std::string> log;
};

TEST_F(RegistryTest, RemovalMovesTheLastNodeAndDeferredChangesApplyInOrder)
{
    RendererRegistry& registry = GetRendererRegistry();
    FakeRenderer* a = Make("a");
    FakeRenderer* b = Make("b");
    FakeRenderer* c = Make("c");
    for (FakeRenderer* r : {a, b, c})
        r->AddToScene();
    EXPECT_EQ(c->GetSceneHandle(), 2);
    a->RemoveFromScene(); // c moves into the hole
    EXPECT_EQ(c->GetSceneHandle(), 0);
    EXPECT_EQ(registry.GetNode(0).m_Renderer, c);
    c->RemoveFromScene(); // now the last of... no: c is at 0, b at 1 moves
    EXPECT_EQ(b->GetSceneHandle(), 0);
    EXPECT_EQ(registry.GetNodeCount(), 1u);

    EXPECT_EQ(registry.RemoveRenderer(-1), nullptr);
    EXPECT_EQ(registry.RemoveRenderer(1), nullptr);
    EXPECT_EQ(TestLog::Count("Invalid SceneHandle"), 2u);

    // Locked: b disabled and enabled again ends up registered once with a fresh handle; c enabled
    // and disabled again stays out.
    registry.SetCullingLock(true);
    b->RemoveFromScene();
    b->AddToScene();
    c->AddToScene();
    c->RemoveFromScene();
    EXPECT_EQ(registry.GetNodeCount(), 1u);
    EXPECT_NE(registry.GetNode(0).m_Flags & RendererRegistryNode::kRemovalPending, 0u);
    registry.SetCullingLock(false);
    registry.ApplyPendingChanges();
    EXPECT_EQ(registry.GetNodeCount(), 1u);
    EXPECT_EQ(registry.GetNode(0).m_Renderer, b);
    EXPECT_EQ(b->GetSceneHandle(), 0);
    EXPECT_EQ(registry.GetNode(0).m_Flags & RendererRegistryNode::kRemovalPending, 0u);
    EXPECT_FALSE(c->IsInScene());
    EXPECT_EQ(registry.GetPendingAddCount(), 0u);
}

TEST_F(RegistryTest, BecameVisibleAndInvisibleFollowTheFrames)
{
    RendererRegistry& registry = GetRendererRegistry();
    FakeRenderer* a = Make("a");
    a->AddToScene();
    const int32_t seen[] = {0};
    // Frame N: two cameras see it; one became-visible call.
    registry.NotifyInvisible();
    registry.RecordVisibility(nullptr, 0, seen, 1);
    registry.RecordVisibility(nullptr, 0, seen, 1);
    EXPECT_EQ(registry.GetVisibility(0), 5);
    // Frame N+1: nobody sees it.
    registry.NotifyInvisible();
    EXPECT_EQ(registry.GetVisibility(0), 2);
    EXPECT_EQ(log, std::vector<std::string>({"a visible"}));
    // Frame N+2: the became-invisible call.
    registry.NotifyInvisible();
    EXPECT_EQ(registry.GetVisibility(0), 0);
    EXPECT_EQ(log, std::vector<std::string>({"a visible", "a invisible"}));
    // Seen in two frames in a row: visible once, no invisible call in between.
    log.clear();
    registry.RecordVisibility(nullptr, 0, seen, 1);
    registry.NotifyInvisible();
    registry.RecordVisibility(nullptr, 0, seen, 1);
    EXPECT_EQ(registry.GetVisibility(0), 3);
    EXPECT_EQ(log, std::vector<std::string>({"a visible"}));
}

TEST_F(RegistryTest, IntermediateRenderersAreRefusedAfterCullingStarted)
{
    RendererRegistry& registry = GetRendererRegistry();
    FakeRenderer* a = Make("a");
    registry.SetCullingLock(true);
    EXPECT_FALSE(registry.AddIntermediateRenderer(a, 1, nullptr));
    EXPECT_EQ(TestLog::Count("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, "
                             "called Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to "
                             "in OnPreCull, for example."),
              1u);
    registry.SetCullingLock(false);
    static int destroyed = 0;
    EXPECT_TRUE(registry.AddIntermediateRenderer(a, 1, [](BaseRenderer*) { ++destroyed; }));
    EXPECT_EQ(registry.GetIntermediateCount(), 1u);
    registry.ClearIntermediateRenderers();
    EXPECT_EQ(registry.GetIntermediateCount(), 0u);
    EXPECT_EQ(destroyed, 1);
}

// ---- culling loops against a brute-force check ----

bool BruteForceVisible(const RendererRegistryNode& node, const AABB& box, const CullingParameters& p, const LODDataSet* lod)
{
    if (node.GetShadowCastingMode() == 3 || !IsNodeVisible(node, p, lod))
        return false;
    for (int i = 0; i < p.m_CullingPlaneCount; ++i)
    {
        const Plane& pl = p.m_CullingPlanes[i];
        // The box is outside when all eight corners are behind the plane.
        bool anyInside = false;
        for (int c = 0; c < 8; ++c)
        {
            const Vector3f corner(box.m_Center.x + ((c & 1) ? box.m_Extent.x : -box.m_Extent.x),
                                  box.m_Center.y + ((c & 2) ? box.m_Extent.y : -box.m_Extent.y),
                                  box.m_Center.z + ((c & 4) ? box.m_Extent.z : -box.m_Extent.z));
            anyInside |= pl.GetDistanceToPoint(corner) >= -1e-4f;
        }
        if (!anyInside)
            return false;
    }
    const float d = p.m_LayerCullDistances[node.m_Layer];
    if (p.m_LayerCullMode == 2 && d != 0.0f && SqrMagnitude(box.m_Center - p.m_LayerCullOrigin) > d * d)
        return false;
    if (p.m_LayerCullMode == 1)
    {
        const Plane layerPlane(p.m_CullingPlanes[5].normal, d);
        if (!IsBoxInsidePlanes(box, &layerPlane, 1))
            return false;
    }
    return true;
}

struct RandomScene
{
    std::vector<RendererRegistryNode> nodes;
    std::vector<AABB> bounds;
    std::vector<uint8_t> lodMasks;
    LODDataSet lod;
    std::vector<FakeRenderer> owners;
};

void MakeRandomScene(RandomScene& scene, int count)
{
    RandomState random;
    random.InitState(12345);
    scene.lodMasks = {0, 0x1, 0x2, 0x4, 0x3};
    scene.lod.activeLODMasks = scene.lodMasks.data();
    scene.owners.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const Vector3f centre(random.NextFloat01() * 200.0f - 100.0f, random.NextFloat01() * 200.0f - 100.0f, random.NextFloat01() * 200.0f - 100.0f);
        const Vector3f extent(random.NextFloat01() * 5.0f, random.NextFloat01() * 5.0f, random.NextFloat01() * 5.0f);
        scene.bounds.push_back(AABB(centre, extent));
        scene.owners.emplace_back(scene.bounds.back());
        RendererRegistryNode node;
        node.m_Renderer = &scene.owners.back();
        node.m_Layer = random.NextUInt32() % 8;
        node.m_SceneCullingMask = (random.NextUInt32() % 10) == 0 ? 1ull : 0x8000000000000000ull;
        node.m_Flags = (random.NextUInt32() % 4) << RendererRegistryNode::kShadowCastingShift;
        if (random.NextUInt32() % 3 == 0)
        {
            node.m_Flags |= 1u + random.NextUInt32() % 4; // LOD group 1..4
            node.m_LodMask = static_cast<uint8_t>(1u << (random.NextUInt32() % 3));
        }
        if (random.NextUInt32() % 50 == 0)
            node.m_Flags |= RendererRegistryNode::kRemovalPending;
        scene.nodes.push_back(node);
    }
}

TEST(CullingLoops, TenThousandBoxesMatchABruteForceCheckUnderEveryPlaneCountAndLayerMode)
{
    RandomScene scene;
    MakeRandomScene(scene, 10000);
    Matrix4x4f view, projection, viewProjection;
    projection.SetPerspective(60.0f, 1.5f, 0.5f, 80.0f);
    view.SetTRInverse(Vector3f(3, -2, -60), Quaternionf::identity());
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f camera;
    MultiplyMatrices4x4(flip, view, camera);
    MultiplyMatrices4x4(projection, camera, viewProjection);
    Plane frustum[6];
    ExtractFrustumPlanes(viewProjection, frustum);

    std::vector<int32_t> storage(scene.nodes.size());
    for (int planeCount : {1, 4, 5, 6, 8, 9, 10})
        for (int mode : {0, 1, 2})
            for (uint32_t cullingMask : {0xFFFFFFFFu, 0xF5u})
            {
                CullingParameters p;
                p.m_CullingPlaneCount = planeCount;
                for (int i = 0; i < planeCount; ++i)
                    p.m_CullingPlanes[i] = frustum[i % 6];
                p.m_CullingMask = cullingMask;
                p.m_LayerCullMode = mode;
                p.m_LayerCullOrigin = Vector3f(3, -2, -60);
                for (int l = 0; l < 32; ++l)
                    p.m_LayerCullDistances[l] = mode == 2 ? (l % 2 == 0 ? 0.0f : 70.0f) : p.m_CullingPlanes[5].distance - 20.0f * (l % 3);
                p.m_LodData = &scene.lod;
                IndexList out{storage.data(), 0, static_cast<int>(storage.size())};
                GatherVisibleNodes(p, scene.nodes.data(), 0, static_cast<int>(scene.nodes.size()), out);
                CullListAgainstPlanes(p, scene.bounds.data(), out);
                CullListByLayerDistance(p, scene.nodes.data(), scene.bounds.data(), out);
                std::vector<int32_t> expected;
                for (size_t i = 0; i < scene.nodes.size(); ++i)
                    if (BruteForceVisible(scene.nodes[i], scene.bounds[i], p, &scene.lod))
                        expected.push_back(static_cast<int32_t>(i));
                EXPECT_EQ(std::vector<int32_t>(out.m_Indices, out.m_Indices + out.m_Size), expected)
                    << planeCount << " planes, mode " << mode << ", mask " << cullingMask;

                // The frustum loop (no shadow-only filter) equals the brute force without it.
                IndexList loop{storage.data(), 0, static_cast<int>(storage.size())};
                CullNodesAgainstPlanes(loop, p, &scene.lod, scene.nodes.data(), scene.bounds.data(), 0, static_cast<int>(scene.nodes.size()));
                size_t expectedLoop = 0;
                for (size_t i = 0; i < scene.nodes.size(); ++i)
                {
                    RendererRegistryNode node = scene.nodes[i];
                    node.m_Flags &= ~(3u << RendererRegistryNode::kShadowCastingShift);
                    expectedLoop += BruteForceVisible(node, scene.bounds[i], p, &scene.lod) ? 1 : 0;
                }
                EXPECT_EQ(static_cast<size_t>(loop.m_Size), expectedLoop) << planeCount << " planes, mode " << mode;
            }
}

TEST(CullingLoops, EdgeCasesOfTheLoops)
{
    RendererRegistryNode node;
    FakeRenderer owner(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    node.m_Renderer = &owner;
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    CullingParameters p;
    int32_t storage[4] = {7, 7, 7, 7};
    IndexList out{storage, 1, 4};
    CullNodesAgainstPlanes(out, p, nullptr, &node, &box, 0, 1); // no planes
    EXPECT_EQ(out.m_Size, 1);
    p.m_CullingPlaneCount = 1;
    p.m_CullingPlanes[0] = Plane(Vector3f(1, 0, 0), 1.0f); // the box touches x = -1 from inside
    p.m_LayerCullMode = 3;
    CullNodesAgainstPlanes(out, p, nullptr, &node, &box, 0, 1); // unknown layer mode
    EXPECT_EQ(out.m_Size, 1);
    p.m_LayerCullMode = 0;
    out.m_Size = 0;
    CullNodesAgainstPlanes(out, p, nullptr, &node, &box, 0, 1);
    EXPECT_EQ(out.m_Size, 1); // touching is kept
    const AABB nanBox(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IsBoxInsidePlanes(nanBox, p.m_CullingPlanes, 1));

    IndexList empty{storage, 0, 4};
    float b[6];
    CalculateListBounds(&box, empty, b);
    EXPECT_TRUE(std::isinf(b[0]) && b[0] > 0 && std::isinf(b[3]) && b[3] < 0);
}

// ---- a whole culling pass ----

// A light component without a game object (it never moves).
class TestLight
{
public:
    TestLight()
        : light(static_cast<Light*>(Object::Produce(TypeOf<Light>(), TypeOf<Light>(), 0, kMemBaseObject, kCreateObjectDefault))),
          block(&light->GetWritableLightData())
    {
    }
    ~TestLight()
    {
        if (GetLightManagerPtr() != nullptr)
            GetLightManagerPtr()->RemoveLight(light);
        light->CleanupBeforeDestroy();
        DeleteObject(light);
    }
    Light* light;
    LightSettingsBlock* block;
};

class CullingPassTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        InitializeLightManager();
    }
    void TearDown() override { RegistryTest::TearDown(); }
    void Setup(CullResults& results)
    {
        Matrix4x4f projection, flip, viewProjection;
        projection.SetOrtho(-10, 10, -10, 10, 0.1f, 100.0f);
        flip.SetScale(Vector3f(1, 1, -1)); // camera at the origin looking down +z
        MultiplyMatrices4x4(projection, flip, viewProjection);
        CullingParameters& p = results.m_Parameters;
        ExtractFrustumPlanes(viewProjection, p.m_CullingPlanes);
        p.m_CullingPlaneCount = 6;
        p.m_LightView.worldToClip[0] = viewProjection;
        p.m_LightView.nearPlane = 0.1f;
        p.m_LightView.farPlane = 100.0f;
        p.m_LightView.shadowDistance = 50.0f;
        RendererRegistry& registry = GetRendererRegistry();
        p.m_NodeSets[kCullingNodesDynamic] = CullingNodeSet{registry.GetBounds(), registry.GetNodes(), registry.GetDynamicNodeCount()};
        p.m_NodeSets[kCullingNodesIntermediate] =
            CullingNodeSet{registry.GetIntermediateBounds(), registry.GetIntermediateNodes(), registry.GetIntermediateCount()};
    }
};

TEST_F(CullingPassTest, WillRenderObjectReachesEachVisibleRendererOnceInNodeKindOrderAndTypeListsFollow)
{
    static std::vector<size_t> typeListSizes;
    typeListSizes.clear();
    VisibleRendererTypeCallback callback = [](const std::vector<BaseRenderer*>& list, void*) { typeListSizes.push_back(list.size()); };
    RegisterVisibleRendererTypeCallback(1, callback);
    FakeRenderer* inside = Make("inside", AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)));
    FakeRenderer* outside = Make("outside", AABB(Vector3f(50, 0, 5), Vector3f(1, 1, 1)));
    FakeRenderer* second = Make("second", AABB(Vector3f(2, 2, 50), Vector3f(1, 1, 1)));
    FakeRenderer* immediate = Make("immediate", AABB(Vector3f(0, 1, 5), Vector3f(1, 1, 1)));
    for (FakeRenderer* r : {inside, outside, second, immediate})
        r->wantsWillRender = true;
    second->AddToScene();
    inside->AddToScene();
    outside->AddToScene();
    GetRendererRegistry().AddIntermediateRenderer(immediate, 0x8000000000000000ull, nullptr);
    {
        CullResults results;
        Setup(results);
        RunCulling(results);
        EXPECT_EQ(results.m_Visible[kCullingNodesDynamic].m_Size, 2);
        EXPECT_EQ(results.m_Visible[kCullingNodesIntermediate].m_Size, 1);
        InvokeVisibleRendererTypeCallbacks(results, nullptr);
    }
    // Intermediate renderers take no "OnWillRenderObject" but join their type's list.
    EXPECT_EQ(log, std::vector<std::string>({"second visible", "inside visible", "second will render", "inside will render"}));
    EXPECT_EQ(typeListSizes, std::vector<size_t>({3}));
    UnregisterVisibleRendererTypeCallback(1, callback);
    GetRendererRegistry().ClearIntermediateRenderers();
}

TEST_F(CullingPassTest, TheResultDoesNotDependOnTheWorkerCount)
{
    RandomScene scene;
    MakeRandomScene(scene, 3000);
    for (size_t i = 0; i < scene.owners.size(); ++i)
    {
        scene.owners[i].log = &log;
        scene.owners[i].layer = scene.nodes[i].m_Layer;
        scene.owners[i].AddToScene();
    }
    std::vector<std::vector<int32_t> > results;
    for (int workers : {0, 3})
    {
        DestroyJobQueue();
        CreateJobQueue("Job", "Worker", workers);
        CullResults r;
        Setup(r);
        RunCulling(r);
        const IndexList& v = r.m_Visible[kCullingNodesDynamic];
        results.emplace_back(v.m_Indices, v.m_Indices + v.m_Size);
    }
    DestroyJobQueue();
    // And without a job queue at all.
    {
        CullResults r;
        Setup(r);
        RunCulling(r);
        const IndexList& v = r.m_Visible[kCullingNodesDynamic];
        results.emplace_back(v.m_Indices, v.m_Indices + v.m_Size);
    }
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    for (FakeRenderer& owner : scene.owners)
        owner.RemoveFromScene();
}

TEST_F(CullingPassTest, LightsAreGatheredOldestFirstWithTheBrightestDirectionalLightLeading)
{
    TestLight dim, bright, shadowed, spot, far, area;
    dim.block->m_Type = kLightDirectional;
    dim.block->m_Intensity = 0.5f;
    bright.block->m_Type = kLightDirectional;
    bright.block->m_Intensity = 2.0f;
    shadowed.block->m_Type = kLightDirectional;
    shadowed.block->m_Intensity = 0.2f; // x16 with shadows: 3.2 beats 2
    shadowed.block->m_Shadows.m_Type = 1;
    spot.block->m_Type = kLightSpot;
    spot.block->m_LocalToWorld.SetTranslate(Vector3f(0, 0, 10));
    spot.block->m_Shadows.m_Type = 2;
    far.block->m_Type = kLightPoint;
    far.block->m_LocalToWorld.SetTranslate(Vector3f(500, 0, 10));
    area.block->m_Type = 7; // no such type: reported and skipped
    for (TestLight* l : {&dim, &bright, &shadowed, &spot, &far, &area})
        GetLightManagerPtr()->AddLight(l->light);
    CullResults results;
    Setup(results);
    RunCulling(results);
    ASSERT_EQ(results.m_Lights.size(), 4u);
    EXPECT_TRUE(results.m_HasMainLight);
    EXPECT_EQ(results.m_Lights[0].light, shadowed.block);
    EXPECT_EQ(results.m_Lights[1].light, dim.block);
    EXPECT_EQ(results.m_Lights[2].light, bright.block);
    EXPECT_EQ(results.m_Lights[3].light, spot.block);
    EXPECT_EQ(results.m_LightGroupCounts[kLightGroupDirectional], 3u);
    EXPECT_EQ(results.m_LightGroupCounts[kLightGroupOnscreenSpot], 1u);
    EXPECT_EQ(results.m_LightGroupCounts[kLightGroupOnscreenPoint], 0u);
    EXPECT_TRUE(results.m_DirectionalLightHasShadows);
    EXPECT_EQ(results.m_Lights[0].m_ShadowRecord, 0);
    EXPECT_EQ(results.m_Lights[1].m_ShadowRecord, -1);
    EXPECT_EQ(results.m_Lights[3].m_ShadowRecord, 1);
    EXPECT_EQ(results.m_ShadowCasterRecords.size(), 2u);
    EXPECT_EQ(TestLog::Count("Unsupported light type"), 1u);
    EXPECT_EQ(spot.block->GetRefCount(), 3); // the candidate list and the record hold one each until the culling ends
}
} // namespace

// ---- render-node queue ----

#include "Runtime/Camera/RenderNodeQueue.h"

namespace
{
// Type 1 fills its nodes in the jobs; type 3 is deferred to the main thread; a renderer marked
// "skip" writes no node.
class NodeRenderer : public FakeRenderer
{
public:
    NodeRenderer(uint32_t type, int id) : FakeRenderer(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), 0, type), id(id) {}
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override
    {
        if (skip)
            return -1;
        BaseRenderer::AddAsRenderNode(nodes, args);
        nodes[args.outIndex].instanceID = id;
        return args.outIndex;
    }
    int id;
    bool skip = false;
};

void AddTypeOneNodesInJob(RenderNodeCursor& cursor)
{
    const int type = cursor.RendererAt(cursor.m_Position)->GetRendererType();
    while (cursor.m_Position < cursor.m_End && cursor.RendererAt(cursor.m_Position)->GetRendererType() == type)
    {
        RenderNodeFillArgs args;
        args.outIndex = cursor.m_OutIndex;
        const int written = cursor.RendererAt(cursor.m_Position)->AddAsRenderNode(cursor.nodes, args);
        if (written != -1)
            cursor.m_OutIndex = written + 1;
        ++cursor.m_Position;
    }
}

TEST_F(RegistryTest, ARenderNodeQueueFromJobAndMainThreadTypesIsCompactAndComplete)
{
    RegisterRenderNodeCallbacks(1, &DefaultAddRenderNodes, &AddTypeOneNodesInJob);
    std::vector<std::unique_ptr<NodeRenderer> > owners;
    for (int i = 0; i < 1000; ++i)
    {
        owners.push_back(std::make_unique<NodeRenderer>((i / 7) % 2 == 0 ? 1u : 3u, i + 1));
        owners.back()->skip = i % 13 == 0;
        owners.back()->log = &log;
        owners.back()->AddToScene();
    }
    std::vector<std::vector<int32_t> > runs;
    for (int workers : {0, 3})
    {
        DestroyJobQueue();
        CreateJobQueue("Job", "Worker", workers);
        CullResults results;
        CullingParameters& p = results.m_Parameters;
        p.m_CullingPlaneCount = 0;
        RendererRegistry& registry = GetRendererRegistry();
        p.m_NodeSets[kCullingNodesDynamic] = CullingNodeSet{registry.GetBounds(), registry.GetNodes(), registry.GetDynamicNodeCount()};
        RunCulling(results);
        ASSERT_EQ(results.m_Visible[kCullingNodesDynamic].m_Size, 1000);
        RenderNodeQueue queue;
        EXPECT_TRUE(BuildRenderNodeQueue(results, queue));
        std::vector<int32_t> ids;
        for (size_t i = 0; i < queue.GetSize(); ++i)
            ids.push_back(queue.GetNode(i).instanceID);
        runs.push_back(ids);
        // Every writing renderer once, no node for the skipped ones.
        std::vector<int32_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> expected;
        for (int i = 0; i < 1000; ++i)
            if (i % 13 != 0)
                expected.push_back(i + 1);
        EXPECT_EQ(sorted, expected) << workers << " workers";
        // Job-written nodes come first, then the deferred ones.
        size_t firstDeferred = 0;
        while (firstDeferred < ids.size() && owners[static_cast<size_t>(ids[firstDeferred] - 1)]->GetRendererType() == 1)
            ++firstDeferred;
        for (size_t i = firstDeferred; i < ids.size(); ++i)
            EXPECT_EQ(owners[static_cast<size_t>(ids[i] - 1)]->GetRendererType(), 3) << i;
        queue.Clear(false);
        EXPECT_EQ(queue.GetSize(), 0u);
    }
    DestroyJobQueue();
    // The job count sets which tail nodes fill the gaps, so only the contents agree across worker counts.
    EXPECT_EQ(runs[0].size(), runs[1].size());
    // Nothing visible: no change.
    RenderNodeQueue empty;
    IndexList none[kCullingNodeKindCount];
    CullingNodeSet sets[kCullingNodeKindCount];
    EXPECT_FALSE(FinishRenderNodeQueue(PrepareRenderNodeQueue(empty, none, sets, nullptr)));
    for (auto& owner : owners)
        owner->RemoveFromScene();
    RegisterRenderNodeCallbacks(1, nullptr, nullptr);
}
} // namespace
