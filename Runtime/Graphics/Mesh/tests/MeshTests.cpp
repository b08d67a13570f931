// The mesh asset: editing operations, bounds, triangles, identifiers and the serialized form.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshTransfer.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/TypeTree.h"
#include "tests/support/ConvertingReadHelpers.h"
#include "tests/support/TestStartup.h"

namespace
{
class MeshEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit};
        startup.bindClasses = [] { BindMeshClasses(); };
        StartTestEngine(startup);
    }
};
const ::testing::Environment* const g_MeshEnvironment = ::testing::AddGlobalTestEnvironment(new MeshEnvironment);

Mesh* NewMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
}

struct MeshHolder
{
    Mesh* mesh = NewMesh();
    ~MeshHolder() { DeleteObject(mesh); }
    Mesh* operator->() { return mesh; }
    Mesh& operator*() { return *mesh; }
};

// A quad of four vertices with normals, uv and colours, and the given submeshes.
void FillQuad(Mesh& mesh)
{
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
    mesh.ResizeVertices(4, 0x1B);
    mesh.SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, positions, 4);
    mesh.SetChannelData(kShaderChannelNormal, kVertexFormatFloat, 3, normals, 4);
    mesh.SetChannelData(kShaderChannelTexCoord0, kVertexFormatFloat, 2, uv, 4);
    mesh.SetChannelData(kShaderChannelColor, kVertexFormatColor, 4, colors, 4);
}

std::vector<uint8_t> WriteMesh(Mesh& mesh, uint32_t options = 0)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(mesh, data, options);
    return std::vector<uint8_t>(data.begin(), data.end());
}

bool ReadMesh(Mesh& mesh, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.data(), bytes.data() + bytes.size());
    return ReadObjectFromMemory(mesh, data, 0);
}

size_t FindFloats(const std::vector<uint8_t>& bytes, const float* values, size_t count)
{
    for (size_t at = 0; at + count * 4 <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, values, count * 4) == 0)
            return at;
    return std::string::npos;
}
} // namespace

TEST(Mesh, NewMeshDefaults)
{
    MeshHolder m;
    EXPECT_EQ(1u, m->GetSubMeshCount());
    EXPECT_TRUE(m->IsReadable());
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m->GetBounds());
    EXPECT_EQ(0u, m->GetMeshID());
    EXPECT_EQ(1.0f, m->GetMeshMetric(0));
    EXPECT_EQ(1.0f, m->GetMeshMetric(1));
    EXPECT_EQ(Mesh::kDirtyVertices | Mesh::kDirtyIndices, m->GetDirtyFlags());
}

TEST(Mesh, SubMeshCountAndIndexFormat)
{
    MeshHolder m;
    FillQuad(*m);
    const uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
    m->SetIndices(0, tri, 6, kPrimitiveTriangles);
    m->SetSubMeshCount(3, false);
    ASSERT_EQ(3u, m->GetSubMeshCount());
    EXPECT_EQ(12u, m->GetSubMesh(1).firstByte);
    EXPECT_EQ(12u, m->GetSubMesh(2).firstByte);
    EXPECT_EQ(0u, m->GetSubMesh(2).indexCount);
    m->SetIndexFormat(kIndexFormat16);
    EXPECT_EQ(3u, m->GetSubMeshCount());
    m->SetIndexFormat(kIndexFormat32);
    EXPECT_EQ(1u, m->GetSubMeshCount());
    EXPECT_TRUE(m->GetGeometry().indexBuffer.empty());
    m->SetSubMeshCount(0, false);
    EXPECT_EQ(0u, m->GetSubMeshCount());
}

