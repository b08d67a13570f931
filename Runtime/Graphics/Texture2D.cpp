#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/CrunchedTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/TextureImageCopy.h"
#include "Runtime/Graphics/TextureStreamingHooks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool IsPOT(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

int32_t NextPOT(int32_t v)
{
    if (v <= 0)
        return 0;
    int32_t p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

bool IsCrunchedFormat(TextureFormat f)
{
    return f == kTexFormatDXT1Crunched || f == kTexFormatDXT5Crunched || f == kTexFormatETC_RGB4Crunched || f == kTexFormatETC2_RGBA8Crunched;
}

uint32_t FormatPadding(TextureFormat format)
{
    return IsAnyCompressedTextureFormat(format) ? 0u : GetBytesFromTextureFormat(format);
}

int32_t LevelExtent(int32_t extent, int32_t level)
{
    const int32_t v = level < 31 ? extent >> level : 0;
    return v > 1 ? v : 1;
}

MemLabelId ImageDataLabel(const Object& owner)
{
    return owner.GetMemoryLabel().identifier == kMemTextureCache.identifier ? owner.GetMemoryLabel() : kMemTexture;
}

// The data padded to the device size: the last texel of each row repeated into the extra columns,
// the last row into the extra rows (block formats: whole block rows, extra blocks zero).
void PadInto(const TextureImageData& src, TextureImageData& dst)
{
    const TextureImageLayout from{const_cast<uint8_t*>(src.GetData()), src.m_ImageSize, src.m_Width, src.m_Height, src.m_Format, src.m_ImageCount,
                                  src.m_MipCount};
    const TextureImageLayout to{dst.GetData(), dst.m_ImageSize, dst.m_Width, dst.m_Height, dst.m_Format, dst.m_ImageCount, dst.m_MipCount};
    const bool compressed = IsAnyCompressedTextureFormat(src.m_Format);
    const uint32_t bpp = GetBytesFromTextureFormat(src.m_Format);
    for (int32_t image = 0; image < dst.m_ImageCount; ++image)
        for (int32_t mip = 0; mip < dst.m_MipCount; ++mip)
        {
            if (compressed)
            {
                CopyImageDataMip(from, to, image, mip, true, false);
                continue;
            }
            const int32_t sw = LevelExtent(src.m_Width, mip), sh = LevelExtent(src.m_Height, mip);
            const int32_t dw = LevelExtent(dst.m_Width, mip), dh = LevelExtent(dst.m_Height, mip);
            if (mip >= src.m_MipCount)
                break;
            const uint8_t* s = from.data + GetTextureImageLevelOffset(from, image, mip);
            uint8_t* d = to.data + GetTextureImageLevelOffset(to, image, mip);
            const size_t srcPitch = (size_t)sw * bpp, dstPitch = (size_t)dw * bpp;
            for (int32_t y = 0; y < dh; ++y)
            {
                uint8_t* row = d + y * dstPitch;
                const uint8_t* in = s + (size_t)std::min(y, sh - 1) * srcPitch;
                const int32_t copy = std::min(sw, dw);
                std::memcpy(row, in, (size_t)copy * bpp);
                for (int32_t x = copy; x < dw; ++x)
                    std::memcpy(row + (size_t)x * bpp, in + (size_t)(copy - 1) * bpp, bpp);
            }
        }
}
} // namespace

// ---- TextureImageData ----

TextureImageData* TextureImageData::Create(MemLabelId label, TextureFormat format, int32_t width, int32_t height, uint64_t imageSize,
                                           int32_t imageCount, int32_t mipCount, uint32_t options)
{
    TextureImageData* d = new TextureImageData(label);
    d->m_Format = format;
    d->m_Width = width;
    d->m_Height = height;
    d->m_ImageSize = imageSize;
    d->m_ImageCount = imageCount;
    d->m_MipCount = mipCount;
    if ((options & kAllocate) != 0)
    {
        d->m_Bytes.resize_uninitialized(static_cast<size_t>(imageSize * static_cast<uint64_t>(imageCount) + FormatPadding(format)));
        if ((options & kFill) != 0 && !d->m_Bytes.empty())
            std::memset(d->m_Bytes.data(), 0xCD, d->m_Bytes.size());
    }
    return d;
}

void TextureImageData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool TextureImageData::SameShape(const TextureImageData& o) const
{
    return m_Width == o.m_Width && m_Height == o.m_Height && m_Format == o.m_Format && m_ImageSize == o.m_ImageSize &&
           m_ImageCount == o.m_ImageCount && m_MipCount == o.m_MipCount;
}

