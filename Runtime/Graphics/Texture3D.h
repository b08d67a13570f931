#pragma once
// The textures that hold several 2D images in one device texture: Texture3D (a volume of depth
// slices), Texture2DArray (equally sized slices) and CubemapArray (cube maps of six faces). They keep
// a plain CPU byte buffer (no shared pixel block), check the device limits on creation with a 2 GB
// ceiling, upload the whole texture with one device call, rebuild mips per image on the CPU and
// store their pixels after their header fields.

#include <algorithm>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"

// What the three classes share; each class fills in its differences.
class MultiImageTexture : public Texture
{
public:
    explicit MultiImageTexture(MemLabelId label) : Texture(label) {}
    ~MultiImageTexture() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return static_cast<size_t>(m_DataSize); }
    bool CanReloadPixels() const override { return m_Data != nullptr || HasPersistentSource(); }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(const ImageView& image, int32_t imageIndex, int32_t mipLevel, int32_t flags) const override;

    virtual void UploadTexture() = 0;
    virtual void RebuildMipMap() = 0;
    void Apply(bool updateMipmaps)
    {
        if (updateMipmaps)
            RebuildMipMap();
        UploadTexture();
    }
    TextureFormat GetTextureFormat() const { return m_Format; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    bool IsCreatedOnDevice() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

protected:
    void FreeData();
    void DeleteDeviceTexture();
    // Allocates (32-byte aligned) a new buffer of `size` + `extra` bytes filled with `fill`.
    uint8_t* AllocateData(uint64_t size, uint64_t extra, uint8_t fill);
    // Frees the old pixels and device texture and takes the new ones with their description.
    void AdoptData(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount, uint8_t* data,
                   uint64_t size);
    // After the image data header of a read: the new buffer (or none), then the bytes.
    template<class TransferFunction>
    void TransferImageData(TransferFunction& transfer, uint64_t extraBytes);
    // Byte counts the stored header asks for (H2: the stored count must equal them).
    virtual uint64_t ExpectedDataSize() const = 0;
    void SetTexelSizeAfterRead();
    void CommonUploadEnd();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    bool m_IsReadable = true;
    bool m_KeepOnDevice = false;
};

class Texture3D : public MultiImageTexture
{
    DECLARE_NATIVE_CLASS(Texture3D, MultiImageTexture, Texture3D)
public:
    explicit Texture3D(MemLabelId label) : MultiImageTexture(label) {}
    ~Texture3D() override = default;

    void PrepareAfterLoad() override { BeginAsyncStreamedUpload(m_MipCount - 1, true); }
    void ApplySettings() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetImageCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return 3; }
    void FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps);
    void UploadTexture() override;
    void RebuildMipMap() override;
    int32_t GetDepth() const { return m_Depth; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    uint64_t ExpectedDataSize() const override;
};

class Texture2DArray : public MultiImageTexture
{
    DECLARE_NATIVE_CLASS(Texture2DArray, MultiImageTexture, Texture2DArray)
public:
    explicit Texture2DArray(MemLabelId label) : MultiImageTexture(label) {}
    ~Texture2DArray() override = default;

    void PrepareAfterLoad() override { BeginAsyncStreamedUpload(m_MipCount - 1, true); }
    void ApplySettings() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetImageCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return 5; }
    void FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps);
    void UploadTexture() override;
    void RebuildMipMap() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    uint64_t ExpectedDataSize() const override;

private:
    uint64_t m_SliceSize = 0;
};

class CubemapArray : public MultiImageTexture
{
    DECLARE_NATIVE_CLASS(CubemapArray, MultiImageTexture, CubemapArray)
public:
    explicit CubemapArray(MemLabelId label) : MultiImageTexture(label) {}
    ~CubemapArray() override = default;

    void PrepareAfterLoad() override { BeginAsyncStreamedUpload(m_MipCount, true); }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Width; }
    int32_t GetImageCount() const override { return m_Depth * 6; }
    int32_t GetDimension() const override { return 6; }
    void FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;
    bool InitTexture(int32_t width, int32_t cubemapCount, TextureFormat format, bool mipmaps);
    void UploadTexture() override;
    void RebuildMipMap() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    uint64_t ExpectedDataSize() const override;

private:
    uint64_t m_FaceSize = 0;
};

// Bytes of levels 0 .. levelCount-1 of a volume.
uint64_t ComputeTexture3DDataSize(int32_t levelCount, int32_t width, int32_t height, int32_t depth, TextureFormat format);

template<class TransferFunction>
void MultiImageTexture::TransferImageData(TransferFunction& transfer, uint64_t extraBytes)
{
    uint32_t count = 0;
    if constexpr (TransferFunction::kIsWriting)
        count = m_Data != nullptr ? static_cast<uint32_t>(m_DataSize) : 0;
    transfer.TransferTypelessDataHeader(count, "image data");
    if constexpr (TransferFunction::kIsReading)
    {
        FreeData();
        DeleteDeviceTexture();
        bool wantPixels = m_IsReadable || count != 0;
        if constexpr (requires { transfer.GetFlags(); })
            wantPixels = wantPixels || (transfer.GetFlags() & 0x1000000u) != 0;
        // The stored header must describe exactly the stored bytes, or nothing is kept.
        const bool consistent = count == 0 || count == ExpectedDataSize();
        if (wantPixels && consistent)
            m_Data = AllocateData(count, extraBytes, 0);
        m_DataSize = consistent ? count : 0;
        if (!consistent)
            ErrorStringObject("Texture image data does not match its size, format and mip count", GetInstanceID());
        transfer.TransferTypelessDataBytes(count, count != 0 ? m_Data : nullptr);
        SetTexelSizeAfterRead();
    }
    else
    {
        transfer.TransferTypelessDataBytes(count, m_Data);
    }
    transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData);
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount");
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(1))
        {
            bool mipMap = false;
            transfer.Transfer(mipMap, "m_MipMap");
            int32_t largest = std::max(m_Width, std::max(m_Height, m_Depth));
            int32_t count = 1;
            while (mipMap && largest > 1)
            {
                largest >>= 1;
                ++count;
            }
            m_MipCount = count;
        }
    }
    transfer.Align();
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    transfer.Transfer(dataSize, "m_DataSize");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    TransferImageData(transfer, GetBytesFromTextureFormat(m_Format));
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount");
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    transfer.Transfer(dataSize, "m_DataSize");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        m_ColorSpace = NormalizeStoredColorSpace(m_ColorSpace);
        m_SliceSize = dataSize != 0 && m_Depth > 0 ? dataSize / static_cast<uint32_t>(m_Depth) : 0;
    }
    TransferImageData(transfer, 0);
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Depth, "m_CubemapCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount");
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    transfer.Transfer(dataSize, "m_DataSize");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        m_ColorSpace = NormalizeStoredColorSpace(m_ColorSpace);
        m_Height = m_Width;
        m_FaceSize = dataSize != 0 && m_Depth > 0 ? dataSize / (static_cast<uint32_t>(m_Depth) * 6u) : 0;
    }
    TransferImageData(transfer, 0);
}
