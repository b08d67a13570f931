// The sprite asset: construction defaults, Initialize, the geometry queries, physics-shape
// overrides, runtime IDs and the stored form.

#include <gtest/gtest.h>

#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/TestStartup.h"

namespace
{
class SpriteEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.jobWorkers = 1; // tiled collider shapes run as jobs
        startup.bindClasses = [] {
            BindTextureClasses();
            BindSpriteClasses();
        };
        StartTestEngine(startup);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new SpriteEnvironment());

template<class T>
T* Make()
{
    T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    return t;
}

void ExpectVector(const Vector4f& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}
} // namespace

TEST(SpriteTests, NewSpriteDefaultsAndRuntimeID)
{
    Sprite* s = Make<Sprite>();
    EXPECT_FLOAT_EQ(s->GetPixelsToUnits(), 100.0f);
    EXPECT_EQ(s->GetExtrude(), 0u);
    EXPECT_TRUE(s->GetPhysicsShapes().empty());
    EXPECT_EQ(s->GetRuntimeID(), 0u);
    s->AwakeAfterLoad(4);
    const uint32_t id = s->GetRuntimeID();
    EXPECT_NE(id, 0u);
    EXPECT_LE(id, 0xFFFFFFu);
    DeleteObject(s);
    // A freed ID is handed out again.
    Sprite* t = Make<Sprite>();
    t->AwakeAfterLoad(4);
    EXPECT_EQ(t->GetRuntimeID(), id);
    DeleteObject(t);
}

TEST(SpriteTests, InitializeBoundsAndUVs)
{
    GetGraphicsCaps().npotSupport = 2;
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 128, kTexFormatRGBA32));
    Sprite* s = Make<Sprite>();
    const SpriteRect rect{0.0f, 0.0f, 200.0f, 100.0f};
    s->Initialize(texture, rect, Vector2f(0.5f, 0.5f), 0, 1, Vector4f(10.0f, 20.0f, 30.0f, 40.0f), false, 100.0f, -1.0f, nullptr, true);
    // A tight mesh is kept from 32 x 32 up.
    EXPECT_NE(s->GetRenderData().settingsRaw & SpriteRenderData::kSettingsTightMesh, 0u);
    AABB b = s->GetBounds();
    EXPECT_FLOAT_EQ(b.m_Center.x, 0.0f);
    EXPECT_FLOAT_EQ(b.m_Center.y, 0.0f);
    EXPECT_FLOAT_EQ(b.m_Extent.x, 1.0f);
    EXPECT_FLOAT_EQ(b.m_Extent.y, 0.5f);
    EXPECT_FLOAT_EQ(b.m_Extent.z, 0.1f);
    ExpectVector(s->GetPadding(), 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectVector(s->GetOuterUVs(), 0.0f, 0.0f, 200.0f / 256.0f, 100.0f / 128.0f);
    ExpectVector(s->GetInnerUVs(), 10.0f / 256.0f, 20.0f / 128.0f, 170.0f / 256.0f, 60.0f / 128.0f);
    // A pivot at the lower-left corner moves the bounds; flipping mirrors them.
    s->Initialize(texture, rect, Vector2f(0.0f, 0.0f), 0, 0, Vector4f(0, 0, 0, 0), false, 100.0f, -1.0f, nullptr, true);
    b = s->GetBounds();
    EXPECT_FLOAT_EQ(b.m_Center.x, 1.0f);
    EXPECT_FLOAT_EQ(b.m_Center.y, 0.5f);
    b = s->GetBounds(true, false, false);
    EXPECT_FLOAT_EQ(b.m_Center.x, -1.0f);
    b = s->GetBounds(false, false, true);
    EXPECT_FLOAT_EQ(b.m_Center.x, 0.0f);
    EXPECT_FLOAT_EQ(b.m_Extent.x, 2.0f);
    // The quad: four vertices, six indices; its UVs come from the texture.
    ASSERT_TRUE(s->PrepareRenderData(false));
    EXPECT_EQ(s->GetRenderData().GetVertexCount(), 4u);
    EXPECT_EQ(s->GetRenderData().GetIndexCount(), 6u);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    s->GetRenderData().GetUVs(uvs);
    ASSERT_EQ(uvs.size(), 4u);
    EXPECT_FLOAT_EQ(uvs[3].x, 200.0f / 256.0f);
    // Narrower than 32 pixels: the full-rectangle quad.
    s->Initialize(texture, SpriteRect{0, 0, 31, 64}, Vector2f(0.5f, 0.5f), 0, 1, Vector4f(0, 0, 0, 0), false, 100.0f, -1.0f, nullptr, true);
    EXPECT_EQ(s->GetRenderData().settingsRaw & SpriteRenderData::kSettingsTightMesh, 0u);
    // Without a texture the UVs are the whole unit square.
    Sprite* bare = Make<Sprite>();
    ExpectVector(bare->GetOuterUVs(), 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FALSE(bare->PrepareRenderData(false));
    DeleteObject(bare);
    DeleteObject(s);
    DeleteObject(texture);
}

TEST(SpriteTests, PhysicsShapeOverridesAndStoredForm)
{
    TestLog::Open();
    Sprite* s = Make<Sprite>();
    s->Initialize(nullptr, SpriteRect{0, 0, 100, 100}, Vector2f(0.5f, 0.5f), 0, 0, Vector4f(0, 0, 0, 0), false, 50.0f, -1.0f, nullptr, true);
    s->OverridePhysicsShapeCount(1);
    const std::vector<Vector2f> square = {Vector2f(0, 0), Vector2f(100, 0), Vector2f(100, 100)};
    s->OverridePhysicsShape(square, 1);
    s->OverridePhysicsShape(square, -1);
    EXPECT_EQ(TestLog::Count("Index (1) is out of bounds (0-0)."), 1u);
    EXPECT_EQ(TestLog::Count("Index (-1) is out of bounds (0-0)."), 1u);
    s->OverridePhysicsShape({Vector2f(0, 0)}, 0);
    EXPECT_EQ(TestLog::Count("Physics Shape at 0 has less than 3 vertices (1)."), 1u);
    s->OverridePhysicsShape(square, 0);
    ASSERT_EQ(s->GetPhysicsShapes()[0].size(), 3u);
    EXPECT_FLOAT_EQ(s->GetPhysicsShapes()[0][0].x, -1.0f);
    EXPECT_FLOAT_EQ(s->GetPhysicsShapes()[0][1].x, 1.0f);
    TestLog::Close();
    s->GetAtlasTags().push_back(core::string("ui"));
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(*s, data, 0);
    Sprite* r = Make<Sprite>();
    ASSERT_TRUE(ReadObjectFromMemory(*r, data, 0));
    EXPECT_FLOAT_EQ(r->GetPixelsToUnits(), 50.0f);
    EXPECT_FLOAT_EQ(r->GetRect().width, 100.0f);
    ASSERT_EQ(r->GetPhysicsShapes().size(), 1u);
    EXPECT_EQ(r->GetPhysicsShapes()[0].size(), 3u);
    EXPECT_EQ(r->GetAtlasTags().size(), 1u);
    EXPECT_EQ(r->GetRenderData().GetIndexCount(), 6u);
    // An atlas tag with no registered atlas keeps the sprite's own placement.
    r->AwakeAfterLoad(0);
    EXPECT_FLOAT_EQ(r->GetRenderData().textureRect.width, 100.0f);
    DeleteObject(s);
    DeleteObject(r);
}
