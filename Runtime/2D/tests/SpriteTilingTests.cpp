// Nine-slice and tiled meshes: slice layout, the tile-count rule, the limits with the fallback
// quad, and the fill's partial tiles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteTiling.h"
#include "tests/support/TestStartup.h"

namespace
{
Sprite* MakeTilingSprite(float w, float h, const Vector4f& border, float ppu = 1.0f)
{
    Sprite* s = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    s->Reset();
    s->Initialize(nullptr, SpriteRect{0, 0, w, h}, Vector2f(0.0f, 0.0f), 0, 0, border, false, ppu, -1.0f, nullptr, false);
    return s;
}

Vector3f TilePosition(const MeshGeometry& g, uint32_t i)
{
    Vector3f p;
    std::memcpy(&p, g.vertexData.GetChannelDataPtr(kShaderChannelVertex) + i * g.vertexData.GetChannelStride(kShaderChannelVertex), sizeof(p));
    return p;
}
} // namespace

TEST(SpriteTiling, SliceLayouts)
{
    SpriteSlice s[9];
    int32_t n = 0;
    // No border: one slice, the centre, covering everything.
    ComputeNineSlices(Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(3, 2), Vector2f(1, 1), s, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(s[0].index, 4);
    EXPECT_EQ(s[0].sourceSize.x, 1.0f);
    EXPECT_EQ(s[0].size.x, 3.0f);
    // L = R = 1 at width 1: the side columns are scaled to 0.5 each and the middle column dropped.
    ComputeNineSlices(Vector4f(1, 0, 1, 0), Vector2f(0, 0), Vector2f(1, 4), Vector2f(4, 4), s, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(s[0].index, 3);
    EXPECT_EQ(s[1].index, 5);
    EXPECT_EQ(s[0].size.x, 0.5f);
    EXPECT_EQ(s[1].size.x, 0.5f);
    EXPECT_EQ(s[1].position.x, 0.5f);
    EXPECT_EQ(s[1].sourcePosition.x, 3.0f);
    // A negative width moves the layout to the left of the origin, left border still on the left.
    ComputeNineSlices(Vector4f(1, 0, 1, 0), Vector2f(0, 0), Vector2f(-4, 1), Vector2f(3, 1), s, n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(s[0].index, 3);
    EXPECT_EQ(s[0].position.x, -4.0f);
    EXPECT_EQ(s[2].position.x, -1.0f);
    // Zero size: no slice.
    ComputeNineSlices(Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(0, 0), Vector2f(1, 1), s, n);
    EXPECT_EQ(n, 0);
}

TEST(SpriteTiling, TileCountRule)
{
    struct Row
    {
        float size, source;
        int32_t mode;
        bool adaptive;
        float count, extent;
    };
    const Row rows[] = {
        {2.5f, 1.0f, kSpriteDrawModeSliced, false, 1.0f, 2.5f},    {2.5f, 1.0f, kSpriteDrawModeTiled, false, 2.5f, 1.0f},
        {2.4f, 1.0f, kSpriteDrawModeTiled, true, 2.0f, 1.2f},      {2.6f, 1.0f, kSpriteDrawModeTiled, true, 3.0f, 2.6f / 3.0f},
        {5.2f, 2.0f, kSpriteDrawModeTiled, true, 2.0f, 2.6f},      {0.4f, 1.0f, kSpriteDrawModeTiled, true, 1.0f, 0.4f},
    };
    for (const Row& r : rows)
    {
        float count, extent;
        GetSliceTileCount(r.size, r.source, r.mode, r.adaptive, 0.5f, count, extent);
        EXPECT_FLOAT_EQ(count, r.count) << r.size << " " << r.adaptive;
        EXPECT_FLOAT_EQ(extent, r.extent) << r.size << " " << r.adaptive;
    }
    // Huge sizes stay defined.
    SpriteSlice s;
    s.size = Vector2f(1e30f, 1e30f);
    s.sourceSize = Vector2f(1e-30f, 1e-30f);
    int32_t v = 0, i = 0;
    CountTiledGeometry(0.5f, kSpriteDrawModeTiled, false, &s, 1, v, i);
    EXPECT_GT(v, kNineSliceMaxVertices);
}

TEST(SpriteTiling, ContinuousFillWithHalfTiles)
{
    Sprite* sprite = MakeTilingSprite(1, 1, Vector4f(0, 0, 0, 0));
    MeshGeometry* g = VIVOV_NEW(MeshGeometry, kMemSprites, kMemSprites);
    NineSliceJobData job;
    ASSERT_TRUE(GenerateNineSliceMesh(*g, Vector2f(2.5f, 2.5f), kSpriteDrawModeTiled, false, *sprite, job, 0.5f));
    EXPECT_EQ(g->vertexData.GetVertexCount(), 36u);
    EXPECT_EQ(g->indexBuffer.size(), 54u * 2);
    job.uvRect[0] = 0;
    job.uvRect[1] = 0;
    job.uvRect[2] = 1;
    job.uvRect[3] = 1;
    g->AddRef(); // the test keeps looking at the geometry after the job let go
    JobFence fence;
    ASSERT_TRUE(ScheduleNineSliceFill(fence, kSpriteDrawModeTiled, job));
    fence.Complete();
    EXPECT_EQ(job.geometry, nullptr);
    ASSERT_EQ(g->subMeshes.size(), 1u);
    EXPECT_EQ(g->subMeshes[0].indexCount, 54u);
    EXPECT_EQ(g->subMeshes[0].vertexCount, 36u);
    // The last tile of the first row: from x 2 to 2.5, showing the left half of the texture range.
    const Vector3f lowerRight = TilePosition(*g, 8 + 1);
    EXPECT_FLOAT_EQ(lowerRight.x, 2.5f);
    Vector2f uv;
    std::memcpy(&uv, g->vertexData.GetChannelDataPtr(kShaderChannelTexCoord0) + 9 * g->vertexData.GetChannelStride(kShaderChannelTexCoord0), 8);
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    uint16_t first[6];
    std::memcpy(first, g->indexBuffer.data(), sizeof(first));
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(first[4], 3);
    g->Release();
    DeleteObject(sprite);
}

TEST(SpriteTiling, VertexLimitAndFallbackQuad)
{
    // Source extent 1 in tiled Continuous mode: n tiles in one row give 4n vertices, so the largest
    // layout under the limit of 65534 has 16383 tiles (65532 vertices); 16384 tiles are past it.
    Sprite* sprite = MakeTilingSprite(1, 1, Vector4f(0, 0, 0, 0));
    struct Row
    {
        float width;
        bool accepted;
        const char* error;
    };
    const Row rows[] = {{16383.0f, true, nullptr},
                        {16384.0f, false, "Cannot generate 9 slice most likely because the size is too big. Requires 65536 vertices and 98304 indices"},
                        {0.0f, false, nullptr}};
    for (const Row& r : rows)
    {
        MeshGeometry* g = VIVOV_NEW(MeshGeometry, kMemSprites, kMemSprites);
        g->AddRef();
        NineSliceJobData job;
        TestLog::Open();
        const bool accepted = GenerateNineSliceMesh(*g, Vector2f(r.width, 1.0f), kSpriteDrawModeTiled, false, *sprite, job, 0.5f);
        EXPECT_EQ(accepted, r.accepted) << r.width;
        EXPECT_EQ(TestLog::Entries().size(), r.error != nullptr ? 1u : 0u);
        if (r.error != nullptr)
        {
            EXPECT_EQ(TestLog::Count(r.error), 1u);
        }
        TestLog::Close();
        if (accepted)
        {
            EXPECT_EQ(g->vertexData.GetVertexCount(), 65532u);
            job.geometry->Release();
        }
        else
        {
            EXPECT_EQ(g->vertexData.GetVertexCount(), 4u);
            EXPECT_EQ(g->subMeshes.size(), 1u);
            EXPECT_EQ(TilePosition(*g, 2).x, r.width);
            EXPECT_EQ(g->GetRefCount(), 1);
        }
        g->Release();
    }
    DeleteObject(sprite);
}
