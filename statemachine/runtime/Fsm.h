#pragma once
// The state machine and its parts: Fsm (states, transitions, events, variables, lifecycle, event
// processing, sending and delayed events, per-frame passes and engine messages), FsmState (the
// action list of one state and its passes), FsmAction (the base of every action), the transition,
// target, sender-data and delayed-event records, the execution stack, the real-time clock and the
// machine activity log. Everything runs on the main thread; re-entrancy (actions sending events
// while their machine is inside a pass) is the normal case, so walks over mutable lists re-read
// their counts or take snapshots where the rules say so.

#include <cstdint>
#include <vector>

#include "platform/managed/Collections.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/SceneManagement.h"
#include "statemachine/runtime/FsmByteCodec.h"
#include "statemachine/runtime/FsmEvent.h"
#include "statemachine/runtime/FsmParams.h"
#include "statemachine/runtime/FsmVariables.h"

namespace StateKit
{
class Fsm;
class FsmState;
class FsmAction;
class FsmLog;
class StateKitFSM;
class FsmTemplate;

// Records of engine messages. The 2D and 3D physics records reach the runtime as the objects the
// engine passes with the messages; what the runtime reads of them goes through these readers,
// which the physics modules fill (a null reader reads none).
struct FsmPhysicsRecordReaders
{
    // The other game object of a 2D collision record (Collision2D.gameObject).
    VivovEngine::GameObject* (*collision2DGameObject)(Managed::ManagedObject* record) = nullptr;
    // The other game object of a 3D collision record.
    VivovEngine::GameObject* (*collisionGameObject)(Managed::ManagedObject* record) = nullptr;
    // The collider hit by a character controller (a component).
    VivovEngine::Component* (*controllerHitCollider)(Managed::ManagedObject* record) = nullptr;
};
FsmPhysicsRecordReaders& GetFsmPhysicsRecordReaders();
// The game object of a collider-like record: the component's game object, none otherwise.
VivovEngine::GameObject* GameObjectOfComponent(Managed::ManagedObject* component);

class FsmTransition : public Managed::ManagedObject
{
public:
    FsmEvent* m_FsmEvent = nullptr;
    Managed::String* m_ToState = nullptr;
    uint8_t m_LinkStyle = 0;
    uint8_t m_LinkConstraint = 0;
    uint8_t m_ColorIndex = 0;
    FsmState* m_ToFsmState = nullptr;

    FsmTransition() = default;
    explicit FsmTransition(const FsmTransition* source);
    Managed::String* get_EventName() const;
    void set_ColorIndex(int32_t value);
    bool Equals(Managed::ManagedObject* other) override;
};

// The owner's game object or a game-object variable.
class FsmOwnerDefault : public Managed::ManagedObject
{
public:
    int32_t m_OwnerOption = 0;
    FsmGameObjectVariable* m_GameObject = nullptr;
    FsmOwnerDefault();
    explicit FsmOwnerDefault(const FsmOwnerDefault* source);
};

enum class FsmEventTargetKind : int32_t
{
    Self = 0,
    GameObject = 1,
    NamedMachineOnGameObject = 2,
    MachineComponent = 3,
    BroadcastAll = 4,
    Host = 5,
    SubMachines = 6,
};

class FsmEventTarget : public Managed::ManagedObject
{
public:
    FsmEventTargetKind m_Kind = FsmEventTargetKind::Self;
    FsmBoolVariable* m_ExcludeSelf = nullptr;
    FsmOwnerDefault* m_GameObject = nullptr;
    FsmStringVariable* m_MachineName = nullptr;
    FsmBoolVariable* m_SendToChildren = nullptr;
    StateKitFSM* m_Component = nullptr;

    FsmEventTarget();
    explicit FsmEventTarget(const FsmEventTarget* source);
    static FsmEventTarget* get_Shared();
};

class FsmEventData : public Managed::ManagedObject
{
public:
    VivovEngine::GameObject* m_SentByGameObject = nullptr;
    Fsm* m_SentByFsm = nullptr;
    FsmState* m_SentByState = nullptr;
    FsmAction* m_SentByAction = nullptr;
    bool m_BoolData = false;
    int32_t m_IntData = 0;
    float m_FloatData = 0.0f;
    VivovEngine::Vector2 m_Vector2Data{};
    VivovEngine::Vector3 m_Vector3Data{};
    Managed::String* m_StringData = nullptr;
    VivovEngine::Quaternion m_QuaternionData{};
    VivovEngine::Rect m_RectData{};
    VivovEngine::Color m_ColorData{};
    VivovEngine::Object* m_ObjectData = nullptr;
    VivovEngine::GameObject* m_GameObjectData = nullptr;
    VivovEngine::Object* m_MaterialData = nullptr;
    VivovEngine::Object* m_TextureData = nullptr;

    FsmEventData() = default;
    explicit FsmEventData(const FsmEventData* source);
    void DebugLog();
};

class FsmDelayedEvent : public Managed::ManagedObject
{
public:
    Fsm* m_Machine = nullptr;
    FsmEvent* m_Event = nullptr;
    FsmEventTarget* m_Target = nullptr;
    FsmEventData* m_EventData = nullptr;
    float m_Timer = 0.0f;
    float m_Delay = 0.0f;
    bool m_Sent = false;

