// Creating a render texture: validation of its description against the device, its device
// surfaces with their texture identifiers and flag words, and its GPU memory accounting.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The GPU memory of every created render texture (the device's render-texture memory statistic).
int64_t g_RenderTextureMemory = 0;

bool IsPowerOfTwoSize(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

bool FailValidation(const char* message, int32_t instanceID)
{
    ErrorStringObject(message, instanceID);
    return false;
}

bool HasNativeDepth(int32_t colorFormat, const GraphicsCaps& caps)
{
    return (colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) || (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
}

bool SupportsSize(int32_t width, int32_t height)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        return device->SupportsRenderTextureSize(width, height);
    const int32_t maximum = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maximum && height <= maximum;
}

// The format usage a sample count renders with.
int MSAAUsage(int samples)
{
    switch (samples)
    {
        case 2: return kUsageMSAA2x;
        case 4: return kUsageMSAA4x;
        case 8: return kUsageMSAA8x;
        default: return kUsageRender;
    }
}
} // namespace

bool ValidateRenderTextureDesc(RenderTextureDesc& d, int32_t instanceID)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (d.width < 1 || d.height < 1)
        return FailValidation("RenderTexture.Create failed: width & height must be larger than 0", instanceID);
    if (d.dimension == 4 && (!IsPowerOfTwoSize(d.width) || !IsPowerOfTwoSize(d.height) || d.width != d.height))
        return FailValidation("RenderTexture.Create failed: cube maps must be power of two and width must match height", instanceID);
    if (!SupportsSize(d.width, d.height))
    {
        if (!IsPowerOfTwoSize(d.width) || !IsPowerOfTwoSize(d.height))
            return FailValidation("RenderTexture.Create failed: requested size is too large.", instanceID);
        if (caps.maxRenderTextureSize <= 3)
            return FailValidation(FormatString("RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxRenderTextureSize).c_str(),
                                  instanceID);
        // Halved together (never below 4) until the device accepts the size; the description keeps it.
        while (!SupportsSize(d.width, d.height) && (d.width > 4 || d.height > 4))
        {
            d.width = d.width / 2 < 4 ? 4 : d.width / 2;
            d.height = d.height / 2 < 4 ? 4 : d.height / 2;
        }
    }
    int32_t resolved = d.colorFormat;
    if (resolved == kRTFormatDefault)
        resolved = caps.GetDefaultRenderTextureFormat();
    else if (resolved == kRTFormatDefaultHDR)
        resolved = caps.GetDefaultHDRRenderTextureFormat();
    const GraphicsFormat format = GetRenderTextureGraphicsFormat(resolved, false);
    if (!caps.IsFormatSupported(format, kUsageRender))
        return FailValidation(
            FormatString("RenderTexture.Create failed: format unsupported - %s (%d).", GetFormatString(format).c_str(), d.colorFormat).c_str(), instanceID);
    if ((d.flags & kRTFlagRandomWrite) && !caps.IsFormatSupported(format, kUsageLoadStore))
        return FailValidation(FormatString("RenderTexture.Create failed: format unsupported for random writes - %s (%d).", GetFormatString(format).c_str(),
                                           d.colorFormat)
                                  .c_str(),
                              instanceID);
    if ((!IsPowerOfTwoSize(d.width) || !IsPowerOfTwoSize(d.height)) && caps.npotRenderTextureSupport == 0)
        return FailValidation("RenderTexture.Create failed: non-power-of-two sizes not supported.", instanceID);
    const bool depthColor = d.colorFormat == kRTFormatDepth || d.colorFormat == kRTFormatShadowMap;
    if (d.dimension == 4 && (!caps.hasRenderToCubemap || (depthColor && !caps.hasNativeCubeShadowMap && !caps.hasNativeDepthTexture)))
        return FailValidation("RenderTexture.Create failed: cubemap not supported.", instanceID);
    if (d.dimension == 6 && (caps.shaderCaps & kShaderCapsCubeArray) == 0)
        return FailValidation("RenderTexture.Create failed: CubeArray textures are not supported.", instanceID);
    if (d.dimension == 5 && (caps.shaderCaps & kShaderCaps2DArray) == 0)
        return FailValidation("RenderTexture.Create failed: 2DArray textures are not supported.", instanceID);
    if (d.dimension == 3 && !caps.has3DTextures)
        return FailValidation("RenderTexture.Create failed: volume texture not supported.", instanceID);

    if ((d.flags & kRTFlagRandomWrite) && (d.memoryless & 1))
    {
        WarningStringObject("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding "
                            "RenderTextureMemoryles.Color.",
                            instanceID);
        d.memoryless &= ~1u;
    }
    const bool nativeDepth = HasNativeDepth(d.colorFormat, caps);
    if (d.dimension == 3 && (d.depthFormat != 0 || nativeDepth))
        return FailValidation("RenderTexture.Create failed: 3D textures with depth are not supported.", instanceID);
    if (nativeDepth && d.depthFormat == 0)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.",
                            instanceID);
        d.depthFormat = 1;
    }
    if (d.colorFormat == kRTFormatShadowMap)
        d.samplingMode = 0;
    return true;
}

