// Game objects with transforms and components written to a file and loaded by a fresh persistent
// manager: the links between them (component lists, owners, parents, children) are stored as
// references and must come back pointing at the loaded objects, however the load is started.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/PersistentManager.h"
#include "serialization/tests/SerializationTestSupport.h"

namespace
{
// The scene written in every test:
//   root
//     a
//       a1
//     b
// Each game object holds its transform first and one plain component after it.
struct SceneNode
{
    const char* name;
    const char* parent; // null for the root
};
const SceneNode kScene[] = {{"root", nullptr}, {"a", "root"}, {"a1", "a"}, {"b", "root"}};

// What the test compares after loading, by game object name.
struct NodeShape
{
    std::string parent;
    std::vector<std::string> children;
};

class GameObjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vivov-gofile-XXXXXX";
        const char* dir = mkdtemp(pattern);
        m_Dir = dir != nullptr ? dir : "/tmp";
        NewManager();
    }
    void TearDown() override
    {
        DestroyEverything();
        SetPersistentManager(nullptr);
        delete m_Manager;
        DeleteFileOrDirectory(core::string(m_Dir.c_str()));
    }

    void NewManager()
    {
        if (m_Manager != nullptr)
        {
            DestroyEverything();
            SetPersistentManager(nullptr);
            delete m_Manager;
        }
        m_Manager = new PathNamePersistentManager(kMemManager);
        m_Manager->SetDataFolder(core::string(m_Dir.c_str()));
        SetPersistentManager(m_Manager);
    }

    void DestroyEverything()
    {
        // Game objects first: each takes its components with it.
        for (int32_t id : m_Created)
            if (Object* o = InstanceIDMap::Find(id))
                if (o->Is<GameObject>())
                    DestroyObjectByInstanceID(id, false);
        for (int32_t id : m_Created)
            if (InstanceIDMap::Find(id) != nullptr)
                DestroyObjectByInstanceID(id, false);
        m_Created.clear();
        if (m_Manager == nullptr)
            return;
        const int32_t highest = m_Manager->GetRemapper().GetHighestInstanceID();
        for (int32_t id = 2; id <= highest; id += 2)
            if (Object* o = InstanceIDMap::Find(id))
                if (o->Is<GameObject>())
                    DestroyObjectByInstanceID(id, false);
        for (int32_t id = 2; id <= highest; id += 2)
            if (InstanceIDMap::Find(id) != nullptr)
                DestroyObjectByInstanceID(id, false);
    }

    template<class T>
    T* Make()
    {
        T* o = ProduceSerializationTestObject<T>();
        m_Created.push_back(o->GetInstanceID());
        return o;
    }

    // Builds the scene and writes it; with unlistedChild the father of "a1" does not list it, with
    // loopingFathers "root" names "a1" as its father (data a damaged or hand-made file may hold). (game objects, then transforms, then components, so that a
    // load meets references to objects further on in the file).
    void WriteScene(const char* file, bool unlistedChild = false, bool loopingFathers = false, bool duplicateEntry = false)
    {
        std::map<std::string, Transform*> transforms;
        std::vector<Object*> gameObjects, transformObjects, components;
        for (const SceneNode& node : kScene)
        {
            GameObject* go = Make<GameObject>();
            go->SetName(node.name);
            go->SetIsActiveInternal(node.parent != nullptr);
            Transform* t = Make<Transform>();
            Vivov::Component* c = Make<Vivov::Component>();
            go->AddComponentAtFront(t);
            go->AddComponentInternal(c);
            if (node.parent != nullptr)
            {
                Transform* father = transforms.at(node.parent);
                t->SetParentInternal(father);
                if (!(unlistedChild && std::string(node.name) == "a1"))
                    father->GetChildrenInternal().push_back(t);
            }
            transforms[node.name] = t;
            gameObjects.push_back(go);
            transformObjects.push_back(t);
            components.push_back(c);
        }
        if (loopingFathers)
            transforms.at("root")->SetParentInternal(transforms.at("a1"));
        if (duplicateEntry)
        {
            // "b" lists its plain component twice.
            GameObject* b = static_cast<GameObject*>(gameObjects.back());
            b->GetComponentContainerInternal().push_back(b->GetComponentContainer()[1]);
        }
        std::vector<Object*> all = gameObjects;
        all.insert(all.end(), transformObjects.begin(), transformObjects.end());
        all.insert(all.end(), components.begin(), components.end());
        ASSERT_TRUE(m_Manager->WriteFile(core::string(file), all.data(), static_cast<int>(all.size())));
    }

    std::string m_Dir;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int32_t> m_Created;
};

