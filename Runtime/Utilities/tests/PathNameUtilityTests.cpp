// Path names: joining, extensions, parents, prefixes and normalisation.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
std::string S(const core::string& s)
{
    return s.to_std();
}
core::string C(const char* s)
{
    return core::string(s);
}

TEST(PathNameUtility, JoinAndExtensions)
{
    EXPECT_EQ(S(AppendPathName(C("a/"), C("/b"))), "a/b");
    EXPECT_EQ(S(AppendPathName(C("a"), C("b"))), "a/b");
    EXPECT_EQ(S(AppendPathName(C("a/"), C("b"))), "a/b");
    EXPECT_EQ(S(AppendPathName(C(""), C("b"))), "b");
    EXPECT_EQ(S(AppendPathName(C("a"), C(""))), "a");
    EXPECT_EQ(S(AddExtension(C("file"), C("txt"))), "file.txt");
    EXPECT_EQ(S(AddExtension(C("file"), C(""))), "file");
    EXPECT_EQ(S(GetExtension(C("dir.old/file"))), "");
    EXPECT_EQ(S(GetExtension(C("x.tar.gz"))), "gz");
    EXPECT_EQ(S(RemoveExtension(C("dir.old/file"))), "dir.old/file");
    EXPECT_EQ(S(RemoveExtension(C("dir/x.tar.gz"))), "dir/x.tar");
}

TEST(PathNameUtility, PartsAndPrefixes)
{
    const std::pair<const char*, const char*> parents[] = {
        {"a/b/", "a"}, {"/b", "/"}, {"b", ""}, {"a/b/c", "a/b"}, {"a//b", "a"}, {"", ""}, {"///", ""},
    };
    for (const auto& p : parents)
    {
        EXPECT_EQ(S(GetParentPath(C(p.first))), p.second) << p.first;
        EXPECT_EQ(S(GetParentPath(C(p.first), "//")), p.second) << p.first;
    }
    EXPECT_EQ(S(GetLastPathPart(C("a/b/c.txt"))), "c.txt");
    EXPECT_EQ(S(GetLastPathPart(C("c.txt"))), "c.txt");
    EXPECT_EQ(S(GetPathAfterFirstSeparator(C("a/b/c"))), "b/c");
    EXPECT_EQ(S(GetPathAfterFirstSeparator(C("abc"))), "");
    EXPECT_EQ(S(StripLeadingSlash(C("/a"))), "a");
    EXPECT_EQ(S(StripLeadingSlash(C("//a"))), "//a");
    EXPECT_EQ(S(StripLeadingSlash(C("/"))), "/");
    EXPECT_EQ(S(SkipPathPrefix(C("Data/Raw//file"), "Data/Raw", 8, true)), "file");
    EXPECT_EQ(S(SkipPathPrefix(C("Other/file"), "Data", 4, true)), "Other/file");
    EXPECT_EQ(S(SkipPathPrefix(C("x/Data/file"), "Data", 4, false)), "file");
    EXPECT_EQ(S(RebasePath(C("C:\\old\\sub\\f"), C("C:/old"), C("/new"))), "/new/sub/f");

    char buffer[] = "a\\b\\c";
    char* end = ConvertToForwardSlashes(buffer);
    EXPECT_STREQ(buffer, "a/b/c");
    EXPECT_EQ(end, buffer + 5);
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
}

TEST(PathNameUtility, NormalizePath)
{
    struct Case
    {
        const char* path;
        int flags;
        const char* result;
    };
    const Case cases[] = {
        {"a\\b/./c/../d", 0, "a/b/d"},
        {"/x//y/", 0, "/x/y/"},
        {"../a", 0, "../a"},
        {"../a", kNormalizePathStayInRoot, "a"},
        {"/", 0, ""},
        {"../../a", 0, "a"},
        {"", 0, ""},
        {"a/..", 0, ""},
        {"./a/./b", 0, "a/b"},
        {"/abs/path", kNormalizePathStayInRoot, "abs/path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(NormalizePath(C(c.path), c.flags)), c.result) << c.path << " flags " << c.flags;
}

// Paths built from data must not climb out of the folder they are appended to.
TEST(PathNameUtility, StayInRootNeverLeavesTheRoot)
{
    const char* hostile[] = {
        "../../etc/passwd", "a/../../b", "a/b/../../../c", "/etc/passwd", "..\\..\\x", "./../x",
        "a/./../..//../y/", "..", "../", "//server/share",
    };
    for (const char* path : hostile)
    {
        std::string r = S(NormalizePath(C(path), kNormalizePathStayInRoot));
        EXPECT_NE(r.rfind("..", 0), 0u) << path << " -> " << r;
        EXPECT_EQ(r.find("/../"), std::string::npos) << path << " -> " << r;
        EXPECT_FALSE(!r.empty() && r[0] == '/') << path << " -> " << r;
        EXPECT_EQ(S(AppendPathName(C("/saves"), core::string(r.c_str()))).rfind("/saves", 0), 0u);
    }
    EXPECT_EQ(S(NormalizePath(C("a/b/../../../c"), kNormalizePathStayInRoot)), "c");
}
} // namespace
