#pragma once
// The camera and room manager: once per frame it reads the touches, turns each into a world point
// with the main camera, gives a finger to the interactive object under it (or pans the camera with
// it), keeps the current room and moves between rooms, and sets the main camera up. The camera rig
// on the main camera gives the visible world rectangle and a short shake.

#include <cstdint>

#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/core/Singletons.h"
#include "game/framework/interaction/BoundsRect.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Coroutine.h"
#include "scripting/engine/LayerMask.h"

namespace VivovEngine
{
class Camera;
class Transform;
} // namespace VivovEngine

namespace GameFramework
{
class Room;
class Draggable;
class Interactable;

// Between touch routing and an interactive object.
class IPointerTarget
{
public:
    virtual ~IPointerTarget() = default;
    virtual void PointerDown(VivovEngine::Vector2 worldPoint) = 0;
    virtual void PointerUp(VivovEngine::Vector2 worldPoint) = 0;
    // True: the object keeps the finger; false: the movement may pan the camera.
    virtual bool PointerUpdate(int32_t pointerId, VivovEngine::Vector2 worldPoint) = 0;
    virtual void PointerMoved(VivovEngine::Vector2 worldPoint, VivovEngine::Vector2 deltaPoint) = 0;
};
IPointerTarget* AsPointerTarget(Managed::ManagedObject* o);

// One finger that holds an object.
class TouchRecord : public Managed::ManagedObject
{
public:
    int32_t PointerId = 0;
    // The component implementing IPointerTarget.
    Managed::ManagedObject* Target = nullptr;
    VivovEngine::Vector2 Point{0, 0};
};

using FrameworkDelegate = Managed::DelegateOf<void(VivovEngine::Vector2)>;
using LowerAreaDragHandler = Managed::DelegateOf<void(VivovEngine::Vector2)>;
using CameraMovedHandler = Managed::DelegateOf<void(float)>;
// RoomChangedHandler (the room record as an object) is the framework's.

// The world point of a screen position: x and y of the main camera's screen-to-world point at z 0.
// Without a main camera the screen position is returned as it is (logged once).
VivovEngine::Vector2 ScreenToWorld2D(VivovEngine::Vector2 screen);

class CameraRig : public MonoSingleton<CameraRig>
{
public:
    using Super = MonoSingleton<CameraRig>;
    VivovEngine::Camera* camera = nullptr;
    BoundsRect view;
    bool shakeRunning = false;
    int32_t viewFrame = -1;

    VivovEngine::Camera* get_Camera();
    BoundsRect get_ViewRect();
    void RefreshViewRect();
    VivovEngine::Coroutine* Shake();
    void Start();

    static constexpr float kShakeDuration = 0.25f;
    static constexpr float kShakeAmplitude = 0.3f;

private:
    Managed::ScriptCoroutine ShakeRoutine();
};

class BRCameraManager : public Singleton<BRCameraManager>
{
public:
    using Super = Singleton<BRCameraManager>;

    Managed::DelegateOf<void(Room*)>* RoomEntered = nullptr;
    RoomChangedHandler* RoomChanged = nullptr;
    CameraMovedHandler* CameraMoved = nullptr;
    LowerAreaDragHandler* LowerAreaDragged = nullptr;
    float lastReportedCameraX = 0.0f;
    FrameworkDelegate* Pressed = nullptr;
    FrameworkDelegate* PointerHeld = nullptr;
    FrameworkDelegate* Released = nullptr;
    FrameworkDelegate* EmptyPressed = nullptr;
    int32_t pickLayerMask = -1;
    float edgeScrollSpeed = 1.0f;
    float targetX = 0.0f;
    Managed::List<TouchRecord*>* touches = nullptr;
    Managed::List<int32_t>* panFingers = nullptr;
    Room* currentRoom = nullptr;
    Managed::ManagedObject* currentRoomEntry = nullptr;
    Room* analyticsRoom = nullptr;
    VivovEngine::Vector2 lastMouseScreenPoint{0, 0};
    VivovEngine::Vector2 lastMouseWorldPoint{0, 0};
    CameraRig* cameraRig = nullptr;
    float panVelocity = 0.0f;
    VivovEngine::Transform* cameraTransform = nullptr;
    Room* pendingRoom = nullptr;
    float pendingCameraPosition = 0.0f;
    float roomEnterTime = 0.0f;
    float timeInPreviousRoom = 0.0f;
    VivovEngine::Camera* camera = nullptr;
    int32_t lastPanFrame = -1;
    int32_t lastEdgeScrollFrame = -1;

