#include "Runtime/Camera/HaloManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Camera/Light.h"

namespace
{
int32_t g_HaloSystems[2] = {-1, -1};

// Moves the owner's interest in the entry's hierarchy system from the old to the new transform.
void SetHaloOwner(HaloEntry& entry, Transform* owner)
{
    if (entry.m_Owner == owner)
        return;
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    const int32_t system = g_HaloSystems[entry.m_TransformSystem == 0 ? 0 : 1];
    if (dispatch != nullptr && system != -1)
    {
        if (entry.m_Owner != nullptr && entry.m_Owner->GetHierarchyInternal() != nullptr)
            dispatch->SetSystemInterested(*entry.m_Owner->GetHierarchyInternal(), entry.m_Owner->GetTransformIndexInternal(), system, false);
        if (owner != nullptr && owner->GetHierarchyInternal() != nullptr)
            dispatch->SetSystemInterested(*owner->GetHierarchyInternal(), owner->GetTransformIndexInternal(), system, true);
    }
    entry.m_Owner = owner;
}

void OnHaloTransformsReplaced(const TransformAccess* changes, uint32_t count)
{
    GetHaloManager().OnTransformsReplaced(changes, count);
}

VertexChannelsInfo HaloChannels()
{
    VertexChannelsInfo c;
    c.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    c.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    c.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
    return c;
}

uint8_t ByteToLinear(uint8_t byte)
{
    const float c = byte / 255.0f;
    float l;
    if (c <= 0.04045f)
        l = c / 12.92f;
    else if (c < 1.0f)
        l = std::pow((c + 0.055f) / 1.055f, 2.4f);
    else
        l = 1.0f;
    return static_cast<uint8_t>(std::clamp(l, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Scales each byte by e / 256 (e = 1 at one size in front of the camera, 256 at two sizes).
uint32_t FadeColor(uint32_t color, float z, float s)
{
    if (!(z > -2.0f * s))
        return color;
    const int e = static_cast<int>(std::floor(-255.0f * z / s - 255.0f + 0.5f)) + 1;
    const uint32_t k = static_cast<uint32_t>(std::clamp(e, 0, 256));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((color >> shift) & 0xFFu) * k) >> 8) << shift;
    return out;
}

uint32_t ColorToLinear(uint32_t color)
{
    uint32_t out = color & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<uint32_t>(ByteToLinear(static_cast<uint8_t>(color >> shift))) << shift;
    return out;
}

// Rim offsets and texture coordinates R0..R7 (R0 closes the fan again).
const float kRim[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
const float kRimUV[8][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}};

// The basis of a world-space billboard: its third axis points from the halo to the camera.
void BillboardBasis(const Vector3f& toCamera, Vector3f& x, Vector3f& y, Vector3f& z)
{
    x = Vector3f(1, 0, 0);
    y = Vector3f(0, 1, 0);
    z = Vector3f(0, 0, 1);
    const float length = Magnitude(toCamera);
    if (!(length >= 1e-5f))
        return;
    const Vector3f forward = toCamera / length;
    const Vector3f references[2] = {Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    for (const Vector3f& up : references)
    {
        Vector3f right = Cross(up, forward);
        const float r = Magnitude(right);
        if (r < 1e-5f)
            continue;
        x = right / r;
        y = Cross(forward, x);
        z = forward;
        return;
    }
}

struct HaloJobData
{
    HaloGroup* groups = nullptr;
    HaloVertex* vertices = nullptr;
    bool linear = false;
};

void FillHaloGroupJob(void* userData, uint32_t index)
{
    HaloJobData& data = *static_cast<HaloJobData*>(userData);
    FillHaloGroup(data.groups[index], data.vertices + size_t(index) * kHalosPerGroup * kHaloVertexCount, data.linear);
}
} // namespace

void FillHaloGroup(const HaloGroup& group, HaloVertex* out, bool linear)
{
    for (int h = 0; h < group.count; ++h)
    {
        const HaloEntry& halo = group.halos[h];
        const float s = halo.m_HaloSize;
        uint32_t color = FadeColor(halo.m_Color, halo.m_ViewPosition.z, s);
        if (linear)
            color = ColorToLinear(color);
        Vector3f center, axisX, axisY;
        if (group.m_WorldSpaceBillboards)
        {
            Vector3f axisZ;
            BillboardBasis(group.cameraPosition - halo.m_WorldPosition, axisX, axisY, axisZ);
            center = halo.m_WorldPosition - axisZ * (s * 0.333f);
        }
        else
        {
            axisX = Vector3f(1, 0, 0);
            axisY = Vector3f(0, 1, 0);
            center = halo.m_ViewPosition + Vector3f(0, 0, s * 0.333f);
        }
        const Vector3f origin = group.m_WorldSpaceBillboards ? halo.m_WorldPosition : halo.m_ViewPosition;
        HaloVertex* v = out + size_t(h) * kHaloVertexCount;
        auto centre = [&](HaloVertex& vertex) { vertex = {center, color, 0.5f, 0.5f}; };
        auto rim = [&](HaloVertex& vertex, int k) {
            vertex = {origin + axisX * (kRim[k][0] * s) + axisY * (kRim[k][1] * s), color, kRimUV[k][0], kRimUV[k][1]};
        };
        // C, C, R0, C, R1, ..., C, R7, C, R0, C, C
        int n = 0;
        centre(v[n++]);
        for (int k = 0; k < 9; ++k)
        {
            centre(v[n++]);
            rim(v[n++], k & 7);
        }
        centre(v[n++]);
        centre(v[n++]);
    }
}

int32_t HaloManager::AddHalo(int32_t transformSystem)
{
    HaloEntry entry;
    entry.m_Handle = m_Halos.empty() ? 1 : m_Halos.back().m_Handle + 1;
    entry.m_TransformSystem = transformSystem;
    m_Halos.push_back(entry);
    return entry.m_Handle;
}

void HaloManager::UpdateHalo(int32_t handle, Transform* owner, uint32_t color, uint32_t layerMask, Light* light, float size)
{
    HaloEntry* entry = GetHalo(handle);
    if (entry == nullptr)
        return;
    SetHaloOwner(*entry, owner);
    entry->m_Color = color;
    entry->m_HaloSize = size;
    entry->m_LayerMask = layerMask;
    entry->m_Light = light;
}

void HaloManager::RemoveHalo(int32_t handle)
{
    auto it = std::find_if(m_Halos.begin(), m_Halos.end(), [handle](const HaloEntry& e) { return e.m_Handle == handle; });
    if (it == m_Halos.end())
        return;
    SetHaloOwner(*it, nullptr);
    m_Halos.erase(it);
}

void HaloManager::OnTransformsReplaced(const TransformAccess* changes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (changes[i].hierarchy == nullptr || changes[i].hierarchy->owner == nullptr)
            continue;
        Transform* transform = changes[i].hierarchy->owner[changes[i].index];
        Light* light = transform != nullptr ? transform->QueryComponent<Light>() : nullptr;
        if (light == nullptr || light->GetHaloHandle() == 0)
            continue;
        if (HaloEntry* entry = GetHalo(light->GetHaloHandle()))
            entry->m_Owner = transform;
    }
}

HaloEntry* HaloManager::GetHalo(int32_t handle)
{
    for (HaloEntry& e : m_Halos)
        if (e.m_Handle == handle)
            return &e;
    return nullptr;
}

bool HaloManager::HasHalosToRender(const CullResults* results) const
{
    return !m_Halos.empty() && (results == nullptr || results->m_ReplacementShader == nullptr);
}

void HaloManager::RenderHalos(const CullResults* results, const Matrix4x4f& worldToCamera)
{
    if (!HasHalosToRender(results))
        return;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& record = settings->SettingsForBuiltinKind(kBuiltinShaderLightHalo);
    PrepareBuiltinShaderMaterial(record, m_Material, 1);
    if (record.m_Mode == 0 || m_Material == nullptr)
        return;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    const uint32_t cullingMask = camera->GetCullingMask();
    const Vector3f cameraPosition = camera->GetCameraToWorldMatrix().GetPosition();
    const bool worldSpace = camera->IsStereoEnabled();

    std::vector<HaloGroup> groups((m_Halos.size() + kHalosPerGroup - 1) / kHalosPerGroup);
    size_t groupCount = 0;
    uint32_t totalVertices = 0;
    for (HaloEntry& entry : m_Halos)
    {
        if (entry.m_Owner != nullptr)
            entry.m_WorldPosition = entry.m_Owner->GetPosition();
        entry.m_ViewPosition = worldToCamera.MultiplyPoint3(entry.m_WorldPosition);
        if (!(entry.m_ViewPosition.z <= -entry.m_HaloSize) || (entry.m_LayerMask & cullingMask) == 0)
            continue;
        HaloGroup& group = groups[groupCount];
        group.halos[group.count++] = entry;
        group.cameraPosition = cameraPosition;
        group.m_WorldSpaceBillboards = worldSpace;
        totalVertices += kHaloVertexCount;
        if (group.count == kHalosPerGroup)
            ++groupCount;
    }
    if (groupCount < groups.size() && groups[groupCount].count > 0)
        ++groupCount;
    if (totalVertices == 0)
        return;

    DynamicVBO& vbo = GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (!vbo.BeginChunk(sizeof(HaloVertex), totalVertices, 0, 0, kPrimitiveTriangleStrip, chunk) || chunk.vertices == nullptr)
        return;
    // Every group but the last is full, so group i starts at vertex i x 1344.
    HaloJobData data{groups.data(), static_cast<HaloVertex*>(chunk.vertices), GetActiveColorSpace() == kLinearColorSpace};
    if (GetJobQueue() != nullptr && groupCount > 1)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &FillHaloGroupJob, &data, static_cast<uint32_t>(groupCount), nullptr, 0);
        fence.Complete();
    }
    else
    {
        for (size_t i = 0; i < groupCount; ++i)
            FillHaloGroupJob(&data, static_cast<uint32_t>(i));
    }
    vbo.EndChunk(totalVertices, 0);

    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    if (!worldSpace)
        device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    PassStateContext* state = GetPassStateContextPtr();
    Shader* shader = m_Material->GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (state != nullptr && m_Material->SetPass(0, *state, runtime != nullptr ? runtime->activeSubShader : 0) != -1)
        vbo.DrawChunk(device.GetCachedVertexDeclaration(HaloChannels(), 2));
    if (!worldSpace)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

HaloManager& GetHaloManager()
{
    static HaloManager manager;
    return manager;
}

void CreateHaloManager()
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    for (int i = 0; i < 2; ++i)
        if (g_HaloSystems[i] == -1)
        {
            char name[64];
            std::snprintf(name, sizeof(name), "s_HierarchySystemHaloTransformReplacement%d", i);
            g_HaloSystems[i] = dispatch->RegisterSystem(name, TransformHierarchyChangeDispatch::kComponentReplaced, &OnHaloTransformsReplaced);
        }
}

void DestroyHaloManager()
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    for (int32_t& system : g_HaloSystems)
    {
        if (dispatch != nullptr && system != -1)
            dispatch->UnregisterSystem(&system);
        system = -1;
    }
    GetHaloManager().ForgetMaterial();
}

int32_t GetHaloHierarchySystem(int index)
{
    return g_HaloSystems[index == 0 ? 0 : 1];
}
