// The file system front over a temporary tree: chains of handlers, copies and moves of files and
// folders (also across handlers), short writes and the device's backup flag.

#include "Runtime/File/tests/FileTestSupport.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/LocalFileSystemiPhone.h"

namespace
{
using FileSystemFrontTests = TempFolderFixture;

// A second local handler that claims paths under one folder, so that moves cross handlers.
class OtherLocalHandler : public LocalFileSystemPosix
{
public:
    explicit OtherLocalHandler(std::string folder) : m_Folder(std::move(folder)) {}
    bool HandlesPath(const char* path) override { return std::strncmp(path, m_Folder.c_str(), m_Folder.size()) == 0; }
    // Renames inside its folder; anything else is another device.
    bool MoveFile(FileSystemEntry& from, FileSystemEntry& to) override
    {
        if (HandlesPath(from.Path()) && HandlesPath(to.Path()))
            return LocalFileSystemPosix::MoveFile(from, to);
        from.SetErrorCode(kFileSystemErrorCrossDevice);
        return false;
    }
    std::string m_Folder;
};

TEST_F(FileSystemFrontTests, CopyOfAFolderCopiesEveryLevelAndEmptyFiles)
{
    mkdir(Path("src").c_str(), 0755);
    mkdir(Path("src/sub").c_str(), 0755);
    WriteText("src/a.txt", "alpha");
    WriteText("src/sub/b.bin", std::string(200000, 'b'));
    WriteText("src/sub/empty", "");
    FileSystemEntry from(Path("src").c_str());
    FileSystemEntry to(Path("dst").c_str());
    ASSERT_TRUE(from.Copy(to, 0));
    EXPECT_EQ(ReadText("dst/a.txt"), "alpha");
    EXPECT_EQ(ReadText("dst/sub/b.bin"), std::string(200000, 'b'));
    EXPECT_TRUE(FileSystemEntry(Path("dst/sub/empty").c_str()).Exists());
    EXPECT_EQ(ReadText("src/a.txt"), "alpha");
}

TEST_F(FileSystemFrontTests, MoveWithinOneHandlerRenames)
{
    WriteText("a", "one");
    FileSystemEntry from(Path("a").c_str());
    FileSystemEntry to(Path("b").c_str());
    EXPECT_TRUE(from.Move(to, 0));
    EXPECT_FALSE(from.Exists());
    EXPECT_EQ(ReadText("b"), "one");

    // A refused rename that is not a cross-device case is not retried as a copy.
    FileSystemEntry missing(Path("nothing").c_str());
    FileSystemEntry target(Path("c").c_str());
    EXPECT_FALSE(missing.Move(target, 0));
    EXPECT_EQ(missing.GetErrorCode(), kFileSystemErrorNotFound);
    EXPECT_FALSE(target.Exists());
}

TEST_F(FileSystemFrontTests, MoveAcrossHandlersCopiesDeletesAndLeavesNoBackup)
{
    mkdir(Path("other").c_str(), 0755);
    OtherLocalHandler other(Path("other"));
    ASSERT_TRUE(GetFileSystem()->MountHandler(&other));
    WriteText("file", "new content");
    WriteText("other/file", "old content");
    FileSystemEntry from(Path("file").c_str());
    FileSystemEntry to(Path("other/file").c_str());
    ASSERT_EQ(to.Handler(), &other);
    EXPECT_TRUE(from.Move(to, kFileMoveKeepBackup));
    EXPECT_EQ(ReadText("other/file"), "new content");
    EXPECT_FALSE(from.Exists());
    EXPECT_FALSE(FileSystemEntry(Path("other/file.bak").c_str()).Exists());

    // A folder moves the same way, with its contents.
    mkdir(Path("tree").c_str(), 0755);
    WriteText("tree/x", "x");
    FileSystemEntry tree(Path("tree").c_str());
    FileSystemEntry treeTarget(Path("other/tree").c_str());
    EXPECT_TRUE(tree.Move(treeTarget, 0));
    EXPECT_EQ(ReadText("other/tree/x"), "x");
    EXPECT_FALSE(tree.Exists());
    EXPECT_FALSE(FileSystemEntry(Path("tree.tmp").c_str()).Exists());
    GetFileSystem()->UnmountHandler(&other);
}

TEST_F(FileSystemFrontTests, FailedCrossHandlerMovePutsTheBackupBack)
{
    mkdir(Path("other").c_str(), 0755);
    OtherLocalHandler other(Path("other"));
    ASSERT_TRUE(GetFileSystem()->MountHandler(&other));
    WriteText("other/file", "keep me");
    FileSystemEntry missing(Path("no-such-file").c_str());
    FileSystemEntry to(Path("other/file").c_str());
    EXPECT_FALSE(missing.Move(to, kFileMoveKeepBackup));
    EXPECT_EQ(ReadText("other/file"), "keep me");
    EXPECT_FALSE(FileSystemEntry(Path("other/file.bak").c_str()).Exists());
    GetFileSystem()->UnmountHandler(&other);
}

TEST_F(FileSystemFrontTests, ChainAsksTheLastMemberFirstAndHandsOpenFilesOver)
{
    mkdir(Path("other").c_str(), 0755);
    WriteText("other/in-both", "from other");
    LocalFileSystemPosix first;
    OtherLocalHandler second(Path("other"));
    HandlerChain chain;
    chain.Append(&first);
    chain.Append(&second);
    EXPECT_STREQ(chain.GetName(), "Chain");
    EXPECT_TRUE(chain.HandlesPath("/anything"));

    FileSystemEntry entry(Path("other/in-both").c_str());
    chain.AttachEntry(entry);
    EXPECT_EQ(chain.GetSize(entry), 10u);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileModeRead));
    EXPECT_EQ(accessor.GetEntry().Handler(), &second);
    char buffer[16] = {};
    uint64_t read = 0;
    EXPECT_TRUE(accessor.Read(sizeof(buffer), buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "from other");

    FileSystemEntry missing(Path("none").c_str());
    chain.AttachEntry(missing);
    EXPECT_FALSE(chain.IsDirectory(missing));
    EXPECT_EQ(chain.GetModificationTime(missing), 0);
    EXPECT_FALSE(chain.Touch(missing));
}

