// vivov: own unit
// What loading reports when shaders cannot run (missing fall-back, unsupported pass, no usable
// sub-shader), the clone refusal, the platform entry choice, and the older material form.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PerDrawLayout.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Utilities/StaticInit.h"
#include "serialization/CachedReader.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/TypeTree.h"
#include "tools/shaderpacker/ShaderDescription.h"

namespace
{
std::vector<std::string>* s_Messages = nullptr;

bool CaptureConsole(int32_t, const char* format, va_list args)
{
    if (s_Messages == nullptr)
        return false;
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    s_Messages->push_back(text);
    return true;
}

struct FailureFixture : ::testing::Test
{
    std::vector<std::string> messages;

    // The object system is started by the test program's environment (ShaderPackerTests.cpp).
    void SetUp() override
    {
        InitializePropertyNameRegistry();
        ShaderTagRegistry::Initialize();
        InitializeShaderKitModule();
        ASSERT_NE(nullptr, InitializeNullGfxDeviceTestDouble());
        s_Messages = &messages;
        SetConsoleHook(&CaptureConsole);
        SetLogEntryHook([](const LogEntryData& e) {
            if (s_Messages != nullptr && e.message != nullptr)
                s_Messages->push_back(e.message);
        });
    }
    void TearDown() override
    {
        SetConsoleHook(nullptr);
        SetLogEntryHook(nullptr);
        s_Messages = nullptr;
        DestroyGfxDevice();
        CleanupShaderKitModule();
        ShaderTagRegistry::Cleanup();
        CleanupPropertyNameRegistry();
    }

    Shader* FromDescription(const char* json)
    {
        shaderpacker::PackedShader packed;
        std::string error;
        EXPECT_TRUE(shaderpacker::ReadShaderDescription(json, VIVOV_SHADER_SOURCES, packed, error)) << error;
        dynamic_array<uint8_t> image(kMemTempAlloc);
        EXPECT_TRUE(shaderpacker::WriteShaderObject(packed.form.m_Name.c_str(), packed.form, packed.platforms, image, error)) << error;
        Object* o = ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(o);
        Shader* shader = static_cast<Shader*>(o);
        EXPECT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        return shader;
    }
    bool Said(const std::string& text) const
    {
        for (const std::string& m : messages)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
};
} // namespace

TEST_F(FailureFixture, MissingFallbackAndUnusableShadersAreReportedAndUseTheErrorShader)
{
    Shader* error = FromDescription(R"({ "name": "Hidden/InternalErrorShader",
        "subShaders": [ { "passes": [ { "name": "ERROR", "program": "error.glsl" } ] } ] })");
    error->AwakeAfterLoad(0);
    Shader::SetErrorShader(error);
    ASSERT_NE(nullptr, Shader::GetDefaultRuntimeShader());

    Shader* lost = FromDescription(R"({ "name": "Test/Lost", "fallback": "Test/Nowhere",
        "subShaders": [ { "passes": [ { "name": "P", "program": "error.glsl" } ] } ] })");
    lost->AwakeAfterLoad(0);
    EXPECT_TRUE(Said("Shader 'Test/Lost': fallback shader 'Test/Nowhere' not found\n"));
    EXPECT_TRUE(lost->IsSupported());

    // A pass whose blend operation the device lacks is removed; nothing is left.
    Shader* unusable = FromDescription(R"({ "name": "Test/Unusable",
        "subShaders": [ { "passes": [ { "name": "P", "tags": { "LightMode": "ForwardBase" }, "program": "error.glsl" } ] } ] })");
    unusable->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_State.rtBlend[0].blendOp.val = 25;
    unusable->AwakeAfterLoad(0);
    EXPECT_TRUE(Said("WARNING: Shader "));
    EXPECT_TRUE(Said("Unsupported: 'Test/Unusable' - All passes removed\n"));
    EXPECT_TRUE(Said("ERROR: Shader Test/Unusable shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n"));
    EXPECT_FALSE(unusable->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), unusable->GetRuntimeShader());

    // A material of that shader builds with the error shader's properties and draws with it.
    Material* material = Material::CreateMaterial(unusable, 0);
    EXPECT_EQ(1, material->GetPassCount());
    DeleteObject(material);
    DeleteObject(unusable);
    DeleteObject(lost);
    DeleteObject(error);
    EXPECT_EQ(nullptr, Shader::GetErrorShaderIfLoaded());
}

