#pragma once
// Facts about the application and the device that the engine and the host ask the platform for.
// Most answers are computed on first use and kept for the life of the process. The tables that turn
// the device's machine identifier into the engine's device generation, and the generation into a
// screen density and orientation support, are public so that they can be asked for any model.
//
// On this system the device's own answers come from DeviceFacts, which the host fills at start
// (defaults: a phone model "iPhone12,1", system "iOS" "13.0", the host name, the processor count and
// memory of the machine, the preferred language from LANG, no network).

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

struct DeviceFacts
{
    core::string model = core::string("iPhone12,1");
    core::string systemName = core::string("iOS");
    core::string systemVersion = core::string("13.0");
    core::string deviceName;        // empty: the host name
    core::string preferredLanguage; // empty: from LANG ("en_US.UTF-8" -> "en-US"); none when LANG is unset
    // Reachability flags as the system reports them; haveReachabilityFlags false: none could be read.
    bool haveReachabilityFlags = false;
    uint32_t reachabilityFlags = 0;
};
// Replaces the facts; answers already kept stay as they are.
void SetDeviceFacts(const DeviceFacts& facts);

// ---- tables ---------------------------------------------------------------------------------------
// The engine's device generation of a machine identifier (0 for anything unknown).
int DeviceGenerationFromModel(const char* model);
// Dots per inch of a generation (0 when unknown).
float ScreenDPIForGeneration(int generation);
bool SupportsUpsideDownForGeneration(int generation);
// One bit per interface orientation number (1 portrait, 2 upside down, 3 and 4 landscape).
int SupportedOrientationMaskForGeneration(int generation);
// The engine's language number of a preferred-language text (42 for an unknown or missing one).
int SystemLanguageFromPreferred(const char* preferred);
// The four default font names in the order the preferred language asks for.
void DefaultFontNamesFor(const char* preferred, const char* outNames[4]);
// 0 not reachable, 1 through the carrier's data network, 2 through a local network.
int ReachabilityFromFlags(bool haveFlags, uint32_t flags);

// ---- kept answers -------------------------------------------------------------------------------
const char* GetDeviceModel();
int GetDeviceGeneration();
bool IsIPhone();
float GetScreenDPI();
bool SupportsUpsideDownOrientation();
int GetSupportedOrientationMask();
bool IsStylusDeviceGeneration();
int GetProcessorCount();
int GetPhysicalMemoryMB();
const char* GetDeviceName();
const char* GetSystemName();
const char* GetSystemVersion();
// Null when no preferred language is known.
const char* GetPreferredLanguage();
int GetSystemLanguage();
const char* const* GetDefaultFontNames();
int GetInternetReachability();
// A random identifier made once for this installation and kept in the Library folder (never an
// identifier of the machine itself).
const char* GetVendorIdentifier();
const char* GetDeviceUniqueIdentifier();

// No advertising identifier exists on this system: null, and tracking is off.
const char* GetAdvertisingIdentifier();
bool IsAdvertisingTrackingEnabled();
// The screen reports the standard (sRGB) gamut.
bool IsWideColorScreen();
// The inverse of the idle-timer switch.
bool IsSleepAllowed();
void SetSleepAllowed(bool allowed);
// Writes "Vibrate" to the console: this system has no vibration motor.
void Vibrate();
// An in-process clipboard.
core::string GetClipboardText();
void SetClipboardText(const core::string& text);

// The shared container of an app group, or the empty text when the application has none for that
// group (an absent container is never a path). On this system a group's container is the folder
// "AppGroups/<identifier>" under the user root; identifiers that are not plain names have none.
core::string GetAppGroupPath(const char* groupIdentifier);
