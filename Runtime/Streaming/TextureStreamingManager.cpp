#include "Runtime/Streaming/TextureStreamingManager.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Lightmaps/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Rendering/TextureStreamingTables.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

using namespace TextureStreaming;

namespace
{
bool DefaultRequestLevel(Texture2D& texture, int32_t level)
{
    return texture.RequestStreamingMipLevel(level);
}

bool DefaultIsRequestedLevelLoaded(Texture2D& texture)
{
    return texture.IsRequestedStreamingMipLevelLoaded();
}

bool HasMipStreaming()
{
    return GetGraphicsCaps().hasMipStreaming != 0;
}

int32_t MasterLimit()
{
    return Texture::GetMasterTextureLimit();
}

// A texture streams with the flag set, more than one mip level and pixels to stream (in memory or
// in its resource file).
bool TextureStreams(const Texture2D& texture)
{
    return texture.GetStreamingMipmaps() && texture.CountMipmaps() > 1 &&
           (texture.GetImageData() != nullptr || !texture.GetStreamData().path.empty());
}

uint8_t Level7(uint8_t value)
{
    return static_cast<uint8_t>(value & 0x7F);
}
} // namespace

TextureStreamingManager::TextureOps TextureStreamingManager::DefaultTextureOps()
{
    return {&DefaultRequestLevel, &DefaultIsRequestedLevelLoaded};
}

TextureStreamingManager::TextureStreamingManager()
    : m_LevelTable(kMemTextureStreaming), m_NonStreamingTextures(kMemTextureStreaming), m_NonStreamingSizes(kMemTextureStreaming),
      m_StreamingTextures(kMemTextureStreaming), m_Renderers(kMemTextureStreaming), m_TextureOps(DefaultTextureOps())
{
    m_Data = StreamingTextureTable::Create();
    m_Results = StreamingMipResults::Create();
}

TextureStreamingManager::~TextureStreamingManager()
{
    CompleteRunningJob();
    m_Job.Abandon();
    for (Texture2D* t : m_StreamingTextures)
        if (t != nullptr)
            t->SetStreamingIndex(-1);
    for (Texture2D* t : m_NonStreamingTextures)
        t->SetStreamingIndex(-1);
    for (Renderer* r : m_Renderers)
        r->SetTextureStreamingIndex(-1);
    m_Data->Release();
    m_Results->Release();
}

// ---- shared records ----

StreamingTextureTable& TextureStreamingManager::UnshareData()
{
    m_Data = m_Data->MakeUnique();
    return *m_Data;
}

StreamingMipResults& TextureStreamingManager::UnshareResults()
{
    if (m_Results->GetRefCount() != 1)
    {
        StreamingMipResults* copy = m_Results->Copy();
        m_Results->Release();
        m_Results = copy;
    }
    return *m_Results;
}

void TextureStreamingManager::CompactData(float fraction)
{
    if (!m_Data->IsFragmented(fraction))
        return;
    StreamingTextureTable* compacted = m_Data->CloneCompacted();
    m_Data->Release();
    m_Data = compacted;
}

void TextureStreamingManager::CompleteRunningJob()
{
    if (!m_JobFence.IsEmpty())
        m_JobFence.Complete();
}

// ---- quality level ----

bool TextureStreamingManager::IsStreamingActive() const
{
    return HasMipStreaming() && m_Active && m_MemoryBudget != 0;
}

int32_t TextureStreamingManager::GetMaxLevelReduction() const
{
    return std::max(GetCurrentQualitySetting().streamingMipmapsMaxLevelReduction, MasterLimit());
}

void TextureStreamingManager::SetActive(bool active)
{
    if (active == m_Active)
        return;
    m_Active = active;
    if (HasMipStreaming() && active)
    {
        RegisterEverything();
    }
    else
    {
        CompleteRunningJob();
        UnshareResults().Resize(0, 0);
    }
    m_Statistics.memory.current = -1;
    if (active)
        m_Registered = true;
    else
        BringAllToFullQuality();
}

void TextureStreamingManager::RegisterEverything()
{
    if (!m_Registered)
    {
        m_Registered = true;
        dynamic_array<Texture2D*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(textures);
        for (Texture2D* t : textures)
            AddTexture(*t);
    }
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(renderers);
    for (Renderer* r : renderers)
        if (r->IsInScene())
            AddRenderer(*r);
}

