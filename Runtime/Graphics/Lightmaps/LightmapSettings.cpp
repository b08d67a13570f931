#include "Runtime/Graphics/Lightmaps/LightmapSettings.h"

#include <atomic>

#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/SerializationTypes.h"

namespace
{
TypeRecord& LightProbesRecord()
{
    static TypeRecord record = [] {
        TypeRecord r;
        r.className = "LightProbes";
        return r;
    }();
    return record;
}

RealtimeGIOutputFormatQuery g_RealtimeGIOutputFormat = nullptr;
SceneManagerRegistry* g_SceneManagerRegistry = nullptr;

// The render loops' lightmap table, from the active manager's snapshot.
void FillLightmapTable(LightmapTable& table)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    LightmapSettingsData* data = settings->AcquireSharedData();
    // The table keeps texture identifiers as the render loop's signed values.
    auto entry = [](const LightmapTextureIDs& ids) {
        return LightmapTableEntry{static_cast<int32_t>(ids.lightmap), static_cast<int32_t>(ids.dirLightmap), static_cast<int32_t>(ids.shadowMask)};
    };
    table.staticLightmaps.clear();
    for (const LightmapTextureIDs& ids : data->lightmaps)
        table.staticLightmaps.push_back(entry(ids));
    table.dynamicLightmaps.clear();
    for (const LightmapTextureIDs& ids : data->realtimeLightmaps)
        table.dynamicLightmaps.push_back(entry(ids));
    table.directionalMode = data->lightmapsMode;
    table.secondMode = data->bakeMode;
    data->Release();
    const Vector4f decode = settings->GetLightmapDecodeValues();
    const Vector3f dynamicDecode = settings->GetRealtimeLightmapDecodeValues();
    for (int i = 0; i < 4; ++i)
        table.lightmapDecode[i] = decode[i];
    for (int i = 0; i < 3; ++i)
        table.dynamicLightmapDecode[i] = dynamicDecode[i];
    table.dynamicLightmapDecode[3] = 0.0f;
}

void LightmapSettingsStaticInitialize()
{
    if (g_SceneManagerRegistry == nullptr)
        g_SceneManagerRegistry = VIVOV_NEW(SceneManagerRegistry, kMemRenderer);
    SetLightmapTableProvider(&FillLightmapTable);
}

void LightmapSettingsCleanup()
{
    SetLightmapTableProvider(nullptr);
    if (g_SceneManagerRegistry != nullptr)
    {
        g_SceneManagerRegistry->Clear();
        VIVOV_DELETE(g_SceneManagerRegistry, kMemRenderer);
        g_SceneManagerRegistry = nullptr;
    }
}
} // namespace

template<>
const TypeRecord* TypeOf<LightProbes>()
{
    return &LightProbesRecord();
}

void LightmapSettingsData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        const MemLabelId l = label;
        VIVOV_DELETE(this, l);
    }
}

LightmapSettings::LightmapSettings(MemLabelId label)
    : LevelGameManager(label), m_Lightmaps(kMemRenderer), m_SceneRanges(kMemRenderer)
{
    m_SharedData = VIVOV_NEW(LightmapSettingsData, kMemRenderer, kMemRenderer);
}

LightmapSettings::~LightmapSettings()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_UseShadowmask = true;
    MakeSharedDataUnique();
    m_SharedData->giSettings = GISettings();
}

void LightmapSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    RebuildLightmapTable();
}

const LightmapSettingsData& LightmapSettings::GetSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = VIVOV_NEW(LightmapSettingsData, kMemRenderer, kMemRenderer);
    return *m_SharedData;
}

LightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    GetSharedData();
    m_SharedData->AddRef();
    return m_SharedData;
}

void LightmapSettings::MakeSharedDataUnique()
{
    if (m_SharedData == nullptr)
    {
        GetSharedData();
        return;
    }
    if (m_SharedData->refCount.load(std::memory_order_acquire) == 1)
        return;
    LightmapSettingsData* copy = VIVOV_NEW(LightmapSettingsData, m_SharedData->label, m_SharedData->label);
    copy->bakeMode = m_SharedData->bakeMode;
    copy->lightmapsMode = m_SharedData->lightmapsMode;
    copy->hasShadowMasks = m_SharedData->hasShadowMasks;
    copy->giSettings = m_SharedData->giSettings;
    copy->lightmaps.assign(m_SharedData->lightmaps.begin(), m_SharedData->lightmaps.end());
    copy->realtimeLightmaps.assign(m_SharedData->realtimeLightmaps.begin(), m_SharedData->realtimeLightmaps.end());
    m_SharedData->Release();
    m_SharedData = copy;
}

