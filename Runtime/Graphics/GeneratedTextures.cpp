#include "Runtime/Graphics/GeneratedTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Noise.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

namespace builtintex
{
namespace
{
struct BuiltinSet
{
    bool created = false;
    Texture2D* normalMap = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* linearGrey = nullptr;
    Texture2D* grayscaleRamp = nullptr;
    Texture2D* halo = nullptr;
    Texture2D* attenuation = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* default2D = nullptr;
    Texture3D* default3D = nullptr;
    Texture2DArray* default2DArray = nullptr;
    CubemapArray* defaultCubeArray = nullptr;
    Cubemap* defaultCube = nullptr;
    Texture2D* ditherMask2D = nullptr;
    Texture3D* ditherMask3D = nullptr;
    Texture2D* nhxRoughness = nullptr;
    TextureID defaults[7] = {};
    BuiltinTexEnv envs[7];
    BuiltinTexEnv extraEnv;
};

BuiltinSet g_Set;
// The xorshift128 generator of the random rotations, seeded as with seed 0.
uint32_t g_X = 0, g_Y = 1, g_Z = 0x6C078966u, g_W = 0x714ACB3Fu;
// The format the pixel functions of the tables write.
TextureFormat g_PixelFormat = kTexFormatRGBA32;

const uint8_t kDitherTable[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};

uint8_t ToByte(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void Fill(uint8_t* t, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    t[0] = r;
    t[1] = g;
    t[2] = b;
    t[3] = a;
}

float Attenuation(float t)
{
    if (t > 1.0f)
        return 0.0f;
    float a = 1.0f / (1.0f + 25.0f * t);
    if (t >= 0.64000005f)
        a *= 1.0f - (t - 0.64000005f) / 0.35999995f;
    return a;
}

void WriteScalar(uint8_t* texel, float value)
{
    switch (g_PixelFormat)
    {
        case kTexFormatR16:
        {
            const uint16_t v = static_cast<uint16_t>(value * 65535.0f + 0.5f);
            std::memcpy(texel, &v, 2);
            break;
        }
        case kTexFormatRHalf:
        {
            const uint16_t v = FloatToHalf(value);
            std::memcpy(texel, &v, 2);
            break;
        }
        case kTexFormatRGBAHalf:
            for (int i = 0; i < 4; ++i)
            {
                const uint16_t v = FloatToHalf(value);
                std::memcpy(texel + 2 * i, &v, 2);
            }
            break;
        default:
            *texel = static_cast<uint8_t>(value * 255.0f + 0.5f);
            break;
    }
}

void DitherLevels(uint8_t* out)
{
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
        {
            const bool on = k < 8 ? kDitherTable[j] < k : kDitherTable[j] >= 15 - k;
            out[k * 16 + j] = on ? 255 : 0;
        }
}

// The highlight table: N.H to the power 0.25 along x, roughness along y. The power of N.H depends on
// the column only and the exponent on the row only, so each is computed once per column or row
// instead of once per texel; the per-texel steps are the same operations in the same order.
struct HighlightRow
{
    float r;
    float p;
};

float HighlightColumn(int32_t x, int32_t w)
{
    return std::pow(static_cast<float>(x) / static_cast<float>(w - 1), 0.25f);
}

HighlightRow HighlightRowOf(int32_t y, int32_t h)
{
    HighlightRow row;
    row.r = static_cast<float>(y) / (static_cast<float>(h) - 0.5f);
    row.p = 10.0f / std::log2((1.0f - row.r) * 0.968f + 0.03f);
    row.p = row.p * row.p * 0.25f;
    return row;
}

float HighlightValue(float n, const HighlightRow& row, bool lastColumn)
{
    const float p = row.p;
    float v = std::pow(n, p) * (p + 2.0f) / 6.2831855f / 445.72195f;
    v = std::clamp(v, 0.0f, 1.0f);
    v = v <= 0.0031308f ? 12.92f * v : (v < 1.0f ? 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f : v);
    if (lastColumn && row.r <= 0.05f)
        v *= row.r / 0.05f;
    return v;
}

constexpr int32_t kHighlightWidth = 256;
constexpr int32_t kHighlightHeight = 64;

void FillHighlightTable(uint8_t* data, int32_t w, int32_t h, uint32_t bpp)
{
    constexpr int32_t width = kHighlightWidth, height = kHighlightHeight;
    float columns[kHighlightWidth];
    for (int32_t x = 0; x < width; ++x)
        columns[x] = HighlightColumn(x, w);
    for (int32_t y = 0; y < height; ++y)
    {
        const HighlightRow row = HighlightRowOf(y, h);
        uint8_t* line = data + static_cast<size_t>(y) * width * bpp;
        for (int32_t x = 0; x < width; ++x)
            WriteScalar(line + static_cast<size_t>(x) * bpp, HighlightValue(columns[x], row, x >= w - 1));
    }
}

TextureFormat ChooseAttenuationFormat()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t format = caps.attenuationTextureFormat;
    if (format == -1)
        format = caps.IsFormatSupported(static_cast<GraphicsFormat>(21), kUsageSample) ? kTexFormatR16 : kTexFormatR8;
    if (format != kTexFormatAlpha8 && format != kTexFormatR16 && format != kTexFormatRHalf && format != kTexFormatRGBAHalf && format != kTexFormatR8)
    {
        WarningString(FormatString("TextureFormat %d is not supported as attenuation texture, falling back to Alpha8", format).c_str());
        format = kTexFormatAlpha8;
    }
    return format;
}

template<class T>
T* MakeObject(uint32_t hideFlags)
{
    T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemTexture, kCreateObjectDefault));
    if (t == nullptr)
        return nullptr;
    t->Reset();
    t->SetHideFlags(hideFlags);
    return t;
}

