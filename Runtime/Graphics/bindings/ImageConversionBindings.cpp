// The script calls of VivovEngine.ImageConversion: PNG and JPEG encoding of readable textures and
// LoadImage.

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/bindings/TextureBindings.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace ImageConversionBindings
{
using Scripting::ArrayPtr;
using Scripting::ObjectPtr;

namespace
{
ArrayPtr Encode(ObjectPtr texture, int32_t format, int32_t option)
{
    auto* t = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(texture));
    if (t == nullptr)
        return nullptr;
    if (!t->IsReadable())
        RaiseArgumentException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                               "readable in the Texture Import Settings.",
                               t->GetName());
    Scripting::ClassPtr byteClass = GetCommonScriptingClasses().byteClass;
    if (byteClass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeTexture(*t, bytes, format, option))
        return nullptr;
    ArrayPtr array = ScriptingArrayNew(byteClass, 1, static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
    return array;
}
} // namespace

ArrayPtr EncodeToPNG(ObjectPtr texture)
{
    return Encode(texture, kTextureEncodePNG, 0);
}

ArrayPtr EncodeToJPG(ObjectPtr texture, int32_t quality)
{
    return Encode(texture, kTextureEncodeJPG, std::clamp(quality, 0, 100));
}

bool LoadImage(ObjectPtr texture, ArrayPtr data, bool markNonReadable)
{
    auto* t = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(texture));
    if (t == nullptr)
        RaiseScriptingException(CreateArgumentNullException("tex"));
    const uint32_t size = data != nullptr ? GetScriptingArrayLength(data) : 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), ScriptingArrayElementPtr(data, 0, 1), size);
    const TextureFormat f = t->GetEffectiveFormat();
    const bool compress = f == kTexFormatDXT1 || f == kTexFormatDXT3 || f == kTexFormatDXT5;
    return LoadImageAndUpload(*t, bytes.data(), bytes.size(), compress, markNonReadable);
}
} // namespace ImageConversionBindings

void RegisterImageConversionInternalCalls()
{
    AddInternalCall("VivovEngine.ImageConversion::EncodeToPNG", reinterpret_cast<const void*>(&ImageConversionBindings::EncodeToPNG));
    AddInternalCall("VivovEngine.ImageConversion::EncodeToJPG", reinterpret_cast<const void*>(&ImageConversionBindings::EncodeToJPG));
    AddInternalCall("VivovEngine.ImageConversion::LoadImage", reinterpret_cast<const void*>(&ImageConversionBindings::LoadImage));
}
