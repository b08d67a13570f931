// The legacy input's motion sensors and game controllers.
#include "Classes/SensorsAndControllers.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <sys/time.h>

#include "Classes/HostInterface.h"
#include "Classes/NewInputBackend.h"
#include "Classes/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/host/MotionDevices.h"

namespace
{
constexpr int kGenericButtons = 19;
constexpr float kRootHalf = 0.70710677f;

struct GenericEntry
{
    int keyCode = 0;
    bool pressed = false;
};

struct SensorState
{
    SensorValues values;
    bool gyroAtStart = false;
    bool legacyInput = true;
    std::unique_ptr<host::MotionManager> motion;
    // Controllers.
    bool controllersLookedUp = false;
    host::ControllerFramework* framework = nullptr;
    std::set<int> pressedKeys;
    GenericEntry generic[kGenericButtons];
    bool pauseFlags[4] = {false, false, false, false};
    // The gravity-based estimate of controllers without a gyroscope.
    float previousAttitude[4] = {0, 0, 0, 1};
    double previousTime = 0;
    std::unique_ptr<NewInputBackend> newInput;
};
SensorState g_Sensors;

double NowSeconds()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6;
}

void Set3(float out[3], float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void Multiply(const float a[4], const float b[4], float out[4])
{
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

int KeyNamed(const char* format, int a, int b = -1)
{
    char name[64];
    if (b < 0)
        std::snprintf(name, sizeof name, format, a);
    else
        std::snprintf(name, sizeof name, format, a, b);
    return VivovJoystickNameIndex(name);
}

// One button of joystick J: pressed, its value on axis B (unless withAxis is false) and its
// generic entry.
void ReportButton(int joystick, int button, const host::ControllerElement& e, bool withAxis = true)
{
    if (e.pressed)
    {
        const int code = KeyNamed("joystick %d button %d", joystick, button);
        VivovSetKeyState(code, true);
        g_Sensors.pressedKeys.insert(code);
    }
    if (withAxis)
        VivovSetJoystickAxis(joystick, button, e.value);
    if (e.pressed && button >= 0 && button < kGenericButtons)
        g_Sensors.generic[button].pressed = true;
}

void SharedPauseHandler(host::GameController* controller)
{
    host::ControllerFramework* f = g_Sensors.framework;
    if (f == nullptr)
        return;
    for (size_t i = 0; i < f->controllers.size(); ++i)
        if (f->controllers[i] == controller)
        {
            // Only the first four controllers' pauses are reported.
            if (i < 4)
                g_Sensors.pauseFlags[i] = !g_Sensors.pauseFlags[i];
            return;
        }
}

void ReportMotion(int joystick, const host::ControllerMotion& m)
{
    VivovSetJoystickAxis(joystick, 15, static_cast<float>(m.gravity.x));
    VivovSetJoystickAxis(joystick, 16, static_cast<float>(m.gravity.y));
    VivovSetJoystickAxis(joystick, 17, static_cast<float>(m.gravity.z));
    VivovSetJoystickAxis(joystick, 18, static_cast<float>(m.userAcceleration.x));
    VivovSetJoystickAxis(joystick, 19, static_cast<float>(m.userAcceleration.y));
    VivovSetJoystickAxis(joystick, 20, static_cast<float>(m.userAcceleration.z));
    float rate[3] = {static_cast<float>(m.rotationRate.x), static_cast<float>(m.rotationRate.y), static_cast<float>(m.rotationRate.z)};
    float attitude[4] = {static_cast<float>(m.attitude.x), static_cast<float>(m.attitude.y), static_cast<float>(m.attitude.z),
                         static_cast<float>(m.attitude.w)};
    if (m.hasAttitudeAndRotationRate && !*m.hasAttitudeAndRotationRate)
    {
        const float gravity[3] = {static_cast<float>(m.gravity.x), static_cast<float>(m.gravity.y), static_cast<float>(m.gravity.z)};
        AttitudeFromGravity(gravity, attitude);
        // d = previous^-1 * attitude, turned into three angles per second.
        const float* p = g_Sensors.previousAttitude;
        const float n = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3];
        const float inverse[4] = {-p[0] / n, -p[1] / n, -p[2] / n, p[3] / n};
        float d[4];
        Multiply(inverse, attitude, d);
        const float a1 = std::atan2(2 * (d[3] * d[1] + d[0] * d[2]), 1 - 2 * (d[1] * d[1] + d[0] * d[0]));
        const float a2 = std::asin(std::fmax(-1.0f, std::fmin(1.0f, 2 * (d[3] * d[0] - d[1] * d[2]))));
        const float a3 = std::atan2(2 * (d[3] * d[2] + d[0] * d[1]), 1 - 2 * (d[0] * d[0] + d[2] * d[2]));
        const double now = NowSeconds();
        // Angles over the time since the previous estimate (none when no time has passed).
        const double elapsed = now - g_Sensors.previousTime;
        const float scale = elapsed > 0 ? static_cast<float>(1.0 / elapsed) : 0.0f;
        Set3(rate, a1 * scale, a2 * scale, a3 * scale);
        for (int i = 0; i < 4; ++i)
            g_Sensors.previousAttitude[i] = attitude[i];
        g_Sensors.previousTime = now;
    }
    for (int i = 0; i < 3; ++i)
        VivovSetJoystickAxis(joystick, 21 + i, rate[i]);
    for (int i = 0; i < 4; ++i)
        VivovSetJoystickAxis(joystick, 24 + i, attitude[i]);
}
} // namespace

