// The initialise-on-load table: run order, copies of the lists, damaged indices and the stored form.

#include "Runtime/Misc/tests/settings/SettingsTestSupport.h"

#include <string>
#include <vector>
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"

namespace
{
std::vector<std::string> g_Calls;

bool RecordCall(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    g_Calls.push_back(std::string(assembly) + ":" + nameSpace + "." + className + "::" + methodName);
    return true;
}

RuntimeInitializeOnLoadManager* MakeTable()
{
    auto* m = MakeManager<RuntimeInitializeOnLoadManager>();
    m->m_AssemblyNames = {core::string("VivovEngine.dll"), core::string("Game.dll")};
    m->m_NamespaceNames = {core::string(""), core::string("Play")};
    RuntimeInitializeOnLoadManager::ClassInfo engine, game;
    engine.m_ClassName = core::string("Boot");
    engine.m_IsVivovClass = true;
    game.m_AssemblyNameIndex = 1;
    game.m_NamespaceIndex = 1;
    game.m_ClassName = core::string("Start");
    m->m_ClassInfos = {engine, game};
    RuntimeInitializeOnLoadManager::ClassMethodInfo e1, g1, g2;
    e1.m_MethodName = core::string("Early");
    e1.m_OrderNumber = 100;
    g1.m_ClassIndex = 1;
    g1.m_MethodName = core::string("First");
    g1.m_OrderNumber = -5;
    g2.m_ClassIndex = 1;
    g2.m_MethodName = core::string("Later");
    m->m_ClassMethodInfos = {e1, g1, g2};
    m->m_BeforeVivovMethodExecutionOrders = {0};
    m->m_BeforeMethodExecutionOrders = {1, 7, -1}; // the two damaged entries are skipped
    m->m_AfterMethodExecutionOrders = {2};
    return m;
}

TEST(RuntimeInitializeOnLoad, EngineMethodsFirstThenTheGameInListOrder)
{
    SetRuntimeInitializeMethodRunner(&RecordCall);
    RuntimeInitializeOnLoadManager* m = MakeTable();
    g_Calls.clear();
    m->ExecuteInitializeOnLoad(1);
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[0], "VivovEngine.dll:.Boot::Early");
    EXPECT_EQ(g_Calls[1], "Game.dll:Play.Start::First");
    g_Calls.clear();
    m->ExecuteInitializeOnLoad(0);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0], "Game.dll:Play.Start::Later");

    // A class index or name index out of range is skipped as well.
    m->m_ClassMethodInfos[2].m_ClassIndex = 9;
    m->m_ClassInfos[0].m_NamespaceIndex = 5;
    g_Calls.clear();
    m->ExecuteInitializeOnLoad(0);
    m->ExecuteInitializeOnLoad(1);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0], "Game.dll:Play.Start::First");
    SetRuntimeInitializeMethodRunner(nullptr);
    DeleteObject(m);
}

TEST(RuntimeInitializeOnLoad, StoredFormRoundTripsAndIsPadded)
{
    RuntimeInitializeOnLoadManager* a = MakeTable();
    RuntimeInitializeOnLoadManager* b = MakeManager<RuntimeInitializeOnLoadManager>();
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*a, image, 0);
    EXPECT_EQ(image.size() % 4, 0u);
    ASSERT_TRUE(ReadObjectFromMemory(*b, image, 0));
    ASSERT_EQ(b->m_ClassInfos.size(), 2u);
    EXPECT_TRUE(b->m_ClassInfos[0].m_IsVivovClass);
    EXPECT_EQ(b->m_ClassInfos[1].m_ClassName, "Start");
    EXPECT_EQ(b->m_ClassMethodInfos[1].m_OrderNumber, -5);
    EXPECT_EQ(b->m_BeforeMethodExecutionOrders.size(), 3u);
    TypeTree tree;
    BuildObjectTypeTree(*b, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 1);
    DeleteObject(a);
    DeleteObject(b);
}
} // namespace

#include "Runtime/BaseClasses/GameManager.h"
#include "serialization/AwakeFromLoadQueue.h"

namespace
{
TEST(RuntimeInitializeOnLoad, OnlyTheFirstSceneRunsTheBeforeSceneMethods)
{
    SetRuntimeInitializeMethodRunner(&RecordCall);
    RuntimeInitializeOnLoadManager* m = MakeTable();
    SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m);
    AwakeFromLoadQueue queue;
    g_Calls.clear();
    RuntimeInitializeOnBeforeSceneAwake(queue, 0);
    RuntimeInitializeOnBeforeSceneAwake(queue, 1);
    EXPECT_TRUE(g_Calls.empty());
    RuntimeInitializeOnBeforeSceneAwake(queue, 2);
    EXPECT_EQ(g_Calls.size(), 2u);
    SetRuntimeInitializeMethodRunner(nullptr);
    DeleteObject(m); // also empties its context slot
    EXPECT_EQ(GetRuntimeInitializeOnLoadManager(), nullptr);
}
} // namespace
