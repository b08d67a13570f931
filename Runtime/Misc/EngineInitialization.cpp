#include "Runtime/Misc/EngineInitialization.h"

#include <algorithm>
#include <cstdlib>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/PreloadManager/UnusedAssets.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialization/PersistentManager.h"

namespace
{
DebugAlertFunc g_DebugAlert = nullptr;
bool g_NativeDebuggerWaited = false;
bool g_ManagedDebuggerWaited = false;
bool g_GraphicsInitialized = false;
EngineInitializationHooks g_Hooks;

void Call(void (*function)())
{
    if (function != nullptr)
        function();
}

bool IsLinearColorSpace()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    return o != nullptr && o->IsDerivedFrom(&NativeType::PlayerSettings) &&
           static_cast<PlayerSettings*>(o)->GetActiveColorSpace() == 1;
}

bool IsRoot(GameObject& go)
{
    Transform* t = go.QueryTransform();
    return t != nullptr && t->GetParent() == nullptr;
}
} // namespace

EngineInitializationHooks& GetEngineInitializationHooks()
{
    return g_Hooks;
}

void SetDebugAlertFunc(DebugAlertFunc func)
{
    g_DebugAlert = func;
}

void ResetDebuggerWaitFlags()
{
    g_NativeDebuggerWaited = false;
    g_ManagedDebuggerWaited = false;
}

void WaitForNativeDebugger()
{
    if (g_NativeDebuggerWaited || !BootConfigParameter<bool>("wait-for-native-debugger", false).Get())
        return;
    if (g_DebugAlert != nullptr)
        g_DebugAlert("You can attach a native debugger now if you want");
    g_NativeDebuggerWaited = true;
}

void WaitForManagedDebugger()
{
    if (g_ManagedDebuggerWaited)
        return;
    if (std::getenv("VIVOV_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr &&
        !BootConfigParameter<bool>("wait-for-managed-debugger", false).Get())
        return;
    if (g_DebugAlert != nullptr)
        g_DebugAlert("You can attach a managed debugger now if you want");
    g_ManagedDebuggerWaited = true;
}

bool InitializeEngine()
{
    CurrentThread::SetMainThread();
    InitializeJobSystem();
    StartBatchDeleteThread();
    BindPlayerNativeClasses();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    Call(g_Hooks.createExecutionOrderTable);
    Call(g_Hooks.createManagedAttributeManager);
    AsyncReadManager::Create();
    GetMessageHandler().Initialize(&NativeType::Object);
    ManagerContext::Initialize();
    // The render-buffer manager is made by the render texture class's start-up (static initialise).
    ModuleManager& modules = GetModuleManager();
    InitializeEngineModules(modules);
    modules.initializeModules.Invoke();
    CreateBehaviourManagers();
    // The screen manager of the phone host is created by the host layer, which is not part of this
    // engine library.
    GetTypeRegistry().CallStaticInitialize();
    // The classes' message handlers are installed now; without the table no message reaches them.
    GetMessageHandler().BuildSupportTable();
    RegisterPlayerLoopCallbacks();
    return true;
}

static void ResetLightsOnExitPlayMode() {}

bool InitializeEngineGraphics()
{
    if (g_GraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", kEngineVersionText);
    GetTypeRegistry().CallPostInitialize();
    GetBuiltinResourceManager().InitializeBuiltinResources();
    // The error shader and the shader warm-up belong to the shader subsystem, which registers itself
    // in the callback lists invoked below.
    CallbackArray<>& exitPlayMode = GetGlobalCallbacks().exitPlayMode;
    if (!exitPlayMode.IsRegistered(&ResetLightsOnExitPlayMode))
        exitPlayMode.Register(&ResetLightsOnExitPlayMode);
    g_GraphicsInitialized = true;
    if (IsGfxDevice())
        GetGfxDevice().SetSRGBWrite(IsLinearColorSpace());
    // The shader defines of the active device's shader platform.
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr(); settings != nullptr && IsGfxDevice())
        settings->SelectPlatformShaderDefines(static_cast<int32_t>(ShaderCompilerPlatformFromRenderer(GetGfxDevice().GetRenderer())));
    GetGlobalCallbacks().initializedEngineGraphics.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return g_GraphicsInitialized;
}

bool CleanupEngineGraphics()
{
    if (!g_GraphicsInitialized)
        return true;
    GetBuiltinResourceManager().UnloadAllResources();
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    g_GraphicsInitialized = false;
    return true;
}

void CollectSceneGameObjects(dynamic_array<int32_t>& out)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(&NativeType::GameObject, gameObjects, true);
    for (Object* o : gameObjects)
        if (!o->IsPersistent() && !Object::TestHideFlag4(o))
            out.push_back(o->GetInstanceID());
}

