#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/StaticInit.h"

#include <algorithm>
#include <cstring>

#include "Runtime/File/ArchiveCompression.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/BuiltinShaderLookup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PerDrawLayout.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
Shader* g_ErrorShader = nullptr;
RuntimeShader* g_DefaultRuntimeShader = nullptr;
Shader* g_ClearShader = nullptr;
std::vector<int32_t> g_NeedsRecheck;
std::vector<int32_t> g_NeedsErrorShader;
BuiltinShaderLookupFunc g_BuiltinLookup = nullptr;
TextureBindingInfoFunc g_TextureInfo = nullptr;

const char* const kBuiltinTextureNames[7] = {"vivov_DynamicLightmap", "vivov_DynamicDirectionality", "vivov_Lightmap", "vivov_LightmapInd",
                                             "vivov_ProbeVolumeSH", "vivov_SpecCube0", "vivov_SpecCube1"};

Shader* LookupBuiltinShader(const char* name)
{
    return g_BuiltinLookup != nullptr ? g_BuiltinLookup(name) : nullptr;
}
} // namespace

void SetBuiltinShaderLookup(BuiltinShaderLookupFunc lookup)
{
    g_BuiltinLookup = lookup;
}

void SetTextureBindingInfoFunc(TextureBindingInfoFunc func)
{
    g_TextureInfo = func;
}

bool GetTextureBindingInfo(int32_t instanceID, TextureBindingInfo& info)
{
    return instanceID != 0 && g_TextureInfo != nullptr && g_TextureInfo(instanceID, info);
}

// ---- platform blobs ----

uint32_t ShaderCompilerPlatformFromRenderer(int32_t deviceType)
{
    switch (deviceType)
    {
    case 2: return 4;
    case 8: return 5;
    case 11: return 9;
    case 13: return 11;
    case 14: return 12;
    case 16: return 14;
    case 17: return 15;
    case 18: return 4;
    case 21: return 18;
    case 22: return 19;
    case 23: return 20;
    default: return 21;
    }
}

uint32_t SelectShaderPlatformEntry(const std::vector<uint32_t>& platforms)
{
    GfxDevice* device = GetRealGfxDevicePtr();
    const int32_t type = device != nullptr ? static_cast<int32_t>(device->GetRenderer()) : 4;
    if (type == 4)
        return 0;
    const uint32_t platform = ShaderCompilerPlatformFromRenderer(type);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == platform)
            return static_cast<uint32_t>(i);
    ErrorString(FormatString("Desired shader compiler platform %u is not available in shader blob", platform).c_str());
    return 0;
}

void UnpackShaderPlatformEntry(const std::vector<uint8_t>& compressedBlob, std::vector<uint8_t>& target, uint32_t decompressedLength,
                               uint32_t compressedLength, uint32_t offset)
{
    if (compressedLength == 0 || decompressedLength == 0 || offset >= compressedBlob.size())
        return;
    // An entry that runs past the compressed bytes is treated as absent.
    if (static_cast<uint64_t>(offset) + compressedLength > compressedBlob.size() || decompressedLength > 0x7FFFFFFEu)
    {
        ErrorString("Shader blob entry lies outside the compressed data");
        return;
    }
    IDecompressor* decompressor = CreateDecompressor(3, kMemShader);
    if (decompressor == nullptr)
        return;
    target.assign(decompressedLength, 0);
    uint64_t sourceSize = compressedLength;
    uint64_t destinationSize = decompressedLength;
    const bool ok = decompressor->Decompress(compressedBlob.data() + offset, &sourceSize, target.data(), &destinationSize);
    DestroyDecompressor(decompressor, kMemShader);
    if (!ok || destinationSize != decompressedLength)
    {
        // A half-decoded blob would be read as valid programs: keep none.
        ErrorString("Shader blob entry could not be decompressed");
        target.clear();
    }
}

// ---- Shader ----