TEST(Mesh, TrianglesOfEachTopology)
{
    MeshHolder m;
    m->ResizeVertices(16, 1);
    const uint32_t quads[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint32_t strip[4] = {0, 1, 2, 3};
    const uint32_t lines[2] = {0, 1};
    m->SetSubMeshCount(3, false);
    m->SetIndices(0, quads, 10, kPrimitiveQuads);
    m->SetIndices(1, strip, 4, kPrimitiveTriangleStrip);
    m->SetIndices(2, lines, 2, kPrimitiveLines);
    dynamic_array<uint32_t> out(kMemTempAlloc);
    EXPECT_EQ(Mesh::kTrianglesOk, m->GetTriangles(0, false, out));
    EXPECT_EQ(12u, out.size());
    out.clear();
    m->GetTriangles(1, false, out);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), std::vector<uint32_t>(out.begin(), out.end()));
    out.clear();
    EXPECT_EQ(Mesh::kTrianglesLinesOrPoints, m->GetTriangles(2, false, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Mesh::kTrianglesIndexOutOfBounds, m->GetTriangles(3, false, out));
    // Quads: 10/2 = 5 rounded down to 4; strip 2; lines 1.
    EXPECT_EQ(4u + 2u + 1u, m->GetPrimitiveCount());
    EXPECT_EQ(0u, m->GetSubMesh(1).firstVertex);
    EXPECT_EQ(4u, m->GetSubMesh(1).vertexCount);
}

TEST(Mesh, SixteenBitIndicesKeepTheLowBits)
{
    MeshHolder m;
    m->ResizeVertices(8, 1);
    const uint32_t index[3] = {65540, 1, 2};
    m->SetIndices(0, index, 3, kPrimitiveTriangles);
    uint16_t first;
    std::memcpy(&first, m->GetSubMeshIndexData(0), 2);
    EXPECT_EQ(4u, first);
    m->SwapIndexBytes();
    std::memcpy(&first, m->GetSubMeshIndexData(0), 2);
    EXPECT_EQ(0x0400u, first);
}

TEST(Mesh, BoundsIncludeBlendShapesButSubMeshesDoNot)
{
    MeshHolder m;
    FillQuad(*m);
    const uint32_t tri[3] = {0, 1, 2};
    m->SetIndices(0, tri, 3, kPrimitiveTriangles);
    BlendShapeVertex moved;
    moved.index = 2;
    moved.vertex = Vector3f(0, 0, 5);
    m->GetBlendShapeData().vertices.push_back(moved);
    m->CalculateBounds();
    EXPECT_FLOAT_EQ(2.5f, m->GetBounds().m_Extent.z);
    EXPECT_FLOAT_EQ(0.0f, m->GetSubMesh(0).localAABB.m_Extent.z);
    m->SetSubMeshCount(2, false);
    m->CalculateSubMeshBounds(1);
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m->GetSubMesh(1).localAABB);
}

TEST(Mesh, ClearKeepsBoundsAndOptionallyTheLayout)
{
    MeshHolder m;
    FillQuad(*m);
    m->RecalculateBounds();
    const AABB bounds = m->GetBounds();
    m->Clear(true);
    EXPECT_EQ(0u, m->GetVertexCount());
    EXPECT_EQ(0x1Bu, m->GetChannelMask());
    EXPECT_EQ(bounds, m->GetBounds());
    FillQuad(*m);
    m->Clear(false);
    EXPECT_EQ(0u, m->GetChannelMask());
}

TEST(Mesh, NormalsOfADegenerateTriangleStayZero)
{
    MeshHolder m;
    const Vector3f p[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}, {2, 2, 2}, {3, 3, 3}};
    m->ResizeVertices(6, 1);
    m->SetChannelData(0, kVertexFormatFloat, 3, p, 6);
    const uint32_t tri[6] = {0, 1, 2, 3, 4, 5};
    m->SetIndices(0, tri, 6, kPrimitiveTriangles);
    m->RecalculateNormals();
    const VertexData& v = m->GetVertexData();
    Vector3f n0, n3;
    std::memcpy(&n0, v.GetChannelDataPtr(1), 12);
    std::memcpy(&n3, v.GetChannelDataPtr(1) + 3 * v.GetChannelStride(1), 12);
    EXPECT_FLOAT_EQ(1.0f, n0.z);
    EXPECT_EQ(Vector3f(0, 0, 0), n3);
}

TEST(Mesh, CopyOnWriteLeavesAcquiredGeometryAlone)
{
    MeshHolder m;
    FillQuad(*m);
    MeshGeometry& held = m->AcquireGeometry();
    m->ResizeVertices(8, 0x1B);
    EXPECT_EQ(4u, held.vertexData.GetVertexCount());
    EXPECT_EQ(8u, m->GetVertexCount());
    held.Release();
}

