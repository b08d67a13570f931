#include "Runtime/Graphics/Image.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/ImageResample.h"
#include "Runtime/Graphics/PixelFormatConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

bool IsValidImageLayout(int32_t width, int32_t height, TextureFormat f)
{
    if (width <= 0 || height <= 0 || f <= 0)
        return false;
    return (f >= 1 && f <= 9) || (f >= 13 && f <= 23) || f == 62 || f == 63 || f == 1000 || f == 1002;
}

void ImageView::Init(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Data = data != nullptr && IsValidImageLayout(width, height, format) ? (uint8_t*)data : nullptr;
}

ImageView ImageView::SubView(const ImageView& view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (view.m_Data == nullptr)
        return ImageView(0, 0, 0, view.m_Format, nullptr);
    const int32_t x0 = x < 0 ? 0 : (x > view.m_Width ? view.m_Width : x);
    const int32_t y0 = y < 0 ? 0 : (y > view.m_Height ? view.m_Height : y);
    int64_t w = (int64_t)x0 + width;
    int64_t h = (int64_t)y0 + height;
    w = (w < view.m_Width ? w : view.m_Width) - x0;
    h = (h < view.m_Height ? h : view.m_Height) - y0;
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    uint8_t* data = view.m_Data + (intptr_t)x0 * GetBytesFromTextureFormat(view.m_Format) + (intptr_t)y0 * view.m_RowBytes;
    return ImageView((int32_t)w, (int32_t)h, view.m_RowBytes, view.m_Format, data);
}

ImageView ImageView::Flipped() const
{
    ImageView v;
    v.m_Format = m_Format;
    v.m_Width = m_Width;
    v.m_Height = m_Height;
    v.m_RowBytes = -m_RowBytes;
    v.m_Data = m_Data != nullptr && m_Height > 0 ? m_Data + (intptr_t)m_RowBytes * (m_Height - 1) : nullptr;
    return v;
}

// ---- ImageBuffer ----

uint8_t* ImageBuffer::AllocatePixels(size_t bytes, MemLabelId label)
{
    uint8_t* p = (uint8_t*)VIVOV_MALLOC_NULL(label, bytes + 16);
    if (p != nullptr)
        std::memset(p + bytes, 0, 16);
    return p;
}

ImageBuffer::ImageBuffer(int32_t width, int32_t height, TextureFormat format)
{
    Allocate(width, height, 0, format);
}

ImageBuffer::~ImageBuffer()
{
    Free();
}

void ImageBuffer::Free()
{
    if (m_Data != nullptr)
        VIVOV_FREE(m_Label, m_Data);
    m_Data = nullptr;
}

void ImageBuffer::Allocate(int32_t width, int32_t height, int32_t minRowBytes, TextureFormat format)
{
    Free();
    m_Width = width;
    m_Height = height;
    m_Format = format;
    const int32_t tight = GetRowBytesFromWidthAndFormat(width, format);
    m_RowBytes = minRowBytes > tight ? minRowBytes : tight;
    if (IsValidImageLayout(width, height, format))
        m_Data = AllocatePixels((size_t)m_RowBytes * (size_t)height, m_Label);
}

void ImageBuffer::Reshape(int32_t width, int32_t height, TextureFormat format, bool exactSize)
{
    const int64_t oldSize = (int64_t)m_Height * m_RowBytes + GetBytesFromTextureFormat(m_Format);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const int64_t newSize = (int64_t)GetBytesFromTextureFormat(format) + (int64_t)height * m_RowBytes;
    const bool keep = m_Data != nullptr && (exactSize ? oldSize == newSize : oldSize >= newSize);
    if (keep && IsValidImageLayout(width, height, format))
        return;
    Free();
    if (format != 0 && IsValidImageLayout(width, height, format))
        m_Data = AllocatePixels((size_t)height * (size_t)m_RowBytes, m_Label);
}

void ImageBuffer::CopyFrom(const ImageBuffer& other, bool exactSize)
{
    if (&other == this)
        return;
    Reshape(other.m_Width, other.m_Height, other.m_Format, exactSize);
    if (m_Data != nullptr && other.m_Data != nullptr)
        ImageBlit(*this, other, kImageBlitCopy);
}

