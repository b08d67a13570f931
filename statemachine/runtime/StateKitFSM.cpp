#include "statemachine/runtime/StateKitFSM.h"

#include <string>

#include "platform/managed/Coroutine.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Debug.h"
#include "statemachine/runtime/FsmGlobals.h"

namespace StateKit
{
using Managed::List;
using Managed::ManagedObject;
using Managed::String;

List<StateKitFSM*>* StateKitFSM::s_LiveComponents = nullptr;
bool StateKitFSM::s_ApplicationQuitting = false;
bool StateKitFSM::s_Deserializing = false;
bool StateKitFSM::s_DrawGizmoIcon = false;

namespace
{
void (*s_AddOnHook)(StateKitFSM*) = nullptr;

bool IsAlive(const VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o);
}
} // namespace

List<StateKitFSM*>* StateKitFSM::get_LiveComponents()
{
    if (s_LiveComponents == nullptr)
        s_LiveComponents = List<StateKitFSM*>::New();
    return s_LiveComponents;
}

void StateKitFSM::SetAddOnHook(void (*hook)(StateKitFSM*))
{
    s_AddOnHook = hook;
}

// ---- engine messages --------------------------------------------------------------------------------

void StateKitFSM::Awake()
{
    FsmGlobals::Initialize();
    if (!FsmGlobals::s_IsEditor)
        FsmLog::s_LoggingEnabled = false;
    Init();
}

void StateKitFSM::OnEnable()
{
    get_LiveComponents()->Add(this);
    if (m_Fsm != nullptr)
        m_Fsm->OnEnable();
}

void StateKitFSM::Start()
{
    if (!get_Fsm()->m_Started)
        m_Fsm->Start();
}

void StateKitFSM::Update()
{
    if (m_Fsm == nullptr || m_Fsm->m_Finished || m_Fsm->m_ManualUpdate)
        return;
    m_Fsm->Update();
}

void StateKitFSM::OnDisable()
{
    if (m_Fsm != nullptr && m_Fsm->m_Started)
        m_Fsm->EventToTarget(FsmEvent::Disable());
    get_LiveComponents()->Remove(this);
    if (m_Fsm != nullptr && !m_Fsm->m_Finished)
        m_Fsm->OnDisable();
}

void StateKitFSM::OnDestroy()
{
    get_LiveComponents()->Remove(this);
    if (m_Fsm != nullptr)
        m_Fsm->OnDestroy();
}

void StateKitFSM::OnApplicationQuit()
{
    get_Fsm()->EventToTarget(FsmEvent::ApplicationQuit());
    s_ApplicationQuitting = true;
}

void StateKitFSM::OnBecameVisible()
{
    get_Fsm()->EventToTarget(FsmEvent::BecameVisible());
}

void StateKitFSM::OnBecameInvisible()
{
    get_Fsm()->EventToTarget(FsmEvent::BecameInvisible());
}

void StateKitFSM::OnAfterDeserialize()
{
    s_Deserializing = true;
    if (FsmGlobals::s_Initialized && m_Fsm != nullptr)
        m_Fsm->InitData();
    s_Deserializing = false;
}

void StateKitFSM::Reset()
{
    if (m_Fsm == nullptr)
        m_Fsm = Managed::New<Fsm>();
    m_FsmTemplate = nullptr;
    m_Fsm->Reset(this);
}

// ---- operations ----------------------------------------------------------------------------------------

Fsm* StateKitFSM::get_Fsm()
{
    if (m_Fsm == nullptr)
        Managed::RaiseNullReference();
    m_Fsm->m_Owner = this;
    return m_Fsm;
}

String* StateKitFSM::get_ActiveStateName()
{
    FsmState* active = get_Fsm()->get_ActiveState();
    return active != nullptr ? active->m_Name : String::Empty();
}

void StateKitFSM::SendEvent(String* eventName)
{
    get_Fsm()->Event(eventName);
}

void StateKitFSM::SendEvent(FsmEvent* event)
{
    get_Fsm()->EventToTarget(event);
}

void StateKitFSM::SendEventWithText(String* eventName, String* text)
{
    Fsm::get_EventData()->m_StringData = text;
    get_Fsm()->Event(eventName);
}

void StateKitFSM::SetState(String* stateName)
{
    get_Fsm()->SetState(stateName);
}

