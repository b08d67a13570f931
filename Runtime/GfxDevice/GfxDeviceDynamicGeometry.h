#pragma once
// What the device keeps for the transient geometry code above it: each device's DynamicVBO (made on
// first request, or installed by the render-thread client at its creation, and deleted with the
// device) and the general pool of device buffers that dedicated transient buffers come from.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// The device's DynamicVBO, or null before one is made or installed.
DynamicVBO* GetInstalledDynamicVBO(const GfxDevice& device);
// Makes vbo the device's (deleting the one before through its deleter); the deleter runs when the
// device is destroyed. vbo null just removes the current one.
void InstallDynamicVBO(GfxDevice& device, DynamicVBO* vbo, void (*deleter)(DynamicVBO*));
// Made by make on the first request (under the lock that guards the table) and kept from then on.
DynamicVBO& GetOrMakeDynamicVBO(GfxDevice& device, DynamicVBO* (*make)(GfxDevice&), void (*deleter)(DynamicVBO*));

// Installed by the render buffer manager with itself: buffers are taken by (size, target, stride)
// and given back for reuse.
struct GeneralBufferPool
{
    GfxBuffer* (*acquire)(uint64_t size, uint32_t target, uint32_t stride) = nullptr;
    void (*release)(GfxBuffer* buffer) = nullptr;
};
GeneralBufferPool& GetGeneralBufferPool();
