#include "Runtime/Rendering/TextureStreamingTables.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
int32_t DefaultFormatForId(int32_t formatId)
{
    return formatId;
}

uint32_t DefaultImageByteSize(int32_t width, int32_t height, int32_t)
{
    return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
}

TextureFormatForFormatIDFunc g_FormatForId = &DefaultFormatForId;
ComputeImageByteSizeFunc g_ImageByteSize = &DefaultImageByteSize;

constexpr uint32_t kNoLink = 0xFFFFFFFFu;

// Every table array grows to 100 first, then doubles, or to exactly the request when doubling is
// not enough.
template<typename Array>
void EnsureRoom(Array& a, size_t n)
{
    const size_t capacity = a.capacity();
    if (n <= capacity)
        return;
    size_t target;
    if (n < 100)
        target = 100;
    else if (n < capacity * 2)
        target = capacity * 2;
    else
        target = n;
    a.set_capacity(target);
}
}

void SetTextureStreamingFormatFunctions(TextureFormatForFormatIDFunc formatForId, ComputeImageByteSizeFunc imageByteSize)
{
    g_FormatForId = formatForId != nullptr ? formatForId : &DefaultFormatForId;
    g_ImageByteSize = imageByteSize != nullptr ? imageByteSize : &DefaultImageByteSize;
}

// ---- StreamingTextureTable -----------------------------------------------------------------------

StreamingTextureTable::StreamingTextureTable()
    : m_Label(kMemTextureStreaming), m_Textures(kMemTextureStreaming), m_Renderers(kMemTextureStreaming),
      m_References(kMemTextureStreaming), m_LiveFlags(kMemTextureStreaming)
{
    std::fill(m_FreeBlockHeads, m_FreeBlockHeads + kFreeBlockLists, -1);
}

StreamingTextureTable::StreamingTextureTable(const StreamingTextureTable& o)
    : m_Label(o.m_Label), m_RefCount(1), m_Textures(o.m_Textures), m_Renderers(o.m_Renderers),
      m_References(o.m_References), m_LiveFlags(o.m_LiveFlags), m_FreeTextureHead(o.m_FreeTextureHead),
      m_LiveTextureCount(o.m_LiveTextureCount), m_FreeTextureCount(o.m_FreeTextureCount),
      m_ReferencesInUse(o.m_ReferencesInUse), m_ReferencesFree(o.m_ReferencesFree)
{
    std::copy(o.m_FreeBlockHeads, o.m_FreeBlockHeads + kFreeBlockLists, m_FreeBlockHeads);
}

StreamingTextureTable::~StreamingTextureTable()
{
    for (uint32_t i = 0; i < m_Renderers.size(); ++i)
        ReleaseRendererTextures(i);
}

StreamingTextureTable* StreamingTextureTable::Create()
{
    void* mem = MallocWithLabel(sizeof(StreamingTextureTable), kMemTextureStreaming, 16, "", __LINE__);
    return new (mem) StreamingTextureTable();
}

void StreamingTextureTable::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    const MemLabelId label = m_Label;
    this->~StreamingTextureTable();
    FreeWithLabel(this, label);
}

StreamingTextureTable* StreamingTextureTable::MakeUnique()
{
    if (GetRefCount() == 1)
        return this;
    void* mem = MallocWithLabel(sizeof(StreamingTextureTable), m_Label, 16, "", __LINE__);
    StreamingTextureTable* copy = new (mem) StreamingTextureTable(*this);
    Release();
    return copy;
}

StreamingTextureTable* StreamingTextureTable::CloneCompacted() const
{
    StreamingTextureTable* t = Create();
    t->m_Textures = m_Textures;
    t->m_Renderers = m_Renderers;
    t->m_LiveFlags = m_LiveFlags;
    t->m_FreeTextureHead = m_FreeTextureHead;
    t->m_LiveTextureCount = m_LiveTextureCount;
    t->m_FreeTextureCount = m_FreeTextureCount;
    for (StreamingRenderer& r : t->m_Renderers)
    {
        const uint32_t n = r.GetLength();
        if (r.referenceStart < 0 || n == 0)
            continue;
        const uint32_t start = static_cast<uint32_t>(t->m_References.size());
        EnsureRoom(t->m_References, start + n);
        t->m_References.resize_uninitialized(start + n);
        std::memcpy(t->m_References.data() + start, m_References.data() + r.referenceStart, n * sizeof(StreamingTextureRef));
        r.referenceStart = static_cast<int32_t>(start);
        t->m_ReferencesInUse += n;
    }
    return t;
}