void ImageBuffer::ReformatFrom(const ImageView& source, int32_t width, int32_t height, TextureFormat format, int32_t mode)
{
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    uint8_t* data = nullptr;
    if (IsValidImageLayout(width, height, format))
    {
        data = AllocatePixels((size_t)rowBytes * (size_t)height, m_Label);
        if (data != nullptr)
            ImageBlit(ImageView(width, height, rowBytes, format, data), source, mode);
    }
    Free();
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = rowBytes;
    m_Data = data;
}

void ImageBuffer::Reformat(int32_t width, int32_t height, TextureFormat format, int32_t mode)
{
    if (width != m_Width || height != m_Height || format != m_Format)
        ReformatFrom(*this, width, height, format, mode);
}

// ---- copies ----

namespace
{
bool HasPixels(const ImageView& v)
{
    return v.GetData() != nullptr && v.GetWidth() != 0 && v.GetHeight() != 0;
}

void FormatRemap(const ImageView& src, const ImageView& dst)
{
    ConversionPlan plan;
    plan.Make(src.GetFormat(), dst.GetFormat());
    if (!plan.IsUsable())
    {
        ErrorString(FormatString("Remapping between formats %d -> %d is not supported", src.GetFormat(), dst.GetFormat()).c_str());
        return;
    }
    const int32_t width = src.GetWidth() < dst.GetWidth() ? src.GetWidth() : dst.GetWidth();
    const int32_t height = src.GetHeight() < dst.GetHeight() ? src.GetHeight() : dst.GetHeight();
    ConvertRowJob job;
    job.dstBytesPerPixel = (uint8_t)GetBytesFromTextureFormat(dst.GetFormat());
    job.srcBytesPerPixel = (uint8_t)GetBytesFromTextureFormat(src.GetFormat());
    job.count = (uint32_t)width;
    for (int32_t y = 0; y < height; ++y)
    {
        job.dst = dst.GetRowPtr(y);
        job.src = src.GetRowPtr(y);
        plan.Run(job);
    }
}

void CopyFloatingPoint(const ImageView& src, const ImageView& dst, bool scaled)
{
    const bool srcFloat = IsFloatingPointImageFormat(src.GetFormat());
    const bool dstFloat = IsFloatingPointImageFormat(dst.GetFormat());
    if (!scaled)
    {
        FormatRemap(src, dst);
        return;
    }
    if (srcFloat && dstFloat)
    {
        ImageScaleFloatBilinear(src, dst);
        return;
    }
    if (srcFloat)
    {
        ImageBuffer temp(dst.GetWidth(), dst.GetHeight(), src.GetFormat());
        if (temp.GetData() == nullptr)
            return;
        ImageScaleFloatBilinear(src, temp);
        FormatRemap(temp, dst);
        return;
    }
    ImageBuffer temp(src.GetWidth(), src.GetHeight(), dst.GetFormat());
    if (temp.GetData() == nullptr)
        return;
    FormatRemap(src, temp);
    ImageScaleFloatBilinear(temp, dst);
}

bool FormatHasAlpha(TextureFormat f)
{
    if (f >= 1000)
        return GetPixelLayout(f).alpha.bits != 0 && f != kTexFormatInternalL8;
    return GetAlphaComponentCount(GetGraphicsFormat(f, false)) > 0;
}

void Resample(const ImageView& src, const ImageView& dst);
} // namespace

void ImageCopyCore(const ImageView& src, const ImageView& dst, int32_t mode)
{
    InitializeFormatConverters();
    if (!HasPixels(dst) || !HasPixels(src))
        return;
    const bool scaled = (src.GetWidth() != dst.GetWidth() || src.GetHeight() != dst.GetHeight()) && (mode == kImageBlitPoint || mode == kImageBlitBilinear);
    const bool sameFormat = src.GetFormat() == dst.GetFormat();
    if (!scaled && sameFormat)
    {
        const int32_t width = src.GetWidth() < dst.GetWidth() ? src.GetWidth() : dst.GetWidth();
        const int32_t height = src.GetHeight() < dst.GetHeight() ? src.GetHeight() : dst.GetHeight();
        const size_t bytes = (size_t)width * GetBytesFromTextureFormat(src.GetFormat());
        for (int32_t y = 0; y < height; ++y)
            std::memmove(dst.GetRowPtr(y), src.GetRowPtr(y), bytes);
        return;
    }
    if (IsFloatingPointImageFormat(src.GetFormat()) || IsFloatingPointImageFormat(dst.GetFormat()))
        CopyFloatingPoint(src, dst, scaled);
    else if (scaled)
        ImageScaleInteger(src, dst, mode);
    else
        FormatRemap(src, dst);
}

