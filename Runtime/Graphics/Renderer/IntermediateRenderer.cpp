#include "Runtime/Graphics/Renderer/IntermediateRenderer.h"

#include <cmath>

#include "Runtime/Camera/CameraIntermediateRenderers.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
void DestroyIntermediateRenderer(BaseRenderer* renderer)
{
    delete renderer;
}

bool AllFinite(const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(b.m_Center[i]) || !std::isfinite(b.m_Extent[i]))
            return false;
    return true;
}
} // namespace

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate)
{
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialID, int layer, int castShadows,
                                      bool receiveShadows)
{
    m_MaterialID = materialID;
    m_Layer = layer >= 32 || layer < 0 ? 0u : static_cast<uint32_t>(layer);
    uint32_t flags = GetRendererFlags();
    flags = (flags & ~(3u << kRendererShadowCastingShift)) | ((static_cast<uint32_t>(castShadows) & 3u) << kRendererShadowCastingShift);
    flags = receiveShadows ? (flags | kRendererReceiveShadowsBit) : (flags & ~kRendererReceiveShadowsBit);
    flags &= ~(0xFu << 9);
    flags |= kRendererIntermediateBit;
    SetRendererFlags(flags);
    m_Data.worldMatrix = matrix;
    m_Data.previousWorldMatrix = matrix;
    const Matrix3x3f rotationScale(matrix);
    m_Data.transformType = static_cast<uint32_t>(ClassifyMatrixScale(matrix, 0.00001f)) | (rotationScale.GetDeterminant() < 0.0f ? 4u : 0u);
    if (AllFinite(localBounds))
    {
        m_Data.localBounds = localBounds;
        TransformAABB(localBounds, matrix, m_Data.worldBounds);
    }
    else
    {
        m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        m_Data.worldBounds = m_Data.localBounds;
    }
}

int IntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    RenderNode& node = nodes[args.outIndex];
    FillRenderNodeCommon(node, args.lodFade);
    FillRenderNodePropertySheets(&m_CustomProperties, 1, args.queue, node);
    node.instanceID = 0;
    node.lodMask = 0;
    ClearRenderNodeProbeUsage(node);
    FillRenderNodeMaterials(args.queue, node);
    return args.outIndex;
}

void MeshIntermediateRenderer::SetMesh(Mesh* mesh, int subMesh)
{
    m_MeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    m_SubMesh = subMesh;
}

int MeshIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    const int index = IntermediateRenderer::AddAsRenderNode(nodes, args);
    RenderNode& node = nodes[index];
    Object* o = InstanceIDMap::Find(m_MeshID);
    if (o != nullptr && o->IsDerivedFrom(TypeOf<Mesh>()) && args.queue != nullptr)
    {
        SetMeshNodeGeometry(args.queue->GetFrameAllocator(), node, *static_cast<Mesh*>(o));
        node.firstSubset = static_cast<uint16_t>(m_SubMesh);
    }
    return index;
}

bool AddIntermediateRendererToFrame(IntermediateRenderer* renderer, uint64_t sceneCullingMask, int32_t cameraID)
{
    if (renderer == nullptr)
        return false;
    if (cameraID != 0)
    {
        // The camera's own list; its render cuts back what the render itself added.
        GetCameraIntermediateRenderers().GetOrCreate(cameraID).Add(renderer, sceneCullingMask, &DestroyIntermediateRenderer);
        return true;
    }
    if (GetRendererRegistry().AddIntermediateRenderer(renderer, sceneCullingMask, &DestroyIntermediateRenderer))
        return true;
    delete renderer;
    return false;
}

bool DrawMeshIntermediate(Mesh& mesh, const Matrix4x4f& matrix, int32_t materialID, int layer, int subMesh, int castShadows, bool receiveShadows,
                          int32_t cameraID)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    renderer->Initialize(matrix, mesh.GetBounds(), materialID, layer, castShadows, receiveShadows);
    renderer->SetMesh(&mesh, subMesh);
    return AddIntermediateRendererToFrame(renderer, 0x8000000000000000ull, cameraID);
}
