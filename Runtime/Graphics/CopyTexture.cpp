#include "Runtime/Graphics/CopyTexture.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool Fail(const core::string& message, const Texture* context)
{
    ErrorStringObject(message.c_str(), context != nullptr ? context->GetInstanceID() : 0);
    return false;
}

int32_t FormatOf(const Texture* t)
{
    if (t->Is<Texture2D>())
        return static_cast<const Texture2D*>(t)->GetTextureFormat();
    if (t->Is<Texture3D>() || t->Is<Texture2DArray>() || t->Is<CubemapArray>())
        return static_cast<const MultiImageTexture*>(t)->GetTextureFormat();
    return -1;
}

// Block-compressed texture formats (for the readable-data rules).
bool IsCompressed(int32_t format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 34) || (format >= 41 && format <= 59) || format == 64 || format == 65;
}

enum DataKind
{
    kNoData,
    kData2D,
    kDataArray,
    kData3D,
};

DataKind KindOf(const Texture* t)
{
    if (t->Is<Texture2D>())
        return kData2D;
    if (t->Is<Texture2DArray>())
        return kDataArray;
    if (t->Is<Texture3D>())
        return kData3D;
    return kNoData;
}

// The readable bytes of an element (null when the texture keeps none).
uint8_t* ElementData(Texture* t, int element)
{
    if (t->Is<Texture2D>())
    {
        Texture2D* t2 = static_cast<Texture2D*>(t);
        if (t2->GetImageData() == nullptr || t2->GetImageData()->GetData() == nullptr)
            return nullptr;
        t2->UnshareTextureData();
        TextureImageData* data = t2->GetImageData();
        return data->GetData() + static_cast<size_t>(element) * data->m_ImageSize;
    }
    if (t->Is<Texture2DArray>() || t->Is<Texture3D>())
    {
        MultiImageTexture* m = static_cast<MultiImageTexture*>(t);
        if (m->GetData() == nullptr)
            return nullptr;
        if (t->Is<Texture3D>())
            return m->GetData();
        const int count = m->GetImageCount() > 0 ? m->GetImageCount() : 1;
        return m->GetData() + static_cast<size_t>(element) * static_cast<size_t>(m->GetDataSize() / count);
    }
    return nullptr;
}

uint64_t TotalDataSize(Texture* t)
{
    if (t->Is<Texture2D>())
    {
        const TextureImageData* data = static_cast<Texture2D*>(t)->GetImageData();
        return data != nullptr && data->GetData() != nullptr ? data->GetByteCount() : 0;
    }
    if (t->Is<Texture2DArray>() || t->Is<Texture3D>())
        return static_cast<MultiImageTexture*>(t)->GetData() != nullptr ? static_cast<MultiImageTexture*>(t)->GetDataSize() : 0;
    return 0;
}

