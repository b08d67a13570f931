#include "Runtime/File/tests/FileTestSupport.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/File/LocalFileSystemPosix.h"
#include "Runtime/File/PlatformFolders.h"

namespace
{

using FileUtilitiesTests = TempFolderFixture;

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str()))
    {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST_F(FileUtilitiesTests, ExistenceQueriesTellFilesFromFolders)
{
    WriteText("file", "abc");
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    EXPECT_TRUE(IsFileCreated(CPath("file")));
    EXPECT_FALSE(IsFileCreated(CPath("dir")));
    EXPECT_TRUE(IsDirectoryCreated(CPath("dir")));
    EXPECT_FALSE(IsDirectoryCreated(CPath("file")));
    EXPECT_FALSE(IsFileCreated(CPath("none")));
    EXPECT_EQ(GetFileLength(CPath("file")), 3u);
    EXPECT_EQ(GetFileLength(CPath("none")), 0u);
    EXPECT_TRUE(DeleteFileOrDirectory(CPath("dir")));
    EXPECT_FALSE(IsDirectoryCreated(CPath("dir")));
    EXPECT_TRUE(SetFileFlags(CPath("file"), 1, 1));
}

TEST_F(FileUtilitiesTests, RelativePathsFollowTheCurrentDirectory)
{
    WriteText("inside", "x");
    SetCurrentDirectory(core::string(m_Root.c_str()));
    EXPECT_STREQ(GetCurrentDirectory().c_str(), m_Root.c_str());
    EXPECT_TRUE(IsFileCreated(core::string("inside")));
}

TEST_F(FileUtilitiesTests, CreateDirectoryReportsOnlyRealFailures)
{
    OutputCapture capture;
    ASSERT_EQ(mkdir(Path("exists").c_str(), 0755), 0);
    WriteText("plain", "x");
    EXPECT_TRUE(CreateDirectory(CPath("exists")));
    EXPECT_FALSE(CreateDirectory(CPath("plain")));
    EXPECT_TRUE(capture.ConsoleLines().empty());

    EXPECT_TRUE(CreateDirectory(CPath("new")));
    EXPECT_TRUE(IsDirectoryCreated(CPath("new")));

    SetCurrentDirectory(core::string("/cwd"));
    EXPECT_FALSE(CreateDirectory(CPath("missing/child")));
    std::vector<std::string> lines = capture.ConsoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "CreateDirectory '" + Path("missing/child") + "' failed:  (current dir: /cwd)\n");

    EXPECT_TRUE(CreateDirectoryRecursive(CPath("deep/er/est")));
    EXPECT_TRUE(IsDirectoryCreated(CPath("deep/er/est")));
}

TEST_F(FileUtilitiesTests, ReadStringFromFileCases)
{
    core::string text("unchanged");
    EXPECT_FALSE(ReadStringFromFile(&text, CPath("missing")));
    EXPECT_STREQ(text.c_str(), "unchanged");

    WriteText("empty", "");
    EXPECT_TRUE(ReadStringFromFile(&text, CPath("empty")));
    EXPECT_TRUE(text.empty());

    std::string big(100000, 'z');
    big[500] = '\0';
    WriteText("big", big);
    EXPECT_TRUE(ReadStringFromFile(&text, CPath("big")));
    EXPECT_EQ(std::string(text.c_str(), text.size()), big);
}

TEST_F(FileUtilitiesTests, ReadStringFromFileClearsTheStringAfterAShortRead)
{
    MemoryTestHandler memory;
    ASSERT_TRUE(GetFileSystem()->MountHandler(&memory));
    memory.files["mem:/shrinking"] = "abc";
    memory.sizeBias = 2; // the size says 5, only 3 bytes arrive
    core::string text("previous");
    EXPECT_FALSE(ReadStringFromFile(&text, core::string("mem:/shrinking")));
    EXPECT_TRUE(text.empty());
    GetFileSystem()->UnmountHandler(&memory);
}

TEST_F(FileUtilitiesTests, ReadFromFileReadsARangeOfAnUnmappedPath)
{
    WriteText("range", "0123456789");
    char buffer[4] = {};
    EXPECT_TRUE(ReadFromFile(CPath("range"), buffer, 6, 4));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_FALSE(ReadFromFile(CPath("missing"), buffer, 0, 4));
}

