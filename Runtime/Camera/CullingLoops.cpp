#include "Runtime/Camera/CullingLoops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Planes in groups of four, structure of arrays: x[4], y[4], z[4], d[4]. A last incomplete group
// repeats the last plane.
struct PlaneGroups
{
    float data[3][16];
    int groupCount = 0;
};

void PreparePlaneGroups(const Plane* planes, int count, PlaneGroups& out)
{
    if (count > 12)
        count = 12;
    out.groupCount = (count + 3) / 4;
    for (int g = 0; g < out.groupCount; ++g)
        for (int lane = 0; lane < 4; ++lane)
        {
            const int index = std::min(g * 4 + lane, count - 1);
            const Plane& p = planes[index];
            out.data[g][lane] = p.normal.x;
            out.data[g][4 + lane] = p.normal.y;
            out.data[g][8 + lane] = p.normal.z;
            out.data[g][12 + lane] = p.distance;
        }
}

// Rejected when any lane is below zero; a NaN compares false and never rejects.
inline bool BoxPassesGroups(const AABB& box, const PlaneGroups& groups, int groupCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int g = 0; g < groupCount; ++g)
    {
        const float* p = groups.data[g];
        for (int lane = 0; lane < 4; ++lane)
        {
            const float nx = p[lane], ny = p[4 + lane], nz = p[8 + lane], d = p[12 + lane];
            const float distance = nx * c.x + ny * c.y + nz * c.z + d + std::fabs(nx) * e.x + std::fabs(ny) * e.y + std::fabs(nz) * e.z;
            if (distance < 0.0f)
                return false;
        }
    }
    return true;
}

inline bool PassesPlanarLayer(const RendererRegistryNode& node, const AABB& box, const CullingParameters& parameters)
{
    const Plane& far = parameters.m_CullingPlanes[5];
    const Plane layer(far.normal, parameters.m_LayerCullDistances[node.m_Layer & 31u]);
    return IsBoxInsidePlanes(box, &layer, 1);
}

inline bool PassesSphericalLayer(const RendererRegistryNode& node, const AABB& box, const CullingParameters& parameters)
{
    const float d = parameters.m_LayerCullDistances[node.m_Layer & 31u];
    if (d == 0.0f)
        return true;
    return SqrMagnitude(box.m_Center - parameters.m_LayerCullOrigin) <= d * d;
}

template<int Groups, int LayerMode>
void CullLoop(IndexList& out, const CullingParameters& parameters, const LODDataSet* lodData, const RendererRegistryNode* nodes,
              const AABB* bounds, int first, int end, const PlaneGroups& groups)
{
    int size = out.m_Size;
    for (int i = first; i < end; ++i)
    {
        const RendererRegistryNode& node = nodes[i];
        if (!IsNodeVisible(node, parameters, lodData))
            continue;
        const AABB& box = bounds[i];
        if constexpr (LayerMode == 1)
        {
            if (!PassesPlanarLayer(node, box, parameters))
                continue;
        }
        else if constexpr (LayerMode == 2)
        {
            if (!PassesSphericalLayer(node, box, parameters))
                continue;
        }
        if (!BoxPassesGroups(box, groups, Groups))
            continue;
        out.m_Indices[size++] = i;
    }
    out.m_Size = size;
}
} // namespace

bool IsNodeVisible(const RendererRegistryNode& node, const CullingParameters& parameters, const LODDataSet* lodData)
{
    if ((parameters.m_CullingMask & (1u << (node.m_Layer & 31u))) == 0)
        return false;
    if ((node.m_SceneCullingMask & parameters.m_SceneCullingMask) == 0)
        return false;
    if (node.m_Renderer == nullptr || (node.m_Flags & RendererRegistryNode::kRemovalPending) != 0)
        return false;
    const uint32_t group = node.m_Flags & RendererRegistryNode::kLodGroupMask;
    if (group == 0)
        return true;
    if (lodData == nullptr || group >= lodData[node.m_LodDataIndex].count)
        return false;
    return (lodData[node.m_LodDataIndex].activeLODMasks[group] & node.m_LodMask) != 0;
}

bool IsBoxInsidePlanes(const AABB& box, const Plane* planes, int count)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].normal;
        const float distance = n.x * c.x + n.y * c.y + n.z * c.z + planes[i].distance + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y +
                               std::fabs(n.z) * e.z;
        if (distance < 0.0f)
            return false;
    }
    return true;
}