bool GetImageLevelView(const TextureImageData& data, int32_t image, int32_t mipLevel, ImageView& out)
{
    if (data.GetByteCount() == 0 || IsAnyCompressedTextureFormat(data.m_Format) || image < 0 || image >= data.m_ImageCount)
        return false;
    const int32_t w = LevelExtent(data.m_Width, mipLevel), h = LevelExtent(data.m_Height, mipLevel);
    const uint64_t offset = data.m_ImageSize * (uint64_t)image + ComputeMipChainSize(data.m_Width, data.m_Height, data.m_Format, mipLevel);
    if (offset + ComputeTextureSize(w, h, data.m_Format) > data.GetByteCount())
        return false;
    out = ImageView(w, h, w * (int32_t)GetBytesFromTextureFormat(data.m_Format), data.m_Format, const_cast<uint8_t*>(data.GetData()) + offset);
    return true;
}

int32_t GetDeviceSize(int32_t size, bool hasMipMaps, TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t granularity = std::max(GetTextureFormatAlignment(format), 1);
    int32_t v = (size + granularity - 1) / granularity * granularity;
    if (IsAnyCompressedTextureFormat(format) && caps.npotSupport < 2 && caps.compressedTexturesNeedPOT)
        v = NextPOT(v);
    if (hasMipMaps ? caps.npotSupport == 2 : caps.npotSupport > 0)
        return v;
    return NextPOT(v);
}

bool UploadTexture2DData(const Texture2DUploadRequest& r)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return false;
    const uint8_t* data = r.data;
    uint64_t size = r.size;
    TextureFormat format = r.format;
    uint32_t flags = r.uploadFlags;
    uint8_t* decoded = nullptr;
    if (IsCrunchedFormat(format) || (flags & 4u) != 0)
    {
        if (data == nullptr)
            return false;
        uint32_t decodedSize = static_cast<uint32_t>(size);
        decoded = DecrunchTexture(data, decodedSize, format, r.mipCount, r.width, r.height, 1, kMemTempAlloc, 0);
        if (decoded == nullptr)
        {
            ErrorString(FormatString("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", r.width, r.height, r.format, r.mipCount)
                            .c_str());
            return false;
        }
        data = decoded;
        size = decodedSize;
        flags &= ~1u;
    }
    int32_t width = r.width, height = r.height;
    const int32_t limit = std::min(std::max(r.masterTextureLimit - r.mipsAlreadySkipped, 0), std::max(r.mipCount - 1, 0));
    uint32_t skippedBytes = 0;
    int skipped = 0;
    const bool fits = ComputeTextureMipSkipAndSize(limit, format, r.mipCount, skippedBytes, width, height, skipped, false,
                                                   [](int w, int h, int f) { return static_cast<uint32_t>(ComputeTextureSize(w, h, f)); });
    if (!fits)
    {
        // The texture cannot be made at any kept size: one recognisable texel instead.
        static const uint8_t kFallback[4] = {0xFF, 0x80, 0x80, 0xFF};
        device->UploadTexture2D(r.texture, 2, kFallback, 4, 1, 1, GetGraphicsFormat(kTexFormatARGB32, false), 1, flags);
    }
    else
    {
        const GraphicsFormat gf = GetGraphicsFormat(format, r.colorSpace == 1);
        const uint8_t* start = data != nullptr ? data + skippedBytes : nullptr;
        const uint64_t remaining = size > skippedBytes ? size - skippedBytes : 0;
        device->UploadTexture2D(r.texture, 2, start, remaining, width, height, gf, r.mipCount - skipped, flags);
    }
    if (decoded != nullptr)
        FreeWithLabel(decoded, kMemTempAlloc);
    return true;
}

// ---- Texture2D ----

Texture2D::Texture2D(MemLabelId label)
    : Texture(label)
{
    m_UnscaledTexID = CreateTextureIDForTexture();
}

Texture2D::~Texture2D()
{
    ReleaseImageData();
}

void Texture2D::ReleaseImageData()
{
    if (m_ImageData != nullptr)
        m_ImageData->Release();
    m_ImageData = nullptr;
}

TextureFormat Texture2D::GetEffectiveFormat() const
{
    if (m_ImageData != nullptr)
        return m_ImageData->m_Format;
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
    m_StreamingMipmaps = false;
    m_StreamingMipmapsPriority = 0;
    m_StreamingIndex = -1;
}