void StateKitFSM::BroadcastEvent(String* eventName)
{
    if (eventName == nullptr || eventName->GetLength() == 0)
        return;
    FsmEvent* event = FsmEvent::GetFsmEvent(eventName);
    List<StateKitFSM*>* live = get_LiveComponents();
    auto* snapshot = List<StateKitFSM*>::New(live->GetCount());
    for (int32_t i = 0; i < live->GetCount(); ++i)
        snapshot->Add(live->Get(i));
    for (int32_t i = 0; i < snapshot->GetCount(); ++i)
    {
        StateKitFSM* c = snapshot->Get(i);
        if (IsAlive(c) && c->m_Fsm != nullptr)
            c->m_Fsm->ProcessEvent(event, nullptr);
    }
}

StateKitFSM* StateKitFSM::FindOnGameObject(VivovEngine::GameObject* go, String* machineName)
{
    List<StateKitFSM*>* live = get_LiveComponents();
    for (int32_t i = 0; i < live->GetCount(); ++i)
    {
        StateKitFSM* c = live->Get(i);
        if (VivovEngine::Object::op_Equality(c->gameObject(), go) && Managed::StringEquals(c->get_MachineName(), machineName))
            return c;
    }
    return nullptr;
}

void StateKitFSM::Reinitialize()
{
    if (m_FsmTemplate != nullptr)
        InstantiateTemplate();
    else
        EnsureMachine();
    m_Fsm->Reinitialize(this);
    AddHandlerComponents();
}

void StateKitFSM::SetTemplate(FsmTemplate* fsmTemplate)
{
    m_FsmTemplate = fsmTemplate;
    get_Fsm()->ResetKeepName(this);
    if (fsmTemplate != nullptr && fsmTemplate->m_Machine != nullptr)
        m_Fsm->m_Variables = Managed::New<FsmVariables>(fsmTemplate->m_Machine->m_Variables);
    Init();
}

VivovEngine::Component* StateKitFSM::get_TextureElement()
{
    if (!IsAlive(m_TextureElement))
        m_TextureElement = GetComponent(String::New("GUITexture"));
    return m_TextureElement;
}

VivovEngine::Component* StateKitFSM::get_TextElement()
{
    if (!IsAlive(m_TextElement))
        m_TextElement = GetComponent(String::New("GUIText"));
    return m_TextElement;
}

Managed::ScriptCoroutine StateKitFSM::RunCoroutine(ManagedObject* routine)
{
    // Reads the machine field directly: no owner re-binding while a routine runs.
    for (;;)
    {
        FsmExecutionStack::Push(m_Fsm);
        bool more = Managed::EnumeratorMoveNext(routine);
        FsmExecutionStack::Pop();
        if (!more)
            co_return;
        co_yield Managed::EnumeratorCurrent(routine);
    }
}

// ---- start-up ------------------------------------------------------------------------------------------

void StateKitFSM::Init()
{
    if (m_FsmTemplate == nullptr)
        EnsureMachine();
    else if (VivovEngine::Application::isPlaying())
        InstantiateTemplate();
    if (m_Fsm == nullptr)
        return;
    m_Fsm->Init(this);
    if (m_EventHandlersAdded && m_Fsm->m_Preprocessed)
        return;
    AddHandlerComponents();
}

void StateKitFSM::EnsureMachine()
{
    if (m_Fsm != nullptr)
        return;
    Reset();
    if (m_Fsm == nullptr)
    {
        VivovEngine::Debug::LogError("Could not create a state machine for the component.");
        set_enabled(false);
    }
}

void StateKitFSM::InstantiateTemplate()
{
    Fsm* current = m_Fsm != nullptr ? m_Fsm : Managed::New<Fsm>();
    String* name = current->m_Name;
    bool snapshots = current->m_LogVariableSnapshots;
    bool breakpoints = current->m_EnableBreakpoints;
    bool label = current->m_ShowStateLabel;
    Fsm* copy = Managed::New<Fsm>(m_FsmTemplate->m_Machine, current->m_Variables);
    copy->m_Name = name;
    copy->m_OwningTemplate = nullptr;
    copy->m_LogVariableSnapshots = snapshots;
    copy->m_EnableBreakpoints = breakpoints;
    copy->m_ShowStateLabel = label;
    m_Fsm = copy;
}

