#include <gtest/gtest.h>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingAttributeCache.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
int g_Asked = 0;

class AttributeAnswers : public Managed::ManagedObject
{
public:
    static Managed::ArrayOf<Managed::ManagedObject*> Required(Managed::ManagedObject* type)
    {
        ++g_Asked;
        auto a = Managed::ArrayOf<Managed::ManagedObject*>::New(3);
        (*a)[0] = type;
        (*a)[1] = nullptr; // null elements are skipped
        (*a)[2] = GetCoreScriptingClasses().GetClass(kCore_Transform)->GetTypeObject();
        return a;
    }
    static int32_t Order(Managed::ManagedObject*)
    {
        ++g_Asked;
        return -7;
    }
    static int32_t Failing(Managed::ManagedObject*)
    {
        ++g_Asked;
        Managed::RaiseInvalidOperation("no order");
    }
};

MethodPtr Answer(const char* name)
{
    static const Managed::Class* c = Managed::DefineClass<AttributeAnswers>(Managed::CreateImage("AttributeTests.dll"),
                                                                            "Tests", "AttributeAnswers")
                                         .StaticMethod("Required", &AttributeAnswers::Required)
                                         .StaticMethod("Order", &AttributeAnswers::Order)
                                         .StaticMethod("Failing", &AttributeAnswers::Failing);
    return FindScriptingMethodByName(c, name, -1);
}

// Points a core table entry at a test method for the scope.
struct EntryOverride
{
    CoreScriptingClassIndex index;
    void* saved;
    EntryOverride(CoreScriptingClassIndex i, MethodPtr m) : index(i), saved(GetCoreScriptingClasses().entries[i])
    {
        GetCoreScriptingClasses().entries[i] = const_cast<Managed::Method*>(m);
    }
    ~EntryOverride() { GetCoreScriptingClasses().entries[index] = saved; }
};
} // namespace

TEST(ScriptingAttributeCache, AsksOncePerClassAndKeepsEmptyAnswers)
{
    ScriptingAttributeCache cache;
    ClassPtr mono = GetCoreScriptingClasses().GetClass(kCore_MonoBehaviour);
    ClassPtr transform = GetCoreScriptingClasses().GetClass(kCore_Transform);

    // The core module's own helper answers "nothing": stored and not asked again.
    std::vector<ClassPtr> list{transform};
    cache.GetRequiredComponents(mono, list);
    EXPECT_TRUE(list.empty());

    EntryOverride required(kCore_AttributeHelperEngine_GetRequiredComponents, Answer("Required"));
    EntryOverride order(kCore_AttributeHelperEngine_GetDefaultExecutionOrderFor, Answer("Order"));
    g_Asked = 0;
    cache.GetRequiredComponents(mono, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(g_Asked, 0);

    cache.Clear();
    cache.GetRequiredComponents(mono, list);
    cache.GetRequiredComponents(mono, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], mono);
    EXPECT_EQ(list[1], transform);
    EXPECT_EQ(cache.GetDefaultExecutionOrder(mono), -7);
    EXPECT_EQ(cache.GetDefaultExecutionOrder(mono), -7);
    EXPECT_EQ(g_Asked, 2);
}

TEST(ScriptingAttributeCache, AnExceptionIsLoggedAndStoredAsZero)
{
    ScriptingAttributeCache cache;
    EntryOverride order(kCore_AttributeHelperEngine_GetDefaultExecutionOrderFor, Answer("Failing"));
    ClassPtr mono = GetCoreScriptingClasses().GetClass(kCore_MonoBehaviour);
    g_Asked = 0;
    ScriptingLogCapture log;
    EXPECT_EQ(cache.GetDefaultExecutionOrder(mono), 0);
    EXPECT_EQ(cache.GetDefaultExecutionOrder(mono), 0);
    EXPECT_EQ(g_Asked, 1);
    EXPECT_FALSE(log.Messages().empty());
}

// The engine's cache exists from the script runtime's start and forgets its answers when scripts are
// loaded again; caches made elsewhere do not take that away from it.
TEST(ScriptingAttributeCache, TheEngineCacheIsClearedWhenScriptsAreLoaded)
{
    ScriptingAttributeCache* engineCache = GetScriptingAttributeCache();
    ASSERT_NE(engineCache, nullptr);
    CreateScriptingAttributeCache();
    EXPECT_EQ(GetScriptingAttributeCache(), engineCache);
    {
        ScriptingAttributeCache other;
    }

    ClassPtr mono = GetCoreScriptingClasses().GetClass(kCore_MonoBehaviour);
    EntryOverride order(kCore_AttributeHelperEngine_GetDefaultExecutionOrderFor, Answer("Order"));
    engineCache->Clear();
    g_Asked = 0;
    EXPECT_EQ(engineCache->GetDefaultExecutionOrder(mono), -7);
    EXPECT_EQ(engineCache->GetDefaultExecutionOrder(mono), -7);
    EXPECT_EQ(g_Asked, 1);
    GetScriptsLoadedCallbacks().Invoke();
    EXPECT_EQ(engineCache->GetDefaultExecutionOrder(mono), -7);
    EXPECT_EQ(g_Asked, 2);
    engineCache->Clear();
}
