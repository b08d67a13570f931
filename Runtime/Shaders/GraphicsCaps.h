#pragma once
// The one record of what the graphics device can do. The device that is created fills it once, on
// the thread that creates it; everything else (textures, render targets, shader loading, the
// script queries) only reads it afterwards, from any thread, without locks.
//
// The OpenGL ES back end keeps its own block inside the record (GraphicsCapsGLES): its API level,
// the GL version, and the extension flags and limits that its Parts consult instead of testing
// extensions at call sites.

#include <cstdint>

#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"

// Usage bit numbers of the per-format table.
enum FormatUsage : int
{
    kUsageSample = 0,
    kUsageLinear = 1,
    kUsageSparse = 2,
    kUsageRender = 3,
    kUsageBlend = 4,
    kUsageGetPixels = 5,
    kUsageSetPixels = 6,
    kUsageReadPixels = 7,
    kUsageLoadStore = 8,
    kUsageMSAA2x = 9,
    kUsageMSAA4x = 10,
    kUsageMSAA8x = 11,
    kUsageMSAA16x = 12,
};

// Shader feature bits of shaderCaps.
enum : uint32_t
{
    kShaderCapsMRT4 = 1u << 3,
    kShaderCapsMRT8 = 1u << 4,
    kShaderCapsBase = 1u << 7,
    kShaderCaps2DArray = 1u << 10,
    kShaderCapsInstancing = 1u << 11,
    kShaderCapsCubeArray = 1u << 13,
    kShaderCapsCompute = 1u << 14,
    kShaderCapsRandomWrite = 1u << 15,
    kShaderCapsTessellation = 1u << 16,
    kShaderCapsTessHW = 1u << 17,
};

// OpenGL ES device levels (0: none).
enum GLESDeviceLevel : int32_t
{
    kGLESLevelNone = 0,
    kGLESLevelES20 = 1,
    kGLESLevelES30 = 2,
    kGLESLevelES31 = 3,
    kGLESLevelES31AEP = 4,
    kGLESLevelGL32 = 5,
    kGLESLevelGL33 = 6,
    kGLESLevelGL40 = 7,
    kGLESLevelGL41 = 8,
    kGLESLevelGL42 = 9,
    kGLESLevelGL43 = 10,
    kGLESLevelGL44 = 11,
    kGLESLevelGL45 = 12,
};
inline bool IsGLESLevelES(int level) { return level >= kGLESLevelES20 && level <= kGLESLevelES31AEP; }
inline bool IsGLESLevelES3(int level) { return level >= kGLESLevelES30 && level <= kGLESLevelES31AEP; }
inline bool IsGLESLevelDesktop(int level) { return level >= kGLESLevelGL32 && level <= kGLESLevelGL45; }

// The OpenGL ES back end's block: all zero until that device fills it.
struct GraphicsCapsGLES
{
    int32_t level = kGLESLevelNone;
    bool forceClamped = false;

    int32_t maxVertexAttribs = 0;
    int32_t maxSamples = 0;
    bool hasVertexTextures = false;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxTransformFeedbackBufferBindings = 0;
    int32_t maxShaderStorageBufferBindings = 0;
    int32_t maxAtomicCounterBufferBindings = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniforms = 0;
    uint64_t minBufferSize = 0;
    int32_t maxInstancesPerDraw = 0;
    int32_t runtimeInstancingArraySize = 0;
    int32_t driverESMajorVersion = 0;

    int32_t supportedProgramTypes[10] = {};
    int32_t supportedProgramTypeCount = 0;
    int32_t uploadBufferTarget = 0;

    bool isVideoCoreGpu = false, isPvrGpu = false, isMaliGpu = false, isAdrenoGpu = false, isTegraGpu = false, isIntelGpu = false,
         isNvidiaGpu = false, isAMDGpu = false, isAMDVegaGpu = false, isVivanteGpu = false, isES2OnlyGpu = false;
    bool useDiscardForDontCare = false, useClearForDontCare = false;
    bool isTiledGpu = false, isTiledGpuAdrenoPvr = false, hasDynamicIndexingES2 = false;

