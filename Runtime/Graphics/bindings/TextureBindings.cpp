// The script calls of the texture classes' sampler settings, sizes and readability, the creation of
// cube maps, volume and array textures from scripts, and the quality-level calls.

#include "Runtime/Graphics/bindings/TextureBindings.h"

#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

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
}