TextureID LightmapSettings::GetLightmapTextureID(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackTextureID();
}

void LightmapSettings::RebuildLightmapTable()
{
    MakeSharedDataUnique();
    LightmapSettingsData& data = *m_SharedData;
    data.lightmaps.clear_dealloc();
    data.lightmaps.resize(m_Lightmaps.size());
    bool hasShadowMasks = false;
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        Texture2D* color = m_Lightmaps[i].m_Lightmap;
        Texture2D* direction = m_Lightmaps[i].m_DirLightmap;
        Texture2D* shadowMask = m_Lightmaps[i].m_ShadowMask;
        data.lightmaps[i].lightmap = GetLightmapTextureID(color);
        data.lightmaps[i].dirLightmap = GetLightmapTextureID(direction);
        data.lightmaps[i].shadowMask = GetLightmapTextureID(shadowMask);
        hasShadowMasks = hasShadowMasks || shadowMask != nullptr;
    }
    data.hasShadowMasks = hasShadowMasks;
}

void LightmapSettings::SetRealtimeLightmapTable(const LightmapTextureIDs* entries, size_t count)
{
    MakeSharedDataUnique();
    m_SharedData->realtimeLightmaps.clear_dealloc();
    if (count > 0 && entries != nullptr)
        m_SharedData->realtimeLightmaps.assign(entries, entries + count);
}

void LightmapSettings::SetLightmaps(const LightmapData* lightmaps, size_t count)
{
    m_Lightmaps.clear();
    if (count > 0 && lightmaps != nullptr)
        m_Lightmaps.assign(lightmaps, lightmaps + count);
    RebuildLightmapTable();
}

void LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int32_t k = static_cast<int32_t>(lightmaps.size());
    const int32_t c = static_cast<int32_t>(m_Lightmaps.size());
    if (k < 1)
        return;
    if (static_cast<int64_t>(c) + k >= kMaxLightmaps + 1)
    {
        ErrorString(FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", k, kMaxLightmaps).c_str());
        return;
    }
    for (const LightmapData& set : lightmaps)
        m_Lightmaps.push_back(set);
    m_SceneRanges.push_back(SceneRange{sceneHandle, c, k, 0, 0});
    RebuildLightmapTable();
}

LightmapIndexShift LightmapSettings::RemoveLightmapsOfScene(int32_t sceneHandle)
{
    size_t index = 0;
    while (index < m_SceneRanges.size() && m_SceneRanges[index].sceneHandle != sceneHandle)
        ++index;
    if (index == m_SceneRanges.size())
        return LightmapIndexShift::None();
    const SceneRange range = m_SceneRanges[index];
    const size_t first = static_cast<size_t>(std::max(range.first, 0));
    if (first < m_Lightmaps.size() && range.count > 0)
    {
        const size_t count = std::min(static_cast<size_t>(range.count), m_Lightmaps.size() - first);
        m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + first + count);
    }
    m_SceneRanges.erase(m_SceneRanges.begin() + index);
    for (size_t i = index; i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= range.count;
    RebuildLightmapTable();
    if (index == m_SceneRanges.size())
        return LightmapIndexShift::None();
    return LightmapIndexShift{static_cast<uint32_t>(range.first + range.count), -range.count};
}

void LightmapSettings::ResetSceneRanges(int32_t sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    LightmapSettings* active = GetLightmapSettingsPtr();
    if (active != nullptr && !active->m_Lightmaps.empty())
    {
        active->m_SceneRanges.clear();
        active->m_SceneRanges.push_back(SceneRange{sceneHandle, 0, static_cast<int32_t>(active->m_Lightmaps.size()), 0, 0});
    }
}

void LightmapSettings::CopyFrom(LightmapSettings& other)
{
    if (&other == this)
        return;
    m_LightProbes = other.m_LightProbes;
    m_Lightmaps.assign(other.m_Lightmaps.begin(), other.m_Lightmaps.end());
    m_SceneRanges.assign(other.m_SceneRanges.begin(), other.m_SceneRanges.end());
    m_EnlightenSceneMapping = other.m_EnlightenSceneMapping;
    m_EnlightenSceneMapping.BuildRendererLookup();
    RebuildLightmapTable();
    const LightmapSettingsData& source = other.GetSharedData();
    SetRealtimeLightmapTable(source.realtimeLightmaps.data(), source.realtimeLightmaps.size());
}

