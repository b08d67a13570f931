#include "Runtime/Graphics/CubemapTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/CrunchedTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
bool IsCubeSizePOT(int32_t v) { return v == 0 || (v > 0 && (v & (v - 1)) == 0); }

bool IsCrunchedCubeFormat(TextureFormat f)
{
    return f == kTexFormatDXT1Crunched || f == kTexFormatDXT5Crunched || f == kTexFormatETC_RGB4Crunched || f == kTexFormatETC2_RGBA8Crunched;
}
} // namespace

GraphicsFormat GetUploadGraphicsFormat(TextureFormat format, int32_t storedColorSpace)
{
    return GetGraphicsFormat(format, GetActiveColorSpace() == kLinearColorSpace && storedColorSpace == 1);
}

bool UploadCubemapFaces(TextureID texture, const uint8_t* data, uint64_t size, uint64_t faceSize, int32_t width, int32_t height, int32_t mipCount,
                        GraphicsFormat format, uint32_t uploadFlags)
{
    uint8_t* decoded = nullptr;
    if ((uploadFlags & 4u) != 0)
    {
        uint32_t decodedSize = static_cast<uint32_t>(size);
        TextureFormat tf = GetTextureFormat(format);
        decoded = DecrunchTexture(data, decodedSize, tf, mipCount, width, height, 6, kMemTempAlloc, 0);
        if (decoded == nullptr)
            return false;
        data = decoded;
        size = decodedSize;
        faceSize = decodedSize / 6;
        uploadFlags &= ~1u;
    }
    (void)height;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->UploadTextureCube(texture, data, size, static_cast<int>(faceSize), width, format, mipCount, uploadFlags);
    if (decoded != nullptr)
        FreeWithLabel(decoded, kMemTempAlloc);
    return true;
}

Cubemap::Cubemap(MemLabelId label)
    : Texture2D(label)
    , m_SourceTextures(label)
{
    m_SourceTextures.resize_initialized(6, PPtr<Texture2D>());
}

bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount,
                          intptr_t nativeTexture, int32_t dimension)
{
    const int32_t npot = GetGraphicsCaps().npotSupport;
    if ((!IsCubeSizePOT(width) || !IsCubeSizePOT(height)) && (mipCount > 1 ? npot < 2 : npot < 1))
    {
        ErrorStringObject("NPOT Cubemaps are not supported", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, imageCount, mipCount, nativeTexture, dimension);
}

void Cubemap::UploadTexture(bool)
{
    if (GetGPUWidth() != GetGPUHeight() || m_ImageData == nullptr || m_ImageData->m_ImageCount != 6)
        ErrorStringObject("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
    if (m_ImageData == nullptr)
        return;
    UnshareTextureData();
    const TextureFormat format = m_ImageData->m_Format;
    const bool crunched = IsCrunchedCubeFormat(format) || (m_CreationFlags & kCrunchedFlag) != 0;
    const uint64_t faceSize = m_ImageData->m_ImageSize;
    const uint64_t total = crunched ? faceSize : 6 * faceSize;
    TextureImageData* forDevice = m_ImageData->Acquire();
    const GraphicsFormat gf = GetUploadGraphicsFormat(format, m_ColorSpace);
    const uint32_t flags = 1u | (crunched ? 4u : 0u);
    if (!UploadCubemapFaces(m_TexID, m_ImageData->GetData(), total, faceSize, GetGPUWidth(), GetGPUHeight(), m_MipCount, gf, flags))
    {
        ErrorStringObject("Decrunching failed.", GetInstanceID());
        forDevice->Release();
        return;
    }
    // The device drops this reference once it consumed the faces (at once on a direct device).
    forDevice->Release();
    TextureIdMap::Insert(m_TexID, this);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    Texture::ApplySettings();
    m_Uploaded = true;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseImageData();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = GetEffectiveFormat();
    if (IsAnyCompressedTextureFormat(format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_ImageData != nullptr && m_ImageData->m_ImageCount == 6 && m_ImageData->GetData() != nullptr)
    {
        UnshareTextureData();
        for (int32_t face = 0; face < 6; ++face)
            ImageBuildMipChain(m_ImageData->GetImageData(face), m_ImageData->m_Width, m_ImageData->m_Width, 1, m_ImageData->m_Format);
        return;
    }
    ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
}

void Cubemap::FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& request, int32_t)
{
    request.format = m_TextureFormat;
    request.filePath = ResolveStreamedTexturePath(m_StreamData.path);
    request.fileOffset = m_StreamData.offset;
    request.faceSize = static_cast<uint64_t>(m_CompleteImageSize);
    request.bytesPerImage = static_cast<uint64_t>(m_CompleteImageSize) * static_cast<uint64_t>(m_ImageCount);
    request.imageCount = 1;
    request.width = static_cast<uint32_t>(m_Width);
    request.height = static_cast<uint32_t>(m_Height);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    request.SetWrapClamp();
    request.flags &= static_cast<uint8_t>(~(kAsyncTextureConvertOnCPU | kAsyncTextureUploadSecond | kAsyncTextureHasMipMaps));
    if (HasMipMap())
        request.flags |= kAsyncTextureHasMipMaps;
    m_Uploaded = true;
}
