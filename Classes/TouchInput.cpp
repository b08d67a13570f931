#include "Classes/TouchInput.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "Classes/HostInterface.h"
#include "Classes/ProgramEntry.h"
#include "Classes/VivovAppController.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct TouchRecord
{
    TouchData data;
    uint64_t touch = 0; // the system touch's serial; 0: free
    uint32_t inputFrame = 0;
    double lastEventTime = 0.0;
    int32_t pendingEndPhase = 0;
};

struct TouchState
{
    TouchRecord table[kTouchTableSize];
    int inUse = 0;
    TouchRecord readOut[kTouchTableSize];
    int readOutCount = 0;
    uint32_t frame = 1;
    std::set<const void*> ignoredViews;
    std::set<const void*> engineCoordinateViews;
    bool legacyInput = true;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    std::function<void(const TouchMouseEvent&)> mouseSink;
};
TouchState g_Touch;

struct AccelerationState
{
    std::mutex mutex;
    std::vector<AccelerationSample> queue;
    float last[3] = {0, 0, 0};
    double previousTimestamp = 0.0;
    uint32_t frame = 0;
};
AccelerationState g_Accel;
bool g_PreciseStylus = false;

bool IsEnd(int32_t phase)
{
    return phase == host::kTouchEnded || phase == host::kTouchCancelled;
}

// View points (top-left origin) to engine pixels (bottom-left origin).
void Convert(float x, float y, float out[2])
{
    int sw = 0, sh = 0;
    VivovCurrentScreenSize(&sw, &sh);
    float w = g_Touch.viewWidth, h = g_Touch.viewHeight;
    out[0] = w > 0.0f ? static_cast<float>(sw) * x / w : 0.0f;
    out[1] = h > 0.0f ? static_cast<float>(sh) * (1.0f - y / h) : 0.0f;
}

void ResetRecord(TouchRecord& r, int32_t phase)
{
    r.data.deltaPosition[0] = r.data.deltaPosition[1] = 0.0f;
    r.data.deltaTime = 0.0f;
    r.data.tapCount = 0;
    r.data.phase = phase;
    r.pendingEndPhase = 0;
    r.data.force = 1.0f;
    r.data.maximumPossibleForce = 1.0f;
    r.data.altitudeAngle = 0.0f;
    r.data.azimuthAngle = 0.0f;
}

void UpdateTouch(const host::HostTouch& t)
{
    if (g_Touch.ignoredViews.count(t.view))
        return;
    const uint32_t f = g_Touch.frame;
    TouchRecord* rec = nullptr;
    for (int i = 0; i < g_Touch.inUse; ++i)
    {
        TouchRecord& r = g_Touch.table[i];
        if (r.touch == t.serial && (r.inputFrame < f || !IsEnd(r.data.phase)) && r.pendingEndPhase == 0)
        {
            rec = &r;
            break;
        }
    }
    if (!rec)
    {
        for (int i = 0; i < kTouchTableSize; ++i)
            if (g_Touch.table[i].touch == 0)
            {
                rec = &g_Touch.table[i];
                rec->touch = t.serial;
                g_Touch.inUse = std::max(g_Touch.inUse, i + 1);
                break;
            }
        if (!rec)
        {
            ErrorString("Out of free touches!");
            return;
        }
    }

    const int32_t p = t.phase;
    if (p == host::kTouchBegan)
    {
        rec->lastEventTime = t.timestamp;
        ResetRecord(*rec, p);
    }
    else if (rec->inputFrame < f)
        ResetRecord(*rec, p);
    else if (IsEnd(p) && rec->data.phase == host::kTouchBegan)
        rec->pendingEndPhase = p;
    else if (IsEnd(p))
        rec->data.phase = p;
    else if (p == host::kTouchMoved && rec->data.phase == host::kTouchStationary)
        rec->data.phase = host::kTouchMoved;

    // Every view of this host measures in the engine view's bounds.
    rec->data.type = t.type;
    float position[2], previous[2];
    Convert(t.x, t.y, position);
    Convert(t.prevX, t.prevY, previous);
    rec->data.position[0] = position[0];
    rec->data.position[1] = position[1];
    rec->data.rawPosition[0] = t.x;
    rec->data.rawPosition[1] = t.y;
    rec->data.deltaPosition[0] += position[0] - previous[0];
    rec->data.deltaPosition[1] += position[1] - previous[1];

    rec->data.majorRadius = t.majorRadius;
    rec->data.majorRadiusTolerance = t.majorRadiusTolerance;
    rec->data.tapCount = t.tapCount;
    rec->data.deltaTime += static_cast<float>(std::max(0.0, t.timestamp - rec->lastEventTime));
    rec->lastEventTime = t.timestamp;
    rec->inputFrame = f;
    // Force is read only from styluses or force-touch screens; this platform has neither.
    if (t.type == 2)
    {
        rec->data.force = t.force;
        rec->data.maximumPossibleForce = t.maximumPossibleForce;
    }
    rec->data.deltaTime = std::max(rec->data.deltaTime, 0.0f);
    rec->lastEventTime = std::max(rec->lastEventTime, 0.0);
}

