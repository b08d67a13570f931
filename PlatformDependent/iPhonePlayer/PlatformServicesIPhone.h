#pragma once
// The engine's thin layer over the phone host: the boot-time clock, system queries, the native
// half of the on-screen keyboard, and the requests the host raises from its callbacks and the
// engine carries out at a fixed point of the frame ("EarlyUpdate/DeliverIosPlatformEvents").
// Main thread only, except the clock and the raising of requests (atomic flags).

#include <cstdint>
#include <functional>

#include "Runtime/Utilities/CoreString.h"

// ---- clock ----
// Seconds since the machine booted: the wall clock minus the kernel's boot time, the boot time read
// again when more than 33 ms passed since the previous call (so wall-clock adjustments are followed
// at most 33 ms late).
double GetUptimeSeconds();

// ---- system queries ----
// "<system name> <system version>".
core::string GetOperatingSystem();
// The system version as major * 10000 + minor * 100 + patch (missing parts count 0); kept once
// computed (a 0 is computed again).
uint32_t GetOSVersionNumber();
uint32_t OSVersionNumberFromText(const char* version);
// The running processor's architecture name, "UNKNOWN" when the system names none.
core::string GetProcessorType();
// Physical memory in MiB rounded up to a power of two, divided by 4.
int GetVideoMemoryEstimate();
int VideoMemoryEstimateFromPhysical(int physicalMB);
// Whether the device model name begins with "iPhone" (decided once).
bool SupportsVibration();
bool ModelSupportsVibration(const char* model);

// ---- the on-screen keyboard's host side (one shared keyboard) ----
struct KeyboardOpenArguments
{
    int32_t keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
    int32_t characterLimit = 0;
};
// The engine's record behind one script keyboard.
struct KeyboardRecord
{
    int32_t keyboardType = 0;
    core::string placeholder;
    uint8_t autocorrection = 0, multiline = 0, secure = 0, alert = 0;
    int32_t characterLimit = 0;
};
// Fills a record, opens the host keyboard with it and the text, and raises the show request.
KeyboardRecord* KeyboardCreate(const KeyboardOpenArguments& args, const core::string& text, const core::string& placeholder);
// Frees the record (null does nothing).
void KeyboardDestroy(KeyboardRecord* record);
core::string KeyboardGetText();
void KeyboardSetText(const core::string& text);
void KeyboardSetInputHidden(bool hidden);
bool KeyboardIsActive();
// True shows the keyboard; false makes the text input lose focus.
void KeyboardSetActive(bool active);
// The host keyboard's status; 2 when no keyboard exists.
int KeyboardGetStatus();
void KeyboardSetCharacterLimit(KeyboardRecord* record, int limit);
void KeyboardGetSelection(int* start, int* length);
void KeyboardSetSelection(int start, int length);
// A scene load hides the keyboard before it starts.
void KeyboardHideForSceneLoad();
// Host (and tests): the keyboard finished or was cancelled.
void KeyboardSetStatus(int status);
void ResetKeyboardState();
// The host's keyboard: when installed, the functions above forward to it (opening creates the
// host's request, setting active shows it, setting inactive and destroying take its focus away);
// without one the keyboard is a text buffer of its own.
struct EngineHostKeyboard
{
    void (*create)(uint32_t keyboardType, int autocorrection, int multiline, int secure, int alert, const char* text,
                   const char* placeholder, int characterLimit) = nullptr;
    void (*show)() = nullptr;
    void (*hide)() = nullptr;
    void (*setText)(const char* text) = nullptr;
    core::string (*getText)() = nullptr;
    bool (*isActive)() = nullptr;
    int (*getStatus)() = nullptr;
    void (*setInputHidden)(bool hidden) = nullptr;
    void (*setCharacterLimit)(int32_t limit) = nullptr;
    void (*getSelection)(int* location, int* length) = nullptr;
    void (*setSelection)(int location, int length) = nullptr;
};
// Null removes the host's keyboard.
void SetEngineHostKeyboard(const EngineHostKeyboard* keyboard);

// ---- the full-screen movie entry ----
// Plays a movie over the game (the host's player); nothing for an empty path or while one plays.
// The on-screen keyboard is hidden first. Colour components are 0-255.
using FullScreenMovieHandler = void (*)(const char* path, const float rgba[4], int controlMode, int scalingMode);
using FullScreenMoviePlaying = bool (*)();
void SetFullScreenMovieHandler(FullScreenMovieHandler play, FullScreenMoviePlaying playing);
// False when this host has no movie player.
bool PlayFullScreenMovie(const char* path, const uint8_t rgba[4], int controlMode, int scalingMode);

// ---- pending host requests ----
// Raised from the host's callbacks (any thread); carried out by DeliverIosPlatformEvents in this
// order: the host's list update, the host request, pause true, pause false.
void RaiseApplicationWillResignActive();
void RaiseApplicationDidBecomeActive();
bool IsPausePending();
bool IsResumePending();
void RaiseHostListUpdate(std::function<void()> deliver);
void RaiseHostRequest(std::function<void()> complete);
// The requests the host's repaint carries out: show keyboard, home-indicator and system-gesture
// notifications; each handler runs when its flag was raised.
void RaiseShowKeyboard();
void RaiseHomeIndicatorChanged();
void RaiseSystemGesturesChanged();
struct RepaintRequestHandlers
{
    std::function<void()> showKeyboard;
    std::function<void()> homeIndicatorChanged;
    std::function<void()> systemGesturesChanged;
};
void RunRepaintRequests(const RepaintRequestHandlers& handlers);

// Sends the application-pause message with one bool to every game object (installed at start-up).
using PauseMessageSender = void (*)(bool paused);
void SetPauseMessageSender(PauseMessageSender sender);
void DeliverIosPlatformEvents();
void ResetPendingRequests();
