#include "Runtime/File/tests/FileTestSupport.h"

#include <atomic>
#include <cstring>
#include <thread>
#include "Runtime/File/AsyncReadManager.h"

namespace
{

class AsyncReadFixture : public TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        AsyncReadManager::Create();
        WriteText("data", "0123456789abcdefghij");
    }
    void TearDown() override
    {
        AsyncReadManager::Destroy();
        TempFolderFixture::TearDown();
    }
    static void WaitDone(const AsyncReadCommand& c)
    {
        while (c.GetStatus() == AsyncReadCommand::kStatusInProgress)
            std::this_thread::yield();
    }
};

TEST_F(AsyncReadFixture, ReadsARangeAndReportsThroughStatusOrCallback)
{
    AsyncReadManager* manager = AsyncReadManager::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsRunning());
    EXPECT_STREQ(manager->GetThread().GetName(), "AsyncReadManager");

    char buffer[5] = {};
    AsyncReadCommand polled;
    polled.filePath = CPath("data");
    polled.buffer = buffer;
    polled.offset = 10;
    polled.size = 5;
    manager->Request(&polled);
    WaitDone(polled);
    EXPECT_EQ(polled.GetStatus(), AsyncReadCommand::kStatusCompleted);
    EXPECT_EQ(std::string(buffer, 5), "abcde");

    struct Result
    {
        std::atomic<int> status{-1};
        std::atomic<bool> onManagerThread{false};
        pthread_t manager;
    } result;
    result.manager = manager->GetThread().GetThreadId();
    char large[32] = {};
    AsyncReadCommand called;
    called.filePath = CPath("data");
    called.buffer = large;
    called.size = 30; // beyond the end: a short read fails
    called.userData = &result;
    called.callback = [](AsyncReadCommand* c, int32_t status) {
        Result* r = static_cast<Result*>(c->userData);
        r->onManagerThread = pthread_equal(pthread_self(), r->manager) != 0;
        r->status = status;
    };
    manager->Request(&called);
    while (result.status.load() < 0)
        std::this_thread::yield();
    EXPECT_EQ(result.status.load(), AsyncReadCommand::kStatusFailed);
    EXPECT_TRUE(result.onManagerThread.load());
    EXPECT_EQ(called.GetStatus(), AsyncReadCommand::kStatusInProgress); // the callback took the result
}

TEST_F(AsyncReadFixture, MissingFilesAndSkippedCommandsFail)
{
    OutputCapture capture;
    AsyncReadManager* manager = AsyncReadManager::Get();
    char buffer[4] = {'-', '-', '-', '-'};
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        AsyncReadCommand missing;
        missing.filePath = CPath("missing");
        missing.buffer = buffer;
        missing.size = 4;
        manager->Request(&missing);
        WaitDone(missing);
        EXPECT_EQ(missing.GetStatus(), AsyncReadCommand::kStatusFailed);
    }
    EXPECT_EQ(capture.CountLog("Could not open file " + Path("missing") + " for read"), 2);

    AsyncReadCommand skipped;
    skipped.filePath = CPath("data");
    skipped.buffer = buffer;
    skipped.size = 4;
    skipped.skip = 1;
    manager->Request(&skipped);
    WaitDone(skipped);
    EXPECT_EQ(skipped.GetStatus(), AsyncReadCommand::kStatusFailed);
    EXPECT_EQ(std::string(buffer, 4), "----");
}

struct OrderRecorder
{
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> firstEntered{false};
    std::atomic<bool> release{false};
};

