#pragma once
// MeshRenderer: the renderer that draws the mesh its game object's MeshFilter names, with the
// materials of its Renderer part, optionally reading extra vertex channels from a second mesh
// ("m_AdditionalVertexStreams"). It is a user of both meshes, so mesh edits and deletion reach it as
// messages; its local bounds follow the mesh (or the submesh range of a static batch). Its render
// nodes hold a snapshot of the mesh drawn by the mesh node callbacks.

#include <atomic>
#include <cstdint>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer/Renderer.h"

class MeshRenderer : public Renderer
{
    DECLARE_NATIVE_CLASS(MeshRenderer, Renderer, MeshRenderer)
public:
    explicit MeshRenderer(MemLabelId label);
    ~MeshRenderer() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AddToSceneHook() override;
    void RemoveFromSceneHook() override;
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override;
    int32_t GetStaticBatchMeshID() const override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The mesh given by the mesh filter (instance ID; 0 none).
    void SetSharedMesh(int32_t meshID);
    int32_t GetSharedMeshID() const { return m_SharedMeshID; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void SetAdditionalVertexStreams(int32_t meshID);
    int32_t GetAdditionalVertexStreamsID() const { return m_AdditionalVertexStreams.GetInstanceID(); }
    Mesh* GetCachedAdditionalStreamsMesh() const { return m_CachedAdditionalStreamsMesh; }

    void UpdateCachedMeshes();
    void UpdateLocalBounds();
    AABB ComputeLocalBounds(const Mesh& mesh) const;
    // The mesh deleted itself: both caches go.
    void OnMeshDeleted();

    static void InitializeClass();
    static void CleanupClass();

private:
    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalStreamsMesh = nullptr;
    MeshUserNode m_MeshUserNode;
    MeshUserNode m_AdditionalStreamsUserNode;
    int32_t m_SharedMeshID = 0;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

// The number of mesh renderers in the scene's renderer list.
int32_t GetMeshRendererSceneCount();

// Node batching flags of mesh nodes: batchable, plus 2 unless statically batched.
inline uint32_t MeshNodeBatchFlags(bool staticallyBatched)
{
    return staticallyBatched ? 1u : 3u;
}

// Fills one node for the renderer with the given LOD fade (the main-thread node preparation of type 1
// and AddAsRenderNode share it); -1 when it has no mesh.
int FillMeshRendererNode(MeshRenderer& renderer, RenderNode* nodes, const RenderNodeFillArgs& args, bool useAdditionalStreams);

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHideInEditorFlag);
}
