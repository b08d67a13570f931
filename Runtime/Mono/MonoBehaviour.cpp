#include "Runtime/Mono/MonoBehaviour.h"
#include "serialization/SerializedFile.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptModuleHooks.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingAttributeCache.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
bool IsHostActive(const MonoBehaviour& b)
{
    GameObject* go = b.GetGameObject();
    return go != nullptr && go->IsActive();
}

Object* HostCamera(const MonoBehaviour& b)
{
    GameObject* go = b.GetGameObject();
    return go != nullptr ? go->QueryComponentByType(&NativeType::Camera) : nullptr;
}

bool MethodCarries(MethodPtr method, CoreScriptingClassIndex attribute)
{
    ClassPtr c = GetCoreScriptingClasses().GetClass(attribute);
    return c != nullptr && method->HasAttribute(c);
}

void SetAudioFilterBypass(void* dsp, bool bypass)
{
    if (dsp != nullptr && GetScriptModuleHooks().setAudioFilterBypass != nullptr)
        GetScriptModuleHooks().setAudioFilterBypass(dsp, bypass);
}

ClassPtr SetupCoroutineClass()
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", "SetupCoroutine");
}


bool IsPrimitiveCode(uint8_t code)
{
    return code >= Managed::kTypeBoolean && code <= Managed::kTypeR8;
}

// Converts one argument for a one-parameter method; false when it cannot be passed directly.
bool AddConvertedArgument(ScriptingArguments& args, const Managed::TypeDesc& param, ObjectPtr argument)
{
    if (argument == nullptr)
    {
        // A null reference fits any reference parameter.
        ClassPtr pc = param.GetClass();
        if (pc != nullptr && !pc->IsValueType())
        {
            args.AddObject(nullptr);
            return true;
        }
        return false;
    }
    const uint8_t pcode = param.GetTypeCode();
    ClassPtr paramClass = param.GetClass();
    ClassPtr argClass = argument->GetClass();
    const uint8_t acode = argClass->GetTypeCode();
    if (IsPrimitiveCode(pcode))
    {
        if (acode == pcode && argClass->IsValueType())
        {
            args.AddStruct(Managed::Unbox(argument));
            return true;
        }
        double value = 0.0;
        bool numeric = true;
        if (acode == Managed::kTypeR8)
            value = *static_cast<double*>(Managed::Unbox(argument));
        else if (acode == Managed::kTypeR4)
            value = *static_cast<float*>(Managed::Unbox(argument));
        else if (acode == Managed::kTypeI4)
            value = *static_cast<int32_t*>(Managed::Unbox(argument));
        else
            numeric = false;
        if (!numeric)
            return false;
        if (pcode == Managed::kTypeR8)
        {
            args.AddDouble(value);
            return true;
        }
        if (pcode == Managed::kTypeR4 && acode != Managed::kTypeR4)
        {
            args.AddFloat(static_cast<float>(value));
            return true;
        }
        if (pcode == Managed::kTypeI4 && acode != Managed::kTypeI4)
        {
            args.AddInt(SaturatingToInt32(value));
            return true;
        }
        return false;
    }
    if (pcode == Managed::kTypeString)
    {
        if (argClass == Managed::GetCorlibClasses().string)
        {
            args.AddObject(argument);
            return true;
        }
        return false;
    }
    if (pcode == Managed::kTypeObject || paramClass == Managed::GetCorlibClasses().object)
    {
        args.AddObject(argument);
        return true;
    }
    if (paramClass != nullptr && paramClass->IsValueType())
    {
        if (argClass == paramClass)
        {
            args.AddStruct(Managed::Unbox(argument));
            return true;
        }
        return false;
    }
    if (paramClass != nullptr && argClass->IsSubclassOf(paramClass, true))
    {
        args.AddObject(argument);
        return true;
    }
    return false;
}

// ---- send-message method cache ----

struct SendMessageKey
{
    ClassPtr klass;
    uint32_t hash;
    bool operator==(const SendMessageKey& o) const { return klass == o.klass && hash == o.hash; }
};
struct SendMessageKeyHash
{
    size_t operator()(const SendMessageKey& k) const { return std::hash<const void*>()(k.klass) ^ (static_cast<size_t>(k.hash) * 0x9E3779B97F4A7C15ull); }
};
struct SendMessageEntry
{
    std::string name;
    MethodPtr method;
};
std::unordered_map<SendMessageKey, std::vector<SendMessageEntry>, SendMessageKeyHash>& SendMessageCache()
{
    static auto* s_Cache = new std::unordered_map<SendMessageKey, std::vector<SendMessageEntry>, SendMessageKeyHash>();
    return *s_Cache;
}

uint32_t HashName(const char* name)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

// ---- invokes ----

int InvokeCallback(Object* object, void* userData)
{
    MonoBehaviour* b = static_cast<MonoBehaviour*>(object);
    if (b->GetInstance() != nullptr)
        b->CallMethodByName(static_cast<const char*>(userData));
    return 1;
}

void FreeInvokeName(void* userData)
{
    delete[] static_cast<char*>(userData);
}

int MatchInvokeName(void* userData, void* argument)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(argument)) == 0 ? 1 : 0;
}

// ---- render-object list ----
IntrusiveList& RenderObjectList()
{
    static IntrusiveList* s_List = new IntrusiveList();
    return *s_List;
}

const char* kInvalidKindTexts[] = {
    "The referenced script (%s) on this Behaviour is missing!",                     // -7
    "The class named '%s' is generic. Generic MonoBehaviours are not supported!",    // -6
    "The class named '%s' is an interface. The script can't be an interface!",       // -5
    "The class named '%s' is abstract. The script class can't be abstract!",         // -4
    "The class named '%s' does not exist!",                                           // -3
    "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!",   // -2
    "The class named '%s' is not yet initialized!",                                   // -1
};
} // namespace

