// Serialized forms of game objects, components and transforms, and the repair passes after loading.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/Transform/tests/RecordingTransfer.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A game object read from a tape: component IDs, layer, name, tag, active.
GameObject* ReadGameObject(const std::vector<int32_t>& componentIDs, int storedVersion = 6)
{
    RecordingTransfer t;
    t.tape.push_back(static_cast<int64_t>(componentIDs.size()));
    for (int32_t id : componentIDs)
    {
        if (storedVersion <= 4)
            t.tape.push_back(int64_t(999)); // an old class identifier that means nothing
        t.tape.push_back(static_cast<int64_t>(id));
    }
    t.tape.push_back(int64_t(3));
    t.tape.push_back(std::string("Loaded"));
    t.tape.push_back(int64_t(0));
    t.tape.push_back(int64_t(0));
    t.storedVersion = storedVersion;
    t.StartReading();
    GameObject* go = Produce<GameObject>();
    go->Transfer(t);
    return go;
}

void Delete(GameObject* go)
{
    for (int i = 0; i < go->GetComponentCount(); ++i)
        go->GetComponentPtrAtIndex(i)->SetGameObjectInternal(nullptr);
    DeleteObject(go);
}

int CountTransforms(GameObject* go)
{
    int n = 0;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (::IsDerivedFrom(go->GetComponentTypeIndexAtIndex(i), TypeOf<Transform>()))
            ++n;
    return n;
}
} // namespace

TEST(SerializedForm, GameObjectFieldsInOrder)
{
    GameObject* go = MakeGameObject("G");
    go->SetLayer(4);
    RecordingTransfer w;
    go->Transfer(w);
    EXPECT_EQ(w.declaredVersion, 6);
    EXPECT_EQ(w.fields, (std::vector<std::string>{"m_Component/268435521", "align", "m_Layer/0", "m_Name/0", "m_Tag/0", "m_IsActive/0"}));
    RecordingTransfer noRefs;
    noRefs.flags = kTransferExcludeReferences;
    go->Transfer(noRefs);
    EXPECT_EQ(noRefs.fields.front(), "m_Layer/0");

    // Round trip into a fresh game object.
    w.StartReading();
    GameObject* copy = Produce<GameObject>();
    copy->Transfer(w);
    EXPECT_EQ(copy->GetLayer(), 4u);
    EXPECT_STREQ(copy->GetName(), "G");
    EXPECT_TRUE(copy->IsSelfActive());
    ASSERT_EQ(copy->GetComponentCount(), 1);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), go->GetComponentPtrAtIndex(0));
    Delete(copy);
    DestroyForTest(go);
}

TEST(SerializedForm, TransformFieldsInOrderWithLiveValues)
{
    Transform* p = MakeTransform("P");
    Transform* c = MakeTransform("C", p);
    c->SetLocalPosition(Vector3f(7, 8, 9));
    RecordingTransfer w;
    c->Transfer(w);
    EXPECT_EQ(w.fields, (std::vector<std::string>{"m_GameObject/65", "m_LocalRotation/0", "m_LocalPosition/0", "m_LocalScale/0",
                                                  "m_Children/65", "align", "m_Father/1"}));
    EXPECT_EQ(c->GetSerializedLocalPosition(), Vector3f(7, 8, 9));
    // Reading into the awake transform updates its storage.
    w.tape[1 + 4] = 1.5; // position x
    w.StartReading();
    c->Transfer(w);
    EXPECT_EQ(c->GetLocalPosition(), Vector3f(1.5f, 8, 9));
    EXPECT_EQ(c->GetParent(), p);
    DestroyForTest(p);
}

TEST(SerializedForm, DuplicateAndForeignEntriesAreDropped)
{
    GameObject* owner = MakeGameObject("Owner");
    Transform* foreign = owner->QueryComponent<Transform>();
    TestBoxCollider* box = Produce<TestBoxCollider>();
    Transform* t = Produce<Transform>();
    GameObject* go = ReadGameObject({t->GetInstanceID(), box->GetInstanceID(), box->GetInstanceID(), foreign->GetInstanceID()});
    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ(log.Count("Object GameObject (named 'Loaded') has multiple entries of the same BoxCollider component. Removing it!"), 1);
    EXPECT_TRUE(log.Contains("Component (Transform) has a broken GameObject reference. Fixing!"));
    EXPECT_TRUE(log.Contains("Component (Transform) added to multiple GameObjects! Removing it!"));
    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), t);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), box);
    EXPECT_EQ(foreign->GetGameObject(), owner);
    Delete(go);
    DeleteObject(box);
    DeleteObject(t);
    DestroyForTest(owner);
}

TEST(SerializedForm, UnresolvableReferencesWarnOnce)
{
    LogCapture log;
    GameObject* go = ReadGameObject({123456, 654322});
    EXPECT_EQ(log.Count("GameObject contains a component type that is not recognized"), 1);
    EXPECT_EQ(go->GetComponentCount(), 0);
    Delete(go);
}

