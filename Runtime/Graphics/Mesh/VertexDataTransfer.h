#pragma once
// The serialized form of VertexData (version 2): vertex count, 14 four-byte channel records and the
// data block as typeless bytes. Included by the units that transfer records holding vertex data.

#include <cstring>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/TransferBase.h"

template<>
struct SerializeTraits<VertexChannelsInfo::Channel>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(VertexChannelsInfo::Channel& c, TransferFunction& transfer)
    {
        transfer.Transfer(c.stream, "stream");
        transfer.Transfer(c.offset, "offset");
        transfer.Transfer(c.format, "format");
        transfer.Transfer(c.dimension, "dimension");
    }
};

namespace VertexDataDetail
{
// Old records: six channels over a mask in the order vertex, normal, colour, uv0, uv1, tangent.
inline void CreateLegacyChannels(uint32_t mask, dynamic_array<ChannelInfo>& out)
{
    static const int kLegacyChannelMap[6] = {0, 1, 3, 4, 5, 2};
    out.resize_initialized(6, ChannelInfo());
    uint32_t offset = 0;
    for (int i = 0; i < 6; ++i)
    {
        if (((mask >> i) & 1u) == 0)
            continue;
        const ChannelFormat& f = GetDefaultChannelFormats().channels[kLegacyChannelMap[i]];
        out[i].stream = 0;
        out[i].offset = static_cast<uint8_t>(offset);
        out[i].format = f.format;
        out[i].dimension = f.dimension;
        offset += GetVertexFormatSize(f.format) * f.dimension;
    }
}
} // namespace VertexDataDetail

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    const uint64_t previousBlockSize = data != nullptr ? dataSize : 0;
    transfer.Transfer(vertexCount, "m_VertexCount");
    dynamic_array<ChannelInfo> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        stored.assign(channels.channels, channels.channels + kVertexChannelCount);
    transfer.Transfer(stored, "m_Channels");
    if constexpr (TransferFunction::kIsReading)
    {
        bool legacy = false;
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            legacy = transfer.IsVersionAtMost(1);
            if (legacy && !transfer.LastFieldFound())
            {
                uint32_t current = 0;
                transfer.Transfer(current, "m_CurrentChannels");
                VertexDataDetail::CreateLegacyChannels(current, stored);
            }
        }
        channels = VertexChannelsInfo();
        if (legacy && stored.size() > 5)
        {
            channels.channels[0] = stored[0];
            channels.channels[1] = stored[1];
            channels.channels[2] = stored[stored.size() - 1];
            for (size_t i = 0; 3 + i < kVertexChannelCount && 3 + i < stored.size(); ++i)
                channels.channels[3 + i] = stored[2 + i];
            ChannelInfo& color = channels.channels[kShaderChannelColor];
            if (color.format == kVertexFormatColor && IsChannelPresent(color))
                color.dimension = static_cast<uint8_t>((color.dimension & 0xF0) | 4);
        }
        else
        {
            for (size_t i = 0; i < kVertexChannelCount && i < stored.size(); ++i)
                channels.channels[i] = stored[i];
        }
        UpdateStreams();
        uint32_t size = 0;
        transfer.TransferTypelessDataHeader(size, "m_DataSize");
        bool found = true;
        if constexpr (TransferFunction::kIsConvertingRead)
            found = transfer.LastFieldFound();
        uint64_t blockSize = 0;
        if (found)
        {
            FreeData();
            uint8_t* block = AllocateVertexDataBlock(size);
            transfer.TransferTypelessDataBytes(size, block);
            data = block;
            blockSize = size;
        }
        else
            blockSize = previousBlockSize;
        // A stored layout that does not describe its block (or vertices without channels) would
        // let every later scan run past the data.
        // No stored bytes for a valid layout: the vertices lie in the mesh's resource file and the
        // layout stays (the mesh drops it again when it names no such file). A resource file's
        // record gives its size in 32 bits, so a larger layout describes no block at all.
        const bool external = found && size == 0 && dataSize != 0 && dataSize <= UINT32_MAX && IsValid(dataSize);
        if (external)
        {
            FreeData();
            return;
        }
        if (!IsValid(data != nullptr ? blockSize : 0) || (channelMask == 0 && vertexCount != 0) || (data == nullptr && dataSize != 0))
        {
            ErrorString("Vertex data whose size does not match its channel layout was read; the vertices are dropped");
            FreeData();
            channels = VertexChannelsInfo();
            vertexCount = 0;
            UpdateStreams();
            return;
        }
        if (legacy && data != nullptr && HasChannel(kShaderChannelTangent))
        {
            VertexData rebuilt(ownerLabel, *this, channelMask, GetStreamLayout(), GetChannelFormats());
            Swap(rebuilt);
        }
    }
    else
    {
        uint32_t size = data != nullptr ? static_cast<uint32_t>(dataSize) : 0;
        transfer.TransferTypelessDataHeader(size, "m_DataSize");
        transfer.TransferTypelessDataBytes(size, data);
    }
}
