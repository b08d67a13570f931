#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

namespace
{
std::vector<std::string>* s_LookupLog = nullptr;

// A null device with the shader system started: property names, keywords, the global sheet.
struct LookupFixture : ::testing::Test
{
    std::vector<std::string> log;
    ShaderPropertySheet material{kMemShader};
    ShaderPropertySheet* global = nullptr;

    void SetUp() override
    {
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
        global = GetGlobalShaderProperties();
        ASSERT_NE(nullptr, InitializeNullGfxDeviceTestDouble());
        s_LookupLog = &log;
        SetLogEntryHook([](const LogEntryData& e) {
            if (s_LookupLog != nullptr && e.message != nullptr)
                s_LookupLog->push_back(e.message);
        });
    }
    void TearDown() override
    {
        SetLogEntryHook(nullptr);
        s_LookupLog = nullptr;
        DestroyGfxDevice();
        CleanupShaderKitModule();
        CleanupPropertyNameRegistry();
    }
    static int32_t Id(const char* name) { return FastPropertyName(name).index; }
    void SetBuiltinTexture(const char* name, int32_t texture, int32_t dimension)
    {
        BuiltinTextureValue& t = GetGfxDevice().GetBuiltinParamValuesForWriting().textures[Id(name) & kPropertyNameIndexMask];
        t.words[0] = texture;
        t.words[1] = dimension;
    }
};

// Records the targets and clears of the render-pass emulation.
class RecordingThreadableDevice : public GfxThreadableDevice
{
public:
    RecordingThreadableDevice() : GfxThreadableDevice(kMemGfxDevice) {}
    std::vector<std::string> calls;
    void Clear(uint32_t flags, const float*, float, uint32_t) override { calls.push_back("Clear " + std::to_string(flags)); }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        std::string call = "SetRenderTargets";
        for (uint32_t i = 0; i < setup.colorCount; ++i)
            call += " " + std::to_string(setup.colors[i]->textureID) + ":" + std::to_string(setup.colorLoad[i]) + "/" + std::to_string(setup.colorStore[i]);
        calls.push_back(call);
        GfxThreadableDevice::SetRenderTargetsImpl(setup);
    }
};
} // namespace

TEST_F(LookupFixture, ValuesResolveSheetThenGlobalThenBuiltinThenDefault)
{
    const float mine[4] = {1, 2, 3, 4};
    const float theirs[4] = {5, 6, 7, 8};
    material.SetVector(FastPropertyName("_Color"), mine);
    global->SetVector(FastPropertyName("_Color"), theirs);
    global->SetVector(FastPropertyName("_Tint"), theirs);
    global->SetFloat(FastPropertyName("_Cutoff"), 0.25f);

    PropertyLookupResult r = FindVectorProperty(&material, global, Id("_Color"));
    EXPECT_EQ(kLookupFirstSheet, r.source);
    EXPECT_EQ(1.0f, static_cast<const float*>(r.value)[0]);
    r = FindVectorProperty(&material, global, Id("_Tint"));
    EXPECT_EQ(kLookupGlobalSheet, r.source);
    EXPECT_EQ(5.0f, static_cast<const float*>(r.value)[0]);
    r = FindFloatProperty(&material, global, Id("_Cutoff"));
    EXPECT_EQ(kLookupGlobalSheet, r.source);
    EXPECT_EQ(0.25f, *static_cast<const float*>(r.value));
    // A vector of that name is not a float.
    EXPECT_EQ(kLookupDefault, FindFloatProperty(&material, global, Id("_Color")).source);

    // Built-in ids read the device, whatever the function's own type.
    GetGfxDevice().GetBuiltinParamValuesForWriting().vectors[Id("_Time") & kPropertyNameIndexMask] = {9, 9, 9, 9};
    r = FindFloatProperty(&material, global, Id("_Time"));
    EXPECT_EQ(kLookupBuiltin, r.source);
    EXPECT_EQ(Id("_Time") & kPropertyNameIndexMask, r.index);
    EXPECT_EQ(9.0f, static_cast<const float*>(r.value)[0]);
    r = FindMatrixProperty(&material, global, Id("vivov_MatrixV"));
    EXPECT_EQ(kLookupBuiltin, r.source);
    EXPECT_EQ(1, r.index);

    // No name and unknown names.
    for (auto find : {&FindFloatProperty, &FindVectorProperty, &FindMatrixProperty, &FindBufferProperty})
    {
        EXPECT_EQ(kLookupNoName, find(&material, global, -1).source);
        r = find(&material, global, Id("_Nowhere"));
        EXPECT_EQ(kLookupDefault, r.source);
        EXPECT_EQ(-1, r.index);
        EXPECT_EQ(1, r.arrayLength);
    }
    const float* identity = static_cast<const float*>(FindMatrixProperty(nullptr, nullptr, Id("_Nowhere")).value);
    EXPECT_EQ(1.0f, identity[0]);
    EXPECT_EQ(0.0f, identity[1]);
}