template<class H>
void StateKitFSM::AddHandlerComponent()
{
    VivovEngine::GameObject* go = gameObject();
    if (!IsAlive(go))
        return;
    H* handler = go->GetComponent<H>();
    if (!IsAlive(handler))
    {
        handler = go->AddComponent<H>();
        if (handler == nullptr)
            return;
        if (!StateKitPrefs::get_ShowEventHandlerComponents())
            handler->set_hideFlags(2);
    }
    handler->AddTarget(this);
    if (!FsmGlobals::s_IsEditor && StateKitPrefs::get_LogPerformanceWarnings())
        VivovEngine::Debug::Log(("AddEventHandlerComponent: " + handler->GetClass()->GetFullName()).c_str());
}

void StateKitFSM::AddOnGUIHandler()
{
    VivovEngine::GameObject* go = gameObject();
    if (!IsAlive(go) || IsAlive(go->GetComponent<FsmOnGUIHandler>()))
        return;
    FsmOnGUIHandler* handler = go->AddComponent<FsmOnGUIHandler>();
    if (handler == nullptr)
        return;
    if (!StateKitPrefs::get_ShowEventHandlerComponents())
        handler->set_hideFlags(2);
    handler->m_FsmComponent = this;
}

void StateKitFSM::AddHandlerComponents()
{
    Fsm* f = m_Fsm;
    if (f->m_HandleMouseEvents) AddHandlerComponent<FsmMouseEventsHandler>();
    if (f->m_HandleCollisionEnter) AddHandlerComponent<FsmCollisionEnterHandler>();
    if (f->m_HandleCollisionExit) AddHandlerComponent<FsmCollisionExitHandler>();
    if (f->m_HandleCollisionStay) AddHandlerComponent<FsmCollisionStayHandler>();
    if (f->m_HandleTriggerEnter) AddHandlerComponent<FsmTriggerEnterHandler>();
    if (f->m_HandleTriggerExit) AddHandlerComponent<FsmTriggerExitHandler>();
    if (f->m_HandleTriggerStay) AddHandlerComponent<FsmTriggerStayHandler>();
    if (f->m_HandleCollisionEnter2D) AddHandlerComponent<FsmCollisionEnter2DHandler>();
    if (f->m_HandleCollisionExit2D) AddHandlerComponent<FsmCollisionExit2DHandler>();
    if (f->m_HandleCollisionStay2D) AddHandlerComponent<FsmCollisionStay2DHandler>();
    if (f->m_HandleTriggerEnter2D) AddHandlerComponent<FsmTriggerEnter2DHandler>();
    if (f->m_HandleTriggerExit2D) AddHandlerComponent<FsmTriggerExit2DHandler>();
    if (f->m_HandleTriggerStay2D) AddHandlerComponent<FsmTriggerStay2DHandler>();
    if (f->m_HandleParticleCollision) AddHandlerComponent<FsmParticleCollisionHandler>();
    if (f->m_HandleControllerColliderHit) AddHandlerComponent<FsmControllerColliderHitHandler>();
    if (f->m_HandleJointBreak) AddHandlerComponent<FsmJointBreakHandler>();
    if (f->m_HandleJointBreak2D) AddHandlerComponent<FsmJointBreak2DHandler>();
    if (f->m_HandleFixedUpdate) AddHandlerComponent<FsmFixedUpdateHandler>();
    if (f->m_HandleLateUpdate) AddHandlerComponent<FsmLateUpdateHandler>();
    if (f->m_HandleOnGUI) AddOnGUIHandler();
    if (f->m_HandleApplicationEvents) AddHandlerComponent<FsmApplicationEventsHandler>();
    if (f->m_HandleAnimatorMove) AddHandlerComponent<FsmAnimatorMoveHandler>();
    if (f->m_HandleAnimatorIK) AddHandlerComponent<FsmAnimatorIKHandler>();
    if ((f->m_HandleNetworkEvents || f->m_HandleUiEvents != 0))
    {
        if (m_AddOnHook == nullptr && s_AddOnHook != nullptr)
            m_AddOnHook = AddOnHookDelegate::Create(s_AddOnHook);
        if (m_AddOnHook != nullptr)
            m_AddOnHook->Invoke(this);
    }
    m_EventHandlersAdded = true;
}

// ---- event-handler components ------------------------------------------------------------------------------

void FsmEventHandlerBase::AddTarget(StateKitFSM* component)
{
    if (!m_Targets->Contains(component))
        m_Targets->Add(component);
}

Managed::ArrayOf<StateKitFSM*> FsmEventHandlerBase::GetTargets()
{
    return m_Targets->ToArray();
}

