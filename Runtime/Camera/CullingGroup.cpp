#include "Runtime/Camera/CullingGroup.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Transform/Transform.h"

namespace
{
CullingGroupRegistry* g_Registry = nullptr;
CullingGroupEventSink g_Sink = nullptr;

enum
{
    kMaxCullingGroupJobs = 16,
    kMinSpheresPerJob = 256,
};
} // namespace

// ---- the group ----

CullingGroup::~CullingGroup()
{
    SetRegistered(false);
}

void CullingGroup::SetRegistered(bool registered)
{
    if (registered == IsRegistered() || g_Registry == nullptr)
        return;
    std::vector<CullingGroup*>& groups = g_Registry->m_Groups;
    if (registered)
    {
        m_RegistryIndex = static_cast<int>(groups.size());
        groups.push_back(this);
        return;
    }
    CullingGroup* last = groups.back();
    groups[static_cast<size_t>(m_RegistryIndex)] = last;
    last->m_RegistryIndex = m_RegistryIndex;
    groups.pop_back();
    m_RegistryIndex = -1;
}

void CullingGroup::SetBoundingSpheres(const CullingSphere* spheres, int count)
{
    count = std::max(count, 0);
    m_Spheres.assign(spheres, spheres + count);
    m_SphereCount = count;
    m_States.resize(static_cast<size_t>(count), 0);
    m_PreviousStates.resize(static_cast<size_t>(count), 0);
}

void CullingGroup::SetBoundingSphereCount(int count)
{
    m_SphereCount = std::clamp(count, 0, static_cast<int>(m_Spheres.size()));
}

void CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    m_BandDistances.assign(distances, distances + std::clamp(count, 0, static_cast<int>(kCullingStateBandMask)));
}

Vector3f CullingGroup::GetReferencePoint() const
{
    if (m_ReferenceTransform != 0)
        if (Object* o = PPtrDereference(m_ReferenceTransform); o != nullptr && o->Is<Transform>())
            return static_cast<Transform*>(o)->GetPosition();
    return m_ReferencePoint;
}

void CullingGroup::CollectStateChanges(std::vector<CullingStateChange>& visible, std::vector<CullingStateChange>& others)
{
    visible.clear();
    others.clear();
    visible.reserve(static_cast<size_t>(m_SphereCount));
    others.reserve(static_cast<size_t>(m_SphereCount));
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < m_SphereCount; ++i)
        {
            const uint8_t state = m_States[static_cast<size_t>(i)];
            uint8_t& previous = m_PreviousStates[static_cast<size_t>(i)];
            if (state == previous || (pass == 0 && (state & kCullingStateVisible) == 0))
                continue;
            (pass == 0 ? visible : others).push_back({static_cast<uint32_t>(i), previous, state, {0, 0}});
            previous = state;
        }
}

// ---- the registry ----

void CullingGroupRegistry::QueueDestroy(CullingGroup* group)
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_DestroyQueue.push_back(group);
}

void CullingGroupRegistry::DestroyQueuedGroups()
{
    std::vector<CullingGroup*> queued;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        queued.swap(m_DestroyQueue);
    }
    for (CullingGroup* group : queued)
        delete group;
}

CullingGroupRegistry* GetCullingGroupRegistryPtr()
{
    return g_Registry;
}

CullingGroupRegistry& GetCullingGroupRegistry()
{
    return *g_Registry;
}

void InitializeCullingGroupRegistry()
{
    if (g_Registry == nullptr)
        g_Registry = new CullingGroupRegistry();
}

void CleanupCullingGroupRegistry()
{
    if (g_Registry == nullptr)
        return;
    g_Registry->DestroyQueuedGroups();
    // Groups still alive belong to their script objects; they are only unhooked.
    for (CullingGroup* group : g_Registry->GetGroups())
        group->m_RegistryIndex = -1;
    delete g_Registry;
    g_Registry = nullptr;
}

void SetCullingGroupEventSink(CullingGroupEventSink sink)
{
    g_Sink = sink;
}

// ---- evaluation ----

