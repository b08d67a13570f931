// The camera component: defaults, consistency rules, property side effects, the render manager's
// order, and the matrices and conversions of perspective, orthographic and physical cameras.

#include "Runtime/Camera/tests/CameraTestFixture.h"

#include <cmath>

#include "Runtime/Camera/CameraIntermediateRenderers.h"
#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Quaternion.h"

using namespace camera_test;

namespace
{
class CameraEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindCameraClasses();
            BindTextureClasses();
        };
        StartTestEngine(startup);
    }
};
::testing::Environment* const g_CameraEnvironment = ::testing::AddGlobalTestEnvironment(new CameraEnvironment);

void ExpectNear(const Vector3f& a, const Vector3f& b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

TEST_F(CameraTest, AResetCameraHasTheDocumentedDefaults)
{
    Camera* c = MakeCamera();
    EXPECT_EQ(c->GetClearFlags(), 1u);
    EXPECT_FLOAT_EQ(c->GetBackgroundColor().r, 0.19215687f);
    EXPECT_FLOAT_EQ(c->GetBackgroundColor().g, 0.3019608f);
    EXPECT_FLOAT_EQ(c->GetBackgroundColor().b, 0.4745098f);
    EXPECT_EQ(c->GetBackgroundColor().a, 0.0f);
    EXPECT_FLOAT_EQ(c->GetNear(), 0.3f);
    EXPECT_EQ(c->GetFar(), 1000.0f);
    EXPECT_EQ(c->GetFov(), 60.0f);
    EXPECT_EQ(c->GetOrthographicSize(), 5.0f);
    EXPECT_EQ(c->GetDepth(), 0.0f);
    EXPECT_EQ(c->GetRenderingPath(), -1);
    EXPECT_EQ(c->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
    EXPECT_TRUE(c->GetAllowHDR());
    EXPECT_TRUE(c->GetAllowMSAA());
    EXPECT_EQ(c->GetProjectionMode(), kProjectionImplicit);
    EXPECT_EQ(c->GetTargetEye(), 3);
    EXPECT_EQ(c->GetGateFit(), kGateFitHorizontal);
    EXPECT_EQ(c->GetCullingMask(), 0xFFFFFFFFu);
    // Registered with the automatic aspect of the 800x600 screen.
    EXPECT_FLOAT_EQ(c->GetAspect(), 800.0f / 600.0f);
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
}

TEST_F(CameraTest, TheConsistencyCheckRepairsFieldsAndClampsTheFieldOfView)
{
    Camera* c = MakeCamera();
    c->SetRenderingPath(7);
    c->SetNear(0.0f);
    c->SetFar(0.001f);
    c->CheckConsistency();
    EXPECT_EQ(c->GetRenderingPath(), 3);
    EXPECT_FLOAT_EQ(c->GetNear(), 0.01f);
    EXPECT_FLOAT_EQ(c->GetFar(), 0.02f);

    const struct
    {
        float set, stored;
    } fovs[] = {{0.0f, 0.00001f}, {200.0f, 179.0f}, {-5.0f, 0.00001f}, {45.0f, 45.0f}};
    for (const auto& f : fovs)
    {
        c->SetFov(f.set);
        EXPECT_FLOAT_EQ(c->GetFov(), f.stored) << f.set;
    }
}

TEST_F(CameraTest, OrthographicAndProjectionSettersFollowTheirRules)
{
    Camera* c = MakeCamera();
    c->SetUsePhysicalProperties(true);
    EXPECT_EQ(c->GetProjectionMode(), kProjectionPhysical);
    c->SetOrthographic(false); // unchanged value: the mode stays physical
    EXPECT_EQ(c->GetProjectionMode(), kProjectionPhysical);
    c->SetOrthographic(true);
    EXPECT_EQ(c->GetProjectionMode(), kProjectionImplicit);

    Matrix4x4f oblique = c->GetProjectionMatrix();
    oblique.Get(2, 0) = 0.25f;
    c->SetProjectionMatrix(oblique);
    EXPECT_EQ(c->GetProjectionMode(), kProjectionExplicit);
    EXPECT_TRUE(c->GetAutoSkyProjection());
    Matrix4x4f plain;
    plain.SetPerspective(40.0f, 1.5f, 1.0f, 50.0f);
    c->SetProjectionMatrix(plain);
    EXPECT_FALSE(c->GetAutoSkyProjection());
    EXPECT_TRUE(CompareApproximately(c->GetProjectionMatrix(), plain));
}

TEST_F(CameraTest, TheRenderManagerOrdersByDepthAndDefersChangesWhileRendering)
{
    Camera* a = MakeCamera("a");
    Camera* b = MakeCamera("b");
    Camera* c = MakeCamera("c");
    b->SetDepth(-1.0f);
    RenderManager& manager = GetRenderManager();
    std::vector<int32_t> expected = {b->GetInstanceID(), a->GetInstanceID(), c->GetInstanceID()};
    EXPECT_EQ(manager.GetOnscreenCameras(), expected);

    // A disabled camera only stores its depth; it is placed when enabled again (after equals).
    a->SetEnabled(false);
    a->SetDepth(-1.0f);
    expected = {b->GetInstanceID(), c->GetInstanceID()};
    EXPECT_EQ(manager.GetOnscreenCameras(), expected);
    a->SetEnabled(true);
    expected = {b->GetInstanceID(), a->GetInstanceID(), c->GetInstanceID()};
    EXPECT_EQ(manager.GetOnscreenCameras(), expected);

    manager.SetRendering(true);
    c->SetEnabled(false);
    EXPECT_EQ(manager.GetOnscreenCameras().size(), 3u);
    EXPECT_EQ(manager.GetPendingRemovals().size(), 1u);
    c->SetEnabled(true); // re-adding cancels the removal
    EXPECT_TRUE(manager.GetPendingRemovals().empty());
    manager.SetRendering(false);
    manager.ApplyPendingChanges();
    EXPECT_EQ(manager.GetOnscreenCameras(), expected);
}

TEST_F(CameraTest, ScreenAndWorldConversionsRoundTripForPerspectiveAndOrthographicCameras)
{
    for (bool orthographic : {false, true})
    {
        Camera* c = MakeCamera("camera", Vector3f(1.0f, 2.0f, -10.0f));
        c->GetGameObject()->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(0.2f, 0.3f, 0.0f)));
        c->SetOrthographic(orthographic);
        const Vector3f screenPoints[] = {Vector3f(400, 300, 5), Vector3f(0, 0, 1), Vector3f(799, 10, 50), Vector3f(123.5f, 456.25f, 7)};
        for (const Vector3f& s : screenPoints)
        {
            bool ok = false;
            const Vector3f world = c->ScreenToWorldPoint(s, kEyeMono, &ok);
            ASSERT_TRUE(ok);
            const Vector3f back = c->WorldToScreenPoint(world, kEyeMono, &ok);
            ASSERT_TRUE(ok);
            ExpectNear(back, s, 1e-2f * std::max(1.0f, s.z));
            const Ray ray = c->ScreenPointToRay(Vector2f(s.x, s.y));
            // The ray passes through the world point.
            const Vector3f toPoint = world - ray.origin;
            const float along = Dot(toPoint, ray.direction);
            ExpectNear(ray.origin + ray.direction * along, world, 2e-3f * std::max(1.0f, s.z));
        }
        // The viewport centre at depth z is z along the viewing direction.
        const Vector3f centre = c->ScreenToWorldPoint(Vector3f(400, 300, 4));
        const Matrix4x4f toWorld = c->GetCameraToWorldMatrix();
        ExpectNear(centre, toWorld.GetPosition() - toWorld.GetColumn3(2) * 4.0f, 1e-3f);
        ExpectNear(c->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 4)), centre, 1e-3f);
        ExpectNear(c->WorldToViewportPoint(centre), Vector3f(0.5f, 0.5f, 4), 1e-4f);
    }
    // Orthographic rays all share one direction.
    Camera* ortho = MakeCamera();
    ortho->SetOrthographic(true);
    const Vector3f d0 = ortho->ScreenPointToRay(Vector2f(0, 0)).direction;
    const Vector3f d1 = ortho->ScreenPointToRay(Vector2f(700, 500)).direction;
    ExpectNear(d0, d1, 1e-6f);
    ExpectNear(d0, Vector3f(0, 0, 1), 1e-6f);
}

