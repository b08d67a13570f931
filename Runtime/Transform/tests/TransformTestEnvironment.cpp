// Engine-like start-up for the transform and game object tests: start-up records, class bindings and
// registration, type indices, messages with their handlers, and a small job queue.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/SceneHooks.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"
#include "tests/support/TestStartup.h"

std::function<void(Object* receiver, int messageID)> g_OnTestMessage;

std::vector<std::string>& Journal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

namespace
{
template<class T>
void BindTest()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<T>;
    b.size = sizeof(T);
    BindNativeClass(*const_cast<TypeRecord*>(TypeOf<T>()), b);
}

void TestMessageHandler(Object* receiver, int messageID, MessageArgument&)
{
    if (g_OnTestMessage)
        g_OnTestMessage(receiver, messageID);
}

template<class T>
void HandleTestMessages()
{
    MessageHandler& h = GetMessageHandler();
    h.SetMessageHandler(TypeOf<T>(), kOnLayersChanged, &TestMessageHandler, nullptr);
    h.SetMessageHandler(TypeOf<T>(), kOnTransformParentChanged, &TestMessageHandler, nullptr);
    h.SetMessageHandler(TypeOf<T>(), kOnBeforeTransformParentChanged, &TestMessageHandler, nullptr);
    h.SetMessageHandler(TypeOf<T>(), kOnTransformChildrenChanged, &TestMessageHandler, nullptr);
}

class TransformEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.jobWorkers = 3;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindTest<TestMeshFilter>();
            BindTest<TestBoxCollider>();
            BindTest<TestMeshCollider>();
            BindTest<TestMeshRenderer>();
            BindTest<TestRigidbody>();
            BindTest<TestLight>();
        };
        startup.afterStaticInitialize = [] {
            HandleTestMessages<TestMeshFilter>();
            HandleTestMessages<TestBoxCollider>();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
    }

    void TearDown() override
    {
        DestroyJobQueue();
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new TransformEnvironment);

TestScenes* g_Scenes = nullptr;
} // namespace

// ---- log capture ----

LogCapture::LogCapture()
{
    TestLog::Open();
}

LogCapture::~LogCapture()
{
    TestLog::Close();
}

const std::vector<std::string>& LogCapture::Messages() const
{
    return TestLog::Messages();
}

bool LogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

int LogCapture::Count(const std::string& text) const
{
    return static_cast<int>(TestLog::Count(text));
}

void LogCapture::Clear()
{
    TestLog::Clear();
}

// ---- scenes ----

TestScenes::TestScenes()
{
    g_Scenes = this;
    SceneHooks hooks;
    hooks.getSceneForNewRoots = [] { return g_Scenes->m_ForNewRoots; };
    hooks.getCurrentScene = [] { return g_Scenes->First(); };
    hooks.addRootTransform = [](Scene* s, Transform* t) { g_Scenes->Roots(s).push_back(t); };
    hooks.removeRootTransform = [](Scene* s, Transform* t) {
        std::vector<Transform*>& r = g_Scenes->Roots(s);
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i] == t)
            {
                r.erase(r.begin() + static_cast<long>(i));
                break;
            }
    };
    hooks.getSceneHandle = [](const Scene* s) { return s == g_Scenes->First() ? 1 : 2; };
    hooks.gameObjectSceneChanged = [](GameObject* go, Scene* from, Scene* to) {
        g_Scenes->sceneChanges.push_back(std::string(go->GetName()) + ":" + (from == nullptr ? "none" : from == g_Scenes->First() ? "first" : "second") +
                                         "->" + (to == nullptr ? "none" : to == g_Scenes->First() ? "first" : "second"));
    };
    SetSceneHooks(hooks);
}

TestScenes::~TestScenes()
{
    SetSceneHooks(SceneHooks());
    g_Scenes = nullptr;
}

// ---- trees ----