void CancellationSweep(const std::vector<const host::HostTouch*>& all)
{
    // The event's touches sorted once, so the sweep stays cheap with many fingers down.
    static thread_local std::vector<uint64_t> reported;
    reported.clear();
    for (const host::HostTouch* t : all)
        reported.push_back(t->serial);
    std::sort(reported.begin(), reported.end());
    for (int i = 0; i < g_Touch.inUse; ++i)
    {
        TouchRecord& r = g_Touch.table[i];
        if (r.touch == 0 || IsEnd(r.data.phase) || IsEnd(r.pendingEndPhase))
            continue;
        if (!std::binary_search(reported.begin(), reported.end(), r.touch))
            r.data.phase = host::kTouchCancelled;
    }
}

void SendMouseEvent(const host::HostTouch& t)
{
    TouchMouseEvent e{};
    switch (t.phase)
    {
        case host::kTouchBegan: e.type = 0; e.clickCount = 1; break;
        case host::kTouchMoved: e.type = 3; break;
        case host::kTouchEnded:
        case host::kTouchCancelled: e.type = 1; e.clickCount = 1; break;
        default: return;
    }
    float position[2];
    Convert(t.x, t.y, position);
    int sw = 0, sh = 0;
    VivovCurrentScreenSize(&sw, &sh);
    e.x = position[0];
    e.y = static_cast<float>(sh) - position[1];
    e.pressure = t.type == 2 ? t.force : 1.0f;
    if (g_Touch.mouseSink)
        g_Touch.mouseSink(e);
}
} // namespace

void VivovSetEngineViewSize(float widthPoints, float heightPoints)
{
    g_Touch.viewWidth = widthPoints;
    g_Touch.viewHeight = heightPoints;
}

void VivovSetLegacyInputEnabled(bool enabled)
{
    g_Touch.legacyInput = enabled;
}

bool VivovLegacyInputEnabled()
{
    return g_Touch.legacyInput;
}

void VivovSetTouchMouseEventSink(std::function<void(const TouchMouseEvent&)> sink)
{
    g_Touch.mouseSink = std::move(sink);
}

void VivovHandleTouches(const std::vector<const host::HostTouch*>& changed, const std::vector<const host::HostTouch*>& all)
{
    if (g_Touch.legacyInput)
    {
        for (const host::HostTouch* t : changed)
            UpdateTouch(*t);
        CancellationSweep(all);
    }
    else
    {
        for (const host::HostTouch* t : changed)
            SendMouseEvent(*t);
    }
}

void SetViewTouchPolicy(const void* view, int policy)
{
    g_Touch.ignoredViews.erase(view);
    g_Touch.engineCoordinateViews.erase(view);
    if (policy == 0)
        g_Touch.ignoredViews.insert(view);
    else if (policy == 1)
        g_Touch.engineCoordinateViews.insert(view);
}

void VivovResetTouchTable()
{
    for (int i = 0; i < kTouchTableSize; ++i)
    {
        TouchRecord& r = g_Touch.table[i];
        r = TouchRecord();
        r.data.id = i;
        r.data.phase = host::kTouchCancelled;
    }
    g_Touch.inUse = 0;
    g_Touch.readOutCount = 0;
    g_Touch.frame = 1;
}