void Texture2D::GetTexelSize(float& x, float& y) const
{
    if (m_ScaledCopiesInUse && m_Width > 0 && m_Height > 0)
    {
        x = 1.0f / m_Width;
        y = 1.0f / m_Height;
        return;
    }
    Super::GetTexelSize(x, y);
}

bool Texture2D::IsNonPowerOfTwoSupported() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.compressedTexturesNeedPOT && IsAnyCompressedTextureFormat(GetEffectiveFormat()))
        return false;
    return HasMipMap() ? caps.npotSupport == 2 : caps.npotSupport > 0;
}

bool Texture2D::CanReloadPixels() const
{
    if (m_NoLongerReadable || (m_CreationFlags & kExternalTextureFlag) != 0)
        return false;
    if (m_ImageData != nullptr || m_IsReadable)
        return true;
    return HasPersistentSource();
}

void Texture2D::UnshareTextureData()
{
    if (m_ImageData == nullptr || m_ImageData->GetRefCount() == 1)
        return;
    TextureImageData* copy = TextureImageData::Create(kMemTexture, m_ImageData->m_Format, m_ImageData->m_Width, m_ImageData->m_Height,
                                                      m_ImageData->m_ImageSize, m_ImageData->m_ImageCount, m_ImageData->m_MipCount, 0);
    copy->m_Label = m_ImageData->m_Label;
    copy->m_Bytes.assign(m_ImageData->m_Bytes.begin(), m_ImageData->m_Bytes.end());
    m_ImageData->Release();
    m_ImageData = copy;
}

bool Texture2D::SetTextureData(TextureImageData* data)
{
    if (data == nullptr || (m_ImageData != nullptr && !m_ImageData->SameShape(*data)))
        return false;
    ReleaseImageData();
    m_ImageData = data->Acquire();
    return true;
}

bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount,
                            intptr_t nativeTexture, int32_t dimension)
{
    if (width > 16384 || height > 16384 || width < 0 || height < 0)
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(FormatString("Invalid texture format (%d) for Texture2D", format).c_str(), GetInstanceID());
        return false;
    }
    if (format >= kTexFormatRHalf && format <= kTexFormatRGB9e5Float &&
        !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(format, false), kUsageSample))
    {
        ErrorStringObject(FormatString("TextureFormat %d is not supported on this platform", format).c_str(), GetInstanceID());
        return false;
    }
    if (imageCount < 1)
        imageCount = 1;
    if (mipCount == -1)
        mipCount = (flags & kMipmapsFlag) != 0 ? CalculateMipMapCount(GetDeviceSize(width, true, format), GetDeviceSize(height, true, format)) : 1;
    uint64_t imageSize = 0;
    if (IsCrunchedFormat(format) || (flags & kCrunchedFlag) != 0)
        flags |= kCrunchedFlag;
    else
    {
        imageSize = (flags & kMipmapsFlag) != 0 ? ComputeMipChainSize(width, height, format, mipCount) : ComputeTextureSize(width, height, format);
        const uint64_t total = imageSize * static_cast<uint64_t>(imageCount);
        if (total > 0xFFFFFFFFull || total + FormatPadding(format) > 0xFFFFFFFFull)
            return false;
    }
    if (nativeTexture != 0)
    {
        if (GfxDevice* device = GetRealGfxDevicePtr())
            device->RegisterNativeTexture(m_TexID, nativeTexture, dimension);
        flags |= kExternalTextureFlag;
    }
    if ((flags & kCrunchedFlag) != 0)
    {
        if (format == kTexFormatDXT1)
            format = kTexFormatDXT1Crunched;
        else if (format == kTexFormatDXT5)
            format = kTexFormatDXT5Crunched;
        else if (format == kTexFormatETC_RGB4)
            format = kTexFormatETC_RGB4Crunched;
        else if (format == kTexFormatETC2_RGBA8)
            format = kTexFormatETC2_RGBA8Crunched;
    }
    InitTextureInternal(width, height, format, imageSize, flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int32_t width, int32_t height, TextureFormat format, uint64_t imageSize, uint32_t flags, int32_t imageCount,
                                    int32_t mipCount)
{
    // The streaming manager re-reads size, format and mip count when the texture comes back.
    NotifyTextureStreamingRemove(*this);
    if ((flags & kKeepDeviceTextureFlag) != 0)
        ReleaseImageData();
    else
    {
        ReleaseImageData();
        UnloadFromGfxDevice(false);
    }
    m_CreationFlags = flags;
    m_TextureDimension = 2;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = static_cast<int32_t>(imageSize);
    m_ImageCount = imageCount;
    m_GLWidth = GetDeviceSize(width, (flags & kMipmapsFlag) != 0, format);
    m_GLHeight = GetDeviceSize(height, (flags & kMipmapsFlag) != 0, format);
    m_MipCount = 1;
    if (mipCount >= 1 && CalculateMipMapCount(m_GLWidth, m_GLHeight) >= mipCount)
        m_MipCount = mipCount;
    if ((flags & kExternalTextureFlag) == 0)
    {
        const uint32_t options = TextureImageData::kAllocate | ((flags & kDontFillFlag) != 0 ? 0u : TextureImageData::kFill);
        m_ImageData = TextureImageData::Create(ImageDataLabel(*this), format, width, height, imageSize, imageCount, m_MipCount, options);
    }
    m_TexelSizeX = m_GLWidth > 0 ? 1.0f / m_GLWidth : 1.0f;
    m_TexelSizeY = m_GLHeight > 0 ? 1.0f / m_GLHeight : 1.0f;
    m_PowerOfTwo = IsPOT(GetDataWidth()) && IsPOT(GetDataHeight());
    NotifyTextureStreamingAdd(*this);
}

