#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include <algorithm>
#include <limits>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"

namespace
{
std::atomic<int32_t> g_MeshRendererSceneCount{0};

void MoveUserNode(MeshUserNode& node, Mesh* mesh, Object* owner)
{
    Mesh::RemoveUser(node);
    if (mesh != nullptr)
        mesh->AddUser(node, owner);
}

void OnMeshModified(Object* receiver, int, MessageArgument&)
{
    static_cast<MeshRenderer*>(receiver)->UpdateLocalBounds();
}

void OnMeshDeleted(Object* receiver, int, MessageArgument&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

void PrepareMeshNodesImpl(RenderNodeCursor& cursor, bool onJob)
{
    int p = cursor.m_Position;
    for (; p < cursor.m_End; ++p)
    {
        BaseRenderer* base = cursor.RendererAt(p);
        if (base == nullptr || base->GetRendererType() != kRendererMesh)
            break;
        const RendererRegistryNode& entry = cursor.NodeAt(p);
        if ((entry.m_Flags & RendererRegistryNode::kRemovalPending) != 0)
            continue;
        MeshRenderer& r = static_cast<MeshRenderer&>(*static_cast<Renderer*>(base));
        if (r.GetCachedMesh() == nullptr)
            continue;
        if (onJob)
        {
            // Uploads and material data are main-thread work: the entry is filled there.
            cursor.m_Deferred.push_back({cursor.m_List, p});
            continue;
        }
        RenderNodeFillArgs args;
        args.outIndex = cursor.m_OutIndex;
        args.queue = cursor.queue;
        // No LOD group drives a fade in this player: LOD fade stays 0.
        const int written = FillMeshRendererNode(r, cursor.nodes, args, r.GetStaticBatchInfo().subMeshCount == 0);
        if (written < 0)
            continue;
        cursor.nodes[written].lodMask = entry.m_LodMask;
        cursor.m_OutIndex = written + 1;
    }
    cursor.m_Position = p;
}

void PrepareMeshNodes(RenderNodeCursor& cursor)
{
    PrepareMeshNodesImpl(cursor, false);
}

void PrepareMeshNodesJob(RenderNodeCursor& cursor)
{
    PrepareMeshNodesImpl(cursor, true);
}
} // namespace

int32_t GetMeshRendererSceneCount()
{
    return g_MeshRendererSceneCount.load(std::memory_order_relaxed);
}

MeshRenderer::MeshRenderer(MemLabelId label) : Renderer(kRendererMesh, label)
{
    m_MeshUserNode.owner = this;
    m_AdditionalStreamsUserNode.owner = this;
    UpdateLocalBounds();
}

MeshRenderer::~MeshRenderer()
{
    Mesh::RemoveUser(m_MeshUserNode);
    Mesh::RemoveUser(m_AdditionalStreamsUserNode);
}

void MeshRenderer::CleanupBeforeDestroy()
{
    Mesh::RemoveUser(m_MeshUserNode);
    Mesh::RemoveUser(m_AdditionalStreamsUserNode);
    m_CachedMesh = nullptr;
    m_CachedAdditionalStreamsMesh = nullptr;
    Super::CleanupBeforeDestroy();
}

void MeshRenderer::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateCachedMeshes();
}

void MeshRenderer::AddToSceneHook()
{
    Super::AddToSceneHook();
    g_MeshRendererSceneCount.fetch_add(1, std::memory_order_relaxed);
}

void MeshRenderer::RemoveFromSceneHook()
{
    Super::RemoveFromSceneHook();
    g_MeshRendererSceneCount.fetch_sub(1, std::memory_order_relaxed);
}

void MeshRenderer::SetSharedMesh(int32_t meshID)
{
    m_SharedMeshID = meshID;
    UpdateCachedMeshes();
}

void MeshRenderer::SetAdditionalVertexStreams(int32_t meshID)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(meshID);
    UpdateCachedMeshes();
}

