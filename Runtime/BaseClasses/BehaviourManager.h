#pragma once
// The per-frame behaviour lists. A BaseBehaviourManager keeps, per execution order, an active list
// and a pending list of IntrusiveListNodes. New entries go to the pending list and join the active
// list at the start of the next tick, so a behaviour added during a tick first runs in the next one;
// the tick moves each node back to the active list before calling it, so removal at any time (of
// the running behaviour or any other) is safe and order is kept from frame to frame.

#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/IntrusiveList.h"

class Behaviour;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    // Frees the list heads (not the nodes, which belong to their behaviours).
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // The manager's tick.
    virtual void Update() = 0;

    // Appends the node to the pending list of its execution order (unlinking it first). The list
    // heads of an order are allocated once, when the order is first used.
    void EnterBehaviour(IntrusiveListNode& node, int32_t executionOrder);
    // Moves every pending list, in order, to the tail of its active list.
    void MergePendingLists();

    // Number of nodes in the active / pending lists of all orders.
    size_t CountActive() const;
    size_t CountPending() const;

protected:
    // Merge, then visit the orders ascending, calling `method` on each node's owner through the
    // safe iteration.
    void CommonUpdate(void (Behaviour::*method)());

private:
    struct Lists
    {
        IntrusiveList* active = nullptr;
        IntrusiveList* pending = nullptr;
    };
    std::map<int32_t, Lists> m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Created and destroyed with the others; nothing registers with it and nothing ticks it.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The singletons, present between Behaviour's class initialisation and its clean-up.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
bool HaveBehaviourManagers();
void CreateBehaviourManagers();
// Deletes, in this order, the update, fixed, late and plain update managers (each if present).
void DestroyBehaviourManagers();

// The scripting layer's temporary-memory scope that brackets every manager tick and delayed-call
// pass. Without a scripting layer both are null and nothing is opened.
struct ManagedTempMemScopeHooks
{
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
};
void SetManagedTempMemScopeHooks(const ManagedTempMemScopeHooks& hooks);

// Opens the scope for its lifetime (closed also when an exception leaves it).
class ManagedTempMemScopeGuard
{
public:
    ManagedTempMemScopeGuard();
    ~ManagedTempMemScopeGuard();
    ManagedTempMemScopeGuard(const ManagedTempMemScopeGuard&) = delete;
    ManagedTempMemScopeGuard& operator=(const ManagedTempMemScopeGuard&) = delete;

private:
    void (*m_Leave)();
};
