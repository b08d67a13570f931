#include "Runtime/Graphics/PixelFormatConversion.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/RGB9E5.h"

namespace
{
constexpr uint32_t Mask(int bits, int shift) { return bits >= 32 ? 0xFFFFFFFFu : (((1u << bits) - 1u) << shift); }
constexpr PixelChannel Ch(int bits, int shift) { return PixelChannel{(uint8_t)bits, (uint8_t)shift, bits == 0 ? 0u : Mask(bits, shift)}; }
constexpr PixelChannel El(int index) { return PixelChannel{1, (uint8_t)index, 1u << index}; }
constexpr PixelChannel None() { return PixelChannel{0, 0, 0}; }

// alpha, red, green, blue
const PixelLayout kAlpha8 = {kPixelKindUNorm, 1, Ch(8, 0), None(), None(), None()};
const PixelLayout kLayouts[] = {
    kAlpha8,
    {kPixelKindUNorm, 2, Ch(4, 12), Ch(4, 8), Ch(4, 4), Ch(4, 0)},       // 2 ARGB4444
    {kPixelKindUNorm, 3, None(), Ch(8, 0), Ch(8, 8), Ch(8, 16)},         // 3 RGB24
    {kPixelKindUNorm, 4, Ch(8, 24), Ch(8, 0), Ch(8, 8), Ch(8, 16)},      // 4 RGBA32
    {kPixelKindUNorm, 4, Ch(8, 0), Ch(8, 8), Ch(8, 16), Ch(8, 24)},      // 5 ARGB32
    {kPixelKindFloat32, 16, El(0), El(1), El(2), El(3)},                 // 6 ARGBFloat
    {kPixelKindUNorm, 2, None(), Ch(5, 11), Ch(6, 5), Ch(5, 0)},         // 7 RGB565
    {kPixelKindUNorm, 3, None(), Ch(8, 16), Ch(8, 8), Ch(8, 0)},         // 8 BGR24
    {kPixelKindUNorm, 2, None(), Ch(16, 0), None(), None()},             // 9 R16
    {kPixelKindUNorm, 2, Ch(4, 0), Ch(4, 12), Ch(4, 8), Ch(4, 4)},       // 13 RGBA4444
    {kPixelKindUNorm, 4, Ch(8, 24), Ch(8, 16), Ch(8, 8), Ch(8, 0)},      // 14 BGRA32
    {kPixelKindHalf, 2, None(), El(0), None(), None()},                  // 15 RHalf
    {kPixelKindHalf, 4, None(), El(0), El(1), None()},                   // 16 RGHalf
    {kPixelKindHalf, 8, El(3), El(0), El(1), El(2)},                     // 17 RGBAHalf
    {kPixelKindFloat32, 4, None(), El(0), None(), None()},               // 18 RFloat
    {kPixelKindFloat32, 8, None(), El(0), El(1), None()},                // 19 RGFloat
    {kPixelKindFloat32, 16, El(3), El(0), El(1), El(2)},                 // 20 RGBAFloat
    {kPixelKindOther, 2, None(), None(), None(), None()},                // 21 YUY2
    {kPixelKindOther, 4, None(), Ch(9, 0), Ch(9, 9), Ch(9, 18)},         // 22 RGB9e5Float
    {kPixelKindFloat32, 12, None(), El(0), El(1), El(2)},                // 23 RGBFloat
    {kPixelKindUNorm, 2, None(), Ch(8, 0), Ch(8, 8), None()},            // 62 RG16
    {kPixelKindUNorm, 1, None(), Ch(8, 0), None(), None()},              // 63 R8
    {kPixelKindUNorm, 4, Ch(8, 0), Ch(8, 24), Ch(8, 16), Ch(8, 8)},      // 1000
    {kPixelKindUNorm, 2, Ch(1, 15), Ch(5, 10), Ch(5, 5), Ch(5, 0)},      // 1002
};

int LayoutIndex(TextureFormat f)
{
    switch (f)
    {
        case 1: return 0;
        case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: return f - 1;
        case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: return f - 4;
        case 62: return 20;
        case 63: return 21;
        case 1000: return 22;
        case 1002: return 23;
        default: return -1;
    }
}

// The converter table: 24 formats, indices 1-24 in this order.
const TextureFormat kConverterFormats[24] = {5, 1001, 1, 7, 3, 1002, 2, 8, 1000, 13, 14, 4, 63, 62, 9, 18, 19, 23, 20, 6, 15, 16, 17, 22};

int ConverterIndex(TextureFormat f)
{
    for (int i = 0; i < 24; ++i)
        if (kConverterFormats[i] == f)
            return i + 1;
    return 0;
}

FormatConverter s_Converters[24 * 25];
bool s_HasConverter[24 * 25];
uint8_t s_LumR[256], s_LumG[256], s_LumB[256];
std::once_flag s_ConvertersOnce;

void AddConverter(TextureFormat src, TextureFormat dst, uint8_t n = 0, uint8_t s = 0)
{
    const int i = (ConverterIndex(src) - 1) * 25 + (ConverterIndex(dst) - 1);
    s_Converters[i] = FormatConverter{src, dst, n, s, -1};
    s_HasConverter[i] = true;
}

// Integer pairs convert through a precomputed channel plan: per destination channel either a
// constant or the source field widened or narrowed through a lookup table.
struct IntegerChannel
{
    uint8_t srcShift;
    uint8_t dstShift;
    uint8_t truncation; // 16-bit sources: right shift
    uint32_t srcMask;   // unshifted field mask
    const uint16_t* table; // sources of up to 8 bits: value -> destination field
};

struct IntegerPlan
{
    int channelCount;
    uint32_t constantBits;
    IntegerChannel channels[4];
};

IntegerPlan s_IntegerPlans[24 * 25];
int s_IntegerPlanCount = 0;
uint16_t s_ResizeTables[9][17][256]; // [source bits][destination bits][value]

bool IsIntegerLayoutFormat(TextureFormat f)
{
    switch (f)
    {
        case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 13: case 14: case 62: case 63: case 1000: case 1002:
            return true;
        default:
            return false;
    }
}

void BuildIntegerPlans();

void BuildConverterTables()
{
    std::memset(s_HasConverter, 0, sizeof(s_HasConverter));
    for (int v = 0; v < 256; ++v)
    {
        s_LumR[v] = (uint8_t)(int)((float)v * 0.299f);
        s_LumG[v] = (uint8_t)(int)((float)v * 0.587f);
        s_LumB[v] = (uint8_t)(int)((float)v * 0.114f);
    }
    for (int i = 1; i < 24; ++i)
    {
        AddConverter(5, kConverterFormats[i]);
        AddConverter(kConverterFormats[i], 5);
    }
    const TextureFormat pairs[][2] = {
        {1001, 7}, {1001, 3}, {1001, 2}, {7, 1001}, {7, 3}, {7, 2}, {7, 8}, {3, 1001}, {3, 7}, {3, 2},
        {2, 1001}, {2, 7}, {2, 3}, {2, 1000}, {1002, 4}, {13, 1000}, {14, 1000}, {14, 4}, {4, 1002}, {4, 1000},
        {63, 18}, {18, 63}, {62, 19}, {9, 6}, {6, 9}, {20, 22}, {22, 20},
    };
    for (const auto& p : pairs)
        AddConverter(p[0], p[1]);
    const TextureFormat floats[8] = {18, 19, 23, 20, 6, 15, 16, 17};
    for (TextureFormat a : floats)
        for (TextureFormat b : floats)
            if (a != b)
                AddConverter(a, b);
    // Block variants (results equal to the per-pixel rules).
    const struct { TextureFormat s, d; uint8_t n, slack; } blocks[] = {
        {5, 1, 4, 0}, {5, 1000, 4, 0}, {5, 14, 4, 0}, {5, 4, 4, 0}, {5, 63, 4, 0}, {5, 20, 4, 0}, {5, 6, 4, 0},
        {1001, 5, 4, 0}, {1000, 5, 4, 0}, {14, 5, 4, 0}, {14, 1000, 4, 0}, {14, 4, 4, 0}, {4, 5, 4, 0}, {4, 1000, 4, 0},
        {63, 5, 4, 0}, {18, 5, 4, 0}, {20, 5, 4, 0},
        {5, 3, 4, 4}, {5, 8, 4, 4}, {1001, 3, 4, 4}, {3, 5, 4, 4}, {8, 5, 4, 4}, {23, 5, 4, 4},
        {19, 5, 4, 8}, {62, 19, 8, 0}, {63, 18, 16, 0}, {18, 63, 16, 0},
    };
    for (const auto& b : blocks)
        AddConverter(b.s, b.d, b.n, b.slack);
    BuildIntegerPlans();
}

// One pixel's channels, R, G, B, A.
struct Pixel
{
    bool isFloat = false;
    bool luminance = false;
    uint8_t bits[4] = {0, 0, 0, 0}; // 0: missing (integer formats); float formats use `has`
    bool has[4] = {false, false, false, false};
    uint32_t v[4] = {0, 0, 0, 0};
    float f[4] = {0, 0, 0, 0};
};

uint32_t ReadWord(const uint8_t* p, int bytes)
{
    uint32_t w = 0;
    for (int i = 0; i < bytes; ++i)
        w |= (uint32_t)p[i] << (8 * i);
    return w;
}

void WriteWord(uint8_t* p, int bytes, uint32_t w)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = (uint8_t)(w >> (8 * i));
}

