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
    Managed::CreateImage("VivovGame.dll");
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
        for (const char* n : {"VivovGame.dll", "VivovEngine.CoreModule.dll", "VivovEngine.dll", "Plugin.dll", "Absent.dll"})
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
    // No core-module or core-library type or method is reported missing while the script manager
    // starts (tables that other tests built over absent assemblies are refilled too, and say so).
    for (const std::string& m : m_StartupMessages)
    {
        if (m.find("Unable to find") == std::string::npos)
            continue;
        EXPECT_EQ(m.find("[VivovEngine.CoreModule.dll]"), std::string::npos) << m;
        EXPECT_EQ(m.find("corlib"), std::string::npos) << m;
    }
    // Every required entry of the core registry resolves: 185 classes and 73 methods.
    const ScriptingClassEntryDesc* descs = GetCoreScriptingClassDescs();
    int requiredClasses = 0, requiredMethods = 0;
    for (uint32_t i = 0; i < kCoreScriptingClassCount; ++i)
    {
        if (descs[i].kind == RequiredClass)
        {
            ++requiredClasses;
            EXPECT_NE(GetCoreScriptingClasses().entries[i], nullptr) << descs[i].nameSpace << "." << descs[i].className;
        }
        else if (descs[i].kind == RequiredMethod)
        {
            ++requiredMethods;
            EXPECT_NE(GetCoreScriptingClasses().entries[i], nullptr)
                << descs[i].nameSpace << "." << descs[i].className << "::" << descs[i].methodName;
        }
    }
    EXPECT_EQ(requiredClasses, 185);
    EXPECT_EQ(requiredMethods, 73);
    EXPECT_EQ(GetMonoManager(), m_Manager);
    EXPECT_NE(GetCommonScriptingClasses().int32, nullptr);
    EXPECT_NE(GetCommonScriptingClasses().engineImage, nullptr);
    EXPECT_NE(GetCommonScriptingClasses().iEnumeratorMoveNext, nullptr);
}

TEST_F(ManagerFixture, FirstAssemblyFallsBackToSearchableAssembliesOnly)
{
    EXPECT_NE(m_Manager->FindClassInAssembly("VivovGame.dll", "Game", "PluginThing"), nullptr);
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
    SetTypeExecutionOrder(&NativeType::Light, 21, 0);
}

namespace
{
// A minimal stream transfer: 4-byte numbers, strings as length + bytes, arrays as count + elements,
// persistent pointers as their instance IDs.
class MiniTransfer
{
public:
    bool reading = false;
    std::vector<std::string> names;
    std::vector<int32_t> numbers;
    std::vector<std::string> strings;
    size_t n = 0, s = 0;

    bool IsReading() const { return reading; }
    bool IsWriting() const { return !reading; }
    void SetVersion(int) {}
    void Align() {}
    template<class T>
    void Transfer(T& value, const char* name, uint32_t)
    {
        names.emplace_back(name);
        Value(value);
    }

private:
    void Value(int32_t& v)
    {
        if (reading)
            v = numbers[n++];
        else
            numbers.push_back(v);
    }
    void Value(core::string& v)
    {
        if (reading)
            v = core::string(strings[s++].c_str());
        else
            strings.emplace_back(v.c_str());
    }
    template<class T>
    void Value(PPtr<T>& p)
    {
        int32_t id = p.GetInstanceID();
        Value(id);
        p.SetInstanceID(id);
    }
    template<class T>
    void Value(dynamic_array<T>& a)
    {
        int32_t count = static_cast<int32_t>(a.size());
        Value(count);
        if (reading)
            a.resize_initialized(static_cast<size_t>(count));
        for (size_t i = 0; i < a.size(); ++i)
            Value(a[i]);
    }
};
} // namespace

TEST(MonoManagerTransfer, PersistentFieldsRoundTripAndScriptsComeBackSortedAndUnique)
{
    MonoManager* written = static_cast<MonoManager*>(
        Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    for (int32_t id : {30, 10, 20, 10})
        written->AddScript(id);
    dynamic_array<core::string> names(kMemTempAlloc);
    names.push_back(core::string("VivovGame.dll"));
    names.push_back(core::string("Plugin.dll"));
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.push_back(0);
    types.push_back(2);
    written->SetAssemblies(names, types);

    MiniTransfer t;
    written->Transfer(t);
    ASSERT_GE(t.names.size(), 3u);
    EXPECT_EQ(t.names[t.names.size() - 3], "m_Scripts");
    EXPECT_EQ(t.names[t.names.size() - 2], "m_AssemblyNames");
    EXPECT_EQ(t.names.back(), "m_AssemblyTypes");

    // Stored out of order and twice: read back sorted and once.
    t.numbers[0] = 3;
    t.numbers[1] = 30;
    t.numbers[2] = 10;
    t.numbers[3] = 30;
    t.reading = true;
    MonoManager* read = static_cast<MonoManager*>(
        Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    read->Transfer(t);
    ASSERT_EQ(read->GetScriptInstanceIDs().size(), 2u);
    EXPECT_EQ(read->GetScriptInstanceIDs()[0], 10);
    EXPECT_EQ(read->GetScriptInstanceIDs()[1], 30);
    EXPECT_EQ(read->GetAssemblyTypes().size(), 2u);
    EXPECT_EQ(read->GetAssemblyTypes()[1], 2);
    DeleteObject(written);
    DeleteObject(read);
}
