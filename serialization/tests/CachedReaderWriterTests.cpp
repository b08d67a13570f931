// Block cursors over memory and files: crossings, windows, bounds and large reads.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>

#include "serialization/CachedWriter.h"
#include "serialization/FileCacherRead.h"
#include "serialization/tests/SerializationTestSupport.h"

namespace
{
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// Counts uncached reads so the large-read path can be checked.
class CountingReader : public MemoryCacheReader
{
public:
    using MemoryCacheReader::MemoryCacheReader;
    bool ReadUncached(void* destination, size_t position, size_t size) override
    {
        uncachedBytes += size;
        return MemoryCacheReader::ReadUncached(destination, position, size);
    }
    size_t uncachedBytes = 0;
};

// A back end whose blocks fail to read: every lock exposes no bytes.
class FailingReader : public MemoryCacheReader
{
public:
    using MemoryCacheReader::MemoryCacheReader;
    void LockBlock(size_t index, uint8_t** begin, uint8_t** end) override
    {
        MemoryCacheReader::LockBlock(index, begin, end);
        if (index == 1)
            *end = *begin;
    }
};
} // namespace

TEST(CachedReader, ReadAcrossABlockBoundaryLocksTheNextBlock)
{
    std::vector<uint8_t> data = Pattern(600);
    MemoryCacheReader reader(data.data(), data.size());
    CachedReader cursor;
    cursor.BeginReading(&reader, 0, data.size());
    cursor.SetPosition(254);
    uint8_t out[4];
    cursor.Read(out, 4);
    EXPECT_EQ(0, std::memcmp(out, data.data() + 254, 4));
    EXPECT_EQ(258u, cursor.GetPosition());
    EXPECT_EQ(1, reader.GetLockCount()); // one block held: the second
    EXPECT_EQ(258u, cursor.FinishReading());
    EXPECT_EQ(0, reader.GetLockCount());
}

TEST(CachedReader, WindowAndDataEndsAreChecked)
{
    std::vector<uint8_t> data = Pattern(300);
    MemoryCacheReader reader(data.data(), data.size());
    SerializationLogCapture log;
    {
        CachedReader cursor;
        cursor.BeginReading(&reader, 0, 10);
        uint8_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        cursor.Read(out, 8);
        EXPECT_FALSE(cursor.IsOutOfBounds());
        cursor.Read(out, 4); // passes the window's end inside the first block
        EXPECT_TRUE(cursor.IsOutOfBounds());
        EXPECT_EQ(0, out[0] | out[1] | out[2] | out[3]);
        EXPECT_TRUE(log.Contains("The file 'MemoryStream' is corrupted! Remove it and launch vivov again!\n[Position out of bounds!]"));
        size_t logged = log.Messages().size();
        cursor.FinishReading();
        EXPECT_EQ(logged, log.Messages().size()); // nothing more once failed
    }
    log.Clear();
    {
        CachedReader cursor;
        cursor.BeginReading(&reader, 0, data.size());
        cursor.SetPosition(300);
        uint8_t none;
        cursor.Read(&none, 0);
        EXPECT_FALSE(cursor.IsOutOfBounds());
        EXPECT_TRUE(log.Messages().empty());
        cursor.Read(&none, 1);
        EXPECT_TRUE(cursor.IsOutOfBounds());
        // Past both the data and the window: two of the three checks fail.
        EXPECT_EQ(2u, log.Count("[Position out of bounds!]"));
        cursor.FinishReading();
    }
}

TEST(CachedReader, LargeReadUsesUncachedWholeBlocks)
{
    std::vector<uint8_t> data = Pattern(256 * 6);
    CountingReader reader(data.data(), data.size());
    CachedReader cursor;
    cursor.BeginReading(&reader, 0, data.size());
    cursor.SetPosition(100);
    std::vector<uint8_t> out(256 * 3 + 128);
    cursor.ReadLarge(out.data(), out.size());
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + 100, out.size()));
    EXPECT_EQ(512u, reader.uncachedBytes);
    EXPECT_EQ(100 + out.size(), cursor.GetPosition());
    uint8_t next;
    cursor.Read(&next, 1);
    EXPECT_EQ(data[100 + out.size()], next);
    cursor.FinishReading();
}

