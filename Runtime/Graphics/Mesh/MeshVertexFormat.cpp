// The vertex format manager, declaration slots, default-stream binding and the static formats.

#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
constexpr uint32_t kNormalTangentColor = (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent) | (1u << kShaderChannelColor);
constexpr uint32_t kTexCoordMask = 0xFF0u;
constexpr uint32_t kBlendMask = (1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices);

struct ChannelsLess
{
    bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const { return std::memcmp(&a, &b, sizeof(a)) < 0; }
};

struct FormatManager
{
    std::mutex lock;
    std::map<VertexChannelsInfo, std::unique_ptr<MeshVertexFormat>, ChannelsLess> formats;
};

FormatManager& Manager()
{
    static FormatManager s_Manager;
    return s_Manager;
}

VertexChannelsInfo MaskChannels(uint32_t mask)
{
    VertexChannelsInfo c;
    MakeInterleavedChannels(c.channels, mask, 0);
    return c;
}

VertexChannelsInfo TexCoord4Float3()
{
    VertexChannelsInfo c;
    c.channels[kShaderChannelTexCoord0 + 4] = {0, 0, kVertexFormatFloat, 3};
    return c;
}

StaticVertexFormat* StaticFormats()
{
    static StaticVertexFormat s_Formats[kStaticFormatCount] = {
        StaticVertexFormat(0x19u), StaticVertexFormat(0x19u), StaticVertexFormat(0x19u), StaticVertexFormat(0x19u),
        StaticVertexFormat(0x19u), StaticVertexFormat(0x19u), StaticVertexFormat(0x19u), StaticVertexFormat(0x1Fu),
        StaticVertexFormat(0x1Fu), StaticVertexFormat(0x11u), StaticVertexFormat(0x3Fu), StaticVertexFormat(TexCoord4Float3())};
    return s_Formats;
}
} // namespace

MeshVertexFormat::MeshVertexFormat(const VertexChannelsInfo& channels) : m_Channels(channels)
{
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        if (!channels.IsPresent(i))
            continue;
        m_ChannelMask |= 1u << i;
        m_StreamCount = std::max<uint8_t>(m_StreamCount, static_cast<uint8_t>((channels.channels[i].stream & 3) + 1));
    }
}

uint32_t MeshVertexFormat::GetStreamCount(uint32_t mask) const
{
    uint32_t count = 0;
    for (int i = 0; i < kVertexChannelCount; ++i)
        if (((mask & m_ChannelMask) >> i) & 1u)
            count = std::max<uint32_t>(count, (m_Channels.channels[i].stream & 3u) + 1);
    return count;
}

int MeshVertexFormat::GetDeclarationSlot(uint32_t requestedMask, uint32_t availableMask)
{
    const uint32_t missing = requestedMask & ~availableMask;
    const uint32_t missingUV = missing & kTexCoordMask;
    int level = 0;
    if (missingUV != 0)
        level = (missingUV & ~0x30u) == 0 ? 1 : (missingUV & ~0xF0u) == 0 ? 2 : 3;
    return level * 2 + ((missing & kNormalTangentColor) != 0 ? 1 : 0) + ((requestedMask & kBlendMask) != 0 ? 8 : 0);
}