TEST_F(CameraTest, APointInTheCameraPlaneHasNoScreenPosition)
{
    Camera* c = MakeCamera();
    bool ok = true;
    const Vector3f s = c->WorldToScreenPoint(Vector3f(1.0f, 0.0f, 0.0f), kEyeMono, &ok);
    EXPECT_FALSE(ok);
    ExpectNear(s, Vector3f(0, 0, 0), 0.0f);
}

TEST_F(CameraTest, PhysicalProjectionFollowsTheGateFit)
{
    Camera* c = MakeCamera();
    c->SetUsePhysicalProperties(true);
    c->SetAspect(2.0f); // camera wider than the 36x24 sensor (1.5)
    const float focal = c->GetFocalLength();
    const float horizontalFov = 2.0f * std::atan(36.0f / 2.0f * 0.5f / focal) * 57.29578f;
    const float verticalFov = 2.0f * std::atan(24.0f * 0.5f / focal) * 57.29578f;
    auto cotOf = [](float fov) { return 1.0f / std::tan(fov * 0.017453292f * 0.5f); };
    const struct
    {
        int32_t fit;
        float m11;
        float m00;
    } cases[] = {
        {kGateFitHorizontal, cotOf(horizontalFov), cotOf(horizontalFov) / 2.0f},
        {kGateFitVertical, cotOf(verticalFov), cotOf(verticalFov) / 2.0f},
        {kGateFitFill, cotOf(horizontalFov), cotOf(horizontalFov) / 2.0f},   // g > 1: horizontal
        {kGateFitOverscan, cotOf(verticalFov), cotOf(verticalFov) / 2.0f},   // g > 1: vertical
        {kGateFitNone, cotOf(verticalFov), cotOf(verticalFov) / 1.5f},       // the sensor's aspect
    };
    for (const auto& k : cases)
    {
        c->SetGateFit(k.fit);
        const Matrix4x4f& m = c->GetProjectionMatrix();
        EXPECT_NEAR(m.Get(1, 1), k.m11, 1e-4f) << k.fit;
        EXPECT_NEAR(m.Get(0, 0), k.m00, 1e-4f) << k.fit;
    }
    c->SetGateFit(kGateFitHorizontal);
    c->SetLensShift(Vector2f(0.1f, 0.2f));
    const Matrix4x4f& shifted = c->GetProjectionMatrix();
    EXPECT_FLOAT_EQ(shifted.Get(0, 2), 0.2f);
    EXPECT_FLOAT_EQ(shifted.Get(1, 2), 2.0f * 0.2f * (24.0f * 2.0f / 36.0f));
    EXPECT_EQ(c->GetLensShift(), Vector2f(0.1f, 0.2f)); // the stored shift is not changed
}