void VivovSetGyroRotationRate(float x, float y, float z) { Set3(g_Sensors.values.rotationRate, x, y, z); }
void VivovSetGyroUnbiasedRotationRate(float x, float y, float z) { Set3(g_Sensors.values.unbiasedRotationRate, x, y, z); }
void VivovSetGravity(float x, float y, float z) { Set3(g_Sensors.values.gravity, x, y, z); }
void VivovSetUserAcceleration(float x, float y, float z) { Set3(g_Sensors.values.userAcceleration, x, y, z); }
void VivovSetAttitude(float x, float y, float z, float w)
{
    float* a = g_Sensors.values.attitude;
    a[0] = x;
    a[1] = y;
    a[2] = z;
    a[3] = w;
}
const SensorValues& VivovSensorValues() { return g_Sensors.values; }

void VivovSetJoystickAxis(int joystick, int axis, float value)
{
    if (GetPlayerEntryPoints().setJoystickAxis)
        GetPlayerEntryPoints().setJoystickAxis(joystick, axis, value);
}

void VivovSetGyroAtStart(bool enabled) { g_Sensors.gyroAtStart = enabled; }
bool VivovGyroAvailable() { return g_Sensors.motion != nullptr && g_Sensors.motion->gyroAvailable; }
bool VivovIsGyroCompassAvailable() { return false; }
bool VivovLegacyInputOn() { return g_Sensors.legacyInput; }

std::vector<std::string> VivovJoystickNames()
{
    std::vector<std::string> names;
    host::ControllerFramework* f = host::LoadControllerFramework();
    if (f == nullptr)
        return names;
    for (size_t i = 0; i < f->controllers.size(); ++i)
    {
        const host::GameController* c = f->controllers[i];
        if (c == nullptr)
        {
            names.push_back("unknown");
            continue;
        }
        const char* connection = c->vendorName.find("Forwarded") != std::string::npos ? "unknown"
                                 : c->attachedToDevice                                ? "wired"
                                                                                      : "wireless";
        char text[256];
        std::snprintf(text, sizeof text, "[%s,%s] joystick %d by %s", c->extended ? "extended" : "basic", connection,
                      static_cast<int>(i + 1), c->vendorName.c_str());
        names.push_back(text);
    }
    return names;
}

void RotateSensorVector(int orientation, float& x, float& y)
{
    const float ox = x, oy = y;
    switch (orientation)
    {
        case 2: x = -ox; y = -oy; break;
        case 3: x = -oy; y = ox; break;
        case 4: x = oy; y = -ox; break;
        default: break;
    }
}

void RotateAttitude(int orientation, float q[4])
{
    float turn[4];
    switch (orientation)
    {
        case 2: turn[0] = 0; turn[1] = 0; turn[2] = 1; turn[3] = 0; break;
        case 3: turn[0] = 0; turn[1] = 0; turn[2] = kRootHalf; turn[3] = -kRootHalf; break;
        case 4: turn[0] = 0; turn[1] = 0; turn[2] = -kRootHalf; turn[3] = -kRootHalf; break;
        default: return;
    }
    float out[4];
    Multiply(q, turn, out);
    for (int i = 0; i < 4; ++i)
        q[i] = out[i];
}

void AttitudeFromGravity(const float gravity[3], float out[4])
{
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
    const float length = std::sqrt(gravity[0] * gravity[0] + gravity[1] * gravity[1] + gravity[2] * gravity[2]);
    if (length < 1.1920929e-7f)
        return;
    const float from[3] = {gravity[0] / length, gravity[1] / length, gravity[2] / length};
    const float to[3] = {0, 0, -1};
    const float dot = from[0] * to[0] + from[1] * to[1] + from[2] * to[2];
    if (dot >= 0.999999f)
        return;
    if (dot < -0.999999f)
    {
        out[0] = 0;
        out[1] = 0;
        out[2] = 1;
        out[3] = 0;
        return;
    }
    float q[4] = {from[1] * to[2] - from[2] * to[1], from[2] * to[0] - from[0] * to[2], from[0] * to[1] - from[1] * to[0], 1 + dot};
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i)
        out[i] = q[i] / n;
}