TEST(Mesh, BoneWeightsAndSkinCaches)
{
    MeshHolder m;
    FillQuad(*m);
    BoneWeights4 w[4];
    for (int i = 0; i < 4; ++i)
    {
        w[i].weight[0] = 0.75f;
        w[i].weight[1] = 0.25f;
        w[i].boneIndex[0] = i;
        w[i].boneIndex[1] = 7;
    }
    w[3].weight[0] = w[3].weight[1] = 0.0f;
    TestLog::Open();
    EXPECT_FALSE(m->SetBoneWeights(w, 3));
    EXPECT_EQ(1u, TestLog::Count("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    TestLog::Close();
    ASSERT_TRUE(m->SetBoneWeights(w, 4));
    EXPECT_TRUE(m->HasBlendIndices());
    EXPECT_FALSE(m->CheckBoneIndices(7));
    EXPECT_TRUE(m->CheckBoneIndices(8));
    const BoneWeights2* two = static_cast<const BoneWeights2*>(m->GetSkin(2));
    EXPECT_FLOAT_EQ(0.75f, two[0].weight[0]);
    // Two zero weights give the first bone everything instead of a division by zero.
    EXPECT_FLOAT_EQ(1.0f, two[3].weight[0]);
    const uint32_t* one = static_cast<const uint32_t*>(m->GetSkin(1));
    EXPECT_EQ(2u, one[2]);
}

TEST(Mesh, IdentifiersAreReusedLastFreedFirst)
{
    const uint32_t a = AllocateMeshID();
    const uint32_t b = AllocateMeshID();
    FreeMeshID(a);
    FreeMeshID(b);
    EXPECT_EQ(b, AllocateMeshID());
    EXPECT_EQ(a, AllocateMeshID());
    FreeMeshID(a);
    FreeMeshID(b);
}

TEST(Mesh, MetricOfAnUnknownSetLogs)
{
    MeshHolder m;
    m->SetName("rock");
    TestLog::Open();
    EXPECT_EQ(1.0f, m->GetMeshMetric(2));
    EXPECT_EQ(1u, TestLog::Count("Invalid uvSetIndex 2 for GetMeshMetric on rock"));
    TestLog::Close();
}

// ---- serialized form ----

TEST(MeshTransfer, RoundTripIsByteExact)
{
    MeshHolder m;
    m->SetName("quad");
    FillQuad(*m);
    const uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t strip[4] = {0, 1, 3, 2};
    m->SetSubMeshCount(2, false);
    m->SetIndices(0, tri, 6, kPrimitiveTriangles);
    m->SetIndices(1, strip, 4, kPrimitiveTriangleStrip, 0);
    BlendShapeData& shapes = m->GetBlendShapeData();
    BlendShapeVertex bv;
    bv.index = 1;
    bv.vertex = Vector3f(0, 0, 1);
    shapes.vertices.push_back(bv);
    MeshBlendShape frame;
    frame.vertexCount = 1;
    frame.hasNormals = true;
    shapes.shapes.push_back(frame);
    MeshBlendShapeChannel channel;
    channel.name.AssignText("smile", 5, kMemString);
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);
    Matrix4x4f pose;
    pose.SetIdentity();
    pose.SetTranslate(Vector3f(7, 8, 9));
    m->GetBindPosesForWriting().push_back(pose);
    m->GetBoneNameHashes().push_back(0xABCDu);
    m->RecalculateBounds();

    const std::vector<uint8_t> first = WriteMesh(*m);
    MeshHolder copy;
    ASSERT_TRUE(ReadMesh(*copy, first));
    EXPECT_EQ(first, WriteMesh(*copy));
    EXPECT_EQ(4u, copy->GetVertexCount());
    EXPECT_EQ(2u, copy->GetSubMeshCount());
    EXPECT_EQ(kPrimitiveTriangleStrip, copy->GetSubMesh(1).topology);
    EXPECT_STREQ("smile", copy->GetBlendShapeData().channels[0].name.c_str());

    // Rows are written one after another: e03 (the x translation) is the fourth float.
    const float row0[4] = {1, 0, 0, 7};
    EXPECT_NE(std::string::npos, FindFloats(first, row0, 4));
}

TEST(MeshTransfer, SubMeshAndBlendShapeFrameSizes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter writer(data);
    BinaryWriteTransfer write;
    write.BeginWriting(&writer);
    SubMesh s;
    write.Transfer(s, "s");
    MeshBlendShape frame;
    write.Transfer(frame, "f");
    write.FinishWriting();
    EXPECT_EQ(48u + 12u, data.size());
}

TEST(MeshTransfer, CorruptIndicesAreDroppedOnRead)
{
    MeshHolder m;
    FillQuad(*m);
    const uint32_t tri[3] = {0, 1, 3};
    m->SetIndices(0, tri, 3, kPrimitiveTriangles);
    std::vector<uint8_t> bytes = WriteMesh(*m);
    // Index 3 becomes 300, past the four vertices.
    const uint16_t three = 3, large = 300;
    for (size_t i = 0; i + 6 <= bytes.size(); i += 2)
    {
        uint16_t a, b;
        std::memcpy(&a, &bytes[i], 2);
        std::memcpy(&b, &bytes[i + 2], 2);
        uint16_t c;
        std::memcpy(&c, &bytes[i + 4], 2);
        if (a == 0 && b == 1 && c == three)
        {
            std::memcpy(&bytes[i + 4], &large, 2);
            break;
        }
    }
    MeshHolder copy;
    TestLog::Open();
    ReadMesh(*copy, bytes);
    EXPECT_EQ(1u, TestLog::Entries().size());
    TestLog::Close();
    EXPECT_TRUE(copy->AreIndicesBelow(4));
}

TEST(MeshTransfer, ObjectCopyTravelsUncompressed)
{
    MeshHolder m;
    FillQuad(*m);
    m->SetMeshCompression(2);
    const std::vector<uint8_t> compressed = WriteMesh(*m);
    const std::vector<uint8_t> copied = WriteMesh(*m, kSkipSceneLinks);
    EXPECT_LT(compressed.size(), copied.size());
    MeshHolder copy;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(copied.data(), copied.data() + copied.size());
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kSkipSceneLinks));
    EXPECT_EQ(m->GetVertexData().GetDataSize(), copy->GetVertexData().GetDataSize());
    EXPECT_EQ(0, std::memcmp(m->GetVertexData().GetDataPtr(), copy->GetVertexData().GetDataPtr(), m->GetVertexData().GetDataSize()));
}