void Texture2D::ApplySettings()
{
    m_TextureSettings.CheckFilterSupport(GetEffectiveFormat());
    const int32_t cs = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), cs, GetSamplingMode(), !m_PowerOfTwo);
    if (m_ScaledCopiesInUse)
        m_TextureSettings.Apply(GetUnscaledTextureID(), GetDimension(), HasMipMap(), cs, GetSamplingMode(), !m_PowerOfTwo);
}

void Texture2D::UploadTexture(bool)
{
    if (m_ImageData == nullptr)
    {
        if ((m_CreationFlags & kExternalTextureFlag) != 0)
            WarningStringObject("You are trying to upload data for texture created with external texture pointer", GetInstanceID());
        else
            ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_ImageData->m_Width == 0 || m_ImageData->m_Height == 0)
        return;
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    GfxDevice* device = GetGfxDevicePtr();

    // Choose what goes to the device: the texture's own block, or copies at the device size.
    TextureImageData* main = nullptr;
    TextureImageData* second = nullptr;
    const TextureFormat format = m_ImageData->m_Format;
    const int32_t granularity = std::max(GetTextureFormatAlignment(format), 1);
    const bool granular = m_Width % granularity == 0 && m_Height % granularity == 0;
    if (granular && (m_PowerOfTwo || IsNonPowerOfTwoSupported()))
    {
        main = m_ImageData->Acquire();
        second = m_ImageData->Acquire();
        m_TexelSizeX = 1.0f / m_Width;
        m_TexelSizeY = 1.0f / m_Height;
    }
    else
    {
        const TextureFormat padFormat = format;
        const uint64_t padSize = ComputeMipChainSize(m_GLWidth, m_GLHeight, padFormat, m_MipCount);
        TextureImageData* padded = TextureImageData::Create(kMemTexture, padFormat, m_GLWidth, m_GLHeight, padSize, m_ImageData->m_ImageCount,
                                                            m_MipCount, TextureImageData::kAllocate);
        std::memset(padded->GetData(), 0, padded->GetByteCount());
        PadInto(*m_ImageData, *padded);
        if (m_LightmapFormat == 6)
        {
            main = padded;
            second = m_ImageData->Acquire();
        }
        else
        {
            const TextureFormat scaledFormat = IsAnyCompressedTextureFormat(format) ? kTexFormatRGBA32 : format;
            const uint64_t scaledSize = ComputeMipChainSize(m_GLWidth, m_GLHeight, scaledFormat, m_MipCount);
            TextureImageData* scaled = TextureImageData::Create(kMemTexture, scaledFormat, m_GLWidth, m_GLHeight, scaledSize,
                                                                m_ImageData->m_ImageCount, m_MipCount, TextureImageData::kAllocate);
            const TextureImageLayout from{m_ImageData->GetData(), m_ImageData->m_ImageSize, m_Width, m_Height, format, m_ImageData->m_ImageCount,
                                          m_ImageData->m_MipCount};
            const TextureImageLayout to{scaled->GetData(), scaledSize, m_GLWidth, m_GLHeight, scaledFormat, scaled->m_ImageCount, m_MipCount};
            for (int32_t image = 0; image < scaled->m_ImageCount; ++image)
                for (int32_t mip = 0; mip < m_MipCount; ++mip)
                    CopyImageDataMip(from, to, image, mip, false, true);
            main = scaled;
            second = padded;
        }
    }
    if (m_LightmapFormat == 6)
    {
        m_GLWidth = main->m_Width;
        m_GLHeight = main->m_Height;
        m_TexelSizeX = 1.0f / m_GLWidth;
        m_TexelSizeY = 1.0f / m_GLHeight;
    }
    int32_t mipCount = m_MipCount;
    if (device != nullptr)
    {
        const uint32_t renderer = device->GetRenderer();
        const GraphicsCaps& caps = GetGraphicsCaps();
        if ((renderer == 8 || renderer == 11 || renderer == 17) && !caps.gles.hasMipMaxLevel && !caps.gles.hasTextureMaxLevel)
            mipCount = HasMipMap() ? CalculateMipMapCount(main->m_Width, main->m_Height) : 1;
    }
    mipCount = std::min(mipCount, main->m_MipCount);
    uint32_t uploadFlags = 1u;
    if (m_IsReadable)
        uploadFlags |= 2u;
    if (IsCrunchedFormat(format) || (m_CreationFlags & kCrunchedFlag) != 0)
        uploadFlags |= 4u;
    if ((m_CreationFlags & kPassThroughFlag) != 0)
        uploadFlags |= 8u;

    Texture2DUploadRequest r;
    r.texture = m_TexID;
    r.data = main->GetData();
    r.size = main->m_ImageSize;
    r.width = main->m_Width;
    r.height = main->m_Height;
    r.mipCount = mipCount;
    r.format = main->m_Format;
    r.uploadFlags = uploadFlags;
    r.usage = m_LightmapFormat;
    r.colorSpace = GetActiveTextureColorSpace();
    r.masterTextureLimit = Texture::GetMasterTextureLimit();
    r.padded = m_LightmapFormat == 6 && (main->m_Width > m_Width || main->m_Height > m_Height);
    UploadTexture2DData(r);
    TextureIdMap::Insert(m_TexID, this);
    const int32_t cs = GetActiveTextureColorSpace();
    m_TextureSettings.CheckFilterSupport(format);
    m_TextureSettings.Apply(m_TexID, 2, mipCount > 1, cs, GetSamplingMode(), !IsPOT(main->m_Width) || !IsPOT(main->m_Height));
    m_Uploaded = true;
    // The device drops this reference once it consumed the upload (at once on a direct device).
    main->Release();

    if (m_LightmapFormat == 6 || (m_Width == m_GLWidth && m_Height == m_GLHeight))
    {
        second->Release();
        m_ScaledCopiesInUse = false;
    }
    else
    {
        m_ScaledCopiesInUse = true;
        Texture2DUploadRequest s = r;
        s.texture = m_UnscaledTexID;
        s.data = second->GetData();
        s.size = second->m_ImageSize;
        s.width = second->m_Width;
        s.height = second->m_Height;
        s.format = second->m_Format;
        s.mipCount = std::min(mipCount, second->m_MipCount);
        s.uploadFlags = 1u;
        s.padded = second->m_Width > m_Width || second->m_Height > m_Height;
        UploadTexture2DData(s);
        TextureIdMap::Insert(m_UnscaledTexID, this);
        m_TextureSettings.Apply(m_UnscaledTexID, 2, s.mipCount > 1, cs, GetSamplingMode(), !IsPOT(second->m_Width) || !IsPOT(second->m_Height));
        second->Release();
    }
    if (device != nullptr)
        device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseImageData();
}

