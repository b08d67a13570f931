// vivov: own unit (its file-scope names clash with other files of a batch)
#include "Runtime/Graphics/GraphicsFormatUtilityBindings.h"

#include "Runtime/Graphics/TextureFormat.h"

namespace
{
GraphicsFormat InTable(int32_t format)
{
    return format >= 0 && format < kGraphicsFormatCount ? format : kFormatNone;
}
} // namespace

namespace GraphicsFormatUtilityBindings
{
bool IsCompressedTextureFormat(int32_t textureFormat)
{
    return IsAnyCompressedTextureFormat(textureFormat);
}

bool IsSRGBFormat(int32_t graphicsFormat)
{
    return ::IsSRGBFormat(InTable(graphicsFormat));
}

int32_t GetGraphicsFormat_Native_TextureFormat(int32_t textureFormat, bool sRGB)
{
    return GetGraphicsFormat(textureFormat, sRGB);
}

int32_t GetRenderTextureFormat(int32_t graphicsFormat)
{
    return ::GetRenderTextureFormat(InTable(graphicsFormat));
}
} // namespace GraphicsFormatUtilityBindings
