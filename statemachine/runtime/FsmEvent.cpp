#include "statemachine/runtime/FsmEvent.h"

#include <mutex>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"
#include "statemachine/runtime/FsmGlobals.h"

namespace StateKit
{
using Managed::List;
using Managed::String;

namespace
{
// Registry state. The map and the order list are managed objects held from static storage, which
// the collector scans; the order list keeps registration order for get_AllEvents.
Managed::Dictionary<String*, FsmEvent*>* s_Registry = nullptr;
List<FsmEvent*>* s_Order = nullptr;
FsmEvent* s_SystemEvents[FsmEvent::kSystemEventCount] = {};

std::recursive_mutex& RegistryLock()
{
    static std::recursive_mutex s_Lock;
    return s_Lock;
}

const char* const kSystemCategory = "System Events";
const char* const kNetworkCategory = "Network Events";
const char* const kUiCategory = "UI Events";
const char* const kPathSeparator = "/";

struct SystemEventRow
{
    const char* name;
    const char* category;
};

// Names are those the machine data of this project stores (transitions keep event names as text).
const SystemEventRow kSystemEventRows[FsmEvent::kSystemEventCount] = {
    {"Finished", kSystemCategory}, {"Disable", kSystemCategory}, {"BecameInvisible", kSystemCategory},
    {"BecameVisible", kSystemCategory}, {"LevelLoaded", kSystemCategory},
    {"MouseDown", kSystemCategory}, {"MouseDrag", kSystemCategory}, {"MouseEnter", kSystemCategory},
    {"MouseExit", kSystemCategory}, {"MouseOver", kSystemCategory}, {"MouseUp", kSystemCategory},
    {"MouseUpAsButton", kSystemCategory},
    {"CollisionEnter", kSystemCategory}, {"CollisionExit", kSystemCategory}, {"CollisionStay", kSystemCategory},
    {"ControllerColliderHit", kSystemCategory},
    {"TriggerEnter", kSystemCategory}, {"TriggerExit", kSystemCategory}, {"TriggerStay", kSystemCategory},
    {"CollisionEnter2D", kSystemCategory}, {"CollisionExit2D", kSystemCategory}, {"CollisionStay2D", kSystemCategory},
    {"TriggerEnter2D", kSystemCategory}, {"TriggerExit2D", kSystemCategory}, {"TriggerStay2D", kSystemCategory},
    {"PlayerConnected", kNetworkCategory}, {"ServerInitialized", kNetworkCategory},
    {"ConnectedToServer", kNetworkCategory}, {"PlayerDisconnected", kNetworkCategory},
    {"DisconnectedFromServer", kNetworkCategory}, {"FailedToConnect", kNetworkCategory},
    {"FailedToConnectToMasterServer", kNetworkCategory}, {"MasterServerEvent", kNetworkCategory},
    {"NetworkInstantiate", kNetworkCategory},
    {"ApplicationFocus", kSystemCategory}, {"ApplicationPause", kSystemCategory}, {"ApplicationQuit", kSystemCategory},
    {"ParticleCollision", kSystemCategory}, {"JointBreak", kSystemCategory}, {"JointBreak2D", kSystemCategory},
    {"UiBeginDrag", kUiCategory}, {"UiDrag", kUiCategory}, {"UiEndDrag", kUiCategory}, {"UiClick", kUiCategory},
    {"UiDrop", kUiCategory}, {"UiPointerClick", kUiCategory}, {"UiPointerDown", kUiCategory},
    {"UiPointerEnter", kUiCategory}, {"UiPointerExit", kUiCategory}, {"UiPointerUp", kUiCategory},
    {"UiBoolValueChanged", kUiCategory}, {"UiFloatValueChanged", kUiCategory}, {"UiIntValueChanged", kUiCategory},
    {"UiVector2ValueChanged", kUiCategory}, {"UiEndEdit", kUiCategory},
};

void CheckName(String* name)
{
    if (name == nullptr)
        Managed::RaiseArgumentNull("key");
}

void RegisterUnlocked(String* name, FsmEvent* event)
{
    s_Registry->Add(name, event);
    s_Order->Add(event);
}

Managed::Dictionary<String*, FsmEvent*>* GetRegistry();

FsmEvent* CreateSystemEvent(const char* name, const char* category)
{
    FsmEvent* e = FsmEvent::Create(name);
    e->m_IsSystemEvent = true;
    e->m_Path = String::New(category[0] == '\0' ? std::string() : std::string(category) + kPathSeparator);
    return e;
}

void CreateSystemEvents()
{
    for (int32_t i = 0; i < FsmEvent::kSystemEventCount; ++i)
        s_SystemEvents[i] = CreateSystemEvent(kSystemEventRows[i].name, kSystemEventRows[i].category);
}

void CreateGlobalEvents()
{
    FsmGlobals* globals = FsmGlobals::get_Instance();
    List<String*>* names = globals != nullptr ? globals->m_Events : nullptr;
    if (names == nullptr)
        return;
    for (int32_t i = 0; i < names->GetCount(); ++i)
    {
        // When the name was taken (a global name equal to a system event's), this object is dropped.
        FsmEvent* e = FsmEvent::Create(names->Get(i));
        e->m_IsGlobal = true;
    }
}

Managed::Dictionary<String*, FsmEvent*>* GetRegistry()
{
    if (s_Registry != nullptr)
        return s_Registry;
    // Stored before filling it, so that the event constructors below find it.
    s_Registry = Managed::Dictionary<String*, FsmEvent*>::New(100);
    s_Order = List<FsmEvent*>::New(100);
    FsmGlobals::Initialize();
    CreateSystemEvents();
    CreateGlobalEvents();
    return s_Registry;
}

bool IsOneOf(const FsmEvent* e, FsmEvent::SystemEvent first, FsmEvent::SystemEvent last)
{
    if (e == nullptr)
        return false;
    for (int32_t i = first; i <= last; ++i)
        if (s_SystemEvents[i] == e)
            return true;
    return false;
}
} // namespace

FsmEvent* FsmEvent::Create(String* name)
{
    FsmEvent* e = Managed::New<FsmEvent>();
    e->m_Name = name;
    e->m_Path = String::Empty();
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    auto* registry = GetRegistry();
    if (name != nullptr && !registry->ContainsKey(name))
        RegisterUnlocked(name, e);
    return e;
}

FsmEvent* FsmEvent::Copy(FsmEvent* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    FsmEvent* e = Managed::New<FsmEvent>();
    e->m_Name = source->m_Name;
    e->m_IsSystemEvent = source->m_IsSystemEvent;
    e->m_IsGlobal = source->m_IsGlobal;
    e->m_Path = String::Empty();
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    auto* registry = GetRegistry();
    CheckName(e->m_Name);
    FsmEvent* registered = nullptr;
    if (!registry->TryGetValue(e->m_Name, registered))
        RegisterUnlocked(e->m_Name, source);
    else if (e->m_IsGlobal)
        registered->m_IsGlobal = true;
    return e;
}

FsmEvent* FsmEvent::GetFsmEvent(String* name)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    auto* registry = GetRegistry();
    CheckName(name);
    FsmEvent* e = nullptr;
    if (!registry->TryGetValue(name, e))
    {
        Create(name);
        registry->TryGetValue(name, e);
    }
    // Authoring outside play mode works on copies; the running game shares the registered event.
    if (!FsmGlobals::s_IsPlaying)
        return Copy(e);
    return e;
}