// ---- construction ------------------------------------------------------------------------------------

MonoBehaviour::MonoBehaviour(MemLabelId label) : Behaviour(label)
{
}

MonoBehaviour::~MonoBehaviour()
{
    if (m_GUIState != nullptr && GetScriptModuleHooks().freeGUIState != nullptr)
        GetScriptModuleHooks().freeGUIState(m_GUIState);
    m_GUIState = nullptr;
    MonoScriptCache::Release(m_Cache);
    m_Cache = nullptr;
}

const char* MonoBehaviour::GetName() const
{
    if (GameObject* go = GetGameObject())
        return go->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* go = GetGameObject())
        go->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

ObjectPtr MonoBehaviour::GetInstance() const
{
    return static_cast<ObjectPtr>(GetCachedScriptingObject());
}

bool MonoBehaviour::IsStillBound() const
{
    ObjectPtr instance = GetInstance();
    return instance != nullptr && GetCachedPtrFromScriptingWrapper(instance) == this;
}

core::string MonoBehaviour::GetScriptFullClassName() const
{
    // The script asset names the class even when its cache was built for another (or no) class;
    // only an asset that is already loaded counts, nothing is loaded for a name.
    if (m_ScriptID != 0)
        if (MonoScript* script = dynamic_cast<MonoScript*>(InstanceIDMap::Find(m_ScriptID)))
            return script->GetScriptFullClassName();
    ClassPtr klass = GetClass();
    if (klass == nullptr)
        return core::string();
    if (klass->GetNamespace().empty())
        return core::string(klass->GetName().c_str());
    return core::string((klass->GetNamespace() + "." + klass->GetName()).c_str());
}

// ---- script reference ----------------------------------------------------------------------------------

bool MonoBehaviour::AcceptsScript(int32_t kind) const
{
    if (GetGameObject() != nullptr)
        return kind != kScriptScriptableObject;
    if (GetScriptKind() == kScriptScriptableObject && kind == kScriptBehaviour)
        return false;
    return true;
}

void MonoBehaviour::SetCache(MonoScriptCache* cache)
{
    MonoScriptCache* old = m_Cache;
    m_Cache = cache;
    MonoScriptCache::Release(old);
}

void MonoBehaviour::ReleaseScriptInstance()
{
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
}

void MonoBehaviour::CreateInstance(ClassPtr klass, ObjectPtr existing)
{
    ObjectPtr instance = existing;
    if (instance == nullptr)
        instance = ScriptingObjectNew(klass);
    if (instance == nullptr)
    {
        if (IsWorldPlaying())
        {
            const core::string name = GetScriptFullClassName();
            WarningStringObject(FormatString("The script '%s' could not be instantiated!", name.c_str()).c_str(), GetInstanceID());
        }
        return;
    }
    SetNativePtrOnScriptingWrapper(instance, this);
    SetCachedScriptingObject(instance);
    if (existing == nullptr && klass->GetDefaultConstructor() != nullptr)
    {
        ObjectPtr exception = nullptr;
        Managed::RunDefaultConstructor(instance, &exception);
        if (exception != nullptr)
            LogScriptingException(exception, GetInstanceID());
    }
}

void MonoBehaviour::WarnIfScriptMissing() const
{
    if (GetClass() != nullptr || !IsWorldPlaying())
        return;
    GameObject* go = GetGameObject();
    core::string text = FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!",
                                     go != nullptr ? go->GetName() : "<null>");
    WarningStringObject(text.c_str(), GetInstanceID());
}

void MonoBehaviour::ReportInvalidScript()
{
    const int32_t kind = GetScriptKind();
    core::string name = GetScriptFullClassName();
    if (GetClass() == nullptr)
    {
        WarnIfScriptMissing();
        return;
    }
    if (kind >= -7 && kind <= -1)
    {
        core::string text = FormatString(kInvalidKindTexts[kind + 7], name.empty() ? "Unknown" : name.c_str());
        WarningStringObject(text.c_str(), GetInstanceID());
    }
}

void MonoBehaviour::RebuildInstance(MonoScriptCache* cache, int32_t scriptID, ObjectPtr existing)
{
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    ReleaseScriptInstance();
    m_ScriptID = scriptID;
    SetCache(cache);
    const int32_t kind = GetScriptKind();
    if (kind == kScriptBehaviour || kind == kScriptScriptableObject)
        CreateInstance(cache->klass, existing);
    else
        ReportInvalidScript();
    if (wasAdded && IsAddedToManager())
        AddToManager();
}

void MonoBehaviour::SetScript(int32_t scriptID, ObjectPtr instance)
{
    if (scriptID == m_ScriptID)
    {
        WarnIfScriptMissing();
        return;
    }
    RebindScript(PPtr<MonoScript>(scriptID).Dereference(), instance);
}

void MonoBehaviour::SetScript(MonoScript* script, ObjectPtr instance)
{
    if ((script != nullptr ? script->GetInstanceID() : 0) == m_ScriptID)
    {
        WarnIfScriptMissing();
        return;
    }
    RebindScript(script, instance);
}

void MonoBehaviour::RebindScript(MonoScript* script, ObjectPtr instance)
{
    if (script == nullptr)
    {
        RebuildInstance(nullptr, 0, nullptr);
        return;
    }
    if (script->GetScriptCache() == nullptr)
        script->RebuildCache();
    MonoScriptCache* cache = script->GetScriptCache();
    if (cache != nullptr && !AcceptsScript(cache->scriptKind))
    {
        RebuildInstance(nullptr, 0, nullptr);
        return;
    }
    if (cache != nullptr)
        cache->refCount.fetch_add(1);
    RebuildInstance(cache, script->GetInstanceID(), instance);
}

