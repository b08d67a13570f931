// Materials and property blocks from scripts: creation, typed properties by name and identifier,
// keywords, the refusals, and the property block's single release.

#include <gtest/gtest.h>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/Shader.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"
#include "serialization/ObjectTransfer.h"
#include "tools/shaderpacker/ShaderDescription.h"
#include "tools/shaderpacker/ShaderPacker.h"

namespace
{
using VivovEngine::Color;
using ScriptMaterial = VivovEngine::Material;
using VivovEngine::MaterialPropertyBlock;
using VivovEngine::Vector2;
using VivovEngine::Vector4;

Managed::String* S(const char* text)
{
    return Managed::String::New(text);
}

// A shader with a colour, a float and a texture property, wrapped for scripts.
class MaterialApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderpacker::PackedShader packed;
        std::string error;
        const char* json = "{ \"name\": \"Test/Props\", \"properties\": ["
                           " { \"name\": \"_Color\", \"type\": \"color\", \"value\": [1, 1, 1, 1] },"
                           " { \"name\": \"_Glow\", \"type\": \"float\", \"value\": 0.5 },"
                           " { \"name\": \"_MainTex\", \"type\": \"texture\", \"default\": \"white\", \"dimension\": 2 } ],"
                           " \"subShaders\": [ { \"passes\": [ { \"program\": \"unlit-textured.glsl\", \"variants\": [[]] } ] } ] }";
        ASSERT_TRUE(shaderpacker::ReadShaderDescription(json, VIVOV_SHADER_SOURCES, packed, error)) << error;
        dynamic_array<uint8_t> image(kMemTempAlloc);
        ASSERT_TRUE(shaderpacker::WriteShaderObject("Test/Props", packed.form, packed.platforms, image, error)) << error;
        native = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(ReadObjectFromMemory(*native, image, 0));
        native->AwakeAfterLoad(0);
        shader = static_cast<VivovEngine::Shader*>(Scripting::ScriptingWrapperFor(native));
    }
    void TearDown() override
    {
        for (ScriptMaterial* m : made)
            if (::Object* o = GetCachedPtrFromScriptingWrapper(m))
                DeleteObject(o);
        if (native != nullptr)
            DeleteObject(native);
    }
    ScriptMaterial* Make()
    {
        ScriptMaterial* m = ScriptMaterial::New(shader);
        made.push_back(m);
        return m;
    }
    ::Material* Native(ScriptMaterial* m) { return static_cast<::Material*>(GetCachedPtrFromScriptingWrapper(m)); }

    Shader* native = nullptr;
    VivovEngine::Shader* shader = nullptr;
    std::vector<ScriptMaterial*> made;
};
} // namespace

TEST_F(MaterialApiTest, CreatedMaterialsKeepTypedValuesByNameAndIdentifier)
{
    ScriptMaterial* m = Make();
    ASSERT_NE(nullptr, Native(m));
    EXPECT_STREQ("Test/Props", Native(m)->GetName());
    EXPECT_EQ(native, Native(m)->GetShader());
    EXPECT_TRUE(m->HasProperty(S("_Glow")));
    EXPECT_FALSE(m->HasProperty(S("_Missing")));

    m->set_color(Color(1, 0, 0, 1));
    const Color c = m->color();
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1}), (std::vector<float>{c.r, c.g, c.b, c.a}));
    m->SetInt(S("_Glow"), 7);
    EXPECT_FLOAT_EQ(7.0f, m->GetFloat(VivovEngine::Shader::PropertyToID(S("_Glow"))));
    const int32_t color = VivovEngine::Shader::PropertyToID(S("_Color"));
    m->SetVector(color, Vector4(1, 2, 3, 4));
    const Vector4 v = m->GetVector(color);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), (std::vector<float>{v.x, v.y, v.z, v.w}));

    const int32_t tex = VivovEngine::Shader::PropertyToID(S("_MainTex"));
    m->SetTextureScale(tex, Vector2(2, 3));
    m->SetTextureOffset(tex, Vector2(0.5f, 0.25f));
    EXPECT_EQ(Vector2(2, 3), m->GetTextureScale(tex));
    EXPECT_EQ(Vector2(0.5f, 0.25f), m->GetTextureOffset(tex));

    // A copy carries the values; the render queue follows the shader until set.
    ScriptMaterial* copy = ScriptMaterial::New(m);
    made.push_back(copy);
    EXPECT_FLOAT_EQ(7.0f, copy->GetFloat(VivovEngine::Shader::PropertyToID(S("_Glow"))));
    EXPECT_EQ(m->renderQueue(), copy->renderQueue());
    copy->set_renderQueue(3100);
    EXPECT_EQ(3100, copy->renderQueue());
}

