// The UI event proxies, their installer and the control bindings they subscribe through.

#include "game/services/proxies/UiEventProxies.h"

#include <string>
#include <vector>

#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Debug.h"
#include "statemachine/runtime/FsmEvent.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/FsmReflection.h"

using Managed::String;
using StateKit::Fsm;
using StateKit::FsmEvent;
using StateKit::StateKitFSM;

namespace GameServices
{
namespace
{
// The class the runtime's further proxy family is looked up by.
constexpr const char* kProxyFamilyClassName = "StateKit.FsmNetworkProxy";
constexpr const char* kProxyFamilyFailure = "Could not add the event proxy component that the state machine's events need.";
constexpr int32_t kHiddenInInspector = 2;

std::vector<UiControlBinding>& Bindings()
{
    static std::vector<UiControlBinding> s_Bindings;
    return s_Bindings;
}

uint32_t s_LastPointerEventHandle = Managed::kNoGCHandle;

const UiControlBinding* FindBinding(const char* className)
{
    for (const UiControlBinding& b : Bindings())
    {
        if (std::string(b.className) == className)
            return &b;
    }
    return nullptr;
}

// The control class registered by the UI package, or null when there is none.
const Managed::Class* FindControlClass(const char* fullName)
{
    const std::string name(fullName);
    const size_t dot = name.rfind('.');
    const std::string ns = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string shortName = dot == std::string::npos ? name : name.substr(dot + 1);
    for (const Managed::Image* image : Managed::GetImages())
    {
        if (const Managed::Class* c = image->FindClass(ns, shortName))
            return c;
    }
    return nullptr;
}


StateKit::FsmEventData* EventData()
{
    return Fsm::get_EventData();
}
} // namespace

void RegisterUiControlBinding(const UiControlBinding& binding)
{
    for (UiControlBinding& b : Bindings())
    {
        if (std::string(b.className) == binding.className)
        {
            b = binding;
            return;
        }
    }
    Bindings().push_back(binding);
}

Managed::ManagedObject* LastPointerEvent::Get()
{
    return Managed::GetHandleTarget(s_LastPointerEventHandle);
}

void LastPointerEvent::Set(Managed::ManagedObject* eventData)
{
    const uint32_t old = s_LastPointerEventHandle;
    s_LastPointerEventHandle = eventData != nullptr ? Managed::NewStrongHandle(eventData) : Managed::kNoGCHandle;
    Managed::FreeHandle(old);
}

// ---- the base ---------------------------------------------------------------------------------------

void UiEventProxy::Construct()
{
    targetFsms = Managed::List<StateKitFSM*>::New();
}

bool UiEventProxy::HasTarget(StateKitFSM* component)
{
    for (int32_t i = 0; targetFsms != nullptr && i < targetFsms->GetCount(); ++i)
    {
        if (VivovEngine::Object::op_Equality(targetFsms->Get(i), component))
            return true;
    }
    return false;
}
void UiEventProxy::AddTarget(StateKitFSM* component)
{
    if (targetFsms == nullptr)
        targetFsms = Managed::List<StateKitFSM*>::New();
    if (!HasTarget(component))
        targetFsms->Add(component);
    Initialize();
}

void UiEventProxy::SendEvent(FsmEvent* event)
{
    for (int32_t i = 0; targetFsms != nullptr && i < targetFsms->GetCount(); ++i)
        targetFsms->Get(i)->get_Fsm()->EventWithSenderObject(gameObject(), event);
}

// ---- subscribing proxies ----------------------------------------------------------------------------

void UiSubscribingProxy::Initialize()
{
    if (initialized)
        return;
    initialized = true;
    for (int32_t i = 0; i < ControlCount(); ++i)
    {
        VivovEngine::Component*& control = Control(i);
        const UiControlBinding* binding = FindBinding(ControlClass(i));
        if (control == nullptr)
        {
            if (const Managed::Class* c = FindControlClass(ControlClass(i)))
                control = gameObject()->GetComponent(c->GetTypeObject());
        }
        if (control != nullptr && binding != nullptr)
            binding->addListener(control, MakeListener(i));
    }
}

void UiSubscribingProxy::OnDisable()
{
    initialized = false;
    for (int32_t i = 0; i < ControlCount(); ++i)
    {
        VivovEngine::Component* control = Control(i);
        const UiControlBinding* binding = FindBinding(ControlClass(i));
        if (control != nullptr && binding != nullptr)
            binding->removeListener(control, MakeListener(i));
    }
}

void UiClickProxy::OnClick()
{
    SendEvent(FsmEvent::System(FsmEvent::kUiClick));
}
Managed::Delegate* UiClickProxy::MakeListener(int32_t)
{
    return Managed::DelegateOf<void()>::Create(this, &UiClickProxy::OnClick);
}

void UiToggleValueProxy::OnValueChanged(bool value)
{
    EventData()->m_BoolData = value;
    SendEvent(FsmEvent::System(FsmEvent::kUiBoolValueChanged));
}
Managed::Delegate* UiToggleValueProxy::MakeListener(int32_t)
{
    return Managed::DelegateOf<void(bool)>::Create(this, &UiToggleValueProxy::OnValueChanged);
}

void UiFloatValueProxy::OnValueChanged(float value)
{
    EventData()->m_FloatData = value;
    SendEvent(FsmEvent::System(FsmEvent::kUiFloatValueChanged));
}
Managed::Delegate* UiFloatValueProxy::MakeListener(int32_t)
{
    return Managed::DelegateOf<void(float)>::Create(this, &UiFloatValueProxy::OnValueChanged);
}

void UiIntValueProxy::OnValueChanged(int32_t value)
{
    EventData()->m_IntData = value;
    SendEvent(FsmEvent::System(FsmEvent::kUiIntValueChanged));
}
Managed::Delegate* UiIntValueProxy::MakeListener(int32_t)
{
    return Managed::DelegateOf<void(int32_t)>::Create(this, &UiIntValueProxy::OnValueChanged);
}

void UiVector2ValueProxy::OnValueChanged(VivovEngine::Vector2 value)
{
    EventData()->m_Vector2Data = value;
    SendEvent(FsmEvent::System(FsmEvent::kUiVector2ValueChanged));
}
Managed::Delegate* UiVector2ValueProxy::MakeListener(int32_t)
{
    return Managed::DelegateOf<void(VivovEngine::Vector2)>::Create(this, &UiVector2ValueProxy::OnValueChanged);
}

void UiEndEditProxy::OnEndEdit(String* text)
{
    EventData()->m_StringData = text;
    SendEvent(FsmEvent::System(FsmEvent::kUiEndEdit));
}
Managed::Delegate* UiEndEditProxy::MakeListener(int32_t)
{
    return Managed::DelegateOf<void(String*)>::Create(this, &UiEndEditProxy::OnEndEdit);
}

// ---- callback proxies -------------------------------------------------------------------------------

namespace
{
void SendPointer(UiEventProxy* proxy, Managed::ManagedObject* eventData, FsmEvent::SystemEvent which)
{
    LastPointerEvent::Set(eventData);
    proxy->SendEvent(FsmEvent::System(which));
}
} // namespace

void UiDragProxy::OnBeginDrag(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiBeginDrag); }
void UiDragProxy::OnDrag(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiDrag); }
void UiDragProxy::OnEndDrag(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiEndDrag); }
void UiDropProxy::OnDrop(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiDrop); }
void UiPointerProxy::OnPointerClick(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiPointerClick); }
void UiPointerProxy::OnPointerDown(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiPointerDown); }
void UiPointerProxy::OnPointerEnter(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiPointerEnter); }
void UiPointerProxy::OnPointerExit(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiPointerExit); }
void UiPointerProxy::OnPointerUp(Managed::ManagedObject* e) { SendPointer(this, e, FsmEvent::kUiPointerUp); }

