#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Input/tests/InputTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
std::vector<std::string> g_Console;
bool RecordConsole(int32_t, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    g_Console.push_back(line);
    return false;
}
bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}

struct ConsoleRecorder
{
    ConsoleRecorder()
    {
        g_Console.clear();
        SetConsoleHook(&RecordConsole);
    }
    ~ConsoleRecorder() { SetConsoleHook(&QuietConsole); }
};

class InputDeviceRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { Thread::SetMainThread(); }
};

struct Device : InputDeviceCallbacks
{
    explicit Device(bool polling) : polling(polling) {}
    int64_t IOCTL(uint32_t code, void*, int32_t) override { return code == kInputDeviceEnable ? 1 : -1; }
    void Update() override { updates.fetch_add(1); }
    bool NeedsPolling() override { return polling; }
    bool polling;
    std::atomic<int> updates{0};
};

std::vector<uint8_t> MakeEvent(uint32_t type, uint32_t size, uint16_t device)
{
    std::vector<uint8_t> e(size, 0);
    NativeInputEventHeader h{type, static_cast<uint16_t>(size), device, 0, 1.5};
    std::memcpy(e.data(), &h, sizeof(h) < size ? sizeof(h) : size);
    if (size >= 4 && size < sizeof(h))
        std::memcpy(e.data() + 4, &h.sizeInBytes, 2);
    return e;
}

struct Collected
{
    std::vector<std::vector<uint8_t> > events;
};
void Collect(const NativeInputEventHeader* e, void* user)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(e);
    static_cast<Collected*>(user)->events.emplace_back(p, p + e->sizeInBytes);
}
}

TEST_F(InputDeviceRegistryTest, DeviceIdsAreHandedOutOnceAndNeverReused)
{
    InputDeviceRegistry r;
    EXPECT_EQ(r.RegisterDevice(core::string("Gamepad"), nullptr), 1u);
    EXPECT_EQ(r.RegisterDevice(core::string("Keyboard"), nullptr), 2u);
    r.RemoveDevice(1, 0.0);
    EXPECT_EQ(r.RegisterDevice(core::string("Mouse"), nullptr), 3u);
    EXPECT_EQ(r.GetDeviceCount(), 3u); // the removed device's record stays
    EXPECT_STREQ(r.GetDevice(2).descriptor.c_str(), "Mouse");
}

TEST_F(InputDeviceRegistryTest, RegistrationsEndAt65535)
{
    InputDeviceRegistry r;
    for (int i = 1; i <= 65535; ++i)
        ASSERT_EQ(r.RegisterDevice(core::string("d"), nullptr), static_cast<uint32_t>(i));
    ConsoleRecorder console;
    EXPECT_EQ(r.RegisterDevice(core::string("Late device"), nullptr), 0u);
    EXPECT_EQ(r.RegisterDevice(core::string("Later"), nullptr), 0u);
    ASSERT_EQ(g_Console.size(), 2u);
    EXPECT_EQ(g_Console[0],
              "Couldn't register input device (Late device); exceeded maximum number of device registrations (65535)\n");
    EXPECT_EQ(r.GetDeviceCount(), 65535u);
}

TEST_F(InputDeviceRegistryTest, EventSizesAcceptedAndRefused)
{
    struct Case
    {
        uint32_t type, size;
        bool queued;
    };
    const Case cases[] = {
        {kInputEventText, 7, false},
        {kInputEventText, 8, false},   // too short to hold the header it is stamped through
        {kInputEventText, 20, true},
        {kInputEventText, 1024, true},
        {kInputEventText, 1025, false},
        {kInputEventState, 1024, true},
    };
    for (const Case& c : cases)
    {
        InputDeviceRegistry r;
        r.RegisterDevice(core::string("d"), nullptr);
        std::vector<uint8_t> e = MakeEvent(c.type, c.size, 1);
        EXPECT_EQ(r.QueueEvent(e.data()), c.queued) << c.size;
        EXPECT_EQ(r.GetMainThreadEventCount(), c.queued ? 1 : 0);
    }
}

