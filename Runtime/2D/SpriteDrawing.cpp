#include "Runtime/2D/SpriteDrawing.h"

#include <cmath>
#include <cstring>

#include "Runtime/2D/Sprite.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Math/ColorUtility.h"

void GenerateSpriteUVs(uint8_t* uvOut, uint32_t uvStride, const uint8_t* uvEnd, const uint8_t* posIn, uint32_t posStride, const Texture2D& texture,
                       const Vector2f& pivot, const SpriteRect& spriteRect, const Vector4f& uvTransform, const SpriteRect& textureRect, float scale,
                       const Vector2f& textureRectOffset, int placementRotation)
{
    if (placementRotation < 0 || placementRotation > 3 || uvStride == 0)
        return;
    const float w = static_cast<float>(texture.GetDataWidth());
    const float h = static_cast<float>(texture.GetDataHeight());
    const Vector4f& t = uvTransform;
    const float left = (textureRectOffset.x + t.y - spriteRect.width * pivot.x) / w;
    const float right = left + textureRect.width / w;
    const float bottom = (textureRectOffset.y + t.w - spriteRect.height * pivot.y) / h;
    const float top = bottom + textureRect.height / h;
    for (; uvOut < uvEnd; uvOut += uvStride, posIn += posStride)
    {
        float p[2];
        std::memcpy(p, posIn, sizeof(p));
        float u = (p[0] * t.x + t.y) / w;
        float v = (p[1] * t.z + t.w) / h;
        if (placementRotation & 1)
            u = left + right - u;
        if (placementRotation & 2)
            v = bottom + top - v;
        const float out[2] = {u * scale, v * scale};
        std::memcpy(uvOut, out, sizeof(out));
    }
}

float SpriteGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

ColorRGBA32 ToVertexColor(const ColorRGBAf& color)
{
    if (GetActiveColorSpace() != kLinearColorSpace)
        return ToColorRGBA32(color);
    return ToColorRGBA32(ColorRGBAf(SpriteGammaToLinear(color.r), SpriteGammaToLinear(color.g), SpriteGammaToLinear(color.b), color.a));
}

bool GetMaskInteractionStencilDesc(int maskInteraction, GfxStencilState& out)
{
    if (maskInteraction < 0 || maskInteraction > 2)
        return false;
    out = GfxStencilState();
    if (maskInteraction == 0)
        return true;
    // Tested against reference 1: "less or equal" draws where at least one mask wrote, "greater"
    // where none did. Nothing is written.
    const uint8_t compare = maskInteraction == 1 ? 4 : 5;
    out.stencilEnable = 1;
    out.readMask = 0xFF;
    out.writeMask = 0;
    out.stencilFuncFront = compare;
    out.stencilFuncBack = compare;
    return true;
}

const DeviceStencilState* CreateMaskInteractionStencilState(GfxDevice& device, int maskInteraction)
{
    GfxStencilState desc;
    if (!GetMaskInteractionStencilDesc(maskInteraction, desc))
        return nullptr;
    return device.CreateStencilState(desc);
}

void SetMaskInteractionStencilState(GfxDevice& device, const DeviceStencilState* state)
{
    device.SetStencilState(state, 1);
}

namespace
{
const DeviceStencilState* g_MaskInteractionStates[3] = {nullptr, nullptr, nullptr};
} // namespace

void CreateSpriteStencilStates()
{
    if (!IsGfxDevice())
        return;
    for (int i = 0; i < 3; ++i)
        if (g_MaskInteractionStates[i] == nullptr)
            g_MaskInteractionStates[i] = CreateMaskInteractionStencilState(GetGfxDevice(), i);
}

void ReleaseSpriteStencilStates()
{
    for (const DeviceStencilState*& s : g_MaskInteractionStates)
        s = nullptr;
}

const DeviceStencilState* GetSpriteMaskInteractionStencilState(int maskInteraction)
{
    if (maskInteraction < 0 || maskInteraction > 2)
        return nullptr;
    if (g_MaskInteractionStates[maskInteraction] == nullptr)
        CreateSpriteStencilStates();
    return g_MaskInteractionStates[maskInteraction];
}

void InvalidateAllSpriteRenderData()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<Sprite>(), ids, true);
    for (int32_t id : ids)
        if (Object* o = Object::IDToPointerMaybeThreaded(id, false))
            static_cast<Sprite*>(o)->MarkRenderDataDirty();
}
