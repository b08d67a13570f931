#pragma once
// The native side of the Game Center service: authentication and the local player, friends and other
// players, achievements with a local cache, progress, reset, scores and leaderboards, and the Game
// Center screens. The kit is looked up once; without it Game Center is unsupported and every call
// answers false, empty texts or its failure callback. Results reach the script class
// "GameCenterPlatform" as calls of its static methods by name, either at once or through a queue
// that the player loop drains one call per frame ("PostLateUpdate/ExecuteGameCenterCallbacks").
// Main thread, except the queue (its own mutex).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace gamekit
{
class Kit;
}

namespace GameCenter
{
// A script callback object held by a strong handle of the bindings (0: none).
struct CallbackRef
{
    uint64_t handle = 0;
};
// An engine texture (0: none; this host makes no photo textures).
struct TextureRef
{
    int32_t instanceID = 0;
};
struct GcUserProfileData
{
    std::string userName, userID;
    int32_t isFriend = 0;
    TextureRef image;
};
struct GcAchievementDescriptionData
{
    std::string identifier, title;
    TextureRef image;
    std::string achievedDescription, unachievedDescription;
    int32_t hidden = 0, points = 0;
};
struct GcAchievementData
{
    std::string identifier;
    double percentComplete = 0;
    int32_t completed = 0, hidden = 0, lastReportedDate = 0;
};
struct GcScoreData
{
    std::string category;
    int32_t valueLow = 0, valueHigh = 0, date = 0;
    std::string formattedValue, playerID;
    int32_t rank = 0;
};
struct NullString
{
};
using Argument = std::variant<int32_t, std::string, NullString, CallbackRef, TextureRef, GcUserProfileData,
                              GcAchievementDescriptionData, std::vector<GcAchievementData>, std::vector<GcScoreData>, GcScoreData>;

struct Invocation
{
    std::string method;
    // The script object the method is called on (0: a static method of GameCenterPlatform).
    uint64_t target = 0;
    std::vector<Argument> arguments;
};

// Runs one invocation on the script side; releases nothing.
using Invoker = void (*)(const Invocation& invocation);
void SetInvoker(Invoker invoker);
// Frees a callback handle once its invocation ran (the bindings' strong handle).
using CallbackReleaser = void (*)(CallbackRef callback);
void SetCallbackReleaser(CallbackReleaser releaser);

// Calls at once.
void InvokeNow(Invocation invocation);
// Queued for the player loop.
void Queue(Invocation invocation);
// The player loop's entry: the oldest queued invocation runs and is freed. False when none waited.
bool ExecuteGameCenterCallbacks();
size_t QueuedCount();

// ---- players (internal calls of GameCenterPlatform) ----
void Authenticate();
bool GetAuthenticated();
std::string UserName();
std::string UserID();
bool GetIsUnderage();
TextureRef GetUserImage();
void LoadFriends(CallbackRef callback);
void LoadUsers(const std::vector<std::string>& userIds, CallbackRef callback);

// ---- achievements, scores, leaderboards ----
void LoadAchievementDescriptions(CallbackRef callback);
void LoadAchievements(CallbackRef callback);
void ReportProgress(const std::string& identifier, double percent, CallbackRef callback);
void ResetAllAchievements();
void ShowDefaultAchievementBanner(bool show);
void ReportScore(int64_t score, const std::string& leaderboard, CallbackRef callback);
void LoadScores(const std::string& leaderboard, CallbackRef callback);
// The detailed leaderboard: the record's handle (freed by LeaderboardDispose).
struct LeaderboardRecord;
LeaderboardRecord* LeaderboardLoadScores(uint64_t scriptObject, const std::string& identifier, int32_t rangeStart,
                                         int32_t rangeLength, const std::vector<std::string>* userIds, int32_t playerScope,
                                         int32_t timeScope, CallbackRef callback);
bool LeaderboardLoading(LeaderboardRecord* record);
void LeaderboardDispose(LeaderboardRecord* record);
void ShowAchievementsUI();
void ShowLeaderboardUI(const std::string& identifier, int32_t timeScope);

// A score as its two 32-bit halves.
GcScoreData ScoreRecord(const std::string& leaderboard, int64_t value, int64_t date, const std::string& formatted,
                        const std::string& player, int32_t rank);

// Focus changes while a kit screen shows (the player's SetPlayerFocus).
using FocusSetter = void (*)(bool focus);
void SetFocusSetter(FocusSetter setter);
// Forgets the state, the queue and the kit lookup (tests).
void ResetForTests();
} // namespace GameCenter