TEST_F(FileUtilitiesTests, WriteBytesToFileReplacesTheWholeFileAndLeavesNoTemporaries)
{
    EXPECT_TRUE(WriteBytesToFile("first version", 13, CPath("save")));
    EXPECT_EQ(ReadText("save"), "first version");
    EXPECT_TRUE(WriteBytesToFile("v2", 2, CPath("save")));
    EXPECT_EQ(ReadText("save"), "v2");
    EXPECT_TRUE(WriteBytesToFile(nullptr, 0, CPath("empty")));
    EXPECT_EQ(ReadText("empty"), "");
    EXPECT_EQ(ListFolder(m_Root).size(), 2u);

    // A target that cannot be replaced (a folder) fails and leaves it and its parent clean.
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    WriteText("folder/keep", "k");
    EXPECT_FALSE(WriteBytesToFile("x", 1, CPath("folder")));
    EXPECT_EQ(ReadText("folder/keep"), "k");
    EXPECT_EQ(ListFolder(m_Root).size(), 3u);
    EXPECT_FALSE(WriteBytesToFile("x", 1, CPath("no/such/dir/file")));
}

TEST_F(FileUtilitiesTests, TemporariesOfAnInterruptedSaveAreRemovedAtTheNextStart)
{
    // A process that has ended: its pid names no running process any more.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), self = std::to_string(getpid());

    ASSERT_EQ(mkdir(Path("slot").c_str(), 0755), 0);
    const std::vector<std::string> stale = {"save." + dead + ".0.tmp", "slot/game.dat." + dead + ".17.tmp"};
    const std::vector<std::string> kept = {"save", "save." + self + ".3.tmp", "notes.tmp", "a.b.tmp", "x." + dead + ".tmp",
                                           "y.1x.2.tmp", "." + dead + ".1.tmp", "slot/game.dat"};
    for (const std::string& name : stale)
        WriteText(name, "half");
    for (const std::string& name : kept)
        WriteText(name, "keep");
    EXPECT_EQ(RemoveInterruptedWriteFiles(CPath("")), 2);
    for (const std::string& name : stale)
        EXPECT_NE(access(Path(name).c_str(), F_OK), 0) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(ReadText(name), "keep") << name;
    EXPECT_EQ(RemoveInterruptedWriteFiles(CPath("missing")), 0);
    EXPECT_EQ(RemoveInterruptedWriteFiles(core::string()), 0);
}

TEST_F(FileUtilitiesTests, AFailedCloseFailsTheWriteAndKeepsTheOldFile)
{
    MemoryTestHandler memory;
    ASSERT_TRUE(GetFileSystem()->MountHandler(&memory));
    memory.files["mem:/save"] = "old";
    memory.failClose = true;
    EXPECT_FALSE(WriteBytesToFile("new", 3, core::string("mem:/save")));
    EXPECT_EQ(memory.files["mem:/save"], "old");
    EXPECT_EQ(memory.moveCalls, 0);
    EXPECT_EQ(memory.files.size(), 1u); // the temporary file was removed

    memory.failClose = false;
    EXPECT_TRUE(WriteBytesToFile("new", 3, core::string("mem:/save")));
    EXPECT_EQ(memory.files["mem:/save"], "new");
    EXPECT_EQ(memory.files.size(), 1u);

    // Without any rename the handler is written in place.
    memory.moveUnsupported = true;
    EXPECT_TRUE(WriteBytesToFile("third", 5, core::string("mem:/save")));
    EXPECT_EQ(memory.files["mem:/save"], "third");
    EXPECT_EQ(memory.files.size(), 1u);
    GetFileSystem()->UnmountHandler(&memory);
}