VertexChannelsInfo MeshVertexFormat::BuildChannels(uint32_t mask, const MeshVertexFormat* additional) const
{
    VertexChannelsInfo extra;
    uint32_t extraMask = 0;
    uint32_t defaultStream = m_StreamCount;
    if (additional != nullptr)
    {
        const uint32_t c = GetStreamCount(mask);
        for (int i = 0; i < kVertexChannelCount; ++i)
        {
            if (!additional->m_Channels.IsPresent(i))
                continue;
            ChannelInfo ch = additional->m_Channels.channels[i];
            const uint32_t stream = (ch.stream & 3u) + c;
            if (stream >= kVertexStreamCount)
                continue;
            ch.stream = static_cast<uint8_t>(stream);
            extra.channels[i] = ch;
            extraMask |= 1u << i;
        }
        defaultStream = c + additional->m_StreamCount;
    }
    VertexChannelsInfo out;
    const ChannelInfo* lastUV = nullptr;
    bool defaultUsed = false;
    for (int i = 0; i < kVertexChannelCount && (mask >> i) != 0; ++i)
    {
        const bool fromExtra = (extraMask >> i) & 1u;
        const bool present = fromExtra || ((m_ChannelMask >> i) & 1u);
        const ChannelInfo* record = fromExtra ? &extra.channels[i] : &m_Channels.channels[i];
        const bool isUV = i >= kShaderChannelTexCoord0 && i <= kShaderChannelTexCoord7;
        if (((mask >> i) & 1u) != 0)
        {
            if (present)
                out.channels[i] = *record;
            else if (isUV && lastUV != nullptr)
                out.channels[i] = *lastUV;
            else
            {
                defaultUsed = true;
                const uint8_t offset = i == kShaderChannelNormal ? 0 : i == kShaderChannelTangent ? 4 : i == kShaderChannelColor ? 8 : 12;
                out.channels[i] = {static_cast<uint8_t>(defaultStream), offset, kVertexFormatColor, 4};
            }
        }
        if (isUV && present)
            lastUV = record;
    }
    (void)defaultUsed;
    return out;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requestedMask, const MeshVertexFormat* additional)
{
    if (additional != nullptr)
        return device.GetCachedVertexDeclaration(BuildChannels(requestedMask, additional), 0);
    const int slot = GetDeclarationSlot(requestedMask, m_ChannelMask);
    if (m_Declarations[slot] != nullptr)
        return m_Declarations[slot];
    uint32_t canonical = m_ChannelMask;
    if (slot & 1)
        canonical |= kNormalTangentColor;
    const int level = (slot >> 1) & 3;
    canonical |= level == 1 ? 0x30u : level == 2 ? 0xF0u : level == 3 ? kTexCoordMask : 0u;
    if ((slot & 8) == 0)
        canonical &= ~kBlendMask;
    VertexDeclaration* declaration = device.GetCachedVertexDeclaration(BuildChannels(canonical, nullptr), 0);
    m_Declarations[slot] = declaration;
    return declaration;
}

MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& channels)
{
    FormatManager& m = Manager();
    std::lock_guard<std::mutex> guard(m.lock);
    auto found = m.formats.find(channels);
    if (found != m.formats.end())
        return found->second.get();
    MeshVertexFormat* format = new MeshVertexFormat(channels);
    m.formats.emplace(channels, std::unique_ptr<MeshVertexFormat>(format));
    return format;
}

void MeshVertexFormat::ForgetDeclarations()
{
    for (VertexDeclaration*& d : m_Declarations)
        d = nullptr;
}

void ForgetMeshVertexFormatDeclarations()
{
    FormatManager& m = Manager();
    std::lock_guard<std::mutex> guard(m.lock);
    for (auto& entry : m.formats)
        entry.second->ForgetDeclarations();
}

size_t GetMeshVertexFormatCount()
{
    FormatManager& m = Manager();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.formats.size();
}

StaticVertexFormat::StaticVertexFormat(uint32_t channelMask) : m_ChannelMask(channelMask)
{
}

StaticVertexFormat::StaticVertexFormat(const VertexChannelsInfo& channels) : m_HasChannels(true), m_Channels(channels)
{
}

void StaticVertexFormat::InitializeAll()
{
    StaticVertexFormat* formats = StaticFormats();
    for (int i = 0; i < kStaticFormatCount; ++i)
    {
        StaticVertexFormat& f = formats[i];
        f.m_Format = GetMeshVertexFormat(f.m_HasChannels ? f.m_Channels : MaskChannels(f.m_ChannelMask));
    }
}

void StaticVertexFormat::CleanupAll()
{
    StaticVertexFormat* formats = StaticFormats();
    for (int i = 0; i < kStaticFormatCount; ++i)
        formats[i].m_Format = nullptr;
}

StaticVertexFormat& GetStaticVertexFormat(int index)
{
    return StaticFormats()[index];
}

