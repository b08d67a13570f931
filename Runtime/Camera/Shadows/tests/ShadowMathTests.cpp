// Shadow maps without a device: the per-camera cache, map sizes, the caster planes, the fade
// values, the cascade layout and the stable-fit snap, cube faces and caster masks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"

namespace
{
std::vector<int32_t> g_Released;

TEST(ShadowMapCache, KeepsTheFirstEntryAndReleasesEachTextureOnceOnClear)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    const CameraServiceHooks saved = hooks;
    hooks.releaseTemporaryTexture = [](int32_t id) { g_Released.push_back(id); };
    g_Released.clear();
    ShadowMapCache* cache = ShadowMapCache::Create();
    cache->Clear(); // empty: nothing happens
    EXPECT_TRUE(g_Released.empty());
    ShadowMapResult first, second, empty;
    first.shadowMap = 11;
    first.cascadeCount = 4;
    second.shadowMap = 12;
    EXPECT_TRUE(cache->Insert(first, 7));
    EXPECT_FALSE(cache->Insert(second, 7)); // the first entry stays
    EXPECT_TRUE(cache->Insert(empty, 3));   // an entry without a texture
    ASSERT_NE(nullptr, cache->Find(7));
    EXPECT_EQ(11, cache->Find(7)->shadowMap);
    EXPECT_EQ(4, cache->Find(7)->cascadeCount);
    EXPECT_EQ(nullptr, cache->Find(8));
    cache->Clear();
    EXPECT_EQ(std::vector<int32_t>{11}, g_Released);
    EXPECT_EQ(0u, cache->GetSize());
    cache->Clear();
    EXPECT_EQ(1u, g_Released.size());
    ShadowMapCache::Destroy(cache);
    hooks = saved;
}

TEST(ShadowMapSize, FollowsTheLightTypeExtentShiftAndLimits)
{
    ShadowDeviceLimits big, small;
    big.videoMemoryMB = 1024.0f;
    small.videoMemoryMB = 256.0f;
    struct Case
    {
        const char* name;
        int type;
        float width, height, extentX, extentY;
        int shift, custom;
        const ShadowDeviceLimits* limits;
        int expected;
    };
    const Case cases[] = {
        {"custom 1000 rounds up to 1024", kLightSpot, 1334, 750, 0.1f, 0.25f, 3, 1000, &small, 1024},
        {"custom 1 is raised to the spot minimum", kLightSpot, 1334, 750, 0.1f, 0.25f, 0, 1, &big, 16},
        {"directional 2048 x 3.8 is capped at 4096", kLightDirectional, 2048, 1536, 1, 1, 0, 0, &big, 4096},
        {"directional with little video memory", kLightDirectional, 2048, 1536, 1, 1, 0, 0, &small, 2048},
        {"directional shifted", kLightDirectional, 2048, 1536, 1, 1, 1, 0, &big, 2048},
        {"spot extent on a phone screen", kLightSpot, 1334, 750, 0.1f, 0.25f, 0, 0, &big, 512},
        {"spot shifted by three", kLightSpot, 1334, 750, 0.1f, 0.25f, 3, 0, &big, 64},
        {"point without the factor two", kLightPoint, 1334, 750, 0.1f, 0.25f, 0, 0, &big, 256},
        {"point capped at 512 with little memory", kLightPoint, 4000, 4000, 1, 1, 0, 0, &small, 512},
        {"tiny directional viewport raised to 32", kLightDirectional, 4, 4, 1, 1, 3, 0, &big, 32},
        {"an area light gets 128", kLightRectangle, 1334, 750, 1, 1, 0, 0, &big, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ComputeShadowMapSize(c.width, c.height, c.type, c.extentX, c.extentY, c.shift, c.custom, *c.limits)) << c.name;
    ShadowDeviceLimits device;
    device.maxRenderTextureSize = 1024;
    EXPECT_EQ(1024, DefaultShadowMapSizeLimit(kShadowMapSizeDirectional, 0, 0, device)); // capped by the device
    EXPECT_EQ(1024, DefaultShadowMapSizeLimit(kShadowMapSizeSpot, 5000, 0, device));      // custom: the device maximum
    EXPECT_EQ(16384, DefaultShadowMapSizeLimit(7, 0, 0, device));
}

// A perspective camera at the origin looking down +z (near 1, far 100, 90 degrees, square).
struct TestView
{
    Plane planes[6];
    Matrix4x4f cullingMatrix;
    Vector3f eye{0, 0, 0};

    explicit TestView(float farPlane = 100.0f)
    {
        Matrix4x4f projection, view, flip;
        projection.SetPerspective(90.0f, 1.0f, 1.0f, farPlane);
        flip.SetScale(Vector3f(1, 1, -1));
        view = flip;
        const Matrix4x4f clip = projection * view;
        ExtractFrustumPlanesForTest(clip);
        InvertMatrix4x4Full(clip, cullingMatrix);
    }
    void ExtractFrustumPlanesForTest(const Matrix4x4f& m)
    {
        // Rows r3 +- r0 (left, right), r3 +- r1 (bottom, top), r3 +- r2 (near, far).
        for (int i = 0; i < 6; ++i)
        {
            const int row = i / 2;
            const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
            Vector3f n(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1), m.Get(3, 2) + sign * m.Get(row, 2));
            float d = m.Get(3, 3) + sign * m.Get(row, 3);
            const float length = Magnitude(n);
            planes[i] = Plane(n / length, d / length);
        }
    }
};

