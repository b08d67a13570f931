#include "statemachine/runtime/Fsm.h"

#include <string>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/Transform.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace StateKit
{
using Managed::ArrayOf;
using Managed::List;
using Managed::ManagedObject;
using Managed::String;
using VivovEngine::GameObject;

FsmEventData* Fsm::s_EventData = nullptr;
GameObject* Fsm::s_LastReleasedObject = nullptr;
bool Fsm::s_BreakpointsEnabled = false;
bool Fsm::s_IsBreak = false;
Fsm* Fsm::s_BreakMachine = nullptr;
FsmState* Fsm::s_BreakState = nullptr;
bool Fsm::s_BreakpointReached = false;
bool Fsm::s_ErrorBreak = false;
String* Fsm::s_LastError = nullptr;
bool Fsm::s_StepToNextState = false;
Fsm* Fsm::s_StepFsm = nullptr;
FsmEventTarget* Fsm::s_DefaultTarget = nullptr;

namespace
{
// The last 2D ray-cast hit per machine; made on the first record.
Managed::Dictionary<Fsm*, ManagedObject*>* s_RaycastHits2D = nullptr;

bool IsAlive(const VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o);
}

FsmEventTarget* DefaultTarget()
{
    if (Fsm::s_DefaultTarget == nullptr)
        Fsm::s_DefaultTarget = Managed::New<FsmEventTarget>();
    return Fsm::s_DefaultTarget;
}

List<FsmDelayedEvent*>* EnsureList(List<FsmDelayedEvent*>*& list)
{
    if (list == nullptr)
        list = List<FsmDelayedEvent*>::New();
    return list;
}

void LogConsoleError(const std::string& text)
{
    VivovEngine::Debug::LogError(text.c_str());
}
} // namespace

FsmPhysicsRecordReaders& GetFsmPhysicsRecordReaders()
{
    static FsmPhysicsRecordReaders s_Readers;
    return s_Readers;
}

GameObject* GameObjectOfComponent(ManagedObject* component)
{
    auto* c = static_cast<VivovEngine::Component*>(
        Managed::IsInstanceOf(component, Managed::ManagedClassOf<VivovEngine::Component>::Get()));
    return IsAlive(c) ? c->gameObject() : nullptr;
}

FsmEventData* Fsm::get_EventData()
{
    if (s_EventData == nullptr)
        s_EventData = Managed::New<FsmEventData>();
    return s_EventData;
}

VivovEngine::Color Fsm::StateColor(int32_t index)
{
    static const float kColors[8][3] = {{0.5f, 0.5f, 0.5f},
                                        {139 / 255.0f, 171 / 255.0f, 240 / 255.0f},
                                        {62 / 255.0f, 194 / 255.0f, 176 / 255.0f},
                                        {110 / 255.0f, 194 / 255.0f, 62 / 255.0f},
                                        {255 / 255.0f, 223 / 255.0f, 48 / 255.0f},
                                        {255 / 255.0f, 141 / 255.0f, 48 / 255.0f},
                                        {194 / 255.0f, 62 / 255.0f, 64 / 255.0f},
                                        {139 / 255.0f, 62 / 255.0f, 194 / 255.0f}};
    const float* c = kColors[index & 7];
    return VivovEngine::Color{c[0], c[1], c[2], 1.0f};
}

// ---- construction -----------------------------------------------------------------------------

Fsm::Fsm()
{
    m_Name = String::New(kDefaultName);
    m_States = ArrayOf<FsmState*>::New(1);
    m_Events = ArrayOf<FsmEvent*>::New(0);
    m_GlobalTransitions = ArrayOf<FsmTransition*>::New(0);
    m_Variables = Managed::New<FsmVariables>();
    m_Description = String::Empty();
    m_NoteText = String::Empty();
    m_ListedEvents = List<FsmEvent*>::New();
    m_DelayedEvents = List<FsmDelayedEvent*>::New();
    m_DelayedSnapshot = List<FsmDelayedEvent*>::New();
    m_DelayedSent = List<FsmDelayedEvent*>::New();
    m_ActiveStateName = String::Empty();
}

Fsm::Fsm(Fsm* source, FsmVariables* overrides) : Fsm()
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_DataVersion = source->m_DataVersion;
    m_Owner = source->m_Owner;
    m_Name = source->m_Name;
    m_StartState = source->m_StartState;
    m_Description = source->m_Description;
    m_ExtraText = source->m_ExtraText;
    m_ShowStateLabel = source->m_ShowStateLabel;
    m_LoopLimitOverride = source->m_LoopLimitOverride;
    m_NoteText = source->m_NoteText;
    m_RestartOnEnable = source->m_RestartOnEnable;
    m_LogVariableSnapshots = source->m_LogVariableSnapshots;
    m_EnableBreakpoints = source->m_EnableBreakpoints;
    int32_t n = source->m_States != nullptr ? source->m_States->GetLength() : 0;
    m_States = ArrayOf<FsmState*>::New(n);
    for (int32_t i = 0; i < n; ++i)
    {
        FsmState* s = source->m_States->GetUnchecked(i);
        s->set_Fsm(source);
        m_States->GetUnchecked(i) = Managed::New<FsmState>(s, true);
    }
    int32_t e = source->m_Events != nullptr ? source->m_Events->GetLength() : 0;
    m_Events = ArrayOf<FsmEvent*>::New(e);
    for (int32_t i = 0; i < e; ++i)
        m_Events->GetUnchecked(i) = FsmEvent::Copy(source->m_Events->GetUnchecked(i));
    if (source->m_ListedEvents != nullptr)
        for (int32_t i = 0; i < source->m_ListedEvents->GetCount(); ++i)
            m_ListedEvents->Add(FsmEvent::Copy(source->m_ListedEvents->Get(i)));
    int32_t g = source->m_GlobalTransitions != nullptr ? source->m_GlobalTransitions->GetLength() : 0;
    m_GlobalTransitions = ArrayOf<FsmTransition*>::New(g);
    for (int32_t i = 0; i < g; ++i)
        m_GlobalTransitions->GetUnchecked(i) = Managed::New<FsmTransition>(source->m_GlobalTransitions->GetUnchecked(i));
    m_Variables = Managed::New<FsmVariables>(source->m_Variables);
    if (overrides != nullptr)
        m_Variables->OverrideVariableValues(overrides);
}

Fsm* Fsm::NewMachine()
{
    Fsm* f = Managed::New<Fsm>();
    f->m_DataVersion = 2;
    return f;
}

