// vivov: own unit
// Texture2D pixel access in main memory: single pixels, blocks, 32-bit colour levels, raw bytes,
// read-back of the active render target, resizing and applying the changes to the device.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CrunchedTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const ColorRGBAf kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool IsCrunchedPixelFormat(TextureFormat f)
{
    return f == kTexFormatDXT1Crunched || f == kTexFormatDXT5Crunched || f == kTexFormatETC_RGB4Crunched || f == kTexFormatETC2_RGBA8Crunched;
}

int32_t PixelLevelExtent(int32_t extent, int32_t level)
{
    const int32_t v = level < 31 ? extent >> level : 0;
    return v > 1 ? v : 1;
}

// The level's bytes inside one image (any format, compressed included).
const uint8_t* LevelBytes(const TextureImageData& data, int32_t image, int32_t mip)
{
    const uint64_t offset = data.m_ImageSize * static_cast<uint64_t>(image) + ComputeMipChainSize(data.m_Width, data.m_Height, data.m_Format, mip);
    const uint64_t need = ComputeTextureSize(PixelLevelExtent(data.m_Width, mip), PixelLevelExtent(data.m_Height, mip), data.m_Format);
    if (data.GetData() == nullptr || offset + need > data.GetByteCount())
        return nullptr;
    return data.GetData() + offset;
}

const char* const kNotReadableMessage =
    "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.";
} // namespace

bool Texture2D::CheckPixelAccess() const
{
    if (m_ImageData != nullptr && m_ImageData->m_Width != 0 && m_ImageData->m_Height != 0)
        return true;
    core::string message;
    if (m_ImageData != nullptr)
        message = FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_ImageData->m_Width, m_ImageData->m_Height);
    else if (IsReadable())
        message = FormatString("Texture '%s' has no data", GetName());
    else
        message = FormatString(kNotReadableMessage, GetName());
    LogMessageOnce(message.c_str(), kError, GetInstanceID());
    return false;
}

bool Texture2D::GetWritableImageLevelView(int32_t image, int32_t mipLevel, ImageView& out)
{
    if (m_ImageData == nullptr)
        return false;
    UnshareTextureData();
    IncrementUpdateCount();
    return GetImageLevelView(*m_ImageData, image, mipLevel, out);
}

void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess())
        return;
    if (image < 0 || image >= m_ImageData->m_ImageCount)
    {
        ErrorStringObject(FormatString("SetPixel called on an undefined image (valid values are 0 - %d", m_ImageData->m_ImageCount - 1).c_str(),
                          GetInstanceID());
        return;
    }
    ImageView view;
    if (!GetWritableImageLevelView(image, 0, view))
    {
        if (IsAnyCompressedTextureFormat(m_ImageData->m_Format))
            ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats", GetInstanceID());
        else
            ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    SetPixelAddressed(view, x, y, m_TextureSettings.m_WrapU == 1, m_TextureSettings.m_WrapV == 1, color);
}

