// Engine-like start-up for the scripting tests, once per process.

#include <gtest/gtest.h>

#include <cstdarg>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "platform/managed/Runtime.h"
#include "tests/support/TestStartup.h"

namespace
{
class ScriptingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindTagManagerClass();
            BindInputManagerClass();
            BindScriptingNativeClasses();
            BindMonoClasses();
            NativeClassBinding skybox;
            skybox.factory = &ProduceNativeObject<TestSkybox>;
            skybox.size = sizeof(TestSkybox);
            BindNativeClass(NativeType::Skybox, skybox);
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        // Distinct folders and an extra argument, so the start-up tests see them arrive.
        const char* argv[] = {"scripting_tests", "-test-argument"};
        InitializeScriptingRuntime("test-config", "test-data", 2, argv);
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new ScriptingEnvironment);
} // namespace

ScriptingLogCapture::ScriptingLogCapture()
{
    TestLog::Open();
}

ScriptingLogCapture::~ScriptingLogCapture()
{
    TestLog::Close();
}

const std::vector<std::string>& ScriptingLogCapture::Messages() const
{
    return TestLog::Messages();
}

bool ScriptingLogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

size_t ScriptingLogCapture::Count(const std::string& text) const
{
    return TestLog::Count(text);
}

std::string ExceptionMessage(Scripting::ObjectPtr exception)
{
    if (exception == nullptr)
        return "";
    Managed::String* m = static_cast<Managed::Exception*>(exception)->GetRawMessage();
    return m != nullptr ? Managed::ToUTF8(m) : std::string();
}

std::string ExceptionClassName(Scripting::ObjectPtr exception)
{
    return exception != nullptr ? exception->GetClass()->GetFullName() : std::string();
}