// Offset and size of a mip level within an element's bytes.
void MipRange(int width, int height, int32_t format, int mip, uint64_t& offset, uint64_t& size)
{
    offset = 0;
    for (int m = 0; m < mip; ++m)
    {
        offset += ComputeTextureSize(width, height, format);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    size = ComputeTextureSize(width, height, format);
}

int MipSize(int size, int mip)
{
    const int s = size >> mip;
    return s > 0 ? s : 1;
}

bool CheckTextures(Texture* source, Texture* destination)
{
    if (source == nullptr)
        return Fail("Graphics.CopyTexture called with null source texture", nullptr);
    if (destination == nullptr)
        return Fail("Graphics.CopyTexture called with null destination texture", source);
    if (source->Is<RenderTexture>())
    {
        RenderTexture* rt = static_cast<RenderTexture*>(source);
        rt->Create();
        if (!rt->IsCreated())
            return Fail("Graphics.CopyTexture source render texture could not be created.", source);
    }
    if (destination->Is<RenderTexture>())
    {
        RenderTexture* rt = static_cast<RenderTexture*>(destination);
        rt->Create();
        if (!rt->IsCreated())
            return Fail("Graphics.CopyTexture destination render texture could not be created.", destination);
    }
    return IsGfxDevice();
}

bool CheckElement(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip)
{
    if (sourceMip < 0 || sourceMip >= source->CountMipmaps())
        return Fail(FormatString("Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip, source->CountMipmaps()),
                    source);
    if (destinationMip < 0 || destinationMip >= destination->CountMipmaps())
        return Fail(FormatString("Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destinationMip,
                                 destination->CountMipmaps()),
                    destination);
    if (sourceElement < 0 || sourceElement >= source->GetImageCount())
        return Fail(FormatString("Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)", sourceElement,
                                 source->GetImageCount()),
                    source);
    if (destinationElement < 0 || destinationElement >= destination->GetImageCount())
        return Fail(FormatString("Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)",
                                 destinationElement, destination->GetImageCount()),
                    destination);
    if (sourceMip == destinationMip && sourceElement == destinationElement && source->GetTextureID() == destination->GetTextureID())
        return Fail(FormatString("Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, "
                                 "dstMip %i).",
                                 sourceElement, sourceMip, destinationElement, destinationMip),
                    source);
    return true;
}

bool WarnCompressed(int32_t sourceFormat, int32_t destinationFormat, Texture* source)
{
    if (IsCompressed(sourceFormat))
    {
        WarningStringObject(
            FormatString("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format %i)",
                         sourceFormat)
                .c_str(),
            source->GetInstanceID());
        return true;
    }
    if (IsCompressed(destinationFormat))
    {
        WarningStringObject(FormatString("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination "
                                         "texture format %i)",
                                         destinationFormat)
                                .c_str(),
                            source->GetInstanceID());
        return true;
    }
    return false;
}
} // namespace

bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckTextures(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
        return Fail(FormatString("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", source->GetDimension(),
                                 destination->GetDimension()),
                    source);
    if (source->GetGPUWidth() != destination->GetGPUWidth() || source->GetGPUHeight() != destination->GetGPUHeight() ||
        source->GetImageCount() != destination->GetImageCount())
        return Fail(FormatString("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)", source->GetGPUWidth(),
                                 source->GetGPUHeight(), source->GetImageCount(), destination->GetGPUWidth(), destination->GetGPUHeight(),
                                 destination->GetImageCount()),
                    source);
    if (source->CountMipmaps() != destination->CountMipmaps())
        return Fail(FormatString("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->CountMipmaps(),
                                 destination->CountMipmaps()),
                    source);
    if (source->GetTextureID() == destination->GetTextureID())
        return Fail("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", source);
    const DataKind kind = KindOf(source);
    if (kind != kNoData && kind == KindOf(destination))
    {
        const uint64_t sourceSize = TotalDataSize(source);
        const uint64_t destinationSize = TotalDataSize(destination);
        if (sourceSize != 0 && destinationSize != 0)
        {
            if (sourceSize != destinationSize)
                return Fail(FormatString("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=%i "
                                         "dstsize=%i)",
                                         static_cast<int>(sourceSize), static_cast<int>(destinationSize)),
                            source);
            uint8_t* from = ElementData(source, 0);
            uint8_t* to = ElementData(destination, 0);
            if (from != nullptr && to != nullptr)
                std::memcpy(to, from, static_cast<size_t>(sourceSize));
        }
    }
    GetGfxDevice().CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

bool CopyTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    if (!CheckTextures(source, destination) || !CheckElement(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    if (source->CountMipmaps() != destination->CountMipmaps())
        return Fail(FormatString("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->CountMipmaps(),
                                 destination->CountMipmaps()),
                    source);
    for (int mip = 0; mip < source->CountMipmaps(); ++mip)
        if (!CopyTexture(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    return true;
}

bool CopyTexture(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip)
{
    if (!CheckTextures(source, destination) || !CheckElement(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int sw = MipSize(source->GetGPUWidth(), sourceMip), sh = MipSize(source->GetGPUHeight(), sourceMip);
    const int dw = MipSize(destination->GetGPUWidth(), destinationMip), dh = MipSize(destination->GetGPUHeight(), destinationMip);
    if (sw != dw || sh != dh)
        return Fail(FormatString("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sw, sh, dw, dh), source);
    uint8_t* from = ElementData(source, sourceElement);
    uint8_t* to = from != nullptr ? ElementData(destination, destinationElement) : nullptr;
    if (from != nullptr && to != nullptr)
    {
        const int32_t sf = FormatOf(source), df = FormatOf(destination);
        uint64_t so = 0, ss = 0, doff = 0, ds = 0;
        MipRange(source->GetDataWidth(), source->GetDataHeight(), sf, sourceMip, so, ss);
        MipRange(destination->GetDataWidth(), destination->GetDataHeight(), df, destinationMip, doff, ds);
        if (ss == ds)
            std::memcpy(to + doff, from + so, static_cast<size_t>(ss));
        else
        {
            if (WarnCompressed(sf, df, source))
                return false;
            const int w = MipSize(source->GetDataWidth(), sourceMip), h = MipSize(source->GetDataHeight(), sourceMip);
            ImageView src(w, h, sf, from + so);
            ImageView dst(w, h, df, to + doff);
            ImageBlit(dst, src, kImageBlitCopy);
        }
    }
    const bool is3D = source->GetDimension() == 3;
    GetGfxDevice().CopyTextureElement(source->GetTextureID(), is3D ? 0 : sourceElement, sourceMip, destination->GetTextureID(),
                                      destination->GetDimension() == 3 ? 0 : destinationElement, destinationMip);
    return true;
}

bool CopyTexture(Texture* source, int sourceElement, int sourceMip, int srcX, int srcY, int srcWidth, int srcHeight, Texture* destination,
                 int destinationElement, int destinationMip, int dstX, int dstY)
{
    if (!CheckTextures(source, destination) || !CheckElement(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    if (srcX < 0 || srcY < 0 || srcWidth < 0 || srcHeight < 0 || dstX < 0 || dstY < 0)
        return Fail(FormatString("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, "
                                 "dstX %i, dstY %i)",
                                 srcX, srcY, srcWidth, srcHeight, dstX, dstY),
                    source);
    const int sw = MipSize(source->GetGPUWidth(), sourceMip), sh = MipSize(source->GetGPUHeight(), sourceMip);
    if (srcX + srcWidth > sw || srcX > sw || srcY + srcHeight > sh || srcY > sh)
        return Fail(FormatString("Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight %i, "
                                 "srcMip %i)",
                                 srcX, srcY, srcWidth, srcHeight, sourceMip),
                    source);
    const int dw = MipSize(destination->GetGPUWidth(), destinationMip), dh = MipSize(destination->GetGPUHeight(), destinationMip);
    if (dstX + srcWidth > dw || dstX > dw || dstY + srcHeight > dh || dstY > dh)
        return Fail(FormatString("Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, "
                                 "srcHeight %i, dstMip %i)",
                                 dstX, dstY, srcWidth, srcHeight, destinationMip),
                    destination);
    uint8_t* from = ElementData(source, sourceElement);
    uint8_t* to = from != nullptr ? ElementData(destination, destinationElement) : nullptr;
    if (from != nullptr && to != nullptr)
    {
        const int32_t sf = FormatOf(source), df = FormatOf(destination);
        if (!WarnCompressed(sf, df, source))
        {
            uint64_t so = 0, ss = 0, doff = 0, ds = 0;
            MipRange(source->GetDataWidth(), source->GetDataHeight(), sf, sourceMip, so, ss);
            MipRange(destination->GetDataWidth(), destination->GetDataHeight(), df, destinationMip, doff, ds);
            ImageView src(MipSize(source->GetDataWidth(), sourceMip), MipSize(source->GetDataHeight(), sourceMip), sf, from + so);
            ImageView dst(MipSize(destination->GetDataWidth(), destinationMip), MipSize(destination->GetDataHeight(), destinationMip), df, to + doff);
            // The data may be smaller than the device size (scaled copies): only what fits is copied.
            if (srcX + srcWidth <= src.GetWidth() && srcY + srcHeight <= src.GetHeight() && dstX + srcWidth <= dst.GetWidth() &&
                dstY + srcHeight <= dst.GetHeight() && srcWidth > 0 && srcHeight > 0)
                ImageBlit(dst, dstX, dstY, ImageView::SubView(src, srcX, srcY, srcWidth, srcHeight), kImageBlitCopy, false);
        }
    }
    if (source->IsDepthTexture())
    {
        if (srcWidth != sw || srcHeight != sh || dstX != 0 || dstY != 0)
            return Fail("Graphics.CopyTexture called with depth resource with region not fitting whole subresource", source);
        GetGfxDevice().CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(), destinationElement,
                                          destinationMip);
        return true;
    }
    const bool src3D = source->GetDimension() == 3, dst3D = destination->GetDimension() == 3;
    (void)src3D;
    (void)dst3D;
    GetGfxDevice().CopyTextureRegion(source->GetTextureID(), src3D ? 0 : sourceElement, sourceMip, srcX, srcY, srcWidth, srcHeight,
                                     destination->GetTextureID(), dst3D ? 0 : destinationElement, destinationMip, dstX, dstY);
    return true;
}

bool ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((caps.copyTextureSupport & 0x10) == 0)
        return Fail("Graphics.ConvertTexture is not supported on the target device.", source);
    if (destination != nullptr && destination->Is<RenderTexture>())
        return Fail("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", destination);
    if (!CheckTextures(source, destination) || !CheckElement(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    const int32_t format = FormatOf(destination);
    int32_t rtFormat = -1;
    switch (format)
    {
        case 2: rtFormat = 5; break;
        case 3: case 4: case 5: rtFormat = 0; break;
        case 6: rtFormat = 2; break;
        case 7: rtFormat = 4; break;
        case 9: rtFormat = 28; break;
        case 13: rtFormat = 5; break;
        case 15: rtFormat = 15; break;
        case 16: rtFormat = 13; break;
        case 17: rtFormat = 2; break;
        case 18: rtFormat = 14; break;
        case 19: rtFormat = 12; break;
        case 20: rtFormat = 11; break;
        case 62: rtFormat = 25; break;
        case 63: rtFormat = 16; break;
        default: break;
    }
    if (rtFormat < 0 || !caps.IsFormatSupported(GetRenderTextureGraphicsFormat(rtFormat, false), kUsageRender))
        return Fail(FormatString("Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does not support "
                                 "this format as a rendertarget format.",
                                 format),
                    destination);
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return false;
    const bool cube = source->GetDimension() == 4 && (destination->GetDimension() == 4 || destination->GetDimension() == 6);
    uint32_t tempFlags = 0x2 | 0x200;
    if (cube)
        tempFlags |= 0x1;
    if (destination->HasMipMap())
        tempFlags |= 0x100;
    const int readWrite = GetActiveColorSpace() == kLinearColorSpace && destination->GetStoredColorSpace() == 1 ? 2 : 1;
    RenderTexture* temporary =
        pool->GetTempBuffer(destination->GetDataWidth(), destination->GetDataHeight(), 0, rtFormat, readWrite, tempFlags, 1);
    if (temporary == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    const bool savedSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(readWrite == 2);
    if (source->GetDimension() == 4 && !cube)
    {
        device.SetSRGBWrite(savedSRGB);
        pool->ReleaseTempBuffer(temporary);
        return Fail(FormatString("Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)",
                                 source->GetDimension(), destination->GetDimension()),
                    source);
    }
    const ConvertTextureBlitFunc blit = GetConvertTextureBlit();
    if (blit != nullptr && (source->GetDimension() == 2 || cube))
        blit(source, temporary, cube ? (destination->GetDimension() == 6 ? sourceElement : -1) : -2);
    device.SetSRGBWrite(savedSRGB);
    temporary->Create();
    if (destination->HasMipMap())
    {
        temporary->GenerateMips();
        for (int mip = 0; mip < temporary->CountMipmaps(); ++mip)
            device.CopyTextureElement(temporary->GetTextureID(), sourceElement, mip, destination->GetTextureID(), destinationElement, mip);
    }
    else
        device.CopyTextureElement(temporary->GetTextureID(), 0, 0, destination->GetTextureID(), destinationElement, 0);
    pool->ReleaseTempBuffer(temporary);
    return true;
}

namespace
{
ConvertTextureBlitFunc g_ConvertBlit = nullptr;
}

void SetConvertTextureBlit(ConvertTextureBlitFunc blit)
{
    g_ConvertBlit = blit;
}

ConvertTextureBlitFunc GetConvertTextureBlit()
{
    return g_ConvertBlit;
}
