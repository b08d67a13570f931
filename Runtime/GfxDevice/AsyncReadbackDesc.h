#pragma once
// The description of an asynchronous GPU read-back handed to the device: a texture or buffer
// region and the CPU memory the result goes to, in the destination's texture format (the devices
// convert pixels by texture format).

#include <cstdint>

struct AsyncReadbackDesc
{
    // Texture id, or the compute buffer's resource id for kind 0.
    uint32_t resourceID = 0;
    void* destination = nullptr;
    int32_t destinationFormat = 0;
    // 0 buffer; 1-5 texture kinds (2: the layers are read as one block).
    int32_t kind = 0;
    // For buffers x is the byte offset and width the byte size.
    int32_t x = 0, y = 0, firstSlice = 0;
    int32_t width = 0, height = 0, sliceCount = 1;
    int32_t mipLevel = 0;
};
