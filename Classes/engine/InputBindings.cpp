#include "Classes/engine/InputBindings.h"

#include "Classes/SensorsAndControllers.h"

#include <cstring>

#include "Classes/HostInterface.h"
#include "Classes/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

static_assert(sizeof(VivovEngine::Touch) == sizeof(TouchData), "the managed touch is the record's data part");

namespace HostInputBindings
{
int32_t GetTouchCount()
{
    return VivovTouchCount();
}

void GetTouch(int32_t index, VivovEngine::Touch* out)
{
    if (index < 0 || index >= VivovTouchCount())
        RaiseArgumentException("Index out of bounds.");
    TouchData data;
    if (out == nullptr || !VivovGetTouch(index, &data))
        RaiseArgumentException("Internal error.");
    std::memcpy(static_cast<void*>(out), &data, sizeof data);
}

void SetMultiTouchEnabled(bool enabled)
{
    VivovSetMultiTouchEnabled(enabled);
}

void ResetInputAxes()
{
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputAxes();
    VivovResetTouchTable();
}

int32_t GetDeviceOrientation()
{
    return VivovDeviceOrientation();
}

void GetAcceleration(float* out)
{
    VivovLastAcceleration(out);
}

namespace
{
// The cached display of a native display pointer and its index, or null.
const VivovDisplay* FindDisplay(const void* native, int* index)
{
    if (native == nullptr)
        return nullptr;
    for (int i = 0; i < VivovDisplayCount(); ++i)
        if (const VivovDisplay* d = VivovDisplayRecord(i); d != nullptr && d->screen == native)
        {
            *index = i;
            return d;
        }
    return nullptr;
}
} // namespace

void GetDisplaySystemResolution(void* display, int32_t* width, int32_t* height)
{
    int index = -1;
    const VivovDisplay* d = FindDisplay(display, &index);
    if (d == nullptr)
        return;
    // The main display's screen is the one the host reports to the screen manager.
    if (VivovIsMainDisplay(index))
    {
        unsigned w = 0, h = 0;
        GetScreenSize(&w, &h);
        *width = static_cast<int32_t>(w);
        *height = static_cast<int32_t>(h);
        return;
    }
    *width = static_cast<int32_t>(d->surfaceWidth);
    *height = static_cast<int32_t>(d->surfaceHeight);
}

void GetDisplayRenderingResolution(void* display, int32_t* width, int32_t* height)
{
    int index = -1;
    if (const VivovDisplay* d = FindDisplay(display, &index))
    {
        *width = static_cast<int32_t>(d->surfaceWidth);
        *height = static_cast<int32_t>(d->surfaceHeight);
    }
}

bool GyroAvailable()
{
    return VivovGyroAvailable();
}

int32_t RelativeMouseAt(int32_t, int32_t, int32_t* x, int32_t* y)
{
    return VivovDisplayRelativeMouse(x, y);
}

void Register()
{
    AddInternalCall(VivovEngine::kInputTouchCountCall, reinterpret_cast<const void*>(&GetTouchCount));
    AddInternalCall(VivovEngine::kInputGetTouchCall, reinterpret_cast<const void*>(&GetTouch));
    AddInternalCall(VivovEngine::kInputSetMultiTouchCall, reinterpret_cast<const void*>(&SetMultiTouchEnabled));
    AddInternalCall(VivovEngine::kInputResetInputAxesCall, reinterpret_cast<const void*>(&ResetInputAxes));
    AddInternalCall("VivovEngine.Input::get_deviceOrientation", reinterpret_cast<const void*>(&GetDeviceOrientation));
    AddInternalCall("VivovEngine.Input::get_acceleration_Injected", reinterpret_cast<const void*>(&GetAcceleration));
    AddInternalCall("VivovEngine.Display::GetSystemExtImpl", reinterpret_cast<const void*>(&GetDisplaySystemResolution));
    AddInternalCall("VivovEngine.Display::GetRenderingExtImpl", reinterpret_cast<const void*>(&GetDisplayRenderingResolution));
    AddInternalCall("VivovEngine.Display::RelativeMouseAtImpl", reinterpret_cast<const void*>(&RelativeMouseAt));
    // The host's motion manager answers whether a gyroscope exists.
    AddInternalCall("VivovEngine.SystemInfo::IsGyroAvailable", reinterpret_cast<const void*>(&GyroAvailable));
}
} // namespace HostInputBindings
