#pragma once
// Our stand-in for the game-services kit: the local player, friends and other players, achievements
// and their descriptions, scores and leaderboards. The kit does not exist on this host
// (LoadGameKit answers null, so Game Center counts as unsupported); tests install kits of their
// own. Completions run on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gamekit
{
struct Error
{
    std::string localizedDescription;
};
struct Player
{
    std::string alias, playerID;
    bool isFriend = false;
};
struct LocalPlayer : Player
{
    bool authenticated = false;
    bool underage = false;
};
struct Achievement
{
    std::string identifier;
    double percentComplete = 0;
    bool completed = false, hidden = false;
    int64_t lastReportedDate = 0; // seconds since 1970
    bool showsCompletionBanner = false;
};
struct AchievementDescription
{
    std::string identifier, title, achievedDescription, unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
};
struct Score
{
    std::string leaderboardIdentifier;
    int64_t value = 0;
    int64_t date = 0;
    std::string formattedValue, playerID;
    int32_t rank = 0;
};
struct LeaderboardQuery
{
    std::string identifier;
    std::vector<std::string> playerIDs; // empty: everyone in the player scope
    int32_t timeScope = 2, playerScope = 0;
    int32_t rangeStart = 1, rangeLength = 1;
};
struct LeaderboardAnswer
{
    std::vector<Score> scores;
    std::unique_ptr<Score> localPlayerScore;
    int32_t maxRange = 0;
    std::string title;
};

template <typename... T> using Completion = std::function<void(T..., const Error*)>;

class Kit
{
public:
    virtual ~Kit() = default;
    virtual LocalPlayer& localPlayer() = 0;
    // Called on every change: with a view controller to show, or with the outcome.
    virtual void setAuthenticateHandler(std::function<void(bool viewControllerToShow, const Error*)> handler) = 0;
    virtual void loadFriendPlayers(Completion<const std::vector<Player>&> done) = 0;
    virtual void loadPlayers(const std::vector<std::string>& ids, Completion<const std::vector<Player>&> done) = 0;
    // A player's photo at the small size: true when a photo came (pixels are not kept here).
    virtual void loadPhoto(const Player& player, Completion<bool> done) = 0;
    virtual void loadAchievementDescriptions(Completion<const std::vector<AchievementDescription>&> done) = 0;
    virtual void loadAchievementImage(const AchievementDescription& d, Completion<bool> done) = 0;
    virtual void loadAchievements(Completion<const std::vector<Achievement>&> done) = 0;
    virtual void reportAchievements(const std::vector<Achievement>& achievements, Completion<> done) = 0;
    virtual void resetAchievements(Completion<> done) = 0;
    virtual void reportScore(const Score& score, Completion<> done) = 0;
    virtual void loadScores(const LeaderboardQuery& query, Completion<const LeaderboardAnswer&> done) = 0;
    // The kit's view controller (achievements 1, leaderboards 0); finished() runs when the user
    // closes it.
    virtual void presentViewController(int viewState, const std::string& leaderboard, int timeScope,
                                       std::function<void()> finished) = 0;
};

// Null when the kit does not load (always, unless a kit was installed).
Kit* LoadGameKit();
void SetGameKit(Kit* kit);
} // namespace gamekit