bool Texture2D::UploadImageDirect(const ImageView& image, uint32_t flags)
{
    if (m_ImageData != nullptr || image.GetWidth() != m_Width || image.GetHeight() != m_Height || image.GetFormat() != m_TextureFormat)
        return false;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return false;
    if (m_Uploaded && !GetGraphicsCaps().disallowPartialTextureUpdates)
    {
        device->UploadTextureSubData2D(m_TexID, image.GetData(), (size_t)image.GetHeight() * image.GetRowBytes(), 0, 0, 0, image.GetWidth(),
                                       image.GetHeight(), GetGraphicsFormat(image.GetFormat(), GetActiveTextureColorSpace() == 1));
        return true;
    }
    if (!m_Uploaded)
        TextureIdMap::Insert(m_TexID, this);
    Texture2DUploadRequest r;
    r.texture = m_TexID;
    r.data = image.GetData();
    r.size = (uint64_t)image.GetHeight() * image.GetRowBytes();
    r.width = image.GetWidth();
    r.height = image.GetHeight();
    r.format = image.GetFormat();
    r.uploadFlags = flags;
    r.usage = m_LightmapFormat;
    r.colorSpace = GetActiveTextureColorSpace();
    UploadTexture2DData(r);
    ApplySettings();
    m_Uploaded = true;
    return true;
}

