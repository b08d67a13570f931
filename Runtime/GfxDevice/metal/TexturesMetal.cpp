// The Metal device's textures: the entries of the shared texture table (from a pool of 255-entry
// blocks), creation and upload for every dimension, copies, the native-pointer map that keeps
// handed-out textures current through GPU copies, and the per-stage texture and sampler bindings.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
constexpr uint32_t kMaxTextureID = 0xFFFFF;

// The entry pool: blocks of 255 entries with an in-block free list.
struct EntryBlock
{
    TextureEntryMetal entries[255];
    uint8_t next[255];
    EntryBlock* nextBlock = nullptr;
    uint8_t freeHead = 0;
    uint8_t freeCount = 255;
    EntryBlock()
    {
        for (int k = 0; k < 255; ++k)
            next[k] = static_cast<uint8_t>(k + 1);
    }
};

struct EntryPool
{
    EntryBlock* first = nullptr;
    EntryBlock* lastAllocated = nullptr;
    EntryBlock* lastFreed = nullptr;

    TextureEntryMetal* Allocate()
    {
        EntryBlock* block = lastAllocated != nullptr && lastAllocated->freeCount > 0 ? lastAllocated : nullptr;
        EntryBlock* tail = nullptr;
        for (EntryBlock* b = first; block == nullptr && b != nullptr; b = b->nextBlock)
        {
            if (b->freeCount > 0)
                block = b;
            tail = b;
        }
        if (block == nullptr)
        {
            block = new EntryBlock();
            if (tail != nullptr)
                tail->nextBlock = block;
            else
                first = block;
        }
        lastAllocated = block;
        const uint8_t index = block->freeHead;
        block->freeHead = block->next[index];
        --block->freeCount;
        block->entries[index] = TextureEntryMetal();
        return &block->entries[index];
    }

    static bool Owns(EntryBlock* b, TextureEntryMetal* e) { return e >= b->entries && e < b->entries + 255; }

    void Free(TextureEntryMetal* e)
    {
        EntryBlock* block = lastFreed != nullptr && Owns(lastFreed, e) ? lastFreed : nullptr;
        for (EntryBlock* b = first; block == nullptr && b != nullptr; b = b->nextBlock)
            if (Owns(b, e))
                block = b;
        if (block == nullptr)
            return;
        *e = TextureEntryMetal();
        const uint8_t index = static_cast<uint8_t>(e - block->entries);
        block->next[index] = block->freeHead;
        block->freeHead = index;
        ++block->freeCount;
        lastFreed = block;
    }
};

EntryPool& Pool()
{
    static EntryPool pool;
    return pool;
}

bool CheckID(TextureID id, const char* where)
{
    if (id <= kMaxTextureID)
        return true;
    char message[128];
    std::snprintf(message, sizeof message, "Resource ID out of range in %s: %u (max is %u)", where, id, kMaxTextureID);
    ErrorString(message);
    return false;
}

uint32_t SliceCountOf(const mtl::Texture& t)
{
    switch (t.textureType())
    {
        case mtl::TextureType1DArray:
        case mtl::TextureType2DArray: return t.arrayLength();
        case mtl::TextureTypeCube: return 6;
        case mtl::TextureTypeCubeArray: return 6 * t.arrayLength();
        default: return 1;
    }
}

int MipsOf(int w, int h, int d)
{
    int size = std::max({w, h, d, 1});
    int n = 1;
    while (size > 1)
    {
        size >>= 1;
        ++n;
    }
    return n;
}

mtl::Ref<mtl::Texture>& DefaultTexture()
{
    static mtl::Ref<mtl::Texture> texture;
    return texture;
}

TextureEntryMetal& DefaultEntry()
{
    static TextureEntryMetal entry;
    if (!DefaultTexture() && GetMetalDevice() != nullptr)
    {
        mtl::TextureDescriptor d;
        d.pixelFormat = mtl::PixelFormatRGBA8Unorm;
        d.width = d.height = 4;
        DefaultTexture() = GetMetalDevice()->newTexture(d);
        entry.texture = DefaultTexture();
        const uint8_t key[6] = {0, 1, 1, 1, 0, 0};
        std::memcpy(entry.samplerKey, key, 6);
    }
    return entry;
}
} // namespace

