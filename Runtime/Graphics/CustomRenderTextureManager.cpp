// vivov: own unit
// The custom render texture manager's frame step and its two drawing passes.

#include "Runtime/Graphics/CustomRenderTextureManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
bool Contains(const std::vector<CustomRenderTextureSource*>& list, const CustomRenderTextureSource* t)
{
    return std::find(list.begin(), list.end(), t) != list.end();
}

void Erase(std::vector<CustomRenderTextureSource*>& list, const CustomRenderTextureSource* t)
{
    list.erase(std::remove(list.begin(), list.end(), t), list.end());
}

int32_t SliceCount(const CustomRenderTextureSource& t)
{
    switch (t.GetDimension())
    {
        case 4: return 6;
        case 3: return std::max(t.GetVolumeDepth(), 0);
        default: return 1;
    }
}

Vector4f Parameters(const CustomRenderTextureSource& t, int32_t slice)
{
    const float depth = static_cast<float>(std::max(t.GetVolumeDepth(), 1));
    return Vector4f(t.GetUpdateZoneSpace() == 1 ? 1.0f : 0.0f, static_cast<float>(slice) / depth, t.GetDimension() == 3 ? 1.0f : 0.0f, 0.0f);
}

Vector4f Info(const CustomRenderTextureSource& t, int32_t slice)
{
    return Vector4f(static_cast<float>(t.GetWidth()), static_cast<float>(t.GetHeight()), static_cast<float>(t.GetVolumeDepth()),
                    static_cast<float>(slice));
}
} // namespace

CustomRenderTextureManager::CustomRenderTextureManager(CustomRenderTextureDrawing* drawing) : m_Drawing(drawing) {}

CustomRenderTextureManager::~CustomRenderTextureManager() = default;

void CustomRenderTextureManager::Add(CustomRenderTextureSource& t)
{
    if (!Contains(m_All, &t))
        m_All.push_back(&t);
}

void CustomRenderTextureManager::Remove(CustomRenderTextureSource& t)
{
    for (auto* list : {&m_All, &m_Initialize, &m_Initialize2, &m_FrameUpdates, &m_ExplicitUpdates, &m_Release[0], &m_Release[1]})
        Erase(*list, &t);
}

void CustomRenderTextureManager::Initialize(CustomRenderTextureSource& t)
{
    if (t.GetInitializationMode() != 1 && !Contains(m_Initialize, &t))
        m_Initialize.push_back(&t);
}

void CustomRenderTextureManager::Update(CustomRenderTextureSource& t, int32_t count)
{
    if (t.GetUpdateMode() == 1)
        return;
    for (int32_t i = 0; i < count; ++i)
        m_ExplicitUpdates.push_back(&t);
}

void CustomRenderTextureManager::AddToFrameUpdates(CustomRenderTextureSource& t)
{
    if (!Contains(m_FrameUpdates, &t))
    {
        m_FrameUpdates.push_back(&t);
        m_SortFrameList = true;
    }
}

void CustomRenderTextureManager::QueueRelease(CustomRenderTextureSource& t)
{
    m_Release[m_CurrentRelease].push_back(&t);
}

void CustomRenderTextureManager::Sort(std::vector<CustomRenderTextureSource*>& list) const
{
    // Textures without dependencies first; each other one after every listed texture it reads. A
    // dependency cycle keeps the remaining textures in their listed order instead of looping.
    std::vector<CustomRenderTextureSource*> pending, sorted;
    for (CustomRenderTextureSource* t : list)
    {
        std::vector<int32_t> deps;
        t->GetDependencies(deps);
        (deps.empty() ? sorted : pending).push_back(t);
    }
    while (!pending.empty())
    {
        bool progressed = false;
        for (size_t i = 0; i < pending.size();)
        {
            std::vector<int32_t> deps;
            pending[i]->GetDependencies(deps);
            const bool waits = std::any_of(pending.begin(), pending.end(), [&](const CustomRenderTextureSource* other) {
                return other != pending[i] && std::find(deps.begin(), deps.end(), other->GetInstanceID()) != deps.end();
            });
            if (waits)
                ++i;
            else
            {
                sorted.push_back(pending[i]);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                progressed = true;
            }
        }
        if (!progressed)
        {
            sorted.insert(sorted.end(), pending.begin(), pending.end());
            pending.clear();
        }
    }
    list.swap(sorted);
}

void CustomRenderTextureManager::FrameStep(bool force, int32_t frameCount, float now)
{
    if (frameCount == m_LastFrame && !force)
        return;
    m_LastFrame = frameCount;
    m_Initialized = true;
    while (!m_Release[m_CurrentRelease].empty())
    {
        std::vector<CustomRenderTextureSource*> releasing;
        releasing.swap(m_Release[m_CurrentRelease]);
        m_CurrentRelease ^= 1;
        for (CustomRenderTextureSource* t : releasing)
            t->ReleaseTexture();
    }
    const std::vector<CustomRenderTextureSource*> all = m_All;
    for (CustomRenderTextureSource* t : all)
        t->AdvanceTimer(now, *this);
    if (m_Drawing == nullptr)
        return;

    bool drew = false;
    m_Drawing->SaveRenderTarget();
    InitializePass(m_Initialize, drew);
    InitializePass(m_Initialize2, drew);
    Sort(m_ExplicitUpdates);
    UpdatePass(m_ExplicitUpdates, drew);
    if (m_SortFrameList)
        Sort(m_FrameUpdates);
    UpdatePass(m_FrameUpdates, drew);
    if (drew)
        m_Drawing->RestoreRenderTarget();
    m_ExplicitUpdates.clear();
    m_Initialize.clear();
    m_Initialize2.clear();
    m_SortFrameList = false;
}

