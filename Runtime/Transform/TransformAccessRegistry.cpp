// The transform-access registry and its three structure-dispatch systems.

#include "Runtime/Transform/TransformAccessRegistry.h"

#include <map>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
struct Record
{
    TransformAccessArrayData* array;
    int32_t element;
};

typedef std::multimap<int32_t, Record, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Record>, kMemTransformId> > RecordMap;

struct Registry
{
    RecordMap records;
    OpenHashSet<int32_t> cleared{kMemTransform};
    TransformHierarchyChangeDispatch::Handle changeHandle = -1;
    TransformHierarchyChangeDispatch::Handle destroyHandle = -1;
    TransformHierarchyChangeDispatch::Handle clearHandle = -1;
};

Registry* g_Registry = nullptr;

Registry& Get()
{
    if (g_Registry == nullptr)
        g_Registry = VIVOV_NEW(Registry, kMemTransform);
    return *g_Registry;
}

inline TransformAccess& Slot(const Record& r)
{
    return r.array->accesses[r.array->positionOfElement[r.element]];
}

int32_t InstanceIDAt(const TransformAccess& a)
{
    Transform* t = a.hierarchy->owner[a.index];
    return t != nullptr ? t->GetInstanceID() : 0;
}

void OnStorageMoved(const TransformAccess* accesses, uint32_t count)
{
    Registry& r = Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        auto range = r.records.equal_range(InstanceIDAt(accesses[i]));
        for (auto it = range.first; it != range.second; ++it)
        {
            Slot(it->second) = accesses[i];
            it->second.array->accessesChanged = 1;
        }
    }
}

void EmptyAccesses(const TransformAccess& access, bool forget)
{
    Registry& r = Get();
    const int32_t id = InstanceIDAt(access);
    auto range = r.records.equal_range(id);
    if (range.first == range.second)
        return;
    // The registry's own interest marks go with the access its arrays held.
    const TransformAccess held = Slot(range.first->second);
    if (held.hierarchy != nullptr)
    {
        uint32_t mask = 0;
        for (TransformHierarchyChangeDispatch::Handle h : {r.changeHandle, r.destroyHandle, r.clearHandle})
            if (h >= 0)
                mask |= 1u << h;
        held.hierarchy->structureInterest[held.index] &= ~mask;
    }
    for (auto it = range.first; it != range.second; ++it)
    {
        Slot(it->second) = TransformAccess{nullptr, 0};
        it->second.array->accessesChanged = 1;
    }
    if (forget)
        r.records.erase(range.first, range.second);
    else
        r.cleared.insert(id);
}

void OnDestroyed(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        EmptyAccesses(accesses[i], true);
}

void OnReleased(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        EmptyAccesses(accesses[i], false);
}

void RegisterSystems(void*)
{
    TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr();
    if (d == nullptr)
        return;
    Registry& r = Get();
    r.changeHandle = d->RegisterSystem("kTransformAccessArrayChangeHandle", TransformHierarchyChangeDispatch::kStorageMoved, &OnStorageMoved);
    r.destroyHandle = d->RegisterSystem("kTransformAccessArrayDestroyHandle", TransformHierarchyChangeDispatch::kDestroyed, &OnDestroyed);
    r.clearHandle = d->RegisterSystem("kTransformAccessArrayClearHandle", TransformHierarchyChangeDispatch::kStorageReleased, &OnReleased);
}

void UnregisterSystems(void*)
{
    if (g_Registry == nullptr)
        return;
    if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
    {
        d->UnregisterSystem(&g_Registry->clearHandle);
        d->UnregisterSystem(&g_Registry->destroyHandle);
        d->UnregisterSystem(&g_Registry->changeHandle);
    }
    VIVOV_DELETE(g_Registry, kMemTransform);
    g_Registry = nullptr;
}
} // namespace

void RegisterTransformAccessRegistryStaticInit()
{
    static StaticInitRecord s_Record;
    if (!s_Record.linked)
        StaticInitCallbacks::Add(&s_Record, &RegisterSystems, &UnregisterSystems, 0, nullptr);
}

namespace TransformAccessRegistry
{
void Insert(int32_t transformInstanceID, TransformAccessArrayData* array, int32_t element)
{
    Registry& r = Get();
    r.records.insert(std::make_pair(transformInstanceID, Record{array, element}));
    // The transform must tell the registry's systems about its storage from now on.
    if (Transform* t = dynamic_cast<Transform*>(InstanceIDMap::Find(transformInstanceID)))
    {
        if (TransformHierarchy* h = t->GetHierarchyInternal())
        {
            if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
                for (TransformHierarchyChangeDispatch::Handle s : {r.changeHandle, r.destroyHandle, r.clearHandle})
                    d->SetSystemInterested(*h, t->GetTransformIndexInternal(), s, true);
        }
    }
}

void EraseArray(const TransformAccessArrayData* array)
{
    Registry& r = Get();
    for (auto it = r.records.begin(); it != r.records.end();)
    {
        if (it->second.array == array)
            it = r.records.erase(it);
        else
            ++it;
    }
}

size_t CountRecords(int32_t transformInstanceID)
{
    return Get().records.count(transformInstanceID);
}

bool WasCleared(int32_t transformInstanceID)
{
    const OpenHashSet<int32_t>& s = Get().cleared;
    return s.find(transformInstanceID) != s.end();
}

void ForgetCleared(int32_t transformInstanceID)
{
    Get().cleared.erase(transformInstanceID);
}
} // namespace TransformAccessRegistry
