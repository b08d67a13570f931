#pragma once
// MonoBehaviour: the component that carries one script instance. It binds a managed object of a
// script class to a native Behaviour and turns the engine's life-cycle steps (awake, enable, start,
// the three updates, disable, destroy) and engine messages into calls of the methods that the
// class's MonoScriptCache found. It also owns the coroutines started on it and the delayed invokes.

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialization/scripting/ScriptHolderTransfer.h"

class GameObject;
struct Coroutine;

class MonoBehaviour : public Behaviour
{
    DECLARE_NATIVE_CLASS(MonoBehaviour, Behaviour, MonoBehaviour)
public:
    explicit MonoBehaviour(MemLabelId label);
    ~MonoBehaviour() override;

    // ---- object model ----
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void ResetWithSmartDefaults() override;
    int32_t GetWrapperCreationFlags() const override { return 1; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptObject() const override { return true; }
    uint32_t GetSupportedMessages() override;
    void WillBeDestroyed() override;
    void Deactivate(int32_t mode) override;
    void Update() override { CallUpdateMethod(kSlotUpdate); }
    void FixedUpdate() override { CallUpdateMethod(kSlotFixedUpdate); }
    void LateUpdate() override { CallUpdateMethod(kSlotLateUpdate); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // Serialized form: the behaviour's fields, "m_Script", "m_Name", then the script's own fields.
    // Instantiated only where the class's transfer is registered (that library links the script
    // serialization).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TransferScriptHolder(transfer, *this, true);
        transfer.Transfer(m_Name, "m_Name", 0x80001);
        TransferScriptHolder(transfer, *this, false);
    }

    // ---- script reference ----
    // Takes the script asset (its cache) and creates the managed instance, or connects the given
    // one. A script that this host refuses leaves the reference empty. The script already bound
    // rebuilds nothing: it only repeats the missing-script warning.
    void SetScript(MonoScript* script, Scripting::ObjectPtr instance = nullptr);
    // The same by the script's instance ID; the script asset is only resolved (and possibly loaded)
    // when the ID differs from the one bound.
    void SetScript(int32_t scriptID, Scripting::ObjectPtr instance = nullptr);
    // A component produced from a file, before its data is read: binds the script asset when it is
    // loaded already (the stored "m_Script" then names the bound script and rebinds nothing), else
    // only records the script's instance ID.
    void BindProducedScript(int32_t scriptID, MonoScript* script);
    // The same for a class: through its instantiable script asset when one is loaded, else the class
    // is bound directly and the script reference stays as it is. A null class only warns.
    void SetScriptClass(Scripting::ClassPtr klass);
    // Binds an existing managed instance of the class (a scriptable object made by `new`).
    void SetScriptClassWithInstance(Scripting::ClassPtr klass, Scripting::ObjectPtr instance);
    // The loaded script asset of the class, when its kind allows an instance; errors are logged for
    // an abstract or otherwise unusable class.
    static MonoScript* FindInstantiableScript(Scripting::ClassPtr klass);
    // Whether a behaviour or scriptable object of the script's class may be created (the kind of
    // the script's cache; a script without cache is not initialised); logs the reason when not.
    static bool CanInstantiateScript(MonoScript* script, Scripting::ClassPtr klass);
    // The same rule for a script kind: behaviours and scriptable objects only.
    static bool CanInstantiateScriptKind(int32_t kind, Scripting::ClassPtr klass);
    // Warns, while the world plays, when the bound script has no class.
    void WarnIfScriptMissing() const;
    int32_t GetScriptInstanceID() const { return m_ScriptID; }
    MonoScriptCache* GetScriptCache() const { return m_Cache; }
    Scripting::ClassPtr GetClass() const { return m_Cache != nullptr ? m_Cache->klass : nullptr; }
    int32_t GetScriptKind() const { return m_Cache != nullptr ? m_Cache->scriptKind : kScriptNotInitialized; }
    core::string GetScriptFullClassName() const;
    Scripting::MethodPtr GetMethod(int32_t slot) const { return m_Cache != nullptr ? m_Cache->GetMethod(slot) : nullptr; }
    // The managed instance (target of the wrapper handle), or null.
    Scripting::ObjectPtr GetInstance() const;
    // The managed instance's native pointer still points here.
    bool IsStillBound() const;
    bool IsStateMachineBehaviour() const { return m_Cache != nullptr && m_Cache->isStateMachineBehaviour; }
    bool DidAwake() const { return m_DidAwake != 0; }
    bool DidStart() const { return m_DidStart != 0; }
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    // Releases the script instance: the wrapper loses its native pointer.
    void ReleaseScriptInstance();
    // The release hook of the script reference (scriptable objects get "OnDisable"). A behaviour
    // that got its "OnDisable" here gets only "OnDestroy" when it is destroyed later.
    void ReleaseHook();

    // ---- calls ----
    bool CallMethod(Scripting::MethodPtr method);
    bool CallMethodByName(const char* name);
    // Exceptions go to the slot; nothing is logged.
    Scripting::ObjectPtr InvokeMethodWithArgument(Scripting::MethodPtr method, Scripting::ObjectPtr argument,
                                                  Scripting::ObjectPtr* exception, bool hasArgument = true);
    Coroutine* CallMethodAndStartCoroutine(Scripting::MethodPtr method, Scripting::ObjectPtr argument, bool hasArgument = true);
    void CallAwake();
    void CallStart();
    void CallUpdateMethod(int32_t slot);
    void CallOnRenderObject();
    static int CallStartDelayed(Object* object, void* userData);
    // The camera's image-filter callback: "OnRenderImage" with the wrappers of both textures.
    void RenderImageFilter(Object* source, Object* destination);
    // Offers the behaviour's "OnRenderImage" to the camera on its game object (none: nothing), with
    // the place and LDR flag its method's attributes ask for. Also used when a camera is added to a
    // game object whose behaviours are already active.
    void AddImageFilterToCamera();
    // The GUI pass: hands "OnGUI" and the behaviour's GUI state to the GUI module's driver.
    void DoGUI();
    // The DSP that feeds "OnAudioFilterRead", created through the audio module the first time on an
    // active game object; null without the audio module or the method.
    void* GetAudioFilterDSP();
    // The filter made before, without making one.
    void* GetExistingAudioFilterDSP() const { return m_AudioFilterDSP; }

    // ---- invokes ----
    void InvokeDelayed(const char* name, float delay, float repeatRate);
    void CancelInvoke(const char* name);
    void CancelAllInvokes();
    bool IsInvoking(const char* name) const;
    bool IsInvokingAny() const;

    // ---- coroutines ----
    // (success, record): see the coroutine runner.
    bool CreateCoroutine(Scripting::ObjectPtr enumerator, Scripting::MethodPtr method, Coroutine** record);
    Coroutine* StartCoroutineIfEnumerator(Scripting::MethodPtr method, Scripting::ObjectPtr returned);
    Scripting::ObjectPtr StartCoroutineByName(const char* name, Scripting::ObjectPtr argument);
    Scripting::ObjectPtr StartCoroutineFromEnumerator(Scripting::ObjectPtr enumerator);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(Scripting::ObjectPtr enumerator);
    void StopCoroutine(Coroutine* record);
    void StopAllCoroutines();
    void StopCoroutineInternal(Coroutine* record);
    Coroutine* GetCoroutineHead() const { return m_CoroutineHead; }
    size_t GetCoroutineCount() const;
    void LinkCoroutine(Coroutine* record);
    void UnlinkCoroutine(Coroutine* record);

    // Engine messages (general handler of the class).
    static void DispatchEngineMessage(Object* receiver, int messageID, struct MessageArgument& argument);
    static bool CanHandleEngineMessage(Object* receiver, int messageID, struct MessageArgument& argument,
                                       const class MessageIdentifier& identifier);

private:
    // Whether the managed instance captured before a script call still points at this behaviour.
    // Reads only the managed object, so it is safe after a script destroyed the behaviour.
    bool BoundTo(Scripting::ObjectPtr instance) const
    {
        return instance != nullptr && GetCachedPtrFromScriptingWrapper(instance) == this;
    }
    bool AcceptsScript(int32_t kind) const;
    void SetCache(MonoScriptCache* cache);
    void CreateInstance(Scripting::ClassPtr klass, Scripting::ObjectPtr existing);
    // InvokeMethodWithArgument on the instance the caller read already.
    Scripting::ObjectPtr InvokeOnInstance(Scripting::ObjectPtr instance, Scripting::MethodPtr method, Scripting::ObjectPtr argument,
                                          Scripting::ObjectPtr* exception, bool hasArgument);
    void ReportInvalidScript();
    void RebindScript(MonoScript* script, Scripting::ObjectPtr instance);
    void RebuildInstance(MonoScriptCache* cache, int32_t scriptID, Scripting::ObjectPtr existing);

    core::string m_Name;
    Coroutine* m_CoroutineHead = nullptr;
    Coroutine* m_CoroutineTail = nullptr;
    IntrusiveListNode m_UpdateNode{this};
    IntrusiveListNode m_FixedUpdateNode{this};
    IntrusiveListNode m_LateUpdateNode{this};
    IntrusiveListNode m_GUINode{this};
    int32_t m_ScriptID = 0;
    MonoScriptCache* m_Cache = nullptr;
    IntrusiveListNode m_RenderObjectNode{this};
    int32_t m_GUIUsage = 1;
    uint8_t m_DidAwake = 0;
    uint8_t m_DidStart = 0;
    uint8_t m_UseGUILayout = 1;
    uint8_t m_IsDestroying = 0;
    uint8_t m_ReleaseHookDisabled = 0; // the release hook delivered "OnDisable"
    void* m_GUIState = nullptr;
    void* m_AudioFilterDSP = nullptr;
};

// Script messages by name (SendMessage, BroadcastMessage, SendMessageUpwards). True when at
// least one method was called.
bool SendMessageToBehaviours(GameObject& gameObject, const char* name, Scripting::ObjectPtr argument, bool hasArgument = true);
bool BroadcastMessageToBehaviours(GameObject& gameObject, const char* name, Scripting::ObjectPtr argument, bool hasArgument = true);
bool SendMessageUpwardsToBehaviours(GameObject& gameObject, const char* name, Scripting::ObjectPtr argument, bool hasArgument = true);
namespace Scripting
{
bool SendScriptingMessage(GameObject& gameObject, const core::string& name, ObjectPtr argument);
bool BroadcastScriptingMessage(GameObject& gameObject, const core::string& name, ObjectPtr argument);
bool SendScriptingMessageUpwards(GameObject& gameObject, const core::string& name, ObjectPtr argument);
} // namespace Scripting

// The send-message cache: (class, name) -> instance method of any parameter count, or null.
Scripting::MethodPtr FindSendMessageMethod(Scripting::ClassPtr klass, const char* name);
void ClearSendMessageMethodCache();
size_t GetSendMessageMethodCacheSize();

// The render-object list (the render-object callback pass calls every behaviour in it).
void CallOnRenderObjectForAll();

// True for a native object of the MonoBehaviour range.
bool IsObjectMonoBehaviour(const Object* object);

// Shutdown: the teardown notification of a behaviour that outlived the scene objects and is not
// registered with the update managers. A live script object that woke (scriptable objects, state
// machine behaviours) gets its release hook, so "OnDisable" arrives before the remaining objects
// are destroyed; the destruction that follows adds only "OnDestroy". Anything else is left alone.
void DeliverShutdownTeardown(Object* behaviour);

// Factories, the message handler and the script services of the add-component path; call before
// RegisterAllClasses. Also registers the engine script classes the runner needs when absent.
void BindMonoClasses();
// The engine's script classes the runner reads (WaitForSeconds and the other wait objects,
// Coroutine, SetupCoroutine); classes another area registered already are kept.
void RegisterMonoScriptClasses();