    FsmDelayedEvent() = default;
    FsmDelayedEvent(Fsm* machine, FsmEventTarget* target, FsmEvent* event, float delay);
    static FsmDelayedEvent* Create(Fsm* machine, FsmEvent* event, float delay);
    static FsmDelayedEvent* Create(Fsm* machine, Managed::String* eventName, float delay);
    static FsmDelayedEvent* Create(Fsm* machine, FsmEventTarget* target, FsmEvent* event, float delay);
    static FsmDelayedEvent* Create(StateKitFSM* component, FsmEvent* event, float delay);
    void Update();
    float GetProgress() const { return 1.0f - m_Timer / m_Delay; }
    static bool WasSent(const FsmDelayedEvent* e) { return e == nullptr || e->m_Sent; }
};

// Where a stored parameter's value lies and how it is read (32-bit codes of the stored data).
enum class FsmParamKind : int32_t
{
    Integer = 0,
    Boolean = 1,
    Float = 2,
    String = 3,
    Color = 4,
    ObjectReference = 5,
    Reserved6 = 6,
    Enum = 7,
    Vector2 = 8,
    Vector3 = 9,
    Vector4 = 10,
    Rect = 11,
    Array = 12,
    None = 13,
    Reserved14 = 14,
    FloatVariable = 15,
    IntVariable = 16,
    BoolVariable = 17,
    StringVariable = 18,
    GameObjectVariable = 19,
    OwnerDefault = 20,
    CallArguments = 21,
    AnimationCurve = 22,
    Event = 23,
    ObjectVariable = 24,
    ColorVariable = 25,
    Unsupported = 26,
    GameObject = 27,
    Vector3Variable = 28,
    LayoutOption = 29,
    RectVariable = 30,
    EventTarget = 31,
    MaterialVariable = 32,
    TextureVariable = 33,
    Quaternion = 34,
    QuaternionVariable = 35,
    PropertyBinding = 36,
    Vector2Variable = 37,
    TemplateRunner = 38,
    AnyValue = 39,
    CustomType = 40,
    ArrayVariable = 41,
    EnumVariable = 42,
};

// One load of a state's actions: what the report entries and console messages name.
struct FsmActionLoadContext
{
    Fsm* machine = nullptr;
    FsmState* state = nullptr;
    FsmAction* currentAction = nullptr;
    int32_t actionIndex = 0;
    Managed::String* currentFieldName = nullptr;
};

// The stored form of a state's actions: per action its type name, name and flags, and per public
// field one parameter (kind, field name, position) whose value lies in the list of its kind or in
// the shared byte store. Actions given in code (SetCodeActions) bypass the record: they are kept
// as they are and handed back by every load.
class FsmActionData : public Managed::ManagedObject
{
public:
    Managed::List<Managed::String*>* m_ActionTypeNames = nullptr;
    Managed::List<Managed::String*>* m_ActionDisplayNames = nullptr;
    Managed::List<bool>* m_ActionEnabled = nullptr;
    Managed::List<bool>* m_ActionPersistedFlags = nullptr;
    Managed::List<int32_t>* m_ActionFirstParams = nullptr;
    Managed::List<int32_t>* m_ActionLayoutHashes = nullptr;
    Managed::List<VivovEngine::Object*>* m_ObjectReferences = nullptr;
    Managed::List<FsmGameObjectVariable*>* m_GameObjectVariables = nullptr;
    Managed::List<FsmOwnerDefault*>* m_OwnerDefaults = nullptr;
    Managed::List<FsmAnimationCurveValue*>* m_AnimationCurves = nullptr;
    Managed::List<FsmCallArguments*>* m_CallArguments = nullptr;
    Managed::List<FsmTemplateRunner*>* m_TemplateRunners = nullptr;
    Managed::List<FsmEventTarget*>* m_EventTargets = nullptr;
    Managed::List<FsmPropertyBinding*>* m_PropertyBindings = nullptr;
    Managed::List<FsmLayoutOption*>* m_LayoutOptions = nullptr;
    Managed::List<FsmStringVariable*>* m_StringVariables = nullptr;
    Managed::List<FsmObjectVariable*>* m_ObjectVariables = nullptr;
    Managed::List<FsmAnyValue*>* m_AnyValues = nullptr;
    Managed::List<FsmArray*>* m_ArrayVariables = nullptr;
    Managed::List<FsmEnumVariable*>* m_EnumVariables = nullptr;
    Managed::List<FsmFloatVariable*>* m_FloatVariables = nullptr;
    Managed::List<FsmIntVariable*>* m_IntVariables = nullptr;
    Managed::List<FsmBoolVariable*>* m_BoolVariables = nullptr;
    Managed::List<FsmVector2Variable*>* m_Vector2Variables = nullptr;
    Managed::List<FsmVector3Variable*>* m_Vector3Variables = nullptr;
    Managed::List<FsmColorVariable*>* m_ColorVariables = nullptr;
    Managed::List<FsmRectVariable*>* m_RectVariables = nullptr;
    Managed::List<FsmQuaternionVariable*>* m_QuaternionVariables = nullptr;
    Managed::List<Managed::String*>* m_StringValues = nullptr;
    Managed::List<uint8_t>* m_ByteStore = nullptr;
    Managed::ArrayOf<uint8_t> m_ByteSnapshot = nullptr;
    Managed::List<int32_t>* m_ArrayLengths = nullptr;
    Managed::List<Managed::String*>* m_ArrayElementTypeNames = nullptr;
    Managed::List<int32_t>* m_NestedFieldCounts = nullptr;
    Managed::List<Managed::String*>* m_NestedClassNames = nullptr;
    Managed::List<FsmParamKind>* m_ParamKinds = nullptr;
    Managed::List<Managed::String*>* m_ParamFieldNames = nullptr;
    Managed::List<int32_t>* m_ParamValuePositions = nullptr;
    Managed::List<int32_t>* m_ParamByteCounts = nullptr;
    int32_t m_ParamCursor = 0;
    Managed::ArrayOf<FsmAction*> m_CodeActions = nullptr;