TEST_F(FileUtilitiesTests, FileCloseFailureIsLoggedAndReported)
{
    MemoryTestHandler memory;
    ASSERT_TRUE(GetFileSystem()->MountHandler(&memory));
    memory.files["mem:/f"] = "content";
    OutputCapture capture;
    {
        File file;
        ASSERT_TRUE(file.Open(core::string("mem:/f"), kFileModeRead));
        EXPECT_TRUE(file.IsOpen());
        char buffer[3];
        EXPECT_EQ(file.Read(buffer, 3), 3u);
        EXPECT_EQ(file.GetPosition(), 3u);
        EXPECT_EQ(file.Read(5, buffer, 3), 2u);
        EXPECT_EQ(file.GetPosition(), 7u);
        EXPECT_EQ(file.GetFileLength(), 7u);
        memory.failClose = true;
        EXPECT_FALSE(file.Close());
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(capture.CountLog("Closing file mem:/f"), 1);
    GetFileSystem()->UnmountHandler(&memory);
}

TEST_F(FileUtilitiesTests, BusyFilesAreRetriedFiveTimes)
{
    MemoryTestHandler memory;
    ASSERT_TRUE(GetFileSystem()->MountHandler(&memory));
    memory.failOpen = true;
    File file;
    EXPECT_FALSE(file.Open(core::string("mem:/busy"), kFileModeRead));
    EXPECT_EQ(memory.openCalls, 1);
    memory.openCalls = 0;
    EXPECT_FALSE(file.Open(core::string("mem:/busy"), kFileModeRead, kFileFlagRetryWhileBusy));
    EXPECT_EQ(memory.openCalls, 5);
    EXPECT_FALSE(file.IsOpen());
    GetFileSystem()->UnmountHandler(&memory);
}

TEST_F(FileUtilitiesTests, FileWritesAndLocks)
{
    File file;
    ASSERT_TRUE(file.Open(CPath("w"), kFileModeWrite));
    EXPECT_TRUE(file.Write("abc", 3));
    EXPECT_TRUE(file.Write("def", 3));
    EXPECT_TRUE(file.Lock(kFileLockExclusive));
    EXPECT_TRUE(IsFileOrDirectoryInUse(CPath("w")));
    EXPECT_TRUE(IsFileOrDirectoryInUse(CPath("")));  // the folder holding it
    EXPECT_TRUE(file.Lock(kFileLockRelease));
    EXPECT_FALSE(IsFileOrDirectoryInUse(CPath("w")));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadText("w"), "abcdef");
}

TEST_F(FileUtilitiesTests, FolderContentsAreNamedRelativeToTheCurrentDirectoryOrABase)
{
    ASSERT_EQ(mkdir(Path("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("a/b").c_str(), 0755), 0);
    WriteText("a/b/c", "x");
    WriteText("a/.h", "x");

    SetCurrentDirectory(CPath("a"));
    std::set<core::string> out;
    EXPECT_TRUE(GetFolderContentsAtPath(CPath("a"), kEnumerateRecursive, out, kFolderContentsRelativeToCurrentDirectory));
    std::set<std::string> names;
    for (const core::string& s : out)
        names.insert(s.c_str());
    EXPECT_EQ(names, (std::set<std::string>{"b", "b/c", ".h"}));

    out.clear();
    names.clear();
    GetFolderContentsAtPath(CPath("a"), kEnumerateRecursive | kEnumerateSkipHiddenFiles, out, kFolderContentsRelativeToBase, CPath(""));
    for (const core::string& s : out)
        names.insert(s.c_str());
    EXPECT_EQ(names, (std::set<std::string>{"a/b", "a/b/c"}));

    out.clear();
    GetFolderContentsAtPath(CPath("a"), 0, out, kFolderContentsFullPath);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(out.count(CPath("a/b")), 1u);
}

TEST_F(FileUtilitiesTests, SpecialFolders)
{
    EXPECT_STREQ(GetSharedFolder().c_str(), "Shared");
    LocalFileSystemPosix::SetApplicationPath((m_Root + "/app/player").c_str());
    EXPECT_EQ(std::string(GetDataFolder().c_str()), m_Root + "/app/Data");
    EXPECT_EQ(std::string(GetStreamingAssetsFolder().c_str()), m_Root + "/app/Data/Raw");
    LocalFileSystemPosix::SetApplicationPath(nullptr);

    SetDocumentsFolder(Path("user/documents").c_str());
    SetCachesFolder(Path("user/caches").c_str());
    EXPECT_EQ(std::string(GetPersistentDataFolder().c_str()), Path("user/documents"));
    EXPECT_TRUE(IsDirectoryCreated(CPath("user/documents")));
    EXPECT_EQ(std::string(GetTemporaryCacheFolder().c_str()), Path("user/caches"));

    WriteText("blocker", "x");
    SetDocumentsFolder(Path("blocker/documents").c_str());
    OutputCapture quiet;
    EXPECT_TRUE(GetPersistentDataFolder().empty());
    SetDocumentsFolder(nullptr);
    SetCachesFolder(nullptr);
}

} // namespace