std::string NameOf(const Transform* t)
{
    return t != nullptr && t->GetGameObject() != nullptr ? t->GetGameObject()->GetName() : std::string("<none>");
}

// Checks every loaded game object of the file and returns its shape by name.
std::map<std::string, NodeShape> CheckLoadedGameObjects(const std::set<int32_t>& loaded)
{
    std::map<std::string, NodeShape> shapes;
    for (int32_t id : loaded)
    {
        Object* o = InstanceIDMap::Find(id);
        if (o == nullptr || !o->Is<GameObject>())
            continue;
        GameObject* go = static_cast<GameObject*>(o);
        EXPECT_EQ(2, go->GetComponentCount()) << go->GetName();
        if (go->GetComponentCount() != 2)
            continue;
        Vivov::Component* first = go->GetComponentPtrAtIndex(0);
        Vivov::Component* second = go->GetComponentPtrAtIndex(1);
        EXPECT_NE(nullptr, first);
        EXPECT_NE(nullptr, second);
        if (first == nullptr || second == nullptr)
            continue;
        EXPECT_TRUE(first->Is<Transform>()) << go->GetName() << ": the transform stays first";
        EXPECT_FALSE(second->Is<Transform>());
        EXPECT_EQ(go, first->GetGameObject()) << go->GetName() << ": the transform's owner";
        EXPECT_EQ(go, second->GetGameObject()) << go->GetName() << ": the component's owner";
        EXPECT_TRUE(loaded.count(first->GetInstanceID()) == 1 && loaded.count(second->GetInstanceID()) == 1)
            << go->GetName() << ": the components are the loaded objects of the same file";
        const Transform* t = static_cast<const Transform*>(first);
        NodeShape& shape = shapes[go->GetName()];
        shape.parent = t->GetParent() != nullptr ? NameOf(t->GetParent()) : std::string();
        for (int i = 0; i < t->GetChildCount(); ++i)
        {
            const Transform* child = t->GetChild(i);
            shape.children.push_back(NameOf(child));
            EXPECT_EQ(t, child != nullptr ? child->GetParent() : nullptr) << "a child names its parent back";
        }
    }
    return shapes;
}

void ExpectSceneShape(const std::map<std::string, NodeShape>& shapes)
{
    ASSERT_EQ(4u, shapes.size());
    EXPECT_EQ("", shapes.at("root").parent);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), shapes.at("root").children);
    EXPECT_EQ("root", shapes.at("a").parent);
    EXPECT_EQ(std::vector<std::string>{"a1"}, shapes.at("a").children);
    EXPECT_EQ("a", shapes.at("a1").parent);
    EXPECT_TRUE(shapes.at("a1").children.empty());
    EXPECT_EQ("root", shapes.at("b").parent);
    EXPECT_TRUE(shapes.at("b").children.empty());
}

GameObject* FindLoaded(const std::set<int32_t>& loaded, const char* name)
{
    for (int32_t id : loaded)
        if (Object* o = InstanceIDMap::Find(id))
            if (o->Is<GameObject>() && std::string(o->GetName()) == name)
                return static_cast<GameObject*>(o);
    return nullptr;
}
} // namespace

