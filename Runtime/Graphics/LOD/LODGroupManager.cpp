#include "Runtime/Graphics/LOD/LODGroupManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{
LODGroupManager* g_LODGroupManager = nullptr;

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

bool IsAnimatedMarker(uint32_t parameter)
{
    return parameter == LODGroupRecord::kFadeAnimated || parameter == LODGroupRecord::kFadeAnimatedPastBand;
}

// Moves an animated cross-fade one step; false when nothing changed.
bool AdvanceAnimatedCrossFade(uint32_t marker, uint32_t bit, float step, uint8_t& mask, float& fade)
{
    if (!(step > 0.0f))
        return false;
    if (marker == LODGroupRecord::kFadeAnimatedPastBand)
    {
        const uint32_t both = bit | (bit >> 1);
        if (mask == (bit >> 1))
        {
            mask = static_cast<uint8_t>(both);
            fade = 1.0f;
            return true;
        }
        if (mask == both)
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
            return true;
        }
        return false;
    }
    if (bit >= 0x80u)
        return false;
    const uint32_t both = bit | (bit << 1);
    if (mask == (bit << 1))
    {
        mask = static_cast<uint8_t>(both);
        fade = 0.0f;
        return true;
    }
    if (mask == both)
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = static_cast<uint8_t>(bit);
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

// World position of a local point through the transform and all its parents.
Vector3f WorldReferencePoint(LODGroup& group)
{
    return group.transform != nullptr ? group.transform->TransformPoint(group.localReferencePoint) : group.localReferencePoint;
}

float WorldSize(LODGroup& group)
{
    if (group.transform == nullptr)
        return group.size;
    const Vector3f s = group.transform->GetWorldScaleLossy();
    return group.size * std::max(std::max(std::fabs(s.x), std::fabs(s.y)), std::fabs(s.z));
}
} // namespace

void LODGroup::GetLODIndexAndMask(int32_t id, uint32_t& index, uint8_t& mask) const
{
    index = lodGroupIndex;
    mask = 0;
    for (size_t i = 0; i < levels.size() && i < 8; ++i)
        if (std::find(levels[i].renderers.begin(), levels[i].renderers.end(), id) != levels[i].renderers.end())
            mask = static_cast<uint8_t>(mask | (1u << i));
}

void LODGroup::RemoveRenderer(const BaseRenderer* renderer)
{
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        if (renderers[i] == renderer)
        {
            renderers[i] = renderers.back();
            renderers.pop_back();
            return;
        }
    }
}

float LODGroupRecord::FadeDistance(int level) const
{
    const uint32_t bits = fadeParameters[level];
    if (bits >= 0x80000000u)
        return 0.0f;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

LODGroupManager::LODGroupManager()
{
    m_Records.resize(1); // index 0: renderers outside any group
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        m_PositionRotationSystem =
            dispatch->RegisterSystem("kSystemLODGroupPositionRotation", TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation);
        m_ScaleSystem = dispatch->RegisterSystem("kSystemLODGroupScale", TransformChangeDispatch::kScale);
    }
}

LODGroupManager::~LODGroupManager()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        if (m_PositionRotationSystem != -1)
            dispatch->UnregisterSystem(&m_PositionRotationSystem);
        if (m_ScaleSystem != -1)
            dispatch->UnregisterSystem(&m_ScaleSystem);
    }
}

uint32_t LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    const uint32_t index = static_cast<uint32_t>(m_Records.size());
    m_Records.emplace_back();
    group.lodGroupIndex = index;
    UpdateGroup(index, group, worldReferencePoint, worldSize);
    return index;
}

void LODGroupManager::RemoveLODGroup(uint32_t index)
{
    if (index == 0 || index >= m_Records.size())
        return;
    m_Records[index] = LODGroupRecord();
    while (m_Records.size() > 1 && m_Records.back().group == nullptr)
        m_Records.pop_back();
}

void LODGroupManager::SetForcedMask(uint32_t index, uint8_t mask)
{
    if (index < m_Records.size())
        m_Records[index].forcedMask = mask;
}