void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    const double bytes = std::max(0.0, static_cast<double>(megabytes) * 1024.0 * 1024.0);
    const uint64_t budget = static_cast<uint64_t>(bytes);
    if (budget != m_MemoryBudget)
    {
        m_MemoryBudget = budget;
        m_Dirty = true;
    }
    if (budget == 0)
        BringAllToFullQuality();
}

void TextureStreamingManager::SetRenderersPerFrame(int32_t count)
{
    if (HasMipStreaming() && m_Active && count > 0)
        m_RenderersPerFrame = count;
}

void TextureStreamingManager::BringAllToFullQuality()
{
    CompleteRunningJob();
    const uint8_t level = static_cast<uint8_t>(std::clamp(MasterLimit(), 0, 127));
    StreamingMipResults& results = UnshareResults();
    const size_t before = results.GetMerged().size();
    results.Resize(static_cast<uint32_t>(m_Data->GetTextures().size()), static_cast<uint32_t>(m_Data->GetRenderers().size()));
    // A sort order from a job over other slots means nothing now: walk the slots in order.
    if (before != results.GetMerged().size())
        std::iota(results.GetTextureInts().begin(), results.GetTextureInts().end(), 0);
    for (size_t i = 0; i < results.GetMerged().size(); ++i)
        if (m_Data->GetTextures()[i].pixelCount >= 0.0f)
            results.GetMerged()[i].level = results.GetMerged()[i].secondLevel = level;
    RefreshLevelTable();
    m_LoadingAll = true;
    m_Dirty = true;
}

void TextureStreamingManager::RefreshLevelTable()
{
    const dynamic_array<StreamingMipResults::MergedEntry>& merged = m_Results->GetMerged();
    m_LevelTable.resize_uninitialized(merged.size() * 2);
    for (size_t i = 0; i < merged.size(); ++i)
    {
        m_LevelTable[2 * i] = merged[i].level;
        m_LevelTable[2 * i + 1] = merged[i].secondLevel;
    }
}

// ---- textures ----

bool TextureStreamingManager::IsStreamedTexture(const Texture2D& texture) const
{
    const int32_t i = texture.GetStreamingIndex();
    return i >= 0 && static_cast<size_t>(i) < m_StreamingTextures.size() && m_StreamingTextures[i] == &texture;
}

bool TextureStreamingManager::IsNonStreamingTexture(const Texture2D& texture) const
{
    const int32_t i = texture.GetStreamingIndex();
    return i >= 0 && static_cast<size_t>(i) < m_NonStreamingTextures.size() && m_NonStreamingTextures[i] == &texture;
}

void TextureStreamingManager::AddTexture(Texture2D& texture)
{
    if (!m_Registered || texture.GetStreamingIndex() >= 0)
        return;
    if (TextureStreams(texture))
    {
        const int32_t initial = IsStreamingActive() ? GetMaxLevelReduction() : 0;
        const uint32_t slot = UnshareData().AddTexture(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat(), kNoOverride,
                                                       texture.GetStreamingMipmapsPriority(), static_cast<uint8_t>(std::clamp(initial, 0, 127)));
        ++m_StreamingTextureCount;
        if (slot < m_StreamingTextures.size())
            m_StreamingTextures[slot] = &texture;
        else
            m_StreamingTextures.push_back(&texture);
        texture.SetStreamingIndex(static_cast<int32_t>(slot));
    }
    else
    {
        const uint64_t size = texture.GetStorageMemorySize();
        texture.SetStreamingIndex(static_cast<int32_t>(m_NonStreamingTextures.size()));
        m_NonStreamingTextures.push_back(&texture);
        m_NonStreamingSizes.push_back(size);
        m_NonStreamingMemory += size;
    }
    m_Dirty = true;
}