void FsmEventHandlerBase::Add(ObjectHandler*& event, ObjectHandler* handler)
{
    Managed::EventAdd(event, handler);
}

void FsmEventHandlerBase::Remove(ObjectHandler*& event, ObjectHandler* handler)
{
    Managed::EventRemove(event, handler);
}

void FsmEventHandlerBase::Raise(ObjectHandler* event, ManagedObject* argument)
{
    if (event != nullptr)
        event->Invoke(argument);
}

template<class F>
void FsmEventHandlerBase::Forward(bool Fsm::*flag, bool requireActive, F&& call)
{
    // The length is read again before each entry; entries are never removed.
    for (int32_t i = 0; i < m_Targets->GetCount(); ++i)
    {
        StateKitFSM* target = m_Targets->Get(i);
        if (!IsAlive(target) || target->m_Fsm == nullptr)
            continue;
        Fsm* machine = target->get_Fsm();
        if (requireActive && !machine->get_IsActive())
            continue;
        if (machine->*flag)
            call(machine);
    }
}

void FsmAnimatorIKHandler::OnAnimatorIK(int32_t layer)
{
    Forward(&Fsm::m_HandleAnimatorIK, true, [layer](Fsm* m) { m->OnAnimatorIK(layer); });
}
void FsmAnimatorMoveHandler::OnAnimatorMove()
{
    Forward(&Fsm::m_HandleAnimatorMove, true, [](Fsm* m) { m->OnAnimatorMove(); });
}
void FsmApplicationEventsHandler::OnApplicationFocus(bool)
{
    Forward(&Fsm::m_HandleApplicationEvents, false, [](Fsm* m) { m->EventToTarget(FsmEvent::ApplicationFocus()); });
}
void FsmApplicationEventsHandler::OnApplicationPause(bool)
{
    Forward(&Fsm::m_HandleApplicationEvents, false, [](Fsm* m) { m->EventToTarget(FsmEvent::ApplicationPause()); });
}
void FsmCollisionEnterHandler::OnCollisionEnter(ManagedObject* c)
{
    Forward(&Fsm::m_HandleCollisionEnter, true, [c](Fsm* m) { m->OnCollisionEnter(c); });
    Raise(m_CollisionEvent, c);
}
void FsmCollisionEnter2DHandler::OnCollisionEnter2D(ManagedObject* c)
{
    Forward(&Fsm::m_HandleCollisionEnter2D, true, [c](Fsm* m) { m->OnCollisionEnter2D(c); });
    Raise(m_Collision2DEvent, c);
}
void FsmCollisionExitHandler::OnCollisionExit(ManagedObject* c)
{
    Forward(&Fsm::m_HandleCollisionExit, true, [c](Fsm* m) { m->OnCollisionExit(c); });
    Raise(m_CollisionEvent, c);
}
void FsmCollisionExit2DHandler::OnCollisionExit2D(ManagedObject* c)
{
    Forward(&Fsm::m_HandleCollisionExit2D, true, [c](Fsm* m) { m->OnCollisionExit2D(c); });
    Raise(m_Collision2DEvent, c);
}
void FsmCollisionStayHandler::OnCollisionStay(ManagedObject* c)
{
    Forward(&Fsm::m_HandleCollisionStay, true, [c](Fsm* m) { m->OnCollisionStay(c); });
    Raise(m_CollisionEvent, c);
}
void FsmCollisionStay2DHandler::OnCollisionStay2D(ManagedObject* c)
{
    Forward(&Fsm::m_HandleCollisionStay2D, true, [c](Fsm* m) { m->OnCollisionStay2D(c); });
    Raise(m_Collision2DEvent, c);
}
void FsmControllerColliderHitHandler::OnControllerColliderHit(ManagedObject* hit)
{
    Forward(&Fsm::m_HandleControllerColliderHit, true, [hit](Fsm* m) { m->OnControllerColliderHit(hit); });
    Raise(m_ControllerColliderHitEvent, hit);
}
void FsmFixedUpdateHandler::FixedUpdate()
{
    Forward(&Fsm::m_HandleFixedUpdate, true, [](Fsm* m) { m->FixedUpdate(); });
}
void FsmJointBreakHandler::OnJointBreak(float force)
{
    Forward(&Fsm::m_HandleJointBreak, true, [force](Fsm* m) { m->OnJointBreak(force); });
}
void FsmJointBreak2DHandler::OnJointBreak2D(ManagedObject* joint)
{
    Forward(&Fsm::m_HandleJointBreak2D, true, [joint](Fsm* m) { m->OnJointBreak2D(joint); });
}
void FsmLateUpdateHandler::LateUpdate()
{
    Forward(&Fsm::m_HandleLateUpdate, true, [](Fsm* m) { m->LateUpdate(); });
}
void FsmParticleCollisionHandler::OnParticleCollision(ManagedObject* other)
{
    auto* go = static_cast<VivovEngine::GameObject*>(Managed::IsInstanceOf(other, Managed::ManagedClassOf<VivovEngine::GameObject>::Get()));
    Forward(&Fsm::m_HandleParticleCollision, true, [go](Fsm* m) { m->OnParticleCollision(go); });
}
void FsmTriggerEnterHandler::OnTriggerEnter(ManagedObject* other)
{
    Forward(&Fsm::m_HandleTriggerEnter, true, [other](Fsm* m) { m->OnTriggerEnter(other); });
    Raise(m_TriggerEvent, other);
}
void FsmTriggerEnter2DHandler::OnTriggerEnter2D(ManagedObject* other)
{
    Forward(&Fsm::m_HandleTriggerEnter2D, true, [other](Fsm* m) { m->OnTriggerEnter2D(other); });
    Raise(m_Trigger2DEvent, other);
}
void FsmTriggerExitHandler::OnTriggerExit(ManagedObject* other)
{
    Forward(&Fsm::m_HandleTriggerExit, true, [other](Fsm* m) { m->OnTriggerExit(other); });
    Raise(m_TriggerEvent, other);
}
void FsmTriggerExit2DHandler::OnTriggerExit2D(ManagedObject* other)
{
    Forward(&Fsm::m_HandleTriggerExit2D, true, [other](Fsm* m) { m->OnTriggerExit2D(other); });
    Raise(m_Trigger2DEvent, other);
}
void FsmTriggerStayHandler::OnTriggerStay(ManagedObject* other)
{
    Forward(&Fsm::m_HandleTriggerStay, true, [other](Fsm* m) { m->OnTriggerStay(other); });
    Raise(m_TriggerEvent, other);
}
void FsmTriggerStay2DHandler::OnTriggerStay2D(ManagedObject* other)
{
    Forward(&Fsm::m_HandleTriggerStay2D, true, [other](Fsm* m) { m->OnTriggerStay2D(other); });
    Raise(m_Trigger2DEvent, other);
}

