#include "Runtime/Graphics/GraphicsStaticInit.h"

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Rendering/TextureStreamingTables.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
uint32_t StreamingImageByteSize(int32_t width, int32_t height, int32_t textureFormat)
{
    const uint64_t size = ComputeTextureSize(width, height, textureFormat);
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)size;
}

void InstallTextureFormatServices(void*)
{
    // Format IDs of the streaming tables are texture formats.
    SetTextureStreamingFormatFunctions(nullptr, &StreamingImageByteSize);
}

void RemoveTextureFormatServices(void*)
{
    SetTextureStreamingFormatFunctions(nullptr, nullptr);
}
} // namespace

void RegisterGraphicsStaticInit()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, &InstallTextureFormatServices, &RemoveTextureFormatServices, 0, nullptr);
}
