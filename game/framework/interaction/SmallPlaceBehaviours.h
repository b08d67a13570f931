#pragma once
// Small components that each serve one kind of prop: sliding doors over a socket, an object that
// travels back and forth in one room, an alignment guide, a sound chooser for a button, a tilt
// parallax for the first room, a saved number and two markers. Main thread only.

#include <cstdint>

#include "game/framework/interaction/InteractionListener.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Coroutine.h"
#include "scripting/engine/MonoBehaviour.h"

namespace VivovEngine
{
class AudioClip;
class Collider2D;
class GameObject;
} // namespace VivovEngine

namespace GameFramework
{
class AudioController;
class Interactable;
class Socket;

class SocketDoors : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    GameFramework::Socket* Socket = nullptr;
    VivovEngine::GameObject* OpenIndicator = nullptr;
    VivovEngine::GameObject* ClosedIndicator = nullptr;
    VivovEngine::GameObject* LeftDoor = nullptr;
    VivovEngine::GameObject* RightDoor = nullptr;
    Interactable* ButtonA = nullptr;
    Interactable* ButtonB = nullptr;
    VivovEngine::AudioClip* OpenSound = nullptr;
    VivovEngine::AudioClip* CloseSound = nullptr;
    int32_t HoverCount = 0;
    VivovEngine::Collider2D* LeftDoorCollider = nullptr;
    VivovEngine::Collider2D* RightDoorCollider = nullptr;
    float LeftClosedX = 0.0f;
    float RightClosedX = 0.0f;
    bool IsOpen = false;
    float OpenDistance = 0.0f;

    // The time a leaf takes to slide.
    static constexpr float kSlideSeconds = 0.5f;

    void Start();
    void OnDestroy();
    void HandleDragEntered(ManagedObject* sender, ManagedObject* draggable, Vector2 position);
    void HandleDragExited(ManagedObject* sender, ManagedObject* draggable, Vector2 position);
    void HandleButtonPressed(ManagedObject* sender, Vector2 position);

    Managed::ScriptCoroutine Open(bool autoClose);
    Managed::ScriptCoroutine Close();
    Managed::ScriptCoroutine Blink();

private:
    void LinkButtons(bool subscribe);
    void PlayFlat(VivovEngine::AudioClip* clip);
    void SlideTo(VivovEngine::GameObject* leaf, float x);
};

// Slides an object to a world position over a time (the tween engine's move, which this build
// does not carry yet), one step per frame.
class SlideMotion : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    VivovEngine::Vector3 From{0, 0, 0};
    VivovEngine::Vector3 To{0, 0, 0};
    float Duration = 0.0f;
    float Elapsed = 0.0f;

    // Replaces a slide still running on the object.
    static void MoveTo(VivovEngine::GameObject* target, VivovEngine::Vector3 position, float seconds);
    void Update();
};

class LoopingMover : public InteractionListener
{
public:
    using Super = InteractionListener;

    VivovEngine::GameObject* Mover = nullptr;
    VivovEngine::Vector3 EndPosition{0, 0, 0};
    float TripDuration = 0.0f;
    VivovEngine::Vector3 StartPosition{0, 0, 0};
    Managed::String* Room = nullptr;
    bool Running = false;

    void Start();
    void OnDestroy();
    // The camera manager's room change: runs again in its room, pauses elsewhere.
    void HandleRoomChanged(ManagedObject* room);
    Managed::ScriptCoroutine Move();

protected:
    // The press toggles the motion.
    void OnPressed(ManagedObject* sender, Vector2 position) override;
};

class AlignmentGuide : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    VivovEngine::Component* CompanionCache = nullptr;
    int32_t Mode = 0;

    // Every live guide.
    static Managed::List<AlignmentGuide*>* All();
    void Awake();
    void OnDestroy();
    bool Accepts(VivovEngine::Vector3 direction);
    VivovEngine::Component* GetCompanion();
};

class PressSoundChooser : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    Interactable* Button = nullptr;
    VivovEngine::Component* Indicator = nullptr;
    AudioController* ControllerA = nullptr;
    AudioController* ControllerB = nullptr;
    VivovEngine::AudioClip* ClipA = nullptr;
    VivovEngine::AudioClip* ClipB = nullptr;

    void Start();
    void OnDestroy();
    void HandlePressed(ManagedObject* sender, Vector2 position);
};

class TiltParallax : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    Managed::List<VivovEngine::GameObject*>* Layers = nullptr;
    float Tilt = 0.0f;
    bool Active = true;

    void Start();
    void OnDestroy();
    // Runs only in the first room.
    void HandleRoomChanged(ManagedObject* room);
    void Update();
};

// One number kept in the world's save.
// The scene button of one storage location of the inventory bag: shown while the bag holds
// something there; activating it opens the bag there, switches the open bag to it, or closes it.
class BagLocationButton : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    int32_t LocationKind = 0;
    int32_t LocationSlot = 0;

    // The message sent up the hierarchy and the named sound of an activation.
    static constexpr const char* kActivatedMessage = "OnBagLocationActivated";
    static constexpr const char* kActivatedSound = "BagLocation";

    Managed::String* StorageKey();
    bool HasStoredItems();
    void Refresh();
    void HandleRoomChanged(ManagedObject* room) { Refresh(); }
    void Activate();
    // Subscribed from the first enable until destruction: the button hides itself by switching
    // its own object off, and must still hear the room change that shows it again.
    void OnEnable();
    void OnDestroy();

    bool linked = false;
};

class SavedCounter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    int32_t Value = 0;
};

class DontSaveMarker : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    // Not saved with scenes or builds, and kept when unused assets are unloaded.
    static constexpr int32_t kDontSave = 52;
    void Awake();
};

class MarkerBehaviour : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void Start() {}
    void Update() {}
};
} // namespace GameFramework
