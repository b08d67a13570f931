// vivov: own unit
#include "game/interaction/AppManager.h"

#include <algorithm>
#include <cmath>

#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "scripting/engine/PlayerPrefs.h"
#include "game/framework/core/ObjectLinks.h"
#include "game/framework/sound/BRSoundManager.h"
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/RoomTable.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/SceneManagement.h"
#include "scripting/engine/Screen.h"
#include "scripting/engine/Transform.h"

using VivovEngine::Time;
using Managed::String;

namespace GameFramework
{
namespace
{
constexpr const char* kDefaultWorldKey = "world";
constexpr const char* kLowEndText = "App: a device of an early generation; the world is not saved";
constexpr const char* kSavingOffText = "App: saving is off (weak device or less than 100 MiB free)";
constexpr const char* kEmptyListenerText = "App: an empty entry in the listener list";
constexpr const char* kCoverLayer = "Overlay";
constexpr int32_t kCoverOrder = 32767;
constexpr const char* kResetEvent = "world_reset";
constexpr const char* kResetSound = "reset";
constexpr const char* kSettingsRoomKey = "lastRoom";
} // namespace

SaveDriver& Saves()
{
    static SaveDriver s_Driver;
    return s_Driver;
}
bool SaveInProgress() { return Saves().isSaving != nullptr && Saves().isSaving(); }
bool LoadInProgress() { return Saves().isLoading != nullptr && Saves().isLoading(); }

// ---- delayed calls ---------------------------------------------------------------------------

void DelayedCall::Tick()
{
    const float now = Time::time();
    if (DueTime <= now)
    {
        DueTime = now + Interval;
        if (Handler != nullptr)
            Handler->Invoke(this);
    }
}

DelayedCallList* DelayedCallList::New()
{
    auto* l = Managed::New<DelayedCallList>();
    l->Entries = Managed::List<DelayedCall*>::New();
    l->PendingRemovals = Managed::List<int32_t>::New();
    return l;
}

DelayedCall* DelayedCallList::Add(InteractionHandler* handler, bool runNow, float interval)
{
    auto* c = Managed::New<DelayedCall>();
    c->Interval = interval;
    c->DueTime = runNow ? 0.0f : Time::time() + interval;
    c->Handler = handler;
    Entries->Add(c);
    return c;
}

int32_t DelayedCallList::IndexOf(InteractionHandler* handler)
{
    for (int32_t i = 0; i < Entries->GetCount(); ++i)
    {
        InteractionHandler* h = Entries->Get(i)->Handler;
        if (h == handler || (h != nullptr && h->Equals(handler)))
            return i;
    }
    return -1;
}

void DelayedCallList::Remove(InteractionHandler* handler)
{
    const int32_t i = IndexOf(handler);
    if (i >= 0 && !PendingRemovals->Contains(i))
        PendingRemovals->Add(i);
}

void DelayedCallList::SetInterval(InteractionHandler* handler, float seconds)
{
    const int32_t i = IndexOf(handler);
    if (i >= 0)
        Entries->Get(i)->Interval = seconds;
}

float DelayedCallList::GetInterval(InteractionHandler* handler)
{
    const int32_t i = IndexOf(handler);
    return i >= 0 ? Entries->Get(i)->Interval : -1.0f;
}

void DelayedCallList::Tick()
{
    if (PendingRemovals->GetCount() > 1)
    {
        std::vector<int32_t> sorted;
        for (int32_t i = 0; i < PendingRemovals->GetCount(); ++i)
            sorted.push_back(PendingRemovals->Get(i));
        std::sort(sorted.begin(), sorted.end(), std::greater<int32_t>());
        PendingRemovals->Clear();
        for (int32_t v : sorted)
            PendingRemovals->Add(v);
    }
    while (PendingRemovals->GetCount() > 0)
    {
        const int32_t index = PendingRemovals->Get(0);
        if (index < Entries->GetCount())
            Entries->RemoveAt(index);
        PendingRemovals->RemoveAt(0);
    }
    // Handlers may add entries while the walk runs; those wait for the next tick, and a handler
    // that removes entries only queues the removal, so the indices stay valid during the walk.
    const int32_t count = Entries->GetCount();
    for (int32_t i = 0; i < count && i < Entries->GetCount(); ++i)
        Entries->Get(i)->Tick();
}

// ---- app manager -------------------------------------------------------------------------------

int32_t AppManager::WorldKeyHash(String* key)
{
    return key != nullptr ? HierarchyUtils::StableHash(key) : HierarchyUtils::StableHash(std::u16string_view());
}

bool AppManager::IsLowEndDevice()
{
    const int32_t g = VivovEngine::iOS::Device::generation();
    if (g == 8 || g == 10 || g == 11 || g == 15)
    {
        VivovEngine::Debug::Log(String::New(kLowEndText));
        return true;
    }
    return false;
}

DelayedCallList* AppManager::DelayedCalls()
{
    if (delayedCalls == nullptr)
        delayedCalls = DelayedCallList::New();
    return delayedCalls;
}

IAppListener* AppManager::ListenerAt(int32_t i)
{
    Managed::ManagedObject* o = listeners->Get(i);
    auto* l = dynamic_cast<IAppListener*>(o);
    if (l == nullptr)
        Managed::RaiseNullReference();
    return l;
}

void AppManager::RaiseEvent(InteractionHandler* field)
{
    if (field != nullptr)
        field->Invoke(this);
}

void AppManager::Awake()
{
    Super::Awake();
    if (worldKey == nullptr)
        worldKey = String::New(kDefaultWorldKey);
    if (listeners == nullptr)
        listeners = Managed::List<VivovEngine::Object*>::New();
    DelayedCalls();

    AppPauseRelay* relay = AppPauseRelay::get_Instance();
    relay->paused->Add(100, PlainCallback::Create(this, &AppManager::SaveWorld));
    relay->resumed->Add(100, PlainCallback::Create(this, &AppManager::Resume));

    SaveTypeRegistry::EnsureBuilt(true);
    HideCover();

    const int64_t freeMiB = Saves().freeDiskSpaceMiB != nullptr ? Saves().freeDiskSpaceMiB() : -1;
    if (IsLowEndDevice() || (freeMiB >= 0 && freeMiB < kMinFreeDiskMiB))
    {
        GameLog::Log(std::string(kSavingOffText));
        savingEnabled = false;
    }
    worldKeyHash = WorldKeyHash(worldKey);

    for (int32_t i = 0; i < listeners->GetCount(); ++i)
    {
        auto* l = dynamic_cast<IAppListener*>(listeners->Get(i));
        if (l == nullptr || !VivovEngine::Object::op_Implicit(l))
        {
            GameLog::LogError(std::string(kEmptyListenerText));
            continue;
        }
        l->OnAppAwake();
    }
    SetUpSaveFolder();
}

void AppManager::SetUpSaveFolder()
{
    if (savingEnabled)
    {
        bool failed = true;
        SaveFolder = Saves().sharedFolder != nullptr ? Saves().sharedFolder(failed) : nullptr;
        if (failed)
            savingEnabled = false;
    }
    if (!savingEnabled)
        SaveFolder = Saves().localFolder != nullptr ? Saves().localFolder() : nullptr;
    RaiseEvent(SaveFolderReady);
    if (savingEnabled && Saves().init != nullptr)
        Saves().init();
}

Managed::ScriptCoroutine AppManager::Start()
{
    for (int32_t i = 0; i < listeners->GetCount(); ++i)
        ListenerAt(i)->OnAppStart();
    if (savingEnabled)
        co_yield VivovEngine::WaitForSeconds::Create(kStartupWait);
    StateFlag = true;
    needsRestore = true;
    Resume();
}

void AppManager::Update()
{
    for (int32_t i = 0; i < listeners->GetCount(); ++i)
        ListenerAt(i)->OnAppUpdate();
    DelayedCalls()->Tick();
}

void AppManager::NotifyListeners3()
{
    for (int32_t i = 0; listeners != nullptr && i < listeners->GetCount(); ++i)
        ListenerAt(i)->OnAppNotify3();
}

void AppManager::NotifyListeners4()
{
    for (int32_t i = 0; listeners != nullptr && i < listeners->GetCount(); ++i)
        ListenerAt(i)->OnAppNotify4();
}

void AppManager::OnDestroy()
{
    Super::OnDestroy();
    // The listeners' teardown: they undo what they registered with this manager.
    for (int32_t i = 0; listeners != nullptr && i < listeners->GetCount(); ++i)
    {
        if (auto* l = dynamic_cast<IAppListener*>(listeners->Get(i)); l != nullptr && VivovEngine::Object::op_Implicit(l))
            l->OnAppNotify3();
    }
    if (AppPauseRelay::Exists())
    {
        AppPauseRelay* relay = AppPauseRelay::get_Instance();
        relay->paused->Remove(PlainCallback::Create(this, &AppManager::SaveWorld));
        relay->resumed->Remove(PlainCallback::Create(this, &AppManager::Resume));
    }
}

void AppManager::RenderWorld()
{
    // A player that does not draw yet cannot render on demand: the picture is left as it is (said
    // once in the log).
    static bool s_Unavailable = false;
    if (s_Unavailable || !VivovEngine::Object::op_Implicit(renderCamera))
        return;
    try
    {
        renderCamera->Render();
    }
    catch (const Managed::ManagedThrow& e)
    {
        if (e.GetException()->GetClass()->GetFullName() != "System.NotSupportedException")
            throw;
        s_Unavailable = true;
        GameLog::LogWarning(std::string("App: the camera cannot render on demand in this player"));
    }
}

void AppManager::ShowCover()
{
    if (!VivovEngine::Object::op_Implicit(cover))
        return;
    cover->SetActive(true);
    if (auto* r = cover->GetComponent<VivovEngine::Renderer>(); VivovEngine::Object::op_Implicit(r))
    {
        r->set_sortingLayerName(String::New(kCoverLayer));
        r->set_sortingOrder(kCoverOrder);
    }
}

void AppManager::HideCover()
{
    if (VivovEngine::Object::op_Implicit(cover))
        cover->SetActive(false);
}

void AppManager::Resume()
{
    if (!isActive || restoreRunning || !StateFlag || !needsRestore)
        return;
    RaiseEvent(Restoring);
    restoreRunning = true;
    restoreCoroutine = StartCoroutine(RestoreRoutine());
    needsRestore = false;
}

Managed::ScriptCoroutine AppManager::RestoreRoutine()
{
    if (savingEnabled)
    {
        ShowCover();
        co_yield Managed::New<VivovEngine::WaitForEndOfFrame>();
        RenderWorld();
        co_yield nullptr;
        RenderWorld();
        co_yield nullptr;
        // A load that fails must not leave the cover up and the manager refusing every later
        // save and restore: the failure is logged and the world runs on as it is.
        try
        {
            if (Saves().load != nullptr)
                Saves().load();
        }
        catch (const Managed::ManagedThrow& e)
        {
            GameLog::LogError(std::string("App: the saved world could not be restored: ") +
                              Managed::ToUTF8(e.GetException()->GetMessage()));
        }
        HideCover();
        // The scene's own id-keyed references find their objects in the world as it now stands.
        const IdMap ids = RegisteredObject::BuildIdMap();
        ObjectLink::ResolveAll(ids);
        ComponentRef::ResolveAll(ids);
    }
    if (BRCameraManager* cm = BRCameraManager::Instance(); VivovEngine::Object::op_Implicit(cm))
        cm->RaiseRoomChanged();
    restoreCoroutine = nullptr;
    restoreRunning = false;
}

void AppManager::SaveWorld()
{
    if (!isActive || restoreRunning || !StateFlag || needsRestore)
        return;
    RaiseEvent(Saving);
    if (savingEnabled && VivovEngine::Object::op_Implicit(cover))
        ShowCover();
    if (BRCameraManager* cm = BRCameraManager::Instance(); VivovEngine::Object::op_Implicit(cm))
    {
        RoomTable* table = RoomTable::Instance();
        if (table == nullptr || table->rooms == nullptr || table->rooms->GetLength() == 0)
            Managed::RaiseNullReference();
        cm->MoveToRoom(table->rooms->GetUnchecked(0), 0.5f, 0.0f);
        RenderWorld();
    }
    if (Saves().save != nullptr)
        Saves().save(this);
    needsRestore = true;
}

void AppManager::ResetWorld()
{
    RaiseEvent(Resetting);
    GameLog::Log(std::string("App: world reset (") + kResetEvent + ")");
    if (BRSoundManager* sm = BRSoundManager::Instance(); sm != nullptr)
        sm->PlayNamed(String::New(kResetSound));
    if (Saves().deleteWorld != nullptr)
        Saves().deleteWorld();
    VivovEngine::PlayerPrefs::SetString(String::New(kSettingsRoomKey), String::New(""));
    VivovEngine::PlayerPrefs::Save();
    VivovEngine::SceneManagement::SceneManager::LoadScene(VivovEngine::SceneManagement::SceneManager::GetActiveScene().name());
}

void AppManager::ResetWorldIfPresent()
{
    if (AppManager* a = Instance(); VivovEngine::Object::op_Implicit(a))
        a->ResetWorld();
}

// ---- pause relay -------------------------------------------------------------------------------

namespace
{
ClassWideRef<AppPauseRelay>& RelaySlot()
{
    static ClassWideRef<AppPauseRelay> s_Relay;
    return s_Relay;
}
} // namespace

bool AppPauseRelay::Exists() { return VivovEngine::Object::op_Implicit(RelaySlot().Get()); }

AppPauseRelay* AppPauseRelay::get_Instance()
{
    AppPauseRelay* relay = RelaySlot().Get();
    while (!VivovEngine::Object::op_Implicit(relay))
    {
        auto* go = VivovEngine::GameObject::Create(String::New(kObjectName));
        VivovEngine::Object::DontDestroyOnLoad(go);
        relay = go->AddComponent<AppPauseRelay>();
        if (relay->paused == nullptr)
            relay->paused = OrderedCallbackList::New();
        if (relay->resumed == nullptr)
            relay->resumed = OrderedCallbackList::New();
        RelaySlot().Set(relay);
    }
    return relay;
}

void AppPauseRelay::OnApplicationPause(bool pause)
{
    OrderedCallbackList* list = pause ? paused : resumed;
    if (list != nullptr)
        list->InvokeAll();
}

// ---- point flight and contact logger -----------------------------------------------------------

void FlyToPoint::FlyTo(ArrivedHandler* onArrived, float x, float y, float step)
{
    if (gameObject()->activeInHierarchy())
    {
        if (flight != nullptr)
            StopCoroutine(flight);
        target = VivovEngine::Vector2{x, y};
        stepPerFrame = step;
        flight = StartCoroutine(FlightRoutine(onArrived));
        return;
    }
    if (onArrived != nullptr)
        onArrived->Invoke();
    VivovEngine::Object::Destroy(this);
}

Managed::ScriptCoroutine FlyToPoint::FlightRoutine(ArrivedHandler* onArrived)
{
    for (;;)
    {
        VivovEngine::Vector3 p = transform()->position();
        const float dx = target.x - p.x, dy = target.y - p.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < 0.015f)
        {
            flight = nullptr;
            if (onArrived != nullptr)
                onArrived->Invoke();
            VivovEngine::Object::Destroy(this);
            co_return;
        }
        if (d <= stepPerFrame || d == 0.0f)
            p = VivovEngine::Vector3{target.x, target.y, p.z};
        else
            p = VivovEngine::Vector3{p.x + dx / d * stepPerFrame, p.y + dy / d * stepPerFrame, p.z};
        transform()->set_position(p);
        co_yield nullptr;
    }
}

