// The archive container end to end: codecs, the writer's layout and block rules, and the reader
// over archives made by the writer, by hand and in the older forms.

#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ArchiveCompression.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/tests/ArchiveTestSupport.h"
#include "Runtime/File/tests/FileTestSupport.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Word.h"

using namespace archivetest;

namespace
{
// A reader over a file, released at the end of the test.
struct OpenedReader
{
    ArchiveStorageReader* reader = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    int result = 0;
    explicit OpenedReader(const std::string& path) { result = OpenArchiveStorageFromPath(reader, path.c_str()); }
    ~OpenedReader()
    {
        if (result == 0)
            reader->ReleaseFile();
        reader->Release();
    }
    std::vector<uint8_t> Read(uint64_t position, uint64_t size, bool* ok = nullptr)
    {
        std::vector<uint8_t> out(size);
        uint64_t got = 0;
        bool r = reader->Read(position, size, out.data(), &got);
        if (ok != nullptr)
            *ok = r;
        out.resize(got);
        return out;
    }
};

class ArchiveStorage : public TempFolderFixture
{
};
} // namespace

TEST(ArchiveCodecs, FactoriesByCode)
{
    OutputCapture output;
    EXPECT_EQ(CreateCompressor(0, kMemFile), nullptr);
    EXPECT_EQ(CreateDecompressor(0, kMemFile), nullptr);
    EXPECT_TRUE(output.LogMessages().empty());
    for (uint32_t code : { 1u, 3u })
    {
        EXPECT_EQ(CreateCompressor(code, kMemFile), nullptr);
        EXPECT_EQ(output.CountLog(FormatString("Compressing this format (%d) is not supported on this platform.", int(code)).c_str()), 1);
    }
    EXPECT_EQ(CreateDecompressor(5, kMemFile), nullptr);
    EXPECT_EQ(output.CountLog("Decompressing this format (5) is not supported on this platform."), 1);
    IDecompressor* hc = CreateDecompressor(3, kMemFile);
    ASSERT_NE(hc, nullptr);
    EXPECT_EQ(hc->GetCompressionType(), 2u);
    DestroyDecompressor(hc, kMemFile);
}

TEST(ArchiveCodecs, Lz4RoundTripAndTooSmallDestination)
{
    ICompressor* c = CreateCompressor(2, kMemFile);
    IDecompressor* d = CreateDecompressor(2, kMemFile);
    const std::vector<uint8_t> data = PatternBytes(10000, 1);
    EXPECT_EQ(c->GetMaxCompressedSize(1000), 1000u + 1000 / 255 + 16);
    EXPECT_EQ(c->GetMaxCompressedSize(0x7E000001ull), 0u);
    std::vector<uint8_t> packed(c->GetMaxCompressedSize(data.size()));
    uint64_t packedSize = packed.size();
    ASSERT_TRUE(c->Compress(data.data(), data.size(), packed.data(), &packedSize, 5));
    std::vector<uint8_t> out(data.size());
    uint64_t in = packedSize, outSize = out.size();
    ASSERT_TRUE(d->Decompress(packed.data(), &in, out.data(), &outSize));
    EXPECT_EQ(out, data);
    outSize = data.size() / 2;
    EXPECT_FALSE(d->Decompress(packed.data(), &in, out.data(), &outSize));
    void* stream = nullptr;
    EXPECT_FALSE(c->CreateStream(&stream, 5));
    EXPECT_FALSE(d->CreateStream(&stream));
    DestroyCompressor(c, kMemFile);
    DestroyDecompressor(d, kMemFile);
}

