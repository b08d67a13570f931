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
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/StaticInit.h"
#include "platform/managed/Runtime.h"

namespace
{
std::vector<std::string> g_Captured;
int g_CaptureDepth = 0;

void CaptureEntry(const LogEntryData& entry)
{
    if (g_CaptureDepth > 0)
        g_Captured.emplace_back(entry.message);
}

bool SilentConsole(int32_t, const char*, va_list)
{
    return false;
}

class ScriptingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CurrentThread::SetMainThread();
        SetLogEntryHook(&CaptureEntry);
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        RegisterMessageStaticInit();
        RegisterTransformDispatchStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        CreateJobQueue("Job", "Worker", 1);
        BindBaseClasses();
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
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        GetMessageHandler().Initialize(&NativeType::Object);
        ManagerContext::Initialize();
        GetTypeRegistry().CallStaticInitialize();
        GetMessageHandler().BuildSupportTable();
        Object* tags = Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault);
        tags->Reset();
        SetManagerInContext(ManagerContext::kTagManager, tags);
        const char* argv[] = {"scripting_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new ScriptingEnvironment);
} // namespace

ScriptingLogCapture::ScriptingLogCapture()
{
    if (g_CaptureDepth++ == 0)
    {
        g_Captured.clear();
        SetConsoleHook(&SilentConsole);
    }
}

ScriptingLogCapture::~ScriptingLogCapture()
{
    if (--g_CaptureDepth == 0)
        SetConsoleHook(nullptr);
}

const std::vector<std::string>& ScriptingLogCapture::Messages() const
{
    return g_Captured;
}

bool ScriptingLogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

size_t ScriptingLogCapture::Count(const std::string& text) const
{
    size_t n = 0;
    for (const std::string& m : g_Captured)
        if (m.find(text) != std::string::npos)
            ++n;
    return n;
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