TEST_F(CameraTest, ValidityNeedsAViewportAClipRangeAndAUsableSize)
{
    Camera* c = MakeCamera();
    EXPECT_TRUE(c->IsValidToRender());
    c->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    EXPECT_FALSE(c->IsValidToRender());
    c->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    c->SetNear(0.0f);
    EXPECT_FALSE(c->IsValidToRender());
    c->SetOrthographic(true);
    EXPECT_TRUE(c->IsValidToRender());
    c->SetOrthographicSize(0.0f);
    EXPECT_FALSE(c->IsValidToRender());
}

TEST_F(CameraTest, CullingParametersUsePlanarLayerDistancesFromTheViewAxis)
{
    Camera* c = MakeCamera("camera", Vector3f(0, 0, -10));
    float distances[32] = {};
    distances[3] = 20.0f;
    c->SetLayerCullDistances(distances);
    CameraCullingParameters p;
    c->CalculateCullingParameters(p);
    EXPECT_EQ(p.layerCullMode, kLayerCullingPlanar);
    // The view looks along +z from z = -10: base = position . forward = -10.
    EXPECT_FLOAT_EQ(p.layerFarCullDistances[0], -10.0f + 1000.0f);
    EXPECT_FLOAT_EQ(p.layerFarCullDistances[3], -10.0f + 20.0f);
    EXPECT_NEAR(p.planes[kPlaneFrustumNear].GetDistanceToPoint(Vector3f(0, 0, 0)), 10.0f - 0.3f, 1e-4f);
    EXPECT_NEAR(p.planes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, 0)), 1000.0f - 10.0f, 1e-3f);
    c->SetLayerCullSpherical(true);
    c->CalculateCullingParameters(p);
    EXPECT_EQ(p.layerCullMode, kLayerCullingSpherical);
    EXPECT_EQ(p.layerFarCullDistances[3], 20.0f);
}