TEST(ArchiveCodecs, LzmaInPiecesEqualsOneCall)
{
    IDecompressor* d = CreateDecompressor(1, kMemFile);
    const std::vector<uint8_t> data = PatternBytes(50000, 2);
    const std::vector<uint8_t> block = LzmaBlock(data);
    ASSERT_GT(block.size(), 5u);
    std::vector<uint8_t> whole(data.size());
    uint64_t in = block.size(), out = whole.size();
    ASSERT_TRUE(d->Decompress(block.data(), &in, whole.data(), &out));
    EXPECT_EQ(out, data.size());
    EXPECT_EQ(whole, data);

    void* stream = nullptr;
    ASSERT_TRUE(d->CreateStream(&stream));
    // Fewer than the 5 property bytes: refused, and the stream stays unstarted.
    uint64_t four = 4, none = 10;
    std::vector<uint8_t> piece(10);
    EXPECT_FALSE(d->DecompressStream(stream, block.data(), &four, piece.data(), &none, false));
    for (size_t step : { size_t(1), size_t(777), size_t(4096) })
    {
        ASSERT_TRUE(d->CreateStream(&stream));
        std::vector<uint8_t> result;
        size_t consumed = 0;
        while (result.size() < data.size())
        {
            uint64_t give = std::min(consumed == 0 ? std::max<size_t>(step, 5) : step, block.size() - consumed);
            std::vector<uint8_t> o(std::min<size_t>(step, data.size() - result.size()));
            uint64_t made = o.size();
            const bool last = consumed + give == block.size();
            ASSERT_TRUE(d->DecompressStream(stream, give ? block.data() + consumed : nullptr, &give, o.data(), &made, last));
            consumed += give;
            result.insert(result.end(), o.begin(), o.begin() + made);
            if (give == 0 && made == 0)
                break;
        }
        EXPECT_EQ(result, data) << "step " << step;
    }
    d->DestroyStream(&stream);
    EXPECT_EQ(stream, nullptr);
    DestroyDecompressor(d, kMemFile);
}

TEST_F(ArchiveStorage, EmptyDataFirstArchiveIsHeaderPlusEmptyBlocksInfo)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(Path("empty").c_str(), false, false));
    ASSERT_TRUE(writer.BeginBlock(false, 2, 5, 131072));
    uint32_t crc = 1;
    ASSERT_TRUE(writer.Finish(&crc));
    EXPECT_TRUE(writer.GetBlocks().empty());
    const std::vector<uint8_t> bytes = ReadBytes(Path("empty"));
    EXPECT_EQ(bytes.size(), kDefaultHeaderSize + 24);
    ArchiveHeader defaults;
    InitArchiveHeaderDefaults(defaults);
    EXPECT_EQ(GetArchiveHeaderSize(defaults), kDefaultHeaderSize);
    OpenedReader r(Path("empty"));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.reader->GetHeader().size, bytes.size());
    EXPECT_EQ(r.reader->GetHeader().flags, uint32_t(kArchiveBlocksInfoAtEnd | kArchiveDirectoryInBlocksInfo));
    EXPECT_EQ(r.reader->GetLargestBufferEstimate(), 0u);
    bool ok = true;
    r.Read(0, 1, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveStorage, WriterCutsBlocksAndStoresIncompressibleChunksRaw)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(Path("zeros").c_str(), false, true));
    ASSERT_TRUE(writer.BeginBlock(false, 2, 5, 131072));
    const std::vector<uint8_t> zeros(300000, 0);
    ASSERT_TRUE(writer.AddData(zeros.data(), zeros.size()));
    ASSERT_EQ(writer.GetBlocks().size(), 2u);
    EXPECT_EQ(writer.GetBufferedSize(), 37856u);
    for (const ArchiveBlockInfo& b : writer.GetBlocks())
    {
        EXPECT_EQ(b.uncompressedSize, 131072u);
        EXPECT_EQ(b.Compression(), 2u);
        EXPECT_LT(b.compressedSize, 131072u);
    }
    ASSERT_TRUE(writer.AddNode("zeros", 0, 0, zeros.size()));
    uint32_t crc = 0;
    ASSERT_TRUE(writer.Finish(&crc));
    ASSERT_EQ(writer.GetBlocks().size(), 3u);
    EXPECT_EQ(writer.GetBlocks()[2].uncompressedSize, 37856u);
    EXPECT_EQ(crc, ComputeCRC32(zeros.data(), zeros.size()));
    // The archive size field equals the file size.
    OpenedReader r(Path("zeros"));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.reader->GetHeader().size, ReadBytes(Path("zeros")).size());

    const std::vector<uint8_t> noise = RandomBytes(200000, 3);
    ASSERT_TRUE(WriteArchive(Path("noise"), { { "noise", noise } }, 2, 65536));
    OpenedReader n(Path("noise"));
    ASSERT_EQ(n.result, 0);
    ASSERT_EQ(n.reader->GetBlockCount(), 4u);
    for (const ArchiveBlockInfo& b : n.reader->GetBlocks())
    {
        EXPECT_EQ(b.Compression(), 0u);
        EXPECT_EQ(b.compressedSize, b.uncompressedSize);
    }
    EXPECT_EQ(n.Read(0, noise.size()), noise);
}

