#include "Runtime/Shaders/Material.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
Material* g_FallbackMaterial = nullptr;
Material* g_BuiltinDefault = nullptr;
Material* g_StencilWrite = nullptr;

Material* MakeBuiltinMaterial(const char* shaderName)
{
    Shader* shader = ScriptMapper::FindShader(shaderName);
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    return shader != nullptr ? Material::CreateMaterial(shader, 61) : nullptr;
}

// The fallback material exists from graphics start-up on; the clean-up forgets every built-in
// material pointer (the objects belong to the object system).
void CreateFallbackAtGraphicsStart()
{
    Material::CreateFallbackMaterial();
}

void StaticInitializeMaterials(void*)
{
    CallbackArray<>& started = GetGlobalCallbacks().initializedEngineGraphics;
    if (!started.IsRegistered(&CreateFallbackAtGraphicsStart))
        started.Register(&CreateFallbackAtGraphicsStart);
}

void StaticCleanupMaterials(void*)
{
    GetGlobalCallbacks().initializedEngineGraphics.Unregister(&CreateFallbackAtGraphicsStart);
    Material::ForgetBuiltinMaterials();
}

const ShaderPropertySheet* GlobalSheet()
{
    const PassStateContext* context = GetPassStateContextPtr();
    return context != nullptr ? &context->properties : nullptr;
}

bool RuntimeShaderIsOwn(Shader* shader)
{
    return shader != nullptr && shader->GetRuntimeShader() != nullptr && shader->GetRuntimeShader() != Shader::GetDefaultRuntimeShader();
}
void (*g_MaterialTexturesChanged)(Material&) = nullptr;
} // namespace

ShaderPropertySheet* GetRuntimeShaderDefaults(RuntimeShader* runtime)
{
    return runtime != nullptr ? runtime->defaultProperties : nullptr;
}

// ---- SharedMaterialData ----

SharedMaterialData::SharedMaterialData(MemLabelId l) : label(l), properties(l) {}

SharedMaterialData::SharedMaterialData(const SharedMaterialData& o)
    : label(o.label), shader(o.shader), properties(o.properties.GetMemoryLabel(), o.properties), keywords(o.keywords),
      shadowCasterHash(o.shadowCasterHash), stateHash(o.stateHash), flags(static_cast<uint8_t>(o.flags & 7)), ownerInstanceID(o.ownerInstanceID),
      disabledPasses(o.disabledPasses), tagOverrides(o.tagOverrides)
{
}

void SharedMaterialData::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        SharedMaterialData* self = this;
        VIVOV_DELETE(self, label);
    }
}

// ---- VivovPropertySheet ----

void VivovPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    for (const auto& kv : m_Floats)
        if (sheet.FindFloatOffset(FastPropertyName::FromID(kv.first)) >= 0)
            sheet.SetFloat(FastPropertyName::FromID(kv.first), kv.second, 0);
    for (const auto& kv : m_Colors)
        if (sheet.FindVectorOffset(FastPropertyName::FromID(kv.first)) >= 0)
        {
            const float v[4] = {kv.second.r, kv.second.g, kv.second.b, kv.second.a};
            sheet.SetVector(FastPropertyName::FromID(kv.first), v, 0);
        }
    for (const auto& kv : m_TexEnvs)
    {
        const FastPropertyName id = FastPropertyName::FromID(kv.first);
        if (sheet.FindTextureOffset(id) < 0)
            continue;
        const TexturePropertyNames names(id);
        TextureBindingInfo info;
        if (GetTextureBindingInfo(kv.second.m_Texture.GetInstanceID(), info))
            sheet.SetTextureWithSize(names, info.textureID, info.width, info.height, info.texelWidth, info.texelHeight, info.dimension);
        else
            sheet.SetTextureByID(id, 0, 0, 0);
        const float scale[2] = {kv.second.m_Scale.x, kv.second.m_Scale.y};
        const float offset[2] = {kv.second.m_Offset.x, kv.second.m_Offset.y};
        sheet.SetTextureScaleOffset(names, scale, offset);
    }
}