    // Listener slots: start = camera set-up, notification 3 = viewport fit, 4 = shake.
    void OnHookA() override { SetupCamera(); }
    void Shutdown() override { FitViewportToRoom(); }
    void OnHookB() override { ShakeCamera(); }
    void Tick() override { Update(); }

    // ---- touch routing
    void Update();
    void ProcessTouches();
    void MouseInput();
    void OnPointerDown(int32_t pointerId, VivovEngine::Vector2 worldPoint);
    void OnPointerMove(int32_t pointerId, bool moved, int32_t touchIndex, VivovEngine::Vector2 worldPoint,
                       VivovEngine::Vector2 deltaPoint, VivovEngine::Vector2 screenDelta);
    void OnPointerUp(int32_t pointerId, VivovEngine::Vector2 worldPoint);
    Managed::ManagedObject* PickTarget(VivovEngine::Vector2 worldPoint);
    bool IsMouseOverPickable();

    // ---- held objects
    void CancelDrag(Draggable* draggable);
    void DropAllDragged();
    void HandOver(Managed::ManagedObject* oldTarget, Draggable* newObject, VivovEngine::Vector2 worldPoint);
    void AttachToPointer(int32_t pointerId, Draggable* draggable);
    bool TryGetPointerWorldPoint(int32_t pointerId, VivovEngine::Vector2& worldPoint);
    // The held targets, read live (no copy): the caller must not change the holds while walking.
    Managed::List<TouchRecord*>* GetHeldTargets() { return Touches(); }
    int32_t get_HeldCount() { return Touches()->GetCount(); }

    // ---- panning
    void UpdatePanning(bool touchMode);
    void PanBy(VivovEngine::Vector2 screenDelta, float speed);
    bool EdgeScroll(VivovEngine::Vector2 screenPoint);
    float HalfViewWidth();
    void set_TargetX(float x) { targetX = x; }
    Managed::List<int32_t>* get_PanFingers() { return PanFingers(); }

    // ---- rooms
    void MoveToRoom(Room* room, float cameraPosition, float delay);
    bool MoveToNamedRoom(Managed::String* name, float cameraPosition, float delay);
    Room* get_CurrentRoom() { return currentRoom; }
    void RaiseRoomChanged();
    void ApplyRoom(Room* room, float cameraPosition);
    void FitViewportToRoom();
    void CompletePendingMove(Managed::ManagedObject* sender);

    // ---- camera set-up
    void SetupCamera();
    void ShakeCamera();
    void OnSaving(Managed::ManagedObject* sender);
    CameraRig* get_CameraRig();
    VivovEngine::Transform* get_CameraTransform();
    VivovEngine::Camera* get_Camera();

    // Events.
    void add_Pressed(FrameworkDelegate* h) { AddHandler(Pressed, h); }
    void remove_Pressed(FrameworkDelegate* h) { RemoveHandler(Pressed, h); }
    void add_Released(FrameworkDelegate* h) { AddHandler(Released, h); }
    void remove_Released(FrameworkDelegate* h) { RemoveHandler(Released, h); }
    void add_EmptyPressed(FrameworkDelegate* h) { AddHandler(EmptyPressed, h); }
    void remove_EmptyPressed(FrameworkDelegate* h) { RemoveHandler(EmptyPressed, h); }
    void add_PointerHeld(FrameworkDelegate* h) { AddHandler(PointerHeld, h); }
    void remove_PointerHeld(FrameworkDelegate* h) { RemoveHandler(PointerHeld, h); }
    void add_LowerAreaDragged(LowerAreaDragHandler* h) { AddHandler(LowerAreaDragged, h); }
    void remove_LowerAreaDragged(LowerAreaDragHandler* h) { RemoveHandler(LowerAreaDragged, h); }
    void add_CameraMoved(CameraMovedHandler* h) { AddHandler(CameraMoved, h); }
    void remove_CameraMoved(CameraMovedHandler* h) { RemoveHandler(CameraMoved, h); }
    void add_RoomChanged(RoomChangedHandler* h) { AddHandler(RoomChanged, h); }
    void remove_RoomChanged(RoomChangedHandler* h) { RemoveHandler(RoomChanged, h); }

    static constexpr int32_t kPointerCodeBase = 32001;
    static constexpr int32_t kWinningSortingOrder = 12345;

private:
    Managed::List<TouchRecord*>* Touches();
    Managed::List<int32_t>* PanFingers();
    TouchRecord* FindRecord(int32_t pointerId, int32_t* index = nullptr);
    void ReportCameraX();
};
} // namespace GameFramework
