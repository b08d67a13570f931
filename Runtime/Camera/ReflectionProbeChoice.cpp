// Choosing a renderer's reflection probes: at most two of the probes whose boxes meet its bounds,
// ordered by importance, overlap and distance, with a blend factor from the overlap volumes.

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/ReflectionProbes.h"

namespace
{
struct ProbeCandidate
{
    int32_t index;
    float weight;
    int32_t importance;
};

bool BoxInside(const AABB& a, const AABB& b)
{
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
    for (int i = 0; i < 3; ++i)
        if (aMin[i] < bMin[i] || aMax[i] > bMax[i])
            return false;
    return true;
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Grows the box to hold the point, keeping centre and half extents form.
void EncapsulatePoint(float center[3], float extents[3], const Vector3f& p)
{
    for (int i = 0; i < 3; ++i)
    {
        const float lo = std::min(center[i] - extents[i], p[i]);
        const float hi = std::max(center[i] + extents[i], p[i]);
        center[i] = (lo + hi) * 0.5f;
        extents[i] = (hi - lo) * 0.5f;
    }
}

void CopyDefaultEntry(const ReflectionProbeBlend& defaults, int entry, ReflectionProbeBlend& out)
{
    for (int i = 0; i < 3; ++i)
    {
        out.center[entry][i] = defaults.center[entry][i];
        out.extents[entry][i] = defaults.extents[entry][i];
    }
    for (int i = 0; i < 4; ++i)
    {
        out.hdr[entry][i] = defaults.hdr[entry][i];
        out.probePosition[entry][i] = defaults.probePosition[entry][i];
    }
    out.texture[entry] = defaults.texture[entry];
}
} // namespace

float ProbeOverlapWeight(const AABB& renderer, const AABB& probe)
{
    const Vector3f rMin = renderer.GetMin(), rMax = renderer.GetMax(), pMin = probe.GetMin(), pMax = probe.GetMax();
    float volume = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float lo = std::max(rMin[i], pMin[i]);
        const float hi = std::min(rMax[i], pMax[i]);
        if (!(lo <= hi))
            return -1.0f;
        volume *= hi - lo;
    }
    return std::max(volume, 0.00001f);
}

