// vivov: own unit (its file-scope names clash with other files of a batch)
#include "Runtime/Graphics/ImagePixelAccess.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/PixelFormatConversion.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/RGB9E5.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kUnsupportedRead =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char* const kUnsupportedWrite = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats";

bool IsBlockDecodable(TextureFormat f) { return f == 34 || (f >= 41 && f <= 59) || f == 64 || f == 65; }
bool IsPVRTC(TextureFormat f) { return f >= 30 && f <= 33; }
bool IsNotDecodable(TextureFormat f) { return (f >= 10 && f <= 12) || (f >= 24 && f <= 29); }

uint32_t Quantize(float v, uint32_t maxValue)
{
    if (!(v >= 0.0f))
        return 0;
    return (uint32_t)((v < 1.0f ? v : 1.0f) * (float)maxValue + 0.5f);
}

float ReadFloatAt(const uint8_t* p, int index)
{
    float f;
    std::memcpy(&f, p + 4 * index, 4);
    return f;
}

float ReadHalfAt(const uint8_t* p, int index)
{
    uint16_t h;
    std::memcpy(&h, p + 2 * index, 2);
    return HalfToFloat(h);
}

void WriteFloatAt(uint8_t* p, int index, float v) { std::memcpy(p + 4 * index, &v, 4); }
void WriteHalfAt(uint8_t* p, int index, float v)
{
    const uint16_t h = FloatToHalf(v);
    std::memcpy(p + 2 * index, &h, 2);
}

bool IsEightBitChannelFormat(TextureFormat f)
{
    return f == 3 || f == 4 || f == 5 || f == 8 || f == 14 || f == 62 || f == 63 || f == 1000;
}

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

uint8_t Channel8(uint32_t w, const PixelChannel& ch) { return ch.bits == 0 ? 255 : (uint8_t)((w & ch.mask) >> ch.shift); }

// Block edge of the region decoding.
int32_t RegionBlockEdge(TextureFormat f)
{
    if (f >= kTexFormatASTC_RGB_4x4 && f <= kTexFormatASTC_RGBA_12x12)
    {
        static const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
        return kEdges[(f - kTexFormatASTC_RGB_4x4) % 6];
    }
    return 4;
}

uint32_t BlockBytes(TextureFormat f)
{
    const TextureFormat u = GetUncrunchedFormat(f);
    return (u == 43 || u == 44 || u == 47 || (u >= 48 && u <= 59)) ? 16 : 8;
}

// Decodes the blocks covering (x, y, w, h) to RGBA32 and hands the requested pixels to `emit`.
template<typename Emit>
void DecodeRegion(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, Emit emit)
{
    const TextureFormat decodeFormat = GetUncrunchedFormat(format);
    const bool whole = (x == 0 && y == 0 && w == width && h == height) || IsPVRTC(format);
    int32_t left = 0, top = 0, right = width, bottom = height;
    const int32_t b = RegionBlockEdge(format);
    if (!whole)
    {
        left = x / b * b;
        top = y / b * b;
        right = (x + w + b - 1) / b * b;
        bottom = (y + h + b - 1) / b * b;
    }
    const int32_t rw = right - left, rh = bottom - top;
    uint8_t* temp = (uint8_t*)VIVOV_MALLOC_NULL(kMemTempAlloc, (size_t)rw * rh * 4);
    if (temp == nullptr)
        return;
    std::memset(temp, 0, (size_t)rw * rh * 4);
    if (whole)
        DecompressNativeTextureFormat(decodeFormat, kTexFormatRGBA32, width, height, data, rw, rh, temp);
    else
    {
        const int32_t blocksPerRow = (width + b - 1) / b;
        for (int32_t by = top / b; by < bottom / b; ++by)
        {
            const uint8_t* blocks = data + ((size_t)by * blocksPerRow + left / b) * BlockBytes(format);
            DecompressNativeTextureFormat(decodeFormat, kTexFormatRGBA32, rw, b, blocks, rw, b, temp + (size_t)(by * b - top) * rw * 4);
        }
    }
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
        {
            const uint8_t* p = temp + ((size_t)(y - top + j) * rw + (x - left + i)) * 4;
            emit(j * w + i, ColorRGBA32(p[0], p[1], p[2], p[3]));
        }
    VIVOV_FREE(kMemTempAlloc, temp);
}