void VivovStartInput(const InputStartSettings& settings)
{
    if (!settings.disableOldInputManagerSupport)
    {
        // The legacy sensors: the manager, and the accelerometer when this call made it.
        const bool created = g_Sensors.motion == nullptr;
        if (created)
            g_Sensors.motion = host::CreateMotionManager();
        host::MotionManager& m = *g_Sensors.motion;
        if (g_Sensors.gyroAtStart)
        {
            if (m.gyroAvailable)
                m.gyroActive = true;
            if (m.deviceMotionAvailable)
                m.deviceMotionActive = true;
        }
        if (created && m.accelerometerAvailable && settings.accelerometerFrequency >= 1)
        {
            m.accelerometerUpdateInterval = 1.0 / settings.accelerometerFrequency;
            m.accelerometerActive = true;
        }
    }
    if (settings.enableNativePlatformBackendsForNewInputSystem)
    {
        g_Sensors.newInput = std::make_unique<NewInputBackend>();
        if (!g_Sensors.newInput->Initialize())
        {
            PrintConsole("Could not initialize new input system\n");
            g_Sensors.newInput.reset();
        }
    }
    g_Sensors.legacyInput = !settings.disableOldInputManagerSupport;
    VivovSetLegacyInputEnabled(g_Sensors.legacyInput);
    if (g_Sensors.legacyInput)
    {
        VivovResetTouchTable();
        VivovResetAccelerationQueue();
    }
}

void VivovResetInput()
{
    VivovResetTouchTable();
    VivovResetAccelerationQueue();
}

void VivovShutdownInput()
{
    if (g_Sensors.newInput)
    {
        g_Sensors.newInput->Shutdown();
        g_Sensors.newInput.reset();
    }
    if (g_Sensors.legacyInput)
    {
        VivovResetTouchTable();
        VivovResetAccelerationQueue();
        VivovStopDeviceOrientationNotifications();
    }
}

void VivovReleaseMotionManager()
{
    if (!g_Sensors.motion)
        return;
    g_Sensors.motion->gyroActive = false;
    g_Sensors.motion->deviceMotionActive = false;
    g_Sensors.motion->accelerometerActive = false;
    g_Sensors.motion.reset();
}

NewInputBackend* VivovNewInputBackend()
{
    return g_Sensors.newInput.get();
}