    bool hasTextureSRGBDecode = false, hasTextureView = false, hasUniformBuffer = false, hasDebugLabel = false, hasBlitFramebuffer = false,
         hasSeparateReadDrawFramebuffers = false;
    uint32_t framebufferTarget = 0;
    bool hasFramebufferBlitScaled = false, hasInvalidateFramebuffer = false, hasDepth24 = false, hasTextureSwizzle = false,
         hasTextureStorage = false, hasTextureBuffer = false, hasTextureRG = false, hasTextureBaseLevel = false, hasDirectStateAccess = false,
         hasSeamlessCubemapEnable = false, hasSamplerObjects = false, hasMapBufferRange = false, hasCopyBuffer = false,
         useVertexArrayObjects = false, hasIndirectDraw = false, hasDrawBaseVertex = false, hasPackedDepthStencil = false, hasFenceSync = false,
         hasProgramPointSizeEnable = false, hasMultiview = false, hasClipDistance = false, hasDepthClamp = false,
         hasMultisampleTextures = false, hasFragmentHighPrecision = false, hasShaderTextureLod = false, vivanteFormatWorkaround = false,
         hasTextureMaxLevel = false, isOldAdrenoES2 = false, bindBuffersToOwnTarget = false, hasPolygonMode = false,
         hasES2Compatibility = false, hasNVDepthNonlinear = false, hasNVCoverageSample = false, hasFboRenderMipmap = false;

    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;

    // Main-record facts of the OpenGL ES set-up that no shared field holds.
    bool hasStereo = false, hasTimerQuery = false, hasShadowSamplers = false, hasLayerFromVertexShader = false, hasMipMaxLevel = false;
    bool isESLevel = false, isAboveES2 = false, isES2Level = false, isES31OrGL42 = false, isRecentIOSDevice = false;
    int32_t singlePassStereoMode = 0;
    // Per engine vertex format: bit n-1 set when the format may be used with n components.
    uint32_t vertexFormatSupport[13] = {};
    GraphicsFormat defaultColorFormat = 0;
    int32_t defaultR16TextureFormat = 0;
};

struct GraphicsCaps
{
    GraphicsCaps();

    // Identity.
    core::string rendererString;
    core::string vendorString;
    core::string apiVersionString;
    core::string versionString;
    core::string driverVersionString;
    int32_t vendorID = 0;
    int32_t deviceID = 0;

    // Shader model.
    uint32_t shaderCaps = 0;
    int32_t shaderHardwareTier = 2;
    float videoMemoryMB = 16.0f;
    uint8_t usesOpenGLDepthRange = 0;
    uint8_t usesReversedZBuffer = 0;
    int32_t hasGraphicsDevice = 0;

    // Limits.
    int32_t maxAnisotropy = 1;
    int32_t maxTextureUnits = 8;
    int32_t maxConstantBufferSize = 0;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxTextureArraySlices = 1;
    int32_t maxRenderTargets = 1;
    int32_t maxRandomWriteTargets = 0;

    uint8_t hasAnisoFilter = 0;
    uint8_t hasMipLevelBias = 1;
    uint8_t hasMultiSample = 0;
    uint8_t hasMultisampleRenderToTexture = 0;
    uint8_t hasMultisampleArrayTextures = 0;
    uint8_t hasMemorylessRenderTextures = 0;
    uint8_t hasSeparateBlendPerTarget = 0;
    uint8_t hasMinMaxBlendOps = 1;
    uint8_t hasLogicBlendOps = 0;
    uint8_t hasAdvancedBlendOps = 0;
    uint8_t hasRenderTextureMipmaps = 1;
    // Texture facts: compressed textures need power-of-two sizes; partial texture updates are not
    // allowed; the preferred attenuation texture format (-1: let the texture code choose).
    uint8_t compressedTexturesNeedPOT = 0;
    uint8_t disallowPartialTextureUpdates = 0;
    int32_t attenuationTextureFormat = -1;

    // Bit n of an entry: FormatUsage n is supported.
    uint32_t formatSupport[kGraphicsFormatCount];

    GraphicsFormat defaultLDRFormatSRGB = kFormatR8G8B8A8_SRGB;
    GraphicsFormat defaultLDRFormat = kFormatR8G8B8A8_UNorm;
    GraphicsFormat defaultHDRFormat = kFormatR16G16B16A16_SFloat;
    GraphicsFormat defaultDepthFormat = kFormatD24_UNorm_S8_UInt;
    GraphicsFormat defaultShadowFormat = kFormatD16_UNorm;
    GraphicsFormat defaultVideoFormat = kFormatYUV;

