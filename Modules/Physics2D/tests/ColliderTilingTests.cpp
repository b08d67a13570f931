#include "Modules/Physics2D/ColliderTilingExtension.h"
#include "Modules/Physics2D/tests/Physics2DTestFixture.h"

using namespace physics2d_test;

namespace
{
struct CountingTiling : ColliderTilingExtension
{
    int regenerations = 0;
    void OnTilingChanged() override { ++regenerations; }
};

SpriteTilingProperty TiledData()
{
    SpriteTilingProperty p;
    p.drawMode = 2;
    p.newSize = Vector2f(3, 1);
    p.oldSize = Vector2f(1, 1);
    p.adaptiveTilingThreshold = 0.5f;
    return p;
}

TEST(ColliderTiling, MessagesWithinTheThresholdDoNothingAndOnlyActiveTilingRegenerates)
{
    CountingTiling tiling;
    SpriteTilingProperty data = TiledData();
    // Off: the copy follows the renderer, nothing is regenerated.
    EXPECT_TRUE(tiling.OnSpriteTilingChanged(&data));
    EXPECT_EQ(tiling.regenerations, 0);
    EXPECT_FALSE(tiling.IsTilingActive());
    tiling.SetAutoTiling(true);
    EXPECT_EQ(tiling.regenerations, 1);
    EXPECT_TRUE(tiling.IsTilingActive());
    tiling.SetAutoTiling(true); // unchanged
    EXPECT_EQ(tiling.regenerations, 1);

    SpriteTilingProperty near = data;
    near.adaptiveTilingThreshold += 0.0000005f;
    EXPECT_FALSE(tiling.OnSpriteTilingChanged(&near));
    EXPECT_EQ(tiling.regenerations, 1);
    SpriteTilingProperty wider = data;
    wider.newSize.x = 4.0f;
    EXPECT_TRUE(tiling.OnSpriteTilingChanged(&wider));
    EXPECT_EQ(tiling.regenerations, 2);
    EXPECT_EQ(tiling.GetSpriteTilingProperty().newSize.x, 4.0f);

    // No data means simple drawing: tiling is no longer active.
    EXPECT_TRUE(tiling.OnSpriteTilingChanged(nullptr));
    EXPECT_EQ(tiling.GetSpriteTilingProperty().drawMode, 0);
    EXPECT_EQ(tiling.GetSpriteTilingProperty().newSize.x, 4.0f);
    EXPECT_FALSE(tiling.IsTilingActive());
    EXPECT_FALSE(tiling.OnSpriteTilingChanged(nullptr));
}

class ColliderTilingTest : public Physics2DTest
{
};

TEST_F(ColliderTilingTest, TheRenderersMessageReachesBoxAndPolygonColliders)
{
    GameObject* go = Make("tiled", {"BoxCollider2D", "PolygonCollider2D"});
    auto* box = go->QueryComponent<BoxCollider2D>();
    auto* polygon = go->QueryComponent<PolygonCollider2D>();
    box->SetAutoTiling(true);
    SpriteTilingProperty data = TiledData();
    MessageArgument argument(nullptr, &data);
    go->SendMessageAny(kOnSpriteTilingPropertyChange, argument);
    EXPECT_EQ(box->GetSpriteTilingProperty().drawMode, 2);
    EXPECT_EQ(polygon->GetSpriteTilingProperty().newSize, Vector2f(3, 1));
    EXPECT_TRUE(box->IsTilingActive());
    EXPECT_FALSE(polygon->IsTilingActive());
    // The unit box at the sprite's corner follows the three continuous tiles: the part of it over
    // the sprite becomes one quad per tile.
    EXPECT_EQ(box->GetShapeCount(), 3);
    box->SetAutoTiling(false);
    EXPECT_EQ(box->GetShapeCount(), 1);

    // A polygon over the whole sprite is repeated on every tile; the copies are filled as one.
    const Vector2f square[4] = {Vector2f(0.1f, 0.1f), Vector2f(0.9f, 0.1f), Vector2f(0.9f, 0.9f), Vector2f(0.1f, 0.9f)};
    polygon->SetPoints(square, 4);
    const int plain = polygon->GetShapeCount();
    EXPECT_GE(plain, 1);
    polygon->SetAutoTiling(true);
    EXPECT_TRUE(polygon->IsTilingActive());
    EXPECT_EQ(polygon->GetShapeCount(), 3 * plain);
}
} // namespace