void VivovUpdateSensorsAndControllers(int orientation)
{
    // Gyroscope and device motion (zero without data; the attitude the identity).
    host::MotionManager* m = g_Sensors.motion.get();
    float rate[3] = {0, 0, 0}, unbiased[3] = {0, 0, 0}, user[3] = {0, 0, 0}, gravity[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
    if (m != nullptr && m->hasGyroData && m->gyroActive)
        Set3(rate, static_cast<float>(m->rotationRate.x), static_cast<float>(m->rotationRate.y), static_cast<float>(m->rotationRate.z));
    if (m != nullptr && m->hasDeviceMotion && m->deviceMotionActive)
    {
        Set3(unbiased, static_cast<float>(m->motionRotationRate.x), static_cast<float>(m->motionRotationRate.y),
             static_cast<float>(m->motionRotationRate.z));
        Set3(user, static_cast<float>(m->userAcceleration.x), static_cast<float>(m->userAcceleration.y),
             static_cast<float>(m->userAcceleration.z));
        Set3(gravity, static_cast<float>(m->gravity.x), static_cast<float>(m->gravity.y), static_cast<float>(m->gravity.z));
        attitude[0] = static_cast<float>(m->attitude.x);
        attitude[1] = static_cast<float>(m->attitude.y);
        attitude[2] = static_cast<float>(m->attitude.z);
        attitude[3] = static_cast<float>(m->attitude.w);
    }
    for (float* v : {rate, unbiased, user, gravity})
        RotateSensorVector(orientation, v[0], v[1]);
    RotateAttitude(orientation, attitude);
    VivovSetGyroRotationRate(rate[0], rate[1], rate[2]);
    VivovSetGyroUnbiasedRotationRate(unbiased[0], unbiased[1], unbiased[2]);
    VivovSetUserAcceleration(user[0], user[1], user[2]);
    VivovSetGravity(gravity[0], gravity[1], gravity[2]);
    VivovSetAttitude(attitude[0], attitude[1], attitude[2], attitude[3]);

    // The accelerometer's latest sample goes into the queue.
    if (m != nullptr && m->accelerometerActive && m->hasAccelerometerData)
    {
        float x = static_cast<float>(m->acceleration.x), y = static_cast<float>(m->acceleration.y);
        RotateSensorVector(orientation, x, y);
        VivovAddAccelerationSample(x, y, static_cast<float>(m->acceleration.z), m->accelerometerTimestamp);
    }

    if (!g_Sensors.legacyInput)
        return;
    VivovTouchTick();
    if (GetPlayerEntryPoints().inputManagerStep)
        GetPlayerEntryPoints().inputManagerStep();
    VivovPollControllers();
}

void VivovPollControllers()
{
    if (!g_Sensors.controllersLookedUp)
    {
        g_Sensors.controllersLookedUp = true;
        g_Sensors.framework = host::LoadControllerFramework();
        for (int b = 0; b < kGenericButtons; ++b)
            g_Sensors.generic[b].keyCode = KeyNamed("joystick button %d", b);
    }
    for (GenericEntry& e : g_Sensors.generic)
        if (g_Sensors.pressedKeys.count(e.keyCode))
            e.pressed = false;
    for (int code : g_Sensors.pressedKeys)
        VivovSetKeyState(code, false);
    g_Sensors.pressedKeys.clear();

    host::ControllerFramework* f = g_Sensors.framework;
    if (f != nullptr)
    {
        const uint32_t version = GetOSVersionNumber();
        for (size_t i = 0; i < f->controllers.size(); ++i)
        {
            host::GameController* c = f->controllers[i];
            if (c == nullptr)
                continue;
            const int j = static_cast<int>(i + 1);
            if (!c->pauseHandler)
                c->pauseHandler = &SharedPauseHandler;
            const host::ControllerProfile& p = c->profile;
            // The buttons both profiles have: the pad, the four face buttons and the shoulders.
            auto reportCommonButtons = [&] {
                ReportButton(j, 4, p.dpad.up);
                ReportButton(j, 5, p.dpad.right);
                ReportButton(j, 6, p.dpad.down);
                ReportButton(j, 7, p.dpad.left);
                ReportButton(j, 14, p.buttonA);
                ReportButton(j, 13, p.buttonB);
                ReportButton(j, 12, p.buttonY);
                ReportButton(j, 15, p.buttonX);
                ReportButton(j, 8, p.leftShoulder);
                ReportButton(j, 9, p.rightShoulder);
            };
            if (c->extended)
            {
                reportCommonButtons();
                ReportButton(j, 10, p.leftTrigger);
                ReportButton(j, 11, p.rightTrigger);
                auto named = [&](const char* key, int button) {
                    auto it = p.namedButtons.find(key);
                    if (it != p.namedButtons.end())
                        ReportButton(j, button, it->second);
                };
                if (version >= 120100)
                {
                    named("leftThumbstickButton", 17);
                    named("rightThumbstickButton", 18);
                }
                if (version >= 130000)
                {
                    named("buttonMenu", 16);
                    named("buttonOptions", 0);
                }
                VivovSetJoystickAxis(j, 0, p.leftThumbstick.x);
                VivovSetJoystickAxis(j, 1, -p.leftThumbstick.y);
                VivovSetJoystickAxis(j, 2, p.rightThumbstick.x);
                VivovSetJoystickAxis(j, 3, -p.rightThumbstick.y);
            }
            else
            {
                VivovSetJoystickAxis(j, 0, p.dpad.x);
                VivovSetJoystickAxis(j, 1, -p.dpad.y);
                reportCommonButtons();
            }
            if (c->motion)
                ReportMotion(j, *c->motion);
            // A pause shows as a press lasting one poll.
            host::ControllerElement pause;
            if (i < 4)
            {
                pause.pressed = g_Sensors.pauseFlags[i];
                g_Sensors.pauseFlags[i] = false;
            }
            ReportButton(j, 0, pause, false);
        }
    }
    for (GenericEntry& e : g_Sensors.generic)
        if (e.pressed)
        {
            VivovSetKeyState(e.keyCode, true);
            g_Sensors.pressedKeys.insert(e.keyCode);
        }
}

host::MotionManager* VivovMotionManager()
{
    return g_Sensors.motion.get();
}

void ResetSensorsAndControllersForTests()
{
    if (g_Sensors.newInput)
        g_Sensors.newInput->Shutdown();
    g_Sensors.newInput.reset();
    g_Sensors = SensorState();
}