bool NeedsDefaultVertexStream(uint32_t requestedMask, uint32_t availableMask)
{
    const uint32_t missing = requestedMask & ~availableMask;
    if (missing == 0)
        return false;
    if (missing & kNormalTangentColor)
        return true;
    const uint32_t missingUV = missing & kTexCoordMask;
    if (missingUV == 0 || (availableMask & (1u << kShaderChannelTexCoord0)))
        return false;
    const uint32_t availableUV = availableMask & kTexCoordMask;
    if (availableUV == 0)
        return true;
    const uint32_t lowestMissing = missingUV & (~missingUV + 1);
    const uint32_t lowestAvailable = availableUV & (~availableUV + 1);
    return lowestMissing < lowestAvailable;
}

int AddDefaultVertexStream(GfxDevice& device, GfxBuffer** buffers, uint32_t* strides, int streamCount, int vertexCount, uint32_t requestedMask,
                           uint32_t availableMask)
{
    if (!NeedsDefaultVertexStream(requestedMask, availableMask) || streamCount >= kVertexStreamCount)
        return streamCount;
    uint32_t stride = 0;
    buffers[streamCount] = device.GetDefaultVertexBuffer(0, vertexCount, &stride);
    strides[streamCount] = stride;
    return streamCount + 1;
}

void FillMissingChannels(ChannelInfo* out, const ChannelInfo* source, uint32_t mask, int firstDefaultStream, bool splitFloat)
{
    int floatStream = -1, colorStream = -1, next = firstDefaultStream;
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        out[i] = ChannelInfo();
        if (((mask >> i) & 1u) == 0)
            continue;
        if (IsChannelPresent(source[i]))
        {
            out[i] = source[i];
            continue;
        }
        const bool normalOrTangent = i == kShaderChannelNormal || i == kShaderChannelTangent;
        const bool useFloat = splitFloat && normalOrTangent;
        int& stream = useFloat ? floatStream : colorStream;
        if (stream < 0)
            stream = next++;
        uint8_t offset = 12;
        if (i == kShaderChannelNormal)
            offset = 0;
        else if (i == kShaderChannelTangent)
            offset = splitFloat ? 12 : 4;
        else if (i == kShaderChannelColor)
            offset = 8;
        const uint8_t dimension = (splitFloat && i == kShaderChannelNormal) ? 3 : 4;
        out[i] = {static_cast<uint8_t>(stream), offset, static_cast<uint8_t>(useFloat ? kVertexFormatFloat : kVertexFormatColor), dimension};
    }
}

VertexDeclaration* GetVertexDeclarationWithDefaults(GfxDevice& device, const ChannelInfo* source, uint32_t mask, int firstDefaultStream,
                                                    bool splitFloat)
{
    VertexChannelsInfo channels;
    FillMissingChannels(channels.channels, source, mask, firstDefaultStream, splitFloat);
    return device.GetCachedVertexDeclaration(channels, 2);
}

uint32_t GetMissingChannelDefaults(uint32_t requestedMask, uint32_t availableMask)
{
    const uint32_t missing = requestedMask & ~availableMask;
    uint32_t result = missing & kNormalTangentColor;
    if ((missing & kTexCoordMask) != 0 && (availableMask & (1u << kShaderChannelTexCoord0)) == 0)
        result |= 16;
    return result;
}

int AddDefaultVertexStreams(GfxDevice& device, GfxBuffer** buffers, uint32_t* strides, int streamCount, int vertexCount, uint32_t requestedMask,
                            uint32_t availableMask, bool splitFloat)
{
    const uint32_t missing = requestedMask & ~availableMask;
    bool kindAdded[2] = {false, false};
    for (int i = 0; i < kVertexChannelCount && streamCount < kVertexStreamCount; ++i)
    {
        if (((missing >> i) & 1u) == 0)
            continue;
        const int kind = (splitFloat && (i == kShaderChannelNormal || i == kShaderChannelTangent)) ? 1 : 0;
        if (kindAdded[kind])
            continue;
        kindAdded[kind] = true;
        uint32_t stride = 0;
        buffers[streamCount] = device.GetDefaultVertexBuffer(kind, vertexCount, &stride);
        strides[streamCount] = stride;
        ++streamCount;
    }
    return streamCount;
}