bool VivovPropertySheet::AddNewShaderProperties(const ShaderPropertySheet& defaults)
{
    bool added = false;
    for (int i = defaults.GetTypeStart(kShaderPropFloat); i < defaults.GetTypeStart(kShaderPropFloat + 1); ++i)
        if (m_Floats.emplace(defaults.GetNameAt(i), defaults.GetFloatAt(i)).second)
            added = true;
    for (int i = defaults.GetTypeStart(kShaderPropVector); i < defaults.GetTypeStart(kShaderPropVector + 1); ++i)
    {
        if ((defaults.GetDescriptorAt(i) & kShaderPropDerivedFlag) != 0)
            continue;
        float v[4];
        defaults.GetVectorAt(i, v);
        if (m_Colors.emplace(defaults.GetNameAt(i), ColorRGBAf(v[0], v[1], v[2], v[3])).second)
            added = true;
    }
    for (int i = defaults.GetTypeStart(kShaderPropTexture); i < defaults.GetTypeStart(kShaderPropTexture + 1); ++i)
    {
        const int32_t id = defaults.GetNameAt(i);
        if (m_TexEnvs.count(id) != 0)
            continue;
        VivovTexEnv env;
        const ShaderTextureSlot* slot = defaults.GetTextureSlot(FastPropertyName::FromID(id));
        if (slot != nullptr && slot->scaleOffsetIndex >= 0)
        {
            float st[4];
            // Derived vectors are numbered from the start of the sheet's vectors.
            defaults.GetVectorAt(defaults.GetTypeStart(kShaderPropVector) + slot->scaleOffsetIndex, st);
            env.m_Scale = Vector2f(st[0], st[1]);
            env.m_Offset = Vector2f(st[2], st[3]);
        }
        m_TexEnvs.emplace(id, env);
        added = true;
    }
    return added;
}

void VivovPropertySheet::AddMissingFrom(const VivovPropertySheet& other)
{
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

// ---- Material ----

Material::Material(MemLabelId label) : NamedObject(label), m_ShaderKeywords(kMemString) {}

Material::~Material()
{
    ReleaseSharedMaterialData();
}

void Material::ReleaseSharedMaterialData()
{
    if (m_SharedData != nullptr)
    {
        // Render consumers holding the block see it as not ready.
        m_SharedData->SetFlag(SharedMaterialData::kPropertiesBuilt, false);
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
}

void Material::CleanupBeforeDestroy()
{
    ReleaseSharedMaterialData();
    if (this == g_FallbackMaterial)
        g_FallbackMaterial = nullptr;
    if (this == g_BuiltinDefault)
        g_BuiltinDefault = nullptr;
    if (this == g_StencilWrite)
        g_StencilWrite = nullptr;
    NamedObject::CleanupBeforeDestroy();
}

size_t Material::GetRuntimeMemorySize() const
{
    size_t size = sizeof(Material);
    if (m_SharedData != nullptr && m_SharedData->IsPropertiesBuilt())
        size += m_SharedData->properties.GetFlatSize() + 152;
    return size;
}

void Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = VIVOV_NEW(SharedMaterialData, kMemMaterial, kMemMaterial);
}

void Material::UnshareMaterialData()
{
    if (m_SharedData == nullptr || m_SharedData->GetReferenceCount() == 1)
        return;
    SharedMaterialData* copy = VIVOV_NEW(SharedMaterialData, kMemMaterial, *m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void Material::Reset()
{
    NamedObject::Reset();
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.Clear(false);
    m_SharedData->SetFlag(SharedMaterialData::kPropertiesBuilt, false);
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    Shader* shader = m_Shader.Dereference();
    m_SharedData->shader = shader;
    if (shader == nullptr && Shader::GetErrorShader() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    ApplyShaderChange();
}

void Material::AwakeAfterLoad(int32_t mode)
{
    NamedObject::AwakeAfterLoad(mode);
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->keywords = ShaderKeywordSet::FromString(m_ShaderKeywords.c_str());
    m_SharedData->properties.Clear(false);
    m_SharedData->SetFlag(SharedMaterialData::kPropertiesBuilt, false);
    m_SharedData->SetFlag(SharedMaterialData::kInstancingEnabled, m_EnableInstancingVariants);
    BuildProperties();
}

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader.Dereference();
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    ApplyShaderChange();
}

void Material::ApplyShaderChange()
{
    m_CustomRenderQueue = -1;
    SetTagOverride(kRenderTypeTagID, 0);
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->keywords = ShaderKeywordSet::FromString(m_ShaderKeywords.c_str());
    BuildProperties();
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return 0;
    return runtime->GetActiveSubShader().passCount;
}

int32_t Material::GetActualRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->queue : 2000;
}

void Material::SetEnableInstancingVariants(bool enable)
{
    if (m_EnableInstancingVariants == enable)
        return;
    m_EnableInstancingVariants = enable;
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kInstancingEnabled, enable);
}

void Material::SetTagOverride(int32_t tag, int32_t value)
{
    EnsureSharedData();
    UnshareMaterialData();
    auto& list = m_SharedData->tagOverrides;
    auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(tag, INT32_MIN));
    const bool present = it != list.end() && it->first == tag;
    if (value <= 0)
    {
        if (present)
            list.erase(it);
        return;
    }
    if (present)
        it->second = value;
    else
        list.insert(it, std::make_pair(tag, value));
}

