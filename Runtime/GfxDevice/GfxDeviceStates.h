#pragma once
// The descriptions from which a device makes its immutable state objects (CreateBlendState,
// CreateDepthState, CreateRasterState, CreateStencilState). Byte fields hold the engine's enum values
// (blend factors 0..10, operations 0..35, compare functions 0..8, stencil operations 0..7).

#include <cstdint>

struct GfxRenderTargetBlend
{
    uint8_t writeMask = 15;
    uint8_t srcBlend = 1;
    uint8_t destBlend = 0;
    uint8_t srcBlendAlpha = 1;
    uint8_t destBlendAlpha = 0;
    uint8_t blendOp = 0;
    uint8_t blendOpAlpha = 0;
};

struct GfxBlendState
{
    GfxRenderTargetBlend renderTarget[8];
    uint8_t separateMRTBlend = 0;
    uint8_t alphaToMask = 0;
};

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = 2;
};

struct GfxRasterState
{
    int32_t cullMode = 2;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    uint8_t depthClip = 1;
    uint8_t padding[3] = {0, 0, 0};
};

struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t stencilFuncFront = 8;
    uint8_t stencilPassOpFront = 0;
    uint8_t stencilFailOpFront = 0;
    uint8_t stencilZFailOpFront = 0;
    uint8_t stencilFuncBack = 8;
    uint8_t stencilPassOpBack = 0;
    uint8_t stencilFailOpBack = 0;
    uint8_t stencilZFailOpBack = 0;
};

// The device objects are opaque to callers; a device that makes them starts each with its
// description.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
