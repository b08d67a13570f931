#include "Runtime/File/tests/FileTestSupport.h"

#include <unistd.h>
#include "Runtime/File/FileAccessor.h"

namespace
{

using VirtualFileSystemTests = TempFolderFixture;

TEST_F(VirtualFileSystemTests, HandlersAreChosenByMountOrderWithTheLocalRootLast)
{
    FileSystem* fs = GetFileSystem();
    MemoryTestHandler first("res:");
    MemoryTestHandler second("res:");
    EXPECT_STREQ(fs->GetHandler("res:/a")->GetName(), "Local");
    EXPECT_TRUE(fs->MountHandler(&first));
    EXPECT_FALSE(fs->MountHandler(&first));
    EXPECT_FALSE(fs->MountHandler(nullptr));
    EXPECT_TRUE(fs->MountHandler(&second));
    EXPECT_EQ(fs->GetHandler("res:/a"), &second);
    EXPECT_STREQ(fs->GetHandler("/tmp/a")->GetName(), "Local");
    EXPECT_TRUE(fs->UnmountHandler(&second));
    EXPECT_FALSE(fs->UnmountHandler(&second));
    EXPECT_EQ(fs->GetHandler("res:/a"), &first);
    EXPECT_TRUE(fs->IsPathRecognized("anything"));
    fs->UnmountHandler(&first);
}

TEST_F(VirtualFileSystemTests, EntriesUseForwardSlashesAndRefuseShortenedPaths)
{
    FileSystemEntry entry("a\\b\\c.txt");
    EXPECT_STREQ(entry.Path(), "a/b/c.txt");
    EXPECT_NE(entry.Handler(), nullptr);

    std::string longPath = Path("") + std::string(1100, 'x');
    FileSystemEntry tooLong(longPath.c_str());
    EXPECT_EQ(tooLong.Handler(), nullptr);
    EXPECT_EQ(strlen(tooLong.Path()), FileSystemEntry::kMaxPathBuffer - 1);
    EXPECT_FALSE(tooLong.Exists());
    EXPECT_FALSE(tooLong.Delete(true));
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(tooLong, kFileModeWrite));
}

TEST_F(VirtualFileSystemTests, RelativeAndHomePathsBecomeAbsolute)
{
    FileSystem* fs = GetFileSystem();
    EXPECT_STREQ(fs->ToAbsolutePath("rel/x").c_str(), "rel/x");
    core::string previous = FileSystem::SetCurrentDirectory("/base/");
    EXPECT_TRUE(previous.empty());
    EXPECT_STREQ(fs->ToAbsolutePath("rel/x").c_str(), "/base/rel/x");
    EXPECT_STREQ(fs->ToAbsolutePath("/abs").c_str(), "/abs");
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != 0)
    {
        EXPECT_EQ(std::string(fs->ToAbsolutePath("~/docs").c_str()), std::string(home) + "/docs");
    }
    EXPECT_STREQ(FileSystem::SetCurrentDirectory("").c_str(), "/base/");
}

