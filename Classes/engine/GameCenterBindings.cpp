#include "Classes/engine/GameCenterBindings.h"

#include <cstdio>
#include <set>
#include <string>

#include "Modules/GameCenter/GameCenter.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace GameCenterBindings
{
namespace
{
const char* const kAssembly = "VivovEngine.GameCenterModule.dll";
const char* const kNamespace = "VivovEngine.SocialPlatforms.GameCenter";

GameCenter::CallbackRef Hold(Scripting::ObjectPtr callback)
{
    if (callback == nullptr)
        return {};
    ScriptingGCHandle holder;
    ScriptingGCHandleAcquireStrong(holder, callback);
    return GameCenter::CallbackRef{static_cast<uint64_t>(ScriptingGCHandleValue(holder))};
}

void ReleaseCallback(GameCenter::CallbackRef callback)
{
    ScriptingGCHandle holder = ScriptingGCHandleFromValue(static_cast<int64_t>(callback.handle));
    ScriptingGCHandleRelease(holder);
}

void InvokeScript(const GameCenter::Invocation& invocation)
{
    Scripting::ObjectPtr target = invocation.target ? ScriptingGCHandleResolveTarget(static_cast<int64_t>(invocation.target)) : nullptr;
    Scripting::ClassPtr klass = FindScriptingClass(kAssembly, kNamespace, invocation.target ? "GcLeaderboard" : "GameCenterPlatform");
    Scripting::MethodPtr method = klass ? FindScriptingMethodByName(klass, invocation.method.c_str(), -1) : nullptr;
    if (method == nullptr)
    {
        // Told once per method: the script side of the service is not part of this game.
        static std::set<std::string> s_Told;
        if (s_Told.insert(invocation.method).second)
            std::printf("GameCenter: %s is not delivered (no script side)\n", invocation.method.c_str());
        return;
    }
    ScriptingInvocation call(target, method);
    for (const GameCenter::Argument& a : invocation.arguments)
    {
        if (const int32_t* i = std::get_if<int32_t>(&a))
            call.arguments.AddInt(*i);
        else if (const std::string* s = std::get_if<std::string>(&a))
            call.arguments.AddString(s->c_str());
        else if (const GameCenter::CallbackRef* c = std::get_if<GameCenter::CallbackRef>(&a))
            call.arguments.AddObject(c->handle ? ScriptingGCHandleResolveTarget(static_cast<int64_t>(c->handle)) : nullptr);
        else
            // Null strings, textures (none are made here) and records the script side builds itself.
            call.arguments.AddObject(nullptr);
    }
    call.Invoke();
}

std::string Text(Scripting::StringPtr s)
{
    return ScriptingStringToCoreString(s).c_str();
}

std::vector<std::string> Texts(Scripting::ArrayPtr array)
{
    std::vector<std::string> out;
    const uint32_t n = GetScriptingArrayLength(array);
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(Text(*static_cast<Scripting::StringPtr*>(ScriptingArrayElementPtr(array, static_cast<int32_t>(i), sizeof(void*)))));
    return out;
}

void Authenticate() { GameCenter::Authenticate(); }
bool GetAuthenticated() { return GameCenter::GetAuthenticated(); }
Scripting::StringPtr UserName() { return ScriptingStringNew(GameCenter::UserName().c_str()); }
Scripting::StringPtr UserID() { return ScriptingStringNew(GameCenter::UserID().c_str()); }
bool GetIsUnderage() { return GameCenter::GetIsUnderage(); }
// This host makes no engine textures for players.
Scripting::ObjectPtr GetUserImage() { return nullptr; }
void LoadFriends(Scripting::ObjectPtr callback) { GameCenter::LoadFriends(Hold(callback)); }
void LoadUsers(Scripting::ArrayPtr ids, Scripting::ObjectPtr callback) { GameCenter::LoadUsers(Texts(ids), Hold(callback)); }
void LoadAchievementDescriptions(Scripting::ObjectPtr callback) { GameCenter::LoadAchievementDescriptions(Hold(callback)); }
void LoadAchievements(Scripting::ObjectPtr callback) { GameCenter::LoadAchievements(Hold(callback)); }
void ReportProgress(Scripting::StringPtr id, double percent, Scripting::ObjectPtr callback)
{
    GameCenter::ReportProgress(Text(id), percent, Hold(callback));
}
void ResetAllAchievements() { GameCenter::ResetAllAchievements(); }
void ShowDefaultAchievementBanner(bool show) { GameCenter::ShowDefaultAchievementBanner(show); }
void ReportScore(int64_t score, Scripting::StringPtr board, Scripting::ObjectPtr callback)
{
    GameCenter::ReportScore(score, Text(board), Hold(callback));
}
void LoadScores(Scripting::StringPtr board, Scripting::ObjectPtr callback) { GameCenter::LoadScores(Text(board), Hold(callback)); }
void ShowAchievementsUI() { GameCenter::ShowAchievementsUI(); }
void ShowLeaderboardUI() { GameCenter::ShowLeaderboardUI(std::string(), 2); }
void ShowSpecificLeaderboardUI(Scripting::StringPtr id, int32_t timeScope) { GameCenter::ShowLeaderboardUI(Text(id), timeScope); }
intptr_t LeaderboardLoadScores(Scripting::ObjectPtr self, Scripting::StringPtr id, int32_t start, int32_t length,
                               Scripting::ArrayPtr userIds, int32_t playerScope, int32_t timeScope, Scripting::ObjectPtr callback)
{
    ScriptingGCHandle holder;
    ScriptingGCHandleAcquireWeak(holder, self);
    const std::vector<std::string> ids = Texts(userIds);
    return reinterpret_cast<intptr_t>(GameCenter::LeaderboardLoadScores(static_cast<uint64_t>(ScriptingGCHandleValue(holder)), Text(id),
                                                                        start, length, userIds ? &ids : nullptr, playerScope,
                                                                        timeScope, Hold(callback)));
}
bool LeaderboardLoading(intptr_t record) { return GameCenter::LeaderboardLoading(reinterpret_cast<GameCenter::LeaderboardRecord*>(record)); }
void LeaderboardDispose(intptr_t record) { GameCenter::LeaderboardDispose(reinterpret_cast<GameCenter::LeaderboardRecord*>(record)); }

void ExecuteCallbacksEntry()
{
    GameCenter::ExecuteGameCenterCallbacks();
}

void Add(const char* method, const void* body)
{
    const std::string name = std::string(kNamespace) + ".GameCenterPlatform::" + method;
    AddInternalCall(name.c_str(), body);
}
} // namespace

void Register()
{
    GameCenter::SetInvoker(&InvokeScript);
    GameCenter::SetCallbackReleaser(&ReleaseCallback);
    GameCenter::SetFocusSetter([](bool focus) { SetPlayerFocus(focus, false); });
    Add("Authenticate", reinterpret_cast<const void*>(&Authenticate));
    Add("GetAuthenticated", reinterpret_cast<const void*>(&GetAuthenticated));
    Add("Internal_UserName", reinterpret_cast<const void*>(&UserName));
    Add("Internal_UserID", reinterpret_cast<const void*>(&UserID));
    Add("GetIsUnderage", reinterpret_cast<const void*>(&GetIsUnderage));
    Add("GetUserImage", reinterpret_cast<const void*>(&GetUserImage));
    Add("LoadFriends", reinterpret_cast<const void*>(&LoadFriends));
    Add("Internal_LoadUsers", reinterpret_cast<const void*>(&LoadUsers));
    Add("InternalLoadAchievementDescriptions", reinterpret_cast<const void*>(&LoadAchievementDescriptions));
    Add("InternalLoadAchievements", reinterpret_cast<const void*>(&LoadAchievements));
    Add("InternalReportProgress", reinterpret_cast<const void*>(&ReportProgress));
    Add("ResetAllAchievements", reinterpret_cast<const void*>(&ResetAllAchievements));
    Add("ShowDefaultAchievementBanner", reinterpret_cast<const void*>(&ShowDefaultAchievementBanner));
    Add("InternalReportScore", reinterpret_cast<const void*>(&ReportScore));
    Add("InternalLoadScores", reinterpret_cast<const void*>(&LoadScores));
    Add("Internal_ShowAchievementsUI", reinterpret_cast<const void*>(&ShowAchievementsUI));
    Add("Internal_ShowLeaderboardUI", reinterpret_cast<const void*>(&ShowLeaderboardUI));
    Add("ShowSpecificLeaderboardUI", reinterpret_cast<const void*>(&ShowSpecificLeaderboardUI));
    const std::string board = std::string(kNamespace) + ".GcLeaderboard::";
    AddInternalCall((board + "GcLeaderboard_LoadScores").c_str(), reinterpret_cast<const void*>(&LeaderboardLoadScores));
    AddInternalCall((board + "GcLeaderboard_Loading").c_str(), reinterpret_cast<const void*>(&LeaderboardLoading));
    AddInternalCall((board + "GcLeaderboard_Dispose").c_str(), reinterpret_cast<const void*>(&LeaderboardDispose));
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_ExecuteGameCenterCallbacks, &ExecuteCallbacksEntry);
}
} // namespace GameCenterBindings
