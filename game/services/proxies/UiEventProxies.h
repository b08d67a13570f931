#pragma once
// The UI event proxies: small components beside a state-machine component that turn the events of
// UI controls (button click, toggle, slider and scrollbar, drop-down list, scroll view, input
// field) and the event system's drag, drop and pointer callbacks into the state-machine runtime's
// built-in UI events. The installer adds the proxies a machine's UI-event mask asks for when the
// machine initialises (the state-machine component's add-on hook), reusing a proxy of the same
// kind already on the object, and registers the machine component with each.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Vector.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace GameServices
{
// How a subscribing proxy reaches the own event of a UI control: the UI package registers, for
// each control class, how a listener is added to and removed from the control's event. Without a
// registration a control of that class is never found and its proxy stays silent.
struct UiControlBinding
{
    const char* className; // full script class name, e.g. "VivovEngine.UI.Button"
    void (*addListener)(VivovEngine::Component* control, Managed::Delegate* listener);
    void (*removeListener)(VivovEngine::Component* control, Managed::Delegate* listener);
};
void RegisterUiControlBinding(const UiControlBinding& binding);

// The last pointer-event data a drag, drop or pointer proxy received; the UI pointer actions of
// the state machines read it.
struct LastPointerEvent
{
    static Managed::ManagedObject* Get();
    static void Set(Managed::ManagedObject* eventData);
};

class UiEventProxy : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    Managed::List<StateKit::StateKitFSM*>* targetFsms = nullptr;
    bool initialized = false;

    void Construct();
    virtual void Initialize() { initialized = true; }

    // Appends the component unless it is a target already, then initialises the proxy.
    void AddTarget(StateKit::StateKitFSM* component);
    bool HasTarget(StateKit::StateKitFSM* component);
    // Sends the event to every target's machine, this proxy's game object as the sender.
    void SendEvent(StateKit::FsmEvent* event);

    void OnEnable() { Initialize(); }
    void Start() { Initialize(); }
};

// Base of the proxies that listen to a control's own event.
class UiSubscribingProxy : public UiEventProxy
{
public:
    using Super = UiEventProxy;
    void Initialize() override;
    void OnDisable();

protected:
    // The control fields of the proxy and the listener for each.
    virtual int32_t ControlCount() const = 0;
    virtual VivovEngine::Component*& Control(int32_t i) = 0;
    virtual const char* ControlClass(int32_t i) const = 0;
    virtual Managed::Delegate* MakeListener(int32_t i) = 0;
};

class UiClickProxy : public UiSubscribingProxy
{
public:
    using Super = UiSubscribingProxy;
    VivovEngine::Component* button = nullptr;
    void OnClick();

protected:
    int32_t ControlCount() const override { return 1; }
    VivovEngine::Component*& Control(int32_t) override { return button; }
    const char* ControlClass(int32_t) const override { return "VivovEngine.UI.Button"; }
    Managed::Delegate* MakeListener(int32_t) override;
};

class UiToggleValueProxy : public UiSubscribingProxy
{
public:
    using Super = UiSubscribingProxy;
    VivovEngine::Component* toggle = nullptr;
    void OnValueChanged(bool value);

protected:
    int32_t ControlCount() const override { return 1; }
    VivovEngine::Component*& Control(int32_t) override { return toggle; }
    const char* ControlClass(int32_t) const override { return "VivovEngine.UI.Toggle"; }
    Managed::Delegate* MakeListener(int32_t) override;
};

class UiFloatValueProxy : public UiSubscribingProxy
{
public:
    using Super = UiSubscribingProxy;
    VivovEngine::Component* slider = nullptr;
    VivovEngine::Component* scrollbar = nullptr;
    void OnValueChanged(float value);

protected:
    int32_t ControlCount() const override { return 2; }
    VivovEngine::Component*& Control(int32_t i) override { return i == 0 ? slider : scrollbar; }
    const char* ControlClass(int32_t i) const override { return i == 0 ? "VivovEngine.UI.Slider" : "VivovEngine.UI.Scrollbar"; }
    Managed::Delegate* MakeListener(int32_t) override;
};

class UiIntValueProxy : public UiSubscribingProxy
{
public:
    using Super = UiSubscribingProxy;
    VivovEngine::Component* dropdown = nullptr;
    void OnValueChanged(int32_t value);

protected:
    int32_t ControlCount() const override { return 1; }
    VivovEngine::Component*& Control(int32_t) override { return dropdown; }
    const char* ControlClass(int32_t) const override { return "VivovEngine.UI.Dropdown"; }
    Managed::Delegate* MakeListener(int32_t) override;
};

