// Vertex layouts and records: stream placement, blocks, resizing, defaults and byte order.

#include "Runtime/Graphics/Mesh/VertexData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"

namespace
{
const uint8_t kVertexFormatSizes[kVertexFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};

const char* const kChannelNames[kVertexChannelCount] = {"vertices", "normals", "tangents", "colors", "uv", "uv2", "uv3",
                                                        "uv4",      "uv5",     "uv6",      "uv7",    "uv8", "blend weights", "blend indices"};

ChannelFormats MakeDefaultChannelFormats()
{
    ChannelFormats f;
    f.channels[kShaderChannelVertex] = {kVertexFormatFloat, 3};
    f.channels[kShaderChannelNormal] = {kVertexFormatFloat, 3};
    f.channels[kShaderChannelTangent] = {kVertexFormatFloat, 4};
    f.channels[kShaderChannelColor] = {kVertexFormatColor, 4};
    for (int i = kShaderChannelTexCoord0; i <= kShaderChannelTexCoord7; ++i)
        f.channels[i] = {kVertexFormatFloat, 2};
    f.channels[kShaderChannelBlendWeights] = {kVertexFormatFloat, 4};
    f.channels[kShaderChannelBlendIndices] = {kVertexFormatUInt32, 4};
    return f;
}

const ChannelFormats kDefaultChannelFormats = MakeDefaultChannelFormats();

inline uint32_t HighestBitEnd(uint32_t mask)
{
    uint32_t end = 0;
    while (end < 32 && (mask >> end) != 0)
        ++end;
    return end;
}
} // namespace

uint32_t GetVertexFormatSize(int format)
{
    return format >= 0 && format < kVertexFormatCount ? kVertexFormatSizes[format] : 0;
}

const char* GetChannelName(int channel)
{
    return channel >= 0 && channel < kVertexChannelCount ? kChannelNames[channel] : "";
}

const ChannelFormats& GetDefaultChannelFormats()
{
    return kDefaultChannelFormats;
}

MeshStreamLayout GetDefaultStreamLayout()
{
    MeshStreamLayout l;
    for (int i = 0; i < kVertexChannelCount; ++i)
        l.order[i] = static_cast<uint8_t>(i);
    return l;
}

// ---- VertexLayout ----

void VertexLayout::UpdateStreams()
{
    vertexSize = 0;
    channelMask = 0;
    for (StreamInfo& s : streams)
        s = StreamInfo();
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        const ChannelInfo& c = channels.channels[i];
        if (!IsChannelPresent(c))
            continue;
        const uint32_t size = GetChannelSize(c);
        vertexSize += size;
        channelMask |= 1u << i;
        StreamInfo& s = streams[c.stream & 3];
        s.channelMask |= 1u << i;
        s.stride += size;
    }
    uint64_t running = 0;
    for (StreamInfo& s : streams)
    {
        if (s.stride == 0)
            continue;
        running = (running + 15) & ~uint64_t(15);
        s.offset = static_cast<uint32_t>(running);
        running += uint64_t(s.stride) * vertexCount;
    }
    dataSize = running;
    batchable = IsBatchableVertexLayout(*this);
}

void VertexLayout::UpdateLayout(uint32_t count, uint32_t addMask, uint32_t removeMask, const MeshStreamLayout& order, const ChannelFormats& formats)
{
    vertexCount = count;
    channelMask = (channelMask & ~removeMask) | addMask;
    for (int i = 0; i < kVertexChannelCount; ++i)
        if ((removeMask >> i) & 1u)
            channels.channels[i] = ChannelInfo();
    uint32_t running[kVertexStreamCount] = {0, 0, 0, 0};
    uint32_t placed = 0;
    for (int k = 0; k < kVertexChannelCount && placed != channelMask; ++k)
    {
        const int channel = order.order[k] & 15;
        const int stream = (order.order[k] >> 4) & 3;
        if (channel >= kVertexChannelCount || ((channelMask >> channel) & 1u) == 0)
            continue;
        ChannelInfo& c = channels.channels[channel];
        c.stream = static_cast<uint8_t>(stream);
        c.offset = static_cast<uint8_t>(running[stream]);
        if ((addMask >> channel) & 1u)
        {
            c.format = formats.channels[channel].format;
            c.dimension = static_cast<uint8_t>((c.dimension & 0xF0) | (formats.channels[channel].dimension & 15));
        }
        running[stream] += GetChannelSize(c);
        placed |= 1u << channel;
    }
    UpdateStreams();
}

