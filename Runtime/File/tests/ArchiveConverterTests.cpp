// The streaming converter: plain copies of archives that already have the wanted compression,
// recompression of others into a data-first archive, the listener's say, and the threaded mode
// with its bounded ring.

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ArchiveStorageConverter.h"
#include "Runtime/File/tests/ArchiveTestSupport.h"
#include "Runtime/File/tests/FileTestSupport.h"

using namespace archivetest;

namespace
{
struct Listener : IArchiveStorageConverterListener
{
    std::string target;
    uint32_t code = 2;
    bool acceptHeader = true;
    std::atomic<int> headers{0}, directories{0};
    std::atomic<bool> began{false};
    bool OnArchiveHeaderReady(ArchiveStorageConverter& c, ArchiveStorageReader&) override
    {
        ++headers;
        if (!acceptHeader)
            return false;
        began = c.BeginOutput(target.c_str(), code, 131072, 5, true);
        return began;
    }
    bool OnArchiveDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader&) override
    {
        ++directories;
        return true;
    }
};

int FeedAll(ArchiveStorageConverter& c, const std::vector<uint8_t>& bytes, size_t piece)
{
    int last = 0;
    for (size_t at = 0; at < bytes.size(); at += piece)
    {
        last = c.FeedData(bytes.data() + at, std::min(piece, bytes.size() - at));
        if (last < 0)
            return last;
    }
    return last;
}

// The node bytes of an archive file, read with the reader.
std::vector<std::pair<std::string, std::vector<uint8_t>>> NodesOf(const std::string& path)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    ArchiveStorageReader* r = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (OpenArchiveStorageFromPath(r, path.c_str()) == 0)
    {
        for (const ArchiveNode& n : r->GetNodes())
        {
            std::vector<uint8_t> bytes(n.size);
            uint64_t got = 0;
            r->Read(n.offset, n.size, bytes.data(), &got);
            bytes.resize(got);
            out.emplace_back(n.path, bytes);
        }
        r->ReleaseFile();
    }
    r->Release();
    return out;
}

// A current-form archive of LZMA blocks of 64 KiB, the last one streamed.
std::vector<uint8_t> LzmaBundle(size_t blocks, bool randomData)
{
    std::vector<HandBlock> hand;
    std::vector<ArchiveNode> nodes;
    for (size_t i = 0; i < blocks; ++i)
    {
        std::vector<uint8_t> data = randomData ? RandomBytes(65536, uint32_t(100 + i)) : PatternBytes(65536, uint32_t(100 + i));
        hand.push_back(HandBlock{ uint16_t(1 | (i + 1 == blocks ? kArchiveBlockStreamed : 0)), 65536, LzmaBlock(data) });
        nodes.push_back(ArchiveNode{ i * 65536, 65536, 4, "node" + std::to_string(i) });
    }
    return HandMadeArchive(hand, nodes);
}

class ArchiveConverter : public TempFolderFixture
{
};
} // namespace