TEST_F(FailureFixture, CloningAParsedShaderIsRefusedOnce)
{
    Shader* shader = FromDescription(R"({ "name": "Test/Clone",
        "subShaders": [ { "passes": [ { "name": "P", "program": "error.glsl" } ] } ] })");
    shader->AwakeAfterLoad(0);
    dynamic_array<uint8_t> first(kMemTempAlloc), second(kMemTempAlloc);
    WriteObjectToMemory(*shader, first, 0);
    WriteObjectToMemory(*shader, second, 0);
    int refusals = 0;
    for (const std::string& m : messages)
        if (m == "Trying to clone shader (Test/Clone) at runtime.\nAs we unload shader source data after loading it, we cannot create a copy, "
                 "so error shader will be used instead.")
            ++refusals;
    EXPECT_EQ(1, refusals);
    EXPECT_EQ(first.size(), second.size());
    DeleteObject(shader);
}

TEST_F(FailureFixture, PlatformEntriesAreChosenByTheDevice)
{
    EXPECT_EQ(9u, ShaderCompilerPlatformFromRenderer(11));
    EXPECT_EQ(5u, ShaderCompilerPlatformFromRenderer(8));
    EXPECT_EQ(14u, ShaderCompilerPlatformFromRenderer(16));
    EXPECT_EQ(21u, ShaderCompilerPlatformFromRenderer(99));
    // The null device takes entry 0 silently.
    EXPECT_EQ(0u, SelectShaderPlatformEntry({5, 9}));
    EXPECT_TRUE(messages.empty());
    // Entries that run past the compressed bytes, or have no length, are not unpacked.
    std::vector<uint8_t> blob;
    UnpackShaderPlatformEntry({1, 2, 3}, blob, 16, 8, 0);
    EXPECT_TRUE(blob.empty());
    UnpackShaderPlatformEntry({1, 2, 3}, blob, 0, 3, 0);
    UnpackShaderPlatformEntry({1, 2, 3}, blob, 16, 3, 3);
    EXPECT_TRUE(blob.empty());
    // A damaged entry decodes to nothing rather than to garbage.
    UnpackShaderPlatformEntry({0xFF, 0xFF, 0xFF, 0xFF}, blob, 64, 4, 0);
    EXPECT_TRUE(blob.empty());
}

TEST_F(FailureFixture, TruncatedBlobEntriesAreRejected)
{
    const std::vector<uint8_t> entry = shaderpacker::MakeGLSLEntry("#version 300 es\nuniform vec4 _Color;\nuniform sampler2D _MainTex;\n", {"KEY_A"});
    SerializedSubProgram parsed;
    ASSERT_TRUE(ParseSubProgramBlob(entry.data(), entry.data() + entry.size(), parsed));
    EXPECT_EQ(4, parsed.m_GpuProgramType);
    ASSERT_EQ(1u, parsed.m_TextureParams.size());
    EXPECT_EQ(2, parsed.m_TextureParams[0].m_Dim);
    EXPECT_TRUE(parsed.m_KeywordSet.IsEnabled(ShaderKeywordMap::FindOrCreateUserKeyword("KEY_A")));
    for (size_t cut : {size_t(0), size_t(7), entry.size() / 2, entry.size() - 1})
        EXPECT_FALSE(ParseSubProgramBlob(entry.data(), entry.data() + cut, parsed)) << cut;
    EXPECT_EQ(0, ReadSubProgramBlobType(entry.data(), entry.data() + 7));
}

TEST_F(FailureFixture, VersionThreeMaterialKeepsItsKeywordText)
{
    Shader* shader = FromDescription(R"({ "name": "Test/Old", "properties": [ { "name": "_Color", "type": "color", "value": [1, 1, 1, 1] } ],
        "subShaders": [ { "passes": [ { "name": "P", "program": "error.glsl" } ] } ] })");
    shader->AwakeAfterLoad(0);
    Material* source = Material::CreateMaterial(shader, 0);
    source->EnableKeyword("KEY_OLD");
    source->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    tree.Nodes()[0].m_Version = 3;
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*source, image, 0);

    Object* o = ProduceNativeObject<Material>(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(o);
    Material* copy = static_cast<Material*>(o);
    MemoryCacheReader reader(image.data(), image.size());
    ConvertingReadTransfer t;
    t.Setup(tree.Root(), 0, image.size(), 0, kMemTempAlloc);
    t.BeginReading(&reader);
    TransferObject(*copy, t);
    EXPECT_TRUE(copy->GetShaderKeywordsText().empty());
    EXPECT_EQ(shader->GetInstanceID(), copy->GetShaderInstanceID());
    ASSERT_EQ(1u, copy->GetSavedProperties().m_Colors.size());
    EXPECT_FLOAT_EQ(0.5f, copy->GetSavedProperties().m_Colors.begin()->second.r);
    DeleteObject(copy);
    DeleteObject(source);
    DeleteObject(shader);
}

