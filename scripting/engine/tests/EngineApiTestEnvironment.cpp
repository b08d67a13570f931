// vivov: own unit (its file-scope names clash with other test files in a batch)
// Engine-like start-up for the engine API tests, once per process.

#include <gtest/gtest.h>


#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/bindings/ShaderBindings.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

namespace
{
class EngineApiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit};
        startup.bindClasses = [] {
            BindScriptingNativeClasses();
            RegisterShaderClass();
            RegisterMaterialClass();
        };
        startup.staticInitialize = false;
        StartTestEngine(startup);
        // The shader system's name tables, as the player's start-up makes them.
        InitializePropertyNameRegistry();
        ShaderTagRegistry::Initialize();
        ShaderKeywordMap::Initialize();
        VivovEngine::RegisterEngineApiClasses();
        const char* argv[] = {"engine_api_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        RegisterShaderInternalCalls();
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new EngineApiEnvironment);
} // namespace

EngineApiLogCapture::EngineApiLogCapture()
{
    TestLog::Open();
}

EngineApiLogCapture::~EngineApiLogCapture()
{
    TestLog::Close();
}

const std::vector<CapturedLogEntry>& EngineApiLogCapture::Entries() const
{
    return TestLog::Entries();
}

const std::vector<std::string>& EngineApiLogCapture::ConsolePrints() const
{
    return TestLog::ConsoleLines();
}

WrappedEngineObject::WrappedEngineObject()
{
    native = ::Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    Scripting::ClassPtr objectClass = FindScriptClass(kCoreModuleAssembly, "VivovEngine", "Object");
    wrapper = static_cast<VivovEngine::Object*>(ScriptingObjectNewWithWrapper(objectClass, native));
}

WrappedEngineObject::~WrappedEngineObject()
{
    DestroyNative();
}

void WrappedEngineObject::DestroyNative()
{
    if (native == nullptr)
        return;
    // Without a script manager the object model does not reach the wrapper; clear it as the engine
    // does when it destroys an object.
    SetNativePtrOnScriptingWrapper(wrapper, nullptr);
    native->SetCachedScriptingObject(nullptr);
    DeleteObject(native);
    native = nullptr;
}

std::string ExceptionClassName(Managed::ManagedObject* exception)
{
    return exception != nullptr ? exception->GetClass()->GetFullName() : std::string();
}

std::string ExceptionMessage(Managed::Exception* exception)
{
    if (exception == nullptr)
        return std::string();
    return Managed::ToUTF8(exception->GetMessage());
}
