#include "game/framework/core/LocalizedTexts.h"

#include "game/framework/core/ComponentExtensions.h"
#include "game/services/text/Localization.h"
#include "platform/managed/Registration.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/FsmVariables.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace GameFramework
{
void LocalizedFsmString::Awake()
{
    ComponentExtensions::TryGetComponent<StateKit::StateKitFSM>(gameObject(), target);
}

void LocalizedFsmString::Start()
{
    Apply();
}

void LocalizedFsmString::Apply()
{
    Managed::String* text = nullptr;
    if (!GameServices::Localization::TryGetText(key, text))
        return;
    if (target == nullptr)
        Managed::RaiseNullReference();
    StateKit::FsmVariables* variables = target->get_FsmVariables();
    StateKit::NamedVariable* variable = variables != nullptr ? variables->FindVariable(variableName) : nullptr;
    if (variable == nullptr || variable->VariableType() != StateKit::FsmVariableType::String)
        Managed::RaiseNullReference();
    static_cast<StateKit::FsmStringVariable*>(variable)->set_Value(text);
}

void RegisterLocalizedTextClasses(Managed::Image* image)
{
    Managed::DefineClass<LocalizedFsmString>(image, "", "LocalizedFsmString")
        .Field("target", &LocalizedFsmString::target)
        .Field("variableName", &LocalizedFsmString::variableName)
        .Field("key", &LocalizedFsmString::key)
        .Method("Awake", &LocalizedFsmString::Awake)
        .Method("Start", &LocalizedFsmString::Start);
}
} // namespace GameFramework
