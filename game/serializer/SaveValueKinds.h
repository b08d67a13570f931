#pragma once
// Plain value layouts that the save format stores as memory images: the engine vectors and the
// few small value kinds the format needs beside them. Every type here is trivially copyable and has
// exactly the byte size its field payload and its array element take.

#include <cstdint>
#include <type_traits>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// Four float channels in memory order r, g, b, a (the element image of colour arrays; a single
// colour field stores alpha first).
struct SaveColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    bool operator==(const SaveColor&) const = default;
};

// Four byte channels r, g, b, a.
struct SaveColor32
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const SaveColor32&) const = default;
};

struct SaveRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool operator==(const SaveRect&) const = default;
};

struct SaveRectInt
{
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SaveRectInt&) const = default;
};

struct SaveVector2Int
{
    int32_t x = 0, y = 0;
    bool operator==(const SaveVector2Int&) const = default;
};

struct SaveVector3Int
{
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const SaveVector3Int&) const = default;
};

// A 128-bit decimal as its four words: the 96-bit integer (lo, mid, hi) and the flags word with
// the sign in bit 31 and the scale (0-28) in bits 16-23.
struct SaveDecimal
{
    int32_t lo = 0, mid = 0, hi = 0, flags = 0;
    bool operator==(const SaveDecimal&) const = default;

    // Whether the flags word is one a decimal can carry.
    bool HasValidFlags() const
    {
        const uint32_t f = static_cast<uint32_t>(flags);
        return (f & 0x7F00FFFFu) == 0 && ((f >> 16) & 0xFFu) <= 28;
    }
};

static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16 && sizeof(Quaternionf) == 16);
static_assert(sizeof(SaveColor) == 16 && sizeof(SaveColor32) == 4 && sizeof(SaveRect) == 16 && sizeof(SaveRectInt) == 16);
static_assert(sizeof(SaveVector2Int) == 8 && sizeof(SaveVector3Int) == 12 && sizeof(SaveDecimal) == 16);
static_assert(std::is_trivially_copyable_v<Vector3f> && std::is_trivially_copyable_v<Quaternionf> &&
              std::is_trivially_copyable_v<SaveColor> && std::is_trivially_copyable_v<SaveDecimal>);
