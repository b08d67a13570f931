#pragma once
// StateKitFSM, the script component that hosts one machine on a game object, and the hidden
// event-handler components it adds for the engine messages its machine uses. The engine calls a
// component's message only when its class declares it, so each handler declares exactly the
// messages it forwards and a game object pays for a message only when one of its machines needs it.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Coroutine.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/MonoBehaviour.h"
#include "statemachine/runtime/Fsm.h"

namespace StateKit
{
class StateKitFSM;
using AddOnHookDelegate = Managed::DelegateOf<void(StateKitFSM*)>;

class StateKitFSM : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    // Stored fields.
    Fsm* m_Fsm = nullptr;
    FsmTemplate* m_FsmTemplate = nullptr;
    bool m_EventHandlersAdded = false;
    // Cached lookups.
    AddOnHookDelegate* m_AddOnHook = nullptr;
    VivovEngine::Component* m_TextureElement = nullptr;
    VivovEngine::Component* m_TextElement = nullptr;

    // The name by which actions start coroutines on the component.
    static constexpr const char* kCoroutineRunnerName = "RunCoroutine";

    // Engine messages.
    void Awake();
    void OnEnable();
    void Start();
    void Update();
    void OnDisable();
    void OnDestroy();
    void OnApplicationQuit();
    void OnBecameVisible();
    void OnBecameInvisible();
    void OnAfterDeserialize();
    void OnBeforeSerialize() {}
    void Reset();

    Fsm* get_Fsm();
    bool get_MachineActive() { return get_Fsm()->get_IsActive(); }
    Managed::String* get_MachineName() { return get_Fsm()->m_Name; }
    Managed::String* get_ActiveStateName();
    FsmVariables* get_FsmVariables() { return get_Fsm()->m_Variables; }
    FsmTemplate* get_FsmTemplate() const { return m_FsmTemplate; }
    void SendEvent(Managed::String* eventName);
    void SendEvent(FsmEvent* event);
    void SendEventWithText(Managed::String* eventName, Managed::String* text);
    void SetState(Managed::String* stateName);
    static void BroadcastEvent(Managed::String* eventName);
    static StateKitFSM* FindOnGameObject(VivovEngine::GameObject* go, Managed::String* machineName);
    void Reinitialize();
    void SetTemplate(FsmTemplate* fsmTemplate);
    VivovEngine::Component* get_TextureElement();
    VivovEngine::Component* get_TextElement();
    // The coroutine runner: steps the routine with this component's machine on the execution stack.
    Managed::ScriptCoroutine RunCoroutine(Managed::ManagedObject* routine);

    static Managed::List<StateKitFSM*>* get_LiveComponents();
    static bool s_ApplicationQuitting;
    static bool s_Deserializing;
    static bool s_DrawGizmoIcon;

    // The add-on operation for machines that use UI or network events: a registered function
    // (set by the module that owns those events), none when nothing is registered.
    static void SetAddOnHook(void (*hook)(StateKitFSM*));

private:
    void Init();
    void EnsureMachine();
    void InstantiateTemplate();
    void AddHandlerComponents();
    template<class H>
    void AddHandlerComponent();
    void AddOnGUIHandler();
    static Managed::List<StateKitFSM*>* s_LiveComponents;
};

// ---- event-handler components ----------------------------------------------------------------------

using ObjectHandler = Managed::DelegateOf<void(Managed::ManagedObject*)>;

class FsmEventHandlerBase : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    Managed::List<StateKitFSM*>* m_Targets = nullptr;
    ObjectHandler* m_TriggerEvent = nullptr;
    ObjectHandler* m_CollisionEvent = nullptr;
    ObjectHandler* m_ParticleCollisionEvent = nullptr;
    ObjectHandler* m_ControllerColliderHitEvent = nullptr;
    ObjectHandler* m_Trigger2DEvent = nullptr;
    ObjectHandler* m_Collision2DEvent = nullptr;

    FsmEventHandlerBase() { m_Targets = Managed::List<StateKitFSM*>::New(); }

    void AddTarget(StateKitFSM* component);
    Managed::ArrayOf<StateKitFSM*> GetTargets();

    // Handler events: adding appends, removing takes out the last occurrence.
    static void Add(ObjectHandler*& event, ObjectHandler* handler);
    static void Remove(ObjectHandler*& event, ObjectHandler* handler);
    static void Raise(ObjectHandler* event, Managed::ManagedObject* argument);

