#include "statemachine/runtime/StateKitGUI.h"

#include "platform/managed/Runtime.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/GameObject.h"

namespace StateKit
{
using Managed::List;

StateKitGUI* StateKitGUI::s_Instance = nullptr;
Fsm* StateKitGUI::s_SelectedMachine = nullptr;
Managed::ManagedObject* StateKitGUI::s_Skin = nullptr;
VivovEngine::Color StateKitGUI::s_GuiColor{1.0f, 1.0f, 1.0f, 1.0f};
VivovEngine::Color StateKitGUI::s_GuiBackgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
VivovEngine::Color StateKitGUI::s_GuiContentColor{1.0f, 1.0f, 1.0f, 1.0f};
VivovEngine::Object* StateKitGUI::s_MouseCursor = nullptr;
bool StateKitGUI::s_LockCursor = false;
bool StateKitGUI::s_HideCursor = false;
List<StateKitFSM*>* StateKitGUI::s_PassList = nullptr;

namespace
{
bool GuiAlive(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }
} // namespace

List<StateKitFSM*>* StateKitGUI::get_PassList()
{
    if (s_PassList == nullptr)
        s_PassList = List<StateKitFSM*>::New();
    return s_PassList;
}

void StateKitGUI::Awake()
{
    if (s_Instance == nullptr)
    {
        s_Instance = this;
        return;
    }
    VivovEngine::Debug::LogWarning(Managed::String::New("There is more than one StateKitGUI in the scene; only the first one is used."));
}

void StateKitGUI::OnDestroy()
{
    if (s_Instance == this)
        s_Instance = nullptr;
}

void StateKitGUI::OnApplicationQuit() { s_Instance = nullptr; }

void StateKitGUI::OnGUI()
{
    set_useGUILayout(m_LayoutPassOn);
    List<StateKitFSM*>* pass = get_PassList();
    pass->Clear();
    List<StateKitFSM*>* live = StateKitFSM::get_LiveComponents();
    for (int32_t i = 0; i < live->GetCount(); ++i)
        pass->Add(live->Get(i));
    for (int32_t i = 0; i < pass->GetCount(); ++i)
    {
        StateKitFSM* c = pass->Get(i);
        if (!GuiAlive(c) || c->m_Fsm == nullptr)
            continue;
        Fsm* machine = c->get_Fsm();
        if (!c->get_MachineActive() || machine->get_ActiveState() == nullptr || machine->m_HandleOnGUI)
            continue;
        CallGuiOnActions(machine);
        List<Fsm*>* subs = machine->get_SubMachines();
        for (int32_t s = 0; s < subs->GetCount(); ++s)
            CallGuiOnActions(subs->Get(s));
    }
}

StateKitGUI* StateKitGUI::FindInstance()
{
    if (s_Instance == nullptr)
        s_Instance = VivovEngine::Object::FindObjectOfType<StateKitGUI>();
    return s_Instance;
}

StateKitGUI* StateKitGUI::GetOrCreateInstance()
{
    if (FindInstance() == nullptr)
    {
        VivovEngine::GameObject* go = VivovEngine::GameObject::Create(Managed::String::New("StateKitGUI"));
        if (go != nullptr)
            s_Instance = go->AddComponent<StateKitGUI>();
    }
    return s_Instance;
}

bool StateKitGUI::StateLabelsShown()
{
    StateKitGUI* gui = FindInstance();
    return GuiAlive(gui) && gui->enabled() && gui->m_StateLabelsOn && gui->m_StateLabelsInGame;
}

void StateKitGUI::CallGuiOnActions(Fsm* machine)
{
    if (machine == nullptr)
        return;
    FsmState* state = machine->get_ActiveState();
    if (state == nullptr)
        return;
    Managed::ArrayOf<FsmAction*> actions = state->get_Actions();
    for (int32_t i = 0; actions != nullptr && i < actions->GetLength(); ++i)
        if (FsmAction* a = actions->GetUnchecked(i); a != nullptr && a->m_Active)
            a->GuiStep();
}
} // namespace StateKit