Shader::Shader(MemLabelId label) : NamedObject(label), m_ParsedForm(new SerializedShader())
{
    if (g_DefaultRuntimeShader == nullptr)
        ResetGlobalMaximumLOD();
    m_RuntimeShader = g_DefaultRuntimeShader;
}

Shader::~Shader()
{
    if (g_ErrorShader == this)
        g_ErrorShader = nullptr;
    if (g_ClearShader == this)
        g_ClearShader = nullptr;
}

const char* Shader::GetName() const
{
    return m_ShaderName.c_str();
}

void Shader::SetName(const char* name)
{
    m_ShaderName = core::string(name != nullptr ? name : "");
    NamedObject::SetName(name);
}

const char* Shader::GetNameString() const
{
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        return m_ParsedForm->m_Name.c_str();
    return m_ShaderName.c_str();
}

void Shader::DestroyOwnRuntimeShader()
{
    if (m_RuntimeShader != nullptr && m_RuntimeShader != g_DefaultRuntimeShader)
        delete m_RuntimeShader;
    m_RuntimeShader = nullptr;
}

void Shader::AwakeAfterLoad(int32_t mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (m_ShaderName.empty())
        m_ShaderName = core::string(NamedObject::GetName());
    ParseIfNeeded();
}

void Shader::ParseIfNeeded()
{
    // The stored form exists only until it is parsed.
    if (m_ParsedForm == nullptr)
        return;
    m_NeedsParse = false;
    DestroyOwnRuntimeShader();
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    std::vector<int32_t> dependencies;
    for (const PPtr<Shader>& d : m_Dependencies)
        dependencies.push_back(d.GetInstanceID());
    // Parsing the stored form happens once; the form and the blob are released after it.
    std::unique_ptr<SerializedShader> form = std::move(m_ParsedForm);
    m_RuntimeShader = CreateRuntimeShader(*form, dependencies, m_IsBaked, this);
    AnalyzeConstantBuffers();
    m_Blob.clear();
    m_Blob.shrink_to_fit();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
        m_RuntimeShader = g_DefaultRuntimeShader;
    if (m_RuntimeShader != nullptr)
        m_RuntimeShader->AnalyzeSubShaders(this);
    LookupShadowCasterPass();
}

void Shader::LookupShadowCasterPass()
{
    static const int32_t shadowCaster = ShaderTagRegistry::GetID("SHADOWCASTER");
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
        return;
    for (SubShader* s : m_RuntimeShader->subShaders)
        for (size_t i = 0; i < s->passes.size(); ++i)
            if (s->passes[i]->tags.count(kLightModeTagID) != 0 && s->passes[i]->GetTag(kLightModeTagID) == shadowCaster)
            {
                m_ShadowCasterPass = s->passes[i];
                m_ShadowCasterPassIndex = static_cast<int32_t>(i);
                return;
            }
}

void Shader::PrepareForReparse()
{
    if (m_RuntimeShader == g_DefaultRuntimeShader)
    {
        m_RuntimeShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParse = true;
    }
}

void Shader::CleanupBeforeDestroy()
{
    DestroyOwnRuntimeShader();
    if (this == g_ErrorShader)
    {
        delete g_DefaultRuntimeShader;
        g_DefaultRuntimeShader = nullptr;
        g_ErrorShader = nullptr;
    }
    m_ParsedForm.reset();
    Material::OnShaderDestroyed(this);
    NamedObject::CleanupBeforeDestroy();
}

Shader* Shader::GetErrorShader()
{
    if (g_ErrorShader != nullptr)
        return g_ErrorShader;
    Shader* found = LookupBuiltinShader("Internal-ErrorShader.shader");
    if (found != nullptr)
        SetErrorShader(found);
    return g_ErrorShader;
}

void Shader::SetErrorShader(Shader* shader)
{
    g_ErrorShader = shader;
    if (shader == nullptr)
        return;
    shader->ParseIfNeeded();
    // The error shader's runtime shader is shared by every shader that cannot run.
    if (shader->m_RuntimeShader != nullptr && shader->m_RuntimeShader != g_DefaultRuntimeShader)
        g_DefaultRuntimeShader = shader->m_RuntimeShader;
}