void LODGroupManager::UpdateGroup(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    if (index == 0 || index >= m_Records.size())
        return;
    LODGroupRecord& record = m_Records[index];
    const float x = worldSize;
    const int32_t count = static_cast<int32_t>(std::min<size_t>(group.levels.size(), 8));
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = x;
    record.group = &group;
    record.levelCount = count;
    record.cullingDistance = 0.0f;
    std::fill(record.switchDistances, record.switchDistances + 8, 0.0f);
    std::fill(record.fadeParameters, record.fadeParameters + 8, 0u);

    int32_t n = 0;
    if (group.fadeMode == LODGroup::kFadeInBand)
    {
        const bool special = count >= 1 && group.levels[count - 1].renderers.size() == 1 && group.lastLevelSingleRendererIsSpecial;
        n = special ? std::max(count - 2, 0) : count - 1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const LOD& level = group.levels[i];
        const float h = level.screenRelativeHeight;
        record.switchDistances[i] = x / h;
        record.fadeParameters[i] = 0;
        record.cullingDistance = std::max(record.cullingDistance, record.switchDistances[i]);
        if (!(std::fabs(x) > 1e-6f))
            continue;
        bool stop = false;
        if (group.fadeMode == LODGroup::kFadeInBand && i < n)
            record.fadeParameters[i] = LODGroupRecord::kFadeInBand;
        else if (group.fadeMode == LODGroup::kFadeNone)
            continue;
        else if (group.animateCrossFading)
        {
            record.fadeParameters[i] = i > n ? LODGroupRecord::kFadeAnimatedPastBand : LODGroupRecord::kFadeAnimated;
            stop = i >= 7;
        }
        else if (i > 6)
            stop = true;
        else if (level.fadeTransitionWidth > 1e-5f)
        {
            const float p = i == 0 ? 1.0f : group.levels[i - 1].screenRelativeHeight;
            const float distance = x / h - x / (h + level.fadeTransitionWidth * (p - h));
            record.fadeParameters[i] = distance > 0.0f ? FloatBits(distance) : 0u;
        }
        if (stop)
        {
            if (!level.renderers.empty())
                WarningStringObject(FormatString("Cross-fading from LOD%d to Culled is disabled.", i).c_str(), group.instanceID);
            break;
        }
    }
}

void LODGroupManager::UpdateChangedTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || m_PositionRotationSystem == -1)
        return;
    dynamic_array<TransformAccess> moved(kMemTempAlloc), scaled(kMemTempAlloc);
    dispatch->GetChangedTransforms(m_PositionRotationSystem, moved);
    dispatch->GetChangedTransforms(m_ScaleSystem, scaled);
    if (moved.empty() && scaled.empty())
        return;
    for (uint32_t i = 1; i < m_Records.size(); ++i)
    {
        LODGroupRecord& record = m_Records[i];
        LODGroup* group = record.group;
        if (group == nullptr || group->transform == nullptr)
            continue;
        const TransformAccess access = group->transform->GetTransformAccessNoFence();
        if (std::find(scaled.begin(), scaled.end(), access) != scaled.end())
            UpdateGroup(i, *group, WorldReferencePoint(*group), WorldSize(*group));
        else if (std::find(moved.begin(), moved.end(), access) != moved.end())
            record.worldReferencePoint = WorldReferencePoint(*group);
    }
}

const LODCameraData* LODGroupManager::GetCameraLODData(int32_t cameraInstanceID, const LODCameraParameters& parameters, double now, float deltaTime)
{
    CameraCache* cache = nullptr;
    for (const std::unique_ptr<CameraCache>& c : m_Caches)
        if (c->cameraInstanceID == cameraInstanceID)
            cache = c.get();
    if (cache == nullptr)
    {
        m_Caches.push_back(std::make_unique<CameraCache>());
        cache = m_Caches.back().get();
        cache->cameraInstanceID = cameraInstanceID;
    }
    const bool sizeChanged = cache->masks.size() != m_Records.size();
    cache->masks.resize(m_Records.size(), 0);
    cache->fades.resize(m_Records.size(), 0.0f);
    const double elapsed = now - cache->lastEvaluation;
    if (sizeChanged || cache->lastEvaluation < 0.0 || !(elapsed >= 0.0 && elapsed <= 0.001))
    {
        cache->lastEvaluation = now;
        CalculateLODMasks(*cache, parameters, deltaTime);
    }
    cache->data = LODCameraData{cache->masks.data(), cache->fades.data(), cache->masks.size()};
    return &cache->data;
}