bool TextureStreamingManager::RemoveTexture(Texture2D& texture)
{
    const int32_t index = texture.GetStreamingIndex();
    if (index < 0)
        return false;
    if (IsStreamedTexture(texture))
    {
        UnshareData().RemoveTexture(static_cast<uint32_t>(index));
        m_StreamingTextures[index] = nullptr;
        --m_StreamingTextureCount;
    }
    else if (IsNonStreamingTexture(texture))
    {
        m_NonStreamingMemory -= m_NonStreamingSizes[index];
        Texture2D* last = m_NonStreamingTextures.back();
        m_NonStreamingTextures[index] = last;
        m_NonStreamingSizes[index] = m_NonStreamingSizes.back();
        last->SetStreamingIndex(index);
        m_NonStreamingTextures.pop_back();
        m_NonStreamingSizes.pop_back();
    }
    texture.SetStreamingIndex(-1);
    m_Dirty = true;
    return true;
}

int32_t TextureStreamingManager::GetWantedLevel(const Texture2D& texture) const
{
    if (!IsStreamedTexture(texture) || !HasMipStreaming() || !m_Active)
        return -1;
    const size_t slot = static_cast<size_t>(texture.GetStreamingIndex());
    return slot * 2 < m_LevelTable.size() ? m_LevelTable[slot * 2] : -1;
}

int32_t TextureStreamingManager::GetBudgetedLevel(const Texture2D& texture) const
{
    if (!IsStreamedTexture(texture))
        return -1;
    const size_t slot = static_cast<size_t>(texture.GetStreamingIndex());
    return slot * 2 + 1 < m_LevelTable.size() ? m_LevelTable[slot * 2 + 1] : -1;
}

int32_t TextureStreamingManager::GetLoadedLevel(const Texture2D& texture) const
{
    return IsStreamedTexture(texture) ? Level7(m_Data->GetTextures()[texture.GetStreamingIndex()].valueB) : 0;
}

int32_t TextureStreamingManager::GetRequestedLevel(const Texture2D& texture) const
{
    return IsStreamedTexture(texture) ? Level7(m_Data->GetTextures()[texture.GetStreamingIndex()].valueA) : 0;
}

int32_t TextureStreamingManager::GetRequestedLevelOverride(const Texture2D& texture) const
{
    if (!IsStreamedTexture(texture))
        return -1;
    const uint8_t level = m_Data->GetTextures()[texture.GetStreamingIndex()].fixedLevel;
    return level == kNoOverride ? -1 : level;
}

void TextureStreamingManager::SetRequestedLevelOverride(Texture2D& texture, uint8_t level)
{
    if (IsStreamedTexture(texture))
        UnshareData().GetTextures()[texture.GetStreamingIndex()].fixedLevel = level;
}

// ---- renderers ----

void TextureStreamingManager::AddRenderer(Renderer& renderer)
{
    if (!m_Registered)
        return;
    CompactData(0.2f);
    int32_t index = renderer.GetTextureStreamingIndex();
    if (index < 0)
    {
        UnshareData().AddRenderer();
        index = static_cast<int32_t>(m_Renderers.size());
        m_Renderers.push_back(&renderer);
        renderer.SetTextureStreamingIndex(index);
    }
    RefreshRendererFlags(static_cast<uint32_t>(index), false);
}

bool TextureStreamingManager::RemoveRenderer(Renderer& renderer)
{
    const int32_t index = renderer.GetTextureStreamingIndex();
    if (index < 0 || static_cast<size_t>(index) >= m_Renderers.size() || m_Renderers[index] != &renderer)
        return false;
    UnshareData().RemoveRenderer(static_cast<uint32_t>(index));
    Renderer* last = m_Renderers.back();
    m_Renderers[index] = last;
    last->SetTextureStreamingIndex(index);
    m_Renderers.pop_back();
    renderer.SetTextureStreamingIndex(-1);
    return true;
}

void TextureStreamingManager::MaterialTexturesChanged(Material& material)
{
    if (!m_Registered)
        return;
    SharedMaterialData* shared = material.GetSharedMaterialData();
    const int32_t owner = shared != nullptr && shared->ownerInstanceID != 0 ? shared->ownerInstanceID : material.ownerInstanceID;
    Object* o = owner != 0 ? PPtrDereference(owner) : nullptr;
    if (o == nullptr || !o->IsDerivedFrom(TypeOf<Renderer>()))
        return;
    Renderer& renderer = *static_cast<Renderer*>(o);
    const int32_t index = renderer.GetTextureStreamingIndex();
    if (index < 0 || static_cast<size_t>(index) >= m_Renderers.size() || m_Renderers[index] != &renderer)
        return;
    UnshareData().ReleaseRendererTextures(static_cast<uint32_t>(index));
    RefreshRendererFlags(static_cast<uint32_t>(index), true);
}

