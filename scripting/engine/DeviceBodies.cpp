// Engine-side bodies of the screen, cursor, keyboard, handheld, device, notification, preferences
// and system-information calls: they forward to the player's screen manager, the platform services,
// the device facts and the preferences store of the phone platform layer. Also the player-connection
// calls, which answer as a player without a connection to a tool.

#include <cmath>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "scripting/engine/DeviceBodies.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/TouchScreenKeyboard.h"

namespace VivovEngine
{
namespace
{
ScreenManager* Screens()
{
    return GetScreenManagerPtr();
}

// ---- Screen ------------------------------------------------------------------------------------
int32_t Screen_get_width() { return Screens() ? Screens()->GetWidth() : 0; }
int32_t Screen_get_height() { return Screens() ? Screens()->GetHeight() : 0; }
float Screen_get_dpi() { return Screens() ? Screens()->GetDPI() : 0.0f; }
int32_t Screen_GetScreenOrientation() { return Screens() ? Screens()->GetScreenOrientation() : 0; }
int32_t Screen_get_fullScreenMode() { return Screens() ? Screens()->GetFullScreenMode() : -1; }
bool Screen_get_fullScreen() { return Screens() ? Screens()->IsFullScreen() : true; }
int32_t Screen_get_sleepTimeout() { return Screens() ? Screens()->GetSleepTimeout() : -1; }
void Screen_set_sleepTimeout(int32_t value)
{
    if (Screens())
        Screens()->SetSleepTimeout(value);
}
void Screen_get_safeArea_Injected(Rect* out)
{
    const ScreenRect r = Screens() ? Screens()->GetSafeArea() : ScreenRect();
    *out = Rect(r.x, r.y, r.width, r.height);
}

// ---- TouchScreenKeyboard -----------------------------------------------------------------------
KeyboardRecord* KeyboardSelf(Scripting::ObjectPtr self)
{
    return GetNativeSelfOrRaise<KeyboardRecord>(self);
}

void* Keyboard_Create(const TouchScreenKeyboard_InternalConstructorHelperArguments* args, Scripting::StringPtr text,
                      Scripting::StringPtr placeholder)
{
    KeyboardOpenArguments open;
    open.keyboardType = static_cast<int32_t>(args->keyboardType);
    open.autocorrection = args->autocorrection != 0;
    open.multiline = args->multiline != 0;
    open.secure = args->secure != 0;
    open.alert = args->alert != 0;
    open.characterLimit = args->characterLimit;
    ScriptingStringArgument textArg(text), placeholderArg(placeholder);
    return KeyboardCreate(open, textArg.ToCoreString(), placeholderArg.ToCoreString());
}
void Keyboard_Destroy(void* record) { KeyboardDestroy(static_cast<KeyboardRecord*>(record)); }
Scripting::StringPtr Keyboard_get_text(Scripting::ObjectPtr self)
{
    KeyboardSelf(self);
    return Managed::String::New(KeyboardGetText().c_str());
}
void Keyboard_set_text(Scripting::ObjectPtr self, Scripting::StringPtr value)
{
    KeyboardSelf(self);
    ScriptingStringArgument text(value);
    KeyboardSetText(text.ToCoreString());
}
void Keyboard_set_hideInput(bool value) { KeyboardSetInputHidden(value); }
bool Keyboard_get_active(Scripting::ObjectPtr self)
{
    KeyboardSelf(self);
    return KeyboardIsActive();
}
void Keyboard_set_active(Scripting::ObjectPtr self, bool value)
{
    KeyboardSelf(self);
    KeyboardSetActive(value);
}
int32_t Keyboard_get_status(Scripting::ObjectPtr self)
{
    KeyboardSelf(self);
    return KeyboardGetStatus();
}
void Keyboard_set_characterLimit(Scripting::ObjectPtr self, int32_t value)
{
    KeyboardSetCharacterLimit(KeyboardSelf(self), value);
}
void Keyboard_GetSelection(int32_t* start, int32_t* length) { KeyboardGetSelection(start, length); }
void Keyboard_SetSelection(int32_t start, int32_t length) { KeyboardSetSelection(start, length); }

// ---- Handheld, Device, notifications -----------------------------------------------------------
// The movie entry takes the colour as 8-bit components; without a host player the request is
// logged and, as on the phone, reported as started.
bool Handheld_PlayFullScreenMovie(Scripting::StringPtr path, const float* color, int32_t controlMode, int32_t scalingMode)
{
    ScriptingStringArgument text(path);
    uint8_t rgba[4];
    for (int i = 0; i < 4; ++i)
    {
        const float c = color != nullptr ? color[i] : 0.0f;
        rgba[i] = static_cast<uint8_t>(std::lround((c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c)) * 255.0f));
    }
    if (!PlayFullScreenMovie(text.c_str(), rgba, controlMode, scalingMode))
        PrintConsole("Full-screen movie '%s' is not played on this host\n", text.c_str());
    return true;
}
void Handheld_Vibrate() { Vibrate(); }
int32_t Device_get_generation() { return GetDeviceGeneration(); }
bool Device_IsAdvertisingTrackingEnabled() { return IsAdvertisingTrackingEnabled(); }
// No system notifications exist on this host, so there is never a record to release.
void Notification_Destroy(void*) {}

// ---- PlayerPrefs -------------------------------------------------------------------------------
CallbackArray<bool>& PrefsDeletedCallbacks()
{
    static CallbackArray<bool> s_Callbacks;
    return s_Callbacks;
}

bool Prefs_TrySetInt(Scripting::StringPtr key, int32_t value)
{
    ScriptingStringArgument k(key);
    return PlayerPrefs::SetInt(k.ToCoreString(), value);
}
bool Prefs_TrySetFloat(Scripting::StringPtr key, float value)
{
    ScriptingStringArgument k(key);
    return PlayerPrefs::SetFloat(k.ToCoreString(), value);
}
bool Prefs_TrySetString(Scripting::StringPtr key, Scripting::StringPtr value)
{
    ScriptingStringArgument k(key), v(value);
    return PlayerPrefs::SetString(k.ToCoreString(), v.ToCoreString());
}
int32_t Prefs_GetInt(Scripting::StringPtr key, int32_t defaultValue)
{
    ScriptingStringArgument k(key);
    return PlayerPrefs::GetInt(k.ToCoreString(), defaultValue);
}
float Prefs_GetFloat(Scripting::StringPtr key, float defaultValue)
{
    ScriptingStringArgument k(key);
    return PlayerPrefs::GetFloat(k.ToCoreString(), defaultValue);
}
Scripting::StringPtr Prefs_GetString(Scripting::StringPtr key, Scripting::StringPtr defaultValue)
{
    ScriptingStringArgument k(key), d(defaultValue);
    return Managed::String::New(PlayerPrefs::GetString(k.ToCoreString(), d.ToCoreString()).c_str());
}
bool Prefs_HasKey(Scripting::StringPtr key)
{
    ScriptingStringArgument k(key);
    return PlayerPrefs::HasKey(k.ToCoreString());
}
void Prefs_DeleteKey(Scripting::StringPtr key)
{
    ScriptingStringArgument k(key);
    PlayerPrefs::DeleteKey(k.ToCoreString());
}
void Prefs_DeleteAll()
{
    PrefsDeletedCallbacks().Invoke(false);
    PlayerPrefs::DeleteAll();
    PrefsDeletedCallbacks().Invoke(true);
    PlayerPrefs::Sync();
}
void Prefs_Save() { PlayerPrefs::Sync(); }

// ---- Cursor (the screen manager's) --------------------------------------------------------------
bool Cursor_get_visible() { return Screens() ? Screens()->GetShowCursor() : true; }
void Cursor_set_visible(bool value)
{
    if (Screens())
        Screens()->SetShowCursor(value);
}
int32_t Cursor_get_lockState() { return Screens() ? Screens()->GetCursorLockState() : 0; }
void Cursor_set_lockState(int32_t value)
{
    if (Screens())
        Screens()->SetCursorLockState(value);
}

// ---- SystemInfo (device facts; the graphics answers are the shader system's) -------------------
Scripting::StringPtr NewText(const core::string& text) { return Managed::String::New(text.c_str()); }
Scripting::StringPtr NullableText(const char* text) { return text == nullptr ? nullptr : Managed::String::New(text); }
Scripting::StringPtr Info_GetOperatingSystem() { return NewText(GetOperatingSystem()); }
int32_t Info_GetOperatingSystemFamily() { return 0; }
Scripting::StringPtr Info_GetProcessorType() { return NewText(GetProcessorType()); }
int32_t Info_GetProcessorCount() { return GetProcessorCount(); }
int32_t Info_GetPhysicalMemoryMB() { return GetPhysicalMemoryMB(); }
Scripting::StringPtr Info_GetDeviceUniqueIdentifier() { return NullableText(GetDeviceUniqueIdentifier()); }
Scripting::StringPtr Info_GetDeviceName() { return NullableText(GetDeviceName()); }
Scripting::StringPtr Info_GetDeviceModel() { return NullableText(GetDeviceModel()); }
bool Info_AlwaysTrue() { return true; }
// No motion manager on this host.
bool Info_IsGyroAvailable() { return false; }
bool Info_SupportsVibration() { return SupportsVibration(); }
int32_t Info_GetDeviceType() { return 1; }

// ---- PlayerConnectionInternal: no tool connection in this player --------------------------------
bool Connection_False() { return false; }
void Connection_Nothing() {}
void Connection_DiscardId(Scripting::StringPtr messageId)
{
    ScriptingStringArgument id(messageId);
    id.ToCoreString();
}
void Connection_SendMessage(Scripting::StringPtr messageId, Scripting::ObjectPtr, int32_t)
{
    Connection_DiscardId(messageId);
}
bool Connection_TrySendMessage(Scripting::StringPtr messageId, Scripting::ObjectPtr, int32_t)
{
    Connection_DiscardId(messageId);
    return false;
}
// No reflection probes exist in this build, so none is ever updated.

void Add(const char* name, const void* body)
{
    ::AddInternalCall(name, body);
}
} // namespace

