#pragma once
// Material: a shader plus authored property values, keywords, tag overrides and render settings.
// Two layers: the authored one (saved maps, keyword text; what is serialized and what scripts edit)
// and the built one, SharedMaterialData (the full property sheet, keyword set, hashes), which render
// consumers hold by reference. The built layer is copy-on-write: a block with more than one
// reference is never written; the material takes a private copy first.
//
// Stored as "Material" version 6 with a "VivovPropertySheet" version 3 (maps keyed by name text).

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureReference.h"

struct PassStateContext;
class Pass;
class RuntimeShader;
class SubProgram;

// The default property sheet of a runtime shader (null when it has none).
ShaderPropertySheet* GetRuntimeShaderDefaults(RuntimeShader* runtime);

class SharedMaterialData
{
public:
    enum Flags : uint8_t
    {
        kPropertiesBuilt = 1,
        kInstancingEnabled = 2,
        kHashesDirty = 4,
    };

    explicit SharedMaterialData(MemLabelId label);
    SharedMaterialData(const SharedMaterialData& other);
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;
    virtual ~SharedMaterialData() = default;

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the block at the last reference.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    bool IsPropertiesBuilt() const { return (flags & kPropertiesBuilt) != 0; }
    bool AreHashesDirty() const { return (flags & kHashesDirty) != 0; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? static_cast<uint8_t>(flags | flag) : static_cast<uint8_t>(flags & ~flag); }

    MemLabelId label;
    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateHash = 0;
    uint8_t flags = 0;
    int32_t ownerInstanceID = 0;
    std::vector<int32_t> disabledPasses;
    std::vector<std::pair<int32_t, int32_t> > tagOverrides;

private:
    std::atomic<int32_t> m_ReferenceCount{1};
};

struct VivovTexEnv
{
    TexturePPtr m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    static const char* GetTypeString() { return "VivovTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale", kCompactValueFlag);
        transfer.Transfer(m_Offset, "m_Offset", kCompactValueFlag);
    }
};

// The authored property values, keyed by property-name id (ascending id order in memory; stored by
// name text in ascending byte order).
struct VivovPropertySheet
{
    std::map<int32_t, VivovTexEnv> m_TexEnvs;
    std::map<int32_t, float> m_Floats;
    std::map<int32_t, ColorRGBAf> m_Colors;

    static const char* GetTypeString() { return "VivovPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    bool AddNewShaderProperties(const ShaderPropertySheet& defaults);
    void AddMissingFrom(const VivovPropertySheet& other);
};

class Material : public NamedObject
{
    DECLARE_NATIVE_CLASS(Material, NamedObject, Material)
public:
    explicit Material(MemLabelId label);
    ~Material() override;

    void Reset() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    size_t GetRuntimeMemorySize() const override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- creation ----
    static Material* CreateEmpty(int32_t awakeMode, MemLabelId label);
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateMaterialCopy(Material* source, uint32_t hideFlags);
    static Material* InstantiateForRenderer(Material* source, Object* renderer, bool allow);
    static Material* GetBuiltinDefault();
    static Material* GetStencilWriteMaterial();
    static Material* GetFallbackMaterial();
    static void CreateFallbackMaterial();
    static void ForgetBuiltinMaterials();

    // ---- shader ----
    Shader* GetShader() const;
    int32_t GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    void SetShader(Shader* shader);
    void ApplyShaderChange();
    int GetPassCount() const;
    int32_t GetActualRenderQueue() const;
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    void SetEnableInstancingVariants(bool enable);
    void CopySettingsFromOther(Material& other);
    void CopyPropertiesFromMaterial(Material& other);

    // ---- keywords ----
    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    bool IsKeywordEnabled(const char* name) const;
    std::vector<std::string> GetShaderKeywords() const;
    void SetShaderKeywords(const std::vector<std::string>& names);
    void SetKeywordSet(const ShaderKeywordSet& set);
    const core::string& GetShaderKeywordsText() const { return m_ShaderKeywords; }

