#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
class ThreadedStreamBufferTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeMainThread(); }
};

struct Piece40
{
    uint32_t words[10];
};

std::atomic<int> g_WriterSleeps{0};
void CountWriterSleep(int sleeping)
{
    if (sleeping == 1)
        g_WriterSleeps.fetch_add(1);
}
}

TEST_F(ThreadedStreamBufferTest, RingWrapsAtTheSamePieceOnBothSides)
{
    ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeThreaded, 1024, kMemDefault);
    EXPECT_EQ(b.GetMaxPieceSize(), 512u);

    // 25 pieces fill 0..1000; the 26th would end at 1040 and goes to {0, 40}.
    for (uint32_t i = 0; i < 25; ++i)
    {
        Piece40 p{};
        p.words[0] = i;
        b.WriteValue(p);
        EXPECT_EQ(b.GetWriterPosition(), (i + 1) * 40);
    }
    b.WriteSubmitData();
    for (uint32_t i = 0; i < 25; ++i)
        EXPECT_EQ(b.ReadValue<Piece40>().words[0], i);
    b.ReadReleaseData();

    Piece40 wrapped{};
    wrapped.words[0] = 99;
    b.WriteValue(wrapped);
    b.WriteSubmitData();
    EXPECT_EQ(b.GetWriterPosition(), 40u);
    EXPECT_EQ(b.GetWriterBase(), 1024u);

    EXPECT_EQ(b.ReadValue<Piece40>().words[0], 99u);
    EXPECT_EQ(b.GetReaderPosition(), 40u);
    EXPECT_EQ(b.GetReaderBase(), 1024u);
}

TEST_F(ThreadedStreamBufferTest, WriterOneBufferAheadSleepsUntilReaderReleases)
{
    ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeThreaded, 1024, kMemDefault);
    g_WriterSleeps = 0;
    b.SetWriterWaitCallback(&CountWriterSleep);
    for (uint32_t i = 0; i < 256; ++i)
        b.WriteValue<uint32_t>(i);
    b.WriteSubmitData();

    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        b.WriteValue<uint32_t>(1000);
        b.WriteSubmitData();
        wrote = true;
    });
    while (g_WriterSleeps.load() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(wrote.load());
    EXPECT_TRUE(b.IsWriterWaiting());

    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(b.ReadValue<uint32_t>(), i);
    b.ReadReleaseData();
    writer.join();
    EXPECT_TRUE(wrote.load());
    EXPECT_EQ(b.ReadValue<uint32_t>(), 1000u);
}

// One producer and one consumer over a small ring: pieces of varying sizes and alignments, with
// both sides pausing now and then so that each of them has to sleep. As the render thread does,
// the writer submits well within half a buffer and the reader releases each piece it is done with.
TEST_F(ThreadedStreamBufferTest, ProducerAndConsumerUnderLoad)
{
    ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeThreaded, 4096, kMemDefault);
    constexpr uint32_t kCount = 200000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCount; ++i)
        {
            const uint32_t words = 1 + (i * 7) % 61; // up to 244 bytes
            const uint32_t alignment = (i % 3 == 0) ? 16 : 4;
            b.WriteValue<uint32_t>(words);
            uint32_t* p = static_cast<uint32_t*>(b.GetWritePointer(words * 4, alignment));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            for (uint32_t w = 0; w < words; ++w)
                p[w] = i * 131 + w;
            if (i % 3 == 0)
                b.WriteSubmitData();
            if (i % 50000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        b.WriteSubmitData();
    });

    uint64_t mismatches = 0;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        const uint32_t words = b.ReadValue<uint32_t>();
        if (words != 1 + (i * 7) % 61)
        {
            ++mismatches;
            break;
        }
        const uint32_t alignment = (i % 3 == 0) ? 16 : 4;
        const uint32_t* p = static_cast<const uint32_t*>(b.GetReadPointer(words * 4, alignment));
        for (uint32_t w = 0; w < words; ++w)
            mismatches += p[w] != i * 131 + w;
        b.ReadReleaseData();
        if (i % 70000 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    b.ReadReleaseData();
    producer.join();
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(ThreadedStreamBufferTest, ChunkedTransferAcrossThreads)
{
    ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeThreaded, 1024, kMemDefault);
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    std::thread producer([&] {
        b.WriteChunked(data.data(), 10000, true, 16, 300);
        b.WriteChunked(data.data(), 5001, true, 4, 512);
        b.WriteValue<uint32_t>(0xCAFE);
        b.WriteSubmitData();
    });
    std::vector<uint8_t> got(10000, 0);
    EXPECT_TRUE(b.ReadChunked(got.data(), 10000, true, 16, 300));
    EXPECT_EQ(got, data);
    // A null destination only consumes the data and gives its space back.
    EXPECT_TRUE(b.ReadChunked(nullptr, 5001, true, 4, 512));
    EXPECT_EQ(b.ReadValue<uint32_t>(), 0xCAFEu);
    b.ReadReleaseData();
    producer.join();
}

