// The legacy input's sensors and controllers: vector rotation, the accelerometer start and queue,
// and the controller poll with fake extended and standard profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "Classes/HostInterface.h"
#include "Classes/SensorsAndControllers.h"
#include "Classes/TouchInput.h"
#include "platform/host/MotionDevices.h"

namespace
{
struct FakeEngine
{
    std::map<std::string, int> codes;
    std::vector<std::pair<int, bool>> keys;
    std::map<std::pair<int, int>, float> axes;
};
FakeEngine* g_Engine = nullptr;

class SensorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSensorsAndControllersForTests();
        g_Engine = &engine;
        PlayerEntryPoints p;
        p.keyCodeForName = [](const char* name) {
            auto& codes = g_Engine->codes;
            auto it = codes.find(name);
            if (it != codes.end())
                return it->second;
            const int code = 1000 + static_cast<int>(codes.size());
            codes[name] = code;
            return code;
        };
        p.setLegacyKeyState = [](int code, bool pressed) { g_Engine->keys.push_back({code, pressed}); };
        p.setJoystickAxis = [](int j, int axis, float v) { g_Engine->axes[{j, axis}] = v; };
        SetPlayerEntryPoints(p);
        host::SetControllerFramework(&framework);
    }
    void TearDown() override
    {
        host::SetControllerFramework(nullptr);
        host::SetMotionManagerFactory(nullptr);
        ResetSensorsAndControllersForTests();
        SetPlayerEntryPoints(PlayerEntryPoints());
        g_Engine = nullptr;
    }
    int Code(const std::string& name) { return engine.codes.at(name); }
    bool Pressed(const std::string& name)
    {
        auto it = engine.codes.find(name);
        if (it == engine.codes.end())
            return false;
        bool down = false;
        for (auto& [code, pressed] : engine.keys)
            if (code == it->second)
                down = pressed;
        return down;
    }

    FakeEngine engine;
    host::ControllerFramework framework;
};

TEST(SensorRotation, ByContentOrientation)
{
    struct Case
    {
        int orientation;
        float x, y;
    } cases[] = {{1, 1, 2}, {2, -1, -2}, {3, -2, 1}, {4, 2, -1}, {0, 1, 2}, {5, 1, 2}};
    for (const Case& c : cases)
    {
        float x = 1, y = 2;
        RotateSensorVector(c.orientation, x, y);
        EXPECT_EQ(x, c.x) << c.orientation;
        EXPECT_EQ(y, c.y) << c.orientation;
    }
    float q[4] = {0, 0, 0, 1};
    RotateAttitude(2, q);
    EXPECT_EQ(q[2], 1.0f);
    EXPECT_EQ(q[3], 0.0f);
    float gravityDown[3] = {0, 0, -1}, a[4];
    AttitudeFromGravity(gravityDown, a);
    EXPECT_EQ(a[3], 1.0f);
    float gravityUp[3] = {0, 0, 2};
    AttitudeFromGravity(gravityUp, a);
    EXPECT_EQ(a[2], 1.0f);
    EXPECT_EQ(a[3], 0.0f);
}

TEST_F(SensorsTest, AccelerometerStartsByFrequencyAndQueuesRotatedSamples)
{
    host::SetMotionManagerFactory([] {
        auto m = std::make_unique<host::MotionManager>();
        m->accelerometerAvailable = true;
        m->hasAccelerometerData = true;
        m->acceleration = {1, 0, -0.5};
        m->accelerometerTimestamp = 3.0;
        return m;
    });
    InputStartSettings off;
    off.accelerometerFrequency = 0;
    VivovStartInput(off);
    EXPECT_FALSE(VivovMotionManager()->accelerometerActive);
    VivovUpdateSensorsAndControllers(3);
    EXPECT_TRUE(VivovAccelerationQueue().empty());

    ResetSensorsAndControllersForTests();
    InputStartSettings on;
    on.accelerometerFrequency = 50;
    VivovStartInput(on);
    EXPECT_DOUBLE_EQ(VivovMotionManager()->accelerometerUpdateInterval, 0.02);
    VivovUpdateSensorsAndControllers(3); // landscape left: (1, 0) reads (0, 1)
    float last[3];
    VivovLastAcceleration(last);
    EXPECT_EQ(last[0], 0.0f);
    EXPECT_EQ(last[1], 1.0f);
    EXPECT_EQ(last[2], -0.5f);
    // Without the gyroscope-at-start flag the attitude stays the identity, turned by the orientation.
    EXPECT_FLOAT_EQ(VivovSensorValues().attitude[2], 0.70710677f);
}