TEST_F(InputDeviceRegistryTest, LargeStateEventIsSplitIntoDeltas)
{
    InputDeviceRegistry r;
    r.RegisterDevice(core::string("Sensor"), nullptr);
    std::vector<uint8_t> e = MakeEvent(kInputEventState, 2024, 1);
    const uint32_t format = MakeFourCC('A', 'C', 'C', 'L');
    std::memcpy(e.data() + 20, &format, 4);
    for (uint32_t i = 0; i < 2000; ++i)
        e[24 + i] = static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(r.QueueEvent(e.data()));

    Collected got;
    EXPECT_EQ(r.DrainEvents(&Collect, &got), 3u);
    ASSERT_EQ(got.events.size(), 3u);
    const uint32_t chunks[3] = {996, 996, 8};
    std::vector<uint8_t> rebuilt(2000);
    for (int k = 0; k < 3; ++k)
    {
        const std::vector<uint8_t>& d = got.events[k];
        NativeInputEventHeader h;
        std::memcpy(&h, d.data(), sizeof(h));
        EXPECT_EQ(h.type, static_cast<uint32_t>(kInputEventDelta));
        EXPECT_EQ(h.sizeInBytes, 28 + chunks[k]);
        EXPECT_EQ(h.deviceId, 1);
        EXPECT_EQ(double{h.time}, 1.5); // copied: a packed field takes no reference
        EXPECT_EQ(h.eventId, got.events.size() > 0 ? static_cast<uint32_t>(k) + 1 : 0u);
        uint32_t f, offset;
        std::memcpy(&f, d.data() + 20, 4);
        std::memcpy(&offset, d.data() + 24, 4);
        EXPECT_EQ(f, format);
        EXPECT_EQ(offset, 996u * k);
        std::memcpy(rebuilt.data() + offset, d.data() + 28, chunks[k]);
    }
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), e.begin() + 24));
}

TEST_F(InputDeviceRegistryTest, MainThreadEventsPackedAtFourByteAlignedPositions)
{
    InputDeviceRegistry r;
    r.RegisterDevice(core::string("d"), nullptr);
    std::vector<uint8_t> e = MakeEvent(kInputEventText, 22, 1);
    EXPECT_TRUE(r.QueueEvent(e.data()));
    EXPECT_TRUE(r.QueueEvent(e.data()));
    EXPECT_EQ(r.GetWritePosition(), 24 + 22);
    uint16_t size;
    std::memcpy(&size, r.GetMainThreadBuffer() + 24 + 4, 2);
    EXPECT_EQ(size, 22);
    uint32_t id0, id1;
    std::memcpy(&id0, r.GetMainThreadBuffer() + 8, 4);
    std::memcpy(&id1, r.GetMainThreadBuffer() + 24 + 8, 4);
    EXPECT_EQ(id1, id0 + 1);
    EXPECT_EQ(r.GetMainThreadBufferSize(), 8192u);
}

TEST_F(InputDeviceRegistryTest, DeviceAndTextEventsOnlyForKnownIds)
{
    InputDeviceRegistry r;
    r.RegisterDevice(core::string("a"), nullptr);
    r.QueueDeviceEvent(kInputEventDeviceRemoved, 0, 1.0);
    r.QueueDeviceEvent(kInputEventDeviceRemoved, 2, 1.0);
    EXPECT_EQ(r.GetMainThreadEventCount(), 0);
    r.RemoveDevice(1, 2.0);
    r.QueueTextEvent(kInputEventText, 1, 'x', 3.0);
    r.QueueDeviceEvent(kInputEventDeviceRemoved, 1, -1.0); // now
    Collected got;
    r.DrainEvents(&Collect, &got);
    ASSERT_EQ(got.events.size(), 3u);
    NativeInputEventHeader h;
    std::memcpy(&h, got.events[0].data(), sizeof(h));
    EXPECT_EQ(h.type, static_cast<uint32_t>(kInputEventDeviceRemoved));
    EXPECT_EQ(h.sizeInBytes, 20);
    EXPECT_EQ(double{h.time}, 2.0);
    std::memcpy(&h, got.events[1].data(), sizeof(h));
    uint32_t ch;
    std::memcpy(&ch, got.events[1].data() + 20, 4);
    EXPECT_EQ(h.sizeInBytes, 24);
    EXPECT_EQ(ch, static_cast<uint32_t>('x'));
    std::memcpy(&h, got.events[2].data(), sizeof(h));
    EXPECT_GE(double{h.time}, 0.0);
}