void Fsm::ResetKeepName(VivovEngine::MonoBehaviour* owner)
{
    m_DataVersion = 2;
    m_Owner = owner;
    m_Description = String::Empty();
    m_ExtraText = String::Empty();
    m_GlobalTransitions = ArrayOf<FsmTransition*>::New(0);
    m_Events = ArrayOf<FsmEvent*>::New(0);
    m_Variables = Managed::New<FsmVariables>();
    FsmState* state = Managed::New<FsmState>(this);
    state->m_Name = String::New(kDefaultStateName);
    state->m_Position = VivovEngine::Rect(50.0f, 100.0f, 100.0f, 16.0f);
    m_States = ArrayOf<FsmState*>::New(1);
    m_States->GetUnchecked(0) = state;
    m_StartState = state->m_Name;
}

void Fsm::Reset(VivovEngine::MonoBehaviour* owner)
{
    ResetKeepName(owner);
    m_Name = String::New(kDefaultName);
    m_LogVariableSnapshots = false;
    m_EnableBreakpoints = true;
}

// ---- initialisation and lifecycle --------------------------------------------------------------------

void Fsm::Init(VivovEngine::MonoBehaviour* owner)
{
    m_Owner = owner;
    InitData();
    if (!m_Preprocessed)
        Preprocess();
    AwakeActions();
}

void Fsm::Reinitialize(VivovEngine::MonoBehaviour* owner)
{
    ResetEventHandlerFlags();
    m_Owner = owner;
    if (FsmGlobals::s_ForcePlayingMode)
        m_Initialized = false;
    InitData();
    Preprocess();
}

void Fsm::InitData()
{
    if (m_DataVersion == 0)
    {
        // Every state's action data holds the newer layout here, so the derived version is 2.
        m_DataVersion = 2;
        if (!FsmGlobals::s_ForcePlayingMode)
            m_UpgradePending = true;
    }
    if (m_Initialized)
        return;
    m_Initialized = true;
    if (m_Events == nullptr)
        m_Events = ArrayOf<FsmEvent*>::New(0);
    for (int32_t i = 0; i < m_Events->GetLength(); ++i)
        m_Events->GetUnchecked(i) = FsmEvent::GetFsmEventLike(m_Events->GetUnchecked(i));
    if (m_ListedEvents != nullptr)
        for (int32_t i = 0; i < m_ListedEvents->GetCount(); ++i)
            m_ListedEvents->Set(i, FsmEvent::GetFsmEventLike(m_ListedEvents->Get(i)));
    auto* scratch = List<FsmEvent*>::New(m_Events->GetLength());
    for (FsmEvent* e : *m_Events)
        scratch->Add(e);
    auto bind = [this](FsmTransition* t) {
        if (t->m_ToState != nullptr && t->m_ToState->GetLength() != 0)
            t->m_ToFsmState = GetState(t->m_ToState);
        String* eventName = t->get_EventName();
        if (eventName->GetLength() != 0)
            t->m_FsmEvent = FsmEvent::GetFsmEvent(eventName);
    };
    if (m_States != nullptr)
        for (int32_t i = 0; i < m_States->GetLength(); ++i)
        {
            FsmState* state = m_States->GetUnchecked(i);
            if (state == nullptr)
                continue;
            state->set_Fsm(this);
            state->LoadActions();
            if (state->m_Transitions != nullptr)
                for (FsmTransition* t : *state->m_Transitions)
                    bind(t);
        }
    if (m_GlobalTransitions != nullptr)
        for (FsmTransition* t : *m_GlobalTransitions)
        {
            bind(t);
            if (t->m_FsmEvent != nullptr && !FsmEvent::ListHasName(scratch, t->m_FsmEvent->m_Name))
                scratch->Add(t->m_FsmEvent);
        }
    m_Events = scratch->ToArray();
    // The data-upgrade hook exists only in the authoring tools: nothing to run in the player.
    m_UpgradePending = false;
}

void Fsm::ForceInitData()
{
    m_Initialized = false;
    InitData();
}

void Fsm::Preprocess()
{
    if (m_States != nullptr)
        for (int32_t i = 0; i < m_States->GetLength(); ++i)
        {
            FsmState* state = m_States->GetUnchecked(i);
            if (state == nullptr)
                continue;
            ArrayOf<FsmAction*> actions = state->get_Actions();
            for (int32_t j = 0; j < actions->GetLength(); ++j)
            {
                actions->GetUnchecked(j)->Bind(state);
                actions->GetUnchecked(j)->Prepare();
            }
        }
    UpdateEventHandlerFlags();
    m_Preprocessed = true;
}

void Fsm::AwakeActions()
{
    if (m_States != nullptr)
        for (int32_t i = 0; i < m_States->GetLength(); ++i)
        {
            FsmState* state = m_States->GetUnchecked(i);
            if (state == nullptr)
                continue;
            ArrayOf<FsmAction*> actions = state->get_Actions();
            for (int32_t j = 0; j < actions->GetLength(); ++j)
            {
                actions->GetUnchecked(j)->Bind(state);
                actions->GetUnchecked(j)->MachineInitialized();
            }
        }
    if (!m_Preprocessed)
        UpdateEventHandlerFlags();
}

void Fsm::OnEnable()
{
    m_Finished = false;
    if (m_HandleLevelLoaded)
    {
        if (m_SceneLoadedHandler == nullptr)
            m_SceneLoadedHandler = VivovEngine::SceneManagement::SceneManager::SceneLoadedCallback::Create(this, &Fsm::OnSceneLoaded);
        auto* handler = static_cast<VivovEngine::SceneManagement::SceneManager::SceneLoadedCallback*>(m_SceneLoadedHandler);
        VivovEngine::SceneManagement::SceneManager::remove_sceneLoaded(handler);
        VivovEngine::SceneManagement::SceneManager::add_sceneLoaded(handler);
    }
    if (get_ActiveState() != nullptr && !m_RestartOnEnable)
        return;
    set_ActiveState(GetState(m_StartState));
    m_ActiveStateEntered = false;
    if (m_Started)
        Start();
}

void Fsm::Start()
{
    if (FsmLog::s_LoggingEnabled)
        get_Log()->LogStart(get_ActiveState());
    m_Started = true;
    m_Finished = false;
    int32_t noted = FsmExecutionStack::get_Count();
    FsmExecutionStack::Push(this);
    if (get_ActiveState() == nullptr)
    {
        set_ActiveState(GetState(m_StartState));
        m_ActiveStateEntered = false;
    }
    FsmState* active = get_ActiveState();
    if (s_BreakpointsEnabled && m_EnableBreakpoints && active != nullptr && active->m_Breakpoint)
    {
        m_ActiveStateEntered = false;
        EnterBreak();
    }
    else
    {
        m_PendingState = active;
        ApplyStateChanges();
    }
    FsmExecutionStack::Pop();
    CheckStackBalance(noted);
}

