// vivov: own unit (its file-scope names clash with other test files in a batch)
// Destroying objects: refusals with their messages, requirement checks, batched hierarchy deletion,
// and the scene clear on load.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/tests/BehaviourTestSupport.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
// BoxCollider requires a Rigidbody; everything but a transform requires a Transform.
class TestRequirements : public IComponentRequirements
{
public:
    void GetRequiredTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out) override
    {
        if (!type->IsDerivedFrom(&NativeType::Transform))
            out.push_back(&NativeType::Transform);
        if (type == &NativeType::BoxCollider)
            out.push_back(&NativeType::Rigidbody);
    }
    void GetConflictingTypes(const TypeRecord*, dynamic_array<const TypeRecord*>&) override {}
    bool AllowsMultipleInstances(const TypeRecord*) override { return true; }
};

std::vector<std::string> g_Batches;

void RecordBatch(Object* const* objects, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        const Object* o = objects[i];
        text += std::string(i != 0 ? " " : "") + (o->IsDerivedFrom(&NativeType::GameObject) ? "GO" : o->GetType()->GetName());
    }
    g_Batches.push_back(text);
    for (size_t i = 0; i < count; ++i)
        DestroyObjectMemoryOnly(objects[i]);
}

std::vector<std::string> g_Console;
bool CaptureConsole(int32_t, const char* format, va_list args)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    g_Console.emplace_back(buffer);
    return false;
}

class DestroyTest : public ::testing::Test
{
protected:
    void SetUp() override { SetComponentRequirements(&m_Rules); }
    void TearDown() override
    {
        for (int32_t id : m_IDs)
            if (Object* o = InstanceIDMap::Find(id))
                DestroyWithoutChecks(o);
        SetComponentRequirements(nullptr);
        SetDestroyHooks(DestroyHooks());
        SetDisallowedCallsMask(0);
    }
    GameObject* Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* go = MakeGameObject(name, parent);
        m_IDs.push_back(go->GetInstanceID());
        return go;
    }

    TestRequirements m_Rules;
    std::vector<int32_t> m_IDs;
};

TEST_F(DestroyTest, RequiredComponentIsRefusedUnlessASecondInstanceExists)
{
    GameObject* go = Make("Crate");
    Vivov::Component* body = AttachComponentWithoutChecks(*go, &NativeType::Rigidbody);
    AttachComponentWithoutChecks(*go, &NativeType::BoxCollider);
    {
        LogCapture log;
        DestroyIfAllowed(body, false);
        EXPECT_TRUE(log.Contains("Can't remove Rigidbody because BoxCollider depends on it"));
        EXPECT_EQ(go->GetComponentCount(), 3);
    }
    AttachComponentWithoutChecks(*go, &NativeType::Rigidbody);
    LogCapture log;
    DestroyIfAllowed(body, false);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(go->GetComponentCount(), 3);
    EXPECT_EQ(go->QueryComponentByType(&NativeType::BoxCollider) != nullptr, true);
}

TEST_F(DestroyTest, TransformIsAlwaysRefused)
{
    GameObject* go = Make("Box");
    Transform* t = go->QueryTransform();
    {
        LogCapture log;
        DestroyIfAllowed(t, false);
        EXPECT_TRUE(log.Contains("Can't destroy Transform component of 'Box'. If you want to destroy the game object, please call "
                                 "'Destroy' on the game object instead. Destroying the transform component is not allowed."));
    }
    LogCapture log;
    DestroyIfAllowed(t, true);
    EXPECT_TRUE(log.Contains("Can't destroy Transform component of 'Box'. If you want to destroy the game object, please call "
                             "'Destroy' on the game object instead. Destroying the Transform component is not allowed."));
    EXPECT_EQ(go->QueryTransform(), t);
}

