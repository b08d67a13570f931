#pragma once
// Our stand-ins for the phone's motion sensors and game controllers. A desktop has neither: the
// default motion manager reports no accelerometer, gyroscope or device motion, and the controller
// framework does not load. Tests (and any later desktop source) install managers and controllers of
// their own. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host
{
struct MotionVector
{
    double x = 0, y = 0, z = 0;
};
struct MotionQuaternion
{
    double x = 0, y = 0, z = 0, w = 1;
};

// The motion manager: which sensors exist, which updates run, and the latest data of each (absent
// until the sensor delivered something).
class MotionManager
{
public:
    bool accelerometerAvailable = false;
    bool gyroAvailable = false;
    bool deviceMotionAvailable = false;

    bool accelerometerActive = false, gyroActive = false, deviceMotionActive = false;
    double accelerometerUpdateInterval = 0.01, gyroUpdateInterval = 0.01, deviceMotionUpdateInterval = 0.01;

    bool hasAccelerometerData = false;
    MotionVector acceleration;
    double accelerometerTimestamp = 0; // seconds since boot
    bool hasGyroData = false;
    MotionVector rotationRate;
    double gyroTimestamp = 0;
    bool hasDeviceMotion = false;
    MotionVector motionRotationRate, userAcceleration, gravity;
    MotionQuaternion attitude;
    double deviceMotionTimestamp = 0;

    // Handlers the new input system installs; the sensor calls them when it has data.
    std::function<void()> accelerometerHandler, gyroHandler, deviceMotionHandler;
};

// Makes the motion manager of this host (none of the sensors exist unless a factory is installed).
std::unique_ptr<MotionManager> CreateMotionManager();
void SetMotionManagerFactory(std::function<std::unique_ptr<MotionManager>()> factory);

struct ControllerElement
{
    bool pressed = false;
    float value = 0.0f;
};
struct ControllerDirectionPad
{
    ControllerElement up, down, left, right;
    float x = 0.0f, y = 0.0f;
};
struct ControllerStick
{
    float x = 0.0f, y = 0.0f;
};
struct ControllerMotion
{
    // Null when the profile does not answer the question (older systems): rate and attitude are its own.
    std::shared_ptr<bool> hasAttitudeAndRotationRate;
    MotionVector gravity, userAcceleration, rotationRate;
    MotionQuaternion attitude;
};

// The extended profile (or, with extended false, the standard one, which lacks sticks, triggers and
// named buttons).
struct ControllerProfile
{
    ControllerDirectionPad dpad;
    ControllerElement buttonA, buttonB, buttonX, buttonY;
    ControllerElement leftShoulder, rightShoulder, leftTrigger, rightTrigger;
    ControllerStick leftThumbstick, rightThumbstick;
    // Elements looked up by key ("leftThumbstickButton", "buttonMenu", ...).
    std::map<std::string, ControllerElement> namedButtons;
};

class GameController
{
public:
    std::string vendorName;
    bool attachedToDevice = false;
    bool extended = true;
    ControllerProfile profile;
    std::unique_ptr<ControllerMotion> motion;
    std::function<void(GameController*)> pauseHandler;
    // The profile's value-changed handler (element kind and index as the handler knows them).
    std::function<void(GameController*, const void* element)> valueChangedHandler;
};

// The controller framework: null when it does not load (the default here).
class ControllerFramework
{
public:
    std::vector<GameController*> controllers;
    // Connect and disconnect observers.
    std::vector<std::function<void()>> connectObservers, disconnectObservers;
    void NotifyConnected()
    {
        for (auto& o : connectObservers)
            o();
    }
    void NotifyDisconnected()
    {
        for (auto& o : disconnectObservers)
            o();
    }
};
ControllerFramework* LoadControllerFramework();
void SetControllerFramework(ControllerFramework* framework);
} // namespace host
