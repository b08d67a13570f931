#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/CameraIntermediateRenderers.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kMinNodesPerCullingJob = 256;

std::vector<VisibleRendererTypeCallback>& VisibleTypeCallbackList(int type)
{
    static std::vector<VisibleRendererTypeCallback> callbacks[kRendererTypeCount];
    return callbacks[type];
}

// One node set's culling: each job tests its range and writes the passing indices from the start
// of its range; the combine step closes the gaps in range order.
struct RendererCullingJobData
{
    const CullingParameters* parameters = nullptr;
    const CullingNodeSet* set = nullptr;
    IndexList* output = nullptr;
    JobRange ranges[kMaxJobRanges];
    int sizes[kMaxJobRanges] = {};
    int rangeCount = 0;
};

void RendererCullingJob(void* userData, uint32_t index)
{
    RendererCullingJobData& data = *static_cast<RendererCullingJobData*>(userData);
    const JobRange& range = data.ranges[index];
    const int first = static_cast<int>(range.start);
    IndexList chunk;
    chunk.m_Indices = data.output->m_Indices + first;
    chunk.m_Capacity = static_cast<int>(range.count);
    // Gather, then the planes, then the layer distances.
    GatherVisibleNodes(*data.parameters, data.set->m_Nodes, first, first + static_cast<int>(range.count), chunk);
    CullListAgainstPlanes(*data.parameters, data.set->m_Bounds, chunk);
    CullListByLayerDistance(*data.parameters, data.set->m_Nodes, data.set->m_Bounds, chunk);
    if (data.parameters->m_UserCallback != nullptr)
        data.parameters->m_UserCallback(data.set->m_Nodes, data.set->m_Bounds, chunk, data.parameters->m_UserData);
    data.sizes[index] = chunk.m_Size;
}

void RendererCullingCombineJob(void* userData)
{
    RendererCullingJobData& data = *static_cast<RendererCullingJobData*>(userData);
    int size = 0;
    for (int i = 0; i < data.rangeCount; ++i)
    {
        const int32_t* from = data.output->m_Indices + data.ranges[i].start;
        if (from != data.output->m_Indices + size)
            std::memmove(data.output->m_Indices + size, from, sizeof(int32_t) * static_cast<size_t>(data.sizes[i]));
        size += data.sizes[i];
    }
    data.output->m_Size = size;
    delete &data;
}

void BuildVisibleTypeLists(CullResults& results)
{
    bool typeFlags[kRendererTypeCount];
    for (int t = 0; t < kRendererTypeCount; ++t)
        typeFlags[t] = !VisibleTypeCallbackList(t).empty();
    for (int kind = 0; kind < kCullingNodeKindCount; ++kind)
    {
        const IndexList& list = results.m_Visible[kind];
        const RendererRegistryNode* nodes = results.m_Parameters.m_NodeSets[kind].m_Nodes;
        for (int i = 0; i < list.m_Size; ++i)
        {
            const RendererRegistryNode& node = nodes[list.m_Indices[i]];
            BaseRenderer* renderer = node.m_Renderer;
            if ((node.m_Flags & RendererRegistryNode::kHasOnWillRenderObject) != 0)
                results.m_OnWillRenderObjectRenderers.push_back(renderer);
            const int type = renderer->GetRendererType();
            if (type < kRendererTypeCount && typeFlags[type])
                results.m_VisibleByRendererType[type].push_back(renderer);
        }
    }
}

void VisibleTypeListsJob(void* userData)
{
    BuildVisibleTypeLists(*static_cast<CullResults*>(userData));
}
} // namespace

// ---- CullResults ----

CullResults::CullResults() = default;

CullResults::~CullResults()
{
    WaitAll();
    FreeLightCullingData(*this);
    ReleaseRenderSceneSnapshot(*this);
    CleanupProviders(m_NodeProviders);
    for (CulledLight& light : m_Lights)
        if (light.light != nullptr)
            light.light->Release();
    delete m_ShadowCullData;
}