void CustomRenderTextureManager::InitializePass(std::vector<CustomRenderTextureSource*>& list, bool& drew)
{
    for (CustomRenderTextureSource* t : list)
    {
        const int32_t slices = SliceCount(*t);
        for (int32_t buffer = 0; buffer < (t->IsDoubleBuffered() ? 2 : 1); ++buffer)
            for (int32_t slice = 0; slice < slices; ++slice)
            {
                const bool cube = t->GetDimension() == 4;
                if (!t->SetDrawTarget(cube ? slice : -1, cube ? 0 : slice, buffer == 1))
                    continue;
                InitializeSlice(*t, slice);
                drew = true;
            }
    }
}

void CustomRenderTextureManager::InitializeSlice(CustomRenderTextureSource& t, int32_t slice)
{
    if (Material* material = t.GetInitializationMaterial())
    {
        m_Drawing->SetVector(*material, "CustomRenderTextureParameters", Parameters(t, slice));
        m_Drawing->SetVector(*material, "_CustomRenderTextureInfo", Info(t, slice));
        m_Drawing->Blit(*material, 0);
    }
    else if (t.GetInitializationTexture() == nullptr)
        m_Drawing->Clear(t.GetInitializationColor());
    else
        m_Drawing->BlitCopy(t.GetInitializationColor(), t.GetInitializationTexture());
}

void CustomRenderTextureManager::UpdatePass(std::vector<CustomRenderTextureSource*>& list, bool& drew)
{
    for (CustomRenderTextureSource* t : list)
    {
        if (t->GetUpdateMode() == 1 && t->GetUpdatePeriod() > t->GetElapsedSinceUpdate())
            continue;
        t->SetElapsedSinceUpdate(0.0f);
        t->PrepareForDraw();
        int32_t first = 0, end = 1;
        const int32_t dimension = t->GetDimension();
        if (dimension == 4)
            end = 6;
        else if (dimension == 3)
        {
            end = std::max(t->GetVolumeDepth(), 0);
            const std::vector<float>& zones = t->GetUpdateZones();
            if (zones.size() >= 9)
            {
                const float scale = t->GetUpdateZoneSpace() == 1 ? 1.0f : static_cast<float>(t->GetVolumeDepth());
                int32_t lo = 0x7FFFFFFF, hi = -0x7FFFFFFF;
                for (size_t z = 0; z + 9 <= zones.size(); z += 9)
                {
                    const float start = zones[z + 2] - zones[z + 5] * 0.5f;
                    lo = std::min(lo, static_cast<int32_t>(start * scale));
                    hi = std::max(hi, static_cast<int32_t>((start + zones[z + 5]) * scale));
                }
                first = std::max(lo, 0);
                end = std::min(hi, end);
            }
        }
        for (int32_t slice = first; slice < end; ++slice)
        {
            if (dimension == 4 && (t->GetCubemapFaceMask() & (1u << slice)) == 0)
                continue;
            const bool cube = dimension == 4;
            if (!t->SetDrawTarget(cube ? slice : -1, cube ? 0 : slice, false))
                continue;
            DrawSlice(*t, slice);
            drew = true;
        }
        t->IncrementUpdateCount();
    }
}

void CustomRenderTextureManager::DrawSlice(CustomRenderTextureSource& t, int32_t slice)
{
    Material* material = t.GetMaterial();
    if (material == nullptr)
        return;
    m_Drawing->SetViewport(t.GetWidth(), t.GetHeight());
    m_Drawing->SetVector(*material, "_CustomRenderTextureInfo", Info(t, slice));
    m_Drawing->SetVector(*material, "CustomRenderTextureParameters", Parameters(t, slice));
    if (t.IsDoubleBuffered())
    {
        const int32_t self = t.GetTextureInstanceID();
        const int32_t dimension = t.GetDimension();
        m_Drawing->SetTexture(*material, "_SelfTexture2D", dimension == 2 ? self : 0);
        m_Drawing->SetTexture(*material, "_SelfTexture3D", dimension == 3 ? self : 0);
        m_Drawing->SetTexture(*material, "_SelfTextureCube", dimension == 4 ? self : 0);
    }
    m_Drawing->SetUpdateDepthState();
    const std::vector<CustomRenderTextureBatch>& groups = t.GetZoneGroups();
    std::vector<Vector4f> centers, sizes;
    std::vector<float> ids;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        if (g > 0 && groups[g].swap)
            t.PrepareForDraw();
        t.GetZoneGroupArrays(g, centers, sizes, ids);
        m_Drawing->SetVectorArray(*material, "CustomRenderTextureCenters", centers);
        m_Drawing->SetVectorArray(*material, "CustomRenderTextureSizesAndRotations", sizes);
        m_Drawing->SetFloatArray(*material, "CustomRenderTexturePrimitiveIDs", ids);
        m_Drawing->DrawProcedural(*material, groups[g].pass == -1 ? t.GetShaderPass() : groups[g].pass, groups[g].zoneCount * 6);
    }
}