void ChooseRendererProbes(const ReflectionProbeBlend& defaults, const ReflectionProbeData* data, const AABB* bounds, const ReflectionProbeRendererInfo& renderer,
                          const int32_t* candidates, int count, ReflectionProbeBlend& out)
{
    if (candidates == nullptr || count <= 0)
    {
        out = defaults;
        return;
    }
    int32_t mode = renderer.usage;
    std::vector<ProbeCandidate> list;
    if (renderer.fixedProbe != -1)
    {
        list.push_back(ProbeCandidate{renderer.fixedProbe, 1.0f, renderer.fixedImportance});
        mode = 3;
    }
    else
    {
        list.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const int32_t index = candidates[i];
            const float weight = ProbeOverlapWeight(renderer.bounds, bounds[index]);
            if (weight > 0.0f)
                list.push_back(ProbeCandidate{index, weight, data[index].importance});
        }
        if (list.empty())
        {
            out = defaults;
            return;
        }
    }
    const Vector3f rendererCenter = renderer.bounds.m_Center;
    if (list.size() >= 2)
        std::sort(list.begin(), list.end(), [&](const ProbeCandidate& a, const ProbeCandidate& b) {
            if (a.importance != b.importance)
                return a.importance > b.importance;
            const float dw = a.weight - b.weight;
            if (dw * dw > 0.00001f)
                return a.weight > b.weight;
            const float da = SquaredDistance(bounds[a.index].m_Center, rendererCenter);
            const float db = SquaredDistance(bounds[b.index].m_Center, rendererCenter);
            if (da != db)
                return da < db;
            // Equal keys: the index keeps repeated frames identical.
            return a.index < b.index;
        });
    const size_t n = list.size();
    out = ReflectionProbeBlend();
    for (int j = 0; j < 2; ++j)
    {
        if (static_cast<size_t>(j) >= n)
        {
            CopyDefaultEntry(defaults, j, out);
            continue;
        }
        const int32_t index = list[static_cast<size_t>(j)].index;
        const AABB& box = bounds[index];
        const ReflectionProbeData& probe = data[index];
        const Vector3f position = probe.localToWorld.GetPosition();
        for (int i = 0; i < 3; ++i)
        {
            out.center[j][i] = box.m_Center[i];
            out.extents[j][i] = box.m_Extent[i];
            out.probePosition[j][i] = position[i];
        }
        out.probePosition[j][3] = probe.boxProjection != 0 ? 1.0f : 0.0f;
        out.texture[j] = probe.textureID;
        for (int i = 0; i < 4; ++i)
            out.hdr[j][i] = probe.decode[i];
    }

    if (mode == 3)
    {
        out.blend = 1.0f;
    }
    else
    {
        const float w1 = list[0].weight;
        const int32_t i1 = list[0].importance;
        const AABB box1 = bounds[list[0].index];
        float w2 = 0.0f;
        int32_t i2 = -1;
        AABB box2(Vector3f(defaults.center[1][0], defaults.center[1][1], defaults.center[1][2]),
                  Vector3f(defaults.extents[1][0], defaults.extents[1][1], defaults.extents[1][2]));
        if (n >= 2)
        {
            w2 = list[1].weight;
            i2 = list[1].importance;
            box2 = bounds[list[1].index];
        }
        const Vector3f size = renderer.bounds.m_Extent * 2.0f;
        const float v = std::max(size.x * size.y * size.z, 0.00001f);
        if (w2 > 0.0f)
        {
            if (i2 < i1)
                out.blend = w1 / v;
            else if (i2 == i1 && BoxInside(box1, box2))
                out.blend = w1 / v;
            else if (i2 == i1 && !BoxInside(box2, box1))
                out.blend = w1 / (w1 + w2);
            else
                out.blend = 1.0f - w2 / v;
        }
        else if (mode == 2)
        {
            out.blend = std::clamp(w1 / v, 0.0f, 1.0f);
        }
        else
        {
            out.blend = 1.0f;
        }
    }

    const Vector3f rMin = renderer.bounds.GetMin(), rMax = renderer.bounds.GetMax();
    for (int j = 0; j < 2; ++j)
        if (out.probePosition[j][3] > 0.0f)
        {
            EncapsulatePoint(out.center[j], out.extents[j], rMin);
            EncapsulatePoint(out.center[j], out.extents[j], rMax);
        }
}

void BuildVisibleProbeTable(const std::vector<VisibleReflectionProbe>& visible, VisibleProbeTable& out)
{
    out.data.clear();
    out.bounds.clear();
    out.candidates.clear();
    out.defaults = ReflectionProbeBlend();
    if (ReflectionProbes* manager = GetReflectionProbes())
        out.defaults = manager->GetDefaultBlend();
    out.data.reserve(visible.size());
    out.bounds.reserve(visible.size());
    for (const VisibleReflectionProbe& probe : visible)
    {
        out.candidates.push_back(static_cast<int32_t>(out.data.size()));
        out.data.push_back(probe.probeData);
        out.bounds.push_back(probe.bounds);
    }
}

void ChooseNodeReflectionProbes(const VisibleProbeTable& table, int32_t usage, const AABB& bounds, ReflectionProbeBlend& out)
{
    if (usage == 0)
    {
        out = table.defaults;
        return;
    }
    ReflectionProbeRendererInfo renderer;
    renderer.usage = usage;
    renderer.bounds = bounds;
    ChooseRendererProbes(table.defaults, table.data.data(), table.bounds.data(), renderer, table.candidates.data(),
                         static_cast<int>(table.candidates.size()), out);
}
