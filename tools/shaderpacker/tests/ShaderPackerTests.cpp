// Shaders written by the packer and loaded by the engine: platform entries, runtime shader, variant
// choice by keywords, queue names; materials over them: stored form, copy on write, state hash.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "serialization/CachedWriter.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryWrite.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "tools/shaderpacker/ShaderDescription.h"
#include "tools/shaderpacker/ShaderPacker.h"

namespace
{
std::vector<std::string>* s_PackerLog = nullptr;

// The object system with the shader classes bound.
class PackerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        BindBaseClasses();
        RegisterShaderClass();
        RegisterShaderVariantCollectionClass();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        ManagerContext::Initialize();
    }
};
::testing::Environment* const g_PackerEnvironment = ::testing::AddGlobalTestEnvironment(new PackerEnvironment);

struct PackerFixture : ::testing::Test
{
    std::vector<std::string> log;

    void SetUp() override
    {
        InitializePropertyNameRegistry();
        ShaderTagRegistry::Initialize();
        InitializeShaderKitModule();
        ASSERT_NE(nullptr, InitializeNullGfxDeviceTestDouble());
        s_PackerLog = &log;
        SetLogEntryHook([](const LogEntryData& e) {
            if (s_PackerLog != nullptr && e.message != nullptr)
                s_PackerLog->push_back(e.message);
        });
    }
    void TearDown() override
    {
        SetLogEntryHook(nullptr);
        s_PackerLog = nullptr;
        DestroyGfxDevice();
        CleanupShaderKitModule();
        ShaderTagRegistry::Cleanup();
        CleanupPropertyNameRegistry();
    }

    template<class T>
    static T* Make()
    {
        Object* o = ProduceNativeObject<T>(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(o);
        return static_cast<T*>(o);
    }
};

std::vector<uint8_t> Entry(const char* code, std::vector<const char*> keywords)
{
    SubProgramBlobWriter w;
    w.gpuProgramType = 4;
    w.keywords = std::move(keywords);
    w.code.assign(code, code + std::strlen(code));
    w.sourceMap = 1;
    w.bindings = {{0, 0}};
    w.blocks.push_back(SubProgramBlobWriter::Block{"", 0, {{"_Color", 0, 1, 4, 0, 0, 0}}, {}});
    w.resources.push_back(SubProgramBlobWriter::Resource{"_MainTex", kBlobResourceTexture, 0, 0, 2u << 1});
    return w.Write();
}

// One sub-shader, one pass; each variant's vertex and fragment records name the same entry.
SerializedShader MakeForm(const char* name, size_t variants, const char* blendProperty = nullptr)
{
    SerializedShader form;
    form.m_Name = core::string(name);
    SerializedProperty color;
    color.m_Name = core::string("_Color");
    color.m_Type = SerializedProperty::kColor;
    for (float& v : color.m_DefValue)
        v = 1.0f;
    form.m_PropInfo.m_Props.push_back(color);
    SerializedProperty texture;
    texture.m_Name = core::string("_MainTex");
    texture.m_Type = SerializedProperty::kTexture;
    texture.m_DefTexture.m_DefaultName = core::string("white");
    texture.m_DefTexture.m_TexDim = 2;
    form.m_PropInfo.m_Props.push_back(texture);
    SerializedProperty other;
    other.m_Name = core::string("_Other");
    other.m_Type = SerializedProperty::kFloat;
    form.m_PropInfo.m_Props.push_back(other);
    if (blendProperty != nullptr)
    {
        SerializedProperty blend;
        blend.m_Name = core::string(blendProperty);
        blend.m_Type = SerializedProperty::kFloat;
        blend.m_DefValue[0] = 5;
        form.m_PropInfo.m_Props.push_back(blend);
    }
    SerializedSubShader sub;
    sub.m_Tags.tags[kQueueTagID] = ShaderTagRegistry::GetID("Geometry+1");
    SerializedPass pass;
    pass.m_ProgramMask = 6;
    if (blendProperty != nullptr)
        pass.m_State.rtBlend[0].srcBlend.name = FastPropertyName(blendProperty);
    for (uint32_t i = 0; i < variants; ++i)
    {
        SerializedSubProgram v;
        v.m_BlobIndex = i;
        v.m_GpuProgramType = 4;
        pass.progVertex.m_SubPrograms.push_back(v);
        pass.progFragment.m_SubPrograms.push_back(v);
    }
    sub.m_Passes.push_back(pass);
    form.m_SubShaders.push_back(sub);
    return form;
}

Shader* LoadPacked(SerializedShader form, const std::vector<shaderpacker::PlatformPrograms>& platforms)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    std::string error;
    EXPECT_TRUE(shaderpacker::WriteShaderObject(form.m_Name.c_str(), form, platforms, bytes, error)) << error;
    Shader* shader = PackerFixture::Make<Shader>();
    EXPECT_TRUE(ReadObjectFromMemory(*shader, bytes, 0));
    return shader;
}
} // namespace

