#include "Runtime/Camera/RenderLoops/RendererLightLists.h"

#include <algorithm>

#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Geometry/Plane.h"

namespace
{
float LightRange(const LightSettingsBlock& l)
{
    return l.GetEffectiveRange();
}

bool NodeIsLightmapped(const RenderNode& node)
{
    return node.lightmapIndex < 0xFFFE;
}

bool PointLightTouchesNode(const CulledLight& light, uint32_t layerBit, bool lightmapped, const RenderNode& node)
{
    if (lightmapped && light.bakeCategory != 0)
        return false;
    if ((light.cullingMask & layerBit) == 0)
        return false;
    const Vector3f centre(light.sphere.x, light.sphere.y, light.sphere.z);
    return SqrDistancePointAABB(centre, node.worldBounds) < light.sphere.w * light.sphere.w;
}
} // namespace

void RendererLightLists::GetLights(uint32_t node, const RendererLightEntry*& entries, int& count) const
{
    entries = nullptr;
    count = 0;
    if (static_cast<size_t>(node) + 1 >= m_LightOffsets.size())
        return;
    const int32_t start = m_LightOffsets[node] & 0x7FFFFFFF;
    const int32_t end = m_LightOffsets[node + 1] & 0x7FFFFFFF;
    if (end > start)
    {
        entries = m_LightEntries.data() + start;
        count = end - start;
    }
}

void AddLightEntry(const std::vector<CulledLight>& lights, const Vector3f& centre, uint32_t lightIndex, std::vector<RendererLightEntry>& out)
{
    const CulledLight& culled = lights[lightIndex];
    float importance = culled.importanceBase;
    if (culled.light != nullptr)
    {
        const LightSettingsBlock& l = *culled.light;
        if (l.m_Type == kLightDirectional)
        {
            if (l.m_Shadows.m_Type != 0)
                importance *= 16.0f;
        }
        else
        {
            const float r = LightRange(l);
            const float d2 = SqrMagnitude(l.m_LocalToWorld.GetPosition() - centre);
            importance *= 1.0f / (1.0f + 25.0f * d2 / (r * r));
        }
    }
    importance += LightRenderModeBias(culled.renderMode);
    out.push_back(RendererLightEntry{lightIndex, importance});
}

bool IsSpotLightCulledForNode(const CulledLight& light, uint32_t layerBit, bool lightmapped, const RenderNode& node)
{
    if ((lightmapped && light.bakeCategory != 0) || (light.cullingMask & layerBit) == 0 || light.light == nullptr)
        return true;
    const LightSettingsBlock& l = *light.light;
    const float range = LightRange(l);
    const Vector3f position = l.m_LocalToWorld.GetPosition();
    const AABB lightBounds(position, Vector3f(range, range, range));
    if (!AABBOverlap(lightBounds, node.worldBounds))
        return true;
    const float nearPlane = std::max(range * 0.00001f, 0.0001f);
    const float farPlane = std::max(nearPlane + 0.0001f, range);
    Matrix4x4f frustum;
    frustum.SetPerspectiveCotan(l.m_CotanHalfSpotAngle, nearPlane, farPlane);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    frustum = frustum * flip * l.m_WorldToLocal * node.localToWorld;
    Plane planes[6];
    ExtractFrustumPlanes(frustum, planes);
    return !IsBoxInsidePlanes(node.localBounds, planes, 6);
}

void SortLightEntriesByImportance(RendererLightEntry* first, RendererLightEntry* last)
{
    // Equal importances keep the light order, so repeated frames light alike.
    std::stable_sort(first, last, [](const RendererLightEntry& a, const RendererLightEntry& b) { return a.importance > b.importance; });
}

void BuildRendererLightLists(uint32_t renderingPath, const RenderNodeQueue& queue, const CullResults& results, RendererLightLists& out)
{
    out.m_LightEntries.clear();
    out.m_LightOffsets.clear();
    const size_t nodeCount = queue.GetSize();
    if (nodeCount == 0 || results.m_Lights.empty())
        return;
    out.m_LightOffsets.resize(nodeCount + 1);
    uint64_t groupEnd[kLightGroupCount];
    uint64_t end = 0;
    for (int g = 0; g < kLightGroupCount; ++g)
    {
        end += results.m_LightGroupCounts[g];
        groupEnd[g] = std::min<uint64_t>(end, results.m_Lights.size());
    }
    for (size_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        const int32_t start = static_cast<int32_t>(out.m_LightEntries.size());
        // The deferred paths give lists only to what they draw forward.
        const bool needsList = renderingPath <= 1 || node.lightProbeUsage != 0;
        if (!needsList)
        {
            out.m_LightOffsets[n] = start;
            continue;
        }
        const uint32_t layerBit = 1u << (node.layer & 31);
        const bool lightmapped = NodeIsLightmapped(node);
        const Vector3f centre = node.worldBounds.m_Center;
        size_t onScreenEnd = 0;
        uint64_t first = 0;
        for (int g = 0; g < kLightGroupCount; ++g)
        {
            for (uint64_t i = first; i < groupEnd[g]; ++i)
            {
                const CulledLight& light = results.m_Lights[i];
                bool touches;
                if (g == kLightGroupDirectional)
                    touches = !(lightmapped && light.bakeCategory != 0) && (light.cullingMask & layerBit) != 0;
                else if (g == kLightGroupOnscreenSpot || g == kLightGroupOffscreenSpot)
                    touches = !IsSpotLightCulledForNode(light, layerBit, lightmapped, node);
                else
                    touches = PointLightTouchesNode(light, layerBit, lightmapped, node);
                if (touches)
                    AddLightEntry(results.m_Lights, centre, static_cast<uint32_t>(i), out.m_LightEntries);
            }
            first = groupEnd[g];
            if (g == kLightGroupOnscreenPoint)
                onScreenEnd = out.m_LightEntries.size();
        }
        SortLightEntriesByImportance(out.m_LightEntries.data() + start, out.m_LightEntries.data() + out.m_LightEntries.size());
        out.m_LightOffsets[n] = start | (out.m_LightEntries.size() != onScreenEnd ? static_cast<int32_t>(0x80000000u) : 0);
    }
    out.m_LightOffsets[nodeCount] = static_cast<int32_t>(out.m_LightEntries.size());
}
