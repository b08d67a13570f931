// Game object queries: tags and the main camera, component searches, descriptions and paths.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/Transform/tests/BehaviourTestSupport.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
class QueryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (int32_t id : m_IDs)
            if (Object* o = InstanceIDMap::Find(id))
                DestroyWithoutChecks(o);
    }
    GameObject* Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* go = MakeGameObject(name, parent);
        m_IDs.push_back(go->GetInstanceID());
        return go;
    }
    // A camera stand-in: the Camera class has no code in this system, so it is made directly.
    TestCamera* AddCamera(GameObject& go, bool enabled)
    {
        TestCamera* c = static_cast<TestCamera*>(ProduceNativeObject<TestCamera>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(c);
        c->SetEnabled(enabled);
        go.AddComponentInternal(c);
        return c;
    }
    std::vector<int32_t> m_IDs;
};

TEST_F(QueryTest, MainCameraIsTheFirstEnabledCameraOfATaggedGameObject)
{
    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject* off = Make("Off");
    GameObject* on = Make("On");
    GameObject* untagged = Make("Untagged");
    AddCamera(*untagged, true);
    AddCamera(*off, false);
    TestCamera* wanted = AddCamera(*on, true);
    off->SetTag(kMainCameraTag);
    on->SetTag(kMainCameraTag);
    EXPECT_EQ(FindMainCamera(), wanted);
    EXPECT_EQ(FindFirstActiveWithTag(kMainCameraTag), off);
    dynamic_array<GameObject*> all(kMemTempAlloc);
    FindAllActiveWithTag(kMainCameraTag, all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], on);
    EXPECT_EQ(FindFirstActiveWithTag(0), nullptr) << "untagged objects are not in the tagged list";
}

TEST_F(QueryTest, TagNamesForScripts)
{
    ScriptError error;
    EXPECT_EQ(TagFromNameForScript("", &error), -1);
    EXPECT_EQ(error.kind, ScriptError::kArgumentException);
    EXPECT_STREQ(error.message.c_str(), "Tag: tag name is null or empty.");
    EXPECT_EQ(TagFromNameForScript("Nonexistent", &error), -1);
    EXPECT_EQ(error.kind, ScriptError::kEngineException);
    EXPECT_STREQ(error.message.c_str(), "Tag: Nonexistent is not defined.");
    LogCapture log;
    EXPECT_EQ(TagFromNameLogged("Nonexistent", nullptr), -1);
    EXPECT_TRUE(log.Contains("Tag: Nonexistent is not defined."));
}

TEST_F(QueryTest, ComponentSearchesInParentsAndChildren)
{
    GameObject* root = Make("Root");
    GameObject* arm = Make("Arm", root->QueryTransform());
    GameObject* hand = Make("Hand", arm->QueryTransform());
    GameObject* other = Make("Other", root->QueryTransform());
    Vivov::Component* rootBody = AttachComponentWithoutChecks(*root, &NativeType::Rigidbody);
    Vivov::Component* handBody = AttachComponentWithoutChecks(*hand, &NativeType::Rigidbody);
    Vivov::Component* otherBody = AttachComponentWithoutChecks(*other, &NativeType::Rigidbody);
    EXPECT_EQ(FindComponentInParents(*hand, &NativeType::Rigidbody), handBody);
    EXPECT_EQ(FindComponentInParents(*arm, &NativeType::Rigidbody), rootBody);
    EXPECT_EQ(FindComponentInParents(*arm, &NativeType::MeshFilter), nullptr);

    arm->SetActive(false);
    dynamic_array<Vivov::Component*> found(kMemTempAlloc);
    CollectComponentsInChildren(*root, false, &NativeType::Rigidbody, found);
    ASSERT_EQ(found.size(), 2u) << "the inactive arm and its hand are skipped";
    EXPECT_EQ(found[0], rootBody);
    EXPECT_EQ(found[1], otherBody);
    found.clear();
    CollectComponentsInChildren(*root, true, &NativeType::Rigidbody, found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1], handBody);
    EXPECT_EQ(CountComponentsInRange(*root, &NativeType::Component), 2);
}

TEST_F(QueryTest, DescriptionsAndPaths)
{
    GameObject* root = Make("Root");
    GameObject* arm = Make("Arm", root->QueryTransform());
    GameObject* crate = Make("Crate", arm->QueryTransform());
    Vivov::Component* box = AttachComponentWithoutChecks(*crate, &NativeType::BoxCollider);
    EXPECT_STREQ(DescribeObject(box).c_str(), "Crate (VivovEngine.BoxCollider)");
    EXPECT_STREQ(DescribeObject(nullptr).c_str(), "null");
    EXPECT_STREQ(HierarchyPathOf(root).c_str(), "Root");
    EXPECT_STREQ(HierarchyPathOf(box).c_str(), "Root/Arm/Crate");
    EXPECT_STREQ(SceneHierarchyPathText(box).c_str(), "Scene hierarchy path \"Root/Arm/Crate\"");
    EXPECT_STREQ(SceneHierarchyPathText(nullptr).c_str(), "");
    EXPECT_EQ(TransformOfObject(box), crate->QueryTransform());
}
} // namespace
