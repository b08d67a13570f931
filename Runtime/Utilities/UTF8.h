#pragma once
// Conversion between UTF-8 and UTF-16. Characters above U+FFFF travel as surrogate pairs in UTF-16,
// in both directions, so text round-trips without loss.

#include <cstddef>
#include <cstdint>

enum ConversionResult
{
    kConversionOK = 0,
    kSourceExhausted = 1, // the source ends inside a character
    kTargetExhausted = 2, // the target is too small
    kSourceIllegal = 3,   // illegal input
};

enum ConversionMode
{
    kStrictConversion = 0,  // illegal input stops with kSourceIllegal
    kLenientConversion = 1, // illegal values become U+FFFD where possible
};

// Converts until the source end. The target needs room for one unit per source byte. Positions
// are left at the character that stopped the conversion.
ConversionResult Utf8ToUtf16(const uint8_t** source, const uint8_t* sourceEnd, uint16_t** target, ConversionMode mode);
ConversionResult Utf16ToUtf8(const uint16_t** source, const uint16_t* sourceEnd, uint8_t** target, uint8_t* targetEnd, ConversionMode mode);

// Lenient conversions of whole texts. `target` holds `count` units (UTF-16) or 4 x `count` bytes
// (UTF-8). Illegal input gives false and count 0; a character cut off at the end is dropped.
bool ConvertUtf8ToUtf16(const char* utf8, size_t byteCount, uint16_t* target, size_t* outUnitCount);
bool ConvertUtf16ToUtf8(const uint16_t* utf16, size_t unitCount, char* target, size_t* outByteCount);
