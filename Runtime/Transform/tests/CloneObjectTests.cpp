// Object cloning: whole hierarchies, references remapped inside the copy, names, parents with and
// without kept world poses, clones destroyed while awakening and hierarchies larger than the small
// fixed buffers.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Transform/tests/BehaviourTestSupport.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
// Stand-ins of the serialization layer for the one cloned class that has state of its own.
void CopyState(Object& source, Object& clone)
{
    if (source.GetType() != &NativeType::Skybox)
        return;
    TestSkybox& from = static_cast<TestSkybox&>(source);
    TestSkybox& to = static_cast<TestSkybox&>(clone);
    to.executionOrder = from.executionOrder;
    to.targetID = from.targetID;
    to.SetEnabled(from.GetEnabled());
}

void RemapReferences(Object& clone, int32_t (*remap)(void*, int32_t), void* userData)
{
    if (clone.GetType() == &NativeType::Skybox)
        static_cast<TestSkybox&>(clone).targetID = remap(userData, static_cast<TestSkybox&>(clone).targetID);
}

class CloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloneHooks hooks;
        hooks.copySerializedState = &CopyState;
        hooks.remapReferences = &RemapReferences;
        SetCloneHooks(hooks);
    }
    void TearDown() override
    {
        g_OnBehaviourAwake = nullptr;
        SetCloneHooks(CloneHooks());
        for (int32_t id : m_IDs)
            if (Object* o = InstanceIDMap::Find(id))
                DestroyWithoutChecks(o);
    }
    GameObject* Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* go = MakeGameObject(name, parent);
        if (parent == nullptr)
            m_IDs.push_back(go->GetInstanceID());
        return go;
    }
    void Keep(Object* clone)
    {
        if (Transform* t = clone != nullptr ? (clone->IsDerivedFrom(&NativeType::GameObject) ? static_cast<GameObject*>(clone)->QueryTransform()
                                                                                            : static_cast<Vivov::Component*>(clone)->GetGameObject()->QueryTransform())
                                            : nullptr)
            m_IDs.push_back(t->GetRoot()->GetGameObject()->GetInstanceID());
    }
    std::vector<int32_t> m_IDs;
};

TEST_F(CloneTest, ComponentCloneCopiesTheHierarchyAndRemapsInnerReferences)
{
    GameObject* outside = Make("Outside");
    GameObject* root = Make("Enemy");
    GameObject* arm = Make("Arm", root->QueryTransform());
    GameObject* hand = Make("Hand", arm->QueryTransform());
    TestSkybox* brain = static_cast<TestSkybox*>(AttachComponentWithoutChecks(*root, &NativeType::Skybox));
    TestSkybox* grip = static_cast<TestSkybox*>(AttachComponentWithoutChecks(*hand, &NativeType::Skybox));
    brain->targetID = hand->GetInstanceID();
    grip->targetID = outside->GetInstanceID();
    grip->executionOrder = 7;

    Object* result = CloneObject(*brain);
    Keep(result);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->IsDerivedFrom(&NativeType::Skybox));
    TestSkybox* brainCopy = static_cast<TestSkybox*>(result);
    EXPECT_NE(brainCopy, brain);
    GameObject* rootCopy = brainCopy->GetGameObject();
    EXPECT_STREQ(rootCopy->GetName(), "Enemy(Clone)");
    Transform* rootT = rootCopy->QueryTransform();
    ASSERT_EQ(rootT->GetChildCount(), 1);
    Transform* armT = rootT->GetChild(0);
    ASSERT_EQ(armT->GetChildCount(), 1);
    GameObject* handCopy = armT->GetChild(0)->GetGameObject();
    EXPECT_STREQ(armT->GetGameObject()->GetName(), "Arm");
    EXPECT_NE(handCopy, hand);
    EXPECT_EQ(CheckHierarchyInvariants(*rootT), "");
    EXPECT_EQ(rootT->GetParent(), nullptr);

    EXPECT_EQ(brainCopy->targetID, handCopy->GetInstanceID()) << "a reference inside the copied set points at the copy";
    TestSkybox* gripCopy = handCopy->QueryComponent<TestSkybox>();
    ASSERT_NE(gripCopy, nullptr);
    EXPECT_EQ(gripCopy->targetID, outside->GetInstanceID()) << "a reference outside keeps pointing at the source";
    EXPECT_EQ(gripCopy->executionOrder, 7);
    EXPECT_TRUE(gripCopy->IsAddedToManager()) << "clones register with their update lists when awakened";
    EXPECT_TRUE(rootCopy->IsActive());
}

TEST_F(CloneTest, NamesGainOneSuffixPerClone)
{
    GameObject* enemy = Make("Enemy");
    Object* first = CloneObject(*enemy);
    Keep(first);
    Object* second = CloneObject(*first);
    Keep(second);
    EXPECT_STREQ(first->GetName(), "Enemy(Clone)");
    EXPECT_STREQ(second->GetName(), "Enemy(Clone)(Clone)");
}

