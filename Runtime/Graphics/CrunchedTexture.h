#pragma once
// Transcoding of crunched texture data (one Crunch file) to the DXT or ETC blocks of its target
// format, for a range of mip levels and every face, through the Crunch kit.

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Graphics/TextureFormat.h"

// A new 16-byte aligned buffer (the caller frees it with `label`) holding, per face, the full mip
// chain from level firstMip; size becomes its byte size and format the transcoded format. Null
// after a logged error.
uint8_t* DecrunchTexture(const uint8_t* data, uint32_t& size, TextureFormat& format, int32_t mipCount, int32_t width, int32_t height,
                         int32_t imageCount, MemLabelId label, int32_t firstMip);