Object* LightmapSettings::GetLightProbes() const
{
    // The light-probe asset class is not in this build, so nothing a reference names can be one.
    if (m_LightProbes == 0)
        return nullptr;
    Object* o = PPtrDereference(m_LightProbes);
    const TypeRecord* type = TypeOf<LightProbes>();
    return o != nullptr && type->typeIndex != kTypeIndexUnassigned && o->IsDerivedFrom(type) ? o : nullptr;
}

bool LightmapSettings::HasLightProbes() const
{
    return GetLightProbes() != nullptr;
}

bool LightmapSettings::HasLightProbeData() const
{
    return GetLightProbes() != nullptr;
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture2D* texture = m_Lightmaps.empty() ? nullptr : static_cast<Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (texture == nullptr)
        return ComputeTextureDecodeValues(0, 0);
    const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? texture->GetStoredColorSpace() : 0;
    return ComputeTextureDecodeValues(static_cast<uint32_t>(texture->GetLightmapFormat()), colorSpace);
}

Vector3f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    const int32_t format = g_RealtimeGIOutputFormat != nullptr ? g_RealtimeGIOutputFormat() : 0;
    return Vector3f(format == 22 ? 1.0f : 5.0f, GetActiveColorSpace() == 0 ? 1.0f / 2.2f : 1.0f, 0.0f);
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    MakeSharedDataUnique();
    m_SharedData->lightmapsMode = mode;
}

void LightmapSettings::SetBakeMode(int32_t mode)
{
    MakeSharedDataUnique();
    m_SharedData->bakeMode = mode;
}

GISettings& LightmapSettings::GetGISettingsForWriting()
{
    MakeSharedDataUnique();
    return m_SharedData->giSettings;
}

void LightmapSettings::NormalizeAfterTransfer()
{
    if (m_SharedData->bakeMode == 2)
    {
        m_SharedData->bakeMode = 1;
        m_SharedData->giSettings.m_EnableBakedLightmaps = true;
        m_SharedData->giSettings.m_EnableRealtimeLightmaps = false;
    }
}

void LightmapSettings::CollectSceneRenderers(dynamic_array<Object*>& out)
{
    if (NativeType::Renderer.typeIndex == kTypeIndexUnassigned)
        return;
    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindObjectsOfType(&NativeType::Renderer, all);
    for (Object* o : all)
        if (!o->IsPersistent())
            out.push_back(o);
}

void LightmapSettings::CollectSceneOptionalLightmappedObjects(dynamic_array<Object*>&)
{
}

LightmapSettings* GetLightmapSettingsPtr()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    return o != nullptr && o->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(o) : nullptr;
}

LightmapSettings& GetLightmapSettings()
{
    return *static_cast<LightmapSettings*>(GetManagerFromContext(ManagerContext::kLightmapSettings));
}

void SetRealtimeGIOutputFormatQuery(RealtimeGIOutputFormatQuery query)
{
    g_RealtimeGIOutputFormat = query;
}

void SceneManagerRegistry::Register(int32_t sceneHandle, LightmapSettings* lightmapSettings, LevelGameManager* renderSettings)
{
    if (lightmapSettings != nullptr)
    {
        m_LightmapSettings.erase(sceneHandle);
        m_LightmapSettings.insert(sceneHandle, lightmapSettings);
    }
    if (renderSettings != nullptr)
    {
        m_RenderSettings.erase(sceneHandle);
        m_RenderSettings.insert(sceneHandle, renderSettings);
    }
}

void SceneManagerRegistry::Unregister(int32_t sceneHandle)
{
    m_LightmapSettings.erase(sceneHandle);
    m_RenderSettings.erase(sceneHandle);
}

void SceneManagerRegistry::Clear()
{
    m_LightmapSettings.clear_dealloc();
    m_RenderSettings.clear_dealloc();
}

LightmapSettings* SceneManagerRegistry::FindLightmapSettings(int32_t sceneHandle) const
{
    auto it = m_LightmapSettings.find(sceneHandle);
    return it == m_LightmapSettings.end() ? nullptr : it->second;
}

LevelGameManager* SceneManagerRegistry::FindRenderSettings(int32_t sceneHandle) const
{
    auto it = m_RenderSettings.find(sceneHandle);
    return it == m_RenderSettings.end() ? nullptr : it->second;
}

SceneManagerRegistry* GetSceneManagerRegistry()
{
    return g_SceneManagerRegistry;
}

void BindLightmapClasses()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<LightmapSettings>;
    binding.size = sizeof(LightmapSettings);
    binding.callbacks.staticInitialize = &LightmapSettingsStaticInitialize;
    binding.callbacks.cleanup = &LightmapSettingsCleanup;
    BindNativeClass(NativeType::LightmapSettings, binding);
    RegisterObjectTransfer<LightmapSettings>();
}