TextureEntryMetal* GetMetalTextureEntry(TextureID id, const char* where)
{
    if (!CheckID(id, where))
        return nullptr;
    return reinterpret_cast<TextureEntryMetal*>(GetRegisteredNativeTexture(id));
}

void SetTextureForIDMetal(TextureID id, mtl::Texture* texture)
{
    if (!CheckID(id, "UpdateResource"))
        return;
    if (TextureEntryMetal* e = GetMetalTextureEntry(id))
    {
        e->texture = mtl::Share(texture);
        e->resolvedTexture = nullptr;
        return;
    }
    TextureEntryMetal* e = Pool().Allocate();
    e->texture = mtl::Share(texture);
    UpdateResource(id, reinterpret_cast<intptr_t>(e));
}

void SetResolvedTextureForIDMetal(TextureID id, mtl::Texture* texture)
{
    if (TextureEntryMetal* e = GetMetalTextureEntry(id))
        e->resolvedTexture = mtl::Share(texture);
}

void GfxDeviceMetal::RemoveTextureEntry(TextureID id)
{
    TextureEntryMetal* e = GetMetalTextureEntry(id);
    if (e == nullptr)
        return;
    if ((e->entryFlags & 1) != 0)
    {
        std::lock_guard<std::mutex> guard(m_NativeMutex);
        m_NativePointers.erase(id);
    }
    Pool().Free(e);
    UpdateResource(id, 0);
}

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension)
{
    (void)dimension;
    SetTextureForIDMetal(texture, reinterpret_cast<mtl::Texture*>(nativeTexture));
}

void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    RemoveTextureEntry(texture);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    RemoveTextureEntry(texture);
}

