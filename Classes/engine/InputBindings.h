#pragma once
// The host's bodies of VivovEngine.Input's touch, orientation and accelerometer members, of
// ResetInputAxes and of VivovEngine.Display's sizes. The touch table and the display cache are the
// host's, so the host enters these over the bridge's placeholders once the bridge has registered
// its table.

#include <cstdint>

#include "Classes/engine/ScriptTouch.h"

namespace HostInputBindings
{
int32_t GetTouchCount();
// A bad index raises ArgumentException "Index out of bounds."; a record that cannot be read
// raises "Internal error.".
void GetTouch(int32_t index, VivovEngine::Touch* out);
void SetMultiTouchEnabled(bool enabled);
// The input manager's axes and the touch table.
void ResetInputAxes();

// The device orientation (starting its notifications first) and the last accelerometer sample.
int32_t GetDeviceOrientation();
void GetAcceleration(float* out);
// A display's screen size (the main display: the screen the host reports) and rendering-surface
// size; an unknown or null display leaves the outputs as they are.
void GetDisplaySystemResolution(void* display, int32_t* width, int32_t* height);
void GetDisplayRenderingResolution(void* display, int32_t* width, int32_t* height);
// Displays here have no relative mouse: (0, 0) on display 0.
int32_t RelativeMouseAt(int32_t x, int32_t y, int32_t* outX, int32_t* outY);

// Enters the calls above in the internal-call table.
void Register();
} // namespace HostInputBindings
