#include "scripting/engine/UI/EventDispatch.h"

#include <array>
#include <string>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Transform.h"

namespace VivovEngine::EventSystems
{
namespace
{
enum class RecordKind
{
    Pointer,
    System,
    Move,
};

struct KindShape
{
    const char* interfaceName;
    const char* operation;
    RecordKind record;
};

constexpr std::array<KindShape, static_cast<size_t>(HandlerKind::Count)> kKinds = {{
    {"IPointerEnterHandler", "OnPointerEnter", RecordKind::Pointer},
    {"IPointerExitHandler", "OnPointerExit", RecordKind::Pointer},
    {"IPointerDownHandler", "OnPointerDown", RecordKind::Pointer},
    {"IPointerUpHandler", "OnPointerUp", RecordKind::Pointer},
    {"IPointerClickHandler", "OnPointerClick", RecordKind::Pointer},
    {"IInitializePotentialDragHandler", "OnInitializePotentialDrag", RecordKind::Pointer},
    {"IBeginDragHandler", "OnBeginDrag", RecordKind::Pointer},
    {"IDragHandler", "OnDrag", RecordKind::Pointer},
    {"IEndDragHandler", "OnEndDrag", RecordKind::Pointer},
    {"IDropHandler", "OnDrop", RecordKind::Pointer},
    {"IScrollHandler", "OnScroll", RecordKind::Pointer},
    {"IUpdateSelectedHandler", "OnUpdateSelected", RecordKind::System},
    {"ISelectHandler", "OnSelect", RecordKind::System},
    {"IDeselectHandler", "OnDeselect", RecordKind::System},
    {"IMoveHandler", "OnMoveEvent", RecordKind::Move},
    {"ISubmitHandler", "OnSubmit", RecordKind::System},
    {"ICancelHandler", "OnCancel", RecordKind::System},
}};

const Managed::Class* s_Marker = nullptr;
std::array<const Managed::Class*, kKinds.size()> s_Interfaces{};
std::array<const Managed::Method*, kKinds.size()> s_Operations{};
// Held by static data (scanned by the collector): the functions, the list pool and the one chain
// list every bubbling delivery reuses.
EventFunction* s_Functions[kKinds.size()] = {};
Managed::List<Managed::List<Component*>*>* s_ListPool = nullptr;
Managed::List<Transform*>* s_Chain = nullptr;

Managed::List<Component*>* TakeList()
{
    if (s_ListPool == nullptr)
        s_ListPool = Managed::List<Managed::List<Component*>*>::New();
    const int32_t n = s_ListPool->GetCount();
    if (n == 0)
        return Managed::List<Component*>::New();
    Managed::List<Component*>* list = s_ListPool->Get(n - 1);
    s_ListPool->RemoveAt(n - 1);
    return list;
}

void GiveBack(Managed::List<Component*>* list)
{
    list->Clear();
    s_ListPool->Add(list);
}

Managed::List<Transform*>* Chain()
{
    if (s_Chain == nullptr)
        s_Chain = Managed::List<Transform*>::New(30);
    return s_Chain;
}

void LogCaught(const Managed::ManagedThrow& t)
{
    Debug::LogException(t.GetException());
}

void LogWrongHandler(HandlerKind kind, Component* entry)
{
    const std::string message = "Type " + Managed::ManagedClassOf<Component>::Get()->GetFullName() + " expected " +
                                "VivovEngine.EventSystems." + kKinds[static_cast<size_t>(kind)].interfaceName +
                                " received " + entry->GetClass()->GetFullName() + ".";
    Debug::LogException(Managed::CreateCorlibException("System", "Exception", "%s", message.c_str()));
}
} // namespace

void EventFunction::Invoke(Managed::ManagedObject* handler, EventDataBase* eventData)
{
    const KindShape& shape = kKinds[static_cast<size_t>(kind)];
    switch (shape.record)
    {
    case RecordKind::Pointer: EventDispatch::ValidateEventData<PointerData>(eventData); break;
    case RecordKind::Move: EventDispatch::ValidateEventData<MoveEventData>(eventData); break;
    case RecordKind::System: break;
    }
    void* args[] = {eventData};
    Managed::ManagedObject* exception = nullptr;
    Managed::Invoke(s_Operations[static_cast<size_t>(kind)], handler, args, &exception);
    if (exception != nullptr)
        Managed::Raise(exception);
}

EventFunction* EventDispatch::Function(HandlerKind kind)
{
    EventFunction*& f = s_Functions[static_cast<size_t>(kind)];
    if (f == nullptr)
    {
        f = Managed::New<EventFunction>();
        f->kind = kind;
    }
    return f;
}

const Managed::Class* EventDispatch::HandlerInterface(HandlerKind kind) { return s_Interfaces[static_cast<size_t>(kind)]; }
const Managed::Class* EventDispatch::HandlerMarker() { return s_Marker; }

EventDataBase* EventDispatch::CheckRecord(EventDataBase* eventData, const Managed::Class* expected)
{
    if (Managed::IsInstanceOf(Managed::CheckNotNull(eventData), expected) != nullptr)
        return eventData;
    const std::string message = "Invalid type: " + eventData->GetClass()->GetFullName() + " passed to event expecting " +
                                expected->GetFullName();
    Managed::RaiseArgument(message.c_str());
}

void EventDispatch::GetEventList(GameObject* go, Managed::List<Component*>* results, HandlerKind kind)
{
    if (results == nullptr)
        Managed::RaiseArgument("List argument cannot be null", "results");
    if (!Object::op_Implicit(go) || !go->activeInHierarchy())
        return;
    const Managed::Class* iface = HandlerInterface(kind);
    const Managed::Class* behaviour = Managed::ManagedClassOf<Behaviour>::Get();
    Managed::List<Component*>* components = TakeList();
    go->GetComponents<Component>(components);
    for (int32_t i = 0; i < components->GetCount(); ++i)
    {
        Component* c = components->Get(i);
        if (Managed::IsInstanceOf(c, iface) == nullptr)
            continue;
        if (Managed::IsInstanceOf(c, behaviour) != nullptr && !static_cast<Behaviour*>(c)->isActiveAndEnabled())
            continue;
        results->Add(c);
    }
    GiveBack(components);
}

bool EventDispatch::Deliver(GameObject* target, EventDataBase* eventData, EventFunction* function)
{
    Managed::List<Component*>* handlers = TakeList();
    GetEventList(target, handlers, function->kind);
    const Managed::Class* iface = HandlerInterface(function->kind);
    // The count is read again before each entry: a handler may change the object.
    for (int32_t i = 0; i < handlers->GetCount(); ++i)
    {
        Component* entry = handlers->Get(i);
        if (Managed::IsInstanceOf(entry, iface) == nullptr)
        {
            LogWrongHandler(function->kind, entry);
            continue;
        }
        try
        {
            function->Invoke(entry, eventData);
        }
        catch (const Managed::ManagedThrow& t)
        {
            LogCaught(t);
        }
    }
    const bool any = handlers->GetCount() > 0;
    GiveBack(handlers);
    return any;
}

void EventDispatch::BuildChain(GameObject* root, Managed::List<Transform*>* chain)
{
    chain->Clear();
    if (!Object::op_Implicit(root))
        return;
    for (Transform* t = root->transform(); t != nullptr; t = t->parent())
        chain->Add(t);
}

GameObject* EventDispatch::DeliverUpHierarchy(GameObject* root, EventDataBase* eventData, EventFunction* function)
{
    Managed::List<Transform*>* chain = Chain();
    BuildChain(root, chain);
    for (int32_t i = 0; i < chain->GetCount(); ++i)
    {
        GameObject* go = chain->Get(i)->gameObject();
        if (Deliver(go, eventData, function))
            return go;
    }
    return nullptr;
}

bool EventDispatch::CanHandle(GameObject* go, HandlerKind kind)
{
    Managed::List<Component*>* handlers = TakeList();
    GetEventList(go, handlers, kind);
    const bool any = handlers->GetCount() > 0;
    GiveBack(handlers);
    return any;
}

GameObject* EventDispatch::FindHandler(GameObject* root, HandlerKind kind)
{
    if (!Object::op_Implicit(root))
        return nullptr;
    for (Transform* t = root->transform(); t != nullptr; t = t->parent())
    {
        GameObject* go = t->gameObject();
        if (CanHandle(go, kind))
            return go;
    }
    return nullptr;
}

void RegisterEventDispatchClasses(Managed::Image* image)
{
    constexpr const char* ns = "VivovEngine.EventSystems";
    s_Marker = Managed::DefineInterface(image, ns, "IEventSystemHandler").Get();
    for (size_t i = 0; i < kKinds.size(); ++i)
    {
        const KindShape& shape = kKinds[i];
        auto builder = Managed::DefineInterface(image, ns, shape.interfaceName).Implements(s_Marker);
        switch (shape.record)
        {
        case RecordKind::Pointer: builder.AbstractMethod<void, PointerData*>(shape.operation); break;
        case RecordKind::System: builder.AbstractMethod<void, SystemEventData*>(shape.operation); break;
        case RecordKind::Move: builder.AbstractMethod<void, MoveEventData*>(shape.operation); break;
        }
        s_Interfaces[i] = builder.Get();
        s_Operations[i] = builder.Get()->FindMethod(shape.operation, 1);
    }
    Managed::DefineClass<EventFunction>(image, ns, "EventFunction");
}
} // namespace VivovEngine::EventSystems
