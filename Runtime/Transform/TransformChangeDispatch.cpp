// Change bookkeeping per system, the queue of storages with pending changes and the parallel gather.

#include "Runtime/Transform/TransformChangeDispatch.h"

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/ComponentTypeInterest.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

namespace
{
TransformChangeDispatch* g_TransformChangeDispatch = nullptr;
TransformHierarchyChangeDispatch* g_TransformHierarchyChangeDispatch = nullptr;

inline int LowestClearBit64(uint64_t v)
{
    for (int i = 0; i < 64; ++i)
        if ((v & (1ull << i)) == 0)
            return i;
    return -1;
}
} // namespace

TransformChangeDispatch& GetTransformChangeDispatch()
{
    return *g_TransformChangeDispatch;
}

TransformChangeDispatch* GetTransformChangeDispatchPtr()
{
    return g_TransformChangeDispatch;
}

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    return *g_TransformHierarchyChangeDispatch;
}

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr()
{
    return g_TransformHierarchyChangeDispatch;
}

namespace
{
void CreateDispatchers(void*)
{
    if (g_TransformChangeDispatch == nullptr)
        g_TransformChangeDispatch = VIVOV_NEW(TransformChangeDispatch, kMemTransform);
    if (g_TransformHierarchyChangeDispatch == nullptr)
        g_TransformHierarchyChangeDispatch = VIVOV_NEW(TransformHierarchyChangeDispatch, kMemTransform);
}

void DestroyDispatchers(void*)
{
    VIVOV_DELETE(g_TransformHierarchyChangeDispatch, kMemTransform);
    g_TransformHierarchyChangeDispatch = nullptr;
    VIVOV_DELETE(g_TransformChangeDispatch, kMemTransform);
    g_TransformChangeDispatch = nullptr;
}
} // namespace

void RegisterTransformDispatchStaticInit()
{
    static StaticInitRecord s_Record;
    if (!s_Record.linked)
        StaticInitCallbacks::Add(&s_Record, &CreateDispatchers, &DestroyDispatchers, -2, nullptr);
}

// ---- registration ----

TransformChangeDispatch::TransformChangeDispatch()
    : m_Queue(kMemDynamicArray)
    , m_TypeMap(kMemHashMap)
{
}

TransformChangeDispatch::~TransformChangeDispatch() = default;

