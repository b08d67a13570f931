#pragma once
// TransformHierarchy: the shared storage of one tree of transforms. Every transform of a tree in use
// holds a pointer to its tree's storage and a slot index; the storage keeps the local position,
// rotation and scale of every slot and the bookkeeping of the world-space math, re-parenting and the
// two change dispatchers, in flat per-slot arrays that live in one allocation with the header.
//
// Slots are linked in depth-first pre-order through orderNext/orderPrev, starting at the root in
// slot 0; free slots are linked through the same arrays, so moving a subtree into free slots yields
// a correctly linked run without any extra step.

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Transform;
class Matrix3x3f;

// Local transform of one slot: three 16-byte vectors.
struct alignas(16) TransformTRS
{
    Vector3f position;
    float positionW = 0.0f;
    Quaternionf rotation;
    Vector3f scale;
    float scaleW = 0.0f;
};
static_assert(sizeof(TransformTRS) == 48, "one trs record is three 16-byte vectors");

// Bit 0: uniform scale other than 1; bit 1: non-uniform; bit 2: mirrored (odd count of negative axes).
enum ScaleClass : uint32_t
{
    kScaleClassNone = 0,
    kScaleClassUniform = 1,
    kScaleClassNonUniform = 2,
    kScaleClassMirrored = 4,
};

struct TransformHierarchy
{
    JobFence fence;
    uint32_t capacity;
    int32_t freeHead;
    TransformTRS* trs;
    int32_t* parentOf;
    int32_t* subtreeCount;
    Transform** owner;
    uint32_t* scaleClass;
    uint64_t* changed;
    uint64_t* interest;
    uint32_t* structureInterest;
    int32_t* orderNext;
    int32_t* orderPrev;
    int32_t pendingSlot;
    uint64_t changedUnion;
    uint64_t localSystems;
    uint64_t positionSystems;
    uint64_t rotationSystems;
    uint64_t scaleSystems;
    uint64_t interestUnion;
    MemLabelId label;

    // Joins the jobs that use this storage; every main-thread access does this first.
    void CompleteFence()
    {
        if (!fence.IsEmpty())
            fence.Complete();
    }

    static TransformHierarchy* Create(uint32_t capacity, MemLabelId label);
    // Completes the fence, leaves the change queue and frees. Null is allowed.
    static void Destroy(TransformHierarchy* hierarchy);
};

// A transform as jobs and consumers see it: its storage and slot.
struct TransformAccess
{
    TransformHierarchy* hierarchy = nullptr;
    uint32_t index = 0;

    bool operator==(const TransformAccess& o) const { return hierarchy == o.hierarchy && index == o.index; }
    bool operator!=(const TransformAccess& o) const { return !(*this == o); }
};

namespace TransformHierarchyOps
{
// Chain edits.
void LinkRange(TransformHierarchy& h, int32_t after, int32_t first, int32_t last);
void UnlinkRange(TransformHierarchy& h, int32_t first, int32_t last);
void FreeRange(TransformHierarchy& h, int32_t first, int32_t last);
void CutFreeChain(TransformHierarchy& h, int32_t slot);
void AddToSubtreeCounts(TransformHierarchy& h, int32_t slot, int32_t delta);
// Writes storage and slot into each owner of the subtree at s and recomputes parentOf.
void RebindOwners(TransformHierarchy& h, int32_t s);
// After a subtree was copied for clones: binds every clone (owner) from `first` on to its slot, and
// rebuilds its father and child list from the source transform of the same slot.
void RebuildCloneLinks(TransformHierarchy& h, Transform* const* sourceByCloneSlot, const int32_t* sourceSlotToCloneSlot, int32_t first);

// Copies the subtree of srcSlot into slots 0.. of a fresh destination (packed, depth-first).
void CopySubtree(TransformHierarchy& src, int32_t srcSlot, TransformHierarchy& dst, uint64_t typeInterestMask,
                 uint64_t extraChanged, uint32_t structureMask, bool filter);
// Moves the subtree of srcSlot into free slots of dst; returns the first and last slot used.
void MoveSubtree(TransformHierarchy& src, int32_t srcSlot, TransformHierarchy& dst, int32_t& outFirst, int32_t& outLast,
                 uint64_t typeInterestMask, uint64_t extraChanged, uint32_t structureMask, bool filter);

void SetLocalTRS(TransformHierarchy& h, int32_t slot, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
uint32_t ComputeScaleClass(const Vector3f& scale);
uint32_t UpdateScaleClass(TransformHierarchy& h, int32_t slot);
uint32_t GetWorldScaleClass(const TransformHierarchy& h, int32_t slot);
void SetChangedBits(TransformHierarchy& h, int32_t slot, uint64_t mask, bool set);
// Writes world values captured before a re-parent back through the slot's (new) parents; flags but
// does not queue. True when anything changed.
bool SetWorldPositionRotationAndScale(TransformHierarchy& h, int32_t slot, const Vector3f& position, const Quaternionf& rotation,
                                      const Matrix3x3f& worldRotationAndScale);

// The change flagging rule: the slot gets interest & selfMask, every descendant interest & descendantMask.
inline void FlagChanges(TransformHierarchy& h, int32_t slot, uint64_t selfMask, uint64_t descendantMask)
{
    uint64_t u = h.interest[slot] & selfMask;
    h.changed[slot] |= u;
    const int32_t n = h.subtreeCount[slot];
    int32_t d = h.orderNext[slot];
    for (int32_t k = 1; k < n; ++k)
    {
        const uint64_t bits = h.interest[d] & descendantMask;
        h.changed[d] |= bits;
        u |= bits;
        d = h.orderNext[d];
    }
    h.changedUnion |= u;
}
} // namespace TransformHierarchyOps