ColorRGBAf Divide255(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

bool CheckRect(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    core::string message;
    if (x < 0)
        message = FormatString("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        message = FormatString("Texture rectangle is out of bounds (%d < 0)", y);
    if ((int64_t)x + w > width)
        message = FormatString("Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
    if ((int64_t)y + h > height)
        message = FormatString("Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
    if (!message.empty())
    {
        if (message.size() > 254)
            message.resize(254);
        ErrorString(message.c_str());
        return false;
    }
    return true;
}
} // namespace

bool ReadPixelRGBAf(const uint8_t* p, TextureFormat f, ColorRGBAf& out)
{
    switch (f)
    {
        case kTexFormatAlpha8:
            out = ColorRGBAf(1.0f, 1.0f, 1.0f, p[0] / 255.0f);
            return true;
        case kTexFormatInternalL8:
            out = ColorRGBAf(p[0] / 255.0f, p[0] / 255.0f, p[0] / 255.0f, 1.0f);
            return true;
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444:
        {
            const PixelLayout& l = GetPixelLayout(f);
            const uint32_t w = ReadWord(p, 2);
            out = ColorRGBAf(((w & l.red.mask) >> l.red.shift) * 0.06666667f, ((w & l.green.mask) >> l.green.shift) * 0.06666667f,
                             ((w & l.blue.mask) >> l.blue.shift) * 0.06666667f, ((w & l.alpha.mask) >> l.alpha.shift) * 0.06666667f);
            return true;
        }
        case kTexFormatRGB565:
        {
            const uint32_t w = ReadWord(p, 2);
            out = ColorRGBAf((w >> 11) * 0.032258064f, ((w >> 5) & 63) * 0.015873017f, (w & 31) * 0.032258064f, 1.0f);
            return true;
        }
        case kTexFormatR16:
            out = ColorRGBAf(ReadWord(p, 2) / 65535.0f, 1.0f, 1.0f, 1.0f);
            return true;
        case kTexFormatInternalA1RGB5:
        {
            const uint32_t w = ReadWord(p, 2);
            out = ColorRGBAf(((w >> 10) & 31) * 0.032258064f, ((w >> 5) & 31) * 0.032258064f, (w & 31) * 0.032258064f, (float)(w >> 15));
            return true;
        }
        case kTexFormatRHalf:
            out = ColorRGBAf(ReadHalfAt(p, 0), 1.0f, 1.0f, 1.0f);
            return true;
        case kTexFormatRGHalf:
            out = ColorRGBAf(ReadHalfAt(p, 0), ReadHalfAt(p, 1), 1.0f, 1.0f);
            return true;
        case kTexFormatRGBAHalf:
            out = ColorRGBAf(ReadHalfAt(p, 0), ReadHalfAt(p, 1), ReadHalfAt(p, 2), ReadHalfAt(p, 3));
            return true;
        case kTexFormatRFloat:
            out = ColorRGBAf(ReadFloatAt(p, 0), 1.0f, 1.0f, 1.0f);
            return true;
        case kTexFormatRGFloat:
            out = ColorRGBAf(ReadFloatAt(p, 0), ReadFloatAt(p, 1), 1.0f, 1.0f);
            return true;
        case kTexFormatRGBFloat:
            out = ColorRGBAf(ReadFloatAt(p, 0), ReadFloatAt(p, 1), ReadFloatAt(p, 2), 1.0f);
            return true;
        case kTexFormatRGBAFloat:
            out = ColorRGBAf(ReadFloatAt(p, 0), ReadFloatAt(p, 1), ReadFloatAt(p, 2), ReadFloatAt(p, 3));
            return true;
        case kTexFormatARGBFloat:
            out = ColorRGBAf(ReadFloatAt(p, 1), ReadFloatAt(p, 2), ReadFloatAt(p, 3), ReadFloatAt(p, 0));
            return true;
        case kTexFormatRGB9e5Float:
            out = RGB9E5ToFloat(ReadWord(p, 4));
            return true;
        default:
            break;
    }
    if (IsEightBitChannelFormat(f))
    {
        const PixelLayout& l = GetPixelLayout(f);
        const uint32_t w = ReadWord(p, l.bytesPerPixel);
        out = Divide255(ColorRGBA32(Channel8(w, l.red), Channel8(w, l.green), Channel8(w, l.blue), Channel8(w, l.alpha)));
        return true;
    }
    ErrorString(kUnsupportedRead);
    return false;
}

bool WritePixelRGBAf(uint8_t* p, const ColorRGBAf& c, TextureFormat f)
{
    switch (f)
    {
        case kTexFormatAlpha8:
            p[0] = (uint8_t)Quantize(c.a, 255);
            return true;
        case kTexFormatARGB4444:
            WriteWord(p, 2, (Quantize(c.a, 15) << 12) | (Quantize(c.r, 15) << 8) | (Quantize(c.g, 15) << 4) | Quantize(c.b, 15));
            return true;
        case kTexFormatRGBA4444:
            WriteWord(p, 2, (Quantize(c.r, 15) << 12) | (Quantize(c.g, 15) << 8) | (Quantize(c.b, 15) << 4) | Quantize(c.a, 15));
            return true;
        case kTexFormatRGB565:
            WriteWord(p, 2, (Quantize(c.r, 31) << 11) | (Quantize(c.g, 63) << 5) | Quantize(c.b, 31));
            return true;
        case kTexFormatR16:
            WriteWord(p, 2, Quantize(c.r, 65535));
            return true;
        case kTexFormatInternalA1RGB5:
            WriteWord(p, 2, (Quantize(c.r, 31) << 10) | (Quantize(c.g, 31) << 5) | Quantize(c.b, 31) | (Quantize(c.a, 1) << 15));
            return true;
        case kTexFormatInternalL8:
            p[0] = (uint8_t)Quantize(0.299f * c.r + 0.587f * c.g + 0.114f * c.b, 255);
            return true;
        case kTexFormatRHalf:
            WriteHalfAt(p, 0, c.r);
            return true;
        case kTexFormatRGHalf:
            WriteHalfAt(p, 0, c.r);
            WriteHalfAt(p, 1, c.g);
            return true;
        case kTexFormatRGBAHalf:
            for (int i = 0; i < 4; ++i)
                WriteHalfAt(p, i, c[i]);
            return true;
        case kTexFormatRFloat:
            WriteFloatAt(p, 0, c.r);
            return true;
        case kTexFormatRGFloat:
            WriteFloatAt(p, 0, c.r);
            WriteFloatAt(p, 1, c.g);
            return true;
        case kTexFormatRGBFloat:
            for (int i = 0; i < 3; ++i)
                WriteFloatAt(p, i, c[i]);
            return true;
        case kTexFormatRGBAFloat:
            for (int i = 0; i < 4; ++i)
                WriteFloatAt(p, i, c[i]);
            return true;
        case kTexFormatARGBFloat:
            WriteFloatAt(p, 0, c.a);
            WriteFloatAt(p, 1, c.r);
            WriteFloatAt(p, 2, c.g);
            WriteFloatAt(p, 3, c.b);
            return true;
        case kTexFormatRGB9e5Float:
            WriteWord(p, 4, FloatToRGB9E5(c.r, c.g, c.b));
            return true;
        default:
            break;
    }
    if (IsEightBitChannelFormat(f))
    {
        const PixelLayout& l = GetPixelLayout(f);
        uint32_t w = 0;
        const PixelChannel* channels[4] = {&l.red, &l.green, &l.blue, &l.alpha};
        for (int i = 0; i < 4; ++i)
            if (channels[i]->bits != 0)
                w |= Quantize(c[i], 255) << channels[i]->shift;
        WriteWord(p, l.bytesPerPixel, w);
        return true;
    }
    ErrorString(kUnsupportedWrite);
    return false;
}

int32_t AddressPixelCoordinate(int32_t c, int32_t extent, bool clamp)
{
    if (extent <= 0)
        return 0;
    if (clamp)
        return c < 0 ? 0 : (c > extent - 1 ? extent - 1 : c);
    if (c < 0)
        c += (1 - c / extent) * extent;
    return c % extent;
}

void SetPixelAddressed(const ImageView& view, int32_t x, int32_t y, bool clampX, bool clampY, const ColorRGBAf& color)
{
    if (view.GetData() == nullptr)
        return;
    x = AddressPixelCoordinate(x, view.GetWidth(), clampX);
    y = AddressPixelCoordinate(y, view.GetHeight(), clampY);
    WritePixelRGBAf(view.GetRowPtr(y) + (intptr_t)x * GetBytesFromTextureFormat(view.GetFormat()), color, view.GetFormat());
}

ColorRGBAf GetPixelAddressed(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x, int32_t y)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (x < 0 || x >= width)
        x = AddressPixelCoordinate(x, width, clampX);
    if (y < 0 || y >= height)
        y = AddressPixelCoordinate(y, height, clampY);
    if (IsBlockDecodable(format))
    {
        if (data == nullptr || width <= 0 || height <= 0)
            return white;
        ColorRGBAf result = white;
        DecodeRegion(data, width, height, format, x, y, 1, 1, [&](int, const ColorRGBA32& c) { result = Divide255(c); });
        return result;
    }
    if (IsNotDecodable(format) || IsPVRTC(format))
    {
        ErrorString(kUnsupportedRead);
        return white;
    }
    const ImageView view(width, height, format, (void*)data);
    if (view.GetData() == nullptr)
        return white;
    ColorRGBAf result = white;
    ReadPixelRGBAf(view.GetRowPtr(y) + (intptr_t)x * GetBytesFromTextureFormat(format), format, result);
    return result;
}

ColorRGBAf SampleBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, float u, float v)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (IsNotDecodable(format) || IsPVRTC(format))
    {
        ErrorString(kUnsupportedRead);
        return white;
    }
    const float fx = u * (float)width, fy = v * (float)height;
    const float flx = std::floor(fx), fly = std::floor(fy);
    const int32_t x0 = (int32_t)flx, y0 = (int32_t)fly;
    const float wx = fx - flx, wy = fy - fly;
    ColorRGBAf c[4] = {white, white, white, white}; // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    if (IsBlockDecodable(format))
    {
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
        {
            ColorRGBAf quad[4];
            if (ReadPixelRect(data, width, height, format, x0, y0, 2, 2, quad))
            {
                c[0] = quad[0];
                c[1] = quad[1];
                c[2] = quad[2];
                c[3] = quad[3];
            }
        }
        else
        {
            for (int i = 0; i < 4; ++i)
                c[i] = GetPixelAddressed(data, width, height, format, clampX, clampY, x0 + (i & 1), y0 + (i >> 1));
        }
    }
    else
    {
        const ImageView view(width, height, format, (void*)data);
        if (view.GetData() == nullptr)
            return white;
        const int32_t bpp = (int32_t)GetBytesFromTextureFormat(format);
        for (int i = 0; i < 4; ++i)
        {
            int32_t x = x0 + (i & 1), y = y0 + (i >> 1);
            if (x < 0 || x >= width)
                x = AddressPixelCoordinate(x, width, clampX);
            if (y < 0 || y >= height)
                y = AddressPixelCoordinate(y, height, clampY);
            ReadPixelRGBAf(view.GetRowPtr(y) + (intptr_t)x * bpp, format, c[i]);
        }
    }
    ColorRGBAf r;
    for (int k = 0; k < 4; ++k)
        r[k] = (c[0][k] * (1.0f - wx) + c[1][k] * wx) * (1.0f - wy) + (c[2][k] * (1.0f - wx) + c[3][k] * wx) * wy;
    return r;
}