TEST_F(ArchiveStorage, WriterRefusals)
{
    OutputCapture output;
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(Path("a").c_str(), false, false));
    EXPECT_FALSE(writer.BeginBlock(false, 1, 5, 1000));
    EXPECT_FALSE(writer.BeginBlock(false, 3, 5, 1000));
    EXPECT_FALSE(writer.IsBlockBegun());
    EXPECT_FALSE(writer.BeginBlock(true, 2, 5, 1000));
    ASSERT_TRUE(writer.BeginBlock(true, 0, 5, 0xFFFFFFFF));
    const std::vector<uint8_t> data = PatternBytes(20, 4);
    ASSERT_TRUE(writer.AddData(data.data(), data.size()));
    EXPECT_TRUE(writer.AddNode("a", 0, 0, 10));
    EXPECT_TRUE(writer.AddNode("b", 0, 10, 5));
    EXPECT_FALSE(writer.AddNode("c", 0, 9, 2));
    EXPECT_EQ(output.CountLog("Node 'c' overlaps with existing node 'a' in the archive"), 1);
    EXPECT_FALSE(writer.AddNode("a", 0, 15, 1));
    EXPECT_EQ(output.CountLog("Node 'a' already exists in the archive"), 1);
    ASSERT_TRUE(writer.Finish(nullptr));
    ASSERT_EQ(writer.GetBlocks().size(), 1u);
    EXPECT_TRUE(writer.GetBlocks()[0].IsStreamed());

    ArchiveWriter unbegun;
    ASSERT_TRUE(unbegun.Open(Path("b").c_str(), false, false));
    EXPECT_FALSE(unbegun.Finish(nullptr));
    EXPECT_EQ(output.CountLog(FormatString("BeginBlock must be called before adding any data to the archive '%s'!", Path("b").c_str()).c_str()), 1);
    EXPECT_EQ(output.CountLog(FormatString("Unable to process final block of to archive file: '%s'", Path("b").c_str()).c_str()), 1);
}

TEST_F(ArchiveStorage, BothLayoutsReadBackNodeByNode)
{
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        { "globalgamemanagers", PatternBytes(70000, 5) }, { "level0", RandomBytes(5000, 6) }, { "sharedassets0.assets", PatternBytes(150000, 7) } };
    for (bool directoryFirst : { false, true })
    {
        const std::string path = Path(directoryFirst ? "first" : "last");
        uint32_t crc = 0;
        ASSERT_TRUE(WriteArchive(path, files, 2, 32768, directoryFirst, &crc));
        EXPECT_FALSE(FileSystemEntry((path + ".tmp").c_str()).Exists());
        OpenedReader r(path);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.reader->GetHeader().size, ReadBytes(path).size());
        EXPECT_EQ((r.reader->GetHeader().flags & kArchiveBlocksInfoAtEnd) != 0, !directoryFirst);
        ASSERT_EQ(r.reader->GetNodes().size(), files.size());
        std::vector<uint8_t> all;
        for (size_t i = 0; i < files.size(); ++i)
        {
            const ArchiveNode& node = r.reader->GetNodes()[i];
            EXPECT_EQ(node.path, files[i].first);
            EXPECT_EQ(r.Read(node.offset, node.size), files[i].second);
            all.insert(all.end(), files[i].second.begin(), files[i].second.end());
        }
        EXPECT_EQ(crc, ComputeCRC32(all.data(), all.size()));
        // Ranges across block boundaries, from the middle of one block to the head of a later one.
        for (uint64_t at : { uint64_t(1), uint64_t(32767), uint64_t(40000), uint64_t(100001) })
        {
            std::vector<uint8_t> expected(all.begin() + at, all.begin() + std::min<uint64_t>(at + 80000, all.size()));
            EXPECT_EQ(r.Read(at, 80000), expected) << at;
        }
        bool ok = true;
        EXPECT_EQ(r.Read(all.size() - 10, 100, &ok).size(), 10u);
        EXPECT_TRUE(ok);
        r.Read(all.size(), 1, &ok);
        EXPECT_FALSE(ok);
    }
}

