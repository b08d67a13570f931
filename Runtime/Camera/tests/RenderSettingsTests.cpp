// Render settings: the consistency rules, what ApplyAll writes into the device's built-in values and
// the global keywords, the ambient probe modes, and the conversion of old stored forms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "serialization/SerializationTypes.h"
#include "tests/support/ConvertingReadHelpers.h"

namespace
{
// Stored forms of older or partial data.
struct StoredResolution
{
    int32_t m_DefaultReflectionResolution = 0;
    float m_LinearFogStart = 5.0f, m_LinearFogEnd = 5.0f;
    int32_t m_ReflectionBounces = 9;
    static const char* GetTypeString() { return "RenderSettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(9);
        t.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
        t.Transfer(m_LinearFogStart, "m_LinearFogStart");
        t.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
        t.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    }
};

struct StoredMode
{
    int32_t m_AmbientMode = 4;
    static const char* GetTypeString() { return "RenderSettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(9);
        t.Transfer(m_AmbientMode, "m_AmbientMode");
    }
};

struct StoredColors
{
    ColorRGBAf m_AmbientEquatorColor{0.5f, 0.5f, 0.5f, 1.0f};
    ColorRGBAf m_AmbientGroundColor{0.5f, 0.5f, 0.5f, 1.0f};
    static const char* GetTypeString() { return "RenderSettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(9);
        t.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
        t.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    }
};

struct StoredVersion1
{
    ColorRGBAf m_AmbientLight{0.2f, 0.4f, 0.6f, 1.0f};
    float m_AmbientIntensity = 1.0f;
    ColorRGBAf m_MixedShadowColor{0.1f, 0.2f, 0.3f, 1.0f};
    static const char* GetTypeString() { return "RenderSettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(m_AmbientLight, "m_AmbientLight");
        t.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
        t.Transfer(m_MixedShadowColor, "m_MixedShadowColor");
    }
};

class RenderSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!BuiltinShaderParamNamesExist())
            InitializeBuiltinShaderParamNames();
        if (!ShaderKeywordMap::IsInitialized())
            ShaderKeywordMap::Initialize();
        if (GetPassStateContextPtr() == nullptr)
            CreatePassStateContext();
        m_Device = new GfxDevice(kMemGfxDevice);
        SetGfxDevice(m_Device);
        m_Settings = static_cast<RenderSettings*>(
            Object::Produce(TypeOf<RenderSettings>(), TypeOf<RenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        DeleteObject(m_Settings);
        SetGfxDevice(nullptr);
        delete m_Device;
    }
    BuiltinVectorValue Vector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return m_Device->GetBuiltinParamValues().vectors[index];
    }
    GfxDevice* m_Device = nullptr;
    RenderSettings* m_Settings = nullptr;
};

TEST_F(RenderSettingsTest, ConsistencyRoundsTheReflectionResolutionAndSeparatesTheFogRange)
{
    const struct
    {
        int32_t in, out;
    } resolutions[] = {{100, 128}, {96, 128}, {3000, 2048}, {0, 16}, {1, 16}, {256, 256}, {-5, 16}};
    for (const auto& r : resolutions)
    {
        StoredResolution stored;
        stored.m_DefaultReflectionResolution = r.in;
        ASSERT_TRUE(ConvertInto(*m_Settings, stored));
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->GetDefaultReflectionResolution(), r.out) << r.in;
        EXPECT_FLOAT_EQ(m_Settings->GetLinearFogEnd(), 5.01f);
        EXPECT_EQ(m_Settings->GetReflectionBounces(), 5);
    }
}

// The plain light and shadow defaults and the halo falloff are the built-in textures on the global
// sheet; a draw without a light or shadow map reads full attenuation and no shadow.
int g_TestColorSpace = kGammaColorSpace;