void DestroyAllObjects()
{
    GlobalCallbacks& globals = GetGlobalCallbacks();
    globals.destroyAllObjectsBegin.Invoke();

    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&NativeType::GameObject, ids, true);
    for (int32_t id : ids)
    {
        Object* o = InstanceIDMap::Find(id);
        if (o == nullptr || o->IsPersistent() || Object::TestHideFlag4(o))
            continue;
        GameObject& go = static_cast<GameObject&>(*o);
        if (go.QueryTransform() == nullptr || IsRoot(go))
            DestroyWithoutChecks(o);
    }
    ids.clear();
    Object::FindInstanceIDsOfType(&NativeType::GameObject, ids, true);
    for (int32_t id : ids)
    {
        Object* o = InstanceIDMap::Find(id);
        if (o != nullptr && !o->IsPersistent() && IsRoot(static_cast<GameObject&>(*o)))
            DestroyWithoutChecks(o);
    }

    // Script behaviours not registered with the update managers get their teardown notification, in
    // ascending execution order.
    if (g_Hooks.scriptTeardown != nullptr)
    {
        ids.clear();
        Object::FindInstanceIDsOfType(&NativeType::MonoBehaviour, ids, true);
        dynamic_array<std::pair<int32_t, int32_t> > ordered(kMemTempAlloc);
        for (int32_t id : ids)
        {
            Object* o = InstanceIDMap::Find(id);
            int32_t order = o != nullptr && g_Hooks.scriptExecutionOrder != nullptr ? g_Hooks.scriptExecutionOrder(o) : 0;
            ordered.push_back(std::make_pair(order, id));
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first < b.first; });
        for (const auto& entry : ordered)
        {
            Object* o = InstanceIDMap::Find(entry.second);
            if (o != nullptr && !static_cast<Behaviour*>(o)->IsAddedToManager())
                g_Hooks.scriptTeardown(o);
        }
    }

    // Everything else, managers last. The registry lock is not held across the destruction: object
    // destructors take it themselves.
    auto destroyWhere = [](bool (*keep)(Object*)) {
        dynamic_array<int32_t> all(kMemTempAlloc);
        Object::FindInstanceIDsOfType(&NativeType::Object, all, true);
        for (int32_t id : all)
        {
            Object* o = InstanceIDMap::Find(id);
            if (o != nullptr && !keep(o))
                DestroyWithoutChecks(o);
        }
    };
    destroyWhere([](Object* o) { return o->IsDerivedFrom(&NativeType::GameManager) || Object::TestHideFlag4(o); });
    globals.destroyAllObjectsMiddle.Invoke();
    destroyWhere([](Object* o) { return o->IsDerivedFrom(&NativeType::GameManager); });
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        if (IPersistentManager* pm = GetPersistentManagerPtr())
            pm->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        SetManagerInContext(slot, nullptr);
        DestroyWithoutChecks(manager);
    }
    destroyWhere([](Object*) { return false; });
    globals.destroyAllObjectsEnd.Invoke();
}

void CleanupEngine()
{
    if (IsGfxDevice())
    {
        GetGfxDevice().WaitOnAllGeometryJobs();
        GetGfxDevice().EndGeometryJobFrame();
    }
    DestroyAllObjects();
    Call(g_Hooks.releaseManagedAttributeManager);
    Call(g_Hooks.destroyExecutionOrderTable);
    GetMessageHandler().Cleanup();
    GetTypeRegistry().CallCleanup();
    GetModuleManager().cleanupModules.Invoke();
    CleanupEngineGraphics();
    StopBatchDeleteThread();
    DestroyBehaviourManagers();
    AsyncReadManager::Destroy();
    ShutdownJobSystem();
}

void CleanupAfterLevelLoad()
{
    GetGlobalCallbacks().levelLoadCleanup.Invoke();
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    ClearLogMessagesOnce();
    Call(g_Hooks.collectGarbage);
    if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
        delayed->Update(kDelayedPassAfterLoading);
}
