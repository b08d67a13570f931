// The managed save readers' fuzz body over the samples the save writer makes, the committed corpus,
// and cut and mutated forms of them: each input reads or is refused, never worse.

#include <gtest/gtest.h>

#include <random>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/ManagedSaveFuzz.h"

namespace
{
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}
} // namespace

TEST(ManagedSaveFuzz, SamplesReadAndCorpusInputsReadOrAreRefused)
{
    const std::vector<std::string> samples = BuildManagedSaveSamples();
    WriteFuzzCorpus("managed_save", samples);
    for (const std::string& s : samples)
        EXPECT_TRUE(ManagedSaveFuzzOneInput(Bytes(s), s.size()));
    const std::vector<std::string> corpus = ReadFuzzCorpus("managed_save");
    EXPECT_GE(corpus.size(), 2u);
    int refused = 0;
    for (const std::string& s : corpus)
        for (size_t n = 0; n <= s.size(); ++n)
            refused += ManagedSaveFuzzOneInput(Bytes(s), n) ? 0 : 1;
    EXPECT_GT(refused, 0); // cut records reach the checks
    std::mt19937 rng(62);
    std::string mutated = samples[0];
    for (int i = 0; i < 300; ++i)
    {
        mutated[rng() % mutated.size()] = static_cast<char>(rng());
        ManagedSaveFuzzOneInput(Bytes(mutated), mutated.size());
    }
}
