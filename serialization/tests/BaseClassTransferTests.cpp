// Game objects, components and transforms through the transfer kinds.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/tests/SerializationTestSupport.h"

namespace
{
GameObject* MakeGameObject(const char* name)
{
    const char* names[] = {"Transform", nullptr};
    return CreateNamedGameObject(name, names);
}
} // namespace

TEST(BaseClassTransfers, GameObjectAndTransformTypeTrees)
{
    GameObject* go = MakeGameObject("tree");
    ASSERT_NE(nullptr, go);
    TypeTree tree;
    BuildObjectTypeTree(*go, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("GameObject", root.TypeName());
    EXPECT_EQ(GameObject::kTransferVersion, root.GetNode().m_Version);
    EXPECT_STREQ("vector", root.FindByPath("m_Component").TypeName());
    EXPECT_EQ(GameObject::kComponentListMetaFlags | kAnyChildAlignsFlag | kAlignAfterFlag, root.FindByPath("m_Component").GetNode().m_MetaFlag);
    EXPECT_STREQ("PPtr<Component>", root.FindByPath("m_Component.Array.data.component").TypeName());
    EXPECT_STREQ("string", root.FindByPath("m_Name").TypeName());
    EXPECT_STREQ("UInt16", root.FindByPath("m_Tag").TypeName());
    EXPECT_STREQ("bool", root.FindByPath("m_IsActive").TypeName());

    Transform* t = go->QueryComponent<Transform>();
    ASSERT_NE(nullptr, t);
    BuildObjectTypeTree(*t, tree, 0);
    root = tree.Root();
    EXPECT_STREQ("Transform", root.TypeName());
    EXPECT_STREQ("PPtr<GameObject>", root.FindByPath("m_GameObject").TypeName());
    EXPECT_STREQ("Quaternionf", root.FindByPath("m_LocalRotation").TypeName());
    EXPECT_STREQ("Vector3f", root.FindByPath("m_LocalPosition").TypeName());
    EXPECT_STREQ("PPtr<Transform>", root.FindByPath("m_Father").TypeName());

    // Scene links are left out under option 0x4000.
    BuildObjectTypeTree(*t, tree, kSkipSceneLinks);
    EXPECT_TRUE(tree.Root().FindByPath("m_GameObject").IsNull());
    EXPECT_TRUE(tree.Root().FindByPath("m_Father").IsNull());
}

TEST(BaseClassTransfers, CopyObjectFieldsBetweenTransformsKeepsTheOwner)
{
    GameObject* a = MakeGameObject("a");
    GameObject* b = MakeGameObject("b");
    Transform* ta = a->QueryComponent<Transform>();
    Transform* tb = b->QueryComponent<Transform>();
    ta->SetLocalPosition(Vector3f(1, 2, 3));
    CopyObjectFields(*ta, *tb);
    EXPECT_EQ(Vector3f(1, 2, 3), tb->GetLocalPosition());
    EXPECT_EQ(b, tb->GetGameObject());
}

TEST(BaseClassTransfers, CollectorFollowsComponentsAndOwners)
{
    GameObject* go = MakeGameObject("collected");
    Transform* t = go->QueryComponent<Transform>();
    std::set<int32_t> ids;
    CollectReferencedObjects(*t, ids);
    EXPECT_EQ((std::set<int32_t>{go->GetInstanceID(), t->GetInstanceID()}), ids);
}