void CullResults::AllocateVisibleLists()
{
    for (int kind = 0; kind < kCullingNodeKindCount; ++kind)
    {
        const size_t count = static_cast<size_t>(m_Parameters.m_NodeSets[kind].m_Count);
        m_VisibleStorage[kind].assign(count, 0);
        m_Visible[kind].m_Indices = m_VisibleStorage[kind].data();
        m_Visible[kind].m_Size = 0;
        m_Visible[kind].m_Capacity = static_cast<int>(count);
    }
}

void CullResults::WaitAll()
{
    for (JobFence* fence : {&m_SceneCullingFence, &m_LightGatheringFence, &m_VisibleLightFence, &m_ReflectionProbeCullingFence,
                            &m_ReflectionProbeDataFence})
        if (!fence->IsEmpty())
            fence->Complete();
    for (JobFence& fence : m_RendererCullingFences)
        if (!fence.IsEmpty())
            fence.Complete();
    for (JobFence& fence : m_ShadowCullingFences)
        if (!fence.IsEmpty())
            fence.Complete();
}

// ---- the pass ----

bool Camera::FillCullingParameters(bool stereo, CullingParameters& p) const
{
    (void)stereo;
    if (!IsValidToRender())
        return false;
    const Camera& camera = *this;
    // Probe lookups of this camera's renderers read anchor positions that are up to date.
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
        anchors->Update();
    CameraCullingParameters c;
    camera.CalculateCullingParameters(c);
    std::copy(c.planes, c.planes + 6, p.m_CullingPlanes);
    p.m_CullingPlaneCount = 6;
    p.m_CullingMask = c.cullingMask;
    p.m_SceneCullingMask = c.sceneCullingMask;
    std::copy(c.layerFarCullDistances, c.layerFarCullDistances + 32, p.m_LayerCullDistances);
    p.m_LayerCullMode = c.layerCullMode;
    p.m_LayerCullOrigin = c.position;
    p.m_LodParameters.orthographic = c.orthographic;
    p.m_LodParameters.cameraPosition = c.position;
    p.m_LodParameters.fieldOfView = c.fieldOfView;
    p.m_LodParameters.orthographicSize = c.orthographicSize;
    p.m_LodParameters.viewportPixelHeight = c.viewportHeight;
    // Level-of-detail masks and fades of this camera, evaluated at most once per millisecond.
    if (LODGroupManager* lod = GetLODGroupManagerPtr())
    {
        lod->UpdateChangedTransforms();
        LODCameraParameters lodCamera;
        lodCamera.orthographic = c.orthographic;
        lodCamera.cameraPosition = c.position;
        lodCamera.fieldOfView = c.fieldOfView;
        lodCamera.orthographicSize = c.orthographicSize;
        const TimeManager* time = GetTimeManagerPtr();
        const double now = time != nullptr ? time->GetRealtime() : 0.0;
        p.m_LodData = lod->GetCameraLODData(camera.GetInstanceID(), lodCamera, now, time != nullptr ? time->GetDeltaTime() : 0.0f);
        lod->PurgeStaleCameras(now);
    }
    LightCullingView& view = p.m_LightView;
    view.worldToClip[0] = camera.GetWorldToClipMatrix();
    view.worldToClip[1] = view.worldToClip[0];
    view.twoEyes = false;
    view.position = c.position;
    // Camera space looks down -z.
    view.forward = -NormalizeSafe(camera.GetCameraToWorldMatrix().GetColumn3(2), Vector3f(0.0f, 0.0f, 1.0f));
    view.nearPlane = camera.GetNear();
    view.farPlane = camera.GetFar();
    const QualitySettings* quality = GetQualitySettingsPtr();
    view.shadowDistance = quality != nullptr ? std::min(camera.GetFar(), quality->GetShadowDistance()) : 0.0f;
    RendererRegistry& registry = GetRendererRegistry();
    const size_t staticCount = registry.GetStaticNodeCount();
    p.m_NodeSets[kCullingNodesStatic] = CullingNodeSet{registry.GetBounds(), registry.GetNodes(), staticCount};
    p.m_NodeSets[kCullingNodesDynamic] =
        CullingNodeSet{registry.GetBounds() + staticCount, registry.GetNodes() + staticCount, registry.GetDynamicNodeCount()};
    p.m_NodeSets[kCullingNodesIntermediate] =
        CullingNodeSet{registry.GetIntermediateBounds(), registry.GetIntermediateNodes(), registry.GetIntermediateCount()};
    // What is drawn for this camera only.
    if (const CameraIntermediateRendererMap::List* own = GetCameraIntermediateRenderers().Find(GetInstanceID()); own != nullptr && own->Size() != 0)
        p.m_NodeSets[kCullingNodesCameraIntermediate] = CullingNodeSet{own->bounds.data(), own->nodes.data(), own->Size()};
    registry.MarkIntermediateCulled();
    return true;
}

