#pragma once
// CPU images: ImageView (a rectangle of pixels of one uncompressed TextureFormat with an explicit
// row pitch, never owning them) and ImageBuffer (the owning form), with the whole-image
// operations: copy with conversion, scaled copy (point, bilinear, resampling), copy at an offset,
// vertical flip and clear.

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Color.h"

// Width, height and format > 0, format one of 1-9, 13-23, 62, 63, 1000, 1002.
bool IsValidImageLayout(int32_t width, int32_t height, TextureFormat format);

class ImageView
{
public:
    ImageView() = default;
    ImageView(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data) { Init(width, height, rowBytes, format, data); }
    // Tightly packed rows.
    ImageView(int32_t width, int32_t height, TextureFormat format, void* data)
    {
        Init(width, height, GetRowBytesFromWidthAndFormat(width, format), format, data);
    }

    // Keeps `data` only when it is non-null and the layout is valid.
    void Init(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data);
    bool IsValid() const { return m_Data != nullptr && IsValidImageLayout(m_Width, m_Height, m_Format); }

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetData() const { return m_Data; }
    uint8_t* GetRowPtr(int32_t y) const { return m_Data + (intptr_t)y * m_RowBytes; }

    // A rectangle of `view`: negative x, y move the origin to 0 without shortening the size.
    static ImageView SubView(const ImageView& view, int32_t x, int32_t y, int32_t width, int32_t height);
    // The same pixels walked bottom-up (negative row pitch).
    ImageView Flipped() const;

protected:
    TextureFormat m_Format = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

class ImageBuffer : public ImageView
{
public:
    ImageBuffer() = default;
    explicit ImageBuffer(MemLabelId label) : m_Label(label) {}
    ImageBuffer(int32_t width, int32_t height, TextureFormat format);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // rowBytes = max(minRowBytes, width x bytes per pixel); rows x rowBytes + 16 zeroed spare bytes,
    // 16-byte aligned; no memory when the layout is invalid. Contents are undefined.
    void Allocate(int32_t width, int32_t height, int32_t minRowBytes, TextureFormat format);
    // Keeps the memory when it is large enough (exactly the same size with exactSize); no conversion.
    void Reshape(int32_t width, int32_t height, TextureFormat format, bool exactSize);
    void CopyFrom(const ImageBuffer& other, bool exactSize);
    // A new tightly packed block in the new layout, filled by ImageBlit from source (which may be this buffer).
    void ReformatFrom(const ImageView& source, int32_t width, int32_t height, TextureFormat format, int32_t mode);
    void Reformat(int32_t width, int32_t height, TextureFormat format, int32_t mode);
    void Free();
    MemLabelId GetLabel() const { return m_Label; }

private:
    static uint8_t* AllocatePixels(size_t bytes, MemLabelId label);
    MemLabelId m_Label = kMemImage;
};

enum ImageBlitMode : int32_t
{
    kImageBlitCopy = 0,
    kImageBlitPoint = 1,
    kImageBlitBilinear = 2,
    kImageBlitResample = 3,
};

// The per-pixel copy of modes 0-2 (no offset, no flip).
void ImageCopyCore(const ImageView& src, const ImageView& dst, int32_t mode);
void ImageBlit(const ImageView& dst, int32_t x, int32_t y, const ImageView& src, int32_t mode, bool flipY);
inline void ImageBlit(const ImageView& dst, const ImageView& src, int32_t mode) { ImageBlit(dst, 0, 0, src, mode, false); }
inline void ImageBlitAt(const ImageView& dst, int32_t x, int32_t y, const ImageView& src) { ImageBlit(dst, x, y, src, kImageBlitCopy, false); }
void ImageFlipVertical(const ImageView& view);
// channelMask bit 0: the colour channels, bit 1: alpha.
void ImageClear(const ImageView& view, ColorRGBA32 color, uint32_t channelMask);

// ---- scaling and mip chains ----
// Scaled copy between integer formats (mode Point or Bilinear; sizes differ).
void ImageScaleInteger(const ImageView& src, const ImageView& dst, int32_t mode);
// Bilinear scale between two views of the same floating-point format.
void ImageScaleFloatBilinear(const ImageView& src, const ImageView& dst);
// Fills levels 1..n of a mip chain whose level 0 is in `data` (levels tightly packed, 3D slices consecutive).
void ImageBuildMipChain(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format);
// 16.16 sampling steps of one axis: bilinear (reduction and enlargement) and point.
void ComputeBilinearStep(int32_t srcExtent, int32_t dstExtent, uint32_t& start, uint32_t& step);
void ComputePointStep(int32_t srcExtent, int32_t dstExtent, uint32_t& start, uint32_t& step);
