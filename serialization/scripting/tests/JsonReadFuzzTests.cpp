#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/JsonReadFuzz.h"
#include "serialization/JsonReadTransfer.h"

namespace
{
bool Feed(const std::string& text)
{
    return JsonReadFuzzOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
} // namespace

TEST(JsonReadFuzz, SamplesParseAndMutationsNeverCrash)
{
    const std::vector<std::string> samples = BuildJsonReadSamples();
    ASSERT_GE(samples.size(), 3u);
    for (const std::string& s : samples)
        EXPECT_TRUE(Feed(s)) << s;

    std::mt19937 random(12345);
    size_t inputs = 0;
    for (const std::string& s : samples)
    {
        // Every truncation of the sample.
        for (size_t n = 0; n < s.size(); n += 1 + s.size() / 64, ++inputs)
            Feed(s.substr(0, n));
        // Byte flips, insertions of structural characters and deletions.
        static const char kBytes[] = "{}[]\",:\\0-eE.NIu \x80\xff";
        for (int round = 0; round < 80; ++round, ++inputs)
        {
            std::string m = s;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !m.empty(); ++e)
            {
                const size_t at = random() % m.size();
                switch (random() % 3)
                {
                    case 0: m[at] = kBytes[random() % (sizeof(kBytes) - 1)]; break;
                    case 1: m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), kBytes[random() % (sizeof(kBytes) - 1)]); break;
                    default: m.erase(at, 1); break;
                }
            }
            Feed(m);
        }
    }
    EXPECT_GT(inputs, 300u);
}

TEST(JsonReadFuzz, TheCommittedCorpusParses)
{
    WriteFuzzCorpus("json_read", BuildJsonReadSamples());
    const std::vector<std::string> corpus = ReadFuzzCorpus("json_read");
    EXPECT_GE(corpus.size(), 3u);
    for (const std::string& s : corpus)
        EXPECT_TRUE(Feed(s)) << s;
}

TEST(JsonReadFuzz, DeepNestingIsAParseErrorNotACrash)
{
    for (const char* open : {"[", "{\"a\":"})
    {
        std::string deep;
        for (int i = 0; i < 100000; ++i)
            deep += open;
        EXPECT_FALSE(Feed(deep));
        JsonReadTransfer reader(deep.c_str(), 0);
        EXPECT_EQ(reader.GetParseErrorCode(), 16);
    }
}