void ScheduleSceneCulling(CullResults& results)
{
    for (int kind = 0; kind < kCullingNodeKindCount; ++kind)
    {
        const CullingNodeSet& set = results.m_Parameters.m_NodeSets[kind];
        if (set.m_Count == 0)
            continue;
        // Freed by the combine step.
        RendererCullingJobData* data = new RendererCullingJobData();
        data->parameters = &results.m_Parameters;
        data->set = &set;
        data->output = &results.m_Visible[kind];
        const int count = static_cast<int>(set.m_Count);
        data->rangeCount = ConfigureJobRanges(data->ranges, count, std::max(CalculateJobCount(count, kMinNodesPerCullingJob), 1));
        if (GetJobQueue() != nullptr)
        {
            ScheduleJobForEach(results.m_RendererCullingFences[kind], &RendererCullingJob, data, static_cast<uint32_t>(data->rangeCount),
                               &RendererCullingCombineJob, kJobScheduleImmediate);
        }
        else
        {
            for (int i = 0; i < data->rangeCount; ++i)
                RendererCullingJob(data, static_cast<uint32_t>(i));
            RendererCullingCombineJob(data);
        }
    }
}

int CountNonEmptyNodeSets(const CullingParameters& parameters)
{
    int count = 0;
    for (const CullingNodeSet& set : parameters.m_NodeSets)
        if (set.m_Count != 0)
            ++count;
    return count;
}

void SetCullingPlanes(CullingParameters& p, const LODParameters& lod, uint32_t cullingMask, uint64_t sceneCullingMask, const Plane* planes,
                      int planeCount)
{
    p.m_LodParameters = lod;
    planeCount = std::clamp(planeCount, 0, kMaxCullingPlanes);
    std::copy(planes, planes + planeCount, p.m_CullingPlanes);
    p.m_CullingPlaneCount = planeCount;
    p.m_CullingMask = cullingMask;
    p.m_SceneCullingMask = sceneCullingMask;
    p.m_Flags = 0;
}

int GetLightingSourceKind(uint32_t passFlags, const LightingSourceInputs& node, bool flag)
{
    const int32_t u = node.lightProbeUsage;
    const bool probes = ((u == 1 || u == 2) && (passFlags & 2u) != 0) || (u == 3 && (passFlags & 1u) != 0);
    if (node.dynamicLightmapIndex < 0xFFFE)
        return 0;
    if (u == 4)
        return 5;
    const bool lightmapped = node.staticLightmapIndex < 0xFFFE;
    if (probes && flag && node.lodMembershipMask > 1)
        return lightmapped ? 3 : 4;
    if (lightmapped)
        return 0;
    return probes ? 4 : 1;
}

// ---- view descriptions ----

void FillViewInfoFromCamera(RenderViewInfo& info, const Camera& camera, const Matrix4x4f& matrix)
{
    info.viewKind = camera.GetCameraType();
    info.matrix = matrix;
    info.worldToView = camera.GetWorldToCameraMatrix();
    info.cullingMatrix = camera.GetCullingMatrix();
    Transform* transform = camera.IsAttached() ? camera.QueryComponent<Transform>() : nullptr;
    info.rotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    info.velocity = camera.GetVelocity();
    info.farPlaneWidth = camera.CalculateFarPlaneWorldSpaceLength();
    info.nearPlane = camera.GetNear();
    info.farPlane = camera.GetFar();
    info.orthographic = camera.GetOrthographic();
    info.isProbe = false;
}