// The creation steps that need the texture's private members.
struct RenderTextureCreation
{
    static bool Create(RenderTexture& rt, bool skipValidation);
    static void DestroySurfaces(RenderTexture& rt);
};

bool RenderTexture::Create(bool skipValidation)
{
    return RenderTextureCreation::Create(*this, skipValidation);
}

void RenderTexture::DestroySurfaces()
{
    RenderTextureCreation::DestroySurfaces(*this);
}

void RenderTextureCreation::DestroySurfaces(RenderTexture& rt)
{
    RenderSurfaceOwnerMap::Remove(rt.m_ColorSurface);
    RenderSurfaceOwnerMap::Remove(rt.m_DepthSurface);
    g_RenderTextureMemory -= rt.m_AccountedMemory;
    rt.m_AccountedMemory = 0;
    if (rt.IsCreated() && GetRenderTextureCameraServices().surfacesGoingAway != nullptr)
        GetRenderTextureCameraServices().surfacesGoingAway(&rt);
    RenderSurfaceBase** surfaces[3] = {&rt.m_ColorSurface, &rt.m_ResolvedColorSurface, &rt.m_DepthSurface};
    for (RenderSurfaceBase** surface : surfaces)
    {
        if (*surface == nullptr)
            continue;
        if (IsGfxDevice())
            GetGfxDevice().DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

bool RenderTextureCreation::Create(RenderTexture& rt, bool skipValidation)
{
    if (rt.IsCreated())
        return true;
    if (!IsGfxDevice())
        return false;
    DestroySurfaces(rt);
    RenderTextureDesc& d = rt.m_Desc;
    if (!skipValidation && !ValidateRenderTextureDesc(d, rt.GetInstanceID()))
        return false;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool npot = !IsPowerOfTwoSize(d.width) || !IsPowerOfTwoSize(d.height);
    bool mipmaps = (d.flags & kRTFlagMipMap) && caps.hasRenderTextureMipmaps && (!npot || caps.npotRenderTextureSupport == 2);

    // Samples: from the requested count down by halving to one both formats render with.
    int samples = d.antiAliasing < 1 ? 1 : (d.antiAliasing > 32 ? 32 : d.antiAliasing);
    const bool sRGB = rt.IsSRGBInEffect();
    const GraphicsFormat colorFormat = GetRenderTextureGraphicsFormat(rt.m_ResolvedColorFormat, sRGB);
    if (d.depthFormat != 0 && samples > 1)
    {
        const bool dimensionOk = d.dimension == 2 || (d.dimension == 5 && caps.hasMultisampleArrayTextures);
        if (!caps.hasMultiSample || !dimensionOk)
            samples = 1;
        const GraphicsFormat depthGraphicsFormat = GetDepthStencilFormat(d.depthFormat);
        while (samples > 1)
        {
            const int usage = MSAAUsage(samples);
            const bool depthOk = caps.IsFormatSupported(depthGraphicsFormat, usage);
            const bool colorOk = caps.IsFormatSupported(colorFormat, usage);
            if (depthOk && colorOk)
                break;
            samples /= 2;
        }
    }
    const bool multisampled = samples > 1;
    if (multisampled)
        mipmaps = false;
    // No device of this system resolves multisampled surfaces by itself.
    const bool resolveInPlace = multisampled && (d.flags & kRTFlagBindMS);

    const GraphicsCaps& c = caps;
    const bool nativeDepth = HasNativeDepth(d.colorFormat, c);
    TextureID colorID = 0, resolvedID = 0, depthID = 0;
    rt.m_SecondaryTextureInUse = false;
    if (nativeDepth)
    {
        depthID = multisampled && !(d.flags & kRTFlagBindMS) && !(d.flags & kRTFlagBindDepthOfMultisampled) ? 0 : rt.GetTextureID();
    }
    else
    {
        if (multisampled && !resolveInPlace)
            resolvedID = rt.GetTextureID();
        else
            colorID = rt.GetTextureID();
        const bool sampleDepth = (d.flags & kRTFlagSampleDepth) ||
                                 (d.depthFormat != 0 && c.hasNativeDepthTexture &&
                                  ((d.dimension == 2 && !multisampled) || (d.dimension == 5 && (!multisampled || (resolveInPlace && d.stereoUsage != 0)))));
        if (sampleDepth)
        {
            depthID = rt.m_SecondaryTexID;
            rt.m_SecondaryTextureInUse = true;
        }
    }

    const bool scalable = (d.flags & kRTFlagDynamicallyScalable) && c.hasDynamicResolution;
    uint32_t colorFlags = 0;
    if (mipmaps)
        colorFlags |= 0x2;
    if (sRGB)
        colorFlags |= 0x4;
    if (d.flags & kRTFlagRandomWrite)
        colorFlags |= 0x10;
    if (d.flags & kRTFlagAutoGenerateMips)
        colorFlags |= 0x80;
    if (!(d.flags & kRTFlagAllowVerticalFlip))
        colorFlags |= 0x8000;
    if (((d.memoryless & 1) && d.antiAliasing == 1) || ((d.memoryless & 4) && d.antiAliasing > 1))
        colorFlags |= 0x2000;
    if (scalable)
        colorFlags |= 0x100;
    if (nativeDepth || (colorID == 0 && resolvedID == 0 && !multisampled))
        colorFlags |= 0x40;
    if (d.stereoUsage != 0)
        colorFlags |= 0x200;
    if (d.flags & kRTFlagBindMS)
        colorFlags |= 0x4000;
    rt.m_ColorSurface =
        device.CreateRenderColorSurface(colorID, d.width, d.height, samples, d.volumeDepth, d.dimension, colorFormat, colorFlags);
    if (multisampled && !resolveInPlace && !(d.flags & (kRTFlagBindMS | kRTFlagNoResolvedColorSurface)))
        rt.m_ResolvedColorSurface =
            device.CreateRenderColorSurface(resolvedID, d.width, d.height, 1, d.volumeDepth, d.dimension, colorFormat, colorFlags);

    uint32_t depthFlags = 0;
    if (d.colorFormat == kRTFormatShadowMap)
        depthFlags |= 0x8;
    if (d.flags & kRTFlagDepthSurfaceFlag)
        depthFlags |= 0x20;
    if (d.memoryless & 2)
        depthFlags |= 0x2000;
    if (!(d.flags & kRTFlagAllowVerticalFlip))
        depthFlags |= 0x8000;
    if (scalable)
        depthFlags |= 0x100;
    if (d.depthFormat == 0)
    {
        depthFlags |= 0x1000;
        if (depthID == 0)
            depthFlags |= 0x40;
    }
    if (d.stereoUsage != 0)
        depthFlags |= 0x200;
    rt.m_DepthBoundMultisampled = (d.flags & kRTFlagBindMS) || (multisampled && (d.flags & kRTFlagSampleDepth));
    if (rt.m_DepthBoundMultisampled)
        depthFlags |= 0x4000;
    rt.m_DepthSurface = device.CreateRenderDepthSurface(depthID, d.width, d.height, samples, d.volumeDepth, d.dimension, d.depthFormat, depthFlags);

    const bool failed = (rt.m_ColorSurface != nullptr && (rt.m_ColorSurface->flags & kSurfacePlatformFailed) && !(colorFlags & 0x40)) ||
                        (rt.m_ResolvedColorSurface != nullptr && (rt.m_ResolvedColorSurface->flags & kSurfacePlatformFailed) && !(colorFlags & 0x40)) ||
                        (rt.m_DepthSurface != nullptr && (rt.m_DepthSurface->flags & kSurfacePlatformFailed) && !(depthFlags & 0x40));
    if (rt.m_ColorSurface == nullptr || rt.m_DepthSurface == nullptr || failed)
    {
        ErrorStringObject("RenderTexture.Create failed", rt.GetInstanceID());
        DestroySurfaces(rt);
        return false;
    }
    rt.m_AccountedMemory = static_cast<int64_t>(rt.GetRuntimeMemorySize());
    g_RenderTextureMemory += rt.m_AccountedMemory;
    TextureIdMap::Insert(rt.GetTextureID(), &rt);
    if (rt.m_SecondaryTextureInUse)
        TextureIdMap::Insert(rt.m_SecondaryTexID, &rt);
    device.SetRenderSurfaceName(rt.m_ColorSurface, rt.GetName());
    device.SetRenderSurfaceName(rt.m_DepthSurface, rt.GetName());
    RenderSurfaceOwnerMap::Set(rt.m_ColorSurface, &rt);
    RenderSurfaceOwnerMap::Set(rt.m_DepthSurface, &rt);
    rt.SetStoredColorSpaceNoApply(sRGB ? 1 : 0);
    rt.UpdateTexelSizeAndMipCount();
    rt.ApplySettings();
    return true;
}

size_t RenderTexture::GetRuntimeMemorySize() const
{
    if (!IsCreated())
        return 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int64_t pixels = static_cast<int64_t>(m_Desc.width) * m_Desc.height;
    const int64_t bytes = GetRenderTextureFormatBytesPerPixel(m_Desc.colorFormat);
    const bool memorylessSupported = caps.hasMemorylessRenderTextures != 0;
    int64_t size = 0;
    if (m_ColorSurface != nullptr && !((m_ColorSurface->flags & kSurfaceMemoryless) && memorylessSupported))
        size = pixels * bytes;
    if (m_Desc.dimension == 3 || m_Desc.dimension == 5 || m_Desc.dimension == 6)
        size *= m_Desc.volumeDepth;
    else if (m_Desc.dimension == 4)
        size *= 6;
    if (m_Desc.flags & kRTFlagMipMap)
        size += size / 3;
    if (m_DepthSurface != nullptr && !((m_DepthSurface->flags & kSurfaceMemoryless) && memorylessSupported))
        size += pixels * GetDepthBufferFormatBytes(m_Desc.depthFormat);
    size *= m_Desc.antiAliasing;
    if (m_ResolvedColorSurface != nullptr)
        size += pixels * bytes;
    return static_cast<size_t>(size);
}

int64_t RenderTexture::GetTotalAccountedMemory()
{
    return g_RenderTextureMemory;
}
