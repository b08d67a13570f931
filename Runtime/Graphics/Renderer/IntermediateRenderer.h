#pragma once
// IntermediateRenderer: a renderer that lives for one frame, made by immediate mesh draws (and
// canvas batches): a world matrix, bounds, one material, a layer and its own property sheet. The
// frame's intermediate renderers are listed by the renderer registry for culling and destroyed when
// the list is cleared ("EarlyUpdate/ClearIntermediateRenderers").

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"

class Mesh;
class ShaderPropertySheet;

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override = default;

    // A layer of 32 or more becomes 0; non-finite local bounds give zero bounds at the origin.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialID, int layer, int castShadows, bool receiveShadows);

    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override;
    uint32_t GetRendererLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int index) const override { return (void)index, m_MaterialID; }

    // The renderer's own sheet, made on first use.
    ShaderPropertySheet& GetOrCreatePropertySheet() { return *MakePropertySheetUnique(m_CustomProperties); }

protected:
    int32_t m_MaterialID = 0;
    uint32_t m_Layer = 0;
};

// An intermediate renderer drawing one submesh of a mesh.
class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    void SetMesh(Mesh* mesh, int subMesh);
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override;

private:
    int32_t m_MeshID = 0;
    int32_t m_SubMesh = 0;
};

// Lists the renderer for this frame's culling (the scene culling mask of the scene holding it; the
// top bit alone without one): in the list of the camera with that instance ID, which only that
// camera culls, or with camera 0 in the frame's list every camera culls. A refused renderer (added
// to the frame's list after culling) is destroyed here, so an immediate draw never leaks it. True
// when listed.
bool AddIntermediateRendererToFrame(IntermediateRenderer* renderer, uint64_t sceneCullingMask = 0x8000000000000000ull, int32_t cameraID = 0);
// Graphics.DrawMesh: an intermediate renderer for the mesh, listed for this frame, for every camera
// or (a camera's instance ID) for that camera alone.
bool DrawMeshIntermediate(Mesh& mesh, const Matrix4x4f& matrix, int32_t materialID, int layer, int subMesh, int castShadows,
                          bool receiveShadows, int32_t cameraID = 0);
