#pragma once
// Software decoder of PVRTC 1 images (2 and 4 bits per pixel) to RGBA32.

#include <cstdint>

// src holds max(width / blockWidth, 2) x max(height / 4, 2) blocks of 8 bytes in twiddled order;
// writes width x height pixels (clipped to dstWidth x dstHeight) with a row pitch of dstWidth x 4 bytes.
void DecompressPVRTC(const uint8_t* src, int32_t width, int32_t height, bool twoBitsPerPixel, uint8_t* dst, int32_t dstWidth, int32_t dstHeight);
// The twiddled index of block (x, y) in a grid of xSize x ySize blocks.
uint32_t PVRTCTwiddle(uint32_t xSize, uint32_t ySize, uint32_t x, uint32_t y);
