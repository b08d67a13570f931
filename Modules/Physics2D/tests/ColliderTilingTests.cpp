#include "Modules/Physics2D/ColliderTilingExtension.h"
#include "Modules/Physics2D/tests/Physics2DTestFixture.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Shaders/GraphicsCaps.h"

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

namespace
{
TEST_F(ColliderTilingTest, PolygonAddedWithoutSpriteOrRendererIsAUnitPentagon)
{
    GameObject* go = Make("pentagon", {"PolygonCollider2D"});
    auto* polygon = go->QueryComponent<PolygonCollider2D>();
    ASSERT_EQ(polygon->GetPathCount(), 1);
    const dynamic_array<Vector2f>& path = polygon->GetPath(0);
    ASSERT_EQ(path.size(), 5u);
    // The first point straight above the centre, the rest counter-clockwise.
    EXPECT_NEAR(path[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(path[0].y, 1.0f, 1e-6f);
    EXPECT_LT(path[1].x, 0.0f);
    EXPECT_GT(polygon->GetShapeCount(), 0);
}
} // namespace

namespace
{
TEST_F(ColliderTilingTest, CollidersAddedBesideASpriteFitItsOpaquePixels)
{
    // A 40 x 40 texture whose middle 20 x 20 pixels are opaque, drawn at 10 pixels per unit.
    GetGraphicsCaps().npotSupport = 2;
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(40, 40, kTexFormatRGBA32));
    uint8_t* bytes = texture->GetImageData()->GetImageData(0);
    for (int i = 0; i < 40 * 40; ++i)
        bytes[i * 4 + 3] = (i % 40 >= 10 && i % 40 < 30 && i / 40 >= 10 && i / 40 < 30) ? 255 : 0;
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Reset();
    sprite->Initialize(texture, SpriteRect{0, 0, 40, 40}, Vector2f(0.5f, 0.5f), 0, 0, Vector4f(0, 0, 0, 0), false, 10.0f, -1.0f, nullptr, false);
    ASSERT_TRUE(sprite->GetPhysicsShapes().empty());

    GameObject* go = Make("sprite", {"SpriteRenderer"});
    go->QueryComponent<SpriteRenderer>()->SetSprite(sprite->GetInstanceID());
    // The polygon traces the opaque square (2 x 2 units around the pivot, grown a little).
    ASSERT_NE(AddComponent(*go, "PolygonCollider2D", nullptr), nullptr);
    auto* polygon = go->QueryComponent<PolygonCollider2D>();
    ASSERT_EQ(polygon->GetPathCount(), 1);
    for (const Vector2f& p : polygon->GetPath(0))
    {
        EXPECT_LE(std::abs(p.x), 1.25f);
        EXPECT_LE(std::abs(p.y), 1.25f);
    }
    // The box takes the sprite's bounds.
    ASSERT_NE(AddComponent(*go, "BoxCollider2D", nullptr), nullptr);
    EXPECT_EQ(go->QueryComponent<BoxCollider2D>()->GetSize(), Vector2f(4, 4));
    DeleteObject(sprite);
    DeleteObject(texture);
}
} // namespace
