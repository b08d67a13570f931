// The UI event proxies: which proxies a machine's mask installs, shared proxies with targets in
// registration order, and subscription through a control binding across disable and enable.

#include <gtest/gtest.h>

#include <mutex>

#include "game/services/ServicesRegistration.h"
#include "game/services/proxies/UiEventProxies.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"
#include "statemachine/runtime/StateKitFSM.h"

using namespace GameServices;
using StateKit::StateKitFSM;

namespace
{
// A stand-in button control: a component class whose event holds the listeners added to it.
class TestButton : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    Managed::Delegate* listeners = nullptr;
};

int g_Adds = 0;
int g_Removes = 0;

void AddButtonListener(VivovEngine::Component* control, Managed::Delegate* listener)
{
    ++g_Adds;
    auto* b = static_cast<TestButton*>(control);
    b->listeners = Managed::CombineDelegates(b->listeners, listener);
}
void RemoveButtonListener(VivovEngine::Component* control, Managed::Delegate* listener)
{
    ++g_Removes;
    auto* b = static_cast<TestButton*>(control);
    b->listeners = Managed::RemoveDelegate(b->listeners, listener);
}

int32_t ListenerCount(TestButton* b)
{
    return b->listeners == nullptr ? 0 : static_cast<Managed::MulticastDelegate*>(b->listeners)->GetInvocationCount();
}

class Proxies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::once_flag s_Once;
        std::call_once(s_Once, [] {
            VivovEngine::RegisterEngineApiClasses();
            StateKit::RegisterStateMachineClasses();
            RegisterServicesClasses();
            Managed::DefineClass<TestButton>(Managed::CreateImage("VivovEngine.UI.dll"), "VivovEngine.UI", "Button");
            RegisterUiControlBinding({"VivovEngine.UI.Button", &AddButtonListener, &RemoveButtonListener});
        });
        go = VivovEngine::GameObject::Create(Managed::String::New("control"));
        g_Adds = g_Removes = 0;
    }
    void TearDown() override { VivovEngine::Object::DestroyImmediate(go); }

    StateKitFSM* Machine(int32_t mask)
    {
        StateKitFSM* c = go->AddComponent<StateKitFSM>();
        c->get_Fsm()->m_HandleUiEvents = mask;
        return c;
    }
    template<class T>
    int32_t CountOf()
    {
        return go->GetComponents<T>()->GetLength();
    }

    VivovEngine::GameObject* go = nullptr;
};

TEST_F(Proxies, TheMaskDecidesWhichProxiesAreAddedAndMachinesShareThem)
{
    StateKitFSM* first = Machine(1);
    StateKitFSM* second = Machine(1);
    UiEventProxyInstaller::AddUiEventProxies(first);
    UiEventProxyInstaller::AddUiEventProxies(second);
    UiEventProxyInstaller::AddUiEventProxies(second);
    ASSERT_EQ(CountOf<UiClickProxy>(), 1);
    auto* click = go->GetComponent<UiClickProxy>();
    ASSERT_EQ(click->targetFsms->GetCount(), 2);
    EXPECT_EQ(click->targetFsms->Get(0), first);
    EXPECT_EQ(click->targetFsms->Get(1), second);
    EXPECT_EQ(click->hideFlags(), 2);
    EXPECT_EQ(CountOf<UiDragProxy>(), 0);

    // Begin-drag alone installs the drag proxy, which serves all three drag events.
    StateKitFSM* dragging = Machine(2);
    UiEventProxyInstaller::AddUiEventProxies(dragging);
    EXPECT_EQ(CountOf<UiDragProxy>(), 1);
    EXPECT_EQ(CountOf<UiPointerProxy>(), 0);
    // Mask 0 adds nothing.
    UiEventProxyInstaller::AddUiEventProxies(Machine(0));
    EXPECT_EQ(CountOf<UiEventProxy>(), 2);

    // An event records the proxy's object as the sender; a pointer event is kept for the actions.
    auto* pointerData = Managed::New<Managed::ManagedObject>();
    go->GetComponent<UiDragProxy>()->OnBeginDrag(pointerData);
    EXPECT_EQ(LastPointerEvent::Get(), pointerData);
    EXPECT_EQ(StateKit::Fsm::get_EventData()->m_SentByGameObject, go);
}

TEST_F(Proxies, ADisabledProxyStopsListeningAndReenablingSubscribesOnce)
{
    auto* button = go->AddComponent<TestButton>();
    StateKitFSM* machine = Machine(1);
    // Enabling the new proxy fills its control field from the object and subscribes.
    auto* proxy = go->AddComponent<UiClickProxy>();
    EXPECT_EQ(proxy->button, button);
    proxy->AddTarget(machine);
    proxy->AddTarget(machine);
    EXPECT_EQ(proxy->targetFsms->GetCount(), 1);
    EXPECT_EQ(ListenerCount(button), 1);
    proxy->set_enabled(false);
    EXPECT_EQ(ListenerCount(button), 0);
    proxy->set_enabled(true);
    EXPECT_EQ(ListenerCount(button), 1);
    EXPECT_EQ(g_Adds, 2);
    EXPECT_EQ(g_Removes, 1);
}
} // namespace
