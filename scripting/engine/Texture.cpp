// Texture classes: format checks, creation, the readable check and the forwards.

#include "scripting/engine/Texture.h"

#include <string>

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/EngineExceptions.h"
#include "scripting/engine/Screen.h"

using Managed::String;
using GFU = VivovEngine::Experimental::Rendering::GraphicsFormatUtility;

namespace VivovEngine
{
namespace
{
struct FormatName
{
    const char* name;
    int32_t value;
};
const FormatName kTextureFormats[] = {
    {"Alpha8", 1}, {"ARGB4444", 2}, {"RGB24", 3}, {"RGBA32", 4}, {"ARGB32", 5}, {"ARGBFloat", 6}, {"RGB565", 7},
    {"BGR24", 8}, {"R16", 9}, {"DXT1", 10}, {"DXT3", 11}, {"DXT5", 12}, {"RGBA4444", 13}, {"BGRA32", 14},
    {"RHalf", 15}, {"RGHalf", 16}, {"RGBAHalf", 17}, {"RFloat", 18}, {"RGFloat", 19}, {"RGBAFloat", 20},
    {"YUY2", 21}, {"RGB9e5Float", 22}, {"RGBFloat", 23}, {"BC6H", 24}, {"BC7", 25}, {"BC4", 26}, {"BC5", 27},
    {"DXT1Crunched", 28}, {"DXT5Crunched", 29}, {"PVRTC_RGB2", 30}, {"PVRTC_RGBA2", 31}, {"PVRTC_RGB4", 32},
    {"PVRTC_RGBA4", 33}, {"ETC_RGB4", 34}, {"EAC_R", 41}, {"EAC_R_SIGNED", 42}, {"EAC_RG", 43},
    {"EAC_RG_SIGNED", 44}, {"ETC2_RGB", 45}, {"ETC2_RGBA1", 46}, {"ETC2_RGBA8", 47}, {"ASTC_RGB_4x4", 48},
    {"ASTC_RGB_5x5", 49}, {"ASTC_RGB_6x6", 50}, {"ASTC_RGB_8x8", 51}, {"ASTC_RGB_10x10", 52},
    {"ASTC_RGB_12x12", 53}, {"ASTC_RGBA_4x4", 54}, {"ASTC_RGBA_5x5", 55}, {"ASTC_RGBA_6x6", 56},
    {"ASTC_RGBA_8x8", 57}, {"ASTC_RGBA_10x10", 58}, {"ASTC_RGBA_12x12", 59}, {"ETC_RGB4_Alt", 60},
    {"ETC_RGBA8_Alt", 61}, {"RG16", 62}, {"R8", 63}, {"ETC_RGB4Crunched", 64}, {"ETC2_RGBA8Crunched", 65},
};

// The member name of a registered enumeration value, else its number.
std::string EnumText(const Managed::Class* enumClass, int64_t value)
{
    if (enumClass != nullptr)
        for (const auto& v : enumClass->GetEnumValues())
            if (v.value == value)
                return std::string(v.name);
    return std::to_string(value);
}

Managed::String* Text(const std::string& s)
{
    return Managed::String::New(s);
}

template<class T>
T* NewTexture()
{
    // The engine-object constructor: a wrapper without a native object until creation succeeds.
    return Managed::New<T>();
}

int32_t TextureCreationFlags(bool mipChain, bool crunchable, int32_t textureFormat)
{
    int32_t flags = mipChain ? kTextureCreationMipChain : kTextureCreationNone;
    if (crunchable && GFU::IsCrunchCompressed(textureFormat))
        flags |= kTextureCreationCrunch;
    return flags;
}

void CreationFailed(const char* message)
{
    VivovException::Raise(message);
}

const char* const kTexture2DCreateFailed = "Failed to create texture because of invalid parameters.";
} // namespace

bool IsDefinedRenderTextureFormat(int32_t format)
{
    return format >= 0 && format <= 28;
}

// ---- Texture -----------------------------------------------------------------------------------

int32_t Texture::width() { return Bound<"VivovEngine.Texture::GetDataWidth()", int32_t (*)(Object*)>()(this); }
int32_t Texture::height() { return Bound<"VivovEngine.Texture::GetDataHeight()", int32_t (*)(Object*)>()(this); }
void Texture::set_width(int32_t) { Managed::RaiseCorlib("System", "NotImplementedException", "The method or operation is not implemented."); }
void Texture::set_height(int32_t) { Managed::RaiseCorlib("System", "NotImplementedException", "The method or operation is not implemented."); }
bool Texture::isReadable() { return Bound<"VivovEngine.Texture::get_isReadable()", bool (*)(Object*)>()(this); }

int32_t Texture::wrapMode() { return Bound<"VivovEngine.Texture::get_wrapMode()", int32_t (*)(Object*)>()(this); }
void Texture::set_wrapMode(int32_t v) { Bound<"VivovEngine.Texture::set_wrapMode(VivovEngine.TextureWrapMode)", void (*)(Object*, int32_t)>()(this, v); }
int32_t Texture::wrapModeU() { return Bound<"VivovEngine.Texture::get_wrapModeU()", int32_t (*)(Object*)>()(this); }
void Texture::set_wrapModeU(int32_t v) { Bound<"VivovEngine.Texture::set_wrapModeU(VivovEngine.TextureWrapMode)", void (*)(Object*, int32_t)>()(this, v); }
int32_t Texture::wrapModeV() { return Bound<"VivovEngine.Texture::get_wrapModeV()", int32_t (*)(Object*)>()(this); }
void Texture::set_wrapModeV(int32_t v) { Bound<"VivovEngine.Texture::set_wrapModeV(VivovEngine.TextureWrapMode)", void (*)(Object*, int32_t)>()(this, v); }
int32_t Texture::wrapModeW() { return Bound<"VivovEngine.Texture::get_wrapModeW()", int32_t (*)(Object*)>()(this); }
void Texture::set_wrapModeW(int32_t v) { Bound<"VivovEngine.Texture::set_wrapModeW(VivovEngine.TextureWrapMode)", void (*)(Object*, int32_t)>()(this, v); }
void Texture::set_filterMode(int32_t v) { Bound<"VivovEngine.Texture::set_filterMode(VivovEngine.FilterMode)", void (*)(Object*, int32_t)>()(this, v); }
int32_t Texture::anisoLevel() { return Bound<"VivovEngine.Texture::get_anisoLevel()", int32_t (*)(Object*)>()(this); }
void Texture::set_anisoLevel(int32_t v) { Bound<"VivovEngine.Texture::set_anisoLevel(System.Int32)", void (*)(Object*, int32_t)>()(this, v); }
Vector2 Texture::texelSize()
{
    Vector2 result{};
    Bound<"VivovEngine.Texture::get_texelSize_Injected(VivovEngine.Vector2&)", void (*)(Object*, Vector2*)>()(this, &result);
    return result;
}

bool Texture::CheckTextureFormatSupported(int32_t textureFormat)
{
    if (SystemInfo::SupportsTextureFormat(textureFormat))
        return true;
    const std::string name = EnumText(Managed::ManagedClassOf<TextureFormat>::Get(), textureFormat);
    if (GFU::IsCompressedTextureFormat(textureFormat))
    {
        Debug::LogWarning(Text("'" + name + "' is not supported on this platform. Decompressing texture. Use a texture compression format supported by the target platform."), this);
        return true;
    }
    Debug::LogError(Text("Texture creation failed. '" + name + "' is not supported for sampling on this platform. You can use SystemInfo.SupportsTextureFormat to check the support of a texture format."), this);
    return false;
}

bool Texture::CheckRenderTextureFormatSupported(int32_t renderTextureFormat)
{
    if (SystemInfo::SupportsRenderTextureFormat(renderTextureFormat))
        return true;
    Debug::LogError(Text("Render texture creation failed. '" + std::to_string(renderTextureFormat) + "' is not supported on this platform. You can use SystemInfo.SupportsRenderTextureFormat to check the support of a format."), this);
    return false;
}

bool Texture::CheckGraphicsFormatSupported(int32_t graphicsFormat, int32_t usage)
{
    if (SystemInfo::IsFormatSupported(graphicsFormat, usage))
        return true;
    Debug::LogError(Text("Texture creation failed. Graphics format " + std::to_string(graphicsFormat) + " is not supported for usage " + std::to_string(usage) + " on this platform."), this);
    return false;
}

Managed::Exception* Texture::MakeNotReadableError()
{
    const std::string textureName = Managed::ToUTF8(name());
    return VivovException::Create(("Texture '" + textureName + "' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.").c_str());
}

void Texture::CheckReadable()
{
    if (!isReadable())
        Managed::Raise(MakeNotReadableError());
}

// ---- Texture2D ---------------------------------------------------------------------------------

Texture2D* Texture2D::Create(int32_t width, int32_t height)
{
    return Create(width, height, static_cast<int32_t>(TextureFormat::RGBA32), true, false, nullptr);
}

Texture2D* Texture2D::Create(int32_t width, int32_t height, int32_t textureFormat, bool mipChain)
{
    return Create(width, height, textureFormat, mipChain, false, nullptr);
}

Texture2D* Texture2D::Create(int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear, void* nativeTexture)
{
    Texture2D* t = NewTexture<Texture2D>();
    if (!t->CheckTextureFormatSupported(textureFormat))
        return t;
    const int32_t graphicsFormat = GFU::GetGraphicsFormat(textureFormat, !linear);
    const int32_t flags = TextureCreationFlags(mipChain, true, textureFormat);
    if (!Bound<"VivovEngine.Texture2D::Internal_CreateImpl(VivovEngine.Texture2D,System.Int32,System.Int32,VivovEngine.Experimental.Rendering.GraphicsFormat,VivovEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)",
               bool (*)(Texture2D*, int32_t, int32_t, int32_t, int32_t, void*)>()(t, width, height, graphicsFormat, flags, nativeTexture))
        CreationFailed(kTexture2DCreateFailed);
    return t;
}

int32_t Texture2D::mipmapCount() { return Bound<"VivovEngine.Texture2D::get_mipmapCount()", int32_t (*)(Object*)>()(this); }
int32_t Texture2D::format() { return Bound<"VivovEngine.Texture2D::get_format()", int32_t (*)(Object*)>()(this); }
Texture2D* Texture2D::whiteTexture() { return Bound<"VivovEngine.Texture2D::get_whiteTexture()", Texture2D* (*)()>()(); }
bool Texture2D::isReadable() { return Bound<"VivovEngine.Texture2D::get_isReadable()", bool (*)(Object*)>()(this); }

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    CheckReadable();
    Bound<"VivovEngine.Texture2D::ApplyImpl(System.Boolean,System.Boolean)", void (*)(Object*, bool, bool)>()(this, updateMipmaps, makeNoLongerReadable);
}

