// Memory files over their three storage kinds, the file adapter that opens any file object through
// FileAccessor, and the memory file system under "mem:/".

#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/tests/FileTestSupport.h"

namespace
{
std::string ReadAll(MemoryFileSystem& fs, const char* path, bool* ok = nullptr)
{
    FileSystemEntry entry(path);
    entry.SetHandlers(&fs, &fs);
    std::string out;
    bool opened = fs.Open(entry, kFileModeRead, 0);
    if (ok != nullptr)
        *ok = opened;
    if (!opened)
        return out;
    out.resize(fs.GetSize(entry));
    uint64_t got = 0;
    fs.ReadAt(entry, 0, out.size(), out.data(), &got);
    fs.Close(entry);
    return out;
}

bool WriteAll(MemoryFileSystem& fs, const char* path, const std::string& text)
{
    FileSystemEntry entry(path);
    if (!fs.Open(entry, kFileModeWrite, 0))
        return false;
    uint64_t written = 0;
    bool ok = fs.Write(entry, text.size(), text.data(), &written) && written == text.size();
    fs.Close(entry);
    return ok;
}
} // namespace

TEST(MemoryFiles, MultiBlockStorageAllocatesOnlyWrittenBlocks)
{
    MultiBlocksMemoryFileData* data = VIVOV_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, 8192);
    const char text[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_EQ(data->Write(20000, 10, text), 10u);
    EXPECT_EQ(data->GetSize(), 20010u);
    EXPECT_EQ(data->GetAllocatedBlockCount(), 1u);
    std::vector<char> head(8192, 1);
    EXPECT_EQ(data->Read(0, 8192, head.data()), 8192u);
    EXPECT_EQ(std::count(head.begin(), head.end(), 0), 8192);
    const uint8_t* all = nullptr;
    ASSERT_TRUE(data->LockData(&all));
    EXPECT_EQ(std::memcmp(all + 20000, text, 10), 0);
    data->UnlockData(all);
    MemoryFileData* copy = data->Clone();
    char back[10];
    EXPECT_EQ(copy->Read(20000, 10, back), 10u);
    EXPECT_EQ(std::memcmp(back, text, 10), 0);
    copy->Release();
    data->SetSize(5);
    EXPECT_EQ(data->GetSize(), 5u);
    EXPECT_EQ(data->Read(20000, 10, back), 0u);
    data->Release();
}

TEST(MemoryFiles, BorrowedSingleBlockNeverGrows)
{
    char buffer[100] = {};
    SingleBlockMemoryFileData* data = VIVOV_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, buffer, 100);
    const char ten[10] = { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j' };
    EXPECT_EQ(data->Write(100, 1, ten), 0u);
    EXPECT_EQ(data->Write(95, 10, ten), 5u);
    EXPECT_EQ(std::memcmp(buffer + 95, "abcde", 5), 0);
    data->Release();
}