void MonoBehaviour::BindProducedScript(int32_t scriptID, MonoScript* script)
{
    if (script != nullptr)
    {
        RebindScript(script, nullptr);
        return;
    }
    // The script is not loaded: the component stays without a class until it is bound again.
    SetCache(nullptr);
    m_ScriptID = scriptID;
}

void MonoBehaviour::SetScriptClass(ClassPtr klass)
{
    SetScriptClassWithInstance(klass, nullptr);
}

bool MonoBehaviour::CanInstantiateScriptKind(int32_t kind, ClassPtr klass)
{
    if (kind == kScriptBehaviour || kind == kScriptScriptableObject)
        return true;
    core::string name;
    if (klass != nullptr)
        name = klass->GetNamespace().empty() ? core::string(klass->GetName().c_str())
                                             : core::string((klass->GetNamespace() + "." + klass->GetName()).c_str());
    if (kind == kScriptAbstract)
        ErrorString(FormatString("Can not create instance of abstract class '%s'.", name.c_str()).c_str());
    else
        ErrorString(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", name.c_str()).c_str());
    return false;
}

bool MonoBehaviour::CanInstantiateScript(MonoScript* script, ClassPtr klass)
{
    MonoScriptCache* cache = script != nullptr ? script->GetScriptCache() : nullptr;
    return CanInstantiateScriptKind(cache != nullptr ? cache->scriptKind : kScriptNotInitialized, klass);
}

MonoScript* MonoBehaviour::FindInstantiableScript(ClassPtr klass)
{
    MonoManager* manager = GetMonoManager();
    MonoScript* script = manager != nullptr ? manager->FindMonoScriptForClass(klass) : nullptr;
    if (script == nullptr || !CanInstantiateScript(script, klass))
        return nullptr;
    return script;
}

void MonoBehaviour::SetScriptClassWithInstance(ClassPtr klass, ObjectPtr instance)
{
    if (klass == nullptr)
    {
        WarnIfScriptMissing();
        return;
    }
    if (MonoScript* script = FindInstantiableScript(klass))
    {
        SetScript(script, instance);
        return;
    }
    // No usable script asset: the class is bound directly and the script reference is kept.
    MonoScriptCache* cache = GetMonoScriptCache(klass, this, 0);
    if (!AcceptsScript(cache->scriptKind))
    {
        MonoScriptCache::Release(cache);
        RebuildInstance(nullptr, 0, nullptr);
        return;
    }
    RebuildInstance(cache, m_ScriptID, instance);
}

void MonoBehaviour::ReleaseHook()
{
    const ObjectPtr self = GetInstance();
    const int32_t selfID = GetInstanceID();
    (void)selfID;
    if (m_Cache == nullptr)
        return;
    bool call;
    if (!m_Cache->isStateMachineBehaviour)
        call = m_Cache->scriptKind == kScriptScriptableObject;
    else
        call = m_Cache->sharedBetweenAnimators || !IsPersistent();
    if (!call || GetInstance() == nullptr)
        return;
    m_ReleaseHookDisabled = 1;
    if (MethodPtr m = GetMethod(kSlotOnDisable))
        CallMethod(m);
    if (BoundTo(self))
        if (MethodPtr m = GetMethod(kSlotOnDisableInternal))
            CallMethod(m);
}

void DeliverShutdownTeardown(Object* behaviour)
{
    if (!IsObjectMonoBehaviour(behaviour))
        return;
    MonoBehaviour& b = *static_cast<MonoBehaviour*>(behaviour);
    if (b.GetInstance() == nullptr || !b.DidAwake() || !b.GetEnabled())
        return;
    b.ReleaseHook();
}

// ---- object model ---------------------------------------------------------------------------------------

void MonoBehaviour::CleanupBeforeDestroy()
{
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_GUINode.Unlink();
    m_RenderObjectNode.Unlink();
    if (m_AudioFilterDSP != nullptr)
    {
        if (GetScriptModuleHooks().releaseAudioFilterDSP != nullptr)
            GetScriptModuleHooks().releaseAudioFilterDSP(m_AudioFilterDSP);
        m_AudioFilterDSP = nullptr;
    }
    // Coroutines point at this behaviour; none may outlive it.
    StopAllCoroutines();
    ReleaseScriptInstance();
    SetCache(nullptr);
    Super::CleanupBeforeDestroy();
}

void MonoBehaviour::ResetWithSmartDefaults()
{
    Super::ResetWithSmartDefaults();
    if (GetInstance() != nullptr && !IsWorldPlaying())
        CallMethodByName("Reset");
}

uint32_t MonoBehaviour::GetSupportedMessages()
{
    MessageRegistry* registry = GetMessageRegistry();
    if (registry == nullptr || m_Cache == nullptr)
        return 0;
    const int count = GetSupportedMessagesMaskCount();
    // The mask depends only on the class's method table (fixed when the cache is built) and on the
    // registry's masked messages, so it is worked out once per cache. The tag (valid bit, mask count,
    // registry size) makes a registry rebuilt in another shape work it out again.
    const uint64_t tag = (uint64_t{1} << 63) | (static_cast<uint64_t>(static_cast<uint16_t>(count)) << 47) |
                         (static_cast<uint64_t>(registry->size() & 0x7fff) << 32);
    const uint64_t cached = m_Cache->supportedMessages.load(std::memory_order_relaxed);
    if ((cached & ~uint64_t{0xffffffff}) == tag)
        return static_cast<uint32_t>(cached);
    uint32_t mask = 0;
    for (int i = 0; i < count && i < static_cast<int>(registry->size()); ++i)
    {
        const MessageIdentifier* m = (*registry)[static_cast<size_t>(i)];
        if (m == nullptr || !m->HasOption(MessageIdentifier::kSendToScripts | MessageIdentifier::kSupportedMessagesMask))
            continue;
        if (m->messageID >= 0 && m->messageID < 32 && GetMethod(kFixedMessageSlotCount + m->messageID) != nullptr)
            mask |= 1u << m->messageID;
    }
    m_Cache->supportedMessages.store(tag | mask, std::memory_order_relaxed);
    return mask;
}

void MonoBehaviour::WillBeDestroyed()
{
    const ObjectPtr self = GetInstance();
    const int32_t selfID = GetInstanceID();
    (void)selfID;
    if (m_IsDestroying)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", GetInstanceID());
        return;
    }
    m_IsDestroying = 1;
    if (GetInstance() == nullptr || !m_DidAwake)
        return;
    // A scriptable object whose release hook ran has had its "OnDisable" already.
    if (GetScriptKind() == kScriptScriptableObject && !m_ReleaseHookDisabled)
    {
        if (MethodPtr m = GetMethod(kSlotOnDisable))
            CallMethod(m);
        if (BoundTo(self))
            if (MethodPtr m = GetMethod(kSlotOnDisableInternal))
                CallMethod(m);
    }
    if (BoundTo(self))
        if (MethodPtr m = GetMethod(kSlotOnDestroy))
            CallMethod(m);
}

