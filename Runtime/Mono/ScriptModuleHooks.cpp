#include "Runtime/Mono/ScriptModuleHooks.h"

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Metadata.h"

using namespace Scripting;

namespace
{
ScriptModuleHooks g_Hooks;

ClassPtr EngineClass(const char* nameSpace, const char* name)
{
    if (ClassPtr c = FindScriptClass(kCoreModuleAssembly, nameSpace, name))
        return c;
    return FindScriptClass("VivovEngine.dll", nameSpace, name);
}

ClassPtr StateMachineBehaviourClass()
{
    return EngineClass("VivovEngine", "StateMachineBehaviour");
}

// The accepted parameter lists of a state message: the long form (with the controller playable)
// first, then the short one.
bool ParametersAre(MethodPtr method, const ClassPtr* expected, int32_t count)
{
    if (method->GetParamCount() != count)
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (expected[i] == nullptr || method->GetParamType(i).GetClass() != expected[i])
            return false;
    return true;
}

// Looks the message up on the class and its bases below StateMachineBehaviour: in the first class
// that declares it, an overload with an accepted parameter list wins; one with another parameter
// count is taken as it is; one with an accepted count but other types counts as absent.
MethodPtr FindStateMessage(ClassPtr klass, const char* name, bool stateMachineForm)
{
    ClassPtr animator = EngineClass("VivovEngine", "Animator");
    ClassPtr stateInfo = EngineClass("VivovEngine", "AnimatorStateInfo");
    ClassPtr playable = EngineClass("VivovEngine.Animations", "AnimatorControllerPlayable");
    ClassPtr int32 = Managed::GetCorlibClasses().int32;
    const ClassPtr stateLong[4] = {animator, stateInfo, int32, playable};
    const ClassPtr machineLong[3] = {animator, int32, playable};
    const ClassPtr* longForm = stateMachineForm ? machineLong : stateLong;
    const int32_t longCount = stateMachineForm ? 3 : 4;
    ClassPtr stop = StateMachineBehaviourClass();
    for (ClassPtr c = klass; c != nullptr && c != stop; c = c->GetParent())
    {
        MethodPtr other = nullptr;
        bool declared = false;
        for (int32_t count : {longCount, longCount - 1})
            for (MethodPtr m : c->GetMethods())
                if (m->IsInstance() && m->GetName() == name && ParametersAre(m, longForm, count))
                    return m;
        for (MethodPtr m : c->GetMethods())
        {
            if (!m->IsInstance() || m->GetName() != name)
                continue;
            declared = true;
            const int32_t n = m->GetParamCount();
            if (other == nullptr && n != longCount && n != longCount - 1)
                other = m;
        }
        if (declared)
            return other;
    }
    return nullptr;
}

template<int Slot>
MethodPtr CheckStateMessage(MethodPtr, ClassPtr klass, Object*)
{
    static const char* const kNames[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove",
                                         "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit"};
    return FindStateMessage(klass, kNames[Slot - 21], Slot >= 26);
}

void MarkStateMachineBehaviour(MonoScriptCache* cache)
{
    ClassPtr smb = StateMachineBehaviourClass();
    if (cache == nullptr || cache->klass == nullptr || smb == nullptr || !cache->klass->IsSubclassOf(smb, false))
        return;
    cache->isStateMachineBehaviour = 1;
    if (ClassPtr shared = EngineClass("VivovEngine", "SharedBetweenAnimatorsAttribute"))
        cache->sharedBetweenAnimators = cache->klass->HasAttribute(shared) ? 1 : 0;
}
} // namespace

void SetScriptModuleHooks(const ScriptModuleHooks& hooks)
{
    g_Hooks = hooks;
}

const ScriptModuleHooks& GetScriptModuleHooks()
{
    return g_Hooks;
}

void RegisterStateMachineBehaviourMessageSlots()
{
    RegisterScriptMessageSlot(21, &CheckStateMessage<21>, "OnStateEnter");
    RegisterScriptMessageSlot(22, &CheckStateMessage<22>, "OnStateExit");
    RegisterScriptMessageSlot(23, &CheckStateMessage<23>, "OnStateUpdate");
    RegisterScriptMessageSlot(24, &CheckStateMessage<24>, "OnStateMove");
    RegisterScriptMessageSlot(25, &CheckStateMessage<25>, "OnStateIK");
    RegisterScriptMessageSlot(26, &CheckStateMessage<26>, "OnStateMachineEnter");
    RegisterScriptMessageSlot(27, &CheckStateMessage<27>, "OnStateMachineExit");
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        ScriptCacheCreatedCallbacks().Register(&MarkStateMachineBehaviour);
    }
}