    // The text stored as an action's name when its name is made automatically.
    static constexpr const char* kAutoNameMarker = "~AutoName";
    // Set when the current load fixed an outdated type name (the record is then rewritten).
    static bool s_NeedsResave;

    FsmActionData();
    explicit FsmActionData(const FsmActionData* source);
    int32_t get_ActionCount() const;
    bool UsesVariableLists() const;
    void SetCodeActions(Managed::ArrayOf<FsmAction*> actions) { m_CodeActions = actions; }
    void ClearActionData();

    // ---- loading ----
    Managed::ArrayOf<FsmAction*> LoadActions(FsmState* state);
    FsmAction* CreateAction(FsmActionLoadContext& context, int32_t actionIndex);
    FsmAction* CreateAction(FsmState* state, int32_t actionIndex);
    void LoadField(Fsm* machine, Managed::ManagedObject* target, const Managed::Field* field, int32_t paramIndex);
    void LoadArrayElement(Fsm* machine, Managed::Array* array, const Managed::Class* elementType, int32_t elementIndex,
                          int32_t paramIndex);

    // ---- writing ----
    void SaveActions(FsmState* state, Managed::ArrayOf<FsmAction*> actions);
    void SaveAction(Fsm* machine, FsmAction* action);
    void SaveField(Fsm* machine, const Managed::Class* type, const void* value);
    void AddByteParam(const std::vector<uint8_t>* bytes);
    void AddStringValue(Managed::String* text);

    // ---- types, fields and layout hashes ----
    static FsmParamKind GetParamKind(const Managed::Class* type);
    static const Managed::Class* GetActionType(Managed::String* name);
    static const std::vector<const Managed::Field*>& GetFields(const Managed::Class* type);
    static int32_t GetActionTypeHash(const Managed::Class* type);
    static int32_t ComputeHash(Managed::String* text);
    static Managed::String* FixActionTypeName(Managed::String* name);
    // The stored full name of a type ("Namespace.Outer+Inner", arrays with "[]").
    static Managed::String* TypeName(const Managed::Class* type);

    // ---- loading actions whose fields changed ----
    FsmAction* LoadActionFieldsByName(FsmActionLoadContext& context, const Managed::Class* type, FsmAction* action,
                                      int32_t actionIndex);
    const Managed::Field* FindFieldForParam(const Managed::Class* type, int32_t paramIndex);
    const Managed::Field* FindFieldByName(const Managed::Class* type, Managed::String* name);
    bool TryConvertParam(FsmActionLoadContext& context, FsmAction* action, const Managed::Field* field, int32_t paramIndex);
    bool TryConvertArrayElement(Fsm* machine, Managed::Array* array, FsmParamKind storedKind, FsmParamKind elementKind,
                                int32_t elementIndex, int32_t paramIndex);
    Managed::ManagedObject* ConvertParam(Fsm* machine, FsmParamKind storedKind, FsmParamKind targetKind, int32_t paramIndex);

    // ---- copying ----
    FsmActionData* Copy() const;

    // ---- the loading report's entry points ----
    static void LogLoadError(FsmActionLoadContext& context, Managed::String* message);
    static void LogLoadInfo(FsmActionLoadContext& context, Managed::String* message);

private:
    std::vector<int32_t> m_UsedParams;
    std::vector<const Managed::Field*> m_LoadedFields;
    bool ReadValue(Fsm* machine, const Managed::Class* type, void* slot, int32_t paramIndex, bool element);
    bool CurrentFormat(Fsm* machine) const;
    FsmByteView Snapshot() const;
};

// Problems found while building actions from stored data, tied to component, state, action and
// parameter. Collected only in the authoring environment (FsmGlobals::s_IsEditor); the console
// messages are written everywhere.
class FsmActionReport : public Managed::ManagedObject
{
public:
    StateKitFSM* m_Component = nullptr;
    FsmState* m_State = nullptr;
    FsmAction* m_Action = nullptr;
    int32_t m_ActionIndex = 0;
    Managed::String* m_Message = nullptr;
    bool m_Logged = false;
    Managed::String* m_ParameterName = nullptr;

    static FsmActionReport* Add(StateKitFSM* component, FsmState* state, FsmAction* action, int32_t actionIndex,
                                Managed::String* parameterName, Managed::String* message, bool logged);
    static void LogError(StateKitFSM* component, FsmState* state, FsmAction* action, int32_t actionIndex,
                         Managed::String* parameterName, Managed::String* message);
    static void LogWarning(StateKitFSM* component, FsmState* state, FsmAction* action, int32_t actionIndex,
                           Managed::String* parameterName, Managed::String* message);
    static void LogErrorWithoutParam(StateKitFSM* component, FsmState* state, FsmAction* action, int32_t actionIndex,
                                     Managed::String* message);
    static void Clear();
    static void ClearEntries();
    static void RemoveEntriesOf(StateKitFSM* component);
    static int32_t get_Count();
    static int32_t get_RecordedCount() { return s_Recorded; }
    static int32_t get_ConsoleCount() { return s_ConsoleMessages; }
    static bool Exists(FsmActionReport* entry);
    static bool Equals(FsmActionReport* x, FsmActionReport* y);
    static Managed::List<FsmActionReport*>* get_Entries();

