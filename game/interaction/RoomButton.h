#pragma once
// RoomButton: the tappable arrow, door or sign that moves the camera to another room. A press
// moves the camera (with a fade); an object dragged over it for a second takes the camera along
// (unless the button ignores drags). It can go back to the room and camera position the settings
// store remembers, or carry the camera's relative position over, and shows a two-frame idle
// animation while enabled. After a move its collider rests for two seconds, and unused assets are
// unloaded at most once a second.

#include "game/interaction/Clickable.h"

namespace VivovEngine
{
class Sprite;
class SpriteRenderer;
} // namespace VivovEngine

namespace GameFramework
{
class Room;

class RoomButton : public Clickable
{
public:
    using Super = Clickable;

    Managed::List<VivovEngine::Sprite*>* Frames = nullptr;
    float FadeTime = 0.0f;
    Room* TargetRoom = nullptr;
    VivovEngine::SpriteRenderer* frameRenderer = nullptr;
    float TargetPosition = 0.0f;
    bool KeepPosition = false;
    bool IgnoreDrags = false;
    bool UseSavedCamera = false;

    static inline float NextUnloadTime = 0.0f;
    static constexpr float kColliderRest = 2.0f;
    static constexpr float kFrameTime = 0.5f;

    void GoToRoom(bool withFade, bool byDrag);
    void OnPressed(Managed::ManagedObject* sender, VivovEngine::Vector2 position);
    void EnableCollider();
    void ShowFrame0();
    void ShowFrame1();
    void OnEnable();
    void OnDisable();
    // The script constructor: an empty frame list.
    void Construct();
};
} // namespace GameFramework
