// Engine-like start-up for the serialization tests: start-up records, class bindings, class
// registration and type indices, once per process.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialization/BaseClassTransfers.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInit.h"
#include "serialization/tests/SerializationTestSupport.h"

namespace
{
std::vector<std::string> g_Captured;
int g_CaptureDepth = 0;

std::vector<SerializationTestBindingFunc>& Bindings()
{
    static std::vector<SerializationTestBindingFunc> s_Bindings;
    return s_Bindings;
}

void CaptureEntry(const LogEntryData& entry)
{
    if (g_CaptureDepth > 0)
        g_Captured.emplace_back(entry.message);
}

bool SilentConsole(int32_t, const char*, va_list)
{
    return false;
}

class SerializationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetLogEntryHook(&CaptureEntry);
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        RegisterMessageStaticInit();
        RegisterTransformDispatchStaticInit();
        RegisterTransformAccessRegistryStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        CreateJobQueue("Job", "Worker", 2);
        CreateFileSystem();
        AsyncReadManager::Create();

        BindBaseClasses();
        BindGameObjectClasses();
        BindTransformClasses();
        RegisterBaseClassTransfers();
        for (SerializationTestBindingFunc f : Bindings())
            f();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        GetMessageHandler().Initialize(&NativeType::Object);
        GetTypeRegistry().CallStaticInitialize();
    }

    void TearDown() override { AsyncReadManager::Destroy(); }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new SerializationEnvironment);
} // namespace

SerializationTestBinding::SerializationTestBinding(SerializationTestBindingFunc f)
{
    Bindings().push_back(f);
}

SerializationLogCapture::SerializationLogCapture()
{
    if (g_CaptureDepth++ == 0)
    {
        g_Captured.clear();
        SetConsoleHook(&SilentConsole);
    }
}

SerializationLogCapture::~SerializationLogCapture()
{
    if (--g_CaptureDepth == 0)
        SetConsoleHook(nullptr);
}

const std::vector<std::string>& SerializationLogCapture::Messages() const
{
    return g_Captured;
}

bool SerializationLogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

size_t SerializationLogCapture::Count(const std::string& text) const
{
    size_t n = 0;
    for (const std::string& m : g_Captured)
        if (m.find(text) != std::string::npos)
            ++n;
    return n;
}

void SerializationLogCapture::Clear()
{
    g_Captured.clear();
}