TransformChangeDispatch::Handle TransformChangeDispatch::RegisterSystem(const char* name, uint32_t kinds)
{
    const int bit = LowestClearBit64(m_RegisteredSystems);
    if (bit < 0)
    {
        ErrorString(FormatString("Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems).c_str());
        return -1;
    }
    m_Names[bit].assign(name != nullptr ? name : "");
    const uint64_t b = 1ull << bit;
    m_RegisteredSystems |= b;
    for (int k = 0; k < kKindCount; ++k)
        if ((kinds & (1u << k)) != 0)
            m_KindMasks[k] |= b;
    return bit;
}

TransformChangeDispatch::Handle TransformChangeDispatch::RegisterSystemForType(const char* name, const TypeRecord* type, uint32_t kinds)
{
    const Handle h = RegisterSystem(name, kinds);
    if (h == -1)
        return -1;
    const uint64_t b = 1ull << h;
    m_TypeInterestSystems |= b;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(type, derived, true);
    for (const TypeRecord* t : derived)
    {
        m_TypeMap[t->typeIndex] |= b;
        m_TypeRange.Add(t->typeIndex);
    }
    return h;
}

void TransformChangeDispatch::UnregisterSystem(Handle* handle)
{
    if (handle == nullptr || *handle == -1)
        return;
    const Handle h = *handle;
    const uint64_t b = 1ull << (h & 63);
    m_Names[h & 63].clear();
    m_RegisteredSystems &= ~b;
    m_ChangedSystems &= ~b;
    *handle = -1;
    if ((m_TypeInterestSystems & b) != 0)
    {
        for (auto& entry : m_TypeMap)
            entry.second &= ~b;
        m_TypeInterestSystems &= ~b;
    }
    for (int k = 0; k < kKindCount; ++k)
        m_KindMasks[k] &= ~b;
    // The bit is handed out again later: its owner's per-transform marks must not reach the next system.
    ClearSystemBitInAllTransforms(b);
}

void TransformChangeDispatch::ClearSystemBitInAllTransforms(uint64_t bit)
{
    if (!HasTypeRegistry() || NativeType::Transform.typeIndex == kTypeIndexUnassigned)
        return;
    dynamic_array<Object*> transforms(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Transform>(), transforms);
    for (Object* o : transforms)
    {
        Transform* t = static_cast<Transform*>(o);
        TransformHierarchy* h = t->GetHierarchyInternal();
        if (h == nullptr)
            continue;
        h->CompleteFence();
        const uint32_t slot = t->GetTransformIndexInternal();
        h->interest[slot] &= ~bit;
        h->changed[slot] &= ~bit;
        h->changedUnion &= ~bit;
    }
}

uint64_t TransformChangeDispatch::GetInterestedSystems(uint32_t kinds) const
{
    uint64_t m = 0;
    for (int k = 0; k < kKindCount; ++k)
        if ((kinds & (1u << k)) != 0)
            m |= m_KindMasks[k];
    return m;
}

void TransformChangeDispatch::RefreshHierarchyKindMasks(TransformHierarchy& h) const
{
    h.localSystems = m_KindMasks[7];
    h.positionSystems = m_KindMasks[0];
    h.rotationSystems = m_KindMasks[1];
    h.scaleSystems = m_KindMasks[2];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& h, uint32_t slot, Handle system, bool interested)
{
    RefreshHierarchyKindMasks(h);
    if (system < 0)
        return;
    const uint64_t b = 1ull << (system & 63);
    if (interested)
    {
        h.interest[slot] |= b;
        h.interestUnion |= b;
    }
    else
    {
        h.changed[slot] &= ~b;
        h.interest[slot] &= ~b;
    }
}

bool TransformChangeDispatch::GetSystemInterested(const TransformHierarchy& h, uint32_t slot, Handle system) const
{
    return system >= 0 && (h.interest[slot] & (1ull << (system & 63))) != 0;
}

// ---- queue ----

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& h)
{
    m_ChangedSystems |= h.changedUnion;
    if (h.pendingSlot == -1 && (h.changedUnion & ~m_QueueExemptSystems) != 0)
    {
        h.pendingSlot = static_cast<int32_t>(m_Queue.size());
        m_Queue.push_back(&h);
    }
}

void TransformChangeDispatch::UnqueueHierarchy(TransformHierarchy& h)
{
    const int32_t q = h.pendingSlot;
    if (q < 0)
    {
        h.pendingSlot = -1;
        return;
    }
    TransformHierarchy* last = m_Queue.back();
    m_Queue[q] = last;
    last->pendingSlot = q;
    m_Queue.resize_uninitialized(m_Queue.size() - 1);
    h.pendingSlot = -1;
}

// ---- type interest ----

void TransformChangeDispatch::AddComponentInterest(TransformHierarchy& h, uint32_t slot, const TypeRecord* type)
{
    auto it = m_TypeMap.find(type->typeIndex);
    if (it == m_TypeMap.end())
        return;
    h.interest[slot] |= it->second;
    h.interestUnion |= it->second;
}

void TransformChangeDispatch::RemoveComponentInterest(TransformHierarchy& h, uint32_t slot, const TypeRecord* type)
{
    if (m_TypeMap.find(type->typeIndex) != m_TypeMap.end())
        RecomputeTypeInterest(h, slot);
}

void TransformChangeDispatch::RecomputeTypeInterest(TransformHierarchy& h, uint32_t slot)
{
    uint64_t m = h.interest[slot] & ~m_TypeInterestSystems;
    m |= CollectComponentTypeInterest(m_TypeMap, m_TypeRange, h.owner[slot]);
    h.interest[slot] = m;
    h.changed[slot] &= m;
    h.interestUnion |= m;
}

// ---- gathering ----

uint64_t TransformChangeDispatch::CountCandidateTransforms(uint64_t systems)
{
    if ((m_ChangedSystems & systems) == 0 || m_Queue.empty())
        return 0;
    uint64_t count = 0;
    for (TransformHierarchy* h : m_Queue)
    {
        if ((h->interestUnion & systems) == 0)
            continue;
        h->CompleteFence();
        if ((h->changedUnion & systems) != 0)
            count += static_cast<uint64_t>(h->subtreeCount[0]);
    }
    return count;
}

struct TransformChangeDispatch::GatherShared
{
    uint64_t systems;
    TransformHierarchy** queue;
    JobRange ranges[kMaxJobRanges];
    int32_t survivors[kMaxJobRanges];
    int jobCount;
    void* userData;
    BatchCallback batch;
    CompletionCallback completion;
    uint64_t exempt;
};

namespace
{
struct GatherJobData
{
    TransformChangeDispatch::GatherShared* shared;
    uint32_t jobIndex;
};

void RunGatherJob(void* userData)
{
    GatherJobData* d = static_cast<GatherJobData*>(userData);
    TransformChangeDispatch::GatherChangesJob(*d->shared, d->jobIndex);
}
} // namespace

void TransformChangeDispatch::GatherChangesJob(GatherShared& shared, uint32_t jobIndex)
{
    const uint64_t S = shared.systems;
    TransformAccess accesses[32];
    uint64_t masks[32];
    uint32_t used = 0;
    const JobRange& range = shared.ranges[jobIndex];
    int32_t survivors = 0;
    for (int64_t i = range.start; i < range.start + range.count; ++i)
    {
        TransformHierarchy* h = shared.queue[i];
        uint64_t c = h->changedUnion & ~shared.exempt;
        if ((c & S) != 0)
        {
            for (int32_t slot = 0; slot != -1; slot = h->orderNext[slot])
            {
                const uint64_t d = h->changed[slot];
                if ((d & S) == 0)
                    continue;
                h->changed[slot] = d & ~S;
                accesses[used].hierarchy = h;
                accesses[used].index = static_cast<uint32_t>(slot);
                masks[used] = d & S;
                if (++used == 32)
                {
                    shared.batch(shared.userData, jobIndex, accesses, masks, used);
                    used = 0;
                }
            }
            c &= ~S;
            h->changedUnion = c;
        }
        if (c != 0)
        {
            h->pendingSlot = -2;
            shared.queue[range.start + survivors] = h;
            ++survivors;
        }
        else
        {
            h->pendingSlot = -1;
        }
    }
    if (used != 0)
        shared.batch(shared.userData, jobIndex, accesses, masks, used);
    shared.survivors[jobIndex] = survivors;
}

void TransformChangeDispatch::GatherChanges(uint64_t systems, BatchCallback batch, void* userData, CompletionCallback completion)
{
    if ((m_ChangedSystems & systems) == 0 || m_Queue.empty())
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }

    const int queueSize = static_cast<int>(m_Queue.size());
    const bool parallel = GetJobQueue() != nullptr && GetJobWorkerCount() > 0;
    const int jobCount = parallel ? CalculateJobCount(queueSize, 1) : 1;

    GatherShared* shared = VIVOV_NEW(GatherShared, kMemTempJobAlloc);
    shared->systems = systems;
    shared->queue = m_Queue.data();
    shared->jobCount = ConfigureJobRanges(shared->ranges, queueSize, jobCount < 1 ? 1 : jobCount);
    shared->userData = userData;
    shared->batch = batch;
    shared->completion = completion;
    shared->exempt = m_QueueExemptSystems;
    for (int i = 0; i < kMaxJobRanges; ++i)
        shared->survivors[i] = 0;

    if (shared->jobCount <= 1)
    {
        for (TransformHierarchy* h : m_Queue)
            h->CompleteFence();
        GatherChangesJob(*shared, 0);
        m_ChangedSystems &= ~systems;
    }
    else
    {
        GatherJobData pairs[kMaxJobRanges];
        JobFence jobFences[kMaxJobRanges];
        JobBatch jobBatch;
        for (int j = 0; j < shared->jobCount; ++j)
        {
            // The jobs wait for whatever still uses the storages of their range.
            JobFence deps[64];
            uint32_t depCount = 0;
            const JobRange& r = shared->ranges[j];
            JobFence previous;
            for (int64_t i = r.start; i < r.start + r.count; ++i)
            {
                TransformHierarchy* h = m_Queue[i];
                if (h->fence.IsEmpty() || h->fence == previous)
                {
                    h->fence = JobFence();
                    continue;
                }
                previous = h->fence;
                if (depCount == 64)
                {
                    h->fence.Complete();
                    continue;
                }
                deps[depCount++] = h->fence;
                h->fence = JobFence();
            }
            JobFence dependency;
            CombineJobFences(dependency, jobBatch, deps, depCount);
            pairs[j].shared = shared;
            pairs[j].jobIndex = static_cast<uint32_t>(j);
            jobBatch.AddJob(jobFences[j], &RunGatherJob, &pairs[j], dependency);
        }
        jobBatch.Kick();
        m_ChangedSystems &= ~systems;
        CompleteJobFences(jobFences, static_cast<uint32_t>(shared->jobCount));
    }

    // Compact: fill the holes behind each range's survivors with survivors of later ranges.
    const int n = shared->jobCount;
    int32_t remaining[kMaxJobRanges];
    for (int j = 0; j < n; ++j)
        remaining[j] = shared->survivors[j];
    int total = 0;
    for (int j = 0; j < n; ++j)
        total += shared->survivors[j];
    for (int j = 0; j < n - 1; ++j)
    {
        const JobRange& r = shared->ranges[j];
        int64_t pos = r.start + remaining[j];
        while (pos < r.start + r.count)
        {
            int k = n - 1;
            while (k > j && remaining[k] == 0)
                --k;
            if (k == j)
                break;
            m_Queue[pos++] = m_Queue[shared->ranges[k].start + remaining[k] - 1];
            --remaining[k];
            ++remaining[j];
        }
    }
    m_Queue.resize_uninitialized(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        m_Queue[i]->pendingSlot = i;

    if (completion != nullptr)
        completion(userData);
    VIVOV_DELETE(shared, kMemTempJobAlloc);
}

namespace
{
struct AccessCollector
{
    TransformAccess* accesses;
    uint64_t* masks;
    std::atomic<uint32_t> count{0};
    uint32_t capacity;
};

void CollectAccesses(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t* masks, uint32_t count)
{
    AccessCollector* c = static_cast<AccessCollector*>(userData);
    const uint32_t at = c->count.fetch_add(count, std::memory_order_relaxed);
    for (uint32_t i = 0; i < count && at + i < c->capacity; ++i)
    {
        c->accesses[at + i] = accesses[i];
        if (c->masks != nullptr)
            c->masks[at + i] = masks[i];
    }
}

void CountBatches(void* userData, uint32_t, const TransformAccess*, const uint64_t*, uint32_t)
{
    static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}
} // namespace

size_t TransformChangeDispatch::GetChangedTransforms(Handle system, dynamic_array<TransformAccess>& out)
{
    if (system < 0)
    {
        out.resize_uninitialized(0);
        return 0;
    }
    const uint64_t S = 1ull << (system & 63);
    const uint64_t n = CountCandidateTransforms(S);
    out.resize_uninitialized(static_cast<size_t>(n));
    if (n == 0)
        return 0;
    AccessCollector c;
    c.accesses = out.data();
    c.masks = nullptr;
    c.capacity = static_cast<uint32_t>(n);
    GatherChanges(S, &CollectAccesses, &c, nullptr);
    const uint32_t count = c.count.load() < c.capacity ? c.count.load() : c.capacity;
    out.resize_uninitialized(count);
    return count;
}

size_t TransformChangeDispatch::GetChangedTransformsAndMasks(uint64_t systems, dynamic_array<TransformAccess>& outAccesses,
                                                            dynamic_array<uint64_t>& outMasks)
{
    const uint64_t n = CountCandidateTransforms(systems);
    outAccesses.resize_uninitialized(static_cast<size_t>(n));
    outMasks.resize_uninitialized(static_cast<size_t>(n));
    if (n == 0)
        return 0;
    AccessCollector c;
    c.accesses = outAccesses.data();
    c.masks = outMasks.data();
    c.capacity = static_cast<uint32_t>(n);
    GatherChanges(systems, &CollectAccesses, &c, nullptr);
    const uint32_t count = c.count.load() < c.capacity ? c.count.load() : c.capacity;
    outAccesses.resize_uninitialized(count);
    outMasks.resize_uninitialized(count);
    return count;
}

bool TransformChangeDispatch::ConsumeAnyChange(uint64_t systems)
{
    std::atomic<uint32_t> batches{0};
    GatherChanges(systems, &CountBatches, &batches, nullptr);
    return batches.load() != 0;
}
