#include "scripting/engine/UI/EventData.h"

#include <string>

#include "platform/managed/Registration.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/UI/EventSystem.h"

namespace VivovEngine::EventSystems
{
namespace
{
Managed::List<RaycasterBase*>* s_Raycasters = nullptr;

std::string NameOf(GameObject* go)
{
    if (!Object::op_Implicit(go))
        return "Null";
    return Managed::ToUTF8(go->name());
}

std::string VectorText(Vector2 v)
{
    return "(" + Managed::FormatFloatingGeneral(v.x, 7) + ", " + Managed::FormatFloatingGeneral(v.y, 7) + ")";
}

std::string ResultText(const RaycastResult& r)
{
    if (!r.isValid())
        return "";
    return "Name: " + NameOf(r.m_GameObject) + "\nmodule: " + NameOf(r.raycaster->gameObject()) +
           "\ndistance: " + Managed::FormatFloatingGeneral(r.distance, 7) +
           "\nindex: " + Managed::FormatFloatingGeneral(r.index, 7) + "\ndepth: " + std::to_string(r.depth) +
           "\nsortingLayer: " + std::to_string(r.sortingLayer) + "\nsortingOrder: " + std::to_string(r.sortingOrder) +
           "\nscreenPosition: " + VectorText(r.screenPosition);
}

Camera* CameraOf(const RaycastResult& r)
{
    return Object::op_Implicit(r.raycaster) ? r.raycaster->eventCamera() : nullptr;
}
} // namespace

bool RaycastResult::isValid() const
{
    return Object::op_Implicit(raycaster) && Object::op_Implicit(m_GameObject);
}

void RaycastResult::Clear()
{
    m_GameObject = nullptr;
    raycaster = nullptr;
    distance = 0.0f;
    index = 0.0f;
    depth = 0;
    sortingLayer = 0;
    sortingOrder = 0;
    worldNormal = Vector3{0, 1, 0};
    worldPosition = Vector3{0, 0, 0};
    screenPosition = Vector2{0, 0};
}

SystemEventData* SystemEventData::Create(EventSystem* eventSystem)
{
    auto* d = Managed::New<SystemEventData>();
    d->m_EventSystem = eventSystem;
    return d;
}

InputModuleBase* SystemEventData::currentInputModule()
{
    return Managed::CheckNotNull(m_EventSystem)->currentInputModule();
}

GameObject* SystemEventData::selectedObject()
{
    return Managed::CheckNotNull(m_EventSystem)->currentSelectedGameObject();
}

void SystemEventData::set_selectedObject(GameObject* value)
{
    Managed::CheckNotNull(m_EventSystem)->SetSelectedGameObject(value, this);
}

MoveEventData* MoveEventData::Create(EventSystem* eventSystem)
{
    auto* d = Managed::New<MoveEventData>();
    d->m_EventSystem = eventSystem;
    return d;
}

PointerData* PointerData::Create(EventSystem* eventSystem)
{
    auto* d = Managed::New<PointerData>();
    d->m_EventSystem = eventSystem;
    d->hovered = Managed::List<GameObject*>::New();
    return d;
}

void PointerData::set_pointerPress(GameObject* value)
{
    if (Object::op_Equality(m_PointerPress, value))
        return;
    lastPress = m_PointerPress;
    m_PointerPress = value;
}

Camera* PointerData::enterEventCamera() { return CameraOf(pointerCurrentRaycast); }
Camera* PointerData::pressEventCamera() { return CameraOf(pointerPressRaycast); }

Managed::String* PointerData::ToString()
{
    std::string s = "<b>Position</b>: " + VectorText(position) + "\n<b>delta</b>: " + VectorText(delta) +
                    "\n<b>eligibleForClick</b>: " + (eligibleForClick ? "True" : "False") +
                    "\n<b>pointerEnter</b>: " + NameOf(pointerEnter) + "\n<b>pointerPress</b>: " + NameOf(m_PointerPress) +
                    "\n<b>lastPointerPress</b>: " + NameOf(lastPress) + "\n<b>pointerDrag</b>: " + NameOf(pointerDrag) +
                    "\n<b>Use Drag Threshold</b>: " + (useDragThreshold ? "True" : "False") +
                    "\n<b>Current Raycast:</b>\n" + ResultText(pointerCurrentRaycast) +
                    "\n<b>Press Raycast:</b>\n" + ResultText(pointerPressRaycast);
    return Managed::String::New(s);
}

void RaycasterBase::OnEnable()
{
    Super::OnEnable();
    RaycasterRegistry::AddRaycaster(this);
}

void RaycasterBase::OnDisable()
{
    RaycasterRegistry::RemoveRaycaster(this);
    Super::OnDisable();
}

Managed::List<RaycasterBase*>* RaycasterRegistry::GetRaycasters()
{
    if (s_Raycasters == nullptr)
        s_Raycasters = Managed::List<RaycasterBase*>::New();
    return s_Raycasters;
}

void RaycasterRegistry::AddRaycaster(RaycasterBase* raycaster)
{
    Managed::List<RaycasterBase*>* list = GetRaycasters();
    if (!list->Contains(raycaster))
        list->Add(raycaster);
}

void RaycasterRegistry::RemoveRaycaster(RaycasterBase* raycaster)
{
    GetRaycasters()->Remove(raycaster);
}

void RegisterEventDataClasses(Managed::Image* image)
{
    constexpr const char* ns = "VivovEngine.EventSystems";
    Managed::DefineValueType<RaycastResult>(image, ns, "RaycastResult", true)
        .Field("m_GameObject", &RaycastResult::m_GameObject, Managed::kFieldPrivate)
        .Field("module", &RaycastResult::raycaster)
        .Field("distance", &RaycastResult::distance)
        .Field("index", &RaycastResult::index)
        .Field("depth", &RaycastResult::depth)
        .Field("sortingLayer", &RaycastResult::sortingLayer)
        .Field("sortingOrder", &RaycastResult::sortingOrder)
        .Field("worldPosition", &RaycastResult::worldPosition)
        .Field("worldNormal", &RaycastResult::worldNormal)
        .Field("screenPosition", &RaycastResult::screenPosition)
        .Field("displayIndex", &RaycastResult::displayIndex);
    Managed::DefineClass<EventDataBase>(image, ns, "EventDataBase")
        .Abstract()
        .Field("m_Used", &EventDataBase::m_Used, Managed::kFieldPrivate)
        .VirtualMethod("Reset", &EventDataBase::Reset)
        .VirtualMethod("Use", &EventDataBase::Use)
        .VirtualMethod("get_used", &EventDataBase::used);
    Managed::DefineClass<SystemEventData>(image, ns, "SystemEventData")
        .Field("m_EventSystem", &SystemEventData::m_EventSystem, Managed::kFieldPrivate)
        .Method("get_currentInputModule", &SystemEventData::currentInputModule)
        .Method("get_selectedObject", &SystemEventData::selectedObject)
        .Method("set_selectedObject", &SystemEventData::set_selectedObject);
    Managed::DefineClass<MoveEventData>(image, ns, "MoveEventData")
        .Field("moveVector", &MoveEventData::moveVector)
        .Field("moveDir", &MoveEventData::moveDir);
    Managed::DefineClass<PointerData>(image, ns, "PointerData")
        .Field("pointerEnter", &PointerData::pointerEnter)
        .Field("m_PointerPress", &PointerData::m_PointerPress, Managed::kFieldPrivate)
        .Field("lastPress", &PointerData::lastPress)
        .Field("rawPointerPress", &PointerData::rawPointerPress)
        .Field("pointerDrag", &PointerData::pointerDrag)
        .Field("pointerCurrentRaycast", &PointerData::pointerCurrentRaycast)
        .Field("pointerPressRaycast", &PointerData::pointerPressRaycast)
        .Field("hovered", &PointerData::hovered)
        .Field("eligibleForClick", &PointerData::eligibleForClick)
        .Field("pointerId", &PointerData::pointerId)
        .Field("position", &PointerData::position)
        .Field("delta", &PointerData::delta)
        .Field("pressPosition", &PointerData::pressPosition)
        .Field("worldPosition", &PointerData::worldPosition)
        .Field("worldNormal", &PointerData::worldNormal)
        .Field("clickTime", &PointerData::clickTime)
        .Field("clickCount", &PointerData::clickCount)
        .Field("scrollDelta", &PointerData::scrollDelta)
        .Field("useDragThreshold", &PointerData::useDragThreshold)
        .Field("dragging", &PointerData::dragging)
        .Field("button", &PointerData::button)
        .Method("get_pointerPress", &PointerData::pointerPress)
        .Method("set_pointerPress", &PointerData::set_pointerPress)
        .Method("IsPointerMoving", &PointerData::IsPointerMoving)
        .Method("IsScrolling", &PointerData::IsScrolling)
        .Method("get_enterEventCamera", &PointerData::enterEventCamera)
        .Method("get_pressEventCamera", &PointerData::pressEventCamera);
    Managed::DefineClass<RaycasterBase>(image, ns, "RaycasterBase")
        .Abstract()
        .VirtualMethod("get_eventCamera", &RaycasterBase::eventCamera)
        .VirtualMethod("get_priority", &RaycasterBase::priority)
        .VirtualMethod("get_sortOrderPriority", &RaycasterBase::sortOrderPriority)
        .VirtualMethod("get_renderOrderPriority", &RaycasterBase::renderOrderPriority);
}
} // namespace VivovEngine::EventSystems
