// The text layout fuzz body (on the text rendering tests' engine) over texts with every tag and the
// fixed font's stored form, the committed corpus, every truncation and seeded mutations: each lays
// out or is refused, and no record or quad points outside the text or the vertex list.

#include <gtest/gtest.h>


#include "fuzz/FuzzCorpus.h"
#include "fuzz/TextLayoutFuzz.h"
#include "tests/support/TestStartup.h"

TEST(TextLayoutFuzz, SamplesAndCorpusLayOutAndDamagedFormsNeverCrash)
{
    TestLog::Open();
    const FuzzCorpusRun run = RunFuzzBodyOverCorpus("text_layout", BuildTextLayoutFuzzSamples(), &TextLayoutFuzzOneInput);
    EXPECT_TRUE(run.unreadSeeds.empty()) << run.unreadSeeds.front();
    EXPECT_GE(run.corpusInputs, 5u);
    EXPECT_GT(run.refusedTruncations, 0);
    TestLog::Close();
}
