// Channel copies with conversion. Each channel picks its conversion once and runs it over every
// vertex; the half conversions go through the exponent table and two 256-entry byte tables.

#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
enum ConversionKind
{
    kRefused,
    kFloatLike,
    kInteger,
};

bool IsFloatLike(int f)
{
    return f >= kVertexFormatFloat && f <= kVertexFormatSNorm8;
}

bool IsInteger(int f)
{
    return f >= kVertexFormatUInt8 && f <= kVertexFormatSInt32;
}

ConversionKind KindOf(int from, int to)
{
    if (from < 0 || to < 0 || from >= kVertexFormatCount || to >= kVertexFormatCount)
        return kRefused;
    if (IsFloatLike(from) && IsFloatLike(to))
    {
        // Normalized bytes only widen to floats or stay as they are.
        if (from >= kVertexFormatColor && to >= kVertexFormatColor && from != to)
            return kRefused;
        return kFloatLike;
    }
    if (IsInteger(from) && IsInteger(to))
        return kInteger;
    return kRefused;
}

struct ByteHalfTables
{
    uint16_t unorm[256];
    uint16_t snorm[256];
    ByteHalfTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            unorm[i] = FloatToHalf(static_cast<float>(i) / 255.0f);
            snorm[i] = FloatToHalf(static_cast<float>(static_cast<int8_t>(i)) * 0.007874016f);
        }
    }
};

const ByteHalfTables& GetByteHalfTables()
{
    static const ByteHalfTables s_Tables;
    return s_Tables;
}