    static Managed::List<FsmActionReport*>* s_Entries;
    static int32_t s_Recorded;
    static int32_t s_ConsoleMessages;
};

class FsmState : public Managed::ManagedObject
{
public:
    float m_TimeInState = 0.0f;
    float m_RealStartTime = 0.0f;
    int32_t m_EnterCount = 0;
    int32_t m_MaxEnterCount = 0;
    bool m_Active = false;
    bool m_Finished = false;
    FsmAction* m_CurrentAction = nullptr;
    int32_t m_CurrentActionIndex = 0;
    Fsm* m_Fsm = nullptr;
    Managed::String* m_Name = nullptr;
    Managed::String* m_Description = nullptr;
    uint8_t m_ColourIndex = 0;
    VivovEngine::Rect m_Position{};
    bool m_Breakpoint = false;
    bool m_RunInSequence = false;
    Managed::ArrayOf<FsmTransition*> m_Transitions = nullptr;
    Managed::ArrayOf<FsmAction*> m_Actions = nullptr;
    FsmActionData* m_ActionData = nullptr;
    Managed::List<FsmAction*>* m_ActiveActions = nullptr;
    Managed::List<FsmAction*>* m_FinishedActions = nullptr;

    FsmState() = default;
    explicit FsmState(Fsm* machine);
    explicit FsmState(FsmState* source, bool copy);

    Fsm* get_Fsm();
    void set_Fsm(Fsm* machine);
    bool HasFsm() const { return m_Fsm != nullptr; }
    Managed::String* get_Name() const { return m_Name; }
    Managed::String* get_Description();
    void set_Position(VivovEngine::Rect r);
    Managed::ArrayOf<FsmAction*> get_Actions();
    // The seam for actions built in code: the live actions of this state, kept in its action data.
    void SetActions(Managed::ArrayOf<FsmAction*> actions);
    Managed::List<FsmAction*>* get_ActiveActions();
    Managed::List<FsmAction*>* get_FinishedActions();
    void LoadActions();
    void SaveActions();
    void FinishAction(FsmAction* action) { get_FinishedActions()->Add(action); }
    void ResetEnterCount() { m_EnterCount = 0; }

    void Enter();
    bool ActivateActions(int32_t startIndex);
    void CheckAllActionsFinished();
    void RemoveFinishedActions();
    void UpdateStep();
    void FixedUpdateStep();
    void LateUpdateStep();
    void GuiStep();
    bool HandleEvent(FsmEvent* event);
    void Exit();

    // The forwarding family: each walks the running actions with one callback, drops finished ones
    // and answers whether the machine now has a switch pending.
    bool CollisionEntered(Managed::ManagedObject* c);
    bool CollisionStaying(Managed::ManagedObject* c);
    bool CollisionExited(Managed::ManagedObject* c);
    bool TriggerEntered(Managed::ManagedObject* c);
    bool TriggerStaying(Managed::ManagedObject* c);
    bool TriggerExited(Managed::ManagedObject* c);
    bool ParticleCollided(VivovEngine::GameObject* go);
    bool CollisionEntered2D(Managed::ManagedObject* c);
    bool CollisionStaying2D(Managed::ManagedObject* c);
    bool CollisionExited2D(Managed::ManagedObject* c);
    bool TriggerEntered2D(Managed::ManagedObject* c);
    bool TriggerStaying2D(Managed::ManagedObject* c);
    bool TriggerExited2D(Managed::ManagedObject* c);
    bool ControllerColliderHit(Managed::ManagedObject* hit);
    bool JointBroken(float force);
    bool JointBroken2D(Managed::ManagedObject* joint);
    bool AnimatorMoved();
    bool AnimatorIk(int32_t layer);

private:
    template<class F>
    bool ForwardCallback(F&& call);
    template<class F>
    void WalkActiveActions(F&& call);
};

// Base of every action. All hooks do nothing by default; actions override what they use.
class FsmAction : public Managed::ManagedObject
{
public:
    Managed::String* m_Name = nullptr;
    bool m_Enabled = true;
    bool m_PersistedFlag = true;
    bool m_Active = false;
    bool m_Finished = false;
    bool m_AutoNamed = false;
    VivovEngine::GameObject* m_OwnerGameObject = nullptr;
    FsmState* m_State = nullptr;
    Fsm* m_Fsm = nullptr;
    StateKitFSM* m_Owner = nullptr;
    bool m_Entered = false;

    FsmAction() = default;

    Fsm* get_Fsm() const { return m_Fsm; }
    FsmState* get_State() const { return m_State; }
    StateKitFSM* get_Owner() const { return m_Owner; }
    VivovEngine::GameObject* get_OwnerGameObject() const { return m_OwnerGameObject; }
    bool get_Finished() const { return m_Finished; }
    void set_Finished(bool value)
    {
        m_Finished = value;
        if (value)
            m_Active = false;
    }