void MonoBehaviour::Deactivate(int32_t mode)
{
    StopAllCoroutines();
    Super::Deactivate(mode);
}

void MonoBehaviour::AwakeAfterLoad(int32_t mode)
{
    const ObjectPtr self = GetInstance();
    if (self == nullptr)
    {
        Super::AwakeAfterLoad(mode);
        return;
    }
    const bool smb = IsStateMachineBehaviour();
    const bool active = IsHostActive(*this);
    if ((mode & 0x10) != 0 && active && !smb)
        if (MethodPtr m = GetMethod(kSlotDidApplyAnimationProperties))
        {
            CallMethod(m);
            if (!BoundTo(self))
                return;
        }
    if (GetEnabled() && active && !smb)
    {
        Super::AwakeAfterLoad(mode);
        return;
    }
    const bool awakeInactive = !smb && !m_DidAwake && active;
    const bool scriptable = !m_DidAwake && !smb && GetScriptKind() == kScriptScriptableObject;
    const bool stateMachine = smb && !m_DidAwake && GetEnabled() && (m_Cache->sharedBetweenAnimators || !IsPersistent());
    if (awakeInactive || scriptable || stateMachine)
    {
        CallAwake();
        if (!BoundTo(self))
            return;
    }
    if (scriptable || stateMachine)
    {
        if (MethodPtr m = GetMethod(kSlotOnEnableInternal))
            CallMethod(m);
        if (BoundTo(self))
            if (MethodPtr m = GetMethod(kSlotOnEnable))
                CallMethod(m);
        if (!BoundTo(self))
            return;
    }
    Super::AwakeAfterLoad(mode);
}

// ---- managers ------------------------------------------------------------------------------------------

