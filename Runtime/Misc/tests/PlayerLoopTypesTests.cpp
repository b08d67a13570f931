#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Runtime/Misc/PlayerLoopTypes.h"

namespace
{
// A stand-in class cache: one distinct handle per class name, counting the questions.
std::map<std::string, int> g_Handles;
int g_Lookups = 0;
ScriptingClassPtr Lookup(const char* assembly, const char* nameSpace, const char* className)
{
    ++g_Lookups;
    if (std::string(assembly) != "VivovEngine.CoreModule.dll" || std::string(nameSpace) != "VivovEngine.Experimental.PlayerLoop")
        return nullptr;
    if (std::string(className) == "PreUpdate/AIUpdate")
        return nullptr; // a class the assembly lacks
    auto it = g_Handles.emplace(className, static_cast<int>(g_Handles.size()) + 1).first;
    return reinterpret_cast<ScriptingClassPtr>(static_cast<intptr_t>(it->second));
}

TEST(PlayerLoopTypes, PhasesAndPositions)
{
    const int counts[7] = {5, 32, 12, 9, 4, 10, 40};
    const char* names[7] = {"Initialization", "EarlyUpdate", "FixedUpdate", "PreUpdate", "Update", "PreLateUpdate", "PostLateUpdate"};
    int first = 0;
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(GetPlayerLoopPhase(i).name, names[i]);
        EXPECT_EQ(GetPlayerLoopPhase(i).firstPosition, first);
        EXPECT_EQ(GetPlayerLoopPhase(i).systemCount, counts[i]);
        first += counts[i];
    }
    EXPECT_EQ(first, 112);

    struct Case { int position; const char* name; } cases[] = {
        {0, "Initialization/PlayerUpdateTime"}, {4, "Initialization/XREarlyUpdate"}, {5, "EarlyUpdate/PollPlayerConnection"},
        {13, "EarlyUpdate/ClearLines"}, {26, "EarlyUpdate/UpdateInputManager"}, {36, "EarlyUpdate/PerformanceAnalyticsUpdate"},
        {37, "FixedUpdate/ClearLines"}, {41, "FixedUpdate/ScriptRunBehaviourFixedUpdate"}, {48, "FixedUpdate/ScriptRunDelayedFixedFrameRate"},
        {51, "PreUpdate/CheckTexFieldInput"}, {57, "PreUpdate/UpdateVideo"}, {58, "Update/ScriptRunBehaviourUpdate"},
        {61, "Update/DirectorUpdate"}, {70, "PreLateUpdate/ScriptRunBehaviourLateUpdate"}, {72, "PostLateUpdate/PlayerSendFrameStarted"},
        {98, "PostLateUpdate/PresentAfterDraw"}, {102, "PostLateUpdate/InputEndFrame"}, {104, "PostLateUpdate/GUIClearEvents"},
        {106, "PostLateUpdate/ResetInputAxis"}, {109, "PostLateUpdate/MemoryFrameMaintenance"}, {111, "PostLateUpdate/ProfilerEndFrame"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetPlayerLoopSystemClassName(c.position), c.name) << c.position;
    EXPECT_STREQ(GetPlayerLoopSystemClassName(112), "");

    std::set<std::string> unique;
    for (int i = 0; i < 112; ++i)
        unique.insert(GetPlayerLoopSystemClassName(i));
    EXPECT_EQ(unique.size(), 112u);
}

TEST(PlayerLoopTypes, FillAsksTheCacheOncePerPosition)
{
    PlayerLoopSystemTypes table;
    FillPlayerLoopSystemTypes(table);
    for (ScriptingClassPtr p : table.types)
        EXPECT_EQ(p, nullptr); // no scripting layer installed

    SetCoreScriptingClassLookup(&Lookup);
    g_Lookups = 0;
    FillPlayerLoopSystemTypes(table);
    EXPECT_EQ(g_Lookups, 112);
    EXPECT_NE(table.types[0], nullptr);
    EXPECT_NE(table.types[13], table.types[37]); // the two ClearLines classes differ
    EXPECT_EQ(table.types[55], nullptr);         // PreUpdate/AIUpdate is absent
    PlayerLoopSystemTypes again;
    FillPlayerLoopSystemTypes(again);
    for (int i = 0; i < 112; ++i)
        EXPECT_EQ(again.types[i], table.types[i]);
    SetCoreScriptingClassLookup(nullptr);
}
} // namespace
