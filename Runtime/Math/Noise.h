#pragma once
// Two-dimensional improved gradient noise, and the float-to-half conversion table.

#include <cstdint>

// Improved noise at (x, y, 0), mirrored about both axes; roughly within ±0.7, 0 on lattice points.
float PerlinNoise2D(float x, float y);

// 256 entries, one per float exponent: bits 0-15 a base value (twice the half pattern), bits
// 16-23 a shift. Filled at start-up (RegisterNoiseStaticInitializers) or on first conversion.
extern uint32_t FloatToHalfTable[256];
void BuildFloatToHalfTable();
void RegisterNoiseStaticInitializers();
// Converts through the table: round half away from zero in magnitude, NaN keeps a NaN with bit 8.
uint16_t FloatToHalf(float f);
