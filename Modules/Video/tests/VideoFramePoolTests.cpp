// The memory output and its frame pool over a VP8 clip written by the tests (25 frames a second):
// pool sizing, decode jobs that fill frames and the sample providers, frame selection by time with
// the catch-up seek when decoding falls behind, and the order in which presented frames return.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Video/VideoMedia.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Modules/Video/tests/WebmWriter.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct FramePoolTest : ::testing::Test
{
    std::string path;
    std::unique_ptr<video::VideoMedia> media;
    bool ownQueue = false;

    void Open(double seconds, bool withAudio = false)
    {
        webm_test::Clip clip;
        clip.seconds = seconds;
        if (!withAudio)
            clip.audio.clear();
        path = testing::TempDir() + "vidpic-pool-" + std::to_string(::getpid()) + ".webm";
        ASSERT_TRUE(webm_test::Write(path, webm_test::Build(clip)));
        media = video::CreateMedia(video::kMediaKindWebM);
        ASSERT_TRUE(media->Open(path, 0, 0));
    }
    void SetUp() override
    {
        if (GetJobQueue() == nullptr)
        {
            Thread::SetMainThread();
            CreateJobQueue("Job", "Worker", 1);
            ownQueue = true;
        }
    }
    void TearDown() override
    {
        media.reset();
        if (!path.empty())
            std::remove(path.c_str());
        if (ownQueue)
            DestroyJobQueue();
    }
    // Decodes n frames on this thread.
    static void Decode(video::VideoMediaMemoryOutput& output, int n, bool wrap = false)
    {
        for (int i = 0; i < n; ++i)
            output.DecodeOne({}, wrap, nullptr, 0);
    }
    static video::FrameSelectionContext Playing()
    {
        video::FrameSelectionContext c;
        c.playing = true;
        c.frameRate = 25.0;
        c.duration = 2.0;
        return c;
    }
};

TEST_F(FramePoolTest, PoolSizeFollowsTheClipAndHalfAPoolIsEnough)
{
    Open(0.12); // three frames
    {
        video::VideoMediaMemoryOutput small(media.get(), true, 16);
        EXPECT_EQ(small.GetPool().GetSize(), 3);
        EXPECT_TRUE(small.IsYUV());
        EXPECT_EQ(small.GetDecodePassEntry(), video::kDecodeYCbCrToRGB1);
    }
    Open(2.0);
    video::VideoMediaMemoryOutput output(media.get(), true, 16);
    ASSERT_EQ(output.GetPool().GetSize(), 16);
    Decode(output, 7);
    EXPECT_FALSE(output.HasEnoughFrames());
    EXPECT_EQ(output.GetFreeSlotCount(), 9);
    Decode(output, 1);
    EXPECT_TRUE(output.HasEnoughFrames());
    double first = -1.0;
    ASSERT_TRUE(output.GetFirstReadyFrameTime(first));
    EXPECT_DOUBLE_EQ(first, 0.0);
    // A full pool decodes nothing more.
    Decode(output, 20);
    EXPECT_EQ(output.GetReadyFrameCount(), 16);
    EXPECT_FALSE(output.DecodeOne({}, false, nullptr, 0));
    // Without conversion on the device, frames are RGBA images.
    video::VideoMediaMemoryOutput rgba(media.get(), false, 4);
    EXPECT_FALSE(rgba.IsYUV());
}

// The frame due at t is the latest one starting before t plus 1% of a frame.
TEST_F(FramePoolTest, SelectsTheFrameDueAtATime)
{
    Open(2.0);
    video::VideoMediaMemoryOutput output(media.get(), true, 16);
    Decode(output, 8); // frames 0-7: 0.00 .. 0.28 s
    struct Case
    {
        double t;
        int64_t index; // -1: none
    };
    const Case cases[] = {{0.0, 0}, {0.1, 2}, {0.12, 3}, {0.1195, 2}, {0.28, 7}, {5.0, 7}, {-0.01, -1}};
    video::FrameSelectionContext paused = Playing();
    paused.playing = false;
    for (const Case& c : cases)
    {
        video::VideoClipImage* frame = nullptr;
        double catchUp = 0.0;
        EXPECT_EQ(output.SelectFrame(paused, frame, c.t, catchUp), c.index >= 0) << c.t;
        EXPECT_EQ(frame != nullptr ? frame->frameIndex : -1, c.index) << c.t;
        EXPECT_EQ(catchUp, -1.0) << c.t; // never while paused
    }
}

