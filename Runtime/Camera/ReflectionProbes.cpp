#include "Runtime/Camera/ReflectionProbes.h"

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
ReflectionProbeAnchorManager* g_AnchorManager = nullptr;

Transform* FindLoadedTransform(int32_t id)
{
    Object* o = id != 0 ? InstanceIDMap::Find(id) : nullptr;
    return o != nullptr && o->Is<Transform>() ? static_cast<Transform*>(o) : nullptr;
}

void OnAnchorHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    if (g_AnchorManager != nullptr)
        g_AnchorManager->OnHierarchyChanged(accesses, count);
}

// The world position from the hierarchy arrays: the local position taken up the parent chain
// through each parent's scale, rotation and translation.
Vector3f WorldPositionInHierarchy(const TransformHierarchy& h, uint32_t slot)
{
    Vector3f p = h.trs[slot].position;
    for (int32_t parent = h.parentOf[slot]; parent >= 0; parent = h.parentOf[parent])
    {
        const TransformTRS& trs = h.trs[parent];
        p = Vector3f(p.x * trs.scale.x, p.y * trs.scale.y, p.z * trs.scale.z);
        p = RotateVectorByQuat(trs.rotation, p);
        p = p + trs.position;
    }
    return p;
}
} // namespace

ReflectionProbeAnchorManager::ReflectionProbeAnchorManager()
{
    if (TransformChangeDispatch* changes = GetTransformChangeDispatchPtr())
        m_ChangeSystem = changes->RegisterSystem("ReflectionProbeAnchorManager::kChangeSystem", TransformChangeDispatch::kPosition);
    // Any event after which the anchor's storage slot no longer holds it: moved storage (re-parenting
    // into another tree), a new parent, destruction or released storage.
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        m_HierarchySystem = hierarchy->RegisterSystem(
            "ReflectionProbeAnchorManager::kHierarchyChangeSystem",
            TransformHierarchyChangeDispatch::kStorageMoved | TransformHierarchyChangeDispatch::kParentChanged |
                TransformHierarchyChangeDispatch::kDestroyed | TransformHierarchyChangeDispatch::kStorageReleased,
            &OnAnchorHierarchyChanged);
}

ReflectionProbeAnchorManager::~ReflectionProbeAnchorManager()
{
    // Tracked transforms still loaded stop reporting to the systems that go away.
    for (auto& entry : m_Anchors)
        if (entry.second.pending == 0)
            if (Transform* t = FindLoadedTransform(entry.first))
                SetInterest(*t, false);
    if (m_ChangeSystem >= 0)
        if (TransformChangeDispatch* changes = GetTransformChangeDispatchPtr())
            changes->UnregisterSystem(&m_ChangeSystem);
    if (m_HierarchySystem >= 0)
        if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
            hierarchy->UnregisterSystem(&m_HierarchySystem);
    m_ChangeSystem = -1;
    m_HierarchySystem = -1;
}

void ReflectionProbeAnchorManager::SetInterest(Transform& transform, bool interested)
{
    const TransformAccess access = transform.GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    if (m_ChangeSystem >= 0)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_ChangeSystem, interested);
    if (m_HierarchySystem >= 0)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_HierarchySystem, interested);
}

void ReflectionProbeAnchorManager::MarkPending(int32_t id, Anchor& anchor)
{
    anchor.pending = 1;
    m_Pending.insert(id);
}

void ReflectionProbeAnchorManager::AddAnchor(int32_t id)
{
    if (id == 0)
        return;
    Anchor& anchor = m_Anchors[id];
    if (anchor.refCount == 0)
    {
        if (Transform* t = FindLoadedTransform(id))
        {
            SetInterest(*t, true);
            anchor.position = t->GetPosition();
            anchor.pending = 0;
        }
        else
        {
            MarkPending(id, anchor);
        }
    }
    ++anchor.refCount;
}