TEST_F(VirtualFileSystemTests, LocalFilesReadWriteSeekAndAppend)
{
    const std::string path = Path("data.bin");
    {
        FileAccessor out;
        ASSERT_TRUE(out.Open(path.c_str(), kFileModeWrite));
        uint64_t written = 0;
        EXPECT_TRUE(out.Write(5, "hello", &written));
        EXPECT_EQ(written, 5u);
        EXPECT_TRUE(out.Close());
        EXPECT_TRUE(out.Close()); // a second close finds no open file
    }
    {
        FileAccessor append;
        ASSERT_TRUE(append.Open(path.c_str(), kFileModeAppend));
        uint64_t written = 0;
        EXPECT_TRUE(append.Write(6, " world", &written));
    }
    FileAccessor in;
    ASSERT_TRUE(in.Open(path.c_str(), kFileModeRead));
    EXPECT_EQ(in.GetSize(), 11u);
    char buffer[16] = {};
    uint64_t read = 0;
    EXPECT_TRUE(in.ReadAt(6, 5, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "world");
    EXPECT_EQ(in.GetPosition(), 11u);
    EXPECT_FALSE(in.Read(4, buffer, &read)); // past the end
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(in.Seek(-5, kFileSeekEnd));
    EXPECT_TRUE(in.Read(2, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "wo");
    EXPECT_FALSE(in.Seek(-100, kFileSeekCurrent));

    FileAccessor missing;
    EXPECT_FALSE(missing.Open(Path("nothing").c_str(), kFileModeRead));
    EXPECT_EQ(missing.GetEntry().GetErrorCode(), kFileSystemErrorNotFound);
    EXPECT_TRUE(missing.Close()); // the failed open leaves a cell that close releases

    FileAccessor created;
    EXPECT_TRUE(created.Open(Path("made-by-read-write").c_str(), kFileModeReadWrite));
    EXPECT_TRUE(access(Path("made-by-read-write").c_str(), F_OK) == 0);
}

TEST_F(VirtualFileSystemTests, DirectoriesAreCreatedEnumeratedAndDeletedRecursively)
{
    FileSystemEntry dir(Path("d").c_str());
    EXPECT_TRUE(dir.CreateAsDirectory());
    EXPECT_FALSE(dir.CreateAsDirectory());
    EXPECT_EQ(dir.GetErrorCode(), kFileSystemErrorAlreadyExists);
    FileSystemEntry orphan(Path("missing/child").c_str());
    EXPECT_FALSE(orphan.CreateAsDirectory());
    EXPECT_EQ(orphan.GetErrorCode(), kFileSystemErrorNotFound);

    ASSERT_EQ(mkdir(Path("d/sub").c_str(), 0755), 0);
    WriteText("d/a.txt", "1");
    WriteText("d/.hidden", "22");
    WriteText("d/sub/b.TMP", "333");
    WriteText("d/sub/c~", "4444");
    ASSERT_EQ(symlink("..", Path("d/sub/up").c_str()), 0); // a loop back to the parent

    FileEnumerationList all;
    ASSERT_TRUE(GetFileSystem()->Enumerate(Path("d").c_str(), all, true, 0));
    std::set<std::string> names;
    for (size_t i = 0; i < all.size(); ++i)
        names.insert(all[i].path + m_Root.size() + 1);
    EXPECT_EQ(names, (std::set<std::string>{"d/a.txt", "d/.hidden", "d/sub", "d/sub/b.TMP", "d/sub/c~", "d/sub/up"}));

    struct Case { int flags; size_t expected; };
    const Case cases[] = {
        {kEnumerateSkipHiddenFiles, 5},
        {kEnumerateSkipVisibleFiles, 3},       // .hidden, sub, up (directories stay)
        {kEnumerateSkipVisibleDirectories, 2}, // sub is skipped and not entered
        {kEnumerateSkipIgnoredNames, 4},
        {kEnumerateSkipTemporaryFiles, 5},
    };
    for (const Case& c : cases)
    {
        FileEnumerationList list;
        GetFileSystem()->Enumerate(Path("d").c_str(), list, true, c.flags);
        EXPECT_EQ(list.size(), c.expected) << c.flags;
    }
    uint64_t total = 0;
    FileEnumerationList none;
    GetFileSystem()->GetLocalFileSystem().Enumerate(Path("d").c_str(), none, true, &total, kEnumerateSizeOnly);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(total, 10u);

    EXPECT_TRUE(dir.Delete(true));
    EXPECT_FALSE(dir.Exists());
    EXPECT_TRUE(access(m_Root.c_str(), F_OK) == 0); // the link to the parent was removed, not followed
}

TEST_F(VirtualFileSystemTests, EnumerationListKeepsRecordsInPlace)
{
    FileEnumerationList list;
    FileEnumerationRecord* first = &list.push_back();
    for (int i = 1; i < 100; ++i)
        list.push_back().isHidden = true;
    EXPECT_EQ(&list[0], first);
    EXPECT_EQ(list.size(), 100u);
    EXPECT_FALSE(list[0].isHidden);
    EXPECT_TRUE(list[99].isHidden);
}

TEST_F(VirtualFileSystemTests, LocksAreAdvisoryAndNeverWait)
{
    WriteText("locked", "x");
    FileSystemEntry holder(Path("locked").c_str());
    EXPECT_FALSE(holder.IsLocked());
    ASSERT_TRUE(holder.Lock(kFileLockExclusive));
    EXPECT_TRUE(holder.IsLocked());
    FileSystemEntry other(Path("locked").c_str());
    EXPECT_FALSE(other.Lock(kFileLockShared));
    EXPECT_TRUE(holder.Lock(kFileLockRelease));
    EXPECT_FALSE(holder.IsLocked());
    EXPECT_FALSE(holder.Lock(kFileLockRelease)); // nothing held
}

TEST_F(VirtualFileSystemTests, CopyAndMoveFiles)
{
    WriteText("src", std::string(70000, 'q'));
    chmod(Path("src").c_str(), 0640);
    FileSystemEntry src(Path("src").c_str()), copy(Path("copy").c_str()), moved(Path("moved").c_str());
    LocalFileSystemPosix& local = GetFileSystem()->GetLocalFileSystem();
    ASSERT_TRUE(local.CopyFile(src, copy));
    EXPECT_EQ(ReadText("copy"), std::string(70000, 'q'));
    struct stat st;
    ASSERT_EQ(stat(Path("copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_TRUE(local.MoveFile(copy, moved));
    EXPECT_FALSE(copy.Exists());
    EXPECT_TRUE(moved.Exists());
    FileSystemEntry nowhere(Path("no/such/place").c_str());
    EXPECT_FALSE(local.MoveFile(moved, nowhere));
    EXPECT_EQ(moved.GetErrorCode(), kFileSystemErrorNotFound);
}

} // namespace