ColorRGBAf Texture2D::GetPixel(int32_t image, int32_t x, int32_t y) const
{
    if (!CheckPixelAccess())
        return kOpaqueWhite;
    if (image < 0 || image >= m_ImageData->m_ImageCount)
    {
        ErrorStringObject(FormatString("GetPixel called on an undefined image (valid values are 0 - %d", m_ImageData->m_ImageCount - 1).c_str(),
                          GetInstanceID());
        return kOpaqueWhite;
    }
    const uint8_t* bytes = LevelBytes(*m_ImageData, image, 0);
    if (bytes == nullptr)
        return kOpaqueWhite;
    return GetPixelAddressed(bytes, m_ImageData->m_Width, m_ImageData->m_Height, m_ImageData->m_Format, m_TextureSettings.m_WrapU == 1,
                             m_TextureSettings.m_WrapV == 1, x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v) const
{
    if (!CheckPixelAccess())
        return kOpaqueWhite;
    if (image < 0 || image >= m_ImageData->m_ImageCount)
    {
        ErrorStringObject(
            FormatString("GetPixelBilinear called on an undefined image (valid values are 0 - %d", m_ImageData->m_ImageCount - 1).c_str(),
            GetInstanceID());
        return kOpaqueWhite;
    }
    const uint8_t* bytes = LevelBytes(*m_ImageData, image, 0);
    if (bytes == nullptr)
        return kOpaqueWhite;
    return SampleBilinear(bytes, m_ImageData->m_Width, m_ImageData->m_Height, m_ImageData->m_Format, m_TextureSettings.m_WrapU == 1,
                          m_TextureSettings.m_WrapV == 1, u, v);
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colorCount, const ColorRGBAf* colors, int32_t mipLevel,
                          int32_t image)
{
    if (width == 0 || height == 0 || !CheckPixelAccess())
        return;
    if (mipLevel < 0 || mipLevel >= m_ImageData->m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return;
    }
    if (image < 0 || image >= m_ImageData->m_ImageCount)
    {
        ErrorStringObject(FormatString("SetPixels called on an undefined image (valid values are 0 - %d", m_ImageData->m_ImageCount - 1).c_str(),
                          GetInstanceID());
        return;
    }
    UnshareTextureData();
    uint8_t* bytes = const_cast<uint8_t*>(LevelBytes(*m_ImageData, image, mipLevel));
    if (bytes == nullptr)
        return;
    WritePixelRect(bytes, PixelLevelExtent(m_ImageData->m_Width, mipLevel), PixelLevelExtent(m_ImageData->m_Height, mipLevel), m_ImageData->m_Format,
                   x, y, width, height, colorCount, colors);
    IncrementUpdateCount();
}

namespace
{
template<class Colour, class ReadFunction>
bool GetPixelBlock(const Texture2D& t, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, Colour* out, int32_t image,
                   ReadFunction read)
{
    if (width == 0 || height == 0)
        return true;
    if (!t.CheckPixelAccess())
        return false;
    const TextureImageData& data = *t.GetImageData();
    if (mip < 0 || mip >= data.m_MipCount)
    {
        ErrorStringObject("Invalid mip level", t.GetInstanceID());
        return false;
    }
    if (image < 0 || image >= data.m_ImageCount)
    {
        ErrorStringObject(FormatString("GetPixels called on an undefined image (valid values are 0 - %d", data.m_ImageCount - 1).c_str(),
                          t.GetInstanceID());
        return false;
    }
    if (IsCrunchedPixelFormat(data.m_Format))
    {
        ErrorStringObject(FormatString("Texture '%s' is crunch compressed, crunch compressed textures can not be accessed from scripts. You can "
                                       "disable crunch compression in the Texture Import Settings.",
                                       t.GetName())
                              .c_str(),
                          t.GetInstanceID());
        return false;
    }
    const uint8_t* bytes = LevelBytes(data, image, mip);
    if (bytes == nullptr)
        return false;
    return read(bytes, PixelLevelExtent(data.m_Width, mip), PixelLevelExtent(data.m_Height, mip), data.m_Format, x, y, width, height, out);
}
} // namespace

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBAf* out, int32_t image) const
{
    return GetPixelBlock(*this, x, y, width, height, mipLevel, out, image, ReadPixelRect);
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBA32* out, int32_t image) const
{
    return GetPixelBlock(*this, x, y, width, height, mipLevel, out, image, ReadPixelRect32);
}

bool Texture2D::GetPixels32(int32_t mipLevel, ColorRGBA32* buffer, int32_t size) const
{
    if (m_ImageData == nullptr)
        return false;
    const TextureImageData& data = *m_ImageData;
    if (data.m_Width == 0 || data.m_Height == 0)
    {
        ErrorStringObject(FormatString("GetPixels32 called on a degenerate image (dimensions %dx%d)", data.m_Width, data.m_Height).c_str(),
                          GetInstanceID());
        return false;
    }
    ImageView view;
    if (GetImageLevelView(data, 0, mipLevel, view))
    {
        if (size < view.GetWidth() * view.GetHeight())
        {
            ErrorStringObject(FormatString("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", size, view.GetWidth(),
                                           view.GetHeight())
                                  .c_str(),
                              GetInstanceID());
            return false;
        }
        ImageBlit(ImageView(view.GetWidth(), view.GetHeight(), kTexFormatRGBA32, buffer), view, kImageBlitCopy);
        return true;
    }
    if (!IsAnyCompressedTextureFormat(data.m_Format))
        return false;
    const int32_t m = GetMinimumTextureSize(data.m_Format);
    const int32_t w = std::max(mipLevel < 31 ? data.m_Width >> mipLevel : 0, m);
    const int32_t h = std::max(mipLevel < 31 ? data.m_Height >> mipLevel : 0, m);
    if (size < w * h)
    {
        ErrorStringObject(FormatString("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", size, w, h).c_str(),
                          GetInstanceID());
        return false;
    }
    // Crunched data is expanded to its block format first.
    TextureFormat format = data.m_Format;
    const uint8_t* source = data.GetData();
    uint8_t* expanded = nullptr;
    uint64_t levelOffset = 0;
    if (IsCrunchedPixelFormat(format))
    {
        uint32_t crunchedSize = static_cast<uint32_t>(data.m_ImageSize);
        expanded = DecrunchTexture(source, crunchedSize, format, data.m_MipCount, data.m_Width, data.m_Height, 1, kMemTempAlloc, 0);
        if (expanded == nullptr)
            return false;
        source = expanded;
    }
    levelOffset = ComputeMipChainSize(data.m_Width, data.m_Height, format, mipLevel);
    // The level's real extent in blocks; a level smaller than the minimum is widened to one block.
    const int32_t levelW = PixelLevelExtent(data.m_Width, mipLevel), levelH = PixelLevelExtent(data.m_Height, mipLevel);
    const int32_t blockW = (std::max(levelW, m) + m - 1) / m * m, blockH = (std::max(levelH, m) + m - 1) / m * m;
    std::vector<ColorRGBA32> whole(static_cast<size_t>(blockW) * blockH);
    const bool ok = DecompressNativeTextureFormat(format, kTexFormatRGBA32, blockW, blockH, source + levelOffset, blockW, blockH,
                                                  reinterpret_cast<uint8_t*>(whole.data()));
    for (int32_t row = 0; ok && row < h; ++row)
        std::memcpy(buffer + static_cast<size_t>(row) * w, whole.data() + static_cast<size_t>(row) * blockW, sizeof(ColorRGBA32) * w);
    if (expanded != nullptr)
        VIVOV_FREE(kMemTempAlloc, expanded);
    return ok;
}