FsmEvent* FsmEvent::GetFsmEventLike(FsmEvent* event)
{
    if (event == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    return GetFsmEvent(event->m_Name);
}

FsmEvent* FsmEvent::FindEvent(String* name)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    auto* registry = GetRegistry();
    CheckName(name);
    FsmEvent* e = nullptr;
    registry->TryGetValue(name, e);
    return e;
}

void FsmEvent::AddToRegistry()
{
    auto* registry = GetRegistry();
    CheckName(m_Name);
    if (registry->ContainsKey(m_Name))
        Managed::RaiseArgument("An item with the same key has already been added.");
    RegisterUnlocked(m_Name, this);
}

void FsmEvent::Unregister(FsmEvent* event)
{
    if (event == nullptr)
        Managed::RaiseNullReference();
    if (event->m_IsSystemEvent)
        VivovEngine::Debug::LogError(("Removing the system event \"" + Managed::ToUTF8(event->m_Name) + "\" from the event registry.").c_str());
    auto* registry = GetRegistry();
    CheckName(event->m_Name);
    FsmEvent* registered = nullptr;
    if (registry->TryGetValue(event->m_Name, registered))
    {
        registry->Remove(event->m_Name);
        s_Order->Remove(registered);
    }
}

List<FsmEvent*>* FsmEvent::get_AllEvents()
{
    GetRegistry();
    auto* copy = List<FsmEvent*>::New(s_Order->GetCount());
    for (int32_t i = 0; i < s_Order->GetCount(); ++i)
        copy->Add(s_Order->Get(i));
    return copy;
}

