// Text and button behaviour and the screen-point conversions of rect transforms.
// vivov: own unit

#include <gtest/gtest.h>

#include "platform/managed/Registration.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/RectTransform.h"
#include "scripting/engine/UI/EventDispatch.h"
#include "scripting/engine/UI/RectTransformUtility.h"
#include "scripting/engine/UI/Selectable.h"
#include "scripting/engine/UI/tests/UITestSupport.h"

using namespace VivovEngine;
using EventSystems::EventDispatch;
using EventSystems::PointerData;

namespace
{
class ControlTest : public UITest::Fixture
{
};

int s_Clicks = 0;
void CountClick() { ++s_Clicks; }

TEST_F(ControlTest, TextSettersMarkOnlyRealChanges)
{
    VivovEngine::GameObject* go = MakeRect("label");
    auto* text = go->AddComponent<UI::Text>();
    EXPECT_EQ(text->fontSize(), 14);
    EXPECT_FLOAT_EQ(text->lineSpacing(), 1.0f);
    EXPECT_EQ(Managed::ToUTF8(text->text()), "");
    struct Step
    {
        const char* what;
        void (*apply)(UI::Text*);
        bool dirty;
    };
    const Step steps[] = {
        {"same size", [](UI::Text* t) { t->set_fontSize(14); }, false},
        {"new size", [](UI::Text* t) { t->set_fontSize(20); }, true},
        {"same spacing", [](UI::Text* t) { t->set_lineSpacing(1.0f); }, false},
        {"new spacing", [](UI::Text* t) { t->set_lineSpacing(1.25f); }, true},
        {"empty over empty", [](UI::Text* t) { t->set_text(nullptr); }, false},
        {"a text", [](UI::Text* t) { t->set_text(Managed::String::New("Hallo")); }, true},
        {"the same text", [](UI::Text* t) { t->set_text(Managed::String::New("Hallo")); }, false},
        {"null clears", [](UI::Text* t) { t->set_text(nullptr); }, true},
    };
    for (const Step& s : steps)
    {
        text->m_GeometryDirty = false;
        s.apply(text);
        EXPECT_EQ(text->m_GeometryDirty, s.dirty) << s.what;
    }
    EXPECT_EQ(Managed::ToUTF8(text->text()), "") << "null is stored as the empty text";
    text->set_enabled(false);
    text->m_GeometryDirty = false;
    text->set_fontSize(30);
    EXPECT_EQ(text->fontSize(), 30);
    EXPECT_FALSE(text->m_GeometryDirty) << "an inactive graphic marks nothing";
}

TEST_F(ControlTest, AButtonClicksForThePrimaryPointerWhileActiveAndInteractable)
{
    VivovEngine::GameObject* go = Make("button");
    auto* button = go->AddComponent<UI::Button>();
    button->onClick()->AddListener(Events::VivovEventCallback::Create(&CountClick));
    s_Clicks = 0;
    PointerData* left = PointerData::Create(nullptr);
    PointerData* right = PointerData::Create(nullptr);
    right->button = 1;

    EXPECT_TRUE(EventDispatch::Deliver(go, left, EventDispatch::pointerClickHandler()));
    EventDispatch::Deliver(go, right, EventDispatch::pointerClickHandler());
    EXPECT_EQ(s_Clicks, 1);
    button->set_interactable(false);
    EventDispatch::Deliver(go, left, EventDispatch::pointerClickHandler());
    EXPECT_EQ(s_Clicks, 1) << "not interactable";
    button->set_interactable(true);
    button->set_enabled(false);
    button->Press();
    EXPECT_EQ(s_Clicks, 1) << "disabled";
    EXPECT_FALSE(UI::Selectable::allSelectables()->Contains(button));
}

TEST_F(ControlTest, AScreenPointMapsOntoTheRectanglePlaneOrMisses)
{
    VivovEngine::GameObject* go = MakeRect("panel");
    VivovEngine::Transform* t = go->transform();
    t->set_position(Vector3{100, 50, 0});
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRect(static_cast<RectTransform*>(t), Vector2{130, 40},
                                                                   nullptr, local));
    EXPECT_NEAR(local.x, 30, 1e-4f);
    EXPECT_NEAR(local.y, -10, 1e-4f);

    // Behind the ray's origin.
    t->set_rotation(Quaternion::identity());
    t->set_position(Vector3{0, 0, -200});
    Vector3 world;
    EXPECT_FALSE(RectTransformUtility::ScreenPointToWorldPointInRect(static_cast<RectTransform*>(t), Vector2{1, 2},
                                                                    nullptr, world));
    EXPECT_EQ(world.z, 0.0f);
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRect(static_cast<RectTransform*>(t), Vector2{130, 40},
                                                                    nullptr, local));
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 0.0f);
    EXPECT_EQ(RectTransformUtility::WorldToScreenPoint(nullptr, Vector3{5, 6, 7}).x, 5.0f);
}
} // namespace
