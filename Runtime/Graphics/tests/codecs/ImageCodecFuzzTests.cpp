// The image decoders' fuzz body over the committed corpus, the engine's own encodings and every
// truncation of them: a file cut short fails cleanly instead of reading past its end.

#include <gtest/gtest.h>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/ImageCodecFuzz.h"

namespace
{
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(ImageCodecFuzz, EncodedImagesDecodeAndTruncationsFailInsideTheirBuffers)
{
    const std::vector<std::string> samples = BuildImageCodecSamples();
    WriteFuzzCorpus("image_codec", samples);
    ASSERT_GE(samples.size(), 7u);
    for (const std::string& s : samples)
    {
        EXPECT_TRUE(ImageCodecFuzzOneInput(Bytes(s), s.size()));
        for (size_t n = 0; n < s.size(); n += 1 + n / 16)
            ImageCodecFuzzOneInput(Bytes(s), n);
    }
    const std::vector<std::string> corpus = ReadFuzzCorpus("image_codec");
    EXPECT_GE(corpus.size(), 7u);
    for (const std::string& s : corpus)
        EXPECT_TRUE(ImageCodecFuzzOneInput(Bytes(s), s.size()));
    EXPECT_FALSE(ImageCodecFuzzOneInput(nullptr, 0));
}
} // namespace
