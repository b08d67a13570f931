// The framework's UI components: the index stepper stepped by clicks delivered through the UI
// event system, the status panel showing the platform details service's record, and the localised
// UI text and language layout of a German and an English table.
// vivov: own unit

#include <gtest/gtest.h>

#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "game/framework/core/LocalizedTexts.h"
#include "game/framework/interaction/SmallTimers.h"
#include "game/framework/interaction/StatusPanel.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "game/services/ServicesRegistration.h"
#include "game/services/core/PlatformDetails.h"
#include "game/services/proxies/UiEventProxies.h"
#include "game/services/text/Localization.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/RectTransform.h"
#include "scripting/engine/UI/EventDispatch.h"
#include "scripting/engine/UI/Selectable.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/StateKitFSM.h"

using namespace GameFramework;
using VivovEngine::Vector2;
using VivovEngine::UI::Text;
using VivovEngine::EventSystems::EventDispatch;
using VivovEngine::EventSystems::PointerData;

namespace
{
class UiComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FrameworkTest::InstallFakes();
        GameServices::RegisterServicesClasses();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyWorldObject(*it);
        GameServices::Localization::Reset();
        GameServices::PlatformDetailsService::Instance = nullptr;
    }
    VivovEngine::GameObject* MakeRect(const char* name)
    {
        const char* classes[] = {"RectTransform", nullptr};
        ::GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, classes);
        m_Objects.push_back(go);
        return FrameworkTest::WrapObject(go);
    }
    void Pump() { FrameworkTest::Frame(m_Frames, 0.02); }
    template<class T>
    T* Add(VivovEngine::GameObject* go)
    {
        return static_cast<T*>(go->AddComponent(Managed::ManagedClassOf<T>::Get()->GetTypeObject()));
    }

    WorldFrames m_Frames;
    std::vector<::GameObject*> m_Objects;
};

std::vector<std::string> s_Stepper;

TEST_F(UiComponentTest, AClickDeliveredThroughTheEventSystemStepsTheIndex)
{
    VivovEngine::GameObject* go = MakeRect("stepper");
    auto* rect = static_cast<VivovEngine::RectTransform*>(go->transform());
    rect->set_sizeDelta(Vector2{100, 20});
    rect->set_position(VivovEngine::Vector3{200, 100, 0});
    // The label under the stepper takes the touch; the click bubbles up to the stepper.
    VivovEngine::GameObject* label = MakeRect("label");
    label->transform()->SetParent(go->transform(), false);
    auto* stepper = Add<IndexStepper>(go);
    Pump();
    ASSERT_NE(stepper->rect, nullptr) << go->transform()->GetClass()->GetFullName();
    stepper->SetCount(3);
    stepper->Changed = IndexStepper::ChangedHandler::Create(+[](int32_t i, Managed::ManagedObject*) {
        s_Stepper.push_back("index " + std::to_string(i));
    });
    stepper->Clicked = IndexStepper::ClickedHandler::Create(+[](IndexStepper*) { s_Stepper.push_back("middle"); });
    s_Stepper.clear();

    struct Case
    {
        float fraction;  // of the width from the left edge
        const char* expected;
    } cases[] = {
        {0.90f, "index 1"},
        {0.10f, "index 0"},
        {0.10f, "index 2"},  // wraps from 0 to the last
        {0.50f, "middle"},
        {0.85f, "middle"},   // exactly at the edge zone is still the middle
        {0.99f, "index 0"},  // wraps from the last to 0
    };
    PointerData* click = PointerData::Create(nullptr);
    for (const Case& c : cases)
    {
        s_Stepper.clear();
        click->position = Vector2{150 + 100 * c.fraction, 95};
        EXPECT_EQ(EventDispatch::DeliverUpHierarchy(label, click, EventDispatch::pointerClickHandler()), go);
        ASSERT_EQ(s_Stepper.size(), 1u) << c.fraction;
        EXPECT_EQ(s_Stepper[0], c.expected) << c.fraction;
    }

    // A stepper behind the screen ray's origin: the point misses its plane and nothing happens.
    rect->set_position(VivovEngine::Vector3{200, 100, -500});
    s_Stepper.clear();
    EventDispatch::Deliver(go, click, EventDispatch::pointerClickHandler());
    EXPECT_TRUE(s_Stepper.empty());
}