TEST_F(FileSystemFrontTests, ShortWritesFailAndReadWriteOpensNeverTruncate)
{
    // /dev/full accepts the open and refuses every byte.
    FileAccessor full;
    if (full.Open("/dev/full", kFileModeWrite))
    {
        uint64_t written = 99;
        EXPECT_FALSE(full.Write(5, "hello", &written));
        EXPECT_EQ(written, 0u);
        EXPECT_NE(full.GetEntry().GetErrorCode(), 0);
    }
    // A read-write open of a file that cannot be opened (a folder) does not fall back to creating it.
    mkdir(Path("folder").c_str(), 0755);
    FileAccessor folder;
    EXPECT_FALSE(folder.Open(Path("folder").c_str(), kFileModeReadWrite));
    // A missing file is created empty.
    FileAccessor created;
    EXPECT_TRUE(created.Open(Path("new").c_str(), kFileModeReadWrite));
    EXPECT_EQ(created.GetSize(), 0u);
}

TEST_F(FileSystemFrontTests, DeviceFlagsSetAndClearTheBackupAttribute)
{
    WriteText("f", "x");
    FileSystemEntry entry(Path("f").c_str());
    LocalFileSystemiPhone device;
    EXPECT_TRUE(device.SetFileFlags(entry, 1, 0)); // nothing asked
    if (!device.SetFileFlags(entry, 1, 1))
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    unsigned char value = 0;
    EXPECT_EQ(getxattr(Path("f").c_str(), kExcludeFromBackupAttribute, &value, 1), 1);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(device.SetFileFlags(entry, 8, 0));
    EXPECT_LT(getxattr(Path("f").c_str(), kExcludeFromBackupAttribute, &value, 1), 0);
}

