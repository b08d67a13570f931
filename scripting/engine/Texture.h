#pragma once
// The script-side texture classes: VivovEngine.Texture and its kinds (Texture2D, Texture2DArray,
// Texture3D, Cubemap, CubemapArray; RenderTexture builds on the same base), and
// VivovEngine.Experimental.Rendering.GraphicsFormatUtility. The pixels live in the engine; the
// script side checks formats before creation, raises VivovException when creation fails, and
// refuses pixel access to textures whose memory is not readable.

#include <cstdint>

#include "scripting/engine/Color.h"
#include "scripting/engine/Object.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/UnsafeUtility.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
// VivovEngine.TextureFormat: the engine's older pixel formats (registered with their member names).
enum class TextureFormat : int32_t
{
    RGBA32 = 4,
};

// Texture creation flags.
enum : int32_t
{
    kTextureCreationNone = 0,
    kTextureCreationMipChain = 1,
    kTextureCreationCrunch = 0x40,
};

// The render-texture formats are 0 to 28.
bool IsDefinedRenderTextureFormat(int32_t format);

class Texture : public Object
{
public:
    using Super = Object;

    virtual int32_t width();
    virtual void set_width(int32_t value);
    virtual int32_t height();
    virtual void set_height(int32_t value);
    virtual bool isReadable();

    int32_t wrapMode();
    void set_wrapMode(int32_t value);
    int32_t wrapModeU();
    void set_wrapModeU(int32_t value);
    int32_t wrapModeV();
    void set_wrapModeV(int32_t value);
    int32_t wrapModeW();
    void set_wrapModeW(int32_t value);
    void set_filterMode(int32_t value);
    int32_t anisoLevel();
    void set_anisoLevel(int32_t value);
    Vector2 texelSize();

    // True when the format can be used; an unsupported compressed texture format logs a warning
    // and answers true, any other unsupported format logs an error and answers false.
    bool CheckTextureFormatSupported(int32_t textureFormat);
    bool CheckRenderTextureFormatSupported(int32_t renderTextureFormat);
    bool CheckGraphicsFormatSupported(int32_t graphicsFormat, int32_t usage);
    // VivovException naming the texture.
    Managed::Exception* MakeNotReadableError();
    // Raises MakeNotReadableError when isReadable is false; nothing reaches the engine then.
    void CheckReadable();
};

class Texture2D : public Texture
{
public:
    using Super = Texture;

    // Format 4 (RGBA32), full mip chain, sRGB data.
    static Texture2D* Create(int32_t width, int32_t height);
    static Texture2D* Create(int32_t width, int32_t height, int32_t textureFormat, bool mipChain);
    // A texture whose format check failed is returned without an engine texture.
    static Texture2D* Create(int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear, void* nativeTexture);

    int32_t mipmapCount();
    int32_t format();
    static Texture2D* whiteTexture();
    bool isReadable() override;
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
    void Apply() { Apply(true, false); }
    bool Resize(int32_t width, int32_t height);
    bool Resize(int32_t width, int32_t height, int32_t textureFormat, bool hasMipMap);
    void SetPixel(int32_t x, int32_t y, Color color);
    Color GetPixel(int32_t x, int32_t y);
    Color GetPixelBilinear(float u, float v);
    void ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps);
    void ReadPixels(Rect source, int32_t destX, int32_t destY) { ReadPixels(source, destX, destY, true); }
    void LoadRawTextureData(void* data, int32_t size);
    Managed::ArrayOf<uint8_t> GetRawTextureData();
    // A view over the engine's pixel memory (nothing copied); valid until the texture changes.
    template<class T>
    UnmanagedArray<T> GetRawTextureDataView();
    void SetPixels32(Managed::ArrayOf<Color32> colors, int32_t mipLevel);
    void SetPixels32(Managed::ArrayOf<Color32> colors) { SetPixels32(colors, 0); }
    Managed::ArrayOf<Color32> GetPixels32(int32_t mipLevel);
    Managed::ArrayOf<Color32> GetPixels32() { return GetPixels32(0); }

private:
    void* GetWritableImageData(int32_t frame);
    int64_t GetRawImageDataSize();
};

class Texture2DArray : public Texture
{
public:
    using Super = Texture;
    static Texture2DArray* Create(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags);
    static Texture2DArray* Create(int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain, bool linear);
    static Texture2DArray* Create(int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain)
    {
        return Create(width, height, depth, textureFormat, mipChain, false);
    }
    bool isReadable() override;
};

class Texture3D : public Texture
{
public:
    using Super = Texture;
    static Texture3D* Create(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags);
    static Texture3D* Create(int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain);
    bool isReadable() override;
};

class Cubemap : public Texture
{
public:
    using Super = Texture;
    static Cubemap* Create(int32_t width, int32_t graphicsFormat, int32_t flags);
    static Cubemap* Create(int32_t width, int32_t textureFormat, bool mipChain, void* nativeTexture);
    static Cubemap* Create(int32_t width, int32_t textureFormat, bool mipChain) { return Create(width, textureFormat, mipChain, nullptr); }
    bool isReadable() override;
};

class CubemapArray : public Texture
{
public:
    using Super = Texture;
    static CubemapArray* Create(int32_t faceSize, int32_t cubemapCount, int32_t graphicsFormat, int32_t flags);
    static CubemapArray* Create(int32_t faceSize, int32_t cubemapCount, int32_t textureFormat, bool mipChain, bool linear);
    static CubemapArray* Create(int32_t faceSize, int32_t cubemapCount, int32_t textureFormat, bool mipChain)
    {
        return Create(faceSize, cubemapCount, textureFormat, mipChain, false);
    }
    bool isReadable() override;
};

// The render-texture wrapper; its members belong to the render-texture API.
class RenderTexture : public Texture
{
public:
    using Super = Texture;
};

// VivovEngine.ImageConversion: PNG and JPEG files of readable textures, and LoadImage.
struct ImageConversion
{
    static Managed::ArrayOf<uint8_t> EncodeToPNG(Texture2D* tex);
    static Managed::ArrayOf<uint8_t> EncodeToJPG(Texture2D* tex, int32_t quality);
    static Managed::ArrayOf<uint8_t> EncodeToJPG(Texture2D* tex) { return EncodeToJPG(tex, 75); }
    static bool LoadImage(Texture2D* tex, Managed::ArrayOf<uint8_t> data, bool markNonReadable);
    static bool LoadImage(Texture2D* tex, Managed::ArrayOf<uint8_t> data) { return LoadImage(tex, data, false); }
};

namespace Experimental::Rendering
{
struct GraphicsFormatUtility
{
    static int32_t GetGraphicsFormat(int32_t textureFormat, bool isSRGB);
    static bool IsSRGBFormat(int32_t graphicsFormat);
    static int32_t GetRenderTextureFormat(int32_t graphicsFormat);
    static bool IsCompressedTextureFormat(int32_t textureFormat);
    // No format here is crunch-compressed as far as scripts are concerned.
    static bool IsCrunchCompressed(int32_t) { return false; }
};
} // namespace Experimental::Rendering

void RegisterTextureClasses(Managed::Image* image);

template<class T>
UnmanagedArray<T> Texture2D::GetRawTextureDataView()
{
    CheckReadable();
    const int64_t elementSize = static_cast<int64_t>(sizeof(T));
    UnmanagedArray<T> view;
    view.buffer = static_cast<T*>(GetWritableImageData(0));
    view.length = static_cast<int32_t>(GetRawImageDataSize() / elementSize);
    view.allocator = Allocator::None;
    return view;
}
} // namespace VivovEngine