bool Texture2D::Resize(int32_t width, int32_t height)
{
    CheckReadable();
    return Bound<"VivovEngine.Texture2D::ResizeImpl(System.Int32,System.Int32)", bool (*)(Object*, int32_t, int32_t)>()(this, width, height);
}

bool Texture2D::Resize(int32_t width, int32_t height, int32_t textureFormat, bool hasMipMap)
{
    CheckReadable();
    return Bound<"VivovEngine.Texture2D::ResizeWithFormatImpl(System.Int32,System.Int32,VivovEngine.TextureFormat,System.Boolean)",
                 bool (*)(Object*, int32_t, int32_t, int32_t, bool)>()(this, width, height, textureFormat, hasMipMap);
}

void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
{
    CheckReadable();
    Bound<"VivovEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,VivovEngine.Color&)",
          void (*)(Object*, int32_t, int32_t, int32_t, Color*)>()(this, 0, x, y, &color);
}

Color Texture2D::GetPixel(int32_t x, int32_t y)
{
    CheckReadable();
    Color result{};
    Bound<"VivovEngine.Texture2D::GetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,VivovEngine.Color&)",
          void (*)(Object*, int32_t, int32_t, int32_t, Color*)>()(this, 0, x, y, &result);
    return result;
}

Color Texture2D::GetPixelBilinear(float u, float v)
{
    CheckReadable();
    Color result{};
    Bound<"VivovEngine.Texture2D::GetPixelBilinearImpl_Injected(System.Int32,System.Single,System.Single,VivovEngine.Color&)",
          void (*)(Object*, int32_t, float, float, Color*)>()(this, 0, u, v, &result);
    return result;
}

