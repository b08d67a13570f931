#pragma once
// The device-facing pixel formats (GraphicsFormat, 0-146) and their constant description table:
// block layout, component swizzle and counts, kind flags, fallback, and the texture and
// render-texture formats of the same layout. The queries are one indexed read each; none checks
// its argument, callers hold values of the enumeration.

#include <cstdint>
#include <string>

// The same typedef as the device interface's (Runtime/GfxDevice/GfxDeviceTypes.h).
typedef int32_t GraphicsFormat;

enum : int32_t
{
    kFormatNone = 0,
    kFormatR8_SRGB = 1,
    kFormatR8G8_SRGB = 2,
    kFormatR8G8B8_SRGB = 3,
    kFormatR8G8B8A8_SRGB = 4,
    kFormatR8_UNorm = 5,
    kFormatR8G8_UNorm = 6,
    kFormatR8G8B8_UNorm = 7,
    kFormatR8G8B8A8_UNorm = 8,
    kFormatR8_SNorm = 9,
    kFormatR8G8_SNorm = 10,
    kFormatR8G8B8_SNorm = 11,
    kFormatR8G8B8A8_SNorm = 12,
    kFormatR8_UInt = 13,
    kFormatR8G8_UInt = 14,
    kFormatR8G8B8_UInt = 15,
    kFormatR8G8B8A8_UInt = 16,
    kFormatR8_SInt = 17,
    kFormatR8G8_SInt = 18,
    kFormatR8G8B8_SInt = 19,
    kFormatR8G8B8A8_SInt = 20,
    kFormatR16_UNorm = 21,
    kFormatR16G16_UNorm = 22,
    kFormatR16G16B16_UNorm = 23,
    kFormatR16G16B16A16_UNorm = 24,
    kFormatR16_SNorm = 25,
    kFormatR16G16_SNorm = 26,
    kFormatR16G16B16_SNorm = 27,
    kFormatR16G16B16A16_SNorm = 28,
    kFormatR16_UInt = 29,
    kFormatR16G16_UInt = 30,
    kFormatR16G16B16_UInt = 31,
    kFormatR16G16B16A16_UInt = 32,
    kFormatR16_SInt = 33,
    kFormatR16G16_SInt = 34,
    kFormatR16G16B16_SInt = 35,
    kFormatR16G16B16A16_SInt = 36,
    kFormatR32_UInt = 37,
    kFormatR32G32_UInt = 38,
    kFormatR32G32B32_UInt = 39,
    kFormatR32G32B32A32_UInt = 40,
    kFormatR32_SInt = 41,
    kFormatR32G32_SInt = 42,
    kFormatR32G32B32_SInt = 43,
    kFormatR32G32B32A32_SInt = 44,
    kFormatR16_SFloat = 45,
    kFormatR16G16_SFloat = 46,
    kFormatR16G16B16_SFloat = 47,
    kFormatR16G16B16A16_SFloat = 48,
    kFormatR32_SFloat = 49,
    kFormatR32G32_SFloat = 50,
    kFormatR32G32B32_SFloat = 51,
    kFormatR32G32B32A32_SFloat = 52,
    kFormatL8_UNorm = 53,
    kFormatA8_UNorm = 54,
    kFormatA16_UNorm = 55,
    kFormatB8G8R8_SRGB = 56,
    kFormatB8G8R8A8_SRGB = 57,
    kFormatB8G8R8_UNorm = 58,
    kFormatB8G8R8A8_UNorm = 59,
    kFormatB8G8R8_SNorm = 60,
    kFormatB8G8R8A8_SNorm = 61,
    kFormatB8G8R8_UInt = 62,
    kFormatB8G8R8A8_UInt = 63,
    kFormatB8G8R8_SInt = 64,
    kFormatB8G8R8A8_SInt = 65,
    kFormatRGBA4_UNorm = 66,
    kFormatBGRA4_UNorm = 67,
    kFormatR5G6B5_UNorm = 68,
    kFormatB5G6R5_UNorm = 69,
    kFormatRGB5A1_UNorm = 70,
    kFormatBGR5A1_UNorm = 71,
    kFormatA1RGB5_UNorm = 72,
    kFormatRGB9E5_UFloat = 73,
    kFormatRG11B10_UFloat = 74,
    kFormatRGB10A2_UNorm = 75,
    kFormatRGB10A2_UInt = 76,
    kFormatRGB10A2_SInt = 77,
    kFormatBGR10A2_UNorm = 78,
    kFormatBGR10A2_UInt = 79,
    kFormatBGR10A2_SInt = 80,
    kFormatBGR10A2XR_SRGB = 81,
    kFormatBGR10A2XR_UNorm = 82,
    kFormatBGR10XR_SRGB = 83,
    kFormatBGR10XR_UNorm = 84,
    kFormatBGRA10XR_SRGB = 85,
    kFormatBGRA10XR_UNorm = 86,
    kFormatA8R8G8B8_SRGB = 87,
    kFormatA8R8G8B8_UNorm = 88,
    kFormatA32R32G32B32_SFloat = 89,
    kFormatD16_UNorm = 90,
    kFormatD24_UNorm = 91,
    kFormatD24_UNorm_S8_UInt = 92,
    kFormatD32_SFloat = 93,
    kFormatD32_SFloat_S8_UInt = 94,
    kFormatS8_UInt = 95,
    kFormatRGBA_DXT1_SRGB = 96,
    kFormatRGBA_DXT1_UNorm = 97,
    kFormatRGBA_DXT3_SRGB = 98,
    kFormatRGBA_DXT3_UNorm = 99,
    kFormatRGBA_DXT5_SRGB = 100,
    kFormatRGBA_DXT5_UNorm = 101,
    kFormatR_BC4_UNorm = 102,
    kFormatR_BC4_SNorm = 103,
    kFormatRG_BC5_UNorm = 104,
    kFormatRG_BC5_SNorm = 105,
    kFormatRGB_BC6H_UFloat = 106,
    kFormatRGB_BC6H_SFloat = 107,
    kFormatRGBA_BC7_SRGB = 108,
    kFormatRGBA_BC7_UNorm = 109,
    kFormatRGB_PVRTC2BPP_SRGB = 110,
    kFormatRGB_PVRTC2BPP_UNorm = 111,
    kFormatRGB_PVRTC4BPP_SRGB = 112,
    kFormatRGB_PVRTC4BPP_UNorm = 113,
    kFormatRGBA_PVRTC2BPP_SRGB = 114,
    kFormatRGBA_PVRTC2BPP_UNorm = 115,
    kFormatRGBA_PVRTC4BPP_SRGB = 116,
    kFormatRGBA_PVRTC4BPP_UNorm = 117,
    kFormatRGB_ETC_UNorm = 118,
    kFormatRGB_ETC2_SRGB = 119,
    kFormatRGB_ETC2_UNorm = 120,
    kFormatRGBA_ETC2Punchthrough_SRGB = 121,
    kFormatRGBA_ETC2Punchthrough_UNorm = 122,
    kFormatRGBA_ETC2_SRGB = 123,
    kFormatRGBA_ETC2_UNorm = 124,
    kFormatR_EAC_UNorm = 125,
    kFormatR_EAC_SNorm = 126,
    kFormatRG_EAC_UNorm = 127,
    kFormatRG_EAC_SNorm = 128,
    kFormatRGBA_ASTC4X4_SRGB = 129,
    kFormatRGBA_ASTC4X4_UNorm = 130,
    kFormatRGBA_ASTC5X5_SRGB = 131,
    kFormatRGBA_ASTC5X5_UNorm = 132,
    kFormatRGBA_ASTC6X6_SRGB = 133,
    kFormatRGBA_ASTC6X6_UNorm = 134,
    kFormatRGBA_ASTC8X8_SRGB = 135,
    kFormatRGBA_ASTC8X8_UNorm = 136,
    kFormatRGBA_ASTC10X10_SRGB = 137,
    kFormatRGBA_ASTC10X10_UNorm = 138,
    kFormatRGBA_ASTC12X12_SRGB = 139,
    kFormatRGBA_ASTC12X12_UNorm = 140,
    kFormatYUV = 141,
    kFormatDefaultLDR = 142,
    kFormatDefaultHDR = 143,
    kFormatDefaultDepth = 144,
    kFormatDefaultShadow = 145,
    kFormatDefaultVideo = 146,
    kGraphicsFormatCount = 147,
};

