// vivov: own unit
// Mesh combining: vertex and index merging, matrices on positions, normals and winding, the
// lightmap scale-offsets on texture coordinates, bones, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "tests/support/TestStartup.h"

namespace
{
struct CombineMesh
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    CombineMesh() { mesh->Reset(); }
    ~CombineMesh() { DeleteObject(mesh); }
    Mesh* operator->() { return mesh; }
};

// A unit quad in the xy plane with uv0 and, when asked, normals facing -z.
void MakeQuad(Mesh& m, bool normals)
{
    const Vector3f p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    m.SetVertices(p, 4);
    m.SetUV(0, uv, 2, 4);
    if (normals)
    {
        const Vector3f n[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        m.SetNormals(n, 4);
    }
    const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    m.SetIndices(quad, 6, 0, kPrimitiveTriangles, 0, 0);
}

std::vector<uint32_t> Indices(Mesh& m, uint32_t subMesh)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    m.GetIndices(subMesh, false, out);
    return std::vector<uint32_t>(out.begin(), out.end());
}

std::vector<float> Channel(Mesh& m, int channel, int dimension)
{
    std::vector<float> out;
    const VertexData& v = m.GetVertexData();
    for (uint32_t i = 0; i < v.GetVertexCount(); ++i)
    {
        const float* f = reinterpret_cast<const float*>(v.GetChannelDataPtr(channel) + i * v.GetChannelStride(channel));
        out.insert(out.end(), f, f + dimension);
    }
    return out;
}

Matrix4x4f Scaled(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}
} // namespace

