#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"

#include <algorithm>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
// Position, rotation and scale of the transform or an ancestor.
constexpr uint32_t kRendererTransformKinds = TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation | TransformChangeDispatch::kScale;

void DefaultTransformUpdate(const RendererUpdateJob& job, Renderer& renderer, uint64_t changeBits)
{
    (void)changeBits;
    renderer.UpdateTransformInfo(job.updateCount);
}

RendererUpdateJob* NewDefaultJob(const RendererUpdateContext& context, MemLabelId label)
{
    void* memory = VIVOV_MALLOC_ALIGNED(label, sizeof(RendererUpdateJob), 8);
    if (memory == nullptr)
        return nullptr;
    RendererUpdateJob* job = new (memory) RendererUpdateJob();
    job->target = context.target;
    job->combinedMask = ~0ull;
    job->ownBit = 0;
    return job;
}

Transform* FindTransform(int32_t id)
{
    Object* o = InstanceIDMap::Find(id);
    return o != nullptr && o->IsDerivedFrom(TypeOf<Transform>()) ? static_cast<Transform*>(o) : nullptr;
}
} // namespace

RendererUpdateJob* DefaultRendererUpdateBeginBatch(const RendererUpdateContext& context, MemLabelId label)
{
    return NewDefaultJob(context, label);
}

RendererUpdateJob* DefaultRendererUpdateBeginSingle(const RendererUpdateContext& context, Renderer& renderer, MemLabelId label)
{
    (void)renderer;
    return NewDefaultJob(context, label);
}

void DefaultRendererUpdateEnd(RendererUpdateJob* job, MemLabelId label)
{
    if (job == nullptr)
        return;
    job->~RendererUpdateJob();
    VIVOV_FREE(label, job);
}

RendererUpdateRegistry& GetRendererUpdateRegistry()
{
    static RendererUpdateRegistry registry;
    return registry;
}

void UpdateAllRenderers()
{
    GetRendererUpdateRegistry().UpdateAll();
}

RendererUpdateRegistry::~RendererUpdateRegistry()
{
    UnregisterAllTypes();
}

void RendererUpdateRegistry::RegisterType(int type, TransformUpdateFunction update, RendererUpdateBeginBatchFunction beginBatch,
                                          RendererUpdateBeginSingleFunction beginSingle, RendererUpdateEndFunction end)
{
    if (type < 0 || type >= kRendererTypeCount)
        return;
    TypeEntry& entry = m_Types[type];
    entry.update = update != nullptr ? update : &DefaultTransformUpdate;
    // The job callbacks come as a set; a type naming none keeps no job state and takes the
    // defaults. A missing begin callback leaves that kind of update out.
    if (beginBatch != nullptr || beginSingle != nullptr || end != nullptr)
    {
        entry.beginBatch = beginBatch;
        entry.beginSingle = beginSingle;
        entry.end = end != nullptr ? end : &DefaultRendererUpdateEnd;
    }
    else
    {
        entry.beginBatch = &DefaultRendererUpdateBeginBatch;
        entry.beginSingle = &DefaultRendererUpdateBeginSingle;
        entry.end = &DefaultRendererUpdateEnd;
    }
    if (entry.system < 0)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            entry.system = dispatch->RegisterSystem(GetRendererTypeName(type), kRendererTransformKinds);
}

void RendererUpdateRegistry::UnregisterAllTypes()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    for (TypeEntry& entry : m_Types)
    {
        if (entry.system >= 0 && dispatch != nullptr)
            dispatch->UnregisterSystem(&entry.system);
        entry = TypeEntry();
    }
    m_ByTransform.clear();
    m_RendererCount = 0;
}

bool RendererUpdateRegistry::IsTypeRegistered(int type) const
{
    return type >= 0 && type < kRendererTypeCount && m_Types[type].update != nullptr;
}

void RendererUpdateRegistry::AddRenderer(Renderer& renderer)
{
    RemoveRenderer(renderer);
    const int type = renderer.GetRendererType();
    // A kind that registered nothing still gets the base update.
    if (!IsTypeRegistered(type))
        RegisterType(type, nullptr);
    Transform* transform = renderer.GetRenderTransform();
    if (transform == nullptr)
        return;
    renderer.m_UpdateTransformID = transform->GetInstanceID();
    m_ByTransform[renderer.m_UpdateTransformID].push_back(&renderer);
    ++m_RendererCount;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr && m_Types[type].system >= 0)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_Types[type].system, true);
    MarkDirty(renderer);
}