CallbackArray<bool>& GetPlayerPrefsDeletedCallbacks()
{
    return PrefsDeletedCallbacks();
}

void RegisterDeviceInternalCalls()
{
    Add("VivovEngine.Screen::get_width", reinterpret_cast<const void*>(&Screen_get_width));
    Add("VivovEngine.Screen::get_height", reinterpret_cast<const void*>(&Screen_get_height));
    Add("VivovEngine.Screen::get_dpi", reinterpret_cast<const void*>(&Screen_get_dpi));
    Add("VivovEngine.Screen::GetScreenOrientation", reinterpret_cast<const void*>(&Screen_GetScreenOrientation));
    Add("VivovEngine.Screen::get_fullScreenMode", reinterpret_cast<const void*>(&Screen_get_fullScreenMode));
    Add("VivovEngine.Screen::get_fullScreen", reinterpret_cast<const void*>(&Screen_get_fullScreen));
    Add("VivovEngine.Screen::get_sleepTimeout", reinterpret_cast<const void*>(&Screen_get_sleepTimeout));
    Add("VivovEngine.Screen::set_sleepTimeout", reinterpret_cast<const void*>(&Screen_set_sleepTimeout));
    Add("VivovEngine.Screen::get_safeArea_Injected", reinterpret_cast<const void*>(&Screen_get_safeArea_Injected));

    Add("VivovEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", reinterpret_cast<const void*>(&Keyboard_Create));
    Add("VivovEngine.TouchScreenKeyboard::Internal_Destroy", reinterpret_cast<const void*>(&Keyboard_Destroy));
    Add("VivovEngine.TouchScreenKeyboard::get_text", reinterpret_cast<const void*>(&Keyboard_get_text));
    Add("VivovEngine.TouchScreenKeyboard::set_text", reinterpret_cast<const void*>(&Keyboard_set_text));
    Add("VivovEngine.TouchScreenKeyboard::set_hideInput", reinterpret_cast<const void*>(&Keyboard_set_hideInput));
    Add("VivovEngine.TouchScreenKeyboard::get_active", reinterpret_cast<const void*>(&Keyboard_get_active));
    Add("VivovEngine.TouchScreenKeyboard::set_active", reinterpret_cast<const void*>(&Keyboard_set_active));
    Add("VivovEngine.TouchScreenKeyboard::get_status", reinterpret_cast<const void*>(&Keyboard_get_status));
    Add("VivovEngine.TouchScreenKeyboard::set_characterLimit", reinterpret_cast<const void*>(&Keyboard_set_characterLimit));
    Add("VivovEngine.TouchScreenKeyboard::GetSelection", reinterpret_cast<const void*>(&Keyboard_GetSelection));
    Add("VivovEngine.TouchScreenKeyboard::SetSelection", reinterpret_cast<const void*>(&Keyboard_SetSelection));

    Add("VivovEngine.Handheld::PlayFullScreenMovie_Bindings_Injected", reinterpret_cast<const void*>(&Handheld_PlayFullScreenMovie));
    Add("VivovEngine.Handheld::Vibrate", reinterpret_cast<const void*>(&Handheld_Vibrate));
    Add("VivovEngine.iOS.Device::get_generation", reinterpret_cast<const void*>(&Device_get_generation));
    Add("VivovEngine.iOS.Device::IsAdvertisingTrackingEnabled", reinterpret_cast<const void*>(&Device_IsAdvertisingTrackingEnabled));
    Add("VivovEngine.iOS.NotificationHelper::DestroyLocal", reinterpret_cast<const void*>(&Notification_Destroy));
    Add("VivovEngine.iOS.NotificationHelper::DestroyRemote", reinterpret_cast<const void*>(&Notification_Destroy));

    Add("VivovEngine.Cursor::get_visible", reinterpret_cast<const void*>(&Cursor_get_visible));
    Add("VivovEngine.Cursor::set_visible", reinterpret_cast<const void*>(&Cursor_set_visible));
    Add("VivovEngine.Cursor::get_lockState", reinterpret_cast<const void*>(&Cursor_get_lockState));
    Add("VivovEngine.Cursor::set_lockState", reinterpret_cast<const void*>(&Cursor_set_lockState));

    Add("VivovEngine.SystemInfo::GetOperatingSystem", reinterpret_cast<const void*>(&Info_GetOperatingSystem));
    Add("VivovEngine.SystemInfo::GetOperatingSystemFamily", reinterpret_cast<const void*>(&Info_GetOperatingSystemFamily));
    Add("VivovEngine.SystemInfo::GetProcessorType", reinterpret_cast<const void*>(&Info_GetProcessorType));
    Add("VivovEngine.SystemInfo::GetProcessorCount", reinterpret_cast<const void*>(&Info_GetProcessorCount));
    Add("VivovEngine.SystemInfo::GetPhysicalMemoryMB", reinterpret_cast<const void*>(&Info_GetPhysicalMemoryMB));
    Add("VivovEngine.SystemInfo::GetDeviceUniqueIdentifier", reinterpret_cast<const void*>(&Info_GetDeviceUniqueIdentifier));
    Add("VivovEngine.SystemInfo::GetDeviceName", reinterpret_cast<const void*>(&Info_GetDeviceName));
    Add("VivovEngine.SystemInfo::GetDeviceModel", reinterpret_cast<const void*>(&Info_GetDeviceModel));
    Add("VivovEngine.SystemInfo::SupportsAccelerometer", reinterpret_cast<const void*>(&Info_AlwaysTrue));
    Add("VivovEngine.SystemInfo::IsGyroAvailable", reinterpret_cast<const void*>(&Info_IsGyroAvailable));
    Add("VivovEngine.SystemInfo::SupportsLocationService", reinterpret_cast<const void*>(&Info_AlwaysTrue));
    Add("VivovEngine.SystemInfo::SupportsVibration", reinterpret_cast<const void*>(&Info_SupportsVibration));
    Add("VivovEngine.SystemInfo::GetDeviceType", reinterpret_cast<const void*>(&Info_GetDeviceType));

    Add("VivovEngine.PlayerConnectionInternal::IsConnected", reinterpret_cast<const void*>(&Connection_False));
    Add("VivovEngine.PlayerConnectionInternal::TrySendMessage", reinterpret_cast<const void*>(&Connection_TrySendMessage));
    Add("VivovEngine.PlayerConnectionInternal::DisconnectAll", reinterpret_cast<const void*>(&Connection_Nothing));
    Add("VivovEngine.PlayerConnectionInternal::Initialize", reinterpret_cast<const void*>(&Connection_Nothing));
    Add("VivovEngine.PlayerConnectionInternal::PollInternal", reinterpret_cast<const void*>(&Connection_Nothing));
    Add("VivovEngine.PlayerConnectionInternal::RegisterInternal", reinterpret_cast<const void*>(&Connection_DiscardId));
    Add("VivovEngine.PlayerConnectionInternal::SendMessage", reinterpret_cast<const void*>(&Connection_SendMessage));
    Add("VivovEngine.PlayerConnectionInternal::UnregisterInternal", reinterpret_cast<const void*>(&Connection_DiscardId));

    Add("VivovEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&Prefs_TrySetInt));
    Add("VivovEngine.PlayerPrefs::TrySetFloat", reinterpret_cast<const void*>(&Prefs_TrySetFloat));
    Add("VivovEngine.PlayerPrefs::TrySetSetString", reinterpret_cast<const void*>(&Prefs_TrySetString));
    Add("VivovEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&Prefs_GetInt));
    Add("VivovEngine.PlayerPrefs::GetFloat", reinterpret_cast<const void*>(&Prefs_GetFloat));
    Add("VivovEngine.PlayerPrefs::GetString", reinterpret_cast<const void*>(&Prefs_GetString));
    Add("VivovEngine.PlayerPrefs::HasKey", reinterpret_cast<const void*>(&Prefs_HasKey));
    Add("VivovEngine.PlayerPrefs::DeleteKey", reinterpret_cast<const void*>(&Prefs_DeleteKey));
    Add("VivovEngine.PlayerPrefs::DeleteAll", reinterpret_cast<const void*>(&Prefs_DeleteAll));
    Add("VivovEngine.PlayerPrefs::Save", reinterpret_cast<const void*>(&Prefs_Save));
}
} // namespace VivovEngine
