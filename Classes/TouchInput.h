#pragma once
// The legacy touch table: 128 records that the view's touch callbacks fill between frames. Once per
// frame the input tick ages them and copies them into the read-out table that the scripts' input API
// reads. A touch is seen in every frame from began to its end, and its end in exactly one frame.
// Main thread only, except the accelerometer queue (which has its own lock).

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/HostPlatform.h"

enum
{
    kTouchTableSize = 128,
    kAccelerationQueueSize = 120,
};

// The part of a touch record the engine sees.
struct TouchData
{
    int32_t id = 0;
    float position[2] = {0, 0};      // engine pixels, bottom-left origin
    float rawPosition[2] = {0, 0};   // view points, top-left origin
    float deltaPosition[2] = {0, 0}; // engine pixels
    float deltaTime = 0.0f;
    int32_t tapCount = 0;
    int32_t phase = host::kTouchCancelled;
    int32_t type = 0;
    float force = 1.0f;
    float maximumPossibleForce = 1.0f;
    float majorRadius = 0.0f;
    float majorRadiusTolerance = 0.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;
};

struct AccelerationSample
{
    float x, y, z;
    float deltaTime;
};

// A view the touches arrive in: its bounds size in points (touch positions are converted with it).
struct TouchViewInfo
{
    float width = 0.0f;
    float height = 0.0f;
};

// The engine view's bounds (set by the view when its size changes).
void VivovSetEngineViewSize(float widthPoints, float heightPoints);
// The legacy path; when off, touches become GUI mouse events instead.
void VivovSetLegacyInputEnabled(bool enabled);
bool VivovLegacyInputEnabled();

void VivovHandleTouches(const std::vector<const host::HostTouch*>& changed, const std::vector<const host::HostTouch*>& all);
// Policy 0: the view's touches are ignored; 1: measured in the engine view; other: default.
void SetViewTouchPolicy(const void* view, int policy);
void VivovResetTouchTable();
// Ageing, read-out and release; then the input frame advances.
void VivovTouchTick();
uint32_t VivovInputFrame();

int VivovTouchCount();
bool VivovGetTouch(int index, TouchData* out);
int VivovActiveTouchCount();

// The engine view's multiple-touch setting. Off the main thread the getter answers from the value
// last set; the setter sets the view (when there is one) and that value.
bool VivovMultiTouchEnabled();
void VivovSetMultiTouchEnabled(bool enabled);

// Input capabilities, each computed once. No screen here measures touch force; a stylus needs a
// system of 9.1 or later on a stylus-capable device model. Pressure is supported when either is.
bool VivovForceTouchAvailable();
bool VivovStylusAvailable();
bool VivovPressureSupported();
// No mouse is reported to the scripts: the pointer arrives as touches.
bool VivovMousePresent();
// Precise stylus coordinates (switched off at program entry); while off, stylus touches are
// handled like finger touches.
void VivovSetPreciseStylusCoordinates(bool enabled);
bool VivovPreciseStylusCoordinates();

// The device's orientation (0 unknown ... 6 face down): starts the device's orientation
// notifications first when they are not being generated. Unknown without an application controller.
int VivovDeviceOrientation();
void VivovStartDeviceOrientationNotifications();
// Ends the notifications when they are being generated (input shutdown).
void VivovStopDeviceOrientationNotifications();

// GUI mouse events of the legacy-off path: type 0 down, 1 up, 3 drag.
struct TouchMouseEvent
{
    int type;
    int clickCount;
    float x, y; // top-left origin, engine pixels
    float pressure;
};
void VivovSetTouchMouseEventSink(std::function<void(const TouchMouseEvent&)> sink);

void VivovAddAccelerationSample(float x, float y, float z, double timestamp);
void VivovResetAccelerationQueue();
void VivovLastAcceleration(float out[3]);
std::vector<AccelerationSample> VivovAccelerationQueue();
