// Handler dispatch and the event system on the engine-object test world: which components
// receive an event, bubbling, failing handlers, record checks, the current event system,
// selection changes and the raycast-result order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/UI/EventDispatch.h"
#include "scripting/engine/UI/EventSystem.h"
#include "scripting/engine/UI/UIPackage.h"
#include "scripting/engine/UI/tests/UITestSupport.h"

using namespace VivovEngine::EventSystems;
using UiObject = VivovEngine::GameObject;

namespace
{
// Records every handler call as "<name>:<operation>".
class Recorder : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void OnPointerClick(PointerData*) { Note("click"); }
    void OnPointerDown(PointerData*) { Note("down"); }
    void OnMoveEvent(MoveEventData*) { Note("move"); }
    void OnSelect(SystemEventData*) { Note("select"); }
    void OnDeselect(SystemEventData* data);
    void Note(const char* what) { UITest::Calls().push_back(UITest::NameOf(gameObject()) + ":" + what); }
};

class Thrower : public Recorder
{
public:
    using Super = Recorder;
    void Throw(PointerData*)
    {
        Note("throw");
        Managed::RaiseInvalidOperation("handler failed");
    }
};

// Selects another object from inside its deselect handler.
UiObject* s_Reselect = nullptr;

void Recorder::OnDeselect(SystemEventData* data)
{
    Note("deselect");
    if (s_Reselect != nullptr)
        EventSystem::current()->SetSelectedGameObject(s_Reselect, data);
}

// An input module whose wish to activate the test sets; it notes its protocol calls.
class TestModule : public InputModuleBase
{
public:
    using Super = InputModuleBase;
    bool wants = true;
    int32_t ticks = 0;
    void Process() override { Note("process"); }
    bool ShouldActivateModule() override { return Super::ShouldActivateModule() && wants; }
    void ActivateModule() override { Note("activate"); }
    void DeactivateModule() override { Note("deactivate"); }
    void UpdateModule() override { ++ticks; }
    bool IsPointerOverGameObject(int32_t pointerId) override { return pointerId == 3; }
    void Note(const char* what) { UITest::Calls().push_back(std::string(wants ? "eager" : "idle") + ":" + what); }
};

const Managed::Class* RecorderClass()
{
    static const Managed::Class* s_Class = [] {
        VivovEngine::UI::RegisterUIPackageClasses();
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        const Managed::Class* c = Managed::DefineClass<Recorder>(image, "UITests", "Recorder")
                                      .Implements(EventDispatch::HandlerInterface(HandlerKind::PointerClick))
                                      .Implements(EventDispatch::HandlerInterface(HandlerKind::PointerDown))
                                      .Implements(EventDispatch::HandlerInterface(HandlerKind::Move))
                                      .Implements(EventDispatch::HandlerInterface(HandlerKind::Select))
                                      .Implements(EventDispatch::HandlerInterface(HandlerKind::Deselect))
                                      .Method("OnPointerClick", &Recorder::OnPointerClick)
                                      .Method("OnPointerDown", &Recorder::OnPointerDown)
                                      .Method("OnMoveEvent", &Recorder::OnMoveEvent)
                                      .Method("OnSelect", &Recorder::OnSelect)
                                      .Method("OnDeselect", &Recorder::OnDeselect)
                                      .Get();
        Managed::DefineClass<Thrower>(image, "UITests", "Thrower").Method("OnPointerClick", &Thrower::Throw);
        Managed::DefineClass<TestModule>(image, "UITests", "TestModule");
        return c;
    }();
    return s_Class;
}

class EventDispatchTest : public UITest::Fixture
{
protected:
    void SetUp() override
    {
        RecorderClass();
        UITest::Fixture::SetUp();
    }
    Recorder* AddRecorder(UiObject* go)
    {
        return static_cast<Recorder*>(AddScript(go, RecorderClass()));
    }
    PointerData* Pointer() { return PointerData::Create(nullptr); }
};

