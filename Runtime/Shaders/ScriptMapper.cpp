#include "Runtime/Shaders/ScriptMapper.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Shaders/Shader.h"

namespace
{
// Old built-in names that became "Legacy Shaders/" + the name.
const char* const kLegacyPrefixed[] = {
    "Diffuse", "Bumped Specular", "Bumped Diffuse", "VertexLit", "Parallax Specular", "Parallax Diffuse", "Specular", "Diffuse Detail", "Decal",
    "Reflective/Bumped Diffuse", "Reflective/VertexLit", "Reflective/Parallax Specular", "Reflective/Parallax Diffuse", "Reflective/Specular",
    "Reflective/Diffuse", "Reflective/Bumped VertexLit", "Reflective/Bumped Specular", "Reflective/Bumped Unlit", "Self-Illumin/Bumped Diffuse",
    "Self-Illumin/Parallax Specular", "Self-Illumin/Parallax Diffuse", "Self-Illumin/Specular", "Self-Illumin/Diffuse",
    "Self-Illumin/Bumped Specular", "Self-Illumin/VertexLit", "Transparent/Bumped Diffuse", "Transparent/VertexLit",
    "Transparent/Parallax Specular", "Transparent/Parallax Diffuse", "Transparent/Specular", "Transparent/Diffuse",
    "Transparent/Bumped Specular", "Transparent/Cutout/VertexLit", "Transparent/Cutout/Soft Edge Unlit", "Transparent/Cutout/Specular",
    "Transparent/Cutout/Diffuse", "Transparent/Cutout/Bumped Specular", "Transparent/Cutout/Bumped Diffuse", "Lightmapped/VertexLit",
    "Lightmapped/Diffuse", "Lightmapped/Specular", "Lightmapped/Bumped Diffuse", "Lightmapped/Bumped Specular", "Diffuse Fast"};

const char* const kLegacyRenamed[][2] = {
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};

Shader* ResolveShader(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return PPtr<Shader>(instanceID).Dereference();
}
} // namespace

ScriptMapper::ScriptMapper(MemLabelId label) : GlobalGameManager(label) {}

void ScriptMapper::RebuildNameMap()
{
    m_NameToObject.clear();
    for (const auto& kv : m_ObjectToName)
        m_NameToObject.emplace(kv.second, kv.first);
}

void ScriptMapper::AddShader(Shader* shader, const char* name)
{
    if (shader == nullptr)
        return;
    m_ObjectToName[shader->GetInstanceID()] = core::string(name);
    RebuildNameMap();
}

Shader* ScriptMapper::LookupExact(const char* name) const
{
    Shader* candidate = nullptr;
    auto range = m_NameToObject.equal_range(core::string(name));
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* s = ResolveShader(it->second);
        if (s == nullptr)
            continue;
        // Hidden copies do not replace a shader already found.
        const uint32_t hide = s->GetHideFlags();
        if (candidate != nullptr && (hide & 0x3Du) == 0x3Du)
            continue;
        candidate = s;
    }
    return candidate;
}

Shader* ScriptMapper::FindShaderByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    if (Shader* s = LookupExact(name))
        return s;
    const char* translated = LookupLegacyShaderName(name);
    return translated != nullptr ? LookupExact(translated) : nullptr;
}

const char* ScriptMapper::LookupLegacyShaderName(const char* name)
{
    static std::vector<core::string> prefixed;
    if (prefixed.empty())
        for (const char* n : kLegacyPrefixed)
            prefixed.push_back(core::string("Legacy Shaders/") + n);
    for (size_t i = 0; i < sizeof(kLegacyPrefixed) / sizeof(kLegacyPrefixed[0]); ++i)
        if (std::strcmp(kLegacyPrefixed[i], name) == 0)
            return prefixed[i].c_str();
    for (const auto& row : kLegacyRenamed)
        if (std::strcmp(row[0], name) == 0)
            return row[1];
    return nullptr;
}

ScriptMapper* GetScriptMapperPtr()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    return o != nullptr && o->IsDerivedFrom(&NativeType::ScriptMapper) ? static_cast<ScriptMapper*>(o) : nullptr;
}

Shader* ScriptMapper::FindShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShaderByName(name) : nullptr;
}

Shader* ScriptMapper::FindShaderForReference(const core::string& name, std::vector<int32_t>& dependencies, bool restricted)
{
    if (restricted)
    {
        const char* translated = LookupLegacyShaderName(name.c_str());
        for (int32_t id : dependencies)
        {
            Shader* s = ResolveShader(id);
            if (s == nullptr)
                continue;
            s->ParseIfNeeded();
            if (std::strcmp(s->GetName(), name.c_str()) == 0 || (translated != nullptr && std::strcmp(s->GetName(), translated) == 0))
                return s;
        }
        return nullptr;
    }
    Shader* s = FindShader(name.c_str());
    if (s == nullptr)
        return nullptr;
    s->ParseIfNeeded();
    if (std::find(dependencies.begin(), dependencies.end(), s->GetInstanceID()) == dependencies.end())
        dependencies.push_back(s->GetInstanceID());
    return s;
}
