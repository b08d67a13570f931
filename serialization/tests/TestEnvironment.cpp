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
#include "serialization/tests/SerializationTestSupport.h"
#include "tests/support/TestStartup.h"

namespace
{
std::vector<SerializationTestBindingFunc>& Bindings()
{
    static std::vector<SerializationTestBindingFunc> s_Bindings;
    return s_Bindings;
}

class SerializationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.jobWorkers = 2;
        startup.beforeBindings = [] {
            CreateFileSystem();
            AsyncReadManager::Create();
        };
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            RegisterBaseClassTransfers();
            for (SerializationTestBindingFunc f : Bindings())
                f();
        };
        startup.managerContext = false;
        StartTestEngine(startup);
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
    TestLog::Open();
}

SerializationLogCapture::~SerializationLogCapture()
{
    TestLog::Close();
}

const std::vector<std::string>& SerializationLogCapture::Messages() const
{
    return TestLog::Messages();
}

bool SerializationLogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

size_t SerializationLogCapture::Count(const std::string& text) const
{
    return TestLog::Count(text);
}

void SerializationLogCapture::Clear()
{
    TestLog::Clear();
}