TEST_F(CameraTest, DestroyingATargetTextureResetsEveryCameraUsingIt)
{
    Camera* a = MakeCamera("a");
    Camera* b = MakeCamera("b");
    b->SetEnabled(false);
    a->SetTargetTexture(PPtr<RenderTexture>(12345));
    b->SetTargetTexture(PPtr<RenderTexture>(12345));
    Camera::OnRenderTextureDestroy(12345);
    EXPECT_TRUE(a->GetTargetTexture().IsNull());
    EXPECT_TRUE(b->GetTargetTexture().IsNull());
    EXPECT_EQ(TestLog::Count("Releasing render texture that is set as Camera.targetTexture!"), 1u);
}

TEST_F(CameraTest, CamerasDrawingIntoAGoneScreenGetTheBackBufferAgain)
{
    // Stand-ins for a screen's colour and depth surfaces, and another screen's.
    RenderSurfaceBase screenColor{}, screenDepth{}, otherColor{};
    Camera* colorUser = MakeCamera("colour");
    Camera* depthUser = MakeCamera("depth");
    Camera* other = MakeCamera("other");
    Camera* plain = MakeCamera("plain");
    RenderSurfaceBase* const second[2] = {&otherColor, &screenColor};
    colorUser->SetTargetBuffers(2, second, nullptr);
    RenderSurfaceBase* const otherOnly[1] = {&otherColor};
    depthUser->SetTargetBuffers(1, otherOnly, &screenDepth);
    other->SetTargetBuffers(1, otherOnly, nullptr);
    EXPECT_TRUE(colorUser->HasExplicitTargetBuffers());
    EXPECT_EQ(2, colorUser->GetTargetColorBufferCount());

    EXPECT_EQ(2, Camera::ResetTargetBuffersUsing(&screenColor, &screenDepth));
    for (Camera* c : {colorUser, depthUser})
    {
        EXPECT_FALSE(c->HasExplicitTargetBuffers());
        EXPECT_EQ(1, c->GetTargetColorBufferCount());
        EXPECT_EQ(nullptr, c->GetTargetColorBuffer(1));
        EXPECT_NE(&screenColor, c->GetTargetColorBuffer(0));
        EXPECT_NE(&screenDepth, c->GetTargetDepthBuffer());
        EXPECT_TRUE(c->GetTargetTexture().IsNull());
    }
    EXPECT_TRUE(other->HasExplicitTargetBuffers());
    EXPECT_EQ(&otherColor, other->GetTargetColorBuffer(0));
    EXPECT_FALSE(plain->HasExplicitTargetBuffers());
    // Nothing left drawing into the gone screen; null surfaces match nobody.
    EXPECT_EQ(0, Camera::ResetTargetBuffersUsing(&screenColor, &screenDepth));
    EXPECT_EQ(0, Camera::ResetTargetBuffersUsing(nullptr, nullptr));
}