void ReflectionProbeAnchorManager::RemoveAnchor(int32_t id)
{
    if (id == 0)
        return;
    auto it = m_Anchors.find(id);
    if (it == m_Anchors.end())
        return;
    Anchor& anchor = it->second;
    if (--anchor.refCount > 0)
        return;
    if (anchor.pending != 0)
        m_Pending.erase(id);
    else if (Transform* t = FindLoadedTransform(id))
        SetInterest(*t, false);
    m_Anchors.erase(id);
}

void ReflectionProbeAnchorManager::Update()
{
    if (!m_Pending.empty())
    {
        std::vector<int32_t> resolved;
        for (const auto& entry : m_Pending)
        {
            Transform* t = FindLoadedTransform(entry.first);
            if (t == nullptr)
                continue;
            SetInterest(*t, true);
            Anchor& anchor = m_Anchors[entry.first];
            anchor.position = t->GetPosition();
            anchor.pending = 0;
            resolved.push_back(entry.first);
        }
        for (int32_t id : resolved)
            m_Pending.erase(id);
    }
    if (m_ChangeSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(m_ChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* owner = access.hierarchy->owner[access.index];
        if (owner == nullptr)
            continue;
        auto it = m_Anchors.find(owner->GetInstanceID());
        if (it != m_Anchors.end() && it->second.pending == 0)
            it->second.position = WorldPositionInHierarchy(*access.hierarchy, access.index);
    }
}

void ReflectionProbeAnchorManager::OnHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        TransformHierarchy& h = *accesses[i].hierarchy;
        const uint32_t slot = accesses[i].index;
        Transform* owner = h.owner[slot];
        if (owner == nullptr)
            continue;
        // The slot is about to become invalid: drop the interest bits there, re-resolve later.
        if (m_ChangeSystem >= 0)
            GetTransformChangeDispatch().SetSystemInterested(h, slot, m_ChangeSystem, false);
        if (m_HierarchySystem >= 0)
            GetTransformHierarchyChangeDispatch().SetSystemInterested(h, slot, m_HierarchySystem, false);
        const int32_t id = owner->GetInstanceID();
        MarkPending(id, m_Anchors[id]);
    }
}

Vector3f ReflectionProbeAnchorManager::GetAnchorPosition(const Transform& transform) const
{
    const Anchor* anchor = FindAnchor(transform.GetInstanceID());
    return anchor != nullptr ? anchor->position : Vector3f(0.0f, 0.0f, 0.0f);
}

bool ReflectionProbeAnchorManager::HasAnchor(const Transform& transform) const
{
    return FindAnchor(transform.GetInstanceID()) != nullptr;
}

const ReflectionProbeAnchorManager::Anchor* ReflectionProbeAnchorManager::FindAnchor(int32_t id) const
{
    auto it = m_Anchors.find(id);
    return it != m_Anchors.end() ? &it->second : nullptr;
}

ReflectionProbeAnchorManager* GetReflectionProbeAnchorManager()
{
    return g_AnchorManager;
}

void InitializeReflectionProbeAnchorManager()
{
    if (g_AnchorManager == nullptr)
        g_AnchorManager = new ReflectionProbeAnchorManager();
}

void CleanupReflectionProbeAnchorManager()
{
    delete g_AnchorManager;
    g_AnchorManager = nullptr;
}

void ResolveProbeAnchor(const ReflectionProbeAnchorManager* manager, const Transform* anchor, const AABB& rendererBounds, AABB& lookupBounds,
                        int32_t& volumeIndex, int32_t& volumeSlot)
{
    volumeIndex = -1;
    volumeSlot = -1;
    if (anchor == nullptr || manager == nullptr)
    {
        lookupBounds = rendererBounds;
        return;
    }
    lookupBounds = AABB(manager->GetAnchorPosition(*anchor), rendererBounds.m_Extent);
}

// ---- the runtime reflection system hook ----

namespace
{
struct ReflectionSystemState
{
    uintptr_t instance = 0;
    bool dirty = true;
};
ReflectionSystemState& ReflectionState()
{
    static ReflectionSystemState state;
    return state;
}
} // namespace

