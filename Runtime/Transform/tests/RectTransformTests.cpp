// Rect transforms: geometry inside the parent rectangle, the 10-ULP setter rule, folding transform
// moves into the anchored position, dimension messages children-first, removal messages, world
// placement and smart defaults from sprites.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/tests/BehaviourTestSupport.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

using UI::RectTransform;

namespace
{
typedef TestComponent<&NativeType::SpriteRenderer> TestSpriteRenderer;

float Ulps(float v, int n)
{
    int32_t i;
    std::memcpy(&i, &v, sizeof(i));
    i += n;
    std::memcpy(&v, &i, sizeof(v));
    return v;
}

class RectTransformTest : public ::testing::Test
{
protected:
    void SetUp() override { RectMessages().clear(); }
    void TearDown() override
    {
        for (int32_t id : m_IDs)
            if (Object* o = InstanceIDMap::Find(id))
                DestroyWithoutChecks(o);
        SetRectTransformHooks(RectTransformHooks());
        RectMessages().clear();
    }
    // A game object with a rect transform (and a listener for the rect messages) under `parent`.
    RectTransform* Make(const char* name, Transform* parent = nullptr, bool listen = true)
    {
        const char* names[] = {"RectTransform", nullptr};
        GameObject* go = CreateNamedGameObject(name, names);
        m_IDs.push_back(go->GetInstanceID());
        if (listen)
            AttachComponentWithoutChecks(*go, &NativeType::FlareLayer);
        RectTransform* rt = go->QueryComponent<RectTransform>();
        if (parent != nullptr)
            rt->SetParent(parent, Transform::kLocalPositionStays);
        return rt;
    }
    Transform* MakePlain(const char* name)
    {
        GameObject* go = MakeGameObject(name);
        m_IDs.push_back(go->GetInstanceID());
        return go->QueryTransform();
    }
    std::vector<int32_t> m_IDs;
};

void ExpectRect(const RectTransform::Rect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

TEST(RectTransformUlps, TenUnitsInTheLastPlace)
{
    struct Case
    {
        float a, b;
        bool equal;
    } cases[] = {
        {1.0f, 1.0f, true},
        {1.0f, Ulps(1.0f, 10), true},
        {1.0f, Ulps(1.0f, 11), false},
        {-1.0f, Ulps(-1.0f, 10), true},
        {0.0f, -0.0f, true},
        {Ulps(0.0f, 1), Ulps(-0.0f, 1), false}, // smallest opposite-signed values differ
        {100.0f, 100.5f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareApproximately10Ulps(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST_F(RectTransformTest, DefaultChildFillsTheMiddleOfItsParent)
{
    RectTransform* parent = Make("Parent");
    ExpectRect(parent->GetRect(), -50, -50, 100, 100);
    RectTransform* child = Make("Child", parent);
    const Vector3f p = child->GetLocalPosition();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    ExpectRect(child->GetRect(), -50, -50, 100, 100);
}

TEST_F(RectTransformTest, StretchedChildTakesTheParentRectangle)
{
    RectTransform* parent = Make("Parent");
    parent->SetSizeDelta(Vector2f(200, 100));
    RectTransform* child = Make("Child", parent);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));
    ExpectRect(child->GetRect(), -100, -50, 200, 100);
    child->SetPivot(Vector2f(0, 0));
    child->SetAnchoredPosition(Vector2f(3, 4));
    ExpectRect(child->GetRect(), 0, 0, 200, 100);
    const Vector3f p = child->GetLocalPosition();
    EXPECT_FLOAT_EQ(p.x, -100.0f + 3.0f);
    EXPECT_FLOAT_EQ(p.y, -50.0f + 4.0f);
}

TEST_F(RectTransformTest, SetterWithinTenUlpsChangesNothing)
{
    RectTransform* rt = Make("R");
    ASSERT_TRUE(rt->SetAnchoredPosition(Vector2f(7.0f, 7.0f)));
    RectMessages().clear();
    EXPECT_FALSE(rt->SetAnchoredPosition(Vector2f(Ulps(7.0f, 5), 7.0f)));
    EXPECT_EQ(rt->GetAnchoredPosition().x, 7.0f);
    EXPECT_TRUE(RectMessages().empty());
    EXPECT_TRUE(rt->SetSizeDelta(Vector2f(10.0f, 10.0f)));
    EXPECT_EQ(RectMessages(), (std::vector<std::string>{"R:OnRectTransformDimensionsChange"}));
}

TEST_F(RectTransformTest, DirectMovesFoldIntoTheAnchoredPosition)
{
    RectTransform* parent = Make("Parent");
    RectTransform* rt = Make("R", parent);
    rt->SetAnchoredPosition(Vector2f(5, 6));
    const Vector3f p = rt->GetLocalPosition();
    rt->SetLocalPosition(Vector3f(p.x + 10.0f, p.y, p.z));
    const Vector2f a = rt->GetAnchoredPosition();
    EXPECT_FLOAT_EQ(a.x, 15.0f);
    EXPECT_FLOAT_EQ(a.y, 6.0f);

    rt->SetLocalPosition(Vector3f(p.x, p.y + 1.0f, p.z));
    UpdateChangedRectTransforms();
    EXPECT_FLOAT_EQ(rt->GetAnchoredPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(rt->GetAnchoredPosition().y, 7.0f);
}

TEST_F(RectTransformTest, ParentResizeTellsChangedChildrenFirst)
{
    RectTransform* parent = Make("Parent");
    RectTransform* stretched = Make("Stretched", parent);
    stretched->SetAnchorMin(Vector2f(0, 0));
    stretched->SetAnchorMax(Vector2f(1, 1));
    RectTransform* grandchild = Make("Grandchild", stretched);
    grandchild->SetAnchorMax(Vector2f(1, 1));
    RectTransform* fixed = Make("Fixed", parent);
    RectTransform* underFixed = Make("UnderFixed", fixed);
    underFixed->SetAnchorMax(Vector2f(1, 1));
    RectMessages().clear();
    ASSERT_TRUE(parent->SetSizeDelta(Vector2f(300, 300)));
    EXPECT_EQ(RectMessages(), (std::vector<std::string>{"Grandchild:OnRectTransformDimensionsChange",
                                                        "Stretched:OnRectTransformDimensionsChange",
                                                        "Parent:OnRectTransformDimensionsChange"}));
}

TEST_F(RectTransformTest, PlainTransformParentGivesAnEmptyParentRectangle)
{
    Transform* plain = MakePlain("Plain");
    RectTransform* rt = Make("R", plain);
    rt->SetAnchoredPosition(Vector2f(12, -3));
    const Vector3f p = rt->GetLocalPosition();
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, -3.0f);
}

TEST_F(RectTransformTest, RemovalMessageOnlyInModeOne)
{
    RectTransform* parent = Make("Parent");
    Make("Child", parent);
    RectMessages().clear();
    parent->Deactivate(2);
    EXPECT_TRUE(RectMessages().empty());
    parent->Deactivate(1);
    EXPECT_EQ(RectMessages(), (std::vector<std::string>{"Parent:OnRectTransformRemoved", "Child:OnRectTransformRemoved"}));
}

TEST_F(RectTransformTest, WorldPlacementSurvivesAReparent)
{
    RectTransform* a = Make("A");
    a->SetSizeDelta(Vector2f(400, 300));
    RectTransform* b = Make("B");
    b->SetLocalPosition(Vector3f(30, 40, 0));
    RectTransform* child = Make("Child", a);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(-20, -20));
    Vector3f world;
    Vector2f size;
    child->SaveWorldPlacement(world, size);
    EXPECT_FLOAT_EQ(size.x, 380.0f);
    child->SetParent(b, Transform::kLocalPositionStays);
    child->RestoreWorldPlacement(world, size, true);
    const RectTransform::Rect r = child->GetRect();
    EXPECT_FLOAT_EQ(r.width, 380.0f);
    EXPECT_FLOAT_EQ(r.height, 280.0f);
    const Vector3f now = child->GetPosition();
    EXPECT_NEAR(now.x, world.x, 1e-4);
    EXPECT_NEAR(now.y, world.y, 1e-4);
}

struct SpriteCase
{
    bool hasSprite;
    float width, height, pixelsPerUnit;
    Vector2f sizeDelta;
};
SpriteCase g_Sprite;

bool GetSprite(Vivov::Component*, float& w, float& h, float& ppu, Vector3f& centre, Vector3f& extent)
{
    w = g_Sprite.width;
    h = g_Sprite.height;
    ppu = g_Sprite.pixelsPerUnit;
    centre = Vector3f(0.5f, 0.25f, 0.0f);
    extent = Vector3f(1.0f, 0.5f, 0.0f);
    return g_Sprite.hasSprite;
}

TEST_F(RectTransformTest, SmartDefaultsFromTheSprite)
{
    const SpriteCase cases[] = {
        {false, 0, 0, 0, Vector2f(1, 1)},
        {true, 200, 100, 100, Vector2f(2, 1)},
        {true, 200, 100, 0, Vector2f(1, 1)}, // no usable pixels-per-unit: a defined size, not infinity
    };
    RectTransformHooks hooks;
    hooks.getSprite = &GetSprite;
    SetRectTransformHooks(hooks);
    RectTransform* rt = Make("Sprite");
    rt->ResetWithSmartDefaults();
    EXPECT_EQ(rt->GetSizeDelta(), Vector2f(100, 100)) << "no sprite renderer: nothing changes";
    TestSpriteRenderer* renderer = static_cast<TestSpriteRenderer*>(ProduceNativeObject<TestSpriteRenderer>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(renderer);
    rt->GetGameObject()->AddComponentInternal(renderer);
    for (const SpriteCase& c : cases)
    {
        g_Sprite = c;
        rt->SetSizeDelta(Vector2f(100, 100));
        rt->ResetWithSmartDefaults();
        EXPECT_EQ(rt->GetSizeDelta(), c.sizeDelta) << c.pixelsPerUnit;
    }
    g_Sprite = cases[1];
    rt->ResetWithSmartDefaults();
    EXPECT_FLOAT_EQ(rt->GetPivot().x, -(0.5f - 1.0f) / 200.0f);
    EXPECT_FLOAT_EQ(rt->GetPivot().y, -(0.25f - 0.5f) / 100.0f);
}

TEST_F(RectTransformTest, DestroyedByADimensionMessageStopsTheCascade)
{
    RectTransform* parent = Make("Parent");
    RectTransform* child = Make("Child", parent);
    child->SetAnchorMax(Vector2f(1, 1));
    RectTransform* sibling = Make("Sibling", parent);
    sibling->SetAnchorMax(Vector2f(1, 1));
    const int32_t parentID = parent->GetGameObject()->GetInstanceID();
    // The first child to hear of the resize destroys the whole tree, its parent included.
    g_OnRectMessage = [parentID](Object*) {
        if (Object* o = InstanceIDMap::Find(parentID))
            DestroyWithoutChecks(o);
    };
    RectMessages().clear();
    parent->SetSizeDelta(Vector2f(10, 10));
    g_OnRectMessage = nullptr;
    EXPECT_EQ(RectMessages(), (std::vector<std::string>{"Child:OnRectTransformDimensionsChange"}));
    EXPECT_EQ(InstanceIDMap::Find(parentID), nullptr);
}
} // namespace

namespace
{
int g_Reapplied = 0;

TEST_F(RectTransformTest, AnimatedPropertiesReapplyDrivenPropertiesOnlyOnChange)
{
    RectTransformHooks hooks;
    hooks.reapplyDrivenProperties = [](RectTransform*) { ++g_Reapplied; };
    SetRectTransformHooks(hooks);
    RectTransform* rt = Make("Animated");
    const RectTransformAnimatedProperty* all = GetRectTransformAnimatedProperties();
    EXPECT_STREQ(all[0].name, "m_LocalPosition.z");
    EXPECT_STREQ(all[10].name, "m_Pivot.y");
    const RectTransformAnimatedProperty* width = FindRectTransformAnimatedProperty("m_SizeDelta.x");
    ASSERT_NE(width, nullptr);
    g_Reapplied = 0;
    width->set(*rt, 40.0f);
    EXPECT_EQ(rt->GetSizeDelta(), Vector2f(40.0f, 100.0f));
    EXPECT_EQ(width->get(*rt), 40.0f);
    EXPECT_EQ(g_Reapplied, 1);
    width->set(*rt, 40.0f);
    EXPECT_EQ(g_Reapplied, 1) << "no change, no re-apply";
    const RectTransformAnimatedProperty* z = FindRectTransformAnimatedProperty("m_LocalPosition.z");
    z->set(*rt, 5.0f);
    EXPECT_EQ(rt->GetLocalPosition().z, 5.0f);
    EXPECT_EQ(FindRectTransformAnimatedProperty("m_Rect.x"), nullptr);
}
} // namespace
