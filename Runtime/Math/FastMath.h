#pragma once
// Fast single-precision approximations for per-frame transform code.

// Sine and cosine of `angle` radians through an odd degree-9 polynomial in turns: the angle is
// scaled by 1/(2π), reduced to the nearest whole turn and folded into a quarter turn. The
// absolute error is below 4e-6.
void FastSinCos(float angle, float& s, float& c);
float FastSin(float angle);
