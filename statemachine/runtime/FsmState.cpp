// States, actions and the small records a machine is made of.

#include <string>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/Application.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace StateKit
{
using Managed::ArrayOf;
using Managed::List;
using Managed::ManagedObject;
using Managed::String;

// ---- transition, owner-default, target, event data ----------------------------------------------

FsmTransition::FsmTransition(const FsmTransition* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_FsmEvent = source->m_FsmEvent;
    m_ToState = source->m_ToState;
    m_LinkStyle = source->m_LinkStyle;
    m_LinkConstraint = source->m_LinkConstraint;
    m_ColorIndex = source->m_ColorIndex;
}

String* FsmTransition::get_EventName() const
{
    return m_FsmEvent == nullptr || m_FsmEvent->m_Name == nullptr ? String::Empty() : m_FsmEvent->m_Name;
}

void FsmTransition::set_ColorIndex(int32_t value)
{
    ArrayOf<VivovEngine::Color> colors = StateKitPrefs::get_Colors();
    int32_t last = colors != nullptr ? colors->GetLength() - 1 : 0;
    m_ColorIndex = static_cast<uint8_t>(value < 0 ? 0 : (value > last ? last : value));
}

bool FsmTransition::Equals(ManagedObject* other)
{
    auto* t = static_cast<FsmTransition*>(Managed::IsInstanceOf(other, Managed::ManagedClassOf<FsmTransition>::Get()));
    if (t == nullptr)
        return false;
    if (t == this)
        return true;
    return Managed::StringEquals(m_ToState, t->m_ToState) && Managed::StringEquals(get_EventName(), t->get_EventName());
}

FsmOwnerDefault::FsmOwnerDefault() : m_GameObject(Managed::New<FsmGameObjectVariable>(String::Empty())) {}

FsmOwnerDefault::FsmOwnerDefault(const FsmOwnerDefault* source)
{
    if (source == nullptr)
        return;
    m_OwnerOption = source->m_OwnerOption;
    if (source->m_GameObject != nullptr)
        m_GameObject = Managed::New<FsmGameObjectVariable>(source->m_GameObject);
    else
    {
        // A copy of nothing: no name, no flags, no value.
        m_GameObject = Managed::New<FsmGameObjectVariable>();
        m_GameObject->m_Name = nullptr;
        m_GameObject->m_Tooltip = nullptr;
    }
}

FsmEventTarget::FsmEventTarget()
{
    m_ExcludeSelf = Managed::New<FsmBoolVariable>();
    m_GameObject = Managed::New<FsmOwnerDefault>();
    m_MachineName = Managed::New<FsmStringVariable>();
    m_SendToChildren = Managed::New<FsmBoolVariable>();
}

FsmEventTarget::FsmEventTarget(const FsmEventTarget* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_Kind = source->m_Kind;
    m_ExcludeSelf = Managed::New<FsmBoolVariable>(source->m_ExcludeSelf);
    m_GameObject = Managed::New<FsmOwnerDefault>(source->m_GameObject);
    m_MachineName = Managed::New<FsmStringVariable>(source->m_MachineName);
    m_SendToChildren = Managed::New<FsmBoolVariable>(source->m_SendToChildren);
    m_Component = source->m_Component;
}

FsmEventTarget* FsmEventTarget::get_Shared()
{
    static FsmEventTarget* s_Shared = nullptr;
    if (s_Shared == nullptr)
        s_Shared = Managed::New<FsmEventTarget>();
    return s_Shared;
}

FsmEventData::FsmEventData(const FsmEventData* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    // Every field; the managed header is left as this object's own.
    m_SentByGameObject = source->m_SentByGameObject;
    m_SentByFsm = source->m_SentByFsm;
    m_SentByState = source->m_SentByState;
    m_SentByAction = source->m_SentByAction;
    m_BoolData = source->m_BoolData;
    m_IntData = source->m_IntData;
    m_FloatData = source->m_FloatData;
    m_Vector2Data = source->m_Vector2Data;
    m_Vector3Data = source->m_Vector3Data;
    m_StringData = source->m_StringData;
    m_QuaternionData = source->m_QuaternionData;
    m_RectData = source->m_RectData;
    m_ColorData = source->m_ColorData;
    m_ObjectData = source->m_ObjectData;
    m_GameObjectData = source->m_GameObjectData;
    m_MaterialData = source->m_MaterialData;
    m_TextureData = source->m_TextureData;
}

void FsmEventData::DebugLog()
{
    std::string machine = m_SentByFsm != nullptr ? Managed::ToUTF8(m_SentByFsm->m_Name) : "None";
    std::string state = m_SentByState != nullptr ? Managed::ToUTF8(m_SentByState->m_Name) : "None";
    std::string action = m_SentByAction != nullptr ? m_SentByAction->GetClass()->GetFullName() : "None";
    VivovEngine::Debug::Log(("Sent by machine: " + machine).c_str());
    VivovEngine::Debug::Log(("Sent by state: " + state).c_str());
    VivovEngine::Debug::Log(("Sent by action: " + action).c_str());
}

// ---- state -------------------------------------------------------------------------------------

FsmState::FsmState(Fsm* machine)
{
    m_Transitions = ArrayOf<FsmTransition*>::New(0);
    m_ActionData = Managed::New<FsmActionData>();
    m_Fsm = machine;
}

FsmState::FsmState(FsmState* source, bool)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_Fsm = source->get_Fsm();
    m_Name = source->m_Name;
    m_Description = source->m_Description;
    m_ColourIndex = source->m_ColourIndex;
    m_Position = source->m_Position;
    m_Breakpoint = source->m_Breakpoint;
    m_RunInSequence = source->m_RunInSequence;
    int32_t n = source->m_Transitions != nullptr ? source->m_Transitions->GetLength() : 0;
    m_Transitions = ArrayOf<FsmTransition*>::New(n);
    for (int32_t i = 0; i < n; ++i)
        m_Transitions->GetUnchecked(i) = Managed::New<FsmTransition>(source->m_Transitions->GetUnchecked(i));
    m_ActionData = Managed::New<FsmActionData>(source->m_ActionData);
}

