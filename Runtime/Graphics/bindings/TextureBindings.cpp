// The script calls of the texture classes' sampler settings, sizes and readability, the creation of
// cube maps, volume and array textures from scripts, and the quality-level calls.

#include "Runtime/Graphics/bindings/TextureBindings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Utilities/Word.h"

namespace TextureBindings
{
using Scripting::ObjectPtr;

Texture* Self(ObjectPtr self) { return GetSelfOrRaise<Texture>(self); }

int32_t GetDataWidth(ObjectPtr self) { return Self(self)->GetDataWidth(); }
int32_t GetDataHeight(ObjectPtr self) { return Self(self)->GetDataHeight(); }
bool GetIsReadable(ObjectPtr self) { return Self(self)->IsReadable(); }
int32_t GetWrapModeU(ObjectPtr self) { return Self(self)->GetSettings().m_WrapU; }
int32_t GetWrapModeV(ObjectPtr self) { return Self(self)->GetSettings().m_WrapV; }
int32_t GetWrapModeW(ObjectPtr self) { return Self(self)->GetSettings().m_WrapW; }
void SetWrapMode(ObjectPtr self, int32_t mode) { Self(self)->SetWrapMode(mode); }
void SetWrapModeU(ObjectPtr self, int32_t mode) { Self(self)->SetWrapModeU(mode); }
void SetWrapModeV(ObjectPtr self, int32_t mode) { Self(self)->SetWrapModeV(mode); }
void SetWrapModeW(ObjectPtr self, int32_t mode) { Self(self)->SetWrapModeW(mode); }
void SetFilterMode(ObjectPtr self, int32_t mode) { Self(self)->SetFilterMode(mode); }
int32_t GetAnisoLevel(ObjectPtr self) { return Self(self)->GetSettings().m_Aniso; }
void SetAnisoLevel(ObjectPtr self, int32_t level) { Self(self)->SetAnisoLevel(level); }
void GetTexelSize(ObjectPtr self, Vector2f* out)
{
    float x = 1.0f, y = 1.0f;
    Self(self)->GetTexelSize(x, y);
    *out = Vector2f(x, y);
}

int32_t GetMipmapCount(ObjectPtr self) { return GetSelfOrRaise<Texture2D>(self)->CountMipmaps(); }
int32_t GetFormat(ObjectPtr self) { return GetSelfOrRaise<Texture2D>(self)->GetTextureFormat(); }
ObjectPtr GetWhiteTexture() { return Scripting::ScriptingWrapperFor(builtintex::GetWhiteTexture()); }

// Makes the engine object behind a script constructor; a failed creation binds nothing.
template<class T, class InitFunction>
bool CreateFromScript(ObjectPtr script, int32_t graphicsFormat, InitFunction init)
{
    T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemTexture, kCreateObjectDefault));
    if (t == nullptr)
        return false;
    t->Reset();
    if (!init(*t))
    {
        DeleteObject(t);
        return false;
    }
    t->SetStoredColorSpace(IsSRGBFormat(static_cast<GraphicsFormat>(graphicsFormat)) ? 1 : 0);
    ConnectScriptingWrapperToObject(script, t);
    t->AwakeAfterLoad(4);
    return true;
}

bool CreateCubemap(ObjectPtr script, int32_t width, int32_t format, int32_t flags, void* native)
{
    return CreateFromScript<Cubemap>(script, format, [&](Cubemap& c) {
        return c.InitTexture(width, width, GetTextureFormat(static_cast<GraphicsFormat>(format)), static_cast<uint32_t>(flags), 6, -1,
                             reinterpret_cast<intptr_t>(native), 4);
    });
}

bool CreateTexture3D(ObjectPtr script, int32_t w, int32_t h, int32_t d, int32_t format, int32_t flags)
{
    return CreateFromScript<Texture3D>(script, format, [&](Texture3D& t) {
        return t.InitTexture(w, h, d, GetTextureFormat(static_cast<GraphicsFormat>(format)), flags != 0);
    });
}

bool CreateTexture2DArray(ObjectPtr script, int32_t w, int32_t h, int32_t d, int32_t format, int32_t flags)
{
    return CreateFromScript<Texture2DArray>(script, format, [&](Texture2DArray& t) {
        return t.InitTexture(w, h, d, GetTextureFormat(static_cast<GraphicsFormat>(format)), flags != 0);
    });
}