const PixelChannel& ChannelOf(const PixelLayout& l, int c)
{
    return c == 0 ? l.red : c == 1 ? l.green : c == 2 ? l.blue : l.alpha;
}

float ReadFloatElement(const uint8_t* p, int kind, int index)
{
    if (kind == kPixelKindHalf)
    {
        uint16_t h;
        std::memcpy(&h, p + 2 * index, 2);
        return HalfToFloat(h);
    }
    float f;
    std::memcpy(&f, p + 4 * index, 4);
    return f;
}

void ReadPixel(TextureFormat fmt, const uint8_t* p, Pixel& out)
{
    if (fmt == kTexFormatInternalL8)
    {
        out.luminance = true;
        for (int c = 0; c < 3; ++c)
        {
            out.has[c] = true;
            out.bits[c] = 8;
            out.v[c] = p[0];
        }
        return;
    }
    if (fmt == kTexFormatRGB9e5Float)
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        const ColorRGBAf c = RGB9E5ToFloat(w);
        out.isFloat = true;
        out.f[0] = c.r;
        out.f[1] = c.g;
        out.f[2] = c.b;
        out.has[0] = out.has[1] = out.has[2] = true;
        return;
    }
    const PixelLayout& l = GetPixelLayout(fmt);
    if (l.kind == kPixelKindFloat32 || l.kind == kPixelKindHalf)
    {
        out.isFloat = true;
        for (int c = 0; c < 4; ++c)
        {
            const PixelChannel& ch = ChannelOf(l, c);
            if (ch.bits == 0)
                continue;
            out.has[c] = true;
            out.f[c] = ReadFloatElement(p, l.kind, ch.shift);
        }
        return;
    }
    const uint32_t w = ReadWord(p, l.bytesPerPixel);
    for (int c = 0; c < 4; ++c)
    {
        const PixelChannel& ch = ChannelOf(l, c);
        if (ch.bits == 0)
            continue;
        out.has[c] = true;
        out.bits[c] = ch.bits;
        out.v[c] = (w & ch.mask) >> ch.shift;
    }
}