Fsm* FsmState::get_Fsm()
{
    if (m_Fsm == nullptr)
        VivovEngine::Debug::LogError(("The state \"" + Managed::ToUTF8(m_Name) + "\" has no machine.").c_str());
    return m_Fsm;
}

void FsmState::set_Fsm(Fsm* machine)
{
    if (machine == nullptr)
        VivovEngine::Debug::LogWarning(("The state \"" + Managed::ToUTF8(m_Name) + "\" was given no machine.").c_str());
    m_Fsm = machine;
}

String* FsmState::get_Description()
{
    if (m_Description == nullptr)
        m_Description = String::Empty();
    return m_Description;
}

void FsmState::set_Position(VivovEngine::Rect r)
{
    if (r.m_XMin != r.m_XMin || r.m_YMin != r.m_YMin)
        return;
    m_Position = r;
}

ArrayOf<FsmAction*> FsmState::get_Actions()
{
    if (m_Fsm == nullptr)
        VivovEngine::Debug::LogError(("The state \"" + Managed::ToUTF8(m_Name) + "\" has no machine.").c_str());
    if (m_Actions == nullptr)
    {
        if (m_ActionData == nullptr)
            m_ActionData = Managed::New<FsmActionData>();
        m_Actions = m_ActionData->LoadActions(this);
    }
    return m_Actions;
}

void FsmState::SetActions(ArrayOf<FsmAction*> actions)
{
    if (m_ActionData == nullptr)
        m_ActionData = Managed::New<FsmActionData>();
    m_ActionData->SetCodeActions(actions);
    m_Actions = actions;
}

List<FsmAction*>* FsmState::get_ActiveActions()
{
    if (m_ActiveActions == nullptr)
        m_ActiveActions = List<FsmAction*>::New();
    return m_ActiveActions;
}

List<FsmAction*>* FsmState::get_FinishedActions()
{
    if (m_FinishedActions == nullptr)
        m_FinishedActions = List<FsmAction*>::New();
    return m_FinishedActions;
}

void FsmState::LoadActions()
{
    if (m_ActionData == nullptr)
        m_ActionData = Managed::New<FsmActionData>();
    m_Actions = m_ActionData->LoadActions(this);
}

void FsmState::SaveActions()
{
    if (m_Actions != nullptr && m_ActionData != nullptr)
        m_ActionData->SaveActions(this, m_Actions);
}

void FsmState::Enter()
{
    ++m_EnterCount;
    if (m_EnterCount > m_MaxEnterCount)
        m_MaxEnterCount = m_EnterCount;
    m_Active = true;
    m_Finished = false;
    get_FinishedActions()->Clear();
    m_RealStartTime = FsmClock::get_RealtimeSinceStartup();
    m_TimeInState = 0.0f;
    get_ActiveActions()->Clear();
    if (ActivateActions(0))
        CheckAllActionsFinished();
}

bool FsmState::ActivateActions(int32_t startIndex)
{
    for (int32_t i = startIndex; i < get_Actions()->GetLength(); ++i)
    {
        m_CurrentActionIndex = i;
        FsmAction* action = get_Actions()->GetUnchecked(i);
        if (action == nullptr)
            Managed::RaiseNullReference();
        if (!action->m_Enabled)
        {
            action->m_Active = false;
            action->m_Finished = true;
            continue;
        }
        m_CurrentAction = action;
        action->m_Active = true;
        action->m_Finished = false;
        action->Bind(this);
        action->m_Entered = true;
        action->Enter();
        if (!action->m_Finished)
            get_ActiveActions()->Add(action);
        if (m_Fsm->m_PendingState != nullptr)
            return false;
        if (!action->m_Finished && m_RunInSequence)
            return false;
    }
    return true;
}

