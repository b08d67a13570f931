#include "Runtime/File/tests/FileTestSupport.h"

#include <sys/stat.h>
#include "Runtime/File/CacheDirectory.h"

namespace
{
using CacheDirectoryTests = TempFolderFixture;

bool IsDir(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool Exists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}
}

TEST_F(CacheDirectoryTests, TemporaryCacheDirectoryIsFreshAndUnique)
{
    const core::string base = CPath("cache-");
    const core::string a = CreateTemporaryCacheDirectory(base, 3);
    const core::string b = CreateTemporaryCacheDirectory(base, 3);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(std::string(a.c_str()).rfind(Path("cache-"), 0), 0u);
    EXPECT_EQ(a.size(), base.size() + 32);
    EXPECT_TRUE(IsDir(a.c_str()));

    // No attempts: nothing is made.
    EXPECT_TRUE(CreateTemporaryCacheDirectory(CPath("none-"), 0).empty());
    // The base lies in a folder that does not exist: every attempt fails with a warning.
    OutputCapture capture;
    EXPECT_TRUE(CreateTemporaryCacheDirectory(CPath("missing/x-"), 2).empty());
}

TEST_F(CacheDirectoryTests, EnsureDirectoryAndFile)
{
    WriteText("file", "x");
    struct Case
    {
        const char* relative;
        bool recursive;
        bool result;
        bool isDir;
    };
    const Case cases[] = {
        {"file", false, false, false},   // an existing file is not a directory
        {"file", true, false, false},
        {"dir", false, true, true},
        {"dir", false, true, true},      // existing
        {"a/b/c", false, false, false},  // parent missing without recursion
        {"a/b/c", true, true, true},
        {"file/sub", true, false, false}, // a parent is a file
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EnsureDirectory(CPath(c.relative), c.recursive), c.result) << c.relative << " " << c.recursive;
        EXPECT_EQ(IsDir(Path(c.relative)), c.isDir) << c.relative;
    }

    EXPECT_TRUE(EnsureFile(CPath("file")));
    EXPECT_EQ(ReadText("file"), "x"); // untouched
    EXPECT_FALSE(EnsureFile(CPath("dir")));
    EXPECT_TRUE(EnsureFile(CPath("new")));
    EXPECT_TRUE(Exists(Path("new")));
    EXPECT_FALSE(EnsureFile(CPath("nofolder/new")));
}

TEST_F(CacheDirectoryTests, MoveAndDelete)
{
    WriteText("from", "data");
    WriteText("target", "old");
    ASSERT_TRUE(EnsureDirectory(CPath("dir/inner"), true));

    EXPECT_FALSE(MoveFileOrDirectory(CPath("from"), CPath("missing/to")));
    EXPECT_FALSE(MoveFileOrDirectory(CPath("from"), CPath("dir")));   // an existing directory
    EXPECT_FALSE(MoveFileOrDirectory(core::string(), CPath("x")));
    EXPECT_TRUE(MoveFileOrDirectory(CPath("from"), CPath("target"))); // replaces the file
    EXPECT_EQ(ReadText("target"), "data");
    EXPECT_FALSE(Exists(Path("from")));
    EXPECT_TRUE(MoveFileOrDirectory(CPath("dir"), CPath("moved")));
    EXPECT_TRUE(IsDir(Path("moved/inner")));

    EXPECT_FALSE(DeleteFileOrDirectory(CPath("nothing"), true));
    EXPECT_FALSE(DeleteFileOrDirectory(CPath("moved"), false)); // not empty
    EXPECT_TRUE(DeleteFileOrDirectory(CPath("moved"), true));
    EXPECT_FALSE(Exists(Path("moved")));
    EXPECT_TRUE(DeleteFileOrDirectory(CPath("target"), false));
}
