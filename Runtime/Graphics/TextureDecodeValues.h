#pragma once
// The four-float vectors with which shaders expand encoded texture colours (lightmaps, reflection
// probes, packed normal maps).

#include <cstdint>

#include "Runtime/Math/Vector4.h"

// colorSpaceFlag: the texture's stored colour space (1 sRGB) when the project is linear, else 0.
Vector4f ComputeTextureDecodeValues(uint32_t encoding, int32_t colorSpaceFlag);
// activeColorSpace 1: linear.
Vector4f ComputeProbeDecodeValues(uint32_t encoding, int32_t colorSpaceFlag, int32_t activeColorSpace, float intensity);
