// Storage of transform trees: creation, chain edits, subtree copies and moves, scale classes.

#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Runtime/Allocator/CombinedAllocation.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

TransformHierarchy* TransformHierarchy::Create(uint32_t capacity, MemLabelId label)
{
    TransformHierarchy* h = nullptr;
    const size_t n = capacity;
    CombinedAllocation plan;
    plan.Reserve(reinterpret_cast<uintptr_t>(&h), -1, 1, sizeof(TransformHierarchy), alignof(TransformHierarchy));
    plan.Reserve(offsetof(TransformHierarchy, trs), 0, n, sizeof(TransformTRS), 16);
    plan.Reserve(offsetof(TransformHierarchy, parentOf), 0, n, sizeof(int32_t), 4);
    plan.Reserve(offsetof(TransformHierarchy, subtreeCount), 0, n, sizeof(int32_t), 4);
    plan.Reserve(offsetof(TransformHierarchy, owner), 0, n, sizeof(Transform*), 8);
    plan.Reserve(offsetof(TransformHierarchy, scaleClass), 0, n, sizeof(uint32_t), 4);
    plan.Reserve(offsetof(TransformHierarchy, changed), 0, n, sizeof(uint64_t), 8);
    plan.Reserve(offsetof(TransformHierarchy, interest), 0, n, sizeof(uint64_t), 8);
    plan.Reserve(offsetof(TransformHierarchy, structureInterest), 0, n, sizeof(uint32_t), 4);
    plan.Reserve(offsetof(TransformHierarchy, orderNext), 0, n, sizeof(int32_t), 4);
    plan.Reserve(offsetof(TransformHierarchy, orderPrev), 0, n, sizeof(int32_t), 4);
    plan.Commit(label);

    h->fence = JobFence();
    h->capacity = capacity;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        h->orderNext[i] = static_cast<int32_t>(i) + 1;
        h->orderPrev[i] = static_cast<int32_t>(i) - 1;
    }
    if (capacity != 0)
        h->orderNext[capacity - 1] = -1;
    h->freeHead = capacity != 0 ? 0 : -1;
    h->pendingSlot = -1;
    h->changedUnion = 0;
    h->interestUnion = 0;
    h->localSystems = h->positionSystems = h->rotationSystems = h->scaleSystems = 0;
    h->label = label;
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
        d->RefreshHierarchyKindMasks(*h);
    return h;
}

void TransformHierarchy::Destroy(TransformHierarchy* h)
{
    if (h == nullptr)
        return;
    h->CompleteFence();
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
        d->UnqueueHierarchy(*h);
    FreeWithLabel(h, h->label);
}

