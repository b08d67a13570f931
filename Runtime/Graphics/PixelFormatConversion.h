#pragma once
// Channel layouts of the uncompressed image formats and the row converters between them: direct
// converters for the listed format pairs, two-step plans through a hub format for the others.

#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

enum PixelKind : int32_t
{
    kPixelKindOther = 0,
    kPixelKindUNorm = 1,
    kPixelKindFloat32 = 2,
    kPixelKindHalf = 4,
};

struct PixelChannel
{
    uint8_t bits;   // 0: the format has no such channel; 1 for float elements
    uint8_t shift;  // bit position, or the element index of float formats
    uint32_t mask;  // bits of the channel in the pixel word (float formats: bit i for element i)
};

struct PixelLayout
{
    int32_t kind;
    int32_t bytesPerPixel;
    PixelChannel alpha, red, green, blue;
};

// Formats without a record (compressed ones, 1001 ...) get the Alpha8 record.
const PixelLayout& GetPixelLayout(TextureFormat format);
// 15-17 (half), 6, 18-20, 23 (32-bit float) and 22 (shared exponent).
bool IsFloatingPointImageFormat(TextureFormat format);

struct ConvertRowJob
{
    uint8_t* dst;
    const uint8_t* src;
    uint8_t dstBytesPerPixel;
    uint8_t srcBytesPerPixel;
    uint32_t count;
};

// One direct converter of the table: the pair and its block variant (length in pixels, slack in bytes).
struct FormatConverter
{
    TextureFormat src;
    TextureFormat dst;
    uint8_t blockLength;
    uint8_t blockSlack;
    int16_t integerPlan; // index of the precomputed channel plan of integer pairs, -1 for none
};

// Builds the converter and luminance tables once (thread-safe); every image operation calls it.
void InitializeFormatConverters();
// The direct converter of a pair, or null.
const FormatConverter* FindDirectConverter(TextureFormat src, TextureFormat dst);
// Converts a row with the converter, its block variant taking the leading whole blocks.
void RunConverter(const FormatConverter& converter, const ConvertRowJob& job);
// Converts one pixel by the general per-pixel rules (the reference the row paths must match).
void ConvertPixelByRules(TextureFormat src, TextureFormat dst, const uint8_t* srcPixel, uint8_t* dstPixel);
// Pixels of a row of `count` that the block variant converts (0: all per pixel).
uint32_t GetBlockVariantPixelCount(uint32_t count, uint32_t blockLength, uint32_t blockSlack, uint32_t srcBytes, uint32_t dstBytes);

class ConversionPlan
{
public:
    ConversionPlan() = default;
    ~ConversionPlan();
    ConversionPlan(const ConversionPlan&) = delete;
    ConversionPlan& operator=(const ConversionPlan&) = delete;

    bool IsUsable() const { return m_First != nullptr && (m_Hub == kTexFormatNone || m_Second != nullptr); }
    bool IsDirect() const { return m_Hub == kTexFormatNone; }
    TextureFormat GetHub() const { return m_Hub; }

    // Direct converter, or two steps through RGBAFloat (both formats floating-point) or ARGB32.
    void Make(TextureFormat src, TextureFormat dst);
    void Run(const ConvertRowJob& job);

private:
    const FormatConverter* m_First = nullptr;
    const FormatConverter* m_Second = nullptr;
    TextureFormat m_Hub = kTexFormatNone;
    uint32_t m_HubBytes = 0;
    uint8_t* m_Buffer = nullptr;
    uint32_t m_Capacity = 0;
};

inline void MakeConversionPlan(ConversionPlan& plan, TextureFormat src, TextureFormat dst) { plan.Make(src, dst); }
inline void RunConversion(ConversionPlan& plan, const ConvertRowJob& job) { plan.Run(job); }