void Fsm::CheckStackBalance(int32_t noted)
{
    int32_t now = FsmExecutionStack::get_Count();
    if (now != noted)
        LogConsoleError("The machine execution stack is unbalanced by " + std::to_string(now - noted) + ".");
}

void Fsm::OnDisable()
{
    Deactivate();
    if (m_HandleLevelLoaded && m_SceneLoadedHandler != nullptr)
        VivovEngine::SceneManagement::SceneManager::remove_sceneLoaded(static_cast<VivovEngine::SceneManagement::SceneManager::SceneLoadedCallback*>(m_SceneLoadedHandler));
}

void Fsm::Deactivate()
{
    if (m_RestartOnEnable)
        Stop();
    m_Finished = true;
    if (FsmLog::s_LoggingEnabled)
        get_Log()->LogStop();
}

void Fsm::Stop()
{
    FsmExecutionStack::Push(this);
    FsmState* active = get_ActiveState();
    if (active != nullptr && m_ActiveStateEntered)
        ExitState(active);
    set_ActiveState(nullptr);
    m_LastTransition = nullptr;
    s_IsBreak = false;
    FsmExecutionStack::Pop();
}

void Fsm::OnDestroy()
{
    if (m_SubMachines != nullptr)
    {
        for (int32_t i = 0; i < m_SubMachines->GetCount(); ++i)
            m_SubMachines->Get(i)->OnDestroy();
        m_SubMachines->Clear();
    }
    if (s_EventData != nullptr && s_EventData->m_SentByFsm == this)
        s_EventData = Managed::New<FsmEventData>();
    if (m_Log != nullptr)
        m_Log->Remove();
    if (s_RaycastHits2D != nullptr)
        s_RaycastHits2D->Remove(this);
    m_Owner = nullptr;
}

// ---- queries ----------------------------------------------------------------------------------

bool Fsm::get_IsActive()
{
    return IsAlive(m_Owner) && IsAlive(m_Owner->gameObject()) && !m_Finished && get_ActiveState() != nullptr;
}

FsmState* Fsm::get_ActiveState()
{
    if (m_ActiveState == nullptr && m_ActiveStateName != nullptr && m_ActiveStateName->GetLength() != 0)
        m_ActiveState = GetState(m_ActiveStateName);
    return m_ActiveState;
}

void Fsm::set_ActiveState(FsmState* state)
{
    m_ActiveState = state;
    m_ActiveStateName = state != nullptr ? state->m_Name : String::Empty();
}

FsmState* Fsm::GetState(String* name)
{
    if (m_States == nullptr)
        return nullptr;
    for (FsmState* s : *m_States)
        if (s != nullptr && Managed::StringEquals(s->m_Name, name))
            return s;
    return nullptr;
}

int32_t Fsm::GetStateIndex(FsmState* state)
{
    if (state == nullptr || m_States == nullptr)
        return -1;
    for (int32_t i = 0; i < m_States->GetLength(); ++i)
        if (m_States->GetUnchecked(i) != nullptr && Managed::StringEquals(m_States->GetUnchecked(i)->m_Name, state->m_Name))
            return i;
    LogConsoleError("The state \"" + Managed::ToUTF8(state->m_Name) + "\" is not a state of the machine \"" + Managed::ToUTF8(m_Name) + "\".");
    return -1;
}

bool Fsm::HasEvent(String* name)
{
    if (name == nullptr || name->GetLength() == 0)
        return false;
    return FsmEvent::ListHasName(m_Events, name);
}

String* Fsm::get_OwnerName()
{
    return IsAlive(m_Owner) ? m_Owner->name() : String::Empty();
}

GameObject* Fsm::get_OwnerGameObject()
{
    return IsAlive(m_Owner) ? m_Owner->gameObject() : nullptr;
}

String* Fsm::get_GameObjectName()
{
    return IsAlive(m_Owner) ? m_Owner->gameObject()->name() : String::New("[none]");
}

ManagedObject* Fsm::get_OwnerObject()
{
    if (IsAlive(m_OwningTemplate))
        return m_OwningTemplate;
    return m_Owner;
}

StateKitFSM* Fsm::get_MachineComponent()
{
    return static_cast<StateKitFSM*>(Managed::IsInstanceOf(m_Owner, Managed::ManagedClassOf<StateKitFSM>::Get()));
}

FsmTemplate* Fsm::get_Template()
{
    if (m_Owner == nullptr)
        return nullptr;
    return static_cast<StateKitFSM*>(Managed::CastTo(m_Owner, Managed::ManagedClassOf<StateKitFSM>::Get()))->m_FsmTemplate;
}

String* Fsm::get_GuiLabel()
{
    return String::New(Managed::ToUTF8(get_OwnerName()) + " : " + Managed::ToUTF8(m_Name));
}

Fsm* Fsm::RootOf(Fsm* machine)
{
    while (machine != nullptr && machine->m_Host != nullptr)
        machine = machine->m_Host;
    return machine;
}

Fsm* Fsm::get_Root()
{
    if (m_RootCache == nullptr)
        m_RootCache = RootOf(this);
    return m_RootCache;
}

FsmLog* Fsm::get_Log()
{
    if (m_Log == nullptr)
        m_Log = FsmLog::GetLog(this);
    return m_Log;
}

List<Fsm*>* Fsm::get_SubMachines()
{
    if (m_SubMachines == nullptr)
        m_SubMachines = List<Fsm*>::New();
    return m_SubMachines;
}

Fsm* Fsm::CreateSubMachine(FsmTemplateRunner* runner)
{
    if (runner == nullptr)
        Managed::RaiseNullReference();
    Fsm* copy = runner->InstantiateFsm();
    copy->m_Host = this;
    copy->Init(m_Owner);
    runner->m_Identifier = get_SubMachines()->GetCount();
    get_SubMachines()->Add(copy);
    return copy;
}

Fsm* Fsm::GetSubMachine(String* name)
{
    List<Fsm*>* subs = get_SubMachines();
    for (int32_t i = 0; i < subs->GetCount(); ++i)
        if (Managed::StringEquals(subs->Get(i)->m_Name, name))
            return subs->Get(i);
    return nullptr;
}

List<Fsm*>* Fsm::get_AllMachines()
{
    auto* result = List<Fsm*>::New();
    List<StateKitFSM*>* live = StateKitFSM::get_LiveComponents();
    for (int32_t i = 0; i < live->GetCount(); ++i)
    {
        StateKitFSM* c = live->Get(i);
        if (IsAlive(c) && c->m_Fsm != nullptr)
            result->Add(c->m_Fsm);
    }
    return result;
}