TEST(PerDrawLayout, GroupsAndErrors)
{
    EXPECT_EQ(672, GetPerDrawTotalSize());
    EXPECT_TRUE(IsBuiltinPerDrawName("vivov_SHC"));
    {
        PerDrawLayoutCheck c;
        c.SetBufferSize(1024);
        c.AddMember({"vivov_ObjectToWorld", 0, 0, 4, 4});
        c.AddMember({"vivov_WorldToObject", 64, 0, 4, 4});
        int32_t offsets[10];
        EXPECT_TRUE(c.ComputeGroupOffsets(offsets));
        EXPECT_EQ(0, offsets[0]);
        EXPECT_EQ(1u, c.groupMask);
    }
    {
        PerDrawLayoutCheck c;
        c.SetBufferSize(1024);
        c.AddMember({"vivov_WorldToObject", 0, 0, 4, 4});
        int32_t offsets[10];
        EXPECT_FALSE(c.ComputeGroupOffsets(offsets));
    }
    const struct
    {
        PerDrawMember member;
        int32_t size;
        int32_t error;
    } cases[] = {{{"vivov_LODFade", 0, 1, 1, 3}, 1024, 2},  {{"vivov_Other", 0, 1, 1, 3}, 1024, 0}, {{"vivov_Other", 0, 3, 1, 3}, 1024, 12},
                 {{"vivov_ObjectToWorld", 992, 0, 4, 4}, 1024, 5}, {{"vivov_SpecCube0_HDR", 8, 0, 1, 3}, 1024, 4},
                 {{"vivov_SpecCube0_HDR", 1024, 0, 1, 3}, 1040, 0}};
    for (const auto& c : cases)
    {
        PerDrawLayoutCheck check;
        check.SetBufferSize(c.size);
        check.AddMember(c.member);
        EXPECT_EQ(c.error, check.errorCode) << c.member.name << " at " << c.member.offset;
    }
}

TEST_F(FailureFixture, UsePassAndFallbackFindTheirShadersByName)
{
    Object* o = ProduceNativeObject<ScriptMapper>(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(o);
    ScriptMapper* mapper = static_cast<ScriptMapper*>(o);
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);

    Shader* base = FromDescription(R"({ "name": "Test/Base",
        "subShaders": [ { "passes": [ { "name": "Main", "program": "error.glsl" }, { "name": "Other", "program": "error.glsl" } ] } ] })");
    base->AwakeAfterLoad(0);
    mapper->AddShader(base, "Test/Base");
    Shader* user = FromDescription(R"({ "name": "Test/User", "fallback": "Test/Base",
        "subShaders": [ { "passes": [ { "usePass": "Test/Base/MAIN" } ] } ] })");
    // Unrestricted, the name table finds the shaders and they join the dependency list.
    std::vector<int32_t> dependencies;
    RuntimeShader* runtime = CreateRuntimeShader(*user->GetParsedForm(), dependencies, false, user);
    ASSERT_NE(nullptr, runtime);
    EXPECT_EQ(std::vector<int32_t>{base->GetInstanceID()}, dependencies);
    // Its own sub-shader with the borrowed pass (names compare without case), then the fall-back's.
    ASSERT_EQ(2u, runtime->subShaders.size());
    ASSERT_EQ(1u, runtime->subShaders[0]->passes.size());
    EXPECT_EQ(base->GetRuntimeShader()->subShaders[0]->passes[0], runtime->subShaders[0]->passes[0]);
    EXPECT_TRUE(runtime->subShaders[1]->fromFallback);
    EXPECT_EQ(2u, runtime->subShaders[1]->passes.size());
    EXPECT_FALSE(Said("not found"));
    delete runtime;
    // Restricted (a baked shader), only the listed dependencies are searched.
    std::vector<int32_t> none;
    RuntimeShader* alone = CreateRuntimeShader(*user->GetParsedForm(), none, true, user);
    EXPECT_EQ(nullptr, alone);
    EXPECT_TRUE(Said("Shader 'Test/User': fallback shader 'Test/Base' not found\n"));
    std::vector<int32_t> listed{base->GetInstanceID()};
    RuntimeShader* withList = CreateRuntimeShader(*user->GetParsedForm(), listed, true, user);
    ASSERT_NE(nullptr, withList);
    EXPECT_EQ(2u, withList->subShaders.size());
    delete withList;
    // The legacy name table translates old built-in names.
    EXPECT_STREQ("Legacy Shaders/Diffuse", ScriptMapper::LookupLegacyShaderName("Diffuse"));
    EXPECT_STREQ("Skybox/6 Sided", ScriptMapper::LookupLegacyShaderName("RenderFX/Skybox"));
    EXPECT_EQ(nullptr, ScriptMapper::LookupLegacyShaderName("diffuse"));

    DeleteObject(user);
    DeleteObject(base);
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    DeleteObject(mapper);
}
