#include "Runtime/Graphics/Lightmaps/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"

namespace
{
template<class T>
void EraseRange(dynamic_array<T>& array, size_t first, size_t count)
{
    if (count == 0 || first >= array.size())
        return;
    count = std::min(count, array.size() - first);
    array.erase(array.begin() + first, array.begin() + first + count);
}

template<class T>
void AppendAll(dynamic_array<T>& target, const dynamic_array<T>& source)
{
    for (const T& element : source)
        target.push_back(element);
}
} // namespace

int EnlightenSceneMapping::FindSystemIndex(const Hash128& inputHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputHash)
            return static_cast<int>(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputHash) const
{
    const int index = FindSystemIndex(inputHash);
    return index < 0 ? nullptr : &m_Systems[index];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || static_cast<size_t>(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[system->atlasIndex];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputHash) const
{
    return GetSystemAtlas(FindSystem(inputHash));
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemFirstRenderer(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= m_Systems.size())
        return nullptr;
    const uint32_t first = m_Systems[systemIndex].rendererIndex;
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

uint32_t EnlightenSceneMapping::GetSystemRendererCount(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= m_Systems.size())
        return 0;
    return m_Systems[systemIndex].rendererSize;
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int32_t rendererInstanceID) const
{
    auto it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), rendererInstanceID,
                               [](const std::pair<int32_t, int32_t>& p, int32_t id) { return p.first < id; });
    if (it == m_RendererLookup.end() || it->first != rendererInstanceID)
        return nullptr;
    return &m_Renderers[it->second];
}

Hash128 EnlightenSceneMapping::GetInputSystemHashForRenderer(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* record = GetRendererInformation(rendererInstanceID);
    if (record == nullptr || record->systemId < 0 || static_cast<size_t>(record->systemId) >= m_Systems.size())
        return Hash128();
    return m_Systems[record->systemId].inputSystemHash;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.resize(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const
{
    out.clear();
    AppendAll(out, m_Probesets);
}

bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputHash, int32_t& numChunksInX, int32_t& numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (terrain.firstSystemId < 0 || static_cast<size_t>(terrain.firstSystemId) >= m_Systems.size())
            continue;
        if (m_Systems[terrain.firstSystemId].inputSystemHash == inputHash)
        {
            numChunksInX = terrain.numChunksInX;
            numChunksInY = terrain.numChunksInY;
            return true;
        }
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunksForRenderer(int32_t rendererInstanceID, int32_t& firstSystem, int32_t* numChunksInX,
                                                        int32_t* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetSystemFirstRenderer(terrain.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != rendererInstanceID)
            continue;
        firstSystem = terrain.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = terrain.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(int32_t rendererInstanceID, const Hash128& inputHash, Vector4f& scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetSystemFirstRenderer(terrain.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != rendererInstanceID)
            continue;
        const int32_t nx = terrain.numChunksInX, ny = terrain.numChunksInY;
        if (nx < 1 || ny < 1)
            continue;
        for (int32_t j = 0; j < nx * ny; ++j)
        {
            const size_t system = static_cast<size_t>(terrain.firstSystemId) + static_cast<size_t>(j);
            if (system < m_Systems.size() && m_Systems[system].inputSystemHash == inputHash)
            {
                scaleOffset = Vector4f(1.0f / nx, 1.0f / ny, static_cast<float>(j % nx) / nx, static_cast<float>(j / nx) / ny);
                return true;
            }
        }
    }
    return false;
}

Vector4f EnlightenSceneMapping::GetRendererDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& record)
{
    const Vector4f& s = record.dynamicLightmapSTInSystem;
    if (renderer == nullptr || !renderer->HasOwnLightmapScaleOffset())
        return s;
    const Vector4f& o = renderer->GetRendererData().block.lightmapSTDynamic;
    return Vector4f(s.x / o.x, s.y / o.y, s.z - (o.z / o.x) * s.x, s.w - (o.w / o.y) * s.y);
}

void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty() || !m_Probesets.empty())
        m_SceneRanges.push_back(SceneRange{sceneHandle, 0, static_cast<int32_t>(m_Systems.size()), 0, static_cast<int32_t>(m_Probesets.size())});
}