TEST_F(EventDispatchTest, DeliveryReachesEveryEnabledHandlerOfTheKindAndSkipsTheRest)
{
    UiObject* go = Make("target");
    AddRecorder(go);
    Recorder* disabled = AddRecorder(go);
    disabled->set_enabled(false);
    AddScript(go, Managed::ManagedClassOf<Thrower>::Get());
    AddRecorder(go);
    UiObject* inactive = Make("inactive");
    AddRecorder(inactive);
    inactive->SetActive(false);

    UITest::LogCapture log;
    EXPECT_TRUE(EventDispatch::Deliver(go, Pointer(), EventDispatch::pointerClickHandler()));
    EXPECT_EQ(UITest::Calls(), (std::vector<std::string>{"target:click", "target:throw", "target:click"}))
        << "the disabled recorder is skipped; the failing one does not stop the last";
    EXPECT_EQ(UITest::ExceptionCount(log, "InvalidOperationException"), 1u);

    UITest::Calls().clear();
    EXPECT_FALSE(EventDispatch::Deliver(inactive, Pointer(), EventDispatch::pointerClickHandler()));
    EXPECT_FALSE(EventDispatch::Deliver(nullptr, Pointer(), EventDispatch::pointerClickHandler()));
    EXPECT_FALSE(EventDispatch::Deliver(Make("plain"), Pointer(), EventDispatch::pointerClickHandler()));
    EXPECT_TRUE(UITest::Calls().empty());
}

TEST_F(EventDispatchTest, TheThrowerAloneStillCountsAsHandled)
{
    UiObject* go = Make("only");
    AddScript(go, Managed::ManagedClassOf<Thrower>::Get());
    UITest::LogCapture log;
    EXPECT_TRUE(EventDispatch::Deliver(go, Pointer(), EventDispatch::pointerClickHandler()));
    EXPECT_EQ(UITest::ExceptionCount(log, "InvalidOperationException"), 1u);
}

TEST_F(EventDispatchTest, AWrongRecordIsLoggedPerHandlerAndCallsNothing)
{
    UiObject* go = Make("mover");
    AddRecorder(go);
    AddRecorder(go);
    UITest::LogCapture log;
    EXPECT_TRUE(EventDispatch::Deliver(go, Pointer(), EventDispatch::moveHandler()));
    EXPECT_TRUE(UITest::Calls().empty());
    EXPECT_EQ(UITest::ExceptionCount(log, "ArgumentException"), 2u);
    EXPECT_THROW(EventDispatch::ValidateEventData<PointerData>(MoveEventData::Create(nullptr)), Managed::ManagedThrow);
}

TEST_F(EventDispatchTest, BubblingStopsAtTheFirstObjectWithAHandler)
{
    UiObject* top = Make("top");
    UiObject* parent = Make("parent");
    UiObject* child = Make("child");
    Parent(parent, top);
    Parent(child, parent);
    AddRecorder(top);
    AddRecorder(parent);

    EXPECT_EQ(EventDispatch::DeliverUpHierarchy(child, Pointer(), EventDispatch::pointerDownHandler()), parent);
    EXPECT_EQ(UITest::Calls(), (std::vector<std::string>{"parent:down"}));
    EXPECT_EQ(EventDispatch::FindHandler(child, HandlerKind::PointerDown), parent);
    EXPECT_EQ(EventDispatch::FindHandler(parent, HandlerKind::PointerDown), parent);
    EXPECT_EQ(EventDispatch::FindHandler(child, HandlerKind::Scroll), nullptr);
    EXPECT_EQ(EventDispatch::FindHandler(nullptr, HandlerKind::PointerDown), nullptr);
    EXPECT_EQ(UITest::Calls().size(), 1u) << "finding calls nothing";
}

TEST_F(EventDispatchTest, PressRecordsKeepThePreviousPressOnlyForANewObject)
{
    PointerData* p = Pointer();
    UiObject* a = Make("a");
    UiObject* b = Make("b");
    p->set_pointerPress(a);
    p->set_pointerPress(a);
    EXPECT_EQ(p->lastPress, nullptr);
    p->set_pointerPress(b);
    EXPECT_EQ(p->lastPress, a);
    EXPECT_EQ(p->pointerId, -1);
    EXPECT_TRUE(p->useDragThreshold);
    EXPECT_EQ(p->pressEventCamera(), nullptr) << "no raycaster behind the press hit";
}

