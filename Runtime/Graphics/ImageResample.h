#pragma once
// High-quality resampling of an image into another of the same format (blit mode Resample) with
// a separable cubic filter: Mitchell-Netravali when shrinking (a lifted Mitchell kernel for the
// high-range formats), cubic B-spline when enlarging, edges clamped.

#include "Runtime/Graphics/Image.h"

// False when the format has no resampling channel layout (the destination is left unchanged).
bool ResampleSameFormat(const ImageView& src, const ImageView& dst);
// The lifted kernel: (m(x) + 2/27) x 27/35 for |x| < 2, 0 beyond.
float LiftedMitchellKernel(float x);
