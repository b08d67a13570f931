// Game objects: component queries, activation order, active lists, layer and tag, messages, and the
// component base's owner handling.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
std::vector<std::string> Filter(const std::vector<std::string>& journal, const std::string& what)
{
    std::vector<std::string> out;
    for (const std::string& s : journal)
        if (s.find(what) != std::string::npos)
            out.push_back(s);
    return out;
}

bool InList(GameObject::ActiveList& list, GameObject* go)
{
    for (GameObject::ActiveListNode* n = list.head.next; n != &list.head; n = n->next)
        if (n->owner == go)
            return true;
    return false;
}

GameObject* LastIn(GameObject::ActiveList& list)
{
    return list.head.previous != &list.head ? list.head.previous->owner : nullptr;
}

class GameObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        g_OnTestMessage = nullptr;
    }
    void TearDown() override
    {
        g_OnTestMessage = nullptr;
        for (GameObject* go : m_Objects)
            DestroyForTest(go);
    }
    GameObject* Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* go = MakeGameObject(name, parent);
        if (parent == nullptr)
            m_Objects.push_back(go);
        return go;
    }
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(GameObjects, QueriesUseTheClassRanges)
{
    GameObject* go = Make("G");
    Vivov::Component* box = AddComponent(*go, &NativeType::BoxCollider, nullptr, nullptr);
    Vivov::Component* mesh = AddComponent(*go, &NativeType::MeshCollider, nullptr, nullptr);
    EXPECT_EQ(go->GetComponentCount(), 3);
    EXPECT_EQ(go->QueryComponentByType(&NativeType::Collider), box);
    EXPECT_EQ(go->QueryComponentExactType(&NativeType::MeshCollider), mesh);
    EXPECT_EQ(go->QueryComponentExactType(&NativeType::Collider), nullptr);
    EXPECT_EQ(go->QueryComponentByType(&NativeType::Component), go->GetComponentPtrAtIndex(0));
    EXPECT_EQ(go->GetComponentIndex(mesh), 2);
    EXPECT_EQ(go->GetComponentIndex(nullptr), -1);
}

TEST_F(GameObjects, LayersAndTags)
{
    GameObject* go = Make("G");
    LogCapture log;
    go->SetLayer(31);
    EXPECT_EQ(go->GetLayer(), 31u);
    go->SetLayer(32);
    EXPECT_EQ(go->GetLayer(), 31u);
    EXPECT_TRUE(log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));

    GameObject* other = Make("Other");
    go->SetTag(5);
    EXPECT_TRUE(InList(GameObject::GetTaggedActiveList(), go));
    EXPECT_FALSE(InList(GameObject::GetUntaggedActiveList(), go));
    go->SetTag(0);
    EXPECT_FALSE(InList(GameObject::GetTaggedActiveList(), go));
    EXPECT_EQ(LastIn(GameObject::GetUntaggedActiveList()), go) << "rejoins at the end";
    (void)other;
}

TEST_F(GameObjects, ActivationAwakensDescendantsFirstAndDeactivationReachesThemFirst)
{
    GameObject* parent = Make("Parent");
    GameObject* child = Make("Child", parent->QueryComponent<Transform>());
    GameObject* grandchild = Make("Grandchild", child->QueryComponent<Transform>());
    for (GameObject* go : {parent, child, grandchild})
        AddComponent(*go, &NativeType::BoxCollider, nullptr, nullptr);

    Journal().clear();
    parent->SetActive(false);
    EXPECT_EQ(Filter(Journal(), "deactivate"),
              (std::vector<std::string>{"Grandchild:BoxCollider:deactivate0", "Child:BoxCollider:deactivate0", "Parent:BoxCollider:deactivate0"}));
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(InList(GameObject::GetUntaggedActiveList(), grandchild));

    // A child activated under an inactive parent only records its own flag.
    child->SetActive(false);
    Journal().clear();
    child->SetActive(true);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(Journal().empty());

    parent->SetActive(true);
    EXPECT_EQ(Filter(Journal(), "BoxCollider:awake"),
              (std::vector<std::string>{"Grandchild:BoxCollider:awake8", "Child:BoxCollider:awake8", "Parent:BoxCollider:awake8"}));
    EXPECT_TRUE(grandchild->IsActive());
    EXPECT_TRUE(InList(GameObject::GetUntaggedActiveList(), grandchild));
}

TEST_F(GameObjects, ReparentingUnderAnInactiveParentDeactivates)
{
    GameObject* inactive = Make("Inactive");
    inactive->SetActive(false);
    GameObject* go = Make("G");
    AddComponent(*go, &NativeType::BoxCollider, nullptr, nullptr);
    Journal().clear();
    go->QueryComponent<Transform>()->SetParent(inactive->QueryComponent<Transform>());
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), go));
    EXPECT_FALSE(go->IsActive());
    EXPECT_EQ(Filter(Journal(), "deactivate"), (std::vector<std::string>{"G:BoxCollider:deactivate0"}));
}

