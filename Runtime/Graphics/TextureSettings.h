#pragma once
// The sampler settings every texture stores ("m_TextureSettings") and their application to the
// graphics device under the device's limits (non-power-of-two clamping, mirror-once support,
// anisotropy limits), plus the class-wide anisotropy limits in force.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureFormat.h"

struct GLTextureSettings
{
    int32_t m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;      // 0 means none
    float m_MipBias = 0.0f;
    int32_t m_WrapU = 0; // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int32_t m_WrapV = 0;
    int32_t m_WrapW = 0;

    static const char* GetTypeString() { return "GLTextureSettings"; }

    void Reset() { *this = GLTextureSettings(); }
    // Filter to 0..2, wrap modes to 0..3.
    void CheckConsistency();
    // Computes the device's sampler state for a texture and hands it to SetTextureParams of the
    // current device (when there is one). Returns the state handed over.
    GfxSamplerSettings Apply(TextureID texture, int32_t dimension, bool hasMipMap, int32_t colorSpace, int32_t samplingMode,
                             bool nonPowerOfTwo) const;
    // Point filtering when the format (or the first samplable format of its fallback chain) cannot
    // be filtered linearly on this device.
    void CheckFilterSupport(TextureFormat format);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapU, "m_WrapU");
        transfer.Transfer(m_WrapV, "m_WrapV");
        transfer.Transfer(m_WrapW, "m_WrapW");
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            // The first layout kept one wrap mode for all axes.
            if (transfer.IsVersionAtMost(1))
            {
                int32_t wrap = m_WrapU;
                transfer.Transfer(wrap, "m_WrapMode");
                if (transfer.LastFieldFound())
                    m_WrapU = m_WrapV = m_WrapW = wrap;
            }
        }
    }
};

// The anisotropy limits applied to every texture (minimum 1, maximum 16 initially).
void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum);
void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum);
