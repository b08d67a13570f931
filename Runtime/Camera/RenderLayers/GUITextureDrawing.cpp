#include "Runtime/Camera/RenderLayers/GUITextureDrawing.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A global: its members are built here, not copied from another file's globals (whose construction
// order against this one is unknown).
struct GUIDrawState
{
    Material* textureMaterial = nullptr;
    Shader* textureShader = nullptr;
    Material* roundedRectMaterial = nullptr;
    Matrix4x4f matrix = Matrix4x4f().SetIdentity();
    Matrix4x4f inverse = Matrix4x4f().SetIdentity();
    Vector2f pixelSize{0, 0};
    bool manualSRGB = false;
} g_GUI;

const uint16_t kNineSlice[54] = {
    0, 4, 1, 1, 4, 5,    1, 5, 2, 2, 5, 6,    2, 6, 3, 3, 6, 7,    //
    4, 8, 5, 5, 8, 9,    5, 9, 6, 6, 9, 10,   6, 10, 7, 7, 10, 11, //
    8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15,
};
const uint16_t kQuad[6] = {0, 2, 1, 1, 2, 3};

FastPropertyName MainTex()
{
    static FastPropertyName name("_MainTex");
    return name;
}

FastPropertyName Name(const char* text)
{
    return FastPropertyName(text);
}

VertexChannelsInfo GUIChannels()
{
    VertexChannelsInfo c;
    c.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    c.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    c.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
    return c;
}

Material* MakeHiddenMaterial(const char* shaderName, Shader** outShader)
{
    Shader* shader = ScriptMapper::FindShader(shaderName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, 61);
    if (material != nullptr)
        material->SetName(shaderName);
    if (outShader != nullptr)
        *outShader = shader;
    return material;
}

uint8_t GammaByteToLinear(uint8_t byte)
{
    const float c = byte / 255.0f;
    const float l = c <= 0.04045f ? c / 12.92f : (c < 1.0f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : 1.0f);
    return static_cast<uint8_t>(std::clamp(l, 0.0f, 1.0f) * 255.0f + 0.5f);
}

float ManualSRGBValue()
{
    return g_GUI.manualSRGB && GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f;
}

// "_Rect", "_CornerRadiuses" and "_BorderWidths" of a rounded rectangle.
void ComputeRoundedRect(const Rectf& screenRect, const float borderWidths[4], const float cornerRadii[4], float rect[4], float radii[4],
                        float widths[4])
{
    const Rectf r = SnapGUIRectToPixels(screenRect);
    const float w = std::isnan(r.width) ? 0.0f : std::max(r.width, 0.0f);
    const float h = std::isnan(r.height) ? 0.0f : std::max(r.height, 0.0f);
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = w;
    rect[3] = h;
    const float largest = std::min(w * 0.5f, h * 0.5f);
    for (int i = 0; i < 4; ++i)
        radii[i] = std::clamp(cornerRadii[i], 0.0f, largest);
    if (borderWidths[0] == 0.0f && borderWidths[1] == 0.0f && borderWidths[2] == 0.0f && borderWidths[3] == 0.0f)
    {
        widths[0] = widths[2] = w;
        widths[1] = widths[3] = h;
        return;
    }
    const float limits[4] = {w - radii[0], h - radii[1], w - radii[2], h - radii[3]};
    for (int i = 0; i < 4; ++i)
        widths[i] = std::min(std::max(borderWidths[i], 0.0f), limits[i]);
}

// The same properties on a material.
void SetMaterialGUIProperties(Material& material, Texture* texture, const Rectf& screenRect, const float borderWidths[4], const float cornerRadii[4])
{
    material.SetTexture(MainTex().index, texture->GetInstanceID());
    const Vector2f scale = GUITexturePaddingScale(*texture, texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0);
    material.SetTextureScaleAndOffset(MainTex().index, scale, Vector2f(0, 0));
    material.SetFloat(Name("_ManualTex2SRGB").index, ManualSRGBValue());
    float rect[4], radii[4], widths[4];
    ComputeRoundedRect(screenRect, borderWidths, cornerRadii, rect, radii, widths);
    material.SetVector(Name("_Rect").index, rect);
    material.SetVector(Name("_CornerRadiuses").index, radii);
    material.SetVector(Name("_BorderWidths").index, widths);
}
} // namespace

const uint16_t* GetNineSliceIndices()
{
    return kNineSlice;
}

void LoadGUITextureShaders()
{
    if (g_GUI.textureMaterial == nullptr)
        g_GUI.textureMaterial = MakeHiddenMaterial("Hidden/Internal-GUITexture", &g_GUI.textureShader);
    if (g_GUI.roundedRectMaterial == nullptr)
        g_GUI.roundedRectMaterial = MakeHiddenMaterial("Hidden/Internal-GUIRoundedRect", nullptr);
}

