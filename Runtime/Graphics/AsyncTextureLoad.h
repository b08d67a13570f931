#pragma once
// Asynchronous loads of texture pixels kept in a resource file: the texture fills a pooled
// request, the request becomes one upload command of the AsyncUploadManager, the bytes land in the
// staging ring buffer, an optional job converts or re-lays them, and the upload callback creates
// the device texture. Also the deferred deletion of device textures whose upload is still pending.

#include <cstdint>

#include "Runtime/Graphics/AsyncUploadFence.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/CoreString.h"

class Texture;

// An image a request converts into or uploads from.
struct AsyncTextureImage
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t imageCount = 0;
    TextureFormat format = kTexFormatNone;
    uint32_t mipCount = 0;
};

enum AsyncTextureRequestFlags : uint8_t
{
    kAsyncTextureColorSpaceMask = 0x3,
    kAsyncTextureConvertOnCPU = 1u << 2,
    kAsyncTextureUploadSecond = 1u << 3,
    kAsyncTextureHasMipMaps = 1u << 4,
    kAsyncTextureDownscaleFallback = 1u << 5,
};

struct AsyncTextureLoadRequest
{
    TextureID textureID = 0;
    TextureID secondTextureID = 0;
    uint64_t bytesPerImage = 0;
    uint64_t faceSize = 0;
    uint64_t elementSize = 0;
    uint32_t imageCount = 1;
    uint32_t cubeCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t dataWidth = 0;
    uint32_t dataHeight = 0;
    float mipBias = 0.0f;
    TextureFormat format = kTexFormatNone;
    int32_t forcedFallbackFormat = 4;
    // Bits 0-7 mip count, 8-13 anisotropy, 14-17 dimension, 18-21 usage, 22-24 filter, 25-26 wrap U,
    // 27-28 wrap V, 29-30 wrap W.
    uint32_t settingsWord = 0;
    uint8_t flags = 0;
    uint8_t* stagingData = nullptr;
    uint8_t* transcodedData = nullptr;
    AsyncTextureImage secondImage;
    AsyncTextureImage mainImage;
    uint32_t fileOffset = 0;
    uint32_t totalSize = 0;
    int32_t mipsToSkip = 0;
    core::string filePath;
    core::string textureName;
    uint8_t jobKind = 0; // 0 none, 1 CPU conversion, 2 crunch decoding, 3 cube re-layout
    Texture* textureToNotify = nullptr;
    uint32_t payloadEnd = 0;
    uint32_t secondImageOffset = 0;

    uint32_t MipCount() const { return settingsWord & 0xFF; }
    void SetMipCount(uint32_t mips) { settingsWord = (settingsWord & ~0xFFu) | (mips & 0xFF); }
    int32_t Dimension() const { return static_cast<int32_t>((settingsWord >> 14) & 0xF); }
    int32_t Usage() const { return static_cast<int32_t>((settingsWord >> 18) & 0xF); }
    void SetWrapClamp() { settingsWord = (settingsWord & ~(0x3Fu << 25)) | (1u << 25) | (1u << 27) | (1u << 29); }
};

// Queues the load of a texture's streamed pixels; the texture keeps the fence.
AsyncUploadFence QueueAsyncTextureLoad(Texture& texture, int32_t mipsToSkip, bool notify);
// Deletes the device textures once the fence completed (at once when it already has).
void QueueTextureDeletionAfter(TextureID texture, TextureID secondTexture, const AsyncUploadFence& fence);
// Start-up and shutdown of the request pools.
void InitializeAsyncTextureLoadPools();
void CleanupAsyncTextureLoadPools();
// The file a stored m_StreamData path names, relative to the data folder; empty (refused) for an
// absolute path or one that climbs out with "..".
core::string ResolveStreamedTexturePath(const core::string& path);