bool CreateCubemapArray(ObjectPtr script, int32_t faceSize, int32_t count, int32_t format, int32_t flags)
{
    return CreateFromScript<CubemapArray>(script, format, [&](CubemapArray& t) {
        return t.InitTexture(faceSize, count, GetTextureFormat(static_cast<GraphicsFormat>(format)), flags != 0);
    });
}

int32_t GetQualityLevel()
{
    QualitySettings* q = GetQualitySettingsPtr();
    return q != nullptr ? q->GetCurrentIndex() : 0;
}

int32_t GetPixelLightCount() { return GetCurrentQualitySetting().pixelLightCount; }

void SetPixelLightCount(int32_t count)
{
    if (QualitySettings* q = GetQualitySettingsPtr(); q != nullptr && !q->GetLevels().empty())
        q->SetPixelLightCount(count);
}

Scripting::ArrayPtr GetNames()
{
    std::vector<core::string> names;
    if (QualitySettings* q = GetQualitySettingsPtr())
        names = q->GetLevelNames();
    Scripting::ArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses().string, sizeof(void*), static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        ScriptingArraySetObject(array, static_cast<int32_t>(i), reinterpret_cast<ObjectPtr>(ScriptingStringNew(names[i].c_str())));
    return array;
}
} // namespace TextureBindings

namespace Texture2DScripting
{
using Scripting::ObjectPtr;

Texture2D* Self2D(ObjectPtr self) { return GetSelfOrRaise<Texture2D>(self); }

[[noreturn]] void RaiseNotReadable(const Texture2D& t)
{
    RaiseArgumentException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                           "readable in the Texture Import Settings.",
                           t.GetName());
}

bool Create(ObjectPtr script, int32_t width, int32_t height, int32_t graphicsFormat, int32_t flags, void* native)
{
    return TextureBindings::CreateFromScript<Texture2D>(script, graphicsFormat, [&](Texture2D& t) {
        return t.InitTexture(width, height, GetTextureFormat(static_cast<GraphicsFormat>(graphicsFormat)), static_cast<uint32_t>(flags), 1, -1,
                             reinterpret_cast<intptr_t>(native), 2);
    });
}

void Apply(ObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable) { Self2D(self)->Apply(updateMipmaps, makeNoLongerReadable); }

bool ResizeImpl(ObjectPtr self, int32_t width, int32_t height)
{
    Texture2D* t = Self2D(self);
    return t->Resize(width, height, t->GetEffectiveFormat(), (t->GetCreationFlags() & Texture2D::kMipmapsFlag) != 0);
}

bool ResizeWithFormat(ObjectPtr self, int32_t width, int32_t height, int32_t format, bool hasMipMap)
{
    return Self2D(self)->Resize(width, height, format, hasMipMap);
}

void SetPixel(ObjectPtr self, int32_t image, int32_t x, int32_t y, const ColorRGBAf* color) { Self2D(self)->SetPixel(image, x, y, *color); }
void GetPixel(ObjectPtr self, int32_t image, int32_t x, int32_t y, ColorRGBAf* out) { *out = Self2D(self)->GetPixel(image, x, y); }
void GetPixelBilinear(ObjectPtr self, int32_t image, float u, float v, ColorRGBAf* out) { *out = Self2D(self)->GetPixelBilinear(image, u, v); }

void ReadPixels(ObjectPtr self, const Rectf* source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    Texture2D* t = Self2D(self);
    GfxDevice* device = GetGfxDevicePtr();
    const bool flip = device != nullptr && device->ReadbackImageIsUpsideDown();
    t->ReadPixels(0, static_cast<int32_t>(source->x), static_cast<int32_t>(source->y), static_cast<int32_t>(source->width),
                  static_cast<int32_t>(source->height), destX, destY, flip, recalculateMipMaps);
}

bool LoadRawData(ObjectPtr self, const void* data, int32_t size)
{
    return Self2D(self)->LoadRawData(data, size < 0 ? 0 : static_cast<size_t>(size));
}

