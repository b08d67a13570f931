// vivov: own unit (its helpers are this file's own)
// Sample providers: the one-second queue, threshold and overflow notices, fades at gaps, skips,
// silence padding, speeds and the registry's IDs.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/AudioSampleProvider.h"

namespace
{
struct Notices
{
    std::vector<uint32_t> available;
    std::vector<uint32_t> dropped;
};
void OnAvailable(void* user, uint32_t, uint32_t frames) { static_cast<Notices*>(user)->available.push_back(frames); }
void OnDropped(void* user, uint32_t, uint32_t frames) { static_cast<Notices*>(user)->dropped.push_back(frames); }

std::vector<float> Constant(uint32_t frames, uint16_t channels, float value)
{
    return std::vector<float>(size_t(frames) * channels, value);
}

TEST(SampleProvider, QueueingMoreThanASecondKeepsOneSecondAndReportsTheRestDropped)
{
    AudioSampleProvider p(2, 1000);
    Notices n;
    p.SetSampleFramesOverflowHandler(&OnDropped, &n);
    p.SetSampleFramesAvailableHandler(&OnAvailable, &n);
    p.SetFreeSampleFrameCountLowThreshold(200);
    EXPECT_EQ(p.GetFreeSampleFrameCount(), 1000u);
    std::vector<float> frames = Constant(1500, 2, 0.5f);
    EXPECT_EQ(p.QueueSampleFrames(frames.data(), 1500), 1000u);
    EXPECT_EQ(p.GetFreeSampleFrameCount(), 0u);
    EXPECT_EQ(p.GetAvailableSampleFrameCount(), 1000u);
    EXPECT_EQ(n.dropped, std::vector<uint32_t>{500});
    // The free space fell through the threshold once: announced with the queued frames.
    EXPECT_EQ(n.available, std::vector<uint32_t>{1000});
    EXPECT_EQ(p.QueueSampleFrames(nullptr, 10), 0u);
    p.SetQueueingEnabled(false);
    EXPECT_EQ(p.QueueSampleFrames(frames.data(), 10), 0u);
}

TEST(SampleProvider, GapsFadeOutAndInAndPaddingFillsWithSilence)
{
    AudioSampleProvider p(1, 48000);
    std::vector<float> block(256, 9.0f);
    EXPECT_EQ(p.ConsumeSampleFrames(block.data(), 256), 0u); // empty, no padding: nothing
    p.SetSilencePadding(true);
    EXPECT_EQ(p.ConsumeSampleFrames(block.data(), 256), 256u);
    for (float f : block)
        EXPECT_EQ(f, 0.0f);

    std::vector<float> data = Constant(500, 1, 1.0f);
    p.QueueSampleFrames(data.data(), 500);
    // After a gap: 64 frames of silence, then the data fading in over 64 frames.
    EXPECT_EQ(p.ConsumeSampleFrames(block.data(), 256), 256u);
    EXPECT_EQ(block[63], 0.0f);
    EXPECT_EQ(block[64], 0.0f);
    EXPECT_GT(block[100], 0.0f);
    EXPECT_LT(block[100], 1.0f);
    EXPECT_FLOAT_EQ(block[200], 1.0f);
    EXPECT_EQ(p.ConsumeSampleFrames(block.data(), 256), 256u);
    EXPECT_FLOAT_EQ(block[0], 1.0f);
    EXPECT_FLOAT_EQ(block[255], 1.0f);
    // The data runs out inside the next block (52 frames left): they fade out, the rest is padded.
    EXPECT_EQ(p.ConsumeSampleFrames(block.data(), 256), 256u);
    EXPECT_FLOAT_EQ(block[0], 1.0f);
    EXPECT_LT(block[51], 0.1f);
    EXPECT_EQ(block[52], 0.0f);
    EXPECT_EQ(block[255], 0.0f);
}

TEST(SampleProvider, SpeedZeroReadsNothingAndNegativeSpeedsAreIgnored)
{
    AudioSampleProvider p(1, 1000);
    std::vector<float> data = Constant(600, 1, 1.0f);
    p.QueueSampleFrames(data.data(), 600);
    p.SetSpeed(0.0f);
    p.SetSpeed(-2.0f);
    EXPECT_EQ(p.GetSpeed(), 0.0f);
    std::vector<float> block(128);
    p.ConsumeSampleFrames(block.data(), 128);
    EXPECT_EQ(p.GetAvailableSampleFrameCount(), 600u); // nothing was taken
    // Twice the speed takes twice the frames for a block.
    p.SetSpeed(2.0f);
    const uint32_t before = p.GetAvailableSampleFrameCount();
    EXPECT_EQ(p.ConsumeSampleFrames(block.data(), 128), 128u);
    EXPECT_EQ(before - p.GetAvailableSampleFrameCount(), 2u * (128 - 64)); // after the 64 silent frames
    // Half the speed takes half.
    p.SetSpeed(0.5f);
    const uint32_t before2 = p.GetAvailableSampleFrameCount();
    EXPECT_EQ(p.ConsumeSampleFrames(block.data(), 128), 128u);
    EXPECT_EQ(before2 - p.GetAvailableSampleFrameCount(), 64u);
}

TEST(SampleProvider, PendingSkipDiscardsQueuedFrames)
{
    AudioSampleProvider p(1, 1000);
    std::vector<float> data = Constant(400, 1, 1.0f);
    p.QueueSampleFrames(data.data(), 400);
    p.SetPendingSkipToQueued();
    std::vector<float> block(100);
    p.ConsumeSampleFrames(block.data(), 100);
    EXPECT_EQ(p.GetAvailableSampleFrameCount(), 0u);
    p.QueueSampleFrames(data.data(), 100);
    p.AddPendingSkip(30);
    EXPECT_EQ(p.ConsumeSampleFrames(block.data(), 10), 10u);
    EXPECT_EQ(p.GetAvailableSampleFrameCount(), 60u); // 30 skipped, then the block's 10 read
}

TEST(SampleProvider, RegistryIDsAreNeverZeroAndAcquireCountsReferences)
{
    SetNextSampleProviderID(0xFFFFFFFFu);
    const uint32_t last = CreateSampleProvider(2, 48000);
    const uint32_t wrapped = CreateSampleProvider(2, 48000);
    EXPECT_EQ(last, 0xFFFFFFFFu);
    EXPECT_EQ(wrapped, 1u);
    SampleProviderRef held;
    ASSERT_TRUE(AcquireSampleProvider(wrapped, held));
    EXPECT_TRUE(DestroySampleProvider(wrapped));
    EXPECT_FALSE(DestroySampleProvider(wrapped));
    held = nullptr;
    EXPECT_FALSE(AcquireSampleProvider(wrapped, held));
    EXPECT_TRUE(DestroySampleProvider(last));
}
} // namespace
