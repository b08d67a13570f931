// Behaviours: the registration rule, execution order and the safe iteration of the update lists.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Transform/tests/BehaviourTestSupport.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override { BehaviourCalls().clear(); }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyWithoutChecks(go);
        BehaviourCalls().clear();
    }

    template<class T>
    T* Add(const char* name, int32_t order = 0, bool active = true)
    {
        GameObject* go = MakeGameObject(name);
        if (!active)
            go->SetActive(false);
        m_Objects.push_back(go);
        T* b = static_cast<T*>(AttachComponentWithoutChecks(*go, TypeOf<T>()));
        b->executionOrder = order;
        // The order is read when the behaviour enters its lists: re-enter with the wanted order.
        if (b->IsAddedToManager())
        {
            b->SetEnabled(false);
            b->SetEnabled(true);
        }
        return b;
    }

    std::vector<std::string> Tick()
    {
        BehaviourCalls().clear();
        GetBehaviourManager().Update();
        return BehaviourCalls();
    }

    std::vector<GameObject*> m_Objects;
};

typedef std::vector<std::string> Calls;

TEST_F(BehaviourTest, RegistrationFollowsEnabledAndActiveState)
{
    TestSkybox* b = Add<TestSkybox>("A", 0, false);
    EXPECT_FALSE(b->IsAddedToManager());
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_FALSE(b->IsAddedToManager()) << "enabling on an inactive game object does not register";
    b->GetGameObject()->SetActive(true);
    EXPECT_TRUE(b->IsAddedToManager()) << "activation registers through the awake path";
    EXPECT_EQ(Tick(), Calls({"A:Update"}));
    b->GetGameObject()->SetActive(false);
    EXPECT_FALSE(b->IsAddedToManager());
    EXPECT_TRUE(Tick().empty());
}

TEST_F(BehaviourTest, SetEnabledWithTheCurrentValueDoesNothingEvenWhenStale)
{
    TestSkybox* b = Add<TestSkybox>("A");
    ASSERT_TRUE(b->IsAddedToManager());
    b->UpdateEnabledState(false); // registration now out of date with the state
    const int adds = b->addCount;
    b->SetEnabled(true);
    EXPECT_FALSE(b->IsAddedToManager());
    EXPECT_EQ(b->addCount, adds);
}

TEST_F(BehaviourTest, ExecutionOrderThenInsertionOrderAndStableAcrossFrames)
{
    Add<TestSkybox>("Late", 5);
    Add<TestSkybox>("First", -10);
    Add<TestSkybox>("Zero1", 0);
    Add<TestSkybox>("Zero2", 0);
    const Calls expected{"First:Update", "Zero1:Update", "Zero2:Update", "Late:Update"};
    EXPECT_EQ(Tick(), expected);
    EXPECT_EQ(Tick(), expected);
}

TEST_F(BehaviourTest, DisablingDuringTheTick)
{
    TestSkybox* a = Add<TestSkybox>("A");
    TestSkybox* b = Add<TestSkybox>("B");
    TestSkybox* c = Add<TestSkybox>("C");
    a->onUpdate = [&] { a->SetEnabled(false); c->SetEnabled(false); };
    EXPECT_EQ(Tick(), Calls({"A:Update", "B:Update"}));
    EXPECT_FALSE(a->updateNode.IsLinked());
    EXPECT_FALSE(c->updateNode.IsLinked());
    EXPECT_EQ(Tick(), Calls({"B:Update"}));
    (void)b;
}

TEST_F(BehaviourTest, EnabledDuringTheTickRunsFromTheNextTick)
{
    TestSkybox* a = Add<TestSkybox>("A");
    TestSkybox* late = Add<TestSkybox>("New", 100);
    late->SetEnabled(false);
    TestSkybox* early = Add<TestSkybox>("Early", -100);
    early->SetEnabled(false);
    a->onUpdate = [&] { late->SetEnabled(true); early->SetEnabled(true); a->onUpdate = nullptr; };
    EXPECT_EQ(Tick(), Calls({"A:Update"}));
    EXPECT_EQ(Tick(), Calls({"Early:Update", "A:Update", "New:Update"}));
}

TEST_F(BehaviourTest, DisableAndReEnableBeforeItsTurnSkipsOneTickAndMovesToTheBack)
{
    TestSkybox* a = Add<TestSkybox>("A");
    TestSkybox* b = Add<TestSkybox>("B");
    Add<TestSkybox>("C");
    a->onUpdate = [&] { b->SetEnabled(false); b->SetEnabled(true); a->onUpdate = nullptr; };
    EXPECT_EQ(Tick(), Calls({"A:Update", "C:Update"}));
    EXPECT_EQ(Tick(), Calls({"A:Update", "C:Update", "B:Update"}));
}

TEST_F(BehaviourTest, DestroyingAnotherBehaviourDuringTheTick)
{
    TestSkybox* a = Add<TestSkybox>("A");
    TestSkybox* b = Add<TestSkybox>("B");
    GameObject* bObject = b->GetGameObject();
    a->onUpdate = [&] {
        DestroyIfAllowed(bObject, false);
        a->onUpdate = nullptr;
    };
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), bObject));
    EXPECT_EQ(Tick(), Calls({"A:Update"}));
    EXPECT_EQ(Tick(), Calls({"A:Update"}));
}

TEST_F(BehaviourTest, EachManagerCallsItsOwnOperation)
{
    Add<TestSkybox>("A");
    BehaviourCalls().clear();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(BehaviourCalls(), Calls({"A:FixedUpdate", "A:LateUpdate"}));
}

TEST_F(BehaviourTest, AnEmptyTickOnlyMerges)
{
    EXPECT_TRUE(Tick().empty());
    EXPECT_EQ(GetBehaviourManager().CountPending(), 0u);
}

TEST_F(BehaviourTest, DestroyingAComponentOfAnActiveGameObjectDeactivatesItFirst)
{
    TestSkybox* a = Add<TestSkybox>("A");
    ASSERT_TRUE(a->IsAddedToManager());
    DestroyIfAllowed(a, false);
    EXPECT_TRUE(Tick().empty());
}

} // namespace