ReflectionSystemHooks& GetReflectionSystemHooks()
{
    static ReflectionSystemHooks hooks;
    return hooks;
}

void RegisterReflectionSystemCallbacks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    if (!callbacks.afterEngineStartGraphics.IsRegistered(&InstallBuiltinReflectionSystem))
        callbacks.afterEngineStartGraphics.Register(&InstallBuiltinReflectionSystem);
    if (!callbacks.beforeFirstLevelLoad.IsRegistered(&InstallBuiltinReflectionSystem))
        callbacks.beforeFirstLevelLoad.Register(&InstallBuiltinReflectionSystem);
    if (!callbacks.initializedEngineGraphics.IsRegistered(&RefreshReflectionSystemInstance))
        callbacks.initializedEngineGraphics.Register(&RefreshReflectionSystemInstance);
}

void UnregisterReflectionSystemCallbacks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.afterEngineStartGraphics.Unregister(&InstallBuiltinReflectionSystem);
    callbacks.beforeFirstLevelLoad.Unregister(&InstallBuiltinReflectionSystem);
    callbacks.initializedEngineGraphics.Unregister(&RefreshReflectionSystemInstance);
}

void InstallBuiltinReflectionSystem()
{
    if (GetReflectionSystemHooks().installBuiltin != nullptr)
        GetReflectionSystemHooks().installBuiltin();
}

void RefreshReflectionSystemInstance()
{
    ReflectionSystemState& state = ReflectionState();
    do
    {
        state.dirty = false;
        state.instance = GetReflectionSystemHooks().currentInstance != nullptr ? GetReflectionSystemHooks().currentInstance() : 0;
    } while (state.dirty);
}

uintptr_t GetReflectionSystemInstance()
{
    if (ReflectionState().dirty)
        RefreshReflectionSystemInstance();
    return ReflectionState().instance;
}

void MarkReflectionSystemDirty()
{
    ReflectionState().dirty = true;
}

bool TickRealtimeReflectionProbes(uintptr_t instance)
{
    if (instance == 0 || GetReflectionSystemHooks().tickRealtimeProbes == nullptr)
        return false;
    return GetReflectionSystemHooks().tickRealtimeProbes(instance);
}

// ---- culling reflection probes ----

namespace
{
struct ProbeCullJobData
{
    const CullingParameters* parameters = nullptr;
    ReflectionProbeArrays* arrays = nullptr;
    const int32_t* candidates = nullptr;
    int32_t* outVisible = nullptr;
    int* outCount = nullptr;
    JobRange ranges[kMaxJobRanges];
    int rangeCount = 0;
    std::vector<int32_t> batchVisible;
    int sizes[kMaxJobRanges] = {};
};

void ProbeCullJob(void* userData, uint32_t index)
{
    ProbeCullJobData& data = *static_cast<ProbeCullJobData*>(userData);
    std::lock_guard<std::mutex> lock(data.arrays->mutex);
    const CullingParameters& p = *data.parameters;
    const JobRange& range = data.ranges[index];
    int size = 0;
    for (int64_t j = range.start; j < range.start + range.count; ++j)
    {
        const int32_t probeIndex = data.candidates[j];
        // The candidates were counted before the job ran: a slot gone since is not visible.
        if (probeIndex < 0 || static_cast<size_t>(probeIndex) >= data.arrays->probes.size())
            continue;
        const ReflectionProbeCullData& probe = data.arrays->probes[static_cast<size_t>(probeIndex)];
        Plane planes[kMaxCullingPlanes];
        const int count = std::min(p.m_CullingPlaneCount, kMaxCullingPlanes);
        for (int i = 0; i < count; ++i)
        {
            const Vector3f& n = p.m_CullingPlanes[i].normal;
            const float w = p.m_CullingPlanes[i].distance;
            const Vector3f local(Dot(probe.rows[0], n), Dot(probe.rows[1], n), Dot(probe.rows[2], n));
            const float length = Magnitude(local);
            const float s = length > 0.0f ? 1.0f / length : 0.0f;
            planes[i] = Plane(local * s, (w + Dot(probe.origin, n) - Dot(probe.origin, local)) * s);
        }
        if (IsBoxInsidePlanes(probe.localBox, planes, count))
            data.batchVisible[static_cast<size_t>(range.start) + static_cast<size_t>(size++)] = probeIndex;
    }
    data.sizes[index] = size;
}

void ProbeCullCombineJob(void* userData)
{
    ProbeCullJobData* data = static_cast<ProbeCullJobData*>(userData);
    int total = 0;
    for (int r = 0; r < data->rangeCount; ++r)
        for (int i = 0; i < data->sizes[r]; ++i)
            data->outVisible[total++] = data->batchVisible[static_cast<size_t>(data->ranges[r].start) + static_cast<size_t>(i)];
    *data->outCount = total;
    delete data;
}
} // namespace