void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    CheckReadable();
    Bound<"VivovEngine.Texture2D::ReadPixelsImpl_Injected(VivovEngine.Rect&,System.Int32,System.Int32,System.Boolean)",
          void (*)(Object*, Rect*, int32_t, int32_t, bool)>()(this, &source, destX, destY, recalculateMipMaps);
}

void Texture2D::LoadRawTextureData(void* data, int32_t size)
{
    CheckReadable();
    if (size == 0 || data == nullptr)
    {
        Debug::LogError(Managed::String::New("No texture data provided to LoadRawTextureData"), this);
        return;
    }
    if (!Bound<"VivovEngine.Texture2D::LoadRawTextureDataImpl(System.IntPtr,System.Int32)", bool (*)(Object*, void*, int32_t)>()(this, data, size))
        VivovException::Raise("LoadRawTextureData: not enough data provided (will result in overread).");
}

Managed::ArrayOf<uint8_t> Texture2D::GetRawTextureData()
{
    return Bound<"VivovEngine.Texture2D::GetRawTextureData()", Managed::ArrayOf<uint8_t> (*)(Object*)>()(this);
}

void* Texture2D::GetWritableImageData(int32_t frame)
{
    return Bound<"VivovEngine.Texture2D::GetWritableImageData(System.Int32)", void* (*)(Object*, int32_t)>()(this, frame);
}