void CalculateDistanceBands(const CullingSphere* spheres, uint8_t* states, int first, int count, const Vector3f& reference,
                            const float* bands, int bandCount)
{
    for (int i = first; i < first + count; ++i)
    {
        const CullingSphere& s = spheres[i];
        const float dx = s.x - reference.x, dy = s.y - reference.y, dz = s.z - reference.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        int band = 0;
        for (int b = 0; b < bandCount; ++b)
        {
            const float r = s.radius + bands[b];
            band += d2 > r * r ? 1 : 0;
        }
        states[i] = static_cast<uint8_t>(band & kCullingStateBandMask);
    }
}

void UpdateSphereVisibility(const CullingSphere* spheres, uint8_t* states, int first, int count, const CullingParameters& parameters)
{
    for (int i = first; i < first + count; ++i)
    {
        const CullingSphere& s = spheres[i];
        const Vector3f c(s.x, s.y, s.z);
        bool inside = true;
        for (int p = 0; p < parameters.m_CullingPlaneCount && inside; ++p)
            inside = !(parameters.m_CullingPlanes[p].GetDistanceToPoint(c) < -s.radius);
        states[i] = static_cast<uint8_t>(inside ? (states[i] | kCullingStateVisible) : (states[i] & kCullingStateBandMask));
    }
}

struct CullingGroupRecord
{
    const CullingSphere* spheres = nullptr;
    uint8_t* states = nullptr;
    Vector3f reference{0, 0, 0};
    const float* bands = nullptr;
    int bandCount = 0;
    int mode = 1; // 0 clear visibility, 1 visibility, 2 bands, 3 bands then visibility
    bool forceInvisibleBeyondBands = false;
};

struct CullingGroupWorkItem
{
    int group;
    int first;
    int count;
};

struct CullingGroupEvaluation
{
    const CullingParameters* parameters = nullptr;
    std::vector<CullingGroupRecord> records;
    std::vector<CullingGroupWorkItem> items;
    // Per job: its first work item and the end.
    int jobItemStart[kMaxCullingGroupJobs + 1] = {};
    int jobCount = 0;
};

namespace
{
void CullingGroupJob(void* userData, uint32_t job)
{
    const CullingGroupEvaluation& e = *static_cast<const CullingGroupEvaluation*>(userData);
    for (int w = e.jobItemStart[job]; w < e.jobItemStart[job + 1]; ++w)
    {
        const CullingGroupWorkItem& item = e.items[static_cast<size_t>(w)];
        const CullingGroupRecord& r = e.records[static_cast<size_t>(item.group)];
        switch (r.mode)
        {
        case 0:
            for (int i = item.first; i < item.first + item.count; ++i)
                r.states[i] &= kCullingStateBandMask;
            break;
        case 1: UpdateSphereVisibility(r.spheres, r.states, item.first, item.count, *e.parameters); break;
        case 2: CalculateDistanceBands(r.spheres, r.states, item.first, item.count, r.reference, r.bands, r.bandCount); break;
        default:
            CalculateDistanceBands(r.spheres, r.states, item.first, item.count, r.reference, r.bands, r.bandCount);
            UpdateSphereVisibility(r.spheres, r.states, item.first, item.count, *e.parameters);
            break;
        }
        if (r.forceInvisibleBeyondBands)
            for (int i = item.first; i < item.first + item.count; ++i)
                if ((r.states[i] & kCullingStateBandMask) >= r.bandCount)
                    r.states[i] &= kCullingStateBandMask;
    }
}

bool TargetsAnotherCamera(const CullingGroup& group, int32_t cameraInstanceID)
{
    const int32_t target = group.GetTargetCamera();
    if (target == 0 || target == cameraInstanceID)
        return false;
    Object* o = PPtrDereference(target);
    return o != nullptr && o->Is<Camera>();
}
} // namespace

