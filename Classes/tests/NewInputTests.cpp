// The new input system's devices: event layouts, touch ids, the key map and controller events.
#include <gtest/gtest.h>

#include <cstring>

#include "Classes/NewInputBackend.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/MotionDevices.h"

using namespace iphone::NewInput;

namespace
{
std::vector<std::vector<uint8_t>> Drain()
{
    std::vector<std::vector<uint8_t>> events;
    DrainInputEvents(
        [](const NativeInputEventHeader* e, void* user) {
            auto* out = static_cast<std::vector<std::vector<uint8_t>>*>(user);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(e);
            out->emplace_back(b, b + e->sizeInBytes);
        },
        &events);
    return events;
}
template <typename T> T At(const std::vector<uint8_t>& e, size_t offset)
{
    T v{};
    std::memcpy(&v, e.data() + offset, sizeof(T));
    return v;
}

TEST(NewInputEvents, LayoutsBySizeAndFormat)
{
    struct Case
    {
        uint32_t format;
        size_t size;
    } cases[] = {{kFormatTouch, 60}, {kFormatPen, 60}, {kFormatKeys, 40}, {kFormatGameController, 108},
                 {kFormatAccelerometer, 36}, {kFormatGyroscope, 36}, {kFormatGravity, 36},
                 {kFormatLinearAcceleration, 36}, {kFormatAttitude, 40}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> e = MakeStateEvent(c.format, 7);
        ASSERT_EQ(e.size(), c.size);
        EXPECT_EQ(At<uint32_t>(e, 0), 0x53544154u); // "STAT"
        EXPECT_EQ(At<uint16_t>(e, 4), c.size);
        EXPECT_EQ(At<uint16_t>(e, 6), 7);
        EXPECT_EQ(At<uint32_t>(e, 20), c.format);
    }
    EXPECT_EQ(kFormatTouch, 0x544F5543u);
    EXPECT_TRUE(MakeStateEvent(0x12345678u, 1).empty());

    EXPECT_EQ(KeyIndexForCode('a'), 15);
    EXPECT_EQ(KeyIndexForCode('z'), 40);
    EXPECT_EQ(KeyIndexForCode('1'), 41);
    EXPECT_EQ(KeyIndexForCode(276), 61);
    EXPECT_EQ(KeyIndexForCode(310), 57);
    EXPECT_EQ(KeyIndexForCode(300), 0);
    EXPECT_EQ(DeviceDescription("iOSGameController", "Pad \"X\"", 1),
              "{\"interface\":\"iOS\",\"type\":\"iOSGameController\",\"product\":\"Pad \\\"X\\\"\",\"manufacturer\":\"\","
              "\"serial\":\"\",\"version\":\"\",\"capabilities\":\"{\\\"controllerType\\\":1}\"}");
}

class NewInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::SetControllerFramework(&framework);
        ASSERT_TRUE(backend.Initialize());
        Drain();
    }
    void TearDown() override
    {
        backend.Shutdown();
        host::SetControllerFramework(nullptr);
        Drain();
    }
    host::HostTouch Touch(uint64_t serial, int phase)
    {
        host::HostTouch t;
        t.serial = serial;
        t.phase = phase;
        return t;
    }
    host::ControllerFramework framework;
    Backend backend;
};

TEST_F(NewInputTest, TouchIdsAreAllocatedAndFreed)
{
    host::HostTouch a = Touch(10, host::kTouchBegan), b = Touch(11, host::kTouchMoved), c = Touch(12, host::kTouchEnded);
    backend.HandleTouches({&a, &b, &c});
    auto events = Drain();
    ASSERT_EQ(events.size(), 2u); // the never-allocated end sends nothing
    EXPECT_EQ(At<int32_t>(events[0], 24), 1);
    EXPECT_EQ(events[0][24 + 32], 1); // began
    EXPECT_EQ(At<int32_t>(events[1], 24), 2);
    EXPECT_EQ(events[1][24 + 32], 1); // a move never seen as began is sent as began
    a.phase = host::kTouchStationary;
    b.phase = host::kTouchCancelled;
    backend.HandleTouches({&a, &b});
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0][24 + 32], 2);
    EXPECT_EQ(At<int32_t>(events[1], 24), 2);
    EXPECT_EQ(events[1][24 + 32], 4);
    EXPECT_EQ(At<uint16_t>(events[1], 6), backend.TouchscreenDeviceId());
}

