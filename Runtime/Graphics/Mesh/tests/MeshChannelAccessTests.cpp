// vivov: own unit
// The mesh's checked setters as scripts use them: sizes against the vertex count, channel storage,
// the index checks and their messages, and reading indices back.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "tests/support/TestStartup.h"

namespace
{
struct ScopedMesh
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    ScopedMesh() { mesh->Reset(); }
    ~ScopedMesh() { DeleteObject(mesh); }
    Mesh* operator->() { return mesh; }
};

std::vector<Vector3f> Line(uint32_t n)
{
    std::vector<Vector3f> p;
    for (uint32_t i = 0; i < n; ++i)
        p.emplace_back(float(i), 0.0f, 0.0f);
    return p;
}

struct LogScope
{
    LogScope() { TestLog::Open(); }
    ~LogScope() { TestLog::Close(); }
};
} // namespace

TEST(MeshChannelAccess, VerticesTooFewForTheTrianglesAreRefused)
{
    LogScope log;
    ScopedMesh m;
    const std::vector<Vector3f> p = Line(20);
    ASSERT_TRUE(m->SetVertices(p.data(), 20));
    const uint32_t tri[3] = {0, 15, 2};
    ASSERT_TRUE(m->SetIndices(tri, 3, 0, kPrimitiveTriangles, 0, 0));
    EXPECT_FALSE(m->SetVertices(p.data(), 10));
    EXPECT_EQ(m->GetVertexCount(), 20u);
    EXPECT_EQ(TestLog::Count("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."), 1u);
}

TEST(MeshChannelAccess, BoundsAreRecomputedOnlyWhenTheCountChanges)
{
    ScopedMesh m;
    std::vector<Vector3f> p = Line(24);
    m->SetVertices(p.data(), 24);
    const AABB before = m->GetBounds();
    p[0] = Vector3f(-100, 0, 0);
    m->SetVertices(p.data(), 24);
    EXPECT_EQ(m->GetBounds().m_Center, before.m_Center);
    p.emplace_back(0.0f, 0.0f, 0.0f);
    m->SetVertices(p.data(), 25);
    EXPECT_LT(m->GetBounds().m_Center.x, before.m_Center.x);
}