TEST_F(DestroyTest, RefusalsOfTheCurrentState)
{
    GameObject* go = Make("Busy");
    const int32_t id = go->GetInstanceID();
    {
        LogCapture log;
        SetDisallowedCallsMask(1);
        DestroyIfAllowed(go, false);
        SetDisallowedCallsMask(0);
        EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
                                 "callbacks or OnValidate. You must use Destroy instead."));
        EXPECT_EQ(InstanceIDMap::Find(id), go);
    }
    {
        LogCapture log;
        go->SetHideFlags(64);
        EXPECT_FALSE(CheckDestroyPermitted(go));
        EXPECT_TRUE(log.Contains("Destroying object \"Busy\" is not allowed at this time."));
        go->SetHideFlags(0);
    }
    LogCapture log;
    go->MarkWillBeDestroyed(); // as during its own destruction callbacks
    EXPECT_FALSE(IsDestructionAllowedNow(go, false));
    EXPECT_TRUE(log.Contains("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."));
}

TEST_F(DestroyTest, HierarchyIsDeletedInOneBatchChildrenFirst)
{
    g_Batches.clear();
    DestroyHooks hooks;
    hooks.batchDelete = &RecordBatch;
    SetDestroyHooks(hooks);
    GameObject* root = Make("Root");
    AttachComponentWithoutChecks(*root, &NativeType::Rigidbody);
    GameObject* a = Make("A", root->QueryTransform());
    AttachComponentWithoutChecks(*a, &NativeType::MeshFilter);
    GameObject* b = Make("B", root->QueryTransform());
    AttachComponentWithoutChecks(*b, &NativeType::Light);
    const int32_t ids[] = {root->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID()};
    DestroyIfAllowed(root, false);
    ASSERT_EQ(g_Batches.size(), 1u);
    EXPECT_EQ(g_Batches[0], "Transform MeshFilter GO Transform Light GO Transform Rigidbody GO");
    for (int32_t id : ids)
        EXPECT_EQ(InstanceIDMap::Find(id), nullptr);
}

TEST_F(DestroyTest, DestructionNoticeThatDestroysASiblingSubtree)
{
    GameObject* root = Make("Root");
    GameObject* a = Make("A", root->QueryTransform());
    GameObject* b = Make("B", root->QueryTransform());
    Make("B1", b->QueryTransform());
    AttachComponentWithoutChecks(*a, &NativeType::Skybox);
    const int32_t rootID = root->GetInstanceID();
    const int32_t bID = b->GetInstanceID();
    // A's script destroys its sibling B (not yet marked) from its destruction notice.
    g_OnBehaviourWillBeDestroyed = [bID](Behaviour*) {
        if (Object* o = InstanceIDMap::Find(bID))
            DestroyIfAllowed(o, false);
    };
    DestroyIfAllowed(root, false);
    g_OnBehaviourWillBeDestroyed = nullptr;
    EXPECT_EQ(InstanceIDMap::Find(rootID), nullptr);
    EXPECT_EQ(InstanceIDMap::Find(bID), nullptr);
}

TEST_F(DestroyTest, SceneLoadKeepsFlaggedObjectsAndPrintsUnloadTime)
{
    GameObject* keep = Make("Keep");
    GameObject* drop = Make("Drop");
    GameObject* child = Make("Child", drop->QueryTransform());
    const int32_t dropID = drop->GetInstanceID();
    const int32_t childID = child->GetInstanceID();
    keep->SetHideFlags(4);
    LogCapture log;
    g_Console.clear();
    SetConsoleHook(&CaptureConsole);
    DestroySceneObjectsOnLoad();
    SetConsoleHook(nullptr);
    keep->SetHideFlags(0);
    EXPECT_EQ(InstanceIDMap::Find(keep->GetInstanceID()), keep);
    EXPECT_EQ(InstanceIDMap::Find(dropID), nullptr);
    EXPECT_EQ(InstanceIDMap::Find(childID), nullptr);
    int unloadLines = 0;
    for (const std::string& line : g_Console)
        if (line.rfind("UnloadTime: ", 0) == 0 && line.find(" ms\n") != std::string::npos)
            ++unloadLines;
    EXPECT_EQ(unloadLines, 1);
}
} // namespace
