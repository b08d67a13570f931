#pragma once
// The native side of the experimental input system: platform code registers input devices (a text
// descriptor, optionally a device object) and writes binary input events for them into two
// buffers, one filled on the main thread and a lock-free ring for every other thread. A background
// thread polls the devices that ask for it, 60 times a second.
//
// Events are read back with DrainInputEvents. The main-thread buffer is bounded: when nothing
// drains it, the oldest events are dropped to make room (with one warning per overflow) so sensors
// that post at 60 Hz cannot grow it without limit.

#include <cstddef>
#include <cstdint>
#include "Runtime/Threads/AtomicContainers.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// Four-character codes: the first character in the most significant byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

enum NativeInputEventType : uint32_t
{
    kInputEventState = MakeFourCC('S', 'T', 'A', 'T'),         // 24 + state size
    kInputEventDelta = MakeFourCC('D', 'L', 'T', 'A'),         // 28 + chunk size
    kInputEventDeviceRemoved = MakeFourCC('D', 'R', 'E', 'M'), // 20
    kInputEventText = MakeFourCC('T', 'E', 'X', 'T'),          // 24
};

enum InputDeviceCommand : uint32_t
{
    kInputDeviceDisable = MakeFourCC('D', 'S', 'B', 'L'),
    kInputDeviceEnable = MakeFourCC('E', 'N', 'B', 'L'),
    kInputDeviceQueryEnabled = MakeFourCC('Q', 'E', 'N', 'B'),   // 1-byte buffer
    kInputDeviceSetSampleFrequency = MakeFourCC('S', 'M', 'P', 'L'), // 4-byte float buffer
};

// The header at the start of every event (little-endian, 20 bytes).
#pragma pack(push, 4)
struct NativeInputEventHeader
{
    uint32_t type;
    uint16_t sizeInBytes;
    uint16_t deviceId;
    uint32_t eventId;   // filled in when the event is queued
    double time;        // seconds of real time since start-up
};
#pragma pack(pop)
static_assert(sizeof(NativeInputEventHeader) == 20, "input event header is 20 bytes");

// A platform device object.
class InputDeviceCallbacks
{
public:
    // 1 when handled, -1 when the command is not supported.
    virtual int64_t IOCTL(uint32_t code, void* buffer, int32_t bufferSize) = 0;
    // Called by the polling thread.
    virtual void Update() = 0;
    // Asked once, at registration.
    virtual bool NeedsPolling() = 0;
    virtual ~InputDeviceCallbacks() = default;
};

// A reader-writer lock that prefers writers, over one 64-bit counter and two semaphores: active
// readers in bits 0-20, waiting readers in bits 21-41, writers (active or waiting) in bits 42-63.
class WriterPreferringRWLock
{
public:
    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();
    uint64_t GetCounter() const { return __atomic_load_n(&m_Counter, __ATOMIC_ACQUIRE); }

private:
    uint64_t m_Counter = 0;
    Semaphore m_ReaderSemaphore;
    Semaphore m_WriterSemaphore;
};

class InputDeviceRegistry
{
public:
    static constexpr uint32_t kRingSize = 8192;
    static constexpr uint32_t kInitialBufferSize = 8192;
    static constexpr uint32_t kMaxEventSize = 1024;
    static constexpr uint32_t kMaxDeltaChunk = 996;
    static constexpr int32_t kMaxDeviceRegistrations = 65535;
    // The main-thread buffer never grows beyond this; older events are dropped first.
    static constexpr uint32_t kMaxMainThreadBufferSize = 256 * 1024;
    static constexpr double kPollingFrequency = 60.0;

    struct DeviceRecord
    {
        int32_t id;
        core::string descriptor;
        InputDeviceCallbacks* device;
    };
    struct PolledRecord
    {
        int32_t id;
        InputDeviceCallbacks* device;
        bool needsPolling;
    };

    InputDeviceRegistry();
    ~InputDeviceRegistry();
    InputDeviceRegistry(const InputDeviceRegistry&) = delete;
    InputDeviceRegistry& operator=(const InputDeviceRegistry&) = delete;