bool FsmEvent::ListHasName(List<FsmEvent*>* list, String* name)
{
    if (list == nullptr || name == nullptr || name->GetLength() == 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    for (int32_t i = 0; i < list->GetCount(); ++i)
        if (list->Get(i) != nullptr && Managed::StringEquals(list->Get(i)->m_Name, name))
            return true;
    return false;
}

bool FsmEvent::ListHasName(Managed::ArrayOf<FsmEvent*> array, String* name)
{
    if (array == nullptr || name == nullptr || name->GetLength() == 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    for (FsmEvent* e : *array)
        if (e != nullptr && Managed::StringEquals(e->m_Name, name))
            return true;
    return false;
}

bool FsmEvent::IsNullOrEmpty(const FsmEvent* event)
{
    return event == nullptr || event->m_Name == nullptr || event->m_Name->GetLength() == 0;
}

void FsmEvent::set_IsGlobal(bool value)
{
    if (value)
        FsmGlobals::AddGlobalEvent(m_Name);
    else
        FsmGlobals::RemoveGlobalEvent(m_Name);
    m_IsGlobal = value;
    SyncGlobalEvents();
}

bool FsmEvent::IsGlobalName(String* name)
{
    FsmGlobals* globals = FsmGlobals::get_Instance();
    List<String*>* names = globals != nullptr ? globals->m_Events : nullptr;
    return names != nullptr && names->IndexOf(name) >= 0;
}

void FsmEvent::SyncGlobalEvents()
{
    FsmGlobals* globals = FsmGlobals::get_Instance();
    if (globals == nullptr || globals->m_Events == nullptr)
        return;
    List<FsmEvent*>* all = get_AllEvents();
    for (int32_t i = 0; i < all->GetCount(); ++i)
    {
        FsmEvent* e = all->Get(i);
        if (globals->m_Events->IndexOf(e->m_Name) >= 0)
            e->m_IsGlobal = true;
        else if (e->m_IsGlobal)
            globals->m_Events->Add(e->m_Name);
    }
}

int32_t FsmEvent::CompareTo(ManagedObject* other)
{
    auto* e = static_cast<FsmEvent*>(Managed::CastTo(other, Managed::ManagedClassOf<FsmEvent>::Get()));
    if (e == nullptr)
        return 1;
    if (m_IsSystemEvent != e->m_IsSystemEvent)
        return m_IsSystemEvent ? -1 : 1;
    if (m_Name == nullptr || e->m_Name == nullptr)
        return m_Name == e->m_Name ? 0 : (m_Name == nullptr ? -1 : 1);
    int c = m_Name->View().compare(e->m_Name->View());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

FsmEvent* FsmEvent::System(SystemEvent which)
{
    return which >= 0 && which < kSystemEventCount ? s_SystemEvents[which] : nullptr;
}

const char* FsmEvent::SystemEventName(SystemEvent which)
{
    return which >= 0 && which < kSystemEventCount ? kSystemEventRows[which].name : "";
}

bool FsmEvent::IsMouseEvent(const FsmEvent* e) { return IsOneOf(e, kMouseDown, kMouseUpAsButton); }
bool FsmEvent::IsApplicationEvent(const FsmEvent* e) { return IsOneOf(e, kApplicationFocus, kApplicationPause); }
bool FsmEvent::IsNetworkEvent(const FsmEvent* e) { return IsOneOf(e, kPlayerConnected, kNetworkInstantiate); }
bool FsmEvent::IsCollisionEvent(const FsmEvent* e) { return IsOneOf(e, kCollisionEnter, kCollisionStay); }
bool FsmEvent::IsTriggerEvent(const FsmEvent* e) { return IsOneOf(e, kTriggerEnter, kTriggerStay); }
bool FsmEvent::IsCollision2DEvent(const FsmEvent* e) { return IsOneOf(e, kCollisionEnter2D, kCollisionStay2D); }
bool FsmEvent::IsTrigger2DEvent(const FsmEvent* e) { return IsOneOf(e, kTriggerEnter2D, kTriggerStay2D); }
bool FsmEvent::IsUiEvent(const FsmEvent* e) { return IsOneOf(e, kUiBeginDrag, kUiEndEdit); }

int32_t FsmEvent::UiEventBit(const FsmEvent* e)
{
    // Bit order of the interface-event set (values 1 .. 16384).
    static const SystemEvent kOrder[] = {kUiClick, kUiBeginDrag, kUiDrag, kUiEndDrag, kUiDrop,
                                         kUiPointerClick, kUiPointerDown, kUiPointerEnter, kUiPointerExit, kUiPointerUp,
                                         kUiEndEdit, kUiBoolValueChanged, kUiFloatValueChanged, kUiIntValueChanged,
                                         kUiVector2ValueChanged};
    if (e == nullptr)
        return 0;
    for (int32_t i = 0; i < 15; ++i)
        if (s_SystemEvents[kOrder[i]] == e)
            return 1 << i;
    return 0;
}

} // namespace StateKit
