// The native side of the Game Center service.
#include "Modules/GameCenter/GameCenter.h"

#include <cstdio>
#include <deque>
#include <map>
#include <set>

#include "platform/gamekit/GameKit.h"

namespace GameCenter
{
struct LeaderboardRecord
{
    uint64_t scriptObject = 0;
    bool loading = false;
    bool disposed = false;
};

namespace
{
struct State
{
    bool kitLookedUp = false;
    gamekit::Kit* kit = nullptr;
    bool controllerShown = false;
    bool banner = false;
    bool haveCache = false;
    std::map<std::string, gamekit::Achievement> cache;
    int photoCount = 0;
    int descriptionImageCount = 0;
    bool screenShown = false;
};
State g_State;
std::recursive_mutex g_QueueLock;
std::deque<Invocation> g_Queue;
Invoker g_Invoker = nullptr;
CallbackReleaser g_Releaser = nullptr;
FocusSetter g_Focus = nullptr;

gamekit::Kit* Kit()
{
    if (!g_State.kitLookedUp)
    {
        g_State.kitLookedUp = true;
        g_State.kit = gamekit::LoadGameKit();
    }
    return g_State.kit;
}

bool Supported()
{
    return Kit() != nullptr;
}

void SetFocus(bool focus)
{
    if (g_Focus)
        g_Focus(focus);
}

void Release(const Invocation& invocation)
{
    if (!g_Releaser)
        return;
    for (const Argument& a : invocation.arguments)
        if (const CallbackRef* c = std::get_if<CallbackRef>(&a); c && c->handle)
            g_Releaser(*c);
}

Invocation Call(const char* method, std::vector<Argument> arguments, uint64_t target = 0)
{
    return Invocation{method, target, std::move(arguments)};
}

GcAchievementData AchievementRecord(const gamekit::Achievement& a)
{
    return GcAchievementData{a.identifier, a.percentComplete, a.completed ? 1 : 0, a.hidden ? 1 : 0,
                             static_cast<int32_t>(a.lastReportedDate)};
}

// Players: a clear call, one record each, then one photo load each; the user callback runs once
// every photo load finished (at once for none).
void ProcessUsers(const std::vector<gamekit::Player>& players, bool friends, std::function<bool(const gamekit::Player&)> isFriend,
                  std::function<void()> userCallback)
{
    const int32_t n = static_cast<int32_t>(players.size());
    InvokeNow(Call(friends ? "ClearFriends" : "ClearUsers", {n}));
    if (n == 0)
    {
        userCallback();
        return;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        const gamekit::Player& p = players[static_cast<size_t>(i)];
        GcUserProfileData record{p.alias, p.playerID, isFriend(p) ? 1 : 0, TextureRef{}};
        InvokeNow(Call(friends ? "SetFriends" : "SetUser", {record, i}));
        Kit()->loadPhoto(p, [i, n, friends, userCallback](bool, const gamekit::Error*) {
            // No engine texture is made for a photo on this host.
            InvokeNow(Call(friends ? "SetFriendImage" : "SetUserImage", {TextureRef{}, i}));
            // Counted per load; the last one runs the callback.
            if (++g_State.photoCount >= n)
            {
                g_State.photoCount = 0;
                userCallback();
            }
        });
    }
}

void LoadUserIds(const std::vector<std::string>& ids, bool friendCondition, std::function<void()> userCallback)
{
    if (ids.empty())
    {
        userCallback();
        return;
    }
    Kit()->loadPlayers(ids, [friendCondition, userCallback](const std::vector<gamekit::Player>& players, const gamekit::Error* error) {
        if (error != nullptr || players.empty())
        {
            userCallback();
            return;
        }
        if (friendCondition)
        {
            ProcessUsers(players, true, [](const gamekit::Player&) { return true; }, userCallback);
            return;
        }
        Kit()->loadFriendPlayers([players, userCallback](const std::vector<gamekit::Player>& friends, const gamekit::Error*) {
            std::set<std::string> friendIds;
            for (const gamekit::Player& f : friends)
                friendIds.insert(f.playerID);
            ProcessUsers(players, false, [friendIds](const gamekit::Player& p) { return friendIds.count(p.playerID) != 0; },
                         userCallback);
        });
    });
}

void DeliverScores(LeaderboardRecord* record, CallbackRef callback, const gamekit::LeaderboardAnswer& answer,
                   const gamekit::Error* error)
{
    std::vector<GcScoreData> scores;
    if (error != nullptr)
    {
        std::fprintf(stderr, "Failed to load scores %s\n", error->localizedDescription.c_str());
        if (record)
        {
            record->loading = false;
            Queue(Call("LeaderboardCallbackWrapper", {callback, 0}));
        }
        else
            InvokeNow(Call("ScoreLoaderCallbackWrapper", {callback, scores}));
        return;
    }
    // Player identifiers and scores stay out of the log: they name children.
    for (const gamekit::Score& s : answer.scores)
        scores.push_back(ScoreRecord(s.leaderboardIdentifier, s.value, s.date, s.formattedValue, s.playerID, s.rank));
    if (record == nullptr)
    {
        InvokeNow(Call("ScoreLoaderCallbackWrapper", {callback, scores}));
        return;
    }
    record->loading = false;
    if (record->disposed)
    {
        delete record;
        return;
    }
    InvokeNow(Call("SetScores", {scores}, record->scriptObject));
    if (answer.localPlayerScore)
    {
        const gamekit::Score& s = *answer.localPlayerScore;
        InvokeNow(Call("SetLocalScore", {ScoreRecord(s.leaderboardIdentifier, s.value, s.date, s.formattedValue, s.playerID, s.rank)},
                       record->scriptObject));
    }
    InvokeNow(Call("SetMaxRange", {answer.maxRange}, record->scriptObject));
    InvokeNow(Call("SetTitle", {answer.title}, record->scriptObject));
    Queue(Call("LeaderboardCallbackWrapper", {callback, 1}));
}

void ReportCached(const std::string& identifier, double percent, CallbackRef callback)
{
    gamekit::Achievement achievement;
    auto cached = g_State.cache.find(identifier);
    if (cached != g_State.cache.end())
    {
        gamekit::Achievement& a = cached->second;
        if (a.percentComplete >= 100.0 || !(percent > a.percentComplete))
        {
            Queue(Call("ProgressCallbackWrapper", {callback, 0}));
            return;
        }
        a.showsCompletionBanner = g_State.banner;
        a.percentComplete = percent;
        achievement = a;
    }
    else
    {
        achievement.identifier = identifier;
        achievement.percentComplete = percent;
        achievement.showsCompletionBanner = g_State.banner;
        g_State.cache[identifier] = achievement;
    }
    Kit()->reportAchievements({achievement}, [callback](const gamekit::Error* error) {
        Queue(Call("ProgressCallbackWrapper", {callback, error == nullptr ? 1 : 0}));
    });
}

void ShowScreen(int viewState, const std::string& leaderboard, int timeScope)
{
    if (!Supported() || g_State.screenShown)
        return;
    g_State.screenShown = true;
    SetFocus(false);
    Kit()->presentViewController(viewState, leaderboard, timeScope, [] {
        g_State.screenShown = false;
        SetFocus(true);
    });
}
} // namespace

void SetInvoker(Invoker invoker) { g_Invoker = invoker; }
void SetCallbackReleaser(CallbackReleaser releaser) { g_Releaser = releaser; }
void SetFocusSetter(FocusSetter setter) { g_Focus = setter; }

void InvokeNow(Invocation invocation)
{
    if (g_Invoker)
        g_Invoker(invocation);
    Release(invocation);
}

void Queue(Invocation invocation)
{
    std::lock_guard<std::recursive_mutex> lock(g_QueueLock);
    g_Queue.push_back(std::move(invocation));
}

bool ExecuteGameCenterCallbacks()
{
    Invocation next;
    {
        // Taken out under the lock and run after it, so a script that queues more (or another
        // thread that does) never waits on the running call.
        std::lock_guard<std::recursive_mutex> lock(g_QueueLock);
        if (g_Queue.empty())
            return false;
        next = std::move(g_Queue.front());
        g_Queue.pop_front();
    }
    InvokeNow(std::move(next));
    return true;
}

size_t QueuedCount()
{
    std::lock_guard<std::recursive_mutex> lock(g_QueueLock);
    return g_Queue.size();
}

GcScoreData ScoreRecord(const std::string& leaderboard, int64_t value, int64_t date, const std::string& formatted,
                        const std::string& player, int32_t rank)
{
    const uint64_t bits = static_cast<uint64_t>(value);
    return GcScoreData{leaderboard, static_cast<int32_t>(bits & 0xffffffffu), static_cast<int32_t>(bits >> 32),
                       static_cast<int32_t>(date), formatted, player, rank};
}

// ---- players -----------------------------------------------------------------------------------

void Authenticate()
{
    if (!Supported())
    {
        InvokeNow(Call("AuthenticateCallbackWrapper", {0, std::string("GameCenter is not supported")}));
        return;
    }
    gamekit::LocalPlayer& local = Kit()->localPlayer();
    if (local.authenticated)
    {
        InvokeNow(Call("AuthenticateCallbackWrapper", {1, NullString{}}));
        return;
    }
    Kit()->setAuthenticateHandler([](bool viewControllerToShow, const gamekit::Error* error) {
        if (viewControllerToShow)
        {
            g_State.controllerShown = true;
            SetFocus(false);
            return;
        }
        if (g_State.controllerShown)
        {
            SetFocus(true);
            g_State.controllerShown = false;
        }
        gamekit::LocalPlayer& player = Kit()->localPlayer();
        if (player.authenticated)
            Kit()->loadPhoto(player, [](bool, const gamekit::Error*) { Queue(Call("AuthenticateCallbackWrapper", {1, NullString{}})); });
        else
            Queue(Call("AuthenticateCallbackWrapper", {0, error ? Argument(error->localizedDescription) : Argument(NullString{})}));
    });
}

bool GetAuthenticated() { return Supported() && Kit()->localPlayer().authenticated; }
std::string UserName() { return Supported() ? Kit()->localPlayer().alias : std::string(); }
std::string UserID() { return Supported() ? Kit()->localPlayer().playerID : std::string(); }
bool GetIsUnderage() { return Supported() && Kit()->localPlayer().underage; }
TextureRef GetUserImage() { return TextureRef{}; }

void LoadFriends(CallbackRef callback)
{
    auto done = [callback] { Queue(Call("TriggerFriendsCallbackWrapper", {callback, 1})); };
    if (!Supported())
    {
        ProcessUsers({}, true, [](const gamekit::Player&) { return true; }, done);
        return;
    }
    Kit()->loadFriendPlayers([done](const std::vector<gamekit::Player>& friends, const gamekit::Error*) {
        ProcessUsers(friends, true, [](const gamekit::Player&) { return true; }, done);
    });
}

void LoadUsers(const std::vector<std::string>& userIds, CallbackRef callback)
{
    auto done = [callback] { Queue(Call("TriggerUsersCallbackWrapper", {callback})); };
    if (!Supported())
    {
        done();
        return;
    }
    LoadUserIds(userIds, false, done);
}

// ---- achievements ------------------------------------------------------------------------------

void LoadAchievementDescriptions(CallbackRef callback)
{
    if (!Supported())
    {
        Queue(Call("ClearAchievementDescriptions", {0}));
        Queue(Call("TriggerAchievementDescriptionCallback", {callback}));
        return;
    }
    Kit()->loadAchievementDescriptions([callback](const std::vector<gamekit::AchievementDescription>& list, const gamekit::Error* error) {
        if (error != nullptr)
        {
            std::fprintf(stderr, "Failed to load achievement descriptions %s\n", error->localizedDescription.c_str());
            Queue(Call("ClearAchievementDescriptions", {0}));
            Queue(Call("TriggerAchievementDescriptionCallback", {callback}));
            return;
        }
        const int32_t n = static_cast<int32_t>(list.size());
        InvokeNow(Call("ClearAchievementDescriptions", {n}));
        if (n == 0)
            Queue(Call("TriggerAchievementDescriptionCallback", {callback}));
        for (int32_t i = 0; i < n; ++i)
        {
            const gamekit::AchievementDescription& d = list[static_cast<size_t>(i)];
            InvokeNow(Call("SetAchievementDescription",
                           {GcAchievementDescriptionData{d.identifier, d.title, TextureRef{}, d.achievedDescription,
                                                         d.unachievedDescription, d.hidden ? 1 : 0, d.maximumPoints},
                            i}));
            Kit()->loadAchievementImage(d, [i, n, callback](bool image, const gamekit::Error* e) {
                if (e == nullptr && image)
                    InvokeNow(Call("SetAchievementDescriptionImage", {TextureRef{}, i}));
                if (++g_State.descriptionImageCount >= n)
                {
                    g_State.descriptionImageCount = 0;
                    Queue(Call("TriggerAchievementDescriptionCallback", {callback}));
                }
            });
        }
    });
}

void LoadAchievements(CallbackRef callback)
{
    if (!Supported())
    {
        Queue(Call("AchievementCallbackWrapper", {callback, std::vector<GcAchievementData>()}));
        return;
    }
    Kit()->loadAchievements([callback](const std::vector<gamekit::Achievement>& list, const gamekit::Error* error) {
        std::vector<GcAchievementData> records;
        if (error != nullptr)
            std::fprintf(stderr, "Failed to load achievements %s\n", error->localizedDescription.c_str());
        else
        {
            g_State.cache.clear();
            g_State.haveCache = true;
            for (const gamekit::Achievement& a : list)
            {
                g_State.cache[a.identifier] = a;
                records.push_back(AchievementRecord(a));
            }
        }
        Queue(Call("AchievementCallbackWrapper", {callback, records}));
    });
}

void ReportProgress(const std::string& identifier, double percent, CallbackRef callback)
{
    if (!Supported())
    {
        Queue(Call("ProgressCallbackWrapper", {callback, 0}));
        return;
    }
    if (g_State.haveCache)
    {
        ReportCached(identifier, percent, callback);
        return;
    }
    Kit()->loadAchievements([identifier, percent, callback](const std::vector<gamekit::Achievement>& list, const gamekit::Error* error) {
        if (error != nullptr)
        {
            Queue(Call("ProgressCallbackWrapper", {callback, 0}));
            return;
        }
        if (!g_State.haveCache)
        {
            g_State.haveCache = true;
            for (const gamekit::Achievement& a : list)
                g_State.cache[a.identifier] = a;
        }
        ReportCached(identifier, percent, callback);
    });
}

void ResetAllAchievements()
{
    if (!Supported())
    {
        Queue(Call("TriggerResetAchievementCallback", {0}));
        return;
    }
    // The cache stays as it was (a later report below a cached value still reports 0).
    Kit()->resetAchievements([](const gamekit::Error* error) { Queue(Call("TriggerResetAchievementCallback", {error == nullptr ? 1 : 0})); });
}

void ShowDefaultAchievementBanner(bool show) { g_State.banner = show; }

// ---- scores and leaderboards -------------------------------------------------------------------

void ReportScore(int64_t score, const std::string& leaderboard, CallbackRef callback)
{
    if (!Supported())
    {
        Queue(Call("ScoreCallbackWrapper", {callback, 0}));
        return;
    }
    gamekit::Score s;
    s.leaderboardIdentifier = leaderboard;
    s.value = score;
    Kit()->reportScore(s, [callback](const gamekit::Error* error) { Queue(Call("ScoreCallbackWrapper", {callback, error == nullptr ? 1 : 0})); });
}

void LoadScores(const std::string& leaderboard, CallbackRef callback)
{
    if (!Supported())
    {
        InvokeNow(Call("ScoreLoaderCallbackWrapper", {callback, std::vector<GcScoreData>()}));
        return;
    }
    gamekit::LeaderboardQuery query;
    query.identifier = leaderboard;
    query.timeScope = 2;
    query.rangeStart = 1;
    query.rangeLength = 1;
    Kit()->loadScores(query, [callback](const gamekit::LeaderboardAnswer& answer, const gamekit::Error* error) {
        DeliverScores(nullptr, callback, answer, error);
    });
}

LeaderboardRecord* LeaderboardLoadScores(uint64_t scriptObject, const std::string& identifier, int32_t rangeStart,
                                         int32_t rangeLength, const std::vector<std::string>* userIds, int32_t playerScope,
                                         int32_t timeScope, CallbackRef callback)
{
    LeaderboardRecord* record = new LeaderboardRecord();
    record->scriptObject = scriptObject;
    if (!Supported())
    {
        Queue(Call("LeaderboardCallbackWrapper", {callback, 0}));
        return record;
    }
    gamekit::LeaderboardQuery query;
    query.identifier = identifier;
    query.timeScope = timeScope;
    query.playerScope = playerScope;
    query.rangeStart = rangeStart;
    query.rangeLength = rangeLength;
    auto load = [record, callback](gamekit::LeaderboardQuery q) {
        record->loading = true;
        Kit()->loadScores(q, [record, callback](const gamekit::LeaderboardAnswer& answer, const gamekit::Error* error) {
            DeliverScores(record, callback, answer, error);
        });
    };
    if (userIds != nullptr && !userIds->empty())
    {
        Kit()->loadPlayers(*userIds, [query, load](const std::vector<gamekit::Player>& players, const gamekit::Error* error) {
            gamekit::LeaderboardQuery q = query;
            if (error != nullptr)
                std::fprintf(stderr, "Failed to init leaderboard with player ids %s\n", error->localizedDescription.c_str());
            else
                for (const gamekit::Player& p : players)
                    q.playerIDs.push_back(p.playerID);
            load(q);
        });
    }
    else
        load(query);
    return record;
}

bool LeaderboardLoading(LeaderboardRecord* record)
{
    return record != nullptr && record->loading;
}

void LeaderboardDispose(LeaderboardRecord* record)
{
    if (record == nullptr)
        return;
    // Scores still on their way free the record when they arrive.
    if (record->loading)
        record->disposed = true;
    else
        delete record;
}

void ShowAchievementsUI() { ShowScreen(1, std::string(), 2); }
void ShowLeaderboardUI(const std::string& identifier, int32_t timeScope) { ShowScreen(0, identifier, timeScope); }

void ResetForTests()
{
    g_State = State();
    std::lock_guard<std::recursive_mutex> lock(g_QueueLock);
    g_Queue.clear();
}
} // namespace GameCenter
