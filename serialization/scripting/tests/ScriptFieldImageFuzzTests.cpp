// The script-field image fuzz body (on the test environment's script runtime) over the images the
// field writer makes, the committed corpus, and cut and mutated forms of them: each reads or is
// refused, and what was read writes and reads again.

#include <gtest/gtest.h>

#include <random>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/ScriptFieldImageFuzz.h"

namespace
{
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}
} // namespace

TEST(ScriptFieldImageFuzz, SamplesReadAndCorpusInputsReadOrAreRefused)
{
    const std::vector<std::string> samples = BuildScriptFieldImageSamples();
    WriteFuzzCorpus("script_field_image", samples);
    for (const std::string& s : samples)
        EXPECT_TRUE(ScriptFieldImageFuzzOneInput(Bytes(s), s.size()));
    const std::vector<std::string> corpus = ReadFuzzCorpus("script_field_image");
    EXPECT_GE(corpus.size(), 2u);
    int refused = 0;
    for (const std::string& s : corpus)
        for (size_t n = 0; n <= s.size(); ++n)
            refused += ScriptFieldImageFuzzOneInput(Bytes(s), n) ? 0 : 1;
    EXPECT_GT(refused, 0);
    std::mt19937 rng(62);
    std::string mutated = samples.back();
    for (int i = 0; i < 300; ++i)
    {
        mutated[rng() % mutated.size()] = static_cast<char>(rng());
        ScriptFieldImageFuzzOneInput(Bytes(mutated), mutated.size());
    }
}