void VertexLayout::InitSingleChannel(uint32_t count, int channel, ChannelFormat format)
{
    const uint32_t size = GetVertexFormatSize(format.format) * format.dimension;
    vertexCount = count;
    dataSize = uint64_t(count) * size;
    vertexSize = size;
    channelMask = 1u << channel;
    streams[0].channelMask = 1u << channel;
    streams[0].stride = size;
    channels.channels[channel].format = format.format;
    channels.channels[channel].dimension = format.dimension;
    batchable = IsBatchableVertexLayout(*this);
}

bool VertexLayout::HasChannelOrder() const
{
    uint32_t last[kVertexStreamCount] = {0, 0, 0, 0};
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        if (((channelMask >> i) & 1u) == 0)
            continue;
        const ChannelInfo& c = channels.channels[i];
        if (c.offset < last[c.stream & 3])
            return false;
        last[c.stream & 3] = c.offset;
    }
    return true;
}

MeshStreamLayout VertexLayout::GetStreamLayout() const
{
    MeshStreamLayout l;
    if (HasChannelOrder())
    {
        for (int i = 0; i < kVertexChannelCount; ++i)
            l.order[i] = static_cast<uint8_t>(((channels.channels[i].stream & 3) << 4) | i);
        return l;
    }
    int present[kVertexChannelCount];
    int n = 0;
    for (int i = 0; i < kVertexChannelCount; ++i)
        if ((channelMask >> i) & 1u)
            present[n++] = i;
    std::sort(present, present + n, [this](int a, int b) {
        const ChannelInfo& x = channels.channels[a];
        const ChannelInfo& y = channels.channels[b];
        if (x.stream != y.stream)
            return x.stream < y.stream;
        if (x.offset != y.offset)
            return x.offset < y.offset;
        return a < b;
    });
    int k = 0;
    for (int j = 0; j < n; ++j)
        l.order[k++] = static_cast<uint8_t>(((channels.channels[present[j]].stream & 3) << 4) | present[j]);
    for (int i = 0; i < kVertexChannelCount; ++i)
        if (((channelMask >> i) & 1u) == 0)
            l.order[k++] = static_cast<uint8_t>(i);
    return l;
}

ChannelFormats VertexLayout::GetChannelFormats() const
{
    ChannelFormats f;
    for (int i = 0; i < kVertexChannelCount; ++i)
        f.channels[i] = {channels.channels[i].format, static_cast<uint8_t>(channels.channels[i].dimension & 15)};
    return f;
}

bool VertexLayout::SameLayout(const VertexLayout& o) const
{
    if (!(channels == o.channels))
        return false;
    for (int s = 0; s < kVertexStreamCount; ++s)
        if (!(streams[s] == o.streams[s]))
            return false;
    return true;
}

void VertexLayout::CopyLayoutFrom(const VertexLayout& o)
{
    if (this == &o)
        return;
    channels = o.channels;
    for (int s = 0; s < kVertexStreamCount; ++s)
        streams[s] = o.streams[s];
    vertexSize = o.vertexSize;
    channelMask = o.channelMask;
    vertexCount = o.vertexCount;
    dataSize = o.dataSize;
    batchable = o.batchable;
}

bool VertexLayout::IsValid(uint64_t blockSize) const
{
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        const ChannelInfo& c = channels.channels[i];
        if (!IsChannelPresent(c))
            continue;
        if (c.stream > 3 || c.format >= kVertexFormatCount)
            return false;
        if (uint32_t(c.offset) + GetChannelSize(c) > streams[c.stream].stride)
            return false;
    }
    for (const StreamInfo& s : streams)
        if (s.stride > 255)
            return false;
    return blockSize == dataSize;
}