    // ---- built layer ----
    void UnshareMaterialData();
    void BuildProperties();
    void ClearProperties();
    void UpdateHashes();
    void UpdateHashesOnPropertyChange(int32_t id);
    void InvalidateHashes();
    void EnsureBuilt();
    void SetTagOverride(int32_t tag, int32_t value);
    SharedMaterialData* GetSharedMaterialData() const { return m_SharedData; }
    // One added reference; the caller releases it.
    SharedMaterialData* AcquireSharedMaterialData();
    SharedMaterialData* TryAcquireSharedMaterialData();
    bool IsSharedMaterialDataReady() const;
    const ShaderPropertySheet& GetProperties() { EnsureBuilt(); return m_SharedData->properties; }

    // ---- properties ----
    void SetFloat(int32_t id, float value);
    void SetColor(int32_t id, const ColorRGBAf& color);
    void SetColorComponent(int32_t id, int component, float value);
    void SetVector(int32_t id, const float value[4]);
    void SetMatrix(int32_t id, const float value[16]);
    // The texture by instance ID (0 clears it).
    void SetTexture(int32_t id, int32_t textureInstanceID);
    void SetTextureScaleAndOffset(int32_t id, const Vector2f& scale, const Vector2f& offset);
    // Component 0-3: scale x, scale y, offset x, offset y.
    void SetTextureScaleOrOffsetComponent(int32_t id, int component, float value);
    // The other half of the pair is kept (a missing property logs the getter's error first).
    void SetTextureOffsetFromScript(int32_t id, const Vector2f& offset);
    void SetTextureScaleFromScript(int32_t id, const Vector2f& scale);
    // Built sheet only (never saved): `count` floats, 4-float vectors or 16-float matrices.
    void SetFloatArray(int32_t id, const float* values, int count) { SetArray(id, 0, values, count); }
    void SetVectorArray(int32_t id, const float* values, int count) { SetArray(id, 1, values, count); }
    void SetMatrixArray(int32_t id, const float* values, int count) { SetArray(id, 2, values, count); }
    float GetFloat(int32_t id);
    ColorRGBAf GetColor(int32_t id);
    int32_t GetTexture(int32_t id);
    void GetTextureScaleAndOffsetFromScript(int32_t id, float out[4]);
    bool HasProperty(int32_t id);
    const VivovPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // ---- render use ----
    int ApplyPass(Pass& pass, PassStateContext& context, Shader* shader, int passIndex, SubProgram* out[6] = nullptr);
    // The same from a built shared block (what render nodes hold): the block's keywords are added
    // to the context's for this pass only. Answers the pass's vertex channel mask, or -1.
    // grabMap: the render loop's grab passes (null: a grab pass grabs at once).
    static int ApplySharedPass(SharedMaterialData& shared, Pass& pass, PassStateContext& context, Shader* shader, SubProgram* out[6] = nullptr,
                               void* grabMap = nullptr);
    int SetPass(int passIndex, PassStateContext& context, int subShaderIndex);
    uint32_t ComputeCRC() const;

    // Every material built for the shader (null: for no shader) now points at the error shader.
    static void OnShaderDestroyed(Shader* shader);

