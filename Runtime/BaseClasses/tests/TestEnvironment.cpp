// Engine-like start-up for the base-class tests: start-up records, class registration, type
// indices, messages and the manager context, once per process.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"
#include "tests/support/TestStartup.h"

int32_t g_FirstRuntimeInstanceID = 0;
int32_t g_SecondRuntimeInstanceID = 0;

namespace
{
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
        TestStartup startup;
        startup.staticInitializers = {&RegisterMessageStaticInit};
        startup.beforeBindings = [] { g_FirstRuntimeInstanceID = AllocateNextLowestInstanceID(); };
        startup.bindClasses = [] {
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
        };
        StartTestEngine(startup);

        Object* o = ProduceTest<TestTextAsset>();
        g_SecondRuntimeInstanceID = o->GetInstanceID();
        DeleteObject(o);
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new BaseClassesEnvironment);
} // namespace

LogCapture::LogCapture()
{
    TestLog::Open();
}

LogCapture::~LogCapture()
{
    TestLog::Close();
}

const std::vector<std::string>& LogCapture::Messages() const
{
    return TestLog::Messages();
}

bool LogCapture::Contains(const std::string& text) const
{
    return TestLog::Count(text) > 0;
}

void LogCapture::Clear()
{
    TestLog::Clear();
}