void TextureStreamingManager::RefreshRendererFlags(uint32_t record, bool forceRelink)
{
    Renderer& renderer = *m_Renderers[record];
    GameObject* go = renderer.GetGameObject();
    const bool active = go != nullptr && go->IsActive() && renderer.GetEnabled();
    StreamingRenderer& r = UnshareData().GetRenderers()[record];
    if (active)
    {
        if ((r.lengthAndFlags & kActiveBit) == 0 || forceRelink)
            r.lengthAndFlags |= kRelinkBit;
        r.lengthAndFlags |= kActiveBit;
    }
    else
    {
        r.lengthAndFlags &= ~kActiveBit;
    }
}

void TextureStreamingManager::UpdateRendererRecord(uint32_t record)
{
    RefreshRendererFlags(record, false);
    Renderer& renderer = *m_Renderers[record];
    if ((m_Data->GetRenderers()[record].lengthAndFlags & kRelinkBit) != 0)
    {
        RelinkRenderer(renderer, record);
        UnshareData().GetRenderers()[record].lengthAndFlags &= ~kRelinkBit;
    }
    const AABB bounds = renderer.GetWorldBounds();
    const Vector3f centre = bounds.m_Center;
    const Vector3f extent = bounds.m_Extent;
    StreamingRenderer& r = UnshareData().GetRenderers()[record];
    r.bounds[0] = centre.x;
    r.bounds[1] = centre.y;
    r.bounds[2] = centre.z;
    r.bounds[3] = extent.x;
    r.bounds[4] = extent.y;
    r.bounds[5] = extent.z;
}

void TextureStreamingManager::RelinkRenderer(Renderer& renderer, uint32_t record)
{
    GameObject* go = renderer.GetGameObject();
    MeshFilter* filter = go != nullptr ? go->QueryComponent<MeshFilter>() : nullptr;
    Mesh* mesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
    if (mesh == nullptr)
        return;
    const Matrix4x4f m = renderer.GetRenderMatrix();
    const float scale = Magnitude(m.GetColumn3(0)) * Magnitude(m.GetColumn3(1)) * Magnitude(m.GetColumn3(2));
    const bool uv0 = mesh->HasChannel(kShaderChannelTexCoord0);
    const bool uv1 = mesh->HasChannel(kShaderChannelTexCoord1);

    dynamic_array<StreamingTextureRef> links(kMemTempAlloc);
    auto addLink = [&](int32_t textureID, int uvSet, float tilingX, float tilingY) {
        Object* o = textureID != 0 ? PPtrDereference(textureID) : nullptr;
        if (o == nullptr || o->GetType() != TypeOf<Texture2D>())
            return;
        Texture2D& texture = *static_cast<Texture2D*>(o);
        if (!IsStreamedTexture(texture))
            return;
        float metric = 1.0f;
        const float tiling = tilingX * tilingY;
        if (tiling > 1e-6f)
        {
            metric = mesh->GetMeshMetric(uvSet) * scale / tiling;
            if (metric < 1e-6f)
                metric = 1.0f;
        }
        StreamingTextureRef link;
        link.textureIndex = static_cast<uint32_t>(texture.GetStreamingIndex());
        std::memcpy(&link.data, &metric, sizeof(metric));
        links.push_back(link);
        UnshareData().GetTextures()[link.textureIndex].valueB |= kUsedByRendererBit;
    };
    if (uv0)
    {
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            if (Material* material = renderer.GetMaterial(i))
                for (const auto& env : material->GetSavedProperties().m_TexEnvs)
                    addLink(env.second.m_Texture.GetInstanceID(), 0, env.second.m_Scale.x, env.second.m_Scale.y);
    }
    const uint16_t lightmapIndex = renderer.GetRendererData().block.lightmapIndex;
    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    if ((uv0 || uv1) && lightmaps != nullptr && lightmapIndex < lightmaps->GetLightmaps().size())
    {
        const LightmapData& data = lightmaps->GetLightmaps()[lightmapIndex];
        const Vector4f& st = renderer.GetRendererData().block.lightmapST;
        const int set = uv1 ? 1 : 0;
        addLink(data.m_Lightmap.GetInstanceID(), set, st.x, st.y);
        addLink(data.m_DirLightmap.GetInstanceID(), set, st.x, st.y);
        addLink(data.m_ShadowMask.GetInstanceID(), set, st.x, st.y);
    }
    StreamingTextureTable& table = UnshareData();
    table.ReleaseRendererTextures(record);
    if (!links.empty())
        table.AllocRendererTexturesFrom(record, static_cast<uint32_t>(links.size()), links.data());
}

