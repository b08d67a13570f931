// The WebM media's fuzz body over the clips the video tests' writer makes, the committed corpus,
// every 7th truncation and seeded mutations: each opens and plays or is refused with its message.

#include <gtest/gtest.h>

#include <random>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/WebMMediaFuzz.h"
#include "tests/support/TestStartup.h"

TEST(WebMMediaFuzz, SamplesAndCorpusOpenAndDamagedClipsNeverCrash)
{
    TestLog::Open();
    const std::vector<std::string> samples = BuildWebMMediaFuzzSamples();
    WriteFuzzCorpus("webm_media", samples);
    for (const std::string& s : samples)
        EXPECT_TRUE(WebMMediaFuzzOneInput(FuzzCorpusBytes(s), s.size()));
    std::vector<std::string> names;
    const std::vector<std::string> corpus = ReadFuzzCorpus("webm_media", &names);
    EXPECT_GE(corpus.size(), 2u);
    int refused = 0;
    for (size_t i = 0; i < corpus.size(); ++i)
    {
        EXPECT_TRUE(WebMMediaFuzzOneInput(FuzzCorpusBytes(corpus[i]), corpus[i].size()) || !IsFuzzSeedName(names[i])) << names[i];
        for (size_t n = 0; n < corpus[i].size(); n += 7)
            refused += WebMMediaFuzzOneInput(FuzzCorpusBytes(corpus[i]), n) ? 0 : 1;
    }
    EXPECT_GT(refused, 0);
    std::mt19937 rng(62);
    for (const std::string& s : samples)
        for (int round = 0; round < 100; ++round)
        {
            std::string m = s;
            for (int flips = 1 + static_cast<int>(rng() % 6); flips > 0; --flips)
                m[rng() % m.size()] = static_cast<char>(rng());
            WebMMediaFuzzOneInput(FuzzCorpusBytes(m), m.size());
        }
    TestLog::Close();
}