    uint32_t m_LightmapFlags = 4;
    bool m_DoubleSidedGI = false;
    int32_t ownerInstanceID = 0;

private:
    void ReleaseSharedMaterialData();
    void EnsureSharedData();
    void MissingPropertyError(const char* format, int32_t id) const;
    void SetArray(int32_t id, int type, const float* values, int count);

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    VivovPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    SharedMaterialData* m_SharedData = nullptr;
};

void RegisterMaterialClass();
// The texture streaming manager's notice that a material's textures changed (null: no streaming).
void SetMaterialTexturesChangedHook(void (*hook)(Material& material));

// ---- transfers ----

namespace MaterialTransferDetail
{
// A version-2 property sheet stored each name as a record with one "name" string.
struct StoredPropertyName
{
    core::string name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
    bool operator<(const StoredPropertyName& o) const { return name < o.name; }
};

// Reads or writes one map of the sheet: written sorted by name text; read with the first occurrence
// of a name winning.
template<class TransferFunction, class Value>
void TransferNamedMap(TransferFunction& transfer, std::map<int32_t, Value>& map, const char* fieldName, bool oldNames)
{
    if constexpr (TransferFunction::kIsWriting || TransferFunction::kIsTypeTreeBuild)
    {
        std::vector<std::pair<core::string, Value> > sorted;
        for (const auto& kv : map)
            sorted.emplace_back(core::string(FastPropertyName::FromID(kv.first).GetName()), kv.second);
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // A multimap keeps equal names and writes them in the sorted order.
        std::multimap<core::string, Value> stored(sorted.begin(), sorted.end());
        std::map<core::string, Value> asMap;
        for (auto& kv : stored)
            asMap.emplace(kv.first, kv.second);
        transfer.Transfer(asMap, fieldName);
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        if (oldNames)
        {
            std::map<StoredPropertyName, Value> stored;
            transfer.Transfer(stored, fieldName);
            if constexpr (TransferFunction::kIsConvertingRead)
                if (!transfer.LastFieldFound())
                    return;
            map.clear();
            for (const auto& kv : stored)
                map.emplace(FastPropertyName(kv.first.name.c_str()).index, kv.second);
            return;
        }
        std::map<core::string, Value> stored;
        transfer.Transfer(stored, fieldName);
        if constexpr (TransferFunction::kIsConvertingRead)
            if (!transfer.LastFieldFound())
                return;
        map.clear();
        for (const auto& kv : stored)
            map.emplace(FastPropertyName(kv.first.c_str()).index, kv.second);
    }
    else
    {
        // Reference remap: only texture environments hold references.
        for (auto& kv : map)
            transfer.Transfer(kv.second, "second");
    }
}
} // namespace MaterialTransferDetail

template<class TransferFunction>
void VivovPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    bool oldNames = false;
    if constexpr (TransferFunction::kIsConvertingRead)
        oldNames = transfer.IsVersionAtMost(2);
    MaterialTransferDetail::TransferNamedMap(transfer, m_TexEnvs, "m_TexEnvs", oldNames);
    MaterialTransferDetail::TransferNamedMap(transfer, m_Floats, "m_Floats", oldNames);
    MaterialTransferDetail::TransferNamedMap(transfer, m_Colors, "m_Colors", oldNames);
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if constexpr (TransferFunction::kIsWriting)
    {
        // A material written before it was built still carries every property of its shader.
        if (m_SharedData == nullptr || !m_SharedData->IsPropertiesBuilt())
            if (Shader* shader = m_Shader.Dereference())
                if (RuntimeShader* runtime = shader->GetRuntimeShader())
                    if (ShaderPropertySheet* defaults = GetRuntimeShaderDefaults(runtime))
                        m_SavedProperties.AddNewShaderProperties(*defaults);
    }
    transfer.Transfer(m_Shader, "m_Shader");
    bool readKeywords = true;
    if constexpr (TransferFunction::kIsConvertingRead)
        readKeywords = !transfer.IsVersionAtMost(3);
    if (readKeywords)
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
    transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
    transfer.Align();
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    std::map<core::string, core::string> tagMap;
    std::vector<core::string> disabled;
    if constexpr (TransferFunction::kIsWriting)
    {
        if (m_SharedData != nullptr)
        {
            for (const auto& kv : m_SharedData->tagOverrides)
                tagMap[ShaderTagRegistry::GetName(kv.first)] = ShaderTagRegistry::GetName(kv.second);
            for (int32_t id : m_SharedData->disabledPasses)
                disabled.push_back(ShaderTagRegistry::GetName(id));
        }
    }
    if constexpr (!TransferFunction::kIsRemap)
    {
        transfer.Transfer(tagMap, "stringTagMap");
        transfer.Transfer(disabled, "disabledShaderPasses");
    }
    if constexpr (TransferFunction::kIsReading)
    {
        EnsureSharedData();
        UnshareMaterialData();
        m_SharedData->tagOverrides.clear();
        for (const auto& kv : tagMap)
        {
            const int32_t tag = ShaderTagRegistry::GetID(kv.first.c_str());
            const int32_t value = ShaderTagRegistry::GetID(kv.second.c_str());
            auto it = std::lower_bound(m_SharedData->tagOverrides.begin(), m_SharedData->tagOverrides.end(), std::make_pair(tag, INT32_MIN));
            if (it != m_SharedData->tagOverrides.end() && it->first == tag)
                it->second = value;
            else
                m_SharedData->tagOverrides.insert(it, std::make_pair(tag, value));
        }
        m_SharedData->disabledPasses.clear();
        for (const core::string& name : disabled)
            m_SharedData->disabledPasses.push_back(ShaderTagRegistry::GetID(name.c_str()));
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

