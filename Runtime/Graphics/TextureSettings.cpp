#include "Runtime/Graphics/TextureSettings.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
int32_t g_UserMinAniso = 1;
int32_t g_UserMaxAniso = 16;
} // namespace

void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum)
{
    g_UserMinAniso = minimum;
    g_UserMaxAniso = maximum;
    // Out-of-range limits are reported and kept as given.
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = g_UserMinAniso;
    maximum = g_UserMaxAniso;
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapU = std::clamp(m_WrapU, 0, 3);
    m_WrapV = std::clamp(m_WrapV, 0, 3);
    m_WrapW = std::clamp(m_WrapW, 0, 3);
}

GfxSamplerSettings GLTextureSettings::Apply(TextureID texture, int32_t dimension, bool hasMipMap, int32_t colorSpace, int32_t samplingMode,
                                            bool nonPowerOfTwo) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxSamplerSettings s;
    s.dimension = dimension;
    s.wrapU = std::clamp(m_WrapU, 0, 3);
    s.wrapV = std::clamp(m_WrapV, 0, 3);
    s.wrapW = std::clamp(m_WrapW, 0, 3);
    // Restricted non-power-of-two 2D textures can only be clamped.
    if (nonPowerOfTwo && caps.npotSupport < 2 && dimension == kTexDim2D)
        s.wrapU = s.wrapV = s.wrapW = 1;
    if (!caps.hasMirrorOnceWrap && (s.wrapU == 3 || s.wrapV == 3 || s.wrapW == 3))
    {
        WarningString("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check "
                      "SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
        for (int32_t* w : {&s.wrapU, &s.wrapV, &s.wrapW})
            if (*w == 3)
                *w = 2;
    }
    s.filter = (m_FilterMode == 2 && !hasMipMap) ? 1 : m_FilterMode;
    if (m_Aniso == 0 || m_FilterMode == 0)
        s.anisotropy = 1;
    else
        s.anisotropy = std::min(std::max(m_Aniso, g_UserMinAniso), g_UserMaxAniso);
    s.mipBias = m_MipBias;
    s.hasMipMap = hasMipMap;
    s.colorSpace = colorSpace;
    s.samplingMode = samplingMode;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetTextureParams(texture, s);
    return s;
}

void GLTextureSettings::CheckFilterSupport(TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat compatible = caps.FindSupportedFallback(GetGraphicsFormat(format, false), kUsageSample);
    if (compatible == 0 || !caps.IsFormatSupported(compatible, kUsageLinear))
        m_FilterMode = 0;
}
