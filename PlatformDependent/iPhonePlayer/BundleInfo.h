#pragma once
// The bundle's side of the application's facts: the information values the bundle carries (handed
// over by the host at start; on the device they come from the bundle's information list), the
// launch storyboard, the executable and the code images loaded with it. The engine's application
// record (Runtime/Application/ApplicationInfo.h) is answered from here: SetApplicationInfoFromBundle
// hands it the identifier, the version texts and the install mode.

#include <vector>
#include "Runtime/Utilities/CoreString.h"

// An information value of the bundle ("CFBundleIdentifier", "CFBundleVersion",
// "CFBundleShortVersionString", "UILaunchStoryboardName"); a null value removes the key. Set the
// values before the first question: answers are kept once asked.
void SetBundleInfoValue(const char* key, const char* value);

// "UILaunchStoryboardName"; null when the bundle names no launch storyboard. Computed once.
const char* GetLaunchStoryboardName();
// The running executable; empty when the system does not say.
core::string GetExecutablePath();
// Every loaded code image except the executable itself, in load order.
std::vector<core::string> GetLoadedImageNames();

// Fills the engine's application record from the bundle: identifier "CFBundleIdentifier", build
// number "CFBundleVersion", short version "CFBundleShortVersionString" (absent when the bundle has
// none, so the record falls back to the build number) and the install mode judged from the bundle's
// provisioning profile. Call before the record is first asked.
void SetApplicationInfoFromBundle();
