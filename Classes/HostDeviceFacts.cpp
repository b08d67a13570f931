#include "Classes/HostDeviceFacts.h"

#include "PlatformDependent/iPhonePlayer/BundleInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/File/PlatformFolders.h"

int VivovProcessorCount()
{
    return GetProcessorCount();
}

const char* VivovDeviceModel()
{
    return GetDeviceModel();
}

const char* VivovVendorIdentifier()
{
    return GetVendorIdentifier();
}

const char* VivovDeviceName()
{
    return GetDeviceName();
}

const char* VivovSystemName()
{
    return GetSystemName();
}

const char* VivovSystemVersion()
{
    return GetSystemVersion();
}

int VivovPhysicalMemoryMB()
{
    return GetPhysicalMemoryMB();
}

core::string VivovDocumentsPath()
{
    const char* path = GetDocumentsFolder();
    return core::string(path ? path : "");
}

core::string VivovCachesPath()
{
    const char* path = GetCachesFolder();
    return core::string(path ? path : "");
}

const char* VivovLaunchStoryboardName()
{
    return GetLaunchStoryboardName();
}

core::string VivovAppGroupPath(const char* groupIdentifier)
{
    return GetAppGroupPath(groupIdentifier);
}