TEST(CachedReader, AFailedBlockReadIsReportedNotReadAsData)
{
    std::vector<uint8_t> data = Pattern(600);
    FailingReader reader(data.data(), data.size());
    SerializationLogCapture log;
    CachedReader cursor;
    cursor.BeginReading(&reader, 0, data.size());
    cursor.SetPosition(250);
    uint8_t out[12];
    cursor.Read(out, 12);
    EXPECT_TRUE(cursor.IsOutOfBounds());
    EXPECT_EQ(0, std::memcmp(out, data.data() + 250, 6));
    EXPECT_TRUE(log.Contains("is corrupted"));
    cursor.FinishReading();
}

TEST(CachedReader, BackEndNames)
{
    std::vector<uint8_t> data(4);
    MemoryCacheReader memory(data.data(), data.size());
    uint8_t* blocks[1] = {data.data()};
    MemoryCacherReadBlocks blockReader(blocks, 4, 256);
    dynamic_array<uint8_t> array;
    MemoryCacheWriter writer(array);
    EXPECT_STREQ("MemoryStream", memory.GetSourceName().c_str());
    EXPECT_STREQ("none", blockReader.GetSourceName().c_str());
    EXPECT_STREQ("MemoryStream", writer.GetSourceName().c_str());
    SerializationLogCapture log;
    EXPECT_EQ(nullptr, writer.GetAddressOfMemory());
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}

TEST(CachedWriter, FillingABlockMovesOnAndFinishCutsBack)
{
    dynamic_array<uint8_t> array;
    MemoryCacheWriter back(array);
    CachedWriter writer;
    writer.BeginWriting(&back);
    std::vector<uint8_t> data = Pattern(256);
    writer.Write(data.data(), 256);
    EXPECT_EQ(512u, array.size());
    EXPECT_EQ(256u, writer.GetPosition());
    uint8_t one = 9;
    writer.Write(&one, 1);
    writer.Align();
    EXPECT_EQ(260u, writer.GetPosition());
    std::vector<uint8_t> big = Pattern(1000);
    writer.Write(big.data(), big.size());
    EXPECT_TRUE(writer.FinishWriting());
    ASSERT_EQ(1260u, array.size());
    EXPECT_EQ(0, std::memcmp(array.data(), data.data(), 256));
    EXPECT_EQ(9, array[256]);
    EXPECT_EQ(0, array[257] | array[258] | array[259]);
    EXPECT_EQ(0, std::memcmp(array.data() + 260, big.data(), 1000));
}

TEST(FileCacherRead, ReadsBlocksOfAFileWithAndWithoutReadAhead)
{
    std::string path = ::testing::TempDir() + "serialization_filecacher.bin";
    std::vector<uint8_t> data = Pattern(7168 * 2 + 500);
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    for (bool readAhead : {false, true})
    {
        FileCacherRead file(kMemSerialization, core::string(path.c_str()), 7168, readAhead);
        EXPECT_EQ(data.size(), file.GetTotalLength());
        CachedReader cursor;
        cursor.BeginReading(&file, 0, data.size());
        std::vector<uint8_t> out(data.size());
        for (size_t at = 0; at < out.size(); at += 100)
            cursor.Read(out.data() + at, std::min<size_t>(100, out.size() - at));
        EXPECT_EQ(data, out);
        cursor.SetPosition(10);
        std::vector<uint8_t> large(7168 + 20);
        cursor.ReadLarge(large.data(), large.size());
        EXPECT_EQ(0, std::memcmp(large.data(), data.data() + 10, large.size()));
        EXPECT_FALSE(cursor.IsOutOfBounds());
        cursor.FinishReading();
    }
    std::remove(path.c_str());
}

TEST(FileCacherRead, AMissingFileHasNoBytes)
{
    FileCacherRead file(kMemSerialization, core::string("/nonexistent/dir/file.bin"), 7168, false);
    EXPECT_EQ(0u, file.GetTotalLength());
    SerializationLogCapture log;
    CachedReader cursor;
    cursor.BeginReading(&file, 0, 0);
    uint32_t v = 5;
    cursor.Read(v);
    EXPECT_EQ(0u, v);
    EXPECT_TRUE(cursor.IsOutOfBounds());
    cursor.FinishReading();
}