TEST(MeshChannelAccess, GrowingAColouredMeshGivesWhiteColoursAndZeroNormals)
{
    ScopedMesh m;
    const std::vector<Vector3f> p = Line(5);
    m->SetVertices(p.data(), 3);
    const ColorRGBA32 red[3] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
    const Vector3f up[3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    ASSERT_TRUE(m->SetColors32(red, 3));
    ASSERT_TRUE(m->SetNormals(up, 3));
    ASSERT_TRUE(m->SetVertices(p.data(), 5));
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    ASSERT_TRUE(m->ExtractColors32(colors));
    ASSERT_EQ(colors.size(), 5u);
    EXPECT_EQ(colors[2].r, 255);
    EXPECT_EQ(colors[2].g, 0);
    for (uint32_t i = 3; i < 5; ++i)
        EXPECT_TRUE(colors[i].r == 255 && colors[i].g == 255 && colors[i].b == 255 && colors[i].a == 255) << i;
    const VertexData& v = m->GetVertexData();
    const float* n = reinterpret_cast<const float*>(v.GetChannelDataPtr(kShaderChannelNormal) + 4 * v.GetChannelStride(kShaderChannelNormal));
    EXPECT_EQ(n[0] + n[1] + n[2], 0.0f);
}

TEST(MeshChannelAccess, ChannelSettersCheckSizesAndKeepTheLastStorage)
{
    LogScope log;
    ScopedMesh m;
    const std::vector<Vector3f> p = Line(4);
    m->SetVertices(p.data(), 4);
    const Vector3f normals[3] = {};
    EXPECT_FALSE(m->SetNormals(normals, 3));
    EXPECT_EQ(TestLog::Count("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."), 1u);
    const float uv[6] = {};
    m->SetUV(1, uv, 2, 3);
    EXPECT_EQ(TestLog::Count("Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."), 1u);
    // Sets above 7 and dimensions outside 1-4 are ignored silently.
    m->SetUV(8, uv, 2, 4);
    m->SetUV(0, uv, 5, 4);
    EXPECT_EQ(TestLog::Messages().size(), 2u);

    const ColorRGBAf floats[4] = {};
    const ColorRGBA32 bytes[4] = {};
    ASSERT_TRUE(m->SetColors(floats, 4));
    EXPECT_EQ(m->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatFloat);
    ASSERT_TRUE(m->SetColors32(bytes, 4));
    EXPECT_EQ(m->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatColor);
    // No data removes the channel.
    const Vector3f four[4] = {};
    ASSERT_TRUE(m->SetNormals(four, 4));
    EXPECT_TRUE(m->HasChannel(kShaderChannelNormal));
    ASSERT_TRUE(m->SetNormals(nullptr, 0));
    EXPECT_FALSE(m->HasChannel(kShaderChannelNormal));
}

TEST(MeshChannelAccess, IndexChecksAndTheirMessages)
{
    struct Case
    {
        const char* what;
        bool null;
        uint32_t count;
        uint32_t subMesh;
        int topology;
        uint32_t firstIndex;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {"seven triangle indices", false, 7, 0, kPrimitiveTriangles, 0, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"seven line indices", false, 7, 0, kPrimitiveLines, 0, nullptr},
        {"no data", true, 3, 0, kPrimitiveTriangles, 0, "failed setting triangles. triangles is NULL"},
        {"no such submesh", false, 3, 1, kPrimitiveTriangles, 0, "Failed setting triangles. Submesh index is out of bounds."},
        {"vertex beyond the mesh", false, 3, 0, kPrimitiveTriangles, 8,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 8"},
    };
    for (const Case& c : cases)
    {
        LogScope log;
        ScopedMesh m;
        const std::vector<Vector3f> p = Line(8);
        m->SetVertices(p.data(), 8);
        std::vector<uint32_t> indices(c.count, 1);
        indices[0] = c.firstIndex;
        const bool ok = m->SetIndices(c.null ? nullptr : indices.data(), c.count, c.subMesh, c.topology, Mesh::kIndicesCollisionChanged, 0);
        EXPECT_EQ(ok, c.message == nullptr) << c.what;
        if (c.message != nullptr)
            EXPECT_EQ(TestLog::Count(c.message), 1u) << c.what;
        else
            EXPECT_EQ(m->GetSubMesh(0).indexCount, c.count) << c.what;
    }
}

TEST(MeshChannelAccess, WideIndexIntoANarrowMeshKeepsItsLowBits)
{
    ScopedMesh m;
    std::vector<Vector3f> p(65541, Vector3f(0, 0, 0));
    m->SetVertices(p.data(), 65541);
    ASSERT_EQ(m->GetIndexFormat(), kIndexFormat16);
    const uint32_t tri[3] = {65540, 1, 2};
    ASSERT_TRUE(m->SetIndices(tri, 3, 0, kPrimitiveTriangles, 0, 0));
    dynamic_array<uint32_t> back(kMemTempAlloc);
    ASSERT_TRUE(m->GetIndices(0, false, back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], 4u);
}

TEST(MeshChannelAccess, QuadIndicesComeBackAsStoredAndAsTriangles)
{
    LogScope log;
    ScopedMesh m;
    const std::vector<Vector3f> p = Line(8);
    m->SetVertices(p.data(), 8);
    m->SetSubMeshCount(2, false);
    const uint32_t tri[3] = {0, 1, 2};
    const uint32_t quad[4] = {2, 3, 4, 5};
    ASSERT_TRUE(m->SetIndices(tri, 3, 0, kPrimitiveTriangles, 0, 0));
    ASSERT_TRUE(m->SetIndices(quad, 4, 1, kPrimitiveQuads, 0, 2));
    EXPECT_EQ(m->GetSubMesh(1).firstByte, 6u);
    dynamic_array<uint32_t> out(kMemTempAlloc);
    ASSERT_TRUE(m->GetIndices(1, false, out));
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()), (std::vector<uint32_t>{2, 3, 4, 5}));
    ASSERT_TRUE(m->GetIndices(1, true, out));
    EXPECT_EQ(out[0], 4u);
    out.clear();
    EXPECT_EQ(m->GetTriangles(1, false, out), Mesh::kTrianglesOk);
    EXPECT_EQ(out.size(), 6u);
    // Resizing the first slice moves the second one along.
    const uint32_t six[6] = {0, 1, 2, 2, 1, 0};
    ASSERT_TRUE(m->SetIndices(six, 6, 0, kPrimitiveTriangles, 0, 0));
    EXPECT_EQ(m->GetSubMesh(1).firstByte, 12u);
    ASSERT_TRUE(m->GetIndices(1, false, out));
    EXPECT_EQ(out[3], 5u);
    EXPECT_FALSE(m->GetIndices(2, false, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(TestLog::Count("Failed getting indices. Submesh index is out of bounds."), 1u);
}