TEST_F(PackerFixture, PackedShaderLoadsItsPlatformEntryAndBuildsTheRuntimeShader)
{
    shaderpacker::PlatformPrograms gles2{5, {Entry("two", {})}};
    shaderpacker::PlatformPrograms gles3{9, {Entry("plain", {}), Entry("keyword a", {"KEY_A"})}};
    Shader* shader = LoadPacked(MakeForm("Test/Packed", 2), {gles2, gles3});
    // The null device takes entry 0 without a message.
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(shader->GetSubProgramBlob(0, data, length));
    EXPECT_EQ(Entry("two", {}).size(), length);
    EXPECT_FALSE(shader->GetSubProgramBlob(1, data, length));
    EXPECT_TRUE(log.empty());

    // With the GLES 3 entry as the only one, both variants load with their keywords.
    Shader* gles = LoadPacked(MakeForm("Test/Packed", 2), {gles3});
    gles->AwakeAfterLoad(0);
    RuntimeShader* runtime = gles->GetRuntimeShader();
    ASSERT_NE(nullptr, runtime);
    ASSERT_EQ(1u, runtime->subShaders.size());
    EXPECT_EQ(2001, runtime->queue);
    Pass& pass = *runtime->subShaders[0]->passes[0];
    ASSERT_NE(nullptr, pass.state.programs[1]);
    ASSERT_EQ(2u, pass.state.programs[2]->GetSubProgramCount());
    EXPECT_EQ("plain", std::string(pass.state.programs[2]->GetSubProgram(0)->code.begin(), pass.state.programs[2]->GetSubProgram(0)->code.end()));
    // The stored form and the blob are released after parsing.
    EXPECT_EQ(nullptr, gles->GetParsedForm());
    EXPECT_TRUE(gles->GetBlob().empty());
    DeleteObject(shader);
    DeleteObject(gles);
}

TEST_F(PackerFixture, KeywordVariantsFollowTheScoreTable)
{
    shaderpacker::PlatformPrograms gles3{9, {Entry("none", {}), Entry("a", {"KEY_A"})}};
    Shader* shader = LoadPacked(MakeForm("Test/Variants", 2), {gles3});
    shader->AwakeAfterLoad(0);
    Program& program = *shader->GetRuntimeShader()->subShaders[0]->passes[0]->state.programs[2];
    auto pick = [&](const char* keywords) {
        int status = -1;
        SubProgram* s = program.FindSubProgram(ShaderKeywordSet::FromString(keywords), nullptr, status);
        EXPECT_EQ(0, status);
        return s != nullptr ? std::string(s->keywords.IsEmpty() ? "{}" : "{A}") : std::string("null");
    };
    EXPECT_EQ("{A}", pick("KEY_A"));
    EXPECT_EQ("{}", pick("KEY_B"));
    EXPECT_EQ("{}", pick(""));
    EXPECT_EQ("{A}", pick("KEY_A KEY_B"));
    // A rejected variant falls to the next one: mark {A} failed.
    program.AddFailedKeywords(ShaderKeywordSet::FromString("KEY_A"));
    EXPECT_EQ(ShaderKeywordSet(), program.FindBestSubProgram(ShaderKeywordSet::FromString("KEY_A"))->keywords);
    DeleteObject(shader);
}