TEST_F(GameObjects, PersistentGameObjectsAreNeverActive)
{
    GameObject* go = Make("G");
    Object::SetIsPersistent(go, true);
    go->SetActive(false);
    go->SetIsActiveInternal(true);
    go->AwakeAfterLoad(3);
    EXPECT_FALSE(go->IsActive());
    Object::SetIsPersistent(go, false);
}

TEST_F(GameObjects, ActivationWhileBeingDestroyedIsRefused)
{
    GameObject* go = Make("G");
    go->SetActive(false);
    go->MarkWillBeDestroyed();
    LogCapture log;
    go->Activate();
    EXPECT_TRUE(log.Contains("GameObjects can not be made active when they are being destroyed."));
    EXPECT_FALSE(go->IsSelfActive());
}

// Without any script wrapper, a receiver that destroys the game object ends the delivery.
TEST_F(GameObjects, DeliveryStopsWhenAReceiverDestroysTheGameObject)
{
    GameObject* go = MakeGameObject("G");
    AddComponent(*go, &NativeType::MeshFilter, nullptr, nullptr);
    AddComponent(*go, &NativeType::BoxCollider, nullptr, nullptr);
    int deliveries = 0;
    g_OnTestMessage = [&](Object*, int) {
        ++deliveries;
        DestroyForTest(go);
    };
    MessageArgument argument;
    go->SendMessageAny(kOnLayersChanged, argument);
    EXPECT_EQ(deliveries, 1);
}

TEST_F(GameObjects, SendMessageDuringAForbiddenPhaseWarnsButDelivers)
{
    GameObject* go = Make("G");
    AddComponent(*go, &NativeType::MeshFilter, nullptr, nullptr);
    int deliveries = 0;
    g_OnTestMessage = [&](Object*, int) { ++deliveries; };
    const uint32_t old = SetDisallowedCallsMask(kDisallowSendMessage);
    LogCapture log;
    MessageArgument argument;
    go->SendMessageAny(kOnLayersChanged, argument);
    SetDisallowedCallsMask(old);
    EXPECT_TRUE(log.Contains("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"));
    EXPECT_EQ(deliveries, 1);
    EXPECT_TRUE(go->WillHandleMessage(kOnLayersChanged));
    EXPECT_FALSE(go->WillHandleMessage(kOnJointBreak));
}

TEST_F(GameObjects, SupportedMessagesAreTheOrOfTheComponents)
{
    GameObject* go = Make("G");
    TestMeshFilter* a = static_cast<TestMeshFilter*>(AddComponent(*go, &NativeType::MeshFilter, nullptr, nullptr));
    TestBoxCollider* b = static_cast<TestBoxCollider*>(AddComponent(*go, &NativeType::BoxCollider, nullptr, nullptr));
    a->supportedMessages = 1;
    b->supportedMessages = 4;
    go->UpdateSupportedMessages();
    EXPECT_EQ(go->GetSupportedMessages(), 5u);
    go->RemoveComponentAtIndex(go->GetComponentIndex(b));
    DeleteObject(b);
    EXPECT_EQ(go->GetSupportedMessages(), 1u);
}

TEST_F(GameObjects, ComponentsNameAndRepairThroughTheirOwner)
{
    Transform* loose = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_STREQ(loose->GetName(), "Transform");
    loose->SetName("ignored");
    EXPECT_STREQ(loose->GetName(), "Transform");
    MessageArgument argument;
    loose->SendMessageAny(kOnLayersChanged, argument);
    {
        LogCapture log;
        loose->SetEnabled(false);
        EXPECT_TRUE(log.Contains("Component of class 'Transform' does not support SetEnabled calls."));
    }
    DeleteObject(loose);

    GameObject* go = Make("Owner");
    Transform* t = go->QueryComponent<Transform>();
    EXPECT_STREQ(t->GetName(), "Owner");
    t->SetName("Renamed");
    EXPECT_STREQ(go->GetName(), "Renamed");

    // A component that names the game object but is not listed is appended and awoken.
    TestBoxCollider* box = static_cast<TestBoxCollider*>(
        Object::Produce(TypeOf<TestBoxCollider>(), TypeOf<TestBoxCollider>(), 0, kMemBaseObject, kCreateObjectDefault));
    box->SetGameObjectInternal(go);
    Journal().clear();
    LogCapture log;
    box->CheckConsistency();
    EXPECT_TRUE(log.Contains("CheckConsistency: GameObject does not reference component BoxCollider. Fixing."));
    EXPECT_EQ(go->GetComponentIndex(box), go->GetComponentCount() - 1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Renamed:BoxCollider:awake8"}));
}

TEST_F(GameObjects, ReplacingTheTransformKeepsTreeAndValues)
{
    GameObject* go = Make("G");
    Transform* old = go->QueryComponent<Transform>();
    Transform* child = MakeTransform("C", old);
    old->SetLocalPosition(Vector3f(1, 2, 3));
    Transform* replacement = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->ReplaceTransformComponent(replacement);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), replacement);
    EXPECT_EQ(child->GetParent(), replacement);
    EXPECT_EQ(replacement->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(CheckHierarchyInvariants(*replacement), "");
}