TEST_F(MaterialApiTest, KeywordsRoundTripAsTextArrays)
{
    ScriptMaterial* m = Make();
    // Without the script manager's class table the array's element class is unknown.
    CommonScriptingClasses& classes = GetCommonScriptingClasses();
    ASSERT_EQ(nullptr, classes.string);
    Managed::Exception* e = CatchScriptException([m] { (void)m->shaderKeywords(); });
    EXPECT_EQ("Cannot unmarshal. No scripting class type for element!", ExceptionMessage(e));
    classes.string = FindCorlibClass("System", "String");
    m->EnableKeyword(S("GLOW_ON"));
    EXPECT_TRUE(m->IsKeywordEnabled(S("GLOW_ON")));
    Managed::ArrayOf<Managed::String*> keywords = m->shaderKeywords();
    ASSERT_EQ(1, keywords->GetLength());
    EXPECT_EQ("GLOW_ON", (*keywords)[0]->ToUTF8());
    m->DisableKeyword(S("GLOW_ON"));
    EXPECT_FALSE(m->IsKeywordEnabled(S("GLOW_ON")));
    m->set_shaderKeywords(nullptr);
    EXPECT_EQ(0, m->shaderKeywords()->GetLength());
    classes.string = nullptr;
}

TEST_F(MaterialApiTest, RefusalsLogOrRaise)
{
    EngineApiLogCapture capture;
    ScriptMaterial* m = Make();
    m->CopyPropertiesFromMaterial(nullptr);
    EXPECT_FLOAT_EQ(0.5f, m->GetFloat(VivovEngine::Shader::PropertyToID(S("_Glow"))));
    Managed::Exception* e = CatchScriptException([] { ScriptMaterial::New(static_cast<VivovEngine::Shader*>(nullptr)); });
    EXPECT_EQ("System.ArgumentNullException", ExceptionClassName(e));
    e = CatchScriptException([] { ScriptMaterial::New(static_cast<ScriptMaterial*>(nullptr)); });
    EXPECT_EQ("System.ArgumentNullException", ExceptionClassName(e));
    (void)m->GetFloat(VivovEngine::Shader::PropertyToID(S("_Nope")));
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : capture.Entries())
        messages.push_back(entry.message);
    EXPECT_EQ((std::vector<std::string>{"Trying to copy properties from null material.", "Material doesn't have a float or range property '_Nope'"}),
              messages);
}

TEST(MaterialPropertyBlocks, HoldValuesAndReleaseTheirBlockOnce)
{
    MaterialPropertyBlock* block = MaterialPropertyBlock::New();
    ASSERT_NE(nullptr, block->m_Ptr);
    auto* sheet = static_cast<ShaderPropertySheet*>(block->m_Ptr);
    sheet->AddRef(); // keep it readable after the script's release
    block->SetFloat(S("_Glow"), 2.0f);
    block->SetColor(S("_Tint"), Color(1, 0.5f, 0, 1));
    EXPECT_EQ(2.0f, sheet->GetFloatAt(sheet->FindIndex(FastPropertyName("_Glow"), kShaderPropFloat)));
    EXPECT_GE(sheet->FindIndex(FastPropertyName("_Tint"), kShaderPropVector), 0);
    block->Dispose();
    EXPECT_EQ(nullptr, block->m_Ptr);
    block->Dispose();
    MaterialPropertyBlock::Finalize(block);
    EXPECT_EQ(1, sheet->GetRefCount());
    sheet->Release();
}
