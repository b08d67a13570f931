// Full-screen movies: path resolution, the engine paused and resumed around the failing player of
// this host, and the video player's readiness and sampling rules.
#include <gtest/gtest.h>

#include "Classes/FullScreenVideoPlayback.h"
#include "Classes/HostInterface.h"
#include "Classes/VideoPlayer.h"

namespace
{
TEST(FullScreenVideo, PathsResolveInsideTheBundle)
{
    EXPECT_EQ(FullScreenMovieUrl("intro.mp4", "/app"), "file:///app/Data/Raw/intro.mp4");
    EXPECT_EQ(FullScreenMovieUrl("/movies/intro.mp4", "/app"), "file:///app/movies/intro.mp4");
    EXPECT_EQ(FullScreenMovieUrl("https://example.org/m.mp4", "/app"), "https://example.org/m.mp4");
    EXPECT_EQ(FullScreenMovieUrl("../../etc/passwd", "/app"), "");
    EXPECT_EQ(VideoGravityForScalingMode(0), kVideoGravityAspectFill);
    EXPECT_EQ(VideoGravityForScalingMode(1), kVideoGravityAspectFit);
    EXPECT_EQ(VideoGravityForScalingMode(3), kVideoGravityFill);
    EXPECT_EQ(VideoGravityForScalingMode(9), kVideoGravityAspectFit);
    EXPECT_TRUE(VideoPlayer::CheckScalingModeAspectFill(1920, 1080, 1600, 900));
    EXPECT_FALSE(VideoPlayer::CheckScalingModeAspectFill(1920, 1080, 1000, 1000));
}

TEST(FullScreenVideo, EnginePausedThenResumedAroundTheFailingPlayer)
{
    int state = 0;
    std::vector<int> pauses;
    PlayerEntryPoints p;
    p.getPlayerState = [&] { return state; };
    p.setPlayerPause = [&](int s, bool) {
        state = s;
        pauses.push_back(s);
    };
    SetPlayerEntryPoints(p);
    const float color[4] = {0, 0, 0, 1};
    testing::internal::CaptureStdout();
    VivovPlayFullScreenVideo("intro.mp4", color, 2, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[prepareAsset]Error:"), std::string::npos);
    EXPECT_EQ(pauses, (std::vector<int>{2, 0}));
    EXPECT_FALSE(VivovIsFullScreenVideoPlaying());

    // A pause the movie did not make stays.
    state = 2;
    pauses.clear();
    testing::internal::CaptureStdout();
    VivovPlayFullScreenVideo("intro.mp4", color, 0, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pauses, (std::vector<int>{2}));
    EXPECT_EQ(state, 2);
    SetPlayerEntryPoints(PlayerEntryPoints());
}

struct ReadyDelegate : VideoPlayerDelegate
{
    int ready = 0, errors = 0;
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override {}
    void onPlayerError(const host::MediaError*) override { ++errors; }
};

TEST(VideoPlayer, ReadyOnlyWhenItemAndAssetAreBothReady)
{
    host::SetMediaAssetFactory([](const std::string& url) {
        struct Playable : host::MediaAsset
        {
            explicit Playable(const std::string& u)
            {
                m_Url = u;
                m_KeysFailed = false;
                playable = url_ok = true;
            }
            bool url_ok = false;
        };
        return std::shared_ptr<host::MediaAsset>(new Playable(url));
    });
    VideoPlayer::SetMainQueue([](std::function<void()> f) { f(); });
    ReadyDelegate d;
    VideoPlayer player;
    player.delegate = &d;
    ASSERT_TRUE(player.loadVideo("https://example.org/stream"));
    EXPECT_EQ(d.ready, 0); // the player's item is there, the item's status is not
    player.itemStatusChanged(1, nullptr);
    EXPECT_EQ(d.ready, 1);
    EXPECT_TRUE(player.playVideoPlayer());
    EXPECT_TRUE(player.isPlaying());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(player.playToTexture()); // a streamed URL has no texture path
    EXPECT_NE(testing::internal::GetCapturedStdout().find("non-file url. no video to texture."), std::string::npos);
    player.seekTo(3.7f);
    EXPECT_EQ(player.lastFrameTimestamp().value, 3);
    EXPECT_EQ(player.lastFrameTimestamp().timescale, 1);
    host::SetMediaAssetFactory(nullptr);
    VideoPlayer::SetMainQueue(nullptr);

    CMVideoSampling sampling;
    testing::internal::CaptureStdout();
    CMVideoSampling_Initialize(&sampling);
    int w = 0, h = 0;
    EXPECT_EQ(CMVideoSampling_SampleBuffer(&sampling, 0x34323076 /* '420v' */, 4, 2, &w, &h), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error at CVOpenGLESTextureCacheCreate"), std::string::npos);
    EXPECT_NE(out.find("unexpected pixel format '420v'"), std::string::npos);
    CMVideoSampling_Uninitialize(&sampling);
    CMVideoSampling_Uninitialize(&sampling);
}
} // namespace
