#pragma once
// Clickable: the interaction component of objects that react to being pressed rather than
// dragged. It tells a press from a swipe, plays press, release and hold sounds, raises its four
// pointer events and sends press, release and drag events to the object's state machine.

#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/interaction/Interactable.h"
#include "game/interaction/BRCameraManager.h"

namespace VivovEngine
{
class AudioClip;
class Collider2D;
class Rigidbody2D;
} // namespace VivovEngine
namespace StateKit
{
class StateKitFSM;
}

namespace GameFramework
{
class AudioController;

class Clickable : public Interactable, public IPointerTarget
{
public:
    using Super = Interactable;

    PointerEventHandler* Pressed = nullptr;
    PointerEventHandler* Released = nullptr;
    PointerEventHandler* Held = nullptr;
    PointerEventHandler* Dragged = nullptr;
    VivovEngine::AudioClip* pressSound = nullptr;
    float pressVolume = 1.0f;
    VivovEngine::AudioClip* releaseSound = nullptr;
    float releaseVolume = 1.0f;
    VivovEngine::AudioClip* holdSound = nullptr;
    float holdVolume = 1.0f;
    bool delayPress = true;
    VivovEngine::Vector2 lastPointerPosition{0, 0};
    AudioController* holdController = nullptr;
    VivovEngine::Vector2 moveOffset{0, 0};
    VivovEngine::Vector2 pressPosition{0, 0};
    float confirmTime = 0.0f;
    bool isPressed = false;
    VivovEngine::Collider2D* collider = nullptr;
    VivovEngine::Rigidbody2D* rigidbody = nullptr;
    int32_t pressPlayId = 0;
    int32_t releasePlayId = 0;
    Managed::ManagedObject* fsm = nullptr;
    VivovEngine::Vector2 downPosition{0, 0};

    static constexpr float kConfirmDelay = 0.25f;
    static constexpr float kSwipeDistance = 0.01f;
    static constexpr const char* kPressEvent = "PRESS";
    static constexpr const char* kReleaseEvent = "RELEASE";
    static constexpr const char* kDragEvent = "DRAG";

    void PointerDown(VivovEngine::Vector2 position) override;
    void PointerUp(VivovEngine::Vector2 position) override;
    bool PointerUpdate(int32_t pointerCode, VivovEngine::Vector2 position) override;
    void PointerMoved(VivovEngine::Vector2 position, VivovEngine::Vector2 delta) override;
    void RaisePressed(VivovEngine::Vector2 position);
    void RaiseReleased(VivovEngine::Vector2 position);
    VivovEngine::Vector2 get_LastPointerPosition() { return lastPointerPosition; }
    VivovEngine::Collider2D* get_Collider();
    VivovEngine::Rigidbody2D* get_Rigidbody();
    AudioController* get_HoldSound();
    void Awake();
    void NoOp() {}

    void add_Pressed(PointerEventHandler* h) { AddHandler(Pressed, h); }
    void remove_Pressed(PointerEventHandler* h) { RemoveHandler(Pressed, h); }
    void add_Released(PointerEventHandler* h) { AddHandler(Released, h); }
    void remove_Released(PointerEventHandler* h) { RemoveHandler(Released, h); }
    void add_Held(PointerEventHandler* h) { AddHandler(Held, h); }
    void remove_Held(PointerEventHandler* h) { RemoveHandler(Held, h); }
    void add_Dragged(PointerEventHandler* h) { AddHandler(Dragged, h); }
    void remove_Dragged(PointerEventHandler* h) { RemoveHandler(Dragged, h); }

private:
    void PlacedSound(VivovEngine::AudioClip* clip, float volume, int32_t& playId);
    void SendFsm(const char* eventName);
};

// Sends a named event to an object's state machine (kept as its component), when there is one.
void SendFsmEvent(Managed::ManagedObject* fsm, const char* eventName);
Managed::ManagedObject* FindFsm(VivovEngine::Component* on);
} // namespace GameFramework