List<Fsm*>* Fsm::get_SortedMachineList()
{
    List<Fsm*>* machines = get_AllMachines();
    machines->Sort([](Fsm* a, Fsm* b) { return a->CompareTo(b) < 0; });
    return machines;
}

String* Fsm::GetFullLabel(Fsm* machine)
{
    return machine == nullptr ? String::New("[none]") : machine->get_GuiLabel();
}

int32_t Fsm::CompareTo(ManagedObject* other)
{
    auto* f = static_cast<Fsm*>(Managed::IsInstanceOf(other, Managed::ManagedClassOf<Fsm>::Get()));
    if (f == nullptr)
        return 0;
    // Invariant culture stands in for the current one.
    int32_t c = Managed::StringOps::CompareOrdinal(get_GuiLabel(), f->get_GuiLabel());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

String* Fsm::get_OwnerDebugName()
{
    if (StateKitFSM::s_Deserializing)
        return String::Empty();
    return m_Owner == nullptr ? String::New("[none]") : get_OwnerName();
}

void Fsm::RecordLastRaycastHit2D(Fsm* machine, ManagedObject* hit)
{
    if (s_RaycastHits2D == nullptr)
        s_RaycastHits2D = Managed::Dictionary<Fsm*, ManagedObject*>::New();
    s_RaycastHits2D->Set(machine, hit);
}

ManagedObject* Fsm::GetLastRaycastHit2D(Fsm* machine)
{
    ManagedObject* hit = nullptr;
    if (s_RaycastHits2D != nullptr && machine != nullptr)
        s_RaycastHits2D->TryGetValue(machine, hit);
    return hit;
}

void Fsm::UpdateDataVersion()
{
    m_DataVersion = 2;
    SaveActions();
}

void Fsm::SaveActions()
{
    if (m_States != nullptr)
        for (FsmState* s : *m_States)
            if (s != nullptr)
                s->SaveActions();
}

void Fsm::Lock(String* key)
{
    if (m_EditLocked)
        return;
    m_EditLockKey = key;
    m_EditLocked = true;
}

void Fsm::Unlock(String* key)
{
    if (m_EditLockKey == nullptr || m_EditLockKey->GetLength() == 0 || Managed::StringEquals(m_EditLockKey, key))
        m_EditLocked = false;
}

// ---- event processing and switching ---------------------------------------------------------------

void Fsm::ProcessEvent(FsmEvent* event, FsmEventData* data)
{
    if (!get_IsActive())
        return;
    if (FsmEvent::IsNullOrEmpty(event))
        return;
    if (!m_Started)
    {
        Start();
        if (!get_IsActive())
            return;
    }
    if (data != nullptr)
        CopySenderInfo(data);
    FsmExecutionStack::Push(this);
    FsmState* active = get_ActiveState();
    if (active->HandleEvent(event))
    {
        FsmExecutionStack::Pop();
        return;
    }
    bool taken = false;
    if (m_GlobalTransitions != nullptr)
        for (int32_t i = 0; i < m_GlobalTransitions->GetLength() && !taken; ++i)
        {
            FsmTransition* t = m_GlobalTransitions->GetUnchecked(i);
            if (t->m_FsmEvent != event)
                continue;
            if (FsmLog::s_LoggingEnabled)
                get_Log()->LogEvent(event, get_ActiveState());
            taken = TakeTransition(t, true);
        }
    if (!taken && (active = get_ActiveState()) != nullptr && active->m_Transitions != nullptr)
        for (int32_t i = 0; i < active->m_Transitions->GetLength() && !taken; ++i)
        {
            FsmTransition* t = active->m_Transitions->GetUnchecked(i);
            if (t->m_FsmEvent != event)
                continue;
            if (FsmLog::s_LoggingEnabled)
                get_Log()->LogEvent(event, get_ActiveState());
            taken = TakeTransition(t, false);
        }
    FsmExecutionStack::Pop();
}

bool Fsm::TakeTransition(FsmTransition* transition, bool isGlobal)
{
    if (transition->m_ToFsmState == nullptr)
        return false;
    m_LastTransition = transition;
    if (FsmGlobals::s_IsEditor)
        get_Log()->LogTransition(isGlobal ? nullptr : get_ActiveState(), transition);
    m_PendingState = transition->m_ToFsmState;
    // A machine that sent the event to itself switches after its running callback.
    if (get_EventData()->m_SentByFsm != this)
        ApplyStateChanges();
    return true;
}

void Fsm::ApplyStateChanges()
{
    while (m_PendingState != nullptr && !s_IsBreak)
        SwitchState(m_PendingState);
    if (m_States != nullptr)
        for (FsmState* s : *m_States)
            if (s != nullptr)
                s->ResetEnterCount();
}

void Fsm::SwitchState(FsmState* state)
{
    if (state == nullptr)
        return;
    FsmState* active = get_ActiveState();
    if (active != nullptr && m_ActiveStateEntered)
        ExitState(active);
    set_ActiveState(state);
    if (s_BreakpointsEnabled && m_EnableBreakpoints && state->m_Breakpoint)
    {
        m_ActiveStateEntered = false;
        m_PendingState = nullptr;
        EnterBreak();
        return;
    }
    if (!s_StepToNextState || (s_StepFsm != nullptr && s_StepFsm != this))
    {
        EnterState(state);
        return;
    }
    m_ActiveStateEntered = false;
    m_PendingState = nullptr;
    EnterBreak();
}

void Fsm::GotoPreviousState()
{
    if (m_PreviousActiveState != nullptr)
        SwitchState(m_PreviousActiveState);
}

void Fsm::EnterState(FsmState* state)
{
    m_EventTarget = nullptr;
    m_ActiveStateEntered = true;
    m_PendingState = nullptr;
    if (FsmLog::s_LoggingEnabled)
        get_Log()->LogEnterState(state);
    if (state->m_EnterCount >= get_LoopLimit())
    {
        if (auto* owner = static_cast<VivovEngine::Behaviour*>(m_Owner); IsAlive(owner))
            owner->set_enabled(false);
        get_Log()->LogError(String::New("Loop count exceeded the limit of " + std::to_string(get_LoopLimit()) +
                                        " entries of the state \"" + Managed::ToUTF8(state->m_Name) + "\"; the machine was disabled."));
        return;
    }
    state->set_Fsm(this);
    if (m_StateHistory != nullptr)
        m_StateHistory->Add(state);
    state->Enter();
}

void Fsm::ExitState(FsmState* state)
{
    m_PreviousActiveState = state;
    state->set_Fsm(this);
    if (FsmLog::s_LoggingEnabled)
        get_Log()->LogExitState(state);
    set_ActiveState(nullptr);
    state->Exit();
    if (!m_KeepDelayedEventsOnExit)
        DropDelayedEvents();
}

void Fsm::EnterBreak()
{
    s_BreakMachine = FsmExecutionStack::get_ExecutingFsm();
    s_BreakState = FsmExecutionStack::get_ExecutingState();
    s_IsBreak = true;
    s_BreakpointReached = true;
    if (FsmLog::s_LoggingEnabled)
        get_Log()->LogBreak();
    s_StepToNextState = false;
}

void Fsm::EnterErrorBreak(String* message)
{
    s_ErrorBreak = true;
    s_LastError = message;
    EnterBreak();
}

void Fsm::Break()
{
    m_ActiveStateEntered = false;
    EnterBreak();
}

void Fsm::ResumeAfterBreak()
{
    m_ActiveStateEntered = true;
    s_IsBreak = false;
    s_ErrorBreak = false;
    s_BreakpointReached = false;
    if (FsmState* active = get_ActiveState())
        EnterState(active);
}

void Fsm::CopySenderInfo(FsmEventData* data)
{
    FsmEventData* current = get_EventData();
    current->m_SentByFsm = data->m_SentByFsm;
    current->m_SentByState = data->m_SentByState;
    current->m_SentByAction = data->m_SentByAction;
}

// ---- sending ----------------------------------------------------------------------------------------

void Fsm::StampSenderInfo()
{
    FsmEventData* data = get_EventData();
    data->m_SentByFsm = FsmExecutionStack::get_ExecutingFsm();
    data->m_SentByState = FsmExecutionStack::get_ExecutingState();
    data->m_SentByAction = FsmExecutionStack::get_ExecutingAction();
}

FsmEventData* Fsm::NewSenderInfo()
{
    FsmEventData* data = Managed::New<FsmEventData>();
    data->m_SentByFsm = FsmExecutionStack::get_ExecutingFsm();
    data->m_SentByState = FsmExecutionStack::get_ExecutingState();
    data->m_SentByAction = FsmExecutionStack::get_ExecutingAction();
    return data;
}

void Fsm::Dispatch(FsmEventTarget* target, FsmEvent* event)
{
    StampSenderInfo();
    if (target == nullptr)
        target = DefaultTarget();
    if (FsmLog::s_LoggingEnabled && target->m_Kind != FsmEventTargetKind::Self)
        get_Log()->LogSendEvent(get_ActiveState(), event, target);
    switch (target->m_Kind)
    {
        case FsmEventTargetKind::Self:
            ProcessEvent(event, nullptr);
            break;
        case FsmEventTargetKind::GameObject:
            BroadcastToGameObject(ResolveOwnerDefault(target->m_GameObject), event, NewSenderInfo(),
                                  target->m_SendToChildren != nullptr && target->m_SendToChildren->get_Value(),
                                  target->m_ExcludeSelf != nullptr && target->m_ExcludeSelf->get_Value());
            break;
        case FsmEventTargetKind::NamedMachineOnGameObject:
            SendToNamedMachine(ResolveOwnerDefault(target->m_GameObject),
                               target->m_MachineName != nullptr ? target->m_MachineName->get_Value() : String::Empty(), event);
            break;
        case FsmEventTargetKind::MachineComponent:
            if (IsAlive(target->m_Component))
                target->m_Component->get_Fsm()->ProcessEvent(event, nullptr);
            break;
        case FsmEventTargetKind::BroadcastAll:
            BroadcastToAll(event, target->m_ExcludeSelf != nullptr && target->m_ExcludeSelf->get_Value());
            break;
        case FsmEventTargetKind::Host:
            if (m_Host != nullptr)
                m_Host->ProcessEvent(event, nullptr);
            break;
        case FsmEventTargetKind::SubMachines:
        {
            List<Fsm*>* subs = get_SubMachines();
            auto* snapshot = List<Fsm*>::New(subs->GetCount());
            for (int32_t i = 0; i < subs->GetCount(); ++i)
                snapshot->Add(subs->Get(i));
            for (int32_t i = 0; i < snapshot->GetCount(); ++i)
                snapshot->Get(i)->ProcessEvent(event, nullptr);
            break;
        }
        default:
            break;
    }
    // A send from outside this machine's own callback switches at once.
    if (FsmExecutionStack::get_ExecutingFsm() != this)
    {
        FsmExecutionStack::Push(this);
        ApplyStateChanges();
        FsmExecutionStack::Pop();
    }
}

void Fsm::EventToTarget(FsmEvent* event)
{
    if (event != nullptr)
        Dispatch(m_EventTarget, event);
}

void Fsm::Event(String* name)
{
    if (name == nullptr || name->GetLength() == 0)
        return;
    Dispatch(m_EventTarget, FsmEvent::GetFsmEvent(name));
}

void Fsm::EventWithTarget(FsmEventTarget* target, String* name)
{
    if (name == nullptr || name->GetLength() == 0)
        return;
    Dispatch(target, FsmEvent::GetFsmEvent(name));
}

void Fsm::EventWithSenderObject(GameObject* go, FsmEventTarget* target, FsmEvent* event)
{
    get_EventData()->m_SentByGameObject = go;
    Dispatch(target, event);
}

void Fsm::EventWithSenderObject(GameObject* go, FsmEvent* event)
{
    get_EventData()->m_SentByGameObject = go;
    if (event != nullptr)
        Dispatch(m_EventTarget, event);
}

void Fsm::BroadcastEvent(String* name, bool excludeSelf)
{
    if (name == nullptr || name->GetLength() == 0)
        return;
    BroadcastToAll(FsmEvent::GetFsmEvent(name), excludeSelf);
}

void Fsm::BroadcastEventToGameObject(GameObject* go, String* name, bool sendToChildren, bool excludeSelf)
{
    if (name == nullptr || name->GetLength() == 0)
        return;
    BroadcastToGameObject(go, FsmEvent::GetFsmEvent(name), NewSenderInfo(), sendToChildren, excludeSelf);
}

void Fsm::SendEventToNamedMachine(GameObject* go, String* machineName, String* eventName)
{
    if (eventName == nullptr || eventName->GetLength() == 0)
        return;
    SendToNamedMachine(go, machineName, FsmEvent::GetFsmEvent(eventName));
}

GameObject* Fsm::ResolveOwnerDefault(FsmOwnerDefault* ownerDefault)
{
    if (ownerDefault == nullptr)
        return nullptr;
    if (ownerDefault->m_OwnerOption == 0)
        return get_OwnerGameObject();
    return ownerDefault->m_GameObject != nullptr ? ownerDefault->m_GameObject->get_Value() : nullptr;
}

namespace
{
List<StateKitFSM*>* LiveSnapshot()
{
    List<StateKitFSM*>* live = StateKitFSM::get_LiveComponents();
    auto* snapshot = List<StateKitFSM*>::New(live->GetCount());
    for (int32_t i = 0; i < live->GetCount(); ++i)
        snapshot->Add(live->Get(i));
    return snapshot;
}
} // namespace

void Fsm::BroadcastToGameObject(GameObject* go, FsmEvent* event, FsmEventData* data, bool sendToChildren, bool excludeSelf)
{
    if (!IsAlive(go))
        return;
    List<StateKitFSM*>* live = StateKitFSM::get_LiveComponents();
    auto* machines = List<Fsm*>::New();
    for (int32_t i = 0; i < live->GetCount(); ++i)
    {
        StateKitFSM* c = live->Get(i);
        if (IsAlive(c) && c->gameObject() == go && c->m_Fsm != nullptr)
            machines->Add(c->m_Fsm);
    }
    for (int32_t i = 0; i < machines->GetCount(); ++i)
    {
        Fsm* m = machines->Get(i);
        if (excludeSelf && m == this)
            continue;
        m->ProcessEvent(event, data);
    }
    if (!sendToChildren)
        return;
    VivovEngine::Transform* t = go->transform();
    for (int32_t i = 0; IsAlive(t) && i < t->childCount(); ++i)
        BroadcastToGameObject(t->GetChild(i)->gameObject(), event, data, true, excludeSelf);
}

void Fsm::SendToNamedMachine(GameObject* go, String* machineName, FsmEvent* event)
{
    if (!IsAlive(go))
        return;
    StampSenderInfo();
    List<StateKitFSM*>* snapshot = LiveSnapshot();
    bool all = machineName == nullptr || machineName->GetLength() == 0;
    for (int32_t i = 0; i < snapshot->GetCount(); ++i)
    {
        StateKitFSM* c = snapshot->Get(i);
        if (!IsAlive(c) || c->gameObject() != go || c->m_Fsm == nullptr)
            continue;
        if (all)
            c->m_Fsm->ProcessEvent(event, nullptr);
        else if (Managed::StringEquals(c->m_Fsm->m_Name, machineName))
        {
            c->m_Fsm->ProcessEvent(event, nullptr);
            return;
        }
    }
}

void Fsm::BroadcastToAll(FsmEvent* event, bool excludeSelf)
{
    FsmEventData* data = NewSenderInfo();
    List<StateKitFSM*>* snapshot = LiveSnapshot();
    for (int32_t i = 0; i < snapshot->GetCount(); ++i)
    {
        StateKitFSM* c = snapshot->Get(i);
        if (!IsAlive(c) || c->m_Fsm == nullptr)
            continue;
        if (excludeSelf && c->m_Fsm == this)
            continue;
        c->m_Fsm->ProcessEvent(event, data);
    }
}

void Fsm::OnSceneLoaded(VivovEngine::SceneManagement::Scene, VivovEngine::SceneManagement::LoadSceneMode)
{
    Dispatch(m_EventTarget, FsmEvent::LevelLoaded());
}

// ---- delayed events ---------------------------------------------------------------------------------

FsmDelayedEvent* Fsm::DelayedEvent(FsmEvent* event, float delay)
{
    FsmDelayedEvent* e = FsmDelayedEvent::Create(this, event, delay);
    EnsureList(m_DelayedEvents)->Add(e);
    return e;
}

FsmDelayedEvent* Fsm::DelayedEvent(FsmEventTarget* target, FsmEvent* event, float delay)
{
    FsmDelayedEvent* e = FsmDelayedEvent::Create(this, target, event, delay);
    EnsureList(m_DelayedEvents)->Add(e);
    return e;
}

void Fsm::DropDelayedEvents()
{
    EnsureList(m_DelayedEvents)->Clear();
}

void Fsm::AdvanceDelayedEvents()
{
    List<FsmDelayedEvent*>* sent = EnsureList(m_DelayedSent);
    List<FsmDelayedEvent*>* snapshot = EnsureList(m_DelayedSnapshot);
    List<FsmDelayedEvent*>* pending = EnsureList(m_DelayedEvents);
    sent->Clear();
    snapshot->Clear();
    for (int32_t i = 0; i < pending->GetCount(); ++i)
        snapshot->Add(pending->Get(i));
    for (int32_t i = 0; i < snapshot->GetCount(); ++i)
    {
        FsmDelayedEvent* e = snapshot->Get(i);
        e->Update();
        if (e->m_Sent)
            sent->Add(e);
    }
    for (int32_t i = 0; i < sent->GetCount(); ++i)
        m_DelayedEvents->Remove(sent->Get(i));
}

FsmDelayedEvent::FsmDelayedEvent(Fsm* machine, FsmEventTarget* target, FsmEvent* event, float delay)
    : m_Machine(machine), m_Event(event), m_Target(target), m_Timer(delay), m_Delay(delay)
{
    m_EventData = Managed::New<FsmEventData>(Fsm::get_EventData());
    m_EventData->m_SentByFsm = FsmExecutionStack::get_ExecutingFsm();
    m_EventData->m_SentByState = FsmExecutionStack::get_ExecutingState();
    m_EventData->m_SentByAction = FsmExecutionStack::get_ExecutingAction();
}

FsmDelayedEvent* FsmDelayedEvent::Create(Fsm* machine, FsmEvent* event, float delay)
{
    return Managed::New<FsmDelayedEvent>(machine, nullptr, event, delay);
}

FsmDelayedEvent* FsmDelayedEvent::Create(Fsm* machine, String* eventName, float delay)
{
    return Managed::New<FsmDelayedEvent>(machine, nullptr, FsmEvent::GetFsmEvent(eventName), delay);
}

FsmDelayedEvent* FsmDelayedEvent::Create(Fsm* machine, FsmEventTarget* target, FsmEvent* event, float delay)
{
    return Managed::New<FsmDelayedEvent>(machine, target, event, delay);
}

FsmDelayedEvent* FsmDelayedEvent::Create(StateKitFSM* component, FsmEvent* event, float delay)
{
    return Managed::New<FsmDelayedEvent>(component->get_Fsm(), nullptr, event, delay);
}

void FsmDelayedEvent::Update()
{
    m_Timer -= VivovEngine::Time::deltaTime();
    if (!(m_Timer < 0.0f))
        return;
    FsmEventData* saved = Fsm::get_EventData();
    Fsm::s_EventData = m_EventData;
    if (m_Target != nullptr)
        m_Machine->Dispatch(m_Target, m_Event);
    else if (m_Event != nullptr)
        m_Machine->Dispatch(m_Machine->m_EventTarget, m_Event);
    m_Machine->ApplyStateChanges();
    m_Sent = true;
    m_EventData = nullptr;
    Fsm::s_EventData = saved;
}

// ---- per-frame passes and engine messages --------------------------------------------------------------

void Fsm::Update()
{
    FsmClock::Start();
    if (!IsAlive(m_Owner))
        return;
    int32_t noted = FsmExecutionStack::get_Count();
    if (s_IsBreak)
        return;
    FsmExecutionStack::Push(this);
    if (!m_ActiveStateEntered)
        ResumeAfterBreak();
    AdvanceDelayedEvents();
    if (FsmState* active = get_ActiveState())
    {
        active->set_Fsm(this);
        active->UpdateStep();
        ApplyStateChanges();
    }
    FsmExecutionStack::Pop();
    CheckStackBalance(noted);
}

void Fsm::FixedUpdate()
{
    FsmExecutionStack::Push(this);
    FsmState* active = get_ActiveState();
    if (active != nullptr && m_ActiveStateEntered)
    {
        active->set_Fsm(this);
        active->FixedUpdateStep();
        ApplyStateChanges();
    }
    FsmExecutionStack::Pop();
}

void Fsm::LateUpdate()
{
    FsmExecutionStack::Push(this);
    FsmState* active = get_ActiveState();
    if (active != nullptr && m_ActiveStateEntered)
    {
        active->set_Fsm(this);
        active->LateUpdateStep();
        ApplyStateChanges();
    }
    FsmExecutionStack::Pop();
}

void Fsm::OnGUI()
{
    if (FsmState* active = get_ActiveState())
        active->GuiStep();
}

void Fsm::OnAnimatorMove()
{
    FsmExecutionStack::Push(this);
    if (FsmState* active = get_ActiveState(); active != nullptr && active->AnimatorMoved())
        ApplyStateChanges();
    FsmExecutionStack::Pop();
}

void Fsm::OnAnimatorIK(int32_t layer)
{
    FsmExecutionStack::Push(this);
    if (FsmState* active = get_ActiveState(); active != nullptr && active->AnimatorIk(layer))
        ApplyStateChanges();
    FsmExecutionStack::Pop();
}

void Fsm::SystemEventFromMessage(FsmEvent* event, bool switchPending)
{
    if (!switchPending)
        Dispatch(m_EventTarget, event);
    ApplyStateChanges();
    FsmExecutionStack::Pop();
}

namespace
{
String* NameOf(GameObject* go)
{
    return IsAlive(go) ? go->name() : String::Empty();
}
} // namespace

// The physics messages share one shape: push, record, offer to the actions, send the system event
// when no switch is pending, apply the switches, pop.
void Fsm::OnCollisionEnter(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_CollisionInfo = c;
    m_CollisionName = NameOf(GetCollisionGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kCollisionEnter), get_ActiveState()->CollisionEntered(c));
}
void Fsm::OnCollisionStay(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_CollisionInfo = c;
    m_CollisionName = NameOf(GetCollisionGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kCollisionStay), get_ActiveState()->CollisionStaying(c));
}
void Fsm::OnCollisionExit(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_CollisionInfo = c;
    m_CollisionName = NameOf(GetCollisionGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kCollisionExit), get_ActiveState()->CollisionExited(c));
}
void Fsm::OnTriggerEnter(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_TriggerCollider = c;
    m_TriggerName = NameOf(GetTriggerGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kTriggerEnter), get_ActiveState()->TriggerEntered(c));
}
void Fsm::OnTriggerStay(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_TriggerCollider = c;
    m_TriggerName = NameOf(GetTriggerGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kTriggerStay), get_ActiveState()->TriggerStaying(c));
}
void Fsm::OnTriggerExit(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_TriggerCollider = c;
    m_TriggerName = NameOf(GetTriggerGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kTriggerExit), get_ActiveState()->TriggerExited(c));
}
void Fsm::OnCollisionEnter2D(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_Collision2DInfo = c;
    m_Collision2DName = NameOf(GetCollision2DGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kCollisionEnter2D), get_ActiveState()->CollisionEntered2D(c));
}
void Fsm::OnCollisionStay2D(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_Collision2DInfo = c;
    m_Collision2DName = NameOf(GetCollision2DGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kCollisionStay2D), get_ActiveState()->CollisionStaying2D(c));
}
void Fsm::OnCollisionExit2D(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_Collision2DInfo = c;
    m_Collision2DName = NameOf(GetCollision2DGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kCollisionExit2D), get_ActiveState()->CollisionExited2D(c));
}
void Fsm::OnTriggerEnter2D(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_TriggerCollider2D = c;
    m_Trigger2DName = NameOf(GetTrigger2DGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kTriggerEnter2D), get_ActiveState()->TriggerEntered2D(c));
}
void Fsm::OnTriggerStay2D(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_TriggerCollider2D = c;
    m_Trigger2DName = NameOf(GetTrigger2DGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kTriggerStay2D), get_ActiveState()->TriggerStaying2D(c));
}
void Fsm::OnTriggerExit2D(ManagedObject* c)
{
    FsmExecutionStack::Push(this);
    m_TriggerCollider2D = c;
    m_Trigger2DName = NameOf(GetTrigger2DGameObject());
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kTriggerExit2D), get_ActiveState()->TriggerExited2D(c));
}
void Fsm::OnParticleCollision(GameObject* other)
{
    FsmExecutionStack::Push(this);
    m_ParticleCollisionObject = other;
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kParticleCollision), get_ActiveState()->ParticleCollided(other));
}
void Fsm::OnControllerColliderHit(ManagedObject* hit)
{
    FsmExecutionStack::Push(this);
    m_ControllerHit = hit;
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kControllerColliderHit), get_ActiveState()->ControllerColliderHit(hit));
}
void Fsm::OnJointBreak(float force)
{
    FsmExecutionStack::Push(this);
    m_JointBreakForce = force;
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kJointBreak), get_ActiveState()->JointBroken(force));
}
void Fsm::OnJointBreak2D(ManagedObject* joint)
{
    FsmExecutionStack::Push(this);
    m_BrokenJoint2D = joint;
    SystemEventFromMessage(FsmEvent::System(FsmEvent::kJointBreak2D), get_ActiveState()->JointBroken2D(joint));
}