void RendererUpdateRegistry::RemoveRenderer(Renderer& renderer)
{
    const int32_t id = renderer.m_UpdateTransformID;
    if (id == 0)
        return;
    renderer.m_UpdateTransformID = 0;
    auto it = m_ByTransform.find(id);
    if (it == m_ByTransform.end())
        return;
    std::vector<Renderer*>& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), &renderer), list.end());
    --m_RendererCount;
    const int type = renderer.GetRendererType();
    // Other renderers of the type on the same transform keep the interest.
    bool typeStillWatched = false;
    for (Renderer* other : list)
        typeStillWatched |= other->GetRendererType() == type;
    if (list.empty())
        m_ByTransform.erase(it);
    if (typeStillWatched || m_Types[type].system < 0)
        return;
    if (Transform* transform = FindTransform(id))
    {
        const TransformAccess access = transform->GetTransformAccess();
        if (access.hierarchy != nullptr)
            GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_Types[type].system, false);
    }
}

void RendererUpdateRegistry::MarkDirty(Renderer& renderer)
{
    const int type = renderer.GetRendererType();
    Transform* transform = FindTransform(renderer.m_UpdateTransformID);
    if (transform == nullptr || m_Types[type].system < 0)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    const uint64_t bit = 1ull << m_Types[type].system;
    access.hierarchy->changed[access.index] |= bit;
    access.hierarchy->changedUnion |= bit;
    GetTransformChangeDispatch().QueueHierarchy(*access.hierarchy);
}

bool RendererUpdateRegistry::IsDirty(const Renderer& renderer) const
{
    const int type = renderer.GetRendererType();
    Transform* transform = FindTransform(renderer.m_UpdateTransformID);
    if (transform == nullptr || m_Types[type].system < 0)
        return false;
    const TransformAccess access = transform->GetTransformAccess();
    return access.hierarchy != nullptr && (access.hierarchy->changed[access.index] & (1ull << m_Types[type].system)) != 0;
}

uint64_t RendererUpdateRegistry::GetCombinedMask() const
{
    uint64_t mask = 0;
    for (const TypeEntry& entry : m_Types)
        if (entry.system >= 0)
            mask |= 1ull << entry.system;
    return mask;
}

RendererUpdateContext RendererUpdateRegistry::MakeContext() const
{
    RendererUpdateContext context;
    context.target = &GetRendererRegistry();
    context.updateCount = m_UpdateCount;
    return context;
}

void RendererUpdateRegistry::UpdateRenderer(Renderer& renderer)
{
    const int type = renderer.GetRendererType();
    Transform* transform = FindTransform(renderer.m_UpdateTransformID);
    TypeEntry& entry = m_Types[type];
    if (transform == nullptr || entry.system < 0 || entry.beginSingle == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    const uint64_t bit = 1ull << entry.system;
    if ((access.hierarchy->changed[access.index] & bit) == 0)
        return;
    RendererUpdateJob* job = entry.beginSingle(MakeContext(), renderer, kMemRenderer);
    if (job == nullptr)
        return;
    job->combinedMask = GetCombinedMask();
    job->ownBit = bit;
    job->updateCount = m_UpdateCount;
    if (!renderer.IsInScene())
        job->target = nullptr;
    access.hierarchy->changed[access.index] &= ~bit;
    entry.update(*job, renderer, bit);
    entry.end(job, kMemRenderer);
}

void RendererUpdateRegistry::UpdateAll()
{
    UpdateAll(MakeContext());
}

void RendererUpdateRegistry::UpdateAll(RendererUpdateContext context)
{
    context.updateCount = ++m_UpdateCount;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || m_RendererCount == 0)
        return;
    // Every begin before any update, every update before any end.
    const uint64_t combined = GetCombinedMask();
    RendererUpdateJob* jobs[kRendererTypeCount] = {};
    for (int type = 0; type < kRendererTypeCount; ++type)
    {
        TypeEntry& entry = m_Types[type];
        if (entry.system < 0 || entry.beginBatch == nullptr || (jobs[type] = entry.beginBatch(context, kMemRenderer)) == nullptr)
            continue;
        jobs[type]->combinedMask = combined;
        jobs[type]->ownBit = 1ull << entry.system;
        jobs[type]->updateCount = context.updateCount;
    }
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    std::vector<Renderer*> toUpdate;
    for (int type = 0; type < kRendererTypeCount; ++type)
    {
        TypeEntry& entry = m_Types[type];
        if (jobs[type] == nullptr)
            continue;
        dispatch->GetChangedTransforms(entry.system, changed);
        toUpdate.clear();
        for (const TransformAccess& access : changed)
        {
            Transform* transform = access.hierarchy->owner[access.index];
            if (transform == nullptr)
                continue;
            auto it = m_ByTransform.find(transform->GetInstanceID());
            if (it == m_ByTransform.end())
                continue;
            for (Renderer* renderer : it->second)
                if (renderer->GetRendererType() == type)
                    toUpdate.push_back(renderer);
        }
        // The update may move renderers between lists (bounds into the scene only); the collected
        // list stays valid.
        for (Renderer* renderer : toUpdate)
            entry.update(*jobs[type], *renderer, jobs[type]->ownBit);
    }
    for (int type = 0; type < kRendererTypeCount; ++type)
        if (jobs[type] != nullptr)
            m_Types[type].end(jobs[type], kMemRenderer);
}