TEST_F(AsyncReadFixture, APriorityCommandOvertakesWaitingNormalCommands)
{
    AsyncReadManager* manager = AsyncReadManager::Get();
    OrderRecorder recorder;
    char buffers[7][2];
    AsyncReadCommand commands[7];
    auto record = [](AsyncReadCommand* c, int32_t) {
        OrderRecorder* r = static_cast<OrderRecorder*>(c->userData);
        int id = static_cast<int>(c->offset);
        if (id == 0)
        {
            r->firstEntered = true;
            while (!r->release.load())
                std::this_thread::yield();
        }
        std::lock_guard<std::mutex> lock(r->mutex);
        r->order.push_back(id);
    };
    for (int i = 0; i < 7; ++i)
    {
        commands[i].filePath = CPath("data");
        commands[i].buffer = buffers[i];
        commands[i].offset = static_cast<uint64_t>(i);
        commands[i].size = 2;
        commands[i].userData = &recorder;
        commands[i].callback = record;
    }
    commands[6].priority = 1;
    manager->Request(&commands[0]);
    while (!recorder.firstEntered.load())
        std::this_thread::yield();
    for (int i = 1; i < 7; ++i)
        manager->Request(&commands[i]);
    recorder.release = true;
    while (true)
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        if (recorder.order.size() == 7)
            break;
    }
    EXPECT_EQ(recorder.order, (std::vector<int>{0, 6, 1, 2, 3, 4, 5}));
}

TEST_F(AsyncReadFixture, SubReadsStopAtTheFirstShortRange)
{
    AsyncReadManager* manager = AsyncReadManager::Get();
    char a[3] = {}, b[8] = {}, c[3] = {'-', '-', '-'};
    AsyncReadCommand::SubRead ranges[3] = {{a, 0, 3}, {b, 15, 8}, {c, 4, 3}};
    AsyncReadCommand command;
    command.filePath = CPath("data");
    command.subReads = ranges;
    command.subReadCount = 3;
    manager->Request(&command);
    WaitDone(command);
    EXPECT_EQ(command.GetStatus(), AsyncReadCommand::kStatusFailed);
    EXPECT_EQ(std::string(a, 3), "012");
    EXPECT_EQ(std::string(c, 3), "---");

    // The synchronous read follows the same ranges.
    ranges[1].size = 5;
    manager->ReadSynchronous(&command);
    EXPECT_EQ(command.GetStatus(), AsyncReadCommand::kStatusCompleted);
    EXPECT_EQ(std::string(b, 5), "fghij");
    EXPECT_EQ(std::string(c, 3), "456");

    char single[4] = {};
    AsyncReadCommand plain;
    plain.filePath = CPath("data");
    plain.buffer = single;
    plain.offset = 2;
    plain.size = 4;
    manager->ReadSynchronous(&plain);
    EXPECT_EQ(plain.GetStatus(), AsyncReadCommand::kStatusCompleted);
    EXPECT_EQ(std::string(single, 4), "2345");
}

TEST_F(AsyncReadFixture, CacheReusesTheLeastRecentlyUsedSlot)
{
    AsyncReadFileCache cache(kMemFile);
    for (int i = 0; i < 11; ++i)
        WriteText("f" + std::to_string(i), "x");
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(cache.Open(CPath("f" + std::to_string(i))), nullptr);
    // The eleventh file closes the first one.
    ASSERT_NE(cache.Open(CPath("f10")), nullptr);
    EXPECT_EQ(std::string(cache.GetSlotPath(0).c_str()), Path("f10"));
    // The first file comes back in the slot of the oldest stamp (f1's).
    ASSERT_NE(cache.Open(CPath("f0")), nullptr);
    EXPECT_EQ(std::string(cache.GetSlotPath(1).c_str()), Path("f0"));
    // Using a cached file again only refreshes its stamp.
    uint32_t before = cache.GetSlotStamp(2);
    cache.Open(CPath("f2"));
    EXPECT_GT(cache.GetSlotStamp(2), before);
    EXPECT_EQ(std::string(cache.GetSlotPath(2).c_str()), Path("f2"));

    cache.Close(CPath("not-cached"));
    cache.Close(CPath("f2"));
    EXPECT_TRUE(cache.GetSlotPath(2).empty());
    EXPECT_EQ(cache.GetSlotStamp(2), 0u);

    OutputCapture capture;
    EXPECT_EQ(cache.Open(CPath("missing")), nullptr);
    EXPECT_EQ(capture.CountLog("Could not open file " + Path("missing") + " for read"), 1);
}

