#pragma once
// Triangle strips to lists of 32-bit indices, skipping degenerate triangles and keeping the
// strip's winding (odd positions swap their first two indices).

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

uint32_t CountStripTriangles(const uint16_t* indices, uint32_t count);
uint32_t CountStripTriangles(const uint32_t* indices, uint32_t count);
// Writes 3 x CountStripTriangles indices to output (sized by the caller).
void StripToTriangles(const uint16_t* indices, uint32_t count, uint32_t* output);
void StripToTriangles(const uint32_t* indices, uint32_t count, uint32_t* output);
void AppendStripTriangles(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& list);
void AppendStripTriangles(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& list);
