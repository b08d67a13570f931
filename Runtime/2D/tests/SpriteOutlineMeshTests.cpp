// Sprite outlines from texture alpha: the region read, the parameters handed to the tracer, the
// tight mesh written into sprite geometry, the boundary loop of a triangle list, and sprites built
// with tight meshes and generated physics shapes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteOutlineMesh.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "tests/support/TestStartup.h"

namespace
{
// The program's environment (SpriteTests.cpp) binds the texture and sprite classes.
// A readable RGBA texture whose pixels inside [x0, x1) x [y0, y1) are opaque, the rest transparent.
Texture2D* MakeAlphaTexture(int w, int h, int x0, int y0, int x1, int y1)
{
    GetGraphicsCaps().npotSupport = 2;
    Texture2D* t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32));
    uint8_t* bytes = t->GetImageData()->GetImageData(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = bytes + (size_t(y) * w + x) * 4;
            const bool opaque = x >= x0 && x < x1 && y >= y0 && y < y1;
            p[0] = 200;
            p[1] = 100;
            p[2] = 50;
            p[3] = opaque ? 255 : 0;
        }
    return t;
}

// A texture that is not kept readable gives its pixels up once they are uploaded.
void DropPixels(Texture2D& t)
{
    t.SetIsReadable(false);
    t.UploadTexture();
}

SpriteOutlineRequest Request(Texture2D* t, SpriteRect rect)
{
    SpriteOutlineRequest r;
    r.texture = t;
    r.rect = rect;
    r.pixelsPerUnit = 10.0f;
    r.detail = 1.0f;
    return r;
}

float SignedArea(const std::vector<Vector2f>& p)
{
    float a = 0.0f;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Vector2f& u = p[i];
        const Vector2f& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2.0f;
}

std::vector<Vector3f> Positions(const MeshGeometry& g)
{
    std::vector<Vector3f> out(g.vertexData.GetVertexCount());
    const uint8_t* p = g.vertexData.GetChannelDataPtr(kShaderChannelVertex);
    const uint32_t stride = g.vertexData.GetChannelStride(kShaderChannelVertex);
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], p + i * stride, sizeof(Vector3f));
    return out;
}
} // namespace

TEST(SpriteOutlineMesh, ExtrudeIsClampedAndZeroMeansOne)
{
    Texture2D* t = MakeAlphaTexture(10, 10, 4, 4, 6, 6);
    auto trace = [&](int extrude) {
        SpriteOutlineRequest r = Request(t, SpriteRect{0, 0, 10, 10});
        r.extrude = extrude;
        SpriteOutlinePaths paths;
        GenerateSpriteOutline(r, &paths, nullptr, nullptr, nullptr);
        return paths;
    };
    const struct
    {
        int a, b;
        bool same;
    } cases[] = {{0, 1, true}, {40, 32, true}, {1, 2, false}};
    for (const auto& c : cases)
    {
        const SpriteOutlinePaths a = trace(c.a), b = trace(c.b);
        ASSERT_EQ(a.size(), 1u) << c.a;
        EXPECT_EQ(a == b, c.same) << c.a << " vs " << c.b;
    }
    DeleteObject(t);
}

