#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureImageCopy.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

TextureImageLayout Layout(Bytes& data, int32_t w, int32_t h, TextureFormat f, int32_t mips, int32_t images = 1)
{
    TextureImageLayout l;
    l.width = w;
    l.height = h;
    l.format = f;
    l.mipCount = mips;
    l.imageCount = images;
    l.imageSize = ComputeMipChainSize(w, h, f, mips);
    data.assign((size_t)(l.imageSize * images), 0);
    l.data = data.data();
    return l;
}

TEST(TextureImageCopy, CompressedRegionTakesTheMatchingLevel)
{
    Bytes srcData, dstData;
    TextureImageLayout src = Layout(srcData, 256, 256, kTexFormatDXT1, 3);
    const uint64_t level2 = GetTextureImageLevelOffset(src, 0, 2);
    EXPECT_EQ(32768u + 8192u, level2);
    for (size_t i = level2; i < srcData.size(); ++i)
        srcData[i] = (uint8_t)(i * 7);
    TextureImageLayout dst = Layout(dstData, 64, 64, kTexFormatDXT1, 1);
    CopyImageDataMip(src, dst, 0, 0, true, false);
    EXPECT_EQ(Bytes(srcData.begin() + (long)level2, srcData.end()), dstData);
}

TEST(TextureImageCopy, UncoveredBlocksAreZeroFilled)
{
    Bytes srcData, dstData(8 * 8 * 8, 0xCD);
    TextureImageLayout src = Layout(srcData, 100, 100, kTexFormatETC_RGB4, 3);
    for (uint8_t& b : srcData)
        b = 0x5A;
    CopyMatchingMipBlocks(src, dstData.data(), 30, 30, 0);
    for (int row = 0; row < 8; ++row)
        for (int block = 0; block < 8; ++block)
        {
            const uint8_t expected = row < 7 && block < 7 ? 0x5A : 0;
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(expected, dstData[(row * 8 + block) * 8 + i]) << row << "," << block;
        }
}

TEST(TextureImageCopy, UncompressedCopyDecodesCompressedSources)
{
    // An 8 x 8 ETC level decoded into an RGBA32 store equals the decoder's own output.
    Bytes srcData, dstData;
    TextureImageLayout src = Layout(srcData, 8, 8, kTexFormatETC_RGB4, 1);
    for (size_t i = 0; i < srcData.size(); ++i)
        srcData[i] = (uint8_t)(i * 13 + 1);
    TextureImageLayout dst = Layout(dstData, 8, 8, kTexFormatRGBA32, 1);
    CopyImageDataMip(src, dst, 0, 0, false, true);
    Bytes expected(8 * 8 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, kTexFormatRGBA32, 8, 8, srcData.data(), 8, 8, expected.data()));
    EXPECT_EQ(expected, dstData);

    // Zero-sized sources copy nothing.
    Bytes untouched(16, 0xCD);
    TextureImageLayout empty;
    TextureImageLayout small = dst;
    small.data = untouched.data();
    small.width = small.height = 2;
    CopyImageDataMip(empty, small, 0, 0, false, false);
    EXPECT_EQ(Bytes(16, 0xCD), untouched);
}
} // namespace