// ---- the frame ----

bool TextureStreamingManager::RequestLevel(uint32_t slot, int32_t level)
{
    if (slot >= m_StreamingTextures.size() || m_StreamingTextures[slot] == nullptr)
        return false;
    const StreamingTexture& t = m_Data->GetTextures()[slot];
    if (Level7(t.valueB) == level || Level7(t.valueA) == level)
        return false;
    if (!m_TextureOps.requestLevel(*m_StreamingTextures[slot], level))
        return false;
    StreamingTexture& w = UnshareData().GetTextures()[slot];
    w.valueA = static_cast<uint8_t>((w.valueA & 0x80) | (level & 0x7F));
    ++m_PendingRequests;
    return true;
}

void TextureStreamingManager::RecountPendingRequests()
{
    m_PendingRequests = 0;
    for (size_t slot = 0; slot < m_StreamingTextures.size(); ++slot)
    {
        Texture2D* texture = m_StreamingTextures[slot];
        const StreamingTexture& t = m_Data->GetTextures()[slot];
        if (texture == nullptr || t.pixelCount < 0.0f || Level7(t.valueA) == Level7(t.valueB))
            continue;
        if (m_TextureOps.isRequestedLevelLoaded(*texture))
        {
            StreamingTexture& w = UnshareData().GetTextures()[slot];
            w.valueB = static_cast<uint8_t>((w.valueB & 0x80) | Level7(w.valueA));
        }
        else
        {
            ++m_PendingRequests;
        }
    }
}

void TextureStreamingManager::ResetStatistics()
{
    TextureStreamingStatistics& s = m_Statistics.memory;
    s.nonStreaming = static_cast<int64_t>(m_NonStreamingMemory);
    s.budget = static_cast<int64_t>(m_MemoryBudget);
    s.current = -1;
    s.target = s.desired = s.total = static_cast<int64_t>(m_NonStreamingMemory);
}

void TextureStreamingManager::Update()
{
    if (!m_Registered)
        return;
    CompleteRunningJob();
    if (m_PendingRequests != 0)
        RecountPendingRequests();
    const QualitySetting& quality = GetCurrentQualitySetting();
    if (IsStreamingActive())
    {
        RefreshLevelTable();
        const int32_t orderCount = m_Results->GetExtraUsed();
        if (static_cast<uint32_t>(m_RenderersPerFrame) != m_Results->GetRenderersPerJob())
            UnshareResults().SetRenderersPerJob(m_RenderersPerFrame);
        ResetStatistics();
        const int32_t n = std::min(orderCount, std::max(0, quality.streamingMipmapsMaxFileIORequests - m_PendingRequests));
        int64_t made = 0;
        for (int32_t k = 0; k < n; ++k)
        {
            const uint32_t slot = m_Results->GetExtra()[k];
            if (slot >= m_Data->GetTextures().size() || slot * 2 + 1 >= m_LevelTable.size())
                continue;
            const StreamingTexture& t = m_Data->GetTextures()[slot];
            const uint8_t budgeted = m_LevelTable[slot * 2 + 1];
            if (t.pixelCount < 0.0f || Level7(t.valueA) != Level7(t.valueB) || budgeted == Level7(t.valueB))
                continue;
            if (RequestLevel(slot, budgeted))
                ++made;
        }
        m_Statistics.memory = m_Job.GetStatistics();
        m_Statistics.mipRequests += made;
        CompactData(0.1f);
        if (m_Results->IsOversized(0.1f))
        {
            StreamingMipResults* copy = m_Results->Copy();
            m_Results->Release();
            m_Results = copy;
        }
        if (m_SliceIndex >= static_cast<int32_t>(m_Results->GetJobCount()))
            m_SliceIndex = 0;
        const uint32_t perSlice = m_Results->GetRenderersPerJob();
        const size_t first = static_cast<size_t>(m_SliceIndex) * perSlice;
        const size_t end = std::min(first + perSlice, m_Renderers.size());
        for (size_t r = first; r < end; ++r)
            UpdateRendererRecord(static_cast<uint32_t>(r));
        PrepareAndScheduleJob();
        ++m_SliceIndex;
        return;
    }
    if (m_LoadingAll)
        FullQualityReload();
    if (m_Dirty)
    {
        ResetStatistics();
        int64_t sum = static_cast<int64_t>(m_NonStreamingMemory);
        const dynamic_array<StreamingTexture>& textures = m_Data->GetTextures();
        for (const StreamingTexture& t : textures)
            if (t.pixelCount >= 0.0f)
                sum += t.mipSizes[0];
        m_Statistics.memory.target = m_Statistics.memory.desired = m_Statistics.memory.total = sum;
        m_Dirty = false;
    }
}