    virtual void Bind(FsmState* state);
    // Gives the parameters their declared defaults (the action's declaration table).
    virtual void ResetParameters();
    virtual void Prepare() {}
    virtual void MachineInitialized() {}
    virtual bool HandleEvent(FsmEvent*) { return false; }
    virtual void Enter() {}
    virtual void FixedUpdateStep() {}
    virtual void UpdateStep() {}
    virtual void GuiStep() {}
    virtual void LateUpdateStep() {}
    virtual void Exit() {}
    virtual void DrawGizmos() {}
    virtual void DrawGizmosSelected() {}
    virtual Managed::String* MakeAutoName() { return nullptr; }
    virtual void CollisionEntered(Managed::ManagedObject*) {}
    virtual void CollisionStaying(Managed::ManagedObject*) {}
    virtual void CollisionExited(Managed::ManagedObject*) {}
    virtual void TriggerEntered(Managed::ManagedObject*) {}
    virtual void TriggerStaying(Managed::ManagedObject*) {}
    virtual void TriggerExited(Managed::ManagedObject*) {}
    virtual void ParticleCollided(VivovEngine::GameObject*) {}
    virtual void CollisionEntered2D(Managed::ManagedObject*) {}
    virtual void CollisionStaying2D(Managed::ManagedObject*) {}
    virtual void CollisionExited2D(Managed::ManagedObject*) {}
    virtual void TriggerEntered2D(Managed::ManagedObject*) {}
    virtual void TriggerStaying2D(Managed::ManagedObject*) {}
    virtual void TriggerExited2D(Managed::ManagedObject*) {}
    virtual void ControllerColliderHit(Managed::ManagedObject*) {}
    virtual void JointBroken(float) {}
    virtual void JointBroken2D(Managed::ManagedObject*) {}
    virtual void AnimatorMoved() {}
    virtual void AnimatorIk(int32_t) {}
    virtual Managed::String* CheckForErrors() { return Managed::String::Empty(); }

    // Queues this action for removal from its state's running actions; never calls Exit.
    void Finish();
    // Runs the routine on the hosting component (through its coroutine runner) and returns the
    // engine's handle.
    VivovEngine::Coroutine* StartCoroutine(Managed::ManagedObject* routine);
    void StopCoroutine(VivovEngine::Coroutine* handle);
    void Log(Managed::String* text);
    void LogWarning(Managed::String* text);
    void LogError(Managed::String* text);

    static bool TagMatches(FsmStringVariable* tag, VivovEngine::GameObject* go);
    static bool TagMatches(FsmStringVariable* tag, VivovEngine::Component* component);
    // The physics-record forms: the game object of the record's collider (through the physics
    // record readers).
    static bool TagMatchesCollision(FsmStringVariable* tag, Managed::ManagedObject* collision);
    static bool TagMatchesCollision2D(FsmStringVariable* tag, Managed::ManagedObject* collision);
    static bool TagMatchesControllerHit(FsmStringVariable* tag, Managed::ManagedObject* hit);
};

// Stands in for a stored action whose type no longer exists; keeps the type's short name.
class FsmMissingAction : public FsmAction
{
public:
    using Super = FsmAction;
    Managed::String* m_ActionName = nullptr;
};

// The machines whose code is running, top first.
class FsmExecutionStack
{
public:
    static void Push(Fsm* machine);
    static Fsm* Pop();
    static int32_t get_Count();
    static int32_t s_MaxCount;
    static Fsm* get_ExecutingFsm();
    static FsmState* get_ExecutingState();
    static Managed::String* get_ExecutingStateName();
    static FsmAction* get_ExecutingAction();
    static Managed::String* GetDebugText();
};

// The runtime's real-time clock: zero until the first machine update, then real time since the
// last reading taken before that.
class FsmClock
{
public:
    static float get_RealtimeSinceStartup();
    static void Start() { s_Started = true; }
    static void UpdateFrame();
    static Managed::String* FormatTime(float seconds);
    static bool s_Started;
    static float s_Offset;
    static float s_LastFrameRealtime;
    static int32_t s_LastFrameNumber;
};

enum class FsmLogEntryKind : int32_t
{
    Info = 0,
    Warning = 1,
    Error = 2,
    Event = 3,
    Transition = 4,
    ExitState = 5,
    EnterState = 6,
    Break = 7,
    SendEvent = 8,
    Start = 9,
    Stop = 10,
};

class FsmLogEntry : public Managed::ManagedObject
{
public:
    FsmLog* m_Log = nullptr;
    FsmLogEntryKind m_Kind = FsmLogEntryKind::Info;
    FsmState* m_State = nullptr;
    FsmState* m_SentByState = nullptr;
    FsmAction* m_Action = nullptr;
    FsmEvent* m_Event = nullptr;
    FsmTransition* m_Transition = nullptr;
    FsmEventTarget* m_EventTarget = nullptr;
    float m_Time = 0.0f;
    float m_StateTime = 0.0f;
    int32_t m_FrameCount = 0;
    FsmVariables* m_FsmVariablesCopy = nullptr;
    FsmVariables* m_GlobalVariablesCopy = nullptr;
    VivovEngine::GameObject* m_GameObject = nullptr;
    Managed::String* m_GameObjectName = nullptr;
    Managed::ManagedObject* m_GameObjectIcon = nullptr;
    Managed::String* m_Text = nullptr;
    Managed::String* m_Text2 = nullptr;
    Managed::String* m_TextWithTimecode = nullptr;

    Fsm* get_Fsm() const;
    Managed::String* get_Text();
    Managed::String* get_TextWithTimecode();
    int32_t GetIndex() const;
    void Reset();
    void DebugLog();
};

class FsmLog : public Managed::ManagedObject
{
public:
    static constexpr int32_t kMaxSize = 10000;

    Fsm* m_Fsm = nullptr;
    Managed::List<FsmLogEntry*>* m_Entries = nullptr;

    static FsmLog* GetLog(Fsm* machine);
    static void ClearLogs();
    void Clear();
    void Remove();

    void LogEvent(FsmEvent* event, FsmState* state);
    void LogSendEvent(FsmState* state, FsmEvent* event, FsmEventTarget* target);
    void LogExitState(FsmState* state);
    void LogEnterState(FsmState* state);
    void LogTransition(FsmState* state, FsmTransition* transition);
    void LogBreak();
    void LogAction(FsmLogEntryKind kind, Managed::String* text, bool mirror);
    void LogMessage(FsmLogEntryKind kind, Managed::String* text);
    void Log(Managed::String* text) { LogMessage(FsmLogEntryKind::Info, text); }
    void LogWarning(Managed::String* text) { LogMessage(FsmLogEntryKind::Warning, text); }
    void LogError(Managed::String* text) { LogMessage(FsmLogEntryKind::Error, text); }
    void LogStart(FsmState* state);
    void LogStop();
    Managed::String* FormatConsoleText(Managed::String* text);
    void RemoveEntry(FsmLogEntry* entry);