float ReadFloatLike(int format, const uint8_t* p)
{
    switch (format)
    {
        case kVertexFormatFloat:
        {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case kVertexFormatFloat16:
        {
            uint16_t h;
            std::memcpy(&h, p, 2);
            return HalfToFloat(h);
        }
        case kVertexFormatSNorm8:
            return static_cast<float>(static_cast<int8_t>(*p)) * 0.007874016f;
        default:
            return static_cast<float>(*p) / 255.0f;
    }
}

uint8_t FloatToUNorm8(float v)
{
    if (!(v >= 0.0f))
        v = 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

int8_t FloatToSNorm8(float v)
{
    if (std::isnan(v))
        v = 0.0f;
    v = std::min(1.0f, std::max(-1.0f, v));
    float r = v * 127.0f + 0.5f;
    if (r < 0.0f)
        r += -0.99999994f;
    return static_cast<int8_t>(std::trunc(r));
}

void WriteFloatLike(int srcFormat, const uint8_t* src, int dstFormat, uint8_t* dst)
{
    if (dstFormat == kVertexFormatFloat16 && (srcFormat == kVertexFormatColor || srcFormat == kVertexFormatUNorm8 || srcFormat == kVertexFormatSNorm8))
    {
        const ByteHalfTables& t = GetByteHalfTables();
        const uint16_t h = srcFormat == kVertexFormatSNorm8 ? t.snorm[*src] : t.unorm[*src];
        std::memcpy(dst, &h, 2);
        return;
    }
    const float v = ReadFloatLike(srcFormat, src);
    switch (dstFormat)
    {
        case kVertexFormatFloat:
            std::memcpy(dst, &v, 4);
            break;
        case kVertexFormatFloat16:
        {
            const uint16_t h = FloatToHalf(v);
            std::memcpy(dst, &h, 2);
            break;
        }
        case kVertexFormatSNorm8:
        {
            const int8_t s = FloatToSNorm8(v);
            std::memcpy(dst, &s, 1);
            break;
        }
        default:
            *dst = FloatToUNorm8(v);
            break;
    }
}

void WriteFill(int dstFormat, float fill, uint8_t* dst)
{
    switch (dstFormat)
    {
        case kVertexFormatFloat:
            std::memcpy(dst, &fill, 4);
            break;
        case kVertexFormatFloat16:
        {
            const uint16_t h = FloatToHalf(fill);
            std::memcpy(dst, &h, 2);
            break;
        }
        case kVertexFormatSNorm8:
        {
            const int8_t s = FloatToSNorm8(fill);
            std::memcpy(dst, &s, 1);
            break;
        }
        default:
            *dst = FloatToUNorm8(fill);
            break;
    }
}

int64_t ReadInteger(int format, const uint8_t* p)
{
    switch (format)
    {
        case kVertexFormatUInt8:
            return *p;
        case kVertexFormatSInt8:
            return static_cast<int8_t>(*p);
        case kVertexFormatUInt16:
        {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case kVertexFormatSInt16:
        {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case kVertexFormatUInt32:
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default:
        {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void WriteInteger(int format, int64_t value, uint8_t* p)
{
    const uint64_t bits = static_cast<uint64_t>(value);
    const uint32_t size = GetVertexFormatSize(format);
    for (uint32_t k = 0; k < size; ++k)
        p[k] = static_cast<uint8_t>(bits >> (8 * k));
}
} // namespace

bool IsVertexFormatConversionSupported(int from, int to)
{
    return from == to ? (from >= 0 && from < kVertexFormatCount) : KindOf(from, to) != kRefused;
}

void CorrectBlendWeightSums(uint8_t* weights, uint32_t dimension, uint64_t count, uint32_t stride)
{
    const int n = static_cast<int>(dimension);
    for (uint64_t v = 0; v < count; ++v, weights += stride)
    {
        int sum = 0;
        for (int k = 0; k < n; ++k)
            sum += weights[k];
        if (sum > 255 - n && sum <= 254)
        {
            for (int k = 0; k < n && sum < 255; ++k)
                if (weights[k] != 0)
                {
                    ++weights[k];
                    ++sum;
                }
        }
        else if (sum >= 256 && sum < 255 + n)
        {
            for (int k = n - 1; k >= 0 && sum >= 256; --k)
                if (weights[k] != 0)
                {
                    --weights[k];
                    --sum;
                }
        }
    }
}

void CopyVertexChannels(uint64_t count, uint32_t mask, const StreamInfo* srcStreams, const ChannelInfo* srcChannels, const uint8_t* srcData,
                        const StreamInfo* dstStreams, const ChannelInfo* dstChannels, uint8_t* dstData)
{
    if (mask == 0 || srcData == nullptr || dstData == nullptr)
        return;
    for (int i = 0; i < kVertexChannelCount && (mask >> i) != 0; ++i)
    {
        if (((mask >> i) & 1u) == 0)
            continue;
        const ChannelInfo& sc = srcChannels[i];
        const ChannelInfo& dc = dstChannels[i];
        const int sf = sc.format, df = dc.format;
        const uint32_t sd = sc.dimension & 15, dd = dc.dimension & 15;
        const uint32_t sStride = static_cast<uint8_t>(srcStreams[sc.stream & 3].stride);
        const uint32_t dStride = static_cast<uint8_t>(dstStreams[dc.stream & 3].stride);
        const uint8_t* s = srcData + srcStreams[sc.stream & 3].offset + sc.offset;
        uint8_t* d = dstData + dstStreams[dc.stream & 3].offset + dc.offset;
        const uint32_t sSize = GetVertexFormatSize(sf), dSize = GetVertexFormatSize(df);
        if (sf == df && sSize != 0)
        {
            const uint32_t sBytes = sSize * sd, dBytes = dSize * dd;
            const uint32_t copy = std::min(sBytes, dBytes);
            for (uint64_t v = 0; v < count; ++v, s += sStride, d += dStride)
            {
                std::memmove(d, s, copy);
                if (dBytes > copy)
                    std::memset(d + copy, 0, dBytes - copy);
            }
        }
        else
        {
            const ConversionKind kind = KindOf(sf, df);
            if (kind == kRefused)
            {
                ErrorString(FormatString("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", sf, df, sd, dd).c_str());
            }
            else
            {
                const uint32_t common = std::min(sd, dd);
                const float fill = i == kShaderChannelVertex ? 1.0f : 0.0f;
                for (uint64_t v = 0; v < count; ++v, s += sStride, d += dStride)
                {
                    for (uint32_t k = 0; k < common; ++k)
                    {
                        if (kind == kFloatLike)
                            WriteFloatLike(sf, s + k * sSize, df, d + k * dSize);
                        else
                            WriteInteger(df, ReadInteger(sf, s + k * sSize), d + k * dSize);
                    }
                    for (uint32_t k = common; k < dd; ++k)
                    {
                        if (kind == kFloatLike)
                            WriteFill(df, k == 3 ? fill : 0.0f, d + k * dSize);
                        else
                            std::memset(d + k * dSize, 0, dSize);
                    }
                }
            }
        }
        if (i == kShaderChannelBlendWeights && df == kVertexFormatUNorm8 && count != 0)
            CorrectBlendWeightSums(dstData + dstStreams[dc.stream & 3].offset + dc.offset, dd, count, dStride);
    }
}

void CopyVertexChannels(uint64_t count, uint32_t mask, const VertexLayout& source, const uint8_t* srcData, const VertexLayout& destination,
                        uint8_t* dstData)
{
    CopyVertexChannels(count, mask, source.streams, source.channels.channels, srcData, destination.streams, destination.channels.channels,
                       dstData);
}

VertexFormatCaps GetVertexFormatCaps(const GraphicsCaps& caps)
{
    VertexFormatCaps v;
    for (int i = 0; i < kVertexFormatCount; ++i)
        v.dimensionMask[i] = caps.gles.vertexFormatSupport[i];
    v.dimensionMask[kVertexFormatFloat] |= 15;
    v.skinnedMeshesKeepFormats = (caps.gpuSkinningCaps & 4) != 0;
    return v;
}

void GetDeviceChannelFormats(const VertexFormatCaps& caps, const VertexLayout& layout, ChannelFormats& out, uint32_t& changedMask)
{
    changedMask = 0;
    out = layout.GetChannelFormats();
    auto supports = [&caps](int f, uint32_t d) {
        if (f == kVertexFormatFloat)
            return d >= 1 && d <= 4;
        return d >= 1 && d <= 32 && f >= 0 && f < kVertexFormatCount && ((caps.dimensionMask[f] >> (d - 1)) & 1u) != 0;
    };
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        const ChannelInfo& c = layout.GetChannel(i);
        uint32_t d = c.dimension & 15;
        int f = c.format;
        if (d == 0 || f >= kVertexFormatCount || f == kVertexFormatFloat || supports(f, d))
            continue;
        for (;;)
        {
            if (d <= 3 && supports(f, d + 1))
            {
                ++d;
                break;
            }
            bool end = false;
            switch (f)
            {
                case kVertexFormatUInt8: f = kVertexFormatUInt16; break;
                case kVertexFormatSInt8: f = kVertexFormatSInt16; break;
                case kVertexFormatUInt16: f = kVertexFormatUInt32; break;
                case kVertexFormatSInt16: f = kVertexFormatSInt32; break;
                case kVertexFormatUNorm8:
                case kVertexFormatSNorm8: f = kVertexFormatFloat16; break;
                case kVertexFormatUInt32:
                case kVertexFormatSInt32: end = true; break;
                default:
                {
                    f = kVertexFormatFloat;
                    const uint32_t high = c.dimension >> 4;
                    if (high != 0)
                        d = high;
                    // A stored high nibble above 4 would leave the search without an end.
                    d = std::min(4u, std::max(1u, d));
                    break;
                }
            }
            if (end || supports(f, d))
                break;
        }
        if (f != c.format || d != (c.dimension & 15u))
        {
            out.channels[i] = {static_cast<uint8_t>(f), static_cast<uint8_t>(d)};
            changedMask |= 1u << i;
        }
    }
    if (layout.HasChannel(kShaderChannelBlendIndices) && !caps.skinnedMeshesKeepFormats)
    {
        static const uint8_t kDims[3] = {3, 3, 4};
        for (int i = 0; i < 3; ++i)
        {
            if (!layout.HasChannel(i))
                continue;
            if (out.channels[i].format != kVertexFormatFloat || out.channels[i].dimension != kDims[i])
            {
                out.channels[i] = {kVertexFormatFloat, kDims[i]};
                changedMask |= 1u << i;
            }
        }
    }
}