// ---- the device's drawing ----

namespace
{
class DeviceDrawing final : public CustomRenderTextureDrawing
{
public:
    void SaveRenderTarget() override { m_Saved = RenderTexture::GetActive(); }
    void RestoreRenderTarget() override { RenderTexture::SetActive(m_Saved); }
    void Clear(const ColorRGBAf& color) override
    {
        const float c[4] = {color.r, color.g, color.b, color.a};
        if (GfxDevice* device = GetGfxDevicePtr())
            device->Clear(kGfxClearColor, c, 1.0f, 0);
    }
    void Blit(Material& material, int32_t pass) override
    {
        GfxDevice* device = GetGfxDevicePtr();
        PassStateContext* context = GetPassStateContextPtr();
        if (device == nullptr || context == nullptr || material.SetPass(pass, *context, 0) == -1)
            return;
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetProjectionMatrix(identity);
        device->SetViewMatrix(identity);
        device->ImmediateBegin(2, 0); // quads
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& c : corners)
        {
            device->ImmediateTexCoordAll(c[0], c[1], 0);
            device->ImmediateVertex(c[0] * 2 - 1, c[1] * 2 - 1, 0);
        }
        device->ImmediateEnd();
    }
    void BlitCopy(const ColorRGBAf& color, Texture* texture) override
    {
        if (m_Copy == nullptr)
        {
            Shader* shader = ScriptMapper::FindShader("Hidden/BlitCopy");
            if (shader == nullptr)
                return;
            m_Copy = Material::CreateMaterial(shader, 61);
        }
        m_Copy->SetColor(FastPropertyName("_Color").index, color);
        m_Copy->SetTexture(FastPropertyName("_MainTex").index, texture != nullptr ? texture->GetInstanceID() : 0);
        Blit(*m_Copy, 0);
    }
    void SetViewport(int32_t width, int32_t height) override
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->SetViewport(GfxRectInt{0, 0, width, height});
    }
    void SetVector(Material& material, const char* name, const Vector4f& value) override
    {
        const float v[4] = {value.x, value.y, value.z, value.w};
        material.SetVector(FastPropertyName(name).index, v);
    }
    void SetTexture(Material& material, const char* name, int32_t id) override { material.SetTexture(FastPropertyName(name).index, id); }
    void SetVectorArray(Material& material, const char* name, const std::vector<Vector4f>& values) override
    {
        if (!values.empty())
            material.SetVectorArray(FastPropertyName(name).index, &values[0].x, static_cast<int>(values.size()));
    }
    void SetFloatArray(Material& material, const char* name, const std::vector<float>& values) override
    {
        if (!values.empty())
            material.SetFloatArray(FastPropertyName(name).index, values.data(), static_cast<int>(values.size()));
    }
    void SetUpdateDepthState() override
    {
        GfxDevice* device = GetGfxDevicePtr();
        if (device == nullptr)
            return;
        if (m_Depth == nullptr)
        {
            GfxDepthState state;
            state.depthWrite = 0;
            state.depthFunc = 8;
            m_Depth = device->CreateDepthState(state);
        }
        device->SetDepthState(m_Depth);
    }
    void DrawProcedural(Material& material, int32_t pass, int32_t vertexCount) override
    {
        GfxDevice* device = GetGfxDevicePtr();
        PassStateContext* context = GetPassStateContextPtr();
        if (device == nullptr || context == nullptr || vertexCount <= 0 || material.SetPass(pass, *context, 0) == -1)
            return;
        device->DrawNullGeometry(0, vertexCount, 1);
    }

private:
    RenderTexture* m_Saved = nullptr;
    Material* m_Copy = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
};

CustomRenderTextureManager* g_CustomRenderTextureManager = nullptr;
} // namespace

void RegisterCustomRenderTextureManager()
{
    if (g_CustomRenderTextureManager != nullptr)
        return;
    static DeviceDrawing drawing;
    g_CustomRenderTextureManager = VIVOV_NEW(CustomRenderTextureManager, kMemDefault, &drawing);
}

CustomRenderTextureManager* GetCustomRenderTextureManagerPtr()
{
    return g_CustomRenderTextureManager;
}

void UpdateCustomRenderTextureManager()
{
    if (g_CustomRenderTextureManager == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    g_CustomRenderTextureManager->FrameStep(false, time != nullptr ? time->GetFrameCount() : 0, time != nullptr ? time->GetCurTime() : 0.0f);
}