bool ScheduleCullingGroupJobs(JobFence& fence, CullingGroupEvaluation*& evaluation, const CullingParameters& parameters,
                              int32_t cameraInstanceID, CullingGroupRegistry& registry, const JobFence& dependency)
{
    evaluation = nullptr;
    registry.DestroyQueuedGroups();
    if (registry.IsEmpty())
        return false;
    CullingGroupEvaluation* e = new CullingGroupEvaluation();
    e->parameters = &parameters;
    int total = 0;
    std::vector<int> groupSpheres;
    for (CullingGroup* group : registry.GetGroups())
    {
        if (TargetsAnotherCamera(*group, cameraInstanceID))
            continue;
        CullingGroupRecord r;
        r.spheres = group->GetSpheres();
        r.states = group->GetStates();
        if (group->GetBandCount() > 0)
        {
            r.mode = 3;
            r.reference = group->GetReferencePoint();
            r.bands = group->GetBandDistances();
            r.bandCount = group->GetBandCount();
            r.forceInvisibleBeyondBands = !group->GetKeepVisibleBeyondBands();
        }
        e->records.push_back(r);
        groupSpheres.push_back(group->GetBoundingSphereCount());
        total += group->GetBoundingSphereCount();
    }
    if (total == 0)
    {
        delete e;
        return false;
    }
    const int jobs = std::clamp(CalculateJobCount(total, kMinSpheresPerJob), 1, static_cast<int>(kMaxCullingGroupJobs));
    const int perJob = (total + jobs - 1) / jobs;
    // The spheres of the groups end to end, cut into jobs; each group's part of a job is one item.
    int job = 0, left = perJob;
    e->jobItemStart[0] = 0;
    for (size_t g = 0; g < groupSpheres.size(); ++g)
    {
        int first = 0, remaining = groupSpheres[g];
        while (remaining > 0)
        {
            const int n = std::min(remaining, left);
            e->items.push_back({static_cast<int>(g), first, n});
            first += n;
            remaining -= n;
            left -= n;
            if (left == 0)
            {
                e->jobItemStart[++job] = static_cast<int>(e->items.size());
                left = perJob;
            }
        }
    }
    if (left != perJob)
        e->jobItemStart[++job] = static_cast<int>(e->items.size());
    e->jobCount = job;
    evaluation = e;
    if (GetJobQueue() != nullptr)
        ScheduleJobForEachDepends(fence, &CullingGroupJob, e, static_cast<uint32_t>(e->jobCount), dependency, nullptr, 0);
    else
        for (int j = 0; j < e->jobCount; ++j)
            CullingGroupJob(e, static_cast<uint32_t>(j));
    return true;
}

void SendCullingStateChanges(CullingGroup& group)
{
    std::vector<CullingStateChange> visible, others;
    group.CollectStateChanges(visible, others);
    if (g_Sink == nullptr)
        return;
    g_Sink(group.GetScriptHandle(), visible.data(), static_cast<int>(visible.size()));
    g_Sink(group.GetScriptHandle(), others.data(), static_cast<int>(others.size()));
}

void CompleteAndSendCullingGroupEvents(JobFence& fence, CullingGroupEvaluation* evaluation, int32_t cameraInstanceID,
                                       CullingGroupRegistry& registry)
{
    if (evaluation != nullptr)
    {
        fence.Complete();
        delete evaluation;
    }
    registry.DestroyQueuedGroups();
    // A script may dispose groups while it hears its events: walk a copy, and skip groups that left.
    const std::vector<CullingGroup*> groups = registry.GetGroups();
    for (CullingGroup* group : groups)
    {
        const std::vector<CullingGroup*>& now = registry.GetGroups();
        if (std::find(now.begin(), now.end(), group) == now.end())
            continue;
        if (group->GetTargetCamera() == cameraInstanceID && cameraInstanceID != 0)
            SendCullingStateChanges(*group);
    }
}

void CullAndSendCullingGroupEvents(CullingGroupRegistry& registry, const CullingParameters& parameters, int32_t cameraInstanceID,
                                   const JobFence& dependency)
{
    JobFence fence;
    CullingGroupEvaluation* evaluation = nullptr;
    ScheduleCullingGroupJobs(fence, evaluation, parameters, cameraInstanceID, registry, dependency);
    CompleteAndSendCullingGroupEvents(fence, evaluation, cameraInstanceID, registry);
}