TEST(SpriteOutlineMesh, RegionOffsetsAndRefusedRectangles)
{
    Texture2D* t = MakeAlphaTexture(10, 10, 0, 0, 10, 10);
    // (0.5, 0.5, 10, 10) reads columns and rows 0 ... 9: ox = 5 + pivot.x - 0.5.
    const struct
    {
        SpriteRect rect;
        Vector2f pivot;
        bool written;
        float pivotX, pivotY; // uv transform's pivot in texture pixels
    } cases[] = {
        {{0.5f, 0.5f, 10, 10}, {1, -2}, true, 0.5f + 5 + 1 - 0.5f, 0.5f + 5 - 2 - 0.5f},
        {{0, 0, 10, 10}, {0, 0}, true, 5, 5},
        {{0, 0, 12, 10}, {0, 0}, false, 0, 0},
        {{-1, 0, 5, 5}, {0, 0}, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SpriteOutlineRequest r = Request(t, c.rect);
        r.pivotOffset = c.pivot;
        Vector4f uv(-1, -1, -1, -1);
        float bounds[4] = {-1, -1, -1, -1};
        SpriteOutlinePaths paths;
        GenerateSpriteOutline(r, &paths, nullptr, bounds, &uv);
        if (!c.written)
        {
            EXPECT_EQ(uv.x, -1.0f);
            EXPECT_EQ(bounds[0], -1.0f);
            EXPECT_TRUE(paths.empty());
            continue;
        }
        EXPECT_FLOAT_EQ(uv.x, 10.0f);
        EXPECT_FLOAT_EQ(uv.y, c.pivotX);
        EXPECT_FLOAT_EQ(uv.w, c.pivotY);
        // The opaque region fills the whole read region.
        EXPECT_FLOAT_EQ(bounds[2], 10.0f);
        EXPECT_FLOAT_EQ(bounds[3], 10.0f);
        ASSERT_EQ(paths.size(), 1u);
        // Traced points come back relative to the pivot, running with positive area.
        const float ox = c.pivotX - c.rect.x;
        for (const Vector2f& p : paths[0])
        {
            EXPECT_GE(p.x, -ox - 0.001f);
            EXPECT_LE(p.x, 10.0f - ox + 0.001f);
        }
        EXPECT_GT(SignedArea(paths[0]), 0.0f);
    }
    DeleteObject(t);
}

TEST(SpriteOutlineMesh, TightMeshIsInUnitsWithTurnedWinding)
{
    Texture2D* t = MakeAlphaTexture(10, 10, 2, 2, 8, 8);
    MeshGeometry g(kMemSprites);
    float bounds[4] = {};
    GenerateSpriteOutline(Request(t, SpriteRect{0, 0, 10, 10}), nullptr, &g, bounds, nullptr);
    ASSERT_EQ(g.subMeshes.size(), 1u);
    const SubMesh& s = g.subMeshes[0];
    const std::vector<Vector3f> v = Positions(g);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(s.vertexCount, v.size());
    EXPECT_EQ(s.indexCount, g.indexBuffer.size() / 2);
    EXPECT_EQ(s.indexCount % 3, 0u);
    // Opaque 2 ... 8, grown and pushed out by about a pixel each, inside the 10 x 10 region around
    // the centre pivot: within -0.5 ... 0.5 units, on whole pixels (rounded vertices).
    for (const Vector3f& p : v)
    {
        EXPECT_LE(std::abs(p.x), 0.5f + 1e-5f);
        EXPECT_LE(std::abs(p.y), 0.5f + 1e-5f);
        EXPECT_FLOAT_EQ(p.x * 10.0f, std::round(p.x * 10.0f));
        EXPECT_EQ(p.z, 0.0f);
    }
    EXPECT_GE(bounds[0], 0.0f);
    EXPECT_LT(bounds[0], 2.0f);
    EXPECT_GT(bounds[0] + bounds[2], 8.0f);
    EXPECT_LE(bounds[0] + bounds[2], 10.0f);
    // Every stored triangle runs clockwise: the triangulator's counter-clockwise order reversed.
    const uint16_t* idx = reinterpret_cast<const uint16_t*>(g.indexBuffer.data());
    for (uint32_t i = 0; i + 2 < s.indexCount; i += 3)
    {
        const Vector3f &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
        EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f);
    }
    DeleteObject(t);
}

TEST(SpriteOutlineMesh, EmptyTraceUnreadablePixelsAndGivenPaths)
{
    TestLog::Open();
    // Fully transparent: no paths, one empty submesh, the vertices kept, bounds the region.
    Texture2D* clear = MakeAlphaTexture(10, 10, 0, 0, 0, 0);
    MeshGeometry g(kMemSprites);
    ResizeSpriteVertices(g, 3);
    float bounds[4] = {-1, -1, -1, -1};
    SpriteOutlinePaths paths;
    GenerateSpriteOutline(Request(clear, SpriteRect{0, 0, 10, 8}), &paths, &g, bounds, nullptr);
    EXPECT_TRUE(paths.empty());
    ASSERT_EQ(g.subMeshes.size(), 1u);
    EXPECT_EQ(g.subMeshes[0].indexCount, 0u);
    EXPECT_EQ(g.vertexData.GetVertexCount(), 3u);
    EXPECT_EQ(std::vector<float>(bounds, bounds + 4), (std::vector<float>{0, 0, 10, 8}));

    // No CPU pixels: the error, and only the uv transform is written.
    Texture2D* gone = MakeAlphaTexture(10, 10, 0, 0, 10, 10);
    DropPixels(*gone);
    ASSERT_EQ(gone->GetImageData(), nullptr);
    TestLog::Clear();
    MeshGeometry untouched(kMemSprites);
    untouched.subMeshes.clear();
    Vector4f uv(0, 0, 0, 0);
    GenerateSpriteOutline(Request(gone, SpriteRect{0, 0, 10, 10}), nullptr, &untouched, bounds, &uv);
    EXPECT_EQ(TestLog::Messages(), std::vector<std::string>{"Sprite outline generation failed - could not read texture pixel data. Did you forget to make "
                                                 "the texture readable?"});
    EXPECT_TRUE(untouched.subMeshes.empty());
    EXPECT_FLOAT_EQ(uv.y, 5.0f);

    // Given paths (pixels from the rectangle's centre) need no pixels and are left alone.
    SpriteOutlinePaths given{{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}};
    const SpriteOutlinePaths before = given;
    TestLog::Clear();
    GenerateSpriteOutline(Request(gone, SpriteRect{0, 0, 10, 10}), &given, &untouched, bounds, nullptr);
    EXPECT_TRUE(TestLog::Messages().empty());
    EXPECT_EQ(given, before);
    ASSERT_EQ(untouched.subMeshes.size(), 1u);
    EXPECT_EQ(untouched.subMeshes[0].indexCount, 6u);
    EXPECT_EQ(std::vector<float>(bounds, bounds + 4), (std::vector<float>{3, 3, 4, 4}));
    TestLog::Close();
    DeleteObject(clear);
    DeleteObject(gone);
}

