// Tree queries, path searches, relative paths, wake-up into scenes and the component-interest hooks.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
class TransformTree : public ::testing::Test
{
protected:
    // Root
    //   A (inactive)
    //     B
    //   A
    //     B2 -> named "B"
    //       C
    //   Ab
    void SetUp() override
    {
        root = MakeTransform("Root");
        a1 = MakeTransform("A", root);
        b1 = MakeTransform("B", a1);
        a2 = MakeTransform("A", root);
        b2 = MakeTransform("B", a2);
        c = MakeTransform("C", b2);
        ab = MakeTransform("Ab", root);
    }
    void TearDown() override { DestroyForTest(root); }
    Transform *root, *a1, *b1, *a2, *b2, *c, *ab;
};
} // namespace

TEST_F(TransformTree, QueriesOfTheTree)
{
    EXPECT_EQ(c->GetRoot(), root);
    EXPECT_EQ(c->GetDepth(), 3);
    EXPECT_EQ(root->GetDepth(), 0);
    EXPECT_TRUE(c->IsChildOf(*c));
    EXPECT_TRUE(c->IsChildOf(*root));
    EXPECT_FALSE(root->IsChildOf(*c));
    EXPECT_EQ(root->CountSubtree(), 7u);
    EXPECT_EQ(root->GetSiblingIndex(), 0);
    EXPECT_EQ(ab->GetSiblingIndex(), 2);
    EXPECT_EQ(root->FindChild(c), root->GetChildCount());
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(a2->GetLastDescendantSlot()), c->GetTransformIndexInternal());
    EXPECT_EQ(root->GetHierarchyCount(), 7);
}

TEST_F(TransformTree, RelativePathSearch)
{
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "", false), root);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*a1, "..", false), root);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "..", false), nullptr);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "../B", false), nullptr);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*b1, "../../Ab", false), ab);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "A/B/C", false), c);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "A/B", false), b1);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "Ab", false), ab);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "A", false), a1);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "Abc", false), nullptr);

    a1->GetGameObject()->SetActive(false);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "A", true), a2);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "A/B", true), b2);
    b2->GetGameObject()->SetActive(false);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(*root, "A/B/C", true), c) << "only the first segment is filtered";
}

TEST_F(TransformTree, ActivePathSearch)
{
    EXPECT_EQ(FindActiveTransformWithPath("/Root"), root);
    EXPECT_EQ(FindActiveTransformWithPath("/Root/Ab"), ab);
    EXPECT_EQ(FindActiveTransformWithPath("Ab"), ab);
    EXPECT_EQ(FindActiveTransformWithPath("/Ab"), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("/"), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("RootX/Y"), nullptr);
    root->GetGameObject()->SetActive(false);
    EXPECT_EQ(FindActiveTransformWithPath("/Root"), nullptr);
}

TEST_F(TransformTree, RelativePaths)
{
    EXPECT_EQ(std::string(Transform::BuildRelativePath(*c, c).c_str()), "");
    EXPECT_EQ(std::string(Transform::BuildRelativePath(*c, root).c_str()), "A/B/C");
    EXPECT_EQ(std::string(Transform::BuildRelativePath(*c, nullptr).c_str()), "Root/A/B/C");
}

TEST(TransformScenes, WakingRootsJoinTheDesignatedScene)
{
    TestScenes scenes;
    scenes.SetSceneForNewRoots(scenes.Second());
    Transform* t = MakeTransform("T");
    Transform* child = MakeTransform("C", t);
    // C woke as a root and joined the list; attaching it under T took it out again.
    ASSERT_EQ(scenes.Roots(scenes.Second()).size(), 1u);
    EXPECT_EQ(scenes.Roots(scenes.Second())[0], t);
    EXPECT_EQ(t->GetScene(), scenes.Second());
    EXPECT_EQ(t->GetGameObject()->GetSceneHandle(), 2);
    EXPECT_EQ(scenes.sceneChanges.front(), "T:none->second");
    // Attaching stopped C from being a root.
    EXPECT_EQ(child->GetOwnScene(), nullptr);
    EXPECT_EQ(child->GetScene(), scenes.Second());
    t->UnlinkFromSceneRootList();
    EXPECT_EQ(t->GetGameObject()->GetSceneHandle(), 1) << "falls back to the current scene";
    DestroyForTest(t);
}

namespace
{
int g_TypedCalls = 0;
void CountTyped(const TransformAccess*, uint32_t n) { g_TypedCalls += static_cast<int>(n); }
} // namespace

TEST(TransformInterest, ComponentsBringTheirClassSystems)
{
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch::Handle h = d.RegisterSystemForType("renderers", &NativeType::MeshRenderer, 4, &CountTyped);
    Transform* p = MakeTransform("P");
    Transform* t = MakeTransform("T");
    Vivov::Component* r = AddComponent(*t->GetGameObject(), &NativeType::MeshRenderer, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    g_TypedCalls = 0;
    ASSERT_TRUE(t->SetParent(p));
    EXPECT_EQ(g_TypedCalls, 1);
    t->GetGameObject()->RemoveComponentAtIndex(t->GetGameObject()->GetComponentIndex(r));
    DeleteObject(r);
    g_TypedCalls = 0;
    ASSERT_TRUE(t->SetParent(nullptr));
    EXPECT_EQ(g_TypedCalls, 0);
    d.UnregisterSystem(&h);
    DestroyForTest(p);
    DestroyForTest(t);
}
