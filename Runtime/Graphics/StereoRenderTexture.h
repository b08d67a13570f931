#pragma once
// The temporary target(s) a camera draws into when it needs an intermediate target: one texture, or
// one per eye when the description asks for separate eye textures (stereo usage 1). The textures
// come from the temporary pool and go back to it.

#include "Runtime/Graphics/RenderTexture.h"

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    void Allocate(const RenderTextureDesc& desc);
    void Release();
    bool IsEmpty() const { return m_EyeTextures[0] == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // With one texture, that texture for every eye.
    RenderTexture* GetTexture(int eye) const;

private:
    RenderTexture* m_EyeTextures[2] = {nullptr, nullptr};
    bool m_Allocated = false;
};
