#pragma once
// The engine value types whose nested records are written by hand: Bounds (centre under tag 1,
// size = extents x 2 under tag 2), LayerMask (the mask under tag 1) and RectOffset (left, right,
// top, bottom under tags 1-4). Readers start from zero (a RectOffset from a new offset) and step
// over fields they do not know.

#include <cstdint>

#include "Runtime/Math/Vector3.h"

class SerializationContext;
class DeserializationContext;

struct SaveBounds
{
    Vector3f center;
    Vector3f extents;
};

struct SaveLayerMask
{
    int32_t value = 0;
};

// The four sides of a layout offset; a new offset has all four at 0.
struct SaveRectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

namespace RectOffsetSerializer
{
void Write(SaveRectOffset value, SerializationContext& context);
SaveRectOffset Read(DeserializationContext& context, int32_t end);
}

namespace BoundsSerializer
{
void Write(SaveBounds value, SerializationContext& context);
SaveBounds Read(DeserializationContext& context, int32_t end);
}

namespace LayerMaskSerializer
{
void Write(SaveLayerMask value, SerializationContext& context);
SaveLayerMask Read(DeserializationContext& context, int32_t end);
}