TEST_F(GameObjectFileTest, AWholeFileLoadKeepsComponentsOwnersParentsAndChildren)
{
    WriteScene("scene.assets");
    NewManager();
    SerializationLogCapture log;
    ASSERT_EQ(0, m_Manager->LoadWholeFile(core::string("scene.assets")));
    std::set<int32_t> loaded;
    m_Manager->GetLoadedInstanceIDsOfFile(core::string("scene.assets"), loaded);
    EXPECT_EQ(12u, loaded.size());
    ExpectSceneShape(CheckLoadedGameObjects(loaded));
    EXPECT_FALSE(log.Contains("not recognized"));
    EXPECT_FALSE(log.Contains("Recursive Serialization"));
    EXPECT_FALSE(log.Contains("CheckConsistency"));
    EXPECT_EQ(0u, m_Manager->GetActivationQueueSize());

}

TEST_F(GameObjectFileTest, DereferencingOneGameObjectLoadsWhatItLinksTo)
{
    WriteScene("scene.assets");
    NewManager();
    SerializationLogCapture log;
    // Path ID 2 is the game object "a" (objects are numbered in the order written).
    const int32_t id = m_Manager->InstanceIDForPath(core::string("scene.assets"), 2);
    GameObject* a = PPtr<GameObject>(id).Dereference();
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("a", a->GetName());
    ASSERT_EQ(2, a->GetComponentCount());
    Transform* t = a->QueryComponent<Transform>();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(a, t->GetGameObject());
    ASSERT_NE(nullptr, t->GetParent());
    EXPECT_STREQ("root", NameOf(t->GetParent()).c_str());
    ASSERT_EQ(1, t->GetChildCount());
    EXPECT_STREQ("a1", NameOf(t->GetChild(0)).c_str());
    EXPECT_EQ(a, a->GetComponentPtrAtIndex(1)->GetGameObject());
    EXPECT_FALSE(log.Contains("not recognized"));
    EXPECT_FALSE(log.Contains("Recursive Serialization"));
    EXPECT_EQ(0u, m_Manager->GetActivationQueueSize());

    // Everything reached through the links is live and complete.
    std::set<int32_t> loaded;
    m_Manager->GetLoadedInstanceIDsOfFile(core::string("scene.assets"), loaded);
    ExpectSceneShape(CheckLoadedGameObjects(loaded));
}

TEST_F(GameObjectFileTest, ATransformItsFatherDoesNotListJoinsTheFathersChildren)
{
    WriteScene("unlisted.assets", true);
    NewManager();
    ASSERT_EQ(0, m_Manager->LoadWholeFile(core::string("unlisted.assets")));
    std::set<int32_t> loaded;
    m_Manager->GetLoadedInstanceIDsOfFile(core::string("unlisted.assets"), loaded);
    ExpectSceneShape(CheckLoadedGameObjects(loaded));
    GameObject* a1 = FindLoaded(loaded, "a1");
    ASSERT_NE(nullptr, a1);
    Transform* t = a1->QueryComponent<Transform>();
    ASSERT_NE(nullptr, t);
    // The transform has a slot in its tree's storage.
    EXPECT_EQ(t->GetRoot(), t->GetParent()->GetParent());
    EXPECT_EQ(4, t->GetRoot()->GetHierarchyCount());
}

TEST_F(GameObjectFileTest, AFatherChainThatLoopsIsCutAndTheLoadCompletes)
{
    WriteScene("loop.assets", false, true);
    NewManager();
    SerializationLogCapture log;
    ASSERT_EQ(0, m_Manager->LoadWholeFile(core::string("loop.assets")));
    EXPECT_TRUE(log.Contains("Transform parent chain loops back to itself"));
    std::set<int32_t> loaded;
    m_Manager->GetLoadedInstanceIDsOfFile(core::string("loop.assets"), loaded);
    // Every transform ends in a finite chain with a slot in its tree's storage.
    for (int32_t id : loaded)
        if (Object* o = InstanceIDMap::Find(id))
            if (o->Is<Transform>())
            {
                Transform* t = static_cast<Transform*>(o);
                int depth = 0;
                for (Transform* f = t->GetParent(); f != nullptr && depth < 10; f = f->GetParent())
                    ++depth;
                EXPECT_LT(depth, 10);
                EXPECT_NE(nullptr, t->GetHierarchyInternal());
            }
}