// n-bit value to m bits: truncation, or replication of the bit pattern.
uint32_t Resize(uint32_t v, int n, int m)
{
    if (m == n)
        return v;
    if (m < n)
        return v >> (n - m);
    uint32_t r = 0;
    int filled = 0;
    while (filled < m)
    {
        r = (r << n) | v;
        filled += n;
    }
    return r >> (filled - m);
}

// 0 for negatives and NaN, else min(value, 1) x max + 0.5, truncated.
uint32_t QuantizeUnit(float x, uint32_t maxValue)
{
    if (!(x >= 0.0f))
        return 0;
    const float c = x < 1.0f ? x : 1.0f;
    return (uint32_t)(c * (float)maxValue + 0.5f);
}

float IntToFloat(uint32_t v, int bits)
{
    if (bits == 8)
        return (float)v * 0.003921569f;
    if (bits == 16)
        return (float)v / 65535.0f;
    return (float)v / (float)((1u << bits) - 1u);
}

uint8_t WidenTo8(const Pixel& px, int c)
{
    return (uint8_t)Resize(px.v[c], px.bits[c], 8);
}

void ConvertPixel(TextureFormat srcFmt, TextureFormat dstFmt, const uint8_t* s, uint8_t* d)
{
    Pixel px;
    ReadPixel(srcFmt, s, px);

    if (dstFmt == kTexFormatInternalL8)
    {
        d[0] = (uint8_t)(s_LumR[WidenTo8(px, 0)] + s_LumG[WidenTo8(px, 1)] + s_LumB[WidenTo8(px, 2)]);
        return;
    }
    // R16 into ARGBFloat spreads the value over all four elements.
    if (srcFmt == kTexFormatR16 && dstFmt == kTexFormatARGBFloat)
    {
        const float f = (float)px.v[0] / 65535.0f;
        for (int i = 0; i < 4; ++i)
            std::memcpy(d + 4 * i, &f, 4);
        return;
    }
    float out[4];
    const bool dstFloat = dstFmt == kTexFormatRGB9e5Float || GetPixelLayout(dstFmt).kind == kPixelKindFloat32 ||
                          GetPixelLayout(dstFmt).kind == kPixelKindHalf;
    if (dstFloat)
    {
        for (int c = 0; c < 4; ++c)
        {
            if (!px.has[c])
                out[c] = 1.0f;
            else
                out[c] = px.isFloat ? px.f[c] : IntToFloat(px.v[c], px.bits[c]);
        }
        if (dstFmt == kTexFormatRGB9e5Float)
        {
            const uint32_t w = FloatToRGB9E5(out[0], out[1], out[2]);
            std::memcpy(d, &w, 4);
            return;
        }
        const PixelLayout& l = GetPixelLayout(dstFmt);
        for (int c = 0; c < 4; ++c)
        {
            const PixelChannel& ch = ChannelOf(l, c);
            if (ch.bits == 0)
                continue;
            if (l.kind == kPixelKindHalf)
            {
                const uint16_t h = FloatToHalf(out[c]);
                std::memcpy(d + 2 * ch.shift, &h, 2);
            }
            else
                std::memcpy(d + 4 * ch.shift, &out[c], 4);
        }
        return;
    }

    const PixelLayout& l = GetPixelLayout(dstFmt);
    uint32_t w = 0;
    for (int c = 0; c < 4; ++c)
    {
        const PixelChannel& ch = ChannelOf(l, c);
        if (ch.bits == 0)
            continue;
        const uint32_t maxValue = (1u << ch.bits) - 1u;
        uint32_t value;
        if (srcFmt == kTexFormatAlpha8 && c != 3)
            value = 0;
        else if (srcFmt == kTexFormatARGBFloat && dstFmt == kTexFormatR16)
            value = (uint32_t)(int64_t)(px.f[3] * 65535.0f) & 0xFFFFu; // the alpha element, unclamped
        else if (!px.has[c])
            value = maxValue;
        else if (px.isFloat)
            value = QuantizeUnit(px.f[c], maxValue);
        else
            value = Resize(px.v[c], px.bits[c], ch.bits);
        w |= (value << ch.shift) & ch.mask;
    }
    WriteWord(d, l.bytesPerPixel, w);
}