TEST_F(ArchiveStorage, TwoThreadsShareDecodedBlocks)
{
    const std::vector<uint8_t> data = PatternBytes(400000, 8);
    ASSERT_TRUE(WriteArchive(Path("shared"), { { "data", data } }, 2, 131072));
    OpenedReader r(Path("shared"));
    ASSERT_EQ(r.result, 0);
    std::atomic<int> mismatches{0};
    auto work = [&](uint32_t seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < 200; ++i)
        {
            uint64_t at = rng() % data.size();
            uint64_t n = 1 + rng() % 5000;
            std::vector<uint8_t> got(n);
            uint64_t read = 0;
            if (!r.reader->Read(at, n, got.data(), &read) || std::memcmp(got.data(), data.data() + at, read) != 0 ||
                read != std::min<uint64_t>(n, data.size() - at))
                ++mismatches;
        }
    };
    std::thread a(work, 1), b(work, 2);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GE(r.reader->GetCacheEntryCount(), 1u);
}

TEST_F(ArchiveStorage, StreamedLzmaBlockReadInPieces)
{
    const std::vector<uint8_t> data = PatternBytes(300000, 9);
    ArchiveNode node;
    node.offset = 0;
    node.size = data.size();
    node.path = "stream";
    WriteBytes(Path("lzma"), HandMadeArchive({ HandBlock{ uint16_t(kArchiveBlockStreamed | 1), uint32_t(data.size()), LzmaBlock(data) } }, { node }));
    OpenedReader r(Path("lzma"));
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.reader->HasCompressedStreamedBlocks());
    std::vector<uint8_t> result;
    for (uint64_t at = 0; at < data.size(); at += 1000)
    {
        std::vector<uint8_t> piece = r.Read(at, 1000);
        ASSERT_EQ(piece.size(), std::min<uint64_t>(1000, data.size() - at));
        result.insert(result.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(result, data);
    // One entry served the walk window after window; going back decodes from the start again.
    EXPECT_EQ(r.reader->GetCacheEntryCount(), 1u);
    std::vector<uint8_t> back(data.begin() + 10, data.begin() + 2010);
    EXPECT_EQ(r.Read(10, 2000), back);
    // A whole-block read decodes straight into the caller's buffer.
    EXPECT_EQ(r.Read(0, data.size()), data);
}

TEST_F(ArchiveStorage, CompressedBlockWithEqualSizesIsStoredBytes)
{
    const std::vector<uint8_t> data = PatternBytes(1000, 10);
    ArchiveNode node{ 0, 1000, 0, "x" };
    WriteBytes(Path("eq"), HandMadeArchive({ HandBlock{ 1, 1000, data } }, { node }));
    OpenedReader r(Path("eq"));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Read(0, 1000), data);
    EXPECT_EQ(r.Read(100, 10), std::vector<uint8_t>(data.begin() + 100, data.begin() + 110));
}

