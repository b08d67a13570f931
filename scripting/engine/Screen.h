#pragma once
// The physical environment as scripts see it: VivovEngine.Screen (size, density, orientation,
// sleep timeout, full-screen state, safe area), VivovEngine.Display (the host's displays, with the
// displays-updated event), VivovEngine.SystemInfo (device and graphics capabilities),
// VivovEngine.iOS.Device and the two notification classes that release their native objects.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class Screen
{
public:
    static int32_t width();
    static int32_t height();
    static float dpi();
    static int32_t orientation();
    static int32_t sleepTimeout();
    static void set_sleepTimeout(int32_t value);
    static bool fullScreen();
    static int32_t fullScreenMode();
    static Rect safeArea();
};

class Display : public Managed::ManagedObject
{
public:
    using DisplaysUpdatedHandler = Managed::DelegateOf<void()>;

    void* nativePointer = nullptr;

    static Managed::ArrayOf<Display*> displays;
    static Display* mainDisplay;
    static DisplaysUpdatedHandler* displaysUpdated;

    static Display* New(void* pointer);
    int32_t renderingWidth();
    int32_t renderingHeight();
    int32_t systemWidth();
    int32_t systemHeight();
    // The main display; the default display (zero pointer) until the host reports its displays.
    static Display* main();
    // x and y truncated toward zero; (x, y, display index) relative to the display under the point.
    static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);

    // Engine-called: a non-empty list replaces the displays (main = the first); an empty one is
    // ignored.
    static void RecreateDisplayList(Managed::ArrayOf<void*> nativeDisplays);
    static void FireDisplaysUpdated();
    static void ClassInit();
};

class SystemInfo
{
public:
    static Managed::String* operatingSystem();
    static int32_t operatingSystemFamily();
    static Managed::String* processorType();
    static int32_t processorCount();
    static int32_t systemMemorySize();
    static Managed::String* deviceUniqueIdentifier();
    static Managed::String* deviceName();
    static Managed::String* deviceModel();
    static bool supportsAccelerometer();
    static bool supportsGyroscope();
    static bool supportsLocationService();
    static bool supportsVibration();
    static int32_t deviceType();
    static Managed::String* graphicsDeviceName();
    static Managed::String* graphicsDeviceVendor();
    static Managed::String* graphicsDeviceVersion();
    static bool supportsShadows();
    static bool supportsRenderToCubemap();
    static bool supportsImageEffects();
    static bool supports3DTextures();
    static int32_t copyTextureSupport();
    static bool supportsComputeShaders();
    static bool supportsSparseTextures();
    static int32_t supportedRenderTargetCount();
    static int32_t npotSupport();
    static int32_t maxTextureSize();
    // Legacy capability answers without an engine call.
    static int32_t supportsRenderTextures() { return 1; }
    static int32_t supportsStencil() { return 1; }
    static int32_t graphicsPixelFillrate() { return -1; }
    static int32_t supportsVertexPrograms() { return 1; }

    // An undefined format value raises ArgumentException before any engine call.
    static bool SupportsRenderTextureFormat(int32_t format);
    static bool SupportsTextureFormat(int32_t format);
    static bool IsFormatSupported(int32_t graphicsFormat, int32_t usage);
};

namespace iOS
{
class Device
{
public:
    static int32_t generation();
    static bool advertisingAllowed();
};

class LocalNotification : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;
    // Ticks of 2001-01-01 00:00:00 UTC.
    static int64_t referenceDateTicks;
    static void ClassInit();
    static void Finalize(LocalNotification* notification);
};

class RemoteNotification : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;
    static void Finalize(RemoteNotification* notification);
};
} // namespace iOS

// Whether value is a member of the registered enumeration (the class library's defined-value test).
bool IsDefinedEnumValue(const Managed::Class* enumClass, int64_t value);

void RegisterScreenClasses(Managed::Image* image);
} // namespace VivovEngine