TEST_F(PackerFixture, FallbackMaterialExistsFromGraphicsStartAndBuiltinsAreCached)
{
    // The material type's start-up record registers the fallback's creation with graphics start-up.
    StaticInitCallbacks::ExecuteInitializations();
    EXPECT_EQ(nullptr, Material::GetFallbackMaterial());
    GetGlobalCallbacks().initializedEngineGraphics.Invoke();
    Material* fallback = Material::GetFallbackMaterial();
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(61u, static_cast<uint32_t>(fallback->GetHideFlags()));
    EXPECT_EQ(0, fallback->GetShaderInstanceID());
    GetGlobalCallbacks().initializedEngineGraphics.Invoke();
    EXPECT_EQ(fallback, Material::GetFallbackMaterial());
    EXPECT_EQ(Material::GetStencilWriteMaterial(), Material::GetStencilWriteMaterial());
    DeleteObject(fallback);
    EXPECT_EQ(nullptr, Material::GetFallbackMaterial());
    Material::ForgetBuiltinMaterials();
}

TEST(ShaderQueueNames, ParseTable)
{
    const struct
    {
        const char* text;
        bool ok;
        int32_t queue;
    } cases[] = {{"Geometry+1", true, 2001}, {"Transparent-10", true, 2990}, {"geometry", true, 2000}, {"Overlay 5", true, 4005},
                 {"Background", true, 1000}, {"AlphaTest", true, 2450}, {"2000", false, 0}, {"Opaque", false, 0}, {"Geometry+", false, 0}};
    for (const auto& c : cases)
    {
        int32_t out = -7;
        EXPECT_EQ(c.ok, ParseQueueName(c.text, out)) << c.text;
        EXPECT_EQ(c.ok ? c.queue : -7, out) << c.text;
    }
}

TEST_F(PackerFixture, SubProgramRecordsHaveTheirStoredSizes)
{
    SerializedSubProgram sub;
    sub.AddVectorParam("_Color", 0, 0, 0, 4);
    sub.m_ShaderRequirements = 0x101;
    sub.m_KeywordIndices = {7};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter writer(bytes);
    BinaryWriteTransfer w(0);
    w.BeginWriting(&writer);
    w.Transfer(sub, "sub");
    ASSERT_TRUE(w.FinishWriting());
    // blob index 4, channels 4+4, keywords 4+2+2, tier and type 2+2, vectors 4+16, seven empty lists, requirements.
    ASSERT_EQ(4u + 8 + 8 + 4 + 20 + 7 * 4 + 4, bytes.size());
    int32_t requirements;
    std::memcpy(&requirements, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(1, requirements);
}

TEST_F(PackerFixture, MaterialStoredFormRoundTripsByteExact)
{
    Shader* shader = LoadPacked(MakeForm("Test/Material", 1), {{9, {Entry("p", {})}}});
    shader->AwakeAfterLoad(0);
    Material* material = Material::CreateMaterial(shader, 0);
    material->EnableKeyword("KEY_B");
    material->EnableKeyword("KEY_A");
    EXPECT_EQ(std::string("KEY_A KEY_B"), material->GetShaderKeywordsText().c_str());
    material->SetFloat(FastPropertyName("_Other").index, 0.25f);
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.5f, 0.25f, 1, 1));
    dynamic_array<uint8_t> first(kMemTempAlloc), second(kMemTempAlloc);
    WriteObjectToMemory(*material, first, 0);
    Material* copy = Make<Material>();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, first, 0));
    copy->AwakeAfterLoad(0);
    WriteObjectToMemory(*copy, second, 0);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size()));
    EXPECT_FLOAT_EQ(0.25f, copy->GetFloat(FastPropertyName("_Other").index));
    EXPECT_TRUE(copy->IsKeywordEnabled("KEY_A"));
    DeleteObject(copy);
    DeleteObject(material);
    DeleteObject(shader);
}