void Material::EnsureBuilt()
{
    if (m_SharedData == nullptr || !m_SharedData->IsPropertiesBuilt() || m_SharedData->shader == nullptr)
        BuildProperties();
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return;
    EnsureSharedData();
    UnshareMaterialData();
    if (runtime->defaultProperties != nullptr)
    {
        m_SharedData->properties = *runtime->defaultProperties;
        m_SavedProperties.AddNewShaderProperties(*runtime->defaultProperties);
    }
    else
        m_SharedData->properties.Clear(false);
    m_SavedProperties.AssignDefinedPropertiesTo(m_SharedData->properties);
    m_SharedData->shader = shader;
    m_SharedData->SetFlag(SharedMaterialData::kPropertiesBuilt, true);
    m_SharedData->ownerInstanceID = GetInstanceID();
    UpdateHashes();
    for (const auto& kv : shader->GetNonModifiableTextures())
        SetTexture(FastPropertyName(kv.first.c_str()).index, kv.second.GetInstanceID());
}

void Material::ClearProperties()
{
    if (m_SharedData == nullptr)
        return;
    UnshareMaterialData();
    m_SharedData->properties.Clear(false);
    m_SharedData->SetFlag(SharedMaterialData::kPropertiesBuilt, false);
}

void Material::UpdateHashes()
{
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kHashesDirty, false);
    m_SharedData->shadowCasterHash = 0;
    m_SharedData->stateHash = 0;
    Shader* shader = m_Shader.Dereference();
    if (shader == nullptr || !m_SharedData->IsPropertiesBuilt())
        return;
    RuntimeShader* runtime = shader->GetRuntimeShader();
    if (runtime == nullptr)
        return;
    if (Pass* caster = shader->GetShadowCasterPass())
    {
        ShaderKeywordSet keys = m_SharedData->keywords;
        if ((GetGraphicsCaps().shaderCaps & kShaderCapsInstancing) != 0)
        {
            if ((m_SharedData->flags & SharedMaterialData::kInstancingEnabled) != 0 && caster->hasInstancingVariant)
                keys.Enable(25);
            else if (caster->hasProceduralInstancingVariant)
                keys.Enable(26);
        }
        else if (caster->hasProceduralInstancingVariant)
            keys.Enable(26);
        m_SharedData->shadowCasterHash = ComputeProgramsHash(*caster, keys, &m_SharedData->properties);
    }
    m_SharedData->stateHash = ComputeStatePropertyHash(runtime->statePropertyIds, &m_SharedData->properties, GlobalSheet());
    runtime->PrepareStateCaches(static_cast<int32_t>(m_SharedData->stateHash), &m_SharedData->properties, GlobalSheet());
}

