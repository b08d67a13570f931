// Playback timing without pictures: the clocks, frame-drop counting, the resync to a reference, the
// manager's fair picking, and seeks and steps on a real clip.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Modules/Video/VideoPlayback.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Modules/Video/tests/WebmWriter.h"
#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Modules/VivovWebRequest/tests/ScriptedConnection.h"
#include "Runtime/File/VirtualFileSystem.h"

namespace
{
struct FakeSource : video::VideoSourceClock
{
    double now = 0.0;
    double GetClockTime() const override { return now; }
};

TEST(VideoClocks, PresentationTimeFollowsStartPauseRateAndSetTime)
{
    FakeSource source;
    video::VideoClipPresentationClock clock;
    clock.SetSourceClock(&source);
    source.now = 10.0;
    clock.Start();
    source.now = 12.0;
    EXPECT_DOUBLE_EQ(clock.GetPresentationTime(), 2.0);
    clock.Pause();
    source.now = 20.0;
    EXPECT_DOUBLE_EQ(clock.GetPresentationTime(), 2.0);
    clock.Start(); // resumes where it paused
    source.now = 21.0;
    EXPECT_DOUBLE_EQ(clock.GetPresentationTime(), 3.0);

    // Rate 0 holds the time, across pause and start; a rate again resumes from it.
    clock.SetPresentationTime(clock.GetPresentationTime());
    clock.SetRate(0.0);
    clock.NotifyRateChanged(1.0, 0.0);
    source.now = 30.0;
    clock.Pause();
    clock.Start();
    EXPECT_DOUBLE_EQ(clock.GetPresentationTime(), 3.0);
    clock.SetPresentationTime(3.0);
    clock.SetRate(2.0);
    clock.NotifyRateChanged(0.0, 2.0);
    source.now = 31.0;
    EXPECT_DOUBLE_EQ(clock.GetPresentationTime(), 5.0);

    // A negative rate leaves the time alone.
    clock.SetRate(-1.0);
    clock.SetPresentationTime(100.0);
    clock.SetRate(2.0);
    EXPECT_DOUBLE_EQ(clock.GetPresentationTime(), 5.0);

    // A time set while stopped is where the next start begins.
    clock.Stop();
    clock.SetPresentationTime(4.0);
    clock.Start();
    source.now = 32.0;
    EXPECT_DOUBLE_EQ(clock.GetPresentationTime(), 6.0);

    // Without a source the clock says 0 in every state.
    video::VideoClipPresentationClock silent;
    silent.SetSourceClock(nullptr);
    silent.Start();
    EXPECT_EQ(silent.GetPresentationTime(), 0.0);
    silent.Pause();
    EXPECT_EQ(silent.GetPresentationTime(), 0.0);
}

TEST(VideoClocks, DriftTakesTheShorterWayRoundALoop)
{
    struct Case
    {
        double reference, presentation, duration;
        bool looping;
        double drift;
    };
    const Case cases[] = {
        {0.1, 9.9, 10.0, true, 0.2},    // just wrapped: ahead, not 9.8 s behind
        {9.9, 0.1, 10.0, true, -0.2},
        {5.0, 4.0, 10.0, true, 1.0},
        {12.0, 9.0, 10.0, false, 1.0},  // not looping: the reference stops at the end
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.reference << " vs " << c.presentation);
        FakeSource source;
        video::VideoReferenceClock reference;
        video::VideoClipPresentationClock clock;
        clock.SetSourceClock(&source);
        clock.SetReference(&reference);
        clock.Start();
        reference.Advance(c.reference);
        source.now = c.presentation;
        double drift = 0.0;
        ASSERT_TRUE(clock.ComputeDrift(c.looping, drift, c.duration));
        EXPECT_NEAR(drift, c.drift, 1e-9);
    }
    // No drift while a seek runs, nor without a reference.
    FakeSource source;
    video::VideoClipPresentationClock clock;
    clock.SetSourceClock(&source);
    clock.Start();
    double drift = 0.0;
    EXPECT_FALSE(clock.ComputeDrift(false, drift, 10.0));
    video::VideoReferenceClock reference;
    clock.SetReference(&reference);
    clock.m_SeekPending = true;
    EXPECT_FALSE(clock.ComputeDrift(false, drift, 10.0));
}

