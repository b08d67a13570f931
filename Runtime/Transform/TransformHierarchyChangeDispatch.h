#pragma once
// TransformHierarchyChangeDispatch: synchronous notice of structural changes of transform trees
// (storage moved, children or parent changed, destroyed, component replaced, storage released) to
// up to 31 registered systems. Interest is a 32-bit mask per transform; each system's callback is
// called at most once per dispatch with all its interested transforms of that dispatch.

#include <cstdint>

#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TypeIndexRange.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/OpenHashMap.h"

struct TypeRecord;

class TransformHierarchyChangeDispatch
{
public:
    typedef int32_t Handle;
    static constexpr int kMaxSystems = 31;

    enum Kind : uint32_t
    {
        kStorageMoved = 1,
        kChildrenChanged = 2,
        kParentChanged = 4,
        kDestroyed = 8,
        kComponentReplaced = 16,
        kStorageReleased = 32,
    };

    typedef void (*Callback)(const TransformAccess* accesses, uint32_t count);

    TransformHierarchyChangeDispatch();
    ~TransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    Handle RegisterSystem(const char* name, uint32_t kinds, Callback callback);
    Handle RegisterSystemForType(const char* name, const TypeRecord* type, uint32_t kinds, Callback callback);
    void UnregisterSystem(Handle* handle);
    uint32_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    uint32_t GetTypeInterestSystems() const { return m_TypeInterestSystems; }

    void SetSystemInterested(TransformHierarchy& h, uint32_t slot, Handle system, bool interested);
    bool GetSystemInterested(const TransformHierarchy& h, uint32_t slot, Handle system) const;
    void AddComponentInterest(TransformHierarchy& h, uint32_t slot, const TypeRecord* type);
    void RemoveComponentInterest(TransformHierarchy& h, uint32_t slot, const TypeRecord* type);
    void RecomputeTypeInterest(TransformHierarchy& h, uint32_t slot);

    void DispatchToTransform(TransformHierarchy& h, int32_t slot, uint32_t kinds);
    void DispatchToTransformAndParents(TransformHierarchy& h, int32_t slot, uint32_t kinds);
    void DispatchToSubtree(TransformHierarchy& h, int32_t slot, uint32_t kinds);

private:
    struct System
    {
        uint32_t kinds = 0;
        Callback callback = nullptr;
        core::string name;
    };
    uint32_t m_RegisteredSystems = 0;
    System m_Systems[kMaxSystems];
    uint32_t m_TypeInterestSystems = 0;
    OpenHashMap<uint32_t, uint32_t> m_TypeMap;
    // The type indices m_TypeMap has ever held (bits are cleared, entries never removed).
    TypeIndexRange m_TypeRange;
};

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr();

// Adds the start-up records (order -2) that create and destroy both dispatchers. Call before
// StaticInitCallbacks::ExecuteInitializations.
void RegisterTransformDispatchStaticInit();
// Adds the start-up record (order 0) that registers the transform-access registry's three systems.
void RegisterTransformAccessRegistryStaticInit();