Shader* Shader::GetErrorShaderIfLoaded()
{
    return g_ErrorShader;
}

RuntimeShader* Shader::GetDefaultRuntimeShader()
{
    return g_DefaultRuntimeShader;
}

Shader* Shader::GetClearShader()
{
    if (g_ClearShader == nullptr)
        g_ClearShader = LookupBuiltinShader("Internal-Clear.shader");
    return g_ClearShader;
}

void Shader::UnloadBuiltinShaders()
{
    if (g_ErrorShader != nullptr && g_ErrorShader->m_RuntimeShader == g_DefaultRuntimeShader)
        g_ErrorShader->m_RuntimeShader = nullptr;
    delete g_DefaultRuntimeShader;
    g_DefaultRuntimeShader = nullptr;
    g_ErrorShader = nullptr;
    AllowGlobalMaximumLODReset();
    g_ClearShader = nullptr;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->activeSubShader : 0;
}

bool Shader::IsSupported() const
{
    return m_RuntimeShader != g_DefaultRuntimeShader || this == g_ErrorShader;
}

Pass* Shader::GetShadowCasterPass(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || static_cast<size_t>(subShaderIndex) >= m_RuntimeShader->subShaders.size())
        return nullptr;
    const SubShader& s = *m_RuntimeShader->subShaders[static_cast<size_t>(subShaderIndex)];
    if (!s.castsShadows)
        return nullptr;
    if (s.shadowCasterPass >= 0 && static_cast<size_t>(s.shadowCasterPass) < s.passes.size())
    {
        passIndex = s.shadowCasterPass;
        return s.passes[static_cast<size_t>(s.shadowCasterPass)];
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int32_t key, int32_t value) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (size_t i = 0; i < m_RuntimeShader->subShaders.size(); ++i)
    {
        const SubShader& s = *m_RuntimeShader->subShaders[i];
        if (s.HasTag(key) && s.GetTag(key) == value)
            return static_cast<int>(i);
    }
    return -1;
}

ShaderPropertySheet* Shader::CreatePropertySheetFromDefaults(MemLabelId label) const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->CloneDefaultProperties(label) : VIVOV_NEW(ShaderPropertySheet, label, label);
}

bool Shader::GetSubProgramBlob(uint32_t index, const uint8_t*& data, uint32_t& length) const
{
    data = nullptr;
    length = 0;
    if (m_Blob.size() < 4)
        return false;
    uint32_t count;
    std::memcpy(&count, m_Blob.data(), 4);
    if (index >= count || 4ull + 8ull * (static_cast<uint64_t>(index) + 1) > m_Blob.size())
        return false;
    uint32_t offset, size;
    std::memcpy(&offset, m_Blob.data() + 4 + 8 * index, 4);
    std::memcpy(&size, m_Blob.data() + 8 + 8 * index, 4);
    // A directory entry outside the blob is treated as absent.
    if (static_cast<uint64_t>(offset) + size > m_Blob.size())
        return false;
    data = m_Blob.data() + offset;
    length = size;
    return true;
}

