#include "scripting/engine/UI/EventSystem.h"

#include <cmath>
#include <string>

#include "platform/managed/Registration.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/UI/EventDispatch.h"

namespace VivovEngine::EventSystems
{
namespace
{
// The enabled event systems in the order in which they were enabled (static data: the collector
// scans it).
Managed::List<EventSystem*>* s_EventSystems = nullptr;

Managed::List<EventSystem*>* Systems()
{
    if (s_EventSystems == nullptr)
        s_EventSystems = Managed::List<EventSystem*>::New();
    return s_EventSystems;
}

bool Exists(Object* o) { return Object::op_Implicit(o); }

// Greater first: negative when a is greater.
int32_t Descending(float a, float b) { return a > b ? -1 : (a < b ? 1 : 0); }
int32_t Descending(int32_t a, int32_t b) { return a > b ? -1 : (a < b ? 1 : 0); }

// Smaller first, a NaN before every number and two NaNs equal.
int32_t AscendingNaNFirst(float a, float b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na && nb ? 0 : (na ? -1 : 1);
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

void InputModuleBase::Construct()
{
    m_RaycastResultCache = Managed::List<RaycastResult>::New();
}

void InputModuleBase::OnEnable()
{
    Super::OnEnable();
    m_EventSystem = GetComponent<EventSystem>();
    if (Exists(m_EventSystem))
        m_EventSystem->UpdateModules();
}

void InputModuleBase::OnDisable()
{
    if (Exists(m_EventSystem))
        m_EventSystem->UpdateModules();
    Super::OnDisable();
}

SystemEventData* InputModuleBase::GetBaseEventData()
{
    if (m_BaseEventData == nullptr)
        m_BaseEventData = SystemEventData::Create(m_EventSystem);
    m_BaseEventData->Reset();
    return m_BaseEventData;
}

RaycastResult InputModuleBase::FindFirstRaycast(Managed::List<RaycastResult>* candidates)
{
    for (int32_t i = 0; i < candidates->GetCount(); ++i)
    {
        if (Exists(candidates->Get(i).m_GameObject))
            return candidates->Get(i);
    }
    return RaycastResult{};
}

void EventSystem::Construct()
{
    m_SystemInputModules = Managed::List<InputModuleBase*>::New();
}

EventSystem* EventSystem::current()
{
    Managed::List<EventSystem*>* list = Systems();
    return list->GetCount() > 0 ? list->Get(0) : nullptr;
}

void EventSystem::set_current(EventSystem* value)
{
    Managed::List<EventSystem*>* list = Systems();
    const int32_t i = list->IndexOf(value);
    if (i < 0)
        return;
    list->RemoveAt(i);
    list->Insert(0, value);
}

void EventSystem::UpdateModules()
{
    m_SystemInputModules->Clear();
    GetComponents<InputModuleBase>(m_SystemInputModules);
    for (int32_t i = m_SystemInputModules->GetCount() - 1; i >= 0; --i)
    {
        InputModuleBase* m = m_SystemInputModules->Get(i);
        if (!Exists(m) || !m->IsActive())
            m_SystemInputModules->RemoveAt(i);
    }
}

SystemEventData* EventSystem::baseEventDataCache()
{
    if (m_DummyData == nullptr)
        m_DummyData = SystemEventData::Create(this);
    return m_DummyData;
}

void EventSystem::SetSelectedGameObject(GameObject* selected, EventDataBase* pointer)
{
    if (m_SelectionGuard)
    {
        const std::string name = Exists(selected) ? Managed::ToUTF8(selected->name()) : "Null";
        Debug::LogError(("Attempting to select " + name + " while already selecting an object.").c_str());
        return;
    }
    m_SelectionGuard = true;
    if (Object::op_Equality(selected, m_CurrentSelected))
    {
        m_SelectionGuard = false;
        return;
    }
    EventDispatch::Deliver(m_CurrentSelected, pointer, EventDispatch::deselectHandler());
    m_CurrentSelected = selected;
    EventDispatch::Deliver(m_CurrentSelected, pointer, EventDispatch::selectHandler());
    m_SelectionGuard = false;
}

void EventSystem::SetSelectedGameObject(GameObject* selected)
{
    SetSelectedGameObject(selected, baseEventDataCache());
}

int32_t EventSystem::RaycastComparer(const RaycastResult& a, const RaycastResult& b)
{
    if (!Object::op_Equality(a.raycaster, b.raycaster))
    {
        Camera* ca = a.raycaster != nullptr ? a.raycaster->eventCamera() : nullptr;
        Camera* cb = b.raycaster != nullptr ? b.raycaster->eventCamera() : nullptr;
        if (Exists(ca) && Exists(cb) && ca->depth() != cb->depth())
            return Descending(ca->depth(), cb->depth());
        const int32_t sa = a.raycaster != nullptr ? a.raycaster->sortOrderPriority() : 0;
        const int32_t sb = b.raycaster != nullptr ? b.raycaster->sortOrderPriority() : 0;
        if (sa != sb)
            return Descending(sa, sb);
        const int32_t ra = a.raycaster != nullptr ? a.raycaster->renderOrderPriority() : 0;
        const int32_t rb = b.raycaster != nullptr ? b.raycaster->renderOrderPriority() : 0;
        if (ra != rb)
            return Descending(ra, rb);
    }
    if (a.sortingLayer != b.sortingLayer)
        return Descending(SortingLayer::GetLayerValueFromID(a.sortingLayer), SortingLayer::GetLayerValueFromID(b.sortingLayer));
    if (a.sortingOrder != b.sortingOrder)
        return Descending(a.sortingOrder, b.sortingOrder);
    if (a.depth != b.depth)
        return Descending(a.depth, b.depth);
    if (int32_t byDistance = AscendingNaNFirst(a.distance, b.distance); byDistance != 0)
        return byDistance;
    return AscendingNaNFirst(a.index, b.index);
}

void EventSystem::RaycastAll(PointerData* eventData, Managed::List<RaycastResult>* raycastResults)
{
    raycastResults->Clear();
    Managed::List<RaycasterBase*>* raycasters = RaycasterRegistry::GetRaycasters();
    for (int32_t i = 0; i < raycasters->GetCount(); ++i)
    {
        RaycasterBase* r = raycasters->Get(i);
        if (!Exists(r) || !r->IsActive())
            continue;
        r->Raycast(eventData, raycastResults);
    }
    raycastResults->Sort([](const RaycastResult& a, const RaycastResult& b) { return RaycastComparer(a, b) < 0; });
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId)
{
    if (!Exists(m_CurrentInputModule))
        return false;
    return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
}

void EventSystem::OnEnable()
{
    Super::OnEnable();
    Systems()->Add(this);
}

void EventSystem::OnDisable()
{
    if (Exists(m_CurrentInputModule))
    {
        m_CurrentInputModule->DeactivateModule();
        m_CurrentInputModule = nullptr;
    }
    Systems()->Remove(this);
    Super::OnDisable();
}

void EventSystem::TickModules()
{
    for (int32_t i = 0; i < m_SystemInputModules->GetCount(); ++i)
    {
        if (InputModuleBase* m = m_SystemInputModules->Get(i); Exists(m))
            m->UpdateModule();
    }
}

void EventSystem::ChangeEventModule(InputModuleBase* module)
{
    if (m_CurrentInputModule == module)
        return;
    if (Exists(m_CurrentInputModule))
        m_CurrentInputModule->DeactivateModule();
    if (Exists(module))
        module->ActivateModule();
    m_CurrentInputModule = module;
}

void EventSystem::Update()
{
    if (!Object::op_Equality(current(), this))
        return;
    TickModules();
    bool changed = false;
    for (int32_t i = 0; i < m_SystemInputModules->GetCount(); ++i)
    {
        InputModuleBase* m = m_SystemInputModules->Get(i);
        if (m->IsModuleSupported() && m->ShouldActivateModule())
        {
            if (m_CurrentInputModule != m)
            {
                ChangeEventModule(m);
                changed = true;
            }
            break;
        }
    }
    if (!Exists(m_CurrentInputModule))
    {
        for (int32_t i = 0; i < m_SystemInputModules->GetCount(); ++i)
        {
            InputModuleBase* m = m_SystemInputModules->Get(i);
            if (m->IsModuleSupported())
            {
                ChangeEventModule(m);
                changed = true;
                break;
            }
        }
    }
    if (!changed && Exists(m_CurrentInputModule))
        m_CurrentInputModule->Process();
}

Managed::String* EventSystem::ToString()
{
    std::string s = "<b>Selected:</b>" + (Exists(m_CurrentSelected) ? Managed::ToUTF8(m_CurrentSelected->name()) : std::string()) + "\n\n\n";
    if (Exists(m_CurrentInputModule))
        s += Managed::ToUTF8(m_CurrentInputModule->ToString());
    else
        s += "No module";
    return Managed::String::New(s);
}

void RegisterEventSystemClasses(Managed::Image* image)
{
    constexpr const char* ns = "VivovEngine.EventSystems";
    Managed::DefineClass<InputModuleBase>(image, ns, "InputModuleBase")
        .Abstract()
        .Constructor(&InputModuleBase::Construct)
        .Field("m_EventSystem", &InputModuleBase::m_EventSystem, Managed::kFieldPrivate)
        .Method("get_eventSystem", &InputModuleBase::eventSystem)
        .VirtualMethod("GetBaseEventData", &InputModuleBase::GetBaseEventData)
        .VirtualMethod("IsPointerOverGameObject", &InputModuleBase::IsPointerOverGameObject)
        .VirtualMethod("ShouldActivateModule", &InputModuleBase::ShouldActivateModule)
        .VirtualMethod("DeactivateModule", &InputModuleBase::DeactivateModule)
        .VirtualMethod("ActivateModule", &InputModuleBase::ActivateModule)
        .VirtualMethod("UpdateModule", &InputModuleBase::UpdateModule)
        .VirtualMethod("IsModuleSupported", &InputModuleBase::IsModuleSupported);
    Managed::DefineClass<EventSystem>(image, ns, "EventSystem")
        .Constructor(&EventSystem::Construct)
        .Field("m_FirstSelected", &EventSystem::m_FirstSelected, Managed::kFieldPrivate)
        .Field("m_sendNavigationEvents", &EventSystem::m_sendNavigationEvents, Managed::kFieldPrivate)
        .Field("m_DragThreshold", &EventSystem::m_DragThreshold, Managed::kFieldPrivate)
        .StaticMethod("get_current", &EventSystem::current)
        .StaticMethod("set_current", &EventSystem::set_current)
        .Method("get_currentSelectedGameObject", &EventSystem::currentSelectedGameObject)
        .Method("get_currentInputModule", &EventSystem::currentInputModule)
        .Method("get_alreadySelecting", &EventSystem::alreadySelecting)
        .Method("UpdateModules", &EventSystem::UpdateModules)
        .Method("SetSelectedGameObject", static_cast<void (EventSystem::*)(GameObject*)>(&EventSystem::SetSelectedGameObject))
        .Method("IsPointerOverGameObject", static_cast<bool (EventSystem::*)(int32_t)>(&EventSystem::IsPointerOverGameObject))
        .Method("Update", &EventSystem::Update)
        .Method("OnApplicationFocus", &EventSystem::OnApplicationFocus);
}
} // namespace VivovEngine::EventSystems
