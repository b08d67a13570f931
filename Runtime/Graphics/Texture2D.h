#pragma once
// Texture2D: the 2D texture asset and the base of Cubemap. Its pixels live in main memory in a
// reference-counted, copy-on-write TextureImageData block (shared between copies until written);
// it checks format and size on creation, uploads to the device (with scaled or padded copies where
// the device cannot use the real size), serializes its pixels, and loads pixels kept in a resource
// file through the asynchronous texture load. Non-readable textures drop their pixels after upload.

#include <atomic>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/TransferFlags.h"

// One block of pixels: images one after another, each with its mip levels from the largest.
class TextureImageData
{
public:
    enum Options : uint32_t
    {
        kFill = 1u << 0,     // every byte 0xCD
        kAllocate = 1u << 8, // size the byte array
    };

    // Count 1; the bytes sized (image size x image count + the format's padding) only with kAllocate.
    static TextureImageData* Create(MemLabelId label, TextureFormat format, int32_t width, int32_t height, uint64_t imageSize,
                                    int32_t imageCount, int32_t mipCount, uint32_t options);
    TextureImageData* Acquire()
    {
        m_RefCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    // Frees the block when the last reference goes. Any thread.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    bool SameShape(const TextureImageData& o) const;

    uint8_t* GetData() { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }
    const uint8_t* GetData() const { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }
    size_t GetByteCount() const { return m_Bytes.size(); }
    uint8_t* GetImageData(int32_t image) { return GetData() + image * m_ImageSize; }

    MemLabelId m_Label;
    TextureFormat m_Format = kTexFormatNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_MipCount = 1;
    dynamic_array<uint8_t> m_Bytes;

private:
    explicit TextureImageData(MemLabelId label) : m_Label(label), m_Bytes(label) {}
    ~TextureImageData() = default;
    std::atomic<int32_t> m_RefCount{1};
};

// A view of one mip level of one image; false for an empty block or a block-compressed format.
bool GetImageLevelView(const TextureImageData& data, int32_t image, int32_t mipLevel, ImageView& out);
// The size of one axis on the device: granularity, then power of two where the device needs it.
int32_t GetDeviceSize(int32_t size, bool hasMipMaps, TextureFormat format);

// Everything a 2D upload needs (the texture's own upload and the asynchronous loader).
struct Texture2DUploadRequest
{
    TextureID texture = 0;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    int32_t mipsAlreadySkipped = 0;
    TextureFormat format = kTexFormatRGBA32;
    uint32_t uploadFlags = 0;
    int32_t usage = 0;
    int32_t colorSpace = 0;
    int32_t masterTextureLimit = 0;
    bool padded = false;
};
bool UploadTexture2DData(const Texture2DUploadRequest& request);

class Texture2D : public Texture
{
    DECLARE_NATIVE_CLASS(Texture2D, Texture, Texture2D)
public:
    enum CreationFlags : uint32_t
    {
        kMipmapsFlag = 1u << 0,
        kDontFillFlag = 1u << 2,
        kKeepDeviceTextureFlag = 1u << 3,
        kExternalTextureFlag = 1u << 4,
        kPassThroughFlag = 1u << 5,
        kCrunchedFlag = 1u << 6,
    };

    explicit Texture2D(MemLabelId label);
    ~Texture2D() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void PrepareAfterLoad() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return sizeof(*this); }

