#pragma once
// The two engine value types whose nested records are written by hand: Bounds (centre under tag
// 1, size = extents x 2 under tag 2) and LayerMask (the mask under tag 1). Readers start from zero
// and step over fields they do not know.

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
