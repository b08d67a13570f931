#include "Runtime/Rendering/TextureStreamingJob.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Runtime/Rendering/TextureStreamingTables.h"

namespace TextureStreaming
{
uint32_t MemoryForLevel(const uint32_t mipSizes[9], uint32_t level)
{
    level &= 0x7Fu;
    if (level >= 64)
        level = 0;
    return level <= 8 ? mipSizes[level] : 0u;
}

uint32_t SortKey(int8_t priority, float distance)
{
    const float clamped = std::min(distance, 16777215.0f);
    const uint32_t near = clamped > 0.0f ? static_cast<uint32_t>(clamped) & 0xFFFFFFu : 0u;
    return (static_cast<uint32_t>(127 - static_cast<int32_t>(priority)) << 24) | near;
}
} // namespace TextureStreaming

using namespace TextureStreaming;

namespace
{
float LinkMetric(const StreamingTextureRef& link)
{
    float metric;
    std::memcpy(&metric, &link.data, sizeof(metric));
    return metric;
}

float SquaredDistanceToBounds(const float position[3], const float bounds[6])
{
    float d2 = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float outside = std::fabs(position[axis] - bounds[axis]) - bounds[3 + axis];
        if (outside > 0.0f)
            d2 += outside * outside;
    }
    return d2;
}
} // namespace

TextureStreamingJob::TextureStreamingJob() : m_Cameras(kMemTextureStreaming) {}

TextureStreamingJob::~TextureStreamingJob()
{
    ReleaseReferences();
}

bool TextureStreamingJob::Prepare(StreamingTextureTable& data, StreamingMipResults& results, int32_t sliceIndex, int64_t budget,
                                  int64_t nonStreamingMemory, int32_t minLevel, int32_t maxLevel, int32_t maxRequests,
                                  const StreamingCamera* cameras, size_t cameraCount)
{
    const uint32_t slots = static_cast<uint32_t>(data.GetTextures().size());
    const uint32_t renderers = static_cast<uint32_t>(data.GetRenderers().size());
    if (slots == 0 || renderers == 0)
        return false;
    ReleaseReferences();
    maxLevel = std::clamp(maxLevel, 0, static_cast<int32_t>(kNoLevel));
    minLevel = std::clamp(minLevel, 0, static_cast<int32_t>(kNoLevel));
    results.SetLevelRange(static_cast<uint8_t>(maxLevel), static_cast<uint8_t>(minLevel));
    results.Resize(slots, renderers);
    results.ResizeExtra(static_cast<uint32_t>(std::max(maxRequests, 0)));
    m_SliceIndex = sliceIndex < static_cast<int32_t>(results.GetJobCount()) && sliceIndex >= 0 ? sliceIndex : 0;
    m_Budget = budget;
    m_NonStreamingMemory = nonStreamingMemory;
    m_MinLevel = minLevel;
    m_MaxLevel = maxLevel;
    m_Cameras.assign(cameras, cameras + cameraCount);
    data.UpdateLiveFlags();
    data.Retain();
    results.Retain();
    m_Data = &data;
    m_Results = &results;
    return true;
}

void TextureStreamingJob::Run(void* job)
{
    static_cast<TextureStreamingJob*>(job)->Execute();
}

void TextureStreamingJob::Abandon()
{
    ReleaseReferences();
}

void TextureStreamingJob::ReleaseReferences()
{
    if (m_Data != nullptr)
        m_Data->Release();
    if (m_Results != nullptr)
        m_Results->Release();
    m_Data = nullptr;
    m_Results = nullptr;
}

uint8_t TextureStreamingJob::StartLevel(uint32_t slot, bool valid) const
{
    const StreamingTexture& t = m_Data->GetTextures()[slot];
    int32_t level = valid && t.fixedLevel < 128 ? t.fixedLevel : kNoLevel;
    level = std::max(m_MinLevel, std::min(level, m_MaxLevel));
    return static_cast<uint8_t>(level);
}

void TextureStreamingJob::Execute()
{
    if (m_Data == nullptr || m_Results == nullptr)
        return;
    EvaluateSlice();
    Merge();
    ComputeTotals();
    Sort();
    Fit();
    BuildOrder();
    ReleaseReferences();
}

