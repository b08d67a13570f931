// vivov: own unit (its file-scope names clash with other test files in a batch)
// The shutdown's teardown pass over the script objects that outlive the scene: in ascending
// execution order, before the remaining objects are destroyed, and "OnDisable" only once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/tests/player/PlayerTestSupport.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Time/RealtimeClock.h"
#include "platform/managed/Registration.h"

namespace
{
std::vector<std::string> g_Calls;

// A scriptable object class; each template argument is a script class of its own (the execution
// order belongs to the class).
template<int N>
class TeardownAsset : public EngineObjectWrapper
{
public:
    int32_t tag = 0;
    void OnEnable() {}
    void OnDisable() { g_Calls.push_back(std::to_string(tag) + " OnDisable"); }
    void OnDestroy() { g_Calls.push_back(std::to_string(tag) + " OnDestroy"); }
};

template<int N>
Scripting::ClassPtr DefineTeardownAsset(const char* name)
{
    Managed::ClassBuilder<TeardownAsset<N> > b = Managed::DefineClass<TeardownAsset<N> >(Managed::CreateImage("VivovGame.dll"), "Tests", name);
    Managed::ClassAccess::SetParent(b.Get(), GetScriptableObjectScriptClass());
    return b.Method("OnEnable", &TeardownAsset<N>::OnEnable)
        .Method("OnDisable", &TeardownAsset<N>::OnDisable)
        .Method("OnDestroy", &TeardownAsset<N>::OnDestroy)
        .Get();
}

// A scriptable object of the class, tagged for the call log; its host's instance ID (0 when none
// was made).
template<int N>
int32_t MakeAsset(Scripting::ClassPtr klass, int32_t tag)
{
    Scripting::ObjectPtr instance = Scripting::CreateScriptableObjectWithType(klass->GetTypeObject(), true);
    Object* host = instance != nullptr ? GetCachedPtrFromScriptingWrapper(instance) : nullptr;
    if (host == nullptr)
        return 0;
    static_cast<TeardownAsset<N>*>(instance)->tag = tag;
    return host->GetInstanceID();
}
} // namespace

TEST(PlayerShutdownDeathTest, ScriptObjectsLeftAtShutdownAreToldInExecutionOrderOnce)
{
    const std::string app = MakeTempFolder("teardown");
    ASSERT_TRUE(WriteAppFolder(app, AppFolderSpec()));
    const std::string data = app + "/Data";
    EXPECT_EXIT(
        {
            InstallVirtualClock();
            InitializePlayerRuntime();
            StartTestScriptRuntime();
            BindPlayerTestClasses();
            if (!PlayerInitEngineNoGraphics(data.c_str(), app.c_str()) || InitializeNullGfxDeviceTestDouble() == nullptr ||
                !PlayerInitEngineGraphics())
                std::exit(2);
            PlayerLoadFirstLevel(false);
            Scripting::ClassPtr late = DefineTeardownAsset<0>("LateTeardownAsset");
            Scripting::ClassPtr early = DefineTeardownAsset<1>("EarlyTeardownAsset");
            // The shared class caches carry the execution orders the objects are made with.
            MonoScriptCache* lateCache = GetMonoScriptCache(late, nullptr, 100);
            MonoScriptCache* earlyCache = GetMonoScriptCache(early, nullptr, -100);
            MonoScriptCache::Retain(lateCache);
            MonoScriptCache::Retain(earlyCache);
            const int32_t late1 = MakeAsset<0>(late, 1);
            const int32_t early2 = MakeAsset<1>(early, 2);
            const int32_t late3 = MakeAsset<0>(late, 3);
            for (MonoScriptCache* c : {lateCache, lateCache, earlyCache, earlyCache})
                MonoScriptCache::Release(c);
            if (late1 == 0 || early2 == 0 || late3 == 0)
                std::exit(3);
            // Equal orders keep the order of collection, which is by instance ID.
            const bool oneFirst = late1 < late3;
            const std::string expected = std::string("2 OnDisable;") + (oneFirst ? "1 OnDisable;3 OnDisable;" : "3 OnDisable;1 OnDisable;") +
                                         "1 OnDestroy;2 OnDestroy;3 OnDestroy;";
            g_Calls.clear();
            const bool shutDown = PlayerCleanup(true);
            // The destruction that follows may take the objects in any order; it only must not
            // repeat "OnDisable".
            std::vector<std::string> destroyed;
            std::string calls;
            for (const std::string& c : g_Calls)
            {
                if (c.find("OnDestroy") != std::string::npos)
                    destroyed.push_back(c);
                else
                    calls += c + ";";
            }
            std::sort(destroyed.begin(), destroyed.end());
            for (const std::string& c : destroyed)
                calls += c + ";";
            std::fprintf(stderr, "shut down %d, teardown %s: %s (expected %s)\n", shutDown ? 1 : 0, calls == expected ? "as expected" : "differs",
                         calls.c_str(), expected.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "shut down 1, teardown as expected");
}