// Decoding that has fallen behind the clock asks for a seek ahead: the time, plus the look-ahead
// (at least 5 frames: 5/30 s at speed 1), plus the media's seek time.
TEST_F(FramePoolTest, AClockFarAheadOfTheDecodedFramesAsksForACatchUpSeek)
{
    Open(2.0);
    video::VideoMediaMemoryOutput output(media.get(), true, 16);
    Decode(output, 8); // up to 0.28 s
    struct Case
    {
        const char* name;
        double t;
        bool skipOnDrop, playing, seekPending, looping;
        double rate;
        double target; // -1: no catch-up
    };
    const double ahead = 5.0 / 30.0;
    const Case cases[] = {
        {"close behind", 0.3, true, true, false, false, 1.0, -1.0},
        {"far behind", 1.0, true, true, false, false, 1.0, 1.0 + ahead},
        {"near the end", 1.95, true, true, false, false, 1.0, 2.0},
        {"looping wraps", 1.95, true, true, false, true, 1.0, 1.95 + ahead - 2.0},
        {"double speed", 1.0, true, true, false, false, 2.0, 1.0 + 2.0 * ahead},
        {"every frame in turn", 1.0, false, true, false, false, 1.0, -1.0},
        {"paused", 1.0, true, false, false, false, 1.0, -1.0},
        {"seek already pending", 1.0, true, true, true, false, 1.0, -1.0},
        {"speed 0", 1.0, true, true, false, false, 0.0, -1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        video::FrameSelectionContext context = Playing();
        context.skipOnDrop = c.skipOnDrop;
        context.playing = c.playing;
        context.seekPending = c.seekPending;
        context.looping = c.looping;
        context.effectiveRate = c.rate;
        video::VideoClipImage* frame = nullptr;
        double catchUp = 0.0;
        EXPECT_TRUE(output.SelectFrame(context, frame, c.t, catchUp));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->frameIndex, 7);
        EXPECT_NEAR(catchUp, c.target, 1e-9);
        // A chosen frame sets the look-ahead factor back to 1.
        EXPECT_EQ(output.GetLookaheadFactor(), 1.0);
    }
    // The look-ahead in frames stays within 5..50 whatever the decode time.
    media->AddDecodeTimeSample(100.0);
    EXPECT_EQ(output.GetLookaheadFrames(Playing()), 50.0);
    for (int i = 0; i < 40; ++i)
        media->AddDecodeTimeSample(0.0);
    EXPECT_EQ(output.GetLookaheadFrames(Playing()), 5.0);
}

// Presenting while playing returns every frame up to the presented one; the presented one waits on
// the release list until the render thread is done with it (at once without a device). A paused
// playback presents the same frame again and keeps it.
TEST_F(FramePoolTest, PresentedFramesReturnToThePoolInOrder)
{
    Open(2.0);
    video::VideoMediaMemoryOutput output(media.get(), true, 6);
    Decode(output, 6);
    video::FrameSelectionContext context = Playing();
    context.playing = false;
    video::VideoClipImage* frame = nullptr;
    double catchUp;
    ASSERT_TRUE(output.SelectFrame(context, frame, 0.13, catchUp));
    int64_t index = -1;
    for (int again = 0; again < 2; ++again)
    {
        ASSERT_TRUE(output.PresentFrame(nullptr, frame, false, false, index));
        EXPECT_EQ(index, 3);
        EXPECT_EQ(output.GetReadyFrameCount(), 6);
    }
    ASSERT_TRUE(output.PresentFrame(nullptr, frame, true, false, index));
    EXPECT_EQ(output.GetReadyFrameCount(), 2);
    EXPECT_EQ(output.GetPool().GetTimelineIndices(), (std::vector<int64_t>{4, 5, 0, 1, 2}));
    EXPECT_EQ(output.GetPool().GetReleaseListLength(), 1u);
    // The next selection brings the released frame back to the end of the timeline.
    ASSERT_TRUE(output.SelectFrame(context, frame, 0.2, catchUp));
    EXPECT_EQ(frame->frameIndex, 5);
    EXPECT_EQ(output.GetPool().GetTimelineIndices(), (std::vector<int64_t>{4, 5, 0, 1, 2, 3}));
    EXPECT_EQ(output.GetPool().GetReleaseListLength(), 0u);
    // Decoding refills the freed frames after the ready ones.
    Decode(output, 4);
    EXPECT_EQ(output.GetPool().GetTimelineIndices(), (std::vector<int64_t>{4, 5, 6, 7, 8, 9}));

    // Presenting a frame that is no longer on the timeline releases nothing (and ends).
    video::VideoClipImage* shown = nullptr;
    ASSERT_TRUE(output.SelectFrame(context, shown, 0.2, catchUp));
    output.GetPool().ReleaseUpTo(shown, true);
    const std::vector<int64_t> before = output.GetPool().GetTimelineIndices();
    const int64_t ready = output.GetReadyFrameCount();
    video::VideoClipImage stranger;
    output.GetPool().ReleaseUpTo(&stranger, true);
    EXPECT_EQ(output.GetPool().GetTimelineIndices(), before);
    EXPECT_EQ(output.GetReadyFrameCount(), ready);
}