// The deferred paths light with the ambient colour in the project's colour space: a linear project
// takes red, green and blue from sRGB (alpha unchanged).
TEST_F(RenderSettingsTest, TheDeferredAmbientIsTheAmbientColourInTheProjectsColourSpace)
{
    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.04f, 1.0f, 0.25f));
    const struct
    {
        int colorSpace;
        float r, g, b, a;
    } cases[] = {{kGammaColorSpace, 0.5f, 0.04f, 1.0f, 0.25f}, {kLinearColorSpace, 0.21404f, 0.0030960f, 1.0f, 0.25f}};
    for (const auto& c : cases)
    {
        g_TestColorSpace = c.colorSpace;
        SetActiveColorSpaceProvider([] { return g_TestColorSpace; });
        SetDeferredAmbient(*m_Device);
        const BuiltinVectorValue v = Vector("vivov_Ambient");
        EXPECT_NEAR(c.r, v.x, 1e-4f) << c.colorSpace;
        EXPECT_NEAR(c.g, v.y, 1e-6f) << c.colorSpace;
        EXPECT_FLOAT_EQ(c.b, v.z) << c.colorSpace;
        EXPECT_FLOAT_EQ(c.a, v.w) << c.colorSpace;
    }
    SetActiveColorSpaceProvider(nullptr);
}

TEST_F(RenderSettingsTest, ApplyAllBindsTheBuiltinLightShadowAndHaloTextures)
{
    const bool ownRegistry = !PropertyNameRegistryExists();
    if (ownRegistry)
        InitializePropertyNameRegistry();
    builtintex::InitializeBuiltinTextures();
    ASSERT_NE(builtintex::GetHaloTexture(), nullptr);
    m_Settings->ApplyAll();
    ShaderPropertySheet* sheet = GetGlobalShaderProperties();
    ASSERT_NE(sheet, nullptr);
    const struct
    {
        const char* name;
        Texture2D* texture;
    } expected[] = {{"_HaloFalloff", builtintex::GetHaloTexture()},
                    {"_LightTextureB0", builtintex::GetAttenuationTexture()},
                    {"_LightTexture0", builtintex::GetWhiteTexture()},
                    {"_ShadowMapTexture", builtintex::GetWhiteTexture()}};
    for (const auto& e : expected)
    {
        const ShaderTextureSlot* slot = sheet->GetTextureSlot(FastPropertyName(e.name));
        ASSERT_NE(slot, nullptr) << e.name;
        EXPECT_EQ(slot->textureID, static_cast<int32_t>(e.texture->GetTextureID())) << e.name;
    }
    builtintex::ClearBuiltinTextures();
    if (ownRegistry)
        CleanupPropertyNameRegistry();
}

// The default spot cookie is the built-in "Soft.psd": a reset takes its listed instance ID without
// loading anything; applying loads it when that does not resolve; no lookup leaves it none.
std::vector<bool> g_CookieLookups;
int32_t g_CookieID = 0;

TEST_F(RenderSettingsTest, TheDefaultSpotCookieIsTheBuiltinSoftTexture)
{
    Texture2D* cookie = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    cookie->Reset();
    g_CookieID = cookie->GetInstanceID();
    g_CookieLookups.clear();
    SetBuiltinTextureLookup([](const char* name, bool load) -> int32_t {
        g_CookieLookups.push_back(load);
        // Listed under a reserved ID that has no object yet; loading makes the texture.
        return std::strcmp(name, "Soft.psd") != 0 ? 0 : (load ? g_CookieID : g_CookieID + 1000);
    });
    m_Settings->Reset();
    EXPECT_EQ(g_CookieID + 1000, m_Settings->GetSpotCookie());
    EXPECT_EQ(std::vector<bool>{false}, g_CookieLookups);
    m_Settings->ApplyAll();
    EXPECT_EQ(g_CookieID, m_Settings->GetSpotCookie());
    EXPECT_EQ(static_cast<int32_t>(cookie->GetTextureID()), m_Settings->GetSpotCookieTextureID());
    m_Settings->ApplyAll(); // resolved now: no further lookup
    EXPECT_EQ((std::vector<bool>{false, true}), g_CookieLookups);

    SetBuiltinTextureLookup(nullptr);
    m_Settings->Reset();
    EXPECT_EQ(0, m_Settings->GetSpotCookie());
    EXPECT_EQ(0, m_Settings->GetSpotCookieTextureID());
    DeleteObject(cookie);
}