TEST_F(NewInputTest, KeysSetBitsAndCommandsSendText)
{
    backend.SetKeyState('a', true);
    backend.SetKeyState(311, true); // ignored
    backend.SetKeyState(300, true); // unmapped: bit 0
    auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0][24 + 15 / 8], 1 << (15 % 8));
    EXPECT_EQ(events[1][24] & 1, 1);
    backend.SendKeyCommandText(u"hi");
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(At<uint32_t>(events[0], 0), 0x54455854u);
    EXPECT_EQ(At<uint32_t>(events[1], 20), static_cast<uint32_t>('i'));
}

TEST_F(NewInputTest, ControllerValuesPauseAndRemoval)
{
    host::GameController pad;
    framework.controllers = {&pad};
    framework.NotifyConnected();
    EXPECT_EQ(backend.ControllerCount(), 1u);
    Drain();
    pad.profile.buttonA = {true, 0.5f};
    pad.valueChangedHandler(&pad, &pad.profile.buttonA);
    pad.profile.rightThumbstick = {0.25f, -0.5f};
    pad.valueChangedHandler(&pad, &pad.profile.rightThumbstick);
    pad.pauseHandler(&pad);
    auto events = Drain();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(At<uint32_t>(events[0], 24), 1u << 12);
    EXPECT_EQ(At<float>(events[0], 28 + 4 * 12), 0.5f);
    EXPECT_EQ(At<float>(events[1], 24 + 68 + 8), 0.25f);
    EXPECT_EQ(At<float>(events[1], 24 + 68 + 12), -0.5f); // y is not negated
    EXPECT_TRUE(At<uint32_t>(events[2], 24) & (1u << 14));
    EXPECT_FALSE(At<uint32_t>(events[3], 24) & (1u << 14));
    EXPECT_EQ(At<double>(events[2], 12), At<double>(events[3], 12));

    framework.controllers.clear();
    framework.NotifyDisconnected();
    EXPECT_EQ(backend.ControllerCount(), 0u);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(At<uint32_t>(events[0], 0), 0x4452454Du); // "DREM"
}

TEST(NewInputSensors, SampleRateRefusesBadBuffersAndZero)
{
    host::MotionManager m;
    m.accelerometerAvailable = true;
    InitializeNativeInputSystem();
    {
        SensorDevice d(SensorDevice::kAccelerometer, &m);
        float f = 50.0f;
        EXPECT_EQ(d.IOCTL(kInputDeviceSetSampleFrequency, &f, 4), 1);
        EXPECT_DOUBLE_EQ(m.accelerometerUpdateInterval, 1.0 / 50.0);
        EXPECT_EQ(d.IOCTL(kInputDeviceSetSampleFrequency, &f, 8), -1);
        f = 0.0f;
        EXPECT_EQ(d.IOCTL(kInputDeviceSetSampleFrequency, &f, 4), -1);
        EXPECT_DOUBLE_EQ(m.accelerometerUpdateInterval, 1.0 / 50.0);
        uint8_t on = 9;
        EXPECT_EQ(d.IOCTL(kInputDeviceEnable, nullptr, 0), 1);
        EXPECT_EQ(d.IOCTL(kInputDeviceQueryEnabled, &on, 1), 1);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(d.IOCTL(0x11111111u, nullptr, 0), -1);
    }
    ShutdownNativeInputSystem();
    Drain();
}
} // namespace