// Decode jobs run in one chain on the job queue, filling the free frames and moving each frame's
// sound into the providers; a new generation voids jobs not yet run; wrapping rewinds the media and
// the frames of the next pass carry the clip's duration as their offset.
TEST_F(FramePoolTest, DecodeJobsFillFramesAndProvidersAndWrap)
{
    Open(2.0, true);
    video::VideoMediaMemoryOutput output(media.get(), true, 8);
    SampleProviderRef provider = std::make_shared<AudioSampleProvider>(uint16_t(2), 48000u);
    std::atomic<int32_t> generation{1};
    JobFence fence;
    output.ScheduleDecodeJobs(fence, {provider}, false, 1.0, &generation, JobFence());
    fence.Complete();
    EXPECT_EQ(output.GetReadyFrameCount(), 8);
    EXPECT_EQ(output.GetPool().m_InFlightJobs.load(), 0);
    EXPECT_GT(provider->GetAvailableSampleFrameCount(), 0u);
    EXPECT_GT(media->GetAverageDecodeTime(), 0.0);

    // Jobs scheduled behind a blocker and voided by a new generation decode nothing.
    output.GetPool().FreeAll();
    JobFence blocker;
    std::atomic<bool> release{false};
    ScheduleJob(
        blocker, [](void* r) {
            while (!static_cast<std::atomic<bool>*>(r)->load())
                Thread::Sleep(0.001);
        },
        &release, 0);
    output.ScheduleDecodeJobs(fence, {}, false, 1.0, &generation, blocker);
    generation.fetch_add(1);
    release.store(true);
    fence.Complete();
    blocker.Complete();
    EXPECT_EQ(output.GetReadyFrameCount(), 0);

    // A three-frame clip decoded with wrapping: after its last frame the media rewinds and the
    // frames of the next pass carry the clip's duration.
    Open(0.12);
    video::VideoMediaMemoryOutput looping(media.get(), true, 3);
    Decode(looping, 3, true);
    EXPECT_NEAR(looping.GetPool().GetLoopOffset(), 0.12, 1e-9);
    looping.GetPool().ReleaseUpTo(looping.GetPool().First(), false); // frame 0 shown and gone
    Decode(looping, 1, true);
    std::vector<double> times;
    for (video::VideoClipImage* f = looping.GetPool().First(); f != nullptr; f = looping.GetPool().Next(f))
        times.push_back(f->GetTime());
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[2], 0.12, 1e-9); // frame 0 of the second pass, after frames 1 and 2
    // Looping switched off: the frame of the later pass is dropped, the others stay, and the pool
    // keeps its offset (so it decodes no further pass).
    looping.ResetTimeOffset();
    EXPECT_EQ(looping.GetReadyFrameCount(), 2);
    EXPECT_FALSE(looping.DecodeOne({}, false, nullptr, 0));
}
} // namespace
