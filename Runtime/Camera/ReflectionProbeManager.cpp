// The reflection probe manager: the list of enabled probes, the culling data it publishes, capture
// requests (immediate ones and a time-sliced queue of one step per frame), the pool of capture
// targets and the capture steps themselves.

#include "Runtime/Camera/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash.h"

namespace
{
ReflectionProbes* g_ReflectionProbes = nullptr;
bool (*g_IsSceneReady)() = nullptr;

constexpr uint32_t kCaptureCameraHideFlags = 61;

int32_t CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

bool SceneReady()
{
    return g_IsSceneReady == nullptr || g_IsSceneReady();
}

bool IsLinear()
{
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    return hooks.linearColorSpace != nullptr ? hooks.linearColorSpace() : GetActiveColorSpace() == kLinearColorSpace;
}

Texture* FindTexture(int32_t instanceID)
{
    Object* o = instanceID != 0 ? PPtrDereference(instanceID) : nullptr;
    return o != nullptr && o->IsDerivedFrom(TypeOf<Texture>()) ? static_cast<Texture*>(o) : nullptr;
}

void FillEntry(ReflectionProbeBlend& record, int entry, const Vector3f& center, const Vector3f& extents, int32_t texture, const Vector4f& decode,
               const Vector3f& position, bool boxProjection)
{
    for (int i = 0; i < 3; ++i)
    {
        record.center[entry][i] = center[i];
        record.extents[entry][i] = extents[i];
        record.probePosition[entry][i] = position[i];
    }
    record.probePosition[entry][3] = boxProjection ? 1.0f : 0.0f;
    record.texture[entry] = texture;
    for (int i = 0; i < 4; ++i)
        record.hdr[entry][i] = decode[i];
}

void WarnResolution(const char* format, int32_t limit, const ReflectionProbe& probe)
{
    char message[256];
    std::snprintf(message, sizeof(message), format, limit, probe.GetName());
    WarningStringObject(message, probe.GetInstanceID());
}

void DropRequestsOf(std::vector<ReflectionProbeUpdateRequest>& list, const ReflectionProbe* probe)
{
    list.erase(std::remove_if(list.begin(), list.end(), [probe](const ReflectionProbeUpdateRequest& r) { return r.probe == probe; }), list.end());
}
} // namespace

ReflectionProbeRenderHooks& GetReflectionProbeRenderHooks()
{
    static ReflectionProbeRenderHooks hooks;
    return hooks;
}

void SetReflectionProbeSceneReadyQuery(bool (*isSceneReady)())
{
    g_IsSceneReady = isSceneReady;
}

Vector4f TextureDecodeValuesFor(int32_t textureInstanceID, float intensity)
{
    const Texture* texture = FindTexture(textureInstanceID);
    if (texture == nullptr)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    const bool linear = IsLinear();
    return ComputeProbeDecodeValues(static_cast<uint32_t>(texture->GetLightmapFormat()), linear ? texture->GetStoredColorSpace() : 0, linear ? 1 : 0,
                                    intensity);
}

int32_t ResolveProbeTextureOrDefault(int32_t textureInstanceID, bool* usedDefault)
{
    const Texture* texture = FindTexture(textureInstanceID);
    if (usedDefault != nullptr)
        *usedDefault = texture == nullptr;
    if (texture != nullptr)
        return static_cast<int32_t>(texture->GetTextureID());
    return static_cast<int32_t>(builtintex::GetBlackCubeTextureID());
}

// ---- the manager ----

ReflectionProbes::ReflectionProbes()
{
    std::lock_guard<std::mutex> lock(m_CullData.mutex);
    BuildDefaultBlendLocked();
}

ReflectionProbes::~ReflectionProbes()
{
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->m_CullIndex = -1;
        probe->m_Targets = nullptr;
    }
    // Free pairs go without destroying their textures (the objects are cleaned up with the rest);
    // pairs still in use are forgotten with them.
    ReleaseFreeRenderTargets(false);
    for (ProbeRenderTargets* targets : m_Pool)
        delete targets;
    m_Pool.clear();
}