void MonoBehaviour::AddToManager()
{
    const ObjectPtr self = GetInstance();
    const int32_t selfID = GetInstanceID();
    // A script called from here may destroy this behaviour at once; after each call, ask the ID map
    // before touching a member (the object may be gone).
    auto alive = [this, selfID, self] {
        return Object::IDToPointerMaybeThreaded(selfID, false) == this && BoundTo(self);
    };
    if (IsStateMachineBehaviour() || self == nullptr)
        return;
    const int32_t order = m_Cache != nullptr ? m_Cache->executionOrder : 0;
    if (GetMethod(kSlotStart) != nullptr || GetMethod(kSlotMain) != nullptr)
    {
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->ScheduleCall(&MonoBehaviour::CallStartDelayed, GetInstanceID(), nullptr, nullptr,
                                DelayedCallManager::kRunStartupFrame | DelayedCallManager::kRunFixedFrameRate |
                                    DelayedCallManager::kRunDynamicFrameRate,
                                -10.0f, 0.0f);
    }
    if (HaveBehaviourManagers())
    {
        if (GetMethod(kSlotUpdate) != nullptr)
            GetBehaviourManager().EnterBehaviour(m_UpdateNode, order);
        if (GetMethod(kSlotFixedUpdate) != nullptr)
            GetFixedBehaviourManager().EnterBehaviour(m_FixedUpdateNode, order);
        if (GetMethod(kSlotLateUpdate) != nullptr)
            GetLateBehaviourManager().EnterBehaviour(m_LateUpdateNode, order);
    }
    if (GetMethod(kSlotRenderObject) != nullptr)
        RenderObjectList().PushBack(m_RenderObjectNode);
    if (GetMethod(kSlotOnGUI) != nullptr)
    {
        if (IIMGUI* gui = GetIIMGUI())
            gui->RegisterGUIBehaviour(this);
        else
            PrintConsole("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
    // Only a call into the script can destroy the behaviour, so the ID map is asked only after one.
    if (!m_DidAwake)
    {
        const bool scriptRuns = GetMethod(kSlotInternalAwake) != nullptr || GetMethod(kSlotAwake) != nullptr;
        CallAwake();
        if ((scriptRuns && !alive()) || !GetEnabled())
            return;
    }
    const bool active = IsHostActive(*this);
    if (MethodPtr m = GetMethod(kSlotOnEnableInternal))
        if (active)
        {
            CallMethod(m);
            if (!alive())
                return;
        }
    if (MethodPtr m = GetMethod(kSlotOnEnable))
    {
        if (IsHostActive(*this))
            CallMethod(m);
        if (!alive() || !GetEnabled())
            return;
    }
    AddImageFilterToCamera();
    SetAudioFilterBypass(m_AudioFilterDSP, false);
}

void MonoBehaviour::AddImageFilterToCamera()
{
    if (MethodPtr m = GetMethod(kSlotRenderImage))
        if (Object* camera = HostCamera(*this))
            if (GetScriptModuleHooks().addImageFilter != nullptr)
            {
                const int32_t place = MethodCarries(m, kCore_ImageEffectOpaque) ? 0 : MethodCarries(m, kCore_ImageEffectAfterScale) ? 2 : 1;
                GetScriptModuleHooks().addImageFilter(camera, this, MethodCarries(m, kCore_ImageEffectTransformsToLDR), place);
            }
}

void MonoBehaviour::RemoveFromManager()
{
    const ObjectPtr self = GetInstance();
    const int32_t selfID = GetInstanceID();
    (void)selfID;
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_GUINode.Unlink();
    m_RenderObjectNode.Unlink();
    if (self != nullptr && GetMethod(kSlotRenderImage) != nullptr)
        if (Object* camera = HostCamera(*this))
            if (GetScriptModuleHooks().removeImageFilter != nullptr)
                GetScriptModuleHooks().removeImageFilter(camera, this);
    if (IsStateMachineBehaviour())
        return;
    if (BoundTo(self))
        if (MethodPtr m = GetMethod(kSlotOnDisable))
            CallMethod(m);
    if (BoundTo(self))
        if (MethodPtr m = GetMethod(kSlotOnDisableInternal))
            CallMethod(m);
    if (BoundTo(self) && (GetMethod(kSlotStart) != nullptr || GetMethod(kSlotMain) != nullptr))
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->CancelCalls(GetInstanceID(), &MonoBehaviour::CallStartDelayed);
    if (BoundTo(self))
        SetAudioFilterBypass(m_AudioFilterDSP, true);
}

// ---- calls ---------------------------------------------------------------------------------------------

bool MonoBehaviour::CallMethod(MethodPtr method)
{
    if (method == nullptr)
    {
        ErrorStringObject("Failed to call function because it was null", GetInstanceID());
        return false;
    }
    ObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return false;
    const int32_t id = GetInstanceID();
    ScriptingInvocation invocation(instance, method);
    invocation.logException = false;
    invocation.objectInstanceIDContextForException = id;
    ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    // The script may have destroyed this behaviour: only the saved ID is used from here on.
    if (exception != nullptr)
    {
        LogScriptingException(exception, id);
        return false;
    }
    return true;
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    ClassPtr klass = GetClass();
    if (klass == nullptr || name == nullptr)
        return false;
    MethodPtr method = FindMethodInClassHierarchy(klass, name, kScriptingMethodNoParameters);
    if (method == nullptr)
        return false;
    CallMethod(method);
    return true;
}

ObjectPtr MonoBehaviour::InvokeMethodWithArgument(MethodPtr method, ObjectPtr argument, ObjectPtr* exception, bool hasArgument)
{
    return InvokeOnInstance(GetInstance(), method, argument, exception, hasArgument);
}

ObjectPtr MonoBehaviour::InvokeOnInstance(ObjectPtr instance, MethodPtr method, ObjectPtr argument, ObjectPtr* exception,
                                          bool hasArgument)
{
    *exception = nullptr;
    if (method == nullptr || instance == nullptr)
        return nullptr;
    const bool has = hasArgument && argument != nullptr;
    const int32_t count = method->GetParamCount();
    const char* methodName = method->GetName().c_str();
    if (count > 0 && !has)
    {
        core::string text = FormatString("Failed to call function %s of class %s\n", methodName, GetClass()->GetName().c_str());
        text += FormatString("Calling function %s with no parameters but the function requires %d.", methodName, count);
        ErrorStringObject(text.c_str(), GetInstanceID());
        return nullptr;
    }
    if (count > 1)
    {
        core::string text = FormatString("Failed to call function %s of class %s\n", methodName, GetClass()->GetName().c_str());
        text += FormatString("Calling function %s with 1 parameter but the function requires %d.", methodName, count);
        ErrorStringObject(text.c_str(), GetInstanceID());
        return nullptr;
    }
    ScriptingInvocation invocation(instance, method);
    invocation.logException = false;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    if (count == 1 && !AddConvertedArgument(invocation.arguments, method->GetParamType(0), argument))
    {
        // Let the script side convert (or report) what the engine cannot pass directly.
        MethodPtr invokeMember = FindScriptingMethodByName(SetupCoroutineClass(), "InvokeMember", 3);
        if (invokeMember == nullptr)
            return nullptr;
        ScriptingInvocation viaScript(invokeMember);
        viaScript.logException = false;
        viaScript.arguments.AddObject(instance);
        viaScript.arguments.AddString(methodName);
        viaScript.arguments.AddObject(argument);
        return viaScript.Invoke(exception);
    }
    return invocation.Invoke(exception);
}

Coroutine* MonoBehaviour::CallMethodAndStartCoroutine(MethodPtr method, ObjectPtr argument, bool hasArgument)
{
    const ObjectPtr self = GetInstance();
    const int32_t id = GetInstanceID();
    ObjectPtr exception = nullptr;
    ObjectPtr result = InvokeOnInstance(self, method, argument, &exception, hasArgument);
    if (exception != nullptr)
    {
        LogScriptingException(exception, id);
        return nullptr;
    }
    // A behaviour destroyed by the call starts nothing.
    if (result != nullptr && ReturnsEnumerator(method) && BoundTo(self))
    {
        Coroutine* record = nullptr;
        CreateCoroutine(result, method, &record);
        return record;
    }
    return nullptr;
}

void MonoBehaviour::CallAwake()
{
    const ObjectPtr self = GetInstance();
    const int32_t selfID = GetInstanceID();
    (void)selfID;
    m_DidAwake = 1;
    if (MethodPtr m = GetMethod(kSlotInternalAwake))
        CallMethod(m);
    if (!BoundTo(self))
        return;
    if (MethodPtr m = GetMethod(kSlotAwake))
    {
        if (!CallMethod(m) && BoundTo(self))
            SetEnabled(false);
    }
}

void MonoBehaviour::CallStart()
{
    const ObjectPtr self = GetInstance();
    const int32_t selfID = GetInstanceID();
    (void)selfID;
    if (m_DidStart)
        return;
    m_DidStart = 1;
    if (MethodPtr m = GetMethod(kSlotMain))
        CallMethodAndStartCoroutine(m, nullptr, false);
    if (!BoundTo(self))
        return;
    if (MethodPtr m = GetMethod(kSlotStart))
        CallMethodAndStartCoroutine(m, nullptr, false);
}

int MonoBehaviour::CallStartDelayed(Object* object, void*)
{
    MonoBehaviour* b = static_cast<MonoBehaviour*>(object);
    if (b->GetInstance() != nullptr)
        b->CallStart();
    return 1;
}

void MonoBehaviour::CallUpdateMethod(int32_t slot)
{
    const ObjectPtr self = GetInstance();
    if (IsStateMachineBehaviour() || self == nullptr)
        return;
    if (!m_DidStart)
        CallStart();
    if (!BoundTo(self))
        return;
    MethodPtr method = GetMethod(slot);
    if (method != nullptr && IsHostActive(*this))
        CallMethod(method);
}

void MonoBehaviour::CallOnRenderObject()
{
    const ObjectPtr self = GetInstance();
    const int32_t selfID = GetInstanceID();
    (void)selfID;
    if (GetInstance() == nullptr)
        return;
    if (!m_DidStart)
        CallStart();
    if (BoundTo(self) && IsHostActive(*this))
        if (MethodPtr m = GetMethod(kSlotRenderObject))
            CallMethod(m);
}

void MonoBehaviour::RenderImageFilter(Object* source, Object* destination)
{
    const ObjectPtr self = GetInstance();
    if (IsStateMachineBehaviour() || self == nullptr)
        return;
    if (!m_DidStart)
        CallStart();
    if (!BoundTo(self))
        return;
    MethodPtr m = GetMethod(kSlotRenderImage);
    if (m == nullptr)
        return;
    ObjectPtr args[2] = {ScriptingWrapperFor(source), ScriptingWrapperFor(destination)};
    const int32_t id = GetInstanceID();
    ScriptingInvocation invocation(self, m);
    invocation.logException = false;
    invocation.arguments.AddObject(args[0]);
    invocation.arguments.AddObject(args[1]);
    ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, id);
}

void MonoBehaviour::DoGUI()
{
    const ObjectPtr self = GetInstance();
    MethodPtr m = GetMethod(kSlotOnGUI);
    if (self == nullptr || m == nullptr)
        return;
    if (!m_DidStart)
        CallStart();
    if (!BoundTo(self))
        return;
    if (GetScriptModuleHooks().runGUI != nullptr)
        GetScriptModuleHooks().runGUI(self, m, &m_GUIState, GetInstanceID());
}

void* MonoBehaviour::GetAudioFilterDSP()
{
    if (m_AudioFilterDSP == nullptr && GetMethod(kSlotAudioFilterRead) != nullptr && IsHostActive(*this) &&
        GetScriptModuleHooks().createAudioFilterDSP != nullptr)
        m_AudioFilterDSP = GetScriptModuleHooks().createAudioFilterDSP(this);
    return m_AudioFilterDSP;
}

void CallOnRenderObjectForAll()
{
    IntrusiveList& list = RenderObjectList();
    // Collect first: a callback may unlink any node.
    std::vector<int32_t> ids;
    for (IntrusiveListNode* n = list.Front().owner ? &list.Front() : nullptr; n != nullptr && n != list.End(); n = n->next)
        ids.push_back(n->owner->GetInstanceID());
    for (int32_t id : ids)
        if (MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(InstanceIDMap::Find(id)))
            b->CallOnRenderObject();
}

// ---- engine messages -----------------------------------------------------------------------------------

void MonoBehaviour::DispatchEngineMessage(Object* receiver, int messageID, MessageArgument& argument)
{
    MonoBehaviour* b = static_cast<MonoBehaviour*>(receiver);
    if (b->IsStateMachineBehaviour() || b->GetInstance() == nullptr)
        return;
    MethodPtr method = b->GetMethod(kFixedMessageSlotCount + messageID);
    if (method == nullptr)
        return;
    const MessageIdentifier* identifier = GetMessageHandler().IdentifierForID(messageID);
    if (!b->GetEnabled() && identifier != nullptr && identifier->HasOption(MessageIdentifier::kDontSendToDisabled))
        return;
    ObjectPtr value = nullptr;
    const Managed::CorlibClasses& corlib = Managed::GetCorlibClasses();
    if (argument.type == &NativeType::Int)
        value = Managed::BoxValue(corlib.int32, &argument.data.intValue);
    else if (argument.type == &NativeType::Float)
        value = Managed::BoxValue(corlib.single, &argument.data.floatValue);
    else if (argument.type == &NativeType::Bool)
        value = Managed::BoxValue(corlib.boolean, &argument.data.boolValue);
    else if (argument.scriptingObject != nullptr)
    {
        value = static_cast<ObjectPtr>(argument.scriptingObject);
        if (method->GetParamCount() == 1)
        {
            ClassPtr pc = method->GetParamType(0).GetClass();
            if (pc != nullptr && !value->GetClass()->IsSubclassOf(pc, true))
            {
                core::string text = FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                                 method->GetName().c_str(), pc->GetName().c_str(), value->GetClass()->GetName().c_str());
                ErrorStringObject(text.c_str(), b->GetInstanceID());
                return;
            }
        }
    }
    else if (argument.type == &NativeType::Collision)
        value = GetScriptModuleHooks().convertCollision != nullptr ? GetScriptModuleHooks().convertCollision(argument.data.pointer) : nullptr;
    else if (argument.type == &NativeType::Collision2D)
        value = GetScriptModuleHooks().convertCollision2D != nullptr ? GetScriptModuleHooks().convertCollision2D(argument.data.pointer) : nullptr;
    else if (argument.data.pointer != nullptr && argument.type != nullptr && argument.type->IsDerivedFrom(TypeOf<Object>()))
        value = ScriptingWrapperFor(static_cast<Object*>(argument.data.pointer));
    b->CallMethodAndStartCoroutine(method, value, value != nullptr);
}

