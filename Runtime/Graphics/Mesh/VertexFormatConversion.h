#pragma once
// Copying vertex channels between layouts with format and dimension conversion, and the choice of
// channel formats a graphics device can read.

#include <cstdint>

#include "Runtime/Graphics/Mesh/VertexData.h"

struct GraphicsCaps;

// Copies count vertices of the channels of mask (present in both layouts) from the source block to
// the destination block, converting formats. A refused pair logs
// "Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)" and leaves that
// destination channel untouched.
void CopyVertexChannels(uint64_t count, uint32_t mask, const StreamInfo* srcStreams, const ChannelInfo* srcChannels, const uint8_t* srcData,
                        const StreamInfo* dstStreams, const ChannelInfo* dstChannels, uint8_t* dstData);
void CopyVertexChannels(uint64_t count, uint32_t mask, const VertexLayout& source, const uint8_t* srcData, const VertexLayout& destination,
                        uint8_t* dstData);

// Whether one component can be converted from one format to the other.
bool IsVertexFormatConversionSupported(int from, int to);

// The supported-dimension masks and the skinned-formats flag the choice reads.
struct VertexFormatCaps
{
    uint32_t dimensionMask[kVertexFormatCount] = {};
    bool skinnedMeshesKeepFormats = false;
};
VertexFormatCaps GetVertexFormatCaps(const GraphicsCaps& caps);

// Formats the device reads for every present channel; changedMask names the channels that differ.
void GetDeviceChannelFormats(const VertexFormatCaps& caps, const VertexLayout& layout, ChannelFormats& out, uint32_t& changedMask);

// Adjusts unsigned-normalized blend-weight bytes whose sum is within n of 255 so they sum to 255.
void CorrectBlendWeightSums(uint8_t* weights, uint32_t dimension, uint64_t count, uint32_t stride);