TEST_F(ArchiveConverter, Lz4BundleIsCopiedUnchanged)
{
    // Directory first, so that the header is known before the whole archive has arrived.
    ASSERT_TRUE(WriteArchive(Path("lz4"), { { "a", PatternBytes(200000, 1) }, { "b", RandomBytes(50000, 2) } }, 2, 131072, true));
    const std::vector<uint8_t> source = ReadBytes(Path("lz4"));
    Listener listener;
    listener.target = Path("copy");
    ArchiveStorageConverter c(&listener, false);
    EXPECT_EQ(c.GetProgress(), 0.0f);
    EXPECT_EQ(FeedAll(c, source, 10000), 1);
    EXPECT_EQ(listener.headers, 1);
    EXPECT_TRUE(listener.began);
    EXPECT_FALSE(c.IsRecompressing());
    EXPECT_EQ(c.GetSourceArchiveSize(), source.size());
    EXPECT_GT(c.EstimateStoredSize(), 250000u);
    const float midway = c.GetProgress();
    EXPECT_GT(midway, 0.0f);
    uint32_t crc = 7;
    ASSERT_TRUE(c.FinishOutput(&crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(c.GetProgress(), 1.0f);
    EXPECT_EQ(ReadBytes(Path("copy")), source);
}

TEST_F(ArchiveConverter, LzmaBundleIsRecompressedWithEqualNodes)
{
    WriteBytes(Path("lzma"), LzmaBundle(4, false));
    const std::vector<uint8_t> source = ReadBytes(Path("lzma"));
    Listener listener;
    listener.target = Path("lz4");
    ArchiveStorageConverter c(&listener, false);
    FeedAll(c, source, 7000);
    uint32_t crc = 0;
    ASSERT_TRUE(c.FinishOutput(&crc));
    EXPECT_TRUE(c.IsRecompressing());
    EXPECT_EQ(listener.directories, 1);
    EXPECT_EQ(NodesOf(Path("lz4")), NodesOf(Path("lzma")));
    ArchiveStorageReader* r = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    ASSERT_EQ(OpenArchiveStorageFromPath(r, Path("lz4").c_str()), 0);
    EXPECT_TRUE(r->GetHeader().flags & kArchiveBlocksInfoAtEnd);
    for (const ArchiveBlockInfo& b : r->GetBlocks())
    {
        EXPECT_TRUE(b.Compression() == 2 || b.Compression() == 0);
        EXPECT_FALSE(b.IsStreamed());
    }
    r->ReleaseFile();
    r->Release();
}

TEST_F(ArchiveConverter, ShortInputRefusalsAndOldForms)
{
    ASSERT_TRUE(WriteArchive(Path("src"), { { "a", RandomBytes(100000, 3) } }, 2, 131072, true));
    const std::vector<uint8_t> source = ReadBytes(Path("src"));
    {
        Listener listener;
        listener.target = Path("out");
        ArchiveStorageConverter c(&listener, false);
        EXPECT_EQ(c.FeedData(source.data(), 12), 1);
        EXPECT_EQ(listener.headers, 0);
        EXPECT_EQ(c.GetSourceArchiveSize(), 0u);
        EXPECT_EQ(c.EstimateStoredSize(), 0u);
    }
    {
        Listener listener;
        listener.acceptHeader = false;
        ArchiveStorageConverter c(&listener, false);
        EXPECT_EQ(FeedAll(c, source, source.size()), -1);
        EXPECT_EQ(listener.headers, 1);
    }
    {
        // An old "VivovArchive" cannot be converted.
        std::vector<uint8_t> old;
        PutString(old, "VivovArchive");
        old.resize(70000, 0);
        Listener listener;
        ArchiveStorageConverter c(&listener, false);
        EXPECT_EQ(FeedAll(c, old, old.size()), -1);
        EXPECT_EQ(listener.headers, 0);
    }
}

TEST_F(ArchiveConverter, ThreadedRecompressionKeepsTheRingBounded)
{
    WriteBytes(Path("big"), LzmaBundle(16, true));
    const std::vector<uint8_t> source = ReadBytes(Path("big"));
    Listener listener;
    listener.target = Path("out");
    ArchiveStorageConverter c(&listener, true);
    // The ring grows freely until the output begins; the rest of the input then passes through a
    // bounded number of blocks.
    const std::vector<uint8_t> head(source.begin(), source.begin() + 65536);
    EXPECT_EQ(FeedAll(c, head, 16384), 0);
    for (int i = 0; i < 10000000 && !listener.began.load(); ++i)
        std::this_thread::yield();
    ASSERT_TRUE(listener.began.load());
    const std::vector<uint8_t> rest(source.begin() + 65536, source.end());
    EXPECT_EQ(FeedAll(c, rest, 16384), 0);
    uint32_t crc = 0;
    ASSERT_TRUE(c.FinishOutput(&crc));
    EXPECT_TRUE(c.IsRecompressing());
    // The input (about 1 MiB) passed through far fewer 32 KiB blocks than it fills.
    EXPECT_LE(c.GetRingAllocatedBlocks(), c.GetRingBlockLimit() + 2);
    EXPECT_LT(c.GetRingAllocatedBlocks(), source.size() / RingBufferMemoryFileData::kBlockSize);
    EXPECT_EQ(NodesOf(Path("out")), NodesOf(Path("big")));
}
