#pragma once
// The legacy input's sensors and game controllers: input start-up, reset and shutdown, the motion
// manager's values read once per frame (rotated by the content orientation), the accelerometer
// samples, and the controller poll that turns buttons into "joystick %d button %d" keys and sticks
// and motion into joystick axes. The new input system's backend is started from here too. Main
// thread only.

#include <string>
#include <vector>

namespace host
{
class GameController;
class MotionManager;
} // namespace host

// What the input start-up reads from the player settings.
struct InputStartSettings
{
    bool disableOldInputManagerSupport = false;
    bool enableNativePlatformBackendsForNewInputSystem = false;
    int accelerometerFrequency = 60;
};

// Sensor values the engine reads (all zero at start; the attitude starts as the identity).
void VivovSetGyroRotationRate(float x, float y, float z);
void VivovSetGyroUnbiasedRotationRate(float x, float y, float z);
void VivovSetGravity(float x, float y, float z);
void VivovSetUserAcceleration(float x, float y, float z);
void VivovSetAttitude(float x, float y, float z, float w);
struct SensorValues
{
    float rotationRate[3] = {0, 0, 0};
    float unbiasedRotationRate[3] = {0, 0, 0};
    float gravity[3] = {0, 0, 0};
    float userAcceleration[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
};
const SensorValues& VivovSensorValues();
// Column `axis` of row `joystick` of the input manager's axis table.
void VivovSetJoystickAxis(int joystick, int axis, float value);

// The program entry clears this before anything else: the gyroscope and device motion then never
// start.
void VivovSetGyroAtStart(bool enabled);
bool VivovGyroAvailable();
// A sensor the engine asks about that this device never has.
bool VivovIsGyroCompassAvailable();
// One name per connected controller: "[extended,wired] joystick 1 by Vendor".
std::vector<std::string> VivovJoystickNames();

// (x, y) turned by the content orientation (2 upside down, 3 landscape left, 4 landscape right).
void RotateSensorVector(int orientation, float& x, float& y);
// q times the fixed turn of an orientation (Hamilton product; none for 1 and other values).
void RotateAttitude(int orientation, float q[4]);
// The shortest rotation that turns normalised gravity onto (0, 0, -1), as x, y, z, w.
void AttitudeFromGravity(const float gravity[3], float out[4]);

void VivovStartInput(const InputStartSettings& settings);
void VivovResetInput();
void VivovShutdownInput();
// Application termination: the motion manager stops and is released.
void VivovReleaseMotionManager();
bool VivovLegacyInputOn();

// The per-frame tick before the player loop: motion values, accelerometer, then (legacy input on)
// the touch tick, the input manager's step and the controller poll.
void VivovUpdateSensorsAndControllers(int contentOrientation);
void VivovPollControllers();

// Tests: the motion manager in use (null before start-up) and a clean state.
host::MotionManager* VivovMotionManager();
void ResetSensorsAndControllersForTests();