Material* GetGUITextureMaterial()
{
    return g_GUI.textureMaterial;
}

Material* GetGUIRoundedRectMaterial()
{
    return g_GUI.roundedRectMaterial;
}

void ForgetGUITextureShaders()
{
    g_GUI.textureMaterial = nullptr;
    g_GUI.textureShader = nullptr;
    g_GUI.roundedRectMaterial = nullptr;
}

void SetGUIMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    g_GUI.matrix = matrix;
    g_GUI.inverse = inverse;
}

void SetGUIPixelSize(const Vector2f& size)
{
    g_GUI.pixelSize = size;
}

void SetGUIManualSRGB(bool on)
{
    g_GUI.manualSRGB = on;
}

bool GetGUIManualSRGB()
{
    return g_GUI.manualSRGB;
}

void ResetGUIMappingState()
{
    g_GUI.matrix = Matrix4x4f::identity;
    g_GUI.inverse = Matrix4x4f::identity;
    g_GUI.pixelSize = Vector2f(0, 0);
}

Vector2f SnapGUIPointToPixels(const Vector2f& point, Vector2f* outPixel)
{
    const float width = g_GUI.pixelSize.x, height = g_GUI.pixelSize.y;
    if (!(width > 0.0f) || !(height > 0.0f))
    {
        if (outPixel != nullptr)
            *outPixel = point;
        return point;
    }
    const Vector3f clip = g_GUI.matrix.MultiplyPoint3(Vector3f(point.x, point.y, 0.0f));
    // 0.48, not 0.5: an exact half pixel rounds down.
    const float px = std::floor(width * (clip.x + 1.0f) * 0.5f + 0.48f);
    const float py = std::floor(height * (clip.y + 1.0f) * 0.5f + 0.48f);
    if (outPixel != nullptr)
        *outPixel = Vector2f(px, py);
    const Vector3f back = g_GUI.inverse.MultiplyPoint3(Vector3f(px / width * 2.0f - 1.0f, py / height * 2.0f - 1.0f, clip.z));
    return Vector2f(back.x, back.y);
}

Rectf SnapGUIRectToPixels(const Rectf& rect, Rectf* outPixelRect)
{
    Vector2f p0, p1;
    const Vector2f a = SnapGUIPointToPixels(Vector2f(rect.x, rect.y), &p0);
    const Vector2f b = SnapGUIPointToPixels(Vector2f(rect.x + rect.width, rect.y + rect.height), &p1);
    if (outPixelRect != nullptr)
        *outPixelRect = Rectf(p0.x, p0.y, p1.x - p0.x, p1.y - p0.y);
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}

uint32_t PackGUIColor(const ColorRGBAf& color)
{
    const float c[4] = {color.r, color.g, color.b, color.a};
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i)
    {
        const float v = std::isnan(c[i]) ? 0.0f : std::clamp(c[i], 0.0f, 1.0f);
        packed |= static_cast<uint32_t>(std::lround(v * 255.0f)) << (8 * i);
    }
    return packed;
}

Vector2f GUITexturePaddingScale(Texture& texture, int mipLimit)
{
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const int storedWidth = texture.GetGPUWidth(), storedHeight = texture.GetGPUHeight();
    auto isPow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    if (texture.GetDimension() != kTexDim2D || (isPow2(width) && isPow2(height)) || texture.IsNonPowerOfTwoSupported())
        return Vector2f(1, 1);
    const int s = std::clamp(mipLimit, 0, 30);
    auto scale = [s](int image, int stored) {
        const int storedShifted = stored >> s;
        return storedShifted < 1 ? 1.0f : static_cast<float>(image >> s) / static_cast<float>(storedShifted);
    };
    return Vector2f(scale(width, storedWidth), scale(height, storedHeight));
}

void SetGUITextureProperties(ShaderPropertySheet& sheet, Texture* texture)
{
    const TexturePropertyNames names(MainTex());
    float tx = 1.0f, ty = 1.0f;
    if (texture != nullptr)
        texture->GetTexelSize(tx, ty);
    sheet.SetTextureWithSize(names, texture != nullptr ? static_cast<int32_t>(texture->GetTextureID()) : 0,
                             texture != nullptr ? texture->GetDataWidth() : 0, texture != nullptr ? texture->GetDataHeight() : 0, tx, ty);
    sheet.SetFloat(Name("_ManualTex2SRGB"), ManualSRGBValue(), 0);
    if (sheet.FindTextureOffset(MainTex()) < 0 || texture == nullptr)
        return;
    const Vector2f scale = GUITexturePaddingScale(*texture, texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0);
    const float st[2] = {scale.x, scale.y}, offset[2] = {0, 0};
    sheet.SetTextureScaleOffset(names, st, offset);
}