void GfxDeviceMetal::UploadTexture(TextureID id, int dimension, int textureFormat, const uint8_t* data, size_t dataSize, size_t sliceStride, int width,
                                   int height, int depth, int mipCount, bool sRGB)
{
    if (!CheckID(id, "UpdateResource"))
        return;
    const GraphicsFormat graphics = GetGraphicsFormat(textureFormat, sRGB);
    if (graphics <= 0 || !GetGraphicsCaps().IsFormatSupported(graphics, kUsageSample))
    {
        if (IsAnyCompressedTextureFormat(textureFormat))
            WarnUnsupportedCompressedFormat(textureFormat);
        textureFormat = 4;
    }
    int converted = textureFormat;
    const uint32_t pixelFormat = MetalPixelFormatForTextureFormat(textureFormat, sRGB, &converted);
    int minSize = GetMinimumTextureSize(converted);
    if ((dimension == 4 || dimension == 6) && (textureFormat == 32 || textureFormat == 33))
        minSize = 16;
    const int skip = MipsOf(minSize, minSize, 1) - 1;
    int levels = mipCount > skip ? std::max(1, mipCount - skip) : 1;
    const bool arrays = dimension == 5 || dimension == 6;
    levels = std::min(levels, MipsOf(width, height, dimension == 3 ? depth : 1));

    mtl::TextureDescriptor d;
    switch (dimension)
    {
        case 3: d.textureType = mtl::TextureType3D; break;
        case 4: d.textureType = mtl::TextureTypeCube; break;
        case 5: d.textureType = mtl::TextureType2DArray; break;
        case 6: d.textureType = mtl::TextureTypeCubeArray; break;
        default: d.textureType = mtl::TextureType2D; break;
    }
    d.width = static_cast<uint32_t>(width);
    d.height = static_cast<uint32_t>(height);
    d.depth = arrays || dimension == 4 ? 1 : static_cast<uint32_t>(std::max(1, depth));
    d.arrayLength = arrays ? static_cast<uint32_t>(std::max(1, depth)) : 1;
    d.pixelFormat = pixelFormat;
    d.mipmapLevelCount = static_cast<uint32_t>(levels);
    d.usage = 21;
    mtl::Ref<mtl::Texture> texture = pixelFormat != 0 ? MTLDevice().newTexture(d) : mtl::Ref<mtl::Texture>();
    if (!texture)
    {
        RemoveTextureEntry(id);
        return;
    }
    if (TextureEntryMetal* e = GetMetalTextureEntry(id))
    {
        if ((e->entryFlags & 1) != 0)
        {
            const mtl::Texture& old = *e->texture;
            const bool sameShape = old.textureType() == texture->textureType() && old.mipmapLevelCount() == texture->mipmapLevelCount() &&
                                   SliceCountOf(old) == SliceCountOf(*texture) && old.width() == texture->width() && old.height() == texture->height() &&
                                   old.depth() == texture->depth();
            if (sameShape)
                m_PendingCopies.emplace_back(texture, id);
            else
            {
                WarningString("You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\nThe texture will be updated by "
                              "creating new Native Texture, and texture returned to you before will never be updated.\n");
                std::lock_guard<std::mutex> guard(m_NativeMutex);
                m_NativePointers.erase(id);
                e->entryFlags &= ~1;
            }
        }
        e->texture = texture;
    }
    else
    {
        TextureEntryMetal* entry = Pool().Allocate();
        entry->texture = texture;
        UpdateResource(id, reinterpret_cast<intptr_t>(entry));
    }
    if (data == nullptr)
        return;

    const bool pvrtc = converted >= 30 && converted <= 33;
    const uint32_t slices = SliceCountOf(*texture);
    const int planes = arrays ? 1 : std::max(1, depth);
    std::vector<uint8_t> temp;
    for (uint32_t j = 0; j < slices; ++j)
    {
        const uint64_t sliceStart = static_cast<uint64_t>(j) * sliceStride;
        const uint8_t* source = data + sliceStart;
        uint64_t consumed = sliceStart;
        for (int m = 0; m < levels; ++m)
        {
            const int w = std::max(1, width >> m), h = std::max(1, height >> m);
            const int planeCount = dimension == 3 ? std::max(1, planes >> m) : 1;
            const uint64_t sourceImage = ComputeTextureSize(w, h, textureFormat);
            const uint64_t targetImage = ComputeTextureSize(w, h, converted);
            const int rowPitch = GetRowBytesFromWidthAndFormat(w, converted);
            for (int k = 0; k < planeCount; ++k)
            {
                // A short buffer ends the upload instead of reading past it.
                if (consumed + sourceImage > dataSize)
                    return;
                const uint8_t* bytes = source;
                if (converted != textureFormat)
                {
                    temp.assign(targetImage, 0);
                    bool ok;
                    if (IsAnyCompressedTextureFormat(textureFormat))
                        ok = DecompressNativeTextureFormat(textureFormat, converted, w, h, source, w, h, temp.data());
                    else
                        ok = ConvertImage(GetGraphicsFormat(textureFormat, false), source, GetGraphicsFormat(converted, false), temp.data(), rowPitch, w, h, 1);
                    if (!ok)
                        std::fill(temp.begin(), temp.end(), 0);
                    bytes = temp.data();
                }
                texture->replaceRegion(mtl::Region{{0, 0, static_cast<uint32_t>(k)}, {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1}},
                                       static_cast<uint32_t>(m), arrays || dimension == 4 ? j : 0, bytes, pvrtc ? 0 : rowPitch,
                                       pvrtc ? 0 : targetImage);
                source += sourceImage;
                consumed += sourceImage;
            }
        }
    }
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height, int format, int mipCount,
                                     uint32_t uploadFlags)
{
    (void)uploadFlags;
    if (width <= 0 || height <= 0)
        return;
    UploadTexture(texture, dimension, GetTextureFormat(format), data, size, size, width, height, 1, mipCount, IsSRGBFormat(format));
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t size, int mipLevel, int x, int y, int width, int height, int format)
{
    TextureEntryMetal* e = GetMetalTextureEntry(texture);
    if (e == nullptr || !e->texture || data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    // The level asked for is the one written (the sub-rectangle is checked against it).
    const uint32_t level = mipLevel < 0 ? 0u : static_cast<uint32_t>(mipLevel);
    const int textureFormat = GetTextureFormat(format);
    const int rowPitch = GetRowBytesFromWidthAndFormat(width, textureFormat);
    if (static_cast<uint64_t>(rowPitch) * static_cast<uint64_t>(height) > size)
        return;
    e->texture->replaceRegion(mtl::MakeRegion(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width), static_cast<uint32_t>(height)),
                              level, data, static_cast<size_t>(rowPitch));
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, int faceDataSize, int width, int format, int mipCount,
                                       uint32_t uploadFlags)
{
    (void)uploadFlags;
    if (width <= 0)
        return;
    UploadTexture(texture, 4, GetTextureFormat(format), data, size, static_cast<size_t>(faceDataSize), width, width, 1, mipCount, IsSRGBFormat(format));
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int format, int mipCount,
                                     uint32_t uploadFlags)
{
    (void)uploadFlags;
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    UploadTexture(texture, 3, GetTextureFormat(format), data, size, size, width, height, depth, mipCount, false);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int elementCount, int format,
                                          int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    if (width <= 0 || height <= 0 || elementCount <= 0)
        return;
    UploadTexture(texture, 5, GetTextureFormat(format), data, elementSize * static_cast<size_t>(elementCount), elementSize, width, height, elementCount,
                  mipCount, IsSRGBFormat(format));
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int elementCount, int format,
                                            int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    if (width <= 0 || elementCount <= 0)
        return;
    UploadTexture(texture, 6, GetTextureFormat(format), data, elementSize * static_cast<size_t>(elementCount), elementSize / 6, width, width,
                  elementCount, mipCount, IsSRGBFormat(format));
}

void* GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    TextureEntryMetal* e = GetMetalTextureEntry(texture);
    if (e == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_NativeMutex);
    if ((e->entryFlags & 1) != 0)
    {
        auto it = m_NativePointers.find(texture);
        return it != m_NativePointers.end() ? it->second.Get() : nullptr;
    }
    e->entryFlags |= 1;
    m_NativePointers[texture] = e->texture;
    return e->texture.Get();
}

void GfxDeviceMetal::CopyPendingTextures(void* user)
{
    auto* device = static_cast<GfxDeviceMetal*>(user);
    if (device->m_PendingCopies.empty())
        return;
    mtl::Ref<mtl::BlitCommandEncoder> blit = device->GetBlitEncoder();
    for (auto& [texture, id] : device->m_PendingCopies)
    {
        TextureEntryMetal* e = GetMetalTextureEntry(id);
        if (e == nullptr || e->texture != texture || !blit)
            continue;
        mtl::Ref<mtl::Texture> handed;
        {
            std::lock_guard<std::mutex> guard(device->m_NativeMutex);
            auto it = device->m_NativePointers.find(id);
            if (it != device->m_NativePointers.end())
                handed = it->second;
        }
        if (!handed)
            continue;
        const mtl::Texture& n = *handed;
        const bool array = n.textureType() == mtl::TextureType1DArray || n.textureType() == mtl::TextureType2DArray;
        if (array && n.arrayLength() < 1)
            continue;
        for (uint32_t s = 0; s < SliceCountOf(n); ++s)
            for (uint32_t m = 0; m < n.mipmapLevelCount(); ++m)
                blit->copyTexture(texture.Get(), s, m, {0, 0, 0}, {std::max(1u, n.width() >> m), std::max(1u, n.height() >> m), std::max(1u, n.depth() >> m)},
                                  handed.Get(), s, m, {0, 0, 0});
    }
    if (blit)
        blit->endEncoding();
    device->m_PendingCopies.clear();
}

void GfxDeviceMetal::CopyTexture(TextureID source, TextureID destination)
{
    CopyTextureImpl(source, 0, 0, 0, 0, 0, 0, destination, 0, 0, 0, 0, 0);
}

void GfxDeviceMetal::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip)
{
    CopyTextureImpl(source, sourceElement, sourceMip, 0, 0, 0, 0, destination, destinationElement, destinationMip, 0, 0, 1);
}

void GfxDeviceMetal::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                                       int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    CopyTextureImpl(source, sourceElement, sourceMip, x, y, width, height, destination, destinationElement, destinationMip, destinationX, destinationY, 2);
}

