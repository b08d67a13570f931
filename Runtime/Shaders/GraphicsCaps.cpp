#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstdio>
#include <mutex>

#include "Runtime/Graphics/TextureFormat.h"

namespace
{
GraphicsCaps* s_Caps = nullptr;
std::once_flag s_CapsOnce;

// Legacy render-texture formats that have an sRGB variant (0, 20, 26, 27) have their bit clear.
constexpr uint32_t kRenderTextureWithoutSRGBMask = 0x13EFFFFE;

// The record whose fallback chain is being walked (the chain walker takes a plain function).
thread_local const GraphicsCaps* t_QueriedCaps = nullptr;
bool QueriedCapsSupport(GraphicsFormat format, int usage)
{
    return t_QueriedCaps->IsFormatSupported(format, usage, 0);
}
} // namespace

GraphicsCaps::GraphicsCaps()
{
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        formatSupport[i] = 0x112;
    formatSupport[kFormatDefaultLDR] = 0xFFFFFFFFu;
    formatSupport[kFormatDefaultHDR] = 0xFFFFFFFFu;
}

bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, int usage, int mode) const
{
    if (format < 0 || format >= kGraphicsFormatCount || usage < 0 || usage > 31)
        return false;
    const bool supported = (formatSupport[format] >> usage) & 1u;
    if (mode == 0 || supported)
        return supported;
    if (mode == 1)
        return FindSupportedFallback(format, usage) != kFormatNone;
    return false;
}

GraphicsFormat GraphicsCaps::FindSupportedFallback(GraphicsFormat format, int usage) const
{
    if (format <= kFormatNone || format >= kGraphicsFormatCount)
        return kFormatNone;
    t_QueriedCaps = this;
    return FindSupportedFormatInChain(format, usage, &QueriedCapsSupport);
}

void GraphicsCaps::InitFormatSupportFromLegacyTables(uint32_t baseBits, const uint8_t tex[66], const uint8_t rt[29])
{
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        formatSupport[i] = baseBits | 0x112;
    for (int j = 0; j < 66; ++j)
    {
        const GraphicsFormat linear = GetGraphicsFormat(static_cast<TextureFormat>(j), false);
        const GraphicsFormat srgb = GetGraphicsFormat(static_cast<TextureFormat>(j), true);
        if (linear > kFormatNone && linear < kGraphicsFormatCount)
            formatSupport[linear] |= tex[j];
        if (srgb != linear && srgb > kFormatNone && srgb < kGraphicsFormatCount)
            formatSupport[srgb] |= tex[j];
    }
    for (int k = 0; k < 29; ++k)
    {
        if (rt[k] == 0)
            continue;
        const GraphicsFormat first = GetGraphicsFormatForRenderTextureFormat(k, false);
        const bool hasSRGB = ((kRenderTextureWithoutSRGBMask >> k) & 1u) == 0;
        const GraphicsFormat second = hasSRGB ? GetGraphicsFormatForRenderTextureFormat(k, true) : first;
        if (first > kFormatNone)
            formatSupport[first] |= 1u << kUsageRender;
        if (second > kFormatNone)
            formatSupport[second] |= 1u << kUsageRender;
    }
}

void GraphicsCaps::InitializeDerivedCaps(int physicalMemoryMB, uint32_t rendererType)
{
    hasDeferredLighting = 0;
    hasDeferredShading = 0;
    if ((shaderCaps & kShaderCapsBase) != 0 && IsFormatSupported(kFormatDefaultDepth, kUsageRender, 0))
    {
        hasDeferredLighting = physicalMemoryMB == 0 || physicalMemoryMB >= 450;
        hasDeferredShading = hasDeferredLighting && maxRenderTargets >= 4;
    }
    // The Metal device narrows deferred shading further from its own block when it exists.
    (void)rendererType;
    GetGraphicsCapsInitializedCallbacks().Invoke();
}