TEST(ShadowCasterPlanes, HandleParallelPlanesLightsOnAPlaneAndTheTenPlaneLimit)
{
    TestView view;
    Plane out[kMaxShadowCasterPlanes];
    // Straight down: only the bottom plane faces the light; the side, near and far planes are
    // parallel to it, so no silhouette plane is made on their edges.
    const int down = BuildShadowCasterCullingPlanes(false, view.planes, view.cullingMatrix, view.eye, kLightDirectional, Vector3f(0, -1, 0), out, 0, 1, 1);
    ASSERT_EQ(1, down);
    EXPECT_NEAR(1.0f, Dot(out[0].normal, view.planes[2].normal), 1e-5f);
    // Tilted beyond the 0.01 tolerance the near and far planes take part, with their edges.
    const int tilted =
        BuildShadowCasterCullingPlanes(false, view.planes, view.cullingMatrix, view.eye, kLightDirectional, Normalize(Vector3f(0, -1, 0.05f)), out, 0, 1, 1);
    EXPECT_GT(tilted, down);
    // Along the view: the far plane faces the light and makes an edge plane with each side.
    const int along = BuildShadowCasterCullingPlanes(false, view.planes, view.cullingMatrix, view.eye, kLightDirectional, Vector3f(0, 0, 1), out, 0, 1, 1);
    EXPECT_EQ(5, along);
    // A point light just outside the left plane keeps that plane, moved to pass through it.
    const Vector3f inside(0, 0, 10);
    const float toLeft = view.planes[0].GetDistanceToPoint(inside);
    const Vector3f light = inside - view.planes[0].normal * (toLeft + 0.005f);
    ASSERT_LT(view.planes[0].GetDistanceToPoint(light), 0.0f);
    ASSERT_GT(view.planes[0].GetDistanceToPoint(light), -0.01f);
    const int point = BuildShadowCasterCullingPlanes(false, view.planes, view.cullingMatrix, view.eye, kLightPoint, light, out, 0, 1, 1);
    bool moved = false;
    for (int i = 0; i < point; ++i)
        if (Dot(out[i].normal, view.planes[0].normal) > 0.9999f)
            moved |= std::fabs(out[i].GetDistanceToPoint(light)) < 1e-4f;
    EXPECT_TRUE(moved);
    // A point light far behind the near plane: no plane faces it away, several edge planes, and
    // never more than ten.
    for (const Vector3f& p : {Vector3f(0, 0, -50), Vector3f(30, 40, 50), Vector3f(-200, 3, 500)})
        EXPECT_LE(BuildShadowCasterCullingPlanes(false, view.planes, view.cullingMatrix, view.eye, kLightPoint, p, out, 0, 1, 1), kMaxShadowCasterPlanes);
    // Skipped planes stay out.
    const int skipped = BuildShadowCasterCullingPlanes(false, view.planes, view.cullingMatrix, view.eye, kLightDirectional, Vector3f(0, -1, 0), out, 0x3F, 1, 1);
    EXPECT_LT(skipped, down);
}

