#include "Runtime/Graphics/RenderLoopTextureQueries.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Math/ColorUtility.h"

void FillTextureBindingDesc(TextureBindingDesc& desc, const Texture* texture, bool useDeviceSize)
{
    if (texture == nullptr)
    {
        desc.textureID = 0;
        return;
    }
    desc.textureID = useDeviceSize ? texture->GetTextureID() : texture->GetUnscaledTextureID();
    desc.dimension = texture->GetDimension();
    desc.vrUsage = texture->GetStereoUsage();
    desc.bindMS = texture->IsBindMS();
    // The stored pair, not the scaled-copy answer of GetTexelSize.
    texture->Texture::GetTexelSize(desc.texelSizeX, desc.texelSizeY);
    desc.width = useDeviceSize ? texture->GetGPUWidth() : texture->GetDataWidth();
    desc.height = useDeviceSize ? texture->GetGPUHeight() : texture->GetDataHeight();
    const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? texture->GetStoredColorSpace() : 0;
    desc.decodeValues = ComputeTextureDecodeValues(static_cast<uint32_t>(texture->GetLightmapFormat()), colorSpace);
}

bool IsHalfOrFloatRenderTextureFormat(int32_t format)
{
    switch (format)
    {
        case 2:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 22:
            return true;
        default:
            return false;
    }
}
