#pragma once
// Small operations the sprite code shares: texture coordinates from sprite-space positions with the
// placement rotation, the renderer colour as an 8-bit vertex colour, and the mask-interaction
// stencil states (0 no test, 1 visible inside masks, 2 visible outside them).

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
class Texture2D;
struct DeviceStencilState;
struct GfxStencilState;
struct SpriteRect;

// Writes two floats per vertex from [uvOut, uvEnd), reading positions from posIn; a placement
// rotation above 3 writes nothing.
void GenerateSpriteUVs(uint8_t* uvOut, uint32_t uvStride, const uint8_t* uvEnd, const uint8_t* posIn, uint32_t posStride, const Texture2D& texture,
                       const Vector2f& pivot, const SpriteRect& spriteRect, const Vector4f& uvTransform, const SpriteRect& textureRect, float scale,
                       const Vector2f& textureRectOffset, int placementRotation);

// sRGB to linear for one component (x <= 0.04045: x / 12.92; below 1 the power curve; 1 stays 1;
// above 1 x^2.2).
float SpriteGammaToLinear(float c);
// The renderer colour as the vertex colour: converted to linear in the linear colour space.
ColorRGBA32 ToVertexColor(const ColorRGBAf& color);

// The state record of a mask interaction; false for values other than 0, 1 and 2.
bool GetMaskInteractionStencilDesc(int maskInteraction, GfxStencilState& out);
const DeviceStencilState* CreateMaskInteractionStencilState(GfxDevice& device, int maskInteraction);
void SetMaskInteractionStencilState(GfxDevice& device, const DeviceStencilState* state);

// The three mask-interaction states of the current device, made when the device is ready and
// forgotten before it goes.
void CreateSpriteStencilStates();
void ReleaseSpriteStencilStates();
const DeviceStencilState* GetSpriteMaskInteractionStencilState(int maskInteraction);

// Every sprite marks its render data for new texture coordinates and device buffers.
void InvalidateAllSpriteRenderData();