TEST(MeshTransfer, CompressedLevelsDecodeWithinQuantisation)
{
    for (int level = 1; level <= 3; ++level)
    {
        MeshHolder m;
        FillQuad(*m);
        const uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
        m->SetIndices(0, tri, 6, kPrimitiveTriangles);
        m->SetMeshCompression(static_cast<uint8_t>(level));
        MeshHolder copy;
        ASSERT_TRUE(ReadMesh(*copy, WriteMesh(*m)));
        ASSERT_EQ(4u, copy->GetVertexCount()) << level;
        dynamic_array<Vector3f> a(kMemTempAlloc), b(kMemTempAlloc);
        m->ExtractVertices(a);
        copy->ExtractVertices(b);
        const float tolerance = 1.0f / float((1 << GetMeshCompressionSettings(level).positionBits) - 1);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(a[i].x, b[i].x, tolerance);
            EXPECT_NEAR(a[i].y, b[i].y, tolerance);
        }
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        copy->GetTriangles(0, false, triangles);
        EXPECT_EQ(6u, triangles.size());
        EXPECT_TRUE(copy->HasChannel(kShaderChannelColor));
        EXPECT_TRUE(copy->HasChannel(kShaderChannelNormal));
    }
}

// ---- converting reads of older layouts ----

namespace
{
struct OldSubMesh
{
    uint32_t firstByte = 0, indexCount = 0, isTriStrip = 5;
    static const char* GetTypeString() { return "SubMesh"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(firstByte, "firstByte");
        t.Transfer(indexCount, "indexCount");
        t.Transfer(isTriStrip, "isTriStrip");
    }
};

struct MeshV5
{
    core::string m_Name;
    dynamic_array<OldSubMesh> m_SubMeshes{kMemTempAlloc};
    dynamic_array<Vector3f> m_Vertices{kMemTempAlloc};
    dynamic_array<Vector3f> m_Normals{kMemTempAlloc};
    dynamic_array<ColorRGBA32> m_Colors{kMemTempAlloc};
    dynamic_array<BoneWeights4> m_Skin{kMemTempAlloc};
    int version = 5;
    static const char* GetTypeString() { return "Mesh"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(version);
        t.Transfer(m_Name, "m_Name");
        t.Transfer(m_SubMeshes, "m_SubMeshes");
        t.Transfer(m_Skin, "m_Skin");
        t.Transfer(m_Vertices, "m_Vertices");
        t.Transfer(m_Normals, "m_Normals");
        t.Transfer(m_Colors, "m_Colors");
    }
};
} // namespace

