#include "Runtime/Input/InputDeviceRegistry.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

// ---- writer-preferring reader-writer lock --------------------------------------------------------

namespace
{
constexpr uint64_t kReaderUnit = 1;
constexpr uint64_t kWaitingUnit = uint64_t(1) << 21;
constexpr uint64_t kWriterUnit = uint64_t(1) << 42;
constexpr uint64_t kFieldMask = (uint64_t(1) << 21) - 1;

inline uint64_t ActiveReaders(uint64_t c) { return c & kFieldMask; }
inline uint64_t WaitingReaders(uint64_t c) { return (c >> 21) & kFieldMask; }
inline uint64_t Writers(uint64_t c) { return c >> 42; }
}

void WriterPreferringRWLock::ReadLock()
{
    uint64_t old = __atomic_load_n(&m_Counter, __ATOMIC_RELAXED);
    uint64_t next;
    do
        next = Writers(old) != 0 ? old + kWaitingUnit : old + kReaderUnit;
    while (!__atomic_compare_exchange_n(&m_Counter, &old, next, true, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED));
    if (Writers(old) != 0)
        m_ReaderSemaphore.WaitForSignal();
}

void WriterPreferringRWLock::ReadUnlock()
{
    const uint64_t old = __atomic_fetch_sub(&m_Counter, kReaderUnit, __ATOMIC_RELEASE);
    if (ActiveReaders(old) == 1 && Writers(old) != 0)
        m_WriterSemaphore.Signal();
}

void WriterPreferringRWLock::WriteLock()
{
    const uint64_t old = __atomic_fetch_add(&m_Counter, kWriterUnit, __ATOMIC_ACQUIRE);
    if (ActiveReaders(old) != 0 || Writers(old) != 0)
        m_WriterSemaphore.WaitForSignal();
}

void WriterPreferringRWLock::WriteUnlock()
{
    uint64_t old = __atomic_load_n(&m_Counter, __ATOMIC_RELAXED);
    uint64_t next, waiting;
    do
    {
        next = old - kWriterUnit;
        waiting = WaitingReaders(old);
        if (waiting != 0)
            next = (next & ~(kFieldMask << 21) & ~kFieldMask) | waiting;
    } while (!__atomic_compare_exchange_n(&m_Counter, &old, next, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED));
    if (waiting != 0)
    {
        for (uint64_t i = 0; i < waiting; ++i)
            m_ReaderSemaphore.Signal();
    }
    else if (Writers(next) != 0)
        m_WriterSemaphore.Signal();
}

namespace
{
class AutoReadLock
{
public:
    explicit AutoReadLock(WriterPreferringRWLock& l) : m_Lock(l) { m_Lock.ReadLock(); }
    ~AutoReadLock() { m_Lock.ReadUnlock(); }
private:
    WriterPreferringRWLock& m_Lock;
};
class AutoWriteLock
{
public:
    explicit AutoWriteLock(WriterPreferringRWLock& l) : m_Lock(l) { m_Lock.WriteLock(); }
    ~AutoWriteLock() { m_Lock.WriteUnlock(); }
private:
    WriterPreferringRWLock& m_Lock;
};

inline uint32_t RoundUp4(uint32_t v)
{
    return (v + 3u) & ~3u;
}

uint16_t ReadEventSize(const uint8_t* event)
{
    uint16_t size;
    std::memcpy(&size, event + 4, sizeof(size));
    return size;
}
}

// ---- registry ------------------------------------------------------------------------------------

InputDeviceRegistry::InputDeviceRegistry()
    : m_Ring(kRingSize), m_MainThreadBuffer(kMemInput), m_Devices(kMemDynamicArray), m_Polled(kMemDynamicArray)
{
    m_MainThreadBuffer.resize_initialized(kInitialBufferSize, 0);
    m_PollingThread.SetName("Input polling");
}

InputDeviceRegistry::~InputDeviceRegistry()
{
    Shutdown();
}

void InputDeviceRegistry::Initialize()
{
    PrintConsole("New input system (experimental) initialized\n");
    m_ShutDown = 0;
}

