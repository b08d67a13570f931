#include "Runtime/Graphics/StereoRenderTexture.h"

#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        Release();
}

void StereoRenderTexture::Allocate(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    m_Allocated = true;
    RenderBufferManager& pool = GetRenderBufferManager();
    m_EyeTextures[0] = pool.GetTempBuffer(desc);
    m_EyeTextures[1] = desc.stereoUsage == 1 ? pool.GetTempBuffer(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool != nullptr)
    {
        if (m_EyeTextures[0] != nullptr)
            pool->ReleaseTempBuffer(m_EyeTextures[0]);
        if (m_EyeTextures[1] != nullptr)
            pool->ReleaseTempBuffer(m_EyeTextures[1]);
    }
    m_EyeTextures[0] = m_EyeTextures[1] = nullptr;
    m_Allocated = false;
}

RenderTexture* StereoRenderTexture::GetTexture(int eye) const
{
    if (eye == 1 && m_EyeTextures[1] != nullptr)
        return m_EyeTextures[1];
    return m_EyeTextures[0];
}