void GfxDeviceMetal::CopyTextureImpl(TextureID source, int srcElement, int srcMip, int x, int y, int width, int height, TextureID destination, int dstElement,
                                     int dstMip, int dstX, int dstY, int form)
{
    TextureEntryMetal* se = GetMetalTextureEntry(source);
    TextureEntryMetal* de = GetMetalTextureEntry(destination);
    if (se == nullptr || de == nullptr || !se->texture || !de->texture)
        return;
    mtl::Ref<mtl::Texture> src = se->resolvedTexture ? se->resolvedTexture : se->texture;
    mtl::Ref<mtl::Texture> dst = de->texture;
    uint32_t slices = std::min(SliceCountOf(*src), SliceCountOf(*dst));
    uint32_t levels = std::min(src->mipmapLevelCount(), dst->mipmapLevelCount());
    const uint32_t block = MetalPixelFormatBlockWidth(src->pixelFormat());
    bool raw = true;
    if (src->pixelFormat() != dst->pixelFormat())
    {
        if (!IsMetalColorRenderFormat(dst->pixelFormat()) || form == 2)
        {
            mtl::Ref<mtl::Texture> view = dst->newTextureView(src->pixelFormat());
            if (!view)
                return;
            dst = view;
        }
        else
            raw = false;
    }
    uint32_t sw = src->width(), sh = src->height(), sd = src->depth();
    mtl::Origin so{}, dorig{};
    if (form == 0)
    {
        srcElement = dstElement = srcMip = dstMip = 0;
    }
    else if (form == 1)
    {
        slices = 1;
        levels = 1;
        sw = std::max(src->width() >> srcMip, block);
        sh = std::max(src->height() >> srcMip, block);
    }
    else
    {
        slices = 1;
        levels = 1;
        so = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0};
        dorig = {static_cast<uint32_t>(dstX), static_cast<uint32_t>(dstY), 0};
        sw = static_cast<uint32_t>(width);
        sh = static_cast<uint32_t>(height);
        sd = 1;
    }
    EndRenderPass(true);
    auto subRegion = [&](const mtl::Texture& t, int mip, mtl::Origin o) {
        return o.x > 0 || o.y > 0 || sw < std::max(1u, t.width() >> mip) || sh < std::max(1u, t.height() >> mip);
    };
    if ((IsMetalPVRTCFormat(src->pixelFormat()) && subRegion(*src, srcMip, so)) || (IsMetalPVRTCFormat(dst->pixelFormat()) && subRegion(*dst, dstMip, dorig)))
    {
        ErrorString("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }
    if (!raw)
    {
        // Formats that differ go through a draw: the final blitter renders each slice and level.
        BlitThroughFinalBlitter(src.Get(), dst.Get(), slices, levels, srcElement, srcMip, dstElement, dstMip);
        return;
    }
    levels = std::min(levels, src->mipmapLevelCount() - std::min<uint32_t>(srcMip, src->mipmapLevelCount()));
    levels = std::min(levels, dst->mipmapLevelCount() - std::min<uint32_t>(dstMip, dst->mipmapLevelCount()));
    mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    for (uint32_t i = 0; i < slices; ++i)
        for (uint32_t m = 0; m < levels; ++m)
            blit->copyTexture(src.Get(), srcElement + i, srcMip + m, {so.x >> m, so.y >> m, 0}, {std::max(sw >> m, block), std::max(sh >> m, block), std::max(1u, sd >> m)},
                              dst.Get(), dstElement + i, dstMip + m, {dorig.x >> m, dorig.y >> m, 0});
    blit->endEncoding();
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    TextureEntryMetal* e = GetMetalTextureEntry(texture);
    if (e == nullptr || !e->texture || name == nullptr)
        return;
    e->texture->label = std::string(name) + (e->texture->sampleCount() > 1 ? " MSAA" : "");
    if (e->resolvedTexture)
        e->resolvedTexture->label = e->texture->label + " resolved";
}

void GfxDeviceMetal::IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, GfxPluginTextureUpdate* update)
{
    if (callback == nullptr || update == nullptr)
        return;
    uint8_t* record = reinterpret_cast<uint8_t*>(update);
    const bool version1 = record[0] == 0;
    uint8_t* params = record + 8;
    void* dataPointer = nullptr;
    TextureID id = 0;
    if (version1)
        std::memcpy(&id, params + 12, 4);
    else
    {
        uint64_t wide = 0;
        std::memcpy(&wide, params + 8, 8);
        id = static_cast<TextureID>(wide);
    }
    TextureEntryMetal* e = GetMetalTextureEntry(id);
    if (e == nullptr || !e->texture)
        return;
    const size_t tail = version1 ? 16 : 20;
    const int32_t format = TextureFormatForMetalPixelFormat(e->texture->pixelFormat());
    const int32_t values[4] = {format, static_cast<int32_t>(e->texture->width()), static_cast<int32_t>(e->texture->height()),
                               static_cast<int32_t>(MetalPixelFormatBytesPerPixel(e->texture->pixelFormat()))};
    std::memcpy(params + tail, values, sizeof values);
    std::memcpy(params, &dataPointer, sizeof dataPointer);
    callback(version1 ? 7 : 9, params);
    std::memcpy(&dataPointer, params, sizeof dataPointer);
    if (dataPointer != nullptr)
        e->texture->replaceRegion(mtl::MakeRegion(0, 0, e->texture->width(), e->texture->height()), 0, dataPointer,
                                  static_cast<size_t>(values[1]) * static_cast<size_t>(values[3]));
    callback(version1 ? 8 : 10, params);
}

