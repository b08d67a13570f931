// The WebM media's fuzz body over the clips the video tests' writer makes, the committed corpus,
// every 7th truncation and seeded mutations: each opens and plays or is refused with its message.

#include <gtest/gtest.h>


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