TEST(ShadowCasterPlanes, AnEdgePlaneIsNotMadeForALightAlongTheEdge)
{
    TestView view;
    Plane plane;
    // The left-bottom edge runs from the eye outwards; a directional light along it gives nothing.
    Vector3f ends[2];
    for (int i = 0; i < 2; ++i)
    {
        const Vector4f v = view.cullingMatrix.MultiplyVector4(Vector4f(-1, -1, i == 0 ? -1.0f : 1.0f, 1));
        ends[i] = Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
    }
    const Vector3f along = Normalize(ends[1] - ends[0]);
    EXPECT_FALSE(BuildEdgeCasterPlane(0, 2, 5, view.planes, view.cullingMatrix, false, view.eye, 1, 1, kLightDirectional, along, plane));
    EXPECT_TRUE(BuildEdgeCasterPlane(0, 2, 5, view.planes, view.cullingMatrix, false, view.eye, 1, 1, kLightDirectional, Vector3f(0, -1, 0), plane));
    EXPECT_NEAR(1.0f, Magnitude(plane.normal), 1e-5f);
    // A point light on the edge's line gives nothing either.
    EXPECT_FALSE(BuildEdgeCasterPlane(0, 2, 5, view.planes, view.cullingMatrix, false, view.eye, 1, 1, kLightPoint, ends[0] + (ends[1] - ends[0]) * 0.5f, plane));
}

TEST(ShadowFade, ParamsAndCentreFollowTheProjection)
{
    const Vector4f faded = CalculateShadowFadeParams(100.0f, 0.75f, 50.0f, 40.0f);
    EXPECT_FLOAT_EQ(0.25f, faded.x);
    EXPECT_FLOAT_EQ(2.0f, faded.y);
    EXPECT_FLOAT_EQ(0.1f, faded.z);
    EXPECT_FLOAT_EQ(-3.0f, faded.w); // start 40 - 10 = 30
    const Vector4f none = CalculateShadowFadeParams(100.0f, 1.0f, 50.0f, 0.0f);
    EXPECT_TRUE(std::isinf(none.y));
    EXPECT_EQ(0.0f, none.z);
    EXPECT_EQ(1.0f, none.w);
    ShadowCullData data;
    data.shadowDistance = 30.0f;
    data.shadowSphereCenter = Vector3f(1, 2, 3);
    data.shadowSphereRadius = 18.0f;
    Vector4f centre;
    float distance = 0, fade = 0;
    data.stableFit = false;
    ShadowFadeCenterAndType(data, centre, distance, fade);
    EXPECT_EQ(0.0f, centre.w);
    EXPECT_EQ(30.0f, fade);
    data.stableFit = true;
    ShadowFadeCenterAndType(data, centre, distance, fade);
    EXPECT_EQ(1.0f, centre.w);
    EXPECT_EQ(18.0f, fade);
    EXPECT_EQ(30.0f, distance);
    EXPECT_FLOAT_EQ(0.4f, ShadowSphereFactor(true, 60.0f));
    EXPECT_FLOAT_EQ(0.4f * (1.0f - 60.0f / 180.0f), ShadowSphereFactor(false, 60.0f));
    EXPECT_FLOAT_EQ(0.0f, ShadowSphereFactor(false, 200.0f));
}

// A header for a directional light looking down, a camera at `position` looking down +z.
struct DirectionalFixture
{
    LightSettingsBlock* light = LightSettingsBlock::Create(kMemDefault);
    ShadowMapJobHeader* header = nullptr;