void Texture2D::RebuildMipMap()
{
    if ((m_CreationFlags & kMipmapsFlag) == 0 && !HasMipMap())
        return;
    if (IsAnyCompressedTextureFormat(GetEffectiveFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_ImageData == nullptr || m_ImageData->GetData() == nullptr)
        return;
    UnshareTextureData();
    for (int32_t image = 0; image < m_ImageData->m_ImageCount; ++image)
        ImageBuildMipChain(m_ImageData->GetImageData(image), m_ImageData->m_Width, m_ImageData->m_Height, 1, m_ImageData->m_Format);
}

void Texture2D::DeleteGfxTexture()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DeleteTexture(m_TexID);
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_NoLongerReadable && !forceUnloadAll)
        return;
    GfxDevice* device = GetGfxDevicePtr();
    if (!m_Uploaded)
    {
        if ((m_CreationFlags & kExternalTextureFlag) != 0 && m_TexID != 0)
            if (GfxDevice* real = GetRealGfxDevicePtr())
                real->UnregisterNativeTexture(m_TexID);
    }
    else
    {
        if (device != nullptr)
            device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
    if (m_ScaledCopiesInUse)
    {
        if (device != nullptr)
            device->DeleteTexture(m_UnscaledTexID);
        m_ScaledCopiesInUse = false;
    }
}

void Texture2D::UploadToGfxDevice()
{
    if (m_NoLongerReadable)
        return;
    if (m_ImageData == nullptr && !m_IsReadable && ReloadFromDisk(nullptr, false) && m_ImageData == nullptr)
        return;
    UploadTexture();
}

bool Texture2D::ExtractImage(const ImageView& image, int32_t imageIndex, int32_t mipLevel, int32_t flags) const
{
    ImageView source;
    if (m_ImageData == nullptr || !GetImageLevelView(*m_ImageData, imageIndex, mipLevel, source))
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    ImageBlit(image, source, flags);
    return true;
}

void Texture2D::CleanupBeforeDestroy()
{
    NotifyTextureStreamingRemove(*this);
    if (IsAsyncUploadComplete())
        UnloadFromGfxDevice(true);
    else
        QueueTextureDeletionAfter(m_TexID, m_ScaledCopiesInUse ? m_UnscaledTexID : 0, m_UploadFence);
    TextureIdMap::Remove(m_UnscaledTexID);
    FreeTextureIDOfTexture(m_UnscaledTexID);
    m_UnscaledTexID = 0;
    Super::CleanupBeforeDestroy();
}

void Texture2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 0x20) != 0)
        return;
    if (!AwaitStreamedUpload() && m_ImageData != nullptr)
        UploadTexture();
    NotifyTextureStreamingAdd(*this);
}

void Texture2D::PrepareAfterLoad()
{
    Super::PrepareAfterLoad();
    if (m_StreamData.path.empty())
        return;
    const int32_t lastLevel = std::max(CountMipmaps() - 1, 0);
    int32_t levels = std::clamp(Texture::GetMasterTextureLimit(), 0, lastLevel);
    const TextureStreamingClientHooks& hooks = GetTextureStreamingClientHooks();
    if (m_StreamingMipmaps && hooks.isStreamingActive != nullptr && hooks.isStreamingActive())
    {
        // A streamed texture starts at the level the manager holds for it, else at its smallest.
        const int32_t held = hooks.getWantedLevel != nullptr ? hooks.getWantedLevel(*this) : -1;
        const int32_t reduction = hooks.getMaxLevelReduction != nullptr ? hooks.getMaxLevelReduction() : 0;
        levels = std::clamp(held >= 0 ? held : lastLevel, 0, std::max(reduction, Texture::GetMasterTextureLimit()));
        levels = std::min(levels, lastLevel);
    }
    BeginAsyncStreamedUpload(levels, true);
}