// ---- screen projection helpers ----

TEST(ScreenProjection, RoundRectToIntRoundsEdgesAndKeepsSizesNonNegative)
{
    const struct
    {
        Rectf in;
        RectInt out;
    } cases[] = {
        {Rectf(0.4f, 0.6f, 10.2f, 10.0f), RectInt{0, 1, 11, 10}},
        {Rectf(-0.6f, 0.0f, 1.0f, 1.0f), RectInt{-1, 0, 1, 1}},
        {Rectf(0.5f, 1.5f, 2.0f, 2.0f), RectInt{1, 2, 2, 2}},
        {Rectf(-3.0f, -3.0f, 1.0f, 1.0f), RectInt{-3, -3, 3, 3}}, // far edges below 0 clamp to 0
    };
    for (const auto& c : cases)
    {
        const RectInt r = RoundRectToInt(c.in);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.width, c.out.width);
        EXPECT_EQ(r.height, c.out.height);
    }
}

TEST(ScreenProjection, FrustumPlanesOfAnOrthographicMatrixBoundTheBox)
{
    Matrix4x4f m;
    m.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 10.0f);
    Plane planes[6];
    ExtractFrustumPlanes(m, planes);
    // Camera space looks down -z: a point 5 in front is inside every plane.
    for (const Plane& p : planes)
        EXPECT_GT(p.GetDistanceToPoint(Vector3f(0, 0, -5)), 0.0f);
    EXPECT_NEAR(planes[kPlaneFrustumLeft].GetDistanceToPoint(Vector3f(-2, 0, -5)), 0.0f, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFrustumTop].GetDistanceToPoint(Vector3f(0, 1, -5)), 0.0f, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFrustumNear].GetDistanceToPoint(Vector3f(0, 0, -0.5f)), 0.0f, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, -10)), 0.0f, 1e-4f);
}

// ---- lights follow their transforms lazily ----

#include "Runtime/Camera/LightManager.h"

TEST_F(CameraTest, AMovedLightReportsChangedUntilTheChangedLightsAreRefreshed)
{
    LightManager& manager = *GetLightManagerPtr();
    Light* light = MakeLight("lamp");
    Transform* transform = light->GetGameObject()->QueryComponent<Transform>();
    manager.UpdateChangedLights();
    EXPECT_TRUE(manager.IsLightTransformUnchanged(*light));
    transform->SetPosition(Vector3f(1, 2, 3));
    EXPECT_FALSE(manager.IsLightTransformUnchanged(*light));
    EXPECT_EQ(light->GetSharedLightData()->m_LocalToWorld.GetPosition(), Vector3f(0, 0, 0)); // not yet
    manager.UpdateChangedLights();
    EXPECT_EQ(light->GetSharedLightData()->m_LocalToWorld.GetPosition(), Vector3f(1, 2, 3));
    EXPECT_TRUE(manager.IsLightTransformUnchanged(*light));
    light->SetEnabled(false);
    EXPECT_FALSE(manager.IsLightTransformUnchanged(*light)); // not registered
}

// ---- per-camera intermediate renderers ----

namespace
{
int g_DestroyedIntermediate = 0;
void CountDestroyedIntermediate(BaseRenderer*)
{
    ++g_DestroyedIntermediate;
}

// A renderer of one camera's list: bounds and layer only.
class OwnIntermediateRenderer : public BaseRenderer
{
public:
    explicit OwnIntermediateRenderer(AABB bounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))) : BaseRenderer(12), m_Box(bounds)
    {
        SetRendererFlags(12u | (2u << 6));
    }
    AABB GetRendererWorldBounds() const override { return m_Box; }
    uint32_t GetRendererLayer() const override { return 3; }

private:
    AABB m_Box;
};
} // namespace

