#pragma once
// FsmEvent: a named signal that makes a machine leave its state. One process-wide registry maps
// each name to one event object, so a transition's event and an event looked up by name are the
// same object and are compared by identity. The registry is made on first use and filled at once
// with the 55 system events and the global events named by the globals asset.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/ManagedObject.h"

namespace StateKit
{
class FsmEvent : public Managed::ManagedObject
{
public:
    // Stored fields (restored by the engine's script serialization).
    Managed::String* m_Name = nullptr;
    bool m_IsSystemEvent = false;
    bool m_IsGlobal = false;
    Managed::String* m_Path = nullptr;

    // The constructor: registers the new event under its name unless the name is taken.
    static FsmEvent* Create(Managed::String* name);
    static FsmEvent* Create(const char* name) { return Create(Managed::String::New(name)); }
    // The copy constructor: the copy is never registered; an unregistered name registers the
    // source, a registered one takes the copy's global flag (never clears it).
    static FsmEvent* Copy(FsmEvent* source);

    // The registered event of the name, registered on first use. A null name is an argument error.
    static FsmEvent* GetFsmEvent(Managed::String* name);
    static FsmEvent* GetFsmEvent(const char* name) { return GetFsmEvent(Managed::String::New(name)); }
    static FsmEvent* GetFsmEventLike(FsmEvent* event);
    static FsmEvent* FindEvent(Managed::String* name);
    static bool EventExists(Managed::String* name) { return FindEvent(name) != nullptr; }
    // Registers this event; a registered name is an argument error. Takes no lock.
    void AddToRegistry();
    static void Unregister(FsmEvent* event);
    // A copy of the registry in registration order.
    static Managed::List<FsmEvent*>* get_AllEvents();
    static bool ListHasName(Managed::List<FsmEvent*>* list, Managed::String* name);
    static bool ListHasName(Managed::ArrayOf<FsmEvent*> array, Managed::String* name);
    static bool IsNullOrEmpty(const FsmEvent* event);

    Managed::String* get_Name() const { return m_Name; }
    void set_Name(Managed::String* name) { m_Name = name; }
    bool get_IsSystemEvent() const { return m_IsSystemEvent; }
    void set_IsSystemEvent(bool value) { m_IsSystemEvent = value; }
    Managed::String* get_Path() const { return m_Path; }
    void set_Path(Managed::String* path) { m_Path = path; }
    bool get_IsGlobal() const { return m_IsGlobal; }
    void set_IsGlobal(bool value);

    static bool IsGlobalName(Managed::String* name);
    static void SyncGlobalEvents();

    // System events first, then ordinal name order. Another kind of object is a type error.
    int32_t CompareTo(Managed::ManagedObject* other);

    static bool IsMouseEvent(const FsmEvent* e);
    static bool IsApplicationEvent(const FsmEvent* e);
    static bool IsNetworkEvent(const FsmEvent* e);
    static bool IsCollisionEvent(const FsmEvent* e);
    static bool IsTriggerEvent(const FsmEvent* e);
    static bool IsCollision2DEvent(const FsmEvent* e);
    static bool IsTrigger2DEvent(const FsmEvent* e);
    static bool IsUiEvent(const FsmEvent* e);

    // The system events in creation order; each accessor reads its slot (none before the
    // registry's first use).
    enum SystemEvent : int32_t
    {
        kFinished, kDisable, kBecameInvisible, kBecameVisible, kLevelLoaded,
        kMouseDown, kMouseDrag, kMouseEnter, kMouseExit, kMouseOver, kMouseUp, kMouseUpAsButton,
        kCollisionEnter, kCollisionExit, kCollisionStay, kControllerColliderHit,
        kTriggerEnter, kTriggerExit, kTriggerStay,
        kCollisionEnter2D, kCollisionExit2D, kCollisionStay2D,
        kTriggerEnter2D, kTriggerExit2D, kTriggerStay2D,
        kPlayerConnected, kServerInitialized, kConnectedToServer, kPlayerDisconnected, kDisconnectedFromServer,
        kFailedToConnect, kFailedToConnectToMasterServer, kMasterServerEvent, kNetworkInstantiate,
        kApplicationFocus, kApplicationPause, kApplicationQuit,
        kParticleCollision, kJointBreak, kJointBreak2D,
        kUiBeginDrag, kUiDrag, kUiEndDrag, kUiClick, kUiDrop, kUiPointerClick, kUiPointerDown,
        kUiPointerEnter, kUiPointerExit, kUiPointerUp,
        kUiBoolValueChanged, kUiFloatValueChanged, kUiIntValueChanged, kUiVector2ValueChanged, kUiEndEdit,
        kSystemEventCount
    };
    static FsmEvent* System(SystemEvent which);
    // The stored name of a system event (the names machine data refers to).
    static const char* SystemEventName(SystemEvent which);
    static FsmEvent* Finished() { return System(kFinished); }
    static FsmEvent* Disable() { return System(kDisable); }
    static FsmEvent* BecameInvisible() { return System(kBecameInvisible); }
    static FsmEvent* BecameVisible() { return System(kBecameVisible); }
    static FsmEvent* LevelLoaded() { return System(kLevelLoaded); }
    static FsmEvent* ApplicationFocus() { return System(kApplicationFocus); }
    static FsmEvent* ApplicationPause() { return System(kApplicationPause); }
    static FsmEvent* ApplicationQuit() { return System(kApplicationQuit); }

    // The bit of a UI event in a machine's interface-event set (0 for other events).
    static int32_t UiEventBit(const FsmEvent* e);
};

} // namespace StateKit