class UiVector2ValueProxy : public UiSubscribingProxy
{
public:
    using Super = UiSubscribingProxy;
    VivovEngine::Component* scrollRect = nullptr;
    void OnValueChanged(VivovEngine::Vector2 value);

protected:
    int32_t ControlCount() const override { return 1; }
    VivovEngine::Component*& Control(int32_t) override { return scrollRect; }
    const char* ControlClass(int32_t) const override { return "VivovEngine.UI.ScrollRect"; }
    Managed::Delegate* MakeListener(int32_t) override;
};

class UiEndEditProxy : public UiSubscribingProxy
{
public:
    using Super = UiSubscribingProxy;
    VivovEngine::Component* inputField = nullptr;
    void OnEndEdit(Managed::String* text);

protected:
    int32_t ControlCount() const override { return 1; }
    VivovEngine::Component*& Control(int32_t) override { return inputField; }
    const char* ControlClass(int32_t) const override { return "VivovEngine.UI.InputField"; }
    Managed::Delegate* MakeListener(int32_t) override;
};

// The event system's callbacks; each stores its pointer-event data and sends the matching event.
class UiDragProxy : public UiEventProxy
{
public:
    using Super = UiEventProxy;
    void OnBeginDrag(Managed::ManagedObject* eventData);
    void OnDrag(Managed::ManagedObject* eventData);
    void OnEndDrag(Managed::ManagedObject* eventData);
};

class UiDropProxy : public UiEventProxy
{
public:
    using Super = UiEventProxy;
    void OnDrop(Managed::ManagedObject* eventData);
};

class UiPointerProxy : public UiEventProxy
{
public:
    using Super = UiEventProxy;
    void OnPointerClick(Managed::ManagedObject* eventData);
    void OnPointerDown(Managed::ManagedObject* eventData);
    void OnPointerEnter(Managed::ManagedObject* eventData);
    void OnPointerExit(Managed::ManagedObject* eventData);
    void OnPointerUp(Managed::ManagedObject* eventData);
};

// A component with one flag, true from construction.
class BoolFlagComponent : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    bool value = true;
    bool get_Value() const { return value; }
};

class UiProxyPlaceholder : public Managed::ManagedObject
{
public:
    void Run() {}
};

struct UiEventProxyInstaller
{
    // The state-machine component's add-on hook: adds the proxies its machine's mask asks for.
    static void AddUiEventProxies(StateKit::StateKitFSM* component);
    // Adds (or reuses) the proxy T on the component's object when the machine's mask shares a bit
    // with mask; null component or machine raise the null-reference error.
    template<class T>
    static void AddEventProxyIfHandled(StateKit::StateKitFSM* component, int32_t mask);
    template<class T>
    static void GetOrAddEventProxy(StateKit::StateKitFSM* component);
    // The same for a proxy type known only at run time; false when the type is null or its
    // component is not a proxy.
    static bool AddProxyComponent(StateKit::StateKitFSM* component, const Managed::Class* type);
    static UiEventProxy* GetOrAddProxyComponent(VivovEngine::GameObject* go, const Managed::Class* type);
    // A proxy added at run time is hidden in the inspector unless the runtime's preference shows
    // such components.
    static void HideUnlessShown(VivovEngine::Component* added);
};

template<class T>
void UiEventProxyInstaller::GetOrAddEventProxy(StateKit::StateKitFSM* component)
{
    VivovEngine::GameObject* go = Managed::CheckNotNull(component)->gameObject();
    T* proxy = VivovEngine::GameObject::GetComponent<T>(Managed::CheckNotNull(go));
    if (!VivovEngine::Object::op_Implicit(proxy))
    {
        proxy = go->AddComponent<T>();
        HideUnlessShown(proxy);
    }
    Managed::CheckNotNull(proxy)->AddTarget(component);
}

template<class T>
void UiEventProxyInstaller::AddEventProxyIfHandled(StateKit::StateKitFSM* component, int32_t mask)
{
    StateKit::Fsm* machine = Managed::CheckNotNull(component)->get_Fsm();
    if ((Managed::CheckNotNull(machine)->m_HandleUiEvents & mask) == 0)
        return;
    GetOrAddEventProxy<T>(component);
}

void RegisterUiEventProxyClasses(Managed::Image* image);
} // namespace GameServices