void Shader::AnalyzeConstantBuffers()
{
    m_MaterialTextureCount = 0;
    for (MaterialTexture& t : m_MaterialTextures)
        t = MaterialTexture();
    m_PerMaterialLayout.clear();
    m_PerMaterialBufferSize = -1;
    m_AnyBatchCompatible = false;
    if (m_RuntimeShader == nullptr)
        return;
    static const FastPropertyName perMaterial("VivovPerMaterial");
    static const FastPropertyName perDraw("VivovPerDraw");
    int32_t builtinTextureIDs[7];
    for (int i = 0; i < 7; ++i)
        builtinTextureIDs[i] = FastPropertyName(kBuiltinTextureNames[i]).index;
    const ShaderPropertySheet* defaults = m_RuntimeShader->defaultProperties;
    for (SubShader* sub : m_RuntimeShader->subShaders)
    {
        sub->ResetUsageBlock();
        PerDrawLayoutCheck perDrawCheck;
        int errorCode = 0;
        int builtinStage = -1;
        for (Pass* pass : sub->passes)
            for (int stage = 0; stage < 6; ++stage)
            {
                Program* program = pass->state.programs[stage];
                if (program == nullptr)
                    continue;
                for (size_t v = 0; v < program->GetSubProgramCount(); ++v)
                {
                    SubProgram* sp = program->GetSubProgram(v);
                    sp->ResetBuiltinBindings();
                    const GpuProgramParameters& params = *sp->parameters;
                    for (const GpuProgramParameters::TextureParameter& t : params.textures)
                    {
                        int slot = -1;
                        for (int i = 0; i < 7; ++i)
                            if (builtinTextureIDs[i] == t.nameID)
                                slot = i;
                        if (slot >= 0)
                        {
                            sp->builtinTextureSlots[slot] = (t.samplerIndex << 16) | (t.index & 0xFFFF);
                            ++sp->builtinTextureCount;
                            if (builtinStage != -1 && builtinStage != stage)
                                errorCode = 11;
                            builtinStage = stage;
                            continue;
                        }
                        if (defaults == nullptr || defaults->FindTextureOffset(FastPropertyName::FromID(t.nameID)) < 0)
                            continue;
                        int index = -1;
                        for (int i = 0; i < m_MaterialTextureCount; ++i)
                            if (m_MaterialTextures[i].propertyID == t.nameID)
                                index = i;
                        // More distinct material textures than the table holds are not bound by index.
                        if (index < 0 && m_MaterialTextureCount < kMaxMaterialTextures)
                        {
                            index = m_MaterialTextureCount++;
                            m_MaterialTextures[index].propertyID = t.nameID;
                            m_MaterialTextures[index].dimension = t.dimension;
                        }
                        if (index >= 0)
                            sp->AddMaterialTextureBinding(MaterialTextureBinding{index, static_cast<int16_t>(t.index), static_cast<int16_t>(t.samplerIndex)});
                    }
                    for (const GpuProgramParameters::ConstantBufferParameter& cb : params.constantBuffers)
                    {
                        if (cb.nameID == perMaterial.index)
                        {
                            if (m_PerMaterialBufferSize == -1)
                                m_PerMaterialBufferSize = cb.size;
                            if (cb.size != m_PerMaterialBufferSize)
                            {
                                errorCode = 14;
                                continue;
                            }
                            if (sp->bufferBindings[0] == -1)
                                sp->bufferBindings[0] = cb.bindIndex;
                            for (const GpuProgramParameters::ValueParameter& p : cb.members)
                            {
                                bool known = false;
                                for (const PerMaterialProperty& m : m_PerMaterialLayout)
                                    known |= m.propertyID == p.nameID;
                                if (known)
                                    continue;
                                if (p.type != 0 && p.type != 1 && p.type != 5)
                                {
                                    errorCode = 13;
                                    continue;
                                }
                                PerMaterialProperty m;
                                m.propertyID = p.nameID;
                                m.kind = (p.flags & 1) != 0 ? 2 : (p.columns > 1 ? 1 : 0);
                                m.offset = p.index;
                                m.size = p.arraySize > 0 ? p.arraySize * p.rows * 4 : p.rows * p.columns;
                                m.isInteger = p.type == 1 || p.type == 5;
                                m_PerMaterialLayout.push_back(m);
                            }
                        }
                        else if (cb.nameID == perDraw.index)
                        {
                            if (sp->bufferBindings[1] == -1)
                                sp->bufferBindings[1] = cb.bindIndex;
                            perDrawCheck.SetBufferSize(cb.size);
                            for (const GpuProgramParameters::ValueParameter& p : cb.members)
                            {
                                PerDrawMember m;
                                m.name = FastPropertyName::FromID(p.nameID).GetName();
                                m.offset = p.index;
                                m.dataType = p.type;
                                m.rowCount = (p.flags & 1) != 0 ? p.rows : 1;
                                m.classKind = (p.flags & 1) != 0 ? 4 : 3;
                                perDrawCheck.AddMember(m);
                            }
                        }
                        else
                        {
                            for (const GpuProgramParameters::ValueParameter& p : cb.members)
                            {
                                if (IsBuiltinPerDrawName(FastPropertyName::FromID(p.nameID).GetName()))
                                    errorCode = 8;
                                else if (defaults != nullptr && defaults->HasProperty(FastPropertyName::FromID(p.nameID)))
                                    errorCode = 9;
                            }
                        }
                    }
                }
            }
        if (errorCode == 0 && perDrawCheck.errorCode != 0)
            errorCode = perDrawCheck.errorCode;
        int32_t offsets[10];
        if (errorCode == 0 && perDrawCheck.ComputeGroupOffsets(offsets))
        {
            sub->builtinUsage[0] = static_cast<int32_t>(perDrawCheck.groupMask);
            for (int i = 0; i < 10; ++i)
                sub->builtinUsage[1 + i] = offsets[i];
            sub->validWord = 0;
            m_AnyBatchCompatible = true;
        }
        else if (sub->validWord == 1)
            sub->validWord = errorCode;
    }
    std::sort(m_PerMaterialLayout.begin(), m_PerMaterialLayout.end(),
              [](const PerMaterialProperty& a, const PerMaterialProperty& b) { return a.propertyID < b.propertyID; });
}

