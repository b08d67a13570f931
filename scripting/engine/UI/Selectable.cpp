#include "scripting/engine/UI/Selectable.h"

#include "platform/managed/Registration.h"
#include "scripting/engine/UI/EventDispatch.h"
#include "scripting/engine/UI/EventSystem.h"

namespace VivovEngine::UI
{
namespace
{
Managed::List<Selectable*>* s_Selectables = nullptr;
} // namespace

Managed::List<Selectable*>* Selectable::allSelectables()
{
    if (s_Selectables == nullptr)
        s_Selectables = Managed::List<Selectable*>::New();
    return s_Selectables;
}

void Selectable::set_interactable(bool value)
{
    if (m_Interactable == value)
        return;
    m_Interactable = value;
    if (!value)
    {
        EventSystems::EventSystem* system = EventSystems::EventSystem::current();
        if (Object::op_Implicit(system) && Object::op_Equality(system->currentSelectedGameObject(), gameObject()))
            system->SetSelectedGameObject(nullptr);
    }
}

bool Selectable::CanInteract()
{
    return m_GroupsAllowInteraction && m_Interactable;
}

void Selectable::OnEnable()
{
    Super::OnEnable();
    if (!allSelectables()->Contains(this))
        allSelectables()->Add(this);
}

void Selectable::OnDisable()
{
    allSelectables()->Remove(this);
    Super::OnDisable();
}

Button::ClickEvent* Button::ClickEvent::Create()
{
    auto* e = Managed::New<ClickEvent>();
    e->InitializeBase();
    return e;
}

void Button::Construct()
{
    m_OnClick = ClickEvent::Create();
}

void Button::Press()
{
    if (!IsActive() || !CanInteract())
        return;
    Managed::CheckNotNull(m_OnClick)->Invoke();
}

void Button::OnPointerClick(EventSystems::PointerData* eventData)
{
    if (Managed::CheckNotNull(eventData)->button != static_cast<int32_t>(EventSystems::PointerButton::Left))
        return;
    Press();
}

void Button::OnSubmit(EventSystems::SystemEventData*)
{
    Press();
}

void RegisterSelectableClasses(Managed::Image* image)
{
    using EventSystems::EventDispatch;
    using EventSystems::HandlerKind;
    constexpr const char* ns = "VivovEngine.UI";
    Managed::DefineClass<Selectable>(image, ns, "Selectable")
        .Field("m_Interactable", &Selectable::m_Interactable, Managed::kFieldPrivate)
        .Field("m_TargetGraphic", &Selectable::m_TargetGraphic, Managed::kFieldPrivate)
        .StaticMethod("get_allSelectables", &Selectable::allSelectables)
        .Method("get_interactable", &Selectable::interactable)
        .Method("set_interactable", &Selectable::set_interactable)
        .Method("get_targetGraphic", &Selectable::targetGraphic)
        .Method("set_targetGraphic", &Selectable::set_targetGraphic)
        .VirtualMethod("CanInteract", &Selectable::CanInteract);
    auto button = Managed::DefineClass<Button>(image, ns, "Button");
    Managed::DefineNestedClass<Button::ClickEvent>(button.Get(), "ClickEvent").Serializable();
    button.Constructor(&Button::Construct)
        .Implements(EventDispatch::HandlerInterface(HandlerKind::PointerClick))
        .Implements(EventDispatch::HandlerInterface(HandlerKind::Submit))
        .Field("m_OnClick", &Button::m_OnClick, Managed::kFieldPrivate)
        .Method("get_onClick", &Button::onClick)
        .Method("set_onClick", &Button::set_onClick)
        .Method("Press", &Button::Press)
        .Method("OnPointerClick", &Button::OnPointerClick)
        .Method("OnSubmit", &Button::OnSubmit);
}
} // namespace VivovEngine::UI