bool IsBatchableVertexLayout(const VertexLayout& layout)
{
    uint32_t position = 0;
    static const uint8_t kDims[3] = {3, 3, 4};
    for (int i = 0; i < 3; ++i)
    {
        if (!layout.HasChannel(i))
            continue;
        const ChannelInfo& c = layout.GetChannel(i);
        if (c.stream != 0 || c.format != kVertexFormatFloat || (c.dimension & 15) != kDims[i] || c.offset != position)
            return false;
        position += GetChannelSize(c);
    }
    uint32_t total = 0;
    for (int i = kShaderChannelColor; i <= kShaderChannelTexCoord7; ++i)
    {
        if (!layout.HasChannel(i))
            continue;
        const ChannelInfo& c = layout.GetChannel(i);
        if (c.stream != 0 || c.offset != position)
            return false;
        position += GetChannelSize(c);
        total += GetChannelSize(c);
    }
    return total % 4 == 0;
}

uint32_t MakeInterleavedChannels(ChannelInfo* out, const ChannelFormats& formats, uint32_t mask, uint32_t defaultMask, uint32_t aliasMask)
{
    const uint32_t all = mask | defaultMask | aliasMask;
    uint32_t running = 0;
    const ChannelInfo* last = nullptr;
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        if (((all >> i) & 1u) == 0)
            continue;
        ChannelInfo& c = out[i];
        if (((mask | defaultMask) >> i) & 1u)
        {
            const ChannelFormat& f = ((mask >> i) & 1u) ? formats.channels[i] : kDefaultChannelFormats.channels[i];
            c.stream = 0;
            c.offset = static_cast<uint8_t>(running);
            c.format = f.format;
            c.dimension = static_cast<uint8_t>((c.dimension & 0xF0) | (f.dimension & 15));
            running += GetChannelSize(c);
            last = &c;
        }
        else
            c = last != nullptr ? *last : ChannelInfo();
    }
    return running;
}

uint32_t MakeInterleavedChannels(ChannelInfo* out, const ChannelFormats& formats, uint32_t mask, uint32_t aliasMask)
{
    return MakeInterleavedChannels(out, formats, mask, 0, aliasMask);
}

uint32_t MakeInterleavedChannels(ChannelInfo* out, uint32_t mask, uint32_t aliasMask)
{
    return MakeInterleavedChannels(out, kDefaultChannelFormats, mask, 0, aliasMask);
}

// ---- blocks ----

uint8_t* AllocateVertexDataBlock(uint64_t size)
{
    if (size == 0)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(VIVOV_MALLOC_ALIGNED(kMemVertexData, size + 16, 32));
    std::memset(block, 0, size + 16);
    return block;
}

uint8_t* ReallocateVertexDataBlock(uint8_t* block, uint64_t newSize, uint64_t oldSize)
{
    if (newSize == oldSize && block != nullptr)
        return block;
    if (newSize == 0)
    {
        FreeVertexDataBlock(block);
        return nullptr;
    }
    if (block == nullptr)
        return AllocateVertexDataBlock(newSize);
    uint8_t* grown = static_cast<uint8_t*>(ReallocWithLabel(block, newSize + 16, 32, kMemVertexData, kAllocateOptionNone, "", __LINE__));
    if (newSize > oldSize)
        std::memset(grown + oldSize, 0, newSize + 16 - oldSize);
    return grown;
}

void FreeVertexDataBlock(uint8_t* block)
{
    if (block != nullptr)
        VIVOV_FREE(kMemVertexData, block);
}

// ---- VertexData ----

VertexData::VertexData(MemLabelId owner, const VertexData& source, uint32_t mask, const MeshStreamLayout& order, const ChannelFormats& formats)
    : ownerLabel(owner)
{
    UpdateLayout(source.vertexCount, mask, 0, order, formats);
    // A source without a block (its vertices still lie in a resource file) gives a copy without
    // one: its size is only what the stored layout claims, and zeroed vertices would copy nothing.
    if (source.data == nullptr)
        return;
    data = AllocateVertexDataBlock(dataSize);
    if (data == nullptr)
        return;
    if (dataSize == source.dataSize && channelMask == source.channelMask && SameLayout(source))
        std::memcpy(data, source.data, dataSize);
    else
        CopyVertexChannels(vertexCount, mask & source.channelMask, source, source.data, *this, data);
}

