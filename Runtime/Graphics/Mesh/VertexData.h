#pragma once
// The CPU-side vertex store of meshes and generated geometry. Fourteen fixed channels, each with a
// component format and count, spread over up to four interleaved streams that share one data
// block. The same layout without a block (VertexLayout) describes device layouts and conversion
// targets. The block carries 16 bytes of zeroed slack past its end so that 16-byte vector loads at
// the last vertex stay inside it.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

enum ShaderChannel : int
{
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelTangent = 2,
    kShaderChannelColor = 3,
    kShaderChannelTexCoord0 = 4,
    kShaderChannelTexCoord1 = 5,
    kShaderChannelTexCoord7 = 11,
    kShaderChannelBlendWeights = 12,
    kShaderChannelBlendIndices = 13,
};
inline constexpr uint32_t kAllChannelsMask = 0x3FFF;

enum VertexFormat : int
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2,
    kVertexFormatUNorm8 = 3,
    kVertexFormatSNorm8 = 4,
    kVertexFormatUNorm16 = 5,
    kVertexFormatSNorm16 = 6,
    kVertexFormatUInt8 = 7,
    kVertexFormatSInt8 = 8,
    kVertexFormatUInt16 = 9,
    kVertexFormatSInt16 = 10,
    kVertexFormatUInt32 = 11,
    kVertexFormatSInt32 = 12,
    kVertexFormatCount = 13,
};

// One channel: stream, offset, format, dimension (low 4 bits the component count, high 4 bits
// carried unchanged). The 14 of a layout are the device's vertex-declaration key.
typedef VertexChannelsInfo::Channel ChannelInfo;

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;
    bool operator==(const StreamInfo& o) const { return channelMask == o.channelMask && offset == o.offset && stride == o.stride; }
};

struct ChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0;
};

struct ChannelFormats
{
    ChannelFormat channels[kVertexChannelCount];
};

// Placement order of channels: byte i is (stream << 4) | channel.
struct MeshStreamLayout
{
    uint8_t order[kVertexChannelCount];
};

// Byte size of one component; 0 for numbers outside the table.
uint32_t GetVertexFormatSize(int format);
// "vertices", "normals", ... "blend indices".
const char* GetChannelName(int channel);
const ChannelFormats& GetDefaultChannelFormats();
// Byte i = i: every channel in stream 0 in channel order.
MeshStreamLayout GetDefaultStreamLayout();

inline uint32_t GetChannelSize(const ChannelInfo& c)
{
    return static_cast<uint8_t>(GetVertexFormatSize(c.format) * (c.dimension & 15));
}
inline bool IsChannelPresent(const ChannelInfo& c)
{
    return (c.stream | c.offset | c.format | c.dimension) != 0;
}

class VertexLayout
{
public:
    VertexLayout() = default;

    // Recomputes streams, totals and the batchable flag from the channels and vertex count.
    void UpdateStreams();
    void UpdateLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const MeshStreamLayout& order, const ChannelFormats& formats);
    void InitSingleChannel(uint32_t vertexCount, int channel, ChannelFormat format);
    bool HasChannelOrder() const;
    MeshStreamLayout GetStreamLayout() const;
    ChannelFormats GetChannelFormats() const;
    // Channels and streams byte for byte.
    bool SameLayout(const VertexLayout& o) const;
    // Copies the layout part (and the owner label of records); nothing for self-assignment.
    void CopyLayoutFrom(const VertexLayout& o);

    uint32_t GetVertexCount() const { return vertexCount; }
    uint32_t GetChannelMask() const { return channelMask; }
    uint64_t GetDataSize() const { return dataSize; }
    uint32_t GetVertexSize() const { return vertexSize; }
    bool HasChannel(int channel) const { return (channelMask >> channel) & 1u; }
    const ChannelInfo& GetChannel(int channel) const { return channels.channels[channel]; }
    ChannelInfo& GetChannel(int channel) { return channels.channels[channel]; }
    const StreamInfo& GetStream(int stream) const { return streams[stream]; }
    const VertexChannelsInfo& GetChannels() const { return channels; }
    // Byte offset of the channel inside the block (stream offset + channel offset).
    uint32_t GetChannelOffset(int channel) const { return streams[channels.channels[channel].stream & 3].offset + channels.channels[channel].offset; }
    uint32_t GetChannelStride(int channel) const { return streams[channels.channels[channel].stream & 3].stride; }
    // False when a stored layout could make readers leave the block: a stream above 3, a channel
    // reaching past its stream's stride, a stride above 255 or a block size unlike the layout's.
    bool IsValid(uint64_t blockSize) const;

    VertexChannelsInfo channels;
    StreamInfo streams[kVertexStreamCount];
    uint32_t vertexSize = 0;
    uint32_t channelMask = 0;
    uint32_t vertexCount = 0;
    uint64_t dataSize = 0;
    bool batchable = true;
};