    void ApplySettings() override;
    TextureID GetUnscaledTextureID() const override { return m_ScaledCopiesInUse ? m_UnscaledTexID : m_TexID; }
    int32_t GetGPUWidth() const override { return m_GLWidth; }
    int32_t GetGPUHeight() const override { return m_GLHeight; }
    void GetTexelSize(float& x, float& y) const override;
    bool IsNonPowerOfTwoSupported() const override;
    bool CanReloadPixels() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return m_TextureDimension; }
    void FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;
    bool AwaitStreamedUpload() override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(const ImageView& image, int32_t imageIndex, int32_t mipLevel, int32_t flags) const override;

    virtual void UploadTexture(bool dontUseSubImage = false);
    TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    // mipCount -1 derives it. False with the error logged, the texture unchanged.
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0, int32_t imageCount = 1, int32_t mipCount = -1,
                             intptr_t nativeTexture = 0, int32_t dimension = 2);
    bool UploadImageDirect(const ImageView& image, uint32_t flags);
    void UpdateImageData()
    {
        RebuildMipMap();
        UploadTexture();
    }
    void UpdateImageDataDontTouchMipmap() { UploadTexture(); }
    virtual void RebuildMipMap();

    TextureImageData* GetImageData() { return m_ImageData; }
    const TextureImageData* GetImageData() const { return m_ImageData; }
    // Copy-on-write before any change of the pixels.
    void UnshareTextureData();
    TextureImageData* AcquireTextureData() { return m_ImageData != nullptr ? m_ImageData->Acquire() : nullptr; }
    bool SetTextureData(TextureImageData* data);
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool ScaledCopiesInUse() const { return m_ScaledCopiesInUse; }
    // The texture format queries use when there is no image data (-1 reads as ARGB32).
    TextureFormat GetEffectiveFormat() const;

    // ---- pixels in main memory (the device sees changes after Apply) ----
    // True with image data of non-zero size; else the reason is logged once per texture.
    bool CheckPixelAccess() const;
    // Writable view of one level: the image data made unshared and the update count raised.
    bool GetWritableImageLevelView(int32_t image, int32_t mipLevel, ImageView& out);
    void SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color);
    // Opaque white on every failure.
    ColorRGBAf GetPixel(int32_t image, int32_t x, int32_t y) const;
    ColorRGBAf GetPixelBilinear(int32_t image, float u, float v) const;
    void SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colorCount, const ColorRGBAf* colors, int32_t mipLevel,
                   int32_t image);
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBAf* out, int32_t image) const;
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBA32* out, int32_t image) const;
    // The whole level as RGBA32 rows (compressed levels widened to the format's minimum size).
    bool GetPixels32(int32_t mipLevel, ColorRGBA32* buffer, int32_t size) const;
    void SetPixels32(int32_t mipLevel, const ColorRGBA32* colors, int32_t colorCount);
    // New pixels (0xCD) in the new size and format; false for non-readable textures and compressed formats.
    bool Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Copies a rectangle of the active render target into image `image` at (destX, destY).
    void ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY, bool flip,
                    bool recalculateMipMaps);
    // Replaces the pixel bytes; false when `size` is below the image size.
    bool LoadRawData(const void* source, size_t size);
    bool IsNoLongerReadable() const { return m_NoLongerReadable; }

    // ---- mip streaming ----
    bool GetStreamingMipmaps() const { return m_StreamingMipmaps; }
    void SetStreamingMipmaps(bool on) { m_StreamingMipmaps = on; }
    int32_t GetStreamingMipmapsPriority() const { return m_StreamingMipmapsPriority; }
    void SetStreamingMipmapsPriority(int32_t priority) { m_StreamingMipmapsPriority = priority; }
    // The texture's slot in the streaming manager (-1 when not registered); written by the manager.
    int32_t GetStreamingIndex() const { return m_StreamingIndex; }
    void SetStreamingIndex(int32_t index) { m_StreamingIndex = index; }
    // Reloads the pixels from the resource file without the top `level` mips (limited to the mip
    // range). False when the texture cannot reload (no resource file, upload still running).
    bool RequestStreamingMipLevel(int32_t level);
    bool IsRequestedStreamingMipLevelLoaded() const;
    int32_t GetStreamingRequestedLevel() const { return m_StreamingRequestedLevel; }
    // Bytes of every image with its mip levels (from the stored size when the pixels are gone).
    uint64_t GetStorageMemorySize() const;
    void MarkNoLongerReadable()
    {
        m_IsReadable = false;
        m_NoLongerReadable = true;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void InitTextureInternal(int32_t width, int32_t height, TextureFormat format, uint64_t imageSize, uint32_t flags, int32_t imageCount,
                             int32_t mipCount);
    void ReleaseImageData();
    void DeleteGfxTexture();
    // After a read: the new (empty or allocated) block for the stored header.
    void PrepareReadImageData(uint32_t byteCount, bool wantPixels);
    // Bytes a block of the stored header must hold; false when the header is impossible.
    bool StoredImageSize(uint64_t& total) const;
    // Big-endian data: 16-bit formats are swapped in 16-bit units, float RGBA in 32-bit units.
    void SwapImageBytesAfterRead();

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_TextureFormat = -1;
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_PowerOfTwo = false;
    bool m_ScaledCopiesInUse = false;
    bool m_IsReadable = true;
    bool m_StreamingMipmaps = false;
    int32_t m_StreamingMipmapsPriority = 0;
    bool m_NoLongerReadable = false;
    TextureID m_UnscaledTexID = 0;
    int32_t m_StreamingIndex = -1;
    int32_t m_StreamingRequestedLevel = 0;
    TextureImageData* m_ImageData = nullptr;
};

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    UnshareTextureData();
    if constexpr (TransferFunction::kIsWriting)
    {
        if (m_ImageData != nullptr)
        {
            m_Width = m_ImageData->m_Width;
            m_Height = m_ImageData->m_Height;
            m_TextureFormat = m_ImageData->m_Format;
            m_CompleteImageSize = static_cast<int32_t>(m_ImageData->m_ImageSize);
            m_ImageCount = m_ImageData->m_ImageCount;
            m_MipCount = m_ImageData->m_MipCount;
        }
        else
        {
            m_Width = m_Height = m_TextureFormat = m_CompleteImageSize = m_ImageCount = 0;
            m_MipCount = 1;
        }
    }
    transfer.Transfer(m_Width, "m_Width", 16);
    transfer.Transfer(m_Height, "m_Height", 16);
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", 16);
    transfer.Transfer(m_TextureFormat, "m_TextureFormat", 1);
    transfer.Transfer(m_MipCount, "m_MipCount", 16);
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(1))
        {
            bool mipMap = false;
            transfer.Transfer(mipMap, "m_MipMap");
            m_MipCount = 1;
            if (mipMap)
                m_MipCount = CalculateMipMapCount(GetDeviceSize(m_Width, true, m_TextureFormat), GetDeviceSize(m_Height, true, m_TextureFormat));
        }
    }
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_StreamingMipmaps, "m_StreamingMipmaps");
    transfer.Align();
    transfer.Transfer(m_StreamingMipmapsPriority, "m_StreamingMipmapsPriority");
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount", 16);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", 1);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    uint32_t byteCount = 0;
    if constexpr (TransferFunction::kIsWriting)
        byteCount = m_ImageData != nullptr && m_ImageData->GetByteCount() != 0
                        ? static_cast<uint32_t>(m_ImageData->m_ImageSize * m_ImageData->m_ImageCount)
                        : 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data");
    if constexpr (TransferFunction::kIsReading)
    {
        bool wantPixels = true;
        if constexpr (requires { transfer.GetFlags(); })
            wantPixels = (transfer.GetFlags() & kBuiltinResourceData) != 0;
        PrepareReadImageData(byteCount, wantPixels || m_IsReadable || byteCount != 0);
        m_ColorSpace = NormalizeStoredColorSpace(m_ColorSpace);
        uint8_t* target = m_ImageData != nullptr ? m_ImageData->GetData() : nullptr;
        transfer.TransferTypelessDataBytes(byteCount, target);
        if (target != nullptr && (transfer.GetFlags() & kSwapEndianess) != 0)
            SwapImageBytesAfterRead();
    }
    else
    {
        transfer.TransferTypelessDataBytes(byteCount, m_ImageData != nullptr ? m_ImageData->GetData() : nullptr);
    }
    transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData);
}
