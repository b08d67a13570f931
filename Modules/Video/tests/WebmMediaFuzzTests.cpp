// The WebM media's fuzz body over the clips the video tests' writer makes, the committed corpus,
// every 7th truncation and seeded mutations: each opens and plays or is refused with its message.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>


#include "Modules/Video/VideoMedia.h"
#include "fuzz/FuzzCorpus.h"
#include "fuzz/WebmMediaFuzz.h"
#include "tests/support/TestStartup.h"

TEST(WebmMediaFuzz, SamplesAndCorpusOpenAndDamagedClipsNeverCrash)
{
    TestLog::Open();
    const FuzzCorpusRun run = RunFuzzBodyOverCorpus("webm_media", BuildWebmMediaFuzzSamples(), &WebmMediaFuzzOneInput, 7, 100);
    EXPECT_TRUE(run.unreadSeeds.empty()) << run.unreadSeeds.front();
    EXPECT_GE(run.corpusInputs, 2u);
    EXPECT_GT(run.refusedTruncations, 0);
    TestLog::Close();
}

// A 40-byte clip whose header claims an 81 GB text element: the parser allocated a value element
// whole before reading it. An element that reaches past the file is refused as damaged.
TEST(WebmMediaFuzz, AnElementReachingPastTheFileIsRefused)
{
    std::vector<std::string> names;
    const std::vector<std::string> corpus = ReadFuzzCorpus("webm_media", &names);
    const auto found = std::find(names.begin(), names.end(), "element-claiming-81-gb");
    ASSERT_NE(found, names.end());
    const std::string& clip = corpus[static_cast<size_t>(found - names.begin())];
    TestLog::Open();
    EXPECT_FALSE(WebmMediaFuzzOneInput(FuzzCorpusBytes(clip), clip.size()));
    TestLog::Close();
}

// A clip whose stored duration is 5.6e240 ticks: its frame count was an undefined conversion. It is
// the largest count now (NaN and negative durations give 0).
TEST(WebmMediaFuzz, ADurationBeyondTheFrameCountsGivesTheLargestCount)
{
    std::vector<std::string> names;
    const std::vector<std::string> corpus = ReadFuzzCorpus("webm_media", &names);
    const auto found = std::find(names.begin(), names.end(), "duration-beyond-frame-counts");
    ASSERT_NE(found, names.end());
    const std::string& clip = corpus[static_cast<size_t>(found - names.begin())];
    const std::string path = "/tmp/vivov-webm-duration-" + std::to_string(getpid()) + ".webm";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(clip.data(), 1, clip.size(), f);
    std::fclose(f);
    TestLog::Open();
    std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
    ASSERT_TRUE(media->Open(path, 0, 0));
    EXPECT_EQ(media->GetAttributes().frameCount, std::numeric_limits<int64_t>::max());
    media.reset();
    TestLog::Close();
    std::remove(path.c_str());
}