VertexData::VertexData(MemLabelId owner, const VertexData& source, uint32_t mask)
    : ownerLabel(owner)
{
    UpdateLayout(source.vertexCount, mask, 0, source.GetStreamLayout(), source.GetChannelFormats());
    if (source.data == nullptr)
        return;
    data = AllocateVertexDataBlock(dataSize);
    if (data == nullptr)
        return;
    if (dataSize == source.dataSize && SameLayout(source))
        std::memcpy(data, source.data, dataSize);
    else
        CopyVertexChannels(vertexCount, mask & source.channelMask, source, source.data, *this, data);
}

VertexData::~VertexData()
{
    FreeVertexDataBlock(data);
}

void VertexData::CopyFrom(const VertexData& other)
{
    if (this == &other)
        return;
    CopyLayoutFrom(other);
    ownerLabel = other.ownerLabel;
    FreeVertexDataBlock(data);
    data = other.data != nullptr ? AllocateVertexDataBlock(dataSize) : nullptr;
    if (data != nullptr)
        std::memcpy(data, other.data, dataSize);
}

void VertexData::Resize(uint32_t count, uint32_t addMask, uint32_t removeMask, const MeshStreamLayout& order, const ChannelFormats& formats)
{
    VertexLayout old;
    old.CopyLayoutFrom(*this);
    uint8_t* oldBlock = data;
    UpdateLayout(count, addMask, removeMask, order, formats);
    if (count == 0)
    {
        FreeVertexDataBlock(oldBlock);
        data = nullptr;
        return;
    }
    if (oldBlock != nullptr && SameLayout(old))
    {
        data = ReallocateVertexDataBlock(oldBlock, dataSize, old.dataSize);
        return;
    }
    data = AllocateVertexDataBlock(dataSize);
    if (oldBlock != nullptr)
    {
        CopyVertexChannels(std::min(count, old.vertexCount), old.channelMask & channelMask, old, oldBlock, *this, data);
        FreeVertexDataBlock(oldBlock);
    }
}

void VertexData::Swap(VertexData& other)
{
    VertexLayout t;
    t.CopyLayoutFrom(*this);
    CopyLayoutFrom(other);
    other.CopyLayoutFrom(t);
    std::swap(ownerLabel, other.ownerLabel);
    std::swap(data, other.data);
}

void VertexData::FreeData()
{
    FreeVertexDataBlock(data);
    data = nullptr;
}

void VertexData::SetChannelsToDefault(uint64_t first, uint64_t count, uint32_t mask)
{
    if (data == nullptr)
        return;
    const uint32_t end = HighestBitEnd(mask & channelMask);
    for (uint32_t i = 0; i < end; ++i)
    {
        if (((mask & channelMask) >> i) & 1u)
        {
            const uint32_t size = GetChannelSize(channels.channels[i]);
            if (size == 0)
                continue;
            const uint8_t value = i == kShaderChannelColor ? 0xFF : 0;
            const uint32_t stride = GetChannelStride(static_cast<int>(i));
            uint8_t* p = data + GetChannelOffset(static_cast<int>(i)) + first * stride;
            for (uint64_t v = 0; v < count; ++v, p += stride)
                std::memset(p, value, size);
        }
    }
}

void VertexData::SwapEndianness()
{
    if (data == nullptr)
        return;
    for (const StreamInfo& s : streams)
    {
        if (s.stride == 0 || vertexCount == 0)
            continue;
        uint8_t* vertex = data + s.offset;
        for (uint32_t v = 0; v < vertexCount; ++v, vertex += s.stride)
        {
            uint32_t position = 0;
            for (int i = 0; i < kVertexChannelCount; ++i)
            {
                if (((s.channelMask >> i) & 1u) == 0)
                    continue;
                const ChannelInfo& c = channels.channels[i];
                const uint32_t size = GetChannelSize(c);
                const uint32_t component = c.format == kVertexFormatFloat ? 4 : c.format == kVertexFormatFloat16 ? 2 : 0;
                if (component != 0)
                    for (uint32_t k = 0; k + component <= size && position + k + component <= s.stride; k += component)
                        std::reverse(vertex + position + k, vertex + position + k + component);
                position += size;
            }
        }
    }
}
