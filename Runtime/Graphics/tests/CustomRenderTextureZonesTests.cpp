// Custom render texture zones: batches of at most 16 copies of one pass, wrapped copies of zones that
// cross the border, the whole-texture zone, and dependency sets of textures reading each other.

#include <gtest/gtest.h>

#include "Runtime/Graphics/CustomRenderTextureZones.h"

namespace
{
CustomRenderTextureUpdateZone Zone(float x, float y, float size, int32_t pass = -1, bool swap = false)
{
    CustomRenderTextureUpdateZone z;
    z.center = Vector3f(x, y, 0.5f);
    z.size = Vector3f(size, size, 1.0f);
    z.passIndex = pass;
    z.swap = swap;
    return z;
}

std::vector<std::pair<int32_t, int32_t> > Batches(const CustomRenderTextureZones& zones)
{
    std::vector<std::pair<int32_t, int32_t> > out;
    for (const CustomRenderTextureBatch& b : zones.batches)
        out.push_back({b.pass, b.zoneCount});
    return out;
}
} // namespace

TEST(CustomRenderTextureZonesTest, CopiesGroupIntoBatches)
{
    CustomRenderTextureZones zones;
    zones.shaderPass = 0;
    zones.SetUpdateZones(std::vector<CustomRenderTextureUpdateZone>(20, Zone(0.5f, 0.5f, 0.1f, 1)));
    zones.RefreshIfDirty();
    EXPECT_FALSE(zones.zonesDirty);
    EXPECT_EQ(Batches(zones), (std::vector<std::pair<int32_t, int32_t> >{{1, 16}, {1, 4}}));
    EXPECT_EQ(zones.primitiveIDs[19], 19u);

    // -1 and the shader pass are the same pass; a swap always starts a new batch.
    zones.SetUpdateZones({Zone(0.5f, 0.5f, 0.1f, -1), Zone(0.5f, 0.5f, 0.1f, 0), Zone(0.5f, 0.5f, 0.1f, -1), Zone(0.5f, 0.5f, 0.1f, -1, true),
                          Zone(0.5f, 0.5f, 0.1f, 2)});
    zones.RefreshIfDirty();
    EXPECT_EQ(Batches(zones), (std::vector<std::pair<int32_t, int32_t> >{{-1, 3}, {-1, 1}, {2, 1}}));
    EXPECT_TRUE(zones.batches[1].swap);
}

TEST(CustomRenderTextureZonesTest, ZonesCrossingTheBorderGetWrappedCopies)
{
    const struct
    {
        float x, y;
        std::vector<Vector3f> centers;
    } cases[] = {
        {0.5f, 0.5f, {{0.5f, 0.5f, 0.5f}}},
        {0.95f, 0.5f, {{0.95f, 0.5f, 0.5f}, {-0.05f, 0.5f, 0.5f}}},
        {0.95f, 0.95f, {{0.95f, 0.95f, 0.5f}, {-0.05f, 0.95f, 0.5f}, {0.95f, -0.05f, 0.5f}, {-0.05f, -0.05f, 0.5f}}},
        {0.05f, 0.05f, {{0.05f, 0.05f, 0.5f}, {1.05f, 0.05f, 0.5f}, {0.05f, 1.05f, 0.5f}, {1.05f, 1.05f, 0.5f}}},
    };
    for (const auto& c : cases)
    {
        CustomRenderTextureZones zones;
        zones.wrapUpdateZones = true;
        zones.SetUpdateZones({Zone(c.x, c.y, 0.2f)});
        zones.RefreshIfDirty();
        ASSERT_EQ(zones.centers.size(), c.centers.size()) << c.x << " " << c.y;
        for (size_t i = 0; i < c.centers.size(); ++i)
        {
            EXPECT_NEAR(zones.centers[i].x, c.centers[i].x, 1e-6f);
            EXPECT_NEAR(zones.centers[i].y, c.centers[i].y, 1e-6f);
            EXPECT_EQ(zones.primitiveIDs[i], 0u);
        }
    }
}

TEST(CustomRenderTextureZonesTest, NoZonesMeansTheWholeTexture)
{
    CustomRenderTextureZones zones;
    zones.width = 256;
    zones.height = 128;
    zones.updateZoneSpace = CustomRenderTextureZones::kSpacePixel;
    zones.Rebuild();
    ASSERT_EQ(zones.centers.size(), 1u);
    EXPECT_EQ(zones.centers[0].x, 128.0f);
    EXPECT_EQ(zones.centers[0].y, 64.0f);
    EXPECT_EQ(zones.centers[0].z, 0.5f);
    EXPECT_EQ(zones.sizesAndRotations[0].x, 256.0f);
    EXPECT_EQ(zones.sizesAndRotations[0].y, 128.0f);
    EXPECT_EQ(zones.sizesAndRotations[0].z, 1.0f);
    zones.updateZoneSpace = CustomRenderTextureZones::kSpaceNormalized;
    zones.Rebuild();
    EXPECT_EQ(zones.centers[0].x, 0.5f);
    EXPECT_EQ(zones.sizesAndRotations[0].x, 1.0f);
}

TEST(CustomRenderTextureZonesTest, DependenciesOfTexturesReadingEachOtherAreFinite)
{
    CustomRenderTextureDependencyGraph graph;
    graph.SetDependencies(1, {2, 1});
    graph.SetDependencies(2, {1, 3});
    EXPECT_EQ(graph.GetDependencies(1), (std::set<int32_t>{2, 3}));
    EXPECT_EQ(graph.GetDependencies(2), (std::set<int32_t>{1, 3}));
    EXPECT_EQ(graph.Node(1).dependents, (std::set<int32_t>{2}));
    graph.SetDependencies(2, {});
    EXPECT_TRUE(graph.Node(1).dependents.empty());
    EXPECT_EQ(graph.GetDependencies(1), (std::set<int32_t>{2}));
    graph.Remove(2);
    EXPECT_TRUE(graph.GetDependencies(1).empty());
}