// A playback whose frames, time and seeks the test sets.
class FakePlayback : public video::VideoPlayback
{
public:
    FakePlayback() { m_Clock.SetSourceClock(&source); }
    bool IsPlaying() const override { return m_Clock.GetState() == video::kClockPlaying; }
    double GetTime() const override { return m_Clock.GetPresentationTime(); }
    bool GetLoop() const override { return loop; }
    void SetLoop(bool l) override { loop = l; }
    float GetFrameRate() const override { return fps; }
    double GetDuration() const override { return double(frameCount) / fps; }
    int64_t GetFrameCount() const override { return frameCount; }
    int32_t GetStatus() const override { return 0; }
    bool IsReady() const override { return true; }
    uint16_t GetAudioTrackCount() const override { return 0; }
    uint16_t GetAudioChannelCount(uint16_t) const override { return 0; }
    uint32_t GetAudioSampleRate(uint16_t) const override { return 0; }
    bool SupportsDirectAudio() const override { return false; }
    float GetDirectAudioVolume(uint16_t) const override { return 0.0f; }
    void SetDirectAudioVolume(uint16_t, float) override {}
    bool GetDirectAudioMute(uint16_t) const override { return false; }
    void SetDirectAudioMute(uint16_t, bool) override {}
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void SeekToTime(video::SeekCallback callback, void* user, double seconds) override
    {
        seeks.push_back(seconds);
        pendingCallback = callback;
        pendingUser = user;
    }
    void SeekToFrame(int64_t frame, video::SeekCallback callback, void* user) override { SeekToTime(callback, user, frame / fps); }
    void StepForward() override {}
    float GetPlaybackRate() const override { return 1.0f; }
    void SetPlaybackRate(float) override {}
    video::VideoPresentationClock& GetPresentationClock() override { return m_Clock; }
    bool UpdateTexture(Texture*, int64_t& index) override
    {
        index = nextFrame;
        return true;
    }
    void CompleteSeek()
    {
        if (pendingCallback != nullptr)
            pendingCallback(pendingUser);
        pendingCallback = nullptr;
    }

    FakeSource source;
    video::VideoClipPresentationClock m_Clock;
    bool loop = false;
    float fps = 30.0f;
    int64_t frameCount = 100;
    int64_t nextFrame = 0;
    std::vector<double> seeks;
    video::SeekCallback pendingCallback = nullptr;
    void* pendingUser = nullptr;
};

std::vector<int64_t> g_DroppedCounts;
void RecordDroppedCount(void*, int64_t count) { g_DroppedCounts.push_back(count); }

TEST(VideoPlaybackTiming, DroppedFramesAreCountedAcrossWrapsButNotAcrossResyncs)
{
    FakePlayback playback;
    playback.SetFrameDroppedCallback(&RecordDroppedCount, nullptr);
    playback.StartPlayback();
    g_DroppedCounts.clear();
    struct Step
    {
        int64_t frame;
        int64_t dropped; // 0: none reported
    };
    const Step steps[] = {{10, 0}, {11, 0}, {14, 2}, {98, 83}, {2, 3} /* 99, 0, 1 */, {3, 0}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.frame);
        g_DroppedCounts.clear();
        playback.nextFrame = s.frame;
        int64_t index = -1;
        ASSERT_TRUE(playback.UpdateFrame(nullptr, index));
        EXPECT_EQ(index, s.frame);
        EXPECT_EQ(g_DroppedCounts, s.dropped == 0 ? std::vector<int64_t>{} : std::vector<int64_t>{s.dropped});
    }
    // A resync that jumps back is no wrap: nothing dropped during it, nor at its first frame.
    video::VideoReferenceClock reference;
    playback.SetReferenceClock(&reference, nullptr, nullptr);
    playback.source.now = 2.0; // presentation ahead of the reference by 2 s
    playback.Update();
    ASSERT_EQ(playback.seeks.size(), 1u);
    g_DroppedCounts.clear();
    int64_t index = -1;
    playback.nextFrame = 1;
    playback.UpdateFrame(nullptr, index);
    playback.CompleteSeek();
    playback.nextFrame = 0;
    playback.UpdateFrame(nullptr, index);
    playback.nextFrame = 1;
    playback.UpdateFrame(nullptr, index);
    EXPECT_TRUE(g_DroppedCounts.empty());
}

