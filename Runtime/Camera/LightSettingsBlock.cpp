#include "Runtime/Camera/LightSettingsBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr size_t kOverrideBlockSize = 128;
constexpr float kLightPi = 3.14159265358979f;
} // namespace

LightSettingsBlock::LightSettingsBlock(MemLabelId label) : memLabel(label)
{
}

LightSettingsBlock::LightSettingsBlock(const LightSettingsBlock& s)
    : memLabel(s.memLabel), m_OwnerInstanceID(s.m_OwnerInstanceID), m_Color(s.m_Color), m_CullingMask(s.m_CullingMask),
      m_Type(s.m_Type), m_Intensity(s.m_Intensity), m_Range(s.m_Range), m_AreaSize(s.m_AreaSize), m_SpotAngle(s.m_SpotAngle),
      m_CookieSize(s.m_CookieSize), m_CotanHalfSpotAngle(s.m_CotanHalfSpotAngle), m_InvCosHalfSpotAngle(s.m_InvCosHalfSpotAngle),
      m_RenderMode(s.m_RenderMode), m_BakingOutput(s.m_BakingOutput), m_Lightmapping(s.m_Lightmapping),
      m_LightShadowCasterMode(s.m_LightShadowCasterMode), m_HasCookie(s.m_HasCookie), m_DrawHalo(s.m_DrawHalo), m_Cookie(s.m_Cookie),
      m_CookieTextureRef(s.m_CookieTextureRef), m_ColorTemperature(s.m_ColorTemperature), m_UseColorTemperature(s.m_UseColorTemperature),
      m_Shadows(s.m_Shadows), m_ShaderData(s.m_ShaderData), m_FinalColor(s.m_FinalColor), m_AreaLightRange(s.m_AreaLightRange),
      m_LocalToWorld(s.m_LocalToWorld), m_WorldToLocal(s.m_WorldToLocal), m_BounceIntensity(s.m_BounceIntensity)
{
    if (s.m_OverrideBlock != nullptr)
    {
        m_OverrideBlock = static_cast<uint8_t*>(MallocWithLabel(kOverrideBlockSize, memLabel, 4, "", __LINE__));
        std::memcpy(m_OverrideBlock, s.m_OverrideBlock, kOverrideBlockSize);
    }
}

LightSettingsBlock::~LightSettingsBlock()
{
    if (m_OverrideBlock != nullptr)
        FreeWithLabel(m_OverrideBlock, memLabel);
}

LightSettingsBlock* LightSettingsBlock::Create(MemLabelId label)
{
    void* memory = MallocWithLabel(sizeof(LightSettingsBlock), label, 16, "", __LINE__);
    return new (memory) LightSettingsBlock(label);
}

void LightSettingsBlock::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const MemLabelId label = memLabel;
    this->~LightSettingsBlock();
    FreeWithLabel(this, label);
}

LightSettingsBlock* LightSettingsBlock::GetWritable(LightSettingsBlock*& holder)
{
    if (holder->GetRefCount() == 1)
        return holder;
    void* memory = MallocWithLabel(sizeof(LightSettingsBlock), holder->memLabel, 16, "", __LINE__);
    LightSettingsBlock* copy = new (memory) LightSettingsBlock(*holder);
    holder->Release();
    holder = copy;
    return copy;
}

void LightSettingsBlock::Reset()
{
    m_Shadows.Reset();
    if (m_OverrideBlock != nullptr)
    {
        FreeWithLabel(m_OverrideBlock, memLabel);
        m_OverrideBlock = nullptr;
    }
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_CotanHalfSpotAngle = 3.7320507f;
    m_InvCosHalfSpotAngle = 1.0352762f;
    m_RenderMode = 0;
    m_Lightmapping = 4;
    m_LightShadowCasterMode = 0;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_CullingMask = 0xFFFFFFFFu;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    m_FinalColor = ColorRGBAf(1, 1, 1, 1);
    m_AreaLightRange = 7.0533681f;
    m_BounceIntensity = 1.0f;
    m_CookieTextureRef = LightCookieInfo();
}