bool ReflectionProbes::IsListed(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbes::RegisterProbe(ReflectionProbe& probe)
{
    if (IsListed(probe))
        return;
    m_Probes.push_back(&probe);
    ReflectionSystemHooks& hooks = GetReflectionSystemHooks();
    if (hooks.probeEvent != nullptr)
        hooks.probeEvent(probe.GetInstanceID(), 0);
}

void ReflectionProbes::UnregisterProbe(ReflectionProbe& probe)
{
    ReflectionSystemHooks& hooks = GetReflectionSystemHooks();
    if (hooks.probeEvent != nullptr)
        hooks.probeEvent(probe.GetInstanceID(), 1);
    probe.m_CullIndex = -1;
    auto it = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (it != m_Probes.end())
    {
        *it = m_Probes.back();
        m_Probes.pop_back();
    }
    DropRequestsOf(m_Immediate, &probe);
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [&probe](const ReflectionProbeUpdateRequest& r) { return r.probe == &probe; }),
                  m_Queue.end());
    // A request made while the probe was out of the list would otherwise stay pending forever and
    // swallow the next non-forced request once it is back.
    probe.m_RenderPending = false;
    FreeRenderTargets(probe);
    // The slot data must not keep pointing at a probe that left.
    RebuildCullData();
}

void ReflectionProbes::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    RebuildCullData();
    ReflectionSystemHooks& hooks = GetReflectionSystemHooks();
    if (hooks.setDefaultReflection != nullptr)
        hooks.setDefaultReflection(textureInstanceID);
}

Vector4f ReflectionProbes::DefaultDecodeValues() const
{
    return TextureDecodeValuesFor(m_DefaultTexture, m_DefaultIntensity);
}

ReflectionProbeBlend ReflectionProbes::GetDefaultBlend()
{
    std::lock_guard<std::mutex> lock(m_CullData.mutex);
    return m_CullData.defaults;
}

void ReflectionProbes::BuildDefaultBlendLocked()
{
    const float inf = std::numeric_limits<float>::infinity();
    ReflectionProbeBlend& d = m_CullData.defaults;
    d = ReflectionProbeBlend();
    const int32_t texture = ResolveProbeTextureOrDefault(m_DefaultTexture);
    const Vector4f decode = DefaultDecodeValues();
    for (int e = 0; e < 2; ++e)
        FillEntry(d, e, Vector3f(0, 0, 0), Vector3f(inf, inf, inf), texture, decode, Vector3f(0, 0, 0), false);
    d.blend = 0.0f;
}

void ReflectionProbes::ScheduleUpdate(ReflectionProbe& probe, int32_t step, int32_t faceMask)
{
    if (!IsListed(probe))
        return;
    if (!m_Idle)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.", probe.GetName());
        WarningStringObject(message, probe.GetInstanceID());
        return;
    }
    ReflectionProbeUpdateRequest request;
    request.probe = &probe;
    request.faceMask = faceMask;
    request.step = step;
    if (step != 3)
    {
        m_Queue.push_back(request);
        return;
    }
    const bool already = std::any_of(m_Immediate.begin(), m_Immediate.end(),
                                     [&probe](const ReflectionProbeUpdateRequest& r) { return r.probe == &probe && r.step == 3; });
    if (!already)
        m_Immediate.push_back(request);
    probe.m_RenderPending = true;
}

int32_t ReflectionProbe::RequestCapture(int32_t timeSlicing, int32_t targetTexture, bool force)
{
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr || !manager->IsListed(*this))
        WarningStringObject("Attempting to update a disabled Reflection Probe. Action will be ignored.", GetInstanceID());
    if (m_RenderPending && !force)
        return m_RequestFrame;
    m_RenderPending = false;
    DetachRenderTargets();
    m_ExternalTarget = targetTexture;
    m_NeedsUpdate = true;
    if (manager != nullptr)
    {
        if (timeSlicing == kSliceIndividualFaces)
        {
            for (int face = 0; face < 6; ++face)
                manager->ScheduleUpdate(*this, 0, 1 << face);
            manager->ScheduleUpdate(*this, 1, 63);
            manager->ScheduleUpdate(*this, 2, 63);
        }
        else if (timeSlicing == kSliceNone)
        {
            manager->ScheduleUpdate(*this, 3, 63);
            m_RequestFrame = CurrentFrame();
            return m_RequestFrame;
        }
        else
        {
            manager->ScheduleUpdate(*this, 0, 63);
            manager->ScheduleUpdate(*this, 1, 63);
            manager->ScheduleUpdate(*this, 2, 63);
        }
    }
    m_RenderPending = true;
    m_RequestFrame = CurrentFrame();
    return m_RequestFrame;
}