bool Texture2D::RequestStreamingMipLevel(int32_t level)
{
    level = std::clamp(level, 0, std::max(CountMipmaps() - 1, 0));
    if (!BeginAsyncStreamedUpload(level, false))
        return false;
    m_StreamingRequestedLevel = level;
    return true;
}

bool Texture2D::IsRequestedStreamingMipLevelLoaded() const
{
    return IsAsyncUploadComplete();
}

uint64_t Texture2D::GetStorageMemorySize() const
{
    if (m_ImageData != nullptr && m_ImageData->GetByteCount() != 0)
        return m_ImageData->m_ImageSize * static_cast<uint64_t>(std::max(m_ImageData->m_ImageCount, 1));
    uint64_t size = 0;
    for (int32_t mip = 0; mip < std::max(CountMipmaps(), 1); ++mip)
        size += static_cast<uint64_t>(ComputeTextureSize(std::max(1, m_Width >> mip), std::max(1, m_Height >> mip), GetEffectiveFormat()));
    return size * static_cast<uint64_t>(std::max(m_ImageCount, 1));
}

bool Texture2D::AwaitStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    if (m_TextureFormat != -1)
        NotifyTextureStreamingAdd(*this);
    if ((m_GLWidth != m_Width || m_GLHeight != m_Height) && m_LightmapFormat != 6)
        TextureIdMap::Insert(GetUnscaledTextureID(), this);
    const bool result = Super::AwaitStreamedUpload();
    ReleaseImageData();
    return result;
}

void Texture2D::FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& request, int32_t mipsToSkip)
{
    const TextureFormat format = m_TextureFormat;
    int32_t mipCount = CountMipmaps();
    int32_t width = m_Width, height = m_Height;
    uint32_t offset = m_StreamData.offset;
    int skipped = 0;
    if (mipsToSkip > 0 && !IsCrunchedFormat(format))
    {
        ComputeTextureMipSkipAndSize(mipsToSkip, format, mipCount, offset, width, height, skipped, false,
                                     [](int w, int h, int f) { return static_cast<uint32_t>(ComputeTextureSize(w, h, f)); });
        mipCount -= skipped;
    }
    request.format = format;
    request.mainImage.format = format;
    request.secondImage.format = format;
    request.filePath = ResolveStreamedTexturePath(m_StreamData.path);
    request.fileOffset = offset;
    request.width = static_cast<uint32_t>(width);
    request.height = static_cast<uint32_t>(height);
    request.mipsToSkip = skipped;
    if (IsCrunchedFormat(format))
        request.bytesPerImage = m_StreamData.size;
    else
        request.bytesPerImage = mipCount > 1 ? ComputeMipChainSize(width, height, format, mipCount) : ComputeTextureSize(width, height, format);
    request.imageCount = static_cast<uint32_t>(std::max(m_ImageCount, 1));
    if (mipCount > 1)
        request.flags |= kAsyncTextureHasMipMaps;
    const int32_t granularity = std::max(GetTextureFormatAlignment(format), 1);
    const int32_t deviceW = GetDeviceSize(width, mipCount > 1, format), deviceH = GetDeviceSize(height, mipCount > 1, format);
    if (width % granularity == 0 && height % granularity == 0 && ((IsPOT(width) && IsPOT(height)) || IsNonPowerOfTwoSupported()))
    {
        m_TexelSizeX = 1.0f / std::max(m_Width, 1);
        m_TexelSizeY = 1.0f / std::max(m_Height, 1);
    }
    else
    {
        request.flags |= kAsyncTextureConvertOnCPU;
        const TextureFormat mainFormat = IsAnyCompressedTextureFormat(format) ? kTexFormatRGBA32 : format;
        request.mainImage = {nullptr, ComputeMipChainSize(deviceW, deviceH, mainFormat, mipCount), (uint32_t)deviceW, (uint32_t)deviceH,
                             request.imageCount, mainFormat, (uint32_t)mipCount};
        request.secondImage = {nullptr, ComputeMipChainSize(deviceW, deviceH, format, mipCount), (uint32_t)deviceW, (uint32_t)deviceH,
                               request.imageCount, format, (uint32_t)mipCount};
        if (m_LightmapFormat == 6)
        {
            m_GLWidth = deviceW;
            m_GLHeight = deviceH;
        }
    }
    if ((deviceW != width || deviceH != height) && m_LightmapFormat != 6)
    {
        request.flags |= kAsyncTextureUploadSecond;
        m_ScaledCopiesInUse = true;
        request.secondTextureID = GetUnscaledTextureID();
    }
    request.SetMipCount(static_cast<uint32_t>(mipCount));
    request.mainImage.mipCount = request.secondImage.mipCount = static_cast<uint32_t>(mipCount);
    m_Uploaded = true;
}