TEST(MeshTransfer, LegacyChannelArraysTriStripAndSkin)
{
    MeshV5 old;
    old.m_SubMeshes.push_back(OldSubMesh());
    for (int i = 0; i < 4; ++i)
    {
        old.m_Vertices.push_back(Vector3f(float(i), 0, 0));
        old.m_Normals.push_back(Vector3f(0, 1, 0));
    }
    old.m_Colors.push_back(ColorRGBA32(1, 2, 3, 4));
    old.m_Colors.push_back(ColorRGBA32(5, 6, 7, 8));
    old.m_Skin.resize_initialized(2);
    MeshHolder m;
    TestLog::Open();
    ConvertInto(*m, old);
    EXPECT_EQ(1u, TestLog::Count("Serialized bone weights have unexpected size"));
    TestLog::Close();
    EXPECT_EQ(4u, m->GetVertexCount());
    EXPECT_EQ(0xBu, m->GetChannelMask());
    EXPECT_FALSE(m->HasBlendIndices());
    EXPECT_EQ(kPrimitiveTriangleStrip, m->GetSubMesh(0).topology);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    m->ExtractColors32(colors);
    EXPECT_EQ(5, colors[1].r);
    EXPECT_EQ(0, colors[2].r);
}

TEST(CompressedMeshWeights, StepsOfOneThirtyFirst)
{
    MeshHolder m;
    FillQuad(*m);
    BoneWeights4 w[4];
    const float weights[4][4] = {{0.4f, 0.3f, 0.2f, 0.1f}, {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0, 0, 0, 0}};
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 4; ++k)
        {
            w[v].weight[k] = weights[v][k];
            w[v].boneIndex[k] = v * 4 + k;
        }
    ASSERT_TRUE(m->SetBoneWeights(w, 4));
    CompressedMesh c;
    c.Compress(*m, GetMeshCompressionSettings(1));
    std::vector<uint32_t> steps(c.m_Weights.m_NumItems), bones(c.m_BoneIndices.m_NumItems);
    c.m_Weights.UnpackInts(steps.data());
    c.m_BoneIndices.UnpackInts(bones.data());
    EXPECT_EQ((std::vector<uint32_t>{12, 9, 6, 31, 15, 16, 31}), steps);
    EXPECT_EQ(4u + 1u + 2u + 1u, bones.size());

    MeshHolder decoded;
    c.Decompress(*decoded);
    const BoneWeights4* skin = decoded->GetSkin();
    ASSERT_NE(nullptr, skin);
    EXPECT_FLOAT_EQ(12.0f / 31.0f, skin[0].weight[0]);
    EXPECT_FLOAT_EQ(4.0f / 31.0f, skin[0].weight[3]);
    EXPECT_EQ(3, skin[0].boneIndex[3]);
    EXPECT_FLOAT_EQ(1.0f, skin[1].weight[0]);
    EXPECT_FLOAT_EQ(16.0f / 31.0f, skin[2].weight[1]);
    EXPECT_FLOAT_EQ(1.0f, skin[3].weight[0]);
    EXPECT_EQ(12, skin[3].boneIndex[0]);

    c.m_Vertices.m_NumItems = 7;
    MeshHolder untouched;
    TestLog::Open();
    c.Decompress(*untouched);
    EXPECT_EQ(1u, TestLog::Count("Corrupt compressed mesh"));
    TestLog::Close();
    EXPECT_EQ(0u, untouched->GetVertexCount());
}

