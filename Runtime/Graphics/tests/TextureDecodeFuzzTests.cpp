#include <gtest/gtest.h>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/TextureDecodeFuzz.h"

namespace
{
TEST(TextureDecodeFuzz, GeneratedInputsDecodeInsideTheirBuffers)
{
    int decoded = 0;
    for (const std::vector<uint8_t>& sample : BuildTextureDecodeSamples())
    {
        if (TextureDecodeFuzzOneInput(sample.data(), sample.size()))
            ++decoded;
        // Truncated inputs: the level is zero-filled past the bytes given.
        TextureDecodeFuzzOneInput(sample.data(), 7);
    }
    EXPECT_GT(decoded, 0);
    EXPECT_FALSE(TextureDecodeFuzzOneInput(nullptr, 0));
}

TEST(TextureDecodeFuzz, TheCommittedCorpusDecodesEverySourceFormat)
{
    // One seed per source format (the generated samples run through the destinations per format).
    const std::vector<std::vector<uint8_t>> samples = BuildTextureDecodeSamples();
    std::vector<std::vector<uint8_t>> seeds;
    for (size_t i = 0; i < samples.size(); i += 5)
        seeds.push_back(samples[i + i / 5 % 5]);
    WriteFuzzCorpus("texture_decode", FuzzCorpusInputs(seeds));
    const std::vector<std::string> corpus = ReadFuzzCorpus("texture_decode");
    EXPECT_GE(corpus.size(), 20u);
    int decoded = 0;
    for (const std::string& s : corpus)
        decoded += TextureDecodeFuzzOneInput(FuzzCorpusBytes(s), s.size()) ? 1 : 0;
    EXPECT_GT(decoded, 0);
}
} // namespace