// ---- samplers and bindings ----

mtl::SamplerState* GfxDeviceMetalBase::GetSampler(const uint8_t key[6])
{
    uint64_t packed = 0;
    // The three 16-bit words ordered from the last to the first.
    for (int w = 2; w >= 0; --w)
        packed = (packed << 16) | static_cast<uint64_t>(key[w * 2] | (key[w * 2 + 1] << 8));
    auto it = m_SamplerCache.find(packed);
    if (it != m_SamplerCache.end())
        return it->second.Get();
    mtl::SamplerDescriptor d;
    d.minFilter = d.magFilter = key[0] == 0 ? 0 : 1;
    d.mipFilter = key[0] == 2 ? 2 : 1;
    if (key[4] != 0)
        d.maxAnisotropy = std::min<uint32_t>(key[4], 16);
    static const uint32_t kAddress[4] = {2, 0, 3, 3};
    d.sAddressMode = kAddress[key[1] & 3];
    d.tAddressMode = kAddress[key[2] & 3];
    d.rAddressMode = kAddress[key[3] & 3];
    char label[64];
    std::snprintf(label, sizeof label, "Sampler_flt%i_wrap%i%i%i", key[0], key[1], key[2], key[3]);
    d.label = label;
    mtl::Ref<mtl::SamplerState> sampler = MTLDevice().newSamplerState(d);
    mtl::SamplerState* raw = sampler.Get();
    m_SamplerCache.emplace(packed, std::move(sampler));
    return raw;
}

void GfxDeviceMetalBase::SetTextureParams(TextureID texture, const GfxSamplerSettings& s)
{
    TextureEntryMetal* e = GetMetalTextureEntry(texture);
    if (e == nullptr)
        return;
    e->samplerKey[0] = static_cast<uint8_t>(s.filter);
    e->samplerKey[1] = static_cast<uint8_t>(s.wrapU);
    e->samplerKey[2] = static_cast<uint8_t>(s.wrapV);
    e->samplerKey[3] = static_cast<uint8_t>(s.wrapW);
    e->samplerKey[4] = static_cast<uint8_t>(s.anisotropy);
    e->samplerKey[5] = static_cast<uint8_t>(s.colorSpace & 1);
}

void GfxDeviceMetalBase::BindTexture(int stage, int textureSlot, int samplerSlot, int mipLevel, TextureID id)
{
    TextureEntryMetal* e = nullptr;
    if (id > kMaxTextureID)
    {
        CheckID(id, "GetResource");
        e = &DefaultEntry();
    }
    else
    {
        e = GetMetalTextureEntry(id);
        if (e == nullptr)
        {
            if (id == 0)
                return;
            e = &DefaultEntry();
        }
    }
    if (stage < 0 || stage > 2)
        return;
    if (textureSlot >= 0 && textureSlot < 64)
    {
        mtl::Ref<mtl::Texture> texture = mtl::Share(e->SamplingTexture());
        if (mipLevel >= 0 && texture && (texture->usage() & mtl::TextureUsageShaderWrite) != 0 && GetGraphicsCapsMetal().textureViews &&
            static_cast<uint32_t>(mipLevel) < texture->mipmapLevelCount())
            texture = texture->newTextureView(texture->pixelFormat(), texture->textureType(), static_cast<uint32_t>(mipLevel), 1, 0, SliceCountOf(*texture));
        if (texture != m_Textures[stage][textureSlot])
        {
            m_Textures[stage][textureSlot] = texture;
            m_TextureDirty[stage].Add(textureSlot);
        }
    }
    if (samplerSlot >= 0 && samplerSlot < 32)
    {
        if (std::memcmp(m_SamplerKeys[stage][samplerSlot], e->samplerKey, 6) == 0 && m_Samplers[stage][samplerSlot])
            return;
        std::memcpy(m_SamplerKeys[stage][samplerSlot], e->samplerKey, 6);
        m_Samplers[stage][samplerSlot] = mtl::Share(GetSampler(e->samplerKey));
        m_SamplerDirty[stage].Add(samplerSlot);
    }
}