TEST_F(PackerFixture, SecondReferenceKeepsOldValuesAfterAnEdit)
{
    Shader* shader = LoadPacked(MakeForm("Test/Cow", 1), {{9, {Entry("p", {})}}});
    shader->AwakeAfterLoad(0);
    Material* material = Material::CreateMaterial(shader, 0);
    const int32_t other = FastPropertyName("_Other").index;
    material->SetFloat(other, 1.0f);
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    material->SetFloat(other, 2.0f);
    EXPECT_NE(held, material->GetSharedMaterialData());
    EXPECT_FLOAT_EQ(1.0f, held->properties.GetFloatAt(held->properties.FindIndex(FastPropertyName::FromID(other), kShaderPropFloat)));
    EXPECT_FLOAT_EQ(2.0f, material->GetFloat(other));
    held->Release();
    DeleteObject(material);
    DeleteObject(shader);
}

TEST_F(PackerFixture, BlendBoundPropertyMarksTheStateHashDirty)
{
    Shader* shader = LoadPacked(MakeForm("Test/Hash", 1, "_SrcBlend"), {{9, {Entry("p", {})}}});
    shader->AwakeAfterLoad(0);
    const std::vector<int32_t>& ids = shader->GetRuntimeShader()->statePropertyIds;
    ASSERT_EQ(1u, ids.size());
    Material* material = Material::CreateMaterial(shader, 0);
    EXPECT_TRUE(material->IsSharedMaterialDataReady());
    material->SetFloat(FastPropertyName("_Other").index, 3.0f);
    EXPECT_TRUE(material->IsSharedMaterialDataReady());
    const uint32_t before = material->GetSharedMaterialData()->stateHash;
    material->SetFloat(FastPropertyName("_SrcBlend").index, 1.0f);
    EXPECT_FALSE(material->IsSharedMaterialDataReady());
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    EXPECT_NE(before, data->stateHash);
    data->Release();
    DeleteObject(material);
    DeleteObject(shader);
}

namespace
{
struct WarmUpCall
{
    int subShader;
    Pass* pass;
    int passType;
    bool keywordA;
};
std::vector<WarmUpCall>* s_WarmUpCalls = nullptr;
bool RecordWarmUp(Shader&, int subShader, Pass& pass, const ShaderVariantCollection::Variant& variant, DynamicVBO*, PassStateContext&)
{
    s_WarmUpCalls->push_back({subShader, &pass, variant.passType, variant.keywords.IsEnabled(ShaderKeywordMap::Create("A", kShaderKeywordUser))});
    return true;
}

// Sub-shader 0 (LOD 100): an untagged pass, a "ForwardBase" pass and a grab pass; sub-shader 1
// (LOD 300): another untagged pass.
SerializedShader MakeWarmUpForm()
{
    SerializedShader form = MakeForm("WarmUpTest", 1);
    const SerializedPass always = form.m_SubShaders[0].m_Passes[0];
    form.m_SubShaders.clear();
    SerializedSubShader low;
    low.m_LOD = 100;
    low.m_Passes.push_back(always);
    SerializedPass forward = always;
    forward.m_State.m_Tags.tags[kLightModeTagID] = ShaderTagRegistry::GetID("ForwardBase");
    low.m_Passes.push_back(forward);
    SerializedPass grab;
    grab.m_Type = SerializedPass::kGrabPass;
    low.m_Passes.push_back(grab);
    form.m_SubShaders.push_back(low);
    SerializedSubShader high;
    high.m_LOD = 300;
    high.m_Passes.push_back(always);
    form.m_SubShaders.push_back(high);
    return form;
}
} // namespace

