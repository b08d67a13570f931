#pragma once
// Handler dispatch of the UI events: the seventeen handler kinds with their interfaces (each
// derives from the marker IEventSystemHandler and has one operation taking the event record),
// the table of handler-call functions, and the delivery rules: to every enabled handler on one
// object, up an object's parent chain until one object handles the event, and the search for the
// first object of a chain that can handle a kind. A failing handler is logged and the others still
// receive the event.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "scripting/engine/UI/EventData.h"

namespace VivovEngine
{
class Component;
class Transform;
} // namespace VivovEngine

namespace VivovEngine::EventSystems
{
enum class HandlerKind : int32_t
{
    PointerEnter,
    PointerExit,
    PointerDown,
    PointerUp,
    PointerClick,
    InitializePotentialDrag,
    BeginDrag,
    Drag,
    EndDrag,
    Drop,
    Scroll,
    UpdateSelected,
    Select,
    Deselect,
    Move,
    Submit,
    Cancel,
    Count,
};

// The handler-call function of one kind: checks the record's class, then calls the kind's
// interface operation on the handler with it.
class EventFunction : public Managed::ManagedObject
{
public:
    HandlerKind kind = HandlerKind::PointerEnter;
    void Invoke(Managed::ManagedObject* handler, EventDataBase* eventData);
};

struct EventDispatch
{
    static EventFunction* pointerEnterHandler() { return Function(HandlerKind::PointerEnter); }
    static EventFunction* pointerExitHandler() { return Function(HandlerKind::PointerExit); }
    static EventFunction* pointerDownHandler() { return Function(HandlerKind::PointerDown); }
    static EventFunction* pointerUpHandler() { return Function(HandlerKind::PointerUp); }
    static EventFunction* pointerClickHandler() { return Function(HandlerKind::PointerClick); }
    static EventFunction* initializePotentialDragHandler() { return Function(HandlerKind::InitializePotentialDrag); }
    static EventFunction* beginDragHandler() { return Function(HandlerKind::BeginDrag); }
    static EventFunction* dragHandler() { return Function(HandlerKind::Drag); }
    static EventFunction* endDragHandler() { return Function(HandlerKind::EndDrag); }
    static EventFunction* dropHandler() { return Function(HandlerKind::Drop); }
    static EventFunction* scrollHandler() { return Function(HandlerKind::Scroll); }
    static EventFunction* updateSelectedHandler() { return Function(HandlerKind::UpdateSelected); }
    static EventFunction* selectHandler() { return Function(HandlerKind::Select); }
    static EventFunction* deselectHandler() { return Function(HandlerKind::Deselect); }
    static EventFunction* moveHandler() { return Function(HandlerKind::Move); }
    static EventFunction* submitHandler() { return Function(HandlerKind::Submit); }
    static EventFunction* cancelHandler() { return Function(HandlerKind::Cancel); }
    static EventFunction* Function(HandlerKind kind);

    // The interface of a kind ("VivovEngine.EventSystems.IPointerClickHandler", ...) and the
    // marker every one of them derives from. Registered with the package's classes.
    static const Managed::Class* HandlerInterface(HandlerKind kind);
    static const Managed::Class* HandlerMarker();

    // Appends the object's handlers of the kind, in component order: every component that
    // implements the kind's interface and, when it is a behaviour, is active and enabled. None for
    // a missing or inactive object; a null list raises the argument error.
    static void GetEventList(GameObject* go, Managed::List<Component*>* results, HandlerKind kind);
    // Calls every handler of the function's kind on the target; true when it had at least one.
    static bool Deliver(GameObject* target, EventDataBase* eventData, EventFunction* function);
    // Delivers along the root's chain (root first) and stops at the first object that had a
    // handler; that object, or null.
    static GameObject* DeliverUpHierarchy(GameObject* root, EventDataBase* eventData, EventFunction* function);
    // The first object of the root's chain with a handler of the kind; nothing is called.
    static GameObject* FindHandler(GameObject* root, HandlerKind kind);
    static bool CanHandle(GameObject* go, HandlerKind kind);
    // Empties the list, then appends the root's transform and every parent up to the top.
    static void BuildChain(GameObject* root, Managed::List<Transform*>* chain);
    // The record as T, or the argument error naming both record classes.
    template<class T>
    static T* ValidateEventData(EventDataBase* eventData)
    {
        return static_cast<T*>(CheckRecord(eventData, Managed::ManagedClassOf<T>::Get()));
    }

private:
    static EventDataBase* CheckRecord(EventDataBase* eventData, const Managed::Class* expected);
};

void RegisterEventDispatchClasses(Managed::Image* image);
} // namespace VivovEngine::EventSystems