void FlyToPoint::Start()
{
    if (flight != nullptr)
        return;
    const VivovEngine::Vector3 p = transform()->position();
    const float dx = target.x - p.x, dy = target.y - p.y;
    if (!(target.x == 0.0f && target.y == 0.0f) && stepPerFrame != 0.0f && std::sqrt(dx * dx + dy * dy) >= 0.15f)
    {
        FlyTo(nullptr, target.x, target.y, stepPerFrame);
        return;
    }
    VivovEngine::Object::Destroy(this);
}

namespace
{
std::string NameOf(VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o) ? Managed::ToUTF8(o->name()) : std::string("null");
}
} // namespace

void ContactLogger::Start() { GameLog::Log(std::string("ContactLogger: watching ") + NameOf(gameObject())); }
void ContactLogger::OnContactA(VivovEngine::Object* other) { GameLog::Log("ContactLogger: trigger enter " + NameOf(other)); }
void ContactLogger::OnContactB(VivovEngine::Object* other) { GameLog::Log("ContactLogger: trigger exit " + NameOf(other)); }
void ContactLogger::OnContactC(VivovEngine::Object* other) { GameLog::Log("ContactLogger: collision enter " + NameOf(other)); }
void ContactLogger::OnContactD(VivovEngine::Object* other)
{
    GameLog::Log("ContactLogger: collision exit " + NameOf(other));
    pinZ = true;
}
void ContactLogger::Update()
{
    if (pinZ)
        SetLocalPositionZ(0.0f);
}
} // namespace GameFramework