void* GetWritableImageData(ObjectPtr self, int32_t frame)
{
    Texture2D* t = Self2D(self);
    if (t->GetImageData() == nullptr)
        return nullptr;
    t->UnshareTextureData();
    uint8_t* data = t->GetImageData()->GetData();
    return data != nullptr ? data + static_cast<uint64_t>(frame) * t->GetImageData()->m_ImageSize : nullptr;
}

int64_t GetRawImageDataSize(ObjectPtr self)
{
    const TextureImageData* data = Self2D(self)->GetImageData();
    return data != nullptr ? static_cast<int64_t>(data->m_ImageSize) : 0;
}

Scripting::ClassPtr Color32Class()
{
    Scripting::ClassPtr klass = GetCoreScriptingClasses().GetClass(kCore_Color32);
    if (klass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    return klass;
}

void SetAllPixels32(ObjectPtr self, Scripting::ArrayPtr colors, int32_t mipLevel)
{
    Texture2D* t = Self2D(self);
    if (!t->IsReadable())
        RaiseNotReadable(*t);
    const int32_t mipCount = t->CountMipmaps();
    if (mipLevel < 0 || mipLevel >= mipCount)
    {
        ErrorStringObject(FormatString("SetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount).c_str(), t->GetInstanceID());
        return;
    }
    const uint32_t count = colors != nullptr ? GetScriptingArrayLength(colors) : 0;
    const auto* first = count != 0 ? static_cast<const ColorRGBA32*>(ScriptingArrayElementPtr(colors, 0, sizeof(ColorRGBA32))) : nullptr;
    t->SetPixels32(mipLevel, first, static_cast<int32_t>(count));
}

Scripting::ArrayPtr GetPixels32(ObjectPtr self, int32_t mipLevel)
{
    Texture2D* t = Self2D(self);
    if (!t->IsReadable())
        RaiseNotReadable(*t);
    const int32_t mipCount = t->CountMipmaps();
    if (mipLevel < 0 || mipLevel >= mipCount)
    {
        ErrorStringObject(FormatString("GetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount).c_str(), t->GetInstanceID());
        return nullptr;
    }
    const TextureFormat format = t->GetEffectiveFormat();
    const int32_t m = GetMinimumTextureSize(format);
    const int32_t w = std::max(mipLevel < 31 ? t->GetDataWidth() >> mipLevel : 0, m);
    const int32_t h = std::max(mipLevel < 31 ? t->GetDataHeight() >> mipLevel : 0, m);
    Scripting::ArrayPtr array = ScriptingArrayNew(Color32Class(), sizeof(ColorRGBA32), static_cast<uint32_t>(w * h));
    auto* out = w * h != 0 ? static_cast<ColorRGBA32*>(ScriptingArrayElementPtr(array, 0, sizeof(ColorRGBA32))) : nullptr;
    if (!t->GetPixels32(mipLevel, out, w * h))
        RaiseArgumentException("Texture '%s' is not configured correctly to allow GetPixels", t->GetName());
    return array;
}

Scripting::ArrayPtr GetRawTextureData(ObjectPtr self)
{
    Texture2D* t = Self2D(self);
    const TextureImageData* data = t->GetImageData();
    const uint32_t size = data != nullptr ? static_cast<uint32_t>(data->m_ImageSize) : 0;
    Scripting::ArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses().byteClass, 1, size);
    if (data == nullptr || data->GetData() == nullptr)
    {
        if (!t->IsReadable())
            ErrorStringObject("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", t->GetInstanceID());
        return array;
    }
    if (size != 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, 1), data->GetData(), size);
    return array;
}
} // namespace Texture2DScripting

void RegisterTextureInternalCalls()
{
    using namespace TextureBindings;
#define TEXTURE_ICALL(name, function) AddInternalCall("VivovEngine." name, reinterpret_cast<const void*>(&function))
    TEXTURE_ICALL("Texture::GetDataWidth", GetDataWidth);
    TEXTURE_ICALL("Texture::GetDataHeight", GetDataHeight);
    TEXTURE_ICALL("Texture::get_isReadable", GetIsReadable);
    TEXTURE_ICALL("Texture::get_wrapMode", GetWrapModeU);
    TEXTURE_ICALL("Texture::get_wrapModeU", GetWrapModeU);
    TEXTURE_ICALL("Texture::get_wrapModeV", GetWrapModeV);
    TEXTURE_ICALL("Texture::get_wrapModeW", GetWrapModeW);
    TEXTURE_ICALL("Texture::set_wrapMode", SetWrapMode);
    TEXTURE_ICALL("Texture::set_wrapModeU", SetWrapModeU);
    TEXTURE_ICALL("Texture::set_wrapModeV", SetWrapModeV);
    TEXTURE_ICALL("Texture::set_wrapModeW", SetWrapModeW);
    TEXTURE_ICALL("Texture::set_filterMode", SetFilterMode);
    TEXTURE_ICALL("Texture::get_anisoLevel", GetAnisoLevel);
    TEXTURE_ICALL("Texture::set_anisoLevel", SetAnisoLevel);
    TEXTURE_ICALL("Texture::get_texelSize_Injected", GetTexelSize);
    TEXTURE_ICALL("Texture2D::get_isReadable", GetIsReadable);
    TEXTURE_ICALL("Texture2D::get_mipmapCount", GetMipmapCount);
    TEXTURE_ICALL("Texture2D::get_format", GetFormat);
    TEXTURE_ICALL("Texture2D::get_whiteTexture", GetWhiteTexture);
    TEXTURE_ICALL("Texture2D::Internal_CreateImpl", Texture2DScripting::Create);
    TEXTURE_ICALL("Texture2D::ApplyImpl", Texture2DScripting::Apply);
    TEXTURE_ICALL("Texture2D::ResizeImpl", Texture2DScripting::ResizeImpl);
    TEXTURE_ICALL("Texture2D::ResizeWithFormatImpl", Texture2DScripting::ResizeWithFormat);
    TEXTURE_ICALL("Texture2D::SetPixelImpl_Injected", Texture2DScripting::SetPixel);
    TEXTURE_ICALL("Texture2D::GetPixelImpl_Injected", Texture2DScripting::GetPixel);
    TEXTURE_ICALL("Texture2D::GetPixelBilinearImpl_Injected", Texture2DScripting::GetPixelBilinear);
    TEXTURE_ICALL("Texture2D::ReadPixelsImpl_Injected", Texture2DScripting::ReadPixels);
    TEXTURE_ICALL("Texture2D::LoadRawTextureDataImpl", Texture2DScripting::LoadRawData);
    TEXTURE_ICALL("Texture2D::GetWritableImageData", Texture2DScripting::GetWritableImageData);
    TEXTURE_ICALL("Texture2D::GetRawImageDataSize", Texture2DScripting::GetRawImageDataSize);
    TEXTURE_ICALL("Texture2D::SetAllPixels32", Texture2DScripting::SetAllPixels32);
    TEXTURE_ICALL("Texture2D::GetRawTextureData", Texture2DScripting::GetRawTextureData);
    TEXTURE_ICALL("Texture2D::GetPixels32", Texture2DScripting::GetPixels32);
    TEXTURE_ICALL("Cubemap::get_isReadable", GetIsReadable);
    TEXTURE_ICALL("Cubemap::Internal_CreateImpl", CreateCubemap);
    TEXTURE_ICALL("Texture3D::get_isReadable", GetIsReadable);
    TEXTURE_ICALL("Texture3D::Internal_CreateImpl", CreateTexture3D);
    TEXTURE_ICALL("Texture2DArray::get_isReadable", GetIsReadable);
    TEXTURE_ICALL("Texture2DArray::Internal_CreateImpl", CreateTexture2DArray);
    TEXTURE_ICALL("CubemapArray::get_isReadable", GetIsReadable);
    TEXTURE_ICALL("CubemapArray::Internal_CreateImpl", CreateCubemapArray);
    TEXTURE_ICALL("QualitySettings::GetQualityLevel", GetQualityLevel);
    TEXTURE_ICALL("QualitySettings::get_pixelLightCount", GetPixelLightCount);
    TEXTURE_ICALL("QualitySettings::set_pixelLightCount", SetPixelLightCount);
    TEXTURE_ICALL("QualitySettings::get_names", GetNames);
#undef TEXTURE_ICALL
    RegisterImageConversionInternalCalls();
}