TEST_F(RenderSettingsTest, ApplyAllWritesFogAmbientAndKeywords)
{
    PassStateContext& context = *GetPassStateContextPtr();
    // Fog off: the far defaults and no keyword.
    context.keywords.Enable(17);
    m_Settings->ApplyAll();
    EXPECT_EQ(Vector("vivov_FogStart").x, 10000.0f);
    EXPECT_EQ(Vector("vivov_FogEnd").w, 20000.0f);
    EXPECT_EQ(Vector("vivov_FogDensity").y, 0.0f);
    EXPECT_FALSE(context.keywords.IsEnabled(17) || context.keywords.IsEnabled(18) || context.keywords.IsEnabled(19));

    m_Settings->SetFogDensity(0.5f);
    m_Settings->SetFogEnabled(true); // mode 3: exponential squared
    EXPECT_TRUE(context.keywords.IsEnabled(19));
    const BuiltinVectorValue params = Vector("vivov_FogParams");
    EXPECT_FLOAT_EQ(params.x, 0.5f * 1.2011224f);
    EXPECT_FLOAT_EQ(params.y, 0.5f * 1.442695f);
    EXPECT_EQ(params.z, 0.0f);

    // A second settings object that is not the scene's changes nothing.
    RenderSettings* other = static_cast<RenderSettings*>(
        Object::Produce(TypeOf<RenderSettings>(), TypeOf<RenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    other->Reset();
    other->ApplyAll();
    EXPECT_TRUE(context.keywords.IsEnabled(19));
    DeleteObject(other);

    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    m_Settings->SetAmbientShaderParameters(*m_Device);
    // Gamma colour space here (no player settings): colours as stored, the legacy ambient halved.
    EXPECT_FLOAT_EQ(Vector("vivov_AmbientSky").y, 0.25f);
    EXPECT_FLOAT_EQ(Vector("glstate_lightmodel_ambient").x, 0.25f);
    EXPECT_FLOAT_EQ(Vector("vivov_ShadowColor").z, 0.627f);
    EXPECT_EQ(Vector("vivov_IndirectSpecColor").w, 1.0f);
    EXPECT_TRUE(m_Device->GetBuiltinParamValues().changed);
}

TEST_F(RenderSettingsTest, AmbientProbeModes)
{
    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    m_Settings->UpdateAmbientProbe(); // skybox mode without a skybox: flat sky colour, no intensity
    const float linear = GammaToLinearSpace(0.5f);
    EXPECT_FLOAT_EQ(m_Settings->GetAmbientProbeInUse().sh[0], linear);
    EXPECT_FLOAT_EQ(m_Settings->GetAmbientProbeInUse().sh[9], linear);
    EXPECT_EQ(m_Settings->GetAmbientProbeInUse().sh[1], 0.0f);

    m_Settings->GetAmbientProbeForWriting().sh[4] = 3.0f;
    StoredMode custom;
    ASSERT_TRUE(ConvertInto(*m_Settings, custom));
    m_Settings->UpdateAmbientProbe();
    EXPECT_EQ(m_Settings->GetAmbientProbeInUse().sh[4], 3.0f);

    // Gradient: a uniform colour projects to (nearly) its constant term only.
    StoredMode gradient;
    gradient.m_AmbientMode = 1;
    ASSERT_TRUE(ConvertInto(*m_Settings, gradient));
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    m_Settings->SetAmbientSkyColor(grey);
    StoredColors colors;
    ASSERT_TRUE(ConvertInto(*m_Settings, colors));
    m_Settings->UpdateAmbientProbe();
    const SphericalHarmonicsL2& probe = m_Settings->GetAmbientProbeInUse();
    EXPECT_GT(probe.sh[0], 0.0f);
    for (int k = 1; k < 9; ++k)
        EXPECT_NEAR(probe.sh[k], 0.0f, 1e-3f) << k;
}

TEST_F(RenderSettingsTest, AVersionOneSceneLoadsAsFlatAmbientWithTheOldColour)
{
    StoredVersion1 old;
    ASSERT_TRUE(ConvertInto(*m_Settings, old));
    EXPECT_EQ(m_Settings->GetAmbientMode(), 3);
    EXPECT_FLOAT_EQ(m_Settings->GetAmbientSkyColor().g, 0.4f);
    EXPECT_FLOAT_EQ(m_Settings->GetAmbientEquatorColor().g, 0.4f);
    EXPECT_FLOAT_EQ(m_Settings->GetAmbientGroundColor().b, 0.6f);
    EXPECT_FLOAT_EQ(m_Settings->GetSubtractiveShadowColor().g, 0.2f);
    EXPECT_FALSE(m_Settings->GetUseRadianceAmbientProbe());
    EXPECT_FLOAT_EQ(ExpSquaredFogFactor(0.5f, 2.0f), 1.0f - std::exp(-1.0f));
}
} // namespace