TEST_F(ThreadedStreamBufferTest, GrowableBufferSizes)
{
    struct Case
    {
        uint32_t initial, fillTo, pieceEnd, expected;
    };
    const Case cases[] = {
        {0, 0, 16, 4096},        // first piece of an empty buffer
        {4096, 4000, 10000, 10000}, // the request exceeds twice the size
        {4096, 4000, 5000, 8192},  // twice the size wins
    };
    for (const Case& c : cases)
    {
        ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeGrowable, c.initial, kMemDefault);
        EXPECT_EQ(b.GetMaxPieceSize(), 0x7FFFFFFFu);
        if (c.fillTo != 0)
            b.GetWritePointer(c.fillTo);
        b.GetWritePointer(c.pieceEnd - c.fillTo);
        EXPECT_EQ(b.GetBufferSize(), c.expected) << c.initial << " " << c.pieceEnd;
        EXPECT_EQ(b.GetDataSize(), c.pieceEnd);
    }
}

TEST_F(ThreadedStreamBufferTest, GrowableRecordingReplaysThroughView)
{
    ThreadedStreamBuffer rec(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    for (uint32_t i = 0; i < 3000; ++i)
        rec.WriteValue<uint64_t>(i * 3);
    rec.WriteSubmitData();
    EXPECT_EQ(rec.GetDataSize(), 24000u);
    EXPECT_EQ(rec.ReadValue<uint64_t>(), 0u); // the same thread can read what it recorded

    ThreadedStreamBuffer view(rec.GetReadBuffer(), rec.GetDataSize());
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(view.ReadValue<uint64_t>(), i * 3);

    rec.ResetWriter();
    EXPECT_EQ(rec.GetDataSize(), 0u);
}

TEST_F(ThreadedStreamBufferTest, ReadOnlyViewReadsExactlyItsData)
{
    uint8_t bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    ThreadedStreamBuffer view(bytes, 100);
    EXPECT_EQ(view.GetMode(), ThreadedStreamBuffer::kModeReadOnly);
    for (int i = 0; i < 25; ++i)
    {
        const uint8_t* p = static_cast<const uint8_t*>(view.GetReadPointer(4));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], i * 4);
    }
    // Past the end nothing can arrive: refused, not a wait forever.
    EXPECT_EQ(view.GetReadPointer(4), nullptr);
    EXPECT_EQ(view.GetReaderPosition(), 100u);
}

TEST_F(ThreadedStreamBufferTest, WakeReaderWithoutSleeperDoesNothing)
{
    ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeThreaded, 256, kMemDefault);
    EXPECT_FALSE(b.IsReaderWaiting());
    b.WakeReader();
    b.WakeWriter();
    // No stray signal was left behind: a read of published data still returns at once, and a
    // read with no data then sleeps until the writer publishes.
    b.WriteValue<uint32_t>(5);
    b.WriteSubmitData();
    EXPECT_EQ(b.ReadValue<uint32_t>(), 5u);
    std::thread writer([&] {
        while (!b.IsReaderWaiting())
            std::this_thread::yield();
        b.WriteValue<uint32_t>(6);
        b.WriteSubmitData();
    });
    EXPECT_EQ(b.ReadValue<uint32_t>(), 6u);
    writer.join();
}

TEST_F(ThreadedStreamBufferTest, ResetDropsBufferAndCallbacks)
{
    ThreadedStreamBuffer b(kMemDefault);
    EXPECT_EQ(b.GetMode(), ThreadedStreamBuffer::kModeReadOnly);
    EXPECT_EQ(b.GetMaxPieceSize(), 0u);
    EXPECT_EQ(b.GetReadBuffer(), nullptr);
    b.Create(ThreadedStreamBuffer::kModeThreaded, 512);
    EXPECT_EQ(b.GetMaxPieceSize(), 256u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetReadBuffer()) % 64, 0u);
    b.Reset();
    EXPECT_EQ(b.GetReadBuffer(), nullptr);
}

namespace
{
std::atomic<int> g_HookCalls{0};
std::atomic<int> g_SpinCalls{0};
std::vector<int> g_ReaderWaits;
void CountHook(ThreadedStreamBuffer*)
{
    g_HookCalls.fetch_add(1);
}
bool SpinWithoutWork()
{
    g_SpinCalls.fetch_add(1);
    return false;
}
void RecordReaderWait(int sleeping)
{
    g_ReaderWaits.push_back(sleeping);
}
}

TEST_F(ThreadedStreamBufferTest, WaitingReaderRunsItsHookSpinAndWaitCallbacks)
{
    ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeThreaded, 256, kMemDefault);
    g_HookCalls = 0;
    g_SpinCalls = 0;
    g_ReaderWaits.clear();
    b.SetReaderHook(&CountHook);
    b.SetReaderSpinCallback(&SpinWithoutWork);
    b.SetReaderWaitCallback(&RecordReaderWait);
    uint32_t got = 0;
    std::thread reader([&] { got = b.ReadValue<uint32_t>(); });
    while (!b.IsReaderWaiting())
        std::this_thread::yield();
    b.WriteValue<uint32_t>(77);
    b.WriteSubmitData();
    reader.join();
    EXPECT_EQ(got, 77u);
    EXPECT_EQ(g_SpinCalls.load(), ThreadedStreamBuffer::kSpinPasses);
    EXPECT_EQ(g_HookCalls.load(), ThreadedStreamBuffer::kSpinPasses + 2); // every pass, then around the sleep
    EXPECT_EQ(g_ReaderWaits, (std::vector<int>{1, 0}));
}
