#pragma once
// Registers the bodies of the render texture, render target, texture copy, material pass and GL
// script calls (after the bridge's table, so that they replace its placeholders).

#include <cstdint>

// The script-side RenderBuffer: the render texture's instance ID (0 for the screen) and the surface.
struct ScriptRenderBuffer
{
    int32_t instanceID = 0;
    void* surface = nullptr;
};

struct ColorRGBAf;
class Matrix4x4f;

namespace GraphicsScripting
{
// The first problem of a render-target buffer list, or null.
const char* CheckBuffers(int count, const ScriptRenderBuffer* colors, const ScriptRenderBuffer& depth);
void SetRTSimple(const ScriptRenderBuffer* color, const ScriptRenderBuffer* depth, int32_t mipLevel, int32_t face, int32_t depthSlice);
} // namespace GraphicsScripting

namespace GLScripting
{
// Lines 1, line strip 2, triangles 4, triangle strip 5 and quads 7 as the device's immediate-mode
// topology (3, 4, 0, 1, 2); -1 for any other mode.
int TopologyForMode(int32_t mode);
// Raises ArgumentException for modes other than 1, 2, 4, 5 and 7.
void Begin(int32_t mode);
void End();
void Vertex3(float x, float y, float z);
void ImmediateColor(float r, float g, float b, float a);
void PushMatrix();
void PopMatrix();
} // namespace GLScripting

// The vertex channels of the pass last set by Material.SetPass (-1 when none).
int32_t GetRememberedPassChannels();
void SetRememberedPassChannels(int32_t channels);

void RegisterGraphicsInternalCalls();
