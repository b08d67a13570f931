// The asset cache in a temporary library folder: the index scan, expiry, eviction, the Temp clean-up
// and the info files.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Misc/cache/AssetCache.h"

namespace
{
class AssetCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char path[] = "/tmp/vivov-cache-XXXXXX";
        root = ::mkdtemp(path);
        SetCachingLibraryFolder(root);
        shared = root + "/VivovCache/Shared";
    }
    void TearDown() override
    {
        DestroyCachingManager();
        SetCachingLibraryFolder(std::string());
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(path.substr(0, path.rfind('/')));
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // An entry folder with "__data" of the size and an "__info" of the write time.
    void Entry(const std::string& relative, size_t size, long long writeTime)
    {
        Write(shared + "/" + relative + "/__data", std::string(size, 'x'));
        Write(shared + "/" + relative + "/__info", "-1\n" + std::to_string(writeTime) + "\n1\n__data\n");
    }
    bool Exists(const std::string& path)
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    AssetCache& Cache()
    {
        AssetCache* c = GetCachingManager().GetWriteCache();
        c->WaitForIndex();
        return *c;
    }
    std::string root, shared;
};

TEST_F(AssetCacheTest, FirstRunHasAnEmptyIndexAndNoInfoFile)
{
    AssetCache& c = Cache();
    EXPECT_TRUE(c.IsReady());
    EXPECT_TRUE(c.GetIndex().empty());
    EXPECT_FALSE(Exists(shared + "/__info"));
}

TEST_F(AssetCacheTest, ScanIndexesByWriteTimeAndDeletesExpiredEntries)
{
    const long long now = std::time(nullptr);
    Entry("a/one", 100, now - 10);
    Entry("b", 50, now - 200 * 24 * 3600); // older than 150 days
    Entry("c", 30, 0);                       // unknown time: never expires
    Write(shared + "/d/__data", "zz");      // no info file: time 0
    AssetCache& c = Cache();
    const std::vector<AssetCacheEntry> index = c.GetIndex();
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index.back().path, shared + "/a/one");
    // Each entry counts its files: "__data" and the info text ("-1", the time, "1", "__data").
    const int64_t infoA = static_cast<int64_t>(3 + std::to_string(now - 10).size() + 1 + 2 + 7);
    EXPECT_EQ(c.GetBytesUsed(), 100 + infoA + 30 + 14 + 2);
    EXPECT_FALSE(Exists(shared + "/b"));
    int64_t expiration = 0, oldest = -1;
    EXPECT_TRUE(ReadCacheInfoFile(shared + "/__info", &expiration, &oldest));
    EXPECT_EQ(oldest, 0);
}

TEST_F(AssetCacheTest, EvictionSkipsEntriesInUseAndReportsShortfall)
{
    const long long now = std::time(nullptr);
    Entry("old", 1000, now - 300);
    Entry("mid", 1000, now - 200);
    Entry("new", 1000, now - 100);
    // "Shared" has no limit of its own; a second cache over the same folder gets one.
    CachingManager& m = GetCachingManager();
    m.GetWriteCache()->WaitForIndex();
    m.AddCache("Shared", 1500);
    AssetCache& limited = *m.GetWriteCache();
    limited.WaitForIndex();
    limited.MarkEntryInUse(shared + "/old");
    EXPECT_TRUE(limited.EvictForSpace(1000));
    EXPECT_TRUE(Exists(shared + "/old"));
    EXPECT_FALSE(Exists(shared + "/mid"));
    EXPECT_TRUE(Exists(shared + "/new"));
    EXPECT_FALSE(limited.EvictForSpace(100000));
    EXPECT_FALSE(Exists(shared + "/new"));
    EXPECT_TRUE(Exists(shared + "/old"));
    EXPECT_TRUE(limited.ReleaseEntryInUse(shared + "/old"));
    EXPECT_FALSE(limited.ReleaseEntryInUse(shared + "/old"));
}

TEST_F(AssetCacheTest, TempCleanupKeepsOnlyLockedWrites)
{
    const std::string temp = root + "/VivovCache/Temp";
    Write(temp + "/leftover/__data", "x");
    Write(temp + "/unlocked/__lock", "");
    Write(temp + "/busy/__lock", "");
    const int fd = ::open((temp + "/busy/__lock").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // flock locks belong to the open file: a second open in this process cannot take it either.
    CleanCachingTempFolder();
    EXPECT_FALSE(Exists(temp + "/leftover"));
    EXPECT_FALSE(Exists(temp + "/unlocked"));
    EXPECT_TRUE(Exists(temp + "/busy"));
    ::close(fd);
    const std::string fresh = GetCachingTempFolder();
    EXPECT_EQ(fresh.size(), temp.size() + 33);
}

TEST_F(AssetCacheTest, InfoFilesAndKeys)
{
    Write(root + "/x/__info", "-1\n1234\n1\n__data\n");
    int64_t t = 0;
    std::vector<std::string> names;
    EXPECT_TRUE(ReadEntryInfoFile(root + "/x", &t, &names));
    EXPECT_EQ(t, 1234);
    EXPECT_EQ(names, (std::vector<std::string>{"__data"}));
    Write(root + "/x/__info", "-1\n99\n");
    EXPECT_FALSE(ReadEntryInfoFile(root + "/x", &t, &names));
    EXPECT_EQ(t, 99);
    Write(root + "/x/__info", "5\n99\n");
    t = 0;
    EXPECT_FALSE(ReadEntryInfoFile(root + "/x", &t, nullptr));
    EXPECT_EQ(t, 0);
    // A cache info file with version 0: line 1 is still taken, the file is invalid.
    Write(root + "/y", "77\n0\n5\n");
    int64_t expiration = 0;
    EXPECT_FALSE(ReadCacheInfoFile(root + "/y", &expiration, nullptr));
    EXPECT_EQ(expiration, 77);
    EXPECT_EQ(WriteEntryInfoFile(root + "/x", {"__data"}), std::string("-1\n").size() + std::to_string(std::time(nullptr)).size() + 1 + 2 + 7);

    EXPECT_EQ(CacheKeyToRelativePath("https://cdn.example.org/bundles/v2/garden?x=1"), "v2/garden");
    EXPECT_EQ(CacheKeyToRelativePath("bundles/garden"), "bundles/garden");
    EXPECT_EQ(CacheKeyToRelativePath("../outside"), "");
    EXPECT_EQ(CacheKeyToRelativePath("/etc"), "");
    EXPECT_EQ(CacheKeyToRelativePath("https://host/a/../.."), "");
    EXPECT_EQ(Cache().GetEntryPath("../../x", false), "");
}

TEST_F(AssetCacheTest, AnEntryAddedTwiceIsCountedOnce)
{
    AssetCache& c = Cache();
    Entry("k", 10, std::time(nullptr));
    c.AddEntry(shared + "/k", 30);
    c.AddEntry(shared + "/k", 30);
    EXPECT_EQ(c.GetIndex().size(), 1u);
    EXPECT_EQ(c.GetBytesUsed(), 30);
}
} // namespace
