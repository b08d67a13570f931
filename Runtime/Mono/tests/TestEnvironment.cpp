// Engine-like start-up for the script component tests, once per process: object model, behaviour
// managers, delayed calls, transforms, the script runtime and the script component classes.

#include <gtest/gtest.h>

#include <cstdarg>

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
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/managed/Runtime.h"

namespace
{
DelayedCallClocks g_Clocks;
void ReadClocks(DelayedCallClocks& clocks)
{
    clocks = g_Clocks;
}

class MonoEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartScriptComponentTestEngine();
        Managed::InitializeRuntime();
        RegisterMonoScriptClasses();
        const char* argv[] = {"mono_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new MonoEnvironment);
} // namespace

MonoLogCapture::MonoLogCapture()
{
    TestLog::Open();
}

MonoLogCapture::~MonoLogCapture()
{
    TestLog::Close();
}

const std::vector<CapturedLog>& MonoLogCapture::Entries() const
{
    return TestLog::Entries();
}

size_t MonoLogCapture::Count(const std::string& text) const
{
    return TestLog::Count(text);
}

int32_t MonoLogCapture::InstanceIDOf(const std::string& text) const
{
    for (const CapturedLog& e : TestLog::Entries())
        if (e.message.find(text) != std::string::npos)
            return e.instanceID;
    return 0;
}

size_t MonoLogCapture::CountExceptions(const std::string& className) const
{
    size_t n = 0;
    for (const CapturedLog& e : TestLog::Entries())
        if (e.exceptionClass.find(className) != std::string::npos)
            ++n;
    return n;
}

int32_t MonoLogCapture::InstanceIDOfException(const std::string& className) const
{
    for (const CapturedLog& e : TestLog::Entries())
        if (e.exceptionClass.find(className) != std::string::npos)
            return e.instanceID;
    return 0;
}

const std::vector<std::string>& MonoLogCapture::ConsoleLines() const
{
    return TestLog::ConsoleLines();
}

void MonoLogCapture::Clear()
{
    TestLog::Clear();
}

std::vector<std::string>& ScriptCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

ScriptFrameFixture::ScriptFrameFixture()
{
    g_Clocks = DelayedCallClocks();
    SetDelayedCallClockFunc(&ReadClocks);
    m_Manager = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(ManagerContext::kDelayedCallManager, m_Manager);
    ScriptCalls().clear();
}

ScriptFrameFixture::~ScriptFrameFixture()
{
    DeleteObject(m_Manager);
    SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
    SetDelayedCallClockFunc(nullptr);
}

double ScriptFrameFixture::Now() const
{
    return g_Clocks.frameTime;
}

void ScriptFrameFixture::Frame(double deltaTime)
{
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
}

GameObject* MakeGameObject(const char* name, bool active)
{
    const char* classes[] = {"Transform", nullptr};
    return CreateNamedGameObjectWithFlags(name, active, 0, classes);
}

MonoBehaviour* AddScript(GameObject& go, const Managed::Class* klass)
{
    core::string error;
    Vivov::Component* c = AddComponent(go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(klass), &error);
    return dynamic_cast<MonoBehaviour*>(c);
}

void Destroy(Object* object)
{
    DestroyWithoutChecks(object);
}
