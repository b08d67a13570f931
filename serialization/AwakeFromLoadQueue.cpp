#include "serialization/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/BaseClasses/ObjectRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/SerializedFile.h"

namespace
{
AwakeFromLoadQueue::ScriptExecutionOrderFunc g_ExecutionOrderFunc = nullptr;
AwakeFromLoadQueue::ScriptingThreadStateFunc g_ThreadStateFunc = nullptr;

bool InFamily(const TypeRecord* type, const TypeRecord& family)
{
    return family.typeIndex != kTypeIndexUnassigned && type->typeIndex != kTypeIndexUnassigned &&
           type->IsDerivedFrom(&family);
}

struct RegisteredQueue
{
    const TypeRecord* type;
    int queue;
};

// Classes with a queue of their own; all with execution order 0.
const RegisteredQueue kRegisteredQueues[] = {
    {&NativeType::GameObject, 1},     {&NativeType::Shader, 4},         {&NativeType::Material, 5},
    {&NativeType::Canvas, 8},         {&NativeType::Rigidbody, 11},     {&NativeType::Rigidbody2D, 11},
    {&NativeType::ParticleSystem, 15}, {&NativeType::Animator, 17},     {&NativeType::SortingGroup, 18},
};
} // namespace

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId label)
{
    for (dynamic_array<Item>& q : m_Queues)
        q.set_memory_label(label);
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (dynamic_array<Item>& q : m_Queues)
        q.reserve(count);
}

int AwakeFromLoadQueue::QueueForType(const TypeRecord* type)
{
    if (type == nullptr)
        return 7;
    for (const RegisteredQueue& r : kRegisteredQueues)
        if (r.type == type)
            return r.queue;
    if (InFamily(type, NativeType::Transform))
        return 2;
    if (ClassHasManagedReference(type))
        return 20;
    if (InFamily(type, NativeType::Collider2D) || InFamily(type, NativeType::Collider))
        return 13;
    if (InFamily(type, NativeType::Component))
        return 16;
    if (InFamily(type, NativeType::GameManager))
        return 0;
    if (InFamily(type, NativeType::Texture))
        return 3;
    return 7;
}

int32_t AwakeFromLoadQueue::ExecutionOrderForType(const TypeRecord* type)
{
    (void)type;
    return 0;
}

void AwakeFromLoadQueue::Add(Object& object)
{
    const TypeRecord* type = object.GetType();
    const int queue = QueueForType(type);
    m_Queues[queue].push_back(Item{&object, object.GetInstanceID(), type});
    m_HoldsOwnIDs[queue] = false;
}

Object* AwakeFromLoadQueue::LiveObject(int queue, const Item& item) const
{
    if (m_HoldsOwnIDs[queue] && ObjectRegistration::UnregistrationCount() == m_RegisteredAt)
        return item.object;
    return InstanceIDMap::Find(item.instanceID);
}

size_t AwakeFromLoadQueue::GetItemCount() const
{
    size_t n = 0;
    for (const dynamic_array<Item>& q : m_Queues)
        n += q.size();
    return n;
}

void AwakeFromLoadQueue::RegisterAll()
{
    Object::LockRegistry();
    // The tables grow once for the whole load instead of doubling again and again while it registers.
    uint32_t perType[Object::kMaxTypeIndexCount] = {};
    size_t count = 0;
    for (const dynamic_array<Item>& q : m_Queues)
        for (const Item& item : q)
        {
            if (item.type != nullptr && item.type->typeIndex < Object::kMaxTypeIndexCount)
                ++perType[item.type->typeIndex];
            ++count;
        }
    Object::ReserveRegistrations(count, perType, Object::kMaxTypeIndexCount);
    // Taken first: an ID leaving the map while this runs makes the passes look every object up.
    m_RegisteredAt = ObjectRegistration::UnregistrationCount();
    for (int q = 0; q < kQueueCount; ++q)
    {
        bool ownIDs = true;
        for (const Item& item : m_Queues[q])
            if (ObjectRegistration::StampAndRegisterUnlessHeld(item.object) != item.object)
                ownIDs = false;
        m_HoldsOwnIDs[q] = ownIDs;
    }
    Object::UnlockRegistry();
}

void AwakeFromLoadQueue::AwakeOne(Object& object, int32_t mode)
{
    void* saved[2] = {nullptr, nullptr};
    if (g_ThreadStateFunc != nullptr)
        g_ThreadStateFunc(saved, false);
    object.AwakeAfterLoad(mode);
    if (g_ThreadStateFunc != nullptr)
        g_ThreadStateFunc(saved, true);
}