bool MonoBehaviour::CanHandleEngineMessage(Object* receiver, int messageID, MessageArgument&, const MessageIdentifier&)
{
    MonoBehaviour* b = static_cast<MonoBehaviour*>(receiver);
    return b->GetInstance() != nullptr && b->GetMethod(kFixedMessageSlotCount + messageID) != nullptr;
}

// ---- messages by name --------------------------------------------------------------------------------

MethodPtr FindSendMessageMethod(ClassPtr klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    std::vector<SendMessageEntry>& bucket = SendMessageCache()[SendMessageKey{klass, HashName(name)}];
    // Names are compared, so two names with one hash never share a method.
    for (const SendMessageEntry& e : bucket)
        if (e.name == name)
            return e.method;
    MethodPtr method = FindMethodInClassHierarchy(klass, name, kScriptingMethodInstanceOnly);
    bucket.push_back(SendMessageEntry{name, method});
    return method;
}

void ClearSendMessageMethodCache()
{
    SendMessageCache().clear();
}

size_t GetSendMessageMethodCacheSize()
{
    size_t n = 0;
    for (auto& kv : SendMessageCache())
        n += kv.second.size();
    return n;
}

bool SendMessageToBehaviours(GameObject& go, const char* name, ObjectPtr argument, bool hasArgument)
{
    if (!go.IsActive())
        return false;
    if ((GetDisallowedCallsMask() & kDisallowSendMessage) != 0)
        WarningStringObject("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", go.GetInstanceID());
    const int32_t goID = go.GetInstanceID();
    bool any = false;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Vivov::Component* c = go.GetComponentPtrAtIndex(i);
        if (c == nullptr || c->GetTypeVirtual() != &NativeType::MonoBehaviour)
            continue;
        MonoBehaviour* b = static_cast<MonoBehaviour*>(c);
        if (b->GetInstance() == nullptr)
            continue;
        MethodPtr method = FindSendMessageMethod(b->GetClass(), name);
        if (method == nullptr)
            continue;
        b->CallMethodAndStartCoroutine(method, argument, hasArgument);
        any = true;
        if (InstanceIDMap::Find(goID) != &go)
            return true;
    }
    return any;
}