template<class T>
void FillVolume(T* t, uint8_t value)
{
    if (t != nullptr && t->GetData() != nullptr)
        std::memset(t->GetData(), value, static_cast<size_t>(t->GetDataSize()));
}

TextureID IDOf(const Texture* t) { return t != nullptr ? t->GetTextureID() : 0; }

void SetBuiltinTexture(GfxDevice& device, int index, const Texture* t)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    values.textures[index].words[0] = static_cast<int32_t>(IDOf(t));
    values.textures[index].words[1] = t != nullptr ? t->GetDimension() : kTexDim2D;
    values.changed = 1;
}

void InitializeAtGraphicsStart()
{
    InitializeBuiltinTextures();
}

void StaticInitialize(void*)
{
    CallbackArray<>& callbacks = GetGlobalCallbacks().initializedEngineGraphics;
    if (!callbacks.IsRegistered(&InitializeAtGraphicsStart))
        callbacks.Register(&InitializeAtGraphicsStart);
}

void StaticCleanup(void*)
{
    GetGlobalCallbacks().initializedEngineGraphics.Unregister(&InitializeAtGraphicsStart);
    ClearBuiltinTextures();
}
} // namespace

namespace
{
// Makes the texture and lets fill write all of its texels (width x height, bpp bytes each; w and h
// are the device's sizes), then uploads it.
template<class Fill>
Texture2D* MakeBuiltinTexture(const char* name, int32_t width, int32_t height, TextureFormat format, int32_t colorSpace, bool mips, Fill&& fill)
{
    Texture2D* t = MakeObject<Texture2D>(125);
    if (t == nullptr || !t->InitTexture(width, height, format, mips ? Texture2D::kMipmapsFlag : 0u, 1, -1, 0, 2))
        return t;
    t->SetStoredColorSpaceNoApply(colorSpace);
    t->SetName(name);
    t->GetSettingsForWriting().m_Aniso = 0;
    t->UnshareTextureData();
    uint8_t* data = t->GetImageData()->GetData();
    const uint32_t bpp = GetBytesFromTextureFormat(format);
    g_PixelFormat = format;
    fill(data, t->GetGPUWidth(), t->GetGPUHeight(), bpp);
    if (mips)
        t->UpdateImageData();
    else
        t->UpdateImageDataDontTouchMipmap();
    return t;
}
} // namespace