TEST_F(SensorsTest, ExtendedProfilePollMapsButtonsAndAxes)
{
    host::GameController pad;
    pad.vendorName = "Pad Co";
    pad.attachedToDevice = true;
    pad.profile.buttonA = {true, 1.0f};
    pad.profile.leftTrigger = {false, 0.25f};
    pad.profile.leftThumbstick = {0.5f, 0.75f};
    pad.profile.namedButtons["buttonMenu"] = {true, 1.0f};
    framework.controllers = {&pad};
    VivovPollControllers();
    EXPECT_TRUE(Pressed("joystick 1 button 14"));
    EXPECT_TRUE(Pressed("joystick button 14"));
    EXPECT_TRUE(Pressed("joystick 1 button 16")); // the menu button on 13 or later
    EXPECT_EQ((engine.axes[{1, 10}]), 0.25f);
    EXPECT_EQ((engine.axes[{1, 0}]), 0.5f);
    EXPECT_EQ((engine.axes[{1, 1}]), -0.75f);
    EXPECT_EQ(VivovJoystickNames(), (std::vector<std::string>{"[extended,wired] joystick 1 by Pad Co"}));

    // Held: released and pressed again in the next poll; let go: released.
    engine.keys.clear();
    VivovPollControllers();
    const auto release = std::find(engine.keys.begin(), engine.keys.end(), std::make_pair(Code("joystick 1 button 14"), false));
    const auto press = std::find(engine.keys.begin(), engine.keys.end(), std::make_pair(Code("joystick 1 button 14"), true));
    EXPECT_LT(release - engine.keys.begin(), press - engine.keys.begin());
    EXPECT_TRUE(Pressed("joystick 1 button 14"));
    pad.profile.buttonA = {};
    VivovPollControllers();
    EXPECT_FALSE(Pressed("joystick 1 button 14"));
    EXPECT_FALSE(Pressed("joystick button 14"));

    // A pause shows as a press lasting one poll.
    pad.pauseHandler(&pad);
    VivovPollControllers();
    EXPECT_TRUE(Pressed("joystick 1 button 0"));
    VivovPollControllers();
    EXPECT_FALSE(Pressed("joystick 1 button 0"));
}

TEST_F(SensorsTest, StandardProfileAndTheFifthControllersPause)
{
    host::GameController pads[5];
    for (auto& p : pads)
    {
        p.extended = false;
        framework.controllers.push_back(&p);
    }
    pads[0].profile.dpad.x = -1.0f;
    pads[0].profile.dpad.y = 1.0f;
    pads[0].profile.leftTrigger = {true, 1.0f}; // the standard profile has no triggers
    VivovPollControllers();
    EXPECT_EQ((engine.axes[{1, 0}]), -1.0f);
    EXPECT_EQ((engine.axes[{1, 1}]), -1.0f);
    EXPECT_FALSE(Pressed("joystick 1 button 10"));
    pads[4].pauseHandler(&pads[4]);
    VivovPollControllers();
    EXPECT_FALSE(Pressed("joystick 5 button 0"));
}

TEST_F(SensorsTest, WithoutTheFrameworkThePollOnlyReleases)
{
    host::SetControllerFramework(nullptr);
    VivovPollControllers();
    EXPECT_TRUE(engine.keys.empty());
    EXPECT_TRUE(VivovJoystickNames().empty());
}

TEST_F(SensorsTest, MotionProfileWithoutRateEstimatesFromGravity)
{
    host::GameController pad;
    pad.motion = std::make_unique<host::ControllerMotion>();
    pad.motion->hasAttitudeAndRotationRate = std::make_shared<bool>(false);
    pad.motion->gravity = {0, 0, -1};
    framework.controllers = {&pad};
    VivovPollControllers();
    EXPECT_EQ((engine.axes[{1, 27}]), 1.0f);
    EXPECT_EQ((engine.axes[{1, 21}]), 0.0f);
}
} // namespace
