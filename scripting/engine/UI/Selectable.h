#pragma once
// VivovEngine.UI.Selectable, the base of the interactive controls (here: its interactable gate and
// the list of enabled selectables), and VivovEngine.UI.Button, which raises its click event when it
// is clicked with the primary pointer button.

#include <cstdint>

#include "scripting/engine/Events.h"
#include "scripting/engine/UI/EventData.h"
#include "scripting/engine/UI/Graphic.h"

namespace VivovEngine::UI
{
class Selectable : public EventSystems::UIComponentBase
{
public:
    using Super = EventSystems::UIComponentBase;

    bool m_Interactable = true;
    Graphic* m_TargetGraphic = nullptr;
    // False when a canvas group above the object forbids interaction.
    bool m_GroupsAllowInteraction = true;

    // Every enabled selectable once, in the order in which they were enabled (the list itself).
    static Managed::List<Selectable*>* allSelectables();

    bool interactable() const { return m_Interactable; }
    // Turning it off clears the current event system's selection when it is this object.
    void set_interactable(bool value);
    Graphic* targetGraphic() const { return m_TargetGraphic; }
    void set_targetGraphic(Graphic* value) { m_TargetGraphic = value; }
    // The own flag and the canvas groups' permission.
    virtual bool CanInteract();

    void OnEnable() override;
    void OnDisable() override;
};

class Button : public Selectable
{
public:
    using Super = Selectable;

    // The click event: a plain parameterless event.
    class ClickEvent : public Events::VivovEvent
    {
    public:
        using Super = Events::VivovEvent;
        static ClickEvent* Create();
    };

    ClickEvent* m_OnClick = nullptr;

    void Construct();
    ClickEvent* onClick() { return m_OnClick; }
    void set_onClick(ClickEvent* value) { m_OnClick = value; }
    // Raises the click when the button is active and can be interacted with.
    void Press();
    // Primary button only.
    void OnPointerClick(EventSystems::PointerData* eventData);
    void OnSubmit(EventSystems::SystemEventData* eventData);
};

void RegisterSelectableClasses(Managed::Image* image);
} // namespace VivovEngine::UI