bool ReflectionProbes::Update()
{
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
        anchors->Update();
    ScheduleEveryFrameProbes();
    RebuildCullData();
    return ProcessRequests();
}

void ReflectionProbes::ScheduleEveryFrameProbes()
{
    // RequestCapture may not change the list, but iterate over a copy to be safe from callbacks.
    const std::vector<ReflectionProbe*> probes = m_Probes;
    for (ReflectionProbe* probe : probes)
        if (probe->m_Mode == ReflectionProbe::kModeRealtime && probe->m_RefreshMode == ReflectionProbe::kRefreshEveryFrame)
            probe->RequestCapture(probe->m_TimeSlicingMode, 0, false);
}

bool ReflectionProbes::ProcessRequests()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    m_CachedRealtimeSwitch = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes ? 1 : 0;
    if (m_CachedRealtimeSwitch == 0)
        return false;
    m_Idle = false;
    for (size_t i = 0; i < m_Immediate.size();)
    {
        const ReflectionProbeUpdateRequest request = m_Immediate[i];
        if (request.probe->m_RefreshMode == ReflectionProbe::kRefreshOnAwake && !SceneReady())
        {
            ++i;
            continue;
        }
        m_Immediate.erase(m_Immediate.begin() + static_cast<std::ptrdiff_t>(i));
        Execute(request);
        if (GfxDevice* device = GetGfxDevicePtr())
            device->FinishRendering();
    }
    bool finished = false;
    if (!m_Queue.empty())
    {
        const ReflectionProbeUpdateRequest request = m_Queue.front();
        m_Queue.pop_front();
        Execute(request);
        finished = request.step == 2;
    }
    m_Idle = true;
    return finished;
}

int32_t ReflectionProbes::ReflectionBounces() const
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    const int32_t bounces = settings != nullptr ? settings->GetReflectionBounces() : 1;
    // Each bounce is a full capture: a stored value that skipped the consistency check must not
    // turn into a long loop.
    return std::clamp(bounces, 1, 5);
}

void ReflectionProbes::Execute(const ReflectionProbeUpdateRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    switch (request.step)
    {
        case 0:
            CaptureStep(probe, request.faceMask);
            break;
        case 1:
            ConvolveStep(probe);
            break;
        case 2:
            FinishStep(probe);
            break;
        case 3:
        {
            const int32_t bounces = ReflectionBounces();
            for (int32_t b = 0; b < bounces; ++b)
            {
                CaptureStep(probe, 63);
                ConvolveStep(probe);
                FinishStep(probe);
            }
            break;
        }
        default:
            break;
    }
}

void ReflectionProbes::CaptureStep(ReflectionProbe& probe, int32_t faceMask)
{
    const bool oneBounce = ReflectionBounces() == 1;
    if (oneBounce)
    {
        // The capture must not see any probe's reflection.
        std::lock_guard<std::mutex> lock(m_CullData.mutex);
        const int32_t defaultCube = static_cast<int32_t>(builtintex::GetBlackCubeTextureID());
        for (ReflectionProbeData& data : m_CullData.data)
        {
            data.textureID = defaultCube;
            data.decode[0] = 1.0f;
            data.decode[1] = 1.0f;
            data.decode[2] = 0.0f;
            data.decode[3] = 0.0f;
        }
    }
    if (probe.m_Targets == nullptr)
        AcquireRenderTargets(probe);
    if (probe.m_Targets != nullptr)
        CaptureProbe(*probe.m_Targets, probe, faceMask, probe.m_UseOcclusionCulling);
    if (oneBounce)
        RebuildCullData();
}