    uint8_t hasMirrorOnceWrap = 1;
    uint8_t encodeCubeShadowsInRGBA8 = 0;
    uint8_t hasNativeQuads = 0;
    uint8_t has3DTextures = 0;
    uint8_t hasNativeCubeShadowMap = 0;
    int32_t npotSupport = 0;
    int32_t npotRenderTextureSupport = 0;
    uint8_t hasSRGBReadWrite = 0;
    uint8_t hasFamily3Features = 0;
    uint8_t hasRenderToCubemap = 1;
    uint8_t hasNativeDepthTexture = 0;
    uint8_t hasNativeShadowMap = 1;
    uint8_t hasShadowMapSupport = 1;
    uint8_t hasStereoArraySlices = 0;
    int32_t gpuSkinningCaps = 0;
    uint8_t hasMipStreaming = 0;
    uint8_t hasDynamicResolution = 0;
    uint8_t hasNativeRenderPass = 0;
    uint8_t hasDeferredLighting = 0;
    uint8_t hasDeferredShading = 0;
    int32_t sparseTextureSupport = 0;
    int32_t copyTextureSupport = 0;
    uint8_t noShadowCascades = 0;
    float gpuTimerScale = 1.0f;

    // Device flags that single readers test.
    uint8_t hasUInt32IndexBuffer = 1;
    // Every clear must clear colour, depth and stencil together (tile-based devices that load
    // nothing they do not clear).
    uint8_t needsFullClears = 0;
    // The device hides overdraw itself, so opaque draws need no coarse front-to-back order.
    uint8_t hasHiddenSurfaceRemoval = 0;
    // Vertex streams of stride 0 repeat one vertex for every vertex drawn.
    uint8_t hasZeroStrideVertexStreams = 0;
    // Native clears can be limited to the scissor rectangle; a device may forbid native clears
    // altogether (render-target clears then draw a quad with the built-in clear shader).
    uint8_t hasScissoredClear = 1;
    uint8_t forbidNativeClear = 0;
    // The device's active tier (SetActiveTier).
    int32_t activeTier = 0;

    GraphicsCapsGLES gles;

    // `usage` is a FormatUsage bit number; mode 0 exact, 1 a format of the fallback chain counts.
    bool IsFormatSupported(GraphicsFormat format, int usage, int mode = 0) const;
    // The format itself or the first format of its fallback chain with the usage; 0 when none.
    GraphicsFormat FindSupportedFallback(GraphicsFormat format, int usage) const;
    // Per-format bits from one support byte per legacy texture format (66) and one flag per legacy
    // render-texture format (29).
    void InitFormatSupportFromLegacyTables(uint32_t baseBits, const uint8_t textureFormatSupport[66], const uint8_t renderTextureFormatSupport[29]);
    // After the device filled the record: the deferred-rendering flags, then the callbacks that
    // announce initialised capabilities. physicalMemoryMB 0 counts as enough memory.
    void InitializeDerivedCaps(int physicalMemoryMB, uint32_t rendererType);
    // Empty when the GPU can run the player, else the message to show. linearColorSpace: the
    // project renders in linear space.
    core::string CheckGPUSupported(uint32_t rendererType, bool linearColorSpace) const;
    // Called when the device is destroyed.
    void ResetStrings();
    // The default formats as legacy render-texture formats.
    int32_t GetDefaultRenderTextureFormat() const { return GetRenderTextureFormat(defaultLDRFormat); }
    int32_t GetDefaultHDRRenderTextureFormat() const { return GetRenderTextureFormat(defaultHDRFormat); }
};

// The process's record, constructed on first use; never null.
GraphicsCaps& GetGraphicsCaps();
// Puts the record back to its constructed state (device shutdown in tests, a new device).
void ResetGraphicsCaps();
// Announces initialised capabilities (no arguments); InitializeDerivedCaps invokes it.
CallbackArray<>& GetGraphicsCapsInitializedCallbacks();

// The graphics format of a legacy render-texture format (0..28), linear or sRGB; 0 when none.
GraphicsFormat GetGraphicsFormatForRenderTextureFormat(int32_t renderTextureFormat, bool sRGB);

// The script class SystemInfo's graphics queries.
namespace ScriptingGraphicsCaps
{
bool SupportsShadows(bool buildSettingsShadows);
bool SupportsRenderToCubemap();
bool SupportsImageEffects();
bool Supports3DTextures();
int32_t GetCopyTextureSupport();
bool SupportsComputeShaders();
bool SupportsSparseTextures();
int32_t SupportedRenderTargetCount();
bool HasRenderTexture(int32_t renderTextureFormat);
bool SupportsTextureFormat(int32_t textureFormat);
int32_t GetNPOTSupport();
int32_t GetMaxTextureSize();
bool IsFormatSupported(int32_t format, int32_t usage);
} // namespace ScriptingGraphicsCaps
