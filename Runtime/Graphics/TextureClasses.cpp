#include "Runtime/Graphics/TextureClasses.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
template<class T>
void BindConcrete(TypeRecord& record)
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<T>;
    binding.size = sizeof(T);
    BindNativeClass(record, binding);
    RegisterObjectTransfer<T>();
}

void ReloadAllTextures()
{
    Texture::ReloadAll(true, true, false);
}
} // namespace

void BindTextureClasses()
{
    NativeClassBinding texture;
    texture.factory = &ProduceNothing;
    texture.callbacks.staticInitialize = &TextureIdMap::Initialize;
    texture.callbacks.cleanup = &TextureIdMap::Cleanup;
    BindNativeClass(NativeType::Texture, texture);
    BindConcrete<Texture2D>(NativeType::Texture2D);
    BindConcrete<Cubemap>(NativeType::Cubemap);
    BindConcrete<Texture3D>(NativeType::Texture3D);
    BindConcrete<Texture2DArray>(NativeType::Texture2DArray);
    BindConcrete<CubemapArray>(NativeType::CubemapArray);
    BindConcrete<LowerResBlitTexture>(NativeType::LowerResBlitTexture);
    BindConcrete<QualitySettings>(NativeType::QualitySettings);
    GetGfxResourceReloaders().reloadTextures = &ReloadAllTextures;
}

void RegisterTextureStaticInit()
{
    RegisterAsyncUploadStaticInit();
    builtintex::RegisterBuiltinTexturesStaticInit();
}
