#pragma once
// What the Metal device publishes about itself: the engine's capability record, filled from the
// device's feature-set answers, its name and the OS version, and the Metal-only flags its own code
// consults (kept beside the record, read only by the Metal device).

#include <cstdint>

namespace mtl
{
class Device;
}
struct GraphicsCaps;

struct GraphicsCapsMetal
{
    bool storeAndResolveSupported = false;
    bool deferredStoreActions = false;
    bool noFamily3 = false;
    bool family3Depth = false;
    bool gpuIndirectDraws = false;
    bool computeReflectionPipelines = false;
    bool family3v2 = false;
    bool swapStencilFaces = false;
    bool encoderHasBufferOffset = false;
    bool textureViews = false;
    bool functionLabels = false;
    bool os10Family1v3 = false;
    bool family2 = false;
    bool splitCommandBuffers = false;
    // The device name names an NVIDIA GPU: samplers are bound one slot at a time.
    bool isNvidia = false;
    // Tessellation is offered (shader caps bit 0x10000).
    bool tessellation = false;
};

GraphicsCapsMetal& GetGraphicsCapsMetal();

// major * 10000 + minor * 100 + patch of "M.m.p" (missing parts 0); 0 for text that is no version.
int ParseMetalOSVersion(const char* text);

// Fills caps and the Metal block from the device; prints the device name first.
void InitMetalGraphicsCaps(mtl::Device& device, GraphicsCaps& caps, GraphicsCapsMetal& metal);
