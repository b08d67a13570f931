// Builds a RuntimeShader from a shader's stored form: default property sheet, sub-shaders with
// normal, grab and UsePass passes, one Program per present stage with the variants that can run
// here; then fall-back and dependencies.

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/SubProgramBlob.h"

namespace
{
Program* CreateProgram(const SerializedProgram& source, int stage, int32_t gpuProgramID, std::vector<int32_t>& used, Shader* shader)
{
    Program* program = new Program(static_cast<int>(source.m_SubPrograms.size()), stage);
    program->gpuProgramID = gpuProgramID;
    for (const SerializedSubProgram& record : source.m_SubPrograms)
        if (SubProgram* sub = CreateSubProgram(record, used, shader))
            program->AddSubProgram(sub);
    return program;
}

Pass* CreateNormalPass(const SerializedPass& source, Shader* shader)
{
    static const int32_t deferredValue = ShaderTagRegistry::GetID("DEFERRED");
    const SerializedShaderState& s = source.m_State;
    if (!GetGraphicsCaps().hasDeferredShading && s.m_Tags.tags.count(kLightModeTagID) != 0 && s.m_Tags.Find(kLightModeTagID) == deferredValue)
        return nullptr;
    Pass* pass = new Pass(Pass::kNormal);
    pass->state.InitFromSerialized(s, pass->usedPropertyIds);
    pass->tags = s.m_Tags.tags;
    if (s.lighting && pass->tags.count(kLightModeTagID) == 0)
        pass->tags[kLightModeTagID] = ShaderTagRegistry::GetID("Vertex");
    pass->name = s.m_Name;
    pass->hasInstancingVariant = source.m_HasInstancingVariant;
    pass->hasProceduralInstancingVariant = source.m_HasProceduralInstancingVariant;
    for (int stage = 0; stage < SerializedPass::kProgramSlots; ++stage)
    {
        if ((source.m_ProgramMask & (1u << stage)) == 0)
            continue;
        Program* program = CreateProgram(source.Program(stage), stage, s.gpuProgramID, pass->usedPropertyIds, shader);
        pass->state.SetProgram(stage, program);
        program->Release();
    }
    pass->state.RemoveFailedVariants();
    return pass;
}

Pass* CreateGrabPass(const SerializedPass& source)
{
    Pass* pass = new Pass(Pass::kGrab);
    pass->name = source.m_Name;
    pass->tags = source.m_Tags.tags;
    if (!source.m_TextureName.empty())
        pass->grabTextureName = FastPropertyName(source.m_TextureName.c_str()).index;
    return pass;
}

SubShader* CreateSubShader(const SerializedSubShader& source, std::vector<int32_t>& dependencies, bool restricted, Shader* shader)
{
    SubShader* sub = new SubShader();
    sub->passes.reserve(source.m_Passes.size());
    for (const SerializedPass& p : source.m_Passes)
    {
        if (p.m_Type == SerializedPass::kGrabPass)
        {
            sub->passes.push_back(CreateGrabPass(p));
        }
        else if (p.m_Type == SerializedPass::kNormal)
        {
            if (Pass* pass = CreateNormalPass(p, shader))
                sub->passes.push_back(pass);
        }
        else if (p.m_Type == SerializedPass::kUsePass)
        {
            const char* text = p.m_UseName.c_str();
            const char* slash = std::strrchr(text, '/');
            size_t added = 0;
            if (slash != nullptr && slash != text)
            {
                size_t length = static_cast<size_t>(slash - text);
                if (length > 255)
                    length = 255;
                const core::string shaderName(text, length);
                Shader* other = ScriptMapper::FindShaderForReference(shaderName, dependencies, restricted);
                RuntimeShader* runtime = other != nullptr ? other->GetRuntimeShader() : nullptr;
                if (runtime != nullptr && !runtime->subShaders.empty())
                {
                    const size_t before = sub->passes.size();
                    runtime->subShaders[0]->CollectPassesByName(core::string(slash + 1), sub->passes);
                    added = sub->passes.size() - before;
                }
            }
            if (added == 0)
            {
                delete sub;
                return nullptr;
            }
        }
    }
    sub->passCount = static_cast<int32_t>(sub->passes.size());
    sub->tags = source.m_Tags.tags;
    sub->lod = source.m_LOD;
    sub->BuildFirstPassByLightMode();
    return sub;
}
} // namespace

RuntimeShader* BuildRuntimeShader(const SerializedShader& source, std::vector<int32_t>& dependencies, bool restricted, Shader* shader)
{
    if (!restricted)
        dependencies.clear();
    RuntimeShader* runtime = new RuntimeShader();
    if (!(source.m_FallbackName == source.m_Name))
        runtime->fallbackName = source.m_FallbackName;
    runtime->name = source.m_Name;
    runtime->customEditorName = source.m_CustomEditorName;
    for (const SerializedShaderDependency& d : source.m_Dependencies)
        runtime->dependencies.push_back(RuntimeShader::Dependency{d.from, d.to});

    ShaderPropertySheet* sheet = VIVOV_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    for (const SerializedProperty& p : source.m_PropInfo.m_Props)
    {
        const FastPropertyName id(p.m_Name.c_str());
        switch (p.m_Type)
        {
        case SerializedProperty::kFloat:
        case SerializedProperty::kRange:
            sheet->SetFloat(id, p.m_DefValue[0], (p.m_Flags & 0x20) != 0 ? kShaderPropSetGamma : 0u);
            break;
        case SerializedProperty::kTexture:
        {
            ShaderTexturePropertyDefault declared;
            declared.dimension = p.m_DefTexture.m_TexDim;
            declared.defaultTextureName = p.m_DefTexture.m_DefaultName.c_str();
            sheet->AddTextureSlot(TexturePropertyNames(id), &declared);
            break;
        }
        case SerializedProperty::kVector:
            sheet->SetVector(id, p.m_DefValue, (p.m_Flags & 0x20) != 0 ? kShaderPropSetGamma : 0u);
            break;
        case SerializedProperty::kColor:
            sheet->SetVector(id, p.m_DefValue, ((p.m_Flags & 0x10) == 0 || (p.m_Flags & 0x20) != 0) ? kShaderPropSetGamma : 0u);
            break;
        default: break;
        }
    }
    runtime->defaultProperties = sheet;

    for (const SerializedSubShader& s : source.m_SubShaders)
        if (SubShader* sub = CreateSubShader(s, dependencies, restricted, shader))
            runtime->subShaders.push_back(sub);
    runtime->ResolveFallback(source.m_Name.c_str(), dependencies, restricted);
    runtime->ResolveDependencies(source.m_Name.c_str(), dependencies, restricted);
    return runtime;
}

RuntimeShader* CreateRuntimeShader(const SerializedShader& source, std::vector<int32_t>& dependencies, bool restricted, Shader* shader)
{
    RuntimeShader* runtime = BuildRuntimeShader(source, dependencies, restricted, shader);
    if (!runtime->subShaders.empty())
        return runtime;
    if (!source.m_DisableNoSubshadersMessage)
        PrintConsole("ERROR: Shader %s shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n",
                     shader != nullptr ? shader->GetName() : source.m_Name.c_str());
    delete runtime;
    return nullptr;
}