// The present Vertex, Normal and Tangent are Float 3, 3, 4 packed from offset 0 of stream 0, and
// the present Color..TexCoord7 follow back to back in stream 0 with a total size divisible by 4.
bool IsBatchableVertexLayout(const VertexLayout& layout);

// Places the channels of mask (formats given) in stream 0 and makes each channel of aliasMask a
// copy of the last channel placed before it. Returns the stride.
uint32_t MakeInterleavedChannels(ChannelInfo* out, const ChannelFormats& formats, uint32_t mask, uint32_t aliasMask);
uint32_t MakeInterleavedChannels(ChannelInfo* out, const ChannelFormats& formats, uint32_t mask, uint32_t defaultMask, uint32_t aliasMask);
uint32_t MakeInterleavedChannels(ChannelInfo* out, uint32_t mask, uint32_t aliasMask);

// Blocks of size + 16 bytes, 32-byte aligned, zeroed, label 15; none for size 0.
uint8_t* AllocateVertexDataBlock(uint64_t size);
uint8_t* ReallocateVertexDataBlock(uint8_t* block, uint64_t newSize, uint64_t oldSize);
void FreeVertexDataBlock(uint8_t* block);

class VertexData : public VertexLayout
{
public:
    VertexData() = default;
    // A copy of the source's vertices of mask in the given order and formats. These copies and
    // CopyFrom keep a source without a block (vertices in a resource file) without one.
    VertexData(MemLabelId owner, const VertexData& source, uint32_t mask, const MeshStreamLayout& order, const ChannelFormats& formats);
    // A copy in the source's own order and formats.
    VertexData(MemLabelId owner, const VertexData& source, uint32_t mask);
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;
    ~VertexData();

    void Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const MeshStreamLayout& order, const ChannelFormats& formats);
    void Swap(VertexData& other);
    void FreeData();
    void SetChannelsToDefault(uint64_t first, uint64_t count, uint32_t mask);
    void SwapEndianness();
    // Layout and a copy of the block.
    void CopyFrom(const VertexData& other);

    uint8_t* GetDataPtr() { return data; }
    const uint8_t* GetDataPtr() const { return data; }
    uint8_t* GetChannelDataPtr(int channel) { return data != nullptr ? data + GetChannelOffset(channel) : nullptr; }
    const uint8_t* GetChannelDataPtr(int channel) const { return data != nullptr ? data + GetChannelOffset(channel) : nullptr; }
    MemLabelId GetOwnerLabel() const { return ownerLabel; }
    void SetOwnerLabel(MemLabelId label) { ownerLabel = label; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }

    // After a read: replaces the block by its new contents (the layout already updated).
    void AdoptBlock(uint8_t* block) { FreeVertexDataBlock(data); data = block; }

private:
    MemLabelId ownerLabel = kMemVertexData;
    uint8_t* data = nullptr;
};