int64_t Texture2D::GetRawImageDataSize()
{
    return Bound<"VivovEngine.Texture2D::GetRawImageDataSize()", int64_t (*)(Object*)>()(this);
}

void Texture2D::SetPixels32(Managed::ArrayOf<Color32> colors, int32_t mipLevel)
{
    Bound<"VivovEngine.Texture2D::SetAllPixels32(VivovEngine.Color32[],System.Int32)", void (*)(Object*, Managed::ArrayOf<Color32>, int32_t)>()(this, colors, mipLevel);
}

Managed::ArrayOf<Color32> Texture2D::GetPixels32(int32_t mipLevel)
{
    return Bound<"VivovEngine.Texture2D::GetPixels32(System.Int32)", Managed::ArrayOf<Color32> (*)(Object*, int32_t)>()(this, mipLevel);
}

// ---- the other kinds ---------------------------------------------------------------------------

namespace
{
template<class T, class CreateFn>
T* CreateFromGraphicsFormat(int32_t graphicsFormat, CreateFn create, const char* failure)
{
    T* t = NewTexture<T>();
    if (!t->CheckGraphicsFormatSupported(graphicsFormat, 0))
        return t;
    if (!create(t))
        CreationFailed(failure);
    return t;
}

template<class T, class CreateFn>
T* CreateFromTextureFormat(int32_t textureFormat, CreateFn create, const char* failure)
{
    T* t = NewTexture<T>();
    if (!t->CheckTextureFormatSupported(textureFormat))
        return t;
    if (!create(t))
        CreationFailed(failure);
    return t;
}

const char* const kArrayCreateFailed = "Failed to create 2D array texture because of invalid parameters.";
const char* const kCubemapArrayCreateFailed = "Failed to create cubemap array texture because of invalid parameters.";

bool CreateArray(Texture2DArray* t, int32_t w, int32_t h, int32_t d, int32_t format, int32_t flags)
{
    return Bound<"VivovEngine.Texture2DArray::Internal_CreateImpl(VivovEngine.Texture2DArray,System.Int32,System.Int32,System.Int32,VivovEngine.Experimental.Rendering.GraphicsFormat,VivovEngine.Experimental.Rendering.TextureCreationFlags)",
                 bool (*)(Texture2DArray*, int32_t, int32_t, int32_t, int32_t, int32_t)>()(t, w, h, d, format, flags);
}
bool Create3D(Texture3D* t, int32_t w, int32_t h, int32_t d, int32_t format, int32_t flags)
{
    return Bound<"VivovEngine.Texture3D::Internal_CreateImpl(VivovEngine.Texture3D,System.Int32,System.Int32,System.Int32,VivovEngine.Experimental.Rendering.GraphicsFormat,VivovEngine.Experimental.Rendering.TextureCreationFlags)",
                 bool (*)(Texture3D*, int32_t, int32_t, int32_t, int32_t, int32_t)>()(t, w, h, d, format, flags);
}
bool CreateCube(Cubemap* t, int32_t w, int32_t format, int32_t flags, void* native)
{
    return Bound<"VivovEngine.Cubemap::Internal_CreateImpl(VivovEngine.Cubemap,System.Int32,VivovEngine.Experimental.Rendering.GraphicsFormat,VivovEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)",
                 bool (*)(Cubemap*, int32_t, int32_t, int32_t, void*)>()(t, w, format, flags, native);
}
bool CreateCubeArray(CubemapArray* t, int32_t faceSize, int32_t count, int32_t format, int32_t flags)
{
    return Bound<"VivovEngine.CubemapArray::Internal_CreateImpl(VivovEngine.CubemapArray,System.Int32,System.Int32,VivovEngine.Experimental.Rendering.GraphicsFormat,VivovEngine.Experimental.Rendering.TextureCreationFlags)",
                 bool (*)(CubemapArray*, int32_t, int32_t, int32_t, int32_t)>()(t, faceSize, count, format, flags);
}
} // namespace