GameObject* Fsm::GetCollisionGameObject()
{
    auto reader = GetFsmPhysicsRecordReaders().collisionGameObject;
    return m_CollisionInfo != nullptr && reader != nullptr ? reader(m_CollisionInfo) : nullptr;
}
GameObject* Fsm::GetCollision2DGameObject()
{
    auto reader = GetFsmPhysicsRecordReaders().collision2DGameObject;
    return m_Collision2DInfo != nullptr && reader != nullptr ? reader(m_Collision2DInfo) : nullptr;
}
GameObject* Fsm::GetTriggerGameObject()
{
    return GameObjectOfComponent(m_TriggerCollider);
}
GameObject* Fsm::GetTrigger2DGameObject()
{
    return GameObjectOfComponent(m_TriggerCollider2D);
}

// ---- handler flags -------------------------------------------------------------------------------------

void Fsm::SetRootFlag(bool Fsm::*flag, bool clearPreprocessed)
{
    Fsm* root = get_Root();
    root->*flag = true;
    if (clearPreprocessed)
        root->m_Preprocessed = false;
}

void Fsm::UpdateEventHandlerFlags()
{
    using E = FsmEvent;
    struct Row
    {
        E::SystemEvent event;
        bool Fsm::*flag;
    };
    static const Row kRows[] = {
        {E::kTriggerEnter, &Fsm::m_HandleTriggerEnter}, {E::kTriggerExit, &Fsm::m_HandleTriggerExit},
        {E::kTriggerStay, &Fsm::m_HandleTriggerStay}, {E::kCollisionEnter, &Fsm::m_HandleCollisionEnter},
        {E::kCollisionExit, &Fsm::m_HandleCollisionExit}, {E::kCollisionStay, &Fsm::m_HandleCollisionStay},
        {E::kTriggerEnter2D, &Fsm::m_HandleTriggerEnter2D}, {E::kTriggerExit2D, &Fsm::m_HandleTriggerExit2D},
        {E::kTriggerStay2D, &Fsm::m_HandleTriggerStay2D}, {E::kCollisionEnter2D, &Fsm::m_HandleCollisionEnter2D},
        {E::kCollisionExit2D, &Fsm::m_HandleCollisionExit2D}, {E::kCollisionStay2D, &Fsm::m_HandleCollisionStay2D},
        {E::kParticleCollision, &Fsm::m_HandleParticleCollision},
        {E::kControllerColliderHit, &Fsm::m_HandleControllerColliderHit},
        {E::kJointBreak, &Fsm::m_HandleJointBreak}, {E::kJointBreak2D, &Fsm::m_HandleJointBreak2D},
    };
    if (m_Events != nullptr)
        for (FsmEvent* e : *m_Events)
        {
            if (e == nullptr || !e->m_IsSystemEvent)
                continue;
            bool matched = false;
            for (const Row& row : kRows)
                if (E::System(row.event) == e)
                {
                    SetRootFlag(row.flag, true);
                    matched = true;
                    break;
                }
            if (matched)
                continue;
            if (E::IsMouseEvent(e))
                SetRootFlag(&Fsm::m_HandleMouseEvents, true);
            else if (E::IsApplicationEvent(e))
                SetRootFlag(&Fsm::m_HandleApplicationEvents, true);
            else if (E::IsNetworkEvent(e))
                SetRootFlag(&Fsm::m_HandleNetworkEvents, true);
            else if (e == E::LevelLoaded())
                SetRootFlag(&Fsm::m_HandleLevelLoaded, false);
            else if (int32_t bit = E::UiEventBit(e))
            {
                get_Root()->m_HandleUiEvents |= bit;
                get_Root()->m_Preprocessed = false;
            }
        }
    List<Fsm*>* subs = get_SubMachines();
    for (int32_t i = 0; i < subs->GetCount(); ++i)
        subs->Get(i)->UpdateEventHandlerFlags();
}