void ImageBlit(const ImageView& dst, int32_t x, int32_t y, const ImageView& src, int32_t mode, bool flipY)
{
    if (dst.GetData() == nullptr || src.GetData() == nullptr)
        return;
    if (x != 0 || y != 0)
    {
        const ImageView placed = flipY ? src.Flipped() : src;
        const int64_t left = x > 0 ? x : 0;
        const int64_t top = y > 0 ? y : 0;
        const int64_t right = (int64_t)dst.GetWidth() < (int64_t)x + src.GetWidth() ? (int64_t)dst.GetWidth() : (int64_t)x + src.GetWidth();
        const int64_t bottom = (int64_t)dst.GetHeight() < (int64_t)y + src.GetHeight() ? (int64_t)dst.GetHeight() : (int64_t)y + src.GetHeight();
        const int64_t width = right - left > 0 ? right - left : 0;
        const int64_t height = bottom - top > 0 ? bottom - top : 0;
        if (width == 0 || height == 0)
            return;
        const ImageView s = ImageView::SubView(placed, (int32_t)(left - x), (int32_t)(top - y), (int32_t)width, (int32_t)height);
        const ImageView d = ImageView::SubView(dst, (int32_t)left, (int32_t)top, (int32_t)width, (int32_t)height);
        ImageCopyCore(s, d, kImageBlitCopy);
        return;
    }
    if (mode >= kImageBlitCopy && mode <= kImageBlitBilinear)
        ImageCopyCore(flipY ? src.Flipped() : src, dst, mode);
    else if (mode == kImageBlitResample)
    {
        Resample(src, dst);
        if (flipY)
            ImageFlipVertical(dst);
    }
}

namespace
{
void Resample(const ImageView& src, const ImageView& dst)
{
    if (src.GetWidth() == dst.GetWidth() && src.GetHeight() == dst.GetHeight())
    {
        ImageCopyCore(src, dst, kImageBlitCopy);
        return;
    }
    const TextureFormat sf = src.GetFormat();
    const TextureFormat df = dst.GetFormat();
    const bool keepAlpha = !FormatHasAlpha(sf) || FormatHasAlpha(df);
    static const TextureFormat kList[] = {1, 3, 8, 4, 14, 5, 9, 23, 6, 20};
    TextureFormat w = kTexFormatNone;
    for (TextureFormat f : kList)
    {
        if (f == sf || (f == df && keepAlpha))
        {
            w = f;
            break;
        }
    }
    if (w == kTexFormatNone)
    {
        if (sf == kTexFormatARGB4444 || df == kTexFormatARGB4444)
            w = kTexFormatARGB32;
        else if (sf == kTexFormatRGBA4444 || df == kTexFormatRGBA4444)
            w = kTexFormatRGBA32;
        else if (sf == kTexFormatRGB565 || df == kTexFormatRGB565)
            w = kTexFormatRGB24;
        else
            return;
    }
    if (w != sf && w != df)
    {
        ImageBuffer a(src.GetWidth(), src.GetHeight(), w);
        ImageBuffer b(dst.GetWidth(), dst.GetHeight(), w);
        if (a.GetData() == nullptr || b.GetData() == nullptr)
            return;
        ImageCopyCore(src, a, kImageBlitCopy);
        ResampleSameFormat(a, b);
        ImageCopyCore(b, dst, kImageBlitCopy);
    }
    else if (w == sf && w != df)
    {
        ImageBuffer b(dst.GetWidth(), dst.GetHeight(), w);
        if (b.GetData() == nullptr)
            return;
        ResampleSameFormat(src, b);
        ImageCopyCore(b, dst, kImageBlitCopy);
    }
    else if (w != sf)
    {
        ImageBuffer a(src.GetWidth(), src.GetHeight(), w);
        if (a.GetData() == nullptr)
            return;
        ImageCopyCore(src, a, kImageBlitCopy);
        ResampleSameFormat(a, dst);
    }
    else
        ResampleSameFormat(src, dst);
}

template<typename T>
void FlipRows(const ImageView& view, int32_t unitsPerRow)
{
    for (int32_t top = 0, bottom = view.GetHeight() - 1; top < bottom; ++top, --bottom)
    {
        T* a = (T*)view.GetRowPtr(top);
        T* b = (T*)view.GetRowPtr(bottom);
        for (int32_t i = 0; i < unitsPerRow; ++i)
        {
            T t;
            std::memcpy(&t, a + i, sizeof(T));
            std::memcpy(a + i, b + i, sizeof(T));
            std::memcpy(b + i, &t, sizeof(T));
        }
    }
}

struct Bytes3
{
    uint8_t b[3];
};
} // namespace

