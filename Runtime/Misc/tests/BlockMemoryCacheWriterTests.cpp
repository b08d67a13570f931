#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Misc/BlockMemoryCacheWriter.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"

namespace
{
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

void WriteStream(BlockMemoryCacheWriter& writer, const std::vector<uint8_t>& bytes)
{
    CachedWriter w;
    w.BeginWriting(&writer);
    if (!bytes.empty())
        w.Write(bytes.data(), bytes.size());
    ASSERT_TRUE(w.FinishWriting());
}

TEST(BlockMemoryCacheWriter, StreamLengthAndBlockCount)
{
    struct Case { size_t bytes, blocks; } cases[] = {{0, 1}, {1, 1}, {255, 1}, {256, 2}, {512, 3}, {600, 3}};
    for (const Case& c : cases)
    {
        BlockMemoryCacheWriter writer(kMemTempAlloc);
        WriteStream(writer, Pattern(c.bytes, 1));
        EXPECT_EQ(writer.GetLength(), c.bytes);
        EXPECT_EQ(writer.GetBlockCount(), c.blocks) << c.bytes;
        EXPECT_EQ(writer.GetLockedBlockCount(), 0);
    }
}

TEST(BlockMemoryCacheWriter, ReadBackThroughTheBlocks)
{
    BlockMemoryCacheWriter writer(kMemDefault);
    std::vector<uint8_t> bytes = Pattern(1000, 3);
    WriteStream(writer, bytes);
    MemoryCacherReadBlocks blocks(writer.GetBlocks(), static_cast<int32_t>(writer.GetLength()), writer.GetBlockSize());
    CachedReader r;
    r.BeginReading(&blocks, 0, bytes.size());
    std::vector<uint8_t> back(bytes.size());
    // Reads as a transfer makes them: small values, some across block edges.
    for (size_t at = 0; at < back.size(); at += 100)
        r.Read(back.data() + at, std::min<size_t>(100, back.size() - at));
    r.FinishReading();
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(back[i], bytes[i]) << i;
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(writer.GetBlocks()[i / 256][i % 256], bytes[i]) << i;
}

TEST(BlockMemoryCacheWriter, LockBlockGrowsAndNeverShrinks)
{
    BlockMemoryCacheWriter writer(kMemDefault);
    EXPECT_EQ(writer.GetBlockCount(), 0u);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    writer.LockBlock(10, &begin, &end);
    EXPECT_EQ(writer.GetBlockCount(), 11u);
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(begin) % 16, 0u);
    for (size_t i = 0; i < 11; ++i)
        EXPECT_NE(writer.GetBlocks()[i], nullptr);
    writer.UnlockBlock(10);
    writer.LockBlock(2, &begin, &end);
    EXPECT_EQ(writer.GetBlockCount(), 11u);
    EXPECT_EQ(begin, writer.GetBlocks()[2]);
    EXPECT_EQ(writer.GetLockedBlockCount(), 1);
    writer.UnlockBlock(2);
    EXPECT_EQ(writer.GetSourceName(), "MemoryStream");
    EXPECT_EQ(writer.GetBlockSize(), 256u);
    EXPECT_FALSE(writer.IsSpecialWriter());
}

TEST(BlockMemoryCacheWriter, RewritingReusesBlocksAndTrimsTheSurplus)
{
    BlockMemoryCacheWriter writer(kMemDefault);
    WriteStream(writer, Pattern(2000, 5));
    EXPECT_EQ(writer.GetBlockCount(), 8u);
    uint8_t* first = writer.GetBlocks()[0];
    std::vector<uint8_t> shorter = Pattern(300, 9);
    WriteStream(writer, shorter);
    EXPECT_EQ(writer.GetBlockCount(), 2u);
    EXPECT_EQ(writer.GetLength(), 300u);
    EXPECT_EQ(writer.GetBlocks()[0], first);
    EXPECT_EQ(writer.GetBlocks()[1][299 - 256], shorter[299]);
}
} // namespace