void BuildIntegerPlans()
{
    for (int n = 1; n <= 8; ++n)
        for (int m = 1; m <= 16; ++m)
            for (uint32_t v = 0; v < (1u << n); ++v)
                s_ResizeTables[n][m][v] = (uint16_t)Resize(v, n, m);
    s_IntegerPlanCount = 0;
    for (int i = 0; i < 24 * 25; ++i)
    {
        if (!s_HasConverter[i])
            continue;
        FormatConverter& conv = s_Converters[i];
        if (!IsIntegerLayoutFormat(conv.src) || !IsIntegerLayoutFormat(conv.dst))
            continue;
        const PixelLayout& from = GetPixelLayout(conv.src);
        const PixelLayout& to = GetPixelLayout(conv.dst);
        IntegerPlan& plan = s_IntegerPlans[s_IntegerPlanCount];
        plan = IntegerPlan{};
        for (int c = 0; c < 4; ++c)
        {
            const PixelChannel& d = ChannelOf(to, c);
            if (d.bits == 0)
                continue;
            const PixelChannel& sc = ChannelOf(from, c);
            if (conv.src == kTexFormatAlpha8 && c != 3)
                continue; // Alpha8 gives colour 0
            if (sc.bits == 0)
            {
                plan.constantBits |= d.mask; // missing: the channel's maximum
                continue;
            }
            IntegerChannel& ch = plan.channels[plan.channelCount++];
            ch.srcShift = sc.shift;
            ch.dstShift = d.shift;
            ch.srcMask = (1u << sc.bits) - 1u;
            ch.truncation = sc.bits > 8 ? (uint8_t)(sc.bits - d.bits) : 0;
            ch.table = sc.bits <= 8 ? s_ResizeTables[sc.bits][d.bits] : nullptr;
        }
        conv.integerPlan = (int16_t)s_IntegerPlanCount++;
    }
}