void LightSettingsBlock::Validate(bool (*lookUpCookie)(int32_t id, LightCookieInfo& out))
{
    LightCookieInfo cookie;
    if (m_Cookie != 0 && lookUpCookie != nullptr && lookUpCookie(m_Cookie, cookie))
    {
        const bool cube = cookie.dimension == 4;
        if ((m_Type == kLightPoint) != cube)
        {
            m_Cookie = 0;
        }
        else if (m_Type == kLightSpot && cookie.width != cookie.height)
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", m_OwnerInstanceID);
            m_Cookie = 0;
        }
    }
    m_HasCookie = m_Cookie != 0;
    m_Type = std::clamp(m_Type, 0, 4);
    if (m_Lightmapping != 1 && m_Lightmapping != 2 && m_Lightmapping != 4)
        m_Lightmapping = 4;
    if (m_Type == kLightRectangle || m_Type == kLightDisc)
        m_Lightmapping = 2;
    m_Range = std::max(m_Range, 0.0f);
    m_Intensity = std::max(m_Intensity, 0.0f);
    m_AreaSize.x = std::max(m_AreaSize.x, 0.0f);
    m_AreaSize.y = std::max(m_AreaSize.y, 0.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_BounceIntensity = std::max(m_BounceIntensity, 0.0f);
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_Shadows.m_Strength = std::clamp(m_Shadows.m_Strength, 0.0f, 1.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    const float nearMin = std::min(m_Range * 0.01f, 0.1f);
    m_Shadows.m_NearPlane = std::clamp(m_Shadows.m_NearPlane, nearMin, 10.0f);
}

void LightSettingsBlock::ComputeFinalColor(bool linearIntensity)
{
    const float i = m_Intensity;
    if (linearIntensity)
    {
        const ColorRGBAf t = m_UseColorTemperature ? ColorTemperatureToRGB(m_ColorTemperature) : ColorRGBAf(1, 1, 1, 1);
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(m_Color.r) * t.r * i, GammaToLinearSpace(m_Color.g) * t.g * i,
                                  GammaToLinearSpace(m_Color.b) * t.b * i, m_Color.a * t.a * i);
    }
    else
    {
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(i * m_Color.r), GammaToLinearSpace(i * m_Color.g), GammaToLinearSpace(i * m_Color.b),
                                  i * m_Color.a);
    }
}

void LightSettingsBlock::Precompute(bool linearIntensity, bool linearColorSpace)
{
    ComputeFinalColor(linearIntensity);
    const float h = m_SpotAngle * 0.5f / 360.0f * 2.0f * kLightPi;
    m_CotanHalfSpotAngle = std::cos(h) / std::sin(h);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(h);
    // Below an intensity of 0.005 the formula has no real value: such a light reaches nothing.
    const float ratio = m_Intensity / 0.005f - 1.0f;
    m_AreaLightRange = ratio > 0.0f ? 0.5f * std::max(m_AreaSize.x, m_AreaSize.y) * std::sqrt(ratio) : 0.0f;
    ComputeLightShaderData(*this, linearColorSpace, m_ShaderData);
}

// ---- per-light operations ----

