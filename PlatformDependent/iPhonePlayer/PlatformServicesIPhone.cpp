// The boot-time clock, system queries, the keyboard's host side and the pending host requests.

#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/time.h>
#include <sys/utsname.h>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

namespace
{
// ---- clock -------------------------------------------------------------------------------------
struct BootClock
{
    std::atomic<int64_t> previousMicros{0};
    std::atomic<int64_t> bootMicros{0};
};
BootClock g_BootClock;

int64_t WallMicros()
{
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t KernelBootMicros(int64_t wallMicros)
{
    timespec since;
    if (::clock_gettime(CLOCK_BOOTTIME, &since) != 0)
        ::clock_gettime(CLOCK_MONOTONIC, &since);
    return wallMicros - (static_cast<int64_t>(since.tv_sec) * 1000000 + since.tv_nsec / 1000);
}

// ---- keyboard ----------------------------------------------------------------------------------
struct HostKeyboard
{
    bool exists = false;
    bool active = false;
    bool inputHidden = false;
    int status = 2;
    core::string text;
    int selectionStart = 0, selectionLength = 0;
    int characterLimit = 0;
};
HostKeyboard g_Keyboard;
EngineHostKeyboard g_HostKeyboard;
bool g_HaveHostKeyboard = false;
FullScreenMovieHandler g_MovieHandler = nullptr;
FullScreenMoviePlaying g_MoviePlaying = nullptr;

// ---- requests ----------------------------------------------------------------------------------
std::atomic<bool> g_PauseRequested{false};
std::atomic<bool> g_ResumeRequested{false};
std::atomic<bool> g_ShowKeyboard{false};
std::atomic<bool> g_HomeIndicator{false};
std::atomic<bool> g_SystemGestures{false};
std::mutex g_HostRequestLock;
std::function<void()> g_HostListUpdate;
std::function<void()> g_HostRequest;
PauseMessageSender g_PauseSender = nullptr;

void SendPause(bool paused)
{
    if (g_PauseSender != nullptr)
        g_PauseSender(paused);
}
} // namespace

double GetUptimeSeconds()
{
    const int64_t now = WallMicros();
    const int64_t previous = g_BootClock.previousMicros.exchange(now);
    int64_t boot = g_BootClock.bootMicros.load();
    if (boot == 0 || now - previous > 33000 || now < previous)
    {
        boot = KernelBootMicros(now);
        g_BootClock.bootMicros.store(boot);
    }
    const int64_t up = now - boot;
    return static_cast<double>(up / 1000000) + static_cast<double>(up % 1000000) * 1e-6;
}

core::string GetOperatingSystem()
{
    char text[256];
    std::snprintf(text, sizeof text, "%s %s", GetSystemName(), GetSystemVersion());
    return core::string(text);
}

uint32_t OSVersionNumberFromText(const char* version)
{
    int major = 0, minor = 0, patch = 0;
    if (version != nullptr)
        std::sscanf(version, "%d.%d.%d\n", &major, &minor, &patch);
    return static_cast<uint32_t>(major * 10000 + minor * 100 + patch);
}

uint32_t GetOSVersionNumber()
{
    static std::atomic<uint32_t> s_Version{0};
    uint32_t v = s_Version.load();
    if (v == 0)
    {
        v = OSVersionNumberFromText(GetSystemVersion());
        s_Version.store(v);
    }
    return v;
}

core::string GetProcessorType()
{
    utsname name;
    if (::uname(&name) != 0 || name.machine[0] == '\0')
        return core::string("UNKNOWN");
    return core::string(name.machine);
}

int VideoMemoryEstimateFromPhysical(int physicalMB)
{
    uint32_t v = physicalMB > 0 ? static_cast<uint32_t>(physicalMB) : 0;
    // Next power of two at or above the size.
    if (v != 0)
    {
        --v;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        ++v;
    }
    return static_cast<int>(v / 4);
}

int GetVideoMemoryEstimate()
{
    return VideoMemoryEstimateFromPhysical(GetPhysicalMemoryMB());
}

bool ModelSupportsVibration(const char* model)
{
    return model != nullptr && std::strncmp(model, "iPhone", 6) == 0;
}

bool SupportsVibration()
{
    static const bool s_Supports = ModelSupportsVibration(GetDeviceModel());
    return s_Supports;
}

// ---- keyboard ----------------------------------------------------------------------------------

KeyboardRecord* KeyboardCreate(const KeyboardOpenArguments& args, const core::string& text, const core::string& placeholder)
{
    KeyboardRecord* record = new KeyboardRecord();
    record->keyboardType = args.keyboardType;
    record->placeholder = placeholder;
    record->autocorrection = args.autocorrection ? 1 : 0;
    record->multiline = args.multiline ? 1 : 0;
    record->secure = args.secure ? 1 : 0;
    record->alert = args.alert ? 1 : 0;
    record->characterLimit = args.characterLimit;
    if (g_HaveHostKeyboard)
    {
        g_HostKeyboard.create(static_cast<uint32_t>(args.keyboardType), args.autocorrection ? 1 : 0, args.multiline ? 1 : 0,
                              args.secure ? 1 : 0, args.alert ? 1 : 0, text.c_str(), placeholder.c_str(), args.characterLimit);
        RaiseShowKeyboard();
        return record;
    }
    // This host has no keyboard window: the shared keyboard is a text buffer that scripts and the
    // host's text input write.
    g_Keyboard = HostKeyboard();
    g_Keyboard.exists = true;
    g_Keyboard.status = 0;
    g_Keyboard.text = text;
    g_Keyboard.characterLimit = args.characterLimit;
    RaiseShowKeyboard();
    return record;
}

void KeyboardDestroy(KeyboardRecord* record)
{
    if (record != nullptr && g_HaveHostKeyboard)
        g_HostKeyboard.hide();
    delete record;
}

core::string KeyboardGetText()
{
    if (g_HaveHostKeyboard)
        return g_HostKeyboard.getText();
    return g_Keyboard.text;
}

void KeyboardSetText(const core::string& text)
{
    if (g_HaveHostKeyboard)
        return g_HostKeyboard.setText(text.c_str());
    g_Keyboard.text = text;
}

void KeyboardSetInputHidden(bool hidden)
{
    if (g_HaveHostKeyboard)
        return g_HostKeyboard.setInputHidden(hidden);
    g_Keyboard.inputHidden = hidden;
}

bool KeyboardIsActive()
{
    if (g_HaveHostKeyboard)
        return g_HostKeyboard.isActive();
    return g_Keyboard.exists && g_Keyboard.active;
}

void KeyboardSetActive(bool active)
{
    if (g_HaveHostKeyboard)
        return active ? g_HostKeyboard.show() : g_HostKeyboard.hide();
    if (!g_Keyboard.exists)
        return;
    g_Keyboard.active = active;
}

int KeyboardGetStatus()
{
    if (g_HaveHostKeyboard)
        return g_HostKeyboard.getStatus();
    return g_Keyboard.exists ? g_Keyboard.status : 2;
}

void KeyboardSetCharacterLimit(KeyboardRecord* record, int limit)
{
    if (record != nullptr)
        record->characterLimit = limit;
    if (g_HaveHostKeyboard)
        return g_HostKeyboard.setCharacterLimit(limit);
    g_Keyboard.characterLimit = limit;
}

void KeyboardGetSelection(int* start, int* length)
{
    if (g_HaveHostKeyboard)
        return g_HostKeyboard.getSelection(start, length);
    *start = g_Keyboard.exists ? g_Keyboard.selectionStart : 0;
    *length = g_Keyboard.exists ? g_Keyboard.selectionLength : 0;
}

void KeyboardSetSelection(int start, int length)
{
    if (g_HaveHostKeyboard)
        return g_HostKeyboard.setSelection(start, length);
    g_Keyboard.selectionStart = start;
    g_Keyboard.selectionLength = length;
}

void SetEngineHostKeyboard(const EngineHostKeyboard* keyboard)
{
    g_HaveHostKeyboard = keyboard != nullptr;
    g_HostKeyboard = keyboard != nullptr ? *keyboard : EngineHostKeyboard();
}

void SetFullScreenMovieHandler(FullScreenMovieHandler play, FullScreenMoviePlaying playing)
{
    g_MovieHandler = play;
    g_MoviePlaying = playing;
}

bool PlayFullScreenMovie(const char* path, const uint8_t rgba[4], int controlMode, int scalingMode)
{
    if (g_MovieHandler == nullptr)
        return false;
    if (path == nullptr || path[0] == '\0' || (g_MoviePlaying != nullptr && g_MoviePlaying()))
        return true;
    KeyboardSetActive(false);
    const float color[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
    g_MovieHandler(path, color, controlMode, scalingMode);
    return true;
}

void KeyboardHideForSceneLoad()
{
    KeyboardSetActive(false);
}

void KeyboardSetStatus(int status)
{
    g_Keyboard.status = status;
}

void ResetKeyboardState()
{
    g_Keyboard = HostKeyboard();
}

// ---- requests ----------------------------------------------------------------------------------

void RaiseApplicationWillResignActive() { g_PauseRequested.store(true); }
void RaiseApplicationDidBecomeActive() { g_ResumeRequested.store(true); }
bool IsPausePending() { return g_PauseRequested.load(); }
bool IsResumePending() { return g_ResumeRequested.load(); }
void RaiseShowKeyboard() { g_ShowKeyboard.store(true); }
void RaiseHomeIndicatorChanged() { g_HomeIndicator.store(true); }
void RaiseSystemGesturesChanged() { g_SystemGestures.store(true); }

void RaiseHostListUpdate(std::function<void()> deliver)
{
    std::lock_guard<std::mutex> lock(g_HostRequestLock);
    g_HostListUpdate = std::move(deliver);
}

void RaiseHostRequest(std::function<void()> complete)
{
    std::lock_guard<std::mutex> lock(g_HostRequestLock);
    g_HostRequest = std::move(complete);
}

void RunRepaintRequests(const RepaintRequestHandlers& handlers)
{
    if (g_ShowKeyboard.exchange(false))
    {
        g_Keyboard.active = g_Keyboard.exists;
        if (handlers.showKeyboard)
            handlers.showKeyboard();
    }
    if (g_HomeIndicator.exchange(false) && handlers.homeIndicatorChanged)
        handlers.homeIndicatorChanged();
    if (g_SystemGestures.exchange(false) && handlers.systemGesturesChanged)
        handlers.systemGesturesChanged();
}

void SetPauseMessageSender(PauseMessageSender sender)
{
    g_PauseSender = sender;
}

void DeliverIosPlatformEvents()
{
    std::function<void()> listUpdate, hostRequest;
    {
        std::lock_guard<std::mutex> lock(g_HostRequestLock);
        listUpdate.swap(g_HostListUpdate);
        hostRequest.swap(g_HostRequest);
    }
    if (listUpdate)
        listUpdate();
    if (hostRequest)
        hostRequest();
    if (g_PauseRequested.exchange(false))
        SendPause(true);
    if (g_ResumeRequested.exchange(false))
        SendPause(false);
}

void ResetPendingRequests()
{
    g_PauseRequested.store(false);
    g_ResumeRequested.store(false);
    g_ShowKeyboard.store(false);
    g_HomeIndicator.store(false);
    g_SystemGestures.store(false);
    std::lock_guard<std::mutex> lock(g_HostRequestLock);
    g_HostListUpdate = nullptr;
    g_HostRequest = nullptr;
}