void ConvertPixels(const FormatConverter& conv, uint8_t* dst, const uint8_t* src, uint32_t dstBytes, uint32_t srcBytes, uint32_t count)
{
    if (conv.integerPlan >= 0)
    {
        const IntegerPlan& plan = s_IntegerPlans[conv.integerPlan];
        const int sb = (int)GetPixelLayout(conv.src).bytesPerPixel, db = (int)GetPixelLayout(conv.dst).bytesPerPixel;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t w = ReadWord(src + (size_t)i * srcBytes, sb);
            uint32_t out = plan.constantBits;
            for (int c = 0; c < plan.channelCount; ++c)
            {
                const IntegerChannel& ch = plan.channels[c];
                const uint32_t v = (w >> ch.srcShift) & ch.srcMask;
                out |= (ch.table != nullptr ? (uint32_t)ch.table[v] : v >> ch.truncation) << ch.dstShift;
            }
            WriteWord(dst + (size_t)i * dstBytes, db, out);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        ConvertPixel(conv.src, conv.dst, src + (size_t)i * srcBytes, dst + (size_t)i * dstBytes);
}
} // namespace

void ConvertPixelByRules(TextureFormat src, TextureFormat dst, const uint8_t* srcPixel, uint8_t* dstPixel)
{
    InitializeFormatConverters();
    ConvertPixel(src, dst, srcPixel, dstPixel);
}

const PixelLayout& GetPixelLayout(TextureFormat format)
{
    const int i = LayoutIndex(format);
    return i < 0 ? kAlpha8 : kLayouts[i];
}

bool IsFloatingPointImageFormat(TextureFormat f)
{
    return IsHalfTextureFormat(f) || IsFloatTextureFormat(f) || f == kTexFormatRGB9e5Float;
}