TEST(CameraIntermediateRenderers, ListsAreCutEmptiedAndDroppedWithTheirCamera)
{
    CameraIntermediateRendererMap map;
    g_DestroyedIntermediate = 0;
    OwnIntermediateRenderer renderer;
    for (int i = 0; i < 3; ++i)
        map.GetOrCreate(7).Add(&renderer, 0x8000000000000000ull, &CountDestroyedIntermediate);
    map.GetOrCreate(9).Add(&renderer, 1, &CountDestroyedIntermediate);
    map.GetOrCreate(9).Add(nullptr, 1, &CountDestroyedIntermediate); // no renderer: nothing added
    ASSERT_EQ(3u, map.GetCount(7));
    // The culling node of an entry: its renderer, layer, mask and shadow casting mode, with its bounds.
    const CameraIntermediateRendererMap::List& list = *map.Find(7);
    EXPECT_EQ(&renderer, list.nodes[0].m_Renderer);
    EXPECT_EQ(3u, list.nodes[0].m_Layer);
    EXPECT_EQ(0x8000000000000000ull, list.nodes[0].m_SceneCullingMask);
    EXPECT_EQ(2u, list.nodes[0].GetShadowCastingMode());
    EXPECT_EQ(renderer.GetRendererWorldBounds().m_Center, list.bounds[0].m_Center);

    struct Step
    {
        const char* what;
        void (*run)(CameraIntermediateRendererMap&);
        size_t count7, count9;
        int destroyed;
        size_t cameras;
    };
    const Step steps[] = {
        {"cut to its own size: nothing", [](CameraIntermediateRendererMap& m) { m.Truncate(7, 3); }, 3, 1, 0, 2},
        {"cut to one", [](CameraIntermediateRendererMap& m) { m.Truncate(7, 1); }, 1, 1, 2, 2},
        {"a camera without a list", [](CameraIntermediateRendererMap& m) { m.Truncate(5, 0); m.Remove(5); }, 1, 1, 2, 2},
        {"every list emptied, the lists stay", [](CameraIntermediateRendererMap& m) { m.TruncateAll(); }, 0, 0, 4, 2},
        {"a removed camera's list goes", [](CameraIntermediateRendererMap& m) { m.Remove(9); }, 0, 0, 4, 1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.run(map);
        EXPECT_EQ(step.count7, map.GetCount(7));
        EXPECT_EQ(step.count9, map.GetCount(9));
        EXPECT_EQ(step.destroyed, g_DestroyedIntermediate);
        EXPECT_EQ(step.cameras, map.GetCameraCount());
    }
}

// A camera culls its own list as a node set of its own; other cameras do not see it; the list goes
// with its camera.
TEST_F(CameraTest, ACameraCullsItsOwnIntermediateRenderersAndTakesThemAlong)
{
    Camera* camera = MakeCamera("with list");
    Camera* other = MakeCamera("other");
    const int32_t id = camera->GetInstanceID();
    g_DestroyedIntermediate = 0;
    OwnIntermediateRenderer renderer;
    GetCameraIntermediateRenderers().GetOrCreate(id).Add(&renderer, 0x8000000000000000ull, &CountDestroyedIntermediate);
    CullingParameters p;
    ASSERT_TRUE(camera->FillCullingParameters(false, p));
    const CullingNodeSet& own = p.m_NodeSets[kCullingNodesCameraIntermediate];
    ASSERT_EQ(1u, own.m_Count);
    EXPECT_EQ(&renderer, own.m_Nodes[0].m_Renderer);
    CullingParameters q;
    ASSERT_TRUE(other->FillCullingParameters(false, q));
    EXPECT_EQ(0u, q.m_NodeSets[kCullingNodesCameraIntermediate].m_Count);
    GetRendererRegistry().ClearIntermediateRenderers();

    DestroyWithoutChecks(m_Objects.front());
    m_Objects.erase(m_Objects.begin());
    EXPECT_EQ(1, g_DestroyedIntermediate);
    EXPECT_EQ(nullptr, GetCameraIntermediateRenderers().Find(id));
}
