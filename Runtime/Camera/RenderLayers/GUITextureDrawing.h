#pragma once
// Textured screen-space rectangles of the GUI: a plain quad, or a nine-slice grid when borders are
// given, with edges snapped to whole pixels through the GUI matrix, the two built-in GUI shaders
// ("Hidden/Internal-GUITexture" and "Hidden/Internal-GUIRoundedRect") and their hidden materials,
// and the rounded-rectangle parameters. One dynamic vertex buffer chunk and one draw per pass.

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Material;
class Shader;
class ShaderPropertySheet;
class Texture;

// Vertex of every GUI quad: position (z 0), packed colour (red lowest), u, v.
struct GUIVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are 24 bytes");

// The nine-slice index list over a 4 x 4 grid numbered row by row.
const uint16_t* GetNineSliceIndices(); // 54 entries

// Makes sure both hidden materials exist (looked up again on every call while a shader is missing).
void LoadGUITextureShaders();
Material* GetGUITextureMaterial();
Material* GetGUIRoundedRectMaterial();
// Forgets (does not destroy) both materials and the shader: the GUI texture class's clean-up.
void ForgetGUITextureShaders();

// The GUI mapping state the immediate-mode GUI sets before it draws.
void SetGUIMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
void SetGUIPixelSize(const Vector2f& size);
// 1 after the GUI texture class started: the shader turns the colour to linear, not the vertices.
void SetGUIManualSRGB(bool on);
bool GetGUIManualSRGB();
// Identity matrices, no target size (snapping off).
void ResetGUIMappingState();

// The snapped GUI point; `outPixel` gets the pixel position (an exact half pixel rounds down).
Vector2f SnapGUIPointToPixels(const Vector2f& point, Vector2f* outPixel = nullptr);
Rectf SnapGUIRectToPixels(const Rectf& rect, Rectf* outPixelRect = nullptr);

// 8-bit RGBA from floats: clamped to 0..1, x 255, rounded.
uint32_t PackGUIColor(const ColorRGBAf& color);

// The full form; pass -1 draws every pass of the active sub-shader.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top, int bottom,
                    uint32_t color, const float borderWidths[4], const float cornerRadii[4], Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, uint32_t color, Material* material = nullptr);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom, uint32_t color,
                    Material* material = nullptr);

// "_MainTex" with its scale, texel size and decode values, and "_ManualTex2SRGB".
void SetGUITextureProperties(ShaderPropertySheet& sheet, Texture* texture);
// "_Rect", "_CornerRadiuses" and "_BorderWidths".
void SetRoundedRectProperties(ShaderPropertySheet& sheet, const Rectf& screenRect, const float borderWidths[4], const float cornerRadii[4]);
// The "_MainTex_ST" scale of a texture padded to a power of two in storage ((1, 1) otherwise).
Vector2f GUITexturePaddingScale(Texture& texture, int mipLimit);
