#pragma once
// TransformChangeDispatch: the process-wide record of which transforms moved, rotated, scaled or were
// otherwise touched since each interested system last looked. Up to 64 systems register once; the
// record lives as bits in each TransformHierarchy (one per system and transform), so recording a
// change is a few ORs, and a gather walks only the storages queued with pending changes, in parallel
// jobs, clearing what it returns.

#include <cstdint>

#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TypeIndexRange.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

struct TypeRecord;

class TransformChangeDispatch
{
public:
    typedef int32_t Handle; // bit number 0-63, -1 = not registered
    static constexpr int kMaxSystems = 64;
    static constexpr int kKindCount = 9;

    // Interest kinds (bits of a registration's kind set).
    enum Kind : uint32_t
    {
        kPosition = 1,
        kRotation = 2,
        kScale = 4,
        kExplicit = 8,
        kParent = 16,
        kSiblingOrder = 32,
        kPhysicsAnimation = 64,
        kLocal = 128,
        kUnused = 256,
    };

    // Batch callback: user data, job index, accesses, masks and their count (1-32).
    typedef void (*BatchCallback)(void* userData, uint32_t jobIndex, const TransformAccess* accesses,
                                  const uint64_t* masks, uint32_t count);
    typedef void (*CompletionCallback)(void* userData);

    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    Handle RegisterSystem(const char* name, uint32_t kinds);
    // Also interested in every transform whose game object carries a component of the class (or derived).
    Handle RegisterSystemForType(const char* name, const TypeRecord* type, uint32_t kinds);
    void UnregisterSystem(Handle* handle);
    uint64_t GetInterestedSystems(uint32_t kinds) const;
    uint64_t GetKindMask(int kindBit) const { return m_KindMasks[kindBit]; }
    uint64_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    uint64_t GetTypeInterestSystems() const { return m_TypeInterestSystems; }
    uint64_t GetChangedSystems() const { return m_ChangedSystems; }
    const char* GetSystemName(Handle h) const { return m_Names[h].c_str(); }

    void SetSystemInterested(TransformHierarchy& h, uint32_t slot, Handle system, bool interested);
    bool GetSystemInterested(const TransformHierarchy& h, uint32_t slot, Handle system) const;

    void QueueHierarchy(TransformHierarchy& h);
    void UnqueueHierarchy(TransformHierarchy& h);
    void RefreshHierarchyKindMasks(TransformHierarchy& h) const;
    size_t GetQueueSize() const { return m_Queue.size(); }
    TransformHierarchy* GetQueuedHierarchy(size_t i) const { return m_Queue[i]; }

    void AddComponentInterest(TransformHierarchy& h, uint32_t slot, const TypeRecord* type);
    void RemoveComponentInterest(TransformHierarchy& h, uint32_t slot, const TypeRecord* type);
    void RecomputeTypeInterest(TransformHierarchy& h, uint32_t slot);

    // Changes for these systems never queue a storage (the hasChanged system).
    void SetQueueExemptSystems(uint64_t mask) { m_QueueExemptSystems = mask; }
    uint64_t GetQueueExemptSystems() const { return m_QueueExemptSystems; }

    uint64_t CountCandidateTransforms(uint64_t systems);
    void GatherChanges(uint64_t systems, BatchCallback batch, void* userData, CompletionCallback completion);
    size_t GetChangedTransforms(Handle system, dynamic_array<TransformAccess>& out);
    size_t GetChangedTransformsAndMasks(uint64_t systems, dynamic_array<TransformAccess>& outAccesses,
                                        dynamic_array<uint64_t>& outMasks);
    bool ConsumeAnyChange(uint64_t systems);

    struct GatherShared;
    static void GatherChangesJob(GatherShared& shared, uint32_t jobIndex);

private:
    void ClearSystemBitInAllTransforms(uint64_t bit);

    uint64_t m_ChangedSystems = 0;
    dynamic_array<TransformHierarchy*> m_Queue;
    uint64_t m_KindMasks[kKindCount] = {};
    uint64_t m_RegisteredSystems = 0;
    core::string m_Names[kMaxSystems];
    uint64_t m_TypeInterestSystems = 0;
    OpenHashMap<uint32_t, uint64_t> m_TypeMap;
    // The type indices m_TypeMap has ever held (bits are cleared, entries never removed).
    TypeIndexRange m_TypeRange;
    uint64_t m_QueueExemptSystems = 0;
};

// The process-wide dispatcher (created by the start-up record of order -2).
TransformChangeDispatch& GetTransformChangeDispatch();
TransformChangeDispatch* GetTransformChangeDispatchPtr();