uint32_t StreamingTextureTable::AddTexture(int32_t width, int32_t height, int32_t format, uint8_t fixedLevel, int32_t bias,
                                           uint8_t value)
{
    ++m_LiveTextureCount;
    EnsureRoom(m_Textures, static_cast<size_t>(m_LiveTextureCount));
    EnsureRoom(m_LiveFlags, static_cast<size_t>(m_LiveTextureCount));

    uint32_t index;
    if (m_FreeTextureHead >= 0)
    {
        index = static_cast<uint32_t>(m_FreeTextureHead);
        const uint32_t link = m_Textures[index].mipSizes[0];
        m_FreeTextureHead = link == kNoLink ? -1 : static_cast<int32_t>(link);
        --m_FreeTextureCount;
    }
    else
    {
        index = static_cast<uint32_t>(m_Textures.size());
        EnsureRoom(m_Textures, index + 1);
        EnsureRoom(m_LiveFlags, index + 1);
        StreamingTexture fresh{};
        m_Textures.push_back(fresh);
        m_LiveFlags.push_back(0);
    }
    m_LiveFlags[index] = 0;

    StreamingTexture& t = m_Textures[index];
    t.pixelCount = static_cast<float>(width) * static_cast<float>(height);
    t.fixedLevel = fixedLevel;
    t.bias = static_cast<int8_t>(std::clamp(bias, -128, 127));
    t.valueA = static_cast<uint8_t>((t.valueA & 0x80u) | (value & 0x7Fu));
    t.valueB = static_cast<uint8_t>(value & 0x7Fu);

    const int32_t textureFormat = g_FormatForId(format);
    uint32_t sum = 0;
    for (int s = 8; s >= 0; --s)
    {
        const int32_t w = std::max(1, width >> s);
        const int32_t h = std::max(1, height >> s);
        sum += g_ImageByteSize(w, h, textureFormat);
        t.mipSizes[s] = sum;
    }
    return index;
}

void StreamingTextureTable::RemoveTexture(uint32_t index)
{
    // Past the end, or already free (a second removal would link the record into the list twice).
    if (index >= m_Textures.size() || m_Textures[index].pixelCount < 0.0f)
        return;
    StreamingTexture& t = m_Textures[index];
    t.mipSizes[0] = m_FreeTextureHead < 0 ? kNoLink : static_cast<uint32_t>(m_FreeTextureHead);
    m_FreeTextureHead = static_cast<int32_t>(index);
    --m_LiveTextureCount;
    ++m_FreeTextureCount;
    t.pixelCount = -1.0f;
    m_LiveFlags[index] = 0;
}

void StreamingTextureTable::UpdateLiveFlags()
{
    for (size_t i = 0; i < m_Textures.size(); ++i)
        m_LiveFlags[i] = m_Textures[i].pixelCount >= 0.0f ? 1 : 0;
}

uint32_t StreamingTextureTable::AddRenderer()
{
    EnsureRoom(m_Renderers, m_Renderers.size() + 1);
    StreamingRenderer r{};
    r.referenceStart = -1;
    r.lengthAndFlags = 0;
    m_Renderers.push_back(r);
    return static_cast<uint32_t>(m_Renderers.size() - 1);
}

void StreamingTextureTable::RemoveRenderer(uint32_t index)
{
    if (index >= m_Renderers.size())
        return;
    ReleaseRendererTextures(index);
    m_Renderers[index] = m_Renderers.back();
    m_Renderers.pop_back();
}

uint32_t StreamingTextureTable::TakeBlock(uint32_t count)
{
    EnsureRoom(m_References, m_References.size() + count);
    if (count < kFreeBlockLists && m_FreeBlockHeads[count] >= 0)
    {
        const uint32_t index = static_cast<uint32_t>(m_FreeBlockHeads[count]);
        const uint32_t link = m_References[index].textureIndex;
        m_FreeBlockHeads[count] = link == kNoLink ? -1 : static_cast<int32_t>(link);
        m_ReferencesFree -= count;
        return index;
    }
    const uint32_t index = static_cast<uint32_t>(m_References.size());
    m_References.resize_uninitialized(index + count);
    return index;
}

StreamingTextureRef* StreamingTextureTable::AllocRendererTextures(uint32_t renderer, uint32_t count)
{
    if (renderer >= m_Renderers.size())
        return nullptr;
    // A renderer holds one block: an old one goes back first instead of being lost.
    ReleaseRendererTextures(renderer);
    if (count == 0)
        return nullptr;
    const uint32_t index = TakeBlock(count);
    m_ReferencesInUse += count;
    StreamingRenderer& r = m_Renderers[renderer];
    r.referenceStart = static_cast<int32_t>(index);
    r.SetLength(count);
    return m_References.data() + index;
}

StreamingTextureRef* StreamingTextureTable::AllocRendererTexturesFrom(uint32_t renderer, uint32_t count,
                                                                      const StreamingTextureRef* source)
{
    StreamingTextureRef* block = AllocRendererTextures(renderer, count);
    if (block != nullptr && source != nullptr)
        std::memcpy(block, source, count * sizeof(StreamingTextureRef));
    return block;
}