void GfxDeviceMetalBase::FlushTextureBindings(int stage, bool sinceReset)
{
    DirtyRange& tr = m_TextureDirty[stage];
    DirtyRange& sr = m_SamplerDirty[stage];
    const int tf = sinceReset ? tr.everFirst : tr.first, tl = sinceReset ? tr.everLast : tr.last;
    const int sf = sinceReset ? sr.everFirst : sr.first, sl = sinceReset ? sr.everLast : sr.last;
    const int textures = tf < 0 ? 0 : tl - tf + 1;
    const int samplers = sf < 0 ? 0 : sl - sf + 1;
    if (textures == 0 && samplers == 0)
        return;
    if (stage == 0)
    {
        mtl::ComputeCommandEncoder* encoder = GetComputeEncoder();
        if (encoder == nullptr)
            return;
        if (textures == 1)
            encoder->setTexture(m_Textures[0][tf].Get(), static_cast<uint32_t>(tf));
        else if (textures > 1)
        {
            std::vector<mtl::Texture*> list;
            for (int i = tf; i <= tl; ++i)
                list.push_back(m_Textures[0][i].Get());
            encoder->setTextures(list.data(), static_cast<uint32_t>(tf), static_cast<uint32_t>(textures));
        }
        if (samplers == 1 || (samplers > 1 && GetGraphicsCapsMetal().isNvidia))
            for (int i = sf; i <= sl && sf >= 0; ++i)
                encoder->setSamplerState(m_Samplers[0][i].Get(), static_cast<uint32_t>(i));
        else if (samplers > 1)
        {
            std::vector<mtl::SamplerState*> list;
            for (int i = sf; i <= sl; ++i)
                list.push_back(m_Samplers[0][i].Get());
            encoder->setSamplerStates(list.data(), static_cast<uint32_t>(sf), static_cast<uint32_t>(samplers));
        }
    }
    else
    {
        mtl::RenderCommandEncoder* encoder = m_Cmd.renderEncoder.Get();
        if (encoder == nullptr)
            return;
        if (textures == 1)
            encoder->setTexture(stage, m_Textures[stage][tf].Get(), static_cast<uint32_t>(tf));
        else if (textures > 1)
        {
            std::vector<mtl::Texture*> list;
            for (int i = tf; i <= tl; ++i)
                list.push_back(m_Textures[stage][i].Get());
            encoder->setTextures(stage, list.data(), static_cast<uint32_t>(tf), static_cast<uint32_t>(textures));
        }
        if (samplers == 1 || (samplers > 1 && GetGraphicsCapsMetal().isNvidia))
            for (int i = sf; i <= sl && sf >= 0; ++i)
                encoder->setSamplerState(stage, m_Samplers[stage][i].Get(), static_cast<uint32_t>(i));
        else if (samplers > 1)
        {
            std::vector<mtl::SamplerState*> list;
            for (int i = sf; i <= sl; ++i)
                list.push_back(m_Samplers[stage][i].Get());
            encoder->setSamplerStates(stage, list.data(), static_cast<uint32_t>(sf), static_cast<uint32_t>(samplers));
        }
    }
    tr.Clear();
    sr.Clear();
}

void GfxDeviceMetalBase::SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    const int s = stage == kShaderVertex ? 1 : (stage == kShaderFragment ? 2 : 0);
    for (int i = 0; i < count; ++i)
        BindTexture(s, bindings[i].unit, bindings[i].samplerUnit, -1, bindings[i].texture);
    if (m_Cmd.passOpen && s != 0)
        FlushTextureBindings(s, false);
}
