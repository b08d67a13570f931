#pragma once
// The records that travel with every UI event (the base record with its used flag, the system
// record bound to an event system, the move record and the pointer record one input module keeps
// per pointer), the raycast hit record and the raycaster base with its registry.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "scripting/engine/UI/UIComponentBase.h"
#include "scripting/engine/Vector.h"

namespace VivovEngine
{
class Camera;
class GameObject;
} // namespace VivovEngine

namespace VivovEngine::EventSystems
{
class EventSystem;
class InputModuleBase;
class RaycasterBase;
class PointerData;

enum class MoveHeading : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4,
};

enum class PointerButton : int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2,
};

// One hit of a raycaster; a zero-filled record is the no-hit value.
struct RaycastResult
{
    GameObject* m_GameObject = nullptr;
    RaycasterBase* raycaster = nullptr;
    float distance = 0.0f;
    // The hit's position in the result list when it was appended.
    float index = 0.0f;
    int32_t depth = 0;
    int32_t sortingLayer = 0;
    int32_t sortingOrder = 0;
    Vector3 worldPosition{0, 0, 0};
    Vector3 worldNormal{0, 0, 0};
    Vector2 screenPosition{0, 0};
    int32_t displayIndex = 0;

    GameObject* gameObject() const { return m_GameObject; }
    void set_gameObject(GameObject* value) { m_GameObject = value; }
    // Both the raycaster and the object exist.
    bool isValid() const;
    // Everything but the display index back to the no-hit value; the normal points up.
    void Clear();
};

class EventDataBase : public Managed::ManagedObject
{
public:
    bool m_Used = false;

    virtual void Reset() { m_Used = false; }
    virtual void Use() { m_Used = true; }
    virtual bool used() { return m_Used; }
};

class SystemEventData : public EventDataBase
{
public:
    using Super = EventDataBase;
    EventSystem* m_EventSystem = nullptr;

    static SystemEventData* Create(EventSystem* eventSystem);
    InputModuleBase* currentInputModule();
    GameObject* selectedObject();
    // Selects through the event system with this record.
    void set_selectedObject(GameObject* value);
};

class MoveEventData : public SystemEventData
{
public:
    using Super = SystemEventData;
    Vector2 moveVector{0, 0};
    int32_t moveDir = static_cast<int32_t>(MoveHeading::None);

    static MoveEventData* Create(EventSystem* eventSystem);
};

// One pointer (a finger, or one mouse button) as an input module tracks it.
class PointerData : public SystemEventData
{
public:
    using Super = SystemEventData;

    GameObject* pointerEnter = nullptr;
    GameObject* m_PointerPress = nullptr;
    GameObject* lastPress = nullptr;
    GameObject* rawPointerPress = nullptr;
    GameObject* pointerDrag = nullptr;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Managed::List<GameObject*>* hovered = nullptr;
    bool eligibleForClick = false;
    int32_t pointerId = -1;
    Vector2 position{0, 0};
    Vector2 delta{0, 0};
    Vector2 pressPosition{0, 0};
    Vector3 worldPosition{0, 0, 0};
    Vector3 worldNormal{0, 0, 0};
    float clickTime = 0.0f;
    int32_t clickCount = 0;
    Vector2 scrollDelta{0, 0};
    bool useDragThreshold = true;
    bool dragging = false;
    int32_t button = static_cast<int32_t>(PointerButton::Left);

    static PointerData* Create(EventSystem* eventSystem);

    GameObject* pointerPress() const { return m_PointerPress; }
    // A different object moves the stored one to lastPress first.
    void set_pointerPress(GameObject* value);
    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
    bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0.0f; }
    // The event cameras of the raycasters of the current and the press hit (null without one).
    Camera* enterEventCamera();
    Camera* pressEventCamera();
    Managed::String* ToString() override;
};

class RaycasterBase : public UIComponentBase
{
public:
    using Super = UIComponentBase;

    virtual void Raycast(PointerData* eventData, Managed::List<RaycastResult>* results) = 0;
    virtual Camera* eventCamera() = 0;
    virtual int32_t priority() { return 0; }
    virtual int32_t sortOrderPriority() { return INT32_MIN; }
    virtual int32_t renderOrderPriority() { return INT32_MIN; }
    void OnEnable() override;
    void OnDisable() override;
};

// Every enabled raycaster, in the order in which they registered.
struct RaycasterRegistry
{
    static void AddRaycaster(RaycasterBase* raycaster);
    static void RemoveRaycaster(RaycasterBase* raycaster);
    // The registry's own list: read it, never change it.
    static Managed::List<RaycasterBase*>* GetRaycasters();
};

void RegisterEventDataClasses(Managed::Image* image);
} // namespace VivovEngine::EventSystems
