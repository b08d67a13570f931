#pragma once
// Fixed records that commands carry whole (their fields in the order the writer fills them).

#include <cstdint>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ClientRenderSurface;
struct ClientComputeProgram;

struct ClearPayload
{
    uint32_t flags;
    float color[4];
    float depth;
    int32_t stencil;
};
static_assert(sizeof(ClearPayload) == 28);

struct StageCountPayload
{
    int32_t stage;
    int32_t count;
};

struct ConstantBufferPayload
{
    uint64_t key;
    uint64_t size;  // 0: no data
};

struct SurfaceFormatPayload
{
    int32_t format;
    ClientRenderSurface* surface;
};
static_assert(sizeof(SurfaceFormatPayload) == 16);

// The nine 32-bit arguments of UploadTexture2D, UploadTextureSubData2D, UploadTextureCube and
// UploadTexture3D, in the operation's order (the data size among them).
struct UploadWordsPayload
{
    uint32_t words[9];
};

struct UploadArrayPayload
{
    int32_t texture;
    uint64_t elementSize;
    int32_t words[6];
};
static_assert(sizeof(UploadArrayPayload) == 40);

struct SparseTexturePayload
{
    int32_t args[5];
    int32_t* result;  // two values, preset to 1 and 1
};
static_assert(sizeof(SparseTexturePayload) == 32);

struct SparseTilePayload
{
    int32_t texture, tileX, tileY, mip, size, rowPitch;
};

struct PresentPayload
{
    uint8_t signal;
    uint8_t zero[3];
    int32_t index;
    int32_t presentNumber;
};
static_assert(sizeof(PresentPayload) == 12);

struct ScreenshotPayload
{
    int32_t x, y, width, height;
    uint8_t* output;
    uint8_t* result;
};
static_assert(sizeof(ScreenshotPayload) == 32);

struct ReadbackImagePayload
{
    ImageReference* image;
    int32_t args[6];
    uint8_t* result;
};
static_assert(sizeof(ReadbackImagePayload) == 40);

struct BufferDataPayload
{
    GfxBuffer* buffer;
    uint32_t size;
    uint32_t hasData;
};

struct BufferWritePayload
{
    GfxBuffer* buffer;
    uint64_t offset;
    uint64_t bytes;
};

struct BufferRangesPayload
{
    GfxBuffer* buffer;
    int32_t flags;
    int32_t count;
    uint64_t firstByte;
    uint64_t endByte;
};
static_assert(sizeof(BufferRangesPayload) == 32);

struct DrawBuffersPayload
{
    GfxBuffer* indexBuffer;
    int32_t indexStride;
    int32_t streamCount;
    int32_t drawCount;
    VertexDeclaration* declaration;
};
static_assert(sizeof(DrawBuffersPayload) == 32);

struct DrawBuffersIndirectPayload
{
    GfxBuffer* indexBuffer;
    int32_t indexStride;
    int32_t streamCount;
    VertexDeclaration* declaration;
    int32_t drawCount;
    uint32_t argsBufferID;
    uint32_t argsOffset;
};

struct ComputeProgramPayload
{
    ClientComputeProgram* handle;
    uint64_t nameLength;
    uint64_t codeSize;
};

struct ResolveComputePayload
{
    ComputeProgram* program;
    ComputeKernelInfo* kernel;
    ComputeConstantBuffer* constantBuffers;
    ComputeResourceBindings* resources;
    uint32_t flags;
};

struct ComputeBufferUpdateEntry
{
    void* handle;
    int32_t offset;
    int32_t size;
    int32_t bindPoint;
};

struct NamePayload
{
    void* object;
    int32_t length;
};