void EnlightenSceneMapping::AppendSceneMapping(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    const uint32_t r0 = static_cast<uint32_t>(m_Renderers.size());
    const int32_t s0 = static_cast<int32_t>(m_Systems.size());
    const int32_t p0 = static_cast<int32_t>(m_Probesets.size());
    const int32_t a0 = static_cast<int32_t>(m_SystemAtlases.size());
    const size_t t0 = m_TerrainChunks.size();
    m_SceneRanges.push_back(SceneRange{sceneHandle, s0, static_cast<int32_t>(other.m_Systems.size()), p0, static_cast<int32_t>(other.m_Probesets.size())});
    AppendAll(m_Renderers, other.m_Renderers);
    AppendAll(m_Systems, other.m_Systems);
    AppendAll(m_SystemAtlases, other.m_SystemAtlases);
    AppendAll(m_TerrainChunks, other.m_TerrainChunks);
    AppendAll(m_Probesets, other.m_Probesets);
    for (size_t i = r0; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += s0;
    for (size_t i = static_cast<size_t>(s0); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += r0;
        m_Systems[i].atlasIndex += a0;
    }
    for (size_t i = static_cast<size_t>(a0); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += s0;
    for (size_t i = t0; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += s0;
    BuildRendererLookup();
}

LightmapIndexShift EnlightenSceneMapping::RemoveSceneMapping(int rangeIndex)
{
    if (rangeIndex < 0 || static_cast<size_t>(rangeIndex) >= m_SceneRanges.size())
        return LightmapIndexShift::None();
    const SceneRange range = m_SceneRanges[rangeIndex];
    const bool wasLast = static_cast<size_t>(rangeIndex) + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);

    const int32_t s = range.first, c = range.count, p = range.secondFirst, e = range.secondCount;
    LightmapIndexShift shift;
    // A range that does not lie inside the arrays (a corrupt mapping) removes no systems.
    if (c > 0 && s >= 0 && static_cast<size_t>(s) + static_cast<size_t>(c) <= m_Systems.size())
    {
        const EnlightenSystemInformation& lastSystem = m_Systems[s + c - 1];
        const uint32_t r = m_Systems[s].rendererIndex;
        const uint32_t end = lastSystem.rendererIndex + lastSystem.rendererSize;
        const uint32_t nr = end > r ? end - r : 0;
        int32_t amin = static_cast<int32_t>(m_SystemAtlases.size());
        int32_t amax = 0;
        for (int32_t i = s; i < s + c; ++i)
        {
            amin = std::min(amin, m_Systems[i].atlasIndex);
            amax = std::max(amax, m_Systems[i].atlasIndex);
        }
        amin = std::max(amin, 0);
        const int32_t na = amax + 1 - amin;
        EraseRange(m_Renderers, r, nr);
        EraseRange(m_Systems, static_cast<size_t>(s), static_cast<size_t>(c));
        if (na > 0)
            EraseRange(m_SystemAtlases, static_cast<size_t>(amin), static_cast<size_t>(na));
        for (size_t i = r; i < m_Renderers.size(); ++i)
            m_Renderers[i].systemId -= c;
        for (size_t i = static_cast<size_t>(s); i < m_Systems.size(); ++i)
        {
            m_Systems[i].rendererIndex -= nr;
            m_Systems[i].atlasIndex -= na;
        }
        for (size_t i = static_cast<size_t>(amin); i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= c;
        for (size_t i = 0; i < m_TerrainChunks.size();)
        {
            EnlightenTerrainChunksInformation& terrain = m_TerrainChunks[i];
            if (terrain.firstSystemId >= s && terrain.firstSystemId < s + c)
            {
                m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
                continue;
            }
            if (terrain.firstSystemId >= s + c)
                terrain.firstSystemId -= c;
            ++i;
        }
        if (!wasLast)
            shift = LightmapIndexShift{static_cast<uint32_t>(amax + 1), -na};
    }
    if (e > 0 && p >= 0)
        EraseRange(m_Probesets, static_cast<size_t>(p), static_cast<size_t>(e));
    for (size_t i = static_cast<size_t>(rangeIndex); i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].count >= 1)
            m_SceneRanges[i].first -= c;
        if (m_SceneRanges[i].secondCount >= 1)
            m_SceneRanges[i].secondFirst -= e;
    }
    BuildRendererLookup();
    return shift;
}

void EnlightenSceneMapping::BuildRendererLookup()
{
    m_RendererLookup.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(std::make_pair(m_Renderers[i].renderer.GetInstanceID(), static_cast<int32_t>(i)));
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first < b.first; });
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                            [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first == b.first; });
    m_RendererLookup.resize(static_cast<size_t>(last - m_RendererLookup.begin()));
}