TEST_F(PackerFixture, WarmUpWalksEveryListedVariantOverMatchingNormalPassesOnce)
{
    Shader* shader = LoadPacked(MakeWarmUpForm(), {{9, {Entry("p", {})}}});
    shader->AwakeAfterLoad(0);
    ASSERT_NE(shader->GetRuntimeShader(), nullptr);
    ASSERT_EQ(shader->GetRuntimeShader()->subShaders.size(), 2u);
    ShaderVariantCollection* collection = Make<ShaderVariantCollection>();
    typedef ShaderVariantCollection::Variant V;
    const V plain{ShaderKeywordSet(), 0};
    const V withA{ShaderKeywordSet::FromString("A"), 0};
    const V forwardBase{ShaderKeywordSet(), 4};
    const V outOfRange{ShaderKeywordSet(), 15};
    for (const V& v : {plain, withA, forwardBase, outOfRange})
        EXPECT_TRUE(collection->Add(shader, v));
    EXPECT_FALSE(collection->Add(shader, plain));
    EXPECT_EQ(collection->GetVariantCount(), 4u);

    SetGlobalMaximumLOD(200);
    std::vector<WarmUpCall> calls;
    s_WarmUpCalls = &calls;
    WarmUpCollectionVariants(*collection, &RecordWarmUp, nullptr);
    s_WarmUpCalls = nullptr;
    ResetGlobalMaximumLOD();
    const std::vector<Pass*>& low = shader->GetRuntimeShader()->subShaders[0]->passes;
    ASSERT_EQ(calls.size(), 3u); // the LOD 300 sub-shader, the grab pass and pass type 15 draw nothing
    EXPECT_EQ(calls[0].pass, low[0]);
    EXPECT_FALSE(calls[0].keywordA);
    EXPECT_EQ(calls[1].pass, low[0]);
    EXPECT_TRUE(calls[1].keywordA);
    EXPECT_EQ(calls[2].pass, low[1]);
    EXPECT_EQ(calls[2].passType, 4);
    for (const WarmUpCall& c : calls)
        EXPECT_EQ(c.subShader, 0);

    // The stored form keeps shader, keywords and pass types; a collection warms up once.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*collection, bytes, 0);
    ShaderVariantCollection* copy = Make<ShaderVariantCollection>();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_TRUE(copy->Contains(shader, withA));
    EXPECT_TRUE(copy->Contains(shader, outOfRange));
    EXPECT_FALSE(copy->Contains(shader, V{ShaderKeywordSet::FromString("B"), 0}));
    EXPECT_FALSE(copy->IsWarmedUp());
    copy->WarmUp();
    EXPECT_TRUE(copy->IsWarmedUp());
    EXPECT_TRUE(copy->Remove(shader, outOfRange));
    EXPECT_FALSE(copy->Remove(shader, outOfRange));
    DeleteObject(copy);
    DeleteObject(collection);
    DeleteObject(shader);
}

TEST_F(PackerFixture, ShaderListsCleanUpToNoStorageAndTwiceIsHarmless)
{
    Shader* shader = Make<Shader>();
    QueueShaderForRecheck(shader);
    QueueShaderForErrorShader(shader);
    EXPECT_FALSE(AreShaderErrorListsEmpty());
    CleanupShaderErrorLists();
    EXPECT_TRUE(AreShaderErrorListsEmpty());
    CleanupShaderErrorLists();
    EXPECT_TRUE(AreShaderErrorListsEmpty());
    DeleteObject(shader);
}

