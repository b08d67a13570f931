// Screen, displays, system information and the phone's device class.

#include "scripting/engine/Screen.h"

#include "platform/managed/Exceptions.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Texture.h"

using Managed::String;

namespace VivovEngine
{
Managed::ArrayOf<Display*> Display::displays = nullptr;
Display* Display::mainDisplay = nullptr;
Display::DisplaysUpdatedHandler* Display::displaysUpdated = nullptr;
int64_t iOS::LocalNotification::referenceDateTicks = 0;

namespace
{
template<BindingName Name>
int32_t IntCall()
{
    return Bound<Name, int32_t (*)()>()();
}
template<BindingName Name>
bool BoolCall()
{
    return Bound<Name, bool (*)()>()();
}
template<BindingName Name>
String* TextCall()
{
    return Bound<Name, String* (*)()>()();
}

// Days from 0001-01-01 to the date (proleptic Gregorian calendar), as the class library's date type
// counts them.
int64_t DaysFromYearOne(int64_t year, int64_t month, int64_t day)
{
    static const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t y = year - 1;
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[month - 1] + day - 1;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (leap && month > 2)
        ++days;
    return days;
}
} // namespace

void iOS::LocalNotification::ClassInit()
{
    referenceDateTicks = DaysFromYearOne(2001, 1, 1) * 864000000000LL;
}

int32_t Screen::width() { return IntCall<"VivovEngine.Screen::get_width()">(); }
int32_t Screen::height() { return IntCall<"VivovEngine.Screen::get_height()">(); }
float Screen::dpi() { return Bound<"VivovEngine.Screen::get_dpi()", float (*)()>()(); }
int32_t Screen::orientation() { return IntCall<"VivovEngine.Screen::GetScreenOrientation()">(); }
int32_t Screen::sleepTimeout() { return IntCall<"VivovEngine.Screen::get_sleepTimeout()">(); }
void Screen::set_sleepTimeout(int32_t value)
{
    Bound<"VivovEngine.Screen::set_sleepTimeout(System.Int32)", void (*)(int32_t)>()(value);
}
bool Screen::fullScreen() { return BoolCall<"VivovEngine.Screen::get_fullScreen()">(); }
int32_t Screen::fullScreenMode() { return IntCall<"VivovEngine.Screen::get_fullScreenMode()">(); }
Rect Screen::safeArea()
{
    Rect result{};
    Bound<"VivovEngine.Screen::get_safeArea_Injected(VivovEngine.Rect&)", void (*)(Rect*)>()(&result);
    return result;
}

// ---- Display -----------------------------------------------------------------------------------

Display* Display::New(void* pointer)
{
    Display* d = Managed::New<Display>();
    d->nativePointer = pointer;
    return d;
}

namespace
{
void RenderingExt(void* display, int32_t* w, int32_t* h)
{
    Bound<"VivovEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
          void (*)(void*, int32_t*, int32_t*)>()(display, w, h);
}
void SystemExt(void* display, int32_t* w, int32_t* h)
{
    Bound<"VivovEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
          void (*)(void*, int32_t*, int32_t*)>()(display, w, h);
}
} // namespace

int32_t Display::renderingWidth()
{
    int32_t w = 0, h = 0;
    RenderingExt(nativePointer, &w, &h);
    return w;
}

int32_t Display::renderingHeight()
{
    int32_t w = 0, h = 0;
    RenderingExt(nativePointer, &w, &h);
    return h;
}

int32_t Display::systemWidth()
{
    int32_t w = 0, h = 0;
    SystemExt(nativePointer, &w, &h);
    return w;
}

int32_t Display::systemHeight()
{
    int32_t w = 0, h = 0;
    SystemExt(nativePointer, &w, &h);
    return h;
}

Vector3 Display::RelativeMouseAt(Vector3 input)
{
    int32_t rx = 0, ry = 0;
    const int32_t index = Bound<"VivovEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)",
                                int32_t (*)(int32_t, int32_t, int32_t*, int32_t*)>()(
        static_cast<int32_t>(input.x), static_cast<int32_t>(input.y), &rx, &ry);
    return Vector3(static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(index));
}

Display* Display::main()
{
    if (mainDisplay == nullptr)
        ClassInit();
    return mainDisplay;
}

void Display::RecreateDisplayList(Managed::ArrayOf<void*> nativeDisplays)
{
    if (displays == nullptr)
        ClassInit();
    if (nativeDisplays == nullptr || nativeDisplays->GetLength() == 0)
        return;
    const int32_t count = nativeDisplays->GetLength();
    Managed::ArrayOf<Display*> list = Managed::ArrayOf<Display*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        list->GetUnchecked(i) = New(nativeDisplays->GetUnchecked(i));
    displays = list;
    mainDisplay = list->GetUnchecked(0);
}

void Display::FireDisplaysUpdated()
{
    if (DisplaysUpdatedHandler* handler = displaysUpdated)
        handler->Invoke();
}

void Display::ClassInit()
{
    displays = Managed::ArrayOf<Display*>::New(1);
    displays->GetUnchecked(0) = New(nullptr);
    mainDisplay = displays->GetUnchecked(0);
    displaysUpdated = nullptr;
}

// ---- SystemInfo --------------------------------------------------------------------------------

String* SystemInfo::operatingSystem() { return TextCall<"VivovEngine.SystemInfo::GetOperatingSystem()">(); }
int32_t SystemInfo::operatingSystemFamily() { return IntCall<"VivovEngine.SystemInfo::GetOperatingSystemFamily()">(); }
String* SystemInfo::processorType() { return TextCall<"VivovEngine.SystemInfo::GetProcessorType()">(); }
int32_t SystemInfo::processorCount() { return IntCall<"VivovEngine.SystemInfo::GetProcessorCount()">(); }
int32_t SystemInfo::systemMemorySize() { return IntCall<"VivovEngine.SystemInfo::GetPhysicalMemoryMB()">(); }
String* SystemInfo::deviceUniqueIdentifier() { return TextCall<"VivovEngine.SystemInfo::GetDeviceUniqueIdentifier()">(); }
String* SystemInfo::deviceName() { return TextCall<"VivovEngine.SystemInfo::GetDeviceName()">(); }
String* SystemInfo::deviceModel() { return TextCall<"VivovEngine.SystemInfo::GetDeviceModel()">(); }
bool SystemInfo::supportsAccelerometer() { return BoolCall<"VivovEngine.SystemInfo::SupportsAccelerometer()">(); }
bool SystemInfo::supportsGyroscope() { return BoolCall<"VivovEngine.SystemInfo::IsGyroAvailable()">(); }
bool SystemInfo::supportsLocationService() { return BoolCall<"VivovEngine.SystemInfo::SupportsLocationService()">(); }
bool SystemInfo::supportsVibration() { return BoolCall<"VivovEngine.SystemInfo::SupportsVibration()">(); }
int32_t SystemInfo::deviceType() { return IntCall<"VivovEngine.SystemInfo::GetDeviceType()">(); }
String* SystemInfo::graphicsDeviceName() { return TextCall<"VivovEngine.SystemInfo::GetGraphicsDeviceName()">(); }
String* SystemInfo::graphicsDeviceVendor() { return TextCall<"VivovEngine.SystemInfo::GetGraphicsDeviceVendor()">(); }
String* SystemInfo::graphicsDeviceVersion() { return TextCall<"VivovEngine.SystemInfo::GetGraphicsDeviceVersion()">(); }
bool SystemInfo::supportsShadows() { return BoolCall<"VivovEngine.SystemInfo::SupportsShadows()">(); }
bool SystemInfo::supportsRenderToCubemap() { return BoolCall<"VivovEngine.SystemInfo::SupportsRenderToCubemap()">(); }
bool SystemInfo::supportsImageEffects() { return BoolCall<"VivovEngine.SystemInfo::SupportsImageEffects()">(); }
bool SystemInfo::supports3DTextures() { return BoolCall<"VivovEngine.SystemInfo::Supports3DTextures()">(); }
int32_t SystemInfo::copyTextureSupport() { return IntCall<"VivovEngine.SystemInfo::GetCopyTextureSupport()">(); }
bool SystemInfo::supportsComputeShaders() { return BoolCall<"VivovEngine.SystemInfo::SupportsComputeShaders()">(); }
bool SystemInfo::supportsSparseTextures() { return BoolCall<"VivovEngine.SystemInfo::SupportsSparseTextures()">(); }
int32_t SystemInfo::supportedRenderTargetCount() { return IntCall<"VivovEngine.SystemInfo::SupportedRenderTargetCount()">(); }
int32_t SystemInfo::npotSupport() { return IntCall<"VivovEngine.SystemInfo::GetNPOTSupport()">(); }
int32_t SystemInfo::maxTextureSize() { return IntCall<"VivovEngine.SystemInfo::GetMaxTextureSize()">(); }

bool IsDefinedEnumValue(const Managed::Class* enumClass, int64_t value)
{
    if (enumClass == nullptr)
        return false;
    for (const auto& v : enumClass->GetEnumValues())
        if (v.value == value)
            return true;
    return false;
}

bool SystemInfo::SupportsRenderTextureFormat(int32_t format)
{
    if (!IsDefinedRenderTextureFormat(format))
        Managed::RaiseArgument("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat", "format");
    return Bound<"VivovEngine.SystemInfo::HasRenderTextureNative(VivovEngine.RenderTextureFormat)", bool (*)(int32_t)>()(format);
}

bool SystemInfo::SupportsTextureFormat(int32_t format)
{
    if (!IsDefinedEnumValue(Managed::ManagedClassOf<TextureFormat>::Get(), format))
        Managed::RaiseArgument("Failed SupportsTextureFormat; format is not a valid TextureFormat", "format");
    return Bound<"VivovEngine.SystemInfo::SupportsTextureFormatNative(VivovEngine.TextureFormat)", bool (*)(int32_t)>()(format);
}

bool SystemInfo::IsFormatSupported(int32_t graphicsFormat, int32_t usage)
{
    return Bound<"VivovEngine.SystemInfo::IsFormatSupported(VivovEngine.Experimental.Rendering.GraphicsFormat,VivovEngine.Experimental.Rendering.FormatUsage)",
                 bool (*)(int32_t, int32_t)>()(graphicsFormat, usage);
}

// ---- iOS ---------------------------------------------------------------------------------------

int32_t iOS::Device::generation() { return IntCall<"VivovEngine.iOS.Device::get_generation()">(); }
bool iOS::Device::advertisingAllowed() { return BoolCall<"VivovEngine.iOS.Device::IsAdvertisingTrackingEnabled()">(); }

void iOS::LocalNotification::Finalize(LocalNotification* notification)
{
    Bound<"VivovEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)", void (*)(void*)>()(notification->m_Ptr);
}

void iOS::RemoteNotification::Finalize(RemoteNotification* notification)
{
    Bound<"VivovEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)", void (*)(void*)>()(notification->m_Ptr);
}

void RegisterScreenClasses(Managed::Image* image)
{
    using namespace Managed;
    const Class* object = GetCorlibClasses().object;
    DefineStubClass(image, "VivovEngine", "Screen", object);
    const Class* display = DefineClass<Display>(image, "VivovEngine", "Display")
                               .Field("nativePointer", &Display::nativePointer, kFieldPrivate)
                               .StaticField("displays", &Display::displays, kFieldPublic | kFieldStatic)
                               .StaticField("_mainDisplay", &Display::mainDisplay, kFieldPrivate | kFieldStatic)
                               .StaticField("onDisplaysUpdated", &Display::displaysUpdated, kFieldPrivate | kFieldStatic)
                               .StaticMethod("RecreateDisplayList", &Display::RecreateDisplayList, kMethodPrivate | kMethodStatic)
                               .StaticMethod("FireDisplaysUpdated", &Display::FireDisplaysUpdated, kMethodPrivate | kMethodStatic)
                               .ClassInitializer(&Display::ClassInit);
    DefineNestedClass<Display::DisplaysUpdatedHandler>(display, "DisplaysUpdatedHandler");
    DefineStubClass(image, "VivovEngine", "SystemInfo", object);
    DefineStubClass(image, "VivovEngine.iOS", "Device", object);
    DefineStubClass(image, "VivovEngine.iOS", "NotificationHelper", object);
    DefineClass<iOS::LocalNotification>(image, "VivovEngine.iOS", "LocalNotification")
        .Sealed()
        .Field("notificationWrapper", &iOS::LocalNotification::m_Ptr, kFieldPrivate)
        .StaticField("m_NSReferenceDateTicks", &iOS::LocalNotification::referenceDateTicks, kFieldPrivate | kFieldStatic)
        .ClassInitializer(&iOS::LocalNotification::ClassInit)
        .Finalizer(&iOS::LocalNotification::Finalize);
    DefineClass<iOS::RemoteNotification>(image, "VivovEngine.iOS", "RemoteNotification")
        .Sealed()
        .Field("notificationWrapper", &iOS::RemoteNotification::m_Ptr, kFieldPrivate)
        .Finalizer(&iOS::RemoteNotification::Finalize);
}
} // namespace VivovEngine
