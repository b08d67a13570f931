// Execution order of objects woken in bulk, the script profiler state, the per-thread pointer
// slots, streamed-level checks and the liveness scan.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ApplicationSupport.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/ExecutionOrder.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptProfilerState.h"
#include "Runtime/Scripting/ScriptingThreadSlots.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "Runtime/Utilities/BootConfig.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
class OrderedScript : public EngineObjectWrapper
{
};

ClassPtr OrderedScriptClass()
{
    static ClassPtr c = [] {
        auto b = Managed::DefineClass<OrderedScript>(Managed::CreateImage("VivovGame.dll"), "Tests", "OrderedScript");
        Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
        return b.Get();
    }();
    return c;
}

template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Gives a native type an order for the test's life.
class TypeOrderScope
{
public:
    TypeOrderScope(const TypeRecord* type, int32_t order) : m_Type(type) { SetTypeExecutionOrder(type, 5, order); }
    ~TypeOrderScope() { SetTypeExecutionOrder(m_Type, 21, 0); }

private:
    const TypeRecord* m_Type;
};
} // namespace

TEST(ExecutionOrder, NativeObjectsAnswerTheirTypesOrderScriptHostsTheirCachesOrder)
{
    TypeOrderScope skyboxOrder(&NativeType::Skybox, 7);
    TypeOrderScope behaviourOrder(&NativeType::MonoBehaviour, 99);

    Object* skybox = Make<TestSkybox>();
    MonoBehaviour* script = Make<MonoBehaviour>();
    MonoBehaviour* bare = Make<MonoBehaviour>();
    ASSERT_NE(skybox, nullptr);
    ASSERT_NE(script, nullptr);
    {
        ScriptingLogCapture quiet;
        script->SetScriptClass(OrderedScriptClass());
    }
    ASSERT_NE(script->GetScriptCache(), nullptr);
    const int32_t savedOrder = script->GetScriptCache()->executionOrder;
    script->GetScriptCache()->executionOrder = -30;

    EXPECT_EQ(GetExecutionOrderForInstanceID(skybox->GetInstanceID()), 7);
    EXPECT_EQ(GetExecutionOrderForInstanceID(script->GetInstanceID()), -30);
    // A script host without a script has no cache to answer from; its type's order does not apply.
    EXPECT_EQ(GetExecutionOrderForInstanceID(bare->GetInstanceID()), 0);
    EXPECT_EQ(GetExecutionOrderForInstanceID(0), 0);
    EXPECT_EQ(GetExecutionOrderForInstanceID(0x7ffffff0), 0);

    // The given type stands in for anything that is not a script host.
    EXPECT_EQ(GetExecutionOrderForType(script->GetInstanceID(), &NativeType::Skybox), -30);
    TypeOrderScope lightOrder(&NativeType::Light, 3);
    EXPECT_EQ(GetExecutionOrderForType(skybox->GetInstanceID(), &NativeType::Light), 3);
    EXPECT_EQ(GetExecutionOrderForType(0x7ffffff0, &NativeType::Skybox), 7);

    EXPECT_TRUE(CompareExecutionOrder(script->GetInstanceID(), skybox->GetInstanceID()));
    EXPECT_FALSE(CompareExecutionOrder(skybox->GetInstanceID(), script->GetInstanceID()));
    EXPECT_FALSE(CompareExecutionOrder(skybox->GetInstanceID(), skybox->GetInstanceID()));

    script->GetScriptCache()->executionOrder = savedOrder;
    DeleteObject(script);
    DeleteObject(bare);
    DeleteObject(skybox);
}