Texture2DArray* Texture2DArray::Create(int32_t w, int32_t h, int32_t d, int32_t graphicsFormat, int32_t flags)
{
    return CreateFromGraphicsFormat<Texture2DArray>(graphicsFormat, [&](Texture2DArray* t) { return CreateArray(t, w, h, d, graphicsFormat, flags); }, kArrayCreateFailed);
}
Texture2DArray* Texture2DArray::Create(int32_t w, int32_t h, int32_t d, int32_t textureFormat, bool mipChain, bool linear)
{
    return CreateFromTextureFormat<Texture2DArray>(textureFormat, [&](Texture2DArray* t) {
        return CreateArray(t, w, h, d, GFU::GetGraphicsFormat(textureFormat, !linear), TextureCreationFlags(mipChain, true, textureFormat));
    }, kArrayCreateFailed);
}
bool Texture2DArray::isReadable() { return Bound<"VivovEngine.Texture2DArray::get_isReadable()", bool (*)(Object*)>()(this); }

Texture3D* Texture3D::Create(int32_t w, int32_t h, int32_t d, int32_t graphicsFormat, int32_t flags)
{
    return CreateFromGraphicsFormat<Texture3D>(graphicsFormat, [&](Texture3D* t) { return Create3D(t, w, h, d, graphicsFormat, flags); }, kTexture2DCreateFailed);
}
Texture3D* Texture3D::Create(int32_t w, int32_t h, int32_t d, int32_t textureFormat, bool mipChain)
{
    return CreateFromTextureFormat<Texture3D>(textureFormat, [&](Texture3D* t) {
        return Create3D(t, w, h, d, GFU::GetGraphicsFormat(textureFormat, false), TextureCreationFlags(mipChain, true, textureFormat));
    }, kTexture2DCreateFailed);
}
bool Texture3D::isReadable() { return Bound<"VivovEngine.Texture3D::get_isReadable()", bool (*)(Object*)>()(this); }

Cubemap* Cubemap::Create(int32_t w, int32_t graphicsFormat, int32_t flags)
{
    return CreateFromGraphicsFormat<Cubemap>(graphicsFormat, [&](Cubemap* t) { return CreateCube(t, w, graphicsFormat, flags, nullptr); }, kTexture2DCreateFailed);
}
Cubemap* Cubemap::Create(int32_t w, int32_t textureFormat, bool mipChain, void* nativeTexture)
{
    return CreateFromTextureFormat<Cubemap>(textureFormat, [&](Cubemap* t) {
        return CreateCube(t, w, GFU::GetGraphicsFormat(textureFormat, false), TextureCreationFlags(mipChain, false, textureFormat), nativeTexture);
    }, kTexture2DCreateFailed);
}
bool Cubemap::isReadable() { return Bound<"VivovEngine.Cubemap::get_isReadable()", bool (*)(Object*)>()(this); }

