// The light-probe lookup: a walk through the tetrahedral mesh from a cached cell, outer cells that
// extrude the hull, the probe-set index and the real-time results hand-over.

#include "Runtime/Camera/LightProbes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Barycentric.h"

namespace
{
LightProbes* (*g_CurrentLightProbes)() = nullptr;

bool ValidProbe(const LightProbeData& data, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < data.m_Positions.size();
}


// The smallest root that is not negative of t^3 + a t^2 + b t + c, else the largest root.
float SolveCubic(double a, double b, double c)
{
    const double A = a / 3.0;
    const double B = b / 3.0 - A * A;
    const double D = A * A * A - A * b / 2.0 + c / 2.0;
    const double q = B * B * B + D * D;
    if (q > 0.0)
    {
        const double E = std::cbrt(std::sqrt(q) - D);
        // E is 0 only where B and q meet at 0, which q > 0 excludes unless B is 0 too.
        return static_cast<float>(E != 0.0 ? E - A - B / E : -A);
    }
    const double r = 2.0 * std::sqrt(-B);
    const double phi = std::acos(std::clamp(-D / std::sqrt(-B * B * B), -1.0, 1.0));
    const double roots[3] = {r * std::cos(phi / 3.0) - A, r * std::cos((phi + 6.2831854820251465) / 3.0) - A,
                             r * std::cos((phi + 12.566370964050293) / 3.0) - A};
    double best = 0.0;
    bool found = false;
    for (double t : roots)
        if (t >= 0.0 && (!found || t < best))
        {
            best = t;
            found = true;
        }
    if (!found)
        best = std::max(roots[0], std::max(roots[1], roots[2]));
    return static_cast<float>(best);
}

float SolveQuadratic(float a, float b, float c)
{
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0.0f;
    return (std::sqrt(discriminant) - b) / (2.0f * a);
}
} // namespace

void SetCurrentLightProbesQuery(LightProbes* (*query)())
{
    g_CurrentLightProbes = query;
}

LightProbes* GetCurrentLightProbes()
{
    return g_CurrentLightProbes != nullptr ? g_CurrentLightProbes() : nullptr;
}

CallbackArray<>& GetLightProbesUpdatedCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}

int GetLightProbeCount(const LightProbeData& data)
{
    return static_cast<int>(data.m_Positions.size());
}

bool SetLightProbeRealtimeResults(LightProbes& probes, const float* results, size_t probeCount)
{
    const size_t count = probes.GetData().m_Positions.size();
    if (probeCount != count || (results == nullptr && count != 0))
        return false;
    probes.m_RealtimeResults = results;
    GetLightProbesUpdatedCallbacks().Invoke();
    return true;
}

void GetOuterCellWeights(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& p, float weights[4])
{
    const int32_t ia = cell.m_CornerProbes[0], ib = cell.m_CornerProbes[1], ic = cell.m_CornerProbes[2];
    const Vector3f& a = data.m_Positions[static_cast<size_t>(ia)];
    const Vector3f& b = data.m_Positions[static_cast<size_t>(ib)];
    const Vector3f& c = data.m_Positions[static_cast<size_t>(ic)];
    if (Dot(p - a, Cross(b - a, c - a)) > 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    const float* m = cell.m_Matrix;
    const float ca = m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9];
    const float cb = m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10];
    const float cc = m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11];
    const float t = cell.m_CornerProbes[3] == -1 ? SolveCubic(ca, cb, cc) : SolveQuadratic(ca, cb, cc);
    const Vector3f a2 = a + data.m_HullRays[static_cast<size_t>(ia)] * t;
    const Vector3f b2 = b + data.m_HullRays[static_cast<size_t>(ib)] * t;
    const Vector3f c2 = c + data.m_HullRays[static_cast<size_t>(ic)] * t;
    const Vector3f w = Barycentric(a2, b2, c2, p);
    weights[0] = w.x;
    weights[1] = w.y;
    weights[2] = w.z;
    weights[3] = 0.0f;
}

void GetLightProbeInterpolationWeights(const LightProbeData& data, const Vector3f& position, int& cellHint, float weights[4])
{
    const int n = static_cast<int>(data.m_Tetrahedra.size());
    if (cellHint < 0 || cellHint >= n)
        cellHint = 0;
    if (n == 0)
        return;
    // Every index a cell names comes from the asset: the walk never enters a cell with a bad one.
    auto usable = [&data, n](int index) {
        if (index < 0 || index >= n)
            return false;
        const Tetrahedron& cell = data.m_Tetrahedra[static_cast<size_t>(index)];
        const bool outer = cell.m_CornerProbes[3] < 0;
        for (int i = 0; i < (outer ? 3 : 4); ++i)
            if (!ValidProbe(data, cell.m_CornerProbes[i]) || (outer && static_cast<size_t>(cell.m_CornerProbes[i]) >= data.m_HullRays.size()))
                return false;
        return true;
    };
    if (!usable(cellHint))
        return;
    int previous = -1, beforePrevious = -1;
    for (int step = 0; step < n; ++step)
    {
        const Tetrahedron& cell = data.m_Tetrahedra[static_cast<size_t>(cellHint)];
        const bool outer = cell.m_CornerProbes[3] < 0;
        if (!outer)
        {
            const Vector3f d = position - data.m_Positions[static_cast<size_t>(cell.m_CornerProbes[3])];
            const float* m = cell.m_Matrix;
            weights[0] = m[0] * d.x + m[3] * d.y + m[6] * d.z;
            weights[1] = m[1] * d.x + m[4] * d.y + m[7] * d.z;
            weights[2] = m[2] * d.x + m[5] * d.y + m[8] * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        else
        {
            GetOuterCellWeights(data, cell, position, weights);
        }
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return;
        if (cellHint == beforePrevious)
            return;
        beforePrevious = previous;
        previous = cellHint;
        int next;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            next = cell.m_Neighbors[0];
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            next = cell.m_Neighbors[1];
        else if (weights[2] < weights[3])
            next = cell.m_Neighbors[2];
        else
            next = cell.m_Neighbors[3];
        if (!usable(next))
            return;
        cellHint = next;
    }
}

void ProbeSetIndex::Rebuild(const LightProbeData& data)
{
    m_Entries.clear();
    m_Entries.reserve(data.m_ProbeSets.size());
    for (const ProbeSetRecord& record : data.m_ProbeSets)
        m_Entries.push_back(Entry{{record.hash[0], record.hash[1]}, record});
    // Stable, so that of two sets with one hash the stored first one is found.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) {
        return a.hash[0] != b.hash[0] ? a.hash[0] < b.hash[0] : a.hash[1] < b.hash[1];
    });
}

int ProbeSetIndex::FindFirstProbe(const uint64_t hash[2]) const
{
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), hash, [](const Entry& e, const uint64_t* h) {
        return e.hash[0] != h[0] ? e.hash[0] < h[0] : e.hash[1] < h[1];
    });
    if (it == m_Entries.end() || it->hash[0] != hash[0] || it->hash[1] != hash[1])
        return -1;
    return static_cast<int>(it->record.firstProbe);
}
