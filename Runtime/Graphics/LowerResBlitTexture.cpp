#include "Runtime/Graphics/LowerResBlitTexture.h"

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    if (m_TexID != 0)
        UpdateResource(m_TexID, 0);
    Super::CleanupBeforeDestroy();
}

void LowerResBlitTexture::SetSize(int32_t width, int32_t height, float yScale)
{
    m_Width = width & 0xFFFF;
    m_Height = height & 0xFFFF;
    m_TexelSizeX = m_Width > 0 ? 1.0f / static_cast<float>(m_Width) : 1.0f;
    m_TexelSizeY = m_Height > 0 ? yScale / static_cast<float>(m_Height) : yScale;
}

LowerResBlitTexture* GetLowerResBlitTexture(ScreenManager* manager)
{
    if (manager == nullptr)
        return nullptr;
    if (Texture* kept = manager->GetLowerResBlitTextureSlot())
        return static_cast<LowerResBlitTexture*>(kept);
    auto* texture = static_cast<LowerResBlitTexture*>(
        Object::Produce(TypeOf<LowerResBlitTexture>(), TypeOf<LowerResBlitTexture>(), 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeAfterLoad(4);
    texture->SetHideFlags(61);
    manager->SetLowerResBlitTextureSlot(texture);
    return texture;
}