namespace
{
bool IsFastReadFormat(TextureFormat f)
{
    switch (f)
    {
        case 1: case 3: case 4: case 5: case 7: case 9: case 14: case 15: case 17: case 20: case 22: case 63:
            return true;
        default:
            return false;
    }
}

ColorRGBA32 ReadPixel32(const uint8_t* p, TextureFormat f)
{
    switch (f)
    {
        case kTexFormatAlpha8: return ColorRGBA32(255, 255, 255, p[0]);
        case kTexFormatRGB24: return ColorRGBA32(p[0], p[1], p[2], 255);
        case kTexFormatRGBA32: return ColorRGBA32(p[0], p[1], p[2], p[3]);
        case kTexFormatARGB32: return ColorRGBA32(p[1], p[2], p[3], p[0]);
        case kTexFormatBGRA32: return ColorRGBA32(p[2], p[1], p[0], p[3]);
        case kTexFormatRGB565:
        {
            const uint32_t w = ReadWord(p, 2);
            const uint32_t r = w >> 11, g = (w >> 5) & 63, b = w & 31;
            return ColorRGBA32((uint8_t)((r << 3) | (r >> 2)), (uint8_t)((g << 2) | (g >> 4)), (uint8_t)((b << 3) | (b >> 2)), 255);
        }
        case kTexFormatR16: return ColorRGBA32(p[1], 255, 255, 255);
        case kTexFormatR8: return ColorRGBA32(p[0], 255, 255, 255);
        default:
        {
            ColorRGBAf c;
            ReadPixelRGBAf(p, f, c);
            return ToColorRGBA32(c);
        }
    }
}

template<typename Out, typename Convert>
bool ReadRect(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, Out* out,
              Convert convert)
{
    if (!CheckRect(width, height, x, y, w, h))
        return false;
    const bool whole = x == 0 && y == 0 && w == width && h == height;
    if (IsNotDecodable(format) || (IsPVRTC(format) && !whole))
    {
        ErrorString("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).");
        return false;
    }
    if (IsBlockDecodable(format) || IsPVRTC(format))
    {
        if (data == nullptr)
            return false;
        DecodeRegion(data, width, height, format, x, y, w, h, [&](int i, const ColorRGBA32& c) { out[i] = convert.FromRGBA32(c); });
        return true;
    }
    if (!IsFastReadFormat(format))
    {
        ErrorString(kUnsupportedRead);
        return false;
    }
    const ImageView view(width, height, format, (void*)data);
    if (view.GetData() == nullptr)
        return false;
    const int32_t bpp = (int32_t)GetBytesFromTextureFormat(format);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
            out[j * w + i] = convert.FromPixel(view.GetRowPtr(y + j) + (intptr_t)(x + i) * bpp, format);
    return true;
}

struct FloatReader
{
    ColorRGBAf FromRGBA32(const ColorRGBA32& c) const { return Divide255(c); }
    ColorRGBAf FromPixel(const uint8_t* p, TextureFormat f) const
    {
        ColorRGBAf c;
        ReadPixelRGBAf(p, f, c);
        return c;
    }
};

struct Color32Reader
{
    ColorRGBA32 FromRGBA32(const ColorRGBA32& c) const { return c; }
    ColorRGBA32 FromPixel(const uint8_t* p, TextureFormat f) const { return ReadPixel32(p, f); }
};
} // namespace

bool ReadPixelRect(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* out)
{
    return ReadRect(data, width, height, format, x, y, w, h, out, FloatReader());
}

bool ReadPixelRect32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h,
                     ColorRGBA32* out)
{
    return ReadRect(data, width, height, format, x, y, w, h, out, Color32Reader());
}

bool WritePixelRect(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colorCount,
                    const ColorRGBAf* colors)
{
    if (IsAnyCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedWrite);
        return false;
    }
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if ((int64_t)colorCount < (int64_t)w * h)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || (int64_t)x + w > width || (int64_t)y + h > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    switch (format)
    {
        case 1: case 3: case 4: case 5: case 7: case 9: case 15: case 16: case 17: case 18: case 19: case 20: case 22: case 62: case 63:
            break;
        default:
            ErrorString(kUnsupportedWrite);
            return false;
    }
    const ImageView view(width, height, format, data);
    if (view.GetData() == nullptr)
        return false;
    const int32_t bpp = (int32_t)GetBytesFromTextureFormat(format);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
            WritePixelRGBAf(view.GetRowPtr(y + j) + (intptr_t)(x + i) * bpp, colors[j * w + i], format);
    return true;
}
