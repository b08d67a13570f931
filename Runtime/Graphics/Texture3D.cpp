#include "Runtime/Graphics/Texture3D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool IsPOTOrZeroValue(int32_t v) { return v == 0 || (v > 0 && (v & (v - 1)) == 0); }

int32_t FullMipCount(int32_t largest)
{
    int32_t count = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}

constexpr uint64_t kTwoGigabytes = 1ull << 31;

bool Has2DArrays() { return (GetGraphicsCaps().shaderCaps & kShaderCaps2DArray) != 0; }
bool HasCubeArrays() { return (GetGraphicsCaps().shaderCaps & kShaderCapsCubeArray) != 0; }
} // namespace

uint64_t ComputeTexture3DDataSize(int32_t levelCount, int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    const uint64_t bpp = GetBytesFromTextureFormat(format);
    uint64_t total = 0;
    for (int32_t i = 0; i < levelCount; ++i)
        total += bpp * (uint64_t)std::max(1, width >> i) * (uint64_t)std::max(1, height >> i) * (uint64_t)std::max(1, depth >> i);
    return total;
}

// ---- shared ----

MultiImageTexture::~MultiImageTexture()
{
    FreeData();
}

void MultiImageTexture::FreeData()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemTexture);
    m_Data = nullptr;
}

void MultiImageTexture::AdoptData(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount,
                                  uint8_t* data, uint64_t size)
{
    FreeData();
    DeleteDeviceTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = data;
    m_DataSize = size;
}

uint8_t* MultiImageTexture::AllocateData(uint64_t size, uint64_t extra, uint8_t fill)
{
    if (size + extra == 0)
        return nullptr;
    uint8_t* p = static_cast<uint8_t*>(MallocWithLabelOptions(static_cast<size_t>(size + extra), 32, kMemTexture,
                                                              kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (p != nullptr && fill != 0)
        std::memset(p, fill, static_cast<size_t>(size + extra));
    return p;
}

void MultiImageTexture::DeleteDeviceTexture()
{
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void MultiImageTexture::CleanupBeforeDestroy()
{
    DeleteDeviceTexture();
    Super::CleanupBeforeDestroy();
}

void MultiImageTexture::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & ~4) != 0 || m_Data != nullptr)
        if (!AwaitStreamedUpload())
            UploadTexture();
}

void MultiImageTexture::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void MultiImageTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_KeepOnDevice && !forceUnloadAll)
        return;
    DeleteDeviceTexture();
}

void MultiImageTexture::UploadToGfxDevice()
{
    if (m_KeepOnDevice)
        return;
    if (!ReloadFromDisk(m_Data, m_IsReadable))
        UploadTexture();
}

bool MultiImageTexture::ExtractImage(const ImageView& image, int32_t, int32_t, int32_t flags) const
{
    if (m_Data == nullptr)
        return false;
    const ImageView source(m_Width, m_Height, m_Width * (int32_t)GetBytesFromTextureFormat(m_Format), m_Format, m_Data);
    ImageBlit(image, source, flags);
    return true;
}

void MultiImageTexture::SetTexelSizeAfterRead()
{
    m_TexelSizeX = m_Width > 0 ? 1.0f / m_Width : 1.0f;
    m_TexelSizeY = m_Height > 0 ? 1.0f / m_Height : 1.0f;
}

void MultiImageTexture::CommonUploadEnd()
{
    TextureIdMap::Insert(m_TexID, this);
    ApplySettings();
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
    {
        FreeData();
        m_DataSize = 0;
    }
}

// ---- Texture3D ----

bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps)
{
    const int32_t npot = GetGraphicsCaps().npotSupport;
    const bool allPOT = IsPOTOrZeroValue(width) && IsPOTOrZeroValue(height) && IsPOTOrZeroValue(depth);
    if (!allPOT && (mipmaps ? npot != 2 : npot == 0))
    {
        ErrorStringObject(FormatString("NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth).c_str(), GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(FormatString("Invalid texture format (%d) for Texture3D", format).c_str(), GetInstanceID());
        return false;
    }
    if (IsAnyCompressedTextureFormat(format))
    {
        ErrorStringObject(FormatString("Texture3D does not support compressed formats (format %d)", format).c_str(), GetInstanceID());
        return false;
    }
    if ((uint32_t)width > 2048 || (uint32_t)height > 2048 || (uint32_t)depth > 2048)
    {
        ErrorStringObject(
            FormatString("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth, 2048).c_str(),
            GetInstanceID());
        return false;
    }
    const int32_t mipCount = mipmaps ? FullMipCount(std::max(width, std::max(height, depth))) : 1;
    const uint64_t size = ComputeTexture3DDataSize(mipCount, width, height, depth, format);
    if (size >= kTwoGigabytes)
    {
        ErrorStringObject(FormatString("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth).c_str(),
                          GetInstanceID());
        return false;
    }
    uint8_t* data = AllocateData(size, GetBytesFromTextureFormat(format), 0xCD);
    if (data == nullptr)
        return false;
    AdoptData(width, height, depth, format, mipCount, data, size);
    SetTexelSizeAfterRead();
    return true;
}

uint64_t Texture3D::ExpectedDataSize() const
{
    if (m_Width <= 0 || m_Height <= 0 || m_Depth <= 0 || m_Width > 2048 || m_Height > 2048 || m_Depth > 2048 || m_MipCount < 1 ||
        m_MipCount > 12 || !IsValidTextureFormat(m_Format) || IsAnyCompressedTextureFormat(m_Format))
        return 0;
    return ComputeTexture3DDataSize(m_MipCount, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::ApplySettings()
{
    m_TextureSettings.CheckFilterSupport(m_Format);
    Texture::ApplySettings();
}

void Texture3D::UploadTexture()
{
    if (!GetGraphicsCaps().has3DTextures)
        return;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, GetGraphicsFormat(m_Format, false), CountMipmaps(), 0);
    CommonUploadEnd();
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    ImageBuildMipChain(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& r, int32_t)
{
    r.format = m_Format;
    r.filePath = ResolveStreamedTexturePath(m_StreamData.path);
    r.fileOffset = m_StreamData.offset;
    r.width = (uint32_t)m_Width;
    r.height = (uint32_t)m_Height;
    r.depth = (uint32_t)GetImageCount();
    r.bytesPerImage = ComputeTexture3DDataSize((int32_t)r.MipCount(), m_Width, m_Height, m_Depth, m_Format);
    r.flags &= static_cast<uint8_t>(~(kAsyncTextureConvertOnCPU | kAsyncTextureUploadSecond | kAsyncTextureHasMipMaps));
    if (HasMipMap())
        r.flags |= kAsyncTextureHasMipMaps;
    m_Uploaded = true;
}

// ---- Texture2DArray ----

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!Has2DArrays())
    {
        ErrorStringObject("Texture2DArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(FormatString("Invalid texture format (%i) for Texture2DArray", format).c_str(), GetInstanceID());
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        ErrorStringObject(FormatString("Texture2DArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize).c_str(),
                          GetInstanceID());
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        ErrorStringObject(FormatString("Texture2DArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize).c_str(),
                          GetInstanceID());
        return false;
    }
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        ErrorStringObject(
            FormatString("Texture2DArray has out of range depth (got %i max supported %i)", depth, caps.maxTextureArraySlices).c_str(),
            GetInstanceID());
        return false;
    }
    const int32_t mipCount = mipmaps ? FullMipCount(std::max(width, height)) : 1;
    const uint64_t slice = ComputeMipChainSize(width, height, format, mipCount);
    const uint64_t total = slice * (uint64_t)depth;
    if (total >= kTwoGigabytes)
    {
        ErrorStringObject("Texture2DArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    uint8_t* data = AllocateData(total, 0, 0xFF);
    if (data == nullptr)
        return false;
    AdoptData(width, height, depth, format, mipCount, data, total);
    m_SliceSize = slice;
    SetTexelSizeAfterRead();
    return true;
}

uint64_t Texture2DArray::ExpectedDataSize() const
{
    if (m_Width <= 0 || m_Height <= 0 || m_Depth <= 0 || m_Width > 16384 || m_Height > 16384 || m_MipCount < 1 || m_MipCount > 15 ||
        !IsValidTextureFormat(m_Format))
        return 0;
    return ComputeMipChainSize(m_Width, m_Height, m_Format, m_MipCount) * (uint64_t)m_Depth;
}

void Texture2DArray::ApplySettings()
{
    m_TextureSettings.CheckFilterSupport(m_Format);
    Texture::ApplySettings();
}

void Texture2DArray::UploadTexture()
{
    if (!Has2DArrays() || m_Data == nullptr || m_SliceSize == 0)
        return;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->UploadTexture2DArray(m_TexID, m_Data, m_SliceSize, m_Width, m_Height, m_Depth, GetUploadGraphicsFormat(m_Format, m_ColorSpace),
                                     m_MipCount, 0);
    CommonUploadEnd();
}

void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
        return;
    }
    for (int32_t s = 0; s < m_Depth; ++s)
        ImageBuildMipChain(m_Data + s * m_SliceSize, m_Width, m_Height, 1, m_Format);
}

void Texture2DArray::FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& r, int32_t)
{
    r.format = m_Format;
    r.filePath = ResolveStreamedTexturePath(m_StreamData.path);
    r.fileOffset = m_StreamData.offset;
    r.width = (uint32_t)m_Width;
    r.height = (uint32_t)m_Height;
    r.depth = (uint32_t)GetImageCount();
    r.elementSize = m_SliceSize;
    r.bytesPerImage = ComputeMipChainSize(m_Width, m_Height, m_Format, (int32_t)r.MipCount()) * (uint64_t)r.depth;
    r.flags &= static_cast<uint8_t>(~(kAsyncTextureConvertOnCPU | kAsyncTextureUploadSecond | kAsyncTextureHasMipMaps));
    if (HasMipMap())
        r.flags |= kAsyncTextureHasMipMaps;
    m_Uploaded = true;
}

// ---- CubemapArray ----

bool CubemapArray::InitTexture(int32_t width, int32_t cubemapCount, TextureFormat format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!HasCubeArrays())
    {
        ErrorStringObject("TextureCubeArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(FormatString("Invalid texture format (%i) for TextureCubeArray", format).c_str(), GetInstanceID());
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        ErrorStringObject(FormatString("TextureCubeArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize).c_str(),
                          GetInstanceID());
        return false;
    }
    if (cubemapCount < 1 || (int64_t)cubemapCount * 6 > caps.maxTextureArraySlices)
    {
        ErrorStringObject(FormatString("TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
                                       caps.maxTextureArraySlices / 6)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    const int32_t mipCount = mipmaps ? FullMipCount(width) : 1;
    const uint64_t face = ComputeMipChainSize(width, width, format, mipCount);
    const uint64_t total = face * (uint64_t)cubemapCount * 6;
    if (total >= kTwoGigabytes)
    {
        ErrorStringObject("TextureCubeArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    uint8_t* data = AllocateData(total, 0, 0xFF);
    if (data == nullptr)
        return false;
    AdoptData(width, width, cubemapCount, format, mipCount, data, total);
    m_FaceSize = face;
    SetTexelSizeAfterRead();
    return true;
}

uint64_t CubemapArray::ExpectedDataSize() const
{
    if (m_Width <= 0 || m_Depth <= 0 || m_Width > 16384 || m_MipCount < 1 || m_MipCount > 15 || !IsValidTextureFormat(m_Format))
        return 0;
    return ComputeMipChainSize(m_Width, m_Width, m_Format, m_MipCount) * (uint64_t)m_Depth * 6;
}

void CubemapArray::UploadTexture()
{
    if (!HasCubeArrays() || m_Data == nullptr || m_FaceSize == 0)
        return;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->UploadTextureCubeArray(m_TexID, m_Data, m_FaceSize, m_Width, m_Depth, GetUploadGraphicsFormat(m_Format, m_ColorSpace), m_MipCount,
                                       0);
    CommonUploadEnd();
}

void CubemapArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed CubemapArray textures is not supported", GetInstanceID());
        return;
    }
    for (int32_t f = 0; f < m_Depth * 6; ++f)
        ImageBuildMipChain(m_Data + f * m_FaceSize, m_Width, m_Width, 1, m_Format);
}

void CubemapArray::FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& r, int32_t)
{
    r.format = m_Format;
    r.filePath = ResolveStreamedTexturePath(m_StreamData.path);
    r.fileOffset = m_StreamData.offset;
    r.width = (uint32_t)m_Width;
    r.height = (uint32_t)m_Width;
    r.depth = (uint32_t)GetImageCount();
    r.elementSize = m_FaceSize;
    r.cubeCount = (uint32_t)m_Depth;
    r.bytesPerImage = ComputeMipChainSize(m_Width, m_Width, m_Format, (int32_t)r.MipCount()) * (uint64_t)r.depth;
    r.flags &= static_cast<uint8_t>(~(kAsyncTextureConvertOnCPU | kAsyncTextureUploadSecond | kAsyncTextureHasMipMaps));
    if (HasMipMap())
        r.flags |= kAsyncTextureHasMipMaps;
    m_Uploaded = true;
}