void MeshRenderer::UpdateCachedMeshes()
{
    Mesh* mesh = PPtr<Mesh>(m_SharedMeshID);
    if (mesh != m_CachedMesh)
    {
        // Another mesh invalidates the static batch this renderer was part of.
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        MoveUserNode(m_MeshUserNode, mesh, this);
    }
    Mesh* streams = m_AdditionalVertexStreams;
    if (streams != m_CachedAdditionalStreamsMesh)
    {
        m_CachedAdditionalStreamsMesh = streams;
        MoveUserNode(m_AdditionalStreamsUserNode, streams, this);
    }
    UpdateLocalBounds();
}

void MeshRenderer::OnMeshDeleted()
{
    Mesh::RemoveUser(m_MeshUserNode);
    Mesh::RemoveUser(m_AdditionalStreamsUserNode);
    m_CachedMesh = nullptr;
    m_CachedAdditionalStreamsMesh = nullptr;
    UpdateLocalBounds();
}

AABB MeshRenderer::ComputeLocalBounds(const Mesh& mesh) const
{
    const StaticBatchInfo info = GetStaticBatchInfo();
    const uint32_t count = mesh.GetSubMeshCount();
    if (info.subMeshCount == 0)
        return mesh.GetBounds();
    // A static batch range outside the mesh (a mesh changed under the batch) keeps the whole box.
    if (uint32_t(info.firstSubMesh) + info.subMeshCount > count)
        return mesh.GetBounds();
    if (info.subMeshCount == 1)
        return mesh.GetSubMesh(info.firstSubMesh).localAABB;
    Vector3f lo(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    Vector3f hi = -lo;
    for (uint32_t i = info.firstSubMesh; i < uint32_t(info.firstSubMesh) + info.subMeshCount; ++i)
    {
        const AABB& b = mesh.GetSubMesh(i).localAABB;
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], b.m_Center[a] - b.m_Extent[a]);
            hi[a] = std::max(hi[a], b.m_Center[a] + b.m_Extent[a]);
        }
    }
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

void MeshRenderer::UpdateLocalBounds()
{
    if (m_CachedMesh != nullptr)
        SetLocalBounds(ComputeLocalBounds(*m_CachedMesh));
    else
        SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    MarkTransformDirty();
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return m_CachedMesh != nullptr && GetStaticBatchInfo().subMeshCount != 0 ? m_CachedMesh->GetInstanceID() : 0;
}

int MeshRenderer::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    // The single-renderer fill passes the additional streams even to a statically batched renderer.
    return FillMeshRendererNode(*this, nodes, args, true);
}

int FillMeshRendererNode(MeshRenderer& r, RenderNode* nodes, const RenderNodeFillArgs& args, bool useAdditionalStreams)
{
    Mesh* mesh = r.GetCachedMesh();
    if (mesh == nullptr)
        return -1;
    const int index = r.Renderer::AddAsRenderNode(nodes, args);
    RenderNode& node = nodes[index];
    if (args.queue != nullptr)
        r.FillRenderNodeMaterials(args.queue, node);
    if (args.queue == nullptr)
        return index;
    SetMeshNodeGeometry(args.queue->GetFrameAllocator(), node, *mesh, useAdditionalStreams ? r.GetCachedAdditionalStreamsMesh() : nullptr);
    node.batchFlags = MeshNodeBatchFlags(r.GetStaticBatchInfo().subMeshCount != 0);
    return index;
}

void MeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.SetMessageHandler(TypeOf<MeshRenderer>(), kOnDidModifyMeshBounds, &OnMeshModified, nullptr);
    handler.SetMessageHandler(TypeOf<MeshRenderer>(), kOnDidModifyMesh, &OnMeshModified, nullptr);
    handler.SetMessageHandler(TypeOf<MeshRenderer>(), kOnDidModifyMeshDelete, &::OnMeshDeleted, &NativeType::Mesh);
    RegisterRenderNodeCallbacks(kRendererMesh, &PrepareMeshNodes, &PrepareMeshNodesJob);
    GetRendererUpdateRegistry().RegisterType(kRendererMesh);
    // Skinned renderers have no class record of their own: they start with the mesh renderers.
    SkinnedMeshRenderer::InitializeClass();
}

void MeshRenderer::CleanupClass()
{
    SkinnedMeshRenderer::CleanupClass();
}