void TextureStreamingJob::EvaluateSlice()
{
    const dynamic_array<uint8_t>& valid = m_Data->GetLiveFlags();
    dynamic_array<StreamingMipResults::JobEntry>& slice = m_Results->GetJobArray(static_cast<size_t>(m_SliceIndex));
    const uint32_t slots = static_cast<uint32_t>(slice.size());
    for (uint32_t i = 0; i < slots; ++i)
        slice[i] = {FLT_MAX, StartLevel(i, valid[i] != 0)};

    const dynamic_array<StreamingTexture>& textures = m_Data->GetTextures();
    const dynamic_array<StreamingRenderer>& renderers = m_Data->GetRenderers();
    const dynamic_array<StreamingTextureRef>& links = m_Data->GetReferences();
    const uint32_t perSlice = m_Results->GetRenderersPerJob();
    const uint32_t first = static_cast<uint32_t>(m_SliceIndex) * perSlice;
    const uint32_t end = std::min<uint32_t>(first + perSlice, static_cast<uint32_t>(renderers.size()));
    for (const StreamingCamera& camera : m_Cameras)
    {
        const float halfHeight = static_cast<float>(camera.pixelHeight) * 0.5f;
        const float screen = halfHeight / std::tan(camera.fieldOfView / 360.0f * 2.0f * 3.14159265358979f * 0.5f);
        const float s2 = screen * screen;
        for (uint32_t r = first; r < end; ++r)
        {
            const StreamingRenderer& renderer = renderers[r];
            const uint32_t count = renderer.GetLength();
            if (renderer.referenceStart < 0 || count == 0)
                continue;
            const float d2 = SquaredDistanceToBounds(camera.position, renderer.bounds);
            for (uint32_t k = 0; k < count; ++k)
            {
                const StreamingTextureRef& link = links[static_cast<size_t>(renderer.referenceStart) + k];
                const uint32_t slot = link.textureIndex;
                if (slot >= slots || valid[slot] == 0)
                    continue;
                StreamingMipResults::JobEntry& e = slice[slot];
                const StreamingTexture& t = textures[slot];
                if (t.fixedLevel < 128)
                {
                    e.level = static_cast<uint8_t>(std::max(m_MinLevel, std::min<int32_t>(t.fixedLevel, m_MaxLevel)));
                    e.metric = FLT_MAX;
                    continue;
                }
                int32_t level = 0;
                if (d2 >= 1e-6f)
                {
                    const float metric = LinkMetric(link);
                    const float raw = 0.5f * std::log2(d2 * t.pixelCount / (s2 * metric)) + camera.levelBias;
                    // An empty texture or a degenerate camera gives -inf or NaN: full detail, or none.
                    level = std::isnan(raw) ? m_MaxLevel : static_cast<int32_t>(std::floor(std::clamp(raw, -1024.0f, 1024.0f)));
                }
                level = std::max(m_MinLevel, std::min(level, m_MaxLevel));
                e.level = static_cast<uint8_t>(std::min<int32_t>(e.level, level));
                e.metric = d2;
            }
        }
    }
}

void TextureStreamingJob::Merge()
{
    const dynamic_array<uint8_t>& valid = m_Data->GetLiveFlags();
    dynamic_array<StreamingMipResults::MergedEntry>& entries = m_Results->GetMerged();
    const size_t sliceCount = m_Results->GetJobArrayCount();
    for (uint32_t i = 0; i < entries.size(); ++i)
    {
        StreamingMipResults::MergedEntry& e = entries[i];
        const uint8_t start = StartLevel(i, valid[i] != 0);
        e.metric = FLT_MAX;
        e.level = e.secondLevel = start;
        for (size_t s = 0; s < sliceCount; ++s)
        {
            const StreamingMipResults::JobEntry& j = m_Results->GetJobArray(s)[i];
            e.metric = std::min(e.metric, j.metric);
            e.level = std::min(e.level, j.level);
        }
        e.secondLevel = e.level;
    }
}

void TextureStreamingJob::ComputeTotals()
{
    const dynamic_array<uint8_t>& valid = m_Data->GetLiveFlags();
    const dynamic_array<StreamingTexture>& textures = m_Data->GetTextures();
    const dynamic_array<StreamingMipResults::MergedEntry>& entries = m_Results->GetMerged();
    TextureStreamingStatistics& s = m_Statistics;
    s.nonStreaming = m_NonStreamingMemory;
    s.budget = m_Budget;
    s.current = s.desired = s.total = m_NonStreamingMemory;
    for (uint32_t i = 0; i < entries.size(); ++i)
    {
        if (valid[i] == 0)
            continue;
        const StreamingTexture& t = textures[i];
        s.current += MemoryForLevel(t.mipSizes, t.valueB);
        s.desired += MemoryForLevel(t.mipSizes, entries[i].level);
        s.total += t.mipSizes[0];
    }
    s.target = s.desired;
}

void TextureStreamingJob::Sort()
{
    const dynamic_array<StreamingTexture>& textures = m_Data->GetTextures();
    dynamic_array<StreamingMipResults::MergedEntry>& entries = m_Results->GetMerged();
    dynamic_array<int32_t>& sorted = m_Results->GetTextureInts();
    for (uint32_t i = 0; i < entries.size(); ++i)
        entries[i].sortKey = SortKey(textures[i].bias, entries[i].metric);
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(), [&entries](int32_t a, int32_t b) { return entries[a].sortKey < entries[b].sortKey; });
}