void InputDeviceRegistry::Shutdown()
{
    m_ShutDown = 1;
    // Joining a thread that never started does nothing.
    m_PollingThread.SignalQuit();
    m_PollingThread.WaitForExit(true);
}

uint32_t InputDeviceRegistry::RegisterDevice(const core::string& descriptor, InputDeviceCallbacks* device)
{
    AutoWriteLock lock(m_DeviceLock);
    const int32_t n = m_RegisteredCount;
    // Failed attempts count too, so an ID is never handed out twice (kept from overflowing).
    if (n < 0x7FFFFFFF)
        m_RegisteredCount = n + 1;
    if (n >= kMaxDeviceRegistrations)
    {
        PrintConsole("Couldn't register input device (%s); exceeded maximum number of device registrations (65535)\n",
                     descriptor.c_str());
        return 0;
    }
    const int32_t id = n + 1;
    DeviceRecord& record = m_Devices.emplace_back(DeviceRecord{id, core::string(kMemInput), device});
    record.descriptor.assign(descriptor.c_str(), descriptor.size());
    if (device != nullptr)
    {
        const bool needsPolling = device->NeedsPolling();
        m_Polled.push_back(PolledRecord{id, device, needsPolling});
        if (needsPolling)
            StartPollingThread();
    }
    return static_cast<uint32_t>(id);
}

void InputDeviceRegistry::RemoveDevice(int32_t id, double time)
{
    QueueDeviceEvent(kInputEventDeviceRemoved, id, time);
    AutoWriteLock lock(m_DeviceLock);
    for (size_t i = 0; i < m_Polled.size(); ++i)
    {
        if (m_Polled[i].id == id)
        {
            m_Polled.erase(m_Polled.begin() + i);
            break;
        }
    }
}