    void Initialize();
    void Shutdown();
    // The new device's ID (1..65535, never reused), or 0 when the registrations are used up.
    uint32_t RegisterDevice(const core::string& descriptor, InputDeviceCallbacks* device);
    void RemoveDevice(int32_t id, double time);
    // False when refused: an event smaller than its header or larger than 1,024 bytes (a larger
    // STAT event is split into DLTA events instead), or a full cross-thread ring.
    bool QueueEvent(const void* event);
    void QueueDeviceEvent(uint32_t type, int32_t deviceId, double time);
    void QueueTextEvent(uint32_t type, int32_t deviceId, uint32_t character, double time);

    // Hands every queued event to the visitor, main-thread events first, then those of other
    // threads, and empties both buffers. Main thread only.
    typedef void (*EventVisitor)(const NativeInputEventHeader* event, void* userData);
    size_t DrainEvents(EventVisitor visitor, void* userData);

    int32_t GetRegisteredDeviceCount() const { return m_RegisteredCount; }
    size_t GetDeviceCount() const { return m_Devices.size(); }
    const DeviceRecord& GetDevice(size_t i) const { return m_Devices[i]; }
    size_t GetPolledDeviceCount() const { return m_Polled.size(); }
    const PolledRecord& GetPolledDevice(size_t i) const { return m_Polled[i]; }
    bool IsPollingThreadStarted() const { return __atomic_load_n(&m_PollingStarted, __ATOMIC_ACQUIRE) != 0; }
    int32_t GetMainThreadEventCount() const { return m_MainThreadEventCount; }
    int32_t GetWritePosition() const { return m_WritePosition; }
    const uint8_t* GetMainThreadBuffer() const { return m_MainThreadBuffer.data(); }
    size_t GetMainThreadBufferSize() const { return m_MainThreadBuffer.size(); }
    int64_t GetRingEventCount() const { return __atomic_load_n(&m_RingEventCount, __ATOMIC_ACQUIRE); }
    int64_t GetDroppedEventCount() const { return m_DroppedEvents; }
    bool IsShutDown() const { return m_ShutDown != 0; }

private:
    bool QueueSingleEvent(const uint8_t* event, uint32_t size);
    bool SplitStateEvent(const uint8_t* event, uint32_t size);
    void AppendOnMainThread(const uint8_t* event, uint32_t size);
    void DropOldestMainThreadEvents(uint32_t bytesNeeded);
    void StartPollingThread();
    static void* PollingThreadMain(void* self);

    AtomicMessageRing m_Ring;
    int64_t m_RingEventCount = 0;
    int64_t m_ShutDown = 0;
    int64_t m_NextEventId = 1;
    dynamic_array<uint8_t> m_MainThreadBuffer;
    int32_t m_WritePosition = 0;
    int32_t m_MainThreadEventCount = 0;
    int64_t m_DroppedEvents = 0;
    bool m_OverflowReported = false;
    WriterPreferringRWLock m_DeviceLock;
    int32_t m_RegisteredCount = 0;
    dynamic_array<DeviceRecord> m_Devices;
    dynamic_array<PolledRecord> m_Polled;
    Thread m_PollingThread;
    int32_t m_PollingStarted = 0;
};

// The process-wide registry (created by the start-up registration or on first use).
InputDeviceRegistry& GetInputDeviceRegistry();
void RegisterInputDeviceRegistryStaticInit();

void InitializeNativeInputSystem();
void ShutdownNativeInputSystem();
uint32_t RegisterInputDevice(const core::string& descriptor, InputDeviceCallbacks* device);
void RemoveInputDevice(int32_t deviceId, double time);
bool QueueInputEvent(const void* event);
// A negative time means now.
void QueueDeviceEvent(uint32_t type, int32_t deviceId, double time);
void QueueTextEvent(uint32_t type, int32_t deviceId, uint32_t character, double time);
// Real time since start-up: the time base of every event.
double GetInputEventTime();
size_t DrainInputEvents(InputDeviceRegistry::EventVisitor visitor, void* userData);
