#pragma once
// Long-lived vertex formats: one per distinct channel layout, each handing out cached vertex
// declarations for the channel sets shaders ask for. Channels a layout lacks are bound to another
// texture coordinate of the layout or to the device's default vertex stream.

#include <cstdint>

#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

class GfxDevice;
struct GfxBuffer;

class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(const VertexChannelsInfo& channels);

    // The declaration for the requested channels; with an additional format (extra streams), built
    // without caching.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requestedMask, const MeshVertexFormat* additional = nullptr);
    // One more than the highest stream among the requested channels the format has (0 when none).
    uint32_t GetStreamCount(uint32_t mask) const;
    // The channel array a declaration for the mask is built from (tests and the device).
    VertexChannelsInfo BuildChannels(uint32_t mask, const MeshVertexFormat* additional) const;
    static int GetDeclarationSlot(uint32_t requestedMask, uint32_t availableMask);

    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    uint8_t GetStreamCountTotal() const { return m_StreamCount; }
    void ForgetDeclarations();

private:
    VertexChannelsInfo m_Channels;
    VertexDeclaration* m_Declarations[16] = {};
    uint32_t m_ChannelMask = 0;
    uint8_t m_StreamCount = 0;
};

// The format of a layout, created on first request and kept for the life of the program.
MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& channels);
size_t GetMeshVertexFormatCount();
// Drops every cached declaration (they belong to a device that is going away).
void ForgetMeshVertexFormatDeclarations();

// Formats declared once by channel mask (or channel array), resolved when the device exists.
class StaticVertexFormat
{
public:
    explicit StaticVertexFormat(uint32_t channelMask);
    explicit StaticVertexFormat(const VertexChannelsInfo& channels);
    MeshVertexFormat* GetFormat() const { return m_Format; }

    static void InitializeAll();
    static void CleanupAll();

private:
    bool m_HasChannels = false;
    uint32_t m_ChannelMask = 0;
    MeshVertexFormat* m_Format = nullptr;
    VertexChannelsInfo m_Channels;
};

// The system's static formats: masks 0x19 (seven users), 0x1F (two), 0x11, 0x3F and the explicit
// layout of TexCoord4 as Float x3.
enum StaticVertexFormatIndex
{
    kStaticFormat19 = 0,
    kStaticFormat1F = 7,
    kStaticFormat11 = 9,
    kStaticFormat3F = 10,
    kStaticFormatTexCoord4Float3 = 11,
    kStaticFormatCount = 12,
};
StaticVertexFormat& GetStaticVertexFormat(int index);

// Whether a declaration for the request binds a channel to the default stream.
bool NeedsDefaultVertexStream(uint32_t requestedMask, uint32_t availableMask);
// Appends the device's colour-type default buffer to the streams when needed; returns the count.
int AddDefaultVertexStream(GfxDevice& device, GfxBuffer** buffers, uint32_t* strides, int streamCount, int vertexCount, uint32_t requestedMask,
                           uint32_t availableMask);

// Sprite variant: missing channels bound to the colour-type default stream or, with splitFloat,
// Normal and Tangent to the float-type one.
void FillMissingChannels(ChannelInfo* out, const ChannelInfo* source, uint32_t mask, int firstDefaultStream, bool splitFloat);
VertexDeclaration* GetVertexDeclarationWithDefaults(GfxDevice& device, const ChannelInfo* source, uint32_t mask, int firstDefaultStream,
                                                    bool splitFloat);
uint32_t GetMissingChannelDefaults(uint32_t requestedMask, uint32_t availableMask);
int AddDefaultVertexStreams(GfxDevice& device, GfxBuffer** buffers, uint32_t* strides, int streamCount, int vertexCount, uint32_t requestedMask,
                            uint32_t availableMask, bool splitFloat);