void FsmState::CheckAllActionsFinished()
{
    if (m_Finished || !m_Active || m_Fsm->m_PendingState != nullptr)
        return;
    RemoveFinishedActions();
    if (get_ActiveActions()->GetCount() != 0)
        return;
    if (m_RunInSequence)
    {
        ++m_CurrentActionIndex;
        if (m_CurrentActionIndex < get_Actions()->GetLength() && !ActivateActions(m_CurrentActionIndex))
            return;
    }
    m_Finished = true;
    m_Fsm->EventToTarget(FsmEvent::Finished());
}

void FsmState::RemoveFinishedActions()
{
    List<FsmAction*>* finished = get_FinishedActions();
    List<FsmAction*>* active = get_ActiveActions();
    for (int32_t i = 0; i < finished->GetCount(); ++i)
        active->Remove(finished->Get(i));
    finished->Clear();
}

template<class F>
void FsmState::WalkActiveActions(F&& call)
{
    List<FsmAction*>* active = get_ActiveActions();
    // The count is read again on every step: actions may be added while the walk runs.
    for (int32_t i = 0; i < active->GetCount(); ++i)
    {
        FsmAction* action = active->Get(i);
        action->Bind(this);
        call(action);
    }
}

void FsmState::UpdateStep()
{
    if (m_Finished)
        return;
    m_TimeInState += VivovEngine::Time::deltaTime();
    WalkActiveActions([](FsmAction* a) { a->UpdateStep(); });
    CheckAllActionsFinished();
}

void FsmState::FixedUpdateStep()
{
    WalkActiveActions([](FsmAction* a) { a->FixedUpdateStep(); });
    CheckAllActionsFinished();
}

void FsmState::LateUpdateStep()
{
    WalkActiveActions([](FsmAction* a) { a->LateUpdateStep(); });
    CheckAllActionsFinished();
}

void FsmState::GuiStep()
{
    WalkActiveActions([](FsmAction* a) { a->GuiStep(); });
    RemoveFinishedActions();
}

bool FsmState::HandleEvent(FsmEvent* event)
{
    // Only the last action's answer counts.
    bool handled = false;
    WalkActiveActions([&](FsmAction* a) { handled = a->HandleEvent(event); });
    return handled || m_Fsm->m_PendingState != nullptr;
}

void FsmState::Exit()
{
    m_Active = false;
    m_Finished = false;
    ArrayOf<FsmAction*> actions = get_Actions();
    for (int32_t i = 0; i < actions->GetLength(); ++i)
    {
        FsmAction* action = actions->GetUnchecked(i);
        if (action == nullptr)
            Managed::RaiseNullReference();
        if (!action->m_Entered)
            continue;
        m_CurrentAction = action;
        action->Bind(this);
        action->Exit();
    }
}

template<class F>
bool FsmState::ForwardCallback(F&& call)
{
    WalkActiveActions(call);
    RemoveFinishedActions();
    return m_Fsm->m_PendingState != nullptr;
}

bool FsmState::CollisionEntered(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->CollisionEntered(c); }); }
bool FsmState::CollisionStaying(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->CollisionStaying(c); }); }
bool FsmState::CollisionExited(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->CollisionExited(c); }); }
bool FsmState::TriggerEntered(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->TriggerEntered(c); }); }
bool FsmState::TriggerStaying(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->TriggerStaying(c); }); }
bool FsmState::TriggerExited(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->TriggerExited(c); }); }
bool FsmState::ParticleCollided(VivovEngine::GameObject* go) { return ForwardCallback([go](FsmAction* a) { a->ParticleCollided(go); }); }
bool FsmState::CollisionEntered2D(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->CollisionEntered2D(c); }); }
bool FsmState::CollisionStaying2D(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->CollisionStaying2D(c); }); }
bool FsmState::CollisionExited2D(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->CollisionExited2D(c); }); }
bool FsmState::TriggerEntered2D(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->TriggerEntered2D(c); }); }
bool FsmState::TriggerStaying2D(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->TriggerStaying2D(c); }); }
bool FsmState::TriggerExited2D(ManagedObject* c) { return ForwardCallback([c](FsmAction* a) { a->TriggerExited2D(c); }); }
bool FsmState::ControllerColliderHit(ManagedObject* h) { return ForwardCallback([h](FsmAction* a) { a->ControllerColliderHit(h); }); }
bool FsmState::JointBroken(float f) { return ForwardCallback([f](FsmAction* a) { a->JointBroken(f); }); }
bool FsmState::JointBroken2D(ManagedObject* j) { return ForwardCallback([j](FsmAction* a) { a->JointBroken2D(j); }); }
bool FsmState::AnimatorMoved() { return ForwardCallback([](FsmAction* a) { a->AnimatorMoved(); }); }
bool FsmState::AnimatorIk(int32_t layer) { return ForwardCallback([layer](FsmAction* a) { a->AnimatorIk(layer); }); }