TEST_F(CloneTest, ParentWithAndWithoutKeptWorldPose)
{
    GameObject* parent = Make("Parent");
    Transform* pt = parent->QueryTransform();
    pt->SetPosition(Vector3f(10, 0, 0));
    pt->SetLocalScale(Vector3f(2, 2, 2));
    GameObject* source = Make("Source");
    Transform* st = source->QueryTransform();
    st->SetPosition(Vector3f(1, 2, 3));
    const Vector3f world = st->GetPosition();

    GameObject* kept = static_cast<GameObject*>(CloneObject(*source, *pt, true));
    ASSERT_NE(kept, nullptr);
    Transform* kt = kept->QueryTransform();
    EXPECT_EQ(kt->GetParent(), pt);
    EXPECT_NEAR(kt->GetPosition().x, world.x, 1e-5);
    EXPECT_NEAR(kt->GetPosition().y, world.y, 1e-5);
    EXPECT_NEAR(kt->GetPosition().z, world.z, 1e-5);
    EXPECT_NEAR(kt->GetLocalScale().x, 0.5f, 1e-6);

    GameObject* local = static_cast<GameObject*>(CloneObject(*source, *pt, false));
    ASSERT_NE(local, nullptr);
    Transform* lt = local->QueryTransform();
    EXPECT_EQ(lt->GetLocalPosition(), st->GetLocalPosition());
    EXPECT_NEAR(lt->GetPosition().x, 10.0f + 2.0f * 1.0f, 1e-5);
    ASSERT_EQ(pt->GetChildCount(), 2);
    EXPECT_EQ(CheckHierarchyInvariants(*pt), "");
}

TEST_F(CloneTest, CloneUnderAParentInTheSourcesOwnTree)
{
    GameObject* root = Make("Root");
    GameObject* a = Make("A", root->QueryTransform());
    Make("A1", a->QueryTransform());
    Make("B", root->QueryTransform());
    Object* clone = CloneObject(*a, *root->QueryTransform(), false);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(root->QueryTransform()->GetChildCount(), 3);
    EXPECT_EQ(CheckHierarchyInvariants(*root->QueryTransform()), "");
}

TEST_F(CloneTest, PersistentParentIsRefused)
{
    GameObject* parent = Make("Parent");
    GameObject* source = Make("Source");
    Object::SetIsPersistent(parent->QueryTransform(), true);
    LogCapture log;
    Object* clone = CloneObject(*source, *parent->QueryTransform(), true);
    Object::SetIsPersistent(parent->QueryTransform(), false);
    Keep(clone);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(log.Contains("Cannot instantiate objects with a parent which is persistent. New object will be created without a parent."));
    EXPECT_EQ(static_cast<GameObject*>(clone)->QueryTransform()->GetParent(), nullptr);
}

TEST_F(CloneTest, CloneDestroyedWhileAwakeningGivesNull)
{
    GameObject* source = Make("Doomed");
    AttachComponentWithoutChecks(*source, &NativeType::Skybox);
    g_OnBehaviourAwake = [](Behaviour* b, int32_t mode) {
        if (mode == 4 && std::string(b->GetName()).find("(Clone)") != std::string::npos)
            DestroyWithoutChecks(b->GetGameObject());
    };
    const size_t before = Object::GetLoadedObjectCount();
    EXPECT_EQ(CloneObject(*source), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
}

TEST_F(CloneTest, InstantiateSetsThePose)
{
    GameObject* source = Make("Source");
    const Quaternionf turn(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    Object* clone = InstantiateObject(*source, Vector3f(4, 5, 6), turn);
    Keep(clone);
    ASSERT_NE(clone, nullptr);
    Transform* t = static_cast<GameObject*>(clone)->QueryTransform();
    EXPECT_EQ(t->GetPosition(), Vector3f(4, 5, 6));
    EXPECT_NEAR(t->GetRotation().y, turn.y, 1e-6);
}

TEST_F(CloneTest, LargeHierarchy)
{
    GameObject* root = Make("Root");
    Transform* parent = root->QueryTransform();
    for (int i = 0; i < 299; ++i)
    {
        GameObject* go = Make("Node", (i % 3 == 0) ? root->QueryTransform() : parent);
        parent = go->QueryTransform();
    }
    Object* clone = CloneObject(*root);
    Keep(clone);
    ASSERT_NE(clone, nullptr);
    Transform* t = static_cast<GameObject*>(clone)->QueryTransform();
    EXPECT_EQ(t->CountSubtree(), 300u);
    EXPECT_EQ(CheckHierarchyInvariants(*t), "");
}
} // namespace
