// The new input system's devices: descriptions, state events, touch ids, keys, controllers and
// sensors.
#include "Classes/NewInputBackend.h"

#include <cmath>
#include <cstring>

#include "Classes/HostInterface.h"
#include "Classes/ProgramEntry.h"
#include "Classes/TouchInput.h"
#include "Classes/VivovAppController.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "platform/host/MotionDevices.h"

namespace iphone
{
namespace NewInput
{
namespace
{
constexpr size_t kHeaderSize = 24; // the event header and the format code

template <typename T> void Put(std::vector<uint8_t>& event, size_t offset, T value)
{
    if (offset + sizeof(T) <= event.size())
        std::memcpy(event.data() + offset, &value, sizeof(T));
}

void StampAndQueue(std::vector<uint8_t>& event, double time)
{
    if (event.empty())
        return;
    Put<double>(event, 12, time);
    QueueInputEvent(event.data());
}

void JsonString(std::string& out, const char* text)
{
    out += '"';
    for (const char* c = text; *c; ++c)
    {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '"' || u == '\\')
        {
            out += '\\';
            out += *c;
        }
        else if (u < 0x20)
        {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        }
        else
            out += *c;
    }
    out += '"';
}

// Position of a point of the engine view in engine pixels, origin at the bottom left.
void ViewPointToScreen(float x, float y, float& outX, float& outY)
{
    int width = 0, height = 0;
    VivovCurrentScreenSize(&width, &height);
    float viewW = 1.0f, viewH = 1.0f;
    if (VivovAppController* c = CurrentAppController(); c && c->vivovView())
    {
        viewW = c->vivovView()->boundsWidth();
        viewH = c->vivovView()->boundsHeight();
    }
    outX = viewW > 0 ? width * x / viewW : 0.0f;
    outY = viewH > 0 ? height * (1.0f - y / viewH) : 0.0f;
}

uint16_t Register(const std::string& description, InputDeviceCallbacks* device)
{
    return static_cast<uint16_t>(RegisterInputDevice(core::string(description.c_str()), device));
}
} // namespace

double SampleTime(double systemTimestamp)
{
    return GetInputEventTime() - (HostUptimeSeconds() - systemTimestamp);
}

std::vector<uint8_t> MakeStateEvent(uint32_t format, uint16_t deviceId)
{
    size_t size = 0;
    switch (format)
    {
        case kFormatTouch:
        case kFormatPen: size = 60; break;
        case kFormatKeys: size = 40; break;
        case kFormatGameController: size = 108; break;
        case kFormatAccelerometer:
        case kFormatGyroscope:
        case kFormatGravity:
        case kFormatLinearAcceleration: size = 36; break;
        case kFormatAttitude: size = 40; break;
        default:
            ErrorString(FormatString("Unknown device state: %d", static_cast<int>(format)).c_str());
            return {};
    }
    std::vector<uint8_t> event(size, 0);
    Put<uint32_t>(event, 0, kInputEventState);
    Put<uint16_t>(event, 4, static_cast<uint16_t>(size));
    Put<uint16_t>(event, 6, deviceId);
    Put<uint32_t>(event, 20, format);
    return event;
}

int KeyIndexForCode(int code)
{
    if (code >= 97 && code <= 122)
        return 15 + (code - 97);
    if (code >= 49 && code <= 57)
        return 41 + (code - 49);
    if (code >= 256 && code <= 265)
        return 84 + (code - 256);
    switch (code)
    {
        case 8: return 65;
        case 9: return 3;
        case 13: return 2;
        case 27: return 60;
        case 32: return 1;
        case 39: return 5;
        case 44: return 8;
        case 45: return 13;
        case 47: return 9;
        case 48: return 50;
        case 59: return 6;
        case 61: return 14;
        case 91: return 12;
        case 92: return 10;
        case 93: return 11;
        case 96: return 4;
        case 266: return 82;
        case 267: return 78;
        case 268: return 79;
        case 269: return 81;
        case 270: return 80;
        case 271: return 77;
        case 272: return 83;
        case 273: return 63;
        case 274: return 64;
        case 275: return 62;
        case 276: return 61;
        case 301: return 72;
        case 304: return 51;
        case 306: return 55;
        case 308: return 53;
        case 310: return 57;
        default: return 0;
    }
}

std::string DeviceDescription(const char* type, const char* product, int controllerType)
{
    std::string out = "{";
    const char* keys[] = {"interface", "type", "product", "manufacturer", "serial", "version"};
    const char* values[] = {"iOS", type, product ? product : "", "", "", ""};
    for (int i = 0; i < 6; ++i)
    {
        if (i)
            out += ',';
        JsonString(out, keys[i]);
        out += ':';
        JsonString(out, values[i]);
    }
    if (controllerType >= 0)
    {
        out += ',';
        JsonString(out, "capabilities");
        out += ':';
        const std::string inner = "{\"controllerType\":" + std::to_string(controllerType) + "}";
        JsonString(out, inner.c_str());
    }
    out += '}';
    return out;
}

// ---- sensor devices ----------------------------------------------------------------------------

SensorDevice::SensorDevice(Kind kind, host::MotionManager* motion) : m_Kind(kind), m_Motion(motion)
{
    switch (kind)
    {
        case kAccelerometer: m_DeviceIds.push_back(Register(DeviceDescription("Accelerometer"), this)); break;
        case kGyroscope: m_DeviceIds.push_back(Register(DeviceDescription("Gyroscope"), this)); break;
        case kMotion:
            // Linear acceleration, attitude, gravity: the order the events are sent in.
            m_DeviceIds.push_back(Register(DeviceDescription("LinearAcceleration"), this));
            m_DeviceIds.push_back(Register(DeviceDescription("Attitude"), this));
            m_DeviceIds.push_back(Register(DeviceDescription("Gravity"), this));
            break;
    }
    std::function<void()> handler = [this] { OnData(); };
    if (kind == kAccelerometer)
        m_Motion->accelerometerHandler = handler;
    else if (kind == kGyroscope)
        m_Motion->gyroHandler = handler;
    else
        m_Motion->deviceMotionHandler = handler;
}

SensorDevice::~SensorDevice()
{
    Active() = false;
    for (uint16_t id : m_DeviceIds)
        RemoveInputDevice(id, -1.0);
}

bool& SensorDevice::Active()
{
    return m_Kind == kAccelerometer ? m_Motion->accelerometerActive
           : m_Kind == kGyroscope   ? m_Motion->gyroActive
                                    : m_Motion->deviceMotionActive;
}

double& SensorDevice::Interval()
{
    return m_Kind == kAccelerometer ? m_Motion->accelerometerUpdateInterval
           : m_Kind == kGyroscope   ? m_Motion->gyroUpdateInterval
                                    : m_Motion->deviceMotionUpdateInterval;
}

int64_t SensorDevice::IOCTL(uint32_t code, void* buffer, int32_t bufferSize)
{
    switch (code)
    {
        case kInputDeviceEnable: Active() = true; return 1;
        case kInputDeviceDisable: Active() = false; return 1;
        case kInputDeviceQueryEnabled:
            if (bufferSize != 1 || buffer == nullptr)
                return -1;
            *static_cast<uint8_t*>(buffer) = Active() ? 1 : 0;
            return 1;
        case kInputDeviceSetSampleFrequency:
        {
            if (bufferSize != 4 || buffer == nullptr)
                return -1;
            float f = 0;
            std::memcpy(&f, buffer, 4);
            // A frequency of zero (or worse) would ask for an infinite interval: refused.
            if (!(f > 0.0f) || !std::isfinite(f))
                return -1;
            Interval() = 1.0 / f;
            return 1;
        }
        default: return -1;
    }
}

void SensorDevice::OnData()
{
    const host::MotionManager& m = *m_Motion;
    auto send3 = [](uint32_t format, uint16_t id, const host::MotionVector& v, double time) {
        std::vector<uint8_t> e = MakeStateEvent(format, id);
        Put<float>(e, 24, static_cast<float>(v.x));
        Put<float>(e, 28, static_cast<float>(v.y));
        Put<float>(e, 32, static_cast<float>(v.z));
        StampAndQueue(e, time);
    };
    switch (m_Kind)
    {
        case kAccelerometer: send3(kFormatAccelerometer, m_DeviceIds[0], m.acceleration, SampleTime(m.accelerometerTimestamp)); break;
        case kGyroscope: send3(kFormatGyroscope, m_DeviceIds[0], m.rotationRate, SampleTime(m.gyroTimestamp)); break;
        case kMotion:
        {
            const double time = SampleTime(m.deviceMotionTimestamp);
            send3(kFormatLinearAcceleration, m_DeviceIds[0], m.userAcceleration, time);
            std::vector<uint8_t> e = MakeStateEvent(kFormatAttitude, m_DeviceIds[1]);
            Put<float>(e, 24, static_cast<float>(m.attitude.x));
            Put<float>(e, 28, static_cast<float>(m.attitude.y));
            Put<float>(e, 32, static_cast<float>(m.attitude.z));
            Put<float>(e, 36, static_cast<float>(m.attitude.w));
            StampAndQueue(e, time);
            send3(kFormatGravity, m_DeviceIds[2], m.gravity, time);
            break;
        }
    }
}

// ---- the backend -------------------------------------------------------------------------------

Backend::Backend() = default;

Backend::~Backend()
{
    Shutdown();
}

bool Backend::Initialize()
{
    InitializeNativeInputSystem();
    if (host::ControllerFramework* f = host::LoadControllerFramework())
    {
        ScanControllers();
        f->connectObservers.push_back([this] { ScanControllers(); });
        f->disconnectObservers.push_back([this] { ScanControllers(); });
        m_ObservingControllers = true;
    }
    m_Motion = host::CreateMotionManager();
    if (m_Motion->accelerometerAvailable)
        m_Accelerometer = std::make_unique<SensorDevice>(SensorDevice::kAccelerometer, m_Motion.get());
    if (m_Motion->gyroAvailable)
        m_Gyroscope = std::make_unique<SensorDevice>(SensorDevice::kGyroscope, m_Motion.get());
    if (m_Motion->deviceMotionAvailable)
        m_MotionDevice = std::make_unique<SensorDevice>(SensorDevice::kMotion, m_Motion.get());
    m_KeyboardId = Register(DeviceDescription("Keyboard"), nullptr);
    m_KeyboardState = MakeStateEvent(kFormatKeys, static_cast<uint16_t>(m_KeyboardId));
    m_TouchscreenId = Register(DeviceDescription("Touchscreen"), nullptr);
    m_LastTouchId = 0;
    if (VivovStylusAvailable())
    {
        m_StylusId = Register(DeviceDescription("Pen"), nullptr);
        m_StylusState = MakeStateEvent(kFormatPen, static_cast<uint16_t>(m_StylusId));
    }
    return true;
}

void Backend::Shutdown()
{
    if (!m_Motion && m_KeyboardId == 0 && m_TouchscreenId == 0)
        return;
    m_Accelerometer.reset();
    m_Gyroscope.reset();
    m_MotionDevice.reset();
    m_Motion.reset();
    if (m_ObservingControllers)
    {
        if (host::ControllerFramework* f = host::LoadControllerFramework())
        {
            f->connectObservers.clear();
            f->disconnectObservers.clear();
        }
        m_ObservingControllers = false;
    }
    ShutdownNativeInputSystem();
    m_KeyboardId = m_TouchscreenId = m_StylusId = 0;
}

void Backend::HandleTouches(const std::vector<const host::HostTouch*>& touches)
{
    for (const host::HostTouch* t : touches)
    {
        if (t->type == 2)
        {
            SendStylus(*t);
            continue;
        }
        if (t->phase > host::kTouchCancelled || t->phase < 0)
        {
            ErrorString(FormatString("Unknown touch event: %d", t->phase).c_str());
            continue;
        }
        int32_t id = 0;
        uint8_t phase = 0;
        auto known = m_TouchMap.find(t->serial);
        auto allocate = [&] {
            id = m_LastTouchId == -1 ? 1 : m_LastTouchId + 1;
            m_LastTouchId = id;
            m_TouchMap[t->serial] = id;
            phase = 1;
        };
        if (t->phase == host::kTouchBegan)
        {
            if (known != m_TouchMap.end())
            {
                ErrorString("Touch was already allocated");
                continue;
            }
            allocate();
        }
        else if (t->phase == host::kTouchMoved || t->phase == host::kTouchStationary)
        {
            if (known != m_TouchMap.end())
            {
                id = known->second;
                phase = 2;
            }
            else
                allocate();
        }
        else
        {
            if (known == m_TouchMap.end())
            {
                ErrorString("Touch was already deallocated");
                continue;
            }
            id = known->second;
            m_TouchMap.erase(known);
            phase = t->phase == host::kTouchEnded ? 3 : 4;
        }
        std::vector<uint8_t> e = MakeStateEvent(kFormatTouch, static_cast<uint16_t>(m_TouchscreenId));
        float x = 0, y = 0;
        ViewPointToScreen(t->x, t->y, x, y);
        Put<int32_t>(e, 24, id);
        Put<float>(e, 28, x);
        Put<float>(e, 32, y);
        Put<float>(e, 44, VivovForceTouchAvailable() ? t->force : 1.0f);
        Put<float>(e, 48, t->majorRadius);
        Put<float>(e, 52, t->majorRadius);
        Put<uint8_t>(e, 56, phase);
        Put<uint8_t>(e, 59, t->type == 1 ? 1 : 0);
        StampAndQueue(e, SampleTime(t->timestamp));
    }
}

void Backend::SendStylus(const host::HostTouch& t)
{
    if (m_StylusState.empty())
        return;
    uint16_t buttons = 0;
    std::memcpy(&buttons, m_StylusState.data() + 24 + 32, 2);
    if (t.phase == host::kTouchBegan || t.phase == host::kTouchMoved || t.phase == host::kTouchStationary)
        buttons |= 1;
    else if (t.phase == host::kTouchEnded || t.phase == host::kTouchCancelled)
        buttons &= static_cast<uint16_t>(~1u);
    else
        ErrorString(FormatString("Unknown stylus event: %d", t.phase).c_str());
    float x = 0, y = 0;
    ViewPointToScreen(t.x, t.y, x, y);
    Put<float>(m_StylusState, 24, x);
    Put<float>(m_StylusState, 28, y);
    Put<float>(m_StylusState, 40, std::cos(t.altitudeAngle) * std::cos(t.azimuthAngle));
    Put<float>(m_StylusState, 44, std::cos(t.altitudeAngle) * std::sin(t.azimuthAngle));
    Put<float>(m_StylusState, 48, t.maximumPossibleForce > 0 ? t.force / t.maximumPossibleForce : 0.0f);
    Put<uint16_t>(m_StylusState, 56, buttons);
    StampAndQueue(m_StylusState, SampleTime(t.timestamp));
}

void Backend::SetKeyState(int keyCode, bool pressed)
{
    if (keyCode > 310 || keyCode < 0 || m_KeyboardState.empty())
        return;
    const int index = KeyIndexForCode(keyCode);
    if (index < 128)
    {
        uint8_t& byte = m_KeyboardState[24 + index / 8];
        if (pressed)
            byte = static_cast<uint8_t>(byte | (1u << (index % 8)));
        else
            byte = static_cast<uint8_t>(byte & ~(1u << (index % 8)));
    }
    StampAndQueue(m_KeyboardState, GetInputEventTime());
}

void Backend::SendKeyCommandText(const char16_t* input)
{
    if (input == nullptr)
        return;
    for (const char16_t* c = input; *c; ++c)
        QueueTextEvent(kInputEventText, m_KeyboardId, static_cast<uint32_t>(*c), GetInputEventTime());
}

void Backend::ScanControllers()
{
    host::ControllerFramework* f = host::LoadControllerFramework();
    if (f == nullptr)
        return;
    for (auto& [id, record] : m_Controllers)
        record.seen = false;
    for (host::GameController* c : f->controllers)
    {
        if (c == nullptr)
            continue;
        uint16_t id = 0;
        if (ControllerRecord* r = FindController(c, &id))
        {
            r->seen = true;
            continue;
        }
        const std::string vendor = c->vendorName.empty() ? "Unknown" : c->vendorName;
        id = Register(DeviceDescription("iOSGameController", vendor.c_str(), c->extended ? 1 : 0), nullptr);
        ControllerRecord& record = m_Controllers[id];
        record.controller = c;
        record.state = MakeStateEvent(kFormatGameController, id);
        record.seen = true;
        InstallHandlers(id, record);
    }
    for (auto it = m_Controllers.begin(); it != m_Controllers.end();)
    {
        if (!it->second.seen)
        {
            RemoveInputDevice(it->first, -1.0);
            it = m_Controllers.erase(it);
        }
        else
            ++it;
    }
}

Backend::ControllerRecord* Backend::FindController(host::GameController* controller, uint16_t* deviceId)
{
    for (auto& [id, record] : m_Controllers)
        if (record.controller == controller)
        {
            *deviceId = id;
            return &record;
        }
    return nullptr;
}

void Backend::InstallHandlers(uint16_t, ControllerRecord& record)
{
    host::GameController* c = record.controller;
    c->pauseHandler = [this](host::GameController* controller) { ControllerPaused(controller); };
    host::ControllerProfile& p = c->profile;
    auto& m = record.elements;
    m[&p.buttonA] = {0, 12};
    m[&p.buttonX] = {0, 10};
    m[&p.buttonB] = {0, 13};
    m[&p.buttonY] = {0, 11};
    m[&p.leftShoulder] = {0, 6};
    m[&p.rightShoulder] = {0, 7};
    m[&p.dpad] = {1, 0};
    if (c->extended)
    {
        m[&p.leftTrigger] = {0, 8};
        m[&p.rightTrigger] = {0, 9};
        m[&p.leftThumbstick] = {3, 4};
        m[&p.rightThumbstick] = {3, 5};
    }
    c->valueChangedHandler = [this](host::GameController* controller, const void* element) {
        ControllerValueChanged(controller, element);
    };
}

void Backend::ControllerValueChanged(host::GameController* controller, const void* element)
{
    uint16_t id = 0;
    ControllerRecord* r = FindController(controller, &id);
    if (r == nullptr)
        return;
    auto entry = r->elements.find(element);
    if (entry == r->elements.end())
        return;
    std::vector<uint8_t>& e = r->state;
    auto button = [&e](int i, const host::ControllerElement& el) {
        uint32_t bits = 0;
        std::memcpy(&bits, e.data() + 24, 4);
        bits = el.pressed ? (bits | (1u << i)) : (bits & ~(1u << i));
        Put<uint32_t>(e, 24, bits);
        Put<float>(e, 28 + 4 * i, el.value);
    };
    auto axis = [&e](int i, float v) { Put<float>(e, 24 + 68 + 4 * i, v); };
    switch (entry->second.kind)
    {
        case 0: button(entry->second.index, *static_cast<const host::ControllerElement*>(element)); break;
        case 1:
        case 2:
        {
            const auto& pad = *static_cast<const host::ControllerDirectionPad*>(element);
            if (entry->second.kind == 2)
            {
                axis(0, pad.x);
                axis(1, pad.y);
            }
            button(0, pad.up);
            button(1, pad.down);
            button(2, pad.left);
            button(3, pad.right);
            break;
        }
        case 3:
        {
            const auto& stick = *static_cast<const host::ControllerStick*>(element);
            const int first = entry->second.index == 5 ? 2 : 0;
            axis(first, stick.x);
            axis(first + 1, stick.y);
            break;
        }
        default: ErrorString("Unknown Game Controller event type"); return;
    }
    StampAndQueue(e, GetInputEventTime());
}

void Backend::ControllerPaused(host::GameController* controller)
{
    uint16_t id = 0;
    ControllerRecord* r = FindController(controller, &id);
    if (r == nullptr)
        return;
    std::vector<uint8_t>& e = r->state;
    uint32_t bits = 0;
    std::memcpy(&bits, e.data() + 24, 4);
    const double now = GetInputEventTime();
    Put<uint32_t>(e, 24, bits | (1u << 14));
    Put<float>(e, 28 + 4 * 14, 1.0f);
    StampAndQueue(e, now);
    Put<uint32_t>(e, 24, bits & ~(1u << 14));
    Put<float>(e, 28 + 4 * 14, 0.0f);
    StampAndQueue(e, now);
}
} // namespace NewInput
} // namespace iphone
