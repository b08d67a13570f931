#pragma once
// The Metal device's translation of the engine's format codes into Metal enumeration values, and the
// per-format questions texture upload, render surfaces, readback and pipelines ask. Pure tables.

#include <cstdint>

enum : uint32_t
{
    kMetalPixelFormatDepth32Float = 252,
    kMetalPixelFormatStencil8 = 253,
};

// convertedFormat: the texture format the upload must deliver (the input, or the one it is converted
// to first). 0 for codes without a Metal format.
uint32_t MetalPixelFormatForTextureFormat(int textureFormat, bool sRGB, int* convertedFormat);
uint32_t MetalPixelFormatForRenderTextureFormat(int renderTextureFormat, bool sRGB);
uint32_t MetalDepthPixelFormat(int depthFormat);
uint32_t MetalStencilPixelFormat(int depthFormat);
int TextureFormatForMetalPixelFormat(uint32_t pixelFormat);
uint32_t MetalPixelFormatBytesPerPixel(uint32_t pixelFormat);
uint32_t MetalPixelFormatBlockWidth(uint32_t pixelFormat);
bool IsMetalColorRenderFormat(uint32_t pixelFormat);
bool IsMetalBlendableFormat(uint32_t pixelFormat);
bool IsMetalPVRTCFormat(uint32_t pixelFormat);
uint32_t MetalVertexFormatForChannel(int channelFormat, int dimension);
uint32_t MetalVertexFormatForDataType(uint32_t dataType);
// The attribute's size rounded up to a power of two; vertexFormat (may be null) gets the format.
uint32_t MetalDataTypeVertexLayout(uint32_t dataType, uint32_t* vertexFormat);
