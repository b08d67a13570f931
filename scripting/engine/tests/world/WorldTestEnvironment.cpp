// Engine-like start-up of the world tests, once per process.

#include <gtest/gtest.h>

#include "Runtime/Mono/tests/startup/ScriptComponentTestStartup.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"

namespace
{
DelayedCallClocks g_Clocks;
double g_Realtime = 0.0;

float ReadRealtime()
{
    return static_cast<float>(g_Realtime);
}

// The script class of rectangle transforms as the UI's own module will register it: a transform.
class WorldRectTransform : public VivovEngine::Transform
{
public:
    using Super = VivovEngine::Transform;
};

void ReadClocks(DelayedCallClocks& clocks)
{
    clocks = g_Clocks;
}

class WorldEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartScriptComponentTestEngine();
        // The engine API's classes first, so that the stand-ins of other areas find them.
        VivovEngine::RegisterEngineApiClasses();
        // The engine API's own rect transform class when it has one: script code tests transforms
        // against it.
        Managed::Image* core = Managed::CreateImage(kCoreModuleAssembly);
        if (core->FindClass("VivovEngine", "RectTransform") == nullptr)
            Managed::DefineClass<WorldRectTransform>(core, "VivovEngine", "RectTransform");
        RegisterMonoScriptClasses();
        const char* argv[] = {"engine_objects_world_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        // The main thread's synchronization context, as the player installs it at start-up.
        InitializeSynchronizationContext();
        // No time manager runs here: scripts read the frames' real-time clock.
        Managed::AddInternalCall("VivovEngine.Time::get_realtimeSinceStartup", reinterpret_cast<const void*>(&ReadRealtime));
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new WorldEnvironment);
} // namespace

WorldLogCapture::WorldLogCapture()
{
    TestLog::Open();
}

WorldLogCapture::~WorldLogCapture()
{
    TestLog::Close();
}

const std::vector<WorldLogEntry>& WorldLogCapture::Entries() const
{
    return TestLog::Entries();
}

size_t WorldLogCapture::Count(const std::string& text) const
{
    return TestLog::Count(text);
}

std::vector<std::string>& WorldCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

WorldFrames::WorldFrames()
{
    g_Clocks = DelayedCallClocks();
    SetDelayedCallClockFunc(&ReadClocks);
    m_Manager = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(ManagerContext::kDelayedCallManager, m_Manager);
    WorldCalls().clear();
}

WorldFrames::~WorldFrames()
{
    DeleteObject(m_Manager);
    SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
    SetDelayedCallClockFunc(nullptr);
}

double WorldRealtime()
{
    return g_Realtime;
}

void WorldFrames::Frame(double deltaTime, double realDeltaTime)
{
    g_Realtime += realDeltaTime < 0.0 ? deltaTime : realDeltaTime;
    g_Clocks.frameCount += 1;
    g_Clocks.frameTime += deltaTime;
    g_Clocks.fixedTime = g_Clocks.frameTime;
    g_Clocks.activeTime = g_Clocks.frameTime;
    m_Manager->Update(kDelayedPassStartupFrame);
    GetFixedBehaviourManager().Update();
    m_Manager->Update(kDelayedPassFixedFrameRate);
    GetBehaviourManager().Update();
    m_Manager->Update(kDelayedPassDynamicFrameRate);
    GetLateBehaviourManager().Update();
    m_Manager->Update(kDelayedPassDynamicFrameRate);
    m_Manager->Update(kDelayedPassEndOfFrame);
    // Work posted to the main thread runs once per frame.
    ExecuteTasks();
}

GameObject* MakeWorldObject(const char* name, bool active)
{
    const char* classes[] = {"Transform", nullptr};
    return CreateNamedGameObjectWithFlags(name, active, 0, classes);
}

MonoBehaviour* AddWorldScript(GameObject& go, const Managed::Class* klass)
{
    core::string error;
    Vivov::Component* c = AddComponent(go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(klass), &error);
    return dynamic_cast<MonoBehaviour*>(c);
}

void DestroyWorldObject(Object* object)
{
    DestroyWithoutChecks(object);
}