bool IsWithinLayerCullDistance(const RendererRegistryNode& node, const AABB& box, const CullingParameters& parameters)
{
    if (parameters.m_LayerCullMode == 2)
        return PassesSphericalLayer(node, box, parameters);
    if (parameters.m_LayerCullMode == 1)
        return PassesPlanarLayer(node, box, parameters);
    return true;
}

void GatherVisibleNodes(const CullingParameters& parameters, const RendererRegistryNode* nodes, int first, int end, IndexList& out)
{
    int size = 0;
    for (int i = first; i < end; ++i)
        if (nodes[i].GetShadowCastingMode() != 3 && IsNodeVisible(nodes[i], parameters, parameters.m_LodData))
            out.m_Indices[size++] = i;
    out.m_Size = size;
}

void CullNodesAgainstPlanes(IndexList& out, const CullingParameters& parameters, const LODDataSet* lodData,
                            const RendererRegistryNode* nodes, const AABB* bounds, int first, int end)
{
    const int count = parameters.m_CullingPlaneCount;
    if (count < 1 || parameters.m_LayerCullMode < 0 || parameters.m_LayerCullMode > 2)
        return;
    PlaneGroups groups;
    PreparePlaneGroups(parameters.m_CullingPlanes, count, groups);
    const int mode = parameters.m_LayerCullMode;
    switch (groups.groupCount * 3 + mode)
    {
    case 3: CullLoop<1, 0>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    case 4: CullLoop<1, 1>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    case 5: CullLoop<1, 2>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    case 6: CullLoop<2, 0>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    case 7: CullLoop<2, 1>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    case 8: CullLoop<2, 2>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    case 9: CullLoop<3, 0>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    case 10: CullLoop<3, 1>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    default: CullLoop<3, 2>(out, parameters, lodData, nodes, bounds, first, end, groups); break;
    }
}

void CullListAgainstPlanes(const CullingParameters& parameters, const AABB* bounds, IndexList& list)
{
    PlaneGroups groups;
    const int count = parameters.m_CullingPlaneCount;
    if (count < 1)
        return;
    PreparePlaneGroups(parameters.m_CullingPlanes, count, groups);
    int size = 0;
    for (int i = 0; i < list.m_Size; ++i)
    {
        const int32_t index = list.m_Indices[i];
        if (BoxPassesGroups(bounds[index], groups, groups.groupCount))
            list.m_Indices[size++] = index;
    }
    list.m_Size = size;
}

void CullListByLayerDistance(const CullingParameters& parameters, const RendererRegistryNode* nodes, const AABB* bounds, IndexList& list)
{
    int size = 0;
    for (int i = 0; i < list.m_Size; ++i)
    {
        const int32_t index = list.m_Indices[i];
        if (IsWithinLayerCullDistance(nodes[index], bounds[index], parameters))
            list.m_Indices[size++] = index;
    }
    list.m_Size = size;
}

void FilterVisibleNonShadowOnly(const CullingParameters& parameters, const RendererRegistryNode* nodes, const AABB* bounds, IndexList& list)
{
    int size = 0;
    for (int i = 0; i < list.m_Size; ++i)
    {
        const int32_t index = list.m_Indices[i];
        const RendererRegistryNode& node = nodes[index];
        if (IsNodeVisible(node, parameters, parameters.m_LodData) && IsWithinLayerCullDistance(node, bounds[index], parameters) &&
            node.GetShadowCastingMode() != 3)
            list.m_Indices[size++] = index;
    }
    list.m_Size = size;
}

void CalculateListBounds(const AABB* bounds, const IndexList& list, float out[6])
{
    const float inf = std::numeric_limits<float>::infinity();
    out[0] = out[1] = out[2] = inf;
    out[3] = out[4] = out[5] = -inf;
    for (int i = 0; i < list.m_Size; ++i)
    {
        const AABB& b = bounds[list.m_Indices[i]];
        const Vector3f lo = b.m_Center - b.m_Extent, hi = b.m_Center + b.m_Extent;
        out[0] = std::min(out[0], lo.x);
        out[1] = std::min(out[1], lo.y);
        out[2] = std::min(out[2], lo.z);
        out[3] = std::max(out[3], hi.x);
        out[4] = std::max(out[4], hi.y);
        out[5] = std::max(out[5], hi.z);
    }
}