Texture2D* CreateBuiltinTexture(const char* name, int32_t width, int32_t height, TextureFormat format, PixelFunc8 pixel, int32_t colorSpace, bool mips)
{
    return MakeBuiltinTexture(name, width, height, format, colorSpace, mips, [&](uint8_t* data, int32_t w, int32_t h, uint32_t bpp) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixel(data + (static_cast<size_t>(y) * width + x) * bpp, x, y, w, h);
    });
}

Cubemap* CreateBuiltinCubemap(const char* name, const uint8_t color[4])
{
    Cubemap* c = MakeObject<Cubemap>(61);
    if (c == nullptr || !c->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1, 0, 4))
        return c;
    c->SetStoredColorSpaceNoApply(1);
    c->SetName(name);
    c->UnshareTextureData();
    for (int32_t face = 0; face < 6; ++face)
        std::memcpy(c->GetImageData()->GetImageData(face), color, 4);
    c->UpdateImageDataDontTouchMipmap();
    c->SetWrapMode(1);
    c->ApplySettings();
    return c;
}

void InitializeBuiltinTextures()
{
    BuiltinSet& s = g_Set;
    if (s.created)
        return;
    s.created = true;
    const GraphicsCaps& caps = GetGraphicsCaps();

    s.normalMap = CreateBuiltinTexture("VivovNormalMap", 4, 4, kTexFormatRGBA32, [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { Fill(t, 127, 127, 255, 255); }, 0, false);
    s.white = CreateBuiltinTexture("VivovWhite", 4, 4, kTexFormatRGBA32, [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { Fill(t, 255, 255, 255, 255); }, 1, false);
    s.black = CreateBuiltinTexture("VivovBlack", 4, 4, kTexFormatRGBA32, [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { Fill(t, 0, 0, 0, 0); }, 1, false);
    s.randomRotation = CreateBuiltinTexture(
        "VivovRandomRotation", 16, 16, kTexFormatRGBA32,
        [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) {
            const uint32_t tmp = g_X ^ (g_X << 11);
            g_X = g_Y;
            g_Y = g_Z;
            g_Z = g_W;
            g_W = g_W ^ (g_W >> 19) ^ tmp ^ (tmp >> 8);
            const float angle = static_cast<float>(g_W & 0x7FFFFFu) * 1.19209304e-7f * 6.2831855f;
            const float c = std::cos(angle), sn = std::sin(angle);
            Fill(t, ToByte(c / 2 + 0.5f), ToByte(0.5f - sn / 2), ToByte(sn / 2 + 0.5f), ToByte(c / 2 + 0.5f));
        },
        0, false);
    s.red = CreateBuiltinTexture("VivovRed", 4, 4, kTexFormatRGBA32, [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { Fill(t, 255, 0, 0, 0); }, 1, true);
    s.grey = CreateBuiltinTexture("VivovGrey", 4, 4, kTexFormatRGBA32, [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { Fill(t, 127, 127, 127, 127); }, 1, false);
    s.linearGrey = CreateBuiltinTexture("VivovLinearGrey", 4, 4, kTexFormatRGBA32,
                                        [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { Fill(t, 127, 127, 127, 127); }, 0, false);
    s.grayscaleRamp = CreateBuiltinTexture("VivovGrayscaleRamp", 256, 2, kTexFormatRGBA32,
                                           [](uint8_t* t, int32_t x, int32_t, int32_t, int32_t) {
                                               const uint8_t v = static_cast<uint8_t>(x);
                                               Fill(t, v, v, v, v);
                                           },
                                           0, false);
    if (s.grayscaleRamp != nullptr)
        s.grayscaleRamp->SetWrapMode(1);
    s.halo = CreateBuiltinTexture("VivovHalo", 64, 64, kTexFormatAlpha8,
                                  [](uint8_t* t, int32_t x, int32_t y, int32_t w, int32_t h) {
                                      const float hw = static_cast<float>(w / 2), hh = static_cast<float>(h / 2);
                                      const float dx = (static_cast<float>(x) - hw + 0.5f) / hw;
                                      const float dy = (static_cast<float>(y) - hh + 0.5f) / hh;
                                      *t = static_cast<uint8_t>((1.0f - std::min(dx * dx + dy * dy, 1.0f)) * 255.0f + 0.5f);
                                  },
                                  0, false);
    if (s.halo != nullptr)
        s.halo->SetWrapMode(1);
    s.attenuation = CreateBuiltinTexture("VivovAttenuation", 1024, 1, ChooseAttenuationFormat(),
                                         [](uint8_t* t, int32_t x, int32_t, int32_t w, int32_t) {
                                             const float a = x < w - 1 ? Attenuation(static_cast<float>(x) / static_cast<float>(w)) : 0.0f;
                                             WriteScalar(t, a);
                                         },
                                         0, false);
    if (s.attenuation != nullptr)
        s.attenuation->SetWrapMode(1);
    const uint8_t black[4] = {0, 0, 0, 0};
    s.blackCube = CreateBuiltinCubemap("VivovBlackCube", black);
    s.default2D = CreateBuiltinTexture("VivovDefault2D", 16, 16, kTexFormatRGBA32,
                                       [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { Fill(t, 128, 128, 128, 128); }, 1, false);
    if (caps.has3DTextures)
    {
        s.default3D = MakeObject<Texture3D>(61);
        if (s.default3D != nullptr && s.default3D->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        {
            s.default3D->SetName("VivovDefault3D");
            s.default3D->SetStoredColorSpaceNoApply(1);
            FillVolume(s.default3D, 128);
            s.default3D->UploadTexture();
        }
    }
    if ((caps.shaderCaps & kShaderCaps2DArray) != 0)
    {
        s.default2DArray = MakeObject<Texture2DArray>(61);
        if (s.default2DArray != nullptr && s.default2DArray->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        {
            s.default2DArray->SetName("VivovDefault2DArray");
            s.default2DArray->SetStoredColorSpaceNoApply(1);
            FillVolume(s.default2DArray, 128);
            s.default2DArray->UploadTexture();
        }
    }
    if ((caps.shaderCaps & kShaderCapsCubeArray) != 0)
    {
        s.defaultCubeArray = MakeObject<CubemapArray>(61);
        if (s.defaultCubeArray != nullptr && s.defaultCubeArray->InitTexture(1, 1, kTexFormatRGBA32, false))
        {
            s.defaultCubeArray->SetName("VivovDefaultCubeArray");
            s.defaultCubeArray->SetStoredColorSpaceNoApply(1);
            FillVolume(s.defaultCubeArray, 128);
            s.defaultCubeArray->UploadTexture();
        }
    }
    const uint8_t grey[4] = {128, 128, 128, 128};
    s.defaultCube = CreateBuiltinCubemap("VivovDefaultCube", grey);

    // The default table and environments.
    s.defaults[2] = IDOf(s.default2D);
    s.defaults[3] = IDOf(s.default3D);
    s.defaults[4] = IDOf(s.defaultCube);
    s.defaults[5] = IDOf(s.default2DArray);
    s.defaults[6] = IDOf(s.defaultCubeArray);
    const FastPropertyName envName("default TexEnvs");
    for (int d = 0; d < 7; ++d)
        s.envs[d] = BuiltinTexEnv{s.defaults[d], d, 0, envName.index};
    s.extraEnv = BuiltinTexEnv{IDOf(s.default2D), 2, 1, envName.index};

    // Dither masks: 16 levels of 4 x 4 texels.
    // Rows of 4 one-byte texels, level after level: the texels are the 256 level bytes in order.
    s.ditherMask2D = MakeBuiltinTexture("VivovDitherMask2D", 4, 64, kTexFormatAlpha8, 0, false,
                                        [](uint8_t* data, int32_t, int32_t, uint32_t) { DitherLevels(data); });
    if (s.ditherMask2D != nullptr)
    {
        s.ditherMask2D->SetHideFlags(61);
        s.ditherMask2D->GetSettingsForWriting().m_FilterMode = 0;
        s.ditherMask2D->GetSettingsForWriting().m_Aniso = 0;
        s.ditherMask2D->ApplySettings();
    }
    if (caps.has3DTextures)
    {
        s.ditherMask3D = MakeObject<Texture3D>(61);
        if (s.ditherMask3D != nullptr && s.ditherMask3D->InitTexture(4, 4, 16, kTexFormatAlpha8, false))
        {
            s.ditherMask3D->SetName("VivovDitherMask3D");
            DitherLevels(s.ditherMask3D->GetData());
            s.ditherMask3D->GetSettingsForWriting().m_FilterMode = 0;
            s.ditherMask3D->GetSettingsForWriting().m_Aniso = 0;
            s.ditherMask3D->UploadTexture();
        }
    }
    const TextureFormat nhx = caps.IsFormatSupported(static_cast<GraphicsFormat>(21), kUsageSample) ? kTexFormatR16 : kTexFormatR8;
    s.nhxRoughness = MakeBuiltinTexture("VivovNHxRoughness", kHighlightWidth, kHighlightHeight, nhx, 0, false, &FillHighlightTable);
    if (s.nhxRoughness != nullptr)
        s.nhxRoughness->SetWrapMode(1);
    // Dimension "any" samples the 2D default; its environment keeps no texture.
    s.defaults[1] = IDOf(s.default2D);
    BindBuiltinTextureProperties();
}

void BindBuiltinTextureProperties()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    const BuiltinSet& s = g_Set;
    const Texture* table[23] = {s.white,      s.black,         s.red,         s.grey,          s.grey,           s.linearGrey,
                                s.linearGrey, s.grayscaleRamp, s.grayscaleRamp, s.normalMap,   s.blackCube,      s.black,
                                s.black,      s.black,         s.white,       s.black,         s.black,          s.black,
                                s.ditherMask3D, s.ditherMask2D, s.randomRotation, s.nhxRoughness, s.blackCube};
    for (int i = 0; i < 23; ++i)
        SetBuiltinTexture(*device, i, table[i]);
}

void ClearBuiltinTextures()
{
    g_Set = BuiltinSet();
    g_X = 0;
    g_Y = 1;
    g_Z = 0x6C078966u;
    g_W = 0x714ACB3Fu;
}

Texture2D* GetWhiteTexture() { return g_Set.white; }
Texture2D* GetBlackTexture() { return g_Set.black; }
Texture2D* GetAttenuationTexture() { return g_Set.attenuation; }
Texture2D* GetHaloTexture() { return g_Set.halo; }
Cubemap* GetBlackCubeTexture() { return g_Set.blackCube; }
TextureID GetBlackTextureID() { return IDOf(g_Set.black); }
TextureID GetBlackCubeTextureID() { return IDOf(g_Set.blackCube); }

TextureID GetDefaultTexture(int32_t dimension)
{
    return dimension >= 0 && dimension < 7 ? g_Set.defaults[dimension] : 0;
}

const BuiltinTexEnv& GetDefaultTexEnv(int32_t dimension, bool extra)
{
    static const BuiltinTexEnv kNone;
    if (extra)
        return g_Set.extraEnv;
    return dimension >= 0 && dimension < 7 ? g_Set.envs[dimension] : kNone;
}

Texture2D* FindBuiltinTexture2D(const char* name)
{
    const BuiltinSet& s = g_Set;
    Texture2D* all[] = {s.normalMap, s.white,       s.black,     s.randomRotation, s.red,         s.grey,         s.linearGrey,
                        s.grayscaleRamp, s.halo, s.attenuation, s.default2D,      s.ditherMask2D, s.nhxRoughness};
    for (Texture2D* t : all)
        if (t != nullptr && strcmp(t->GetName(), name) == 0)
            return t;
    return nullptr;
}

void RegisterBuiltinTexturesStaticInit()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, &StaticInitialize, &StaticCleanup, 0, nullptr);
}
} // namespace builtintex