TEST(MeshCombiner, TwoQuadsMergeIntoOneSubmesh)
{
    CombineMesh a, b, out;
    MakeQuad(*a.mesh, true);
    MakeQuad(*b.mesh, true);
    CombineInstance in[2];
    in[0].mesh = a.mesh;
    in[1].mesh = b.mesh;
    in[1].transform.SetTranslate(Vector3f(5, 0, 0));
    CombineMeshes(in, 2, *out.mesh, true, true);
    EXPECT_EQ(out->GetVertexCount(), 8u);
    ASSERT_EQ(out->GetSubMeshCount(), 1u);
    EXPECT_EQ(Indices(*out.mesh, 0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_FLOAT_EQ(Channel(*out.mesh, kShaderChannelVertex, 3)[4 * 3], 5.0f);
    EXPECT_FLOAT_EQ(out->GetBounds().m_Center.x, 3.0f);
    // Kept apart: one submesh per instance, indices rebased all the same.
    CombineMeshes(in, 2, *out.mesh, false, true);
    ASSERT_EQ(out->GetSubMeshCount(), 2u);
    EXPECT_EQ(Indices(*out.mesh, 1), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
}

TEST(MeshCombiner, EmptyListLeavesNoVerticesAndOneEmptySubmesh)
{
    CombineMesh a, out;
    MakeQuad(*out.mesh, true);
    CombineMeshes(nullptr, 0, *out.mesh, true, true);
    EXPECT_EQ(out->GetVertexCount(), 0u);
    ASSERT_EQ(out->GetSubMeshCount(), 1u);
    EXPECT_EQ(out->GetSubMesh(0).indexCount, 0u);
}

TEST(MeshCombiner, MirroringReversesTheWinding)
{
    CombineMesh a, out;
    MakeQuad(*a.mesh, false);
    CombineInstance in;
    in.mesh = a.mesh;
    in.transform = Scaled(-1, 1, 1);
    CombineMeshes(&in, 1, *out.mesh, true, true);
    EXPECT_EQ(Indices(*out.mesh, 0), (std::vector<uint32_t>{3, 2, 0, 2, 1, 0}));
    EXPECT_FLOAT_EQ(Channel(*out.mesh, kShaderChannelVertex, 3)[3], -1.0f);
}

TEST(MeshCombiner, NormalsStayUnitLengthUnderScale)
{
    struct Case
    {
        Matrix4x4f matrix;
        Vector3f normal;
    };
    // (1, 1, 0)/sqrt2 under x-scale 2 leans towards y (inverse transpose).
    const float r = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {{Scaled(2, 2, 2), {r, r, 0}}, {Scaled(2, 1, 1), Normalize(Vector3f(0.5f * r, r, 0))}};
    for (const Case& c : cases)
    {
        CombineMesh a, out;
        MakeQuad(*a.mesh, false);
        const Vector3f n[4] = {{r, r, 0}, {r, r, 0}, {r, r, 0}, {r, r, 0}};
        a->SetNormals(n, 4);
        CombineInstance in;
        in.mesh = a.mesh;
        in.transform = c.matrix;
        CombineMeshes(&in, 1, *out.mesh, true, true);
        const std::vector<float> got = Channel(*out.mesh, kShaderChannelNormal, 3);
        EXPECT_NEAR(got[0], c.normal.x, 1e-5f);
        EXPECT_NEAR(got[1], c.normal.y, 1e-5f);
    }
}

TEST(MeshCombiner, MissingChannelsGetDefaultsAndLightmapOffsetsMoveTheSecondSet)
{
    CombineMesh with, without, out;
    MakeQuad(*with.mesh, true);
    MakeQuad(*without.mesh, false);
    CombineInstance in[2];
    in[0].mesh = with.mesh;
    in[1].mesh = without.mesh;
    in[1].lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    CombineMeshes(in, 2, *out.mesh, true, false);
    const std::vector<float> normals = Channel(*out.mesh, kShaderChannelNormal, 3);
    EXPECT_EQ(normals[4 * 3 + 1], 1.0f); // (0, 1, 0) for the quad without normals
    EXPECT_EQ(normals[2], -1.0f);
    ASSERT_TRUE(out->HasChannel(kShaderChannelTexCoord1));
    const std::vector<float> uv2 = Channel(*out.mesh, kShaderChannelTexCoord1, 2);
    // Vertex 2 of the second quad has uv (1, 1): (0.25 + 0.5, 0.5).
    EXPECT_FLOAT_EQ(uv2[6 * 2], 0.75f);
    EXPECT_FLOAT_EQ(uv2[6 * 2 + 1], 0.5f);
    // The first quad has no second set either: it takes its first set, unchanged by (1, 1, 0, 0).
    EXPECT_FLOAT_EQ(uv2[2 * 2], 1.0f);
}

TEST(MeshCombiner, BonesAreRebasedAndBindPosesAppended)
{
    CombineMesh a, b, out;
    MakeQuad(*a.mesh, false);
    MakeQuad(*b.mesh, false);
    BoneWeights4 w[4];
    for (BoneWeights4& x : w)
    {
        x.weight[0] = 1.0f;
        x.boneIndex[0] = 1;
    }
    for (CombineMesh* m : {&a, &b})
    {
        (*m)->SetBoneWeights(w, 4);
        dynamic_array<Matrix4x4f>& poses = (*m)->GetBindPosesForWriting();
        poses.resize_initialized(2);
    }
    CombineInstance in[2];
    in[0].mesh = a.mesh;
    in[1].mesh = b.mesh;
    in[1].transform.SetTranslate(Vector3f(1, 2, 3));
    CombineMeshes(in, 2, *out.mesh, true, true);
    EXPECT_EQ(out->GetGeometry().bindPoses.size(), 4u);
    const BoneWeights4* skin = static_cast<const BoneWeights4*>(out->GetSkin(4));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin[0].boneIndex[0], 1);
    EXPECT_EQ(skin[5].boneIndex[0], 3);
}

TEST(MeshCombiner, RefusalsLeaveTheDestinationOrSkipTheInstance)
{
    TestLog::Open();
    CombineMesh a, out;
    MakeQuad(*a.mesh, false);
    MakeQuad(*out.mesh, false);
    CombineInstance in[3];
    in[0].mesh = nullptr;
    in[1].mesh = a.mesh;
    in[1].subMeshIndex = 4;
    in[2].mesh = out.mesh;
    CombineMeshes(in, 3, *out.mesh, true, true);
    EXPECT_EQ(TestLog::Count("Combine mesh instance 0 is null."), 1u);
    EXPECT_EQ(TestLog::Count("Submesh index 4 is invalid for mesh ."), 1u);
    EXPECT_EQ(TestLog::Count("Cannot combine into a mesh that is also in the CombineInstances input: "), 1u);
    EXPECT_EQ(out->GetVertexCount(), 4u);
    out->SetIsReadable(false);
    CombineMeshes(in, 1, *out.mesh, true, true);
    EXPECT_EQ(TestLog::Count("Cannot combine into mesh that does not allow access: "), 1u);
    TestLog::Close();
}