TEST(ScriptProfilerState, MadeByTheRuntimeStartWithTheDeepProfilingSwitch)
{
    ASSERT_NE(GetScriptProfilerState(), nullptr);
    EXPECT_FALSE(GetScriptProfilerState()->deepProfiling);
    ScriptProfilerState* first = GetScriptProfilerState();
    CreateScriptProfilerState();
    EXPECT_EQ(GetScriptProfilerState(), first);

    const char* args[] = {"-deepprofiling"};
    InitBootConfigFromCommandLine(args, 1);
    DestroyScriptProfilerState();
    EXPECT_EQ(GetScriptProfilerState(), nullptr);
    CreateScriptProfilerState();
    ASSERT_NE(GetScriptProfilerState(), nullptr);
    EXPECT_TRUE(GetScriptProfilerState()->deepProfiling);

    InitBootConfigFromCommandLine(nullptr, 0);
    DestroyScriptProfilerState();
    CreateScriptProfilerState();
    EXPECT_FALSE(GetScriptProfilerState()->deepProfiling);
}

TEST(ScriptingThreadSlots, ScopesClearAndRestoreThePairPerThread)
{
    int a = 0, b = 0, c = 0;
    SetScriptingThreadSlot(0, &a);
    SetScriptingThreadSlot(1, &b);
    SetScriptingThreadSlot(2, &c); // past the pair: ignored
    EXPECT_EQ(GetScriptingThreadSlot(2), nullptr);
    {
        ScriptingThreadSlotsScope outer;
        EXPECT_EQ(GetScriptingThreadSlot(0), nullptr);
        EXPECT_EQ(GetScriptingThreadSlot(1), nullptr);
        SetScriptingThreadSlot(0, &c);
        {
            ScriptingThreadSlotsScope inner;
            EXPECT_EQ(GetScriptingThreadSlot(0), nullptr);
        }
        EXPECT_EQ(GetScriptingThreadSlot(0), &c);
    }
    EXPECT_EQ(GetScriptingThreadSlot(0), &a);
    EXPECT_EQ(GetScriptingThreadSlot(1), &b);

    void* seenOnOtherThread[2] = {&a, &a};
    std::thread([&] {
        seenOnOtherThread[0] = GetScriptingThreadSlot(0);
        seenOnOtherThread[1] = GetScriptingThreadSlot(1);
        SetScriptingThreadSlot(0, &c);
    }).join();
    EXPECT_EQ(seenOnOtherThread[0], nullptr);
    EXPECT_EQ(seenOnOtherThread[1], nullptr);
    EXPECT_EQ(GetScriptingThreadSlot(0), &a);
    SetScriptingThreadSlot(0, nullptr);
    SetScriptingThreadSlot(1, nullptr);
}

namespace
{
int BuildIndexOf(const char* name)
{
    const std::string n(name);
    if (n == "Menu" || n == "Assets/Scenes/Menu.vivov")
        return 0;
    if (n == "Garden")
        return 1;
    return -1;
}

bool g_BundleAnswer = false;
std::vector<std::string> g_BundleQuestions;
bool BundleHolds(const char* name)
{
    g_BundleQuestions.push_back(name);
    return g_BundleAnswer;
}

// Restores "no lookup" after each case.
class StreamedLevelFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetStreamedLevelLookup(StreamedLevelLookup());
        g_BundleQuestions.clear();
        g_BundleAnswer = false;
    }
};
} // namespace

