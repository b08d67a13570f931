// Engine-like start-up for the engine API tests, once per process.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/StaticInit.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

namespace
{
std::vector<CapturedLogEntry> g_Entries;
std::vector<std::string> g_Prints;
int g_CaptureDepth = 0;

void CaptureEntry(const LogEntryData& entry)
{
    if (g_CaptureDepth > 0)
        g_Entries.push_back({entry.message, entry.file, entry.line, entry.mode, entry.instanceID});
}

bool CaptureConsole(int32_t, const char* format, va_list args)
{
    if (g_CaptureDepth == 0)
        return true;
    char buffer[4096];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    g_Prints.emplace_back(buffer);
    return false;
}

class EngineApiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CurrentThread::SetMainThread();
        SetLogEntryHook(&CaptureEntry);
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        RegisterMessageStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        BindBaseClasses();
        BindScriptingNativeClasses();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        GetMessageHandler().Initialize(&NativeType::Object);
        ManagerContext::Initialize();
        VivovEngine::RegisterEngineApiClasses();
        const char* argv[] = {"engine_api_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new EngineApiEnvironment);
} // namespace

EngineApiLogCapture::EngineApiLogCapture()
{
    if (g_CaptureDepth++ == 0)
    {
        g_Entries.clear();
        g_Prints.clear();
        SetConsoleHook(&CaptureConsole);
    }
}

EngineApiLogCapture::~EngineApiLogCapture()
{
    if (--g_CaptureDepth == 0)
        SetConsoleHook(nullptr);
}

const std::vector<CapturedLogEntry>& EngineApiLogCapture::Entries() const
{
    return g_Entries;
}

const std::vector<std::string>& EngineApiLogCapture::ConsolePrints() const
{
    return g_Prints;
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