void InputDeviceRegistry::StartPollingThread()
{
    int32_t expected = 0;
    if (!__atomic_compare_exchange_n(&m_PollingStarted, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return;
    m_PollingThread.WaitForExit(false); // reap the thread of an earlier start, if any
    if (!m_PollingThread.Run(&PollingThreadMain, this))
    {
        ErrorString("Input device polling thread could not be started");
        __atomic_store_n(&m_PollingStarted, 0, __ATOMIC_RELEASE);
    }
}

void* InputDeviceRegistry::PollingThreadMain(void* self)
{
    InputDeviceRegistry* r = static_cast<InputDeviceRegistry*>(self);
    const double period = 1.0 / kPollingFrequency;
    while (!r->m_PollingThread.IsQuitSignaled())
    {
        const double start = GetRealtimeSinceStartup();
        {
            AutoReadLock lock(r->m_DeviceLock);
            for (const PolledRecord& p : r->m_Polled)
                if (p.needsPolling && p.device != nullptr)
                    p.device->Update();
        }
        const double remaining = period - (GetRealtimeSinceStartup() - start);
        if (remaining > 0.0)
            Thread::Sleep(remaining);
    }
    __atomic_store_n(&r->m_PollingStarted, 0, __ATOMIC_RELEASE);
    return nullptr;
}

bool InputDeviceRegistry::QueueEvent(const void* event)
{
    if (event == nullptr)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(event);
    uint32_t type;
    std::memcpy(&type, bytes, sizeof(type));
    const uint32_t size = ReadEventSize(bytes);
    if (type == kInputEventState && size > kMaxEventSize)
        return SplitStateEvent(bytes, size);
    // The event ID is written at offset 8 of the queued copy, so an event must hold a whole header.
    if (size < sizeof(NativeInputEventHeader) || size > kMaxEventSize)
        return false;
    return QueueSingleEvent(bytes, size);
}

bool InputDeviceRegistry::SplitStateEvent(const uint8_t* event, uint32_t size)
{
    const uint32_t kStateHeader = sizeof(NativeInputEventHeader) + 4;
    const uint8_t* state = event + kStateHeader;
    const uint32_t stateSize = size - kStateHeader;
    uint8_t delta[kMaxEventSize];
    NativeInputEventHeader h;
    std::memcpy(&h, event, sizeof(h));
    bool all = true;
    for (uint32_t offset = 0; offset < stateSize; offset += kMaxDeltaChunk)
    {
        const uint32_t chunk = std::min(kMaxDeltaChunk, stateSize - offset);
        NativeInputEventHeader d = h;
        d.type = kInputEventDelta;
        d.sizeInBytes = static_cast<uint16_t>(28 + chunk);
        d.eventId = 0;
        std::memcpy(delta, &d, sizeof(d));
        std::memcpy(delta + 20, event + 20, 4); // state format
        std::memcpy(delta + 24, &offset, 4);
        std::memcpy(delta + 28, state + offset, chunk);
        all = QueueSingleEvent(delta, 28 + chunk) && all;
    }
    // Reported as queued only when every part was: a consumer must not rebuild half a state.
    return all;
}

bool InputDeviceRegistry::QueueSingleEvent(const uint8_t* event, uint32_t size)
{
    const uint32_t eventId = static_cast<uint32_t>(__atomic_fetch_add(&m_NextEventId, 1, __ATOMIC_ACQ_REL));
    if (CurrentThread::IsMainThread())
    {
        AppendOnMainThread(event, size);
        std::memcpy(m_MainThreadBuffer.data() + m_WritePosition - size + 8, &eventId, 4);
        return true;
    }
    void* place = m_Ring.Reserve(size);
    if (place == nullptr)
        return false;
    m_Ring.Write(place, event, 0, size);
    m_Ring.Write(place, &eventId, 8, 4);
    m_Ring.Commit(place, nullptr, 0, 0);
    __atomic_add_fetch(&m_RingEventCount, 1, __ATOMIC_ACQ_REL);
    return true;
}

void InputDeviceRegistry::AppendOnMainThread(const uint8_t* event, uint32_t size)
{
    uint32_t position = RoundUp4(static_cast<uint32_t>(m_WritePosition));
    if (m_MainThreadBuffer.size() < position + size)
    {
        const uint32_t step = std::max<uint32_t>(1024, RoundUp4(size));
        if (m_MainThreadBuffer.size() + step > kMaxMainThreadBufferSize)
        {
            // Drop a quarter of the buffer at once so a flood costs one move per many events.
            DropOldestMainThreadEvents(std::max(position + size - static_cast<uint32_t>(m_MainThreadBuffer.size()),
                                                kMaxMainThreadBufferSize / 4));
            position = RoundUp4(static_cast<uint32_t>(m_WritePosition));
        }
        if (m_MainThreadBuffer.size() < position + size)
            m_MainThreadBuffer.resize_initialized(m_MainThreadBuffer.size() + step, 0);
    }
    std::memcpy(m_MainThreadBuffer.data() + position, event, size);
    m_WritePosition = static_cast<int32_t>(position + size);
    ++m_MainThreadEventCount;
}

void InputDeviceRegistry::DropOldestMainThreadEvents(uint32_t bytesNeeded)
{
    // Walk whole events from the front until enough room is free, then move the rest down.
    uint32_t cut = 0;
    int32_t dropped = 0;
    const uint32_t end = static_cast<uint32_t>(m_WritePosition);
    while (cut < end && cut < bytesNeeded)
    {
        const uint32_t size = ReadEventSize(m_MainThreadBuffer.data() + cut);
        cut = RoundUp4(cut + size);
        ++dropped;
    }
    if (cut > end)
        cut = end;
    std::memmove(m_MainThreadBuffer.data(), m_MainThreadBuffer.data() + cut, end - cut);
    m_WritePosition = static_cast<int32_t>(end - cut);
    m_MainThreadEventCount -= dropped;
    m_DroppedEvents += dropped;
    if (!m_OverflowReported)
    {
        m_OverflowReported = true;
        WarningString(FormatString("Input event buffer is full (%u bytes) and nothing reads it: dropping the oldest events",
                                   kMaxMainThreadBufferSize).c_str());
    }
}

void InputDeviceRegistry::QueueDeviceEvent(uint32_t type, int32_t deviceId, double time)
{
    if (deviceId < 1 || deviceId > m_RegisteredCount || deviceId > kMaxDeviceRegistrations)
        return;
    NativeInputEventHeader h;
    h.type = type;
    h.sizeInBytes = sizeof(NativeInputEventHeader);
    h.deviceId = static_cast<uint16_t>(deviceId);
    h.eventId = 0;
    h.time = time < 0.0 ? GetInputEventTime() : time;
    QueueEvent(&h);
}

void InputDeviceRegistry::QueueTextEvent(uint32_t type, int32_t deviceId, uint32_t character, double time)
{
    uint8_t event[24];
    NativeInputEventHeader h;
    h.type = type;
    h.sizeInBytes = 24;
    h.deviceId = static_cast<uint16_t>(deviceId);
    h.eventId = 0;
    h.time = time < 0.0 ? GetInputEventTime() : time;
    std::memcpy(event, &h, sizeof(h));
    std::memcpy(event + 20, &character, 4);
    QueueEvent(event);
}

size_t InputDeviceRegistry::DrainEvents(EventVisitor visitor, void* userData)
{
    size_t n = 0;
    alignas(8) uint8_t scratch[kMaxEventSize];
    uint32_t position = 0;
    const uint32_t end = static_cast<uint32_t>(m_WritePosition);
    while (position < end)
    {
        const uint32_t size = ReadEventSize(m_MainThreadBuffer.data() + position);
        std::memcpy(scratch, m_MainThreadBuffer.data() + position, size);
        if (visitor != nullptr)
            visitor(reinterpret_cast<const NativeInputEventHeader*>(scratch), userData);
        ++n;
        position = RoundUp4(position + size);
    }
    m_WritePosition = 0;
    m_MainThreadEventCount = 0;
    m_OverflowReported = false;

    int64_t length;
    while ((length = m_Ring.ReadMessage(scratch, sizeof(scratch))) >= 0)
    {
        if (visitor != nullptr)
            visitor(reinterpret_cast<const NativeInputEventHeader*>(scratch), userData);
        ++n;
        __atomic_sub_fetch(&m_RingEventCount, 1, __ATOMIC_ACQ_REL);
    }
    return n;
}

// ---- process-wide entry points -------------------------------------------------------------------

namespace
{
LazyStaticObject<InputDeviceRegistry>& RegistryHolder()
{
    static LazyStaticObject<InputDeviceRegistry>* s = new LazyStaticObject<InputDeviceRegistry>(kMemInput, 0);
    return *s;
}
}

InputDeviceRegistry& GetInputDeviceRegistry()
{
    return *RegistryHolder().Get();
}

void RegisterInputDeviceRegistryStaticInit()
{
    RegistryHolder();
}

void InitializeNativeInputSystem()
{
    GetInputDeviceRegistry().Initialize();
}

void ShutdownNativeInputSystem()
{
    GetInputDeviceRegistry().Shutdown();
}

uint32_t RegisterInputDevice(const core::string& descriptor, InputDeviceCallbacks* device)
{
    return GetInputDeviceRegistry().RegisterDevice(descriptor, device);
}

void RemoveInputDevice(int32_t deviceId, double time)
{
    GetInputDeviceRegistry().RemoveDevice(deviceId, time);
}

bool QueueInputEvent(const void* event)
{
    return GetInputDeviceRegistry().QueueEvent(event);
}

void QueueDeviceEvent(uint32_t type, int32_t deviceId, double time)
{
    GetInputDeviceRegistry().QueueDeviceEvent(type, deviceId, time);
}

void QueueTextEvent(uint32_t type, int32_t deviceId, uint32_t character, double time)
{
    GetInputDeviceRegistry().QueueTextEvent(type, deviceId, character, time);
}

double GetInputEventTime()
{
    return GetRealtimeSinceStartup();
}

size_t DrainInputEvents(InputDeviceRegistry::EventVisitor visitor, void* userData)
{
    return GetInputDeviceRegistry().DrainEvents(visitor, userData);
}