void ReflectionProbes::ConvolveStep(ReflectionProbe& probe)
{
    if (probe.m_Targets != nullptr)
        ConvolveProbeTextures(*probe.m_Targets, 1, 63, 1, 1, 0);
}

void ReflectionProbes::FinishStep(ReflectionProbe& probe)
{
    if (probe.m_Targets != nullptr)
        ConvolveProbeTextures(*probe.m_Targets, 1, 63, 2, -1, 1);
    StoreCaptureResult(probe);
    {
        std::lock_guard<std::mutex> lock(m_CullData.mutex);
        WriteProbeCullDataLocked(probe, probe.m_CullIndex);
    }
    probe.m_NeedsUpdate = false;
    FreeRenderTargets(probe);
}

void ReflectionProbes::StoreCaptureResult(ReflectionProbe& probe)
{
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    const int32_t capture = probe.m_Targets != nullptr ? probe.m_Targets->capture : 0;
    if (probe.m_ExternalTarget != 0 && PPtrDereference(probe.m_ExternalTarget) != nullptr)
    {
        if (capture != 0 && hooks.copyCubemap != nullptr)
            hooks.copyCubemap(capture, probe.m_ExternalTarget);
        if (probe.m_RealtimeTexture != 0 && hooks.destroyTexture != nullptr)
            hooks.destroyTexture(probe.m_RealtimeTexture);
        probe.m_RealtimeTexture = 0;
        if (hooks.incrementUpdateCount != nullptr)
            hooks.incrementUpdateCount(probe.m_ExternalTarget);
    }
    else
    {
        if (probe.m_RealtimeTexture == 0)
            probe.m_RealtimeTexture = CreateProbeRenderTexture(probe, ProbeTexturesUseMipMaps());
        if (capture != 0 && probe.m_RealtimeTexture != 0 && hooks.copyCubemap != nullptr)
            hooks.copyCubemap(capture, probe.m_RealtimeTexture);
        if (probe.m_RealtimeTexture != 0 && hooks.incrementUpdateCount != nullptr)
            hooks.incrementUpdateCount(probe.m_RealtimeTexture);
    }
    probe.m_HasValidRealtimeTexture = true;
    probe.m_RenderPending = false;
    probe.m_LastCompletedFrame = CurrentFrame();
}

void ReflectionProbes::AcquireRenderTargets(ReflectionProbe& probe)
{
    int32_t size = probe.m_Resolution;
    CameraServiceHooks& camera = GetCameraServiceHooks();
    int32_t width = 0, height = 0;
    if (probe.m_ExternalTarget != 0 && camera.renderTextureSize != nullptr && camera.renderTextureSize(probe.m_ExternalTarget, width, height))
        size = width;
    const uint64_t deviceValue = 0; // the device reports nothing that sets probes' targets apart
    const int32_t type = probe.m_Type;
    const uint8_t hdr = probe.UsesHDRTarget() ? 1 : 0;
    const int32_t colorSpace = IsLinear() ? 1 : 0;
    const uint8_t srgb = colorSpace == 1 && hdr == 0 ? 1 : 0;
    uint64_t key[2] = {0, 0};
    SpookyHash128(&deviceValue, sizeof(deviceValue), &key[0], &key[1]);
    SpookyHash128(&type, sizeof(type), &key[0], &key[1]);
    SpookyHash128(&size, sizeof(size), &key[0], &key[1]);
    SpookyHash128(&hdr, sizeof(hdr), &key[0], &key[1]);
    SpookyHash128(&colorSpace, sizeof(colorSpace), &key[0], &key[1]);
    SpookyHash128(&srgb, sizeof(srgb), &key[0], &key[1]);
    for (ProbeRenderTargets* targets : m_Pool)
        if (targets->free && targets->key[0] == key[0] && targets->key[1] == key[1])
        {
            targets->free = false;
            probe.m_Targets = targets;
            return;
        }
    ProbeRenderTargets* targets = new ProbeRenderTargets();
    targets->key[0] = key[0];
    targets->key[1] = key[1];
    targets->free = false;
    const bool mips = ProbeTexturesUseMipMaps();
    targets->capture = CreateProbeRenderTexture(probe, mips);
    targets->second = CreateProbeRenderTexture(probe, mips);
    targets->ownsTextures = 1;
    m_Pool.push_back(targets);
    probe.m_Targets = targets;
}