TEST(MemoryFiles, ModesAndSeeks)
{
    MemoryFile writer(kMemFile, nullptr, kFileModeWrite);
    uint64_t n = 0;
    ASSERT_TRUE(writer.Write(0, 5, "hello", &n));
    char b[8];
    EXPECT_FALSE(writer.Read(0, 5, b, &n));
    MemoryFile reader(kMemFile, writer.GetData(), kFileModeRead);
    EXPECT_FALSE(reader.Write(0, 1, "x", &n));
    EXPECT_FALSE(reader.SetLength(0));
    ASSERT_TRUE(reader.Read(1, 3, b, &n));
    EXPECT_EQ(std::string(b, n), "ell");
    EXPECT_EQ(reader.Position(), 4u);
    EXPECT_TRUE(reader.Read(5, 3, b, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(reader.Read(6, 3, b, &n));
    EXPECT_TRUE(reader.Seek(0, kFileSeekEnd));
    EXPECT_EQ(reader.Position(), 5u);
    EXPECT_FALSE(reader.Seek(6, kFileSeekBegin));
    EXPECT_FALSE(reader.Seek(0, 7));
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(reader.Size(), 0u);
}

TEST(MemoryFiles, RingWaitsForDataAndBoundsItsBlocks)
{
    RingBufferMemoryFileData* ring = VIVOV_NEW(RingBufferMemoryFileData, kMemFile, kMemFile);
    ring->SetWaitMode(true);
    const uint64_t block = RingBufferMemoryFileData::kBlockSize;
    std::vector<uint8_t> data(block * 2 + 5);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> got(100);
    uint64_t read = 0;
    std::thread consumer([&] { read = ring->Read(40000, 100, got.data()); });
    EXPECT_EQ(ring->Write(0, block, data.data()), block);
    EXPECT_EQ(ring->Write(0, block + 5, data.data() + block), block + 5);
    consumer.join();
    EXPECT_EQ(read, 100u);
    EXPECT_EQ(std::memcmp(got.data(), data.data() + 40000, 100), 0);
    // The 5 bytes of the last block count only once writing is finished.
    EXPECT_EQ(ring->GetSize(), block * 2);
    ring->FinishWriting();
    EXPECT_EQ(ring->GetSize(), block * 2 + 5);
    EXPECT_EQ(ring->Read(block * 2, 10, got.data()), 5u);
    ring->Release();

    // Bounded to 4 blocks without wait mode: the fifth block waits for a release.
    ring = VIVOV_NEW(RingBufferMemoryFileData, kMemFile, kMemFile);
    ring->SetUnbounded(false);
    std::vector<uint8_t> big(block * 6, 1);
    EXPECT_EQ(ring->Write(0, big.size(), big.data()), block * 4);
    EXPECT_EQ(ring->GetAllocatedBlockCount(), 4u);
    ring->ReleaseUpTo(block);
    EXPECT_EQ(ring->Write(0, block, big.data()), block);
    EXPECT_EQ(ring->GetAllocatedBlockCount(), 4u);
    EXPECT_EQ(ring->Read(0, 1, got.data()), 0u);
    ring->Release();
}

// A file object whose close result and lifetime the adapter tests watch.
struct WatchedFile final : public IFile
{
    bool* closed;
    bool* destroyed;
    bool valid = true;
    WatchedFile(bool* c, bool* d) : closed(c), destroyed(d) {}
    ~WatchedFile() override { *destroyed = true; }
    bool IsValid() override { return valid; }
    bool Close() override
    {
        *closed = true;
        return false;
    }
    bool Read(uint64_t, uint64_t size, void* b, uint64_t* n) override
    {
        std::memset(b, 'r', size);
        *n = size;
        return true;
    }
    bool ReadNext(uint64_t size, void* b, uint64_t* n) override { return Read(0, size, b, n); }
    bool Write(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteNext(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t, int) override { return true; }
    uint64_t Position() override { return 0; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return 42; }
};

TEST(FileAdapters, OwnedAndBorrowedFiles)
{
    bool closed = false, destroyed = false;
    {
        FileAccessor f;
        ASSERT_TRUE(f.Open(MakeFileEntryForFile(kMemFile, VIVOV_NEW(WatchedFile, kMemFile, &closed, &destroyed), true), kFileModeRead));
        EXPECT_EQ(f.GetSize(), 42u);
        char b[3];
        uint64_t n = 0;
        ASSERT_TRUE(f.Read(3, b, &n));
        EXPECT_EQ(std::string(b, 3), "rrr");
        EXPECT_FALSE(f.Close()); // the file's close result
        EXPECT_TRUE(closed && destroyed);
    }
    closed = destroyed = false;
    WatchedFile kept(&closed, &destroyed);
    {
        FileAccessor f;
        ASSERT_TRUE(f.Open(MakeFileEntryForFile(kMemFile, &kept, false), kFileModeRead));
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(closed);
        EXPECT_TRUE(kept.IsValid());
    }
    kept.valid = false;
    FileSystemEntry entry = MakeFileEntryForFile(kMemFile, &kept, false);
    FileAccessorHandler* adapter = entry.AccessorHandler();
    FileAccessor f;
    EXPECT_FALSE(f.Open(entry, kFileModeRead));
    EXPECT_EQ(entry.AccessorHandler(), adapter);
    VIVOV_DELETE(static_cast<IFileAdapter*>(adapter), kMemFile);
    f.GetEntry().SetHandlers(nullptr, nullptr);

    // A memory entry over caller bytes reads them without a copy.
    char bytes[] = "archive bytes";
    FileAccessor m;
    ASSERT_TRUE(m.Open(MakeMemoryFileEntry(kMemFile, kFileModeRead, bytes, sizeof(bytes) - 1), kFileModeRead));
    EXPECT_EQ(m.GetSize(), sizeof(bytes) - 1);
    EXPECT_TRUE(m.Close());
}

TEST(MemoryFileSystemTests, CaseCopyMoveAndDelete)
{
    MemoryFileSystem fs(kMemFile, "mem:/");
    ASSERT_TRUE(WriteAll(fs, "mem:/Bundles/Level.DAT", "level"));
    EXPECT_EQ(ReadAll(fs, "mem:/bundles/level.dat"), "level");
    FileEnumerationList list;
    ASSERT_TRUE(fs.Enumerate("mem:/", list, true, nullptr, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].path, "mem:/Bundles/Level.DAT");

    // One writer and no readers meanwhile.
    FileSystemEntry writing("mem:/bundles/level.dat");
    ASSERT_TRUE(fs.Open(writing, kFileModeAppend, 0));
    FileSystemEntry second("mem:/bundles/level.dat");
    EXPECT_FALSE(fs.Open(second, kFileModeRead, 0));
    EXPECT_EQ(second.GetErrorCode(), kFileSystemErrorOther);
    EXPECT_FALSE(fs.Open(second, kFileModeWrite, 0));
    EXPECT_TRUE(fs.IsLocked(second));
    fs.Close(writing);

    // A copy shares its data until either side is written.
    FileSystemEntry a("mem:/a"), b("mem:/b");
    ASSERT_TRUE(WriteAll(fs, "mem:/a", "first"));
    ASSERT_TRUE(fs.CopyFile(a, b));
    ASSERT_TRUE(WriteAll(fs, "mem:/b", "second"));
    EXPECT_EQ(ReadAll(fs, "mem:/a"), "first");
    ASSERT_TRUE(fs.CopyFile(a, b));
    ASSERT_TRUE(WriteAll(fs, "mem:/a", "third"));
    EXPECT_EQ(ReadAll(fs, "mem:/b"), "first");
    // The source is not left marked open by the copy.
    EXPECT_FALSE(fs.IsLocked(a));
    bool ok = false;
    ReadAll(fs, "mem:/a", &ok);
    EXPECT_TRUE(ok);

    // Deletion: the root never, a folder with a child only recursively, "d" beside "d2".
    FileSystemEntry root("mem:/"), d("mem:/d"), d2("mem:/d2"), child("mem:/d/x");
    EXPECT_FALSE(fs.Delete(root, true));
    ASSERT_TRUE(fs.CreateAsDirectory(d));
    EXPECT_FALSE(fs.CreateAsDirectory(d));
    EXPECT_EQ(d.GetErrorCode(), kFileSystemErrorAlreadyExists);
    ASSERT_TRUE(fs.CreateAsDirectory(d2));
    ASSERT_TRUE(fs.Delete(d, false));
    EXPECT_TRUE(fs.Exists(d2));
    ASSERT_TRUE(fs.CreateAsDirectory(d));
    ASSERT_TRUE(WriteAll(fs, "mem:/d/x", "x"));
    EXPECT_FALSE(fs.Delete(d, false));
    EXPECT_TRUE(fs.Exists(child));

    // Moving a folder keeps its layout; onto an existing folder or into itself it is refused.
    ASSERT_TRUE(WriteAll(fs, "mem:/d/sub/y", "y"));
    FileSystemEntry moved("mem:/e");
    ASSERT_TRUE(fs.MoveFile(d, moved));
    EXPECT_FALSE(fs.Exists(d));
    EXPECT_EQ(ReadAll(fs, "mem:/e/x"), "x");
    EXPECT_EQ(ReadAll(fs, "mem:/e/sub/y"), "y");
    EXPECT_FALSE(fs.MoveFile(moved, d2));
    FileSystemEntry inside("mem:/e/sub/inner");
    EXPECT_FALSE(fs.MoveFile(moved, inside));
    ASSERT_TRUE(fs.Delete(moved, true));
    EXPECT_FALSE(fs.Exists(child));
    list.clear();
    ASSERT_TRUE(fs.Enumerate("mem:/", list, false, nullptr, 0x10));
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_FALSE(list[i].isDirectory);
}

TEST_F(TempFolderFixture, MemoryFileSystemThroughTheFront)
{
    DestroyFileSystem();
    SetMemoryFileSystemFactory(&CreateMemoryFileSystem);
    CreateFileSystem();
    FileSystemHandler* memory = GetFileSystem()->AcquireMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_STREQ(memory->GetName(), "Memory");
    FileAccessor out;
    ASSERT_TRUE(out.Open("mem:/cache/file", kFileModeWrite));
    uint64_t n = 0;
    ASSERT_TRUE(out.Write(4, "data", &n));
    out.Close();
    EXPECT_TRUE(FileSystemEntry("mem:/CACHE/FILE").Exists());
    GetFileSystem()->ReleaseMemoryFileSystem();
    SetMemoryFileSystemFactory(nullptr);
}