TEST_F(GameObjectFileTest, ALoadRepairsItsGameObjectsBeforeTheyWake)
{
    WriteScene("repair.assets", false, false, true);
    NewManager();
    SerializationLogCapture log;
    // As the scene loader does: read, take into awake queues, register, repair, awaken.
    ASSERT_FALSE(m_Manager->LoadFileObjects(core::string("repair.assets"), nullptr, -1, 0, nullptr));
    std::vector<int32_t> ids;
    for (int64_t pathID = 1; pathID <= 12; ++pathID)
        ids.push_back(m_Manager->InstanceIDForPath(core::string("repair.assets"), pathID));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    m_Manager->TakeQueuedObjects(ids.data(), static_cast<int>(ids.size()), queue, kNoLocksHeld);
    queue.RegisterAll();
    queue.CheckConsistencyAll();
    queue.AwakeAllQueues(kDidLoadFromDisk);
    EXPECT_TRUE(log.Contains("Object GameObject (named 'b') has multiple entries of the same Component component. Removing it!"));
    std::set<int32_t> loaded(ids.begin(), ids.end());
    ExpectSceneShape(CheckLoadedGameObjects(loaded));
}

TEST_F(GameObjectFileTest, AGameObjectReadInPartLeavesNoLinkToItBehind)
{
    WriteScene("damaged.assets");
    // "a1"'s name is stored as its length, then its bytes: a length far beyond the object's data
    // makes that game object's read fail after its components have resolved their owner to it.
    const std::string path = m_Dir + "/damaged.assets";
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = bytes.find(std::string("\x02\x00\x00\x00" "a1", 6));
    ASSERT_NE(std::string::npos, at);
    bytes.replace(at, 4, "\xF0\xFF\xFF\x7F", 4);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    NewManager();
    SerializationLogCapture log;
    m_Manager->LoadWholeFile(core::string("damaged.assets"));
    std::set<int32_t> loaded;
    m_Manager->GetLoadedInstanceIDsOfFile(core::string("damaged.assets"), loaded);
    std::set<const Object*> live;
    for (int32_t id : loaded)
        if (Object* o = InstanceIDMap::Find(id))
            live.insert(o);
    EXPECT_EQ(nullptr, FindLoaded(loaded, "a1"));
    EXPECT_EQ(11u, live.size());
    // Every link of every live object names a live object (compared by address, never followed).
    auto isLive = [&](const Object* o) { return o == nullptr || live.count(o) == 1; };
    for (const Object* o : live)
    {
        if (o->Is<GameObject>())
        {
            const GameObject* go = static_cast<const GameObject*>(o);
            for (int i = 0; i < go->GetComponentCount(); ++i)
                EXPECT_TRUE(isLive(go->GetComponentPtrAtIndex(i))) << go->GetName();
            continue;
        }
        const auto* component = static_cast<const Vivov::Component*>(o);
        EXPECT_TRUE(isLive(component->GetGameObject())) << "the owner of " << o->GetInstanceID();
        if (o->Is<Transform>())
        {
            const Transform* t = static_cast<const Transform*>(o);
            EXPECT_TRUE(isLive(t->GetParent()));
            for (int i = 0; i < t->GetChildCount(); ++i)
                EXPECT_TRUE(isLive(t->GetChild(i)));
        }
    }
    EXPECT_EQ(0u, m_Manager->GetActivationQueueSize());
}