    static bool s_LoggingEnabled;
    static bool s_MirrorToConsole;
    static bool s_RecordVariableSnapshots;

private:
    FsmLogEntry* NewEntry(FsmLogEntryKind kind);
    void AddEntry(FsmLogEntry* entry, bool mirror);
};

class Fsm : public Managed::ManagedObject
{
public:
    // ---- stored and run-time fields, in declaration order ----
    int32_t m_DataVersion = 0;
    VivovEngine::MonoBehaviour* m_Owner = nullptr;
    FsmTemplate* m_OwningTemplate = nullptr;
    Managed::String* m_Name = nullptr;
    Managed::String* m_StartState = nullptr;
    Managed::ArrayOf<FsmState*> m_States = nullptr;
    Managed::ArrayOf<FsmEvent*> m_Events = nullptr;
    Managed::ArrayOf<FsmTransition*> m_GlobalTransitions = nullptr;
    FsmVariables* m_Variables = nullptr;
    Managed::String* m_Description = nullptr;
    Managed::String* m_ExtraText = nullptr;
    bool m_ShowStateLabel = false;
    int32_t m_LoopLimitOverride = 0;
    Managed::String* m_NoteText = nullptr;
    Managed::String* m_EditLockKey = nullptr;
    bool m_EditLocked = false;
    bool m_ManualUpdate = false;
    bool m_KeepDelayedEventsOnExit = false;
    bool m_Preprocessed = false;
    Fsm* m_Host = nullptr;
    Fsm* m_RootCache = nullptr;
    Managed::List<Fsm*>* m_SubMachines = nullptr;
    bool m_UpgradePending = false;
    bool m_ActiveStateEntered = false;
    Managed::List<FsmEvent*>* m_ListedEvents = nullptr;
    FsmLog* m_Log = nullptr;
    bool m_RestartOnEnable = true;
    bool m_Started = false;
    bool m_LogVariableSnapshots = false;
    bool m_EnableBreakpoints = true;
    Managed::List<FsmDelayedEvent*>* m_DelayedEvents = nullptr;
    Managed::List<FsmDelayedEvent*>* m_DelayedSnapshot = nullptr;
    Managed::List<FsmDelayedEvent*>* m_DelayedSent = nullptr;
    int32_t m_AuthoringBits = 1;
    FsmEventTarget* m_EventTarget = nullptr;
    bool m_Initialized = false;
    bool m_Finished = false;
    Managed::String* m_ActiveStateName = nullptr;
    FsmState* m_ActiveState = nullptr;
    FsmState* m_PendingState = nullptr;
    FsmState* m_PreviousActiveState = nullptr;
    FsmTransition* m_LastTransition = nullptr;
    Managed::List<FsmState*>* m_StateHistory = nullptr;
    FsmState* m_GizmoState = nullptr;
    // Handler flags.
    bool m_HandleMouseEvents = false;
    bool m_HandleLevelLoaded = false;
    bool m_HandleTriggerEnter2D = false;
    bool m_HandleTriggerExit2D = false;
    bool m_HandleTriggerStay2D = false;
    bool m_HandleCollisionEnter2D = false;
    bool m_HandleCollisionExit2D = false;
    bool m_HandleCollisionStay2D = false;
    bool m_HandleTriggerEnter = false;
    bool m_HandleTriggerExit = false;
    bool m_HandleTriggerStay = false;
    bool m_HandleCollisionEnter = false;
    bool m_HandleCollisionExit = false;
    bool m_HandleCollisionStay = false;
    bool m_HandleParticleCollision = false;
    bool m_HandleControllerColliderHit = false;
    bool m_HandleJointBreak = false;
    bool m_HandleJointBreak2D = false;
    bool m_HandleOnGUI = false;
    bool m_HandleFixedUpdate = false;
    bool m_HandleLateUpdate = false;
    bool m_HandleApplicationEvents = false;
    int32_t m_HandleUiEvents = 0;
    bool m_HandleNetworkEvents = false;
    // Engine-message records.
    Managed::ManagedObject* m_CollisionInfo = nullptr;
    Managed::ManagedObject* m_TriggerCollider = nullptr;
    Managed::ManagedObject* m_Collision2DInfo = nullptr;
    Managed::ManagedObject* m_TriggerCollider2D = nullptr;
    float m_JointBreakForce = 0.0f;
    Managed::ManagedObject* m_BrokenJoint2D = nullptr;
    VivovEngine::GameObject* m_ParticleCollisionObject = nullptr;
    Managed::String* m_TriggerName = nullptr;
    Managed::String* m_CollisionName = nullptr;
    Managed::String* m_Trigger2DName = nullptr;
    Managed::String* m_Collision2DName = nullptr;
    Managed::ManagedObject* m_ControllerHit = nullptr;
    bool m_HandleAnimatorMove = false;
    bool m_HandleAnimatorIK = false;
    // The scene-loaded handler while subscribed.
    Managed::ManagedObject* m_SceneLoadedHandler = nullptr;