void AwakeFromLoadQueue::AwakeQueue(int queue, int32_t mode)
{
    dynamic_array<Item>& items = m_Queues[queue];
    // A scene's objects usually arrive in instance-ID order already: checking is one pass.
    auto byID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
    if (!std::is_sorted(items.begin(), items.end(), byID))
        std::stable_sort(items.begin(), items.end(), byID);

    if (mode == kDidLoadFromDisk)
        for (const Item& item : items)
        {
            // Only game objects have an active cache: other classes are not looked up.
            if (item.type != nullptr && !item.type->IsDerivedFrom(&NativeType::GameObject))
                continue;
            Object* o = LiveObject(queue, item);
            if (o != nullptr && o->Is<GameObject>())
                static_cast<GameObject*>(o)->ResetActiveCache();
        }

    const uint32_t previousMask = queue == 1 ? SetDisallowedCallsMask(kDisallowSendMessage) : 0;
    // Index loop: an awake may destroy later objects of the same load, which are then skipped.
    for (size_t i = 0; i < items.size(); ++i)
    {
        Object* o = LiveObject(queue, items[i]);
        if (o != nullptr)
            AwakeOne(*o, mode);
    }
    if (queue == 1)
        SetDisallowedCallsMask(previousMask);
}

void AwakeFromLoadQueue::CheckConsistencyAll()
{
    const uint32_t previousMask = SetDisallowedCallsMask(kDisallowSendMessage);
    for (int q = 0; q < kQueueCount; ++q)
    {
        // Index loop: a repair may add objects (a missing transform) to no queue of this load.
        const dynamic_array<Item>& items = m_Queues[q];
        for (size_t i = 0; i < items.size(); ++i)
            if (Object* o = LiveObject(q, items[i]))
                o->CheckConsistency();
    }
    SetDisallowedCallsMask(previousMask);
}

void AwakeFromLoadQueue::AwakeAllQueues(int32_t mode)
{
    for (int q = 0; q < kQueueCount; ++q)
        AwakeQueue(q, mode);
}

void AwakeFromLoadQueue::AwakeInActivationOrder(int32_t mode)
{
    for (int q = 0; q < kQueueCount; ++q)
    {
        dynamic_array<Item>& items = m_Queues[q];
        if (q == kQueueCount - 1)
        {
            struct Ordered
            {
                Item item;
                int32_t order;
            };
            dynamic_array<Ordered> ordered(kMemTempAlloc);
            for (const Item& item : items)
            {
                Object* o = InstanceIDMap::Find(item.instanceID);
                int32_t order = ExecutionOrderForType(item.type);
                if (o != nullptr && ClassHasManagedReference(o->GetType()))
                    order = g_ExecutionOrderFunc != nullptr ? g_ExecutionOrderFunc(*o) : 0;
                ordered.push_back(Ordered{item, order});
            }
            std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
                return a.order != b.order ? a.order < b.order : a.item.instanceID > b.item.instanceID;
            });
            for (size_t i = 0; i < ordered.size(); ++i)
                items[i] = ordered[i].item;
        }
        for (size_t i = 0; i < items.size(); ++i)
        {
            Object* o = InstanceIDMap::Find(items[i].instanceID);
            if (o != nullptr)
                AwakeOne(*o, mode);
        }
    }
}

void AwakeFromLoadQueue::EnsureTransformHierarchies()
{
    for (const Item& item : m_Queues[2])
    {
        Object* o = InstanceIDMap::Find(item.instanceID);
        if (o == nullptr || !o->Is<Transform>())
            continue;
        Transform* t = static_cast<Transform*>(o);
        if (!t->HasHierarchy())
            Transform::EnsureHierarchy(*t->GetRoot());
    }
}

void AwakeFromLoadQueue::Clear()
{
    for (dynamic_array<Item>& q : m_Queues)
        q.clear_dealloc();
    for (bool& own : m_HoldsOwnIDs)
        own = false;
}

void AwakeFromLoadQueue::SetScriptExecutionOrderFunc(ScriptExecutionOrderFunc func)
{
    g_ExecutionOrderFunc = func;
}

void AwakeFromLoadQueue::SetScriptingThreadStateFunc(ScriptingThreadStateFunc func)
{
    g_ThreadStateFunc = func;
}

