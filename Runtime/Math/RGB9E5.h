#pragma once
// The shared-exponent colour word: 9-bit mantissas of r, g, b in bits 0-8, 9-17, 18-26 and a
// 5-bit exponent (bias 24 for the mantissa scale) in bits 27-31.

#include <cstdint>

#include "Runtime/Math/Color.h"

// Channels clamped to 0..65408; the exponent of the largest channel, at least -16.
uint32_t FloatToRGB9E5(float r, float g, float b);
// (r, g, b, 1).
ColorRGBAf RGB9E5ToFloat(uint32_t word);