void VivovTouchTick()
{
    if (!g_Touch.legacyInput)
        return;
    const uint32_t f = g_Touch.frame;
    for (int i = 0; i < g_Touch.inUse; ++i)
    {
        TouchRecord& r = g_Touch.table[i];
        if (r.touch == 0 || r.inputFrame >= f || IsEnd(r.data.phase))
            continue;
        if (r.pendingEndPhase != 0)
        {
            r.data.phase = r.pendingEndPhase;
            r.pendingEndPhase = 0;
            r.data.deltaPosition[0] = r.data.deltaPosition[1] = 0.0f;
            r.inputFrame = f;
        }
        else
        {
            r.data.phase = host::kTouchStationary;
            r.data.deltaPosition[0] = r.data.deltaPosition[1] = 0.0f;
        }
    }
    int count = 0;
    for (int i = 0; i < g_Touch.inUse; ++i)
        if (g_Touch.table[i].touch != 0)
            g_Touch.readOut[count++] = g_Touch.table[i];
    g_Touch.readOutCount = count;

    const uint32_t next = ++g_Touch.frame;
    int last = -1;
    for (int i = 0; i < g_Touch.inUse; ++i)
    {
        TouchRecord& r = g_Touch.table[i];
        if ((r.touch == 0 || IsEnd(r.data.phase)) && r.inputFrame != next)
            r.touch = 0;
        if (r.touch != 0)
            last = i;
    }
    g_Touch.inUse = last + 1;
}

bool VivovForceTouchAvailable()
{
    return false;
}

bool VivovStylusAvailable()
{
    static const bool available = HostSystemVersionAtLeast("9.1") && IsStylusDeviceGeneration();
    return available;
}

bool VivovPressureSupported()
{
    return VivovForceTouchAvailable() || VivovStylusAvailable();
}

bool VivovMousePresent()
{
    return false;
}

void VivovStartDeviceOrientationNotifications()
{
    if (VivovAppController* c = CurrentAppController())
        if (!c->platform().IsGeneratingDeviceOrientationNotifications())
            c->platform().BeginGeneratingDeviceOrientationNotifications();
}

int VivovDeviceOrientation()
{
    VivovAppController* c = CurrentAppController();
    if (!c)
        return 0;
    VivovStartDeviceOrientationNotifications();
    return c->platform().GetDeviceOrientation();
}

void VivovStopDeviceOrientationNotifications()
{
    if (VivovAppController* c = CurrentAppController())
        if (c->platform().IsGeneratingDeviceOrientationNotifications())
            c->platform().EndGeneratingDeviceOrientationNotifications();
}

void VivovSetPreciseStylusCoordinates(bool enabled)
{
    g_PreciseStylus = enabled;
}

bool VivovPreciseStylusCoordinates()
{
    return g_PreciseStylus;
}

uint32_t VivovInputFrame()
{
    return g_Touch.frame;
}

int VivovTouchCount()
{
    return g_Touch.readOutCount;
}

bool VivovGetTouch(int index, TouchData* out)
{
    if (index < 0 || index >= g_Touch.readOutCount || !out)
        return false;
    *out = g_Touch.readOut[index].data;
    return true;
}

int VivovActiveTouchCount()
{
    int n = 0;
    for (int i = 0; i < g_Touch.readOutCount; ++i)
    {
        const TouchRecord& r = g_Touch.readOut[i];
        if (r.touch != 0 && !IsEnd(r.data.phase) && r.data.type != 1)
            ++n;
    }
    return n;
}

void VivovAddAccelerationSample(float x, float y, float z, double timestamp)
{
    std::lock_guard<std::mutex> lock(g_Accel.mutex);
    if (g_Accel.frame != g_Touch.frame)
    {
        g_Accel.queue.clear();
        g_Accel.last[0] = g_Accel.last[1] = g_Accel.last[2] = 0.0f;
    }
    float dt = g_Accel.previousTimestamp > 0.0 ? static_cast<float>(timestamp - g_Accel.previousTimestamp) : 0.0f;
    if (g_Accel.queue.size() < kAccelerationQueueSize)
        g_Accel.queue.push_back(AccelerationSample{x, y, z, dt});
    g_Accel.last[0] = x;
    g_Accel.last[1] = y;
    g_Accel.last[2] = z;
    g_Accel.frame = g_Touch.frame;
    g_Accel.previousTimestamp = timestamp;
}

void VivovResetAccelerationQueue()
{
    std::lock_guard<std::mutex> lock(g_Accel.mutex);
    g_Accel.queue.clear();
    g_Accel.last[0] = g_Accel.last[1] = g_Accel.last[2] = 0.0f;
}

void VivovLastAcceleration(float out[3])
{
    std::lock_guard<std::mutex> lock(g_Accel.mutex);
    for (int i = 0; i < 3; ++i)
        out[i] = g_Accel.last[i];
}

std::vector<AccelerationSample> VivovAccelerationQueue()
{
    std::lock_guard<std::mutex> lock(g_Accel.mutex);
    return g_Accel.queue;
}