void Material::UpdateHashesOnPropertyChange(int32_t id)
{
    Shader* shader = m_Shader.Dereference();
    if (shader == nullptr || m_SharedData == nullptr || !m_SharedData->IsPropertiesBuilt())
        return;
    UnshareMaterialData();
    m_SharedData->shader = shader;
    if (Pass* caster = shader->GetShadowCasterPass())
        if (std::binary_search(caster->usedPropertyIds.begin(), caster->usedPropertyIds.end(), id))
        {
            m_SharedData->SetFlag(SharedMaterialData::kHashesDirty, true);
            return;
        }
    RuntimeShader* runtime = shader->GetRuntimeShader();
    if (runtime != nullptr && std::find(runtime->statePropertyIds.begin(), runtime->statePropertyIds.end(), id) != runtime->statePropertyIds.end())
        m_SharedData->SetFlag(SharedMaterialData::kHashesDirty, true);
}

void Material::InvalidateHashes()
{
    if (m_SharedData == nullptr)
        return;
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kHashesDirty, true);
}

// ---- keywords ----

void Material::EnableKeyword(const char* name)
{
    EnsureSharedData();
    UnshareMaterialData();
    const ShaderKeyword k = ShaderKeywordMap::FindOrCreateUserKeyword(name);
    if (m_SharedData->keywords.IsEnabled(k))
        return;
    m_SharedData->keywords.Enable(k);
    m_ShaderKeywords = core::string(ShaderKeywordSet::ToString(m_SharedData->keywords).c_str());
    InvalidateHashes();
}

void Material::DisableKeyword(const char* name)
{
    EnsureSharedData();
    UnshareMaterialData();
    const ShaderKeyword k = ShaderKeywordMap::FindOrCreateUserKeyword(name);
    if (!m_SharedData->keywords.IsEnabled(k))
        return;
    m_SharedData->keywords.Disable(k);
    m_ShaderKeywords = core::string(ShaderKeywordSet::ToString(m_SharedData->keywords).c_str());
    InvalidateHashes();
}

bool Material::IsKeywordEnabled(const char* name) const
{
    return m_SharedData != nullptr && m_SharedData->keywords.IsEnabled(ShaderKeywordMap::FindOrCreateUserKeyword(name));
}

std::vector<std::string> Material::GetShaderKeywords() const
{
    return m_SharedData != nullptr ? ShaderKeywordSet::GetSortedNames(m_SharedData->keywords) : std::vector<std::string>();
}

void Material::SetShaderKeywords(const std::vector<std::string>& names)
{
    SetKeywordSet(ShaderKeywordSet::FromString(JoinSortedKeywordNames(names).c_str()));
}

void Material::SetKeywordSet(const ShaderKeywordSet& set)
{
    EnsureSharedData();
    UnshareMaterialData();
    if (m_SharedData->keywords == set)
        return;
    m_SharedData->keywords = set;
    m_ShaderKeywords = core::string(ShaderKeywordSet::ToString(set).c_str());
    InvalidateHashes();
}

void Material::CopySettingsFromOther(Material& other)
{
    EnsureBuilt();
    m_ShaderKeywords = other.m_ShaderKeywords;
    m_EnableInstancingVariants = other.m_EnableInstancingVariants;
    m_DoubleSidedGI = other.m_DoubleSidedGI;
    m_CustomRenderQueue = other.m_CustomRenderQueue;
    m_LightmapFlags = other.m_LightmapFlags;
    EnsureSharedData();
    UnshareMaterialData();
    if (other.m_SharedData != nullptr)
    {
        m_SharedData->keywords = other.m_SharedData->keywords;
        if (other.m_SharedData != m_SharedData)
        {
            m_SharedData->tagOverrides = other.m_SharedData->tagOverrides;
            m_SharedData->disabledPasses = other.m_SharedData->disabledPasses;
        }
        m_SharedData->SetFlag(SharedMaterialData::kInstancingEnabled, (other.m_SharedData->flags & SharedMaterialData::kInstancingEnabled) != 0);
    }
}

