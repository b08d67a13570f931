// The byte sources of a media: windows onto files (read on demand or held in memory), downloaded
// windows, and the container reader's source over them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Modules/Video/VideoDataProvider.h"
#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Modules/VivovWebRequest/tests/ScriptedConnection.h"
#include "Runtime/File/VirtualFileSystem.h"

namespace
{
// A file of 100 bytes valued 0..99.
class VideoData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = testing::TempDir() + "video-data-" + std::to_string(::getpid()) + ".bin";
        std::FILE* f = std::fopen(m_Path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 100; ++i)
            std::fputc(i, f);
        std::fclose(f);
    }
    void TearDown() override { std::remove(m_Path.c_str()); }
    std::string m_Path;
};

TEST_F(VideoData, FileAndMemoryWindowsFollowTheWindowRule)
{
    struct Case
    {
        uint64_t offset, size;
        uint64_t windowSize;
        int firstByte; // -1: nothing to read
    };
    const Case cases[] = {
        {0, 0, 100, 0},    // size 0: to the end
        {10, 20, 20, 10},  // inside the file
        {90, 50, 10, 90},  // past the end: ends at the end
        {100, 0, 0, -1},   // at the end: empty
        {200, 5, 0, -1},   // beyond the end: empty, yet opened
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
        video::VideoDataFileProvider file;
        video::VideoDataMemProvider memory;
        for (video::VideoDataProvider* p : {static_cast<video::VideoDataProvider*>(&file), static_cast<video::VideoDataProvider*>(&memory)})
        {
            ASSERT_TRUE(p->Open(m_Path, c.offset, c.size));
            EXPECT_EQ(p->GetSize(), c.windowSize);
            EXPECT_EQ(p->GetPosition(), 0u);
            uint8_t byte = 0xFF;
            if (c.firstByte < 0)
            {
                EXPECT_EQ(p->Read(1, &byte), 0u);
                EXPECT_EQ(p->ReadAt(0, 1, &byte), 0u);
                continue;
            }
            EXPECT_EQ(p->Read(1, &byte), 1u);
            EXPECT_EQ(byte, c.firstByte);
            EXPECT_EQ(p->GetPosition(), 1u);
            // A read past the window's end is cut at the end; at the end there is nothing.
            std::vector<uint8_t> all(200);
            EXPECT_EQ(p->ReadAt(0, all.size(), all.data()), c.windowSize);
            EXPECT_EQ(all[c.windowSize - 1], uint8_t(c.firstByte + c.windowSize - 1));
            EXPECT_EQ(p->ReadAt(c.windowSize, 1, &byte), 0u);
            // A seek beyond the size lands on the size.
            EXPECT_TRUE(p->Seek(c.windowSize + 7));
            EXPECT_EQ(p->GetPosition(), c.windowSize);
            EXPECT_EQ(p->Read(1, &byte), 0u);
        }
    }
    video::VideoDataFileProvider missing;
    EXPECT_FALSE(missing.Open(m_Path + ".missing", 0, 0));
    uint8_t byte = 0;
    EXPECT_EQ(missing.Read(1, &byte), 0u);
    EXPECT_FALSE(missing.Seek(0));
}

TEST_F(VideoData, TheReaderReadsWholeRangesOrFails)
{
    video::VivovVP8Reader reader;
    int64_t total = -1, available = -1;
    EXPECT_EQ(reader.Length(&total, &available), -1); // no provider yet
    EXPECT_EQ(reader.Open(nullptr, 0, 0), -1);
    EXPECT_EQ(reader.Open((m_Path + ".missing").c_str(), 0, 0), 0);
    ASSERT_EQ(reader.Open(("FILE://" + m_Path).c_str(), 10, 50), 1); // the prefix in any case
    EXPECT_EQ(reader.Length(&total, &available), 0);
    EXPECT_EQ(total, 50);
    EXPECT_EQ(available, 50);
    EXPECT_EQ(reader.Length(nullptr, nullptr), 0);
    uint8_t bytes[8] = {};
    EXPECT_EQ(reader.Read(2, 3, bytes), 0);
    EXPECT_EQ(bytes[0], 12);
    EXPECT_EQ(reader.Read(48, 3, bytes), -1); // short: only two bytes remain
    EXPECT_EQ(reader.Read(-1, 1, bytes), -1);
    EXPECT_EQ(reader.Read(0, -1, bytes), -1);
    EXPECT_EQ(reader.Read(50, 0, bytes), 0);
}

TEST(VideoPathFromUrl, FileUrlsAndPlainPathsAreResolvedOtherUrlsKept)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    const std::string resolved = GetFileSystem()->ToAbsolutePath("clips/a.webm").c_str();
    struct Case
    {
        const char* url;
        std::string path;
    };
    const Case cases[] = {
        {"file:///tmp/a.webm", "/tmp/a.webm"},
        {"FiLe:///tmp/a.webm", "/tmp/a.webm"},
        {"file://clips/a.webm", resolved},
        {"clips/a.webm", resolved},
        {"https://host/a.webm", "https://host/a.webm"},
        {"rtsp://host/stream", "rtsp://host/stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(video::VideoPathFromUrl(c.url), c.path) << c.url;
    EXPECT_TRUE(video::HasUrlScheme("x://y"));
    EXPECT_FALSE(video::HasUrlScheme("://y"));
    EXPECT_FALSE(video::HasUrlScheme("c:/y"));
}

class VideoWebData : public VideoData
{
protected:
    void SetUp() override
    {
        VideoData::SetUp();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        GetWebRequestManager().Initialize();
    }
    void TearDown() override
    {
        host::SetUrlConnectionFactory(nullptr);
        VideoData::TearDown();
    }
};

TEST_F(VideoWebData, ADownloadKeepsTheWindowAfterTheOffset)
{
    video::VideoDataWebProvider web;
    ASSERT_TRUE(web.Open("file://" + m_Path, 30, 0));
    EXPECT_EQ(web.GetSize(), 70u);
    uint8_t byte = 0;
    EXPECT_EQ(web.ReadAt(0, 1, &byte), 1u);
    EXPECT_EQ(byte, 30);
    ASSERT_TRUE(web.Open("file://" + m_Path, 95, 20));
    EXPECT_EQ(web.GetSize(), 5u);
}

TEST_F(VideoWebData, AFailedOrCancelledDownloadEndsTheWaitAsAFailure)
{
    // No network on this host: the request fails and so does the open.
    video::VideoDataWebProvider offline;
    EXPECT_FALSE(offline.Open("https://example.org/clip.webm", 0, 0));
    EXPECT_EQ(offline.GetSize(), 0u);

    // A server error's body is not a clip.
    WebTest::InstallScriptedConnections();
    WebTest::ScriptedConnection::last = nullptr;
    video::VideoDataWebProvider refused;
    std::thread serverError([&] { EXPECT_FALSE(refused.Open("https://example.org/clip.webm", 0, 0)); });
    ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last != nullptr; }));
    WebTest::ScriptedConnection::last->Reply(500, {}, "not found here");
    serverError.join();
    EXPECT_EQ(refused.GetSize(), 0u);

    // A server that never answers: the owner's cancel flag ends the wait.
    WebTest::ScriptedConnection::last = nullptr;
    std::atomic<bool> cancel{false};
    video::VideoDataWebProvider stalled(&cancel);
    std::thread waiting([&] { EXPECT_FALSE(stalled.Open("https://example.org/clip.webm", 0, 0)); });
    ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last != nullptr; }));
    cancel.store(true);
    waiting.join();
    EXPECT_EQ(stalled.GetSize(), 0u);
}
} // namespace
