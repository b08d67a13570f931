#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
class PluginThing : public Managed::ManagedObject
{
};

void RegisterTestAssemblies()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Managed::CreateImage("Assembly-CSharp.dll");
    Managed::Image* plugin = Managed::CreateImage("Plugin.dll");
    Managed::DefineClass<PluginThing>(plugin, "Game", "PluginThing");
}

// A script manager in slot 5 for the test's life, awakened over the given assemblies.
class ManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestAssemblies();
        m_Manager = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        SetManagerInContext(ManagerContext::kMonoManager, m_Manager);
        dynamic_array<core::string> names(kMemTempAlloc);
        for (const char* n : {"Assembly-CSharp.dll", "VivovEngine.CoreModule.dll", "VivovEngine.dll", "Plugin.dll", "Absent.dll"})
            names.push_back(core::string(n));
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (int32_t t : {0, 4, 4, 2, 2})
            types.push_back(t);
        m_Manager->SetAssemblies(names, types);
        ScriptingLogCapture log;
        m_Manager->AwakeAfterLoad(0);
        for (const std::string& m : log.Messages())
            m_StartupMessages.push_back(m);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kMonoManager, nullptr);
        DeleteObject(m_Manager);
        EXPECT_FALSE(HasCoreScriptingClasses());
    }

    MonoManager* m_Manager = nullptr;
    std::vector<std::string> m_StartupMessages;
};
} // namespace

TEST_F(ManagerFixture, StartUpFindsEveryCoreModuleClass)
{
    for (const std::string& m : m_StartupMessages)
        EXPECT_EQ(m.find("Unable to find type [VivovEngine.CoreModule.dll]"), std::string::npos) << m;
    EXPECT_EQ(GetMonoManager(), m_Manager);
    EXPECT_NE(GetCommonScriptingClasses().int32, nullptr);
    EXPECT_NE(GetCommonScriptingClasses().engineImage, nullptr);
    EXPECT_NE(GetCommonScriptingClasses().iEnumeratorMoveNext, nullptr);
}

TEST_F(ManagerFixture, FirstAssemblyFallsBackToSearchableAssembliesOnly)
{
    EXPECT_NE(m_Manager->FindClassInAssembly("Assembly-CSharp.dll", "Game", "PluginThing"), nullptr);
    EXPECT_NE(m_Manager->FindClassInAssembly("Plugin", "Game", "PluginThing"), nullptr);
    // Asked in a later assembly, a class is not searched elsewhere.
    EXPECT_EQ(m_Manager->FindClassInAssembly("Plugin.dll", "VivovEngine", "Object"), nullptr);
    EXPECT_EQ(m_Manager->FindClassInAssembly("Unknown.dll", "Game", "PluginThing"), nullptr);
    EXPECT_NE(m_Manager->FindClassInAssembly("mscorlib.dll", "System", "Int32"), nullptr);

    EXPECT_STREQ(m_Manager->GetAssemblyName(3).c_str(), "Plugin.dll");
    EXPECT_TRUE(m_Manager->GetAssemblyName(4).empty()); // did not open
    EXPECT_TRUE(m_Manager->GetAssemblyName(99).empty());
}

TEST_F(ManagerFixture, NativeTypesGetTheirOwnOrTheirNearestBaseScriptClass)
{
    ClassPtr transform = FindScriptClass(kCoreModuleAssembly, "VivovEngine", "Transform");
    ClassPtr behaviour = FindScriptClass(kCoreModuleAssembly, "VivovEngine", "Behaviour");
    ASSERT_NE(transform, nullptr);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(m_Manager->GetScriptClassForNativeType(NativeType::Transform.typeIndex), transform);
    // Camera has no class of its own in the core module yet: its base's class stands in.
    EXPECT_EQ(m_Manager->GetScriptClassForNativeType(NativeType::Camera.typeIndex), behaviour);
    EXPECT_EQ(m_Manager->GetScriptClassForNativeType(NativeType::Object.typeIndex), nullptr);
    EXPECT_EQ(m_Manager->NativeTypeForScriptClass(transform), &NativeType::Transform);
    EXPECT_EQ(m_Manager->NativeTypeForScriptClass(GetCommonScriptingClasses().int32), &NativeType::Int);
    EXPECT_EQ(m_Manager->NativeTypeForScriptClass(GetCommonScriptingClasses().single), &NativeType::Float);
    EXPECT_EQ(m_Manager->NativeTypeForScriptClass(behaviour), &NativeType::Behaviour);
}

TEST(TypeExecutionOrder, UnsetTypesAreInGroup21WithOrder0)
{
    EXPECT_EQ(GetTypeWakeGroup(&NativeType::Light), 21);
    EXPECT_EQ(GetTypeExecutionOrder(&NativeType::Light), 0);
    SetTypeExecutionOrder(&NativeType::Light, 3, -5);
    EXPECT_EQ(GetTypeWakeGroup(&NativeType::Light), 3);
    EXPECT_EQ(GetTypeExecutionOrder(&NativeType::Light), -5);
    TypeRecord unassigned;
    SetTypeExecutionOrder(&unassigned, 1, 1); // ignored
    EXPECT_EQ(GetTypeWakeGroup(&unassigned), 21);
}