TEST(SpriteOutlineMesh, MeshBoundaryLoop)
{
    // Two triangles of a quad: the shared diagonal is inner, the loop runs 0, 1, 3, 2 (rotated).
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const uint16_t quad[] = {0, 1, 2, 2, 1, 3};
    std::vector<Vector2f> loop;
    GenerateMeshOutline(quad, 6, reinterpret_cast<const uint8_t*>(positions), sizeof(positions[0]), 4, loop);
    ASSERT_EQ(loop.size(), 4u);
    const std::vector<Vector2f> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const auto start = std::find(expected.begin(), expected.end(), loop[0]);
    ASSERT_NE(start, expected.end());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(loop[i], expected[(size_t(start - expected.begin()) + i) % 4]) << i;

    // An index past the vertices drops its triangle instead of reading beyond them.
    const uint16_t bad[] = {0, 1, 2, 2, 1, 9};
    GenerateMeshOutline(bad, 6, reinterpret_cast<const uint8_t*>(positions), sizeof(positions[0]), 4, loop);
    EXPECT_EQ(loop.size(), 3u);
}

TEST(SpriteOutlineMesh, SpritesGetTightMeshesAndTracedPhysicsShapes)
{
    Texture2D* t = MakeAlphaTexture(40, 40, 10, 10, 30, 30);
    Sprite* s = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    s->Reset();
    s->Initialize(t, SpriteRect{0, 0, 40, 40}, Vector2f(0.5f, 0.5f), 0, 1, Vector4f(0, 0, 0, 0), false, 10.0f, -1.0f, nullptr, true);
    const SpriteRenderData& rd = s->GetRenderData();
    EXPECT_NE(rd.settingsRaw & SpriteRenderData::kSettingsTightMesh, 0u);
    // The opaque 20 x 20 square, grown and pushed out by about a pixel each side.
    EXPECT_GT(rd.textureRect.x, 6.0f);
    EXPECT_LT(rd.textureRect.x, 10.0f);
    EXPECT_GT(rd.textureRect.width, 20.0f);
    EXPECT_LT(rd.textureRect.width, 28.0f);
    EXPECT_EQ(rd.textureRectOffset.y, rd.textureRect.y);
    EXPECT_GT(rd.GetIndexCount(), 0u);
    EXPECT_LT(rd.GetVertexCount(), 40u);
    // The fallback physics shape: traced at threshold 200, in units around the pivot, covering the
    // opaque square (2 x 2 units) and not much more.
    ASSERT_EQ(s->GetPhysicsShapes().size(), 1u);
    const std::vector<Vector2f>& shape = s->GetPhysicsShapes()[0];
    EXPECT_GE(shape.size(), 4u);
    for (const Vector2f& p : shape)
    {
        EXPECT_LE(std::abs(p.x), 1.25f);
        EXPECT_LE(std::abs(p.y), 1.25f);
    }
    EXPECT_GE(SignedArea(shape), 4.0f);

    // A tight mesh on a texture without CPU pixels falls back to the quad; a polygon sprite's
    // physics shape is its mesh boundary.
    Texture2D* gone = MakeAlphaTexture(40, 40, 0, 0, 40, 40);
    DropPixels(*gone);
    s->Initialize(gone, SpriteRect{0, 0, 40, 40}, Vector2f(0.5f, 0.5f), 0, 1, Vector4f(0, 0, 0, 0), false, 10.0f, -1.0f, nullptr, true);
    EXPECT_EQ(rd.GetIndexCount(), 6u);
    EXPECT_FLOAT_EQ(rd.textureRect.width, 40.0f);
    EXPECT_TRUE(s->GetPhysicsShapes().empty());
    s->Initialize(gone, SpriteRect{0, 0, 40, 40}, Vector2f(0.5f, 0.5f), 0, 0, Vector4f(0, 0, 0, 0), true, 10.0f, -1.0f, nullptr, true);
    ASSERT_EQ(s->GetPhysicsShapes().size(), 1u);
    EXPECT_EQ(s->GetPhysicsShapes()[0].size(), 4u);
    DeleteObject(s);
    DeleteObject(t);
    DeleteObject(gone);
}
