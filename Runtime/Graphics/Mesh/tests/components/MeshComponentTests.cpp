// Mesh filters and mesh renderers on game objects: the mesh hand-over, the instantiated mesh, the
// renderer's bounds and static-batch range, its render nodes and their draws on a recording device.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "tests/support/TestStartup.h"

namespace
{
class MeshComponentEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindTagManagerClass();
            BindRendererClasses();
            BindMeshClasses();
            BindMeshComponentClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new MeshComponentEnvironment);

class MeshComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = InstanceIDMap::Find(*it))
                DestroyWithoutChecks(o);
        m_Objects.clear();
        GetRendererRegistry().ApplyPendingChanges();
        TestLog::Close();
    }
    GameObject* MakeObject(const char* name, std::initializer_list<const char*> components)
    {
        std::vector<const char*> names = {"Transform"};
        names.insert(names.end(), components.begin(), components.end());
        names.push_back(nullptr);
        GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, names.data());
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }
    // A quad per submesh, side by side along x (submesh i spans x in [2i, 2i + 1]).
    Mesh* MakeMesh(const char* name, uint32_t subMeshes = 1)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        mesh->SetName(name);
        std::vector<Vector3f> positions;
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            const float x = 2.0f * s;
            positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
        }
        mesh->ResizeVertices(4 * subMeshes, 0x1);
        mesh->SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, positions.data(), 4 * subMeshes);
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            const uint32_t b = 4 * s;
            const uint32_t quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            mesh->SetIndices(s, quad, 6, kPrimitiveTriangles);
        }
        mesh->RecalculateBounds();
        mesh->AwakeAfterLoad(4);
        m_Objects.push_back(mesh->GetInstanceID());
        return mesh;
    }
    std::vector<int32_t> m_Objects;
};
} // namespace

TEST_F(MeshComponentTest, FilterHandsItsMeshToTheRendererAddedAfterIt)
{
    Mesh* mesh = MakeMesh("quad");
    GameObject* go = MakeObject("g", {"MeshFilter"});
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    filter->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, "MeshRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetSharedMeshID(), mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);
    // None through the filter reaches the renderer; so does destroying the filter.
    filter->SetSharedMesh(0);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);
    DestroyWithoutChecks(filter);
    EXPECT_EQ(renderer->GetSharedMeshID(), 0);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
}

TEST_F(MeshComponentTest, InstantiatedMeshIsACopyOwnedByTheFilter)
{
    Mesh* shared = MakeMesh("quad");
    GameObject* go = MakeObject("g", {"MeshFilter", "MeshRenderer"});
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    filter->SetSharedMesh(shared->GetInstanceID());
    renderer->SetStaticBatchInfo(0, 1);
    Mesh* instance = filter->GetInstantiatedMesh();
    ASSERT_NE(instance, nullptr);
    const size_t logged = TestLog::Messages().size();
    m_Objects.push_back(instance->GetInstanceID());
    EXPECT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "quad Instance");
    EXPECT_EQ(instance->GetVertexCount(), 4u);
    EXPECT_EQ(instance->GetOwnerInstanceID(), filter->GetInstanceID());
    EXPECT_EQ(filter->GetSharedMesh(), instance);
    EXPECT_EQ(renderer->GetCachedMesh(), instance);
    // The static batch range survives the swap; the shared mesh is untouched.
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 1);
    EXPECT_STREQ(shared->GetName(), "quad");
    EXPECT_EQ(shared->GetOwnerInstanceID(), 0);
    // Asked again: the same mesh, no copy.
    EXPECT_EQ(filter->GetInstantiatedMesh(), instance);
    EXPECT_EQ(TestLog::Messages().size(), logged);
}