TEST_F(ArchiveStorage, MalformedHeadersFailCleanly)
{
    OutputCapture output;
    const std::vector<uint8_t> data = PatternBytes(5000, 11);
    ArchiveNode node{ 0, 5000, 0, "x" };
    const std::vector<uint8_t> good = HandMadeArchive({ HandBlock{ 0, 5000, data } }, { node });
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> v0 = good;
    SetU32At(v0, kVersionOffset, 0);
    cases.push_back({ "version 0", v0, 0 });
    std::vector<uint8_t> v7 = good;
    SetU32At(v7, kVersionOffset, 7);
    cases.push_back({ "version 7", v7, -1 });
    std::vector<uint8_t> bigger = good;
    SetU32At(bigger, kCompressedInfoSizeOffset, 0xFFFFFFF0u);
    cases.push_back({ "compressed blocks-info larger", bigger, -1 });
    std::vector<uint8_t> huge = good;
    SetU32At(huge, kCompressedInfoSizeOffset, 0x7FFFFFFFu);
    SetU32At(huge, kUncompressedInfoSizeOffset, 0xFFFFFFF0u);
    SetU32At(huge, kFlagsOffset, kArchiveDirectoryInBlocksInfo | 2);
    cases.push_back({ "huge compressed blocks-info", huge, -1 });
    std::vector<uint8_t> counts = good;
    // The block count right after the 16-byte hash.
    SetU32At(counts, kDefaultHeaderSize + 16, 0x7FFFFFFFu);
    cases.push_back({ "block count past the section", counts, -1 });
    cases.push_back({ "not an archive", std::vector<uint8_t>{ 'h', 'e', 'l', 'l', 'o', 0, 1, 2 }, -1 });
    cases.push_back({ "truncated", std::vector<uint8_t>(good.begin(), good.begin() + 20), 1 });
    for (const Case& c : cases)
    {
        WriteBytes(Path("bad"), c.bytes);
        OpenedReader r(Path("bad"));
        EXPECT_EQ(r.result, c.result) << c.name;
    }
    EXPECT_GE(output.CountLog(FormatString("Unable to read header from archive file: %s", Path("bad").c_str()).c_str()), 4);

    // A block with code 5 fails every read that touches it.
    WriteBytes(Path("code5"), HandMadeArchive({ HandBlock{ 0, 100, std::vector<uint8_t>(data.begin(), data.begin() + 100) },
                                                HandBlock{ 5, 100, std::vector<uint8_t>(50, 1) } },
                                              { node }));
    OpenedReader r(Path("code5"));
    ASSERT_EQ(r.result, 0);
    bool ok = false;
    EXPECT_EQ(r.Read(0, 100, &ok).size(), 100u);
    EXPECT_TRUE(ok);
    r.Read(150, 10, &ok);
    EXPECT_FALSE(ok);
    // A compressed block that claims far more bytes than its codec could make is refused unread.
    WriteBytes(Path("bomb"), HandMadeArchive({ HandBlock{ 2, 0xF0000000u, std::vector<uint8_t>(16, 0) } }, { node }));
    OpenedReader bomb(Path("bomb"));
    ASSERT_EQ(bomb.result, 0);
    bomb.Read(1000, 10, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveStorage, OlderForms)
{
    const std::vector<uint8_t> first = PatternBytes(3000, 12);
    const std::vector<uint8_t> second = PatternBytes(2000, 13);
    // The older directory: count, then path, u32 offset, u32 size per node, at the stream start.
    std::vector<uint8_t> stream;
    PutU32(stream, 3);
    const std::string names[] = { "sharedassets0.assets", "level0", "readme.txt" };
    uint32_t offsets[3];
    uint32_t dirBytes = 4;
    for (const std::string& n : names)
        dirBytes += static_cast<uint32_t>(n.size() + 1 + 8);
    offsets[0] = dirBytes;
    offsets[1] = dirBytes + static_cast<uint32_t>(first.size());
    offsets[2] = offsets[1] + static_cast<uint32_t>(second.size());
    const uint32_t sizes[3] = { uint32_t(first.size()), uint32_t(second.size()), 1 };
    for (int i = 0; i < 3; ++i)
    {
        PutString(stream, names[i]);
        PutU32(stream, offsets[i]);
        PutU32(stream, sizes[i]);
    }
    stream.insert(stream.end(), first.begin(), first.end());
    stream.insert(stream.end(), second.begin(), second.end());
    stream.push_back('!');

    auto legacyStream = [&](const char* signature, const std::vector<uint8_t>& payload, uint32_t levelsBefore) {
        std::vector<uint8_t> out;
        PutString(out, signature);
        PutU32(out, 3);             // stream version: complete size and file-info size present
        PutString(out, "5.x.x");
        PutString(out, "9.4.30f1");
        PutU32(out, 0);             // minimum streamed bytes
        const size_t headerSizeAt = out.size();
        PutU32(out, 0);             // header size, patched below
        PutU32(out, levelsBefore);
        PutU32(out, 1);
        PutU32(out, static_cast<uint32_t>(payload.size()));
        PutU32(out, static_cast<uint32_t>(stream.size()));
        PutU32(out, 0);             // complete size, patched below
        PutU32(out, 0);
        SetU32At(out, headerSizeAt, static_cast<uint32_t>(out.size()));
        SetU32At(out, out.size() - 8, static_cast<uint32_t>(out.size() + payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };

    WriteBytes(Path("raw"), legacyStream("VivovRaw", stream, 0));
    {
        OpenedReader r(Path("raw"));
        ASSERT_EQ(r.result, 0);
        ASSERT_TRUE(r.reader->IsDirectoryReady());
        ASSERT_EQ(r.reader->GetNodes().size(), 3u);
        EXPECT_EQ(r.reader->GetNodes()[0].flags, 4u);
        EXPECT_EQ(r.reader->GetNodes()[1].flags, 4u);
        EXPECT_EQ(r.reader->GetNodes()[2].flags, 0u);
        EXPECT_EQ(r.Read(offsets[1], second.size()), second);
    }
    // The web form: LZMA in the "alone" layout, whose 8-byte size the reader skips; its directory
    // becomes known once the data at position 0 was read.
    WriteBytes(Path("web"), legacyStream("VivovWeb", LzmaAlone(stream), 0));
    {
        OpenedReader r(Path("web"));
        ASSERT_EQ(r.result, 0);
        EXPECT_FALSE(r.reader->IsDirectoryReady());
        EXPECT_EQ(r.Read(offsets[0], first.size()), first);
        EXPECT_FALSE(r.reader->IsDirectoryReady());
        r.Read(0, 100);
        ASSERT_TRUE(r.reader->IsDirectoryReady());
        EXPECT_EQ(r.reader->GetNodes().size(), 3u);
        EXPECT_EQ(r.Read(0, stream.size()), stream);
    }
    WriteBytes(Path("webbad"), legacyStream("VivovWeb", LzmaAlone(stream), 2));
    {
        OpenedReader r(Path("webbad"));
        EXPECT_EQ(r.result, -1);
    }

    // "VivovArchive": a description at position P with the data offset, nodes and two blocks.
    std::vector<uint8_t> archive;
    PutString(archive, "VivovArchive");
    const size_t pAt = archive.size();
    PutU64(archive, 0);
    const uint64_t dataOffset = archive.size();
    archive.insert(archive.end(), first.begin(), first.end());
    const std::vector<uint8_t> packed = LzmaBlock(second);
    archive.insert(archive.end(), packed.begin(), packed.end());
    const uint64_t p = archive.size();
    for (int i = 0; i < 8; ++i)
        archive[pAt + i] = static_cast<uint8_t>(p >> (56 - 8 * i));
    PutU32(archive, 5);
    PutString(archive, "5.x.x");
    PutString(archive, "9.4.30f1");
    archive.insert(archive.end(), 16, 0);
    PutU32(archive, 0);
    PutU32(archive, 0);
    const uint32_t d = 4 + 6 + 9 + 16 + 12;
    PutU32(archive, d);
    PutU32(archive, static_cast<uint32_t>(dataOffset));
    PutU32(archive, 2);
    PutU64(archive, 0);
    PutU64(archive, first.size());
    PutU32(archive, 4);
    PutString(archive, "a");
    PutU64(archive, first.size());
    PutU64(archive, second.size());
    PutU32(archive, 0);
    PutString(archive, "b");
    PutU32(archive, 2);
    PutU64(archive, 0);
    PutU64(archive, first.size());
    PutU64(archive, first.size() + second.size());
    const uint64_t compressed[3] = { 0, first.size(), first.size() + packed.size() };
    const uint32_t codes[3] = { 0, 1, 0 };
    for (int i = 0; i < 3; ++i)
    {
        PutU64(archive, compressed[i]);
        PutU32(archive, codes[i]);
        PutU32(archive, 0);
    }
    WriteBytes(Path("old"), archive);
    {
        OpenedReader r(Path("old"));
        ASSERT_EQ(r.result, 0);
        ASSERT_TRUE(r.reader->IsDirectoryReady());
        ASSERT_EQ(r.reader->GetNodes().size(), 2u);
        EXPECT_EQ(r.Read(first.size(), second.size()), second);
        EXPECT_EQ(r.Read(first.size() - 5, 10).size(), 10u);
    }
}

TEST_F(ArchiveStorage, NodeFileLocationOnlyForStoredBlocks)
{
    const std::vector<uint8_t> a = RandomBytes(50000, 14);
    const std::vector<uint8_t> b = PatternBytes(100000, 15);
    ASSERT_TRUE(WriteArchive(Path("loc"), { { "a", a }, { "b", b } }, 2, 50000));
    OpenedReader r(Path("loc"));
    ASSERT_EQ(r.result, 0);
    core::string path;
    uint64_t position = 0, size = 0;
    ASSERT_TRUE(r.reader->GetNodeFileLocation(r.reader->GetNodes()[0], path, &position, &size));
    EXPECT_EQ(std::string(path.c_str()), Path("loc"));
    EXPECT_EQ(size, a.size());
    const std::vector<uint8_t> file = ReadBytes(Path("loc"));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + position, file.begin() + position + size), a);
    EXPECT_FALSE(r.reader->GetNodeFileLocation(r.reader->GetNodes()[1], path, &position, &size));
}
