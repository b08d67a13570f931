#pragma once
// Light probes: points that store lighting, joined into a tetrahedral mesh. A renderer between
// them is lit by a weighted mix of the four probes of the cell that contains it; outside the hull
// an outer cell extrudes a hull triangle along the probes' hull rays. This holds the probe data
// the lookup reads, the lookup itself (a walk through the mesh from a cached cell), the sorted
// index from probe-set hash to first probe, and the hand-over of real-time probe results.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CallbackArray.h"

struct Tetrahedron
{
    // m_CornerProbes[3] negative marks an outer cell whose first three corners are a hull triangle
    // (-1: the cubic extrusion, other negative values the quadratic one).
    int32_t m_CornerProbes[4] = {0, 0, 0, 0};
    // The cell opposite corner i.
    int32_t m_Neighbors[4] = {-1, -1, -1, -1};
    // Inner cell: a 3x3 matrix (three columns) from the offset to the fourth probe to the first
    // three weights. Outer cell: the 3x4 coefficients (four columns) of the extrusion polynomial.
    float m_Matrix[12] = {};
};

struct ProbeSetRecord
{
    uint64_t hash[2] = {0, 0};
    uint64_t firstProbe = 0;
    uint64_t count = 0;
};

struct LightProbeData
{
    std::vector<Tetrahedron> m_Tetrahedra;
    std::vector<Vector3f> m_HullRays; // one per probe
    std::vector<ProbeSetRecord> m_ProbeSets;
    std::vector<Vector3f> m_Positions; // one per probe
};

// The light-probe asset: its data and the real-time results the lighting runtime hands in.
class LightProbes
{
public:
    LightProbeData& GetData() { return m_Data; }
    const LightProbeData& GetData() const { return m_Data; }
    // 27 floats per probe, or null.
    const float* GetRealtimeResults() const { return m_RealtimeResults; }

private:
    friend bool SetLightProbeRealtimeResults(LightProbes& probes, const float* results, size_t probeCount);
    LightProbeData m_Data;
    const float* m_RealtimeResults = nullptr;
};

// The scene's light probes: the asset the lightmap settings reference (none while no light-probe
// asset class is loaded).
LightProbes* GetCurrentLightProbes();
// Where the light probes of the scene come from (installed by the lightmap side).
void SetCurrentLightProbesQuery(LightProbes* (*query)());
int GetLightProbeCount(const LightProbeData& data);

// Called whenever the light probes' lighting changes (new real-time results or probe data).
CallbackArray<>& GetLightProbesUpdatedCallbacks();
// Accepts results only when they cover exactly the asset's probes (null only for no probes); then
// stores them and tells the light-probe listeners. Answers whether they were accepted.
bool SetLightProbeRealtimeResults(LightProbes& probes, const float* results, size_t probeCount);

// The interpolation weights of the four corners of the cell holding `position`, walking from
// `cellHint` (kept for the next call). The weights may be negative when the walk stopped early; an
// index in the data that is out of range stops the walk. Nothing is written without cells.
void GetLightProbeInterpolationWeights(const LightProbeData& data, const Vector3f& position, int& cellHint, float weights[4]);
// The weights in an outer cell (w3 = 0; (0, 0, 0, -1) when the position is on the inner side).
void GetOuterCellWeights(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& position, float weights[4]);

// Probe-set hash to its first probe, sorted by hash.
class ProbeSetIndex
{
public:
    void Rebuild(const LightProbeData& data);
    // -1 when the hash is absent.
    int FindFirstProbe(const uint64_t hash[2]) const;

private:
    struct Entry
    {
        uint64_t hash[2];
        ProbeSetRecord record;
    };
    std::vector<Entry> m_Entries;
};
