#pragma once
// Render-surface records and the render-target setup. A back end appends its own part to the base
// record (the size it reports through RenderSurfaceStructMemorySize), so the base is always the
// prefix of one allocation.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

enum RenderSurfaceFlags : uint32_t
{
    kSurfaceMipmaps = 0x2,
    kSurfacePlatformFailed = 0x40,
    kSurfaceDynamicallyScalable = 0x100,
    kSurfaceNoDepthScaling = 0x1000,
    kSurfaceMemoryless = 0x2000,
    kSurfaceUpsideDown = 0x8000,
};

// Load actions: 0 load, 1 clear, 2 don't care. Store actions: 0 store, 3 don't care.
struct RenderSurfaceBase
{
    TextureID textureID;
    uint16_t width, height;
    uint16_t scaledWidth, scaledHeight;
    uint16_t depth;
    uint8_t samples;
    uint8_t mipCount;
    uint32_t flags;
    uint32_t dimension;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t isColor;
    uint8_t isBackBuffer;
    // 1 in a render-thread client's placeholder, 0 in a back end's record.
    uint8_t proxy;
    RenderSurfaceBase* resolveSurface;
};

// The record every new surface starts from: zero, one sample, the given kind.
void RenderSurfaceBaseInit(RenderSurfaceBase& surface, bool isColor);

struct RenderTargetSetup
{
    RenderSurfaceBase* colors[8] = {};
    RenderSurfaceBase* depth = nullptr;
    uint32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;
    // 0x40 read-only depth; subpasses set 0x20.
    uint32_t flags = 0;
    uint8_t colorLoad[8] = {};
    uint8_t colorStore[8] = {};
    uint8_t depthLoad = 0;
    uint8_t depthStore = 0;
};

// Render-pass attachment actions. Load: 0 load, 1 clear, 2 don't care. Store: 0 store, 1 resolve,
// 2 store and resolve, 3 don't care.
struct RenderPassAttachment
{
    RenderSurfaceBase* surface = nullptr;
    uint32_t loadAction = 0;
    uint32_t storeAction = 0;
    // Four colour floats, or for depth the depth followed by the 32-bit stencil value.
    float clearColor[4] = {0, 0, 0, 0};
    // Mip level in bits 28-31, cube face in bits 20-27, depth slice in bits 0-19, each signed.
    uint32_t targetLocation = 0;

    float ClearDepth() const { return clearColor[0]; }
    uint32_t ClearStencil() const;
    static uint32_t PackTargetLocation(int mipLevel, int cubeFace, int depthSlice);
    int MipLevel() const;
    int CubeFace() const;
    int DepthSlice() const;
};

struct RenderPassSubPass
{
    dynamic_array<int32_t> inputs;
    dynamic_array<int32_t> colors;
    bool readOnlyDepth = false;
};

struct RenderPassSetup
{
    dynamic_array<RenderPassSubPass> subPasses;
    dynamic_array<RenderPassAttachment> attachments;
    int32_t depthAttachment = -1;
};

// The load and store actions a subpass binds its attachments with.
struct SubPassActions
{
    dynamic_array<uint32_t> colorLoad;
    dynamic_array<uint32_t> colorStore;
    uint32_t depthLoad = 0;
    uint32_t depthStore = 0;
};
