// The behaviour managers: per-execution-order active and pending lists and their safe iteration.

#include "Runtime/BaseClasses/BehaviourManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Behaviour.h"

namespace
{
// Both heads of one execution order, allocated together.
struct ListPair
{
    IntrusiveList active;
    IntrusiveList pending;
};

BehaviourManager* g_BehaviourManager = nullptr;
FixedBehaviourManager* g_FixedBehaviourManager = nullptr;
LateBehaviourManager* g_LateBehaviourManager = nullptr;
UpdateManager* g_UpdateManager = nullptr;
ManagedTempMemScopeHooks g_ScopeHooks;
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Lists)
    {
        // active is the first member of the pair, so it addresses the whole allocation.
        ListPair* pair = reinterpret_cast<ListPair*>(entry.second.active);
        VIVOV_DELETE(pair, kMemNewDelete);
    }
    m_Lists.clear();
}

void BaseBehaviourManager::EnterBehaviour(IntrusiveListNode& node, int32_t executionOrder)
{
    auto it = m_Lists.find(executionOrder);
    if (it == m_Lists.end())
    {
        ListPair* pair = VIVOV_NEW(ListPair, kMemNewDelete);
        Lists lists;
        lists.active = &pair->active;
        lists.pending = &pair->pending;
        it = m_Lists.emplace(executionOrder, lists).first;
    }
    node.Unlink();
    it->second.pending->PushBack(node);
}

void BaseBehaviourManager::MergePendingLists()
{
    for (auto& entry : m_Lists)
        entry.second.active->SpliceBack(*entry.second.pending);
}

size_t BaseBehaviourManager::CountActive() const
{
    size_t n = 0;
    for (const auto& entry : m_Lists)
        n += entry.second.active->Size();
    return n;
}

size_t BaseBehaviourManager::CountPending() const
{
    size_t n = 0;
    for (const auto& entry : m_Lists)
        n += entry.second.pending->Size();
    return n;
}

void BaseBehaviourManager::CommonUpdate(void (Behaviour::*method)())
{
    ManagedTempMemScopeGuard scope;
    MergePendingLists();
    // Map entries are stable, so orders created by a running behaviour do not disturb the walk;
    // their active lists stay empty until the next merge.
    for (auto& entry : m_Lists)
    {
        IntrusiveList& active = *entry.second.active;
        IntrusiveList visiting;
        visiting.Swap(active);
        while (!visiting.IsEmpty())
        {
            IntrusiveListNode& node = visiting.Front();
            active.PushBack(node);
            (node.owner->*method)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate(&Behaviour::Update);
}

void FixedBehaviourManager::Update()
{
    CommonUpdate(&Behaviour::FixedUpdate);
}

void LateBehaviourManager::Update()
{
    CommonUpdate(&Behaviour::LateUpdate);
}

void UpdateManager::Update()
{
    CommonUpdate(&Behaviour::Update);
}

BehaviourManager& GetBehaviourManager()
{
    return *g_BehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *g_FixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *g_LateBehaviourManager;
}

bool HaveBehaviourManagers()
{
    return g_BehaviourManager != nullptr;
}

void CreateBehaviourManagers()
{
    if (g_BehaviourManager == nullptr)
        g_BehaviourManager = VIVOV_NEW(BehaviourManager, kMemNewDelete);
    if (g_FixedBehaviourManager == nullptr)
        g_FixedBehaviourManager = VIVOV_NEW(FixedBehaviourManager, kMemNewDelete);
    if (g_LateBehaviourManager == nullptr)
        g_LateBehaviourManager = VIVOV_NEW(LateBehaviourManager, kMemNewDelete);
    if (g_UpdateManager == nullptr)
        g_UpdateManager = VIVOV_NEW(UpdateManager, kMemNewDelete);
}

void DestroyBehaviourManagers()
{
    if (g_BehaviourManager != nullptr)
        VIVOV_DELETE(g_BehaviourManager, kMemNewDelete);
    g_BehaviourManager = nullptr;
    if (g_FixedBehaviourManager != nullptr)
        VIVOV_DELETE(g_FixedBehaviourManager, kMemNewDelete);
    g_FixedBehaviourManager = nullptr;
    if (g_LateBehaviourManager != nullptr)
        VIVOV_DELETE(g_LateBehaviourManager, kMemNewDelete);
    g_LateBehaviourManager = nullptr;
    if (g_UpdateManager != nullptr)
        VIVOV_DELETE(g_UpdateManager, kMemNewDelete);
    g_UpdateManager = nullptr;
}

void SetManagedTempMemScopeHooks(const ManagedTempMemScopeHooks& hooks)
{
    g_ScopeHooks = hooks;
}

ManagedTempMemScopeGuard::ManagedTempMemScopeGuard()
    : m_Leave(g_ScopeHooks.leave)
{
    if (g_ScopeHooks.enter != nullptr)
        g_ScopeHooks.enter();
}

ManagedTempMemScopeGuard::~ManagedTempMemScopeGuard()
{
    if (m_Leave != nullptr)
        m_Leave();
}