TEST(VideoPlaybackTiming, ResyncSeeksOnlyBeyondFiveFramesAndOvershootsRepeatedCorrections)
{
    struct Case
    {
        double driftFrames; // reference minus presentation, in frames at 30 fps
        bool seeks;
        double target;      // the seek's time
        double factorAfter;
    };
    const Case cases[] = {
        {4.99, false, 0.0, 0.5},
        {6.0, true, 10.0 + 0.2 * 0.5, 0.75},
        {-6.0, true, 10.0 + 0.2 * 0.5, 0.5},
        {90.0, true, 10.0 + (20.0 / 30.0) * 0.5, 0.75}, // clamped to 20 frames
    };
    // 100 s of clip, playing, 10 s in on the reference; the presentation where a case puts it.
    const auto start = [](FakePlayback& playback, video::VideoReferenceClock& reference, double presentation) {
        playback.frameCount = 3000;
        playback.SetReferenceClock(&reference, nullptr, nullptr);
        playback.StartPlayback();
        reference.Advance(10.0);
        playback.source.now = presentation;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.driftFrames);
        FakePlayback playback;
        video::VideoReferenceClock reference;
        start(playback, reference, 10.0 - c.driftFrames / 30.0);
        playback.ResyncToReference();
        ASSERT_EQ(playback.seeks.size(), c.seeks ? 1u : 0u);
        if (c.seeks)
        {
            EXPECT_NEAR(playback.seeks[0], c.target, 1e-9);
            EXPECT_TRUE(playback.GetPresentationClock().m_ResyncInProgress);
        }
        EXPECT_DOUBLE_EQ(playback.GetResyncFactor(), c.factorAfter);
    }
    // Two positive corrections in a row: the second uses 0.75.
    FakePlayback playback;
    video::VideoReferenceClock reference;
    start(playback, reference, 9.8);
    playback.ResyncToReference();
    playback.CompleteSeek();
    EXPECT_FALSE(playback.GetPresentationClock().m_ResyncInProgress);
    playback.ResyncToReference();
    ASSERT_EQ(playback.seeks.size(), 2u);
    EXPECT_NEAR(playback.seeks[1], 10.0 + 0.2 * 0.75, 1e-9);
}

TEST(VideoPlaybackManager, PicksTheLeastBufferedCorrectedByRecentPicks)
{
    struct Case
    {
        std::vector<video::PlaybackCandidate> candidates;
        int winner;
    };
    const Case cases[] = {
        {{{1.0f, 0.5f, 0.0f, nullptr}, {1.0f, 0.1f, 0.0f, nullptr}}, 1},
        {{{1.0f, 0.2f, 0.0f, nullptr}, {1.0f, 0.2f, 0.0f, nullptr}}, 0},  // ties: the first
        {{{1.0f, 0.1f, 30.0f, nullptr}, {1.0f, 0.3f, 0.0f, nullptr}}, 1}, // picked too often lately
        {{{1.0f, 2.0f, 0.0f, nullptr}}, 0},
        {{}, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        std::vector<video::PlaybackCandidate> candidates = cases[i].candidates;
        EXPECT_EQ(video::PickPlaybackCandidate(candidates), cases[i].winner);
    }
}

// ---- a real clip: 2 s at 25 fps ----

std::string ClipPath(const char* name)
{
    return testing::TempDir() + "video-playback-" + std::to_string(::getpid()) + "-" + name;
}

int g_SeekCallbacks = 0;
void CountSeek(void*) { ++g_SeekCallbacks; }

class ClipTiming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = ClipPath("timing.webm");
        ASSERT_TRUE(webm_test::Write(m_Path, webm_test::Build(webm_test::Clip())));
        video::VideoClipPlayback::SetWaitForJobs(true);
        m_Playback = static_cast<video::VideoClipPlayback*>(video::CreatePlayback(m_Path, true, nullptr, nullptr, nullptr, false));
        ASSERT_NE(m_Playback, nullptr);
        m_Playback->Update(); // the open completes
        ASSERT_TRUE(m_Playback->IsOpened());
        // Started and paused: the clock holds whatever time a case sets.
        m_Playback->StartPlayback();
        m_Playback->PausePlayback();
        video::UpdatePlaybacks(); // decodes ahead
        g_SeekCallbacks = 0;
    }
    void TearDown() override
    {
        video::ReleasePlayback(m_Playback);
        video::UpdatePlaybacks();
        std::remove(m_Path.c_str());
    }
    std::string m_Path;
    video::VideoClipPlayback* m_Playback = nullptr;
};