void TextureStreamingJob::Fit()
{
    const dynamic_array<uint8_t>& valid = m_Data->GetLiveFlags();
    const dynamic_array<StreamingTexture>& textures = m_Data->GetTextures();
    dynamic_array<StreamingMipResults::MergedEntry>& entries = m_Results->GetMerged();
    const dynamic_array<int32_t>& sorted = m_Results->GetTextureInts();
    int64_t& target = m_Statistics.target;
    if (m_Budget < m_Statistics.desired)
    {
        // Reduce: lowest priority and farthest first; each walk lets one more priority step in.
        int32_t threshold = 256;
        for (uint32_t i = 0; i < entries.size(); ++i)
            if (valid[i] != 0)
                threshold = std::min<int32_t>(threshold, textures[i].bias);
        while (target > m_Budget)
        {
            bool changed = false;
            bool noted = false;
            for (size_t k = sorted.size(); k-- > 0;)
            {
                const int32_t slot = sorted[k];
                StreamingMipResults::MergedEntry& e = entries[slot];
                if (e.secondLevel > 7 || valid[slot] == 0)
                    continue;
                if (textures[slot].bias > threshold)
                {
                    noted = true;
                    continue;
                }
                if (e.secondLevel >= m_MaxLevel)
                    continue;
                const uint32_t before = MemoryForLevel(textures[slot].mipSizes, e.secondLevel);
                ++e.secondLevel;
                target += static_cast<int64_t>(MemoryForLevel(textures[slot].mipSizes, e.secondLevel)) - before;
                changed = true;
                if (target <= m_Budget)
                    break;
            }
            if (!changed && !noted)
                break;
            ++threshold;
        }
        return;
    }
    // Keep detail: levels already asked for stay while they fit, nearest and most important first.
    for (const int32_t slot : sorted)
    {
        if (valid[slot] == 0)
            continue;
        const StreamingTexture& t = textures[slot];
        StreamingMipResults::MergedEntry& e = entries[slot];
        const uint8_t requested = t.valueA & 0x7F;
        if (requested == kNoLevel || requested >= e.secondLevel)
            continue;
        const int64_t next = target - MemoryForLevel(t.mipSizes, e.secondLevel) + MemoryForLevel(t.mipSizes, requested);
        if (next > m_Budget)
            break;
        e.secondLevel = requested;
        target = next;
    }
}

void TextureStreamingJob::BuildOrder()
{
    const dynamic_array<uint8_t>& valid = m_Data->GetLiveFlags();
    const dynamic_array<StreamingTexture>& textures = m_Data->GetTextures();
    const dynamic_array<StreamingMipResults::MergedEntry>& entries = m_Results->GetMerged();
    const dynamic_array<int32_t>& sorted = m_Results->GetTextureInts();
    dynamic_array<uint32_t>& order = m_Results->GetExtra();

    int64_t free = m_Budget - m_Statistics.current;
    for (uint32_t i = 0; i < entries.size(); ++i)
    {
        const StreamingTexture& t = textures[i];
        if (valid[i] != 0 && (t.valueA & 0x7F) != (t.valueB & 0x7F))
            free -= static_cast<int64_t>(MemoryForLevel(t.mipSizes, t.valueA)) - MemoryForLevel(t.mipSizes, t.valueB);
    }
    auto settled = [&](int32_t slot) {
        const StreamingTexture& t = textures[slot];
        return valid[slot] != 0 && (t.valueA & 0x7F) == (t.valueB & 0x7F);
    };
    auto needsMore = [&](int32_t slot) { return settled(slot) && entries[slot].secondLevel < (textures[slot].valueB & 0x7F); };
    auto needsLess = [&](int32_t slot) { return settled(slot) && entries[slot].secondLevel > (textures[slot].valueB & 0x7F); };

    const int64_t n = static_cast<int64_t>(sorted.size());
    int64_t up = 0;
    while (up < n && !needsMore(sorted[up]))
        ++up;
    int64_t down = n - 1;
    while (down >= 0 && !needsLess(sorted[down]))
        --down;
    size_t used = 0;
    while (used < order.size())
    {
        if (up < n)
        {
            const int32_t slot = sorted[up];
            const StreamingTexture& t = textures[slot];
            const int64_t cost = static_cast<int64_t>(MemoryForLevel(t.mipSizes, entries[slot].secondLevel)) - MemoryForLevel(t.mipSizes, t.valueB);
            if (cost <= free || down < 0)
            {
                order[used++] = static_cast<uint32_t>(slot);
                free -= cost;
                do
                    ++up;
                while (up < n && !needsMore(sorted[up]));
                continue;
            }
        }
        if (down < 0)
            break;
        const int32_t slot = sorted[down];
        const StreamingTexture& t = textures[slot];
        order[used++] = static_cast<uint32_t>(slot);
        free += static_cast<int64_t>(MemoryForLevel(t.mipSizes, t.valueB)) - MemoryForLevel(t.mipSizes, entries[slot].secondLevel);
        do
            --down;
        while (down >= 0 && !needsLess(sorted[down]));
    }
    m_Results->SetExtraUsed(static_cast<int32_t>(used));
}