void SetRoundedRectProperties(ShaderPropertySheet& sheet, const Rectf& screenRect, const float borderWidths[4], const float cornerRadii[4])
{
    float rect[4], radii[4], widths[4];
    ComputeRoundedRect(screenRect, borderWidths, cornerRadii, rect, radii, widths);
    sheet.SetVector(Name("_Rect"), rect, 0);
    sheet.SetVector(Name("_CornerRadiuses"), radii, 0);
    sheet.SetVector(Name("_BorderWidths"), widths, 0);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top, int bottom,
                    uint32_t color, const float borderWidths[4], const float cornerRadii[4], Material* material, int pass)
{
    LoadGUITextureShaders();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    float texelW = 1.0f, texelH = 1.0f;
    texture->GetTexelSize(texelW, texelH);
    const float sx = texelW * static_cast<float>(texture->GetDataWidth());
    const float sy = texelH * static_cast<float>(texture->GetDataHeight());
    const Rectf r = SnapGUIRectToPixels(screenRect);
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    const float uL = sx * sourceRect.x, uR = sx * (sourceRect.x + sourceRect.width);
    const float vB = sy * sourceRect.y, vT = sy * (sourceRect.y + sourceRect.height);
    if (GetActiveColorSpace() == kLinearColorSpace && !g_GUI.manualSRGB)
        color = (color & 0xFF000000u) | GammaByteToLinear(static_cast<uint8_t>(color)) |
                (static_cast<uint32_t>(GammaByteToLinear(static_cast<uint8_t>(color >> 8))) << 8) |
                (static_cast<uint32_t>(GammaByteToLinear(static_cast<uint8_t>(color >> 16))) << 16);

    DynamicVBO& vbo = GetDynamicVBO();
    DynamicVBOChunk chunk;
    const bool sliced = left != 0 || right != 0 || top != 0 || bottom != 0;
    const uint32_t vertexCount = sliced ? 16 : 4, indexCount = sliced ? 54 : 6;
    if (!vbo.BeginChunkWith16BitIndices(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk) || chunk.vertices == nullptr ||
        chunk.indices == nullptr)
        return;
    GUIVertex* v = static_cast<GUIVertex*>(chunk.vertices);
    if (!sliced)
    {
        v[0] = {x, y + h, 0, color, uL, vB};
        v[1] = {x + w, y + h, 0, color, uR, vB};
        v[2] = {x, y, 0, color, uL, vT};
        v[3] = {x + w, y, 0, color, uR, vT};
        std::copy(kQuad, kQuad + 6, static_cast<uint16_t*>(chunk.indices));
    }
    else
    {
        const Vector2f innerA = SnapGUIPointToPixels(Vector2f(x + left, y + h - bottom));
        const Vector2f innerB = SnapGUIPointToPixels(Vector2f(x + w - right, y + top));
        const float xs[4] = {x, innerA.x, innerB.x, x + w};
        const float us[4] = {uL, uL + left * texelW, uR - right * texelW, uR};
        // The GUI's y grows downwards: the first row is the bottom edge, with the lowest v.
        const float ys[4] = {y + h, innerA.y, innerB.y, y};
        const float vs[4] = {vB, vB + bottom * texelH, vT - top * texelH, vT};
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                v[row * 4 + col] = {xs[col], ys[row], 0, color, us[col], vs[row]};
        std::copy(kNineSlice, kNineSlice + 54, static_cast<uint16_t*>(chunk.indices));
    }
    vbo.EndChunk(vertexCount, indexCount);

    if (material == nullptr)
        material = g_GUI.textureMaterial;
    if (material == nullptr)
    {
        ErrorString("DrawGUITexture: material is null");
        return;
    }
    SetMaterialGUIProperties(*material, texture, screenRect, borderWidths, cornerRadii);
    Shader* shader = material->GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int subShader = runtime != nullptr ? runtime->activeSubShader : 0;
    const int passCount = runtime != nullptr && !runtime->subShaders.empty() ? static_cast<int>(runtime->GetActiveSubShader().passes.size()) : 0;
    if (pass >= passCount)
        ErrorString(FormatString("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass, material->GetName(), passCount)
                        .c_str());
    PassStateContext* state = GetPassStateContextPtr();
    if (state == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    for (int i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && pass != i)
            continue;
        if (material->SetPass(i, *state, subShader) == -1)
            continue;
        vbo.DrawChunk(device.GetCachedVertexDeclaration(GUIChannels(), 2));
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, uint32_t color, Material* material)
{
    DrawGUITexture(screenRect, texture, 0, 0, 0, 0, color, material);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom, uint32_t color, Material* material)
{
    const float zero[4] = {0, 0, 0, 0};
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, color, zero, zero, material, -1);
}