void ReflectionProbes::FreeRenderTargets(ReflectionProbe& probe)
{
    probe.DetachRenderTargets();
}

int32_t ReflectionProbes::CreateProbeRenderTexture(ReflectionProbe& probe, bool useMipMaps)
{
    ReflectionProbeTextureDesc desc;
    const bool hdr = probe.UsesHDRTarget();
    desc.colorFormat = hdr ? 9 : 7;
    int32_t size = probe.m_Resolution;
    CameraServiceHooks& camera = GetCameraServiceHooks();
    int32_t width = 0, height = 0;
    if (probe.m_ExternalTarget != 0 && camera.renderTextureSize != nullptr && camera.renderTextureSize(probe.m_ExternalTarget, width, height))
        size = width;
    if (size <= kMinResolution - 1)
    {
        WarnResolution("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                       kMinResolution, probe);
        size = kMinResolution;
    }
    else if (size > kMaxResolution)
    {
        WarnResolution("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                       kMaxResolution, probe);
        size = kMaxResolution;
    }
    desc.name = probe.GetName();
    desc.size = size;
    desc.cube = probe.m_Type != ReflectionProbe::kTypeCard;
    desc.sRGB = !hdr && IsLinear();
    desc.mipMaps = useMipMaps;
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    return hooks.createTexture != nullptr ? hooks.createTexture(desc) : 0;
}

void ReflectionProbes::RebuildCullData()
{
    std::lock_guard<std::mutex> lock(m_CullData.mutex);
    m_CullData.probes.clear();
    m_CullData.bounds.clear();
    m_CullData.extra.clear();
    m_CullData.data.clear();
    m_CullData.probes.reserve(m_Probes.size());
    m_CullData.bounds.reserve(m_Probes.size());
    m_CullData.extra.reserve(m_Probes.size());
    m_CullData.data.reserve(m_Probes.size());
    BuildDefaultBlendLocked();
    int32_t next = 0;
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->m_Type != ReflectionProbe::kTypeCube)
        {
            // Cards get no slot: -1, so no writer can alias slot 0.
            probe->m_CullIndex = -1;
            continue;
        }
        m_CullData.probes.emplace_back();
        m_CullData.bounds.emplace_back();
        m_CullData.extra.push_back(0.0f);
        m_CullData.data.emplace_back();
        WriteProbeCullDataLocked(*probe, next++);
    }
}

void ReflectionProbes::WriteProbeCullDataLocked(ReflectionProbe& probe, int32_t index)
{
    if (index < 0)
        return;
    probe.m_CullIndex = index;
    if (probe.m_Type != ReflectionProbe::kTypeCube || static_cast<size_t>(index) >= m_CullData.data.size())
        return;
    const Vector3f center = probe.BoxCenter();
    const Vector3f extents = probe.BoxExtents();
    m_CullData.bounds[static_cast<size_t>(index)] = AABB(center, extents);
    // The box is not turned with the probe: culling tests it in world axes around the position.
    ReflectionProbeCullData& cull = m_CullData.probes[static_cast<size_t>(index)];
    cull = ReflectionProbeCullData();
    cull.origin = probe.GetPosition();
    cull.localBox = AABB(center, extents);

    ReflectionProbeData& d = m_CullData.data[static_cast<size_t>(index)];
    const int32_t texture = probe.CurrentTexture();
    d.textureID = ResolveProbeTextureOrDefault(texture);
    const Vector4f decode = probe.TextureDecodeValues();
    for (int i = 0; i < 4; ++i)
        d.decode[i] = decode[i];
    d.boxOffset = probe.m_BoxOffset;
    d.blendDistance = probe.m_BlendDistance;
    Transform* transform = probe.QueryComponent<Transform>();
    d.localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    d.importance = probe.m_Importance;
    d.textureInstanceID = FindTexture(texture) != nullptr ? texture : 0;
    d.boxProjection = probe.m_BoxProjection ? 1 : 0;
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    d.anchored = anchors != nullptr && transform != nullptr && anchors->HasAnchor(*transform) ? 1 : 0;
    d.probeInstanceID = probe.GetInstanceID();
    d.sceneCullingMask = 0x8000000000000000ull;
    d.cullingMask = probe.m_CullingMask.m_Bits;
}