void Material::CopyPropertiesFromMaterial(Material& other)
{
    if (&other != this)
        m_SavedProperties = other.m_SavedProperties;
    EnsureSharedData();
    UnshareMaterialData();
    other.EnsureBuilt();
    if (other.m_SharedData != nullptr && &other != this)
        m_SharedData->properties = other.m_SharedData->properties;
    m_SharedData->SetFlag(SharedMaterialData::kPropertiesBuilt, true);
    CopySettingsFromOther(other);
    InvalidateHashes();
}

// ---- properties ----

void Material::SetFloat(int32_t id, float value)
{
    EnsureBuilt();
    auto it = m_SavedProperties.m_Floats.find(id);
    if (it != m_SavedProperties.m_Floats.end())
        it->second = value;
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.SetFloat(FastPropertyName::FromID(id), value, 0);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetColor(int32_t id, const ColorRGBAf& color)
{
    EnsureBuilt();
    auto it = m_SavedProperties.m_Colors.find(id);
    if (it != m_SavedProperties.m_Colors.end())
        it->second = color;
    EnsureSharedData();
    UnshareMaterialData();
    const float v[4] = {color.r, color.g, color.b, color.a};
    m_SharedData->properties.SetVector(FastPropertyName::FromID(id), v, 0);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetColorComponent(int32_t id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsureBuilt();
    auto it = m_SavedProperties.m_Colors.find(id);
    if (it != m_SavedProperties.m_Colors.end())
        it->second[component] = value;
    EnsureSharedData();
    UnshareMaterialData();
    const float zero[4] = {0, 0, 0, 0};
    m_SharedData->properties.SetVectorComponent(FastPropertyName::FromID(id), component, zero, 0, value);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetVector(int32_t id, const float value[4])
{
    EnsureBuilt();
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.SetVector(FastPropertyName::FromID(id), value, 0);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetMatrix(int32_t id, const float value[16])
{
    EnsureBuilt();
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.SetMatrix(FastPropertyName::FromID(id), value, 0);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetTexture(int32_t id, int32_t textureInstanceID)
{
    EnsureBuilt();
    auto it = m_SavedProperties.m_TexEnvs.find(id);
    if (it != m_SavedProperties.m_TexEnvs.end())
        it->second.m_Texture = TexturePPtr(textureInstanceID);
    if (!RuntimeShaderIsOwn(m_Shader.Dereference()) && m_Shader.Dereference() == nullptr && Shader::GetErrorShaderIfLoaded() == nullptr)
        return;
    EnsureSharedData();
    UnshareMaterialData();
    const TexturePropertyNames names(FastPropertyName::FromID(id));
    TextureBindingInfo info;
    if (GetTextureBindingInfo(textureInstanceID, info))
        m_SharedData->properties.SetTextureWithSize(names, info.textureID, info.width, info.height, info.texelWidth, info.texelHeight,
                                                     info.dimension);
    else
        m_SharedData->properties.SetTextureWithSize(names, 0, 0, 0, 1.0f, 1.0f);
    UpdateHashesOnPropertyChange(id);
    if (g_MaterialTexturesChanged != nullptr)
        g_MaterialTexturesChanged(*this);
}

void SetMaterialTexturesChangedHook(void (*hook)(Material& material))
{
    g_MaterialTexturesChanged = hook;
}

void Material::SetTextureScaleAndOffset(int32_t id, const Vector2f& scale, const Vector2f& offset)
{
    EnsureBuilt();
    auto it = m_SavedProperties.m_TexEnvs.find(id);
    if (it != m_SavedProperties.m_TexEnvs.end())
    {
        it->second.m_Scale = scale;
        it->second.m_Offset = offset;
    }
    EnsureSharedData();
    UnshareMaterialData();
    const float s[2] = {scale.x, scale.y};
    const float o[2] = {offset.x, offset.y};
    m_SharedData->properties.SetTextureScaleOffset(TexturePropertyNames(FastPropertyName::FromID(id)), s, o);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetTextureScaleOrOffsetComponent(int32_t id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsureBuilt();
    auto it = m_SavedProperties.m_TexEnvs.find(id);
    if (it != m_SavedProperties.m_TexEnvs.end())
    {
        Vector2f& pair = component < 2 ? it->second.m_Scale : it->second.m_Offset;
        (component & 1) == 0 ? pair.x = value : pair.y = value;
    }
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.SetTextureScaleOffsetComponent(TexturePropertyNames(FastPropertyName::FromID(id)), component, value);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetTextureOffsetFromScript(int32_t id, const Vector2f& offset)
{
    float current[4];
    GetTextureScaleAndOffsetFromScript(id, current);
    SetTextureScaleAndOffset(id, Vector2f(current[0], current[1]), offset);
}

void Material::SetTextureScaleFromScript(int32_t id, const Vector2f& scale)
{
    float current[4];
    GetTextureScaleAndOffsetFromScript(id, current);
    SetTextureScaleAndOffset(id, scale, Vector2f(current[2], current[3]));
}

void Material::SetArray(int32_t id, int type, const float* values, int count)
{
    EnsureBuilt();
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.SetArray(FastPropertyName::FromID(id), type, values, count);
    UpdateHashesOnPropertyChange(id);
}

void Material::MissingPropertyError(const char* format, int32_t id) const
{
    // Silent for materials without a usable shader of their own.
    if (!RuntimeShaderIsOwn(m_Shader.Dereference()))
        return;
    ErrorStringObject(FormatString(format, FastPropertyName::FromID(id).GetName()).c_str(), GetInstanceID());
}

float Material::GetFloat(int32_t id)
{
    EnsureBuilt();
    if (m_SharedData != nullptr)
    {
        const int index = m_SharedData->properties.FindIndex(FastPropertyName::FromID(id), kShaderPropFloat);
        if (index >= 0)
            return m_SharedData->properties.GetFloatAt(index);
    }
    MissingPropertyError("Material doesn't have a float or range property '%s'", id);
    return 0.0f;
}

ColorRGBAf Material::GetColor(int32_t id)
{
    EnsureBuilt();
    if (m_SharedData != nullptr)
    {
        const int index = m_SharedData->properties.FindIndex(FastPropertyName::FromID(id), kShaderPropVector);
        if (index >= 0)
        {
            float v[4];
            m_SharedData->properties.GetVectorAt(index, v);
            return ColorRGBAf(v[0], v[1], v[2], v[3]);
        }
    }
    MissingPropertyError("Material doesn't have a color property '%s'", id);
    return ColorRGBAf(0, 0, 0, 0);
}

int32_t Material::GetTexture(int32_t id)
{
    EnsureBuilt();
    auto it = m_SavedProperties.m_TexEnvs.find(id);
    if (it != m_SavedProperties.m_TexEnvs.end())
        return it->second.m_Texture.GetInstanceID();
    MissingPropertyError("Material doesn't have a texture property '%s'", id);
    return 0;
}

void Material::GetTextureScaleAndOffsetFromScript(int32_t id, float out[4])
{
    EnsureBuilt();
    out[0] = out[1] = 1.0f;
    out[2] = out[3] = 0.0f;
    if (m_SharedData != nullptr)
        if (const ShaderTextureSlot* slot = m_SharedData->properties.GetTextureSlot(FastPropertyName::FromID(id)))
        {
            // Derived vectors are numbered from the start of the sheet's vectors.
            if (slot->scaleOffsetIndex >= 0)
                m_SharedData->properties.GetVectorAt(m_SharedData->properties.GetTypeStart(kShaderPropVector) + slot->scaleOffsetIndex, out);
            return;
        }
    auto it = m_SavedProperties.m_TexEnvs.find(id);
    if (it != m_SavedProperties.m_TexEnvs.end())
    {
        out[0] = it->second.m_Scale.x;
        out[1] = it->second.m_Scale.y;
        out[2] = it->second.m_Offset.x;
        out[3] = it->second.m_Offset.y;
        return;
    }
    MissingPropertyError("Material doesn't have a texture property '%s'", id);
}

bool Material::HasProperty(int32_t id)
{
    EnsureBuilt();
    return m_SharedData != nullptr && m_SharedData->properties.HasProperty(FastPropertyName::FromID(id));
}

// ---- creation ----

Material* Material::CreateEmpty(int32_t awakeMode, MemLabelId label)
{
    Object* o = Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, label, kCreateObjectDefault);
    Material* m = static_cast<Material*>(o);
    m->Reset();
    m->AwakeAfterLoad(awakeMode);
    return m;
}

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* m = CreateEmpty(4, kMemBaseObject);
    m->SetHideFlags(hideFlags);
    if (shader != nullptr)
        m->SetName(shader->GetName());
    m->m_Shader = PPtr<Shader>(shader);
    m->EnsureSharedData();
    m->UnshareMaterialData();
    m->m_SharedData->shader = shader;
    m->BuildProperties();
    return m;
}

Material* Material::CreateMaterialCopy(Material* source, uint32_t hideFlags)
{
    Material* m = CreateEmpty(4, kMemBaseObject);
    m->SetHideFlags(hideFlags);
    m->SetName(source->GetName());
    m->m_Shader = source->m_Shader;
    m->EnsureSharedData();
    m->UnshareMaterialData();
    m->m_SharedData->shader = source->m_Shader.Dereference();
    m->m_SavedProperties.AddMissingFrom(source->m_SavedProperties);
    m->BuildProperties();
    m->CopySettingsFromOther(*source);
    return m;
}

Material* Material::InstantiateForRenderer(Material* source, Object* renderer, bool allow)
{
    (void)allow;
    if (source == nullptr)
        source = GetBuiltinDefault();
    if (source == nullptr || renderer == nullptr)
        return source;
    if (source->ownerInstanceID == renderer->GetInstanceID())
        return source;
    source->EnsureBuilt();
    Material* instance = CreateEmpty(4, kMemBaseObject);
    instance->SetName((core::string(source->GetName()) + " (Instance)").c_str());
    instance->m_Shader = source->m_Shader;
    instance->ownerInstanceID = renderer->GetInstanceID();
    instance->ReleaseSharedMaterialData();
    instance->m_SharedData = VIVOV_NEW(SharedMaterialData, kMemMaterial, *source->m_SharedData);
    instance->m_SharedData->ownerInstanceID = instance->GetInstanceID();
    instance->CopySettingsFromOther(*source);
    instance->m_SavedProperties = source->m_SavedProperties;
    return instance;
}

Material* Material::GetBuiltinDefault()
{
    if (g_BuiltinDefault == nullptr)
        g_BuiltinDefault = MakeBuiltinMaterial("Standard");
    return g_BuiltinDefault;
}

Material* Material::GetStencilWriteMaterial()
{
    if (g_StencilWrite == nullptr)
        g_StencilWrite = MakeBuiltinMaterial("Hidden/Internal-StencilWrite");
    return g_StencilWrite;
}

void Material::CreateFallbackMaterial()
{
    if (g_FallbackMaterial == nullptr)
    {
        g_FallbackMaterial = CreateEmpty(4, kMemBaseObject);
        g_FallbackMaterial->SetHideFlags(61);
    }
}

Material* Material::GetFallbackMaterial()
{
    return g_FallbackMaterial;
}

void Material::ForgetBuiltinMaterials()
{
    g_FallbackMaterial = nullptr;
    g_BuiltinDefault = nullptr;
    g_StencilWrite = nullptr;
}

// ---- render use ----

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsureBuilt();
    EnsureSharedData();
    if (m_SharedData->AreHashesDirty())
        UpdateHashes();
    m_SharedData->AddRef();
    return m_SharedData;
}

bool Material::IsSharedMaterialDataReady() const
{
    return m_SharedData != nullptr && (m_SharedData->flags & 5) == 1;
}

SharedMaterialData* Material::TryAcquireSharedMaterialData()
{
    if (!IsSharedMaterialDataReady())
        return nullptr;
    m_SharedData->AddRef();
    return m_SharedData;
}

int Material::ApplyPass(Pass& pass, PassStateContext& context, Shader* shader, int passIndex, SubProgram* out[6])
{
    (void)passIndex;
    EnsureBuilt();
    EnsureSharedData();
    if (m_SharedData->AreHashesDirty())
        UpdateHashes();
    return ApplySharedPass(*m_SharedData, pass, context, shader, out);
}

int Material::ApplySharedPass(SharedMaterialData& shared, Pass& pass, PassStateContext& context, Shader* shader, SubProgram* out[6], void* grabMap)
{
    const ShaderKeywordSet saved = context.keywords;
    for (int w = 0; w < 4; ++w)
        context.keywords.words[w] |= shared.keywords.words[w];
    const int result = Pass::ApplyPass(pass, static_cast<int32_t>(shared.stateHash), &shared.properties, context, shader, grabMap, out, nullptr);
    context.keywords = saved;
    return result;
}

int Material::SetPass(int passIndex, PassStateContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || subShaderIndex < 0 || static_cast<size_t>(subShaderIndex) >= runtime->subShaders.size())
        return -1;
    SubShader& sub = *runtime->subShaders[static_cast<size_t>(subShaderIndex)];
    if (passIndex < 0 || static_cast<size_t>(passIndex) >= sub.passes.size())
        return -1;
    return ApplyPass(*sub.passes[static_cast<size_t>(passIndex)], context, shader, passIndex);
}

uint32_t Material::ComputeCRC() const
{
    uint32_t crc = 0xFFFFFFFFu;
    auto add = [&crc](const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        CRC32Update(crc, bytes, bytes + size);
    };
    const int32_t shaderID = m_Shader.GetInstanceID();
    add(&shaderID, 4);
    ShaderKeywordSet keywords;
    if (m_SharedData != nullptr)
        keywords = m_SharedData->keywords;
    add(keywords.words, 32);
    for (const auto& kv : m_SavedProperties.m_TexEnvs)
    {
        add(&kv.first, 4);
        add(&kv.second.m_Scale, 8);
        add(&kv.second.m_Offset, 8);
        const int32_t texture = kv.second.m_Texture.GetInstanceID();
        add(&texture, 4);
    }
    for (const auto& kv : m_SavedProperties.m_Floats)
    {
        add(&kv.first, 4);
        add(&kv.second, 4);
    }
    for (const auto& kv : m_SavedProperties.m_Colors)
    {
        add(&kv.first, 4);
        add(&kv.second, 16);
    }
    return ~crc;
}

void Material::OnShaderDestroyed(Shader* shader)
{
    dynamic_array<Material*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(materials);
    for (Material* m : materials)
    {
        if (m->m_SharedData == nullptr)
            continue;
        m->UnshareMaterialData();
        if (m->m_SharedData->shader == shader)
            m->m_SharedData->shader = Shader::GetErrorShaderIfLoaded();
    }
}

void RegisterMaterialClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<Material>;
    binding.size = sizeof(Material);
    BindNativeClass(NativeType::Material, binding);
    RegisterObjectTransfer<Material>();
    static StaticInitRecord s_Record;
    if (!s_Record.linked)
        StaticInitCallbacks::Add(&s_Record, &StaticInitializeMaterials, &StaticCleanupMaterials, 0, nullptr);
}
