#pragma once
// The new input system's devices on this host: the touchscreen, a stylus (when the device has one),
// the hardware keyboard with its text, game controllers as they connect and the motion sensors. Each
// is registered with the engine's native input registry by a JSON description and sends its state
// as binary "STAT" events. Exists from the input start-up to the input shutdown, only when the
// player setting asks for it. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Input/InputDeviceRegistry.h"

namespace host
{
struct HostTouch;
class GameController;
class MotionManager;
} // namespace host

namespace iphone
{
namespace NewInput
{
// State format codes.
enum : uint32_t
{
    kFormatTouch = MakeFourCC('T', 'O', 'U', 'C'),
    kFormatPen = MakeFourCC('P', 'E', 'N', ' '),
    kFormatKeys = MakeFourCC('K', 'E', 'Y', 'S'),
    kFormatGameController = MakeFourCC('I', 'G', 'C', ' '),
    kFormatAccelerometer = MakeFourCC('A', 'C', 'C', 'L'),
    kFormatGyroscope = MakeFourCC('G', 'Y', 'R', 'O'),
    kFormatGravity = MakeFourCC('G', 'R', 'V', ' '),
    kFormatLinearAcceleration = MakeFourCC('L', 'A', 'C', 'C'),
    kFormatAttitude = MakeFourCC('A', 'T', 'T', 'D'),
};

// A state event: the 20-byte header, the format code and the state. Size by format; an unknown
// format logs "Unknown device state: %d" and gives an empty event.
std::vector<uint8_t> MakeStateEvent(uint32_t format, uint16_t deviceId);
// The key map: engine key code (0-310) to key index; 0 for unmapped codes.
int KeyIndexForCode(int keyCode);
// The JSON description of a device.
std::string DeviceDescription(const char* type, const char* product = "", int controllerType = -1);

// A sensor device: the engine switches its updates on and off and sets its rate.
class SensorDevice : public InputDeviceCallbacks
{
public:
    enum Kind
    {
        kAccelerometer,
        kGyroscope,
        kMotion,
    };
    SensorDevice(Kind kind, host::MotionManager* motion);
    ~SensorDevice() override;
    int64_t IOCTL(uint32_t code, void* buffer, int32_t bufferSize) override;
    void Update() override {}
    bool NeedsPolling() override { return false; }
    void OnData();

private:
    bool& Active();
    double& Interval();
    Kind m_Kind;
    host::MotionManager* m_Motion;
    std::vector<uint16_t> m_DeviceIds;
};

class Backend
{
public:
    Backend();
    ~Backend();
    bool Initialize();
    void Shutdown();
    void HandleTouches(const std::vector<const host::HostTouch*>& touches);
    void SetKeyState(int keyCode, bool pressed);
    void SendKeyCommandText(const char16_t* input);
    void ScanControllers();
    // A controller's element changed (index of the element kind as the handler map gives it).
    void ControllerValueChanged(host::GameController* controller, const void* element);
    void ControllerPaused(host::GameController* controller);

    int32_t LastTouchId() const { return m_LastTouchId; }
    int32_t TouchscreenDeviceId() const { return m_TouchscreenId; }
    int32_t KeyboardDeviceId() const { return m_KeyboardId; }
    size_t ControllerCount() const { return m_Controllers.size(); }
    const std::vector<uint8_t>& KeyboardState() const { return m_KeyboardState; }

private:
    struct ElementEntry
    {
        int kind;  // 0 button, 1 D-pad, 2 D-pad as stick, 3 stick
        int index;
    };
    struct ControllerRecord
    {
        host::GameController* controller = nullptr;
        std::vector<uint8_t> state;
        std::map<const void*, ElementEntry> elements;
        bool seen = false;
    };
    void SendStylus(const host::HostTouch& touch);
    ControllerRecord* FindController(host::GameController* controller, uint16_t* deviceId);
    void InstallHandlers(uint16_t deviceId, ControllerRecord& record);

    int32_t m_LastTouchId = 0;
    int32_t m_TouchscreenId = 0;
    std::map<uint64_t, int32_t> m_TouchMap;
    int32_t m_StylusId = 0;
    int32_t m_KeyboardId = 0;
    std::vector<uint8_t> m_KeyboardState;
    std::map<uint16_t, ControllerRecord> m_Controllers;
    std::vector<uint8_t> m_StylusState;
    bool m_ObservingControllers = false;
    std::unique_ptr<host::MotionManager> m_Motion;
    std::unique_ptr<SensorDevice> m_Accelerometer, m_Gyroscope, m_MotionDevice;
};

// The time of a system sample (seconds since boot) on the engine's real-time clock.
double SampleTime(double systemTimestamp);
} // namespace NewInput
} // namespace iphone

using NewInputBackend = iphone::NewInput::Backend;
// The backend while the new input system runs, else null.
NewInputBackend* VivovNewInputBackend();