std::string LocalDate(int64_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

TEST_F(UiComponentTest, TheStatusPanelShowsTheServiceRecordOrItsError)
{
    VivovEngine::GameObject* panelObject = MakeRect("panel");
    auto* panel = Add<StatusPanel>(panelObject);
    Text* texts[6];
    const char* names[6] = {"first", "flag", "firstDate", "secondDate", "error", "errorFlag"};
    for (int i = 0; i < 6; ++i)
    {
        VivovEngine::GameObject* child = MakeRect(names[i]);
        texts[i] = Add<Text>(child);
        texts[i]->set_text(Managed::String::New("old"));
    }
    panel->FirstText = texts[0];
    panel->FlagText = texts[1];
    panel->FirstDateText = texts[2];
    panel->SecondDateText = texts[3];
    panel->ErrorText = texts[4];
    panel->ErrorFlagText = texts[5];
    panel->RequestButton = Add<VivovEngine::UI::Button>(MakeRect("request"));
    auto shown = [&](int i) { return Managed::ToUTF8(texts[i]->text()); };

    // A record kept from an earlier run: the service answers at once, without reporting.
    GameServices::PlatformDetailsService* service = GameServices::PlatformDetailsService::Create();
    service->details = GameServices::PlatformDetails::Create(Managed::String::New("a=1&b=2"), true, 0, 60);
    panel->Request();
    EXPECT_TRUE(panel->RequestButton->interactable());
    EXPECT_FALSE(service->reportEnabled);
    EXPECT_EQ(shown(0), "a=1&b=2");
    EXPECT_EQ(shown(1), "True");
    EXPECT_EQ(shown(2), LocalDate(0));
    EXPECT_EQ(shown(3), LocalDate(60));
    EXPECT_EQ(shown(4), "old");

    // An error record: logged, shown in the error texts, the others keep what they showed.
    service->details = GameServices::PlatformDetails::CreateError(Managed::String::New("no service"), true);
    WorldLogCapture log;
    panel->Request();
    EXPECT_EQ(log.Count("no service"), 2u) << "two requests, two subscriptions";
    EXPECT_EQ(shown(4), "no service");
    EXPECT_EQ(shown(5), "True");
    EXPECT_EQ(shown(0), "a=1&b=2");

    panel->ClearTexts();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(shown(i), "") << names[i];
}

LanguageLayoutEntry* LayoutEntry(const char16_t* language, int32_t size, float spacing, float x, float y)
{
    auto* e = Managed::New<LanguageLayoutEntry>();
    e->language = GameServices::LanguageFromName(language);
    e->fontSize = size;
    e->lineSpacing = spacing;
    e->x = x;
    e->y = y;
    return e;
}

TEST_F(UiComponentTest, LocalisedTextAndLayoutFollowTheCurrentLanguage)
{
    GameServices::LanguageTable* german = FrameworkTest::MakeLanguageTable("German", {{"title", "Hallo"}});
    GameServices::LanguageTable* english = FrameworkTest::MakeLanguageTable("English", {{"title", "Hello"}, {"farewell", "Bye"}});
    struct Case
    {
        GameServices::LanguageTable* current;
        const char* text;
        int32_t size;
        float spacing;
        Vector2 position;
    } cases[] = {
        {german, "Hallo", 24, 0.9f, {3, 4}},  // the second German entry overrides the first
        {english, "Hello", 30, 1.1f, {7, 8}},
    };
    for (const Case& c : cases)
    {
        GameServices::Localization::UseTables(c.current, english);
        VivovEngine::GameObject* go = MakeRect("title");
        auto* text = Add<Text>(go);
        auto* localized = Add<LocalizedUIText>(go);
        localized->key = Managed::String::New("title");
        auto* layout = Add<LanguageLayout>(go);
        layout->entries->Add(LayoutEntry(u"German", 20, 0.8f, 1, 2));
        layout->entries->Add(LayoutEntry(u"English", 30, 1.1f, 7, 8));
        layout->entries->Add(LayoutEntry(u"German", 24, 0.9f, 3, 4));
        Pump();
        EXPECT_EQ(localized->target, text) << "the text of its own object, fetched when it wakes";
        EXPECT_EQ(Managed::ToUTF8(text->text()), c.text);
        EXPECT_EQ(text->fontSize(), c.size);
        EXPECT_FLOAT_EQ(text->lineSpacing(), c.spacing);
        const Vector2 at = static_cast<VivovEngine::RectTransform*>(go->transform())->anchoredPosition();
        EXPECT_FLOAT_EQ(at.x, c.position.x);
        EXPECT_FLOAT_EQ(at.y, c.position.y);

        localized->SetKey(Managed::String::New("farewell"));
        EXPECT_EQ(Managed::ToUTF8(text->text()), "Bye") << "a new key applies at once, from the fallback here";
        localized->SetKey(Managed::String::New("missing"));
        EXPECT_EQ(Managed::ToUTF8(text->text()), "Bye") << "a key without text changes nothing";
        EXPECT_EQ(Managed::ToUTF8(localized->Key()), "missing");
        VivovEngine::Object::DestroyImmediate(text);
        localized->SetKey(Managed::String::New("title"));  // a destroyed target is skipped
    }
}
TEST_F(UiComponentTest, AClickedButtonReachesTheStateMachinesThroughTheirClickProxy)
{
    StateKit::RegisterStateMachineClasses();
    VivovEngine::GameObject* go = MakeRect("button");
    auto* button = Add<VivovEngine::UI::Button>(go);
    auto* machine = go->AddComponent<StateKit::StateKitFSM>();
    machine->get_Fsm()->m_HandleUiEvents = 1;
    GameServices::UiEventProxyInstaller::AddUiEventProxies(machine);
    auto* proxy = go->GetComponent<GameServices::UiClickProxy>();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->button, button);

    StateKit::Fsm::get_EventData()->m_SentByGameObject = nullptr;
    EventDispatch::Deliver(go, PointerData::Create(nullptr), EventDispatch::pointerClickHandler());
    EXPECT_EQ(StateKit::Fsm::get_EventData()->m_SentByGameObject, go) << "the proxy sent the click event";
}
} // namespace