namespace TransformHierarchyOps
{
void LinkRange(TransformHierarchy& h, int32_t after, int32_t first, int32_t last)
{
    const int32_t next = h.orderNext[after];
    h.orderNext[after] = first;
    h.orderPrev[first] = after;
    h.orderNext[last] = next;
    if (next != -1)
        h.orderPrev[next] = last;
}

void UnlinkRange(TransformHierarchy& h, int32_t first, int32_t last)
{
    const int32_t p = h.orderPrev[first];
    const int32_t n = h.orderNext[last];
    if (p != -1)
        h.orderNext[p] = n;
    if (n != -1)
        h.orderPrev[n] = p;
    h.orderPrev[first] = -1;
    h.orderNext[last] = -1;
}

void FreeRange(TransformHierarchy& h, int32_t first, int32_t last)
{
    h.orderNext[last] = h.freeHead;
    if (h.freeHead != -1)
        h.orderPrev[h.freeHead] = last;
    h.orderPrev[first] = -1;
    h.freeHead = first;
}

void CutFreeChain(TransformHierarchy& h, int32_t slot)
{
    h.freeHead = h.orderNext[slot];
    if (h.freeHead != -1)
        h.orderPrev[h.freeHead] = -1;
    h.orderNext[slot] = -1;
}

void AddToSubtreeCounts(TransformHierarchy& h, int32_t slot, int32_t delta)
{
    for (int32_t s = slot; s != -1; s = h.parentOf[s])
        h.subtreeCount[s] += delta;
}

void RebindOwners(TransformHierarchy& h, int32_t s)
{
    const int32_t n = h.subtreeCount[s];
    int32_t slot = s;
    for (int32_t k = 0; k < n; ++k)
    {
        Transform* t = h.owner[slot];
        t->SetHierarchyInternal(&h, static_cast<uint32_t>(slot));
        Transform* father = t->GetParent();
        if (k == 0 && s == 0)
            h.parentOf[slot] = -1;
        else
            h.parentOf[slot] = father != nullptr ? static_cast<int32_t>(father->GetTransformIndexInternal()) : -1;
        slot = h.orderNext[slot];
    }
}

void RebuildCloneLinks(TransformHierarchy& h, Transform* const* sourceByCloneSlot, const int32_t* sourceSlotToCloneSlot, int32_t first)
{
    const int32_t n = h.subtreeCount[first];
    int32_t slot = first;
    for (int32_t k = 0; k < n && slot != -1; ++k)
    {
        Transform* clone = h.owner[slot];
        clone->SetHierarchyInternal(&h, static_cast<uint32_t>(slot));
        const int32_t parentSlot = h.parentOf[slot];
        clone->SetParentInternal(parentSlot != -1 ? h.owner[parentSlot] : nullptr);
        const Transform* source = sourceByCloneSlot[slot];
        dynamic_array<Transform*>& children = clone->GetChildrenInternal();
        const int count = source->GetChildCount();
        children.resize_initialized(static_cast<size_t>(count), nullptr);
        for (int c = 0; c < count; ++c)
            children[c] = h.owner[sourceSlotToCloneSlot[source->GetChild(c)->GetTransformIndexInternal()]];
        slot = h.orderNext[slot];
    }
}

namespace
{
inline void CopySlot(TransformHierarchy& src, int32_t from, TransformHierarchy& dst, int32_t to, uint64_t typeInterestMask,
                     uint64_t extraChanged, uint32_t structureMask, bool filter)
{
    dst.trs[to] = src.trs[from];
    dst.scaleClass[to] = src.scaleClass[from];
    dst.subtreeCount[to] = src.subtreeCount[from];
    dst.owner[to] = src.owner[from];
    uint64_t interest = src.interest[from];
    if (filter)
    {
        interest &= typeInterestMask;
        dst.structureInterest[to] = structureMask & src.structureInterest[from];
    }
    else
    {
        dst.structureInterest[to] = src.structureInterest[from];
    }
    const uint64_t changed = interest & (extraChanged | src.changed[from]);
    dst.interest[to] = interest;
    dst.changed[to] = changed;
    dst.changedUnion |= changed;
    dst.interestUnion |= interest;
}
} // namespace

void CopySubtree(TransformHierarchy& src, int32_t srcSlot, TransformHierarchy& dst, uint64_t typeInterestMask,
                 uint64_t extraChanged, uint32_t structureMask, bool filter)
{
    const int32_t count = src.subtreeCount[srcSlot];
    CutFreeChain(dst, count - 1);
    int32_t from = srcSlot;
    for (int32_t to = 0; to < count; ++to)
    {
        CopySlot(src, from, dst, to, typeInterestMask, extraChanged, structureMask, filter);
        from = src.orderNext[from];
    }
}

void MoveSubtree(TransformHierarchy& src, int32_t srcSlot, TransformHierarchy& dst, int32_t& outFirst, int32_t& outLast,
                 uint64_t typeInterestMask, uint64_t extraChanged, uint32_t structureMask, bool filter)
{
    const int32_t count = src.subtreeCount[srcSlot];
    int32_t from = srcSlot;
    int32_t to = dst.freeHead;
    outFirst = to;
    int32_t last = to;
    for (int32_t k = 0; k < count; ++k)
    {
        CopySlot(src, from, dst, to, typeInterestMask, extraChanged, structureMask, filter);
        last = to;
        from = src.orderNext[from];
        to = dst.orderNext[to];
    }
    outLast = last;
    CutFreeChain(dst, last);
}

void SetLocalTRS(TransformHierarchy& h, int32_t slot, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformTRS& r = h.trs[slot];
    r.position = position;
    r.positionW = 0.0f;
    r.rotation = rotation;
    r.scale = scale;
    r.scaleW = 0.0f;
    UpdateScaleClass(h, slot);
}

uint32_t ComputeScaleClass(const Vector3f& s)
{
    uint32_t bx, by, bz;
    std::memcpy(&bx, &s.x, 4);
    std::memcpy(&by, &s.y, 4);
    std::memcpy(&bz, &s.z, 4);
    const bool mirrored = ((bx ^ by ^ bz) & 0x80000000u) != 0;
    if (mirrored)
        return kScaleClassNonUniform | kScaleClassMirrored;
    const float eps = 1e-4f;
    const bool equal = std::fabs(s.x - s.y) <= eps && std::fabs(s.y - s.z) <= eps && std::fabs(s.z - s.x) <= eps;
    if (!equal)
        return kScaleClassNonUniform;
    const bool one = std::fabs(s.x - 1.0f) <= eps || std::fabs(s.y - 1.0f) <= eps || std::fabs(s.z - 1.0f) <= eps;
    return one ? kScaleClassNone : kScaleClassUniform;
}

uint32_t UpdateScaleClass(TransformHierarchy& h, int32_t slot)
{
    const uint32_t c = ComputeScaleClass(h.trs[slot].scale);
    h.scaleClass[slot] = c;
    return c;
}

uint32_t GetWorldScaleClass(const TransformHierarchy& h, int32_t slot)
{
    uint32_t c = h.scaleClass[slot];
    for (int32_t a = h.parentOf[slot]; a != -1; a = h.parentOf[a])
    {
        const uint32_t b = h.scaleClass[a];
        c = (c | (b & 3u)) ^ (b & 4u);
    }
    if ((c & kScaleClassNonUniform) != 0)
        c &= ~static_cast<uint32_t>(kScaleClassUniform);
    return c;
}

void SetChangedBits(TransformHierarchy& h, int32_t slot, uint64_t mask, bool set)
{
    if (set)
    {
        h.changed[slot] |= mask;
        h.changedUnion |= mask;
    }
    else
    {
        h.changed[slot] &= ~mask;
    }
}
} // namespace TransformHierarchyOps