void Fsm::ResetEventHandlerFlags()
{
    bool mouse = m_HandleMouseEvents;
    bool level = m_HandleLevelLoaded;
    for (bool Fsm::*flag : {&Fsm::m_HandleTriggerEnter2D, &Fsm::m_HandleTriggerExit2D, &Fsm::m_HandleTriggerStay2D,
                            &Fsm::m_HandleCollisionEnter2D, &Fsm::m_HandleCollisionExit2D, &Fsm::m_HandleCollisionStay2D,
                            &Fsm::m_HandleTriggerEnter, &Fsm::m_HandleTriggerExit, &Fsm::m_HandleTriggerStay,
                            &Fsm::m_HandleCollisionEnter, &Fsm::m_HandleCollisionExit, &Fsm::m_HandleCollisionStay,
                            &Fsm::m_HandleParticleCollision, &Fsm::m_HandleControllerColliderHit, &Fsm::m_HandleJointBreak,
                            &Fsm::m_HandleJointBreak2D, &Fsm::m_HandleOnGUI, &Fsm::m_HandleFixedUpdate, &Fsm::m_HandleLateUpdate,
                            &Fsm::m_HandleApplicationEvents, &Fsm::m_HandleNetworkEvents, &Fsm::m_HandleAnimatorMove,
                            &Fsm::m_HandleAnimatorIK})
        this->*flag = false;
    m_HandleMouseEvents = mouse;
    m_HandleLevelLoaded = level;
    m_HandleUiEvents = 0;
    m_Preprocessed = false;
    // The collision-exit flags are set by hosts' preprocessing as well: make the hosts derive again.
    for (Fsm* h = m_Host; h != nullptr; h = h->m_Host)
        h->m_Preprocessed = false;
}

void Fsm::SetHandlerFlag(bool Fsm::*flag, bool value)
{
    this->*flag = value;
    m_Preprocessed = false;
    bool seen = value;
    for (Fsm* h = m_Host; h != nullptr; h = h->m_Host)
    {
        h->*flag = h->*flag || seen;
        seen = h->*flag;
        h->m_Preprocessed = false;
    }
}

void Fsm::set_HandleLevelLoaded(bool value)
{
    m_HandleLevelLoaded = value;
    bool seen = value;
    for (Fsm* h = m_Host; h != nullptr; h = h->m_Host)
    {
        h->m_HandleLevelLoaded = h->m_HandleLevelLoaded || seen;
        seen = h->m_HandleLevelLoaded;
    }
}

void Fsm::set_HandleUiEvents(int32_t bits)
{
    m_HandleUiEvents = bits;
    m_Preprocessed = false;
    int32_t seen = bits;
    for (Fsm* h = m_Host; h != nullptr; h = h->m_Host)
    {
        h->m_HandleUiEvents |= seen;
        seen = h->m_HandleUiEvents;
        h->m_Preprocessed = false;
    }
}

} // namespace StateKit
