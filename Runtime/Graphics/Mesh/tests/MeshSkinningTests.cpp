// vivov: own unit
// Skinning preparation: influence counts, active blend shapes and the skin pose record.

#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "tests/support/TestStartup.h"

namespace
{
struct SkinMesh
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    SkinMesh() { mesh->Reset(); }
    ~SkinMesh() { DeleteObject(mesh); }
    Mesh* operator->() { return mesh; }
};

// Three vertices in one triangle, each weighted (0.6, 0.2, 0.2, 0) to bones 0-2.
void MakeSkinned(Mesh& m, int boneOffset)
{
    const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.SetVertices(p, 3);
    const uint32_t tri[3] = {0, 1, 2};
    m.SetIndices(tri, 3, 0, kPrimitiveTriangles, 0, 0);
    BoneWeights4 w[3];
    for (BoneWeights4& b : w)
    {
        b.weight[0] = 0.6f, b.weight[1] = 0.2f, b.weight[2] = 0.2f;
        b.boneIndex[0] = boneOffset, b.boneIndex[1] = boneOffset + 1, b.boneIndex[2] = boneOffset + 2;
    }
    m.SetBoneWeights(w, 3);
}
} // namespace

TEST(MeshSkinning, EmptyPoseIsHeaderAndOneIdentityMatrix)
{
    EXPECT_EQ(SkinPose::AllocationSize(0, 0), 256u);
    EXPECT_EQ(SkinPose::AllocationSize(3, 2), 3u * 64 + 8 + 192);
    SkinPose* pose = SkinPose::Create(0, 0);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->allocationSize, 256u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pose) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pose->boneMatrices) - reinterpret_cast<uint8_t*>(pose), 192);
    EXPECT_EQ(pose->boneMatrices[0].Get(0, 0), 1.0f);
    EXPECT_EQ(pose->boneMatrices[0].Get(3, 3), 1.0f);
    EXPECT_EQ(pose->blendShapeWeights, nullptr);
    SkinPose::Release(pose);
    SkinPose::Release(nullptr);
}

TEST(MeshSkinning, InfluenceCountFollowsQualityAndTheMesh)
{
    SkinMesh m;
    MakeSkinned(*m.mesh, 0);
    struct Case
    {
        int quality;
        bool allowSettings;
        int level;
        int expected;
    };
    const Case cases[] = {{0, true, 2, 2}, {0, false, 2, 4}, {0, true, 0, 0}, {1, true, 4, 1}, {0, true, 4, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(GetBoneInfluenceCount(m.mesh, c.quality, c.allowSettings, c.level), c.expected) << c.quality << " " << c.level;
    EXPECT_EQ(GetBoneInfluenceCount(nullptr, 0, false, 4), 0);
}

TEST(MeshSkinning, ActiveBlendShapesDropTrailingNearZeroWeights)
{
    SkinMesh m;
    MakeSkinned(*m.mesh, 0);
    BlendShapeData& shapes = m->GetBlendShapeData();
    shapes.vertices.resize_initialized(1);
    shapes.channels.resize_initialized(3);
    shapes.fullWeights.resize_initialized(3, 100.0f);
    const float weights[3] = {0.5f, 0.0f, 0.00005f};
    EXPECT_EQ(GetActiveBlendShapeCount(m.mesh, weights, 3), 1);
    shapes.fullWeights[1] = -100.0f;
    EXPECT_EQ(GetActiveBlendShapeCount(m.mesh, weights, 3), 3);
    EXPECT_EQ(GetActiveBlendShapeCount(m.mesh, weights, 0), 0);
}

TEST(MeshSkinning, PoseCarriesTheMeshRecordsOrRefusesBonesBeyondTheRenderer)
{
    TestLog::Open();
    SkinMesh m;
    MakeSkinned(*m.mesh, 0);
    SkinPoseRequest request;
    request.boneCount = 3;
    request.levelBlendWeights = 2;
    SkinPose* pose = PrepareSkinPose(*m.mesh, request);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->boneInfluenceCount, 2u);
    EXPECT_EQ(pose->vertexCount, 3u);
    const BoneWeights2* two = static_cast<const BoneWeights2*>(pose->skin);
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(pose->sourceStride, m->GetVertexData().GetStream(0).stride);
    SkinPose::Release(pose);
    // Bone 2 is out of range for two bones.
    request.boneCount = 2;
    EXPECT_EQ(PrepareSkinPose(*m.mesh, request), nullptr);
    EXPECT_EQ(TestLog::Count("Bone weights do not match bones."), 1u);
    TestLog::Close();
}

TEST(MeshSkinning, ReusedPoseIsFilledAgainOnlyWhenItFits)
{
    SkinMesh m;
    MakeSkinned(*m.mesh, 0);
    SkinPoseRequest request;
    request.boneCount = 3;
    SkinPose* first = PrepareSkinPose(*m.mesh, request);
    ASSERT_NE(first, nullptr);
    MeshGeometry* geometry = first->geometry;
    const int32_t geometryRefs = geometry->GetRefCount();

    // Same counts: the same record comes back with a second reference and one geometry reference.
    request.reuse = first;
    const Vector3f replacement[3] = {};
    request.replacementVertices = reinterpret_cast<const uint8_t*>(replacement);
    request.replacementStride = sizeof(Vector3f);
    SkinPose* again = PrepareSkinPose(*m.mesh, request);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->refCount.load(), 2);
    EXPECT_EQ(geometry->GetRefCount(), geometryRefs);
    EXPECT_EQ(again->sourceVertices, request.replacementVertices);
    EXPECT_EQ(again->sourceStride, sizeof(Vector3f));
    SkinPose::Release(again);

    // More bones than the record holds: a new record, the old one untouched.
    MakeSkinned(*m.mesh, 1);
    request.boneCount = 4;
    SkinPose* bigger = PrepareSkinPose(*m.mesh, request);
    ASSERT_NE(bigger, nullptr);
    EXPECT_NE(bigger, first);
    EXPECT_EQ(first->refCount.load(), 1);
    EXPECT_EQ(bigger->boneCount, 4u);
    SkinPose::Release(bigger);
    SkinPose::Release(first);
}