void StreamingTextureTable::ReleaseRendererTextures(uint32_t renderer)
{
    if (renderer >= m_Renderers.size())
        return;
    StreamingRenderer& r = m_Renderers[renderer];
    const uint32_t n = r.GetLength();
    if (r.referenceStart >= 0 && n > 0)
    {
        m_ReferencesInUse -= n;
        m_ReferencesFree += n;
        if (n < static_cast<uint32_t>(kFreeBlockLists))
        {
            m_References[r.referenceStart].textureIndex = m_FreeBlockHeads[n] < 0 ? kNoLink : static_cast<uint32_t>(m_FreeBlockHeads[n]);
            m_FreeBlockHeads[n] = r.referenceStart;
        }
    }
    r.referenceStart = -1;
    r.SetLength(0);
}

StreamingTextureRef* StreamingTextureTable::GetRendererBlock(uint32_t renderer)
{
    if (renderer >= m_Renderers.size() || m_Renderers[renderer].referenceStart < 0)
        return nullptr;
    return m_References.data() + m_Renderers[renderer].referenceStart;
}

bool StreamingTextureTable::IsFragmented(float ratio) const
{
    if (m_References.empty())
        return false;
    return ratio < static_cast<float>(static_cast<double>(m_ReferencesFree) / static_cast<double>(m_References.size()));
}

// ---- StreamingMipResults -------------------------------------------------------------------------

StreamingMipResults::StreamingMipResults(uint8_t defaultLevel)
    : m_Label(kMemTextureStreaming), m_DefaultLevel(defaultLevel), m_PerJob(kMemTextureStreaming),
      m_TextureInts(kMemTextureStreaming), m_Merged(kMemTextureStreaming), m_Extra(kMemTextureStreaming)
{
}

StreamingMipResults::StreamingMipResults(const StreamingMipResults& o)
    : m_Label(o.m_Label), m_RefCount(1), m_DefaultLevel(o.m_DefaultLevel), m_Flag(o.m_Flag), m_PerJob(o.m_PerJob),
      m_TextureInts(o.m_TextureInts), m_Merged(o.m_Merged), m_Extra(o.m_Extra), m_RendererCount(o.m_RendererCount),
      m_RenderersPerJob(o.m_RenderersPerJob), m_JobCount(o.m_JobCount), m_ExtraUsed(o.m_ExtraUsed)
{
}

StreamingMipResults* StreamingMipResults::Create(uint8_t defaultLevel)
{
    void* mem = MallocWithLabel(sizeof(StreamingMipResults), kMemTextureStreaming, 16, "", __LINE__);
    return new (mem) StreamingMipResults(defaultLevel);
}

StreamingMipResults* StreamingMipResults::Copy() const
{
    void* mem = MallocWithLabel(sizeof(StreamingMipResults), m_Label, 16, "", __LINE__);
    return new (mem) StreamingMipResults(*this);
}

void StreamingMipResults::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    const MemLabelId label = m_Label;
    this->~StreamingMipResults();
    FreeWithLabel(this, label);
}

uint32_t StreamingMipResults::GetJobCount() const
{
    if (m_RenderersPerJob == 0)
        return 1;
    const uint32_t jobs = (m_RendererCount + m_RenderersPerJob - 1) / m_RenderersPerJob;
    return jobs > 0 ? jobs : 1;
}

void StreamingMipResults::SetJobArrayCount(size_t count, bool fillLikeMerged)
{
    while (m_PerJob.size() > count)
        m_PerJob.pop_back();
    while (m_PerJob.size() < count)
    {
        dynamic_array<JobEntry>& a = m_PerJob.emplace_back(kMemTextureStreaming);
        if (fillLikeMerged)
            a.resize_initialized(m_Merged.size(), JobEntry{kUnsetMetric, m_DefaultLevel});
    }
    m_JobCount = static_cast<uint32_t>(count);
}

void StreamingMipResults::SetRenderersPerJob(int32_t n)
{
    if (n <= 0)
        return;
    m_RenderersPerJob = static_cast<uint32_t>(n);
    SetJobArrayCount(GetJobCount(), true);
}

void StreamingMipResults::Resize(uint32_t textureCount, uint32_t rendererCount)
{
    m_RendererCount = rendererCount;
    SetJobArrayCount(GetJobCount(), false);
    for (dynamic_array<JobEntry>& a : m_PerJob)
        a.resize_initialized(textureCount, JobEntry{kUnsetMetric, m_DefaultLevel});
    if (textureCount != m_Merged.size())
    {
        ReserveTextures(textureCount);
        m_Merged.resize_initialized(textureCount, MergedEntry{kUnsetMetric, m_DefaultLevel, m_DefaultLevel, 0});
        m_TextureInts.resize_initialized(textureCount, 0);
    }
}

void StreamingMipResults::ReserveTextures(uint32_t n)
{
    for (dynamic_array<JobEntry>& a : m_PerJob)
        a.reserve(n);
    m_Merged.reserve(n);
    m_TextureInts.reserve(n);
}

void StreamingMipResults::ResizeExtra(uint32_t n)
{
    m_Extra.resize_initialized(n, 0);
}

bool StreamingMipResults::IsOversized(float ratio) const
{
    if (m_Merged.capacity() == 0)
        return false;
    return ratio < 1.0f - static_cast<float>(static_cast<double>(m_Merged.size()) / static_cast<double>(m_Merged.capacity()));
}