TEST_F(FileSystemFrontTests, DeviceFoldersLieUnderTheUserRootAndTheBundle)
{
    SetDeviceUserRoot(Path("user").c_str());
    SetBundlePathText(Path("app").c_str());
    EXPECT_EQ(std::string(GetDocumentsPathText()), Path("user/Documents"));
    EXPECT_EQ(std::string(GetCachesPathText()), Path("user/Library/Caches"));
    struct stat st;
    EXPECT_EQ(stat(Path("user/Library/Caches").c_str(), &st), 0);
    LocalFileSystemiPhone device;
    EXPECT_EQ(std::string(device.GetDataPath().c_str()), Path("app/Data"));
    EXPECT_EQ(std::string(device.GetManagedDataPath().c_str()), Path("app/Data/Managed"));
    EXPECT_EQ(std::string(device.GetUserDataPath().c_str()), Path("user/Library"));
    SetDeviceUserRoot(nullptr);
    SetBundlePathText(nullptr);
}

TEST_F(FileSystemFrontTests, OnlyTheHomeFolderItselfIsExpanded)
{
    LocalFileSystemPosix local;
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == 0)
        GTEST_SKIP();
    EXPECT_EQ(std::string(local.ToAbsolute("~").c_str()), std::string(home));
    EXPECT_EQ(std::string(local.ToAbsolute("~/x").c_str()), std::string(home) + "/x");
    EXPECT_EQ(std::string(local.ToAbsolute("~bob/x").c_str()), "~bob/x");
}
} // namespace

namespace
{
// An archive that holds a fixed set of names.
class FakeArchive : public PlayerDataArchiveHandler
{
public:
    explicit FakeArchive(std::string folder) : m_Folder(std::move(folder)) {}
    bool MountArchive(const char* path, const char*) override
    {
        mounted = path;
        return mountSucceeds;
    }
    bool Has(const char* path) const { return std::string(path) == m_Folder + "/inside"; }
    bool Open(FileSystemEntry& entry, int mode, int) override
    {
        if (mode != kFileModeRead || !Has(entry.Path()))
            return false;
        entry.SetHandlers(this, this);
        return true;
    }
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t* outRead) override
    {
        *outRead = 0;
        return false;
    }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry&) override { return true; }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(FileSystemEntry&) override { return 0; }
    bool SetSize(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileSystemEntry& entry) override { return Has(entry.Path()) ? 123 : 0; }
    bool HandlesPath(const char*) override { return false; }
    core::string ToAbsolute(const char* path) override { return core::string(path); }
    bool IsAbsolute(const char*) override { return false; }
    void AttachEntry(FileSystemEntry& entry) override { entry.SetHandlers(this, this); }
    void DetachEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Archive"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool CreateAsDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool GetFileLocation(FileSystemEntry&, core::string&, uint64_t*, uint64_t*) override { return false; }
    bool Enumerate(const char*, FileEnumerationList&, bool, uint64_t*, int) override { return false; }
    bool Exists(FileSystemEntry& entry) override { return Has(entry.Path()); }

    std::string m_Folder;
    std::string mounted;
    bool mountSucceeds = true;
};

std::string g_ArchiveFolder;
PlayerDataArchiveHandler* MakeArchive(const char*) { return new FakeArchive(g_ArchiveFolder); }
FileSystemHandler* MakeMemory(const char* prefix) { return new MemoryTestHandler(prefix); }