namespace
{
ReflectionProbeArrays* g_ProbeArrays = nullptr;
} // namespace

ReflectionProbeArrays* GetReflectionProbeArrays()
{
    return g_ProbeArrays;
}

void SetReflectionProbeArrays(ReflectionProbeArrays* arrays)
{
    g_ProbeArrays = arrays;
}

void ScheduleReflectionProbeCullJob(JobFence& fence, const CullingParameters& parameters, ReflectionProbeArrays& arrays,
                                    const int32_t* candidates, int count, int32_t* outVisible, int* outCount)
{
    if (count <= 0)
    {
        *outCount = 0;
        return;
    }
    ProbeCullJobData* data = new ProbeCullJobData(); // freed by the combine step
    data->parameters = &parameters;
    data->arrays = &arrays;
    data->candidates = candidates;
    data->outVisible = outVisible;
    data->outCount = outCount;
    data->batchVisible.assign(static_cast<size_t>(count), 0);
    data->rangeCount = ConfigureJobRanges(data->ranges, count, std::max(CalculateJobCount(count, 16), 1));
    if (GetJobQueue() != nullptr)
    {
        ScheduleJobForEach(fence, &ProbeCullJob, data, static_cast<uint32_t>(data->rangeCount), &ProbeCullCombineJob, kJobScheduleImmediate);
        return;
    }
    for (int i = 0; i < data->rangeCount; ++i)
        ProbeCullJob(data, static_cast<uint32_t>(i));
    ProbeCullCombineJob(data);
}

void CopyVisibleReflectionProbes(CullResults& results, ReflectionProbeArrays& arrays, const int32_t* visible, int visibleCount,
                                 const int32_t* flagged, int flaggedCount)
{
    std::lock_guard<std::mutex> lock(arrays.mutex);
    std::vector<VisibleReflectionProbe>& out = results.m_VisibleReflectionProbeRecords;
    out.reserve(out.size() + static_cast<size_t>(std::max(visibleCount, 0)));
    std::vector<bool> isFlagged(arrays.probes.size(), false);
    for (int i = 0; i < flaggedCount; ++i)
        if (flagged[i] >= 0 && static_cast<size_t>(flagged[i]) < isFlagged.size())
            isFlagged[static_cast<size_t>(flagged[i])] = true;
    for (int i = 0; i < visibleCount; ++i)
    {
        const size_t index = static_cast<size_t>(visible[i]);
        if (index >= arrays.probes.size())
            continue;
        VisibleReflectionProbe record;
        record.data = arrays.probes[index];
        record.bounds = index < arrays.bounds.size() ? arrays.bounds[index] : AABB();
        if (index < arrays.data.size())
            record.probeData = arrays.data[index];
        record.extra = index < arrays.extra.size() ? arrays.extra[index] : 0.0f;
        record.index = visible[i];
        record.flagged = isFlagged[index];
        out.push_back(record);
        results.m_VisibleReflectionProbes.push_back(visible[i]);
    }
}