void ImageFlipVertical(const ImageView& view)
{
    if (view.GetWidth() == 0 || view.GetHeight() <= 1 || view.GetData() == nullptr)
        return;
    const PixelLayout& layout = GetPixelLayout(view.GetFormat());
    const int32_t bpp = (int32_t)GetBytesFromTextureFormat(view.GetFormat());
    if (layout.kind == kPixelKindHalf)
        FlipRows<uint16_t>(view, view.GetWidth() * bpp / 2);
    else if (layout.kind == kPixelKindFloat32)
        FlipRows<uint32_t>(view, view.GetWidth() * bpp / 4);
    else if (bpp == 1)
        FlipRows<uint8_t>(view, view.GetWidth());
    else if (bpp == 2)
        FlipRows<uint16_t>(view, view.GetWidth());
    else if (bpp == 3)
        FlipRows<Bytes3>(view, view.GetWidth());
    else if (bpp == 4)
        FlipRows<uint32_t>(view, view.GetWidth());
}

namespace
{
int HighestBit(uint32_t v)
{
    return v == 0 ? -1 : 31 - __builtin_clz(v);
}

uint32_t PlaceChannel(uint8_t value, const PixelChannel& ch)
{
    if (ch.mask == 0)
        return 0;
    // Move the value's top bit (bit 7) onto the mask's top bit.
    const int shift = HighestBit(ch.mask) - 7;
    const uint32_t v = shift >= 0 ? (uint32_t)value << shift : (uint32_t)value >> -shift;
    return v & ch.mask;
}
} // namespace

void ImageClear(const ImageView& view, ColorRGBA32 color, uint32_t channelMask)
{
    if (view.GetData() == nullptr)
        return;
    if (IsFloatingPointImageFormat(view.GetFormat()))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const PixelLayout& l = GetPixelLayout(view.GetFormat());
    uint32_t writeMask = 0;
    if (channelMask & 1)
        writeMask |= l.red.mask | l.green.mask | l.blue.mask;
    if (channelMask & 2)
        writeMask |= l.alpha.mask;
    const uint32_t packed = PlaceChannel(color.r, l.red) | PlaceChannel(color.g, l.green) | PlaceChannel(color.b, l.blue) | PlaceChannel(color.a, l.alpha);
    const int32_t bpp = (int32_t)GetBytesFromTextureFormat(view.GetFormat());
    for (int32_t y = 0; y < view.GetHeight(); ++y)
    {
        uint8_t* p = view.GetRowPtr(y);
        for (int32_t x = 0; x < view.GetWidth(); ++x, p += bpp)
        {
            uint32_t w = 0;
            for (int32_t i = 0; i < bpp; ++i)
                w |= (uint32_t)p[i] << (8 * i);
            w = (w & ~writeMask) | (packed & writeMask);
            for (int32_t i = 0; i < bpp; ++i)
                p[i] = (uint8_t)(w >> (8 * i));
        }
    }
}