TEST_F(PackerFixture, ScaleOffsetComponentsAndArraysReachTheBuiltSheet)
{
    Shader* shader = LoadPacked(MakeForm("Test/Setters", 1), {{9, {Entry("p", {})}}});
    shader->AwakeAfterLoad(0);
    Material* material = Material::CreateMaterial(shader, 0);
    const int32_t tex = FastPropertyName("_MainTex").index;
    float so[4];
    struct
    {
        int component;
        float value;
        float expected[4];
    } steps[] = {{0, 2.0f, {2, 1, 0, 0}}, {3, 0.5f, {2, 1, 0, 0.5f}}, {1, 3.0f, {2, 3, 0, 0.5f}}, {4, 9.0f, {2, 3, 0, 0.5f}}};
    for (const auto& step : steps)
    {
        material->SetTextureScaleOrOffsetComponent(tex, step.component, step.value);
        material->GetTextureScaleAndOffsetFromScript(tex, so);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(so[i], step.expected[i]) << step.component << " " << i;
    }
    // The saved entry follows (it exists for a declared texture, made from the shader's default
    // scale and offset even with floats ahead of the vectors).
    const VivovTexEnv& saved = material->GetSavedProperties().m_TexEnvs.at(tex);
    EXPECT_FLOAT_EQ(saved.m_Scale.y, 3.0f);
    EXPECT_FLOAT_EQ(saved.m_Offset.y, 0.5f);
    material->SetTextureOffsetFromScript(tex, Vector2f(7.0f, 8.0f));
    material->GetTextureScaleAndOffsetFromScript(tex, so);
    EXPECT_FLOAT_EQ(so[0], 2.0f);
    EXPECT_FLOAT_EQ(so[3], 8.0f);

    // Arrays live in the built sheet only.
    const int32_t arrayID = FastPropertyName("_Zones").index;
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    material->SetVectorArray(arrayID, values, 2);
    const ShaderPropertySheet& built = material->GetProperties();
    const int index = built.FindIndex(FastPropertyName::FromID(arrayID), kShaderPropVector);
    ASSERT_GE(index, 0);
    float first[4];
    built.GetVectorAt(index, first);
    EXPECT_FLOAT_EQ(first[0], 1.0f);
    EXPECT_EQ(material->GetSavedProperties().m_Colors.count(arrayID), 0u);
    DeleteObject(material);
    DeleteObject(shader);
}

TEST(ShaderPackerGLES2, ProgramsConvertToGLSLES100OrNotAtAll)
{
    const std::string converted = shaderpacker::ConvertToGLSLES100(
        "#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout mediump vec2 uv;\nvoid main() { uv = in_POSITION0.xy; gl_Position = in_POSITION0; }\n"
        "#endif\n#ifdef FRAGMENT\n#ifdef KEY\n#endif\nuniform sampler2D _MainTex;\nuniform samplerCube _Sky;\nin mediump vec2 uv;\n"
        "out lowp vec4 outColor;\nvoid main() { outColor = texture(_MainTex, uv) + texture (_Sky, uv.xyy); }\n#endif\n");
    EXPECT_EQ("#version 100\n#ifdef VERTEX\nattribute highp vec4 in_POSITION0;\nvarying mediump vec2 uv;\n"
              "void main() { uv = in_POSITION0.xy; gl_Position = in_POSITION0; }\n#endif\n#ifdef FRAGMENT\nprecision mediump float;\n#ifdef KEY\n"
              "#endif\nuniform sampler2D _MainTex;\nuniform samplerCube _Sky;\nvarying mediump vec2 uv;\n"
              "void main() { gl_FragColor = texture2D(_MainTex, uv) + textureCube (_Sky, uv.xyy); }\n#endif\n",
              converted);
    // What GLSL ES 1.00 lacks gives no program.
    const char* const refused[] = {
        "#version 310 es\nvoid main() {}\n",
        "#version 300 es\n#ifdef FRAGMENT\nlayout(location = 0) out vec4 c;\n#endif\n",
        "#version 300 es\n#ifdef FRAGMENT\nout vec4 a;\nout vec4 b;\n#endif\n",
        "#version 300 es\n#ifdef FRAGMENT\nout highp uvec4 a;\n#endif\n",
        "#version 300 es\nuniform VivovPerDraw { vec4 x; };\n",
        "#version 300 es\nuniform sampler2D t;\nvoid main() { vec4 c = texelFetch(t, ivec2(0), 0); }\n",
        "#version 300 es\nuniform highp sampler3D t;\n",
    };
    for (const char* source : refused)
        EXPECT_EQ("", shaderpacker::ConvertToGLSLES100(source)) << source;
}
