#pragma once
// LightSettingsBlock: all settings and derived values of one light in one reference-counted block.
// Culling results and shadow jobs hold references to the blocks of the lights they use while the
// light's owner goes on; the owner therefore copies a shared block before changing it
// (copy-on-write, GetWritable). The light shader record and the small per-light operations that
// the passes use live beside it (LightShaderData, LightAttenuation...).

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

class Transform;
class ShaderPropertySheet;
struct BuiltinShaderParamValues;

// Light types.
enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightRectangle = 3,
    kLightDisc = 4,
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmapBakeType = 4;
    int32_t mixedLightingMode = 2;
    bool isBaked = false;

    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer); // Light.h
};

struct ShadowSettings
{
    int32_t m_Type = 0; // 0 none, 1 hard, 2 soft
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    void Reset() { *this = ShadowSettings(); }

    static const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer); // Light.h
};

// The shader record of a light: 16 words (position or direction, spot axis, colour in the project's
// colour space, range, 25 / range², spot angle, type).
struct LightShaderData
{
    float words[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0};
    int32_t type = 1;
};
static_assert(sizeof(LightShaderData) == 64, "the shader record is 16 words");

// What a cookie needs of its texture: the owner's lookup fills it (dimension 4 is a cube).
struct LightCookieInfo
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class GfxDevice;
struct GfxRectInt;
struct Vector4f;

class LightSettingsBlock
{
public:
    explicit LightSettingsBlock(MemLabelId label);
    LightSettingsBlock(const LightSettingsBlock& source);
    LightSettingsBlock& operator=(const LightSettingsBlock&) = delete;
    ~LightSettingsBlock();

    // A new block with one reference.
    static LightSettingsBlock* Create(MemLabelId label);
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one destroys the block.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // Copy-on-write: answers a block this holder may change (the same block when unshared, else a
    // copy that replaces the holder's reference).
    static LightSettingsBlock* GetWritable(LightSettingsBlock*& holder);

    void Reset();
    // The light's consistency rules; the cookie lookup resolves m_Cookie (false: no texture).
    void Validate(bool (*lookUpCookie)(int32_t id, LightCookieInfo& out) = nullptr);
    void SetTransformMatrices(const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal)
    {
        m_LocalToWorld = localToWorld;
        m_WorldToLocal = worldToLocal;
    }
    void ComputeFinalColor(bool linearIntensity);
    // Final colour, spot cotangent and secant, shader record and area range.
    void Precompute(bool linearIntensity, bool linearColorSpace);
    // The range that applies: the area range for area lights.
    float GetEffectiveRange() const { return m_Type == kLightRectangle || m_Type == kLightDisc ? m_AreaLightRange : m_Range; }

    MemLabelId memLabel;
    int32_t m_OwnerInstanceID = 0;
    ColorRGBAf m_Color{1, 1, 1, 1};
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    Vector2f m_AreaSize{1.0f, 1.0f};
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 3.7320507f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    int32_t m_RenderMode = 0;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping = 4;
    int32_t m_LightShadowCasterMode = 0;
    bool m_HasCookie = false;
    bool m_DrawHalo = false;
    int32_t m_Cookie = 0;
    LightCookieInfo m_CookieTextureRef;
    float m_ColorTemperature = 6570.0f;
    bool m_UseColorTemperature = false;
    ShadowSettings m_Shadows;
    uint8_t* m_OverrideBlock = nullptr;
    LightShaderData m_ShaderData;
    ColorRGBAf m_FinalColor{1, 1, 1, 1};
    float m_AreaLightRange = 7.0533681f;
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
    float m_BounceIntensity = 1.0f;

private:
    std::atomic<int32_t> m_RefCount{1};
};

// ---- per-light operations ----

// Gamma to linear and linear to gamma, per channel (alpha is never converted).
float GammaToLinearSpace(float x);
float LinearToGammaSpace(float x);

// Attenuation over the squared normalized distance: 1 / (1 + 25 d), faded to 0 from 0.64 to 1.
float LightAttenuation(float squaredDistance);
// Four attenuations without the fade.
void LightAttenuation4(const float squaredDistances[4], const float squaredRanges[4], float out[4]);
// Importance bias of a render mode: forced pixel lights first, forced vertex lights last.
float LightRenderModeBias(int32_t renderMode);
bool IsLightEffective(const LightSettingsBlock& light);
// The colour shaders get for the light: the final colour, in gamma when the project's colour space
// is not linear (words 8-11 of the shader record). Lighting sums in the shader's own space, so the
// forward, vertex and deferred passes all take this one.
inline ColorRGBAf LightColorForShaders(const LightSettingsBlock& light)
{
    const float* c = light.m_ShaderData.words + 8;
    return ColorRGBAf(c[0], c[1], c[2], c[3]);
}
// Fills the light's shader record; a type above 4 logs "Unsupported light type".
void ComputeLightShaderData(const LightSettingsBlock& light, bool linearColorSpace, LightShaderData& out);
// The world-to-light matrix of the light's pass; false when the light type writes none.
bool ComputeWorldToLightMatrix(const LightSettingsBlock& light, Matrix4x4f& out);
// Clears keyword bits 0-4 and sets the light type's bit.
uint64_t SetLightTypeKeywords(const LightSettingsBlock& light, uint64_t keywords);
// The textures a light's pass falls back to without a cookie (device texture IDs; 0: none).
struct LightPassTextures
{
    int32_t defaultSpot = 0;  // the render settings' spot cookie
    int32_t defaultPoint = 0; // the point-light attenuation texture
};
// "_LightColor0" = the shader record's colour times the multiplier; "_LightTexture0" = the cookie,
// else the default point or spot texture (directional lights without cookie and area lights set none).
void SetLightColorAndTexture(const LightSettingsBlock& light, BuiltinShaderParamValues& values, ShaderPropertySheet& sheet,
                             const LightPassTextures& textures, float multiplier);
// One light's pass: "_WorldSpaceLightPos0" ((-forward, 0) for directional lights, else (position,
// 1)), "vivov_WorldToLight", the type keywords, then colour and texture. Answers the keywords.
uint64_t SetupLightForPass(const LightSettingsBlock& light, uint64_t keywords, BuiltinShaderParamValues& values, ShaderPropertySheet& sheet,
                           const LightPassTextures& textures, float multiplier);
// The light's screen rectangles (per eye, x, y, width, height in 0..1 of the viewport) as the
// device scissor, in whole pixels of the viewport (offset by its origin when asked). With
// single-pass stereo the two eyes' rectangles merge into one stereo scissor.
void SetLightScissorRect(const Vector4f rects[2], bool perEye, const GfxRectInt& viewport, bool addViewportOrigin, int eyeWidth,
                         GfxDevice& device);
// The rectangle as the device scissor when enabled, else scissoring off.
void EnableLightScissor(bool enable, const GfxRectInt& rect, GfxDevice& device);
// 2 for area lights, else from the baking output: 2 baked, 1 mixed subtractive, 0 realtime.
int32_t LightBakeCategory(const LightSettingsBlock& light);
bool LightExcludesLightmappedCasters(const LightSettingsBlock& light, bool defaultAnswer);