TEST_F(LookupFixture, TexturesFallBackToBuiltinsAndDefaults)
{
    SetBuiltinTexture("black", 77, kTexDim2D);
    SetDefaultTextureForDimension(kTexDim2D, 55, false);
    SetDefaultTextureForDimension(kTexDimCube, 66, false);

    // Material texture with no texture but the fall-back "black": the built-in black texture, not
    // the global sheet's texture of the same name.
    ShaderTextureSlot declared;
    MakeTextureDefault("black", kTexDim2D, declared);
    EXPECT_EQ(Id("black"), declared.defaultTextureName);
    material.SetTextureSlot(FastPropertyName("_MainTex"), declared);
    global->SetTextureByID(FastPropertyName("_MainTex"), 12, kTexDim2D, 0);
    PropertyLookupResult r = FindTextureProperty(&material, global, Id("_MainTex"), kTexDim2D, false);
    EXPECT_EQ(kLookupBuiltin, r.source);
    EXPECT_EQ(77, static_cast<const BuiltinTextureValue*>(r.value)->words[0]);

    // A material texture of the wrong dimension without a fall-back is skipped; the global sheet
    // has none of that dimension either: the default texture of the requested dimension.
    material.SetTextureByID(FastPropertyName("_Cube"), 13, kTexDim2D, 0);
    r = FindTextureProperty(&material, global, Id("_Cube"), kTexDimCube, false);
    EXPECT_EQ(kLookupDefault, r.source);
    EXPECT_EQ(66, static_cast<const ShaderTextureSlot*>(r.value)->textureID);
    // Any dimension accepts it.
    r = FindTextureProperty(&material, global, Id("_Cube"), kTexDimAny, false);
    EXPECT_EQ(kLookupFirstSheet, r.source);
    EXPECT_EQ(13, static_cast<const ShaderTextureSlot*>(r.value)->textureID);
    // Global sheet second.
    global->SetTextureByID(FastPropertyName("_Grab"), 14, kTexDim2D, 0);
    EXPECT_EQ(kLookupGlobalSheet, FindTextureProperty(&material, global, Id("_Grab"), kTexDim2D, false).source);
    // No name: the default texture (source 4), never source 3.
    EXPECT_EQ(kLookupDefault, FindTextureProperty(&material, global, -1, kTexDim2D, false).source);
    // A built-in texture id of the other dimension is not used.
    EXPECT_EQ(kLookupDefault, FindTextureProperty(nullptr, nullptr, Id("black"), kTexDimCube, false).source);
    EXPECT_EQ(kLookupBuiltin, FindTextureProperty(nullptr, nullptr, Id("black"), kTexDimAny, false).source);
    SetDefaultTextureForDimension(kTexDim2D, 0, false);
    SetDefaultTextureForDimension(kTexDimCube, 0, false);
}