protected:
    // Calls the machine operation on every live target whose machine is active (or, for sends,
    // merely present) and has the flag set.
    template<class F>
    void Forward(bool Fsm::*flag, bool requireActive, F&& call);
};

#define STATEKIT_HANDLER(Name)                 \
    class Name : public FsmEventHandlerBase \
    {                                         \
    public:                                   \
        using Super = FsmEventHandlerBase;

STATEKIT_HANDLER(FsmAnimatorIKHandler)
    void OnAnimatorIK(int32_t layer);
};
STATEKIT_HANDLER(FsmAnimatorMoveHandler)
    void OnAnimatorMove();
};
STATEKIT_HANDLER(FsmApplicationEventsHandler)
    void OnApplicationFocus(bool focus);
    void OnApplicationPause(bool pause);
};
STATEKIT_HANDLER(FsmCollisionEnterHandler)
    void OnCollisionEnter(Managed::ManagedObject* collision);
};
STATEKIT_HANDLER(FsmCollisionEnter2DHandler)
    void OnCollisionEnter2D(Managed::ManagedObject* collision);
};
STATEKIT_HANDLER(FsmCollisionExitHandler)
    void OnCollisionExit(Managed::ManagedObject* collision);
};
STATEKIT_HANDLER(FsmCollisionExit2DHandler)
    void OnCollisionExit2D(Managed::ManagedObject* collision);
};
STATEKIT_HANDLER(FsmCollisionStayHandler)
    void OnCollisionStay(Managed::ManagedObject* collision);
};
STATEKIT_HANDLER(FsmCollisionStay2DHandler)
    void OnCollisionStay2D(Managed::ManagedObject* collision);
};
STATEKIT_HANDLER(FsmControllerColliderHitHandler)
    void OnControllerColliderHit(Managed::ManagedObject* hit);
};
STATEKIT_HANDLER(FsmFixedUpdateHandler)
    void FixedUpdate();
};
STATEKIT_HANDLER(FsmJointBreakHandler)
    void OnJointBreak(float force);
};
STATEKIT_HANDLER(FsmJointBreak2DHandler)
    void OnJointBreak2D(Managed::ManagedObject* joint);
};
STATEKIT_HANDLER(FsmLateUpdateHandler)
    void LateUpdate();
};
STATEKIT_HANDLER(FsmMouseEventsHandler)
    void OnMouseEnter();
    void OnMouseDown();
    void OnMouseUpAsButton();
    void OnMouseUp();
    void OnMouseExit();
    void OnMouseDrag();
    void OnMouseOver();

private:
    void Send(FsmEvent::SystemEvent which, bool release);
};
STATEKIT_HANDLER(FsmParticleCollisionHandler)
    void OnParticleCollision(Managed::ManagedObject* other);
};
STATEKIT_HANDLER(FsmTriggerEnterHandler)
    void OnTriggerEnter(Managed::ManagedObject* other);
};
STATEKIT_HANDLER(FsmTriggerEnter2DHandler)
    void OnTriggerEnter2D(Managed::ManagedObject* other);
};
STATEKIT_HANDLER(FsmTriggerExitHandler)
    void OnTriggerExit(Managed::ManagedObject* other);
};
STATEKIT_HANDLER(FsmTriggerExit2DHandler)
    void OnTriggerExit2D(Managed::ManagedObject* other);
};
STATEKIT_HANDLER(FsmTriggerStayHandler)
    void OnTriggerStay(Managed::ManagedObject* other);
};
STATEKIT_HANDLER(FsmTriggerStay2DHandler)
    void OnTriggerStay2D(Managed::ManagedObject* other);
};
#undef STATEKIT_HANDLER

// Serves one machine's GUI pass.
class FsmOnGUIHandler : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    StateKitFSM* m_FsmComponent = nullptr;
    bool m_DrawWhenNotPlaying = true;
    void Start();
    void OnGUI();
    static void DrawEditStateGui();
};

// Registers the runtime's script classes (once); the player's start-up calls it with the other
// game script registrations.
void RegisterStateMachineClasses();
inline constexpr const char* kStateKitAssembly = "StateKit.dll";
inline constexpr const char* kStateKitNamespace = "StateKit";

} // namespace StateKit