    DirectionalFixture(const Vector3f& position, int cascades, int width, int height, int projection)
    {
        light->m_Type = kLightDirectional;
        Matrix4x4f l2w;
        l2w.SetPositionAndOrthoNormalBasis(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
        light->SetTransformMatrices(l2w, l2w);
        ShadowCullData data;
        Matrix4x4f flip, translate;
        flip.SetScale(Vector3f(1, 1, -1));
        translate.SetTranslate(-position);
        data.worldToView = flip * translate;
        InvertMatrix4x4Full(data.worldToView, data.cameraToWorld);
        data.projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        InvertMatrix4x4Full(data.projection * data.worldToView, data.clipToWorld);
        data.nearPlane = 0.3f;
        data.farPlane = 100.0f;
        data.nearClip = 0.3f;
        data.fieldOfView = 60.0f;
        data.shadowDistance = 20.0f;
        data.stableFit = projection == 1;
        header = VIVOV_NEW(ShadowMapJobHeader, kMemTempJobAlloc, *light, data, nullptr);
        header->width = width;
        header->height = height;
        header->shadowProjection = projection;
        header->cameraProjection = data.projection;
        header->cameraToWorld = data.cameraToWorld;
        header->m_CascadeCountWanted = cascades;
        const float fractions[3][5] = {{0, 1, 0, 0, 0}, {0, 1.0f / 3.0f, 1, 0, 0}, {0, 1.0f / 15, 3.0f / 15, 7.0f / 15, 1}};
        const int row = cascades == 4 ? 2 : cascades - 1;
        std::copy(fractions[row], fractions[row] + 5, header->m_SplitFractions);
        header->m_LightParams.type = kLightDirectional;
        header->m_LightParams.direction = Vector3f(0, -1, 0);
        header->m_ReceiverBounds = MinMaxAABB(Vector3f(-50, -1, -50), Vector3f(50, 1, 50));
        // One caster node over the ground.
        header->m_Queue.GetNodeStorage().resize(1);
        header->m_Queue.GetNode(0).worldBounds = AABB(position + Vector3f(0, 1, 5), Vector3f(1, 1, 1));
        header->m_Queue.SetPreparedCount(1);
        header->m_CasterRanges.push_back(ShadowCasterRange{0, 0, 1});
        const AABB box = header->m_Queue.GetNode(0).worldBounds;
        ComputeShadowProjection(*header, {box}, MinMaxAABB(box));
    }
    ~DirectionalFixture()
    {
        header->Release();
        light->Release();
    }
};

TEST(ShadowProjection, CascadeAtlasLayoutFollowsTheCascadeCount)
{
    struct Case
    {
        int cascades, width, height;
        int columns, rows, tileWidth, tileHeight;
    };
    const Case cases[] = {{1, 2048, 2048, 1, 1, 2048, 2048}, {2, 2048, 1024, 2, 1, 1024, 1024}, {4, 2048, 2048, 2, 2, 1024, 1024}};
    for (const Case& c : cases)
    {
        DirectionalFixture f(Vector3f(0, 2, 0), c.cascades, c.width, c.height, 1);
        const ShadowMapJobHeader& h = *f.header;
        EXPECT_EQ(c.columns, h.m_CascadeColumns) << c.cascades;
        EXPECT_EQ(c.rows, h.m_CascadeRows) << c.cascades;
        EXPECT_EQ(c.tileWidth, h.m_TileWidth) << c.cascades;
        EXPECT_EQ(c.tileHeight, h.m_TileHeight) << c.cascades;
        EXPECT_EQ(c.cascades, h.m_CascadeCount) << c.cascades;
        for (int k = 0; k < c.cascades; ++k)
        {
            EXPECT_TRUE(h.m_Cascades[k].valid) << c.cascades << " cascade " << k;
            // Atlas placement: x and y squeezed into the tile, offset by the tile's corner.
            const int column = k % c.columns, row = k / c.columns;
            for (int col = 0; col < 4; ++col)
            {
                const Matrix4x4f& w = h.m_WorldToShadow[k];
                const Matrix4x4f& r = h.m_Cascades[k].worldToShadow;
                EXPECT_NEAR(w.Get(0, col), r.Get(0, col) / c.columns + r.Get(3, col) * column / c.columns, 1e-4f);
                EXPECT_NEAR(w.Get(1, col), r.Get(1, col) / c.rows + r.Get(3, col) * row / c.rows, 1e-4f);
            }
        }
        // A single cascade keeps its sphere; a texel margin only comes with several cascades.
        const ShadowCascadeRecord& first = h.m_Cascades[0];
        const float expected = 2.0f * first.sphereRadius / static_cast<float>(c.tileWidth);
        if (c.cascades == 1)
            EXPECT_NEAR(expected, first.texelSize[0], 1e-5f);
        else
            EXPECT_NEAR(expected * (1.0f + 10.0f / static_cast<float>(c.tileWidth)), first.texelSize[0], 1e-5f);
    }
}

TEST(ShadowProjection, StableFitSnapIgnoresSubTexelCameraMoves)
{
    DirectionalFixture base(Vector3f(0, 2, 0), 1, 1024, 1024, 1);
    const ShadowCascadeRecord& r0 = base.header->m_Cascades[0];
    const float texel = r0.texelSize[0];
    ASSERT_GT(texel, 0.0f);
    // Put the snapped centre mid-texel, then move the camera by less than half a texel along the
    // light's right axis: the light eye and the projection stay exactly where they were.
    const double fraction = std::fmod(static_cast<double>(r0.sphereCenter.x), static_cast<double>(texel)) / texel;
    const float centre = static_cast<float>((0.5 - fraction) * texel);
    DirectionalFixture middle(Vector3f(centre, 2, 0), 1, 1024, 1024, 1);
    const Vector3f eye = middle.header->m_Cascades[0].lightView.GetPosition();
    for (float move : {-0.3f, -0.1f, 0.2f, 0.35f})
    {
        DirectionalFixture moved(Vector3f(centre + move * texel, 2, 0), 1, 1024, 1024, 1);
        const ShadowCascadeRecord& r = moved.header->m_Cascades[0];
        EXPECT_NEAR(texel, r.texelSize[0], 1e-6f) << move;
        EXPECT_NEAR(eye.x, r.lightView.GetPosition().x, 1e-4f * texel + 1e-5f) << move;
        EXPECT_NEAR(eye.z, r.lightView.GetPosition().z, 1e-4f * texel + 1e-5f) << move;
    }
    // The snapped eye sits on the texel grid along the light's right axis.
    const double grid = static_cast<double>(eye.x) / texel;
    EXPECT_NEAR(grid, std::round(grid), 1e-2);
    // Close fit has no split sphere.
    DirectionalFixture close(Vector3f(0, 2, 0), 1, 1024, 1024, 0);
    EXPECT_TRUE(close.header->m_Cascades[0].valid);
    EXPECT_FLOAT_EQ(1e18f, close.header->m_SplitSpheres[0].w);
}

TEST(ShadowProjection, NoCastersKeepTheUnshadowedDefault)
{
    LightSettingsBlock* light = LightSettingsBlock::Create(kMemDefault);
    light->m_Type = kLightDirectional;
    ShadowMapJobHeader* h = VIVOV_NEW(ShadowMapJobHeader, kMemTempJobAlloc, *light, ShadowCullData(), nullptr);
    h->m_LightParams.type = kLightDirectional;
    ComputeShadowProjection(*h, {}, MinMaxAABB());
    for (const Matrix4x4f& m : h->m_WorldToShadow)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(i == 15 ? 1.0f : 0.0f, m[i]);
    h->Release();
    light->Release();
}

TEST(ShadowCasterMasks, CubeFacesAndCascadeSpheres)
{
    // Cube faces of a point light at the origin: a box on +x reaches face 0 only.
    Matrix4x4f views[6], projections[6];
    const Vector3f rows[6][3] = {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                                 {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    for (int f = 0; f < 6; ++f)
    {
        views[f].SetBasisTransposed(rows[f][0], rows[f][1], rows[f][2]);
        projections[f].SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    }
    const AABB boxes[] = {AABB(Vector3f(5, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(0, -5, 0), Vector3f(0.5f, 0.5f, 0.5f)),
                          AABB(Vector3f(4, 4, 0), Vector3f(0.5f, 0.5f, 0.5f))};
    uint8_t masks[3] = {};
    ComputeCubeFaceCasterMasks(masks, boxes, 3, views, projections);
    EXPECT_EQ(1u << 0, masks[0]);
    EXPECT_EQ(1u << 3, masks[1]);
    EXPECT_EQ((1u << 0) | (1u << 2), masks[2]); // on the edge between +x and +y
    std::vector<std::vector<int32_t>> lists;
    const int32_t indices[3] = {10, 11, 12};
    SplitCastersByMask(lists, 6, masks, indices, 3);
    EXPECT_EQ((std::vector<int32_t>{10, 12}), lists[0]);
    EXPECT_EQ((std::vector<int32_t>{12}), lists[2]);
    EXPECT_EQ((std::vector<int32_t>{11}), lists[3]);
    EXPECT_TRUE(lists[5].empty());

    // Cascades: a small caster wholly inside the first sphere is not added to later cascades.
    ShadowCullData data;
    TestView view;
    std::copy(view.planes, view.planes + 6, data.cameraPlanes);
    Matrix4x4f l2w;
    l2w.SetPositionAndOrthoNormalBasis(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    ShadowCascadeSplit splits[2];
    splits[0].center = Vector3f(0, 0, 10);
    splits[0].radius = 50.0f;
    splits[1].center = Vector3f(0, 0, 60);
    splits[1].radius = 80.0f;
    const AABB casters[] = {AABB(Vector3f(0, 0.5f, 10), Vector3f(0.2f, 0.2f, 0.2f)), AABB(Vector3f(0, 0.5f, 100), Vector3f(0.2f, 0.2f, 0.2f))};
    uint8_t cascadeMasks[2] = {};
    ComputeCascadeCasterMasks(cascadeMasks, casters, 2, splits, 2, l2w, data, true);
    EXPECT_EQ(1u, cascadeMasks[0]);
    EXPECT_EQ(2u, cascadeMasks[1]);
}
} // namespace
