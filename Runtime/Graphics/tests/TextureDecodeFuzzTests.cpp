#include <gtest/gtest.h>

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
} // namespace
