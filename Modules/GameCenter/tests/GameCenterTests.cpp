// Game Center: the unsupported path, the queue delivering one call per frame, the achievement cache
// and score halves, over a fake kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/GameCenter/GameCenter.h"
#include "platform/gamekit/GameKit.h"

namespace
{
std::vector<GameCenter::Invocation> g_Calls;
void Record(const GameCenter::Invocation& i) { g_Calls.push_back(i); }

int IntArg(const GameCenter::Invocation& i, size_t n) { return std::get<int32_t>(i.arguments.at(n)); }

struct FakeKit : gamekit::Kit
{
    gamekit::LocalPlayer local;
    std::vector<gamekit::Achievement> achievements;
    std::vector<gamekit::Achievement> reported;
    int loads = 0;
    gamekit::LocalPlayer& localPlayer() override { return local; }
    void setAuthenticateHandler(std::function<void(bool, const gamekit::Error*)>) override {}
    void loadFriendPlayers(gamekit::Completion<const std::vector<gamekit::Player>&> done) override { done({}, nullptr); }
    void loadPlayers(const std::vector<std::string>&, gamekit::Completion<const std::vector<gamekit::Player>&> done) override
    {
        done({}, nullptr);
    }
    void loadPhoto(const gamekit::Player&, gamekit::Completion<bool> done) override { done(false, nullptr); }
    void loadAchievementDescriptions(gamekit::Completion<const std::vector<gamekit::AchievementDescription>&> done) override
    {
        done({}, nullptr);
    }
    void loadAchievementImage(const gamekit::AchievementDescription&, gamekit::Completion<bool> done) override { done(false, nullptr); }
    void loadAchievements(gamekit::Completion<const std::vector<gamekit::Achievement>&> done) override
    {
        ++loads;
        done(achievements, nullptr);
    }
    void reportAchievements(const std::vector<gamekit::Achievement>& a, gamekit::Completion<> done) override
    {
        reported.insert(reported.end(), a.begin(), a.end());
        done(nullptr);
    }
    void resetAchievements(gamekit::Completion<> done) override { done(nullptr); }
    void reportScore(const gamekit::Score&, gamekit::Completion<> done) override { done(nullptr); }
    void loadScores(const gamekit::LeaderboardQuery& q, gamekit::Completion<const gamekit::LeaderboardAnswer&> done) override
    {
        lastQuery = q;
        gamekit::Error e{"offline"};
        done(gamekit::LeaderboardAnswer(), &e);
    }
    void presentViewController(int, const std::string&, int, std::function<void()> finished) override { finish = finished; }
    gamekit::LeaderboardQuery lastQuery;
    std::function<void()> finish;
};

class GameCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameCenter::ResetForTests();
        GameCenter::SetInvoker(&Record);
        g_Calls.clear();
    }
    void TearDown() override
    {
        gamekit::SetGameKit(nullptr);
        GameCenter::ResetForTests();
        GameCenter::SetInvoker(nullptr);
    }
};

TEST_F(GameCenterTest, WithoutTheKitEverythingAnswersNotSupported)
{
    GameCenter::Authenticate();
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].method, "AuthenticateCallbackWrapper");
    EXPECT_EQ(IntArg(g_Calls[0], 0), 0);
    EXPECT_EQ(std::get<std::string>(g_Calls[0].arguments[1]), "GameCenter is not supported");
    EXPECT_FALSE(GameCenter::GetAuthenticated());
    EXPECT_EQ(GameCenter::UserName(), "");
    GameCenter::LoadUsers({}, {7});
    EXPECT_EQ(GameCenter::QueuedCount(), 1u);
}

TEST_F(GameCenterTest, QueuedCallbacksArriveOnePerFrameOldestFirst)
{
    GameCenter::ReportScore(5, "board", {1});
    GameCenter::ResetAllAchievements();
    GameCenter::LoadUsers({}, {2});
    g_Calls.clear();
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_TRUE(GameCenter::ExecuteGameCenterCallbacks());
        EXPECT_EQ(g_Calls.size(), static_cast<size_t>(frame + 1));
    }
    EXPECT_FALSE(GameCenter::ExecuteGameCenterCallbacks());
    EXPECT_EQ(g_Calls[0].method, "ScoreCallbackWrapper");
    EXPECT_EQ(g_Calls[1].method, "TriggerResetAchievementCallback");
    EXPECT_EQ(g_Calls[2].method, "TriggerUsersCallbackWrapper");
}

TEST_F(GameCenterTest, ProgressNeverLowersTheCachedValueEvenAfterAReset)
{
    FakeKit kit;
    kit.achievements = {{"tree", 60, false, false, 0, false}};
    gamekit::SetGameKit(&kit);
    GameCenter::ReportProgress("tree", 50, {1}); // loads the cache first
    EXPECT_EQ(kit.loads, 1);
    GameCenter::ReportProgress("tree", 70, {2});
    GameCenter::ResetAllAchievements();
    GameCenter::ReportProgress("tree", 65, {3});
    GameCenter::ReportProgress("new", 10, {4});
    while (GameCenter::ExecuteGameCenterCallbacks())
    {
    }
    std::vector<int> results;
    for (const auto& c : g_Calls)
        if (c.method == "ProgressCallbackWrapper")
            results.push_back(IntArg(c, 1));
    EXPECT_EQ(results, (std::vector<int>{0, 1, 0, 1}));
    ASSERT_EQ(kit.reported.size(), 2u);
    EXPECT_EQ(kit.reported[0].percentComplete, 70);
    EXPECT_EQ(kit.loads, 1);
}

TEST_F(GameCenterTest, ScoresSplitIntoHalvesAndAFailedLoadStillCalls)
{
    const GameCenter::GcScoreData s = GameCenter::ScoreRecord("b", (int64_t(1) << 32) + 5, 0, "", "", 1);
    EXPECT_EQ(s.valueLow, 5);
    EXPECT_EQ(s.valueHigh, 1);
    FakeKit kit;
    gamekit::SetGameKit(&kit);
    GameCenter::LoadScores("board", {9});
    EXPECT_EQ(kit.lastQuery.rangeStart, 1);
    EXPECT_EQ(kit.lastQuery.rangeLength, 1);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].method, "ScoreLoaderCallbackWrapper");
    EXPECT_TRUE(std::get<std::vector<GameCenter::GcScoreData>>(g_Calls[0].arguments[1]).empty());

    GameCenter::LeaderboardRecord* record = GameCenter::LeaderboardLoadScores(42, "board", 1, 10, nullptr, 0, 2, {3});
    EXPECT_FALSE(GameCenter::LeaderboardLoading(record));
    GameCenter::LeaderboardDispose(record);
    GameCenter::LeaderboardDispose(nullptr);
    ASSERT_TRUE(GameCenter::ExecuteGameCenterCallbacks());
    EXPECT_EQ(g_Calls.back().method, "LeaderboardCallbackWrapper");
    EXPECT_EQ(IntArg(g_Calls.back(), 1), 0);
}
} // namespace