TEST(Mesh, BlendShapesOnTheProcessor)
{
    // One channel of two frames (full at 50 and 100) moving vertex 2.
    BlendShapeData shapes;
    BlendShapeVertex a, b;
    a.index = 2;
    a.vertex = Vector3f(1, 0, 0);
    a.normal = Vector3f(0, 1, 0);
    b.index = 2;
    b.vertex = Vector3f(0, 2, 0);
    shapes.vertices.push_back(a);
    shapes.vertices.push_back(b);
    MeshBlendShape f0, f1;
    f0.firstVertex = 0;
    f0.vertexCount = 1;
    f0.hasNormals = true;
    f1.firstVertex = 1;
    f1.vertexCount = 1;
    shapes.shapes.push_back(f0);
    shapes.shapes.push_back(f1);
    MeshBlendShapeChannel c;
    c.frameIndex = 0;
    c.frameCount = 2;
    shapes.channels.push_back(c);
    shapes.fullWeights.push_back(50.0f);
    shapes.fullWeights.push_back(100.0f);
    const uint32_t group[4] = {0, 1, 2, 3};
    struct Case
    {
        float weight, x, y, ny;
    } cases[] = {{25, 0.5f, 0, 0.5f}, {75, 0.5f, 1.0f, 0.5f}, {100, 0, 2, 0}};
    for (const Case& k : cases)
    {
        float p[12] = {}, n[12] = {};
        ApplyBlendShapes(shapes, &k.weight, 1, 0.0f, 1.0f, true, group, p, n);
        EXPECT_FLOAT_EQ(k.x, p[2]) << k.weight;
        EXPECT_FLOAT_EQ(k.y, p[4 + 2]) << k.weight;
        EXPECT_FLOAT_EQ(k.ny, n[4 + 2]) << k.weight;
        EXPECT_EQ(0.0f, p[0]);
    }
}

namespace
{
struct VertexDataV1
{
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 2;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    static const char* GetTypeString() { return "VertexData"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(m_CurrentChannels, "m_CurrentChannels");
        t.Transfer(m_VertexCount, "m_VertexCount");
        uint32_t size = static_cast<uint32_t>(bytes.size());
        t.TransferTypelessDataHeader(size, "m_DataSize");
        t.TransferTypelessDataBytes(size, bytes.data());
    }
};
} // namespace

TEST(VertexDataTransfer, VersionOneChannelMask)
{
    // vertex | normal | tangent (legacy bits 0, 1, 5): Vertex at 0, Normal at 12, Tangent at 24.
    VertexDataV1 old;
    old.m_CurrentChannels = 1u | 2u | 32u;
    old.bytes.resize_initialized(2 * 40, 0);
    const float tangentW = 1.0f;
    std::memcpy(old.bytes.data() + 40 + 36, &tangentW, 4);
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree, 0);
        build.Transfer(old, "Base");
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write;
        write.BeginWriting(&writer);
        write.Transfer(old, "Base");
        write.FinishWriting();
    }
    VertexData v;
    MemoryCacheReader reader(data.data(), data.size());
    ConvertingReadTransfer read;
    read.Setup(tree.Root(), 0, data.size(), 0, kMemTempAlloc);
    read.BeginReading(&reader);
    read.Transfer(v, "Base");
    EXPECT_EQ(0x7u, v.GetChannelMask());
    EXPECT_EQ(0, v.GetChannel(kShaderChannelVertex).offset);
    EXPECT_EQ(12, v.GetChannel(kShaderChannelNormal).offset);
    EXPECT_EQ(24, v.GetChannel(kShaderChannelTangent).offset);
    float w;
    std::memcpy(&w, v.GetDataPtr() + 40 + 36, 4);
    EXPECT_EQ(1.0f, w);
}