TEST_F(MeshComponentTest, SharedMeshWithoutProcessorDataIsTakenOverNotCopied)
{
    Mesh* shared = MakeMesh("quad");
    shared->GetVertexDataForWriting().FreeData();
    GameObject* go = MakeObject("Owner", {"MeshFilter"});
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    filter->SetSharedMesh(shared->GetInstanceID());
    Mesh* instance = filter->GetInstantiatedMesh();
    EXPECT_EQ(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Owner");
    EXPECT_EQ(instance->GetVertexCount(), 0u);
    EXPECT_EQ(instance->GetOwnerInstanceID(), filter->GetInstanceID());
}

TEST_F(MeshComponentTest, RendererBoundsFollowTheMeshAndTheStaticBatchRange)
{
    Mesh* mesh = MakeMesh("two", 2);
    GameObject* go = MakeObject("g", {"MeshRenderer"});
    MeshRenderer* r = go->QueryComponent<MeshRenderer>();
    r->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_FLOAT_EQ(r->ComputeLocalBounds(*mesh).m_Center.x, 1.5f);
    // Submesh boxes (centre 0.5, extent 0.5) and (2.5, 0.5) enclose centre 1.5, extent 1.5 on x.
    r->SetStaticBatchInfo(0, 2);
    const AABB both = r->ComputeLocalBounds(*mesh);
    EXPECT_FLOAT_EQ(both.m_Center.x, 1.5f);
    EXPECT_FLOAT_EQ(both.m_Extent.x, 1.5f);
    r->SetStaticBatchInfo(1, 1);
    EXPECT_FLOAT_EQ(r->ComputeLocalBounds(*mesh).m_Center.x, 2.5f);
    EXPECT_EQ(r->GetStaticBatchMeshID(), mesh->GetInstanceID());
    // The same mesh keeps the batch range, another one clears it.
    r->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(r->GetStaticBatchInfo().subMeshCount, 1);
    Mesh* other = MakeMesh("other");
    r->SetSharedMesh(other->GetInstanceID());
    EXPECT_EQ(r->GetStaticBatchInfo().subMeshCount, 0);
    EXPECT_EQ(r->GetStaticBatchMeshID(), 0);
}

TEST_F(MeshComponentTest, DestroyedMeshLeavesZeroBoundsAndNoNode)
{
    Mesh* mesh = MakeMesh("quad");
    GameObject* go = MakeObject("g", {"MeshRenderer"});
    MeshRenderer* r = go->QueryComponent<MeshRenderer>();
    r->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_GT(r->GetLocalBounds().m_Extent.x, 0.0f);
    DestroyWithoutChecks(mesh);
    EXPECT_EQ(r->GetCachedMesh(), nullptr);
    const AABB b = r->GetLocalBounds();
    EXPECT_EQ(b.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(b.m_Extent, Vector3f(0, 0, 0));
    RenderNodeQueue queue;
    queue.GetNodeStorage().resize(1);
    RenderNodeFillArgs args;
    args.queue = &queue;
    EXPECT_EQ(r->AddAsRenderNode(queue.GetNodeStorage().data(), args), -1);
}

TEST_F(MeshComponentTest, MeshEditsReachTheRendererBounds)
{
    Mesh* mesh = MakeMesh("quad");
    GameObject* go = MakeObject("g", {"MeshRenderer"});
    MeshRenderer* r = go->QueryComponent<MeshRenderer>();
    r->SetSharedMesh(mesh->GetInstanceID());
    mesh->SetBounds(AABB(Vector3f(5, 0, 0), Vector3f(2, 2, 2)));
    EXPECT_EQ(r->GetLocalBounds().m_Center, Vector3f(5, 0, 0));
}

TEST_F(MeshComponentTest, NodesDrawTheMeshSnapshotWithFlagsByStaticBatching)
{
    ScopedRecordingDevice device;
    Mesh* mesh = MakeMesh("quad");
    GameObject* go = MakeObject("g", {"MeshRenderer"});
    MeshRenderer* r = go->QueryComponent<MeshRenderer>();
    r->SetSharedMesh(mesh->GetInstanceID());
    RenderNodeQueue queue;
    queue.GetNodeStorage().resize(2);
    RenderNodeFillArgs args;
    args.queue = &queue;
    ASSERT_EQ(r->AddAsRenderNode(queue.GetNodeStorage().data(), args), 0);
    r->SetStaticBatchInfo(0, 1);
    args.outIndex = 1;
    ASSERT_EQ(r->AddAsRenderNode(queue.GetNodeStorage().data(), args), 1);
    queue.SetPreparedCount(2);
    EXPECT_EQ(queue.GetNode(0).batchFlags, 3u);
    EXPECT_EQ(queue.GetNode(1).batchFlags, 1u);
    EXPECT_EQ(queue.GetNode(0).drawCallback, &DrawMeshNode);
    queue.GetNode(0).drawCallback(queue, 0, 0x1, 0);
    ASSERT_EQ(device->draws_.size(), 1u);
    EXPECT_EQ(device->draws_[0].range.indexCount, 6u);
    EXPECT_EQ(device->draws_[0].range.vertexCount, 4u);
    queue.Clear(false);
}
