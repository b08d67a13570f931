// Synchronous structure-change notices to up to 31 systems.

#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/ComponentTypeInterest.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Accesses gathered for one callback: on the stack for small dispatches, else under TempAlloc.
class AccessBuffer
{
public:
    explicit AccessBuffer(int32_t n)
    {
        if (n > kStackCount)
            m_Heap = static_cast<TransformAccess*>(VIVOV_MALLOC(kMemTempAlloc, sizeof(TransformAccess) * static_cast<size_t>(n)));
    }
    ~AccessBuffer()
    {
        if (m_Heap != nullptr)
            VIVOV_FREE(kMemTempAlloc, m_Heap);
    }
    TransformAccess* Get() { return m_Heap != nullptr ? m_Heap : m_Stack; }

private:
    static constexpr int32_t kStackCount = 124;
    TransformAccess m_Stack[kStackCount];
    TransformAccess* m_Heap = nullptr;
};
} // namespace

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
    : m_TypeMap(kMemHashMap)
{
}

TransformHierarchyChangeDispatch::~TransformHierarchyChangeDispatch() = default;

TransformHierarchyChangeDispatch::Handle TransformHierarchyChangeDispatch::RegisterSystem(const char* name, uint32_t kinds, Callback callback)
{
    int slot = -1;
    for (int i = 0; i < kMaxSystems; ++i)
    {
        if (m_Systems[i].kinds == 0)
        {
            slot = i;
            break;
        }
    }
    if (slot < 0)
    {
        ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
        return -1;
    }
    m_Systems[slot].kinds = kinds;
    m_Systems[slot].callback = callback;
    m_Systems[slot].name.assign(name != nullptr ? name : "");
    m_RegisteredSystems |= 1u << slot;
    return slot;
}

TransformHierarchyChangeDispatch::Handle TransformHierarchyChangeDispatch::RegisterSystemForType(const char* name, const TypeRecord* type,
                                                                                                uint32_t kinds, Callback callback)
{
    const Handle h = RegisterSystem(name, kinds, callback);
    if (h == -1)
        return -1;
    const uint32_t b = 1u << h;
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

void TransformHierarchyChangeDispatch::UnregisterSystem(Handle* handle)
{
    if (handle == nullptr || *handle == -1)
        return;
    const Handle h = *handle;
    const uint32_t b = 1u << h;
    m_RegisteredSystems &= ~b;
    m_Systems[h].kinds = 0;
    m_Systems[h].callback = nullptr;
    m_Systems[h].name.clear();
    *handle = -1;
    if ((m_TypeInterestSystems & b) != 0)
    {
        for (auto& entry : m_TypeMap)
            entry.second &= ~b;
        m_TypeInterestSystems &= ~b;
    }
    // The slot is handed out again later: the old system's interest marks must not reach its successor.
    if (HasTypeRegistry() && NativeType::Transform.typeIndex != kTypeIndexUnassigned)
    {
        dynamic_array<Object*> transforms(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Transform>(), transforms);
        for (Object* o : transforms)
        {
            Transform* t = static_cast<Transform*>(o);
            if (TransformHierarchy* hh = t->GetHierarchyInternal())
                hh->structureInterest[t->GetTransformIndexInternal()] &= ~b;
        }
    }
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& h, uint32_t slot, Handle system, bool interested)
{
    if (system < 0)
        return;
    if (interested)
        h.structureInterest[slot] |= 1u << system;
    else
        h.structureInterest[slot] &= ~(1u << system);
}

bool TransformHierarchyChangeDispatch::GetSystemInterested(const TransformHierarchy& h, uint32_t slot, Handle system) const
{
    return system >= 0 && (h.structureInterest[slot] & (1u << system)) != 0;
}

void TransformHierarchyChangeDispatch::AddComponentInterest(TransformHierarchy& h, uint32_t slot, const TypeRecord* type)
{
    auto it = m_TypeMap.find(type->typeIndex);
    if (it != m_TypeMap.end())
        h.structureInterest[slot] |= it->second;
}

void TransformHierarchyChangeDispatch::RemoveComponentInterest(TransformHierarchy& h, uint32_t slot, const TypeRecord* type)
{
    if (m_TypeMap.find(type->typeIndex) != m_TypeMap.end())
        RecomputeTypeInterest(h, slot);
}

void TransformHierarchyChangeDispatch::RecomputeTypeInterest(TransformHierarchy& h, uint32_t slot)
{
    uint32_t m = h.structureInterest[slot] & ~m_TypeInterestSystems;
    m |= CollectComponentTypeInterest(m_TypeMap, m_TypeRange, h.owner[slot]);
    h.structureInterest[slot] = m;
}

void TransformHierarchyChangeDispatch::DispatchToTransform(TransformHierarchy& h, int32_t slot, uint32_t kinds)
{
    const uint32_t m = h.structureInterest[slot];
    if (m == 0)
        return;
    for (int s = 0; s < kMaxSystems; ++s)
    {
        if ((m & (1u << s)) == 0 || (m_Systems[s].kinds & kinds) == 0 || m_Systems[s].callback == nullptr)
            continue;
        TransformAccess a{&h, static_cast<uint32_t>(slot)};
        m_Systems[s].callback(&a, 1);
    }
}

void TransformHierarchyChangeDispatch::DispatchToTransformAndParents(TransformHierarchy& h, int32_t slot, uint32_t kinds)
{
    if (slot == -1 || m_RegisteredSystems == 0)
        return;
    int32_t n = 0;
    uint32_t any = 0;
    for (int32_t s = slot; s != -1; s = h.parentOf[s])
    {
        ++n;
        any |= h.structureInterest[s];
    }
    if (any == 0)
        return;
    AccessBuffer buffer(n);
    TransformAccess* out = buffer.Get();
    for (int sys = 0; sys < kMaxSystems; ++sys)
    {
        const uint32_t b = 1u << sys;
        if ((any & b) == 0 || (m_Systems[sys].kinds & kinds) == 0 || m_Systems[sys].callback == nullptr)
            continue;
        uint32_t count = 0;
        for (int32_t s = slot; s != -1; s = h.parentOf[s])
            if ((h.structureInterest[s] & b) != 0)
                out[count++] = TransformAccess{&h, static_cast<uint32_t>(s)};
        if (count != 0)
            m_Systems[sys].callback(out, count);
    }
}

void TransformHierarchyChangeDispatch::DispatchToSubtree(TransformHierarchy& h, int32_t slot, uint32_t kinds)
{
    if (m_RegisteredSystems == 0)
        return;
    const int32_t n = h.subtreeCount[slot];
    uint32_t any = 0;
    int32_t s = slot;
    for (int32_t k = 0; k < n; ++k)
    {
        any |= h.structureInterest[s];
        s = h.orderNext[s];
    }
    if (any == 0)
        return;
    AccessBuffer buffer(n);
    TransformAccess* out = buffer.Get();
    for (int sys = 0; sys < kMaxSystems; ++sys)
    {
        const uint32_t b = 1u << sys;
        if ((any & b) == 0 || (m_Systems[sys].kinds & kinds) == 0 || m_Systems[sys].callback == nullptr)
            continue;
        uint32_t count = 0;
        s = slot;
        for (int32_t k = 0; k < n; ++k)
        {
            if ((h.structureInterest[s] & b) != 0)
                out[count++] = TransformAccess{&h, static_cast<uint32_t>(s)};
            s = h.orderNext[s];
        }
        if (count != 0)
            m_Systems[sys].callback(out, count);
    }
}