void InitializeFormatConverters()
{
    std::call_once(s_ConvertersOnce, &BuildConverterTables);
}

const FormatConverter* FindDirectConverter(TextureFormat src, TextureFormat dst)
{
    InitializeFormatConverters();
    const int a = ConverterIndex(src);
    const int b = ConverterIndex(dst);
    if (a == 0 || b == 0)
        return nullptr;
    const int i = (a - 1) * 25 + (b - 1);
    return s_HasConverter[i] ? &s_Converters[i] : nullptr;
}

uint32_t GetBlockVariantPixelCount(uint32_t count, uint32_t n, uint32_t slack, uint32_t srcBytes, uint32_t dstBytes)
{
    if (n == 0 || count / n <= 1)
        return 0;
    uint32_t reserve = 0;
    if (slack != 0)
    {
        const uint32_t a = (slack + srcBytes - 1) / srcBytes;
        const uint32_t b = (slack + dstBytes - 1) / dstBytes;
        reserve = a > b ? a : b;
    }
    if (reserve >= count)
        return 0;
    const uint32_t v = count - reserve;
    if (v / n <= 1)
        return 0;
    return n * (v / n);
}

void RunConverter(const FormatConverter& conv, const ConvertRowJob& job)
{
    const uint32_t blockPixels = GetBlockVariantPixelCount(job.count, conv.blockLength, conv.blockSlack, job.srcBytesPerPixel, job.dstBytesPerPixel);
    // The block variant processes whole blocks; it may touch up to `slack` bytes beyond them, which
    // the reservation keeps inside the row.
    for (uint32_t i = 0; i < blockPixels; i += conv.blockLength)
        ConvertPixels(conv, job.dst + (size_t)i * job.dstBytesPerPixel, job.src + (size_t)i * job.srcBytesPerPixel, job.dstBytesPerPixel,
                      job.srcBytesPerPixel, conv.blockLength);
    ConvertPixels(conv, job.dst + (size_t)blockPixels * job.dstBytesPerPixel, job.src + (size_t)blockPixels * job.srcBytesPerPixel,
                  job.dstBytesPerPixel, job.srcBytesPerPixel, job.count - blockPixels);
}

ConversionPlan::~ConversionPlan()
{
    if (m_Buffer != nullptr)
        VIVOV_FREE(kMemImage, m_Buffer);
}

void ConversionPlan::Make(TextureFormat src, TextureFormat dst)
{
    m_First = FindDirectConverter(src, dst);
    m_Second = nullptr;
    m_Hub = kTexFormatNone;
    if (m_First != nullptr)
        return;
    m_Hub = IsFloatingPointImageFormat(src) && IsFloatingPointImageFormat(dst) ? kTexFormatRGBAFloat : kTexFormatARGB32;
    m_HubBytes = GetBytesFromTextureFormat(m_Hub);
    m_First = FindDirectConverter(src, m_Hub);
    m_Second = FindDirectConverter(m_Hub, dst);
}

void ConversionPlan::Run(const ConvertRowJob& job)
{
    if (!IsUsable())
        return;
    if (IsDirect())
    {
        RunConverter(*m_First, job);
        return;
    }
    if (m_Capacity < job.count)
    {
        if (m_Buffer != nullptr)
            VIVOV_FREE(kMemImage, m_Buffer);
        m_Buffer = (uint8_t*)VIVOV_MALLOC(kMemImage, (size_t)(job.count + 1) * m_HubBytes);
        std::memset(m_Buffer + (size_t)job.count * m_HubBytes, 0, m_HubBytes);
        m_Capacity = job.count;
    }
    ConvertRowJob first = job;
    first.dst = m_Buffer;
    first.dstBytesPerPixel = (uint8_t)m_HubBytes;
    RunConverter(*m_First, first);
    ConvertRowJob second = job;
    second.src = m_Buffer;
    second.srcBytesPerPixel = (uint8_t)m_HubBytes;
    RunConverter(*m_Second, second);
}
