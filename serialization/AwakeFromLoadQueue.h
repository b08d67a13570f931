#pragma once
// Awake queues: objects that arrive together (the objects of one load, or those touched by
// activating a game object) are sorted by class into 21 queues and awakened queue by queue, so that
// managers, game objects and transforms are ready before the renderers, colliders and scripts that
// use them.

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct TypeRecord;

// AwakeAfterLoad modes used by loading.
inline constexpr int32_t kDidLoadFromDisk = 3;
inline constexpr int32_t kActivateAwakeMode = 8;

class AwakeFromLoadQueue
{
public:
    static constexpr int kQueueCount = 21;
    // Queue number of classes without a queue of their own in the table.
    static constexpr int kNotRegistered = 21;

    struct Item
    {
        Object* object;
        int32_t instanceID;
        const TypeRecord* type;
    };

    explicit AwakeFromLoadQueue(MemLabelId label = kMemSerialization);
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    void Reserve(size_t count);
    void Add(Object& object);
    // Stamps each object's class in its flag word and enters it in the instance-ID map (registry lock).
    void RegisterAll();
    // The repair step of loaded data: every queued object that still exists runs its consistency
    // check, queue by queue (game objects before their components), with SendMessage disallowed.
    void CheckConsistencyAll();
    void AwakeQueue(int queue, int32_t mode);
    void AwakeAllQueues(int32_t mode);
    // Insertion order in every queue, except that scripts go by execution order (ties: higher ID first).
    void AwakeInActivationOrder(int32_t mode);
    // Builds the transform hierarchy of every queued transform that has none yet.
    void EnsureTransformHierarchies();
    void Clear();

    const dynamic_array<Item>& GetQueue(int queue) const { return m_Queues[queue]; }
    size_t GetItemCount() const;

    // Calls AwakeAfterLoad(mode) with the scripting layer's per-thread state set aside for the call.
    static void AwakeOne(Object& object, int32_t mode);
    // The queue of a class: its registered entry, else the first matching family rule.
    static int QueueForType(const TypeRecord* type);
    // Execution order stored for a class (0 unless registered otherwise).
    static int32_t ExecutionOrderForType(const TypeRecord* type);

    // Scripts' execution order, supplied by the script layer; without it every script counts as 0.
    typedef int32_t (*ScriptExecutionOrderFunc)(Object& object);
    static void SetScriptExecutionOrderFunc(ScriptExecutionOrderFunc func);
    // Saves, clears and later restores the scripting layer's per-thread values around one awake.
    typedef void (*ScriptingThreadStateFunc)(void** saved, bool restore);
    static void SetScriptingThreadStateFunc(ScriptingThreadStateFunc func);

private:
    // The object the instance-ID map holds under the item's ID now (null when the ID is free).
    Object* LiveObject(int queue, const Item& item) const;

    dynamic_array<Item> m_Queues[kQueueCount];
    // Set by RegisterAll for each queue whose every object then held its own ID, with the
    // unregistration count of that moment: while no ID has left the map since, each of those objects
    // is what the map would return for its ID, so the passes over the queue skip the lookups.
    bool m_HoldsOwnIDs[kQueueCount] = {};
    uint64_t m_RegisteredAt = 0;
};