void FillViewInfoFromProbe(RenderViewInfo& info, const Matrix4x4f& probeMatrix, float nearPlane, float farPlane, float farPlaneWidth,
                           const Vector3f& velocity, const Matrix4x4f& matrix)
{
    info.viewKind = 1;
    info.matrix = matrix;
    InvertMatrix4x4Full(probeMatrix, info.worldToView);
    info.cullingMatrix = probeMatrix;
    MatrixToQuaternion(probeMatrix, info.rotation);
    info.velocity = velocity;
    info.farPlaneWidth = farPlaneWidth;
    info.nearPlane = nearPlane;
    info.farPlane = farPlane;
    info.orthographic = false;
    info.isProbe = true;
}

// ---- the render-scene snapshot and node providers ----

namespace
{
SortingGroupRecordSource g_SortingGroupRecordSource = nullptr;
}

void SetSortingGroupRecordSource(SortingGroupRecordSource source)
{
    g_SortingGroupRecordSource = source;
}

void CopySortingGroupRecords(std::vector<SortingGroupRecord>& out)
{
    out.clear();
    if (g_SortingGroupRecordSource != nullptr)
        g_SortingGroupRecordSource(out);
}

RenderSceneSnapshot::~RenderSceneSnapshot()
{
    m_Queue.CompleteFences();
    m_SecondaryQueue.CompleteFences();
    for (CulledLight& light : m_Lights)
        if (light.light != nullptr)
            light.light->Release();
}

void RenderSceneSnapshot::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

RenderSceneSnapshot* GetOrCreateRenderSceneSnapshot(CullResults& results)
{
    if (results.m_SceneSnapshot != nullptr)
        return results.m_SceneSnapshot;
    RenderSceneSnapshot* snapshot = new RenderSceneSnapshot(kMemTempJobAlloc);
    results.m_SceneSnapshot = snapshot;
    for (JobFence& fence : results.m_RendererCullingFences)
        if (!fence.IsEmpty())
            fence.Complete();
    BuildRenderNodeQueue(results, snapshot->m_Queue);
    CopySortingGroupRecords(snapshot->m_SortingGroups);
    const int prepared = static_cast<int>(snapshot->m_Queue.GetSize());
    const int next = AddProviderNodes(results.m_NodeProviders, snapshot->m_Queue, prepared);
    snapshot->m_Queue.AddExtraCount(static_cast<uint32_t>(next - prepared));
    if (!results.m_LightGatheringFence.IsEmpty())
        results.m_LightGatheringFence.Complete();
    snapshot->m_Lights = results.m_Lights;
    for (CulledLight& light : snapshot->m_Lights)
        if (light.light != nullptr)
            light.light->Retain();
    if (!results.m_ReflectionProbeCullingFence.IsEmpty())
        results.m_ReflectionProbeCullingFence.Complete();
    snapshot->m_VisibleReflectionProbes = results.m_VisibleReflectionProbes;
    return snapshot;
}

void ReleaseRenderSceneSnapshot(CullResults& results)
{
    if (results.m_SceneSnapshot != nullptr)
        results.m_SceneSnapshot->Release();
    results.m_SceneSnapshot = nullptr;
}

int AddProviderNodes(const std::vector<RenderNodeProvider>& providers, RenderNodeQueue& queue, int firstIndex)
{
    int next = firstIndex;
    for (const RenderNodeProvider& provider : providers)
        if (provider.addNodes != nullptr)
            next = provider.addNodes(provider.userData, queue, next);
    return next;
}

void CleanupProviders(std::vector<RenderNodeProvider>& providers)
{
    for (const RenderNodeProvider& provider : providers)
        if (provider.cleanup != nullptr)
            provider.cleanup(provider.userData);
    providers.clear();
}