GameObject* MakeGameObject(const char* name, Transform* parent)
{
    const char* names[] = {"Transform", nullptr};
    GameObject* go = CreateNamedGameObject(name, names);
    if (parent != nullptr)
        go->QueryComponent<Transform>()->SetParent(parent, Transform::kLocalPositionStays);
    return go;
}

Transform* MakeTransform(const char* name, Transform* parent)
{
    return MakeGameObject(name, parent)->QueryComponent<Transform>();
}

void DestroyForTest(Transform* t)
{
    if (t != nullptr)
        DestroyForTest(t->GetGameObject());
}

void DestroyForTest(GameObject* go)
{
    if (go == nullptr)
        return;
    Transform* t = go->QueryComponent<Transform>();
    if (t != nullptr)
    {
        while (t->GetChildCount() > 0)
        {
            Transform* child = t->GetChild(t->GetChildCount() - 1);
            DestroyForTest(child->GetGameObject());
        }
    }
    go->Deactivate(2);
    go->MarkWillBeDestroyed();
    if (t != nullptr)
        t->DetachForDestroy();
    while (go->GetComponentCount() > 0)
    {
        Vivov::Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        go->GetComponentContainerInternal().resize_uninitialized(go->GetComponentCount() - 1);
        c->SetGameObjectInternal(nullptr);
        DeleteObject(c);
    }
    DeleteObject(go);
}

std::vector<Transform*> ChainOrder(Transform& t)
{
    std::vector<Transform*> out;
    TransformHierarchy* h = t.GetHierarchyInternal();
    for (int32_t s = 0; s != -1; s = h->orderNext[s])
        out.push_back(h->owner[s]);
    return out;
}

namespace
{
void PreOrder(Transform* t, std::vector<Transform*>& out)
{
    out.push_back(t);
    for (int i = 0; i < t->GetChildCount(); ++i)
        PreOrder(t->GetChild(i), out);
}
} // namespace

std::string CheckHierarchyInvariants(Transform& t)
{
    TransformHierarchy* h = t.GetHierarchyInternal();
    if (h == nullptr)
        return "no storage";
    Transform* root = h->owner[0];
    if (root == nullptr || root->GetParent() != nullptr)
        return "slot 0 is not a root";
    std::vector<Transform*> expected;
    PreOrder(root, expected);
    if (h->subtreeCount[0] != static_cast<int32_t>(expected.size()))
        return "root subtree count " + std::to_string(h->subtreeCount[0]) + " != " + std::to_string(expected.size());
    std::vector<int> seen(h->capacity, 0);
    int32_t s = 0;
    int32_t prev = -1;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (s == -1)
            return "used chain too short";
        if (h->orderPrev[s] != prev)
            return "orderPrev broken at slot " + std::to_string(s);
        Transform* x = expected[i];
        if (h->owner[s] != x || x->GetHierarchyInternal() != h || x->GetTransformIndexInternal() != static_cast<uint32_t>(s))
            return "owner/slot mismatch at position " + std::to_string(i);
        if (h->subtreeCount[s] != static_cast<int32_t>(x->CountSubtree()))
            return "subtree count wrong at slot " + std::to_string(s);
        const int32_t parentSlot = x->GetParent() != nullptr ? static_cast<int32_t>(x->GetParent()->GetTransformIndexInternal()) : -1;
        if (h->parentOf[s] != parentSlot)
            return "parentOf wrong at slot " + std::to_string(s);
        seen[s] = 1;
        prev = s;
        s = h->orderNext[s];
    }
    if (s != -1)
        return "used chain too long";
    int32_t f = h->freeHead;
    int32_t fprev = -1;
    while (f != -1)
    {
        if (seen[f])
            return "slot on both chains: " + std::to_string(f);
        if (h->orderPrev[f] != fprev)
            return "free orderPrev broken at " + std::to_string(f);
        seen[f] = 2;
        fprev = f;
        f = h->orderNext[f];
    }
    for (uint32_t i = 0; i < h->capacity; ++i)
        if (!seen[i])
            return "slot on no chain: " + std::to_string(i);
    return "";
}
