#pragma once
// The grab of a grab pass: what has been rendered so far copied into a texture that the following
// passes read. The render-texture library installs the two functions (it owns the temporary
// textures); without them a grab pass applies nothing.

#include <cstdint>

struct PassStateContext;

struct GrabPassFunctions
{
    // With the render loop's grab map (per camera rendering).
    void (*apply)(void* grabMap, int32_t grabTextureName, PassStateContext& context) = nullptr;
    // Without a map: a grab for the current camera, now.
    void (*immediate)(int32_t grabTextureName, PassStateContext& context) = nullptr;
};
GrabPassFunctions& GetGrabPassFunctions();