bool BroadcastMessageToBehaviours(GameObject& go, const char* name, ObjectPtr argument, bool hasArgument)
{
    const int32_t goID = go.GetInstanceID();
    bool any = SendMessageToBehaviours(go, name, argument, hasArgument);
    if (InstanceIDMap::Find(goID) != &go)
        return any;
    std::vector<int32_t> children;
    if (Transform* t = go.QueryTransform())
        for (int i = 0; i < t->GetChildCount(); ++i)
            if (GameObject* child = t->GetChild(i)->GetGameObject())
                children.push_back(child->GetInstanceID());
    for (int32_t id : children)
        if (GameObject* child = dynamic_cast<GameObject*>(InstanceIDMap::Find(id)))
            any |= BroadcastMessageToBehaviours(*child, name, argument, hasArgument);
    return any;
}

bool SendMessageUpwardsToBehaviours(GameObject& go, const char* name, ObjectPtr argument, bool hasArgument)
{
    bool any = false;
    int32_t id = go.GetInstanceID();
    while (id != 0)
    {
        GameObject* current = dynamic_cast<GameObject*>(InstanceIDMap::Find(id));
        if (current == nullptr)
            break;
        any |= SendMessageToBehaviours(*current, name, argument, hasArgument);
        current = dynamic_cast<GameObject*>(InstanceIDMap::Find(id));
        if (current == nullptr)
            break;
        Transform* t = current->QueryTransform();
        Transform* parent = t != nullptr ? t->GetParent() : nullptr;
        id = parent != nullptr && parent->GetGameObject() != nullptr ? parent->GetGameObject()->GetInstanceID() : 0;
    }
    return any;
}

namespace Scripting
{
bool SendScriptingMessage(GameObject& go, const core::string& name, ObjectPtr argument)
{
    return SendMessageToBehaviours(go, name.c_str(), argument);
}
bool BroadcastScriptingMessage(GameObject& go, const core::string& name, ObjectPtr argument)
{
    return BroadcastMessageToBehaviours(go, name.c_str(), argument);
}
bool SendScriptingMessageUpwards(GameObject& go, const core::string& name, ObjectPtr argument)
{
    return SendMessageUpwardsToBehaviours(go, name.c_str(), argument);
}
} // namespace Scripting

// ---- invokes -------------------------------------------------------------------------------------------

void MonoBehaviour::InvokeDelayed(const char* name, float delay, float repeatRate)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr || name == nullptr)
        return;
    if (std::isnan(delay) || std::isnan(repeatRate))
    {
        // A NaN due time would break the ordering of the pending calls: such a call never runs.
        ErrorStringObject(FormatString("Invoke of '%s' was given a delay or repeat rate that is not a number; it will not run.", name).c_str(),
                          GetInstanceID());
        return;
    }
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    calls->ScheduleCall(&InvokeCallback, GetInstanceID(), copy, &FreeInvokeName,
                        DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate, delay, repeatRate);
}