TEST_F(ClipTiming, SeeksInsideOrNextToTheFrameCompleteAtOnceOthersThroughAJob)
{
    EXPECT_EQ(m_Playback->GetFrameCount(), 50);
    struct Case
    {
        double from, to;
        bool atOnce;
        double landsAt;
    };
    const Case cases[] = {
        {1.0, 1.01, true, 1.01},  // the current frame: only the clock moves
        {1.0, 1.04, true, 1.04},  // the next frame: a step
        {0.2, 1.6, false, 1.6},
        {0.2, 7.0, false, 1.96},  // beyond the end: the last frame
        {1.0, -3.0, false, 0.0},  // before the start: the first
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        m_Playback->GetPresentationClock().SetPresentationTime(c.from);
        g_SeekCallbacks = 0;
        m_Playback->RequestSeekToTime(&CountSeek, nullptr, c.to);
        EXPECT_EQ(g_SeekCallbacks, c.atOnce ? 1 : 0);
        if (!c.atOnce)
        {
            EXPECT_FALSE(m_Playback->IsReady()); // nothing is shown while the seek runs
            video::UpdatePlaybacks();           // scheduled
            m_Playback->Update();               // completed
            EXPECT_EQ(g_SeekCallbacks, 1);
        }
        EXPECT_NEAR(m_Playback->GetTime(), c.landsAt, 1e-6);
        EXPECT_FALSE(m_Playback->GetPresentationClock().m_SeekPending);
        video::UpdatePlaybacks();
        EXPECT_TRUE(m_Playback->IsReady());
    }
    // After a seek the first frame presented is the one of the new time.
    m_Playback->RequestSeekToTime(&CountSeek, nullptr, 1.21);
    video::UpdatePlaybacks();
    m_Playback->Update();
    video::UpdatePlaybacks();
    int64_t index = -1;
    ASSERT_TRUE(m_Playback->UpdateTexture(nullptr, index));
    EXPECT_EQ(index, 30);
}

TEST_F(ClipTiming, StepsMoveOneFrameAndStopAtTheLast)
{
    m_Playback->GetPresentationClock().SetPresentationTime(0.4);
    m_Playback->StepForward();
    EXPECT_NEAR(m_Playback->GetTime(), 0.44, 1e-9);
    m_Playback->GetPresentationClock().SetPresentationTime(1.96); // the last frame
    m_Playback->StepForward();
    EXPECT_NEAR(m_Playback->GetTime(), 1.96, 1e-9);
}

