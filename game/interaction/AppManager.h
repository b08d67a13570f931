#pragma once
// The play world's app-level manager: start-up (listeners, save folder, the start-up wait and the
// first restore), save on pause, restore on resume, reset, and the repeating delayed calls that
// other scripts use as their timer. Also the pause relay that turns the engine's pause message
// into two ordered callback lists, and the small point-flight and contact-logging components.

#include <cstdint>

#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/core/Singletons.h"
#include "game/framework/interaction/NamedEntry.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Coroutine.h"
#include "scripting/engine/MonoBehaviour.h"

namespace VivovEngine
{
class Camera;
class GameObject;
} // namespace VivovEngine

namespace GameFramework
{
// What the app manager asks of the save driver. The player fills it at start-up; an empty entry
// means no save driver: saving then does nothing and a restore finds nothing to load.
struct SaveDriver
{
    void (*init)() = nullptr;
    void (*save)(Managed::ManagedObject* caller) = nullptr;
    void (*load)() = nullptr;
    void (*deleteWorld)() = nullptr;
    bool (*isSaving)() = nullptr;
    bool (*isLoading)() = nullptr;
    // The saving event of the save driver (the camera manager subscribes at set-up).
    void (*addSaving)(InteractionHandler* handler) = nullptr;
    // MiB free where the saves live; negative: unknown (saving stays on).
    int64_t (*freeDiskSpaceMiB)() = nullptr;
    // The save folder: the series' shared folder (sets failed when it cannot be used; the local
    // folder is then returned) and the app's own folder.
    Managed::String* (*sharedFolder)(bool& failed) = nullptr;
    Managed::String* (*localFolder)() = nullptr;
};
SaveDriver& Saves();
bool SaveInProgress();
bool LoadInProgress();

class DelayedCall : public Managed::ManagedObject
{
public:
    float Interval = 0.0f;
    float DueTime = 0.0f;
    InteractionHandler* Handler = nullptr;
    void Tick();
};

// Repeating delayed calls: an entry runs when its due time has come and then every interval until
// it is removed (a handler that wants to run once removes itself).
class DelayedCallList : public Managed::ManagedObject
{
public:
    Managed::List<DelayedCall*>* Entries = nullptr;
    Managed::List<int32_t>* PendingRemovals = nullptr;

    static DelayedCallList* New();
    DelayedCall* Add(InteractionHandler* handler, bool runNow, float interval);
    void Remove(InteractionHandler* handler);
    void SetInterval(InteractionHandler* handler, float seconds);
    float GetInterval(InteractionHandler* handler);
    void Tick();

private:
    int32_t IndexOf(InteractionHandler* handler);
};

class AppManager : public MonoSingleton<AppManager>
{
public:
    using Super = MonoSingleton<AppManager>;

    VivovEngine::GameObject* cover = nullptr;
    Managed::String* worldKey = nullptr;
    int32_t worldKeyHash = 0;
    Managed::List<VivovEngine::Object*>* listeners = nullptr;
    VivovEngine::Camera* renderCamera = nullptr;
    bool savingEnabled = false;
    bool needsRestore = false;
    InteractionHandler* Restoring = nullptr;
    InteractionHandler* Saving = nullptr;
    InteractionHandler* Resetting = nullptr;
    InteractionHandler* SaveFolderReady = nullptr;
    bool StateFlag = false;
    bool isActive = true;
    DelayedCallList* delayedCalls = nullptr;
    VivovEngine::Coroutine* restoreCoroutine = nullptr;
    // True while the restore routine runs (its handle may not be stored yet on its first step).
    bool restoreRunning = false;

    static inline Managed::String* SaveFolder = nullptr;
    static constexpr float kStartupWait = 2.6f;
    static constexpr int64_t kMinFreeDiskMiB = 100;

    void Awake();
    Managed::ScriptCoroutine Start();
    void Update();
    void OnDestroy();
    void NotifyListeners3();
    void NotifyListeners4();

    void SaveWorld();
    void Resume();
    void ResetWorld();
    static void ResetWorldIfPresent();
    static bool IsLowEndDevice();
    static int32_t WorldKeyHash(Managed::String* key);

    bool get_StateFlag() const { return StateFlag; }
    void set_StateFlag(bool value) { StateFlag = value; }
    static Managed::String* get_SaveFolder() { return SaveFolder; }
    DelayedCallList* DelayedCalls();

    void add_Restoring(InteractionHandler* h) { AddHandler(Restoring, h); }
    void remove_Restoring(InteractionHandler* h) { RemoveHandler(Restoring, h); }
    void add_Saving(InteractionHandler* h) { AddHandler(Saving, h); }
    void remove_Saving(InteractionHandler* h) { RemoveHandler(Saving, h); }
    void add_Resetting(InteractionHandler* h) { AddHandler(Resetting, h); }
    void remove_Resetting(InteractionHandler* h) { RemoveHandler(Resetting, h); }
    void add_SaveFolderReady(InteractionHandler* h) { AddHandler(SaveFolderReady, h); }
    void remove_SaveFolderReady(InteractionHandler* h) { RemoveHandler(SaveFolderReady, h); }

    // The first listener whose exact class is T, through out; every entry on the way must be a
    // listener (another object raises an invalid cast, an empty entry a null reference).
    template<class T>
    bool TryGetModule(T*& out)
    {
        out = nullptr;
        const Managed::Class* wanted = Managed::ManagedClassOf<T>::Get();
        for (int32_t i = 0; listeners != nullptr && i < listeners->GetCount(); ++i)
        {
            Managed::ManagedObject* o = listeners->Get(i);
            if (o == nullptr)
                Managed::RaiseNullReference();
            if (dynamic_cast<IAppListener*>(o) == nullptr)
                Managed::RaiseCorlib("System", "InvalidCastException", "Unable to cast object of type '%s' to an app listener.",
                                     o->GetClass()->GetFullName().c_str());
            if (o->GetClass() == wanted)
            {
                out = static_cast<T*>(o);
                return true;
            }
        }
        return false;
    }

private:
    IAppListener* ListenerAt(int32_t i);
    void SetUpSaveFolder();
    void ShowCover();
    void RenderWorld();
    void HideCover();
    Managed::ScriptCoroutine RestoreRoutine();
    void RaiseEvent(InteractionHandler* field);
};

// Turns the engine's application-pause message into two ordered callback lists (pause true runs
// the paused list, pause false the resumed list; ascending priority, equal ones in order added).
class AppPauseRelay : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    OrderedCallbackList* paused = nullptr;
    OrderedCallbackList* resumed = nullptr;

    static AppPauseRelay* get_Instance();
    static bool Exists();
    void OnApplicationPause(bool pause);
    static inline const char* const kObjectName = "AppPauseRelay";
};

// Moves its object in a straight line to a point by a fixed distance per frame, then calls back
// and removes itself.
class FlyToPoint : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;
    using ArrivedHandler = PlainCallback;
    VivovEngine::Vector2 target{0, 0};
    float stepPerFrame = 0.0f;
    VivovEngine::Coroutine* flight = nullptr;

    void FlyTo(ArrivedHandler* onArrived, float x, float y, float step);
    void Start();

private:
    Managed::ScriptCoroutine FlightRoutine(ArrivedHandler* onArrived);
};

// A diagnostic component: logs what touches its object.
class ContactLogger : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;
    bool pinZ = false;
    void Start();
    void OnContactA(VivovEngine::Object* other);
    void OnContactB(VivovEngine::Object* other);
    void OnContactC(VivovEngine::Object* other);
    void OnContactD(VivovEngine::Object* other);
    void Update();
};
} // namespace GameFramework