// ---- the installer ----------------------------------------------------------------------------------

void UiEventProxyInstaller::HideUnlessShown(VivovEngine::Component* added)
{
    if (added != nullptr && !StateKit::StateKitPrefs::get_ShowEventHandlerComponents())
        added->set_hideFlags(kHiddenInInspector);
}

UiEventProxy* UiEventProxyInstaller::GetOrAddProxyComponent(VivovEngine::GameObject* go, const Managed::Class* type)
{
    if (go == nullptr || type == nullptr)
        return nullptr;
    VivovEngine::Component* c = go->GetComponent(type->GetTypeObject());
    if (!VivovEngine::Object::op_Implicit(c))
    {
        c = go->AddComponent(type->GetTypeObject());
        HideUnlessShown(c);
    }
    return static_cast<UiEventProxy*>(Managed::IsInstanceOf(c, Managed::ManagedClassOf<UiEventProxy>::Get()));
}

bool UiEventProxyInstaller::AddProxyComponent(StateKitFSM* component, const Managed::Class* type)
{
    if (type == nullptr)
        return false;
    UiEventProxy* proxy = GetOrAddProxyComponent(Managed::CheckNotNull(component)->gameObject(), type);
    if (proxy == nullptr)
        return false;
    proxy->AddTarget(component);
    return true;
}