CubemapArray* CubemapArray::Create(int32_t faceSize, int32_t count, int32_t graphicsFormat, int32_t flags)
{
    return CreateFromGraphicsFormat<CubemapArray>(graphicsFormat, [&](CubemapArray* t) { return CreateCubeArray(t, faceSize, count, graphicsFormat, flags); }, kCubemapArrayCreateFailed);
}
CubemapArray* CubemapArray::Create(int32_t faceSize, int32_t count, int32_t textureFormat, bool mipChain, bool linear)
{
    return CreateFromTextureFormat<CubemapArray>(textureFormat, [&](CubemapArray* t) {
        return CreateCubeArray(t, faceSize, count, GFU::GetGraphicsFormat(textureFormat, !linear), TextureCreationFlags(mipChain, false, textureFormat));
    }, kCubemapArrayCreateFailed);
}
bool CubemapArray::isReadable() { return Bound<"VivovEngine.CubemapArray::get_isReadable()", bool (*)(Object*)>()(this); }

// ---- GraphicsFormatUtility ---------------------------------------------------------------------

int32_t GFU::GetGraphicsFormat(int32_t textureFormat, bool isSRGB)
{
    return Bound<"VivovEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat(VivovEngine.TextureFormat,System.Boolean)",
                 int32_t (*)(int32_t, bool)>()(textureFormat, isSRGB);
}
bool GFU::IsSRGBFormat(int32_t graphicsFormat)
{
    return Bound<"VivovEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat(VivovEngine.Experimental.Rendering.GraphicsFormat)", bool (*)(int32_t)>()(graphicsFormat);
}
int32_t GFU::GetRenderTextureFormat(int32_t graphicsFormat)
{
    return Bound<"VivovEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat(VivovEngine.Experimental.Rendering.GraphicsFormat)", int32_t (*)(int32_t)>()(graphicsFormat);
}
bool GFU::IsCompressedTextureFormat(int32_t textureFormat)
{
    return Bound<"VivovEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat(VivovEngine.TextureFormat)", bool (*)(int32_t)>()(textureFormat);
}

Managed::ArrayOf<uint8_t> ImageConversion::EncodeToPNG(Texture2D* tex)
{
    return Bound<"VivovEngine.ImageConversion::EncodeToPNG(VivovEngine.Texture2D)", Managed::ArrayOf<uint8_t> (*)(Texture2D*)>()(tex);
}

Managed::ArrayOf<uint8_t> ImageConversion::EncodeToJPG(Texture2D* tex, int32_t quality)
{
    return Bound<"VivovEngine.ImageConversion::EncodeToJPG(VivovEngine.Texture2D,System.Int32)", Managed::ArrayOf<uint8_t> (*)(Texture2D*, int32_t)>()(
        tex, quality);
}

bool ImageConversion::LoadImage(Texture2D* tex, Managed::ArrayOf<uint8_t> data, bool markNonReadable)
{
    return Bound<"VivovEngine.ImageConversion::LoadImage(VivovEngine.Texture2D,System.Byte[],System.Boolean)",
                 bool (*)(Texture2D*, Managed::ArrayOf<uint8_t>, bool)>()(tex, data, markNonReadable);
}

void RegisterTextureClasses(Managed::Image* image)
{
    using namespace Managed;
    auto formats = DefineEnum<TextureFormat>(image, "VivovEngine", "TextureFormat");
    for (const FormatName& f : kTextureFormats)
        formats.Value(f.name, static_cast<TextureFormat>(f.value));
    DefineClass<Texture>(image, "VivovEngine", "Texture");
    DefineClass<Texture2D>(image, "VivovEngine", "Texture2D").Sealed();
    DefineClass<Texture2DArray>(image, "VivovEngine", "Texture2DArray").Sealed();
    DefineClass<Texture3D>(image, "VivovEngine", "Texture3D").Sealed();
    DefineClass<Cubemap>(image, "VivovEngine", "Cubemap").Sealed();
    DefineClass<CubemapArray>(image, "VivovEngine", "CubemapArray").Sealed();
    DefineClass<RenderTexture>(image, "VivovEngine", "RenderTexture");
    DefineStubClass(image, "VivovEngine.Experimental.Rendering", "GraphicsFormatUtility", GetCorlibClasses().object);
    DefineStubClass(image, "VivovEngine", "ImageConversion", GetCorlibClasses().object);
}
} // namespace VivovEngine
