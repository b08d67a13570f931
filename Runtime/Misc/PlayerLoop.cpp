#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
constexpr size_t kDefaultNodeCount = 1 + kPlayerLoopPhaseCount + kPlayerLoopSystemCount;

dynamic_array<NativePlayerLoopSystem>& DefaultNodes()
{
    static dynamic_array<NativePlayerLoopSystem> nodes(kMemDefault);
    return nodes;
}

// Spare arrays for replacement trees; nothing in this system builds one, they are only freed.
dynamic_array<NativePlayerLoopSystem>& SpareNodes(int index)
{
    static dynamic_array<NativePlayerLoopSystem> spare[2] = {dynamic_array<NativePlayerLoopSystem>(kMemDefault),
                                                             dynamic_array<NativePlayerLoopSystem>(kMemDefault)};
    return spare[index];
}

const NativePlayerLoopSystem* g_CurrentRoot = nullptr;
const NativePlayerLoopSystem* g_PendingRoot = nullptr;
int g_SpareIndex = 0;
bool g_InLoop = false;
bool g_WorldPlayingSnapshot = false;
bool (*g_FixedUpdateCondition)() = nullptr;
PlayerLoopScriptingHooks g_ScriptingHooks;

// "FixedUpdate" runs while the time manager's fixed step answers true (each true answer advances the
// fixed clock by one step). An installed condition replaces it; without either the phase runs once.
bool g_FixedPhaseRanOnce = false;
bool DefaultFixedUpdateCondition()
{
    if (g_FixedUpdateCondition != nullptr)
        return g_FixedUpdateCondition();
    if (TimeManager* time = GetTimeManagerPtr())
        return time->StepFixedTime();
    g_FixedPhaseRanOnce = !g_FixedPhaseRanOnce;
    return g_FixedPhaseRanOnce;
}

void FreeNodes(dynamic_array<NativePlayerLoopSystem>& nodes)
{
    // Destroying the nodes releases their names; delegate handles belong to the scripting layer and
    // are never set in trees built here.
    dynamic_array<NativePlayerLoopSystem> empty(kMemDefault);
    nodes.swap(empty);
}

struct InLoopGuard
{
    InLoopGuard() { g_InLoop = true; }
    ~InLoopGuard() { g_InLoop = false; }
};
} // namespace

PlayerLoopSlots& GetPlayerLoopSlots()
{
    static PlayerLoopSlots slots;
    return slots;
}

void SetPlayerLoopScriptingHooks(const PlayerLoopScriptingHooks& hooks)
{
    g_ScriptingHooks = hooks;
}

void SetFixedUpdateLoopCondition(bool (*condition)())
{
    g_FixedUpdateCondition = condition;
}

bool IsWorldPlayingThisFrame()
{
    return g_WorldPlayingSnapshot;
}

const NativePlayerLoopSystem* GetCurrentPlayerLoopRoot()
{
    return g_CurrentRoot;
}

bool IsInPlayerLoop()
{
    return g_InLoop;
}

void BuildDefaultPlayerLoop(NativePlayerLoopSystem* nodes)
{
    PlayerLoopSystemTypes types;
    FillPlayerLoopSystemTypes(types);
    PlayerLoopSlots& slots = GetPlayerLoopSlots();

    NativePlayerLoopSystem& root = nodes[0];
    root.descendantCount = 1; // the first phase
    size_t position = 1;
    int entry = 0;
    for (int phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
    {
        const PlayerLoopPhaseInfo& info = GetPlayerLoopPhase(phase);
        NativePlayerLoopSystem& phaseNode = nodes[position++];
        phaseNode.type = nullptr;
        phaseNode.descendantCount = 0;
        // The phase's own script type is resolved through the same class cache as its entries.
        for (int i = 0; i < info.systemCount; ++i, ++entry)
        {
            NativePlayerLoopSystem& node = nodes[position++];
            node.type = types.types[entry];
            node.nativeSlot = &slots.slots[entry];
            phaseNode.descendantCount += 1;
            root.descendantCount += 1;
        }
        if (phase + 1 < kPlayerLoopPhaseCount)
            root.descendantCount += 1;
        if (phase == 2) // "FixedUpdate"
            phaseNode.loopCondition = &DefaultFixedUpdateCondition;
    }
}

void InitDefaultPlayerLoop()
{
    dynamic_array<NativePlayerLoopSystem>& nodes = DefaultNodes();
    nodes.clear();
    nodes.resize(kDefaultNodeCount);
    BuildDefaultPlayerLoop(nodes.data());
    g_CurrentRoot = nodes.data();
    CallbackArray<>& afterQuit = GetGlobalCallbacks().afterPlayerQuit;
    if (!afterQuit.IsRegistered(&ResetPlayerLoopToDefault))
        afterQuit.Register(&ResetPlayerLoopToDefault);
}

void ResetPlayerLoopToDefault()
{
    FreeNodes(SpareNodes(0));
    FreeNodes(SpareNodes(1));
    g_PendingRoot = DefaultNodes().empty() ? nullptr : DefaultNodes().data();
}

void CleanupPlayerLoop()
{
    FreeNodes(DefaultNodes());
    g_CurrentRoot = nullptr;
    g_PendingRoot = nullptr;
    FreeNodes(SpareNodes(0));
    FreeNodes(SpareNodes(1));
    g_SpareIndex = 0;
    GetGlobalCallbacks().afterPlayerQuit.Unregister(&ResetPlayerLoopToDefault);
}

void ExecutePlayerLoopSystem(const NativePlayerLoopSystem* node)
{
    for (;;)
    {
        if (node->loopCondition != nullptr && !node->loopCondition())
            return;
        const NativePlayerLoopSystem* child = node + 1;
        uint64_t passed = 0;
        while (passed < node->descendantCount)
        {
            uint64_t span = 1;
            if (child->nativeSlot != nullptr)
            {
                PlayerLoopFunction function = *child->nativeSlot;
                if (function != nullptr)
                    function();
                span += child->descendantCount;
            }
            else if (child->delegateMethod != nullptr)
            {
                void* target = nullptr;
                if (child->delegateHandle.weakness == 2)
                    target = child->delegateHandle.cachedObject;
                else if (child->delegateHandle.handle != -1 && g_ScriptingHooks.resolveHandle != nullptr)
                    target = g_ScriptingHooks.resolveHandle(child->delegateHandle);
                if (g_ScriptingHooks.invoke != nullptr)
                {
                    ManagedTempMemScopeGuard scope;
                    g_ScriptingHooks.invoke(target, child->delegateMethod);
                }
                span += child->descendantCount;
            }
            else
            {
                ExecutePlayerLoopSystem(child);
                span += child->descendantCount;
            }
            passed += span;
            child += span;
        }
        if (node->loopCondition == nullptr)
            return;
    }
}

void PlayerLoop()
{
    if (g_InLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
        return;
    }
    InLoopGuard guard;
    g_WorldPlayingSnapshot = IsWorldPlaying();

    if (g_PendingRoot != nullptr)
    {
        g_SpareIndex = 1 - g_SpareIndex;
        FreeNodes(SpareNodes(g_SpareIndex));
        g_CurrentRoot = g_PendingRoot;
        g_PendingRoot = nullptr;
    }
    if (DefaultNodes().empty())
        InitDefaultPlayerLoop();
    ExecutePlayerLoopSystem(g_CurrentRoot);
}
