#pragma once
// The device facts engine code asks the host for. Each answers what the platform's device
// information keeps for the life of the process, so they may be called from any thread.

#include "Runtime/Utilities/CoreString.h"

int VivovProcessorCount();
const char* VivovDeviceModel();
const char* VivovVendorIdentifier();
const char* VivovDeviceName();
const char* VivovSystemName();
const char* VivovSystemVersion();
// Physical memory in MB (bytes shifted right by 20).
int VivovPhysicalMemoryMB();
core::string VivovDocumentsPath();
core::string VivovCachesPath();
// The shared container of an app group; empty when the application has none for that group.
core::string VivovAppGroupPath(const char* groupIdentifier);
// Null when the bundle names no launch storyboard.
const char* VivovLaunchStoryboardName();
