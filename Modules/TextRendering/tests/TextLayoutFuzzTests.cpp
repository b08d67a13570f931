// The text layout fuzz body (on the text rendering tests' engine) over texts with every tag and the
// fixed font's stored form, the committed corpus, every truncation and seeded mutations: each lays
// out or is refused, and no record or quad points outside the text or the vertex list.

#include <gtest/gtest.h>

#include <random>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/TextLayoutFuzz.h"
#include "tests/support/TestStartup.h"

TEST(TextLayoutFuzz, SamplesAndCorpusLayOutAndDamagedFormsNeverCrash)
{
    TestLog::Open();
    const std::vector<std::string> samples = BuildTextLayoutFuzzSamples();
    WriteFuzzCorpus("text_layout", samples);
    for (const std::string& s : samples)
        EXPECT_TRUE(TextLayoutFuzzOneInput(FuzzCorpusBytes(s), s.size())) << int(s[0]);
    const std::vector<std::string> corpus = ReadFuzzCorpus("text_layout");
    EXPECT_GE(corpus.size(), 4u);
    int refused = 0;
    for (const std::string& s : corpus)
        for (size_t n = 0; n <= s.size(); ++n)
            refused += TextLayoutFuzzOneInput(FuzzCorpusBytes(s), n) ? 0 : 1;
    EXPECT_GT(refused, 0);
    std::mt19937 rng(62);
    for (const std::string& s : samples)
        for (int round = 0; round < 150; ++round)
        {
            std::string m = s;
            for (int flips = 1 + static_cast<int>(rng() % 6); flips > 0; --flips)
                m[1 + rng() % (m.size() - 1)] = static_cast<char>(rng());
            TextLayoutFuzzOneInput(FuzzCorpusBytes(m), m.size());
        }
    TestLog::Close();
}