    // ---- process-wide state ----
    static FsmEventData* s_EventData;
    static VivovEngine::GameObject* s_LastReleasedObject;
    static bool s_BreakpointsEnabled;
    static bool s_IsBreak;
    static Fsm* s_BreakMachine;
    static FsmState* s_BreakState;
    static bool s_BreakpointReached;
    static bool s_ErrorBreak;
    static Managed::String* s_LastError;
    static bool s_StepToNextState;
    static Fsm* s_StepFsm;
    static FsmEventTarget* s_DefaultTarget;
    static constexpr const char* kDefaultName = "FSM";
    static constexpr const char* kDefaultStateName = "State 1";
    static VivovEngine::Color StateColor(int32_t index);
    static FsmEventData* get_EventData();

    // ---- construction ----
    Fsm();
    // The copy constructor used for templates and sub-machines; the copy is not initialised.
    Fsm(Fsm* source, FsmVariables* overrides);
    static Fsm* NewMachine();
    void Reset(VivovEngine::MonoBehaviour* owner);
    void ResetKeepName(VivovEngine::MonoBehaviour* owner);

    // ---- initialisation and lifecycle ----
    void Init(VivovEngine::MonoBehaviour* owner);
    void Reinitialize(VivovEngine::MonoBehaviour* owner);
    void InitData();
    void ForceInitData();
    void Preprocess();
    void AwakeActions();
    void OnEnable();
    void Start();
    void OnDisable();
    void Deactivate();
    void Stop();
    void OnDestroy();

    // ---- queries ----
    bool get_IsActive();
    bool get_IsSubMachine() const { return m_Host != nullptr; }
    FsmState* get_ActiveState();
    void set_ActiveState(FsmState* state);
    Managed::String* get_ActiveStateName() const { return m_ActiveStateName; }
    FsmState* GetState(Managed::String* name);
    int32_t GetStateIndex(FsmState* state);
    bool HasEvent(Managed::String* name);
    static FsmEvent* GetEvent(Managed::String* name) { return FsmEvent::GetFsmEvent(name); }
    int32_t get_LoopLimit() const { return m_LoopLimitOverride > 0 ? m_LoopLimitOverride : 1000; }
    void set_LoopLimitOverride(int32_t value) { m_LoopLimitOverride = value > 0 ? value : 0; }
    Managed::String* get_OwnerName();
    VivovEngine::GameObject* get_OwnerGameObject();
    Managed::String* get_GameObjectName();
    Managed::ManagedObject* get_OwnerObject();
    StateKitFSM* get_MachineComponent();
    FsmTemplate* get_Template();
    Managed::String* get_GuiLabel();
    Fsm* get_Root();
    static Fsm* RootOf(Fsm* machine);
    FsmVariables* get_Variables() const { return m_Variables; }
    FsmLog* get_Log();
    Managed::List<Fsm*>* get_SubMachines();
    // A copy of the runner's template machine with its overrides applied, hosted by this machine.
    Fsm* CreateSubMachine(FsmTemplateRunner* runner);
    Fsm* GetSubMachine(Managed::String* name);
    static Managed::List<Fsm*>* get_AllMachines();
    static Managed::List<Fsm*>* get_SortedMachineList();
    static Managed::String* GetFullLabel(Fsm* machine);
    int32_t CompareTo(Managed::ManagedObject* other);
    Managed::String* get_OwnerDebugName();
    // The last 2D ray-cast hit recorded for a machine (the physics record as the engine gives it);
    // none when nothing was recorded.
    static void RecordLastRaycastHit2D(Fsm* machine, Managed::ManagedObject* hit);
    static Managed::ManagedObject* GetLastRaycastHit2D(Fsm* machine);
    void UpdateDataVersion();
    void SaveActions();
    void Lock(Managed::String* key);
    void Unlock(Managed::String* key);

    // ---- events and switching ----
    void ProcessEvent(FsmEvent* event, FsmEventData* data);
    bool TakeTransition(FsmTransition* transition, bool isGlobal);
    void ApplyStateChanges();
    void SwitchState(FsmState* state);
    void SetState(Managed::String* name) { SwitchState(GetState(name)); }
    void GotoPreviousState();
    void EnterState(FsmState* state);
    void ExitState(FsmState* state);
    void EnterBreak();
    void EnterErrorBreak(Managed::String* message);
    void Break();
    void ResumeAfterBreak();
    static void CopySenderInfo(FsmEventData* data);

    // ---- sending ----
    void Dispatch(FsmEventTarget* target, FsmEvent* event);
    void EventToTarget(FsmEvent* event);
    void Event(Managed::String* name);
    void EventWithTarget(FsmEventTarget* target, Managed::String* name);
    void EventWithSenderObject(VivovEngine::GameObject* go, FsmEventTarget* target, FsmEvent* event);
    void EventWithSenderObject(VivovEngine::GameObject* go, FsmEvent* event);
    void BroadcastEvent(Managed::String* name, bool excludeSelf);
    void BroadcastEventToGameObject(VivovEngine::GameObject* go, Managed::String* name, bool sendToChildren, bool excludeSelf);
    static void SendEventToNamedMachine(VivovEngine::GameObject* go, Managed::String* machineName, Managed::String* eventName);
    FsmDelayedEvent* DelayedEvent(FsmEvent* event, float delay);
    FsmDelayedEvent* DelayedEvent(FsmEventTarget* target, FsmEvent* event, float delay);
    void DropDelayedEvents();
    void AdvanceDelayedEvents();
    static void StampSenderInfo();
    static FsmEventData* NewSenderInfo();
    VivovEngine::GameObject* ResolveOwnerDefault(FsmOwnerDefault* ownerDefault);
    void BroadcastToGameObject(VivovEngine::GameObject* go, FsmEvent* event, FsmEventData* data, bool sendToChildren,
                               bool excludeSelf);
    static void SendToNamedMachine(VivovEngine::GameObject* go, Managed::String* machineName, FsmEvent* event);
    void BroadcastToAll(FsmEvent* event, bool excludeSelf);
    void OnSceneLoaded(VivovEngine::SceneManagement::Scene scene, VivovEngine::SceneManagement::LoadSceneMode mode);