TEST_F(StreamedLevelFixture, BuildSettingsFirstThenTheAssetBundles)
{
    // Nothing installed: no scene can be streamed.
    EXPECT_FALSE(Application_Bindings::CanStreamedLevelBeLoaded(ScriptingStringNew("Menu")));

    StreamedLevelLookup lookup;
    lookup.sceneIndexOfName = &BuildIndexOf;
    SetStreamedLevelLookup(lookup);
    struct Case
    {
        const char* name;
        bool bundleAnswer;
        bool expected;
        bool bundleAsked;
    };
    const Case cases[] = {
        {"Menu", false, true, false},
        {"Assets/Scenes/Menu.vivov", false, true, false},
        {"Garden", true, true, false},
        {"Beach", false, false, false}, // no asset-bundle manager yet
    };
    for (const Case& c : cases)
    {
        g_BundleAnswer = c.bundleAnswer;
        EXPECT_EQ(Application_Bindings::CanStreamedLevelBeLoaded(ScriptingStringNew(c.name)), c.expected) << c.name;
    }

    lookup.canLoadSceneFromAssetBundle = &BundleHolds;
    SetStreamedLevelLookup(lookup);
    g_BundleAnswer = true;
    EXPECT_TRUE(Application_Bindings::CanStreamedLevelBeLoaded(ScriptingStringNew("Beach")));
    g_BundleAnswer = false;
    EXPECT_FALSE(Application_Bindings::CanStreamedLevelBeLoaded(ScriptingStringNew("Beach")));
    EXPECT_TRUE(Application_Bindings::CanStreamedLevelBeLoaded(ScriptingStringNew("Menu")));
    // A null name reads as the empty name.
    EXPECT_FALSE(Application_Bindings::CanStreamedLevelBeLoaded(StringPtr(nullptr)));
    EXPECT_EQ(g_BundleQuestions, (std::vector<std::string>{"Beach", "Beach", ""}));
}

TEST_F(StreamedLevelFixture, TheInternalCallIsRegisteredWithItsBody)
{
    const InternalCallRow* row = FindInternalCallRow("VivovEngine.Application::CanStreamedLevelBeLoaded");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->pendingArea, nullptr);
    StreamedLevelLookup lookup;
    lookup.sceneIndexOfName = &BuildIndexOf;
    SetStreamedLevelLookup(lookup);
    auto body = reinterpret_cast<bool (*)(StringPtr)>(const_cast<void*>(row->function));
    EXPECT_TRUE(body(ScriptingStringNew("Garden")));
    EXPECT_FALSE(body(ScriptingStringNew("garden")));
}

namespace
{
class LiveThing : public Managed::ManagedObject
{
};
class OtherThing : public Managed::ManagedObject
{
};

struct LivenessLog
{
    std::vector<ObjectPtr> found;
    int batches = 0;
};
int g_Stopped = 0;
int g_Started = 0;

void Report(ObjectPtr* objects, int32_t count, void* user)
{
    auto* log = static_cast<LivenessLog*>(user);
    ++log->batches;
    log->found.insert(log->found.end(), objects, objects + count);
}
} // namespace

TEST(ScriptingLiveness, FindsObjectsOfTheClassReachableFromARoot)
{
    Managed::Image* image = Managed::CreateImage("LivenessTests.dll");
    static ClassPtr live = Managed::DefineClass<LiveThing>(image, "Tests", "LiveThing").Get();
    static ClassPtr other = Managed::DefineClass<OtherThing>(image, "Tests", "OtherThing").Get();

    ArrayPtr root = ScriptingArrayNew(live, sizeof(void*), 3);
    ObjectPtr a = ScriptingObjectNew(live);
    ObjectPtr b = ScriptingObjectNew(live);
    ScriptingArraySetObject(root, 0, a);
    ScriptingArraySetObject(root, 1, ScriptingObjectNew(other));
    ScriptingArraySetObject(root, 2, b);

    LivenessLog log;
    g_Stopped = g_Started = 0;
    ScriptingLivenessState* state =
        ScriptingLivenessBegin(live, 1, &Report, &log, [] { ++g_Stopped; }, [] { ++g_Started; });
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(g_Stopped, 1);
    ScriptingLivenessScanFromRoot(root, state);
    ScriptingLivenessScanFromRoot(root, state); // seen objects are reported once
    ScriptingLivenessScanStatics(state);
    ScriptingLivenessEnd(state);
    EXPECT_EQ(g_Started, 1);

    EXPECT_EQ(log.found.size(), 2u);
    EXPECT_EQ(log.batches, 2); // one object per batch
    EXPECT_NE(std::find(log.found.begin(), log.found.end(), a), log.found.end());
    EXPECT_NE(std::find(log.found.begin(), log.found.end(), b), log.found.end());
}
