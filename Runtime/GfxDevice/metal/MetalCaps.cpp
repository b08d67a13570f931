#include "Runtime/GfxDevice/metal/MetalCaps.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "platform/metal/Metal.h"

GraphicsCapsMetal& GetGraphicsCapsMetal()
{
    static GraphicsCapsMetal caps;
    return caps;
}

int ParseMetalOSVersion(const char* text)
{
    int major = 0, minor = 0, patch = 0;
    if (text == nullptr || std::sscanf(text, "%d.%d.%d", &major, &minor, &patch) < 1)
        return 0;
    return major * 10000 + minor * 100 + patch;
}

namespace
{
bool ContainsNoCase(const std::string& text, const char* word)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

float VideoMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    uint64_t mb = pages > 0 && pageSize > 0 ? (static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20 : 0;
    uint64_t p = 1;
    while (p < mb)
        p <<= 1;
    return static_cast<float>(p / 4);
}
} // namespace

void InitMetalGraphicsCaps(mtl::Device& device, GraphicsCaps& caps, GraphicsCapsMetal& metal)
{
    PrintConsole("Initializing Metal device caps: %s\n", device.name().c_str());
    const bool f1 = device.supportsFeatureSet(1), f4 = device.supportsFeatureSet(4), f5 = device.supportsFeatureSet(5), f7 = device.supportsFeatureSet(7);
    const int os = ParseMetalOSVersion(device.Configuration().osVersion.c_str());

    caps.hasUInt32IndexBuffer = ContainsNoCase(device.name(), "intel") ? (os > 101303 ? 1 : 0) : 1;
    caps.rendererString = device.name().c_str();
    caps.vendorString = "Apple";
    caps.apiVersionString = "Metal";
    caps.versionString = "Metal";
    caps.driverVersionString = "Metal";
    caps.vendorID = 0;
    caps.deviceID = 0;
    caps.shaderCaps = 0x10cfeb | (f1 ? 0x10u : 0u) | (f7 ? 0x30000u : 0u);
    caps.shaderHardwareTier = 1;
    caps.videoMemoryMB = VideoMemoryMB();
    caps.usesReversedZBuffer = 1;
    caps.usesOpenGLDepthRange = 0;
    caps.hasGraphicsDevice = 1;
    caps.maxAnisotropy = 16;
    caps.maxTextureUnits = 31;
    caps.maxConstantBufferSize = 65536;
    const int maxSize = f4 ? 16384 : (f5 ? 8192 : 16384);
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = maxSize;
    caps.maxTextureArraySlices = 2048;
    caps.maxRenderTargets = f1 ? 8 : 4;
    caps.maxRandomWriteTargets = 8;
    caps.hasAnisoFilter = 1;
    caps.hasMultiSample = 1;
    caps.hasSeparateBlendPerTarget = 1;
    caps.hasMemorylessRenderTextures = os > 99999 ? 1 : 0;

    const uint32_t msaa = (device.supportsTextureSampleCount(2) ? 0x200u : 0u) | (device.supportsTextureSampleCount(4) ? 0x400u : 0u) |
                          (device.supportsTextureSampleCount(8) ? 0x800u : 0u);
    uint8_t textures[66] = {};
    for (int f : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 30, 31, 32, 33, 34, 41, 42, 43, 44, 45, 46, 47, 62, 63})
        textures[f] = 1;
    if (f1)
        for (int f = 48; f <= 59; ++f)
            textures[f] = 1;
    uint8_t renderTextures[29] = {};
    for (int f : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 28})
        renderTextures[f] = 1;
    if (f7)
        renderTextures[26] = renderTextures[27] = 1;
    caps.InitFormatSupportFromLegacyTables(msaa | 0x110, textures, renderTextures);
    for (int f : {32, 41, 42, 44})
        caps.formatSupport[f] &= ~0x10u;
    caps.formatSupport[52] &= ~0x1E10u;
    for (int f : {92, 93, 94})
        caps.formatSupport[f] |= 0x9u;
    caps.formatSupport[0] = msaa | 0x119;
    for (int f = 142; f <= 145; ++f)
        caps.formatSupport[f] = msaa | 0x119;
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        if ((caps.formatSupport[f] & 0x8u) != 0 && (GetDesc(f).flags & 0x10u) != 0)
            caps.formatSupport[f] |= 0x80u;

    // No wide-gamut display on this host: the active colour gamut is 0.
    caps.defaultLDRFormatSRGB = 4;
    caps.defaultLDRFormat = 8;
    caps.defaultHDRFormat = 48;
    caps.hasMirrorOnceWrap = 0;
    caps.has3DTextures = 1;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.hasSRGBReadWrite = 1;
    caps.hasFamily3Features = f7 ? 1 : 0;
    caps.hasNativeDepthTexture = 1;
    caps.gpuSkinningCaps = 113;
    caps.hasDynamicResolution = 1;
    caps.hasNativeRenderPass = 1;
    caps.copyTextureSupport = 31;
    caps.noShadowCascades = 0;
    caps.hasNativeQuads = 0;

    const mtl::DeviceConfiguration& c = device.Configuration();
    metal = GraphicsCapsMetal();
    metal.storeAndResolveSupported = f7;
    metal.deferredStoreActions = f7;
    metal.noFamily3 = !f7 && !f4;
    metal.family3Depth = f4;
    metal.gpuIndirectDraws = f4;
    metal.computeReflectionPipelines = os > 89999;
    metal.family3v2 = f7;
    metal.swapStencilFaces = os < 80100;
    metal.encoderHasBufferOffset = c.encoderHasBufferOffset;
    metal.textureViews = c.textureViews;
    metal.functionLabels = c.functionLabels;
    metal.os10Family1v3 = f5 && os > 99999 && c.heaps;
    metal.family2 = f1;
    metal.isNvidia = ContainsNoCase(device.name(), "nvidia");
    metal.tessellation = (caps.shaderCaps & 0x10000u) != 0;
    if (const char* split = std::getenv("VIVOV_METAL_SPLITTING_CB_COMMITS"))
    {
        metal.splitCommandBuffers = std::atoi(split) != 0;
        PrintConsole("Metal command buffer splitting enabled: %d", metal.splitCommandBuffers ? 1 : 0);
    }
}
