// The deferred paths' rules that need no device: stencil bits of light-excluded layers, the light
// volume and stencil choices per light, the G-buffer stencil reference, batch breaks and the object
// order.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/MotionVectorRenderLoop.h"
#include "Runtime/Camera/SceneCulling.h"

namespace
{
uint32_t Layers(std::initializer_list<int> layers)
{
    uint32_t mask = 0;
    for (int l : layers)
        mask |= 1u << l;
    return mask;
}

TEST(DeferredStencilLayers, TheFourLowestLayersOfTheMaskGetBitsThreeToZero)
{
    struct Case
    {
        const char* name;
        uint32_t mask;
        std::vector<std::pair<int, int>> bits; // layer, bit (-1 none)
        int count;
    };
    const Case cases[] = {
        {"no layer", 0, {{0, -1}, {31, -1}}, 0},
        {"one layer", Layers({9}), {{9, 3}, {8, -1}}, 1},
        {"five layers: the fifth is lit by every light", Layers({2, 4, 5, 17, 30}), {{2, 3}, {4, 2}, {5, 1}, {17, 0}, {30, -1}}, 5},
        {"all layers", 0xFFFFFFFFu, {{0, 3}, {3, 0}, {4, -1}, {31, -1}}, 32},
    };
    for (const Case& c : cases)
    {
        StencilLayerTable table;
        BuildStencilLayerTable(table, c.mask);
        EXPECT_EQ(static_cast<int32_t>(c.mask), table.Mask()) << c.name;
        EXPECT_EQ(c.count, table.LayerCount()) << c.name;
        for (const auto& [layer, bit] : c.bits)
            EXPECT_EQ(bit, table.BitOfLayer(layer)) << c.name << " layer " << layer;
    }
}

TEST(DeferredStencilLayers, ExcludedBitsAreThoseOfTheLayersALightLeavesOut)
{
    StencilLayerTable table;
    BuildStencilLayerTable(table, Layers({0, 3, 6, 9, 12}));
    struct Case
    {
        uint32_t cullingMask;
        uint32_t bits;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0},                 // every layer
        {0xFFFFFFFEu, 8},                 // layer 0 owns bit 3
        {~Layers({3, 9}), 4 | 1},         // bits 2 and 0
        {~Layers({12}), 0},               // the fifth layer has no bit
        {~Layers({1, 2}), 0},             // layers outside the table
        {0, 8 | 4 | 2 | 1},               // a mask of nothing leaves out every bit
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bits, ExcludedLayerBits(c.cullingMask, table)) << std::hex << c.cullingMask;
}

TEST(DeferredStencilLayers, ExcludedLayersIgnoreLightsWithAnEmptyMask)
{
    std::vector<CulledLight> lights(3);
    lights[0].cullingMask = ~Layers({4});
    lights[1].cullingMask = 0;
    lights[2].cullingMask = ~Layers({7});
    EXPECT_EQ(Layers({4, 7}), LayersExcludedByAnyLight(lights.data(), lights.size()));
    EXPECT_EQ(0u, LayersExcludedByAnyLight(lights.data() + 1, 1)); // only an empty mask
    EXPECT_EQ(0u, LayersExcludedByAnyLight(nullptr, 0));
}