void RunCulling(CullResults& results)
{
    results.AllocateVisibleLists();
    RendererRegistry& registry = GetRendererRegistry();
    registry.SetCullingLock(true);

    // 1. Renderer culling, one job group per non-empty node set.
    ScheduleSceneCulling(results);

    // 3. Lights (gathered on the main thread while the renderer jobs run).
    if (results.m_Parameters.m_CullLights)
        CullCameraLights(results);
    // Reflection probes, when a probe system runs: every probe is a candidate.
    ReflectionProbeArrays* probes = results.m_Parameters.m_CullReflectionProbes ? GetReflectionProbeArrays() : nullptr;
    int visibleProbeCount = 0;
    std::vector<int32_t> probeCandidates, visibleProbes;
    if (probes != nullptr)
    {
        {
            std::lock_guard<std::mutex> lock(probes->mutex);
            probeCandidates.resize(probes->probes.size());
        }
        for (size_t i = 0; i < probeCandidates.size(); ++i)
            probeCandidates[i] = static_cast<int32_t>(i);
        visibleProbes.resize(probeCandidates.size());
        ScheduleReflectionProbeCullJob(results.m_ReflectionProbeCullingFence, results.m_Parameters, *probes, probeCandidates.data(),
                                       static_cast<int>(probeCandidates.size()), visibleProbes.data(), &visibleProbeCount);
    }

    // 5. Complete the renderer culling, 6. visibility, 7. type lists, 8. "OnWillRenderObject".
    results.WaitAll();
    if (probes != nullptr)
        CopyVisibleReflectionProbes(results, *probes, visibleProbes.data(), visibleProbeCount, nullptr, 0);
    registry.SetCullingLock(false);
    registry.RecordVisibility(results.m_Visible[kCullingNodesStatic].m_Indices, static_cast<size_t>(results.m_Visible[kCullingNodesStatic].m_Size),
                              results.m_Visible[kCullingNodesDynamic].m_Indices,
                              static_cast<size_t>(results.m_Visible[kCullingNodesDynamic].m_Size));
    JobFence typeLists;
    if (GetJobQueue() != nullptr)
    {
        ScheduleJob(typeLists, &VisibleTypeListsJob, &results, kJobScheduleImmediate);
        typeLists.Complete();
    }
    else
    {
        BuildVisibleTypeLists(results);
    }
    InvokeOnWillRenderObject(results.m_OnWillRenderObjectRenderers);
    // The shadowed lights' casters, now that the lights are known.
    if (results.m_ShadowCullData != nullptr && !results.m_ShadowCasterRecords.empty())
        CullAllShadowCasters(results);
    results.m_CullingDone = true;
}

void InvokeOnWillRenderObject(const std::vector<BaseRenderer*>& renderers)
{
    RendererRegistry& registry = GetRendererRegistry();
    registry.SetCullingLock(true);
    for (BaseRenderer* renderer : renderers)
        renderer->SendOnWillRenderObject();
    registry.SetCullingLock(false);
}

void AssignShadowCasterRecords(std::vector<CulledLight>& lights, std::vector<ShadowCasterCullRecord>& records, size_t first, size_t end)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (size_t a = first; a < end; ++a)
    {
        CulledLight& light = lights[a];
        if (light.m_OnScreen && light.m_CastsShadowsHere && light.light != nullptr && light.light->m_Shadows.m_Type != 0)
        {
            light.m_ShadowRecord = static_cast<int32_t>(records.size());
            ShadowCasterCullRecord record;
            record.lightIndex = static_cast<int32_t>(a);
            for (int i = 0; i < 3; ++i)
            {
                record.boundsMin[i] = inf;
                record.boundsMax[i] = -inf;
            }
            records.push_back(record);
        }
        else
        {
            light.m_ShadowRecord = -1;
        }
    }
}

void RegisterVisibleRendererTypeCallback(int type, VisibleRendererTypeCallback callback)
{
    if (type < 0 || type >= kRendererTypeCount)
        return;
    std::vector<VisibleRendererTypeCallback>& list = VisibleTypeCallbackList(type);
    if (std::find(list.begin(), list.end(), callback) == list.end())
        list.push_back(callback);
}

void UnregisterVisibleRendererTypeCallback(int type, VisibleRendererTypeCallback callback)
{
    if (type < 0 || type >= kRendererTypeCount)
        return;
    std::vector<VisibleRendererTypeCallback>& list = VisibleTypeCallbackList(type);
    list.erase(std::remove(list.begin(), list.end(), callback), list.end());
}

void InvokeVisibleRendererTypeCallbacks(const CullResults& results, void* userData)
{
    for (int t = 0; t < kRendererTypeCount; ++t)
        if (!results.m_VisibleByRendererType[t].empty())
            for (VisibleRendererTypeCallback callback : VisibleTypeCallbackList(t))
                callback(results.m_VisibleByRendererType[t], userData);
}
