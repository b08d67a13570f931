#pragma once
// Engine-side bodies of the screen, on-screen keyboard, handheld, device, notification and
// preferences calls (registered by RegisterEngineApiInternalCalls).

#include "Runtime/Utilities/CallbackArray.h"

namespace VivovEngine
{
void RegisterDeviceInternalCalls();
// Listeners told before (false) and after (true) PlayerPrefs.DeleteAll empties the store.
CallbackArray<bool>& GetPlayerPrefsDeletedCallbacks();
} // namespace VivovEngine