enum FormatFlags : uint32_t
{
    kFormatFlagCompressed = 0x1,
    kFormatFlagPacked = 0x2,          // components not byte-aligned, or depth/stencil: named by its name string
    kFormatFlagSRGB = 0x4,
    kFormatFlagNorm = 0x8,
    kFormatFlagUnsigned = 0x10,
    kFormatFlagSigned = 0x20,
    kFormatFlagInteger = 0x40,
    kFormatFlagFloat = 0x80,
    kFormatFlagDepth = 0x100,
    kFormatFlagStencil = 0x200,
    kFormatFlagBlockMinimumSize = 0x400, // minimum image edge is the largest block edge; sizes from bits per pixel
    kFormatFlagUsage7WhenRenderable = 0x1000,
};

struct GraphicsFormatDesc
{
    uint8_t blockSize;   // bytes per block (bytes per pixel when uncompressed)
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    int32_t swizzle[4];  // source of R, G, B, A: 0-3 stored component, 4 zero, 5 one
    int32_t fallbackFormat;      // 0 (or the row itself) ends the chain
    int32_t textureFormat;       // 0 when none
    int32_t renderTextureFormat; // 29 when none
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name;
    uint32_t flags;
};

// 147 rows, filled before any code runs and never written.
extern const GraphicsFormatDesc GraphicsFormatDescTable[kGraphicsFormatCount];