void FsmMouseEventsHandler::Send(FsmEvent::SystemEvent which, bool release)
{
    VivovEngine::GameObject* self = gameObject();
    Forward(&Fsm::m_HandleMouseEvents, false, [which, release, self](Fsm* m) {
        m->EventToTarget(FsmEvent::System(which));
        if (release)
            Fsm::s_LastReleasedObject = self;
    });
}
void FsmMouseEventsHandler::OnMouseEnter() { Send(FsmEvent::kMouseEnter, false); }
void FsmMouseEventsHandler::OnMouseDown() { Send(FsmEvent::kMouseDown, false); }
void FsmMouseEventsHandler::OnMouseUpAsButton() { Send(FsmEvent::kMouseUpAsButton, true); }
void FsmMouseEventsHandler::OnMouseUp() { Send(FsmEvent::kMouseUp, true); }
void FsmMouseEventsHandler::OnMouseExit() { Send(FsmEvent::kMouseExit, false); }
void FsmMouseEventsHandler::OnMouseDrag() { Send(FsmEvent::kMouseDrag, false); }
void FsmMouseEventsHandler::OnMouseOver() { Send(FsmEvent::kMouseOver, false); }

void FsmOnGUIHandler::Start()
{
    if (m_FsmComponent != nullptr && m_FsmComponent->m_Fsm != nullptr)
        m_FsmComponent->get_Fsm()->m_HandleOnGUI = true;
}

void FsmOnGUIHandler::OnGUI()
{
    if (m_DrawWhenNotPlaying && !VivovEngine::Application::isPlaying())
    {
        DrawEditStateGui();
        return;
    }
    if (IsAlive(m_FsmComponent) && m_FsmComponent->m_Fsm != nullptr && m_FsmComponent->m_Fsm->m_HandleOnGUI)
        m_FsmComponent->get_Fsm()->OnGUI();
}

void FsmOnGUIHandler::DrawEditStateGui()
{
    // The debug GUI's machine selection does not exist in the player; nothing is selected.
}

} // namespace StateKit