void LODGroupManager::CalculateLODMasks(CameraCache& cache, const LODCameraParameters& parameters, float deltaTime)
{
    ++m_Evaluations;
    const float s = parameters.orthographic ? parameters.orthographicSize : std::tan(parameters.fieldOfView * 0.5f * 0.017453292f);
    const float k = 2.0f * s / m_LODBias;
    const int32_t startLevel = m_MaximumLODLevel;
    const uint32_t startBit = 1u << std::clamp(m_MaximumLODLevel, 0, 7);
    const float step = deltaTime / kCacheLifetime;
    for (size_t i = 1; i < m_Records.size(); ++i)
    {
        const LODGroupRecord& record = m_Records[i];
        const float d = parameters.orthographic ? k : k * Magnitude(parameters.cameraPosition - record.worldReferencePoint);
        EvaluateGroup(record, d, startLevel, startBit, step, cache.masks[i], cache.fades[i]);
    }
}

void LODGroupManager::EvaluateGroup(const LODGroupRecord& record, float d, int32_t startLevel, uint32_t startBit, float step, uint8_t& mask,
                                    float& fade)
{
    if (record.forcedMask != 0)
    {
        mask = record.forcedMask;
        fade = 0.0f;
        return;
    }
    const int32_t n = record.levelCount;
    if (startLevel >= n || !(d < record.cullingDistance))
    {
        if (n >= 1 && n < 8 && IsAnimatedMarker(record.fadeParameters[n - 1]))
        {
            const uint8_t last = static_cast<uint8_t>(1u << (n - 1));
            const uint8_t culled = static_cast<uint8_t>(1u << n);
            const uint8_t both = static_cast<uint8_t>(last | culled);
            if (step > 0.0f && mask == last)
            {
                mask = both;
                fade = 1.0f;
                return;
            }
            if (step > 0.0f && mask == both)
            {
                fade -= step;
                if (fade > 0.0f)
                    return;
            }
            mask = culled;
            fade = 0.0f;
            return;
        }
        mask = 0;
        fade = 0.0f;
        return;
    }
    uint32_t bit = startBit;
    for (int32_t i = std::max(startLevel, 0); i < n; ++i, bit <<= 1)
    {
        const float f = record.switchDistances[i];
        if (!(f > d))
            continue;
        const uint32_t g = record.fadeParameters[i];
        if (g != 0 && g < 0x80000000u)
        {
            const float distance = record.FadeDistance(i);
            if (distance > f - d)
            {
                mask = static_cast<uint8_t>(bit | (bit << 1));
                fade = (f - d) / distance;
            }
            else
            {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
        }
        else if (g == LODGroupRecord::kFadeInBand)
        {
            const float f0 = i == 0 ? record.worldSize : record.switchDistances[i - 1];
            mask = static_cast<uint8_t>(bit);
            fade = (d - f0) / (f - f0);
        }
        else if (IsAnimatedMarker(g))
        {
            if (!AdvanceAnimatedCrossFade(g, bit, step, mask, fade))
            {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
        }
        else
        {
            mask = static_cast<uint8_t>(bit);
            fade = 0.0f;
        }
        return;
    }
    mask = 0;
    fade = 0.0f;
}

void LODGroupManager::PurgeStaleCameras(double now)
{
    for (size_t i = 0; i < m_Caches.size();)
    {
        if (now - m_Caches[i]->lastEvaluation > kCacheLifetime)
        {
            m_Caches[i] = std::move(m_Caches.back());
            m_Caches.pop_back();
            continue;
        }
        ++i;
    }
}

void LODGroupManager::RemoveCamera(int32_t cameraInstanceID)
{
    for (size_t i = 0; i < m_Caches.size(); ++i)
    {
        if (m_Caches[i]->cameraInstanceID == cameraInstanceID)
        {
            m_Caches[i] = std::move(m_Caches.back());
            m_Caches.pop_back();
            return;
        }
    }
}

float CalculateLODFade(uint8_t groupMask, uint8_t rendererMask, float groupFade)
{
    const int n = std::popcount(static_cast<unsigned>(rendererMask));
    if (n == 1)
        return -std::max(groupFade, 0.0f);
    if ((rendererMask & ~groupMask) == 0 || n > 2)
        return 0.0f;
    const float f = groupFade <= 0.5f ? std::clamp(groupFade, 0.001f, 0.499f) : std::clamp(groupFade, 0.501f, 0.999f);
    return (rendererMask & (groupMask >> 1)) != 0 ? 1.0f - f : f;
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return g_LODGroupManager;
}

LODGroupManager& GetLODGroupManager()
{
    return *g_LODGroupManager;
}

void InitializeLODGroupManager()
{
    if (g_LODGroupManager == nullptr)
        g_LODGroupManager = new LODGroupManager();
}

void CleanupLODGroupManager()
{
    delete g_LODGroupManager;
    g_LODGroupManager = nullptr;
}