void UiEventProxyInstaller::AddUiEventProxies(StateKitFSM* component)
{
    Fsm* machine = Managed::CheckNotNull(component)->get_Fsm();
    if (machine->m_HandleNetworkEvents)
    {
        const Managed::Class* type = StateKit::FsmReflection::FindType(String::New(kProxyFamilyClassName));
        if (!AddProxyComponent(component, type))
            VivovEngine::Debug::LogError(String::New(kProxyFamilyFailure));
    }
    if (machine->m_HandleUiEvents == 0)
        return;
    AddEventProxyIfHandled<UiClickProxy>(component, 1);
    AddEventProxyIfHandled<UiDragProxy>(component, 14);
    AddEventProxyIfHandled<UiDropProxy>(component, 16);
    AddEventProxyIfHandled<UiPointerProxy>(component, 992);
    AddEventProxyIfHandled<UiToggleValueProxy>(component, 2048);
    AddEventProxyIfHandled<UiFloatValueProxy>(component, 4096);
    AddEventProxyIfHandled<UiIntValueProxy>(component, 8192);
    AddEventProxyIfHandled<UiVector2ValueProxy>(component, 16384);
    AddEventProxyIfHandled<UiEndEditProxy>(component, 1024);
}

// ---- registration -----------------------------------------------------------------------------------

namespace
{
template<class T>
Managed::ClassBuilder<T> DefineProxy(Managed::Image* image, const char* name)
{
    auto b = Managed::DefineClass<T>(image, "", name);
    b.Method("OnEnable", &UiEventProxy::OnEnable).Method("Start", &UiEventProxy::Start);
    if constexpr (std::is_base_of_v<UiSubscribingProxy, T>)
        b.Method("OnDisable", &UiSubscribingProxy::OnDisable);
    return b;
}
} // namespace

void RegisterUiEventProxyClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<UiEventProxy>(image, "", "UiEventProxy")
        .Field("targetFsms", &UiEventProxy::targetFsms)
        .Field("initialized", &UiEventProxy::initialized, kFieldPrivate)
        .Constructor(&UiEventProxy::Construct)
        .VirtualMethod("Initialize", &UiEventProxy::Initialize)
        .Method("AddTarget", &UiEventProxy::AddTarget)
        .Method("HasTarget", &UiEventProxy::HasTarget)
        .Method("SendEvent", &UiEventProxy::SendEvent)
        .Method("OnEnable", &UiEventProxy::OnEnable)
        .Method("Start", &UiEventProxy::Start);
    DefineClass<UiSubscribingProxy>(image, "GameServices", "UiSubscribingProxy").Abstract();
    DefineProxy<UiClickProxy>(image, "UiClickProxy").Field("button", &UiClickProxy::button).Method("OnClick", &UiClickProxy::OnClick);
    DefineProxy<UiToggleValueProxy>(image, "UiToggleValueProxy")
        .Field("toggle", &UiToggleValueProxy::toggle)
        .Method("OnValueChanged", &UiToggleValueProxy::OnValueChanged);
    DefineProxy<UiFloatValueProxy>(image, "UiFloatValueProxy")
        .Field("slider", &UiFloatValueProxy::slider)
        .Field("scrollbar", &UiFloatValueProxy::scrollbar)
        .Method("OnValueChanged", &UiFloatValueProxy::OnValueChanged);
    DefineProxy<UiIntValueProxy>(image, "UiIntValueProxy")
        .Field("dropdown", &UiIntValueProxy::dropdown)
        .Method("OnValueChanged", &UiIntValueProxy::OnValueChanged);
    DefineProxy<UiVector2ValueProxy>(image, "UiVector2ValueProxy")
        .Field("scrollRect", &UiVector2ValueProxy::scrollRect)
        .Method("OnValueChanged", &UiVector2ValueProxy::OnValueChanged);
    DefineProxy<UiEndEditProxy>(image, "UiEndEditProxy")
        .Field("inputField", &UiEndEditProxy::inputField)
        .Method("OnEndEdit", &UiEndEditProxy::OnEndEdit);
    DefineProxy<UiDragProxy>(image, "UiDragProxy")
        .Method("OnBeginDrag", &UiDragProxy::OnBeginDrag)
        .Method("OnDrag", &UiDragProxy::OnDrag)
        .Method("OnEndDrag", &UiDragProxy::OnEndDrag);
    DefineProxy<UiDropProxy>(image, "UiDropProxy").Method("OnDrop", &UiDropProxy::OnDrop);
    DefineProxy<UiPointerProxy>(image, "UiPointerProxy")
        .Method("OnPointerClick", &UiPointerProxy::OnPointerClick)
        .Method("OnPointerDown", &UiPointerProxy::OnPointerDown)
        .Method("OnPointerEnter", &UiPointerProxy::OnPointerEnter)
        .Method("OnPointerExit", &UiPointerProxy::OnPointerExit)
        .Method("OnPointerUp", &UiPointerProxy::OnPointerUp);
    DefineClass<BoolFlagComponent>(image, "", "BoolFlagComponent")
        .Field("value", &BoolFlagComponent::value)
        .Method("get_Value", &BoolFlagComponent::get_Value);
    DefineClass<UiProxyPlaceholder>(image, "", "UiProxyPlaceholder").Method("Run", &UiProxyPlaceholder::Run);
    StateKitFSM::SetAddOnHook(&UiEventProxyInstaller::AddUiEventProxies);
}
} // namespace GameServices