bool Texture2D::StoredImageSize(uint64_t& total) const
{
    if (m_Width < 0 || m_Height < 0 || m_Width > 16384 || m_Height > 16384 || m_ImageCount < 0 || m_CompleteImageSize < 0 || m_MipCount < 1)
        return false;
    if (!IsValidTextureFormat(m_TextureFormat) && !(m_Width == 0 && m_Height == 0))
        return false;
    total = static_cast<uint64_t>(m_CompleteImageSize) * static_cast<uint64_t>(m_ImageCount);
    if (!IsCrunchedFormat(m_TextureFormat) && m_Width > 0 && m_Height > 0)
    {
        // The stored image size must be the one the header's size, format and mips give.
        const uint64_t chain = ComputeMipChainSize(m_Width, m_Height, m_TextureFormat, m_MipCount);
        const uint64_t single = ComputeTextureSize(m_Width, m_Height, m_TextureFormat);
        if (static_cast<uint64_t>(m_CompleteImageSize) != chain && !(m_MipCount == 1 && static_cast<uint64_t>(m_CompleteImageSize) == single))
            return false;
    }
    return total <= 0xFFFFFFFFull;
}

void Texture2D::PrepareReadImageData(uint32_t byteCount, bool wantPixels)
{
    if (IsCrunchedFormat(m_TextureFormat))
        m_CreationFlags |= kCrunchedFlag;
    const bool mips = m_MipCount > 1;
    m_GLWidth = GetDeviceSize(m_Width, mips, m_TextureFormat);
    m_GLHeight = GetDeviceSize(m_Height, mips, m_TextureFormat);
    ReleaseImageData();
    UnloadFromGfxDevice(false);
    m_TextureDimension = m_TextureDimension == 0 && m_Width > 0 ? 2 : m_TextureDimension;
    uint64_t expected = 0;
    const bool valid = StoredImageSize(expected);
    if (!valid || (byteCount != 0 && byteCount != expected))
    {
        // A header that does not describe the stored bytes: keep the texture empty.
        ErrorStringObject(FormatString("Texture '%s': stored image data (%u bytes) does not match its size, format and mip count", GetName(), byteCount)
                              .c_str(),
                          GetInstanceID());
        m_Width = m_Height = 0;
        m_CompleteImageSize = 0;
        m_ImageCount = 0;
        m_MipCount = 1;
        m_TextureFormat = -1;
        m_GLWidth = m_GLHeight = 0;
        return;
    }
    if (m_Width > 0 && m_Height > 0)
    {
        const uint32_t options = wantPixels ? TextureImageData::kAllocate : 0u;
        m_ImageData = TextureImageData::Create(ImageDataLabel(*this), m_TextureFormat, m_Width, m_Height, static_cast<uint64_t>(m_CompleteImageSize),
                                               m_ImageCount, m_MipCount, options);
        if (wantPixels && byteCount == 0 && !m_ImageData->m_Bytes.empty())
            std::memset(m_ImageData->GetData(), 0, m_ImageData->GetByteCount());
        if (!wantPixels && m_StreamData.path.empty())
            ReleaseImageData();
    }
    m_TexelSizeX = m_GLWidth > 0 ? 1.0f / m_GLWidth : 1.0f;
    m_TexelSizeY = m_GLHeight > 0 ? 1.0f / m_GLHeight : 1.0f;
    m_PowerOfTwo = IsPOT(m_Width) && IsPOT(m_Height);
}

void Texture2D::SwapImageBytesAfterRead()
{
    uint8_t* p = m_ImageData->GetData();
    const size_t n = m_ImageData->GetByteCount() - FormatPadding(m_TextureFormat);
    if (m_TextureFormat == kTexFormatARGB4444 || m_TextureFormat == kTexFormatRGB565 || m_TextureFormat == kTexFormatRGBA4444)
        for (size_t i = 0; i + 1 < n; i += 2)
            std::swap(p[i], p[i + 1]);
    else if (m_TextureFormat == kTexFormatARGBFloat)
        for (size_t i = 0; i + 3 < n; i += 4)
        {
            std::swap(p[i], p[i + 3]);
            std::swap(p[i + 1], p[i + 2]);
        }
}