void ReflectionProbes::UpdateProbeTexture(ReflectionProbe& probe, int32_t textureInstanceID)
{
    std::lock_guard<std::mutex> lock(m_CullData.mutex);
    const int32_t index = probe.m_CullIndex;
    if (probe.m_Type != ReflectionProbe::kTypeCube || index < 0 || static_cast<size_t>(index) >= m_CullData.data.size())
        return;
    ReflectionProbeData& d = m_CullData.data[static_cast<size_t>(index)];
    d.textureID = ResolveProbeTextureOrDefault(textureInstanceID);
    const Vector4f decode = FindTexture(textureInstanceID) != nullptr ? TextureDecodeValuesFor(textureInstanceID, probe.m_IntensityMultiplier)
                                                                    : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        d.decode[i] = decode[i];
}

int32_t ReflectionProbes::CaptureCamera()
{
    Camera* camera = GetCaptureCamera();
    return camera != nullptr ? camera->GetInstanceID() : 0;
}

Camera* ReflectionProbes::GetCaptureCamera()
{
    Object* o = m_CaptureCamera != 0 ? PPtrDereference(m_CaptureCamera) : nullptr;
    if (o != nullptr && o->IsDerivedFrom(TypeOf<Camera>()))
        return static_cast<Camera*>(o);
    const char* names[] = {"Transform", "Camera", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags("Reflection Probes Camera", true, kCaptureCameraHideFlags, names);
    if (go == nullptr)
        return nullptr;
    Camera* camera = go->QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    camera->SetHideFlags(kCaptureCameraHideFlags);
    m_CaptureCamera = camera->GetInstanceID();
    camera->SetEnabled(false);
    camera->SetCameraType(::kCameraTypeReflection);
    return camera;
}

void ReflectionProbes::ReleaseFreeRenderTargets(bool destroyTextures)
{
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    for (size_t i = 0; i < m_Pool.size();)
    {
        ProbeRenderTargets* targets = m_Pool[i];
        if (!targets->free)
        {
            ++i;
            continue;
        }
        if (destroyTextures && targets->ownsTextures != 0 && hooks.destroyTexture != nullptr)
        {
            if (targets->capture != 0)
                hooks.destroyTexture(targets->capture);
            if (targets->second != 0)
                hooks.destroyTexture(targets->second);
        }
        delete targets;
        m_Pool.erase(m_Pool.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

ReflectionProbes* GetReflectionProbes()
{
    return g_ReflectionProbes;
}

void ReleaseReflectionProbeTargetsOnSceneChange()
{
    if (g_ReflectionProbes != nullptr)
        g_ReflectionProbes->ReleaseFreeRenderTargets(true);
}

bool TickRuntimeReflectionSystem()
{
    const uintptr_t instance = GetReflectionSystemInstance();
    if (instance != 0)
        return TickRealtimeReflectionProbes(instance);
    // Without a scripting-side system the built-in one runs directly, once per frame.
    static int32_t lastFrame = std::numeric_limits<int32_t>::min();
    const int32_t frame = CurrentFrame();
    if (g_ReflectionProbes == nullptr || frame == lastFrame)
        return false;
    lastFrame = frame;
    return g_ReflectionProbes->Update();
}

void CreateReflectionProbes()
{
    if (g_ReflectionProbes != nullptr)
        return;
    g_ReflectionProbes = new ReflectionProbes();
    SetReflectionProbeArrays(&g_ReflectionProbes->GetCullData());
}

void DestroyReflectionProbes()
{
    if (g_ReflectionProbes == nullptr)
        return;
    if (GetReflectionProbeArrays() == &g_ReflectionProbes->GetCullData())
        SetReflectionProbeArrays(nullptr);
    delete g_ReflectionProbes;
    g_ReflectionProbes = nullptr;
}