void MonoBehaviour::CancelInvoke(const char* name)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCalls(GetInstanceID(), &InvokeCallback, &MatchInvokeName, const_cast<char*>(name != nullptr ? name : ""));
}

void MonoBehaviour::CancelAllInvokes()
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCalls(GetInstanceID(), &InvokeCallback);
}

bool MonoBehaviour::IsInvoking(const char* name) const
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    return calls != nullptr && calls->HasCall(GetInstanceID(), &InvokeCallback, &MatchInvokeName, const_cast<char*>(name != nullptr ? name : ""));
}

bool MonoBehaviour::IsInvokingAny() const
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    return calls != nullptr && calls->HasCall(GetInstanceID(), &InvokeCallback);
}

// ---- class plumbing ------------------------------------------------------------------------------------

bool IsObjectMonoBehaviour(const Object* object)
{
    return object != nullptr && NativeType::MonoBehaviour.typeIndex != kTypeIndexUnassigned &&
           object->GetType()->IsDerivedFrom(&NativeType::MonoBehaviour);
}

namespace
{
class MonoScriptComponentServices : public IScriptComponentServices
{
public:
    Object* GetScriptAsset(ScriptingClassPtr scriptClass) override
    {
        MonoManager* manager = GetMonoManager();
        return manager != nullptr ? manager->FindMonoScriptForClass(static_cast<ClassPtr>(scriptClass)) : nullptr;
    }
    int GetScriptValidity(Object* scriptAsset) override
    {
        MonoScript* s = dynamic_cast<MonoScript*>(scriptAsset);
        return s != nullptr ? s->GetScriptKind() : kScriptClassMissing;
    }
    const char* GetScriptName(Object* scriptAsset) override
    {
        MonoScript* s = dynamic_cast<MonoScript*>(scriptAsset);
        return s != nullptr ? s->GetScriptClassName() : "";
    }
    ScriptingClassPtr GetDisallowMultipleClass(ScriptingClassPtr scriptClass) override
    {
        ScriptingAttributeCache* cache = GetScriptingAttributeCache();
        return cache != nullptr ? const_cast<Managed::Class*>(cache->GetParentTypeDisallowingMultipleInclusion(static_cast<ClassPtr>(scriptClass)))
                                : nullptr;
    }
    void GetRequiredClasses(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out) override
    {
        ScriptingAttributeCache* cache = GetScriptingAttributeCache();
        if (cache == nullptr)
            return;
        std::vector<ClassPtr> list;
        cache->GetRequiredComponents(static_cast<ClassPtr>(scriptClass), list);
        for (ClassPtr c : list)
            out.push_back(const_cast<Managed::Class*>(c));
    }
    ScriptingClassPtr FindLoadedScriptClass(const char* name) override
    {
        MonoManager* manager = GetMonoManager();
        MonoScript* s = manager != nullptr ? manager->FindMonoScriptByName(name) : nullptr;
        return s != nullptr ? const_cast<Managed::Class*>(s->GetClass()) : nullptr;
    }
    const char* GetClassNamespace(ScriptingClassPtr c) override { return c != nullptr ? static_cast<ClassPtr>(c)->GetNamespace().c_str() : ""; }
    const char* GetClassName(ScriptingClassPtr c) override { return c != nullptr ? static_cast<ClassPtr>(c)->GetName().c_str() : ""; }
    bool IsSubclassOf(ScriptingClassPtr derived, ScriptingClassPtr base) override
    {
        return derived != nullptr && base != nullptr && static_cast<ClassPtr>(derived)->IsSubclassOf(static_cast<ClassPtr>(base), true);
    }
    ScriptingClassPtr GetMirrorClass(const TypeRecord* nativeType) override
    {
        MonoManager* m = GetMonoManager();
        return m != nullptr && nativeType != nullptr ? const_cast<Managed::Class*>(m->GetScriptClassForNativeType(nativeType->typeIndex)) : nullptr;
    }
    ScriptingClassPtr GetScriptClassOfComponent(Vivov::Component* component) override
    {
        MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(component);
        return b != nullptr ? const_cast<Managed::Class*>(b->GetClass()) : nullptr;
    }
    void AttachScript(Vivov::Component* component, Object* scriptAsset, ScriptingClassPtr scriptClass) override
    {
        MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(component);
        if (b == nullptr)
            return;
        if (MonoScript* s = dynamic_cast<MonoScript*>(scriptAsset))
            b->SetScript(s);
        else
            b->SetScriptClass(static_cast<ClassPtr>(scriptClass));
    }
};

void MonoBehaviourStaticInitialize()
{
    GetMessageHandler().SetGeneralMessageHandler(&NativeType::MonoBehaviour, &MonoBehaviour::DispatchEngineMessage,
                                                 &MonoBehaviour::CanHandleEngineMessage);
}
} // namespace

void BindMonoClasses()
{
    BindMonoScriptClasses();
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<MonoBehaviour>;
    binding.size = sizeof(MonoBehaviour);
    binding.callbacks.staticInitialize = &MonoBehaviourStaticInitialize;
    // Its serialized form depends on its script: files give each script a type entry of its own.
    static const TypeAttribute kAttributes[] = {{kTypeAttributeManagedReference, 0}};
    binding.attributes = kAttributes;
    binding.attributeCount = 1;
    BindNativeClass(NativeType::MonoBehaviour, binding);
    static MonoScriptComponentServices s_Services;
    SetScriptComponentServices(&s_Services);
}
