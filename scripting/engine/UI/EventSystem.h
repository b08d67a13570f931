#pragma once
// The event system: each frame the current one (the first enabled) lets one input module of its
// object turn input into handler calls; it keeps the selection and announces its changes, runs the
// raycast pass over every active raycaster and sorts the hits into one order, and answers whether
// a pointer is over a UI object. InputModuleBase is the protocol every input module follows.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "scripting/engine/UI/EventData.h"

namespace VivovEngine::EventSystems
{
class EventSystem;

class InputModuleBase : public UIComponentBase
{
public:
    using Super = UIComponentBase;

    Managed::List<RaycastResult>* m_RaycastResultCache = nullptr;
    MoveEventData* m_AxisEventData = nullptr;
    EventSystem* m_EventSystem = nullptr;
    SystemEventData* m_BaseEventData = nullptr;

    void Construct();
    EventSystem* eventSystem() { return m_EventSystem; }
    void OnEnable() override;
    void OnDisable() override;

    virtual void Process() = 0;
    // The system record, reset.
    virtual SystemEventData* GetBaseEventData();
    virtual bool IsPointerOverGameObject(int32_t) { return false; }
    // Enabled and on an active object.
    virtual bool ShouldActivateModule() { return enabled() && gameObject()->activeInHierarchy(); }
    virtual void DeactivateModule() {}
    virtual void ActivateModule() {}
    virtual void UpdateModule() {}
    virtual bool IsModuleSupported() { return true; }
    // The first hit whose object exists, else the no-hit value.
    static RaycastResult FindFirstRaycast(Managed::List<RaycastResult>* candidates);
};

class EventSystem : public UIComponentBase
{
public:
    using Super = UIComponentBase;

    Managed::List<InputModuleBase*>* m_SystemInputModules = nullptr;
    InputModuleBase* m_CurrentInputModule = nullptr;
    GameObject* m_FirstSelected = nullptr;
    bool m_sendNavigationEvents = true;
    int32_t m_DragThreshold = 10;
    GameObject* m_CurrentSelected = nullptr;
    bool m_HasFocus = true;
    bool m_SelectionGuard = false;
    SystemEventData* m_DummyData = nullptr;

    void Construct();

    // The first enabled event system, or null. Setting moves an enabled system to the front.
    static EventSystem* current();
    static void set_current(EventSystem* value);

    bool sendNavigationEvents() const { return m_sendNavigationEvents; }
    void set_sendNavigationEvents(bool value) { m_sendNavigationEvents = value; }
    int32_t pixelDragThreshold() const { return m_DragThreshold; }
    void set_pixelDragThreshold(int32_t value) { m_DragThreshold = value; }
    GameObject* firstSelectedGameObject() const { return m_FirstSelected; }
    void set_firstSelectedGameObject(GameObject* value) { m_FirstSelected = value; }
    InputModuleBase* currentInputModule() const { return m_CurrentInputModule; }
    GameObject* currentSelectedGameObject() const { return m_CurrentSelected; }
    bool isFocused() const { return m_HasFocus; }
    bool alreadySelecting() const { return m_SelectionGuard; }
    GameObject* lastSelectedGameObject() const { return nullptr; }

    void UpdateModules();
    // Deselect to the old selection, then select to the new one; a selection made from inside
    // those handlers is logged and dropped; the same object again sends nothing.
    void SetSelectedGameObject(GameObject* selected, EventDataBase* pointer);
    void SetSelectedGameObject(GameObject* selected);
    // Every active raycaster's hits for the pointer, sorted into one order.
    void RaycastAll(PointerData* eventData, Managed::List<RaycastResult>* raycastResults);
    bool IsPointerOverGameObject(int32_t pointerId);
    bool IsPointerOverGameObject() { return IsPointerOverGameObject(-1); }

    void OnEnable() override;
    void OnDisable() override;
    void Update();
    void OnApplicationFocus(bool hasFocus) { m_HasFocus = hasFocus; }
    Managed::String* ToString() override;

    // Negative when a sorts before b.
    static int32_t RaycastComparer(const RaycastResult& a, const RaycastResult& b);

private:
    SystemEventData* baseEventDataCache();
    void ChangeEventModule(InputModuleBase* module);
    void TickModules();
};

void RegisterEventSystemClasses(Managed::Image* image);
} // namespace VivovEngine::EventSystems