TEST_F(AsyncReadFixture, CloseCachedFileLetsAFileBeReplaced)
{
    AsyncReadManager* manager = AsyncReadManager::Get();
    char buffer[4] = {};
    AsyncReadCommand command;
    command.filePath = CPath("data");
    command.buffer = buffer;
    command.size = 4;
    manager->ReadSynchronous(&command);
    EXPECT_EQ(std::string(command.filePath.c_str()), std::string(manager->GetSynchronousCache().GetSlotPath(0).c_str()));
    manager->CloseCachedFile(CPath("data"));
    manager->CloseCachedFile(CPath("never-opened"));
    EXPECT_TRUE(manager->GetSynchronousCache().GetSlotPath(0).empty());
    EXPECT_TRUE(WriteBytesToFile("WXYZ", 4, CPath("data")));
    manager->ReadSynchronous(&command);
    EXPECT_EQ(std::string(buffer, 4), "WXYZ");
}

TEST_F(TempFolderFixture, CommandsLeftAtShutdownFailInsteadOfHanging)
{
    AsyncReadCommand commands[3];
    std::atomic<int> callbacks{0};
    {
        AsyncReadManager idle; // never started: nothing serves its queue
        for (AsyncReadCommand& c : commands)
        {
            c.filePath = CPath("whatever");
            idle.Request(&c);
            EXPECT_EQ(c.GetStatus(), AsyncReadCommand::kStatusInProgress);
        }
        commands[2].userData = &callbacks;
        commands[2].callback = [](AsyncReadCommand* c, int32_t status) {
            if (status == AsyncReadCommand::kStatusFailed)
                static_cast<std::atomic<int>*>(c->userData)->fetch_add(1);
        };
    }
    EXPECT_EQ(commands[0].GetStatus(), AsyncReadCommand::kStatusFailed);
    EXPECT_EQ(commands[1].GetStatus(), AsyncReadCommand::kStatusFailed);
    EXPECT_EQ(callbacks.load(), 1);
}

// A binary writer and reader with the stream rules of the serialised form.
struct BinaryWriter
{
    std::vector<uint8_t> bytes;
    void Transfer(core::string& s, const char*)
    {
        uint32_t n = static_cast<uint32_t>(s.size());
        Raw(&n, 4);
        Raw(s.c_str(), n);
    }
    void Transfer(uint64_t& v, const char*) { Raw(&v, 8); }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Raw(const void* p, size_t n) { bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
};
struct BinaryReader
{
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
    void Transfer(core::string& s, const char*)
    {
        uint32_t n;
        Raw(&n, 4);
        s.assign(reinterpret_cast<const char*>(&bytes[position]), n);
        position += n;
    }
    void Transfer(uint64_t& v, const char*) { Raw(&v, 8); }
    void Align() { position = (position + 3) & ~size_t(3); }
    void Raw(void* p, size_t n)
    {
        std::memcpy(p, &bytes[position], n);
        position += n;
    }
};
struct FieldRecorder
{
    std::vector<std::string> fields;
    void Transfer(core::string&, const char* name) { fields.push_back(std::string("string ") + name); }
    void Transfer(uint64_t&, const char* name) { fields.push_back(std::string("UInt64 ") + name); }
    void Align() { fields.back() += " (align)"; }
};

TEST(StreamedResourceTests, TransferWritesSourceAlignOffsetAndSize)
{
    StreamedResource resource;
    resource.m_Source = "clips";
    resource.m_Offset = 0x1122334455667788ull;
    resource.m_Size = 42;
    BinaryWriter writer;
    resource.Transfer(writer);
    ASSERT_EQ(writer.bytes.size(), 4u + 5u + 3u + 16u);
    EXPECT_EQ(writer.bytes[0], 5);
    EXPECT_EQ(std::string(writer.bytes.begin() + 4, writer.bytes.begin() + 9), "clips");
    EXPECT_EQ(writer.bytes[9] | writer.bytes[10] | writer.bytes[11], 0);
    EXPECT_EQ(writer.bytes[12], 0x88);

    StreamedResource copy;
    BinaryReader reader{writer.bytes};
    copy.Transfer(reader);
    EXPECT_STREQ(copy.m_Source.c_str(), "clips");
    EXPECT_EQ(copy.m_Offset, resource.m_Offset);
    EXPECT_EQ(copy.m_Size, 42u);

    FieldRecorder recorder;
    resource.Transfer(recorder);
    EXPECT_EQ(recorder.fields, (std::vector<std::string>{"string m_Source (align)", "UInt64 m_Offset", "UInt64 m_Size"}));
}

} // namespace