    // ---- per-frame passes and engine messages ----
    void Update();
    void FixedUpdate();
    void LateUpdate();
    void OnGUI();
    void OnAnimatorMove();
    void OnAnimatorIK(int32_t layer);
    void OnCollisionEnter(Managed::ManagedObject* collision);
    void OnCollisionStay(Managed::ManagedObject* collision);
    void OnCollisionExit(Managed::ManagedObject* collision);
    void OnTriggerEnter(Managed::ManagedObject* collider);
    void OnTriggerStay(Managed::ManagedObject* collider);
    void OnTriggerExit(Managed::ManagedObject* collider);
    void OnCollisionEnter2D(Managed::ManagedObject* collision);
    void OnCollisionStay2D(Managed::ManagedObject* collision);
    void OnCollisionExit2D(Managed::ManagedObject* collision);
    void OnTriggerEnter2D(Managed::ManagedObject* collider);
    void OnTriggerStay2D(Managed::ManagedObject* collider);
    void OnTriggerExit2D(Managed::ManagedObject* collider);
    void OnParticleCollision(VivovEngine::GameObject* other);
    void OnControllerColliderHit(Managed::ManagedObject* hit);
    void OnJointBreak(float force);
    void OnJointBreak2D(Managed::ManagedObject* joint);
    VivovEngine::GameObject* GetCollisionGameObject();
    VivovEngine::GameObject* GetCollision2DGameObject();
    VivovEngine::GameObject* GetTriggerGameObject();
    VivovEngine::GameObject* GetTrigger2DGameObject();

    // ---- handler flags ----
    void UpdateEventHandlerFlags();
    void ResetEventHandlerFlags();
    // The flag setters: this machine's value, OR-ed into every host (hosts never lose a flag).
    void SetHandlerFlag(bool Fsm::*flag, bool value);
    void set_HandleFixedUpdate(bool v) { SetHandlerFlag(&Fsm::m_HandleFixedUpdate, v); }
    void set_HandleLateUpdate(bool v) { SetHandlerFlag(&Fsm::m_HandleLateUpdate, v); }
    void set_HandleOnGUI(bool v) { SetHandlerFlag(&Fsm::m_HandleOnGUI, v); }
    void set_HandleAnimatorMove(bool v) { SetHandlerFlag(&Fsm::m_HandleAnimatorMove, v); }
    void set_HandleAnimatorIK(bool v) { SetHandlerFlag(&Fsm::m_HandleAnimatorIK, v); }
    void set_HandleLevelLoaded(bool v);
    void set_HandleUiEvents(int32_t bits);

    // ---- typed variable lookups (own variables, then globals, else a new linked variable) ----
    FsmFloatVariable* GetFsmFloat(Managed::String* name) { return m_Variables->GetFloatVariable(name); }
    FsmIntVariable* GetFsmInt(Managed::String* name) { return m_Variables->GetIntVariable(name); }
    FsmBoolVariable* GetFsmBool(Managed::String* name) { return m_Variables->GetBoolVariable(name); }
    FsmGameObjectVariable* GetFsmGameObject(Managed::String* name) { return m_Variables->GetGameObjectVariable(name); }
    FsmStringVariable* GetFsmString(Managed::String* name) { return m_Variables->GetStringVariable(name); }
    FsmVector2Variable* GetFsmVector2(Managed::String* name) { return m_Variables->GetVector2Variable(name); }
    FsmVector3Variable* GetFsmVector3(Managed::String* name) { return m_Variables->GetVector3Variable(name); }
    FsmRectVariable* GetFsmRect(Managed::String* name) { return m_Variables->GetRectVariable(name); }
    FsmQuaternionVariable* GetFsmQuaternion(Managed::String* name) { return m_Variables->GetQuaternionVariable(name); }
    FsmColorVariable* GetFsmColor(Managed::String* name) { return m_Variables->GetColorVariable(name); }
    FsmMaterialVariable* GetFsmMaterial(Managed::String* name) { return m_Variables->GetMaterialVariable(name); }
    FsmTextureVariable* GetFsmTexture(Managed::String* name) { return m_Variables->GetTextureVariable(name); }
    FsmObjectVariable* GetFsmObject(Managed::String* name) { return m_Variables->GetObjectVariable(name); }
    FsmArray* GetFsmArray(Managed::String* name) { return m_Variables->GetArrayVariable(name); }
    FsmEnumVariable* GetFsmEnum(Managed::String* name) { return m_Variables->GetEnumVariable(name); }

private:
    void SystemEventFromMessage(FsmEvent* event, bool switchPending);
    void SetRootFlag(bool Fsm::*flag, bool clearPreprocessed);
    void CheckStackBalance(int32_t noted);
};

// A template asset: one machine that components can copy at start-up.
class FsmTemplate : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;
    Managed::String* m_Category = nullptr;
    Fsm* m_Machine = nullptr;
    // Kept for authoring tools only.
    Managed::ManagedObject* m_EditorField = nullptr;
    Managed::ManagedObject* get_EditorField() const { return m_EditorField; }
    void set_EditorField(Managed::ManagedObject* value) { m_EditorField = value; }
    void OnEnable();
};

} // namespace StateKit
