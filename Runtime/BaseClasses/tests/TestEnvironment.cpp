// Engine-like start-up for the base-class tests: start-up records, class registration, type
// indices, messages and the manager context, once per process.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInit.h"

int32_t g_FirstRuntimeInstanceID = 0;
int32_t g_SecondRuntimeInstanceID = 0;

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

template<class T>
void BindTest()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<T>;
    b.size = sizeof(T);
    BindNativeClass(*const_cast<TypeRecord*>(TypeOf<T>()), b);
}

class BaseClassesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetLogEntryHook(&CaptureEntry);
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        RegisterMessageStaticInit();
        StaticInitCallbacks::ExecuteInitializations();

        g_FirstRuntimeInstanceID = AllocateNextLowestInstanceID();

        BindBaseClasses();
        BindTest<TestTextAsset>();
        BindTest<TestMesh>();
        BindTest<TestPreloadData>();
        BindTest<TestTimeManager>();
        BindTest<TestInputManager>();
        BindTest<TestPlayerSettings>();
        BindTest<TestBuildSettings>();
        BindTest<TestGraphicsSettings>();
        BindTest<TestQualitySettings>();
        BindTest<TestRuntimeInitializeOnLoadManager>();
        BindTest<TestTagManager>();
        BindTest<TestMonoManager>();
        BindTest<TestRenderSettings>();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        GetMessageHandler().Initialize(&NativeType::Object);
        ManagerContext::Initialize();
        GetTypeRegistry().CallStaticInitialize();

        Object* o = ProduceTest<TestTextAsset>();
        g_SecondRuntimeInstanceID = o->GetInstanceID();
        DeleteObject(o);
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new BaseClassesEnvironment);
} // namespace

LogCapture::LogCapture()
{
    if (g_CaptureDepth++ == 0)
    {
        g_Captured.clear();
        SetConsoleHook(&SilentConsole);
    }
}

LogCapture::~LogCapture()
{
    if (--g_CaptureDepth == 0)
        SetConsoleHook(nullptr);
}

const std::vector<std::string>& LogCapture::Messages() const
{
    return g_Captured;
}

bool LogCapture::Contains(const std::string& text) const
{
    for (const std::string& m : g_Captured)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

void LogCapture::Clear()
{
    g_Captured.clear();
}