TEST(DeferredGBuffer, StencilReferenceCombinesLayerBitAndProbeLighting)
{
    StencilLayerTable table;
    BuildStencilLayerTable(table, Layers({1, 2}));
    struct Case
    {
        const char* name;
        uint32_t layer;
        uint16_t lightmapIndex;
        int probeMode;
        int32_t reference;
    };
    const Case cases[] = {
        {"probe-lit, layer bit 3", 1, 0xFFFF, 1, 192 | 8},
        {"probe-lit, layer bit 2", 2, 0xFFFE, 0, 192 | 4},
        {"layer without a bit", 5, 0xFFFF, 1, 192},
        {"lightmapped writes 128 whatever its probe mode", 1, 3, 1, 128 | 8},
        {"probe volume mode", 5, 0xFFFF, 2, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reference, GBufferStencilReference(table, c.layer, c.lightmapIndex, c.probeMode)) << c.name;
}

TEST(DeferredGBuffer, DrawKeyChangesGiveTheirReasons)
{
    int materialA = 0, materialB = 0, passA = 0, passB = 0;
    DeferredDrawKey base;
    base.material = &materialA;
    base.pass = &passA;
    base.flags = 2;
    base.lightmapIndex = 0xFFFF;
    base.stencilRef = 192 | 8;
    struct Case
    {
        const char* name;
        void (*change)(DeferredDrawKey&, void*, void*);
        int withStencil;
        int withoutStencil;
    };
    const Case cases[] = {
        {"same", [](DeferredDrawKey&, void*, void*) {}, 0, 0},
        {"material", [](DeferredDrawKey& k, void* m, void*) { k.material = m; }, 3, 3},
        {"pass", [](DeferredDrawKey& k, void*, void* p) { k.pass = p; }, 4, 4},
        {"mirror", [](DeferredDrawKey& k, void*, void*) { k.flags |= 1u << 15; }, 5, 5},
        {"bit 17", [](DeferredDrawKey& k, void*, void*) { k.flags |= 1u << 17; }, 6, 6},
        {"sub-shader", [](DeferredDrawKey& k, void*, void*) { k.flags = 3; }, 1, 1},
        {"lightmap", [](DeferredDrawKey& k, void*, void*) { k.lightmapIndex = 2; }, 14, 14},
        {"layer bits", [](DeferredDrawKey& k, void*, void*) { k.stencilRef = 192 | 4; }, 8, 0},
        {"probe bit", [](DeferredDrawKey& k, void*, void*) { k.stencilRef = 128 | 8; }, 1, 0},
    };
    for (const Case& c : cases)
    {
        DeferredDrawKey next = base;
        c.change(next, &materialB, &passB);
        EXPECT_EQ(c.withStencil, ClassifyDrawKeyChange(next, base, true)) << c.name;
        EXPECT_EQ(c.withoutStencil, ClassifyDrawKeyChange(next, base, false)) << c.name;
    }
}

TEST(DeferredLights, StencilAndRasterChoicesFollowTheVolumeAndTheBakeCategory)
{
    StencilLayerTable table;
    BuildStencilLayerTable(table, Layers({0}));
    LightSettingsBlock* point = LightSettingsBlock::Create(kMemDefault);
    point->m_Type = kLightPoint;
    LightSettingsBlock* directional = LightSettingsBlock::Create(kMemDefault);
    directional->m_Type = kLightDirectional;
    struct Case
    {
        const char* name;
        LightSettingsBlock* light;
        bool nearCrossing, farCrossing;
        int32_t bake;
        uint32_t cullingMask;
        bool prepass, quad;
        int32_t readMask, writeMask, reference, cull, depthFunc;
    };
    const Case cases[] = {
        {"inside the view: pre-pass on bit 4", point, false, false, 0, 0xFFFFFFFFu, true, false, 128 | 16, 16, 144, 2, 4},
        {"crossing the near plane: back faces, Greater", point, true, false, 0, 0xFFFFFFFFu, false, false, 128, 0xFF, 128, 1, 5},
        {"crossing both planes: a quad", point, true, true, 0, 0xFFFFFFFFu, false, true, 128, 0xFF, 128, 2, 4},
        {"mixed subtractive: probe-lit pixels only", point, false, true, 1, 0xFFFFFFFFu, false, false, 192, 0xFF, 192, 2, 4},
        {"excluding the layer of bit 3", point, false, false, 0, 0xFFFFFFFEu, true, false, 8 | 128 | 16, 16, 144, 2, 4},
        {"directional: always a quad", directional, false, false, 0, 0xFFFFFFFFu, false, true, 128, 0xFF, 128, 2, 4},
    };
    for (const Case& c : cases)
    {
        CulledLight culled;
        culled.light = c.light;
        culled.nearPlaneCrossing = c.nearCrossing;
        culled.farPlaneCrossing = c.farCrossing;
        culled.bakeCategory = c.bake;
        culled.cullingMask = c.cullingMask;
        const DeferredLightStates s = ComputeDeferredLightStates(culled, table);
        EXPECT_EQ(c.prepass, s.stencilPrepass) << c.name;
        EXPECT_EQ(c.quad, s.drawAsQuad) << c.name;
        EXPECT_EQ(c.readMask, s.readMask) << c.name;
        EXPECT_EQ(c.writeMask, s.writeMask) << c.name;
        EXPECT_EQ(c.reference, s.reference) << c.name;
        EXPECT_EQ(c.cull, s.cullMode) << c.name;
        EXPECT_EQ(c.depthFunc, s.depthFunc) << c.name;
    }
    point->Release();
    directional->Release();
}

TEST(DeferredLights, VolumeShapes)
{
    // A screen rectangle exactly a quarter high keeps the coarse sphere.
    EXPECT_EQ(kLightMeshCoarseSphere, ChoosePointLightMesh(0.25f));
    EXPECT_EQ(kLightMeshFineSphere, ChoosePointLightMesh(0.2501f));
    // The pyramid spans range / cot sideways and range forward.
    Matrix4x4f light;
    light.SetTranslate(Vector3f(1, 2, 3));
    const Matrix4x4f m = SpotLightVolumeMatrix(light, 8.0f, 2.0f);
    const Vector3f corner = m.MultiplyPoint3(Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(5.0f, corner.x);
    EXPECT_FLOAT_EQ(6.0f, corner.y);
    EXPECT_FLOAT_EQ(11.0f, corner.z);
}

TEST(DeferredLights, LightListPutsTheMainLightLastAndSkipsOffScreenLights)
{
    CullResults results;
    results.m_Lights.resize(5);
    LightSettingsBlock* block = LightSettingsBlock::Create(kMemDefault);
    for (CulledLight& l : results.m_Lights)
    {
        l.light = block;
        l.m_OnScreen = true;
    }
    results.m_Lights[0].m_OnScreen = false; // the main light counts even off screen
    results.m_Lights[2].m_OnScreen = false;
    results.m_LightGroupCounts[kLightGroupDirectional] = 2;
    results.m_LightGroupCounts[kLightGroupOnscreenPoint] = 2;
    results.m_LightGroupCounts[kLightGroupOffscreenPoint] = 1; // never lit
    results.m_HasMainLight = true;
    DeferredLightList list;
    BuildDeferredLightList(list, results);
    EXPECT_EQ(&results.m_Lights[0], list.mainLight.light);
    ASSERT_EQ(2u, list.entries.size());
    EXPECT_EQ(&results.m_Lights[1], list.entries[0].light);
    EXPECT_EQ(&results.m_Lights[3], list.entries[1].light);
    results.m_HasMainLight = false;
    BuildDeferredLightList(list, results);
    EXPECT_EQ(nullptr, list.mainLight.light);
    EXPECT_EQ(2u, list.entries.size()); // the first directional light is now an ordinary one, off screen
    ReleaseDeferredLightList(list);
    EXPECT_TRUE(list.entries.empty());
    for (CulledLight& l : results.m_Lights)
        l.light = nullptr;
    block->Release();
}

TEST(DeferredSort, ObjectsOrderByKeyQueueBatchDistanceLightmapAndMaterial)
{
    RenderNodeQueue queue;
    queue.GetNodeStorage().resize(2);
    queue.GetNodeStorage()[1].staticBatchSubMeshCount = 1;
    queue.SetPreparedCount(2);
    DeferredSortParameters parameters;
    parameters.queue = &queue;
    ObjectDrawRecord a, b;
    a.nodeIndex = b.nodeIndex = 0;
    auto first = [&](const ObjectDrawRecord& x, const ObjectDrawRecord& y) {
        return CompareDeferredObjects(parameters, x, y) && !CompareDeferredObjects(parameters, y, x);
    };
    b.sortingKey = 1;
    EXPECT_TRUE(first(a, b)); // sorting key
    b = a;
    b.queue = -5;
    EXPECT_TRUE(first(b, a)); // signed queue
    b = a;
    b.nodeIndex = 1;
    EXPECT_TRUE(first(b, a)); // statically batched first
    b = a;
    a.distanceKey = -1.0f;  // near
    b.distanceKey = -100.0f; // far: a different top byte
    b.materialKey = 0;
    a.materialKey = 5;
    EXPECT_TRUE(first(a, b)); // the nearer one: the top byte of the key decides before the material
    parameters.distanceSort = false;
    EXPECT_TRUE(first(b, a)); // without the distance sort the material key decides
    a.materialKey = b.materialKey;
    EXPECT_TRUE(first(a, b)); // equal materials: nearer first
}

TEST(MotionVectors, WhichObjectsDrawTheirOwnMotion)
{
    struct Case
    {
        const char* name;
        int mode;
        bool lastPositions;
        float moved;        // added to one matrix element this frame
        uint32_t changedAt; // the frame of the node's last transform change (this frame is 7)
        bool ownPass;
        bool draws;
    };
    const Case cases[] = {
        {"camera motion only", 0, true, 1.0f, 7, true, false},
        {"last-frame positions", 1, true, 0.0f, 3, false, true},
        {"moved this frame", 1, false, 0.001f, 7, false, true},
        {"moved by 0.000005 counts as still", 1, false, 0.000005f, 7, false, false},
        {"moved in an earlier frame", 1, false, 1.0f, 6, false, false},
        {"its shader has its own motion pass", 1, false, 0.0f, 7, true, true},
        {"forced to no motion", 2, false, 0.0f, 3, false, true},
    };
    for (const Case& c : cases)
    {
        RenderNode node;
        node.rendererFlags = static_cast<uint32_t>(c.mode) << 10 | (c.lastPositions ? 1u << 9 : 0u);
        node.localToWorld.SetTranslate(Vector3f(1, 2, 3));
        node.previousWorldMatrix = node.localToWorld;
        node.previousWorldMatrix.Get(1, 3) += c.moved;
        node.transformChangeFrame = c.changedAt;
        EXPECT_EQ(c.mode, NodeMotionMode(node)) << c.name;
        EXPECT_EQ(c.draws, ObjectNeedsMotionDraw(node, 7, c.ownPass)) << c.name;
    }
}
} // namespace

TEST(DeferredReflectionBoxes, BoxValuesAndPlaneCrossingsDecideHowAProbeIsDrawn)
{
    // The camera at the origin looks down +z; near 0.3, far 100.
    const float eye[3] = {0, 0, 0}, forward[3] = {0, 0, 1};
    struct Row
    {
        const char* name;
        float centre[3];
        float extents[3];
        float blend;
        bool nearCrossing, farCrossing;
        float blendOut, scaleX;
    };
    const Row rows[] = {
        {"inside the view: volume with marking", {0, 0, 10}, {1, 1, 1}, 0.5f, false, false, 0.5f, 3.0f},
        {"a blend distance of 0 still blends over 0.001", {0, 0, 10}, {1, 2, 1}, 0.0f, false, false, 0.001f, 2.0f},
        {"around the camera: crosses the near plane only", {0, 0, 0}, {2, 2, 2}, 1.0f, true, false, 1.0f, 6.0f},
        {"beyond the far plane", {0, 0, 99}, {1, 1, 1}, 0.0f, false, true, 0.001f, 2.0f},
        {"spanning both planes: a full-screen quad", {0, 0, 50}, {60, 60, 60}, 0.0f, true, true, 0.001f, 120.0f},
    };
    for (const Row& r : rows)
    {
        const float probe[3] = {r.centre[0], r.centre[1] + 0.25f, r.centre[2]};
        const DeferredProbeBox box = ComputeDeferredProbeBox(r.centre, r.extents, r.blend, probe, true, eye, forward, 0.3f, 100.0f);
        EXPECT_EQ(r.nearCrossing, box.nearCrossing) << r.name;
        EXPECT_EQ(r.farCrossing, box.farCrossing) << r.name;
        EXPECT_FLOAT_EQ(r.blendOut, box.blend[3]) << r.name;
        EXPECT_FLOAT_EQ(r.scaleX, box.volumeScale[0]) << r.name;
        EXPECT_FLOAT_EQ(r.centre[1] - r.extents[1], box.boxMin[1]) << r.name;
        EXPECT_FLOAT_EQ(r.centre[2] + r.extents[2], box.boxMax[2]) << r.name;
        EXPECT_FLOAT_EQ(1.0f, box.probePosition[3]) << r.name << ": box projection on";
        EXPECT_FLOAT_EQ(probe[1], box.probePosition[1]) << r.name;
    }
    // Without probes a null pair compares equal (importance 1, no extents) either way.
    EXPECT_FALSE(CompareReflectionProbesForDeferred(nullptr, nullptr));
}