float GammaToLinearSpace(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

float LinearToGammaSpace(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}

float LightAttenuation(float d)
{
    const float threshold = 0.8f * 0.8f;
    float value = 1.0f / (1.0f + 25.0f * d);
    if (d >= threshold)
        value *= 1.0f + (d - threshold) / (threshold - 1.0f);
    if (d > 1.0f)
        value = 0.0f;
    return value;
}

void LightAttenuation4(const float squaredDistances[4], const float squaredRanges[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / (1.0f + 25.0f * squaredDistances[i] / squaredRanges[i]);
}

float LightRenderModeBias(int32_t renderMode)
{
    return renderMode == 1 ? 1000.0f : renderMode == 2 ? -1000.0f : 0.0f;
}

bool IsLightEffective(const LightSettingsBlock& light)
{
    if (light.m_Type == kLightPoint)
        return light.m_Range >= 1e-8f;
    if (light.m_Type == kLightSpot)
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    return true;
}

void ComputeLightShaderData(const LightSettingsBlock& light, bool linearColorSpace, LightShaderData& out)
{
    const Vector3f position = light.m_LocalToWorld.GetPosition();
    const Vector3f forward = light.m_LocalToWorld.GetColumn3(2);
    const float range = light.GetEffectiveRange();
    ColorRGBAf color = light.m_FinalColor;
    if (!linearColorSpace)
        color = ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
    float* w = out.words;
    w[8] = color.r;
    w[9] = color.g;
    w[10] = color.b;
    w[11] = color.a;
    w[12] = range;
    out.type = light.m_Type;
    switch (light.m_Type)
    {
    case kLightSpot:
    case kLightPoint:
    {
        const float values[4] = {position.x, position.y, position.z, 1.0f};
        std::copy(values, values + 4, w);
        if (light.m_Type == kLightSpot)
        {
            const float axis[4] = {forward.x, forward.y, forward.z, 0.0f};
            std::copy(axis, axis + 4, w + 4);
        }
        else
        {
            const float axis[4] = {1.0f, 0.0f, 0.0f, 0.0f};
            std::copy(axis, axis + 4, w + 4);
        }
        w[13] = 25.0f / (range * range);
        w[14] = light.m_Type == kLightSpot ? light.m_SpotAngle : -1.0f;
        break;
    }
    case kLightDirectional:
    {
        const float values[8] = {forward.x, forward.y, forward.z, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
        std::copy(values, values + 8, w);
        w[13] = 0.0f;
        w[14] = -1.0f;
        break;
    }
    case kLightRectangle:
    case kLightDisc:
        break;
    default:
        ErrorStringObject("Unsupported light type", light.m_OwnerInstanceID);
        break;
    }
}

bool ComputeWorldToLightMatrix(const LightSettingsBlock& light, Matrix4x4f& out)
{
    const float range = light.GetEffectiveRange();
    Matrix4x4f scale;
    switch (light.m_Type)
    {
    case kLightPoint:
        scale.SetScale(Vector3f(1.0f / range, 1.0f / range, 1.0f / range));
        MultiplyMatrices4x4(scale, light.m_WorldToLocal, out);
        return true;
    case kLightDirectional:
    {
        if (!light.m_HasCookie)
            return false;
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        scale.SetScale(Vector3f(1.0f / light.m_CookieSize, 1.0f / light.m_CookieSize, 0.0f));
        Matrix4x4f ts;
        MultiplyMatrices4x4(translate, scale, ts);
        MultiplyMatrices4x4(ts, light.m_WorldToLocal, out);
        return true;
    }
    case kLightSpot:
    {
        Matrix4x4f p = Matrix4x4f::identity;
        p.Get(3, 2) = 2.0f / light.m_CotanHalfSpotAngle;
        p.Get(3, 3) = 0.0f;
        scale.SetScale(Vector3f(1.0f / range, 1.0f / range, 1.0f / range));
        Matrix4x4f ps;
        MultiplyMatrices4x4(p, scale, ps);
        MultiplyMatrices4x4(ps, light.m_WorldToLocal, out);
        return true;
    }
    default:
        return false;
    }
}

uint64_t SetLightTypeKeywords(const LightSettingsBlock& light, uint64_t keywords)
{
    keywords &= ~uint64_t(0x1F);
    switch (light.m_Type)
    {
    case kLightSpot: return keywords | 1u;
    case kLightDirectional: return keywords | (light.m_HasCookie ? 4u : 2u);
    case kLightPoint: return keywords | (light.m_HasCookie ? 16u : 8u);
    default: return keywords;
    }
}

void SetLightColorAndTexture(const LightSettingsBlock& light, BuiltinShaderParamValues& values, ShaderPropertySheet& sheet,
                             const LightPassTextures& textures, float multiplier)
{
    // The record's colour is already in the project's colour space.
    const float* c = light.m_ShaderData.words + 8;
    values.SetVector(kShaderVecMainLightColor0, BuiltinVectorValue{c[0] * multiplier, c[1] * multiplier, c[2] * multiplier, c[3] * multiplier});
    int32_t texture = 0;
    int32_t dimension = 2;
    if (light.m_HasCookie)
    {
        texture = light.m_CookieTextureRef.textureID;
        dimension = light.m_CookieTextureRef.dimension == 4 ? 4 : 2;
    }
    else if (light.m_Type == kLightPoint)
    {
        texture = textures.defaultPoint;
    }
    else if (light.m_Type == kLightSpot)
    {
        texture = textures.defaultSpot;
    }
    else
    {
        return;
    }
    sheet.SetTextureByID(FastPropertyName("_LightTexture0"), texture, dimension, 0);
}

uint64_t SetupLightForPass(const LightSettingsBlock& light, uint64_t keywords, BuiltinShaderParamValues& values, ShaderPropertySheet& sheet,
                           const LightPassTextures& textures, float multiplier)
{
    if (light.m_Type == kLightDirectional)
    {
        const Vector3f forward = light.m_LocalToWorld.GetColumn3(2);
        values.SetVector(kShaderVecWorldSpaceLightPos0, BuiltinVectorValue{-forward.x, -forward.y, -forward.z, 0.0f});
    }
    else
    {
        const Vector3f p = light.m_LocalToWorld.GetPosition();
        values.SetVector(kShaderVecWorldSpaceLightPos0, BuiltinVectorValue{p.x, p.y, p.z, 1.0f});
    }
    Matrix4x4f worldToLight;
    if (ComputeWorldToLightMatrix(light, worldToLight))
        values.SetMatrix(kShaderMatWorldToLight, worldToLight);
    keywords = SetLightTypeKeywords(light, keywords);
    SetLightColorAndTexture(light, values, sheet, textures, multiplier);
    return keywords;
}

namespace
{
GfxRectInt LightScissorPixels(const Vector4f& r, const GfxRectInt& viewport, bool addViewportOrigin)
{
    const float w = static_cast<float>(viewport.width), h = static_cast<float>(viewport.height);
    GfxRectInt out{static_cast<int32_t>(std::lround(r.x * w)), static_cast<int32_t>(std::lround(r.y * h)),
                   static_cast<int32_t>(std::lround(r.z * w)), static_cast<int32_t>(std::lround(r.w * h))};
    if (addViewportOrigin)
    {
        out.x += viewport.x;
        out.y += viewport.y;
    }
    return out;
}
} // namespace

void SetLightScissorRect(const Vector4f rects[2], bool perEye, const GfxRectInt& viewport, bool addViewportOrigin, int eyeWidth,
                         GfxDevice& device)
{
    const uint32_t stereo = device.GetSinglePassStereo();
    if (stereo == 0)
    {
        const int eye = perEye && device.GetStereoActiveEye() == 1 ? 1 : 0;
        device.SetScissorRect(LightScissorPixels(rects[eye], viewport, addViewportOrigin));
        return;
    }
    const GfxRectInt a = LightScissorPixels(rects[0], viewport, addViewportOrigin);
    const GfxRectInt b = LightScissorPixels(rects[1], viewport, addViewportOrigin);
    GfxRectInt merged;
    if (a.width < 1 || a.height < 1)
        merged = b;
    else if (b.width < 1 || b.height < 1)
        merged = a;
    else
    {
        const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const int32_t x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
        merged = GfxRectInt{x0, y0, x1 - x0, y1 - y0};
    }
    if (stereo == 1)
        merged.x += std::max(eyeWidth, 1) / 2;
    const GfxRectInt both[2] = {merged, merged};
    device.SetStereoScissorRects(both);
}

void EnableLightScissor(bool enable, const GfxRectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

int32_t LightBakeCategory(const LightSettingsBlock& light)
{
    if (light.m_Type == kLightRectangle || light.m_Type == kLightDisc)
        return 2;
    const int32_t bakeType = light.m_BakingOutput.isBaked ? light.m_BakingOutput.lightmapBakeType : 4;
    if (bakeType == 2)
        return 2;
    if (bakeType == 1 && light.m_BakingOutput.mixedLightingMode == 1)
        return 1;
    return 0;
}

bool LightExcludesLightmappedCasters(const LightSettingsBlock& light, bool defaultAnswer)
{
    if (LightBakeCategory(light) != 0)
        return true;
    if (light.m_BakingOutput.occlusionMaskChannel == -1)
        return false;
    if (light.m_LightShadowCasterMode == 0)
        return defaultAnswer;
    return light.m_LightShadowCasterMode == 1;
}