TEST_F(FileSystemFrontTests, TheDataArchiveIsAskedBeforeTheLocalDisk)
{
    {
        OutputCapture output;
        EXPECT_FALSE(GetFileSystem()->InstallPlayerDataArchive(Path("").c_str(), Path("data.vivov3d").c_str()));
        EXPECT_TRUE(output.ConsoleLines().empty());
    }
    WriteText("data.vivov3d", "archive");
    WriteText("local", "on disk");
    {
        OutputCapture output;
        EXPECT_FALSE(GetFileSystem()->InstallPlayerDataArchive(Path("").c_str(), Path("data.vivov3d").c_str()));
        ASSERT_EQ(output.ConsoleLines().size(), 2u);
        EXPECT_NE(output.ConsoleLines()[1].find("Failed to install Player data archive"), std::string::npos);
    }
    g_ArchiveFolder = m_Root;
    SetPlayerDataArchiveFactory(&MakeArchive);
    {
        OutputCapture output;
        EXPECT_TRUE(GetFileSystem()->InstallPlayerDataArchive(m_Root.c_str(), Path("data.vivov3d").c_str()));
        ASSERT_EQ(output.ConsoleLines().size(), 1u);
        EXPECT_NE(output.ConsoleLines()[0].find("Loading player data from"), std::string::npos);
    }
    EXPECT_STREQ(GetFileSystem()->GetHandler(Path("local").c_str())->GetName(), "Chain");
    FileSystemEntry inside(Path("inside").c_str());
    EXPECT_TRUE(inside.Exists());
    EXPECT_EQ(inside.GetSize(), 123u);
    FileAccessor fromArchive;
    ASSERT_TRUE(fromArchive.Open(inside, kFileModeRead));
    EXPECT_STREQ(fromArchive.GetEntry().Handler()->GetName(), "Archive");
    FileAccessor fromDisk;
    ASSERT_TRUE(fromDisk.Open(Path("local").c_str(), kFileModeRead));
    EXPECT_STREQ(fromDisk.GetEntry().Handler()->GetName(), "Local");
    SetPlayerDataArchiveFactory(nullptr);
}

TEST_F(FileSystemFrontTests, TheMemoryFileSystemIsMountedWhileItHasUsers)
{
    EXPECT_EQ(GetFileSystem()->AcquireMemoryFileSystem(), nullptr);
    DestroyFileSystem();
    SetMemoryFileSystemFactory(&MakeMemory);
    CreateFileSystem();
    FileSystem* fs = GetFileSystem();
    FileSystemHandler* memory = fs->AcquireMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(fs->AcquireMemoryFileSystem(), memory);
    fs->ReleaseMemoryFileSystem();
    EXPECT_EQ(fs->GetHandler("mem:/a"), memory);
    fs->ReleaseMemoryFileSystem();
    EXPECT_STREQ(fs->GetHandler("mem:/a")->GetName(), "Local");
    fs->ReleaseMemoryFileSystem(); // one release too many changes nothing
    SetMemoryFileSystemFactory(nullptr);
}
} // namespace

namespace
{
TEST_F(FileSystemFrontTests, PathsTooLongForARecordAreNeverShortened)
{
    std::string deep = Path("t");
    mkdir(deep.c_str(), 0755);
    for (int i = 0; i < 4; ++i)
    {
        deep += "/" + std::string(250, static_cast<char>('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string longFile = deep + "/" + std::string(60, 'f');
    ASSERT_GT(longFile.size(), FileSystemEntry::kMaxPathBuffer);
    { std::ofstream(longFile) << "keep"; }

    FileEnumerationList list;
    ASSERT_TRUE(GetFileSystem()->Enumerate(Path("t").c_str(), list, true, 0));
    EXPECT_EQ(list.size(), 4u); // the four folders; the file cannot be named in a record
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_TRUE(list[i].isDirectory);
    uint64_t total = 0;
    GetFileSystem()->GetLocalFileSystem().Enumerate(Path("t").c_str(), list, true, &total, kEnumerateSizeOnly);
    EXPECT_EQ(total, 4u);

    // A recursive delete stops at what it cannot name instead of acting on a shortened path.
    FileSystemEntry tree(Path("t").c_str());
    EXPECT_FALSE(tree.Delete(true));
    std::ifstream still(longFile);
    EXPECT_TRUE(still.good());
    std::system(("rm -rf '" + Path("t") + "'").c_str());
}
} // namespace

namespace
{
TEST_F(FileSystemFrontTests, SetSizeChangesTheOpenFileEvenAfterARename)
{
    WriteText("sized", "0123456789");
    FileAccessor file;
    ASSERT_TRUE(file.Open(Path("sized").c_str(), kFileModeReadWrite));
    ASSERT_EQ(rename(Path("sized").c_str(), Path("renamed").c_str()), 0);
    WriteText("sized", "other file");
    EXPECT_TRUE(file.SetSize(4));
    EXPECT_EQ(ReadText("renamed"), "0123");
    EXPECT_EQ(ReadText("sized"), "other file");
}
} // namespace