TEST_F(EventDispatchTest, TheFirstEnabledSystemIsCurrentAndSelectionIsAnnouncedOnce)
{
    UiObject* first = Make("first");
    UiObject* second = Make("second");
    auto* one = first->AddComponent<EventSystem>();
    auto* two = second->AddComponent<EventSystem>();
    EXPECT_EQ(EventSystem::current(), one);
    one->set_enabled(false);
    EXPECT_EQ(EventSystem::current(), two);
    one->set_enabled(true);
    EventSystem::set_current(one);
    EXPECT_EQ(EventSystem::current(), one);

    UiObject* a = Make("a");
    UiObject* b = Make("b");
    AddRecorder(a);
    AddRecorder(b);
    one->SetSelectedGameObject(a);
    one->SetSelectedGameObject(a);
    one->SetSelectedGameObject(b);
    EXPECT_EQ(UITest::Calls(), (std::vector<std::string>{"a:select", "a:deselect", "b:select"}));
    EXPECT_EQ(one->currentSelectedGameObject(), b);

    // A deselect handler that selects again: logged, dropped, and the outer change completes.
    UITest::Calls().clear();
    s_Reselect = a;
    UITest::LogCapture log;
    one->SetSelectedGameObject(nullptr);
    s_Reselect = nullptr;
    EXPECT_EQ(log.Count("while already selecting"), 1u);
    EXPECT_EQ(one->currentSelectedGameObject(), nullptr);
    EXPECT_FALSE(one->alreadySelecting());
    EXPECT_FALSE(one->IsPointerOverGameObject()) << "no input module";
}

TEST_F(EventDispatchTest, TheCurrentSystemSwitchesModulesAndProcessesFromTheNextFrame)
{
    UiObject* go = Make("events");
    auto* system = go->AddComponent<EventSystem>();
    auto* first = static_cast<TestModule*>(AddScript(go, Managed::ManagedClassOf<TestModule>::Get()));
    auto* second = static_cast<TestModule*>(AddScript(go, Managed::ManagedClassOf<TestModule>::Get()));
    first->wants = false;
    UITest::Calls().clear();
    Frames().Frame();
    EXPECT_EQ(system->currentInputModule(), second);
    EXPECT_EQ(UITest::Calls(), (std::vector<std::string>{"eager:activate"})) << "no processing in the frame of the change";
    Frames().Frame();
    EXPECT_EQ(UITest::Calls().back(), "eager:process");
    EXPECT_EQ(first->ticks, 2);
    EXPECT_TRUE(system->IsPointerOverGameObject(3));
    EXPECT_FALSE(system->IsPointerOverGameObject(1));

    // The first module starts to want activation: it takes over at once, processing a frame later.
    UITest::Calls().clear();
    first->wants = true;
    second->wants = false;
    Frames().Frame();
    EXPECT_EQ(UITest::Calls(), (std::vector<std::string>{"idle:deactivate", "eager:activate"}));
    EXPECT_EQ(system->currentInputModule(), first);
    Frames().Frame();
    EXPECT_EQ(UITest::Calls().back(), "eager:process");

    // A second enabled system stays idle; disabling the first hands it the current role.
    UiObject* other = Make("other");
    auto* spare = other->AddComponent<EventSystem>();
    EXPECT_EQ(EventSystem::current(), system);
    UITest::Calls().clear();
    system->set_enabled(false);
    EXPECT_EQ(UITest::Calls(), (std::vector<std::string>{"eager:deactivate"}));
    EXPECT_EQ(system->currentInputModule(), nullptr);
    EXPECT_EQ(EventSystem::current(), spare);
}

TEST(RaycastOrder, HitsCompareByPriorityLayerOrderDepthDistanceAndIndex)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        RaycastResult a, b;
        int expected;
    };
    auto hit = [](int order, int depth, float distance, float index) {
        RaycastResult r;
        r.sortingOrder = order;
        r.depth = depth;
        r.distance = distance;
        r.index = index;
        return r;
    };
    const Case cases[] = {
        {"greater sorting order first", hit(2, 0, 9, 0), hit(1, 0, 0, 0), -1},
        {"greater depth first", hit(0, 1, 9, 1), hit(0, 3, 0, 0), 1},
        {"smaller distance first", hit(0, 0, 1, 5), hit(0, 0, 2, 0), -1},
        {"NaN distance first", hit(0, 0, nan, 5), hit(0, 0, 2, 0), -1},
        {"smaller index last", hit(0, 0, 1, 3), hit(0, 0, 1, 2), 1},
        {"equal", hit(0, 0, nan, 1), hit(0, 0, nan, 1), 0},
    };
    for (const Case& c : cases)
    {
        const int got = EventSystem::RaycastComparer(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.what;
    }
}
} // namespace
