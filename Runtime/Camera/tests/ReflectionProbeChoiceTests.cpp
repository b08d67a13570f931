// Choosing a renderer's two reflection probes: order, blend factor and box widening.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/ReflectionProbes.h"

namespace
{
// Probe boxes around a renderer box at the origin with half extents 1 (volume 8).
enum
{
    kBig,    // holds the renderer: overlap 8
    kRight,  // x 0.5 +- 1: overlap 6
    kLeft,   // x -1 +- 1: overlap 4
    kFar,    // touches nothing
    kProbeCount
};

struct ProbeSet
{
    std::vector<AABB> bounds;
    std::vector<ReflectionProbeData> data;
    ReflectionProbeBlend defaults;

    ProbeSet()
    {
        bounds = {AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)), AABB(Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1)),
                  AABB(Vector3f(-1, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(100, 0, 0), Vector3f(1, 1, 1))};
        data.resize(kProbeCount);
        for (int i = 0; i < kProbeCount; ++i)
        {
            data[i].textureID = 10 + i;
            data[i].importance = 1;
            data[i].decode[0] = static_cast<float>(i);
            data[i].localToWorld.SetTranslate(bounds[i].m_Center);
        }
        const float inf = std::numeric_limits<float>::infinity();
        for (int e = 0; e < 2; ++e)
        {
            defaults.texture[e] = 99;
            for (int k = 0; k < 3; ++k)
                defaults.extents[e][k] = inf;
        }
    }
};
} // namespace

TEST(ReflectionProbeChoice, OverlapVolumesAndTheirMinimum)
{
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(ProbeOverlapWeight(renderer, AABB(Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1))), 6.0f);
    EXPECT_FLOAT_EQ(ProbeOverlapWeight(renderer, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))), 0.00001f); // faces touch
    EXPECT_EQ(ProbeOverlapWeight(renderer, AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1))), -1.0f);
}

TEST(ReflectionProbeChoice, ChoosesOrdersAndBlendsByTheTable)
{
    struct Case
    {
        const char* what;
        int usage;
        int fixedProbe;
        std::vector<int32_t> candidates;
        int leftImportance;
        int32_t first, second; // texture IDs of the entries (99: the default)
        float blend;
    } cases[] = {
        {"no candidates", 1, -1, {}, 1, 99, 99, 0.0f},
        {"no box touches the renderer", 1, -1, {kFar}, 1, 99, 99, 0.0f},
        {"one probe", 1, -1, {kLeft}, 1, 10 + kLeft, 99, 1.0f},
        {"one probe with the sky", 2, -1, {kLeft}, 1, 10 + kLeft, 99, 0.5f},
        {"equal importance, neither box inside the other", 1, -1, {kLeft, kRight}, 1, 10 + kRight, 10 + kLeft, 0.6f},
        {"a small box inside the larger first one", 1, -1, {kRight, kBig}, 1, 10 + kBig, 10 + kRight, 1.0f - 6.0f / 8.0f},
        {"the more important probe first", 1, -1, {kBig, kLeft}, 2, 10 + kLeft, 10 + kBig, 4.0f / 8.0f},
        {"simple mode uses only the first", 3, -1, {kBig, kRight}, 1, 10 + kBig, 10 + kRight, 1.0f},
        {"a fixed probe ignores the candidates", 1, kFar, {kBig}, 1, 10 + kFar, 99, 1.0f},
    };
    const AABB rendererBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (const Case& c : cases)
    {
        ProbeSet set;
        set.data[kLeft].importance = c.leftImportance;
        ReflectionProbeRendererInfo renderer;
        renderer.usage = c.usage;
        renderer.fixedProbe = c.fixedProbe;
        renderer.bounds = rendererBox;
        ReflectionProbeBlend out;
        ChooseRendererProbes(set.defaults, set.data.data(), set.bounds.data(), renderer, c.candidates.data(), static_cast<int>(c.candidates.size()), out);
        EXPECT_EQ(out.texture[0], c.first) << c.what;
        EXPECT_EQ(out.texture[1], c.second) << c.what;
        EXPECT_NEAR(out.blend, c.blend, 1e-6f) << c.what;
    }
}

TEST(ReflectionProbeChoice, ABoxProjectedEntryIsWidenedToHoldTheRenderer)
{
    ProbeSet set;
    set.data[kLeft].boxProjection = 1;
    ReflectionProbeRendererInfo renderer;
    renderer.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const int32_t candidates[] = {kLeft, kRight};
    ReflectionProbeBlend out;
    ChooseRendererProbes(set.defaults, set.data.data(), set.bounds.data(), renderer, candidates, 2, out);
    // Entry 0 is the right probe (larger overlap), unchanged; entry 1 the widened left one.
    EXPECT_EQ(out.texture[1], 10 + kLeft);
    EXPECT_FLOAT_EQ(out.center[0][0], 0.5f);
    EXPECT_FLOAT_EQ(out.extents[0][0], 1.0f);
    EXPECT_FLOAT_EQ(out.center[1][0], -0.5f);
    EXPECT_FLOAT_EQ(out.extents[1][0], 1.5f);
    EXPECT_EQ(out.probePosition[1][3], 1.0f);
    EXPECT_EQ(out.probePosition[1][0], -1.0f);
    EXPECT_EQ(out.hdr[1][0], static_cast<float>(kLeft));
}