TEST_F(ClipTiming, WithoutSkippingFramesComeInTurnWithSkippingTheDueOne)
{
    FakeSource source;
    m_Playback->GetPresentationClock().SetPresentationTime(0.0);
    m_Playback->GetPresentationClock().SetSourceClock(&source);
    m_Playback->SetFrameDroppedCallback(&RecordDroppedCount, nullptr);
    g_DroppedCounts.clear();
    m_Playback->SetSkipOnDrop(false);
    m_Playback->StartPlayback();
    source.now = 0.2; // frames 0 to 5 are due
    std::vector<int64_t> shown;
    int64_t index = -1;
    while (shown.size() < 10 && m_Playback->UpdateFrame(nullptr, index))
        shown.push_back(index);
    EXPECT_EQ(shown, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(g_DroppedCounts.empty());
    // Skipping: the frame due now, the four before it dropped.
    m_Playback->SetSkipOnDrop(true);
    source.now = 0.4;
    ASSERT_TRUE(m_Playback->UpdateFrame(nullptr, index));
    EXPECT_EQ(index, 10);
    EXPECT_EQ(g_DroppedCounts, std::vector<int64_t>{4});
    m_Playback->GetPresentationClock().SetSourceClock(&video::GetRealtimeSourceClock());
}

TEST(VideoPlaybackManager, CreationRefusesWhatItCannotPlayAndReleasesAfterTheJobs)
{
    video::VideoClipPlayback::SetWaitForJobs(true);
    EXPECT_EQ(video::CreatePlayback("", true, nullptr, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(video::CreatePlayback("movie.mp4", true, nullptr, nullptr, nullptr, false), nullptr); // no media for the kind
    // A file that cannot be opened: a playback whose status turns to 2 once its open failed.
    video::VideoPlayback* missing =
        video::CreatePlayback(ClipPath("missing.webm"), true, nullptr, nullptr, nullptr, false);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetStatus(), 0);
    missing->Update();
    EXPECT_EQ(missing->GetStatus(), 2);
    video::ReleasePlayback(missing);
    video::VideoPlaybackMgr& manager = video::GetVideoPlaybackMgr();
    video::UpdatePlaybacks();
    EXPECT_EQ(manager.GetPendingReleaseCount(), 0);
    EXPECT_TRUE(manager.GetClipPlaybacks().empty());

    // One playback with work: picked without history.
    const std::string path = ClipPath("one.webm");
    ASSERT_TRUE(webm_test::Write(path, webm_test::Build(webm_test::Clip())));
    video::VideoPlayback* one = video::CreatePlayback(path, true, nullptr, nullptr, nullptr, false);
    one->Update();
    EXPECT_NE(manager.PickNextPlayback(), nullptr);
    EXPECT_TRUE(manager.GetPickHistory().empty());
    // Released before its first update (still opening): it stays until its open ended, and the
    // manager finishes it itself.
    video::VideoPlayback* opening = video::CreatePlayback(path, true, nullptr, nullptr, nullptr, false);
    video::ReleasePlayback(opening);
    EXPECT_EQ(manager.GetClipPlaybacks().size(), 2u);
    EXPECT_EQ(manager.GetUpdatedPlaybacks().size(), 1u);
    video::UpdatePlaybacks(); // the open ends: released and closed
    video::UpdatePlaybacks(); // destroyed
    EXPECT_EQ(manager.GetClipPlaybacks().size(), 1u);
    EXPECT_TRUE(manager.GetUpdatedPlaybacks().empty());
    video::ReleasePlayback(one);
    video::UpdatePlaybacks();
    EXPECT_TRUE(manager.GetClipPlaybacks().empty());
    EXPECT_EQ(manager.GetPendingReleaseCount(), 0);
    std::remove(path.c_str());
}
TEST(VideoPlaybackManager, ShutdownEndsADownloadThatNeverFinishes)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    GetWebRequestManager().Initialize();
    WebTest::InstallScriptedConnections();
    WebTest::ScriptedConnection::last = nullptr;
    video::VideoClipPlayback::SetWaitForJobs(false);
    video::VideoPlayback* remote =
        video::CreatePlayback("https://example.org/clips/intro.webm", true, nullptr, nullptr, nullptr, false);
    ASSERT_NE(remote, nullptr);
    // The server got the request and will never answer.
    ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last != nullptr; }));
    video::ReleasePlayback(remote); // still opening: kept until its open ends
    EXPECT_EQ(video::GetVideoPlaybackMgr().GetUpdatedPlaybacks().size(), 1u);
    video::ShutdownPlaybacks(); // returns: the download is cancelled, the playback destroyed
    video::VideoClipPlayback::SetWaitForJobs(true);
    EXPECT_TRUE(video::GetVideoPlaybackMgr().GetClipPlaybacks().empty());
    host::SetUrlConnectionFactory(nullptr);
}
} // namespace