// ---- error lists ----

void QueueShaderForRecheck(Shader* shader)
{
    g_NeedsRecheck.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void QueueShaderForErrorShader(Shader* shader)
{
    g_NeedsErrorShader.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void ProcessShaderErrorLists()
{
    if (g_NeedsRecheck.empty() && g_NeedsErrorShader.empty())
        return;
    for (int32_t id : g_NeedsRecheck)
    {
        Shader* s = PPtr<Shader>(id).Dereference();
        if (s == nullptr || s->GetRuntimeShader() == g_DefaultRuntimeShader || s->GetRuntimeShader() == nullptr)
            continue;
        s->GetRuntimeShader()->RemoveUnsupportedSubShaders();
        if (s->GetRuntimeShader()->subShaders.empty())
            g_NeedsErrorShader.push_back(id);
    }
    g_NeedsRecheck.clear();
    for (int32_t id : g_NeedsErrorShader)
    {
        Shader* s = PPtr<Shader>(id).Dereference();
        if (s == nullptr || s->GetRuntimeShader() == g_DefaultRuntimeShader)
            continue;
        s->ReplaceWithDefaultRuntimeShader();
    }
    g_NeedsErrorShader.clear();
    Material::OnShaderDestroyed(nullptr);
}

void Shader::ReplaceWithDefaultRuntimeShader()
{
    DestroyOwnRuntimeShader();
    m_RuntimeShader = g_DefaultRuntimeShader;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void RegisterShaderClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<Shader>;
    binding.size = sizeof(Shader);
    BindNativeClass(NativeType::Shader, binding);
    RegisterObjectTransfer<Shader>();
    NativeClassBinding mapper;
    mapper.factory = &ProduceNativeObject<ScriptMapper>;
    mapper.size = sizeof(ScriptMapper);
    BindNativeClass(NativeType::ScriptMapper, mapper);
    RegisterObjectTransfer<ScriptMapper>();
    RegisterMaterialClass();
    RegisterShaderListsStaticInit();
}

void CleanupShaderErrorLists()
{
    std::vector<int32_t>().swap(g_NeedsRecheck);
    std::vector<int32_t>().swap(g_NeedsErrorShader);
}

bool AreShaderErrorListsEmpty()
{
    return g_NeedsRecheck.empty() && g_NeedsErrorShader.empty() && g_NeedsRecheck.capacity() == 0 && g_NeedsErrorShader.capacity() == 0;
}

void RegisterShaderListsStaticInit()
{
    // The two lists start empty; their clean-up gives their storage back at shut-down.
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, [](void*) {}, [](void*) { CleanupShaderErrorLists(); }, 0, nullptr);
}
