#pragma once
// Image file codecs: PNG, JPEG, OpenEXR and TGA encoding of CPU images and readable textures, and
// PNG and JPEG decoding into a texture's pixels (LoadImage), with an 8 x 8 placeholder picture for
// data that does not decode.

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/dynamic_array.h"

class ImageView;
class Texture2D;

enum TextureEncodeFormat : int32_t
{
    kTextureEncodePNG = 0,
    kTextureEncodeJPG = 1,
    kTextureEncodeEXR = 2,
    kTextureEncodeTGA = 3,
};

enum EXRFlags : int32_t
{
    kEXRFlagOutputAsFloat = 1 << 0,
    kEXRFlagCompressZIP = 1 << 1,
    kEXRFlagCompressRLE = 1 << 2,
    kEXRFlagCompressPIZ = 1 << 3,
};

const char* TextureEncodeFormatName(int32_t format);
bool HasAlphaTextureFormat(TextureFormat format);

// Appends the encoded file to `output`; false on failure (output keeps what was written).
bool EncodeImagePNG(const ImageView& image, dynamic_array<uint8_t>& output);
bool EncodeImageJPG(const ImageView& image, dynamic_array<uint8_t>& output, int32_t quality);
bool EncodeImageTGA(const ImageView& image, dynamic_array<uint8_t>& output);
bool EncodeImageEXR(const ImageView& image, dynamic_array<uint8_t>& output, int32_t flags);
bool EncodeImageToPNGFile(const ImageView& image, const char* path);
// option: the JPEG quality or the EXR flags. Errors are logged against the texture.
bool EncodeTexture(Texture2D& texture, dynamic_array<uint8_t>& output, int32_t format, int32_t option);

// Decodes PNG or JPEG bytes into the texture; anything else leaves the 8 x 8 placeholder and still
// answers true.
bool LoadImage(Texture2D& texture, const uint8_t* data, size_t size, bool compress, bool markNonReadable);
bool LoadImageAndUpload(Texture2D& texture, const uint8_t* data, size_t size, bool compress, bool markNonReadable);
// A new texture object (no instance ID yet) or null; FinishCreatedTexture registers and uploads it.
Texture2D* CreateTextureFromImageData(const uint8_t* data, size_t size, bool markNonReadable);
void FinishCreatedTexture(Texture2D& texture);

// The pluggable byte source of the decoders.
struct ImageMemorySource
{
    const uint8_t* current = nullptr;
    size_t remaining = 0;
};
size_t MemoryReadFunction(void* source, void* destination, size_t count);

class ImageDecoder
{
public:
    using ReadFunction = size_t (*)(void* context, void* destination, size_t count);
    virtual ~ImageDecoder() = default;
    void Open(void* context, ReadFunction read)
    {
        m_Context = context;
        m_Read = read;
        ReadHeader();
    }
    virtual void ReadHeader() = 0;
    // Writes width x height pixels of `format` rows of `rowBytes`; the file's top row goes last with flip.
    virtual void Decode(uint8_t* destination, size_t rowBytes, bool flip, TextureFormat format) = 0;

    bool Failed() const { return m_Failed; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    size_t Read(void* destination, size_t count) { return m_Read != nullptr ? m_Read(m_Context, destination, count) : 0; }

protected:
    void Fail()
    {
        m_Failed = true;
        m_Width = m_Height = 0;
    }
    bool m_Failed = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    void* m_Context = nullptr;
    ReadFunction m_Read = nullptr;
};

class PngDecoder final : public ImageDecoder
{
public:
    explicit PngDecoder(bool strictCRC = false) : m_StrictCRC(strictCRC) {}
    ~PngDecoder() override;
    void ReadHeader() override;
    void Decode(uint8_t* destination, size_t rowBytes, bool flip, TextureFormat format) override;

private:
    void Destroy();
    void* m_Png = nullptr;
    void* m_Info = nullptr;
    bool m_StrictCRC;
};

class JpegDecoder final : public ImageDecoder
{
public:
    JpegDecoder();
    ~JpegDecoder() override;
    void ReadHeader() override;
    void Decode(uint8_t* destination, size_t rowBytes, bool flip, TextureFormat format) override;

    struct State;

private:
    void Destroy();
    State* m_State = nullptr;
};