core::string GraphicsCaps::CheckGPUSupported(uint32_t r, bool linearColorSpace) const
{
    char buffer[512];
    const char* name = rendererString.c_str();
    if (linearColorSpace && r != 4 && !hasSRGBReadWrite)
    {
        snprintf(buffer, sizeof(buffer), "Your GPU (%s) or driver doesn't support linear rendering", name);
        return core::string(buffer);
    }
    const int major = gles.glMajorVersion;
    const int minor = gles.glMinorVersion;
    const int v = major * 10 + minor;
    buffer[0] = 0;
    if (r == 8 || r == 11)
    {
        const int level = gles.level;
        if ((level == kGLESLevelES31 || level == kGLESLevelES31AEP) && v <= 30)
            snprintf(buffer, sizeof(buffer), "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
        else if (level == kGLESLevelES20 && v <= 19)
            snprintf(buffer, sizeof(buffer), "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
        else if (level == kGLESLevelES30 && v == 0)
            snprintf(buffer, sizeof(buffer), "Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
        else if (level == kGLESLevelES30 && v <= 29)
            snprintf(buffer, sizeof(buffer), "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
    }
    else if (r == 17 && v <= 31)
    {
        snprintf(buffer, sizeof(buffer), "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name, major, minor);
    }
    return core::string(buffer);
}

void GraphicsCaps::ResetStrings()
{
    rendererString = core::string();
    vendorString = core::string();
    apiVersionString = core::string();
    versionString = core::string();
    driverVersionString = core::string();
}

GraphicsCaps& GetGraphicsCaps()
{
    std::call_once(s_CapsOnce, [] {
        // Kept for the life of the process: readers on other threads may hold references.
        static GraphicsCaps caps;
        s_Caps = &caps;
    });
    return *s_Caps;
}

void ResetGraphicsCaps()
{
    GetGraphicsCaps() = GraphicsCaps();
}

CallbackArray<>& GetGraphicsCapsInitializedCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}

GraphicsFormat GetGraphicsFormatForRenderTextureFormat(int32_t renderTextureFormat, bool sRGB)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= 29)
        return kFormatNone;
    // The first row of the format table that names this legacy format, with the asked colour space.
    for (int f = 1; f < kGraphicsFormatCount; ++f)
    {
        const GraphicsFormatDesc& d = GetGraphicsFormatDesc(f);
        if (d.renderTextureFormat == renderTextureFormat && ((d.flags & kFormatFlagSRGB) != 0) == sRGB)
            return f;
    }
    return kFormatNone;
}

namespace ScriptingGraphicsCaps
{
bool SupportsShadows(bool buildSettingsShadows)
{
    const GraphicsCaps& c = GetGraphicsCaps();
    return buildSettingsShadows && c.hasShadowMapSupport && c.hasRenderToCubemap && c.npotRenderTextureSupport != 0;
}
bool SupportsRenderToCubemap() { return GetGraphicsCaps().hasRenderToCubemap != 0; }
bool SupportsImageEffects() { return GetGraphicsCaps().npotRenderTextureSupport > 0; }
bool Supports3DTextures() { return GetGraphicsCaps().has3DTextures != 0; }
int32_t GetCopyTextureSupport() { return GetGraphicsCaps().copyTextureSupport; }
bool SupportsComputeShaders() { return (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0; }
bool SupportsSparseTextures() { return GetGraphicsCaps().sparseTextureSupport != 0; }
int32_t SupportedRenderTargetCount() { return GetGraphicsCaps().maxRenderTargets; }
int32_t GetNPOTSupport() { return GetGraphicsCaps().npotSupport; }
int32_t GetMaxTextureSize() { return GetGraphicsCaps().maxTextureSize; }

bool HasRenderTexture(int32_t renderTextureFormat)
{
    const GraphicsFormat f = GetGraphicsFormatForRenderTextureFormat(renderTextureFormat, false);
    return f != kFormatNone && GetGraphicsCaps().IsFormatSupported(f, kUsageRender, 0);
}

bool SupportsTextureFormat(int32_t textureFormat)
{
    const GraphicsFormat f = GetGraphicsFormat(static_cast<TextureFormat>(textureFormat), false);
    if (f == kFormatNone)
        return false;
    const TextureFormat t = static_cast<TextureFormat>(textureFormat);
    const bool exact = IsFloatTextureFormat(t) || IsHalfTextureFormat(t) || IsAnyCompressedTextureFormat(t);
    return GetGraphicsCaps().IsFormatSupported(f, kUsageSample, exact ? 0 : 1);
}

bool IsFormatSupported(int32_t format, int32_t usage)
{
    if (format <= kFormatNone || format >= kGraphicsFormatCount)
        return false;
    const GraphicsCaps& c = GetGraphicsCaps();
    const bool b = c.IsFormatSupported(format, usage, 0);
    if (usage >= 13)
        return b;
    switch (usage)
    {
        case 3: case 4: case 7: case 8: case 9: case 10: case 11: case 12:
            return b && c.IsFormatSupported(format, kUsageRender, 0) && GetRenderTextureFormat(format) != 29;
        case 0: case 1:
            return b && c.IsFormatSupported(format, kUsageSample, 0) && GetTextureFormat(format) != 0;
        default:
            return b;
    }
}
} // namespace ScriptingGraphicsCaps