inline const GraphicsFormatDesc& GetDesc(GraphicsFormat format) { return GraphicsFormatDescTable[format]; }
inline const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format) { return GraphicsFormatDescTable[format]; }
inline uint32_t GetBlockSize(GraphicsFormat format) { return GetDesc(format).blockSize; }
inline uint32_t GetColorComponentCount(GraphicsFormat format) { return GetDesc(format).colorComponents; }
inline uint32_t GetAlphaComponentCount(GraphicsFormat format) { return GetDesc(format).alphaComponents; }
inline bool IsCompressedFormat(GraphicsFormat format) { return (GetDesc(format).flags & kFormatFlagCompressed) != 0; }
inline bool IsSRGBFormat(GraphicsFormat format) { return (GetDesc(format).flags & kFormatFlagSRGB) != 0; }
inline bool IsDepthFormat(GraphicsFormat format) { return (GetDesc(format).flags & kFormatFlagDepth) != 0; }
inline bool IsStencilFormat(GraphicsFormat format) { return (GetDesc(format).flags & kFormatFlagStencil) != 0; }
inline bool IsFloatFormat(GraphicsFormat format) { return (GetDesc(format).flags & kFormatFlagFloat) != 0; }
inline bool IsIntegerFormat(GraphicsFormat format) { return (GetDesc(format).flags & kFormatFlagInteger) != 0; }
bool IsFloat32Format(GraphicsFormat format);
bool IsHalfFormat(GraphicsFormat format);
// At least 3 colour components in 2 bytes (values 66-72); the devices apply no swizzle to them.
bool Is16BitPackedFormat(GraphicsFormat format);
inline bool IsPacked16BitColorFormat(GraphicsFormat format) { return Is16BitPackedFormat(format); }
inline int32_t GetTextureFormat(GraphicsFormat format) { return GetDesc(format).textureFormat; }
inline int32_t GetRenderTextureFormat(GraphicsFormat format) { return GetDesc(format).renderTextureFormat; }
// width x blockSize / blockWidth (32-bit, truncated).
int32_t GetRowSize(int32_t width, GraphicsFormat format);
inline int32_t GetRowPitch(int32_t width, GraphicsFormat format) { return GetRowSize(width, format); }
// 1, or the largest block edge for formats with kFormatFlagBlockMinimumSize.
uint32_t GetMinimumSize(GraphicsFormat format);
inline uint32_t GetMinimumBlockDimension(GraphicsFormat format) { return GetMinimumSize(format); }
uint64_t ComputeImageSize(int32_t width, int32_t height, GraphicsFormat format);
uint64_t ComputeImageSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format);
// The display name ("RGBA8 sRGB", "RGB Compressed DXT1 UNorm", "D24 UNorm S8 UInt" ...).
std::string GetFormatString(GraphicsFormat format);
// The next format along the fallback chain after `format`, 0 at the end of the chain.
GraphicsFormat GetFallbackFormat(GraphicsFormat format);
// The first format along the chain from `format` (itself included) that `supported` accepts;
// 0 when the walk ends, returns to the start or reaches a self-loop first.
typedef bool (*FormatSupportedFunc)(GraphicsFormat format, int usage);
GraphicsFormat FindSupportedFormatInChain(GraphicsFormat format, int usage, FormatSupportedFunc supported);

// Format usage and sample count of the render targets of each anti-aliasing level.
struct AntiAliasingUsageEntry
{
    int32_t usage;
    int32_t sampleCount;
};
AntiAliasingUsageEntry GetAntiAliasingUsageEntry(int index);
// The entry index whose sample count matches, 0 when none does.
int GetAntiAliasingUsageIndex(int sampleCount);