// ---- action ------------------------------------------------------------------------------------

void FsmAction::Bind(FsmState* state)
{
    m_State = state;
    if (state == nullptr)
        Managed::RaiseNullReference();
    m_Fsm = state->get_Fsm();
    if (m_Fsm == nullptr)
        Managed::RaiseNullReference();
    m_OwnerGameObject = m_Fsm->get_OwnerGameObject();
    m_Owner = m_Fsm->get_MachineComponent();
}

void FsmAction::Finish()
{
    if (m_Finished)
        return;
    m_Active = false;
    m_Finished = true;
    if (m_State == nullptr)
        Managed::RaiseNullReference();
    m_State->FinishAction(this);
}

VivovEngine::Coroutine* FsmAction::StartCoroutine(ManagedObject* routine)
{
    if (m_Owner == nullptr)
        Managed::RaiseNullReference();
    static String* s_Runner = nullptr;
    if (s_Runner == nullptr)
        s_Runner = String::New(StateKitFSM::kCoroutineRunnerName);
    return m_Owner->StartCoroutine(s_Runner, routine);
}

void FsmAction::StopCoroutine(VivovEngine::Coroutine* handle)
{
    if (m_Owner == nullptr)
        Managed::RaiseNullReference();
    m_Owner->VivovEngine::MonoBehaviour::StopCoroutine(handle);
}

namespace
{
void ActionLog(FsmAction* action, FsmLogEntryKind kind, String* text)
{
    if (!FsmLog::s_LoggingEnabled || action->m_Fsm == nullptr)
        return;
    action->m_Fsm->get_Log()->LogAction(kind, text, false);
}
} // namespace

void FsmAction::Log(String* text) { ActionLog(this, FsmLogEntryKind::Info, text); }
void FsmAction::LogWarning(String* text) { ActionLog(this, FsmLogEntryKind::Warning, text); }
void FsmAction::LogError(String* text) { ActionLog(this, FsmLogEntryKind::Error, text); }

bool FsmAction::TagMatches(FsmStringVariable* tag, VivovEngine::GameObject* go)
{
    if (tag == nullptr || tag->IsNone() || tag->m_Value == nullptr || tag->m_Value->GetLength() == 0)
        return true;
    if (go == nullptr)
        Managed::RaiseNullReference();
    return go->CompareTag(tag->get_Value());
}

bool FsmAction::TagMatches(FsmStringVariable* tag, VivovEngine::Component* component)
{
    if (tag == nullptr || tag->IsNone() || tag->m_Value == nullptr || tag->m_Value->GetLength() == 0)
        return true;
    if (component == nullptr)
        Managed::RaiseNullReference();
    return component->gameObject()->CompareTag(tag->get_Value());
}

namespace
{
bool TagMatchesObject(FsmStringVariable* tag, VivovEngine::GameObject* go)
{
    if (go == nullptr)
        Managed::RaiseNullReference();
    return go->CompareTag(tag->get_Value());
}

bool TagIsEmpty(const FsmStringVariable* tag)
{
    return tag == nullptr || tag->IsNone() || tag->m_Value == nullptr || tag->m_Value->GetLength() == 0;
}
} // namespace

bool FsmAction::TagMatchesCollision(FsmStringVariable* tag, ManagedObject* collision)
{
    if (TagIsEmpty(tag))
        return true;
    auto reader = GetFsmPhysicsRecordReaders().collisionGameObject;
    return TagMatchesObject(tag, reader != nullptr ? reader(collision) : nullptr);
}

bool FsmAction::TagMatchesCollision2D(FsmStringVariable* tag, ManagedObject* collision)
{
    if (TagIsEmpty(tag))
        return true;
    auto reader = GetFsmPhysicsRecordReaders().collision2DGameObject;
    return TagMatchesObject(tag, reader != nullptr ? reader(collision) : nullptr);
}

bool FsmAction::TagMatchesControllerHit(FsmStringVariable* tag, ManagedObject* hit)
{
    if (TagIsEmpty(tag))
        return true;
    auto reader = GetFsmPhysicsRecordReaders().controllerHitCollider;
    VivovEngine::Component* collider = reader != nullptr ? reader(hit) : nullptr;
    return TagMatchesObject(tag, collider != nullptr ? collider->gameObject() : nullptr);
}

// ---- template ------------------------------------------------------------------------------------

void FsmTemplate::OnEnable()
{
    if (m_Machine != nullptr)
        m_Machine->m_OwningTemplate = this;
}

} // namespace StateKit