TEST_F(InputDeviceRegistryTest, OtherThreadsQueueThroughTheRingUntilItIsFull)
{
    InputDeviceRegistry r;
    r.RegisterDevice(core::string("d"), nullptr);
    int accepted = 0, refused = 0;
    std::thread t([&] {
        std::vector<uint8_t> e = MakeEvent(kInputEventText, 100, 1);
        for (int i = 0; i < 200; ++i)
            (r.QueueEvent(e.data()) ? accepted : refused)++;
    });
    t.join();
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0); // 8 KiB hold fewer than 200 events of 100 bytes
    EXPECT_EQ(r.GetRingEventCount(), accepted);
    EXPECT_EQ(r.GetMainThreadEventCount(), 0);
    Collected got;
    EXPECT_EQ(r.DrainEvents(&Collect, &got), static_cast<size_t>(accepted));
    EXPECT_EQ(r.GetRingEventCount(), 0);
    // Event IDs rise by one across every queued event.
    for (size_t i = 1; i < got.events.size(); ++i)
    {
        uint32_t a, b;
        std::memcpy(&a, got.events[i - 1].data() + 8, 4);
        std::memcpy(&b, got.events[i].data() + 8, 4);
        EXPECT_EQ(b, a + 1);
    }
}

TEST_F(InputDeviceRegistryTest, UndrainedMainThreadBufferIsCappedDroppingOldest)
{
    InputDeviceRegistry r;
    r.RegisterDevice(core::string("Sensor"), nullptr);
    CapturedLog().clear();
    std::vector<uint8_t> e = MakeEvent(kInputEventState, 124, 1);
    const int kEvents = 10000; // about 1.2 MB at 124 bytes each
    for (int i = 0; i < kEvents; ++i)
    {
        const uint32_t seq = static_cast<uint32_t>(i);
        std::memcpy(e.data() + 24, &seq, 4);
        ASSERT_TRUE(r.QueueEvent(e.data()));
    }
    EXPECT_LE(r.GetMainThreadBufferSize(), InputDeviceRegistry::kMaxMainThreadBufferSize);
    EXPECT_GT(r.GetDroppedEventCount(), 0);
    EXPECT_EQ(r.GetMainThreadEventCount() + r.GetDroppedEventCount(), kEvents);
    EXPECT_TRUE(LogContains("Input event buffer is full"));

    Collected got;
    r.DrainEvents(&Collect, &got);
    ASSERT_FALSE(got.events.empty());
    uint32_t last;
    std::memcpy(&last, got.events.back().data() + 24, 4);
    EXPECT_EQ(last, static_cast<uint32_t>(kEvents - 1)); // the newest events were kept
    for (size_t i = 1; i < got.events.size(); ++i)
    {
        uint32_t a, b;
        std::memcpy(&a, got.events[i - 1].data() + 24, 4);
        std::memcpy(&b, got.events[i].data() + 24, 4);
        ASSERT_EQ(b, a + 1);
    }
    EXPECT_EQ(r.GetMainThreadEventCount(), 0);
}

TEST_F(InputDeviceRegistryTest, OnlyDevicesThatAskArePolled)
{
    Device polled(true), listed(false);
    {
        InputDeviceRegistry r;
        ConsoleRecorder console;
        r.Initialize();
        ASSERT_EQ(g_Console.size(), 1u);
        EXPECT_EQ(g_Console[0], "New input system (experimental) initialized\n");
        r.RegisterDevice(core::string("plain"), nullptr);
        r.RegisterDevice(core::string("listed"), &listed);
        EXPECT_FALSE(r.IsPollingThreadStarted());
        r.RegisterDevice(core::string("polled"), &polled);
        EXPECT_TRUE(r.IsPollingThreadStarted());
        EXPECT_EQ(r.GetPolledDeviceCount(), 2u);
        while (polled.updates.load() < 3)
            std::this_thread::yield();
        r.RemoveDevice(3, 0.0);
        EXPECT_EQ(r.GetPolledDeviceCount(), 1u);
        const int after = polled.updates.load();
        r.Shutdown();
        EXPECT_TRUE(r.IsShutDown());
        EXPECT_FALSE(r.IsPollingThreadStarted());
        EXPECT_LE(polled.updates.load(), after + 1);
    }
    EXPECT_EQ(listed.updates.load(), 0);
}

TEST(WriterPreferringRWLock, ReadersShareWritersExclude)
{
    WriterPreferringRWLock lock;
    int64_t value = 0;
    std::atomic<bool> broken{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i)
            {
                if ((i + t) % 4 == 0)
                {
                    lock.WriteLock();
                    const int64_t v = value;
                    value = v + 1;
                    lock.WriteUnlock();
                }
                else
                {
                    lock.ReadLock();
                    const int64_t a = value;
                    const int64_t b = value;
                    if (a != b)
                        broken = true;
                    lock.ReadUnlock();
                }
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_FALSE(broken.load());
    EXPECT_EQ(value, 4 * 5000);
    EXPECT_EQ(lock.GetCounter(), 0u);
}