TEST_F(LookupFixture, SamplerBindingChecksMultisampling)
{
    SetDefaultTextureForDimension(kTexDim2D, 55, false);
    ShaderTextureSlot msaa;
    msaa.textureID = 21;
    msaa.boundDimension = kTexDim2D;
    msaa.multisampled = 1;
    TextureBinding binding;
    BindTextureToSampler(msaa, 3, 4, false, binding);
    EXPECT_EQ(3, binding.textureUnit);
    EXPECT_EQ(4, binding.samplerIndex);
    EXPECT_EQ(1, binding.multisampled);
    EXPECT_EQ(55, binding.textureID);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(0u, log[0].find("A multisampled texture being bound to a non-multisampled sampler."));
    ShaderTextureSlot plain = msaa;
    plain.multisampled = 0;
    BindTextureToSampler(plain, 0, 0, true, binding);
    EXPECT_EQ(0u, log[1].find("A non-multisampled texture being bound to a multisampled sampler."));
    BindTextureToSampler(plain, 0, 0, false, binding);
    EXPECT_EQ(21, binding.textureID);
    plain.textureID = 0;
    BindTextureToSampler(plain, 0, 0, false, binding);
    EXPECT_EQ(55, binding.textureID);
    EXPECT_EQ(2u, log.size());
    SetDefaultTextureForDimension(kTexDim2D, 0, false);
}

TEST_F(LookupFixture, TimeParameters)
{
    SetBuiltinTimeParameters(2.0f, 0.5f, 0.0f);
    const BuiltinShaderParamValues& b = GetGfxDevice().GetBuiltinParamValues();
    const int t = Id("_Time") & kPropertyNameIndexMask;
    EXPECT_FLOAT_EQ(0.1f, b.vectors[t].x);
    EXPECT_FLOAT_EQ(6.0f, b.vectors[t].w);
    EXPECT_FLOAT_EQ(1.5f, b.vectors[Id("_LastTime") & kPropertyNameIndexMask].y);
    EXPECT_FLOAT_EQ(std::sin(0.25f), b.vectors[Id("_SinTime") & kPropertyNameIndexMask].x);
    EXPECT_FLOAT_EQ(std::fmod(8.0f, 3.1415927f), b.vectors[Id("_PiTime") & kPropertyNameIndexMask].w);
    const BuiltinVectorValue& dt = b.vectors[Id("vivov_DeltaTime") & kPropertyNameIndexMask];
    EXPECT_FLOAT_EQ(0.2f, dt.x);
    EXPECT_FLOAT_EQ(5.0f, dt.y);
    EXPECT_FLOAT_EQ(0.005f, dt.z);
    EXPECT_FLOAT_EQ(200.0f, dt.w);
    EXPECT_EQ(1, b.changed);
}

TEST_F(LookupFixture, RenderPassBindsInputAttachmentsAsGlobalTextures)
{
    RecordingThreadableDevice device;
    EXPECT_EQ(Id("_VivovFBInput0"), device.GetFramebufferInputPropertyID(0));
    EXPECT_EQ(Id("_VivovFBInput7"), device.GetFramebufferInputPropertyID(7));
    RenderSurfaceBase* a = device.CreateRenderColorSurface(31, 16, 16, 1, 1, kTexDim2D, 8, 0);
    RenderSurfaceBase* b = device.CreateRenderColorSurface(32, 16, 16, 1, 1, kTexDim2D, 8, 0);
    RenderPassSetup pass;
    for (RenderSurfaceBase* s : {a, b})
    {
        RenderPassAttachment att;
        att.surface = s;
        att.loadAction = 1;  // clear
        att.storeAction = 3; // don't care
        pass.attachments.push_back(att);
    }
    RenderPassSubPass first;
    first.colors.push_back(0);
    RenderPassSubPass second;
    second.colors.push_back(1);
    second.inputs.push_back(0);
    pass.subPasses.push_back(first);
    pass.subPasses.push_back(second);

    device.BeginRenderPass(pass);
    EXPECT_EQ(nullptr, global->GetTextureSlot(FastPropertyName("_VivovFBInput0")));
    device.NextSubPass();
    device.EndRenderPass(pass);
    // Attachment 0 is read later, so it is stored; attachment 1 is not needed after the pass.
    const std::vector<std::string> expected = {"SetRenderTargets 31:1/0", "Clear 1", "SetRenderTargets 32:1/3", "Clear 1"};
    EXPECT_EQ(expected, device.calls);
    const ShaderTextureSlot* input = global->GetTextureSlot(FastPropertyName("_VivovFBInput0"));
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(31, input->textureID);
    EXPECT_EQ(kTexDim2D, input->boundDimension);
    device.DestroyRenderSurface(a);
    device.DestroyRenderSurface(b);
}
