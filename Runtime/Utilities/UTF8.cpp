// UTF-8 / UTF-16 conversion after the Unicode reference conversion rules.
#include "Runtime/Utilities/UTF8.h"

namespace
{
const uint8_t kTrailingBytes[256] = {
#define R16(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
    R16(0), R16(0), R16(0), R16(0), R16(0), R16(0), R16(0), R16(0),
    R16(0), R16(0), R16(0), R16(0), // 0x00-0xBF
    R16(1), R16(1),                 // 0xC0-0xDF
    R16(2),                         // 0xE0-0xEF
    3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
#undef R16
};

const uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
const uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxBmp = 0xFFFF;
constexpr uint32_t kMaxUnicode = 0x10FFFF;
constexpr uint32_t kSurrogateHighStart = 0xD800;
constexpr uint32_t kSurrogateHighEnd = 0xDBFF;
constexpr uint32_t kSurrogateLowStart = 0xDC00;
constexpr uint32_t kSurrogateLowEnd = 0xDFFF;

bool IsLegalUtf8(const uint8_t* p, int length)
{
    const uint8_t* end = p + length;
    uint8_t a;
    switch (length)
    {
    default:
        return false; // 5- and 6-byte forms
    case 4:
        if ((a = *--end) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if ((a = *--end) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 2:
        if ((a = *--end) < 0x80 || a > 0xBF)
            return false;
        switch (*p)
        {
        case 0xE0: if (a < 0xA0) return false; break;
        case 0xED: if (a >= 0xA0) return false; break;
        case 0xF0: if (a < 0x90) return false; break;
        case 0xF4: if (a >= 0x90) return false; break;
        default: break;
        }
        [[fallthrough]];
    case 1:
        if (*p >= 0x80 && *p < 0xC2)
            return false;
    }
    return *p <= 0xF4;
}
}

ConversionResult Utf8ToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart, ConversionMode mode)
{
    ConversionResult result = kConversionOK;
    const uint8_t* source = *sourceStart;
    uint16_t* target = *targetStart;
    while (source < sourceEnd)
    {
        int extra = kTrailingBytes[*source];
        if (extra >= sourceEnd - source)
        {
            result = kSourceExhausted;
            break;
        }
        if (!IsLegalUtf8(source, extra + 1))
        {
            result = kSourceIllegal;
            break;
        }
        uint32_t ch = 0;
        const uint8_t* start = source;
        for (int i = 0; i < extra; ++i)
        {
            ch += *source++;
            ch <<= 6;
        }
        ch += *source++;
        ch -= kOffsets[extra];

        if (ch <= kMaxBmp)
        {
            if (ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd)
            {
                if (mode == kStrictConversion)
                {
                    source = start;
                    result = kSourceIllegal;
                    break;
                }
                *target++ = static_cast<uint16_t>(kReplacement);
            }
            else
                *target++ = static_cast<uint16_t>(ch);
        }
        else if (ch <= kMaxUnicode)
        {
            // A surrogate pair: two units for a four-byte sequence, so one unit per byte still holds.
            ch -= 0x10000;
            *target++ = static_cast<uint16_t>((ch >> 10) + kSurrogateHighStart);
            *target++ = static_cast<uint16_t>((ch & 0x3FF) + kSurrogateLowStart);
        }
        else
        {
            if (mode == kStrictConversion)
            {
                source = start;
                result = kSourceIllegal;
                break;
            }
            *target++ = static_cast<uint16_t>(kReplacement);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult Utf16ToUtf8(const uint16_t** sourceStart, const uint16_t* sourceEnd, uint8_t** targetStart, uint8_t* targetEnd, ConversionMode mode)
{
    ConversionResult result = kConversionOK;
    const uint16_t* source = *sourceStart;
    uint8_t* target = *targetStart;
    while (source < sourceEnd)
    {
        const uint16_t* start = source;
        uint32_t ch = *source++;
        if (ch >= kSurrogateHighStart && ch <= kSurrogateHighEnd)
        {
            if (source < sourceEnd)
            {
                uint32_t ch2 = *source;
                if (ch2 >= kSurrogateLowStart && ch2 <= kSurrogateLowEnd)
                {
                    ch = ((ch - kSurrogateHighStart) << 10) + (ch2 - kSurrogateLowStart) + 0x10000;
                    ++source;
                }
                else if (mode == kStrictConversion)
                {
                    source = start;
                    result = kSourceIllegal;
                    break;
                }
            }
            // A high surrogate in the last unit is written as itself.
        }
        else if (mode == kStrictConversion && ch >= kSurrogateLowStart && ch <= kSurrogateLowEnd)
        {
            source = start;
            result = kSourceIllegal;
            break;
        }

        int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (targetEnd - target < bytes)
        {
            source = start;
            result = kTargetExhausted;
            break;
        }
        target += bytes;
        switch (bytes)
        {
        case 4: *--target = static_cast<uint8_t>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
        case 3: *--target = static_cast<uint8_t>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
        case 2: *--target = static_cast<uint8_t>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
        case 1: *--target = static_cast<uint8_t>(ch | kFirstByteMark[bytes]);
        }
        target += bytes;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool ConvertUtf8ToUtf16(const char* utf8, size_t byteCount, uint16_t* target, size_t* outUnitCount)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(utf8);
    uint16_t* out = target;
    ConversionResult r = Utf8ToUtf16(&source, source + byteCount, &out, kLenientConversion);
    if (r == kSourceIllegal)
    {
        *outUnitCount = 0;
        return false;
    }
    *outUnitCount = static_cast<size_t>(out - target);
    return true;
}

bool ConvertUtf16ToUtf8(const uint16_t* utf16, size_t unitCount, char* target, size_t* outByteCount)
{
    const uint16_t* source = utf16;
    uint8_t* out = reinterpret_cast<uint8_t*>(target);
    ConversionResult r = Utf16ToUtf8(&source, utf16 + unitCount, &out, out + 4 * unitCount, kLenientConversion);
    if (r == kSourceIllegal)
    {
        *outByteCount = 0;
        return false;
    }
    *outByteCount = static_cast<size_t>(out - reinterpret_cast<uint8_t*>(target));
    return true;
}