TEST(SerializedForm, OldListsUseTheComponentsOwnClasses)
{
    TestBoxCollider* box = Produce<TestBoxCollider>();
    Transform* t = Produce<Transform>();
    GameObject* go = ReadGameObject({box->GetInstanceID(), t->GetInstanceID()}, 4);
    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(go->GetComponentTypeIndexAtIndex(0), NativeType::BoxCollider.typeIndex);
    EXPECT_EQ(go->GetComponentTypeIndexAtIndex(1), NativeType::Transform.typeIndex);
    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), t) << "the transform moves to the front";
    Delete(go);
    DeleteObject(box);
    DeleteObject(t);
}

TEST(SerializedForm, TwoTransformsMergeIntoOneThatStays)
{
    Transform* first = Produce<Transform>();
    Transform* second = Produce<Transform>();
    Transform* child = Produce<Transform>();
    child->SetParentInternal(second);
    second->GetChildrenInternal().push_back(child);
    TestBoxCollider* box = Produce<TestBoxCollider>();
    GameObject* go = ReadGameObject({box->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()});
    for (Object* o : std::initializer_list<Object*>{first, second, box})
        static_cast<Vivov::Component*>(o)->SetGameObjectInternal(go);
    LogCapture log;
    go->CheckConsistency();
    EXPECT_TRUE(log.Contains("GameObject has multiple Transform components! Merged into single one."));
    ASSERT_EQ(CountTransforms(go), 1);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), first);
    EXPECT_EQ(child->GetParent(), first);
    // The loser's own repair, run later by the loader, must not bring it back.
    second->CheckConsistency();
    first->CheckConsistency();
    EXPECT_EQ(CountTransforms(go), 1);
    {
        // Nor may its wake-up make it a root of the scene.
        TestScenes scenes;
        scenes.SetSceneForNewRoots(scenes.First());
        second->AwakeAfterLoad(0);
        EXPECT_TRUE(scenes.Roots(scenes.First()).empty());
        Transform::ReleaseHierarchy(*second);
    }
    Delete(go);
    child->SetParentInternal(nullptr);
    for (Object* o : std::initializer_list<Object*>{first, second, child, box})
        DeleteObject(o);
}

TEST(SerializedForm, PersistentGameObjectsKeepTheirTransforms)
{
    Transform* first = Produce<Transform>();
    Transform* second = Produce<Transform>();
    GameObject* go = ReadGameObject({first->GetInstanceID(), second->GetInstanceID()});
    Object::SetIsPersistent(go, true);
    LogCapture log;
    go->CheckConsistency();
    EXPECT_TRUE(log.Contains("Prefab has multiple Transform components! Removing them automatically would not be safe."));
    EXPECT_EQ(CountTransforms(go), 2);
    Object::SetIsPersistent(go, false);
    Delete(go);
    DeleteObject(first);
    DeleteObject(second);
}

TEST(SerializedForm, AMissingTransformIsAddedFirst)
{
    TestBoxCollider* box = Produce<TestBoxCollider>();
    GameObject* go = ReadGameObject({box->GetInstanceID()});
    box->SetGameObjectInternal(go);
    LogCapture log;
    go->CheckConsistency();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Transform component could not be found on game object. Adding one!");
    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_NE(dynamic_cast<Transform*>(go->GetComponentPtrAtIndex(0)), nullptr);
    Vivov::Component* added = go->GetComponentPtrAtIndex(0);
    Delete(go);
    DeleteObject(added);
    DeleteObject(box);
}

TEST(SerializedForm, TransformRepairsValuesAndChildLists)
{
    Transform* t = Produce<Transform>();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Quaternionf in;
        Quaternionf out;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 0, 0, 1.000001f}, {0, 0, 0, 1.000001f}},
        {{inf, 0, 0, 1}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        t->SetSerializedLocalValues(Vector3f(0, 0, 0), c.in, Vector3f(inf, 1, 1));
        t->CheckConsistency();
        EXPECT_EQ(t->GetSerializedLocalRotation(), c.out);
        EXPECT_EQ(t->GetSerializedLocalScale(), Vector3f(0, 1, 1));
    }

    Transform* a = Produce<Transform>();
    Transform* b = Produce<Transform>();
    a->SetParentInternal(t);
    b->SetParentInternal(t);
    dynamic_array<Transform*>& children = t->GetChildrenInternal();
    children.push_back(a);
    children.push_back(b);
    children.push_back(a);
    children.push_back(nullptr);
    LogCapture log;
    t->CheckConsistency();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], a);
    EXPECT_EQ(children[1], b);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent"), 1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child can't be loaded"), 1);

    Transform* orphan = Produce<Transform>();
    orphan->SetParentInternal(t);
    log.Clear();
    orphan->CheckConsistency();
    EXPECT_EQ(children.back(), orphan);
    EXPECT_TRUE(log.Messages().empty());

    for (Transform* x : {a, b, orphan})
        x->SetParentInternal(nullptr);
    children.clear();
    for (Transform* x : {t, a, b, orphan})
        DeleteObject(x);
}

TEST(SerializedForm, ResetOnAnAwakeTransformTouchesOnlyTheFields)
{
    Transform* t = MakeTransform("T");
    t->SetLocalPosition(Vector3f(3, 3, 3));
    t->SyncSerializedFromHierarchy();
    t->Reset();
    EXPECT_EQ(t->GetSerializedLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(3, 3, 3));
    DestroyForTest(t);
}