void TextureStreamingManager::PrepareAndScheduleJob()
{
    const QualitySetting& quality = GetCurrentQualitySetting();
    dynamic_array<StreamingCamera> cameras(kMemTempAlloc);
    if (quality.streamingMipmapsAddAllCameras)
    {
        RenderManager& rm = GetRenderManager();
        for (const RenderManager::CameraList* list : {&rm.GetOnscreenCameras(), &rm.GetOffscreenCameras()})
            for (int32_t id : *list)
            {
                Object* o = PPtrDereference(id);
                if (o == nullptr || !o->IsDerivedFrom(TypeOf<Camera>()))
                    continue;
                Camera& camera = *static_cast<Camera*>(o);
                StreamingCamera c;
                if (Transform* t = camera.QueryComponent<Transform>())
                {
                    const Vector3f p = t->GetPosition();
                    c.position[0] = p.x;
                    c.position[1] = p.y;
                    c.position[2] = p.z;
                }
                c.fieldOfView = camera.GetFov();
                c.pixelHeight = static_cast<int32_t>(camera.GetPixelRect().height);
                cameras.push_back(c);
            }
    }
    const int32_t limit = MasterLimit();
    StreamingMipResults& results = UnshareResults();
    if (m_Job.Prepare(*m_Data, results, m_SliceIndex, static_cast<int64_t>(m_MemoryBudget), static_cast<int64_t>(m_NonStreamingMemory), limit,
                      std::max(quality.streamingMipmapsMaxLevelReduction, limit), quality.streamingMipmapsMaxFileIORequests, cameras.data(),
                      cameras.size()))
    {
        if (GetJobQueue() != nullptr)
            ScheduleJob(m_JobFence, &TextureStreamingJob::Run, &m_Job, 0);
        else
            TextureStreamingJob::Run(&m_Job);
    }
}

void TextureStreamingManager::FullQualityReload()
{
    const int32_t level = std::max(0, MasterLimit());
    const int32_t n = std::max(0, GetCurrentQualitySetting().streamingMipmapsMaxFileIORequests - m_PendingRequests);
    const size_t slots = m_Data->GetTextures().size();
    const dynamic_array<int32_t>& sorted = m_Results->GetTextureInts();
    const bool useSorted = sorted.size() == slots;
    int32_t made = 0;
    bool settled = true;
    for (size_t k = 0; k < slots; ++k)
    {
        const uint32_t slot = useSorted ? static_cast<uint32_t>(sorted[k]) : static_cast<uint32_t>(k);
        if (slot >= slots || m_Data->GetTextures()[slot].pixelCount < 0.0f)
            continue;
        if (made < n && RequestLevel(slot, level))
        {
            ++made;
            ++m_Statistics.mipRequests;
        }
        const StreamingTexture& t = m_Data->GetTextures()[slot];
        const int32_t target = slot * 2 + 1 < m_LevelTable.size() ? m_LevelTable[slot * 2 + 1] : Level7(t.valueA);
        if (Level7(t.valueB) != target)
            settled = false;
    }
    m_LoadingAll = !settled;
}