void Texture2D::SetPixels32(int32_t mipLevel, const ColorRGBA32* colors, int32_t colorCount)
{
    const TextureFormat f = m_TextureFormat;
    if (f != kTexFormatAlpha8 && f != kTexFormatRGB24 && f != kTexFormatRGBA32 && f != kTexFormatARGB32 && f != kTexFormatBGR24 &&
        f != kTexFormatBGRA32 && f != kTexFormatR8)
    {
        ErrorStringObject(FormatString("SetPixels32 can only be called on a RGBA32, BGRA32, ARGB32, RGB24, BGR24 or Alpha8 texture but is being "
                                       "called on TextureFormat(%d)",
                                       f)
                              .c_str(),
                          GetInstanceID());
        return;
    }
    ImageView view;
    if (m_ImageData == nullptr || !GetImageLevelView(*m_ImageData, 0, mipLevel, view))
    {
        ErrorStringObject(FormatString("Invalid texture format (%d) for Texture2D::SetPixels32", f).c_str(), GetInstanceID());
        return;
    }
    if (colorCount != view.GetWidth() * view.GetHeight())
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    GetWritableImageLevelView(0, mipLevel, view);
    ImageBlit(view, ImageView(view.GetWidth(), view.GetHeight(), kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)), kImageBlitCopy);
}

bool Texture2D::Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap)
{
    if (!IsReadable())
    {
        ErrorStringObject("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsAnyCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, hasMipMap ? kMipmapsFlag : 0u, 1, -1, 0, 2);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    if (updateMipmaps && !IsAnyCompressedTextureFormat(GetEffectiveFormat()))
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

void Texture2D::ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY, bool flip,
                           bool recalculateMipMaps)
{
    if (destX < 0 || destY < 0 || destX >= GetDataWidth() || destY >= GetDataHeight())
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr && !device->IsInsideFrame() && device->IsRenderingToBackBuffer())
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", GetInstanceID());
    const int32_t imageCount = m_ImageData != nullptr ? m_ImageData->m_ImageCount : 0;
    if (image < 0 || image >= imageCount)
    {
        ErrorStringObject(FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d", image, imageCount - 1).c_str(),
                          GetInstanceID());
        return;
    }
    if (!IsReadPixelsFormat(GetEffectiveFormat(), device != nullptr ? static_cast<int32_t>(device->GetRenderer()) : 0))
    {
        ErrorStringObject("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf", GetInstanceID());
        return;
    }
    ImageView view;
    if (!GetWritableImageLevelView(image, 0, view))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, GetDataWidth() - destX);
    height = std::min(height, GetDataHeight() - destY);
    if (width <= 0 || height <= 0)
        return;
    if (device != nullptr)
        device->ReadbackImage(view, x, y, width, height, destX, destY);
    if (flip)
        ImageFlipVertical(ImageView::SubView(view, destX, destY, width, height));
    if (recalculateMipMaps && ((m_CreationFlags & kMipmapsFlag) != 0 || HasMipMap()))
        RebuildMipMap();
}

bool Texture2D::LoadRawData(const void* source, size_t size)
{
    if (m_ImageData != nullptr && (IsCrunchedPixelFormat(m_ImageData->m_Format) || (m_CreationFlags & kCrunchedFlag) != 0))
        InitTextureInternal(m_Width, m_Height, m_TextureFormat, size, kCrunchedFlag, 1, m_MipCount);
    if (m_ImageData == nullptr)
        return true;
    const uint64_t need = m_ImageData->m_ImageSize;
    if (size < need)
        return false;
    UnshareTextureData();
    if (need != 0 && m_ImageData->GetData() != nullptr)
        std::memcpy(m_ImageData->GetData(), source, static_cast<size_t>(need));
    return true;
}
